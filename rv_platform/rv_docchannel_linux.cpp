#include "rv_platform/rv_docchannel_linux.h"

#include "rv_base/rv_lockfile.h"
#include "rv_base/rv_userfolders.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kOpenWord[] = "open";
constexpr size_t kMaxMessage = 1 << 20;  // far beyond any list of paths a desktop hands over
constexpr int kProbeTimeoutMs = 500;     // whether an instance still holds the socket
constexpr int kLockTimeoutMs = 2000;     // another start deciding who listens

// A point in time a series of steps must end by.
class Deadline {
public:
    explicit Deadline(int ms) : fEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    // Milliseconds left, 0 once passed.
    int Remaining() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(fEnd - std::chrono::steady_clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point fEnd;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fFd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fFd; }
    int Release()
    {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (fFd >= 0)
            close(fFd);
        fFd = fd;
    }

private:
    int fFd;
};

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A folder of the user's own with mode 0700: made when missing, refused when it is a link, another
// user's or not a folder.
bool PrivateFolder(const std::string& folder, std::string* error)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        *error = folder + ": not a folder of this user's own";
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        *error = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string Absolute(const std::string& path)
{
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    // A missing file keeps its name: the instance reports it.
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

// Bounds the blocking connect and send calls of fd (on a local socket, connect waits for room in a
// busy listener's queue under the send time-out); false once no time is left.
bool SetSendTimeout(int fd, int ms)
{
    if (ms <= 0)
        return false;
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
}

bool SendAll(int fd, const std::string& bytes, int flags = 0)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Waits for the descriptor to be readable; false on time-out or error.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

// Everything the peer sends until it shuts its side, within the size limit and by the deadline: a
// peer that sends slowly holds the listener no longer than one that sends nothing.
bool ReadAll(int fd, std::string* bytes, const Deadline& deadline)
{
    char buffer[4096];
    for (;;) {
        const int left = deadline.Remaining();
        if (left <= 0 || !WaitReadable(fd, left))
            return false;
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (bytes->size() + size_t(n) > kMaxMessage)
            return false;
        bytes->append(buffer, size_t(n));
    }
}

// A connection to the socket at path within timeoutMs; -1 with errno set when none: ECONNREFUSED
// or ENOENT when nobody listens there, EAGAIN when the listener's queue stayed full.
int Connect(const std::string& path, int timeoutMs)
{
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!SetSendTimeout(fd, timeoutMs) ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

struct RVi_DocumentChannel::Impl {
    Fd listener;
    Fd wakeRead;
    Fd wakeWrite;
    std::thread thread;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    Receiver receiver;
    int readTimeoutMs = 2000;

    void Serve();
    void Answer(int fd);
};

RVi_DocumentChannel::RVi_DocumentChannel() : fImpl(new Impl) {}

RVi_DocumentChannel::~RVi_DocumentChannel()
{
    Stop();
}

std::string RVi_DocumentChannel::SocketPath(const char* display, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    std::string folder;
    const std::string runtime = RV_UserFolderPath(RV_UserFolder::kRuntime);
    if (!runtime.empty()) {
        folder = runtime + "/velmora";
    } else {
        const char* temp = getenv("TMPDIR");
        folder =
            std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/velmora-" + std::to_string(geteuid());
    }
    if (!PrivateFolder(folder, error))
        return std::string();
    std::string name = "display-";
    for (const char* c = display ? display : ""; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == ':' || *c == '.' || *c == '-';
        name += plain ? *c : '_';
    }
    std::string path = folder + "/" + name + ".sock";
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
        *error = path + ": too long for a socket";
        return std::string();
    }
    return path;
}

bool RVi_DocumentChannel::HandOver(const std::string& socketPath, const std::vector<std::string>& paths,
                                   int timeoutMs)
{
    if (paths.empty())
        return false;
    const Deadline deadline(timeoutMs);
    Fd fd(Connect(socketPath, deadline.Remaining()));
    if (fd.Get() < 0)
        return false;
    std::string message(kOpenWord, sizeof(kOpenWord));
    for (const std::string& path : paths) {
        const std::string absolute = Absolute(path);
        if (absolute.empty() || absolute.find('\0') != std::string::npos)
            continue;
        message += absolute;
        message += '\0';
    }
    if (!SetSendTimeout(fd.Get(), deadline.Remaining()) || !SendAll(fd.Get(), message) ||
        shutdown(fd.Get(), SHUT_WR) != 0)
        return false;
    const int left = deadline.Remaining();
    if (left <= 0 || !WaitReadable(fd.Get(), left))
        return false;
    char answer[3] = {};
    const ssize_t n = read(fd.Get(), answer, 2);
    return n == 2 && std::memcmp(answer, "ok", 2) == 0;
}

std::vector<std::string> RVi_DocumentChannel::ParseMessage(const std::string& bytes)
{
    std::vector<std::string> paths;
    const size_t word = sizeof(kOpenWord);  // with its NUL
    if (bytes.size() <= word || bytes.compare(0, word, kOpenWord, word) != 0 || bytes.back() != '\0')
        return paths;
    size_t start = word;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        const std::string path = bytes.substr(start, end - start);
        if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX)
            return {};
        paths.push_back(path);
        start = end + 1;
    }
    return paths;
}

