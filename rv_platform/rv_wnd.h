// RV_Wnd: the framework's top-level window: one toolkit window with a stack of up to 16 layers drawn
// bottom to top, the recursive "Window Lock", the modal loop, stored position and size, the cursor,
// timers, the clipboard and posted messages. Owns its platform window, its layers (except those with
// an owner), its timer records and the lock; borrows the owner window, the cursor and drag messages.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_handler.h"

#include <cstdint>

class RV_Cursor;
class RV_DC;
class RV_Layer;
class RV_Message;
class RV_PlatformImage;
class RVi_PlatformWindow;
struct RVi_WindowEvent;

// One repeating timer of a window: every fSeconds, fHandler->SendMessage(fCode).
struct RV_WndTimer {
    unsigned int fID;      // at least 1, unique among the window's timers
    float fSeconds;        // period
    RV_Handler* fHandler;  // borrows; the starter kills the timer before the handler goes
    int fCode;
};

// One running backend timer of a window; owned by the backend's tick task, listed in gTimerList.
struct RVi_PlatformTimer {
    unsigned int fID;        // the window timer id it serves
    unsigned int fTimerRef;  // the backend's timer id
    class RV_Wnd* fWindow;   // borrows; cleared when the timer is killed
};

// The flow of one event (RVi_WindowEventHandler, rv_wnd_events.cpp):
//   take the window lock, count the event (SetEventHandling(true))
//   decode: modifiers, point, button, key code (RVi_TranslateKeyCode), wheel sign
//   route: mouse   -> OnMouseDown / OnMouseMove / OnMouseUp / OnMouseWheel
//                       -> capture layer, else the layers from the top down (RV_Layer)
//                         -> top-level view -> child views (RV_View::_OnMouse...)
//          keys    -> OnKeyDown / OnKeyUp -> top layer -> focus view; palettes forward to the owner
//          draw, bounds changed -> resize check (OnResize moves the layers) -> Redraw
//          posted message -> its "handler", else HandleMessage -> owner window -> application
//   release the lock, end the event (SetEventHandling(false) runs a close asked for meanwhile)
// Timer ticks (RVi_TimerAction) and dropped files (DragDropThread) run in the same frame.
//
// Threads: events, ticks, posted messages and drops run on the main thread under the lock; worker
// threads take the lock (Lock with a time-out) before they touch the layers or views. A window is
// deleted only when none of its events is in progress: a close asked for inside one waits for its end.
class RV_Wnd : public RV_Handler {
public:
    static constexpr int kMaxLayers = 16;

    // title (UTF-8), content rectangle (global, inclusive), resizable, type code (0 document, 1 as
    // 0 once the application exists, 2 movable modal dialog, 3 and 4 modal dialog, 5 floating with a
    // close box, 6 floating without, 7 floating with live resize, others as 0), owner (borrowed).
    // The window is not shown.
    RV_Wnd(const char* title, RV_Rect content, bool resizable, unsigned int type, RV_Wnd* owner);
    // Kills the timers, destroys the layers, stores position and size, disposes of the toolkit window.
    ~RV_Wnd() override;
    RV_Wnd(const RV_Wnd&) = delete;
    RV_Wnd& operator=(const RV_Wnd&) = delete;

    // ---- Virtual operations, in slot order ----

