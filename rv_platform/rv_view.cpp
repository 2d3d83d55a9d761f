/*
 * Implements the view tree: mouse events travel down it, default handlers pass most of them back
 * up, and coordinates are converted by climbing the parent links. A view finds its layer, window
 * and backing image by the same climb, so these lookups give null outside a layer. A press leaves
 * a trail of fMouseChild pointers, one per level, which moves, wheel turns and releases follow
 * until the last button is up. SetShape sends size changes down to the children, while DoLayout
 * works from the leaves upward without resize events.
 */
#include "rv_platform/rv_view.h"

#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

#include <cstdlib>
#include <cstring>

RV_TextControl* gFocusedTextControl = nullptr;

// Capacity grows 4, 8, 16; a null array with capacity 0 is accepted too. Only the old pointer
// array is freed, not the views.
void RV_View::AppendToArray(RV_View**& array, int& count, int& capacity, RV_View* child)
{
    if (count == capacity) {
        const int grown = capacity > 0 ? capacity * 2 : kFirstChildCapacity;
        RV_View** larger = new RV_View*[grown];
        if (count > 0)
            memcpy(larger, array, sizeof(RV_View*) * count);
        delete[] array;
        array = larger;
        capacity = grown;
    }
    array[count++] = child;
}

int RV_View::IndexInArray(RV_View* const* array, int count, const RV_View* child)
{
    for (int i = 0; i < count; ++i) {
        if (array[i] == child)
            return i;
    }
    return -1;
}

// Later entries move down instead of the last one filling the gap, because child order decides hit
// testing, drawing and Tab order. index must lie within 0 to count - 1, and the view is not
// deleted.
void RV_View::RemoveFromArray(RV_View** array, int& count, int index)
{
    for (int i = index; i + 1 < count; ++i)
        array[i] = array[i + 1];
    --count;
}

// ---------------------------------------------------------------------------------------------
// Construction and tree
// ---------------------------------------------------------------------------------------------

RV_View::RV_View(unsigned int flags)
    : fFrame(0, 0, 31, 31),
      fPreferredSize(-1, -1),
      fFlags(flags),
      fAlignment(1),
      fIndent(0),
      fLayer(nullptr),
      fParent(nullptr),
      fLeftDown(false),
      fMiddleDown(false),
      fRightDown(false),
      fFocused(false),
      fEnabled(true),
      fNumChildren(0),
      fMaxChildren(kFirstChildCapacity),
      fChildren(new RV_View*[kFirstChildCapacity]),
      fMouseChild(nullptr),
      fCursor(nullptr)
{}

RV_View::~RV_View()
{
    if (gGlobalFocusView == this)
        gGlobalFocusView = nullptr;
    // The layer would otherwise keep pointing at a destroyed view (focus, hover, capture).
    if (RV_Layer* layer = Layer())
        layer->ForgetView(this);
    fMouseChild = nullptr;
    // fParent and fLayer are still set at this point, so each child's destructor can find the
    // layer through this view and be forgotten there.
    for (int i = 0; i < fNumChildren; ++i)
        delete fChildren[i];
    delete[] fChildren;
}

void RV_View::AddChild(RV_View* child)
{
    if (!child)
        return;
    AppendToArray(fChildren, fNumChildren, fMaxChildren, child);
    // The parent link has to come before AttachedToWindow, since the child finds its window by
    // climbing it.
    child->fParent = this;
    if (Window())
        child->AttachedToWindow();
}

void RV_View::RemoveChild(RV_View* child)
{
    const int index = IndexInArray(fChildren, fNumChildren, child);
    if (index < 0)
        return;
    // The child's parent link stays in place until the end because the steps between need it:
    // DetachedFromWindow can still reach the window, and Focus(false) finds the layer whose
    // fFocusView it must clear.
    RV_Layer* layer = Layer();
    if (layer)
        layer->SetMouseMovedView(nullptr);
    if (Window())
        child->DetachedFromWindow();
    if (fMouseChild == child)
        fMouseChild = nullptr;
    if (child->IsFocused())
        child->Focus(false);
    // A focused view deeper in the removed tree loses the focus as well, so that the layer never
    // keeps a focus view outside its tree.
    if (layer && layer->fFocusView && layer->fFocusView->IsAncestorView(child))
        layer->fFocusView->Focus(false);
    if (layer && layer->fMouseMovedView &&
        (layer->fMouseMovedView == child || layer->fMouseMovedView->IsAncestorView(child)))
        layer->fMouseMovedView = nullptr;
    RemoveFromArray(fChildren, fNumChildren, index);
    child->fParent = nullptr;
    child->fLayer = nullptr;
}

