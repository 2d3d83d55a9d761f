#include "rv_base/rv_replacingfile.h"

#include "rv_base/rv_messagesink.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FolderPartOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePartOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extended attributes a replacing writer carries over: the user's own and the access ACL (the
// file system's own, security labels among them, are the system's to give).
bool IsKeptAttribute(const char* name)
{
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// The extended attribute names of path, NUL after each; empty where it has none or they cannot be
// listed.
std::vector<char> AttributeNames(const char* path)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        const ssize_t size = listxattr(path, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<size_t>(size));
        const ssize_t listed = listxattr(path, names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<size_t>(listed));
            return names;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// Value of an attribute read by get (size query first); false when it cannot be read.
template <class Get>
bool AttributeValue(Get get, std::vector<char>* value)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        value->resize(static_cast<size_t>(size));
        const ssize_t read = get(value->data(), value->size());
        if (read >= 0) {
            value->resize(static_cast<size_t>(read));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Copies the kept extended attributes of from onto fd where they differ; true when one was set.
bool CopyAttributes(const char* from, int fd)
{
    bool changed = false;
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value, current;
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        if (!IsKeptAttribute(name) ||
            !AttributeValue([&](void* to, size_t size) { return getxattr(from, name, to, size); }, &value))
            continue;
        if (AttributeValue([&](void* to, size_t size) { return fgetxattr(fd, name, to, size); }, &current) &&
            current == value)
            continue;
        changed = fsetxattr(fd, name, value.data(), value.size(), 0) == 0 || changed;
    }
    return changed;
}

}  // namespace

bool RV_KeepAttributesOf(const std::string& replaced, int fd, std::vector<std::string>* notices)
{
    const int saved = errno;
    struct stat old, now;
    if (stat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || fstat(fd, &now) != 0) {
        errno = saved;
        return false;
    }
    std::vector<std::string> told;
    bool changed = false;
    // Root gives any owner and group; any other user only a group it belongs to.
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        const bool whole = fchown(fd, old.st_uid, old.st_gid) == 0;
        const bool group = !whole && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
        changed = whole || group;
        if (!whole) {
            const bool ownerLost = now.st_uid != old.st_uid;
            const bool groupLost = !group && now.st_gid != old.st_gid;
            const std::string lost = ownerLost && groupLost
                                         ? "owner and group (" + std::to_string(old.st_uid) + ":" +
                                               std::to_string(old.st_gid) + ")"
                                     : ownerLost ? "owner (" + std::to_string(old.st_uid) + ")"
                                                 : "group (" + std::to_string(old.st_gid) + ")";
            told.push_back("Saved as this user's file: the older file's " + lost +
                           " could not be kept: " + replaced);
        }
    }
    // After the owner, whose change clears the set-user and set-group bits.
    if (changed || (now.st_mode & 07777) != (old.st_mode & 07777))
        changed = fchmod(fd, old.st_mode & 07777) == 0 || changed;
    changed = CopyAttributes(replaced.c_str(), fd) || changed;
    // The new file takes this name only; a file's other names are other entries for the same old
    // bytes, which a whole new file beside it cannot take over.
    if (old.st_nlink > 1) {
        const auto others = static_cast<unsigned long>(old.st_nlink - 1);
        told.push_back("Saved under this name only; the file's other names (" + std::to_string(others) +
                       (others == 1 ? " hard link" : " hard links") +
                       ") keep the older version: " + replaced);
    }
    for (const std::string& text : told) {
        RV_ReportError(text.c_str());
        if (notices)
            notices->push_back(text);
    }
    errno = saved;
    return changed;
}

bool RV_MayReplace(const std::string& path, RV_WriteError* error)
{
    const int saved = errno;
    struct stat info;
    bool may = true;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (access(path.c_str(), W_OK) != 0)
            may = error->Take("access", path);
        else if ((info.st_mode & S_IWUSR) == 0)
            may = error->Set(EACCES, "access", path);
    }
    errno = saved;
    return may;
}

