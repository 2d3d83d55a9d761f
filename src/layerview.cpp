/*
 * Shows the document's layer tree as rows, topmost layer first, and turns clicks on them into
 * selection, visibility, expansion, menu, drag and rename actions. WalkRows and DrawLayer go
 * through the tree in the same order, so a row number found by one fits the picture made by the
 * other. Drawing also measures: DrawMe counts the rows and the widest name, and UpdateShape
 * resizes the view from these. The column positions worked out in DrawLayer are repeated in
 * OnMouseDown and in EditLayerName, so a change of the row layout has to be made in all three.
 */
#include "src/layerview.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_tooltip.h"
#include "src/layerpopup.h"
#include "src/layerwnd.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cstring>

namespace {

// Null when there is no application object; the drawing and hit tests then count the missing icon
// as 0 pixels wide.
const RV_image* Icon(const char* name)
{
    return RV_App::gApp ? RV_App::gApp->ResourceImage(name) : nullptr;
}

int LineHeight()
{
    RV_Font* font = RV_App::gRegularFont;
    return font ? font->LineToLineHeight() : 14;
}

// Weighted mean of two colours, with the divisor being the sum of the weights. Weights 1 and 2
// over 3 turn channel values 90 and 30 into (90 + 60) / 3 = 50.
rgb_color Mix(rgb_color a, rgb_color b, float wa, float wb, float divisor)
{
    return (RV_ColorVector(a) * wa + RV_ColorVector(b) * wb) / divisor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and document
// ---------------------------------------------------------------------------------------------

LayerView::LayerView(RV_ScrollingView* scroller)
    : RV_View(0),
      fDoc(nullptr),
      fScroller(scroller),
      fRows(0),
      fContentWidth(32),
      fPopup(nullptr),
      fEditLayer(nullptr),
      fDragArmed(false),
      fDragMoved(false),
      fDragLayer(nullptr),
      fDoubleClickPending(false),
      fLastClicked(nullptr)
{
    fVisibleIcon = Icon("visible_icon");
    fExpanded = Icon("expanded");
    fUnexpanded = Icon("unexpanded");
    const int h = LineHeight();
    // The row height, indent and gap all follow from the font. A line height of 14 gives fR = 21,
    // fI = 10 + 5 = 15 and fG = 5; the integer divisions round down.
    fR = h + h / 2;
    fI = fR / 2 + fR / 4;
    fG = fR / 4;
    SetShape(32, 32);
    fNameField = new RV_TextControl(64, "", kRenameCode, FIELD_TEXT, 3);
    // The same code is sent whether or not the text was changed, so HandleMessage closes the field
    // in both cases.
    fNameField->SetUnchangedMessage(kRenameCode);
    fMenu = new RV_Menu("Layer Options");
    fMenu->SetHandler(this);
}

LayerView::~LayerView()
{
    // The field is a child of this view just while a rename is open. It is taken out of the tree
    // before its deletion, so that the base class isn't left with a pointer to it.
    if (fNameField->Parent())
        RemoveChild(fNameField);
    delete fNameField;
    delete fMenu;
    delete fPopup;
}

void LayerView::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    // Layers of the old document may no longer exist, so the drag, the last click and an open
    // rename are dropped before anything is drawn. EndRename discards the typed name instead of
    // storing it.
    fDragArmed = false;
    fDragLayer = nullptr;
    fLastClicked = nullptr;
    if (fEditLayer)
        EndRename();
    // DrawMe measures rows just when there is a document, so the empty size has to be set by hand
    // here.
    if (!fDoc) {
        fRows = 0;
        fContentWidth = 32;
        UpdateShape();
    }
    Draw(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Row order
// ---------------------------------------------------------------------------------------------

QuroLayer* LayerView::RowChild(GroupLayer* group, int k)
{
    // Row k counts from the top while storage counts from the bottom: with 3 children, k = 0 gives
    // index 2. A group that orders its layers by depth is reversed in the same way through
    // LayerByDepth.
    const int n = group->CountLayers();
    if (k < 0 || k >= n)
        return nullptr;
    return group->IsLayerOrdered() ? group->LayerByDepth(n - 1 - k) : group->Layer(n - 1 - k);
}

// Visits the children of an expanded group, each before its own children. The row counter is
// passed by reference, so numbering goes on through nested groups: a group on row 2 with two plain
// children gives them rows 3 and 4, and the next sibling gets row 5. A null child uses up no row.
// When visit returns true, the true is handed up through all levels and ends the whole walk.
template <class Visit>
bool LayerView::WalkGroup(GroupLayer* group, int depth, int& row, Visit& visit)
{
    for (int k = 0; k < group->CountLayers(); ++k) {
        QuroLayer* child = RowChild(group, k);
        if (!child)
            continue;
        if (visit(child, depth, row++))
            return true;
        if (child->IsGroupType() && static_cast<GroupLayer*>(child)->IsExpanded() &&
            WalkGroup(static_cast<GroupLayer*>(child), depth + 1, row, visit))
            return true;
    }
    return false;
}

template <class Visit>
bool LayerView::WalkRows(Visit&& visit)
{
    if (!fDoc)
        return false;
    int row = 0;
    for (int i = fDoc->CountLayers() - 1; i >= 0; --i) {
        QuroLayer* layer = fDoc->Layer(i);
        if (!layer)
            continue;
        if (visit(layer, 0, row++))
            return true;
        if (layer->IsGroupType() && static_cast<GroupLayer*>(layer)->IsExpanded() &&
            WalkGroup(static_cast<GroupLayer*>(layer), 1, row, visit))
            return true;
    }
    return false;
}

int LayerView::DepthOf(QuroLayer* layer) const
{
    // Counts the ancestors: 0 for a top-level layer, 2 for one inside a group within a group. A
    // null layer also gives 0.
    int d = 0;
    for (QuroLayer* p = layer ? layer->Parent() : nullptr; p; p = p->Parent())
        ++d;
    return d;
}

int LayerView::CountSiblings(QuroLayer* layer) const
{
    // The count includes the layer itself. Indices for Sibling run in storage order, not in row
    // order, so they suit loops over all siblings but not row arithmetic.
    if (auto* parent = static_cast<GroupLayer*>(layer->Parent()))
        return parent->CountLayers();
    return fDoc ? fDoc->CountLayers() : 0;
}

QuroLayer* LayerView::Sibling(QuroLayer* layer, int i) const
{
    if (auto* parent = static_cast<GroupLayer*>(layer->Parent()))
        return parent->Layer(i);
    return fDoc ? fDoc->Layer(i) : nullptr;
}

RV_Rect LayerView::LayerRect(QuroLayer* layer)
{
    // This off-screen rectangle is the answer for a layer without a row, such as one in a
    // collapsed group; callers recognise it by its negative left edge. With fR = 21, row 3 covers
    // y from 63 to 83.
    RV_Rect found(-10, -10, -5, -5);
    const int right = Bounds().right;
    WalkRows([&](QuroLayer* l, int, int row) {
        if (l != layer)
            return false;
        found = RV_Rect(0, row * fR, right, row * fR + fR - 1);
        return true;
    });
    return found;
}

QuroLayer* LayerView::PickLayer(RV_Point where, RV_Point* rowTopLeft)
{
    if (rowTopLeft)
        rowTopLeft->Set(0, 0);
    if (!fDoc || fDoc->CountLayers() == 0)
        return nullptr;
    // A point above the first row counts as the topmost layer, which is the last one in storage. A
    // point below the last row finds nothing.
    if (where.y < 0)
        return fDoc->Layer(fDoc->CountLayers() - 1);
    QuroLayer* picked = nullptr;
    RV_Point last(0, 0);
    WalkRows([&](QuroLayer* l, int depth, int row) {
        // Updated for each row passed, so when no row is hit, rowTopLeft receives the position of
        // the last row.
        last.Set(depth * fI, row * fR);
        if (where.y >= row * fR && where.y < row * fR + fR) {
            picked = l;
            return true;
        }
        return false;
    });
    if (rowTopLeft)
        *rowTopLeft = last;
    return picked;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

const RV_image* LayerView::TypeIcon(QuroLayer* layer) const
{
    switch (layer->LayerType()) {
        case QuroLayer::LT_VECTOR:
            return Icon(static_cast<MeshLayer*>(layer)->f3DMode != 0 ? "mesh_type_converted3d" : "mesh_type");
        case QuroLayer::LT_IMAGE:
            return Icon("image_type");
        case QuroLayer::LT_GROUP:
            return Icon("group_type");
        case QuroLayer::LT_BONE:
            return Icon("bone_type");
        case QuroLayer::LT_SWITCH:
            return Icon("switch_type");
        case QuroLayer::LT_PARTICLE:
            return Icon("particle_type");
        case QuroLayer::LT_NOTE:
            return Icon("note_type");
        case QuroLayer::LT_3D:
            return Icon("mesh3d_type");
        case QuroLayer::LT_AUDIO:
            return Icon("audio_type");
        case QuroLayer::LT_PATCH:
            return Icon("patch_type");
        default:
            return nullptr;
    }
}

// An icon taller than the row less 2 pixels is drawn scaled down to that height.
int LayerView::TypeIconWidth(QuroLayer* layer) const
{
    // Keeps the proportions: with fR = 21 the limit is 19, and an icon 32 wide and 24 high becomes
    // 32 * 19 / 24 = 25 wide. No icon gives 0, and the name moves left accordingly.
    const RV_image* icon = TypeIcon(layer);
    if (!icon || icon->height <= 0)
        return 0;
    const int limit = fR - 2;
    return icon->height > limit ? icon->width * limit / icon->height : icon->width;
}

void LayerView::DrawLayer(RV_Graphics* g, QuroLayer* layer, RV_Point& pen)
{
    const RV_Rect bounds = Bounds();
    const int t = pen.y;
    // The depth is read back from the pen, whose x is a multiple of fI: 30 / 15 = 2. DrawLayer
    // must therefore be entered with the indent of the layer's own level.
    const int d = fI > 0 ? pen.x / fI : 0;
    const RV_Rect row(bounds.left, t, bounds.right, t + fR - 1);
    const bool selected = fDoc && layer == fDoc->SelLayer();
    const int radius = RV_BaseWidget::TinyCornerRadius();

    g->SetSmoothing(true);
    if (selected) {
        g->SetColor(RV_ColorOps::Selection);
        g->FillRoundedRect(row, radius);
    } else if (layer->SecondarySelection()) {
        g->SetColor(Mix(RV_ColorOps::WidgetFill, RV_ColorOps::Selection, 1.0f, 2.0f, 3.0f));
        g->FillRoundedRect(row, radius);
    } else {
        const RV_ColorVector fill(RV_ColorOps::WidgetFill);
        const rgb_color bottom = fill + (RV_ColorVector(RV_ColorOps::WidgetShadow) - fill) * 0.5f;
        g->RoundedGradientFill(row, radius, true, RV_ColorOps::WidgetFill, bottom);
    }
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRoundedRect(row, radius);
    g->SetSmoothing(false);

    const int E = fVisibleIcon ? fVisibleIcon->width : 0;
    const int eyeHeight = fVisibleIcon ? fVisibleIcon->height : 0;
    const int iconTop = t + fR / 2 - eyeHeight / 2;
    // The eye's frame lies one pixel outside the icon on every side. The lines inside it are light
    // at the bottom and right and dark at the top and left, which makes the box look sunken; the
    // dark ones come last and win the shared corners.
    RV_Rect box(fG - 1, iconTop - 1, fG + E, iconTop + eyeHeight);
    g->SetColor(RV_ColorOps::WidgetFill);
    g->FillRect(box);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(box);
    box.InsetBy(1, 1);
    g->SetColor(RV_ColorOps::WidgetHighlight);
    g->HLine(box.left, box.right, box.bottom);
    g->VLine(box.top, box.bottom, box.right);
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->HLine(box.left, box.right, box.top);
    g->VLine(box.top, box.bottom, box.left);
    if (layer->IsVisible() && fVisibleIcon)
        g->BlitAlpha(fVisibleIcon, static_cast<float>(fG), static_cast<float>(iconTop), false);

    const int W = fUnexpanded ? fUnexpanded->width : 0;
    const int triangleLeft = 2 * fG + E + d * fI;
    if (layer->IsGroupType()) {
        const RV_image* mark = static_cast<GroupLayer*>(layer)->IsExpanded() ? fExpanded : fUnexpanded;
        if (mark)
            g->BlitAlpha(mark, static_cast<float>(triangleLeft),
                         static_cast<float>(t + fR / 2 - mark->height / 2), false);
    }

    // The eye above shows the layer's own switch, whereas this asks for its full visibility. A
    // layer can thus have its eye drawn and still get a dimmed icon and a muted name.
    const bool shown = fDoc && layer->IsFullyVisible(fDoc, false, true, -1);
    const int iconLeft = triangleLeft + W + fG;
    const int iconWidth = TypeIconWidth(layer);
    if (const RV_image* icon = TypeIcon(layer)) {
        const int limit = fR - 2;
        if (icon->height > limit) {
            g->StretchBlit(icon, static_cast<float>(iconLeft), static_cast<float>(t + 1),
                           static_cast<float>(iconWidth), static_cast<float>(limit), true);
        } else if (shown) {
            g->BlitAlpha(icon, static_cast<float>(iconLeft),
                         static_cast<float>(t + fR / 2 - icon->height / 2), false);
        } else {
            g->BlitAlphaMod(icon, static_cast<float>(iconLeft),
                            static_cast<float>(t + fR / 2 - icon->height / 2), -192, false);
        }
    }

    const rgb_color muted = Mix(RV_ColorOps::Text, RV_ColorOps::DisabledText, 1.0f, 1.0f, 2.0f);
    RV_Font* font = RV_App::gRegularFont;
    rgb_color colour = RV_ColorOps::Text;
    // The first match decides: selection overrides both states, and render-only comes before
    // edit-only. The check after the chain mutes other names that aren't shown but leaves the
    // selected one readable on its highlight.
    if (selected) {
        font = RV_App::gBoldFont;
        colour = RV_ColorOps::SelectedText;
    } else if (layer->IsRenderOnly()) {
        font = RV_App::gItalicFont;
        colour = muted;
    } else if (layer->IsEditOnly()) {
        colour = muted;
    }
    if (!shown && !selected)
        colour = muted;
    const int nameLeft = iconLeft + iconWidth + fG;
    g->SetFont(font);
    g->SetColor(colour);
    g->DrawString(layer->Name(), RV_Rect(nameLeft, t, bounds.right, t + fR - 1), 0, 4);

    if ((layer->LayerType() == QuroLayer::LT_VECTOR || layer->LayerType() == QuroLayer::LT_IMAGE) &&
        layer->OptimizedForSWF()) {
        g->SetSmoothing(true);
        g->SetColor(192, 0, 0, 255);
        g->FillOval(
            RV_Rect(iconLeft, t + fR / 2 - (fR - 2) / 2, iconLeft + 2, t + fR / 2 - (fR - 2) / 2 + 2));
        g->SetSmoothing(false);
    }

    // The name is measured with the font just chosen, as the bold one of the selected row can be
    // wider. DrawMe resets both totals before the first row and compares them after the last.
    fContentWidth = std::max(fContentWidth, nameLeft + (font ? g->StringWidth(layer->Name()) : 0) + fG);
    ++fRows;

    if (selected && fScroller) {
        // The pop-up arrow is pinned to the right edge of the scroller's visible part, not of the
        // content, so the horizontal scroll value is added to reach view coordinates. It is drawn
        // after the name and covers its end if they meet. OnMouseDown tests about the same strip.
        RV_Rect r = fScroller->ScrollingBounds();
        r.OffsetBy(fScroller->GetHScroll() ? fScroller->GetHScroll()->Value() : 0, 0);
        r.top = row.top;
        r.bottom = row.bottom;
        r.InsetBy(radius, 2);
        r.left = r.right - r.Height() / 2 - 1;
        g->SetColor(RV_ColorOps::Selection);
        g->FillRect(r);
        const float cx = r.right - r.Width() / 2.0f;
        const float cy = r.top + r.Height() / 2.0f;
        const float s = r.Height() / 7.0f;
        g->SetSmoothing(true);
        g->SetColor(RV_ColorOps::SelectedText);
        RV_Vector2 a(cx - s, cy - s), b(cx, cy + s), c(cx + s, cy - s);
        g->BeginShape();
        g->AddLine(a, b);
        g->AddLine(b, c);
        g->AddLine(c, a);
        g->EndShape();
        g->SetSmoothing(false);
    }

    // The pen moves down before the children are drawn, and they share it, so it ends below the
    // last descendant. The indent is undone afterwards for the next sibling.
    pen.y += fR;
    if (layer->IsGroupType() && static_cast<GroupLayer*>(layer)->IsExpanded()) {
        auto* group = static_cast<GroupLayer*>(layer);
        pen.x += fI;
        for (int k = 0; k < group->CountLayers(); ++k) {
            if (QuroLayer* child = RowChild(group, k))
                DrawLayer(g, child, pen);
        }
        pen.x -= fI;
    }
}

void LayerView::DrawMe(QuroLayer* show)
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    g->Clear(RV_ColorOps::WindowBackground);
    const int oldRows = fRows;
    const int oldWidth = fContentWidth;
    if (fDoc) {
        fRows = 0;
        // A lower bound for the width; the rows drawn next can only raise it. The old totals were
        // saved first to show whether the view has to be resized.
        fContentWidth = 4 * fR;
        RV_Point pen(0, 0);
        for (int i = fDoc->CountLayers() - 1; i >= 0; --i) {
            if (QuroLayer* layer = fDoc->Layer(i))
                DrawLayer(g, layer, pen);
        }
        if (fDragArmed)
            DrawDropIndicator(g);
    }
    // Ends this drawing before UpdateShape, which may change the view's size and start DrawMe
    // again.
    g->EndDraw();
    if (fScroller)
        fContentWidth = std::max(fContentWidth, fScroller->ScrollingBounds().Width());
    if (fRows != oldRows || fContentWidth != oldWidth)
        UpdateShape();
    // Done after the resize, so that the scroll range already covers the row. The row is shifted
    // by the scroll value and compared with the visible area: a row that is even partly in sight
    // causes no scrolling, and a layer without a row fails the test on r.left.
    if (show && fScroller) {
        RV_Rect r = LayerRect(show);
        RV_ScrollBar* v = fScroller->GetVScroll();
        const int scroll = v ? v->Value() : 0;
        RV_Rect moved = r;
        moved.OffsetBy(0, -scroll);
        if (r.left >= 0 && v && !moved.Intersects(fScroller->ScrollingBounds())) {
            v->SetValue(r.top);
            fScroller->UpdateScrollbars();
            fScroller->SendMessage(RV_ScrollingView::kVerticalCode);
        }
    }
}

void LayerView::Draw(QuroLayer* show)
{
    DrawMe(show);
    if (fScroller)
        fScroller->Refresh();
    else
        Refresh();
}

void LayerView::InitBackground()
{
    DrawMe(nullptr);
    RV_View::InitBackground();
}

void LayerView::UpdateShape()
{
    const RV_Point old = Shape();
    const int width = fContentWidth;
    // Leaves one empty row below the last: 5 rows of 21 pixels give 126. PickLayer returns null
    // for that space.
    const int height = fR * (fRows + 1);
    SetShape(width, height);
    // A larger view has parts that the last drawing didn't reach, so it is drawn again. The repeat
    // finds the same row count and width and so doesn't lead back here.
    if (old.x < width || old.y < height)
        DrawMe(nullptr);
    if (fScroller)
        fScroller->UpdateScrollbars();
}

// ---------------------------------------------------------------------------------------------
// Clicks
// ---------------------------------------------------------------------------------------------

void LayerView::TellTimeline()
{
    if (QuroWnd* wnd = LayerWnd::MainWindowOf(this)) {
        if (RV_DockingView* timeline = wnd->TimelineWindow())
            timeline->SendMessage(kRedrawPalettesMsg);
    }
}

void LayerView::MarkRange(QuroLayer* a, QuroLayer* b)
{
    // Marks the rows between two layers, whichever is higher. With fR = 21 and rows 1 and 4, y
    // runs from 21 + 21 + 10 = 52 to 93 and touches rows 2, 3 and 4; for neighbouring rows the
    // loop is empty. The caller marks both ends itself. Layers inside collapsed groups have no row
    // and stay unmarked, and if either end has no row, nothing is marked.
    RV_Rect ra = LayerRect(a);
    RV_Rect rb = LayerRect(b);
    if (ra.left < 0 || rb.left < 0)
        return;
    if (rb.top < ra.top)
        std::swap(ra, rb);
    for (int y = ra.top + fR + fR / 2; y < rb.bottom - fR / 2; ++y) {
        if (QuroLayer* l = PickLayer(RV_Point(ra.left + 4, y), nullptr))
            l->SetSecondarySelection(true);
    }
}

void LayerView::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message*)
{
    if (!fDoc)
        return;
    // Holds the selection from before this press. The double-click test below compares the pressed
    // layer with it, so the layer must have been selected already when the second press arrives.
    fLastClicked = fDoc->SelLayer();
    QuroLayer* L = PickLayer(where, nullptr);
    fDoubleClickPending = false;
    if (!L)
        return;
    const int count = CountSiblings(L);
    const int E = fVisibleIcon ? fVisibleIcon->width : 0;
    const int W = fUnexpanded ? fUnexpanded->width : 0;
    const int d = DepthOf(L);

    // The eye column. It returns early, so switching visibility neither selects the layer nor arms
    // a drag.
    if (where.x > fG && where.x < fG + E) {
        if (!(modifiers & 4)) {
            L->SetVisible(!L->IsVisible());
        } else if (L->IsVisible()) {
            // With modifier bit 4, a visible layer is shown alone or all its siblings come back.
            // The count includes L: with 3 visible the others are hidden, and with 1 visible, L
            // itself, all are shown. L ends up visible either way.
            int visible = 0;
            for (int i = 0; i < count; ++i) {
                if (QuroLayer* s = Sibling(L, i); s && s->IsVisible())
                    ++visible;
            }
            for (int i = 0; i < count; ++i) {
                if (QuroLayer* s = Sibling(L, i))
                    s->SetVisible(visible < 2);
            }
            L->SetVisible(true);
        } else {
            L->SetVisible(true);
        }
        SendMessage(kRedrawPalettesMsg);
        SendMessage(kRedrawViewsMsg);
        TellTimeline();
        return;
    }

    int visibleRight = Bounds().right;
    if (fScroller) {
        const RV_Rect visible = fScroller->ScrollingBounds();
        visibleRight = visible.right + (fScroller->GetHScroll() ? fScroller->GetHScroll()->Value() : 0);
    }
    // The strip at the right edge of the visible part opens the pop-up, but just on the row that
    // is selected already. With fR = 21 it is 15 pixels wide; on other rows the same spot selects
    // the layer.
    if (where.x > visibleRight - 3 * fR / 4 && L == fDoc->SelLayer()) {
        if (!fPopup)
            fPopup = new LayerPopup();
        // Set at each opening, because the pop-up is created once and kept while the view's
        // document can change.
        fPopup->SetDoc(fDoc);
        if (RV_Wnd* wnd = Window()) {
            RV_Point at = where;
            ViewToWnd(at);
            fPopup->DoPopup(wnd, at, false);
        }
    } else {
        if (modifiers & 2) {
            // A marked layer is unmarked and the press ends there. Otherwise the current selection
            // is marked as well, so it stays in the set when L becomes the selected layer further
            // down.
            if (L->SecondarySelection()) {
                L->SetSecondarySelection(false);
                Draw(nullptr);
                return;
            }
            L->SetSecondarySelection(true);
            if (QuroLayer* sel = fDoc->SelLayer())
                sel->SetSecondarySelection(true);
        } else if (modifiers & 1) {
            // The range runs from the selected layer to L. The selection isn't moved to L in this
            // mode, so the next range click starts from the same layer and replaces this range.
            fDoc->ClearSecondarySelection();
            QuroLayer* sel = fDoc->SelLayer();
            if (sel) {
                sel->SetSecondarySelection(true);
                L->SetSecondarySelection(true);
                MarkRange(sel, L);
            } else {
                L->SetSecondarySelection(true);
            }
        } else if (!L->SecondarySelection()) {
            // Skipped when L is part of the marked set, so that the whole set survives the press
            // and can be dragged. If no drag follows, OnMouseUp clears it.
            fDoc->ClearSecondarySelection();
        }
        if (L != fDoc->SelLayer()) {
            // If exactly one sibling is visible, that state moves along with the selection: with A
            // alone visible among A, B and C, a click on B hides all three and then shows B. With
            // two or more visible, the others stay as they are.
            int visible = 0;
            for (int i = 0; i < count; ++i) {
                if (QuroLayer* s = Sibling(L, i); s && s->IsVisible())
                    ++visible;
            }
            if (visible == 1) {
                for (int i = 0; i < count; ++i) {
                    if (QuroLayer* s = Sibling(L, i))
                        s->SetVisible(false);
                }
            }
            SendMessage(kFocusEditViewMsg);
            L->SetVisible(true);
            if (!(modifiers & 1))
                fDoc->SetSelLayer(L);
            Draw(nullptr);
            SendMessage(kSelectedLayerChangedMsg);
        }
        // The zone is the triangle plus one gap on each side. With fG = 5, E = 16, W = 10, fI = 15
        // and depth 1 the triangle starts at 41 and the zone takes x from 37 to 55. The return
        // keeps the click from arming a drag.
        if (L->IsGroupType() && where.x > E + fG + d * fI && where.x < E + 3 * fG + d * fI + W) {
            auto* group = static_cast<GroupLayer*>(L);
            group->Expand(!group->IsExpanded());
            SendMessage(kSelectedLayerChangedMsg);
            SendMessage(kRedrawPalettesMsg);
            return;
        }
    }

    // Comes after the selection step, so the menu opens for a row that was just selected.
    if (button == 2) {
        ShowOptionsMenu(L, where);
        return;
    }
    // A second press on the same layer within half a second waits for its release before it opens
    // the layer's settings, and it can't start a drag.
    if (L == fLastClicked && fClickWatch.IsRunning() && fClickWatch.ElapsedTime() < 0.5f) {
        fDoubleClickPending = true;
        fDragArmed = false;
        fDragLayer = nullptr;
        return;
    }
    fClickWatch.Start();
    // Each ordinary press arms a drag; until fDragMoved is set, the release still counts as a
    // click.
    fDragArmed = true;
    fDragMoved = false;
    fDragPoint = where;
    fDragLayer = L;
}

void LayerView::ShowOptionsMenu(QuroLayer* L, RV_Point where)
{
    fMenu->RemoveAllItems();
    switch (L->LayerType()) {
        case QuroLayer::LT_SWITCH: {
            auto* sw = static_cast<SwitchLayer*>(L);
            const int n = std::min(sw->CountLayers(), kMaxSwitchItems);
            for (int i = 0; i < n; ++i) {
                // The message number carries the child's index in the switch layer, not its place
                // in the menu: if child 1 is null, child 2 still sends kFirstSwitchChildMsg + 2.
                // The cap on n limits how many numbers are used.
                if (QuroLayer* child = sw->Layer(i))
                    fMenu->AddItem(child->Name(), ' ', kFirstSwitchChildMsg + i, 0);
            }
            if (fDoc) {
                // The current value is matched with an item by its text, which works because the
                // items are the children's names.
                const char* value = sw->GetValue(fDoc->CurFrame());
                if (value && *value)
                    fMenu->SetChecked(value, true);
            }
            break;
        }
        case QuroLayer::LT_PARTICLE: {
            auto* particles = static_cast<ParticleLayer*>(L);
            // The label offers the opposite of the state at the layer's current frame.
            const bool on = particles->RunningTrack()->GetValue(particles->CurFrame());
            fMenu->AddItem(on ? QuroAppString("/Windows/Layers/ParticlesOff=Turn Particles Off")
                              : QuroAppString("/Windows/Layers/ParticlesOn=Turn Particles On"),
                           ' ', kToggleParticlesMsg, 0);
            break;
        }
        case QuroLayer::LT_GROUP:
            fMenu->AddItem(QuroAppString("/Windows/Layers/ConvertToBone=Convert To Bone"), ' ',
                           kToBoneLayerMsg, 0);
            fMenu->AddItem(QuroAppString("/Windows/Layers/ConvertToSwitch=Convert To Switch"), ' ',
                           kToSwitchLayerMsg, 0);
            break;
        case QuroLayer::LT_BONE:
            fMenu->AddItem(QuroAppString("/Windows/Layers/ConvertToSwitch=Convert To Switch"), ' ',
                           kToSwitchLayerMsg, 0);
            break;
        default:
            break;
    }
    // Layer types without a case above leave the menu empty, and no menu opens for them.
    if (fMenu->CountItems() == 0)
        return;
    if (RV_Wnd* wnd = Window()) {
        RV_Point at = where;
        ViewToWnd(at);
        fMenu->Go(wnd, at);
    }
}

void LayerView::OnMouseUp(RV_Point where, unsigned int, unsigned int modifiers, RV_Message*)
{
    // The moved drag is tested first, as it is armed too. The release point replaces the last drag
    // point, so the drop happens where the button was let go.
    if (fDragArmed && fDragMoved) {
        fDragPoint = where;
        Drop();
        return;
    }
    if (fDragArmed) {
        // The watch rests while the click is handled, so a slow redraw doesn't use up the half
        // second allowed for a double click.
        fClickWatch.Pause();
        // Toggle and range clicks, bits 2 and 1, keep the set they have just built.
        if (fDoc && !(modifiers & 3))
            fDoc->ClearSecondarySelection();
        fDragArmed = false;
        fDragLayer = nullptr;
        SendMessage(kRedrawPalettesMsg);
        fClickWatch.Resume();
        return;
    }
    if (fDoubleClickPending) {
        fDoubleClickPending = false;
        if (fDoc)
            SendMessage(kLayerInfoMsg);
    }
}

// ---------------------------------------------------------------------------------------------
// Inline renaming
// ---------------------------------------------------------------------------------------------

void LayerView::EditLayerName(QuroLayer* layer)
{
    if (!layer)
        return;
    // Tooltips stay off until EndRename turns them on again, so each way out of a rename has to go
    // through it.
    RV_ToolTip::DisableAllTooltips(true);
    fEditLayer = layer;
    const int E = fVisibleIcon ? fVisibleIcon->width : 0;
    const int W = fUnexpanded ? fUnexpanded->width : 0;
    RV_Rect r = LayerRect(layer);
    // The name's left edge as in DrawLayer, with 16 standing in for the icon width. With fG = 5, E
    // = 16, W = 10, fI = 15 and depth 1 this is 20 + 16 + 10 + 15 + 16 = 77.
    r.left = 4 * fG + E + W + DepthOf(layer) * fI + 16;
    r.right -= 16;
    // The field may still be open on another row; it is taken out first so that it isn't added
    // twice.
    if (fNameField->Parent())
        RemoveChild(fNameField);
    fNameField->SetLocation(r.left, r.top);
    fNameField->SetShape(std::max(r.Width(), 16), fNameField->Shape().y);
    fNameField->SetValue(layer->Name());
    AddChild(fNameField);
    Draw(nullptr);
    fNameField->SelectAll();
    fNameField->Focus(true);
}

void LayerView::EndRename()
{
    // With this pointer cleared, a rename message that arrives later changes no name. Storing the
    // text is left to HandleMessage, which does it before calling here.
    fEditLayer = nullptr;
    if (fNameField->Parent())
        RemoveChild(fNameField);
    RV_ToolTip::DisableAllTooltips(false);
}

void LayerView::HandleMessage(RV_Message* message)
{
    if (message->what == kRenameCode) {
        // The layer may have been removed while the field was open, so the document is asked
        // whether the pointer is still valid before it is used. The field closes in any case.
        if (fDoc && fEditLayer && fDoc->IsLayerValid(fEditLayer)) {
            fEditLayer->SetName(fNameField->Value());
            fDoc->SetDirty();
        }
        EndRename();
        Draw(nullptr);
        return;
    }
    RV_View::HandleMessage(message);
}
