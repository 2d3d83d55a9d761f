// RV_View: the node of the view tree that every widget, container and editing view derives from: a
// rectangle in its parent's coordinates with ordered children, coordinate conversions, the layout
// protocol, mouse routing down the tree, focus, enabling, cursor and drawing into its layer's backing
// image. Owns its children; borrows its parent, its layer and its cursor.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_platform/rv_handler.h"

class RV_Cursor;
class RV_Graphics;
class RV_Layer;
class RV_Message;
class RV_PlatformImage;
class RV_TextControl;
class RV_Wnd;

// Follow-edge flags of views and layers: how a child moves or stretches when its container resizes.
constexpr unsigned FOLLOW_LEFT = 1;
constexpr unsigned FOLLOW_TOP = 2;
constexpr unsigned FOLLOW_RIGHT = 4;
constexpr unsigned FOLLOW_BOTTOM = 8;

// The frame a child (or a layer in its window) takes when its container's size changes from oldSize
// to newSize: by the follow flags, it keeps its place, moves with the right or bottom edge, or
// stretches with it.
RV_Rect RVi_FollowedFrame(RV_Rect frame, unsigned int flags, RV_Point oldSize, RV_Point newSize);

// Coordinates: a view's frame is in its parent's coordinates (a top-level view's in its layer's),
// right and bottom inclusive; view coordinates have (0, 0) at the frame's top-left, y down.
//
// Mouse routing (points in the receiving view's coordinates), called by the layer on its top-level
// views:
//   _OnMouseDown   records the child hit (fMouseChild; the view itself when no child is hit), moves
//                  the focus to that child when it accepts focus, recurses; the deepest view gets
//                  OnMouseDown, whose default climbs to the parents
//   _OnMouseMove   follows the recorded path while a button is held, else the child under the point
//                  (showing its cursor); the view that gets OnMouseMove becomes the layer's hover view
//   _OnMouseUp     follows the recorded path; each level forgets it when no button is held any more
//   _OnMouseWheel  the recorded path, else every child under the point and then the view itself
//
// Views live on the main thread; a worker that draws into one holds the window lock (Lock).
class RV_View : public RV_Handler {
public:
    explicit RV_View(unsigned int flags);
    // Clears the global focus view when it is this view, forgets this view in its layer and deletes
    // the children. The owner takes the view out of its parent or layer first.
    ~RV_View() override;
    RV_View(const RV_View&) = delete;
    RV_View& operator=(const RV_View&) = delete;

    // ---- Virtual operations, in slot order ----

