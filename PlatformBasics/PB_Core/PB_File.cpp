/*
 * Resolves file names to paths and does unbuffered file access through POSIX descriptors. A
 * CPB_FileSpec turns a name into a path, using the executable's folder for bare names, and a
 * CPB_File takes that path at construction. Open must succeed before Read or Write, while Exists,
 * Size and Delete also work on a closed file.
 */
#include "PlatformBasics/PB_Core/PB_File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gAppFolder;
std::once_flag gAppFolderOnce;

// Follows symbolic links; a folder or device does not count as a file.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const char* PB_AppFolder()
{
    // Runs once per process, even when the lookup fails, in which case the folder stays empty. As
    // the string is not changed afterwards, the returned pointer stays valid.
    std::call_once(gAppFolderOnce, [] {
        char exe[4096];
        // readlink writes no terminator, so one byte is kept back for it. For an executable
        // directly under the root, the slash itself is kept as the folder.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return;
        exe[n] = '\0';
        char* slash = std::strrchr(exe, '/');
        if (!slash)
            return;
        *(slash == exe ? slash + 1 : slash) = '\0';
        gAppFolder = exe;
    });
    return gAppFolder.c_str();
}

// ---------------------------------------------------------------------------------------------
// CPB_FileSpec

CPB_FileSpec::CPB_FileSpec() : mResolved(false) {}

CPB_FileSpec::CPB_FileSpec(const char* path) : mResolved(false)
{
    Set(path);
}

bool CPB_FileSpec::Set(const char* path)
{
    ZeroInternals();
    if (!path || !*path)
        return false;
    if (std::strchr(path, '/')) {
        mPath = path;
        if (!IsRegularFile(mPath)) {
            // O_EXCL makes this create a file or fail, so an existing one is never emptied. The
            // check is then repeated, and a path that is a folder or cannot be created ends up
            // unresolved but keeps its text.
            int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
        }
        mResolved = IsRegularFile(mPath);
        return mResolved;
    }
    std::string folder = PB_AppFolder();
    mPath = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + path;
    mResolved = !folder.empty();
    return mResolved;
}

bool CPB_FileSpec::ChangeFileName(const char* name)
{
    if (!name || !*name || std::strchr(name, '/') || mPath.empty())
        return false;
    size_t slash = mPath.rfind('/');
    // With "b.txt", "/data/a.txt" becomes "/data/b.txt"; a path without a slash is replaced whole.
    // The disk is not consulted.
    mPath = (slash == std::string::npos ? std::string() : mPath.substr(0, slash + 1)) + name;
    mResolved = true;
    return true;
}

void CPB_FileSpec::ZeroInternals()
{
    mResolved = false;
    mPath.clear();
}

// ---------------------------------------------------------------------------------------------
// CPB_File

CPB_File::CPB_File(const CPB_FileSpec* spec) : mPath(spec ? spec->FullPathName() : ""), mFd(-1) {}

CPB_File::~CPB_File()
{
    Close();
}

bool CPB_File::Exists() const
{
    return IsRegularFile(mPath);
}

bool CPB_File::Open(EFileCreateType mode)
{
    // Refusing a second Open keeps the current descriptor from being lost unclosed.
    if (mFd >= 0 || mPath.empty())
        return false;
    int flags = O_CLOEXEC;
    switch (mode) {
        case kRead:
            flags |= O_RDONLY;
            break;
        case kWriteCreate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case kReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
        default:
            return false;
    }
    mFd = open(mPath.c_str(), flags, 0644);
    return mFd >= 0;
}

bool CPB_File::Read(void* buffer, unsigned size, unsigned* read)
{
    if (read)
        *read = 0;
    if (mFd < 0 || (!buffer && size))
        return false;
    unsigned done = 0;
    // A single read may return fewer bytes than asked, so this loops until the buffer is full or
    // the file ends. End of file is a success with a short count; after an error the count stays
    // 0, even if some bytes arrived.
    while (done < size) {
        ssize_t n = ::read(mFd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<unsigned>(n);
    }
    if (read)
        *read = done;
    return true;
}

bool CPB_File::Write(const void* buffer, unsigned size, unsigned* written)
{
    if (written)
        *written = 0;
    if (mFd < 0 || (!buffer && size))
        return false;
    unsigned done = 0;
    while (done < size) {
        ssize_t n = ::write(mFd, static_cast<const char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike Read, a failure here still reports the bytes already written.
        if (n <= 0)
            break;
        done += static_cast<unsigned>(n);
    }
    if (written)
        *written = done;
    return done == size;
}

bool CPB_File::Size(unsigned* size) const
{
    struct stat st;
    int rc = mFd >= 0 ? fstat(mFd, &st) : stat(mPath.c_str(), &st);
    // The size must fit the 32-bit result, so 0xFFFFFFFF bytes is the largest accepted.
    if (rc != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFLL)
        return false;
    if (size)
        *size = static_cast<unsigned>(st.st_size);
    return true;
}

bool CPB_File::Close()
{
    if (mFd < 0)
        return false;
    int rc = close(mFd);
    // The descriptor is forgotten even when close reports an error, so it is not closed twice.
    mFd = -1;
    return rc == 0;
}

bool CPB_File::Delete()
{
    Close();
    return !mPath.empty() && unlink(mPath.c_str()) == 0;
}

bool CPB_File::CopyTo(const CPB_FileSpec* destination)
{
    (void)destination;
    return false;
}
