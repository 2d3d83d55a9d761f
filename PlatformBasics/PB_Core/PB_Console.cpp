/*
 * Formats messages into a fixed buffer for standard error and keeps the string-error switch in an
 * atomic flag.
 */
#include "PlatformBasics/PB_Core/PB_Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> gLogStringErrors{false};

}  // namespace

void ConsoleMessage(const char* format, ...)
{
    if (!format)
        return;
    // Longer messages are cut to 1,023 characters; a newline is added below only when the text
    // lacks one.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    size_t n = std::strlen(line);
    std::fprintf(stderr, (n && line[n - 1] == '\n') ? "%s" : "%s\n", line);
}

void PB_SetLogStringErrors(bool on)
{
    gLogStringErrors = on;
}

bool PB_LogStringErrors()
{
    return gLogStringErrors;
}
