// The main layer's geometry: the viewport area and its views, the docked palette columns, the
// splitters the user drags, the background between the parts and the display quality flags.
#include "src/mainlayer.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/ctrlview.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/statusbar.h"
#include "src/stylewnd.h"

#include <algorithm>

namespace {

// Follow flags of the views, by count and slot.
constexpr unsigned kViewFlags[4][4] = {{15, 0, 0, 0}, {11, 15, 0, 0}, {7, 15, 0, 0}, {3, 7, 11, 15}};

// A rectangle no point of the layer lies in.
const RV_Rect kNowhere(-1000, -1000, -900, -900);

// Rectangles here have inclusive edges, so a frame 0..498 is 499 pixels wide. The frame has to be
// split into a position and a size because the view takes them separately.
void SetFrame(RV_View* view, RV_Rect r)
{
    view->SetLocation(r.left, r.top);
    view->SetShape(r.Width(), r.Height());
}

}  // namespace

// Gives 0 while the bold small font is not loaded. Title strips then shrink to their fixed 3-pixel
// padding, and layout still works.
int MainLayer::PaletteTitleLine()
{
    return RV_App::gBoldSmallFont ? RV_App::gBoldSmallFont->LineToLineHeight() : 0;
}

// ---------------------------------------------------------------------------------------------
// Docked palettes and edges
// ---------------------------------------------------------------------------------------------

QuroWnd* MainLayer::MainWindow() const
{
    // Null when the layer sits in no window or in one of another type. The Docked* getters check
    // for that and report their palette as absent.
    return dynamic_cast<QuroWnd*>(Window());
}

// A palette counts when it is docked in this very layer. One that floats or is docked in another
// layer comes back as null, so the layout code needs just a null test.
RV_DockingView* MainLayer::DockedHere(RV_DockingView* palette) const
{
    return palette && palette->IsDocked() && palette->DockLayer() == this ? palette : nullptr;
}

RV_DockingView* MainLayer::DockedTools() const
{
    QuroWnd* wnd = MainWindow();
    return wnd ? DockedHere(wnd->ToolWindow()) : nullptr;
}

RV_DockingView* MainLayer::DockedLayers() const
{
    QuroWnd* wnd = MainWindow();
    return wnd ? DockedHere(wnd->LayerWindow()) : nullptr;
}

RV_DockingView* MainLayer::DockedTimeline() const
{
    QuroWnd* wnd = MainWindow();
    return wnd ? DockedHere(wnd->TimelineWindow()) : nullptr;
}

RV_DockingView* MainLayer::DockedStyle() const
{
    QuroWnd* wnd = MainWindow();
    return wnd ? DockedHere(wnd->StyleWindow()) : nullptr;
}

// The last pixel row taken by the bars at the top; content begins one row lower. Which bar is
// lowest depends on where the status bar is placed.
int MainLayer::TopEdge() const
{
    return QuroGlobals::TopStatusBar ? fStatusBar->Frame().bottom : fToolOptionsBar->Frame().bottom;
}

int MainLayer::BottomEdge() const
{
    return BottomEdge(Shape().y);
}

int MainLayer::BottomEdge(int layerHeight) const
{
    // With no status bar at the bottom, the edge is the last row of the layer itself.
    if (QuroGlobals::TopStatusBar || !fStatusBar)
        return layerHeight - 1;
    // The status bar follows the bottom edge: its top is where the layer's new height puts it.
    return fStatusBar->Frame().top + (layerHeight - Shape().y);
}

// ---------------------------------------------------------------------------------------------
// Viewports
// ---------------------------------------------------------------------------------------------

RV_Rect MainLayer::ViewportBounds() const
{
    return ViewportArea(Shape());
}

// Only the width comes from layerSize. The other edges are read from the current frames of the
// bars and palettes, so those must be in place before this is called.
RV_Rect MainLayer::ViewportArea(RV_Point layerSize) const
{
    RV_Rect r(0, TopEdge() + 1, layerSize.x - 1, fControlBar->Frame().top - 1);
    if (RV_DockingView* tools = DockedTools())
        r.left = tools->Frame().right + 1;
    // The 6 leaves room for the 5-pixel resize strip: with the column's left edge at 800, the
    // strip covers 795..799 and the viewports end at 794. Layers is asked first, as it shares its
    // column with the style palette.
    if (RV_DockingView* layers = DockedLayers())
        r.right = layers->Frame().left - 6;
    else if (RV_DockingView* style = DockedStyle())
        r.right = style->Frame().left - 6;
    return r;
}

