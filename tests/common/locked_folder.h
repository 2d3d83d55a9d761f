// LockedFolder: a folder whose entries nobody may change (delete, add, rename) for the life of a
// test, its files kept in it. As root, whom file modes do not stop, it carries the immutable flag;
// else the folder's mode is 0555. Error() is the errno a change meets there: EPERM or EACCES.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testtools {

// Sets or clears the immutable flag of path: false where the file system or the process cannot.
inline bool SetImmutable(const std::string& path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

class LockedFolder {
public:
    // Locks folder, which exists.
    explicit LockedFolder(const std::string& folder) : fFolder(folder)
    {
        if (geteuid() == 0) {
            fImmutable = SetImmutable(folder, true);
            fError = fImmutable ? EPERM : 0;
            if (!fImmutable)
                fWhy = "the immutable flag cannot be set here: " + std::string(std::strerror(errno));
        } else {
            fError = chmod(folder.c_str(), 0555) == 0 ? EACCES : 0;
            if (fError == 0)
                fWhy = "the folder's mode cannot be set: " + std::string(std::strerror(errno));
        }
    }
    ~LockedFolder()
    {
        if (fImmutable)
            SetImmutable(fFolder, false);
        else
            chmod(fFolder.c_str(), 0755);  // so that the test's folder can be removed
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool Made() const { return fError != 0; }
    int Error() const { return fError; }
    const std::string& Why() const { return fWhy; }

private:
    std::string fFolder;
    bool fImmutable = false;
    int fError = 0;
    std::string fWhy;
};

}  // namespace testtools
