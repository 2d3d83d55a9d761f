// PB_Assert: the 3D engine's assertion hook for its internal checks: a condition this code itself
// should keep. A failed check calls the hook, which takes no action (it records, shows and stops
// nothing), and the caller then takes its own safe path. Faults of the input (a damaged file, a
// scene's missing material) are not checks: they go to the caller's message routine.
#pragma once

// Does nothing; kept out of line so a debugger breakpoint here catches every failed check, and a
// test program may link its own to count them.
void PB_CallAssert_(const char* file, unsigned int line);

// Calls the hook when `cond` is false, with the source path `file` (folders below the repository
// root, no extension, e.g. "Base/BString") and the line.
#define PB_ASSERT(cond, file)                 \
    do {                                      \
        if (!(cond))                          \
            PB_CallAssert_((file), __LINE__); \
    } while (0)