// Replaces all views, so pointers taken from fViews earlier must not be used afterwards. The new
// views receive the document and the current tool, and the first one becomes current and gets the
// focus.
void MainLayer::CreateViewports(int count)
{
    count = std::clamp(count, 1, 4);
    const RV_Rect r = ViewportBounds();
    fViewportCount = count;
    DeleteViews();

    // Last column and row of the left and upper views. The next view starts 6 further on, leaving
    // a 5-pixel gap. For r from 0 to 999, xs is 498: the views cover 0..498 and 504..999, with the
    // gap at 499..503.
    const int xs = r.left + r.Width() / 2 - 2;
    const int ys = r.top + r.Height() / 2 - 2;
    RV_Rect frames[4];
    switch (count) {
        case 1:
            frames[0] = r;
            break;
        case 2:
            frames[0].Set(r.left, r.top, xs, r.bottom);
            frames[1].Set(xs + 6, r.top, r.right, r.bottom);
            break;
        case 3:
            frames[0].Set(r.left, r.top, r.right, ys);
            frames[1].Set(r.left, ys + 6, r.right, r.bottom);
            break;
        default:
            // The order is upper left, upper right, lower left, lower right. PlaceSplit,
            // DragModeAt and InitBackground rely on these indices.
            frames[0].Set(r.left, r.top, xs, ys);
            frames[1].Set(xs + 6, r.top, r.right, ys);
            frames[2].Set(r.left, ys + 6, xs, r.bottom);
            frames[3].Set(xs + 6, ys + 6, r.right, r.bottom);
            break;
    }
    // Count 3 stands for two views stacked one above the other, not for three views, so code that
    // walks fViews must allow for empty slots.
    const int made = count == 3 ? 2 : count;
    for (int i = 0; i < made; ++i) {
        fViews[i] = new QuroView(frames[i], fDoc, kViewFlags[count - 1][i], count > 1);
        fViews[i]->SetCurTool(fCurTool);
        AddChild(fViews[i]);
    }
    fCurView = fViews[0];
    fCurView->Focus(true);
}

// Picks a split that leaves one side 62 pixels. If the range cannot hold two minimum sizes, the
// first side gets them: low..low+61. Otherwise the second side does: for high = 500 the split is
// 434, and after the 5-pixel gap the second view covers 439..500.
int MainLayer::SplitForMinimum(int low, int high)
{
    return high - kMinViewSize < low + kMinViewSize ? low + 62 : high - 66;
}

// Here s is the first pixel of the gap, and r gives the outer edges. Bit 1 of mode moves the
// vertical splitter, bit 2 the horizontal one. One branch runs per call, so with both bits set and
// four views just the columns would move; callers therefore pass one bit at a time.
void MainLayer::PlaceSplit(int mode, int s, RV_Rect r)
{
    // Columns: the left views end before s, the right ones start 5 pixels after it.
    auto column = [&](QuroView* left, QuroView* right) {
        // Starting from the present frames keeps the top and bottom edges, so a column move does
        // not disturb a row split made earlier.
        RV_Rect a = left->Frame();
        RV_Rect b = right->Frame();
        a.left = r.left;
        a.right = s - 1;
        b.left = s + kViewGap;
        b.right = r.right;
        SetFrame(left, a);
        SetFrame(right, b);
    };
    auto row = [&](QuroView* top, QuroView* bottom) {
        RV_Rect a = top->Frame();
        RV_Rect b = bottom->Frame();
        a.top = r.top;
        a.bottom = s - 1;
        b.top = s + kViewGap;
        b.bottom = r.bottom;
        SetFrame(top, a);
        SetFrame(bottom, b);
    };
    if (fViewportCount == 2 && (mode & 1))
        column(fViews[0], fViews[1]);
    else if (fViewportCount == 3 && (mode & 2))
        row(fViews[0], fViews[1]);
    else if (fViewportCount == 4 && (mode & 1)) {
        // Both rows get the same s, which keeps the vertical splitter one straight line through
        // all four views.
        column(fViews[0], fViews[1]);
        column(fViews[2], fViews[3]);
    } else if (fViewportCount == 4 && (mode & 2)) {
        row(fViews[0], fViews[2]);
        row(fViews[1], fViews[3]);
    }
}

