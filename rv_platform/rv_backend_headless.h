// RVi_HeadlessBackend: the backend without a display, for tests and command-line work: an event loop
// over posted tasks and timers on a real or manual clock, windows whose pixels stay in memory and
// take injected events, a clipboard in memory, and dialogs and alerts answered from a script. Owns its
// queued tasks, its timers, the clipboard and the records of what was asked of it; its windows belong
// to their RV_Wnd.
#pragma once

#include "rv_base/rv_stringlist.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_backend_window.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class RVi_HeadlessBackend;
class RVi_HeadlessWindow;

// The in-memory editor that stands for a native edit field: tests type into it and read it back.
// Registered with its window while it lives; the window lets go of it when either goes first.
class RVi_HeadlessTextField : public RVi_NativeTextField {
public:
    RVi_HeadlessTextField(RVi_HeadlessWindow* window, const RVi_TextFieldParams& params);
    ~RVi_HeadlessTextField() override;

    bool GetText(RV_String* utf8) override;
    void SetText(const char* utf8) override { fText = utf8 ? utf8 : ""; }

    // ---- For tests ----

    // Appends the UTF-8 text as typed; a single-line field drops carriage returns and line feeds.
    void Type(const char* utf8);
    const RV_String& Text() const { return fText; }
    const RVi_TextFieldParams& Params() const { return fParams; }
    const RV_Rect& Frame() const { return fFrame; }
    // While unreadable, GetText fails.
    void SetReadable(bool readable) { fReadable = readable; }
    void Forget() { fWindow = nullptr; }

private:
    RVi_HeadlessWindow* fWindow;  // borrows; null once the window is gone
    RVi_TextFieldParams fParams;  // as created (the text pointer is not kept)
    RV_Rect fFrame;
    RV_String fText;
    bool fReadable;
};

// What a recording engine view was asked: shared by the view and its window, so that a test reads it
// after the view is released or the window is gone.
struct RVi_HeadlessWebViewRecord {
    struct Forward {
        int kind;        // RVi_NativeWebView::kMouseDragged or kMouseUp
        RV_Point where;  // window coordinates
    };
    RV_Rect frame;                 // content coordinates, inclusive: the last one set
    std::vector<RV_String> loads;  // every URL loaded, in order
    std::vector<Forward> forwards;
    bool released = false;  // the view was dropped
};

// The engine view of the headless backend: it keeps what it is asked in its record.
class RVi_HeadlessWebView : public RVi_NativeWebView {
public:
    RVi_HeadlessWebView(std::shared_ptr<RVi_HeadlessWebViewRecord> record, const RV_Rect& frame);
    ~RVi_HeadlessWebView() override { fRecord->released = true; }

    void SetFrame(const RV_Rect& frame) override { fRecord->frame = frame; }
    void LoadURL(const char* utf8) override { fRecord->loads.emplace_back(utf8); }
    void ForwardMouse(int kind, RV_Point where) override { fRecord->forwards.push_back({kind, where}); }

private:
    std::shared_ptr<RVi_HeadlessWebViewRecord> fRecord;
};

// A window without a display: its content rectangle, visibility, title, alpha and cursor are plain
// fields; Resize sends the bounds-changed event at once. Active while shown, unless a test says not.
class RVi_HeadlessWindow : public RVi_PlatformWindow {
public:
    RVi_HeadlessWindow(RVi_HeadlessBackend* backend, RV_Wnd* wnd, const RVi_WindowParams& params);
    ~RVi_HeadlessWindow() override;

