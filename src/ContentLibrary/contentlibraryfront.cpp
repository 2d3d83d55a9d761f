#include "src/ContentLibrary/contentlibraryfront.h"

#include "rv_base/rv_lockfile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held for each direction of a relay; reading stops while a direction is full.
constexpr size_t kRelayBuffer = 65536;
// After the reply the client's unsent bytes are read away for at most this long: closing with
// unread bytes would reset the connection and could lose the reply.
constexpr int kDrainMs = 2000;
// A relay that moves no byte for this long is abandoned.
constexpr int kStallMs = 60000;
// After a failed accept for want of descriptors, the listener rests this long.
constexpr int kAcceptPauseMs = 100;

enum class Stage { Head, Relay, Drain };

// Where a chunked body's framing stands: a size line, its data, the line end after the data, the
// trailer after the last chunk, or the end of the body.
enum class Chunking { Size, Data, DataEnd, Trailer, Done };

// The longest framing line kept (a size with its extensions, or a trailer field).
constexpr size_t kMaxChunkLine = 4096;

struct Link {
    int client = -1;  // owns
    int server = -1;  // owns; from the head's end until the reply's
    Stage stage = Stage::Head;
    std::string toServer;  // the head, then body bytes not yet sent
    std::string toClient;
    bool clientEnded = false;    // the client sent its end
    bool serverShut = false;     // the server was told that end
    bool serverEnded = false;    // the reply is complete
    bool serverRefuses = false;  // the server stopped reading: further request bytes are dropped
    Clock::time_point deadline;  // of the request, the drain or the next sign of progress
    uint64_t order = 0;          // accept order
    size_t requestSize = 0;      // head and body, once the head says how long the body is; 0 unknown
    // Relayed before its body was all here (a body too large to hold, or of unknown length): it
    // holds a server worker until the rest arrives. bodyLeft counts what is still to come.
    bool partial = false;
    bool chunked = false;
    size_t bodyLeft = 0;
    bool serverAnswered = false;  // a byte of the reply has come
    // A chunked body's framing as it passes: a size the server cannot read is refused here at
    // once, not after the server waited for the data it announced.
    Chunking chunking = Chunking::Size;
    std::string chunkLine;  // the framing line read so far
    uint64_t chunkLeft = 0;
    uint64_t chunkTotal = 0;
    Clock::time_point lastBodyBytes;  // when the client last sent body bytes

    ~Link()
    {
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
    }
};

// Where the head ends (past its blank line), npos while it is incomplete.
size_t HeadEnd(const std::string& bytes)
{
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    return crlf != std::string::npos && (lf == std::string::npos || crlf < lf) ? crlf + 4 : lf + 2;
}

// The values of every header field of the name in the head (name lower case), in order, without
// the blanks around them.
std::vector<std::string> HeaderValues(const std::string& head, const char* name)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string key = std::string("\n") + name + ":";
    std::vector<std::string> values;
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
        size_t begin = at + key.size();
        while (begin < lower.size() && (lower[begin] == ' ' || lower[begin] == '\t'))
            ++begin;
        const size_t end = lower.find_first_of("\r\n", begin);
        std::string value = lower.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        value.erase(value.find_last_not_of(" \t") + 1);
        values.push_back(value);
    }
    return values;
}

// The body length the head declares in *length (0 without one); false when a Content-Length is not
// a count of bytes, or two of them differ (which one the sender meant is unknown).
bool DeclaredLength(const std::string& head, unsigned long long* length)
{
    *length = 0;
    bool first = true;
    for (const std::string& value : HeaderValues(head, "content-length")) {
        if (value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        errno = 0;
        const unsigned long long count = value.empty() ? 0 : std::strtoull(value.c_str(), nullptr, 10);
        if (errno == ERANGE || (!first && count != *length))
            return false;
        *length = count;
        first = false;
    }
    return true;
}

// A chunk's size line without its line end: hexadecimal digits, then blanks and extensions
// (";name=value") or nothing. Its count in *size; false for anything else, or a count that would
// take the body past what a signed 64-bit length holds (the server's own count).
bool ChunkSize(const std::string& line, uint64_t total, uint64_t* size)
{
    constexpr uint64_t kLongest = uint64_t(INT64_MAX);
    uint64_t value = 0;
    size_t i = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(line[i]));
        const uint64_t digit = uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        if (value > (kLongest - digit) / 16)
            return false;
        value = value * 16 + digit;
    }
    if (i == 0 || value > kLongest - total)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] != ';')
        return false;
    *size = value;
    return true;
}