bool RV_View::IsAncestorView(const RV_View* view) const
{
    for (const RV_View* p = fParent; p; p = p->fParent) {
        if (p == view)
            return true;
    }
    return false;
}

RV_Layer* RV_View::Layer() const
{
    for (const RV_View* v = this; v; v = v->fParent) {
        if (v->fLayer)
            return v->fLayer;
    }
    return nullptr;
}

RV_Wnd* RV_View::Window() const
{
    RV_Layer* layer = Layer();
    return layer ? layer->Window() : nullptr;
}

RV_PlatformImage* RV_View::LayerImage() const
{
    RV_Layer* layer = Layer();
    return layer ? layer->LayerImage() : nullptr;
}

// Where children overlap the lowest index wins, so the child added first gets the press, move or
// drop.
RV_View* RV_View::ChildAt(RV_Point where) const
{
    for (int i = 0; i < fNumChildren; ++i) {
        if (fChildren[i]->fFrame.Contains(where))
            return fChildren[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Default virtual operations
// ---------------------------------------------------------------------------------------------

void RV_View::HandleMessage(RV_Message* message)
{
    if (fParent)
        fParent->HandleMessage(message);
    else if (fLayer)
        fLayer->HandleMessage(message);
}

void RV_View::Refresh()
{
    if (RV_Layer* layer = Layer())
        layer->Refresh(LayerFrame());
}

void RV_View::Refresh(RV_Rect r)
{
    RV_Layer* layer = Layer();
    if (!layer)
        return;
    ViewToLayer(r);
    layer->Refresh(r);
}

void RV_View::AttachedToWindow()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->AttachedToWindow();
}

void RV_View::DetachedFromWindow()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->DetachedFromWindow();
}

RV_Point RV_View::MinSize()
{
    return RV_Point(1, 1);
}

RV_Point RV_View::PreferredSize()
{
    return fPreferredSize;
}

RV_Point RV_View::MaxSize()
{
    return RV_Point(64000, 64000);
}

void RV_View::DoReLayout()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->DoReLayout();
}

void RV_View::OnDraw()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->OnDraw();
}

void RV_View::InitBackground()
{
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->InitBackground();
}

void RV_View::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (!fParent)
        return;
    where.OffsetBy(fFrame.left, fFrame.top);
    fParent->OnMouseDown(where, button, modifiers, message);
}

void RV_View::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (!fParent)
        return;
    where.OffsetBy(fFrame.left, fFrame.top);
    fParent->OnMouseMove(where, modifiers, message);
}

// Does not climb like the other mouse defaults: with no press recorded, _OnMouseWheel calls this
// handler at each level itself, and climbing would deliver the same turn twice.
void RV_View::OnMouseWheel(float, RV_Point, unsigned int, RV_Message*) {}

void RV_View::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (!fParent)
        return;
    where.OffsetBy(fFrame.left, fFrame.top);
    fParent->OnMouseUp(where, button, modifiers, message);
}

void RV_View::OnKeyDown(int, unsigned int) {}

void RV_View::OnKeyUp(int, unsigned int) {}

void RV_View::OnFileDrop(const char* path, RV_Point where, unsigned int modifiers)
{
    if (RV_View* child = ChildAt(where)) {
        where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
        child->OnFileDrop(path, where, modifiers);
    }
}

void RV_View::OnMessageDrop(RV_Message* message, RV_Point where, unsigned int modifiers)
{
    if (RV_View* child = ChildAt(where)) {
        where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
        child->OnMessageDrop(message, where, modifiers);
    }
}

