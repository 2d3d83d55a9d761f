// The tracer's reports: warnings on standard error, and fatal errors, which print their text and
// then unwind to the stage's entry point as MorvathFatal (an editor must not lose documents to a
// tracer fault); the allocation wrappers that turn a failed allocation into a fatal error.
#pragma once

#include <cstddef>
#include <exception>

// Thrown by morvath_fatal and failed checks; caught only by the entry points of the stages.
struct MorvathFatal : std::exception {
    const char* what() const noexcept override { return "morvath: fatal error"; }
};

// "warning: " + message + ".\n" on standard error.
void morvath_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "fatal: " + message + ".\n" on standard error, then MorvathFatal.
[[noreturn]] void morvath_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A broken invariant: its text on standard error, then MorvathFatal.
void morvath_check(bool condition, const char* text);

void* morvath_malloc(size_t bytes, const char* file, int line);
// Grows (or first allocates) an array to bytes.
void* morvath_realloc(void* old, size_t bytes, const char* file, int line);

// Appends one element to a (data, length) list, reallocating the array to exactly length elements.
#define MORVATH_APPEND(list, element)                                                                \
    do {                                                                                             \
        (list).length++;                                                                             \
        (list).data = static_cast<decltype((list).data)>(                                            \
            morvath_realloc((list).data, sizeof(*(list).data) * (list).length, __FILE__, __LINE__)); \
        (list).data[(list).length - 1] = (element);                                                  \
    } while (0)