// Follows a chunked body's framing over the next n bytes of it; false when it is broken (a size
// that cannot be read, data not ended by a line end, a framing line past kMaxChunkLine). At the
// end of the trailer the request is whole: it is no longer partial.
bool FollowChunks(Link& link, const char* bytes, size_t n)
{
    for (size_t i = 0; i < n && link.chunking != Chunking::Done;) {
        if (link.chunking == Chunking::Data) {
            const size_t take = size_t(std::min<uint64_t>(link.chunkLeft, n - i));
            link.chunkLeft -= take;
            i += take;
            if (link.chunkLeft == 0)
                link.chunking = Chunking::DataEnd;
            continue;
        }
        const char c = bytes[i++];
        if (c != '\n') {
            if (link.chunkLine.size() >= kMaxChunkLine)
                return false;
            link.chunkLine += c;
            continue;
        }
        std::string line;
        line.swap(link.chunkLine);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        switch (link.chunking) {
            case Chunking::Size: {
                uint64_t size = 0;
                if (!ChunkSize(line, link.chunkTotal, &size))
                    return false;
                link.chunkTotal += size;
                link.chunkLeft = size;
                link.chunking = size == 0 ? Chunking::Trailer : Chunking::Data;
                break;
            }
            case Chunking::DataEnd:
                if (!line.empty())
                    return false;
                link.chunking = Chunking::Size;
                break;
            default:  // the trailer, whose fields end at an empty line
                if (line.empty())
                    link.chunking = Chunking::Done;
                break;
        }
    }
    if (link.chunking == Chunking::Done)
        link.partial = false;
    return true;
}

// Once the head is in: how much of the request the front holds before relaying it. A body that
// fits is read whole under the request's one time limit, so a slow sender never holds a server
// worker; a larger or unmeasured one is relayed at once as a partial request. False when the
// body's length is not a count of bytes, or the chunks that came with the head are broken (the
// request is then answered 400 and not relayed).
bool MeasureRequest(Link& link, size_t headEnd)
{
    const std::string head = link.toServer.substr(0, headEnd);
    const std::vector<std::string> coding = HeaderValues(head, "transfer-encoding");
    link.chunked = !coding.empty() && coding.front().find("chunked") != std::string::npos;
    unsigned long long declared = 0;
    if (!DeclaredLength(head, &declared))
        return false;
    const size_t received = link.toServer.size() - headEnd;
    if (link.chunked) {
        link.partial = true;
        link.bodyLeft = SIZE_MAX;
        return FollowChunks(link, link.toServer.data() + headEnd, received);
    }
    if (declared > ContentLibraryFront::kHeldBody) {
        link.partial = true;
        link.bodyLeft = size_t(declared) - std::min(size_t(declared), received);
        return true;
    }
    link.requestSize = headEnd + size_t(declared);
    return true;
}