bool RV_View::AcceptsFocus()
{
    return false;
}

void RV_View::OnFocus(bool) {}

bool RV_View::AcceptsReturnKey()
{
    return false;
}

bool RV_View::IgnoreReturnKey()
{
    return false;
}

void RV_View::OnEnable(bool) {}

bool RV_View::BlitMyself()
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

RV_Rect RV_View::Bounds() const
{
    return RV_Rect(0, 0, fFrame.right - fFrame.left, fFrame.bottom - fFrame.top);
}

void RV_View::SetLocation(int x, int y)
{
    fFrame.OffsetTo(x, y);
}

RV_Rect RV_View::LayerFrame() const
{
    RV_Rect r = fFrame;
    // Each ancestor adds its origin: a view at (5, 5) in a top-level view at (10, 20) starts at
    // (15, 25).
    for (const RV_View* p = fParent; p; p = p->fParent)
        r.OffsetBy(p->fFrame.left, p->fFrame.top);
    return r;
}

void RV_View::LayerToView(RV_Point& p) const
{
    if (!Layer())
        return;
    const RV_Rect f = LayerFrame();
    p.OffsetBy(-f.left, -f.top);
}

void RV_View::LayerToView(RV_Rect& r) const
{
    if (!Layer())
        return;
    const RV_Rect f = LayerFrame();
    r.OffsetBy(-f.left, -f.top);
}

void RV_View::ViewToLayer(RV_Point& p) const
{
    if (!Layer())
        return;
    const RV_Rect f = LayerFrame();
    p.OffsetBy(f.left, f.top);
}

void RV_View::ViewToLayer(RV_Rect& r) const
{
    if (!Layer())
        return;
    const RV_Rect f = LayerFrame();
    r.OffsetBy(f.left, f.top);
}

void RV_View::WndToView(RV_Point& p) const
{
    RV_Layer* layer = Layer();
    if (!layer)
        return;
    layer->WndToLayer(p);
    LayerToView(p);
}

void RV_View::ViewToWnd(RV_Point& p) const
{
    RV_Layer* layer = Layer();
    if (!layer)
        return;
    ViewToLayer(p);
    layer->LayerToWnd(p);
}

void RV_View::ViewToWnd(RV_Rect& r) const
{
    RV_Layer* layer = Layer();
    if (!layer)
        return;
    ViewToLayer(r);
    r.OffsetBy(layer->Frame().left, layer->Frame().top);
}

