// RVi_WxWindow: one framework window on wxWidgets: a frame with one canvas that shows the window's
// memory surface and turns GTK input into the framework's events. Owns the frame (destroyed with it,
// or found gone when the toolkit destroyed it with its parent); borrows its RV_Wnd. Internal to
// rv_platform_wx.
#pragma once

#include "rv_platform/rv_backend_window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/weakref.h>
#include <wx/wx.h>

class RVi_WxCanvas;
class RVi_WxFrame;
class RVi_WxRaised;
struct RVi_WindowEvent;

class RVi_WxWindow : public RVi_PlatformWindow {
public:
    RVi_WxWindow(RV_Wnd* wnd, const struct RVi_WindowParams& params);
    ~RVi_WxWindow() override;

    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    void SetTitle(const char* utf8) override;
    void Move(int x, int y) override;
    void Resize(int width, int height) override;
    RV_Rect ContentRect() const override;
    RV_Rect FrameRect() const override;
    void MoveFrame(int x, int y) override;
    bool IsActive() const override;
    bool HasFocus() const override;
    void Focus() override;
    // The keys go to the edit field over the canvas, else to the canvas; the frame is not raised.
    void TakeKeys();
    void SetAlpha(float alpha) override;
    void SetCursor(const RV_Cursor* cursor) override;
    RV_Point MousePosition() const override;
    void BeginAppModal() override;
    void EndAppModal() override;
    // Each part in a borderless window of its own over the content (override-redirect, above the
    // floating palettes), painted from the surface; its pointer events come here as the canvas's.
    void SetRaisedParts(const std::vector<RV_Rect>& parts) override;
    // A wxTextCtrl child of the canvas (RVi_WxTextField).
    std::unique_ptr<RVi_NativeTextField> CreateTextField(const RVi_TextFieldParams& params) override;
    // A wxWebView child of the canvas (rv_backend_wx_webview_linux.cpp); null without the engine.
    std::unique_ptr<RVi_NativeWebView> CreateWebView(const RV_Rect& frame) override;

    // The frame, or null once the toolkit destroyed it.
    wxFrame* Frame() const;
    // The canvas that shows the surface, or null once the frame is gone.
    wxWindow* Canvas() const;
    // Main thread: asks the toolkit to paint the damage so far.
    void ShowDamage();
    // ShowDamage, then the canvas paints at once.
    void PresentNow() override;
    // The edit field over the canvas that takes the keyboard focus whenever the window does.
    void SetTextField(wxWindow* field) { fTextField = field; }
    // A key pressed in a native child that types (a web page): with Ctrl and other than the
    // editing keys (select all, copy, paste, cut) it is offered to the framework window as a key
    // down. True when the framework took it (a menu's shortcut); the child keeps every other key.
    // This object may be gone afterwards.
    bool OfferShortcut(const wxKeyEvent& key);
    // The framework window whose frame has the keyboard, or null.
    static RVi_WxWindow* Active();

    // ---- From the toolkit (main thread) ----

    // Sends ev to the RV_Wnd; this object may be gone afterwards.
    int Dispatch(RVi_WindowEvent* event);
    void FrameGone();  // the frame is being destroyed by the toolkit
    void CanvasResized(int width, int height);
    void FrameMoved();
    // Paints the region of dc from the surface; origin is the surface point at dc's (0, 0).
    void Paint(wxDC& dc, const wxRegion& region, RV_Point origin = RV_Point(0, 0));

protected:
    void OnDamage() override;

private:
    void ReturnFocus();
    // Learns the frame's extents from the shown frame.
    void LearnExtents();
    // Lets go of the raised parts' windows (the toolkit deletes them once their events are over).
    void DropRaisedParts();

    RVi_WxFrame* fFrame;    // owns (through Destroy); null once gone
    RVi_WxCanvas* fCanvas;  // borrows: a child of the frame
    RV_Rect fContent;       // global, inclusive: what was asked and reported
    RV_Point fReported;     // the size last reported as bounds-changed
    std::unique_ptr<wxWindowDisabler> fModal;
    const RV_Cursor* fLastCursor;  // borrows: the cursor shown, for reuse
    uint8_t fLastRecord[68];       // its record, to tell a new cursor at the same place
    wxCursor fShownCursor;
    std::atomic<bool> fDamagePosted;     // a paint request is queued for the main thread
    wxWeakRef<wxWindow> fTextField;      // the live edit field, or null
    uint64_t fReturnFocus = 0;           // serial of the window that had the keyboard before a modal run
    RV_Rect fExtents;                    // pixels of frame left, top, right and bottom of the content
    bool fSeenFramed = false;            // a reading of this window's own showed a title bar
    bool fCaptioned = false;             // its frame style asks the window manager for a title bar
    std::vector<uint32_t> fPainted;      // a painted rectangle's pixels as the toolkit takes them
    std::vector<RV_Rect> fRaisedParts;   // content coordinates, inclusive
    std::vector<RVi_WxRaised*> fRaised;  // borrows: each part's window, destroyed through the toolkit
};

// Gives the keyboard back, when it ends, to the framework window that had it when it began (if that
// window is still open): the window manager would hand it to whatever window it picks once a dialog
// goes, often a palette.
class RVi_WxFocusReturn {
public:
    RVi_WxFocusReturn();
    ~RVi_WxFocusReturn();
    RVi_WxFocusReturn(const RVi_WxFocusReturn&) = delete;
    RVi_WxFocusReturn& operator=(const RVi_WxFocusReturn&) = delete;

private:
    uint64_t fSerial;
};
