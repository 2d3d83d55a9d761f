/*
 * Keeps top-level views over a background image and passes drawing, mouse, key and drop events
 * from the window on to them, turning points into each view's own coordinates. A press makes its
 * view the receiver of the following moves and release (fMouseView), keys go to fFocusView, and
 * fMouseMovedView remembers the hovered view. These pointers are borrowed, so they are cleared
 * when a view leaves, while the children themselves are owned and deleted with the layer. Refresh
 * paints only when the layer has a window and is marked attached.
 */
#include "rv_platform/rv_layer.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_dc.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"

// Shared by all layers and borrowed: SetFocus records the focused view here, so that a layer
// taking the focus can tell a view in another layer to give it up.
RV_View* gGlobalFocusView = nullptr;
RV_Layer* gMenuLayer = nullptr;
RV_View* gMenuBar = nullptr;

namespace {

constexpr int kTabKey = -3;
constexpr unsigned kShiftBit = 1;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and tree
// ---------------------------------------------------------------------------------------------

RV_Layer::RV_Layer(unsigned int flags)
    : fAttached(false),
      fWindow(nullptr),
      fFrame(0, 0, 31, 31),
      fFlags(flags),
      fGraphics(std::make_unique<RV_Graphics>()),
      fNumChildren(0),
      fMaxChildren(RV_View::kFirstChildCapacity),
      fChildren(new RV_View*[RV_View::kFirstChildCapacity]),
      fMouseView(nullptr),
      fMouseMovedView(nullptr),
      fFocusView(nullptr),
      fMenuBar(nullptr)
{
    // The initial frame of 0 to 31 is inclusive, so the first image is 32 by 32 pixels; SetShape
    // replaces it.
    BuildImage();
}

RV_Layer::~RV_Layer()
{
    fMouseView = nullptr;
    // The global pointer is cleared only when it names this layer's focus view; another layer's
    // focus stays as it is.
    if (fFocusView && gGlobalFocusView == fFocusView)
        gGlobalFocusView = nullptr;
    fFocusView = nullptr;
    fMouseMovedView = nullptr;
    if (gMenuLayer == this) {
        gMenuLayer = nullptr;
        gMenuBar = nullptr;
    }
    // The views go while the layer still exists, so that they can forget themselves in it.
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* view = fChildren[i];
        // The slot is emptied before the delete, so code run by the view's destructor finds no
        // pointer to the dying view in the array.
        fChildren[i] = nullptr;
        delete view;
    }
    fNumChildren = 0;
    delete[] fChildren;
}

void RV_Layer::BuildImage()
{
    // When the image cannot be made, the method leaves before touching any pixel.
    if (fLayerImage.Initialize(fFrame.Width(), fFrame.Height(), 32) != 0)
        return;
    const uint32_t background = RV_ColorOps::PackColor32(RV_ColorOps::WindowBackground);
    for (int y = 0; y < fLayerImage.Height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(fLayerImage.RowPtr(y));
        for (int x = 0; x < fLayerImage.Width(); ++x)
            row[x] = background;
    }
}

void RV_Layer::AddChild(RV_View* view)
{
    if (!view)
        return;
    // The layer takes ownership without looking for an earlier holder, so the view must not be in
    // another layer or already in this one. fLayer is set first because AttachedToWindow may need
    // it.
    view->fLayer = this;
    RV_View::AppendToArray(fChildren, fNumChildren, fMaxChildren, view);
    if (fAttached)
        view->AttachedToWindow();
}

