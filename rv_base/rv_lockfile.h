// Lock files that their holder removes when it is done, so that a clean end leaves none behind,
// while one left by a process that was killed is simply taken over (the kernel let its lock go).
//
// A removed lock file would let two processes believe they hold the lock: one that opened the old
// file before it went and locks it after, and one that makes a new file. So a lock counts only on
// the file that is still at the path once it is held, and its holder removes the file before it
// lets the lock go.
#pragma once

#include <string>
#include <utility>

// The descriptor of the file at path (made 0600 when missing, never through a link), holding its
// exclusive flock; -1 when it cannot be opened, or another process holds the lock for longer than
// waitMs (0 waits not at all).
int RV_TakeLockFile(const std::string& path, int waitMs);

// Removes the file at path when it is still the one fd locks, then closes fd (nothing when fd < 0).
void RV_DropLockFile(const std::string& path, int fd);

// The lock held for a scope: taken when made, its file removed at the end.
class RV_ScopedLockFile {
public:
    RV_ScopedLockFile(std::string path, int waitMs)
        : fPath(std::move(path)), fFd(RV_TakeLockFile(fPath, waitMs))
    {}
    ~RV_ScopedLockFile() { RV_DropLockFile(fPath, fFd); }
    RV_ScopedLockFile(const RV_ScopedLockFile&) = delete;
    RV_ScopedLockFile& operator=(const RV_ScopedLockFile&) = delete;

    bool Held() const { return fFd >= 0; }

private:
    std::string fPath;
    int fFd;  // owns: the locked file's descriptor, -1 when the lock was not had
};
