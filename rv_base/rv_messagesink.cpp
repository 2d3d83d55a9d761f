/*
 * Routes error lines through one process-wide function pointer, falling back to standard error.
 */
#include "rv_base/rv_messagesink.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<RV_MessageSink> gErrorSink{nullptr};

}  // namespace

void RV_SetErrorSink(RV_MessageSink sink)
{
    gErrorSink.store(sink);
}

void RV_ReportError(const char* text)
{
    // One load serves both test and call, so a concurrent reset to null cannot slip between them.
    if (RV_MessageSink sink = gErrorSink.load()) {
        sink(text);
        return;
    }
    fprintf(stderr, "%s\n", text ? text : "");
}
