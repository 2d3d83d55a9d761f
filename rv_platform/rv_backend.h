// RVi_Backend: what the portable framework asks of the platform toolkit: the main event loop, work
// posted to it from any thread, repeating timers, top-level windows (rv_backend_window.h), screens,
// the clipboard, the system's file dialogs, an interim alert and the desktop. Owns nothing of the
// framework's; the backend in use is borrowed from whoever installed it.
#pragma once

#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct RV_image;
class RV_Handler;
class RV_Message;
class RV_Wnd;
class RVi_PlatformWindow;
struct RVi_WindowParams;

// Work for the main thread: posted tasks and timer ticks.
using RVi_Task = std::function<void()>;

// Two backends implement it: RVi_HeadlessBackend (no display: tests, command-line rendering) and
// RVi_WxBackend (wxWidgets on GTK, library rv_platform_wx), chosen at start-up.
//
// Threads: the event loop, timer ticks, posted tasks and dialogs run on the main thread. Post and
// QuitEventLoop may be called from any thread; AddTimer and RemoveTimer are safe from any thread too
// (one caller starts a timer from a render thread).
class RVi_Backend {
public:
    RVi_Backend() = default;
    virtual ~RVi_Backend();
    RVi_Backend(const RVi_Backend&) = delete;
    RVi_Backend& operator=(const RVi_Backend&) = delete;

    virtual const char* Name() const = 0;

    // ---- Main event loop ----

    // Runs posted tasks and timer ticks until QuitEventLoop ends it. Loops nest (modal loops);
    // QuitEventLoop ends the innermost one once the task or tick that asked has returned.
    virtual void RunEventLoop() = 0;
    // Does nothing while no loop runs.
    virtual void QuitEventLoop() = 0;

    // ---- Posting ----

    // Runs task on the main thread inside the event loop, after the tasks posted before it. Tasks
    // not run when the backend is destroyed are destroyed with it.
    virtual void Post(RVi_Task task) = 0;
    // Takes message; delivers it later through target->SendMessage(message) and then deletes it (also
    // when it is never delivered). The target must outlive the delivery.
    void PostMessage(RV_Handler* target, RV_Message* message);

    // ---- Timers ----

    // A repeating timer: tick runs seconds after the call and then every seconds. Returns its id
    // (1 or more, unique while it runs), or 0 when seconds is not a positive finite number.
    virtual unsigned AddTimer(double seconds, RVi_Task tick) = 0;
    // Stops the timer; 0 and ids not running are ignored. A tick in progress completes.
    virtual void RemoveTimer(unsigned id) = 0;
    // The backend's clock in seconds; only differences are meaningful.
    virtual double Now() const = 0;

    // ---- Windows, screens and the clipboard (main thread) ----

    // A new, invisible toolkit window for wnd, its surface the size of the content; null when the
    // toolkit cannot make one. The RV_Wnd owns the result.
    virtual RVi_PlatformWindow* CreateWindow(RV_Wnd* wnd, const RVi_WindowParams& params) = 0;
    // Every screen's rectangle in global coordinates (inclusive), the main screen first; never empty.
    virtual std::vector<RV_Rect> Screens() = 0;
    // Replaces the clipboard's content with UTF-16 text (no terminating unit); false when the
    // clipboard cannot be had.
    virtual bool SetClipboardText(const std::u16string& text) = 0;
    // Replaces the clipboard's content with a 32-bit image (bytes A, R, G, B), copied.
    virtual bool SetClipboardImage(const RV_image* image) = 0;
    // The clipboard's text as UTF-16 units; false when it holds none or cannot be read.
    virtual bool GetClipboardText(std::u16string* text) = 0;

    // ---- Modal file dialogs: true with the chosen path, false when the user cancels ----

    // Every dialog here opens in folder (start), an absolute path, or where the toolkit chooses when
    // it is empty or null.
    virtual bool ChooseFolder(RV_Wnd* parent, const char* prompt, const char* start, RV_Path* folder) = 0;
    // Shows folders and the files that RVi_FileFilterShows (rv_app.h) shows for patterns; a
    // description (or null) names that filter, as "Velmora documents (*.vlmr)".
    virtual bool ChooseOpenFile(RV_Wnd* parent, const char* prompt, const char* folder, const char* patterns,
                                RV_Path* file, const char* description) = 0;
    // The name field starts with defaultName. Choosing an existing file asks nothing: the caller
    // asks about the files its save replaces, whose names may differ from the one typed.
    // A description (or null) names a filter on defaultName's extension.
    virtual bool ChooseSaveFile(RV_Wnd* parent, const char* prompt, const char* folder,
                                const char* defaultName, RV_Path* file, const char* description) = 0;

    // The alert box until the framework draws its own: icon kind (0 information, 1 exclamation,
    // 2 question), up to three lines and three buttons (null ones left out). Returns the index of the
    // button that ended it (0 when there is none); Escape and the close box end it with the last.
    virtual int Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2, const char* line3,
                      const char* button1, const char* button2, const char* button3) = 0;

    // ---- HTML engine ----

    // Readies the toolkit's HTML engine for the process (RV_WebView calls it once); without one,
    // windows make no engine views (RVi_PlatformWindow::CreateWebView) and web views stay empty.
    virtual void PrepareWebEngine();

    // ---- Desktop ----

    // Opens a file or folder with the desktop's default application (xdg-open); errors are ignored.
    virtual void LaunchFile(const char* path);
    // The running executable's absolute path (/proc/self/exe); empty when it cannot be had.
    virtual RV_Path ExecutablePath();

    // Whether one of the toolkit's own modal dialogs (file dialogs, alert boxes) is up (main thread).
    bool NativeDialogRunning() const { return fNativeDialogs > 0; }

    // ---- Documents handed over while they cannot open (rv_app_documents_linux.cpp) ----

    // The open-documents events' paths not opened yet, oldest first (main thread).
    std::deque<std::string>& WaitingDocuments() { return fWaitingDocuments; }
    // Said where a reason to wait may have gone: a modal loop or a toolkit dialog ended, a window
    // was made. Waiting documents are tried again in a posted task, once the caller has carried on.
    void DocumentsMayOpen();

protected:
    // Counts a toolkit dialog for its lifetime.
    class NativeDialogScope {
    public:
        explicit NativeDialogScope(RVi_Backend* backend) : fBackend(backend) { ++fBackend->fNativeDialogs; }
        ~NativeDialogScope()
        {
            if (--fBackend->fNativeDialogs == 0)
                fBackend->DocumentsMayOpen();
        }
        NativeDialogScope(const NativeDialogScope&) = delete;
        NativeDialogScope& operator=(const NativeDialogScope&) = delete;

    private:
        RVi_Backend* fBackend;
    };

private:
    int fNativeDialogs = 0;
    std::deque<std::string> fWaitingDocuments;
    bool fDocumentsTryPosted = false;
};

// The installed backend, or the process's default headless backend when none is installed.
RVi_Backend* RVi_GetBackend();
// Installs backend (borrowed: it must outlive its use); null returns to the default headless one.
void RVi_SetBackend(RVi_Backend* backend);