// Hands the view back to the caller, alive and without a layer; a view that is not a direct child
// is ignored. The view is detached while fLayer still points here, and that pointer is cleared
// last.
void RV_Layer::RemoveChild(RV_View* view)
{
    const int index = RV_View::IndexInArray(fChildren, fNumChildren, view);
    if (index < 0)
        return;
    if (fWindow)
        view->DetachedFromWindow();
    if (fMouseView == view)
        fMouseView = nullptr;
    if (fFocusView) {
        RV_View* focus = fFocusView;
        focus->Focus(false);
        fFocusView = nullptr;
        if (gGlobalFocusView == focus)
            gGlobalFocusView = nullptr;
    }
    // The hovered view can lie deep inside the removed one, so descendants are checked too;
    // otherwise the layer would keep a pointer into a tree it no longer holds.
    if (fMouseMovedView && (fMouseMovedView == view || fMouseMovedView->IsAncestorView(view)))
        fMouseMovedView = nullptr;
    RV_View::RemoveFromArray(fChildren, fNumChildren, index);
    view->fLayer = nullptr;
}

// Drops the layer's pointers to a view without calling the view, unlike RemoveChild, which makes
// it usable while the view is being destroyed. The child array is left alone.
void RV_Layer::ForgetView(RV_View* view)
{
    if (fMouseView == view)
        fMouseView = nullptr;
    if (fMouseMovedView == view)
        fMouseMovedView = nullptr;
    if (fFocusView == view)
        fFocusView = nullptr;
    if (fMenuBar == view)
        fMenuBar = nullptr;
    if (gMenuBar == view)
        gMenuBar = nullptr;
}

RV_View* RV_Layer::ChildAt(RV_Point where) const
{
    // Where frames overlap, the child added earlier wins.
    for (int i = 0; i < fNumChildren; ++i) {
        if (fChildren[i]->Frame().Contains(where))
            return fChildren[i];
    }
    return nullptr;
}

void RV_Layer::AttachedToWindow()
{
    if (fAttached)
        return;
    InitBackground();
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->AttachedToWindow();
    // Set last, so a Refresh asked for by a child during the loop draws nothing yet.
    fAttached = true;
}

void RV_Layer::DetachedFromWindow()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->DetachedFromWindow();
    fAttached = false;
}

void RV_Layer::InitBackground()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->InitBackground();
}

void RV_Layer::HandleMessage(RV_Message* message)
{
    if (fWindow)
        fWindow->HandleMessage(message);
}

// Hooks for layers that arrange palettes. RV_DockingView calls DockView after AddChild and
// UndockView before RemoveChild, so the view is a child of the layer in both.
void RV_Layer::DockView(RV_DockingView*) {}

void RV_Layer::UndockView(RV_DockingView*) {}

bool RV_Layer::IsModal()
{
    return true;
}

bool RV_Layer::HasOwner()
{
    return false;
}

bool RV_Layer::TabAdvance()
{
    return false;
}

void RV_Layer::UpdateMenus() {}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

void RV_Layer::SetShape(int width, int height)
{
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    // Edges are inclusive: a width of 100 at left 10 gives right 109. The image is rebuilt at the
    // new size, so its former pixels are lost.
    fFrame.right = fFrame.left + width - 1;
    fFrame.bottom = fFrame.top + height - 1;
    BuildImage();
    if (fWindow) {
        AttachedToWindow();
        OnDraw(Bounds());
    }
}

void RV_Layer::SetLocation(int x, int y)
{
    const RV_Rect old = fFrame;
    fFrame.OffsetTo(x, y);
    if (!fWindow)
        return;
    Refresh();
    // The window redraws one rectangle covering both places: a 100 by 50 layer moved from (0, 0)
    // to (20, 10) redraws (0, 0) to (119, 59), so no trace stays at the old place.
    RV_Rect both = old;
    both.Accumulate(fFrame);
    fWindow->Redraw(both);
}

void RV_Layer::OnResize(RV_Point oldSize, RV_Point newSize)
{
    for (int i = 0; i < fNumChildren; ++i)
        RV_View::FollowEdges(fChildren[i], oldSize, newSize);
}