    // To the owner window, else to the application under its lock.
    void HandleMessage(RV_Message* message) override;
    virtual void OnCreate();  // at the first Show, under the lock
    // False while a layer above the bottom one is modal, or while the modal loop runs.
    virtual bool CloseOK();
    virtual void OnClose();
    // Minimum 64 x 8, maximum 8192 x 8192 (content size).
    virtual void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize);
    // Old and new content size: the layers move and stretch by their follow-edge flags.
    virtual void OnResize(RV_Point oldSize, RV_Point newSize);
    // One layer: laid out, and the content fitted to it.
    virtual void DoLayout();
    virtual void OnKeyDown(int key, unsigned int modifiers);
    virtual void OnKeyUp(int key, unsigned int modifiers);
    virtual void OnFileDrop(const char* path, RV_Point where, unsigned int modifiers);
    // Whether OnFileDrop does anything with the files: a window that takes none refuses a drag of
    // files, so that the file manager is not told they were taken.
    virtual bool TakesFileDrops() const { return false; }
    virtual void OnActivateWindow();

    // ---- Life ----

    // Closes and deletes the window; inside an event of the window the deletion waits for the
    // event's end (the layers go at once). The object may be gone when it returns.
    void CloseWindow();
    // Counts the events of this window in progress; the last end runs a close asked for meanwhile.
    void SetEventHandling(bool on);
    bool IsHandlingEvent() const { return fHandlingEvent > 0; }

    // ---- Geometry and appearance ----

    // First show: stored position and size, OnCreate; every show: pulled onto a screen, shown,
    // focused, in front.
    void Show();
    void Hide();
    void SetTitle(const char* title);
    void SetShape(int width, int height);  // content size
    void SetLocation(int x, int y);        // content top-left, global
    // The content in window coordinates ((0, 0) based, inclusive), asked of the toolkit; the last
    // good one while the toolkit reports an empty content.
    RV_Rect Bounds();
    RV_Rect OldBounds() const { return fBounds; }
    RV_Rect GlobalContent() const;  // the content in global coordinates
    void CenterOnScreen();
    void FillMainScreen();
    // Stems of the preference keys ("<stem>_location", "<stem>_shape") of the position and size,
    // restored at the first Show and stored when the window goes.
    void RestoreLocation(const char* name);
    void RestoreShape(const char* name);
    void StoreWindowShape() {}
    bool HasFocus() const;
    void SetFocus();
    // Asks for a draw-content event later (the whole window is drawn again).
    void Invalidate();
    // Paints r (window coordinates) from the layers, bottom to top.
    void Redraw(RV_Rect r);
    RVi_PlatformWindow* PlatformWindow() const { return fPlatformWindow; }
    void SetCursor(RV_Cursor* cursor);  // borrowed; null is the arrow
    RV_Cursor* Cursor() const { return fCursor; }
    unsigned int WindowType() const { return fWindowType; }
    RV_Wnd* Owner() const { return fOwner; }
    // A window of the menu layer's application that is no palette (no owner) but whose Ctrl
    // shortcuts still go to the menu bar first, as a palette's do. Off by default.
    void SetPassesMenuShortcuts(bool on) { fPassesMenuShortcuts = on; }
    bool PassesMenuShortcuts() const { return fPassesMenuShortcuts; }

    // ---- Layers ----

    // On top, attached and drawn; ignored when 16 layers are there already.
    void AddLayer(RV_Layer* layer);
    // Not destroyed; the area it covered is redrawn. A layer not in the stack is ignored.
    void RemoveLayer(RV_Layer* layer);
    // Deletes the layers from the top down, except those with an owner, and empties the stack.
    void DestroyLayers();
    // Tells the platform window the frames of the layers that show above every other window.
    void RaiseLayerParts();
    int CountLayers() const { return fNumLayers; }
    RV_Layer* LayerAt(int index) const { return index >= 0 && index < fNumLayers ? fLayers[index] : nullptr; }
    RV_Layer* MouseLayer() const { return fMouseLayer; }
    // A new drawing context for the layer (caller gives it back with ReleaseDC); null without a
    // toolkit window.
    RV_DC* DC(RV_Layer* layer);
    void ReleaseDC(RV_DC* dc);

    // ---- Modal loop ----

    // Runs the window application-modal until EndModal; returns the result. The owner's lock is
    // released for the time of the loop and its mouse-downs are ignored meanwhile.
    int DoModal(bool fade);
    // With close false the window stays open after DoModal returns.
    void EndModal(int result, bool close);
    bool IsRunningModal() const { return fRunningModal; }
    bool ContinueModal() const { return !fStopModal; }
    void ModalLock() { ++fModalLockCount; }
    void ModalUnlock()
    {
        if (fModalLockCount > 0)
            --fModalLockCount;
    }
    int ModalLockCount() const { return fModalLockCount; }

    // ---- Lock ----

    // The recursive "Window Lock": time-out in ms (negative waits, 0 tries once).
    bool Lock(int timeout);
    void Unlock();

    // ---- Mouse state and events (window coordinates) ----

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message);
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    // A press on another of the program's windows while this one runs modally (those take no input):
    // the top layer hears of it as a press outside it. `where` is in this window's coordinates.
    void OnPressBeside(RV_Point where, unsigned int button, unsigned int modifiers);
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message);
    RV_Point MousePt() const { return fMousePt; }
    unsigned int Modifiers() const { return fModifiers; }
    // Button 1, 2 or 4: that button; any other value: any button.
    bool IsMouseDragging(unsigned int button) const;
    bool CurrentlyProcessingMouseDownEvent() const { return fInMouseDown; }
    void SendMouseUpAfterMouseDown(bool on) { fMouseUpPending = on; }
    bool IsMouseUpPending() const { return fMouseUpPending; }
    // The message (borrowed) is dropped on the top layer at the next mouse-up.
    void BeginDrag(RV_Message* message);
    void OnMouseEnter() { fMouseInside = true; }
    void OnMouseExit() { fMouseInside = false; }
    bool IsMouseInside() const { return fMouseInside; }

    // ---- Timers, clipboard, posting ----

    // A repeating timer sending code to handler every seconds, the first one period from now;
    // returns its id, or 0 when the backend refused it.
    unsigned int SetTimer(float seconds, RV_Handler* handler, int code);
    void KillTimer(unsigned int id);  // 0 and unknown ids are ignored
    void OnTimer(unsigned int id);    // a tick, under the lock
    unsigned int PlatformSetTimer(float seconds, unsigned int id);
    void PlatformKillTimer(unsigned int id);
    // The clipboard: UTF-8 text; a 32-bit image (unchanged).
    void CopyToOS(const char* text);
    void CopyToOS(RV_PlatformImage* image);
    // The clipboard's text as UTF-8, valid until the next PasteFromOS of this window; null when the
    // clipboard holds no text. Ill-formed text leaves the previous paste's text.
    const char* PasteFromOS();
    // Takes message; any thread. Delivered later on the main thread under the lock to the handler
    // named by its pointer "handler", else to this window's HandleMessage, then deleted.
    void PostMessageToQueue(RV_Message* message);

    // ---- The window registry ----

    // A number that names this window for its whole life and is never reused.
    uint64_t Serial() const { return fSerial; }
    // The live window with that number, or null (main thread).
    static RV_Wnd* FromSerial(uint64_t serial);
    // The window the toolkit activated last; before any activation (or after it closed) the oldest
    // live window; null without windows (main thread).
    static RV_Wnd* FrontWindow();
    // Whether a window's modal loop or a toolkit dialog is running (main thread).
    static bool ModalLoopRunning();