// Answers the request itself with a bare status and drains what the client still sends.
void AnswerHere(Link& link, const char* status, Clock::time_point now)
{
    const std::string reply =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(link.client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(link.client, SHUT_WR);
    link.toServer.clear();
    link.stage = Stage::Drain;
    link.deadline = now + std::chrono::milliseconds(kDrainMs);
}

// A non-blocking connection to the Unix socket at path, -1 when refused or its queue is full.
int ConnectBackend(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Reads what is there into bytes, at most room; the count, 0 at the end, -1 on an error, -2 when
// nothing is waiting.
ssize_t ReadSome(int fd, std::string* bytes, size_t room)
{
    char chunk[16384];
    const ssize_t n = recv(fd, chunk, std::min(room, sizeof(chunk)), 0);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
    if (bytes)
        bytes->append(chunk, size_t(n));
    return n;
}

// Sends from the front of bytes; false on an error other than a full buffer.
bool SendSome(int fd, std::string* bytes)
{
    const ssize_t n = send(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    bytes->erase(0, size_t(n));
    return true;
}

int MillisecondsUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count()) + 1;
}

// The events a connection waits for: the client's, then the server's.
std::pair<short, short> EventsOf(const Link& link)
{
    short clientEvents = 0;
    short serverEvents = 0;
    switch (link.stage) {
        case Stage::Head:
        case Stage::Drain:
            clientEvents = POLLIN;
            break;
        case Stage::Relay:
            if (!link.clientEnded && link.toServer.size() < kRelayBuffer)
                clientEvents |= POLLIN;
            if (!link.toClient.empty())
                clientEvents |= POLLOUT;
            if (!link.serverEnded && link.toClient.size() < kRelayBuffer)
                serverEvents |= POLLIN;
            if (!link.toServer.empty())
                serverEvents |= POLLOUT;
            break;
    }
    return {clientEvents, serverEvents};
}

// A relayed chunked body whose framing broke: answered 400 here while the server has said nothing
// (its half-read request is dropped), else only the rest of the body is dropped and the server's
// reply goes on.
void RefuseBrokenChunks(Link& link, Clock::time_point now)
{
    link.partial = false;
    if (link.serverAnswered) {
        link.serverRefuses = true;
        link.toServer.clear();
        return;
    }
    close(link.server);
    link.server = -1;
    AnswerHere(link, "400 Bad Request", now);
}

// Moves a relayed connection's bytes both ways as far as the sockets let them; true when the
// connection must be dropped. Half-closes follow the ends, and a finished reply turns to draining.
bool Relay(Link& link, short clientReady, short serverReady, Clock::time_point now, bool& progress)
{
    bool drop = false;
    if (clientReady & (POLLERR | POLLNVAL))
        drop = true;
    if (!drop && (clientReady & (POLLIN | POLLHUP))) {
        const ssize_t n = ReadSome(link.client, link.serverRefuses ? nullptr : &link.toServer,
                                   kRelayBuffer - std::min(kRelayBuffer - 1, link.toServer.size()));
        if (n == 0)
            link.clientEnded = true;
        else if (n == -1)
            drop = true;
        if (n > 0 && link.partial) {
            link.lastBodyBytes = now;
            if (!link.chunked) {
                link.bodyLeft -= std::min(link.bodyLeft, size_t(n));
                link.partial = link.bodyLeft > 0;
            } else if (!link.serverRefuses &&
                       !FollowChunks(link, link.toServer.data() + link.toServer.size() - size_t(n),
                                     size_t(n))) {
                RefuseBrokenChunks(link, now);
                return false;
            }
        }
        progress |= n >= 0;
    }
    if (!drop && (clientReady & POLLOUT)) {
        const size_t before = link.toClient.size();
        drop = !SendSome(link.client, &link.toClient);
        progress |= link.toClient.size() != before;
    }
    if (!drop && (serverReady & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = ReadSome(link.server, &link.toClient,
                                   kRelayBuffer - std::min(kRelayBuffer - 1, link.toClient.size()));
        if (n == 0 || n == -1)
            link.serverEnded = true;
        link.serverAnswered |= n > 0;
        progress |= n >= 0;
    }
    if (!drop && (serverReady & POLLOUT)) {
        const size_t before = link.toServer.size();
        if (!SendSome(link.server, &link.toServer)) {
            link.serverRefuses = true;
            link.toServer.clear();
        }
        progress |= link.toServer.size() != before;
    }
    if (!drop && link.clientEnded && link.toServer.empty() && !link.serverShut) {
        shutdown(link.server, SHUT_WR);
        link.serverShut = true;
    }
    if (!drop && link.serverEnded && link.toClient.empty()) {
        close(link.server);
        link.server = -1;
        shutdown(link.client, SHUT_WR);
        link.stage = Stage::Drain;
        link.deadline = now + std::chrono::milliseconds(kDrainMs);
    }
    return drop;
}

// One poll's worth of work for one connection: its head read and handed to the server, its bytes
// relayed, or its unread rest drained. A dropped connection's client is closed; a relay that
// moved bytes gets more time.
void Step(Link& link, short clientReady, short serverReady, Clock::time_point now,
          const std::string& backendPath)
{
    bool progress = false;
    bool drop = false;
    if (link.stage == Stage::Head && clientReady) {
        const size_t limit = link.requestSize != 0 ? link.requestSize : ContentLibraryFront::kMaxHead + 1;
        const ssize_t n =
            ReadSome(link.client, &link.toServer, limit - std::min(limit, link.toServer.size()));
        const size_t headEnd = n > 0 && link.requestSize == 0 ? HeadEnd(link.toServer) : std::string::npos;
        if (headEnd != std::string::npos && !MeasureRequest(link, headEnd)) {
            AnswerHere(link, "400 Bad Request", now);
            return;
        }
        // A chunked request is relayed once its head is in, whole or not.
        const bool whole = link.partial || link.chunked ||
                           (link.requestSize != 0 && link.toServer.size() >= link.requestSize) ||
                           (headEnd != std::string::npos && link.requestSize == headEnd);
        if (n == 0 || n == -1) {
            drop = true;
        } else if (n > 0 && (whole || (link.requestSize == 0 &&
                                       link.toServer.size() > ContentLibraryFront::kMaxHead))) {
            link.lastBodyBytes = now;
            link.server = ConnectBackend(backendPath);
            if (link.server < 0) {
                drop = true;
            } else {
                link.stage = Stage::Relay;
                progress = true;
            }
        }
    } else if (link.stage == Stage::Drain && clientReady) {
        char sink[16384];
        const ssize_t n = recv(link.client, sink, sizeof(sink), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            drop = true;
    } else if (link.stage == Stage::Relay) {
        drop = Relay(link, clientReady, serverReady, now, progress);
    }
    if (drop) {
        close(link.client);
        link.client = -1;
    } else if (progress && link.stage == Stage::Relay) {
        link.deadline = now + std::chrono::milliseconds(kStallMs);
    }
}

// A backend socket's private folder: its name's prefix, the socket and the lock its process holds
// for as long as the folder is its own (taken before the socket is made, dropped after it goes).
constexpr char kBackendFolderPrefix[] = "velmora-library-";
constexpr char kBackendSocketName[] = "server";
constexpr char kBackendLockName[] = "owner.lock";

// The folder backend sockets are made in: TMPDIR, or /tmp where a socket's path would not fit.
std::string BackendFolderBase()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    sockaddr_un address{};
    const size_t longest =
        base.size() + 1 + std::strlen(kBackendFolderPrefix) + 6 + 1 + std::strlen(kBackendSocketName);
    return longest < sizeof(address.sun_path) ? base : "/tmp";
}

// A name as mkdtemp makes it from the prefix: six letters or digits after it.
bool IsBackendFolderName(const char* name)
{
    const size_t prefix = std::strlen(kBackendFolderPrefix);
    if (std::strncmp(name, kBackendFolderPrefix, prefix) != 0 || std::strlen(name) != prefix + 6)
        return false;
    return std::all_of(name + prefix, name + prefix + 6,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the backend folders in base that a process which ended without removing them left (one
// killed by a signal): a folder of this user's holding its socket and a lock file nobody holds (the
// kernel let a dead holder's lock go, as for every lock file of ours). Nothing else is touched: a
// folder whose lock is held, or that has no socket yet, is a running process's; a folder with
// other files in it keeps them.
void RemoveDeadBackendFolders(const std::string& base)
{
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return;
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        if (IsBackendFolderName(entry->d_name))
            folders.push_back(base + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string& folder : folders) {
        struct stat info;
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        const std::string socketPath = folder + "/" + kBackendSocketName;
        const std::string lockPath = folder + "/" + kBackendLockName;
        if (lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            lstat(lockPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const int lock = RV_TakeLockFile(lockPath, 0);
        if (lock < 0)
            continue;
        unlink(socketPath.c_str());
        RV_DropLockFile(lockPath, lock);
        rmdir(folder.c_str());
    }
}

}  // namespace

ContentLibraryFront::~ContentLibraryFront()
{
    Stop();
}

bool ContentLibraryFront::Start(uint16_t port, const std::string& backendPath)
{
    Stop();
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(s, SOMAXCONN) != 0 ||
        pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(s);
        return false;
    }
    fListener = s;
    fBackendPath = backendPath;
    fThread = std::thread([this] { Run(); });
    return true;
}

void ContentLibraryFront::Stop()
{
    if (fThread.joinable()) {
        const char stop = 1;
        while (write(fWake[1], &stop, 1) < 0 && errno == EINTR) {}
        fThread.join();
    }
    for (int* fd : {&fListener, &fWake[0], &fWake[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void ContentLibraryFront::Run()
{
    std::vector<std::unique_ptr<Link>> links;
    std::vector<pollfd> polled;
    uint64_t accepted = 0;
    Clock::time_point acceptResumes;

    // The oldest connection still waiting for its head goes when room is needed.
    const auto evictIdle = [&links] {
        Link* oldest = nullptr;
        for (const auto& link : links) {
            if (link->client >= 0 && link->stage == Stage::Head && (!oldest || link->order < oldest->order))
                oldest = link.get();
        }
        if (!oldest)
            return false;
        close(oldest->client);
        oldest->client = -1;
        return true;
    };

    // Partial requests each hold a server worker: past their share the one whose body came last
    // longest ago goes, so slow senders never take the workers complete requests need.
    const auto closeSlowPartials = [&links] {
        for (;;) {
            Link* slowest = nullptr;
            int partials = 0;
            for (const auto& link : links) {
                if (link->client < 0 || link->stage != Stage::Relay || !link->partial)
                    continue;
                ++partials;
                if (!slowest || link->lastBodyBytes < slowest->lastBodyBytes)
                    slowest = link.get();
            }
            if (partials <= ContentLibraryFront::kMaxPartialRelays)
                return;
            close(slowest->client);
            slowest->client = -1;
        }
    };

    for (;;) {
        Clock::time_point now = Clock::now();
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [now](const std::unique_ptr<Link>& link) {
                                       return link->client < 0 || link->deadline <= now;
                                   }),
                    links.end());

        // [0] the stop pipe, [1] the listener, then two entries per connection.
        polled.clear();
        polled.push_back({fWake[0], POLLIN, 0});
        polled.push_back({acceptResumes <= now ? fListener : -1, POLLIN, 0});
        Clock::time_point wake = now + std::chrono::seconds(1);
        if (acceptResumes > now)
            wake = std::min(wake, acceptResumes);
        for (const auto& link : links) {
            const std::pair<short, short> events = EventsOf(*link);
            // An entry with no events would still report a hang-up at every poll: leave it out.
            polled.push_back({events.first ? link->client : -1, events.first, 0});
            polled.push_back({events.second ? link->server : -1, events.second, 0});
            wake = std::min(wake, link->deadline);
        }
        if (poll(polled.data(), polled.size(), MillisecondsUntil(wake, now)) < 0 && errno != EINTR)
            break;
        if (polled[0].revents)
            break;
        now = Clock::now();

        for (size_t i = 0; i < links.size(); ++i)
            Step(*links[i], polled[2 + 2 * i].revents, polled[3 + 2 * i].revents, now, fBackendPath);
        closeSlowPartials();

        if (polled[1].revents) {
            for (;;) {
                int s = accept4(fListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (s < 0 && (errno == EMFILE || errno == ENFILE) && evictIdle())
                    s = accept4(fListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (s < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptResumes = now + std::chrono::milliseconds(kAcceptPauseMs);
                    break;
                }
                size_t open = 0;
                for (const auto& link : links)
                    open += link->client >= 0;
                if (open >= size_t(kMaxConnections) && !evictIdle()) {
                    close(s);
                    continue;
                }
                auto link = std::make_unique<Link>();
                link->client = s;
                link->order = accepted++;
                link->deadline = now + std::chrono::milliseconds(kHeadTimeoutMs);
                links.push_back(std::move(link));
            }
        }
    }
    links.clear();
}

std::string MoveListenerToUnixSocket(uint16_t port, int* lock, int* moved)
{
    int listener = -1;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != 0 || fd == dirfd(dir))
                continue;
            int listening = 0;
            socklen_t size = sizeof(listening);
            sockaddr_in address{};
            socklen_t addressSize = sizeof(address);
            if (getsockopt(int(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
                getsockname(int(fd), reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
                address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
                address.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
                listener = int(fd);
                break;
            }
        }
        closedir(dir);
    }
    if (listener < 0)
        return std::string();

    // A socket path must fit sun_path: a long TMPDIR falls back to /tmp.
    const std::string base = BackendFolderBase();
    RemoveDeadBackendFolders(base);
    std::string folder = base + "/" + kBackendFolderPrefix + "XXXXXX";
    if (!mkdtemp(folder.data()))
        return std::string();
    const std::string path = folder + "/" + kBackendSocketName;
    // Held for as long as the folder is ours: a later start removes the folder only once it is free.
    const int owner = RV_TakeLockFile(folder + "/" + kBackendLockName, 0);
    if (owner < 0) {
        rmdir(folder.c_str());
        return std::string();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s, SOMAXCONN) != 0) {
        if (s >= 0)
            close(s);
        RemoveBackendSocket(path, owner);
        return std::string();
    }
    // The same blocking mode as the socket it replaces; civetweb closes it when it stops.
    const int flags = fcntl(listener, F_GETFL);
    if (flags >= 0)
        fcntl(s, F_SETFL, flags);
    const bool replaced = dup3(s, listener, O_CLOEXEC) == listener;
    close(s);
    if (!replaced) {
        RemoveBackendSocket(path, owner);
        return std::string();
    }
    if (moved)
        *moved = listener;
    *lock = owner;
    // civetweb's thread may be inside a poll that still holds the replaced socket, for as long as
    // its request time limit. A connection to that socket wakes it; a connection waiting at the new
    // one keeps its accept from blocking; it then polls the new socket. Both end at once.
    const int waiting = ConnectBackend(path);
    const int knock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (knock >= 0) {
        sockaddr_in old{};
        old.sin_family = AF_INET;
        old.sin_port = htons(port);
        old.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(knock, reinterpret_cast<sockaddr*>(&old), sizeof(old));
        close(knock);
    }
    if (waiting >= 0)
        close(waiting);
    return path;
}

void RemoveBackendSocket(const std::string& path, int lock)
{
    if (path.empty())
        return;
    unlink(path.c_str());
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = path.substr(0, slash);
    RV_DropLockFile(folder + "/" + kBackendLockName, lock);
    rmdir(folder.c_str());
}