void RV_Layer::DoLayout()
{
    // Children lay themselves out first, so that the preferred sizes read below reflect their
    // finished contents.
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->DoLayout();
    // The layer shrinks or grows to fit its content. With a bar 20 high at the top and content
    // preferring 300 by 200, the content goes to y 20, the layer becomes 300 by 220 and the bar
    // 300 by 20. Any other mix of children, apart from a single view, keeps its places.
    if (fNumChildren == 2 && fMenuBar && (fChildren[0] == fMenuBar || fChildren[1] == fMenuBar)) {
        RV_View* content = fChildren[0] == fMenuBar ? fChildren[1] : fChildren[0];
        const int barHeight = fMenuBar->Shape().y;
        content->SetLocation(0, fMenuBar->Frame().bottom + 1);
        const RV_Point p = content->PreferredSize();
        content->SetShape(p.x, p.y);
        SetShape(p.x, p.y + barHeight);
        fMenuBar->SetLocation(0, 0);
        fMenuBar->SetShape(p.x, barHeight);
    } else if (fNumChildren == 1) {
        RV_View* only = fChildren[0];
        only->SetLocation(0, 0);
        const RV_Point p = only->PreferredSize();
        only->SetShape(p.x, p.y);
        SetShape(p.x, p.y);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

RV_Graphics* RV_Layer::LayerGraphics()
{
    // One graphics object serves every caller, so offset, zoom, rotation and state are reset each
    // time and settings from an earlier use are lost. The layer keeps ownership; null means the
    // image could not be attached.
    if (fGraphics->AttachToImage(fLayerImage.Image()) != 0)
        return nullptr;
    fGraphics->SetViewOffset(0, 0);
    fGraphics->SetViewZoom(1);
    fGraphics->SetViewRotation(0);
    fGraphics->EndDraw();
    fGraphics->ResetState();
    return fGraphics.get();
}

void RV_Layer::Refresh(RV_Rect r)
{
    if (!fAttached || !fWindow)
        return;
    RV_DC* dc = fWindow->DC(this);
    if (!dc)
        return;
    // The rectangle comes in layer coordinates, while the window's DC needs the layer's offset
    // added.
    r.OffsetBy(fFrame.left, fFrame.top);
    dc->SetClipRect(r);
    for (int i = 0; i < fNumChildren; ++i) {
        // A child that reports having drawn itself has its frame cut out of the clip, so the
        // background image drawn last cannot paint over it.
        if (!fChildren[i]->BlitMyself())
            continue;
        RV_Rect own = fChildren[i]->Frame();
        own.OffsetBy(fFrame.left, fFrame.top);
        dc->ExcludeClipRect(own);
    }
    dc->DrawImage(&fLayerImage, fFrame.left, fFrame.top);
    fWindow->ReleaseDC(dc);
}

void RV_Layer::OnDraw(RV_Rect r)
{
    Refresh(r);
    if (!fAttached)
        return;
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->OnDraw();
}

RV_DC* RV_Layer::DC()
{
    return fWindow ? fWindow->DC(this) : nullptr;
}

void RV_Layer::ReleaseDC(RV_DC* dc)
{
    if (fWindow)
        fWindow->ReleaseDC(dc);
    else
        delete dc;
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

void RV_Layer::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // The receiver of an earlier press is kept while IsMouseDragging(0) holds, so a second button
    // pressed during a drag goes to the same view even when the pointer is over another.
    if (fWindow && !fWindow->IsMouseDragging(0))
        fMouseView = nullptr;
    if (!fMouseView)
        fMouseView = ChildAt(where);
    if (!fMouseView)
        return;
    RV_View* view = fMouseView;
    RV_View::MoveFocusOnPress(this, view);
    where.OffsetBy(-view->Frame().left, -view->Frame().top);
    // The local copy is used because moving the focus may run code that changes fMouseView. For a
    // frame at (10, 20), the point (15, 27) arrives as (5, 7).
    view->_OnMouseDown(where, button, modifiers, message);
}

void RV_Layer::OnMouseDownOutside(RV_Point, unsigned int, unsigned int, RV_Message*) {}

void RV_Layer::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    // During a press the moves go to the pressed view alone, also outside its frame, where
    // coordinates can be negative.
    if (fMouseView) {
        RV_View* view = fMouseView;
        where.OffsetBy(-view->Frame().left, -view->Frame().top);
        view->_OnMouseMove(where, modifiers, message);
        return;
    }
    bool any = false;
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* view = fChildren[i];
        if (!view->Frame().Contains(where))
            continue;
        any = true;
        if (view->Cursor() && fWindow)
            fWindow->SetCursor(view->Cursor());
        // A copy per child, since several overlapping children can each receive the move and need
        // the untouched layer point.
        RV_Point inner = where;
        inner.OffsetBy(-view->Frame().left, -view->Frame().top);
        view->_OnMouseMove(inner, modifiers, message);
    }
    if (!any)
        SetMouseMovedView(nullptr);
}