    void Show() override;
    void Hide() override { fVisible = false; }
    bool IsVisible() const override { return fVisible; }
    void SetTitle(const char* utf8) override { fTitle = utf8; }
    void Move(int x, int y) override { fContent.OffsetTo(x, y); }
    void Resize(int width, int height) override;
    RV_Rect ContentRect() const override { return fContent; }
    bool IsActive() const override { return fVisible && fActive; }
    bool HasFocus() const override;
    void Focus() override;
    void SetAlpha(float alpha) override { fAlpha = alpha; }
    void SetCursor(const RV_Cursor* cursor) override { fCursor = cursor; }
    RV_Point MousePosition() const override { return fMouse; }
    // Recorded only: there is no other window to show above.
    void SetRaisedParts(const std::vector<RV_Rect>& parts) override { fRaisedParts = parts; }
    const std::vector<RV_Rect>& RaisedParts() const { return fRaisedParts; }
    void BeginAppModal() override { ++fModalDepth; }
    void EndAppModal() override { --fModalDepth; }
    // An RVi_HeadlessTextField, unless a test made them unavailable.
    std::unique_ptr<RVi_NativeTextField> CreateTextField(const RVi_TextFieldParams& params) override;
    // An RVi_HeadlessWebView, unless the backend has no engine.
    std::unique_ptr<RVi_NativeWebView> CreateWebView(const RV_Rect& frame) override;

    // ---- For tests ----

    const RV_String& Title() const { return fTitle; }
    float Alpha() const { return fAlpha; }
    const RV_Cursor* ShownCursor() const { return fCursor; }
    int ModalDepth() const { return fModalDepth; }
    const RVi_WindowParams& Params() const { return fParams; }
    void SetActive(bool active) { fActive = active; }
    void SetMousePosition(RV_Point p) { fMouse = p; }
    // How many times damage was presented.
    int Presents() const { return fPresents; }
    // How many of them were pushed at once by a long operation (PresentNow).
    int ImmediatePresents() const { return fImmediatePresents; }
    void PresentNow() override
    {
        ++fImmediatePresents;
        RVi_PlatformWindow::PresentNow();
    }
    // The surface pixel at (x, y) as the word A | R << 8 | G << 16 | B << 24; 0 outside.
    uint32_t Pixel(int x, int y);
    // The native edit field over this window, or null.
    RVi_HeadlessTextField* TextField() const { return fTextField; }
    void SetTextFieldsAvailable(bool available) { fTextFieldsAvailable = available; }
    void SetTextField(RVi_HeadlessTextField* field) { fTextField = field; }
    // The records of every engine view made over this window, in order.
    const std::vector<std::shared_ptr<RVi_HeadlessWebViewRecord>>& WebViews() const { return fWebViews; }

protected:
    void OnDamage() override { ++fPresents; }

private:
    RVi_HeadlessBackend* fBackend;  // borrows
    RVi_WindowParams fParams;       // as created (the title pointer is not kept)
    RV_Rect fContent;               // global, inclusive
    bool fVisible;
    bool fActive;
    RV_String fTitle;
    float fAlpha;
    const RV_Cursor* fCursor;  // borrows
    RV_Point fMouse;           // content coordinates
    int fModalDepth;
    int fPresents;
    int fImmediatePresents = 0;
    RVi_HeadlessTextField* fTextField = nullptr;  // borrows: owned by the text control
    bool fTextFieldsAvailable = true;
    std::vector<std::shared_ptr<RVi_HeadlessWebViewRecord>> fWebViews;
    std::vector<RV_Rect> fRaisedParts;  // SetRaisedParts' last parts
};

// The clock is real (monotonic, from construction) until UseManualClock; a manual clock moves only
// by AdvanceClock, and an event loop with nothing to do jumps it to the next timer that falls due,
// so timer-driven code runs at once and in a fixed order. Ticks due at the same time run in the order
// of their ids; posted tasks run before ticks.
//
// Dialogs take the next scripted answer (AnswerDialog, CancelDialog), and cancel when none is left;
// an open-file answer that the dialog's filter hides cancels too, as the user could not have picked
// it. Alerts answer with the next scripted button (0 when none). Every request is recorded.
class RVi_HeadlessBackend : public RVi_Backend {
public:
    struct DialogRequest {
        enum Kind { kFolder, kOpenFile, kSaveFile };
        Kind kind;
        RV_String prompt;
        RV_String patterns;     // open-file dialogs
        RV_String defaultName;  // save dialogs
        RV_String folder;       // the folder the dialog opens in, empty for the toolkit's
    };
    struct AlertRequest {
        RV_Wnd* owner;  // borrows
        unsigned kind;
        RV_String lines[3];    // empty for lines left out
        RV_String buttons[3];  // empty for buttons left out
    };