bool RV_SyncFolder(const std::string& folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

std::string RV_ReplacedPath(const std::string& path)
{
    std::string at = path;
    // As many links as the kernel follows itself before it calls them a loop.
    for (int hop = 0; hop < 40; hop++) {
        struct stat info;
        const bool found = lstat(at.c_str(), &info) == 0;
        // A folder on the way that is a loop refuses every name within it.
        if (!found && errno == ELOOP)
            return std::string();
        if (!found || !S_ISLNK(info.st_mode)) {
            if (hop == 0)
                return path;
            // The folder in its own form, so the files beside the target are named as one names
            // them from anywhere ("links/../real" is not the folder "real" when "links" is a link).
            const std::string folder = FolderPartOf(at);
            char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
            if (!real)
                return errno == ELOOP ? std::string() : at;
            std::string resolved = real;
            std::free(real);
            return (resolved == "/" ? resolved : resolved + "/") + NamePartOf(at);
        }
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4095) + 1, '\0');
        const ssize_t length = readlink(at.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<size_t>(length));
        at = target[0] == '/' ? target : FolderPartOf(at) + target;
    }
    errno = ELOOP;
    return std::string();
}

mode_t RV_CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned int value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

std::string RV_HiddenFolder(const std::string& path)
{
    const std::string folder = FolderPartOf(path);
    return folder.empty() ? std::string("./") : folder;
}

std::string RV_HiddenPrefix(const std::string& path, const char* kind)
{
    return FolderPartOf(path) + "." + NamePartOf(path) + ".velmora-" + kind + "-";
}

bool RV_IsHiddenNameOf(const std::string& entry, const std::string& name, const char* kind)
{
    const std::string prefix = RV_HiddenPrefix(name, kind);
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); i++) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    }
    return true;
}

// A writer locks its temporary from the moment it makes it, and a killed one's lock went with it.
void RV_RemoveStaleTemporaries(const std::string& path)
{
    if (path.empty())
        return;
    const std::string folder = FolderPartOf(path);
    const std::string name = NamePartOf(path);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const int saved = errno;
    while (const dirent* entry = readdir(dir)) {
        if (!RV_IsHiddenNameOf(entry->d_name, name, "tmp"))
            continue;
        const std::string stale = folder + entry->d_name;
        const int fd = open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(stale.c_str());
        close(fd);
    }
    closedir(dir);
    errno = saved;
}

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
        fError.Set(ENOENT, "open", "");
        errno = ENOENT;
        return;
    }
    fPath = RV_ReplacedPath(path);
    if (fPath.empty()) {
        fError.Set(ELOOP, "readlink", path);
        errno = ELOOP;
        return;
    }
    fFolder = FolderPartOf(fPath);
    struct stat old;
    const bool exists = stat(path, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        fError.Set(EISDIR, "open", fPath);
        errno = EISDIR;
        return;
    }
    // A file this process may not write is not replaced by renaming over it either.
    if (!RV_MayReplace(fPath, &fError)) {
        errno = fError.error;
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
    if (!fUnnamed && !MakeNamed()) {
        fError.Take("open", RV_HiddenFolder(fPath));
        return;
    }
    if (exists)
        fchmod(fLocked, old.st_mode & 07777);
}