void RV_Layer::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (!fMouseView)
        return;
    RV_View* view = fMouseView;
    // The press ends before the view is told, so its handler already finds no receiver set in the
    // layer.
    if (fWindow && !fWindow->IsMouseDragging(0))
        fMouseView = nullptr;
    where.OffsetBy(-view->Frame().left, -view->Frame().top);
    view->_OnMouseUp(where, button, modifiers, message);
}

void RV_Layer::OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message)
{
    // The wheel follows a pressed view if there is one, else the view under the pointer, which is
    // not remembered.
    RV_View* view = fMouseView;
    if (!view) {
        view = ChildAt(where);
        if (!view)
            return;
        if (view->Cursor() && fWindow)
            fWindow->SetCursor(view->Cursor());
    }
    where.OffsetBy(-view->Frame().left, -view->Frame().top);
    view->_OnMouseWheel(distance, where, modifiers, message);
}

void RV_Layer::SetMouseMovedView(RV_View* view)
{
    RV_View* hover = fMouseMovedView;
    // The old hover view gets one last move, with the pointer in its own coordinates, so it can
    // notice that the pointer left. During a drag no such notice is sent and only the pointer
    // changes.
    if (hover && hover != view && fWindow && !fWindow->IsMouseDragging(0)) {
        RV_Point p = fWindow->MousePt();
        hover->WndToView(p);
        RV_Message empty;
        fMouseMovedView = view;  // set first: the leave notice must not make hover the hover view again
        hover->OnMouseMove(p, 0, &empty);
    }
    fMouseMovedView = view;
}

// ---------------------------------------------------------------------------------------------
// Keys and focus
// ---------------------------------------------------------------------------------------------

void RV_Layer::AdvanceFocus(bool backwards)
{
    const int n = fNumChildren;
    // The first pass runs from the start position to the end of the array in the chosen direction;
    // only when it finds nothing does the second pass below begin again at the far end.
    const int start = RV_View::FocusSearchStart(fChildren, n, backwards);
    const int step = backwards ? -1 : 1;
    const int end = backwards ? -1 : n;

    RV_View* next = nullptr;
    for (int i = start; i != end && !next; i += step)
        next = fChildren[i]->AdvanceFocus(backwards);
    if (next) {
        if (RV_View* old = fFocusView) {
            if (gGlobalFocusView == old)
                gGlobalFocusView = nullptr;
            // Cleared before the old view is told, so its Focus(false) does not find it still
            // named as the layer's focus view.
            fFocusView = nullptr;
            old->Focus(false);
        }
        fFocusView = next;
        next->Focus(true);
        return;
    }

    // Wrap around: the search again over every top-level view from the first (or the last).
    if (RV_View* old = fFocusView) {
        fFocusView = nullptr;
        old->Focus(false);
        if (gGlobalFocusView == old)
            gGlobalFocusView = nullptr;
    }
    // With three children this visits 0, 1, 2 forwards or 2, 1, 0 backwards. If no view takes the
    // focus, the layer is left without a focus view.
    for (int i = backwards ? n - 1 : 0; i != end && !next; i += step)
        next = fChildren[i]->AdvanceFocus(backwards);
    if (next) {
        fFocusView = next;
        next->Focus(true);
    }
}