    RVi_HeadlessBackend();
    ~RVi_HeadlessBackend() override;

    const char* Name() const override { return "headless"; }
    void RunEventLoop() override;
    void QuitEventLoop() override;
    void Post(RVi_Task task) override;
    unsigned AddTimer(double seconds, RVi_Task tick) override;
    void RemoveTimer(unsigned id) override;
    double Now() const override;
    bool ChooseFolder(RV_Wnd* parent, const char* prompt, const char* start, RV_Path* folder) override;
    bool ChooseOpenFile(RV_Wnd* parent, const char* prompt, const char* folder, const char* patterns,
                        RV_Path* file, const char* description) override;
    bool ChooseSaveFile(RV_Wnd* parent, const char* prompt, const char* folder, const char* defaultName,
                        RV_Path* file, const char* description) override;
    int Alert(RV_Wnd* owner, unsigned kind, const char* line1, const char* line2, const char* line3,
              const char* button1, const char* button2, const char* button3) override;
    RVi_PlatformWindow* CreateWindow(RV_Wnd* wnd, const RVi_WindowParams& params) override;
    std::vector<RV_Rect> Screens() override { return fScreens; }
    bool SetClipboardText(const std::u16string& text) override;
    bool SetClipboardImage(const RV_image* image) override;
    bool GetClipboardText(std::u16string* text) override;
    // Counted only (WebEnginePrepares).
    void PrepareWebEngine() override { ++fWebEnginePrepares; }
    // Recorded only: nothing is started.
    void LaunchFile(const char* path) override;
    // The path given to SetExecutablePath, else the real one.
    RV_Path ExecutablePath() override;

    // ---- Clock ----

    // From now on the clock reads start seconds and moves only by AdvanceClock.
    void UseManualClock(double start = 0);
    // Manual clock only: moves it forward by seconds, running the posted tasks and, in time order,
    // every tick that falls due on the way (each at its own time). Works outside the event loop.
    void AdvanceClock(double seconds);
    // Outside the event loop: runs the tasks posted so far and the ticks due now, once each.
    // Returns how many ran.
    int RunPending();
    int PendingTasks() const;
    int RunningTimers() const;

    // ---- Windows: injected events (main thread), screens, focus, clipboard ----

    // The headless window of wnd, or null.
    static RVi_HeadlessWindow* WindowOf(RV_Wnd* wnd);
    // Each sends one event through RVi_WindowEventHandler at once and returns its result. Points are
    // window coordinates; buttons are toolkit buttons (1 primary, 2 secondary, 3 middle); modifiers
    // are framework bits (1 shift, 2 command, 4 option). Moves with a button held are drags.
    int MouseDown(RV_Wnd* wnd, RV_Point where, unsigned button = 1, unsigned modifiers = 0);
    int MouseUp(RV_Wnd* wnd, RV_Point where, unsigned button = 1, unsigned modifiers = 0);
    int MouseMove(RV_Wnd* wnd, RV_Point where, unsigned modifiers = 0);
    // axis 1 vertical, 2 horizontal, 0 not given.
    int MouseWheel(RV_Wnd* wnd, RV_Point where, int delta, int axis = 1, unsigned modifiers = 0);
    // character as RVi_TranslateKeyCode takes it; functionKeys the F-keys held (bit 0 F1).
    int KeyDown(RV_Wnd* wnd, unsigned character, unsigned modifiers = 0, unsigned functionKeys = 0);
    int KeyUp(RV_Wnd* wnd, unsigned character, unsigned modifiers = 0, unsigned functionKeys = 0);
    // The close box (the window may be gone afterwards).
    int CloseBox(RV_Wnd* wnd);
    int Command(RV_Wnd* wnd, unsigned command);
    int SendEvent(RV_Wnd* wnd, RVi_WindowEvent* event);
    // Files dropped at the window's mouse position.
    void DropFiles(RV_Wnd* wnd, const std::vector<RV_String>& paths);

