// PB_Assert: the 3D engine's assertion hook. Internal checks report a failed condition with the
// source path (folders below the repository root, no extension) and line, then carry on.
#pragma once

// Takes no action: it records, shows and stops nothing, so every caller goes on with its own
// fallback. Kept out of line so a debugger breakpoint here catches every failed check.
void PB_CallAssert_(const char* file, unsigned int line);

// Reports `cond` being false for the source path `file` (e.g. "Base/BString").
#define PB_ASSERT(cond, file)                 \
    do {                                      \
        if (!(cond))                          \
            PB_CallAssert_((file), __LINE__); \
    } while (0)