protected:
    friend int RVi_WindowEventHandler(RV_Wnd* wnd, RVi_WindowEvent* event);

    // Kills this window's backend timers, stores position and size, detaches the toolkit window.
    void PlatformDestructor();
    // Records this window as the front window (the toolkit activated it).
    void NoteActivated();
    // Stretches or moves one layer by its follow-edge flags.
    void ResizeLayer(RV_Layer* layer, RV_Point oldSize, RV_Point newSize);
    // The bounds-changed check: OnResize when the content size changed since the last check.
    void CheckResize();

    bool fStopModal;
    bool fCloseAfterModal;
    bool fRunningModal;
    int fModalResult;
    RV_Wnd* fOwner;  // borrows
    bool fFirstShow;
    unsigned int fWindowType;
    bool fPassesMenuShortcuts = false;
    bool fResizable;
    int fHandlingEvent;  // events of this window in progress (nested modal loops)
    bool fClosePending;
    RVi_PlatformWindow* fPlatformWindow;  // owns; null after the close
    int fNumLayers;
    RV_Layer* fLayers[kMaxLayers];  // owns (except layers with an owner); index 0 the bottom
    RV_Layer* fMouseLayer;          // borrows: the capture layer
    bool fMouseInside;
    bool fLeftDown;    // button 1
    bool fMiddleDown;  // button 4
    bool fRightDown;   // button 2
    bool fInMouseDown;
    unsigned fPressCount;  // presses routed (OnMouseDown calls, nested ones too)
    bool fMouseUpPending;
    RV_Point fMousePt;  // window coordinates
    RV_Point fLastDownPt;
    double fLastDownTime;     // backend clock seconds of the previous mouse-down
    unsigned int fModifiers;  // 1 shift, 2 command, 4 option
    RV_Rect fBounds;          // last known content bounds, (0, 0) based, inclusive
    RV_Cursor* fCursor;       // borrows; null is the arrow
    RV_ArrayList fTimers;     // owns the RV_WndTimer records
    RV_String fPasteText;
    bool fDragging;
    RV_Message* fDragMessage;  // borrows
    int fModalLockCount;
    RV_String fLocationName;
    RV_String fShapeName;
    void* fLock;  // owns the recursive mutex "Window Lock"
    uint64_t fSerial;
};

// Decodes and routes one toolkit event of wnd (the flow above). Returns 0 when the event was handled,
// -9874 when the toolkit's own handling should follow (the close box: the window is then gone).
int RVi_WindowEventHandler(RV_Wnd* wnd, RVi_WindowEvent* event);
constexpr int RVi_kEventNotHandled = -9874;

// A key's character to the framework's key code: the character (0 .. 255) except Return (13) and
// Enter (3) -1, Escape (27) -2, Tab (9) -3, Backspace (8) -4, forward delete (127) -5, Home (1) -6,
// End (4) -7, page up (11) -8, page down (12) -9, left (28) -10, up (30) -11, right (29) -12,
// down (31) -13; a function key (character 16) the first one held of F1 .. F12 (bit 0 .. 11 of
// functionKeys) as -20 .. -31, or 16 when none is held.
int RVi_TranslateKeyCode(unsigned long character, unsigned functionKeys);
// The framework's modifier bits: 1 shift, 2 command (Ctrl on Linux), 4 option (Alt).
unsigned RVi_ModifierBits(bool shift, bool ctrl, bool alt);

// Dropped files: each path delivered to wnd's OnFileDrop at the current mouse position (the backends
// call it on the main thread).
struct RVi_DropRecord {
    uint64_t fWindow;  // the window's serial
    RV_String fPath;
};
void RVi_DragReceiveHandler(RV_Wnd* wnd, const char* const* paths, int count);
void DragDropThread(RVi_DropRecord* record);  // delivers and deletes the record

// The timer tick: under the window lock, the window's OnTimer; nothing once the timer is killed.
void RVi_TimerAction(RVi_PlatformTimer* record);

// Every running backend timer of every window (main thread, and the timer calls of other threads).
extern RV_ArrayList gTimerList;
// The window whose tick is being delivered, or null.
extern RV_Wnd* gTimerWindow;
// When set, every image drawn into a window is shown at once.
extern bool RV_ForceImmediateRedraw;