    // The screens Screens() reports, main first (default: one of 1280 x 1024 at (0, 0)).
    void SetScreens(const std::vector<RV_Rect>& screens);
    // The window that has the keyboard focus (the last one focused or shown), or null.
    RVi_HeadlessWindow* FocusWindow() const { return fFocusWindow; }
    void SetFocusWindow(RVi_HeadlessWindow* window) { fFocusWindow = window; }
    void ForgetWindow(RVi_HeadlessWindow* window);
    // The clipboard refuses every request while unavailable.
    void SetClipboardAvailable(bool available) { fClipboardAvailable = available; }
    // The clipboard's UTF-16 text as a test puts it there (it may be ill-formed).
    void SetClipboardUnits(const std::u16string& units);
    // The image put on the clipboard last (no pixels when it holds text).
    const RV_BaseImage& ClipboardImage() const { return fClipboardImage; }

    // ---- Scripted answers and records ----

    void AnswerDialog(const char* path);  // the next dialog chooses path
    void CancelDialog();                  // the next dialog is cancelled
    void AnswerAlert(int button);         // the next alert ends with this button
    const std::vector<DialogRequest>& DialogRequests() const { return fDialogs; }
    const std::vector<AlertRequest>& Alerts() const { return fAlerts; }
    const RV_StringList& LaunchedFiles() const { return fLaunched; }
    void SetExecutablePath(const char* path) { fExecutable = path; }
    // Without an engine, windows make no web views (default: with one).
    void SetWebEngine(bool available) { fWebEngine = available; }
    bool HasWebEngine() const { return fWebEngine; }
    int WebEnginePrepares() const { return fWebEnginePrepares; }

private:
    struct Timer {
        unsigned id;
        double period;  // seconds
        double due;     // clock seconds of the next tick
        RVi_Task tick;
    };

    double NowLocked() const;
    // Runs one posted task, or else one due tick (at most due by limit); false when none was ready.
    // Releases the lock while the work runs.
    bool RunOne(std::unique_lock<std::mutex>& lock, double limit);
    // The timer due first (lowest id among equals), or null.
    std::shared_ptr<Timer> FirstDue() const;
    // The next scripted answer, or a cancel.
    bool NextAnswer(RV_Path* path);

    mutable std::mutex fMutex;      // guards the tasks, timers, clock and loop flags
    std::condition_variable fWake;  // a post, a new timer or a quit
    std::deque<RVi_Task> fTasks;
    std::map<unsigned, std::shared_ptr<Timer>> fTimers;
    unsigned fLastTimerId;
    bool fManualClock;
    double fManualNow;             // seconds, manual clock
    uint64_t fStartMicros;         // real clock origin
    std::vector<char> fQuitFlags;  // one per running loop, innermost last

    // Main thread only.
    std::deque<std::pair<bool, RV_Path>> fAnswers;  // (chosen, path)
    std::deque<int> fAlertAnswers;
    std::vector<DialogRequest> fDialogs;
    std::vector<AlertRequest> fAlerts;
    RV_StringList fLaunched;
    RV_Path fExecutable;
    std::vector<RV_Rect> fScreens;
    RVi_HeadlessWindow* fFocusWindow;  // borrows
    bool fClipboardAvailable;
    bool fClipboardHasText;
    std::u16string fClipboardText;
    RV_BaseImage fClipboardImage;
    bool fWebEngine = true;
    int fWebEnginePrepares = 0;
};