// Works one level at a time: r is cut to this view's bounds, moved into the parent's coordinates
// and handed on, with the layer's bounds last. For a 40-pixel-wide view at x 90 in a top-level
// view 100 wide, 0..39 becomes 90..129 and is cut to 90..99. On false, r is left in the
// coordinates of the level that failed and must not be used.
bool RV_View::ClipToLayer(RV_Rect& r) const
{
    if (!Bounds().Clip(r))
        return false;
    r.OffsetBy(fFrame.left, fFrame.top);
    if (fParent)
        return fParent->ClipToLayer(r);
    if (fLayer)
        return fLayer->Bounds().Clip(r);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

void RV_View::SetShape(int width, int height)
{
    const RV_Point oldSize = Shape();
    SetShapeEventless(width, height);
    // The frame already has the new size here, so a handler can learn the old one only from its
    // argument.
    OnResize(oldSize, RV_Point(width, height));
}

void RV_View::SetShapeEventless(int width, int height)
{
    // Edges are inclusive, hence the minus 1: width 100 at left 10 gives right 109. A preferred
    // size that is already set stays, so stretching by a container does not alter what layout asks
    // for; SetShapeForced resets it first to override that.
    fFrame.right = fFrame.left + width - 1;
    fFrame.bottom = fFrame.top + height - 1;
    if (fPreferredSize.x < 0)
        fPreferredSize.x = width;
    if (fPreferredSize.y < 0)
        fPreferredSize.y = height;
}

void RV_View::SetShapeForced(int width, int height)
{
    fPreferredSize.Set(-1, -1);
    SetShape(width, height);
}

RV_Rect RVi_FollowedFrame(RV_Rect frame, unsigned int flags, RV_Point oldSize, RV_Point newSize)
{
    // Only the difference counts, and each axis is handled alone. When the container grows from
    // 100 to 150 wide, a child at 10..29 stays there with FOLLOW_LEFT or no horizontal flag, moves
    // to 60..79 with FOLLOW_RIGHT and stretches to 10..79 with both.
    const int dx = newSize.x - oldSize.x;
    const int dy = newSize.y - oldSize.y;
    RV_Rect f = frame;
    if ((flags & FOLLOW_LEFT) && (flags & FOLLOW_RIGHT)) {
        f.right += dx;
    } else if (flags & FOLLOW_RIGHT) {
        f.left += dx;
        f.right += dx;
    }
    if ((flags & FOLLOW_TOP) && (flags & FOLLOW_BOTTOM)) {
        f.bottom += dy;
    } else if (flags & FOLLOW_BOTTOM) {
        f.top += dy;
        f.bottom += dy;
    }
    return f;
}

void RV_View::FollowEdges(RV_View* child, RV_Point oldSize, RV_Point newSize)
{
    const RV_Rect f = RVi_FollowedFrame(child->fFrame, child->fFlags, oldSize, newSize);
    child->SetLocation(f.left, f.top);
    // SetShape calls the child's OnResize, whose default does the same for its own children; this
    // carries one resize down the tree.
    child->SetShape(f.Width(), f.Height());
}

void RV_View::OnResize(RV_Point oldSize, RV_Point newSize)
{
    for (int i = 0; i < fNumChildren; ++i)
        FollowEdges(fChildren[i], oldSize, newSize);
}

void RV_View::DoLayout()
{
    // Children go first because a wrapper may learn its preferred size only from its own layout:
    // SetShapeEventless copies the single child's size into a still negative fPreferredSize, which
    // PreferredSize() then gives to the level above.
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->DoLayout();
    // With two or more children this default leaves their places and its own size alone; a
    // container must arrange them itself.
    if (fNumChildren == 0) {
        const RV_Point p = PreferredSize();
        SetShapeEventless(p.x, p.y);
    } else if (fNumChildren == 1) {
        RV_View* child = fChildren[0];
        child->SetLocation(0, 0);
        const RV_Point p = child->PreferredSize();
        child->SetShapeEventless(p.x, p.y);
        SetShapeEventless(p.x, p.y);
    }
}

// ---------------------------------------------------------------------------------------------
// Focus and enabling
// ---------------------------------------------------------------------------------------------

bool RV_View::ContainsFocus() const
{
    if (fFocused)
        return true;
    for (int i = 0; i < fNumChildren; ++i) {
        if (fChildren[i]->ContainsFocus())
            return true;
    }
    return false;
}

void RV_View::Focus(bool on)
{
    if (!AcceptsFocus())
        return;
    // Flag and layer pointer change before OnFocus, so the handler finds the new state. Switching
    // off clears the layer's fFocusView only when it is this view, so a late Focus(false) cannot
    // take the focus from another.
    fFocused = on;
    RV_Layer* layer = Layer();
    if (layer) {
        if (on)
            layer->SetFocus(this);
        else if (layer->fFocusView == this)
            layer->fFocusView = nullptr;
    }
    OnFocus(fFocused);
}

int RV_View::FocusSearchStart(RV_View* const* children, int count, bool backwards)
{
    // Of four children with number 1 focused, the search starts at 2, or at 0 backwards. If 1 only
    // holds the focus deeper down, it starts at 1 itself, so the rest of that subtree is searched
    // first. With number 3 focused the forward start is 4, the end value in AdvanceFocus, and no
    // child is tried.
    for (int i = 0; i < count; ++i) {
        if (children[i]->ContainsFocus())
            return children[i]->IsFocused() ? i + (backwards ? -1 : 1) : i;
    }
    return backwards ? count - 1 : 0;
}

RV_View* RV_View::AdvanceFocus(bool backwards)
{
    const int n = fNumChildren;
    if (n > 0) {
        const int step = backwards ? -1 : 1;
        const int end = backwards ? -1 : n;
        for (int i = FocusSearchStart(fChildren, n, backwards); i != end; i += step) {
            if (RV_View* found = fChildren[i]->AdvanceFocus(backwards))
                return found;
        }
    }
    // The view itself comes after its children in both directions; null tells the calling level to
    // try the next sibling.
    return fEnabled && AcceptsFocus() ? this : nullptr;
}

void RV_View::Enable(bool on)
{
    // The new state overwrites that of every descendant: enabling a container also enables
    // children that were disabled one by one.
    for (int i = 0; i < fNumChildren; ++i)
        fChildren[i]->Enable(on);
    fEnabled = on;
    if (!on && fFocused)
        Focus(false);
    OnEnable(on);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

RV_image* RV_View::ViewImage()
{
    RV_PlatformImage* image = LayerImage();
    if (!image || !image->IsValid())
        return nullptr;
    RV_Rect r = Bounds();
    if (!ClipToLayer(r))
        return nullptr;
    // The descriptor is refilled on each call and points into the layer's pixels, so do not keep
    // it across a size change of the layer's image.
    if (image->FillImage(&fImage, r) != 0)
        return nullptr;
    return &fImage;
}

RV_Graphics* RV_View::ViewGraphics()
{
    RV_Layer* layer = Layer();
    if (!layer || !ViewImage())
        return nullptr;
    RV_Graphics* graphics = layer->LayerGraphics();
    if (!graphics || graphics->AttachToImage(&fImage) != 0)
        return nullptr;
    RV_Rect c = Bounds();
    ClipToLayer(c);
    // The attached image begins at the clipped corner, not at the view's own. For a view at layer
    // x -10 cut at 0 the offset is -10, so drawing at view x 10 lands in image column 0; an
    // unclipped view gets offset 0.
    const RV_Rect f = LayerFrame();
    graphics->SetViewMode(RV_viewMode::kPixels);
    graphics->SetViewOffset(static_cast<float>(f.left - c.left), static_cast<float>(f.top - c.top));
    graphics->BeginDraw();
    return graphics;
}

// ---------------------------------------------------------------------------------------------
// Mouse routing
// ---------------------------------------------------------------------------------------------

void RV_View::SetButton(unsigned int button, bool down)
{
    switch (button) {
        case 1:
            fLeftDown = down;
            break;
        case 2:
            fRightDown = down;
            break;
        case 4:
            fMiddleDown = down;
            break;
        default:
            break;
    }
}

bool RV_View::IsMouseDragging(unsigned int button) const
{
    switch (button) {
        case 1:
            return fLeftDown;
        case 2:
            return fRightDown;
        case 4:
            return fMiddleDown;
        default:
            return HoldsAnyButton();
    }
}

void RV_View::MoveFocusOnPress(RV_Layer* l, RV_View* k)
{
    if (!l)
        return;
    RV_View* f = l->fFocusView;
    // Pressing a view that does not accept focus leaves the focus where it is. A disabled view
    // that accepts focus still ends the old focus, but the block below then gives it to nobody.
    if (f && f != k && k->AcceptsFocus()) {
        if (gGlobalFocusView == f)
            gGlobalFocusView = nullptr;
        f->Focus(false);
        // Focus(false) returns early if the old view no longer accepts focus, so the pointer is
        // cleared here as well.
        l->fFocusView = nullptr;
    }
    if (l->fFocusView != k && k->AcceptsFocus() && k->IsEnabled()) {
        if (gGlobalFocusView == l->fFocusView)
            gGlobalFocusView = nullptr;
        k->Focus(true);
        l->fFocusView = k;
    }
}

void RV_View::_OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_Layer* layer = Layer();
    // Must be tested before SetButton records the new button. The first press picks a fresh
    // target; a further button pressed while one is held stays with the recorded child, wherever
    // the pointer is.
    if (!HoldsAnyButton())
        fMouseChild = nullptr;
    SetButton(button, true);
    if (!fMouseChild)
        fMouseChild = ChildAt(where);
    if (!fMouseChild) {
        fMouseChild = this;
        OnMouseDown(where, button, modifiers, message);
        return;
    }
    RV_View* k = fMouseChild;
    // Runs at each level on the way down, so a child that accepts focus takes it over from its
    // container; if the child does not accept it, the container keeps it.
    MoveFocusOnPress(layer, k);
    // Reached by a second button after a press that hit no child; recursing into k would then
    // never end.
    if (k == this) {
        OnMouseDown(where, button, modifiers, message);
        return;
    }
    where.OffsetBy(-k->fFrame.left, -k->fFrame.top);
    k->_OnMouseDown(where, button, modifiers, message);
}

void RV_View::_OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_Layer* layer = Layer();
    // During a press the point may lie outside the child's frame, even at negative coordinates, so
    // a drag carries on past the edges.
    if (fMouseChild) {
        if (fMouseChild == this) {
            if (layer)
                layer->SetMouseMovedView(this);
            OnMouseMove(where, modifiers, message);
        } else {
            RV_View* child = fMouseChild;
            where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
            child->_OnMouseMove(where, modifiers, message);
        }
        return;
    }
    if (RV_View* child = ChildAt(where)) {
        // Set before descending, so a deeper child's own cursor replaces it and a child without
        // one keeps it.
        if (child->fCursor) {
            if (RV_Wnd* window = Window())
                window->SetCursor(child->fCursor);
        }
        where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
        child->_OnMouseMove(where, modifiers, message);
        return;
    }
    if (layer)
        layer->SetMouseMovedView(this);
    OnMouseMove(where, modifiers, message);
}