bool RV_ReplacingFile::MakeNamed()
{
    const std::string prefix = RV_HiddenPrefix(fPath, "tmp");
    unsigned long long seed = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string candidate = prefix + RV_HiddenNameLetters(&seed, this);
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

bool RV_ReplacingFile::Write(const void* bytes, size_t n)
{
    if (fError.IsSet() || fTemporary.empty())
        return fError.Set(ENOENT, "write", fPath);
    int fd = fLocked;
    if (fDirect) {
        if (fDirectFd < 0)
            fDirectFd = open(fPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fDirectFd < 0)
            return fError.Take("open", fPath);
        fd = fDirectFd;
    }
    const char* at = static_cast<const char*>(bytes);
    for (size_t done = 0; done < n;) {
        const ssize_t w = write(fd, at + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return fError.Take("write", WrittenPath());
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

bool RV_ReplacingFile::Commit()
{
    fNotices.clear();
    if (fTemporary.empty() || fError.IsSet()) {
        fError.Set(ENOENT, "open", fPath);
        Discard();
        errno = fError.error;
        return false;
    }
    if (fDirect) {
        fTemporary.clear();
        if (fDirectFd >= 0 && close(fDirectFd) != 0)
            fError.Take("close", fPath);
        fDirectFd = -1;
        errno = fError.error;
        return !fError.IsSet();
    }
    // The older file's owner, permissions and attributes, then the bytes, on the disk before the
    // name is given: a name must never lead to a part of a file after a power cut.
    RV_KeepAttributesOf(fPath, fLocked, &fNotices);
    if (fsync(fLocked) != 0)
        return Failed("fsync", fUnnamed ? fPath : fTemporary);
    if (fUnnamed) {
        // A name still free takes the file at once.
        if (linkat(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, fPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fTemporary.clear();
            fUnnamed = false;
            return Named();
        }
        if (errno != EEXIST)
            return Failed("link", fPath);
        // No call links an unnamed file over an existing name: it is linked under a hidden name
        // (locked with it) and renamed from there. A kill between the two leaves that hidden file,
        // which the next commit of the name removes.
        const std::string prefix = RV_HiddenPrefix(fPath, "tmp");
        unsigned long long seed = 0;
        std::string named;
        for (int attempt = 0; attempt < 100 && named.empty(); attempt++) {
            const std::string candidate = prefix + RV_HiddenNameLetters(&seed, this);
            if (linkat(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (named.empty())
            return Failed("link", RV_HiddenFolder(fPath));
        fTemporary = named;
        fUnnamed = false;
    }
    if (std::rename(fTemporary.c_str(), fPath.c_str()) != 0)
        return Failed("rename", fPath);
    fTemporary.clear();
    return Named();
}

bool RV_ReplacingFile::CommitAsNew()
{
    fNotices.clear();
    if (fTemporary.empty() || fError.IsSet() || fDirect) {
        // A device or pipe written in place is a file that was there.
        if (fDirect && !fError.IsSet())
            fError.Set(EEXIST, "open", fPath);
        else
            fError.Set(ENOENT, "open", fPath);
        Discard();
        errno = fError.error;
        return false;
    }
    // The bytes on the disk before the name: a name must never lead to a part of a file.
    if (fsync(fLocked) != 0)
        return Failed("fsync", fUnnamed ? fPath : fTemporary);
    if (linkat(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, fPath.c_str(), fUnnamed ? AT_SYMLINK_FOLLOW : 0) ==
        0) {
        // A kill before the hidden name goes leaves it unlocked, for the next commit's sweep.
        if (!fUnnamed)
            unlink(fTemporary.c_str());
        fTemporary.clear();
        fUnnamed = false;
        return Named();
    }
    if (errno == EEXIST || fUnnamed)
        return Failed("link", fPath);
    if (renameat2(AT_FDCWD, fTemporary.c_str(), AT_FDCWD, fPath.c_str(), RENAME_NOREPLACE) != 0)
        return Failed("rename", fPath);
    fTemporary.clear();
    return Named();
}

bool RV_ReplacingFile::Failed(const char* call, const std::string& path)
{
    fError.Take(call, path);
    Discard();
    errno = fError.error;
    return false;
}

bool RV_ReplacingFile::Named()
{
    CloseLocked();
    // The name lasts only once the folder's entry for it is on the disk.
    const bool synced = RV_SyncFolder(fFolder);
    if (!synced) {
        fError.Take("fsync", fFolder.empty() ? std::string(".") : fFolder);
        fError.inPlace = true;
    }
    RV_RemoveStaleTemporaries(fPath);
    errno = fError.error;
    return synced;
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
    if (fDirectFd >= 0)
        close(fDirectFd);
    fDirectFd = -1;
    errno = saved;
}

void RV_ReplacingFile::CloseLocked()
{
    if (fLocked >= 0)
        close(fLocked);
    fLocked = -1;
}
