// The window half of the backend interface: RVi_PlatformWindow, one top-level toolkit window as the
// portable windows see it, with the memory surface every layer blits into; RVi_WindowEvent, one decoded
// toolkit event. A platform window is owned by its RV_Wnd and borrows it; the surface is its own.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"

#include <memory>
#include <mutex>
#include <vector>

class RV_Cursor;
class RV_Message;
class RV_Wnd;

// What a new window looks like (RVi_Backend::CreateWindow). The content rectangle is in global
// screen coordinates, right and bottom inclusive; type is RV_Wnd's window type code (0 document, 2
// and 3 dialog frames, 4 an undecorated modal picture (splash, welcome), 5 and 6 floating, 7 floating
// with live resize; others as 0).
struct RVi_WindowParams {
    const char* title = "";  // UTF-8
    RV_Rect content;
    bool resizable = false;
    unsigned type = 0;
    class RVi_PlatformWindow* owner = nullptr;  // the owner window's platform window, or null
};

// One event as the toolkit delivered it, decoded into the framework's terms (RVi_WindowEventHandler,
// rv_wnd.h, routes it). Fields a kind does not use are ignored; "has" flags say whether the toolkit
// gave the value, so that the handler's fall-backs apply.
struct RVi_WindowEvent {
    enum Kind {
        kDrawContent,    // the window must be drawn (resize check, then a redraw of everything)
        kMinimumSize,    // the handler fills minimumSize
        kBoundsChanged,  // the content rectangle moved or changed its size
        kClose,          // the close box
        kPostedMessage,  // message, posted by RV_Wnd::PostMessageToQueue
        kActivated,
        kMouseDown,
        kMouseMoved,
        kMouseDragged,
        kMouseWheel,
        kMouseUp,
        kMouseEnter,
        kMouseExit,
        kPressBeside,  // a press on one of the program's windows that this window's modal run disabled
        kKeyDown,
        kKeyRepeat,
        kKeyUp,
        kCommand,     // a menu command id
        kMenuEnable,  // the toolkit is about to show a menu
    };

    explicit RVi_WindowEvent(Kind k) : kind(k) {}

    Kind kind;
    unsigned modifiers = 0;  // framework bits (RVi_ModifierBits): 1 shift, 2 command (Ctrl), 4 option (Alt)
    bool hasWhere = false;
    RV_Point where;       // content (window) coordinates, y down
    unsigned button = 0;  // toolkit button: 1 primary, 2 secondary, 3 middle; 0 not given
    bool hasPressure = false;
    float pressure = 0;  // 0 .. 1, tablets only
    int wheelAxis = 0;   // 1 vertical, 2 horizontal, 0 not given
    int wheelDelta = 0;  // steps; only its sign is used
    bool hasCharacter = false;
    unsigned character = 0;     // the key's character (RVi_TranslateKeyCode's table)
    unsigned functionKeys = 0;  // function keys held: bit 0 F1 ... bit 11 F12
    bool hasCommand = false;
    unsigned command = 0;           // 32-bit command id ('abou', 'pref', 'quit' or a menu item's id)
    RV_Message* message = nullptr;  // borrows; kPostedMessage only
    RV_Point minimumSize;           // kMinimumSize: set by the handler (width, height)
};

// A native edit field laid over a window's content while a text control has the keyboard focus, so
// that the toolkit's input methods and clipboard work there. A single-line field never takes Return:
// Return, Escape and Tab typed into it reach the window as ordinary keys (kKeyDown). Main thread.
struct RVi_TextFieldParams {
    RV_Rect frame;          // content coordinates, inclusive
    const char* text = "";  // UTF-8
    bool password = false;
    bool multiLine = false;
    rgb_color foreground{0, 0, 0, 255};
    rgb_color background{255, 255, 255, 255};
};

class RVi_NativeTextField {
public:
    RVi_NativeTextField() = default;
    virtual ~RVi_NativeTextField();  // the toolkit control goes with it
    RVi_NativeTextField(const RVi_NativeTextField&) = delete;
    RVi_NativeTextField& operator=(const RVi_NativeTextField&) = delete;

    // The field's text as UTF-8; false when it cannot be read.
    virtual bool GetText(RV_String* utf8) = 0;
    virtual void SetText(const char* utf8) = 0;
};

// The toolkit's HTML engine view laid over a window's content (RV_WebView): it paints itself above
// the framework's pixels and takes the mouse inside its frame. Main thread. Dropping it removes the
// engine view from the window.
class RVi_NativeWebView {
public:
    RVi_NativeWebView() = default;
    virtual ~RVi_NativeWebView();
    RVi_NativeWebView(const RVi_NativeWebView&) = delete;
    RVi_NativeWebView& operator=(const RVi_NativeWebView&) = delete;

    // Event kinds of ForwardMouse.
    static constexpr int kMouseDragged = 6;
    static constexpr int kMouseUp = 2;