void RV_Layer::OnKeyDown(int key, unsigned int modifiers)
{
    // Where TabAdvance allows it, Tab is used up here, even if no view can take the focus, and
    // Shift reverses the direction. In other layers Tab goes to the key view like any key.
    if (key == kTabKey && TabAdvance()) {
        AdvanceFocus((modifiers & kShiftBit) != 0);
        return;
    }
    if (RV_View* view = KeyView())
        view->OnKeyDown(key, modifiers);
}

void RV_Layer::OnKeyUp(int key, unsigned int modifiers)
{
    if (RV_View* view = KeyView())
        view->OnKeyUp(key, modifiers);
}

RV_View* RV_Layer::KeyView()
{
    if (fFocusView) {
        // A remembered view that lost the focus by other means is dropped and this call returns
        // null; the children are searched from the next call on.
        if (!fFocusView->IsFocused())
            fFocusView = nullptr;
        return fFocusView;
    }
    for (int i = 0; i < fNumChildren; ++i) {
        if (fChildren[i]->IsFocused()) {
            fFocusView = fChildren[i];
            return fFocusView;
        }
    }
    return nullptr;
}

void RV_Layer::SetFocus(RV_View* view)
{
    // Takes the focus from the view in another layer first, then from this layer's own, and only
    // then offers it to the new view. Each pointer is cleared before Focus(false) is called. A
    // null, disabled or unwilling view thus ends with no focus at all, here and globally.
    if (gGlobalFocusView && gGlobalFocusView != view) {
        RV_View* global = gGlobalFocusView;
        gGlobalFocusView = nullptr;
        if (global != fFocusView)
            global->Focus(false);
    }
    if (fFocusView && fFocusView != view) {
        RV_View* old = fFocusView;
        fFocusView = nullptr;
        old->Focus(false);
    }
    if (view && view != fFocusView && view->AcceptsFocus() && view->IsEnabled()) {
        // Recorded before Focus(true), so a nested SetFocus for the same view finds it already in
        // place and does not focus it again.
        fFocusView = view;
        if (!view->IsFocused())
            view->Focus(true);
    }
    gGlobalFocusView = fFocusView;
}

// ---------------------------------------------------------------------------------------------
// Drops, menus, lock
// ---------------------------------------------------------------------------------------------

void RV_Layer::OnFileDrop(const char* path, RV_Point where, unsigned int modifiers)
{
    // A drop that hits no child is ignored.
    if (RV_View* view = ChildAt(where)) {
        where.OffsetBy(-view->Frame().left, -view->Frame().top);
        view->OnFileDrop(path, where, modifiers);
    }
}

void RV_Layer::OnMessageDrop(RV_Message* message, RV_Point where, unsigned int modifiers)
{
    if (RV_View* view = ChildAt(where)) {
        where.OffsetBy(-view->Frame().left, -view->Frame().top);
        view->OnMessageDrop(message, where, modifiers);
    }
}

void RV_Layer::AddMenuBar(RV_View* bar)
{
    // Only remembers the bar: it becomes a child, and so owned, through AddChild, and DoLayout
    // uses it only when it is one. It takes the layer's width and keeps its own height. Null
    // clears the bar but still makes this the menu layer.
    fMenuBar = bar;
    if (bar) {
        bar->SetLocation(0, 0);
        bar->SetShape(fFrame.Width(), bar->Shape().y);
    }
    gMenuLayer = this;
    gMenuBar = bar;
    // There is no global menu bar on Linux: the bar is drawn in the layer, and its commands reach
    // this layer as message codes (about -1009, preferences -1010 through the window).
}

bool RV_Layer::Lock(int timeout)
{
    // A layer without a window cannot be locked and reports false; Unlock then does nothing.
    return fWindow ? fWindow->Lock(timeout) : false;
}

void RV_Layer::Unlock()
{
    if (fWindow)
        fWindow->Unlock();
}