void MainLayer::OnResize(RV_Point oldSize, RV_Point newSize)
{
    // The base class goes first, because the code below reads frames of the control bar and the
    // views that must already match the new size.
    RV_Layer::OnResize(oldSize, newSize);
    PlaceControlsUnder(ViewportArea(newSize));
    if (fViewportCount < 2 || !fViews[1])
        return;
    // The checks look at the right or lower view alone. When resizing has squeezed it below the
    // minimum, the splitter is moved back to give it room again.
    const RV_Rect r = ViewportArea(newSize);
    if (fViewportCount == 2 && fViews[1]->Shape().x < kMinViewSize)
        PlaceSplit(1, SplitForMinimum(r.left, r.right), r);
    else if (fViewportCount == 3 && fViews[1]->Shape().y < kMinViewSize)
        PlaceSplit(2, SplitForMinimum(r.top, r.bottom), r);
    else if (fViewportCount == 4) {
        // Width and height are tested separately, since one resize can make both too small. Each
        // test uses the view beyond the splitter concerned: 1 for the columns, 2 for the rows.
        if (fViews[1]->Shape().x < kMinViewSize)
            PlaceSplit(1, SplitForMinimum(r.left, r.right), r);
        if (fViews[2]->Shape().y < kMinViewSize)
            PlaceSplit(2, SplitForMinimum(r.top, r.bottom), r);
    }
}

void MainLayer::RepositionPlaybackControls()
{
    PlaceControlsUnder(ViewportBounds());
}

// Centres the controls under r, then shifts them left if they would come closer than 8 pixels to
// the viewport bar. For r 1000 wide from 0 and controls 200 wide, x is 400; with the bar at 590 it
// becomes 382, so the controls end at 581.
void MainLayer::PlaceControlsUnder(RV_Rect r)
{
    const int width = fPlaybackControls->Shape().x;
    int x = r.left + r.Width() / 2 - width / 2;
    if (fViewportBar && fViewportBar->Frame().left - 8 < x + width)
        x = fViewportBar->Frame().left - width - 8;
    fPlaybackControls->SetLocation(x, fPlaybackControls->Frame().top);
}

// ---------------------------------------------------------------------------------------------
// Docking
// ---------------------------------------------------------------------------------------------

