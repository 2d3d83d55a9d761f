#include "rv_base/rv_replacingfile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Six letters or digits for a name of its own; a clash only means another try.
std::string Letters(unsigned long long seed)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text(6, 'a');
    for (char& c : text) {
        c = kChars[seed % 62];
        seed /= 62;
    }
    return text;
}

}  // namespace

RV_ReplacingFile::RV_ReplacingFile(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return;
    }
    fPath = path;
    const size_t slash = fPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : fPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? fPath : fPath.substr(slash + 1);
    struct stat old;
    const bool exists = stat(path, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return;
    }
    // A device, pipe or socket is written as it is: only a file can be replaced by renaming.
    if (exists && !S_ISREG(old.st_mode)) {
        fTemporary = fPath;
        fDirect = true;
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 32) ^
                              reinterpret_cast<unsigned long long>(this);
    for (int attempt = 0; attempt < 100; attempt++) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::string candidate = folder + "." + name + "." + Letters(seed >> 16);
        // 0666 through the umask, as any new file; an older file's own permissions after.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        if (exists)
            fchmod(fd, old.st_mode & 07777);
        close(fd);
        fTemporary = candidate;
        return;
    }
}

RV_ReplacingFile::~RV_ReplacingFile()
{
    Discard();
}

bool RV_ReplacingFile::Commit()
{
    if (fTemporary.empty()) {
        errno = ENOENT;
        return false;
    }
    if (fDirect) {
        fTemporary.clear();
        return true;
    }
    if (std::rename(fTemporary.c_str(), fPath.c_str()) != 0) {
        Discard();
        return false;
    }
    fTemporary.clear();
    return true;
}

void RV_ReplacingFile::Discard()
{
    if (fTemporary.empty())
        return;
    const int saved = errno;
    if (!fDirect)
        unlink(fTemporary.c_str());
    fTemporary.clear();
    errno = saved;
}