    // frame in content (window) coordinates, right and bottom inclusive.
    virtual void SetFrame(const RV_Rect& frame) = 0;
    // utf8 is a checked URL, its spaces already escaped.
    virtual void LoadURL(const char* utf8) = 0;
    // The end of a primary-button drag that left the page, at where (window coordinates).
    virtual void ForwardMouse(int kind, RV_Point where) = 0;
};

// The toolkit window. Main thread only, except the surface operations, which any thread may call
// (a worker holding the window's lock draws into the surface; the main thread shows it).
//
// Surface: 32-bit pixels (bytes A, R, G, B), the size of the content, (0, 0) at its top-left. Layers
// blit into it through RV_DC; Present hands the damage to the backend, which copies that part to the
// screen on the main thread (the headless backend only keeps it).
class RVi_PlatformWindow {
public:
    explicit RVi_PlatformWindow(RV_Wnd* wnd);
    virtual ~RVi_PlatformWindow();  // the toolkit window goes with it
    RVi_PlatformWindow(const RVi_PlatformWindow&) = delete;
    RVi_PlatformWindow& operator=(const RVi_PlatformWindow&) = delete;

    // The window that receives the events; null after Detach (the RV_Wnd is going).
    RV_Wnd* Wnd() const { return fWnd; }
    void Detach() { fWnd = nullptr; }

    // ---- Toolkit operations (main thread) ----

    virtual void Show() = 0;  // shows, focuses and brings it to the front
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetTitle(const char* utf8) = 0;
    virtual void Move(int x, int y) = 0;             // content top-left, global, without activating
    virtual void Resize(int width, int height) = 0;  // content size; a kBoundsChanged follows
    virtual RV_Rect ContentRect() const = 0;         // global, inclusive
    // The window manager's frame around the content, global and inclusive, as the window manager
    // reports it (the content itself where there is no frame); where a window is put back when it
    // reopens. MoveFrame puts the frame's top-left corner at (x, y).
    virtual RV_Rect FrameRect() const { return ContentRect(); }
    virtual void MoveFrame(int x, int y) { Move(x, y); }
    virtual bool IsActive() const = 0;  // mouse events of inactive windows are dropped
    virtual bool HasFocus() const = 0;  // the keyboard focus is in this window
    virtual void Focus() = 0;
    virtual void SetAlpha(float alpha) = 0;               // 0 transparent .. 1 opaque
    virtual void SetCursor(const RV_Cursor* cursor) = 0;  // null: the arrow
    virtual RV_Point MousePosition() const = 0;           // the pointer now, content coordinates
    // The window becomes application-modal (other windows take no input) until EndAppModal.
    virtual void BeginAppModal() = 0;
    virtual void EndAppModal() = 0;
    // Parts of the content (content coordinates, inclusive) that show above every other window,
    // the floating ones over this one too, with the content's pixels there; the pointer's events
    // on them reach this window as on its content. Empty: none. Nothing to do without other
    // windows (headless).
    virtual void SetRaisedParts(const std::vector<RV_Rect>& parts) { (void)parts; }
    // A native edit field over the content, holding the keyboard focus; null when the toolkit has
    // none to offer (the base), and the caller edits the text itself.
    virtual std::unique_ptr<RVi_NativeTextField> CreateTextField(const RVi_TextFieldParams& params);
    // A visible engine view above the content at frame (content coordinates); null when the toolkit
    // has no HTML engine (the base).
    virtual std::unique_ptr<RVi_NativeWebView> CreateWebView(const RV_Rect& frame);

    // ---- Surface (any thread) ----

    // Holds the surface while pixels are read or written.
    std::unique_lock<std::mutex> LockSurface() { return std::unique_lock<std::mutex>(fSurfaceMutex); }
    // With the lock held: the pixels (no pixels while the content is empty).
    RV_BaseImage& Surface() { return *fSurface; }
    // With the lock held: adds r (surface coordinates) to the damage.
    void AddDamage(const RV_Rect& r);
    // With the lock held: the damage so far, which is then cleared; false when there was none.
    bool TakeDamage(RV_Rect* r);
    // Without the lock: hands the damage to the backend to be shown.
    void Present() { OnDamage(); }
    // Main thread, without the lock: the damage reaches the screen before this returns, without
    // dispatching events (a long operation on the main thread shows its progress this way).
    virtual void PresentNow() { OnDamage(); }

protected:
    // Called by Present on any thread; the toolkit copies the damage to the screen on the main thread.
    virtual void OnDamage() = 0;
    // Main thread: gives the surface the content size, keeping what the old pixels show and clearing
    // the rest to the window background colour.
    void ResizeSurface(int width, int height);

private:
    RV_Wnd* fWnd;                            // borrows
    std::mutex fSurfaceMutex;                // guards fSurface, fDamage and fDamaged
    std::unique_ptr<RV_BaseImage> fSurface;  // owns; replaced when the size changes
    RV_Rect fDamage;                         // surface coordinates, inclusive
    bool fDamaged = false;
};
