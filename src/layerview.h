// LayerView: the Layers palette's list of the document's layer tree, one row per layer (expanded
// groups followed by their children, indented), with clicks for selection, visibility, expanding,
// the quick-settings popup, context menus, inline renaming and dragging rows to move layers.
// Owns the context menu, the popup and the name field (attached only while renaming); borrows the
// document, the scrolling view it lives in and the icons (owned by the application).
#pragma once

#include "rv_base/rv_stopwatch.h"
#include "rv_platform/rv_view.h"

class GroupLayer;
class LayerPopup;
class QuroDoc;
class QuroLayer;
class RV_Menu;
class RV_ScrollingView;

// View coordinates, y down, rectangles inclusive. With h the regular font's line-to-line height:
// row height R = h + h/2, indent I = R/2 + R/4, margin G = R/4. Row k spans y k*R .. (k+1)*R - 1;
// a row of depth d is indented by d*I.
// Row order: top-level layers from the last index down to 0; under an expanded group its children
// from the top of its drawing order (animated layer ordering in effect) or its last index down.
//
// A click (OnMouseDown, button 1 unless said):
//   visibility box      toggle the eye (option: solo the sibling set); nothing is marked changed
//   popup triangle      the quick-settings popup (selected row only)
//   elsewhere           command: mark/unmark; shift: mark the range; select; expand triangle
//   button 2            the "Layer Options" menu by the layer's type
//   second click < 0.5s on the selected row: the mouse-up sends 5004 (layer settings)
// Dragging (layerview_drag.cpp): more than 3 px from the press moves the selected layers onto the
// row under the pointer; keys a group's layer order instead at frames after 0.
class LayerView : public RV_View {
public:
    static constexpr int kRenameCode = 5005;
    static constexpr int kMaxSwitchItems = 200;

    explicit LayerView(RV_ScrollingView* scroller);
    ~LayerView() override;

    void SetDoc(QuroDoc* doc);
    QuroDoc* Doc() const { return fDoc; }

    // Draws the whole list; scrolls so that show's row is visible when given.
    void DrawMe(QuroLayer* show);
    // DrawMe and a refresh of the scrolling view.
    void Draw(QuroLayer* show);
    void InitBackground() override;
    // One row at the pen (left, row top) and, for an expanded group, its children; the pen's y
    // advances by R per row.
    void DrawLayer(RV_Graphics* g, QuroLayer* layer, RV_Point& pen);
    // The shape becomes the content width by R * (rows + 1).
    void UpdateShape();
    // The row rectangle, or (-10, -10, -5, -5) when the layer has no row.
    RV_Rect LayerRect(QuroLayer* layer);
    // The layer whose row holds the point's y (above the top: the top row), or null below the last
    // row; rowTopLeft gets the row's indented top-left (of the last row when nothing is picked).
    QuroLayer* PickLayer(RV_Point where, RV_Point* rowTopLeft);
    // Opens the inline name editor on the layer's row.
    void EditLayerName(QuroLayer* layer);

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;

    int RowHeight() const { return fR; }
    int IndentStep() const { return fI; }
    int Margin() const { return fG; }
    int RowCount() const { return fRows; }
    int ContentWidth() const { return fContentWidth; }
    RV_Menu* OptionsMenu() const { return fMenu; }
    LayerPopup* Popup() const { return fPopup; }
    class RV_TextControl* NameField() const { return fNameField; }
    QuroLayer* EditedLayer() const { return fEditLayer; }
    bool DragArmed() const { return fDragArmed; }
    bool DragMoved() const { return fDragMoved; }
    // The children of a group in row order (top row first): drawing order when the group's
    // animated layer ordering is in effect, else by index, both from the top down.
    static QuroLayer* RowChild(GroupLayer* group, int k);

private:
    // Walks the rows in order; visit(layer, depth, row) returns true to stop. True when stopped.
    template <class Visit>
    bool WalkRows(Visit&& visit);
    template <class Visit>
    bool WalkGroup(GroupLayer* group, int depth, int& row, Visit& visit);
    // The siblings of a layer: its parent's children or the document's top-level layers.
    int CountSiblings(QuroLayer* layer) const;
    QuroLayer* Sibling(QuroLayer* layer, int i) const;
    int TypeIconWidth(QuroLayer* layer) const;
    const struct RV_image* TypeIcon(QuroLayer* layer) const;
    int DepthOf(QuroLayer* layer) const;
    void ShowOptionsMenu(QuroLayer* layer, RV_Point where);
    void EndRename();
    void MarkRange(QuroLayer* a, QuroLayer* b);
    // The timeline palette of the main window hears 1006 when it exists.
    void TellTimeline();

    // ---- layerview_drag.cpp ----
    void DrawDropIndicator(RV_Graphics* g);
    void InsertionLine(RV_Graphics* g, int y);
    void Highlight(RV_Graphics* g, RV_Rect r);
    void Drop();
    // Keys the layer order of group at the current frame so that moved lands above or below target.
    void KeyOrder(GroupLayer* group, QuroLayer* moved, QuroLayer* target, bool upper);

    QuroDoc* fDoc;                // borrows; may be null
    RV_ScrollingView* fScroller;  // borrows
    int fR;
    int fI;
    int fG;
    int fRows;
    int fContentWidth;
    RV_Menu* fMenu;                    // owns
    LayerPopup* fPopup;                // owns; made on first use
    QuroLayer* fEditLayer;             // borrows: the layer being renamed, or null
    class RV_TextControl* fNameField;  // owns; a child only while renaming
    bool fDragArmed;
    bool fDragMoved;
    RV_Point fDragPoint;
    QuroLayer* fDragLayer;  // borrows: the pressed layer
    bool fDoubleClickPending;
    QuroLayer* fLastClicked;  // borrows: the selected layer before the last press
    RV_Stopwatch fClickWatch;
    const RV_image* fVisibleIcon;  // borrows: application resources
    const RV_image* fExpanded;
    const RV_image* fUnexpanded;
};
