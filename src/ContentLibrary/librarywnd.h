// LibraryWnd: the content library window: hosts the web front end or the native folder browser, and
// takes the work that the command server's threads hand to the user. Owns the preview clip and its
// layer (through the layer stack); borrows the owner window and the main layer's sound mixer.
#pragma once

#include "rv_platform/rv_wnd.h"

#include <condition_variable>
#include <mutex>

class KorvuLibraryLayer;
class LibraryLayer;
class RV_SoundExtractor;
class RV_SoundMixer;

// The hand-off (any thread but the main one):
//   WaitForMessage: take the turn lock -> pending = message, answer = 0 -> PostMessageToQueue
//     -> wait until pending is null -> answer
//   main thread: HandleMessage(message) -> asks the user -> answer -> pending = null, wake the waiter
//   OnClose: refuse hand-offs from now on, answer a pending one with 0 (the server stops after this
//     and waits for its threads, so a thread still waiting would deadlock the close).
class LibraryWnd : public RV_Wnd {
public:
    // Creates the window with the window type flags (7 web, 5 native) and shows it.
    LibraryWnd(RV_Wnd* owner, unsigned flags);
    ~LibraryWnd() override;

    void HandleMessage(RV_Message* message) override;
    void OnCreate() override;
    void OnClose() override;
    void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize) override;
    // The window manager activates the palette when it shows; opened at start-up, the keys go back
    // to the main window, where the user types.
    void OnActivateWindow() override;

    // The default place: 400 x 480, left edge 640 px left of the main screen's right edge, top 64 px
    // below its top.
    void ArrangeMe();

    // Server threads: posts message (taken; from the heap) to the window and blocks until the window
    // has handled it. Returns the window's answer: 1 when the item was deleted or the folder created,
    // else 0; 0 at once once the window is closing. One hand-off at a time.
    int WaitForMessage(RV_Message* message);

    KorvuLibraryLayer* WebLayer() const { return fWebLayer; }
    LibraryLayer* NativeLayer() const { return fNativeLayer; }
    RV_SoundExtractor* PreviewClip() const { return fPreviewClip; }
    unsigned PreviewTimer() const { return fPreviewTimer; }
    int BreadcrumbCount() const { return fBreadcrumbCount; }

private:
    void ReleaseWaiters();
    bool IsClosing();
    void HandleWebMessage(RV_Message* message);
    void StartPreview(RV_Message* message);
    void EndPreview();
    void OnPreviewTick();
    int ConfirmDelete(RV_Message* message);
    int CreateFolder(RV_Message* message);
    friend class LibraryLayer;  // keeps the path bar's button count

    KorvuLibraryLayer* fWebLayer;     // borrows: owned through the layer stack; web mode
    RV_SoundExtractor* fPreviewClip;  // owns; null when nothing is previewed
    RV_SoundMixer* fPreviewMixer;     // borrows: the main layer's mixer
    unsigned fPreviewTimer;           // 0 when none runs
    RV_Message* fPendingMessage;      // borrows: the message a server thread waits for
    int fAnswer;                      // the answer to the pending message, 0 or 1
    LibraryLayer* fNativeLayer;       // borrows: owned through the layer stack; native mode
    int fBreadcrumbCount;             // buttons of the native path bar

    std::mutex fTurn;         // one hand-off at a time
    std::mutex fHandOffLock;  // guards the pending message, the answer and fClosing
    std::condition_variable fHandedBack;
    bool fClosing = false;
    int fWaiters = 0;  // threads inside WaitForMessage
};

// Lets the main window make this window: called once at start-up, before any main window opens.
void InstallLibraryWindow();