void MainLayer::DockView(RV_DockingView*)
{
    // The argument is ignored: the whole arrangement is computed again from the palettes docked
    // now. Order matters, as each step reads frames set by the ones before it: the style and
    // layers widths, the timeline, the control bar, the layers height, and finally the viewports.
    const int L = PaletteTitleLine();
    const int T = TopEdge();
    const int B = BottomEdge();
    const RV_Rect bounds = Bounds();
    RV_DockingView* tools = DockedTools();
    RV_DockingView* layers = DockedLayers();
    RV_DockingView* timeline = DockedTimeline();
    RV_DockingView* style = DockedStyle();

    // Leaves L + 3 rows for the title strip. With T = 30 and L = 14, the title fills rows 31..47
    // and the palette starts at 48.
    if (tools)
        tools->SetLocation(0, T + L + 4);

    // T2 is the row under which the layers palette is stacked: the top edge, or the bottom of the
    // style palette when that is docked. Wc is the width of the shared column.
    int T2 = T;
    int Wc = 0;
    if (style) {
        // Both palettes in the column must be equally wide. The layers palette sets the width but
        // is first widened to at least gStyleWndW; a style palette on its own gets exactly that
        // width.
        if (layers) {
            if (layers->Shape().x < gStyleWndW)
                layers->SetShape(gStyleWndW, layers->Shape().y);
            style->SetShape(layers->Shape().x, style->Shape().y);
        } else {
            style->SetShape(gStyleWndW, style->Shape().y);
        }
        style->SetLocation(bounds.right - style->Shape().x + 1, T + L + 4);
        T2 = style->Frame().bottom;
        Wc = style->Shape().x;
    }
    // Read after the style step, which may just have widened the layers palette.
    if (layers)
        Wc = layers->Shape().x;

    const int barHeight = fControlBar->Shape().y;
    int barTop = B - barHeight;
    if (timeline) {
        // The height is capped so that the palettes above keep their room. Width is given up for a
        // layers column alone, which stands beside the timeline; a lone style palette stays above
        // it.
        const int height = std::min(timeline->Shape().y, MaxTimelineHeight());
        const int width = bounds.Width() - (layers ? Wc + 5 : 0);
        timeline->SetShape(width, height);
        timeline->SetLocation(0, B - height);
        // Stacks control bar, title strip and timeline without gaps. With the timeline's top at
        // 580, L = 14 and a bar 24 high, the bar covers 539..562 and the title 563..579.
        barTop = timeline->Frame().top - (barHeight + L + 3);
    }
    fControlBar->SetLocation(0, barTop);

    int barWidth = bounds.Width();
    if (layers) {
        // Beside a timeline the column reaches down to the bottom edge; without one it stops at
        // the control bar, which then spans the full width. The lower limit of 1 keeps the height
        // positive when the style palette leaves no space.
        const int top = T2 + L + 4;
        const int bottom = timeline ? B : barTop;
        layers->SetLocation(bounds.right - Wc + 1, top);
        layers->SetShape(Wc, std::max(1, bottom - top));
        if (timeline)
            barWidth = bounds.Width() - Wc - 5;
    }
    fControlBar->SetShape(barWidth, barHeight);

    // A single view is resized in place and survives. Several views are created anew with even
    // splits, so splitter positions and old view pointers do not outlast this call.
    if (fViewportCount == 1 && fViews[0])
        SetFrame(fViews[0], ViewportBounds());
    else if (fViewportCount > 1 && fViews[0])
        CreateViewports(fViewportCount);
    RepositionPlaybackControls();
}

void MainLayer::UndockView(RV_DockingView* view)
{
    // The view must already report itself as undocked, otherwise DockedHere would still count it
    // and it would get its place back.
    DockView(view);
}

// Serves as the smallest left edge of the layers column during a drag. Since the control bar
// starts at x = 0, this width is also an x position.
int MainLayer::ControlsMinWidth() const
{
    return fPlaybackControls->Shape().x + fDisplayQualityButton->Shape().x + fViewportBar->Shape().x +
           fPathsCheckBox->Shape().x + fPathsPicture->Shape().x + 40;
}

int MainLayer::MaxTimelineHeight() const
{
    if (!DockedTimeline())
        return 10000;
    const int L = PaletteTitleLine();
    // What remains after the top bars, the status bar, the control bar and the timeline's own
    // title. For a height of 800, options bar bottom 59, status bar 20, control bar 24 and L = 14,
    // M is 679.
    int M = Shape().y -
            (fToolOptionsBar->Frame().bottom + 1 + fStatusBar->Shape().y + fControlBar->Shape().y + L + 3);
    int F = 0;
    // The style palette counts when no layers palette is docked, because then it stands above the
    // timeline. The taller of it and the tools palette decides: tools 300 high turn 679 into 362,
    // title included.
    RV_DockingView* style = DockedStyle();
    if (style && !DockedLayers())
        F = style->Shape().y;
    RV_DockingView* tools = DockedTools();
    if (tools && tools->Shape().y > F)
        F = tools->Shape().y;
    if (F > 0)
        M -= F + L + 3;
    return M;
}

