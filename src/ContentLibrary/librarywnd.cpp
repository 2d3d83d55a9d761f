#include "src/ContentLibrary/librarywnd.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_alert.h"
#include "src/ContentLibrary/korvulibrarylayer.h"
#include "src/ContentLibrary/librarylayer.h"
#include "src/ContentLibrary/librarymessages.h"
#include "src/ContentLibrary/soundpreview.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An alert that names the file and the failed call's own reason, error being its errno.
void TellNotDone(RV_Wnd* wnd, int error, const char* keyAndDefault, const RV_Path& path)
{
    const std::string what = ClText(keyAndDefault);
    const std::string where = std::string(path.Buffer()) + " (" + std::strerror(error) + ")";
    const std::string ok = ClText("/Strings/OK=OK");
    RV_Alert(wnd, 1, what.c_str(), where.c_str(), nullptr, ok.c_str(), nullptr, nullptr);
}

}  // namespace

// ---- Life ----

LibraryWnd::LibraryWnd(RV_Wnd* owner, unsigned flags)
    : RV_Wnd(ClText("/Windows/Library/Title=Content Library").c_str(), RV_Rect(32, 32, 287, 159), true, flags,
             owner),
      fWebLayer(nullptr),
      fPreviewClip(nullptr),
      fPreviewMixer(nullptr),
      fPreviewTimer(0),
      fPendingMessage(nullptr),
      fAnswer(0),
      fNativeLayer(nullptr),
      fBreadcrumbCount(0)
{
    ArrangeMe();
    RestoreLocation("LibraryWnd");
    RestoreShape("LibraryWnd");
    Show();
}

void LibraryWnd::OnActivateWindow()
{
    RV_Wnd::OnActivateWindow();
    // At start-up its first activation comes from being shown, not from a click: a key typed as
    // the program starts belongs to the main window. Opened by the user, it stays in front.
    auto* main = dynamic_cast<QuroWnd*>(Owner());
    if (main && main->TakeLibraryStartup() && !RV_Wnd::ModalLoopRunning())
        main->SetFocus();
}

LibraryWnd::~LibraryWnd()
{
    // The layers go before the hand-off's lock and signal do: the web layer stops the server, which
    // waits for its threads, and a waiting thread is let go here.
    ReleaseWaiters();
    DestroyLayers();
    {
        // A thread still inside WaitForMessage touches the lock and the signal until it leaves.
        std::unique_lock<std::mutex> lock(fHandOffLock);
        fHandedBack.wait(lock, [this] { return fWaiters == 0; });
    }
    EndSoundPreview(fPreviewMixer, &fPreviewClip);
}

void LibraryWnd::ArrangeMe()
{
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    SetLocation(screen.right - 640, screen.top + 64);
    SetShape(400, 480);
}

void LibraryWnd::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    if (minSize)
        *minSize = RV_Point(256, 256);
    if (maxSize)
        *maxSize = RV_Point(8192, 8192);
}

void LibraryWnd::OnCreate()
{
    const RV_Rect bounds = Bounds();
    const int width = bounds.right - bounds.left + 1;
    const int height = bounds.bottom - bounds.top + 1;
    if (QuroGlobals::UseKorvuLibrary) {
        fWebLayer = new KorvuLibraryLayer(this);
        fWebLayer->SetShape(width, height);
        fWebLayer->FitWebView(width, height - 10);
        AddLayer(fWebLayer);
        return;
    }
    fNativeLayer = new LibraryLayer(this);
    fNativeLayer->Fit(width, height);
    AddLayer(fNativeLayer);
    RV_Message message(kLibraryPathBarMsg);
    message.Set("path", fNativeLayer->CurrentFolder().Buffer());
    SendMessage(&message);
}

void LibraryWnd::OnClose()
{
    // From here on no thread waits: the server stops after this and waits for its threads.
    ReleaseWaiters();
    Hide();
    if (QuroWnd* main = dynamic_cast<QuroWnd*>(Owner()))
        main->FloaterClosed(this);
}

