// RV_Layer: a rectangle of a window with its own backing image, top-level views, mouse capture, hover
// view, keyboard focus and optional menu bar. Owns its top-level views, the backing image and its
// drawing surface; borrows its window and the menu bar view.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_platform/rv_handler.h"
#include "rv_platform/rv_platformimage.h"

#include <memory>

class RV_DC;
class RV_DockingView;
class RV_Graphics;
class RV_Message;
class RV_View;
class RV_Wnd;

// Coordinates: the frame is in window coordinates (right and bottom inclusive); layer coordinates have
// (0, 0) at the frame's top-left. Views draw into the backing image and copy their area to the window
// with Refresh, which clips out the views that draw themselves (BlitMyself) and the layers above.
//
// Events arrive from the window in layer coordinates:
//   OnMouseDown   capture view = the first top-level view under the point (unless a button is held),
//                 focus moved to it when it accepts focus, then its _OnMouseDown
//   OnMouseMove   the capture view, else every top-level view under the point; none: the hover ends
//   OnMouseUp     the capture view, released when no button of the window is held any more
//   OnKeyDown     Tab moves the focus when TabAdvance(); other keys go to the focus view
class RV_Layer : public RV_Handler {
public:
    explicit RV_Layer(unsigned int flags);
    // Drops capture and focus (the global focus too when it is the layer's) and deletes the views.
    // The window removes the layer first.
    ~RV_Layer() override;
    RV_Layer(const RV_Layer&) = delete;
    RV_Layer& operator=(const RV_Layer&) = delete;

    // ---- Virtual operations, in slot order ----

    // To the window's HandleMessage; dropped without a window.
    void HandleMessage(RV_Message* message) override;
    // Copies r (layer coordinates) of the backing image to the window.
    virtual void Refresh(RV_Rect r);
    // Once: InitBackground, then every top-level view's AttachedToWindow.
    virtual void AttachedToWindow();
    virtual void DetachedFromWindow();
    virtual void OnResize(RV_Point oldSize, RV_Point newSize);
    // Lays out the top-level views and fits the layer to them (one view, or a content view and the
    // menu bar).
    virtual void DoLayout();
    virtual void DockView(RV_DockingView* view);
    virtual void UndockView(RV_DockingView* view);
    // Refresh(r), then every top-level view's OnDraw.
    virtual void OnDraw(RV_Rect r);
    virtual void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                             RV_Message* message);
    virtual void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                                    RV_Message* message);
    virtual void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message);
    virtual void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message);
    virtual void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    virtual void OnKeyDown(int key, unsigned int modifiers);
    virtual void OnKeyUp(int key, unsigned int modifiers);
    virtual void OnFileDrop(const char* path, RV_Point where, unsigned int modifiers);
    virtual void OnMessageDrop(RV_Message* message, RV_Point where, unsigned int modifiers);
    virtual void InitBackground();
    virtual bool IsModal();     // true
    virtual bool HasOwner();    // false: the window deletes the layer when it closes
    virtual bool TabAdvance();  // false: Tab is an ordinary key
    virtual void UpdateMenus();
    // Whether the layer shows above every other window while it is in its window, as a desktop's
    // menus do over floating palettes (RVi_PlatformWindow::SetRaisedParts). False.
    virtual bool ShowsAboveWindows() const { return false; }

    // ---- Tree ----

    void AddChild(RV_View* view);  // takes ownership
    // Not destroyed; the layer's focus is dropped whichever view held it.
    void RemoveChild(RV_View* view);
    int CountChildren() const { return fNumChildren; }
    RV_View* GetChild(int index) const { return fChildren[index]; }  // no range check

    // ---- Geometry ----

    RV_Rect Frame() const { return fFrame; }
    RV_Rect Bounds() const { return RV_Rect(0, 0, fFrame.Width() - 1, fFrame.Height() - 1); }
    RV_Point Location() const { return RV_Point(fFrame.left, fFrame.top); }
    RV_Point Shape() const { return RV_Point(fFrame.Width(), fFrame.Height()); }
    void LayerToWnd(RV_Point& p) const { p.OffsetBy(fFrame.left, fFrame.top); }
    void WndToLayer(RV_Point& p) const { p.OffsetBy(-fFrame.left, -fFrame.top); }
    // Nothing for the current size; else a new backing image (cleared) and, on a window, a redraw.
    void SetShape(int width, int height);
    // Window coordinates; on a window the old and the new place are redrawn.
    void SetLocation(int x, int y);
    RV_Wnd* Window() const { return fWindow; }
    RV_PlatformImage* LayerImage() { return &fLayerImage; }
    RV_View* FocusView() const { return fFocusView; }
    RV_View* MouseView() const { return fMouseView; }
    RV_View* MouseMovedView() const { return fMouseMovedView; }
    RV_View* MenuBar() const { return fMenuBar; }
    bool IsAttached() const { return fAttached; }
    unsigned int Flags() const { return fFlags; }

    // ---- Drawing ----

    // The drawing surface bound to the backing image, reset; null when it cannot be bound.
    RV_Graphics* LayerGraphics();
    void Refresh() { Refresh(Bounds()); }
    RV_DC* DC();  // null when not on a window
    void ReleaseDC(RV_DC* dc);

    // ---- Focus, hover, menus, lock ----

    // Gives the keyboard focus to a view of this layer, or takes it away with null.
    void SetFocus(RV_View* view);
    // Records the hover view; the previous one gets a last OnMouseMove outside itself.
    void SetMouseMovedView(RV_View* view);
    // Makes the view the menu bar (placed at the top, as wide as the layer) and this layer the
    // receiver of menu commands. The caller adds the view as a child where it is to be drawn.
    void AddMenuBar(RV_View* bar);
    bool Lock(int timeout);  // the window's lock; false without a window
    void Unlock();

