// UmaskWatch: counts this test program's calls that change the file-creation mask (umask, the C
// library's, interposed in umask_watch.cpp) while it lives. The mask is the whole process's: a
// writer that sets it, even for a moment, gives files other threads make meanwhile the wrong mode.
// It sets the mask it is given for its life and puts the older one back.
#pragma once

#include <sys/types.h>

namespace testtools {

class UmaskWatch {
public:
    explicit UmaskWatch(mode_t mask);
    ~UmaskWatch();
    UmaskWatch(const UmaskWatch&) = delete;
    UmaskWatch& operator=(const UmaskWatch&) = delete;

    // Calls that set another mask than the one in force, since construction.
    int Changes() const;

private:
    mode_t fOlder;
};

}  // namespace testtools