// ---- The hand-off ----

void LibraryWnd::ReleaseWaiters()
{
    {
        std::lock_guard<std::mutex> lock(fHandOffLock);
        fClosing = true;
        if (fPendingMessage) {
            fPendingMessage = nullptr;
            fAnswer = 0;
        }
    }
    fHandedBack.notify_all();
}

int LibraryWnd::WaitForMessage(RV_Message* message)
{
    if (!message)
        return 0;
    {
        std::lock_guard<std::mutex> lock(fHandOffLock);
        if (fClosing) {
            delete message;
            return 0;
        }
        ++fWaiters;
    }
    int answer = 0;
    {
        std::lock_guard<std::mutex> turn(fTurn);
        std::unique_lock<std::mutex> lock(fHandOffLock);
        if (fClosing) {
            delete message;
        } else {
            fPendingMessage = message;
            fAnswer = 0;
            lock.unlock();
            // From here the window's thread owns the message; only its address is compared.
            PostMessageToQueue(message);
            lock.lock();
            while (fPendingMessage == message && !fClosing)
                fHandedBack.wait_for(lock, std::chrono::milliseconds(200));
            answer = fPendingMessage == message ? 0 : fAnswer;
            if (fPendingMessage == message)
                fPendingMessage = nullptr;
        }
    }
    // Notified under the lock: the destructor, waiting for the last waiter, cannot finish before.
    std::lock_guard<std::mutex> lock(fHandOffLock);
    --fWaiters;
    fHandedBack.notify_all();
    return answer;
}

// ---- Messages ----

void LibraryWnd::HandleMessage(RV_Message* message)
{
    if (!message)
        return;
    if (fNativeLayer) {
        if (!fNativeLayer->HandleWindowMessage(message))
            RV_Wnd::HandleMessage(message);
    } else {
        HandleWebMessage(message);
    }
    std::lock_guard<std::mutex> lock(fHandOffLock);
    if (fPendingMessage == message) {
        fPendingMessage = nullptr;
        fHandedBack.notify_all();
    }
}

bool LibraryWnd::IsClosing()
{
    std::lock_guard<std::mutex> lock(fHandOffLock);
    return fClosing;
}

void LibraryWnd::HandleWebMessage(RV_Message* message)
{
    // A message still queued when the window began to close was answered with 0 already.
    const bool closing = IsClosing();
    switch (message->what) {
        case kRedrawPalettesMsg:
            break;
        case kStopPlaybackMsg:
            EndPreview();
            break;
        case kLibraryPlaySoundMsg:
            if (!closing)
                StartPreview(message);
            break;
        case kLibraryDeleteItemMsg:
        case kLibraryNewFolderMsg: {
            if (closing)
                break;
            const int answer =
                message->what == kLibraryDeleteItemMsg ? ConfirmDelete(message) : CreateFolder(message);
            std::lock_guard<std::mutex> lock(fHandOffLock);
            if (fPendingMessage == message)
                fAnswer = answer;
            break;
        }
        case kMsgPreviewTick:
            OnPreviewTick();
            break;
        default:
            RV_Wnd::HandleMessage(message);
            break;
    }
}