void RV_View::_OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // Cleared first, so that HoldsAnyButton tells whether this was the last button. With left and
    // right held, releasing right keeps the path, and the release of left still reaches the same
    // child.
    SetButton(button, false);
    if (fMouseChild && fMouseChild != this) {
        RV_View* child = fMouseChild;
        if (!HoldsAnyButton())
            fMouseChild = nullptr;
        where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
        child->_OnMouseUp(where, button, modifiers, message);
        return;
    }
    // Also reached when the recorded child was removed during the press: RemoveChild cleared
    // fMouseChild, so this view gets the release.
    if (!HoldsAnyButton())
        fMouseChild = nullptr;
    OnMouseUp(where, button, modifiers, message);
}

void RV_View::_OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (fMouseChild) {
        if (fMouseChild == this) {
            OnMouseWheel(distance, where, modifiers, message);
        } else {
            RV_View* child = fMouseChild;
            where.OffsetBy(-child->fFrame.left, -child->fFrame.top);
            child->_OnMouseWheel(distance, where, modifiers, message);
        }
        return;
    }
    // Unlike a move, the wheel reaches every overlapping child, and this view's own handler runs
    // last. The point is copied for each child because the next one needs it in this view's
    // coordinates.
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* child = fChildren[i];
        if (!child->fFrame.Contains(where))
            continue;
        if (child->fCursor) {
            if (RV_Wnd* window = Window())
                window->SetCursor(child->fCursor);
        }
        RV_Point inner = where;
        inner.OffsetBy(-child->fFrame.left, -child->fFrame.top);
        child->_OnMouseWheel(distance, inner, modifiers, message);
    }
    OnMouseWheel(distance, where, modifiers, message);
}

// ---------------------------------------------------------------------------------------------
// Cursor and lock
// ---------------------------------------------------------------------------------------------

void RV_View::SetCursor(RV_Cursor* cursor)
{
    fCursor = cursor;
    RV_Wnd* window = Window();
    if (!window)
        return;
    // Under the pointer the new cursor shows at once; otherwise the parent's _OnMouseMove sets it
    // when the pointer comes over the view.
    RV_Point p = window->MousePt();
    WndToView(p);
    if (Bounds().Contains(p))
        window->SetCursor(cursor);
}

bool RV_View::Lock(int timeout)
{
    RV_Layer* layer = Layer();
    return layer ? layer->Lock(timeout) : false;
}

void RV_View::Unlock()
{
    // The layer is looked up again, so the view must stay in the same layer between Lock and
    // Unlock, or the lock taken is not released. Call this only after Lock returned true.
    if (RV_Layer* layer = Layer())
        layer->Unlock();
}
