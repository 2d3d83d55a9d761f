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

// Opens the backend's waiting documents in order in the front window; they wait while a dialog
// holds the window or no window exists, since a dialog's own loop would open a document under it,
// and the document's questions over it. A file the user opened is never dropped.
void OpenWaiting(RVi_Backend* backend)
{
    std::deque<std::string>& waiting = backend->WaitingDocuments();
    while (!waiting.empty()) {
        RV_Wnd* front = RV_Wnd::FrontWindow();
        if (!front || RV_Wnd::ModalLoopRunning() || !front->Lock(-1))
            return;
        const std::string path = waiting.front();
        waiting.pop_front();
        const uint64_t serial = front->Serial();
        RV_Message message(kFileOpenMsg);
        message.Set("path", path.c_str());
        front->SendMessage(&message);
        if (RV_Wnd::FromSerial(serial) == front)  // opening may have closed the window
            front->Unlock();
    }
}

}  // namespace

void RVi_Backend::DocumentsMayOpen()
{
    if (fWaitingDocuments.empty() || fDocumentsTryPosted)
        return;
    fDocumentsTryPosted = true;
    Post([this] {
        fDocumentsTryPosted = false;
        OpenWaiting(this);
    });
}

void RVi_OpenDocHandler(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    gStartupFilePath = paths.back().c_str();
    RVi_Backend* backend = RVi_GetBackend();
    std::deque<std::string>& waiting = backend->WaitingDocuments();
    waiting.insert(waiting.end(), paths.begin(), paths.end());
    OpenWaiting(backend);
}

bool RVi_QuitHandler()
{
    return true;
}
