// The desktop's open-documents event on Linux: the first instance of the application on a display
// listens on a socket of the user's own, and a later start with documents hands their paths to it
// instead of opening a second application.
//
// The socket lies in $XDG_RUNTIME_DIR/velmora, else in a folder "velmora-<uid>" of the temporary
// folder; the folder is made with mode 0700 and must be a real folder owned by the user. One socket
// per display ("display-:0.sock"). A message is the word "open" and one or more absolute paths, each
// ended by a NUL byte; the instance answers "ok" once it took them. Connections from another user
// and messages of any other form are closed without an answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RVi_DocumentChannel {
public:
    using Receiver = std::function<void(std::vector<std::string> paths)>;

    RVi_DocumentChannel();
    // Stops listening and removes the socket this instance made.
    ~RVi_DocumentChannel();
    RVi_DocumentChannel(const RVi_DocumentChannel&) = delete;
    RVi_DocumentChannel& operator=(const RVi_DocumentChannel&) = delete;

    // The socket's path for the display, its folder made and checked; empty (and error set) when no
    // folder of the user's own can be had.
    static std::string SocketPath(const char* display, std::string* error);

    // Sends the paths (made absolute against the current folder) to the instance listening at
    // socketPath; true when it answered. Connecting, sending and the answer together take at most
    // timeoutMs. False when none listens, or it is too busy or does not answer in that time.
    static bool HandOver(const std::string& socketPath, const std::vector<std::string>& paths,
                         int timeoutMs = 2000);

    // Becomes the instance at socketPath: a socket left by an instance that is gone is replaced
    // (under a lock file beside the socket, there only while a start decides, so two starts never
    // remove each other's). Each message from the same user is handed to receiver, on the channel's
    // own thread; one peer is served at a time, and one that has not sent its whole message within
    // readTimeoutMs is dropped. False when another instance listens there (also when it is busy) or
    // the socket cannot be made.
    bool Listen(const std::string& socketPath, Receiver receiver, int readTimeoutMs = 2000);
    bool Listening() const;
    // Ends the thread and removes the socket (only when it is still the one this object made).
    void Stop();

    // The form check of a received message: the paths of "open\0path\0...", or none.
    static std::vector<std::string> ParseMessage(const std::string& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};