int LibraryWnd::ConfirmDelete(RV_Message* message)
{
    RV_String text;
    if (!message->Get("path", &text))
        return 0;
    const RV_Path path(text);
    const bool alias = path.IsAlias();
    std::string line1;
    std::string line2;
    std::string line3;
    if (alias) {
        line1 = ClText(
            "/Windows/Library/TheReferenceToThisItemWillBeDeleted=The reference to this item will be "
            "deleted.");
        line2 = ClText("/Windows/Library/TheOriginalItemWillRemain=The original item will remain.");
        line3 = ClText("/Windows/Library/AreYouSureYouWantToDoThis=Are you sure you want to do this?");
    } else {
        line1 = ClText(
            "/Windows/Library/ThisEntryWillBePermanentlyDeleted=This entry will be permanently deleted.");
        line2 = ClText("/Windows/Library/AreYouSureYouWantToDoThis=Are you sure you want to do this?");
    }
    const std::string no = ClText("/Strings/No=No");
    const std::string yes = ClText("/Strings/Yes=Yes");
    const int choice = RV_Alert(this, 1, line1.c_str(), line2.c_str(), alias ? line3.c_str() : nullptr,
                                no.c_str(), yes.c_str(), nullptr);
    if (choice != 1 || IsClosing())
        return 0;
    // Done is answered only for an item that is gone: the page would drop one still there.
    if (unlink(path) != 0) {
        TellNotDone(this, errno, "/Windows/Library/NotDeleted=The item could not be deleted:", path);
        return 0;
    }
    // The thumbnail sits beside the item with ".png" in place of its extension.
    const RV_Path name = path.Name();
    const char* dot = std::strrchr(name.Buffer(), '.');
    if (dot && dot != name.Buffer()) {
        RV_Path thumbnail = path.Parent();
        thumbnail.Append((std::string(name.Buffer(), size_t(dot - name.Buffer())) + ".png").c_str());
        if (!(thumbnail == path))
            thumbnail.DeleteFile();
    }
    return 1;
}

int LibraryWnd::CreateFolder(RV_Message* message)
{
    RV_String text;
    if (!message->Get("path", &text))
        return 0;
    RV_String name(ClText("/Windows/Library/NewFolder=New Folder").c_str());
    const std::string prompt = ClText("/Windows/Library/NewFolderPrompt=New folder:");
    if (!RV_TextEntryAlert(this, prompt.c_str(), name) || IsClosing())
        return 0;
    RV_String pointerText;
    if (!message->Get("path_ptr", &pointerText))
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(pointerText.Buffer(), &end, 10);
    if (!end || *end != '\0' || value == 0)
        return 0;
    // A name that is empty or names another level would create the folder somewhere else.
    const std::string chosen(name.Buffer());
    if (chosen.empty() || chosen == "." || chosen == ".." || chosen.find('/') != std::string::npos)
        return 0;
    RV_Path made(*reinterpret_cast<RV_Path*>(static_cast<intptr_t>(value)));
    made.Append(chosen.c_str());
    // The page is given only a folder that was made; the caller's path is left as it was else.
    if (mkdir(made, 0777) != 0) {
        TellNotDone(this, errno, "/Windows/Library/FolderNotMade=The folder could not be made:", made);
        return 0;
    }
    *reinterpret_cast<RV_Path*>(static_cast<intptr_t>(value)) = made;
    return 1;
}

// ---- Sound preview ----

void LibraryWnd::StartPreview(RV_Message* message)
{
    RV_String path;
    if (!message->Get("path", &path))
        return;
    QuroWnd* main = dynamic_cast<QuroWnd*>(Owner());
    MainLayer* layer = main ? main->GetMainLayer() : nullptr;
    RV_SoundMixer* mixer = layer ? layer->SoundMixer() : nullptr;
    if (!mixer)
        return;
    fPreviewMixer = mixer;
    fPreviewMixer->Stop();
    if (!StartSoundPreview(fPreviewMixer, &fPreviewClip, path.Buffer()))
        return;
    if (fPreviewTimer == 0)
        fPreviewTimer = SetTimer(0.1f, this, kMsgPreviewTick);
}

void LibraryWnd::EndPreview()
{
    if (!fPreviewClip)
        return;
    EndSoundPreview(fPreviewMixer, &fPreviewClip);
}

void LibraryWnd::OnPreviewTick()
{
    if (fPreviewClip && fPreviewMixer && fPreviewMixer->IsPlaying())
        return;
    EndPreview();
    KillTimer(fPreviewTimer);
    fPreviewTimer = 0;
}

void InstallLibraryWindow()
{
    QuroWnd::SetLibraryWindowMaker(
        [](RV_Wnd* owner, unsigned flags) -> RV_Wnd* { return new LibraryWnd(owner, flags); });
}
