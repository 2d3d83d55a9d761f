#include "rv_base/rv_path.h"

#include "rv_base/rv_replacingset.h"
#include "rv_base/rv_thread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed by OriginalFile() before it gives up (a loop ends here).
constexpr int kMaxLinkDepth = 40;
// Longest resolved path OriginalFile() hands back, in bytes.
constexpr int kMaxResolvedLength = 499;

bool ReadLink(const std::string& path, std::string* target)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), &buffer[0], buffer.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = buffer;
            return true;
        }
        if (buffer.size() >= 65536)
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

// ---- File system ----

bool RV_Path::FileExists() const
{
    int fd = open(*this, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int RV_Path::CopyFile(const char* destination) const
{
    if (!destination || !*destination)
        return -6;
    if (*this == destination)
        return 0;
    struct stat from, to;
    if (stat(*this, &from) != 0)
        return -5;
    if (stat(destination, &to) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return 0;
    if (!S_ISREG(from.st_mode)) {
        errno = S_ISDIR(from.st_mode) ? EISDIR : EINVAL;
        return -5;
    }
    // A link at the destination is refused, not followed: whoever put it there chose where the
    // bytes would land (another document's file, a library or installed item, another's folder).
    struct stat before;
    if (lstat(destination, &before) == 0 && S_ISLNK(before.st_mode)) {
        errno = ELOOP;
        return -6;
    }
    const std::string source = static_cast<const char*>(*this);
    RV_WriteError error;
    if (RV_CopyOverFile(source, destination, &error))
        return 0;
    errno = error.error;
    if (error.path == source)
        return -5;
    // The new file could not be made beside the destination: nothing was written.
    return error.call == "open" || error.call == "access" || error.call == "readlink" ? -6 : -7;
}

void RV_Path::DeleteFile() const
{
    struct stat info;
    if (lstat(*this, &info) != 0 || S_ISDIR(info.st_mode))
        return;
    if (unlink(*this) == 0)
        return;
    RV_Snooze(1000);
    unlink(*this);
}

void RV_Path::RemoveDir() const
{
    struct stat info;
    if (lstat(*this, &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    rmdir(*this);
}

void RV_Path::CreateDir() const
{
    // mkdir makes one level only and fails when the parent folder does not exist.
    if (!IsEmpty())
        mkdir(*this, 0777);
}

RV_Path RV_Path::Absolute() const
{
    if (IsEmpty() || GetAt(0) == '/')
        return *this;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return *this;
    std::string absolute(cwd);
    std::free(cwd);
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    absolute += static_cast<const char*>(*this);
    return RV_Path(absolute.c_str());
}

RV_Path RV_Path::WithExtension(const char* extension) const
{
    if (!extension || !*extension || IsEmpty() || GetAt(Length() - 1) == separator)
        return *this;
    const int slash = ReverseFind(separator);
    if (ReverseFind('.') > slash + 1)
        return *this;
    struct stat info;
    if (stat(*this, &info) == 0 && S_ISDIR(info.st_mode))
        return *this;
    RV_Path named(*this);
    named += ".";
    named += extension;
    return named;
}

RV_Path RV_Path::WithOwnExtension(const char* extension) const
{
    if (!extension || !*extension || IsEmpty() || GetAt(Length() - 1) == separator)
        return *this;
    struct stat info;
    if (stat(*this, &info) == 0 && S_ISDIR(info.st_mode))
        return *this;
    const int slash = ReverseFind(separator);
    const int dot = ReverseFind('.');
    if (dot > slash + 1) {
        RV_String own(extension);
        own.ToLower();
        const RV_String typed = Extension();
        // Unknown extensions all share one type, which says nothing of what the file holds.
        const RV_String type = Type();
        if (typed == own ||
            (type != "application/octet-stream" && type == RV_Path(RV_String("x.") + own).Type()))
            return *this;
    }
    RV_Path named(*this);
    if (dot != Length() - 1 || dot <= slash + 1)
        named += ".";
    named += extension;
    return named;
}

int RV_Path::CreateAlias(const char* at) const
{
    if (!at || !*at || IsEmpty())
        return -3;
    // A relative target would be read relative to the link's folder: point at the file itself.
    const RV_Path target = Absolute();
    if (target.GetAt(0) != '/')
        return -7;
    return symlink(target, at) == 0 ? 0 : -7;
}

bool RV_Path::IsAlias() const
{
    struct stat info;
    return lstat(*this, &info) == 0 && S_ISLNK(info.st_mode);
}

RV_Path RV_Path::OriginalFile() const
{
    std::string current(static_cast<const char*>(*this));
    struct stat info;
    int depth = 0;
    while (lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (++depth > kMaxLinkDepth)
            return *this;
        std::string target;
        if (!ReadLink(current, &target) || target.empty())
            return *this;
        if (target[0] != '/') {
            // A relative target counts from the folder that holds the link.
            size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    if (depth == 0)
        return *this;
    // The chain must end at an existing file, and the result must fit.
    if (lstat(current.c_str(), &info) != 0 || current.size() > static_cast<size_t>(kMaxResolvedLength))
        return *this;
    return RV_Path(current.c_str());
}

int64_t RV_Path::ModificationDate() const
{
    struct stat info;
    if (stat(*this, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_mtime);
}

void RV_Path::SetType(const char* /*mimeType*/) const {}

// ---- Temporary files ----

const char* RV_TempFolder()
{
    thread_local std::string folder;
    const char* env = std::getenv("TMPDIR");
    struct stat info;
    if (env && env[0] == '/' && stat(env, &info) == 0 && S_ISDIR(info.st_mode))
        folder = env;
    else
        folder = "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == "/")
        folder.clear();
    return folder.c_str();
}

const char* RV_TempFilename()
{
    thread_local std::string name;
    std::string pattern = std::string(RV_TempFolder()) + "/velmora-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        name.clear();
        return name.c_str();
    }
    close(fd);
    name = pattern;
    return name.c_str();
}