// The 5-pixel strip just left of the right-hand column, used both for hit testing and for drawing.
// Its lower end follows the column, which extends past the control bar when layers and timeline
// are docked together.
RV_Rect MainLayer::LayerResizeBounds() const
{
    const int top = fToolOptionsBar->Frame().bottom + 1;
    if (RV_DockingView* layers = DockedLayers()) {
        const int x = layers->Frame().left;
        int bottom;
        if (!DockedTimeline())
            bottom = fControlBar->Frame().top - 1;
        else if (QuroGlobals::TopStatusBar)
            bottom = Bounds().bottom;
        else
            bottom = fStatusBar->Frame().top - 1;
        return RV_Rect(x - 5, top, x - 1, bottom);
    }
    if (RV_DockingView* style = DockedStyle()) {
        const int x = style->Frame().left;
        return RV_Rect(x - 5, top, x - 1, fControlBar->Frame().top - 1);
    }
    // With no column, the strip lies where no mouse position can hit it.
    return kNowhere;
}

// ---------------------------------------------------------------------------------------------
// Splitters
// ---------------------------------------------------------------------------------------------

int MainLayer::DragModeAt(RV_Point where) const
{
    // Returns 0 for nothing to drag, 1 for the vertical splitter, 2 for the horizontal one, 3
    // where the two cross, 4 for the timeline's title and 8 for the strip beside the column. The
    // first two are bits that PlaceSplit understands.
    const int L = PaletteTitleLine();
    if (RV_DockingView* timeline = DockedTimeline()) {
        const RV_Rect f = timeline->Frame();
        const RV_Rect title(f.left, f.top - (L + 3), f.right, f.top - 1);
        if (title.Contains(where))
            return 4;
    }
    const RV_Rect strip = LayerResizeBounds();
    if (!strip.IsEmpty() && strip.Contains(where))
        return 8;
    if (fViewportCount < 2 || !fViews[1] || !ViewportBounds().Contains(where))
        return 0;
    const RV_Rect a = fViews[0]->Frame();
    const RV_Rect b = fViews[1]->Frame();
    if (fViewportCount == 2)
        return where.x > a.right && where.x < b.left ? 1 : 0;
    if (fViewportCount == 3)
        return where.y > a.bottom && where.y < b.top ? 2 : 0;
    // The two gaps are tested independently, so a point in the centre of four views sets both bits
    // and drags both splitters.
    int mode = 0;
    if (where.x > a.right && where.x < b.left)
        mode |= 1;
    if (where.y > a.bottom && where.y < fViews[2]->Frame().top)
        mode |= 2;
    return mode;
}

void MainLayer::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    fLastMouse = where;
    // The mode is fixed at the press and kept until release, so a fast drag goes on even when the
    // pointer leaves the splitter. Such a press is not handed to the base class.
    fDragMode = DragModeAt(where);
    if (fDragMode != 0) {
        fDragging = true;
        return;
    }
    RV_Layer::OnMouseDown(where, button, modifiers, message);
    // The base class may have moved the focus to another view. If the focus is now on one of this
    // layer's views, that view becomes current; focus elsewhere leaves fCurView as it was.
    QuroView* focused = nullptr;
    for (QuroView* view : fViews) {
        if (view && view == FocusView())
            focused = view;
    }
    if (focused && focused != fCurView) {
        fCurView = focused;
        RedrawEditViews();
    }
}

void MainLayer::SetDragCursor(RV_Point where)
{
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    RV_Cursor* cursor = nullptr;
    // A strip beside a lone style palette yields mode 8 but no cursor, because dragging it resizes
    // a layers palette and nothing else.
    const int mode = DragModeAt(where);
    if (mode == 4)
        cursor = QuroGlobals::Curs_vresize;
    else if (mode == 8)
        cursor = DockedLayers() ? QuroGlobals::Curs_hresize : nullptr;
    else if (mode == 3)
        cursor = QuroGlobals::Curs_resize;
    else if (mode == 1)
        cursor = QuroGlobals::Curs_hresize;
    else if (mode == 2)
        cursor = QuroGlobals::Curs_vresize;
    if (cursor) {
        wnd->SetCursor(cursor);
        fCursorSet = true;
    } else if (fCursorSet) {
        wnd->SetCursor(nullptr);
        fCursorSet = false;
    }
}