    // The parent's HandleMessage; a top-level view passes to its layer's; else dropped.
    void HandleMessage(RV_Message* message) override;
    // The frame keeps its top-left and takes the size; a negative preferred width or height becomes
    // the new one; then OnResize(old size, new size), also when the size did not change.
    virtual void SetShape(int width, int height);
    virtual void SetShapeEventless(int width, int height);  // the same without OnResize
    // The preferred size is reset, so that the new size also becomes the preferred one.
    virtual void SetShapeForced(int width, int height);
    virtual void Refresh();                 // the layer's Refresh of LayerFrame()
    virtual void Refresh(RV_Rect r);        // r in view coordinates
    virtual void AddChild(RV_View* child);  // takes ownership; appended
    virtual void AttachedToWindow();
    virtual void DetachedFromWindow();
    virtual RV_Point MinSize();        // (1, 1)
    virtual RV_Point PreferredSize();  // fPreferredSize
    virtual RV_Point MaxSize();        // (64000, 64000)
    // Moves and resizes the children by their follow-edge flags (the difference of the sizes).
    virtual void OnResize(RV_Point oldSize, RV_Point newSize);
    // Children first; no child: the preferred size; one child: wrapped at (0, 0).
    virtual void DoLayout();
    virtual void DoReLayout();
    virtual void OnDraw();
    // The default handlers pass the event to the parent (point moved into its coordinates).
    virtual void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                             RV_Message* message);
    virtual void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message);
    virtual void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message);
    virtual void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    virtual void OnKeyDown(int key, unsigned int modifiers);
    virtual void OnKeyUp(int key, unsigned int modifiers);
    // The default passes the drop to the first child whose frame contains the point.
    virtual void OnFileDrop(const char* path, RV_Point where, unsigned int modifiers);
    virtual void OnMessageDrop(RV_Message* message, RV_Point where, unsigned int modifiers);
    virtual void InitBackground();
    virtual bool AcceptsFocus();
    virtual void OnFocus(bool focused);
    virtual bool AcceptsReturnKey();
    virtual bool IgnoreReturnKey();
    virtual void OnEnable(bool enabled);
    // True for views that draw straight onto the window; the layer's copy leaves their area alone.
    virtual bool BlitMyself();

    // ---- Tree ----

    // Takes the child out (not destroyed): the hover view ends, the child is detached, its mouse
    // capture and focus are dropped, later children move down.
    void RemoveChild(RV_View* child);
    RV_View* Parent() const { return fParent; }
    int CountChildren() const { return fNumChildren; }
    RV_View* GetChild(int index) const { return fChildren[index]; }  // no range check
    // True when view is this view's parent, grandparent and so on (not the view itself).
    bool IsAncestorView(const RV_View* view) const;
    RV_Layer* Layer() const;  // this view's or the nearest ancestor's layer, or null
    RV_Wnd* Window() const;   // the layer's window, or null
    RV_PlatformImage* LayerImage() const;

    // ---- Geometry ----

    RV_Rect Frame() const { return fFrame; }
    RV_Rect Bounds() const;
    RV_Point Location() const { return RV_Point(fFrame.left, fFrame.top); }
    RV_Point Shape() const { return RV_Point(fFrame.Width(), fFrame.Height()); }
    void SetLocation(int x, int y);  // parent coordinates; no redraw, no event
    RV_Rect LayerFrame() const;
    // Conversions leave their argument unchanged when the view is in no layer.
    void LayerToView(RV_Point& p) const;
    void LayerToView(RV_Rect& r) const;
    void ViewToLayer(RV_Point& p) const;
    void ViewToLayer(RV_Rect& r) const;
    void WndToView(RV_Point& p) const;
    void ViewToWnd(RV_Point& p) const;
    void ViewToWnd(RV_Rect& r) const;
    // r in view coordinates, clipped to this view, every ancestor and the layer, left in layer
    // coordinates; false when nothing is left.
    bool ClipToLayer(RV_Rect& r) const;

    // ---- Layout attributes ----

    void SetPreferredSize(int width, int height) { fPreferredSize.Set(width, height); }
    void SetAlignment(unsigned int alignment) { fAlignment = alignment; }
    unsigned int Alignment() const { return fAlignment; }
    void SetIndent(int indent) { fIndent = indent; }
    int Indent() const { return fIndent; }
    unsigned int Flags() const { return fFlags; }

    // ---- Focus and enabling ----

    bool IsFocused() const { return fFocused; }
    bool ContainsFocus() const;
    // Ignored by a view that does not accept focus; on: becomes the layer's and the global focus view.
    void Focus(bool on);
    // The next view to focus inside this subtree, or null.
    RV_View* AdvanceFocus(bool backwards);
    bool IsEnabled() const { return fEnabled; }
    // Children first (recursively); a view disabled while focused loses the focus; then OnEnable.
    void Enable(bool on);

    // ---- Drawing ----

    // The visible part of the view in the layer's backing image (shares its pixels), or null.
    RV_image* ViewImage();
    // The layer's drawing surface set up for drawing in view coordinates, clipped to the visible
    // part (drawing at (0, 0) lands on the view's top-left pixel), or null. Call Refresh() after.
    RV_Graphics* ViewGraphics();

    // ---- Mouse, cursor, lock ----

    void _OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    void _OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message);
    void _OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message);
    void _OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message);
    // Button 1, 2 or 4: that button's flag; any other value: whether any is held.
    bool IsMouseDragging(unsigned int button) const;
    void SetCursor(RV_Cursor* cursor);  // borrowed
    RV_Cursor* Cursor() const { return fCursor; }
    RV_View* MouseChild() const { return fMouseChild; }
    // The window lock, time-out in milliseconds; false when the view is in no layer.
    bool Lock(int timeout);
    void Unlock();

protected:
    friend class RV_Layer;

    // Moves and resizes one child (a top-level view for layers) by its follow-edge flags.
    static void FollowEdges(RV_View* child, RV_Point oldSize, RV_Point newSize);

    // The growing child arrays of views and layers (capacity doubled when full).
    static constexpr int kFirstChildCapacity = 4;
    static void AppendToArray(RV_View**& array, int& count, int& capacity, RV_View* child);
    static int IndexInArray(RV_View* const* array, int count, const RV_View* child);  // -1: absent
    static void RemoveFromArray(RV_View** array, int& count, int index);
    // Where a Tab search over children starts: after (before, backwards) the child that is the focus
    // view, at the child that holds it deeper down, or at the first (last) child when none does.
    static int FocusSearchStart(RV_View* const* children, int count, bool backwards);

    RV_Rect fFrame;           // parent coordinates, inclusive; initially (0, 0, 31, 31)
    RV_Point fPreferredSize;  // (-1, -1) until the first SetShape
    unsigned int fFlags;      // bits 1, 2, 4, 8: follow-edge flags; the rest is the subclass's
    unsigned int fAlignment;  // layout alignment, initially 1 (centred)
    int fIndent;              // layout indent in pixels
    RV_Layer* fLayer;         // borrows; set on top-level views by RV_Layer::AddChild
    RV_View* fParent;         // borrows; null for a top-level view
    bool fLeftDown;
    bool fMiddleDown;
    bool fRightDown;
    bool fFocused;
    bool fEnabled;
    int fNumChildren;
    int fMaxChildren;
    RV_View** fChildren;   // owns the array and the children
    RV_View* fMouseChild;  // borrows: the child of the current press, or this view
    RV_Cursor* fCursor;    // borrows
    RV_image fImage;       // ViewImage's descriptor into the layer image

private:
    // The first child whose frame contains the point (this view's coordinates), or null.
    RV_View* ChildAt(RV_Point where) const;
    // The focus move of a mouse-down onto child k of the layer l (shared with RV_Layer).
    static void MoveFocusOnPress(RV_Layer* l, RV_View* k);
    void SetButton(unsigned int button, bool down);
    bool HoldsAnyButton() const { return fLeftDown || fMiddleDown || fRightDown; }
};

// The text control that has the text-editing focus, or null (set and cleared by the text control).
extern RV_TextControl* gFocusedTextControl;
