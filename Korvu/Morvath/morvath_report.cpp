/*
 * Formats warnings and fatal messages to standard error through one shared helper, and turns fatal
 * errors, failed checks and failed allocations into a thrown MorvathFatal.
 */
#include "Korvu/Morvath/morvath_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void Report(const char* kind, const char* format, va_list args)
{
    std::fputs(kind, stderr);
    std::vfprintf(stderr, format, args);
    std::fputs(".\n", stderr);
}

}  // namespace

void morvath_warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report("warning: ", format, args);
    va_end(args);
}

void morvath_fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report("fatal: ", format, args);
    va_end(args);
    // The argument list is closed before this throw, since va_end must run in the function that
    // called va_start.
    throw MorvathFatal();
}

void morvath_check(bool condition, const char* text)
{
    if (condition)
        return;
    std::fprintf(stderr, "morvath: assertion failed: %s\n", text);
    throw MorvathFatal();
}

void* morvath_malloc(size_t bytes, const char* file, int line)
{
    // malloc(0) may return null, which the test below would take for a failure, so an empty
    // request asks for one byte.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        morvath_fatal("malloc: request for %zu bytes failed in %s line %d", bytes, file, line);
    return p;
}

void* morvath_realloc(void* old, size_t bytes, const char* file, int line)
{
    // A size of zero could free the old block instead of resizing it.
    void* p = std::realloc(old, bytes ? bytes : 1);
    if (!p)
        morvath_fatal("realloc: request for %p to be %zu bytes failed in %s line %d", old, bytes, file, line);
    return p;
}
