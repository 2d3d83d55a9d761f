// ContentLibraryFront: the content library server's listener on 127.0.0.1. One thread accepts,
// waits for each request head without holding a civetweb worker, and relays complete requests to the
// server behind it over a private Unix socket. Owns its listening socket, its thread and every
// connection it accepted; the server behind it only at its socket path.
//
// civetweb hands a connection to a worker before a byte has arrived, and the worker waits out the
// request time limit: any local program holding idle connections open would take every worker.
// Here an idle connection costs one descriptor and a slot, no thread:
//   - a request head, and a body of at most kHeldBody bytes, must arrive within kHeadTimeoutMs of
//     the accept: such a request is relayed only once it is all here;
//   - a larger or unmeasured (chunked) body is relayed as it comes, but at most kMaxPartialRelays
//     such requests (below civetweb's 32 workers) are open at once: beyond, the one whose body
//     came last longest ago is closed, so slow senders never hold every worker;
//   - a body length the server could misread is answered 400 here at once: a Content-Length that
//     is not a count or differs from another, a chunk size that is not one or that takes the body
//     past a signed 64-bit length, chunk data that runs past its size (the server would wait for
//     the data announced, and refuse only at its time limit);
//   - at most kMaxConnections are open; at the limit, the oldest connection still without its
//     request is closed first, so a flood of idle sockets never shuts a new client out;
//   - a relayed connection is relayed byte for byte until the server closes it.
// Every client is on the loopback address, so counting by address would count all of them as one:
// the oldest idle connection goes first instead.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

class ContentLibraryFront {
public:
    static constexpr int kHeadTimeoutMs = 2000;
    static constexpr int kMaxConnections = 256;
    static constexpr size_t kHeldBody = 65536;
    static constexpr int kMaxPartialRelays = 16;
    // civetweb's own head limit: a longer head is relayed as it stands and refused there.
    static constexpr size_t kMaxHead = 16384;

    ContentLibraryFront() = default;
    ~ContentLibraryFront();
    ContentLibraryFront(const ContentLibraryFront&) = delete;
    ContentLibraryFront& operator=(const ContentLibraryFront&) = delete;

    // Listens on 127.0.0.1 at port and relays to the Unix socket at backendPath; false (nothing
    // running) when the port cannot be bound.
    bool Start(uint16_t port, const std::string& backendPath);
    // Closes the listener and every connection; waits for the thread.
    void Stop();
    bool IsRunning() const { return fListener >= 0; }

private:
    void Run();

    int fListener = -1;       // owns
    int fWake[2] = {-1, -1};  // owns; a byte on fWake[1] stops the thread
    std::string fBackendPath;
    std::thread fThread;
};

// Moves the listening socket civetweb opened at 127.0.0.1:port onto a new Unix socket in a private
// folder (mode 0700) made under tmp: civetweb goes on accepting from the same descriptor, and only
// this user's processes can reach it. The socket's path on success, empty otherwise; *lock is set
// to the descriptor of the folder's lock file, held while the folder is this process's; *listener,
// when given, to civetweb's listening descriptor (civetweb's to close). The folder stays until
// RemoveBackendSocket. First the folders that processes which ended unawares (killed by a signal)
// left in tmp are removed: those whose lock nobody holds.
std::string MoveListenerToUnixSocket(uint16_t port, int* lock, int* listener = nullptr);
// Removes the socket, its folder and the folder's lock file, and lets the lock go (lock < 0: none).
void RemoveBackendSocket(const std::string& path, int lock);
