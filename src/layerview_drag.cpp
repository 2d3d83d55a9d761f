// LayerView's row dragging: tracking past a 3-pixel threshold, the drop indicator, and the drop
// that moves the selected layers (or keys a group's layer order at frames after 0).
#include "src/layerview.h"

#include "lib_quro/animstring.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/quro_messagecodes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The cast is unchecked and relies on a layer's parent being a group. Null comes back for a null
// layer and for a top-level one, which Drop reads as "use the document's own list".
GroupLayer* LayerviewDragParentGroup(QuroLayer* layer)
{
    return layer ? static_cast<GroupLayer*>(layer->Parent()) : nullptr;
}

// The walk starts at the parent, so a layer does not count as its own ancestor; Drop tests T == M
// separately.
bool IsAncestor(QuroLayer* ancestor, QuroLayer* layer)
{
    for (QuroLayer* p = layer ? layer->Parent() : nullptr; p; p = p->Parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

bool IsExpandedGroup(QuroLayer* layer)
{
    return layer && layer->IsGroupType() && static_cast<GroupLayer*>(layer)->IsExpanded();
}

// A particle group runs its simulation again from frame 0 after its children changed.
void ResetParticles(GroupLayer* group, int frame)
{
    if (!group || group->LayerType() != QuroLayer::LT_PARTICLE)
        return;
    group->SetCurFrame(0);
    // At frame 0 the call above has already done the work; at a later frame this second step
    // brings the group back to where the document stands.
    if (frame != 0)
        group->SetCurFrame(frame);
}

}  // namespace

void LayerView::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    if (!fDragArmed)
        return;
    // The distance is measured from the press only until the threshold is passed: with a press at
    // x = 100, x = 103 is still a click and 104 starts the drag. After that fDragPoint follows the
    // pointer and fDragMoved stays set, so returning to the press point does not turn the drag
    // back into a click.
    if (std::abs(where.x - fDragPoint.x) > 3 || std::abs(where.y - fDragPoint.y) > 3)
        fDragMoved = true;
    if (!fDragMoved)
        return;
    fDragPoint = where;
    Draw(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drop indicator
// ---------------------------------------------------------------------------------------------

void LayerView::InsertionLine(RV_Graphics* g, int y)
{
    const RV_Rect b = Bounds();
    g->SetColor(RV_ColorOps::Red);
    g->HLine(b.left, b.right, y);
    g->HLine(b.left, b.right, y - 1);
    // Small wedges at both ends, narrowing inward around the two-pixel line. For y = 40 the
    // columns span 36..43, 37..42 and 38..41.
    for (int i = 0; i < 3; ++i) {
        g->VLine(y - 4 + i, y + 3 - i, b.left + i);
        g->VLine(y - 4 + i, y + 3 - i, b.right - i);
    }
}

// Clipping also disposes of LayerRect's answer for a layer without a row: its right edge of -5
// ends up left of bounds that start at 0, and nothing is filled.
void LayerView::Highlight(RV_Graphics* g, RV_Rect r)
{
    const RV_Rect b = Bounds();
    r.left = std::max(r.left, b.left);
    r.right = std::min(r.right, b.right);
    r.top = std::max(r.top, b.top);
    r.bottom = std::min(r.bottom, b.bottom);
    if (r.left > r.right || r.top > r.bottom)
        return;
    g->SetColor(RV_ColorOps::RgbColor(255, 0, 0, 64));
    g->FillRect(r);
}

// Shows what Drop would do at the same pointer position, so the row picking and the half-row test
// here must stay the same as there.
void LayerView::DrawDropIndicator(RV_Graphics* g)
{
    if (!fDragMoved)
        return;
    RV_Point top;
    QuroLayer* T = PickLayer(fDragPoint, &top);
    const int y0 = top.y;
    if (!T) {
        // With no row under the pointer, top is that of the last row, so the line goes along the
        // bottom of the list.
        InsertionLine(g, y0 + fR);
        return;
    }
    if (T == fDragLayer)
        return;
    // With fR = 24 and a row top of 48, y = 48..60 counts as the upper half and 61..71 as the
    // lower.
    const bool upper = fDragPoint.y < y0 + fR / 2 + 1;
    GroupLayer* Q = LayerviewDragParentGroup(T);
    if (upper) {
        if (Q && Q != fDragLayer && Q->IsExpanded())
            Highlight(g, LayerRect(Q));
        InsertionLine(g, y0);
        return;
    }
    // The lower half of an expanded group means "into this group", so its own row is lit; beside a
    // plain layer the lit row is the parent that will receive the drop.
    if (IsExpandedGroup(T))
        Highlight(g, RV_Rect(Bounds().left, y0, Bounds().right, y0 + fR));
    else if (!T->IsGroupType() && Q && Q != fDragLayer && Q->IsExpanded())
        Highlight(g, LayerRect(Q));
    InsertionLine(g, y0 + fR);
}

// ---------------------------------------------------------------------------------------------
// Drop
// ---------------------------------------------------------------------------------------------

void LayerView::KeyOrder(GroupLayer* Q, QuroLayer* M, QuroLayer* T, bool upper)
{
    const int frame = fDoc->CurFrame();
    std::string text;
    // The order is stored as text: child IDs separated by bars, from the bottom of the drawing
    // order to the top.
    const auto id = [Q](QuroLayer* l) { return std::to_string(Q->LayerID(l)); };
    // Dropping on the group's own row puts the moved layer last in the text, on top of its
    // siblings.
    if (T == Q) {
        for (int i = 0; i < Q->CountLayers(); ++i) {
            QuroLayer* K = Q->LayerByDepth(i);
            if (K && K != M)
                text += id(K) + "|";
        }
        text += id(M);
    } else {
        for (int i = 0; i < Q->CountLayers(); ++i) {
            QuroLayer* K = Q->LayerByDepth(i);
            if (!K || K == M)
                continue;
            // With children 3|7|9, moving 3 onto the upper half of 7 gives 7|3|9| and moving 9
            // onto its lower half gives 3|9|7|.
            if (K == T)
                text += upper ? id(T) + "|" + id(M) + "|" : id(M) + "|" + id(T) + "|";
            else
                text += id(K) + "|";
        }
    }
    Q->GetLayerOrdering()->SetValue(frame, text.c_str());
    Q->SetCurFrame(frame);
    Q->FullDepthSort(nullptr);
}

void LayerView::Drop()
{
    QuroDoc* doc = fDoc;
    if (doc) {
        RV_Point top;
        QuroLayer* T = PickLayer(fDragPoint, &top);
        const int y0 = top.y;
        // Kept apart from T because T is replaced below the last row. There the bottom top-level
        // layer becomes the target with upper false, and picked stops the drop from going inside
        // it when it is an expanded group.
        bool picked = T != nullptr;
        bool upper = picked && fDragPoint.y < y0 + fR / 2 + 1;
        if (!picked)
            T = doc->CountLayers() > 0 ? doc->Layer(0) : nullptr;
        const int n = doc->CountSelectedLayers();
        // The layers to move, fixed before the first one moves.
        std::vector<QuroLayer*> order;
        // Each layer is inserted next to T, so the sequence depends on the side. For a selection
        // A, B, C the upper side inserts C, B, A and the lower side A, B, C; both leave A, B, C in
        // ascending index order.
        for (int k = 0; k < n; ++k)
            order.push_back(doc->GetSelectedLayer(upper ? n - 1 - k : k));
        const int frame = doc->CurFrame();
        bool ok = true;
        for (QuroLayer* M : order) {
            // A group cannot move beside or into its own descendant: taking the group out would
            // take the target out with it.
            if (!T || T == M || IsAncestor(M, T))
                ok = false;
            if (T && T->SecondarySelection())
                ok = false;
            if (!ok || !M)
                continue;
            GroupLayer* Q = LayerviewDragParentGroup(M);
            // At frames after 0 an ordered group keeps its tree and gets an order key instead; at
            // frame 0 the layer really moves.
            if (Q && Q->IsLayerOrdered() && frame > 0) {
                KeyOrder(Q, M, T, upper);
            } else {
                if (Q) {
                    Q->RemoveLayer(M, false);
                    ResetParticles(Q, frame);
                } else {
                    doc->RemoveLayer(M, false);
                }
                if (T->IsGroupType() && picked && static_cast<GroupLayer*>(T)->IsExpanded() && !upper) {
                    static_cast<GroupLayer*>(T)->AddLayer(M, false);
                } else if (GroupLayer* target = LayerviewDragParentGroup(T)) {
                    target->InsertLayer(M, T, upper, false);
                    ResetParticles(target, frame);
                } else {
                    doc->InsertLayer(M, T, upper, false);
                }
            }
            doc->FullDepthSortAllGroups(nullptr);
            doc->SetDirty();
            SendMessage(kSelectedLayerChangedMsg);
            SendMessage(kRefreshInterfaceMsg);
            doc->PrepUndo(nullptr);
        }
    }
    // Runs without a document too, so that the drag always ends and no pressed layer is
    // remembered.
    fDragArmed = false;
    fDragMoved = false;
    fDragLayer = nullptr;
    SendMessage(kRedrawPalettesMsg);
    SendMessage(kRedrawViewsMsg);
}