protected:
    friend class RV_View;
    friend class RV_Wnd;

    // Clears every pointer to view (capture, hover, focus); called when the view is destroyed.
    void ForgetView(RV_View* view);
    // Moves the focus in Tab order from the top-level views; false when nothing takes it.
    void AdvanceFocus(bool backwards);
    // The first top-level view whose frame contains the point, or null.
    RV_View* ChildAt(RV_Point where) const;
    // The view a key goes to: the focus view while it is focused (dropped once it is not), else the
    // first focused top-level view, which becomes the focus view; null for none.
    RV_View* KeyView();
    // Rebuilds the backing image at the frame's size, cleared to the window background.
    void BuildImage();

    bool fAttached;
    RV_Wnd* fWindow;                         // borrows; set by RV_Wnd::AddLayer
    RV_Rect fFrame;                          // window coordinates, inclusive
    unsigned int fFlags;                     // follow-edge flags for window resizes
    RV_PlatformImage fLayerImage;            // the backing image, 32 bits, the frame's size
    std::unique_ptr<RV_Graphics> fGraphics;  // owns; bound to the backing image
    int fNumChildren;
    int fMaxChildren;
    RV_View** fChildren;       // owns the array and the views
    RV_View* fMouseView;       // borrows: the top-level view of the current press
    RV_View* fMouseMovedView;  // borrows: the hover view (any depth)
    RV_View* fFocusView;       // borrows: the focus view (any depth)
    RV_View* fMenuBar;         // borrows
};

// What the key routing asks of the menu bar (gMenuBar) before a key with Ctrl reaches a window of
// the menu layer or a palette it owns: true when an enabled item took the key, which goes no further.
class RVi_ShortcutTaker {
public:
    virtual bool TakeShortcut(int key, unsigned int modifiers) = 0;

protected:
    ~RVi_ShortcutTaker() = default;
};

// The one focus view across all layers and windows (main thread).
extern RV_View* gGlobalFocusView;
// The layer that receives menu commands and its menu bar (set by AddMenuBar).
extern RV_Layer* gMenuLayer;
extern RV_View* gMenuBar;
