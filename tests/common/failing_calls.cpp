#include "tests/common/failing_calls.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace failing_calls {

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<int> failAt{0};
    std::atomic<int> error{0};
};

Counter gCounters[7];
// The text a path holds for its stream's writes to count; empty: no stream's.
char gWriteName[4096];

Counter& Of(testtools::FailingCall which)
{
    return gCounters[static_cast<int>(which)];
}

// True when this call is to fail (errno set); a kill ends the process here.
bool Fails(testtools::FailingCall which)
{
    Counter& counter = Of(which);
    const int call = ++counter.calls;
    if (counter.failAt.load() == 0 || call != counter.failAt.load())
        return false;
    if (counter.error.load() == 0)
        _exit(testtools::kKilledStatus);
    errno = counter.error.load();
    return true;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A stream's file, written through the counted write.
struct CountedStream {
    int fd;
    FILE* stream;  // borrows: the stream over it
};

// The armed stream write fails quietly: see ArmQuietlyFailingWrite.
std::atomic<bool> gQuiet{false};

ssize_t StreamRead(void* cookie, char* buffer, size_t size)
{
    return read(static_cast<CountedStream*>(cookie)->fd, buffer, size);
}

using WriteCall = ssize_t (*)(int, const void*, size_t);
using CloseCall = int (*)(int);

// Whether the file open as fd has a path holding the armed name (never while none is armed).
bool FdHoldsName(int fd)
{
    if (gWriteName[0] == '\0' || fd < 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return std::strstr(path, gWriteName) != nullptr;
}

// Whether path holds the armed name, or names an open descriptor ("/proc/self/fd/<n>", the way an
// unnamed file is opened again) whose file's path holds it.
bool PathHoldsName(const char* path)
{
    if (std::strstr(path, gWriteName) != nullptr)
        return true;
    static const char kOwnFds[] = "/proc/self/fd/";
    if (std::strncmp(path, kOwnFds, sizeof kOwnFds - 1) != 0)
        return false;
    char* end = nullptr;
    const long fd = std::strtol(path + sizeof kOwnFds - 1, &end, 10);
    return end != path + sizeof kOwnFds - 1 && *end == '\0' && fd >= 0 && fd <= INT_MAX &&
           FdHoldsName(static_cast<int>(fd));
}

// A stream's write function tells a failure by 0 with errno set, never a negative count (the C
// library takes that as a huge count and writes on past its buffer).
ssize_t StreamWrite(void* cookie, const char* buffer, size_t size)
{
    static const auto real = Next<WriteCall>("write");
    if (Fails(testtools::FailingCall::kWrite)) {
        if (!gQuiet.load())
            return 0;
        // The bytes are lost, the stream is marked failed, and the caller is told they went.
        auto* counted = static_cast<CountedStream*>(cookie);
        if (counted->stream)
            counted->stream->_flags |= _IO_ERR_SEEN;
        return static_cast<ssize_t>(size);
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = real(static_cast<CountedStream*>(cookie)->fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return static_cast<ssize_t>(done);
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int StreamSeek(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = lseek64(static_cast<CountedStream*>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int StreamClose(void* cookie)
{
    auto* stream = static_cast<CountedStream*>(cookie);
    const int closed = close(stream->fd);
    delete stream;
    return closed;
}

// The open flags of an fopen mode that writes; 0 for one that only reads.
int WritingFlags(const char* mode)
{
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'w':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        case 'r':
            return plus ? O_RDWR : 0;
        default:
            return 0;
    }
}

}  // namespace failing_calls

namespace testtools {

void ArmFailingCall(FailingCall which, int n, int error)
{
    for (failing_calls::Counter& counter : failing_calls::gCounters) {
        counter.failAt = 0;
        counter.calls = 0;
    }
    failing_calls::gWriteName[0] = '\0';
    failing_calls::gQuiet = false;
    failing_calls::Of(which).error = error;
    failing_calls::Of(which).failAt = n;
}

void ArmQuietlyFailingWrite(const char* nameWithin, int n, int error)
{
    ArmFailingWrite(nameWithin, n, error);
    failing_calls::gQuiet = true;
}

void ArmFailingWrite(const char* nameWithin, int n, int error)
{
    ArmFailingCall(FailingCall::kWrite, n, error);
    std::snprintf(failing_calls::gWriteName, sizeof failing_calls::gWriteName, "%s", nameWithin);
}

void ArmFailingClose(const char* nameWithin, int n, int error)
{
    ArmFailingCall(FailingCall::kClose, n, error);
    std::snprintf(failing_calls::gWriteName, sizeof failing_calls::gWriteName, "%s", nameWithin);
}

int CountedCalls(FailingCall which)
{
    return failing_calls::Of(which).calls.load();
}

void DisarmFailingCalls()
{
    for (failing_calls::Counter& counter : failing_calls::gCounters)
        counter.failAt = 0;
    failing_calls::gWriteName[0] = '\0';
}

}  // namespace testtools

// The C library declares rename as throwing nothing.
extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = failing_calls::Next<int (*)(const char*, const char*)>("rename");
    return failing_calls::Fails(testtools::FailingCall::kRename) ? -1 : real(from, to);
}

extern "C" int link(const char* from, const char* to) noexcept
{
    static const auto real = failing_calls::Next<int (*)(const char*, const char*)>("link");
    return failing_calls::Fails(testtools::FailingCall::kLink) ? -1 : real(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto real = failing_calls::Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return failing_calls::Fails(testtools::FailingCall::kLink) ? -1
                                                               : real(fromFolder, from, toFolder, to, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    static const auto real = failing_calls::Next<int (*)(int, uid_t, gid_t)>("fchown");
    return failing_calls::Fails(testtools::FailingCall::kFchown) ? -1 : real(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    static const auto real = failing_calls::Next<int (*)(int, mode_t)>("fchmod");
    return failing_calls::Fails(testtools::FailingCall::kFchmod) ? -1 : real(fd, mode);
}

extern "C" int fsync(int fd)
{
    static const auto real = failing_calls::Next<int (*)(int)>("fsync");
    return failing_calls::Fails(testtools::FailingCall::kFsync) ? -1 : real(fd);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size)
{
    static const auto real = failing_calls::Next<failing_calls::WriteCall>("write");
    if (failing_calls::FdHoldsName(fd) && failing_calls::Fails(testtools::FailingCall::kWrite))
        return -1;
    return real(fd, buffer, size);
}

// A C++ file stream writes a large block together with its buffer in one writev.
extern "C" ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static const auto real = failing_calls::Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (failing_calls::FdHoldsName(fd) && failing_calls::Fails(testtools::FailingCall::kWrite))
        return -1;
    return real(fd, parts, count);
}

extern "C" int close(int fd)
{
    static const auto real = failing_calls::Next<failing_calls::CloseCall>("close");
    const bool fails = failing_calls::FdHoldsName(fd) && failing_calls::Fails(testtools::FailingCall::kClose);
    const int error = errno;
    const int closed = real(fd);
    if (!fails)
        return closed;
    errno = error;
    return -1;
}

extern "C" FILE* fopen(const char* path, const char* mode)
{
    static const auto real = failing_calls::Next<FILE* (*)(const char*, const char*)>("fopen");
    const int flags = path && mode ? failing_calls::WritingFlags(mode) : 0;
    if (flags == 0 || failing_calls::gWriteName[0] == '\0' || !failing_calls::PathHoldsName(path))
        return real(path, mode);
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    auto* cookie = new failing_calls::CountedStream{fd, nullptr};
    FILE* stream = fopencookie(cookie, mode,
                               {failing_calls::StreamRead, failing_calls::StreamWrite,
                                failing_calls::StreamSeek, failing_calls::StreamClose});
    if (!stream) {
        close(fd);
        delete cookie;
        return nullptr;
    }
    cookie->stream = stream;
    return stream;
}