void MainLayer::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    if (!fDragging) {
        SetDragCursor(where);
        RV_Layer::OnMouseMove(where, modifiers, message);
        fLastMouse = where;
        return;
    }
    const RV_Rect bounds = Bounds();
    if (fDragMode == 4) {
        if (RV_DockingView* timeline = DockedTimeline()) {
            // The bottom edge stays put while the top follows the pointer. A timeline at 580..779
            // dragged up by 30 starts at 550 and is 230 high. DockView then applies the height
            // limit and moves everything that depends on it.
            const RV_Rect f = timeline->Frame();
            // 100 pixels below the window's content, which starts under the menu bar.
            const int content = fMenuBar ? fMenuBar->Frame().bottom + 1 : 0;
            const int top = std::clamp(f.top + (where.y - fLastMouse.y), content + 100, bounds.bottom - 100);
            timeline->SetLocation(f.left, top);
            timeline->SetShape(f.Width(), f.bottom - top + 1);
            DockView(nullptr);
            InitBackground();
            Refresh();
        }
    } else if (fDragMode == 8) {
        if (RV_DockingView* layers = DockedLayers()) {
            const RV_Rect f = layers->Frame();
            // The right edge is fixed. The left one stops where the controls would no longer fit,
            // or where the column would be narrower than gStyleWndW.
            const int left = std::clamp(f.left + (where.x - fLastMouse.x), ControlsMinWidth(),
                                        bounds.right - gStyleWndW + 1);
            layers->SetLocation(left, f.top);
            layers->SetShape(f.right - left + 1, f.Height());
            DockView(nullptr);
            InitBackground();
            Refresh();
        }
    } else if (fDragMode & 3) {
        const RV_Rect r = ViewportBounds();
        if (fDragMode & 1) {
            // Uses the pointer position itself, not the distance moved. Subtracting 2 centres the
            // 5-pixel gap on the pointer: at x = 400, s is 398 and the gap covers 398..402.
            const int s =
                where.x < r.left + kMinViewSize ? r.left + 62 : std::min(r.right - kMinViewSize, where.x) - 2;
            PlaceSplit(1, s, r);
        }
        if (fDragMode & 2) {
            const int s =
                where.y < r.top + kMinViewSize ? r.top + 62 : std::min(r.bottom - kMinViewSize, where.y) - 2;
            PlaceSplit(2, s, r);
        }
        // The splitter lines are part of the background, so it has to be drawn again at the new
        // positions before the refresh.
        InitBackground();
        Refresh();
    }
    // The palette drags add the distance since the last move, so this must be updated on every
    // move.
    fLastMouse = where;
}

void MainLayer::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // The release that ends a drag is kept from the base class, just as its press was.
    if (fDragging) {
        fDragging = false;
        fDragMode = 0;
        return;
    }
    RV_Layer::OnMouseUp(where, button, modifiers, message);
}

// ---------------------------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------------------------

