// Documents the desktop hands over while the application runs: a later start with documents gives
// them to the running instance (rv_docchannel_linux.h), which opens each in turn in its front window.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_stringlist.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_docchannel_linux.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_wnd.h"

#include <deque>
#include <string>

std::vector<std::string> RV_App::DocumentArguments()
{
    RV_StringList arguments;
    SplitArguments(fArguments, &arguments);
    std::vector<std::string> documents;
    if (arguments.Count() == 0 || arguments[0][0] == '-')
        return documents;
    for (int i = 0; i < arguments.Count(); ++i)
        documents.emplace_back(arguments[i]);
    return documents;
}

bool RV_App::HandOverDocuments(const char* display, const std::vector<std::string>& documents)
{
    if (documents.empty())
        return false;
    const std::string socket = RVi_DocumentChannel::SocketPath(display, nullptr);
    return !socket.empty() && RVi_DocumentChannel::HandOver(socket, documents);
}

bool RV_App::ListenForDocuments(const char* display, const std::vector<std::string>& documents)
{
    StopListening();
    const std::string socket = RVi_DocumentChannel::SocketPath(display, nullptr);
    if (socket.empty())
        return false;  // no private folder: this instance runs on its own
    RVi_Backend* backend = RVi_GetBackend();
    auto channel = std::make_unique<RVi_DocumentChannel>();
    const bool listening = channel->Listen(socket, [backend](std::vector<std::string> paths) {
        backend->Post([paths = std::move(paths)] { RVi_OpenDocHandler(paths); });
    });
    if (listening) {
        fDocuments = std::move(channel);
        return false;
    }
    // Another instance started since the hand-over was tried: it takes the documents.
    return HandOverDocuments(display, documents);
}

void RV_App::StopListening()
{
    fDocuments.reset();
}

namespace {

// The documents handed over and not opened yet, oldest first, and the timer that tries again while
// a dialog holds the window (or no window exists yet). Main thread only: the event arrives as a
// task posted to the backend that made the timer.
struct WaitingDocuments {
    std::deque<std::string> paths;
    RVi_Backend* backend = nullptr;  // borrows: the timer's
    unsigned timer = 0;
};

WaitingDocuments& Waiting()
{
    static WaitingDocuments waiting;
    return waiting;
}

// A dialog's own loop would open a document under it, and the document's questions over it; a
// file the user opened is never dropped, so it waits.
constexpr double kRetrySeconds = 0.2;

// Opens the waiting documents in order in the front window; false while one has to wait.
bool OpenWaiting()
{
    WaitingDocuments& waiting = Waiting();
    while (!waiting.paths.empty()) {
        RV_Wnd* front = RV_Wnd::FrontWindow();
        if (!front || RV_Wnd::ModalLoopRunning() || !front->Lock(-1))
            return false;
        const std::string path = waiting.paths.front();
        waiting.paths.pop_front();
        const uint64_t serial = front->Serial();
        RV_Message message(kFileOpenMsg);
        message.Set("path", path.c_str());
        front->SendMessage(&message);
        if (RV_Wnd::FromSerial(serial) == front)  // opening may have closed the window
            front->Unlock();
    }
    return true;
}

void StopRetrying()
{
    WaitingDocuments& waiting = Waiting();
    if (waiting.timer && waiting.backend == RVi_GetBackend())
        waiting.backend->RemoveTimer(waiting.timer);
    waiting.timer = 0;
    waiting.backend = nullptr;
}

}  // namespace

void RVi_OpenDocHandler(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    gStartupFilePath = paths.back().c_str();
    WaitingDocuments& waiting = Waiting();
    waiting.paths.insert(waiting.paths.end(), paths.begin(), paths.end());
    if (OpenWaiting()) {
        StopRetrying();
        return;
    }
    RVi_Backend* backend = RVi_GetBackend();
    if (waiting.timer && waiting.backend == backend)
        return;
    waiting.backend = backend;
    waiting.timer = backend->AddTimer(kRetrySeconds, [] {
        if (OpenWaiting())
            StopRetrying();
    });
}

bool RVi_QuitHandler()
{
    return true;
}