bool RVi_DocumentChannel::Listen(const std::string& socketPath, Receiver receiver, int readTimeoutMs)
{
    Stop();
    sockaddr_un address;
    if (!receiver || readTimeoutMs <= 0 || !FillAddress(socketPath, &address))
        return false;
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return false;
    // Two starts take the lock around the probe of the socket and its bind, so that neither
    // removes the other's new socket as one left behind. Held until the socket listens: another
    // start probes it only then. The lock file goes with the lock.
    const RV_ScopedLockFile lock(socketPath + ".lock", kLockTimeoutMs);
    if (!lock.Held())
        return false;
    const sockaddr* a = reinterpret_cast<const sockaddr*>(&address);
    if (bind(fd.Get(), a, sizeof(address)) != 0) {
        if (errno != EADDRINUSE)
            return false;
        // Only a refused connection shows the instance gone; a busy one keeps its socket.
        Fd probe(Connect(socketPath, kProbeTimeoutMs));
        const int probeError = probe.Get() >= 0 ? 0 : errno;
        if (probeError != ECONNREFUSED && probeError != ENOENT)
            return false;
        struct stat info;
        if (probeError == ECONNREFUSED && (lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
                                           unlink(socketPath.c_str()) != 0))
            return false;
        if (bind(fd.Get(), a, sizeof(address)) != 0)
            return false;
    }
    struct stat info;
    int pipeFds[2];
    if (listen(fd.Get(), 8) != 0 || lstat(socketPath.c_str(), &info) != 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        unlink(socketPath.c_str());
        return false;
    }
    Impl& impl = *fImpl;
    impl.listener.Reset(fd.Release());
    impl.wakeRead.Reset(pipeFds[0]);
    impl.wakeWrite.Reset(pipeFds[1]);
    impl.path = socketPath;
    impl.device = info.st_dev;
    impl.inode = info.st_ino;
    impl.receiver = std::move(receiver);
    impl.readTimeoutMs = readTimeoutMs;
    impl.thread = std::thread([&impl] { impl.Serve(); });
    return true;
}

bool RVi_DocumentChannel::Listening() const
{
    return fImpl->thread.joinable();
}

void RVi_DocumentChannel::Stop()
{
    Impl& impl = *fImpl;
    if (!impl.thread.joinable())
        return;
    const char wake = 1;
    while (write(impl.wakeWrite.Get(), &wake, 1) < 0 && errno == EINTR) {}
    impl.thread.join();
    struct stat info;
    if (lstat(impl.path.c_str(), &info) == 0 && info.st_dev == impl.device && info.st_ino == impl.inode)
        unlink(impl.path.c_str());
    impl.listener.Reset();
    impl.wakeRead.Reset();
    impl.wakeWrite.Reset();
    impl.receiver = nullptr;
}

void RVi_DocumentChannel::Impl::Serve()
{
    for (;;) {
        pollfd p[2] = {{listener.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        Fd peer(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (peer.Get() >= 0)
            Answer(peer.Get());
    }
}

void RVi_DocumentChannel::Impl::Answer(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != geteuid())
        return;
    std::string bytes;
    if (!ReadAll(fd, &bytes, Deadline(readTimeoutMs)))
        return;
    std::vector<std::string> paths = ParseMessage(bytes);
    if (paths.empty())
        return;
    SendAll(fd, "ok", MSG_DONTWAIT);  // a peer that reads nothing does not hold the listener
    receiver(std::move(paths));
}
