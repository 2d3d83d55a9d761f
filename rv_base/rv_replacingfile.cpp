#include "rv_base/rv_replacingfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsHiddenNameOf(const char* entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    const size_t length = std::strlen(entry);
    if (length != prefix.size() + 6 || std::strncmp(entry, prefix.c_str(), prefix.size()) != 0)
        return false;
    for (size_t i = prefix.size(); i < length; i++) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    }
    return true;
}

// The hidden files of name in folder that no live writer holds: what killed writers left (a
// writer locks its file from the moment it makes it, and a killed one's lock went with it).
void RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const int saved = errno;
    while (const dirent* entry = readdir(dir)) {
        if (!IsHiddenNameOf(entry->d_name, name))
            continue;
        const std::string path = folder + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
    errno = saved;
}

}  // namespace

std::string RV_HiddenNameLetters(unsigned long long* seed, const void* owner)
{
    if (*seed == 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        *seed = static_cast<unsigned long long>(now.tv_nsec) ^
                (static_cast<unsigned long long>(getpid()) << 32) ^
                reinterpret_cast<unsigned long long>(owner);
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    *seed = *seed * 6364136223846793005ull + 1442695040888963407ull;
    unsigned long long bits = *seed >> 16;
    std::string text(6, 'a');
    for (char& c : text) {
        c = kChars[bits % 62];
        bits /= 62;
    }
    return text;
}

RV_ReplacingFile::RV_ReplacingFile(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return;
    }
    fPath = path;
    const size_t slash = fPath.rfind('/');
    fFolder = slash == std::string::npos ? std::string() : fPath.substr(0, slash + 1);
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
    // 0666 through the umask, as any new file; an older file's own permissions after.
    fLocked = open(fFolder.empty() ? "." : fFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fLocked >= 0) {
        flock(fLocked, LOCK_EX);
        fTemporary = "/proc/self/fd/" + std::to_string(fLocked);
        fUnnamed = true;
        // Without /proc the writer could not open the file by name: a hidden name serves.
        if (access(fTemporary.c_str(), W_OK) != 0) {
            CloseLocked();
            fTemporary.clear();
            fUnnamed = false;
        }
    }
    if (!fUnnamed && !MakeNamed(fFolder, name))
        return;
    if (exists)
        fchmod(fLocked, old.st_mode & 07777);
}

bool RV_ReplacingFile::MakeNamed(const std::string& folder, const std::string& name)
{
    unsigned long long seed = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string candidate = folder + "." + name + "." + RV_HiddenNameLetters(&seed, this);
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // A commit of the same name elsewhere may have taken it for a killed writer's between
        // open and lock: then it is gone and another name is tried.
        struct stat info;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &info) != 0 || info.st_nlink == 0) {
            close(fd);
            continue;
        }
        fLocked = fd;
        fTemporary = candidate;
        return true;
    }
    errno = EEXIST;
    return false;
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
    const size_t slash = fPath.rfind('/');
    const std::string name = slash == std::string::npos ? fPath : fPath.substr(slash + 1);
    if (fUnnamed) {
        // A name still free takes the file at once.
        if (linkat(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, fPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fTemporary.clear();
            fUnnamed = false;
            CloseLocked();
            RemoveStaleTemporaries(fFolder, name);
            return true;
        }
        if (errno != EEXIST) {
            Discard();
            return false;
        }
        // No call links an unnamed file over an existing name: it is linked under a hidden name
        // (locked with it) and renamed from there. A kill between the two leaves that hidden file,
        // which the next commit of the name removes.
        unsigned long long seed = 0;
        std::string named;
        for (int attempt = 0; attempt < 100 && named.empty(); attempt++) {
            const std::string candidate = fFolder + "." + name + "." + RV_HiddenNameLetters(&seed, this);
            if (linkat(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (named.empty()) {
            Discard();
            return false;
        }
        fTemporary = named;
        fUnnamed = false;
    }
    if (std::rename(fTemporary.c_str(), fPath.c_str()) != 0) {
        Discard();
        return false;
    }
    fTemporary.clear();
    CloseLocked();
    RemoveStaleTemporaries(fFolder, name);
    return true;
}

void RV_ReplacingFile::Discard()
{
    if (fTemporary.empty())
        return;
    const int saved = errno;
    if (!fDirect && !fUnnamed)
        unlink(fTemporary.c_str());
    fTemporary.clear();
    fUnnamed = false;
    CloseLocked();
    errno = saved;
}

void RV_ReplacingFile::CloseLocked()
{
    if (fLocked >= 0)
        close(fLocked);
    fLocked = -1;
}
