#include "rv_base/rv_lockfile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether the path still names the file fd has open.
bool StillAt(const std::string& path, int fd)
{
    struct stat held;
    struct stat named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

int RV_TakeLockFile(const std::string& path, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    // Each round that finds the file removed by the holder it waited on opens the new one.
    for (int round = 0; round < 100; ++round) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
                close(fd);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (StillAt(path, fd))
            return fd;
        close(fd);
    }
    return -1;
}

void RV_DropLockFile(const std::string& path, int fd)
{
    if (fd < 0)
        return;
    if (StillAt(path, fd))
        unlink(path.c_str());
    close(fd);
}