void MainLayer::InitBackground()
{
    // Without graphics the drawing is skipped, but the base class is still called. Palettes and
    // views must have their final frames by now, since all lines are derived from them.
    RV_Graphics* g = LayerGraphics();
    if (g) {
        g->Clear(RV_ColorOps::WindowBackground);

        RV_DockingView* column = DockedLayers() ? DockedLayers() : DockedStyle();
        if (column) {
            const RV_Rect strip = LayerResizeBounds();
            // Five one-pixel lines fill the strip exactly, shaded to look like a raised bar.
            const int x0 = column->Frame().left - 5;
            const rgb_color colours[5] = {RV_ColorOps::WidgetOutline, RV_ColorOps::WidgetHighlight,
                                          RV_ColorOps::WidgetFill, RV_ColorOps::WidgetShadow,
                                          RV_ColorOps::WidgetOutline};
            for (int i = 0; i < 5; ++i) {
                g->SetColor(colours[i]);
                g->VLine(strip.top, strip.bottom, x0 + i);
            }
        }

        if (fViews[0]) {
            RV_Rect area = ViewportBounds();
            // Moves the outline one pixel outside the views, so they do not cover it. On the right
            // it falls on the first line of the strip, which has the same colour.
            area.InsetBy(-1, -1);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRect(area);
            if (fViewportCount == 2 && fViews[1]) {
                // a and b are the outer columns of the gap. For views ending at 498 and starting
                // at 504, outlines go to 499 and 503, highlight to 500 and shadow to 502; 501
                // keeps the background colour.
                const int a = fViews[0]->Frame().right + 1;
                const int b = fViews[1]->Frame().left - 1;
                const RV_Rect f = fViews[0]->Frame();
                g->VLine(f.top, f.bottom, a);
                g->VLine(f.top, f.bottom, b);
                g->SetColor(RV_ColorOps::WidgetHighlight);
                g->VLine(f.top, f.bottom, a + 1);
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->VLine(f.top, f.bottom, b - 1);
            } else if (fViewportCount == 3 && fViews[1]) {
                const int a = fViews[0]->Frame().bottom + 1;
                const int b = fViews[1]->Frame().top - 1;
                const RV_Rect f = fViews[0]->Frame();
                g->HLine(f.left, f.right, a);
                g->HLine(f.left, f.right, b);
                g->SetColor(RV_ColorOps::WidgetHighlight);
                g->HLine(f.left, f.right, a + 1);
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->HLine(f.left, f.right, b - 1);
            } else if (fViewportCount == 4) {
                // Needs all four views to exist, as each is used without a null test.
                for (QuroView* view : fViews) {
                    RV_Rect f = view->Frame();
                    f.InsetBy(-1, -1);
                    g->SetColor(RV_ColorOps::WidgetOutline);
                    g->FrameRect(f);
                }
                RV_Rect f0 = fViews[0]->Frame();
                f0.InsetBy(-2, -2);
                g->SetColor(RV_ColorOps::WidgetHighlight);
                g->FrameRect(f0);
                // Views 1 and 2 get second lines just on the sides facing the gaps: highlight
                // beside the left or upper view, shadow beside the right or lower one, as with two
                // views.
                const RV_Rect f1 = fViews[1]->Frame();
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->VLine(f1.top - 2, f1.bottom + 2, f1.left - 2);
                g->SetColor(RV_ColorOps::WidgetHighlight);
                g->HLine(f1.left - 2, f1.right + 2, f1.bottom + 2);
                const RV_Rect f2 = fViews[2]->Frame();
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->HLine(f2.left - 2, f2.right + 2, f2.top - 2);
                g->SetColor(RV_ColorOps::WidgetHighlight);
                g->VLine(f2.top - 2, f2.bottom + 2, f2.right + 2);
                RV_Rect f3 = fViews[3]->Frame();
                f3.InsetBy(-2, -2);
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->FrameRect(f3);
            }
        }

        const int L = PaletteTitleLine();
        RV_DockingView* palettes[4] = {DockedTools(), DockedLayers(), DockedTimeline(), DockedStyle()};
        for (RV_DockingView* palette : palettes) {
            if (!palette)
                continue;
            const RV_Rect f = palette->Frame();
            // The same rectangle DragModeAt tests for the timeline, so a change of title height
            // must be made in both places and in DockView.
            const RV_Rect title(f.left, f.top - L - 3, f.right, f.top - 1);
            g->RoundedGradientFill(title, 0, true, RV_ColorOps::ButtonGradient1,
                                   RV_ColorOps::ButtonGradient2);
            g->SetFont(RV_App::gBoldSmallFont);
            // The offset copy is drawn first so that the real text lies over it.
            RV_Rect shadow = title;
            shadow.OffsetBy(1, 1);
            g->SetColor(RV_ColorOps::WidgetFill);
            g->DrawString(palette->Title(), shadow, 4, 4);
            g->SetColor(RV_ColorOps::Text);
            g->DrawString(palette->Title(), title, 4, 4);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRect(title);
        }
        g->EndDraw();
    }
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// Display quality
// ---------------------------------------------------------------------------------------------

int MainLayer::QualityFlags() const
{
    // The current view's own flags take precedence; the global value stands in while there is no
    // view.
    return fCurView ? fCurView->QualityFlags() : QuroGlobals::QualityFlags;
}

void MainLayer::SetQualityFlags(int flags)
{
    if (fCurView)
        fCurView->SetQualityFlags(flags);
    else
        QuroGlobals::QualityFlags = flags;
    // With a single view the global value follows it. With several, the change stays with the
    // current view and the global value is left untouched.
    if (!fViews[1])
        QuroGlobals::QualityFlags = flags;
}
