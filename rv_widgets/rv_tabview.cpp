/*
 * Switches between page views by keeping the active page as the sole child under a row of tabs.
 * AddTab stores pages without making them children; DoLayout lays them all out, sizes the view for
 * the largest and calls ActivateTab, which swaps the child and repaints. Tab geometry and tab
 * drawing come from RV_TabBar, with the tabs starting at x 8.
 */
#include "rv_widgets/rv_tabview.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tabbar.h"

#include <algorithm>

namespace {

constexpr int kViewX0 = 8;
constexpr int kPageInset = 8;

}  // namespace

RV_TabView::RV_TabView(unsigned int flags)
    : RV_View(flags),
      fActiveTab(0),
      fTabCount(0),
      fPages{},
      fTabWidths{},
      fTabHeight(RV_TabBar::BoldTabHeight())
{}

RV_TabView::~RV_TabView()
{
    // Detaching first means no deleted page is still a child when the base destructor runs.
    while (CountChildren() > 0)
        RemoveChild(GetChild(CountChildren() - 1));
    for (int i = 0; i < fTabCount; ++i)
        delete fPages[i];
}

void RV_TabView::AddTab(const char* label, RV_View* page)
{
    if (fTabCount >= kMaxTabs) {
        delete page;
        return;
    }
    fLabels[fTabCount] = label ? label : "";
    // A null page is allowed: its tab shows an empty panel, and the layout code skips it.
    fPages[fTabCount] = page;
    fTabWidths[fTabCount] = RV_TabBar::BoldTabWidth(label);
    ++fTabCount;
}

RV_Point RV_TabView::PreferredSize()
{
    RV_Point largest(1, 1);
    for (int i = 0; i < fTabCount; ++i) {
        if (!fPages[i])
            continue;
        const RV_Point p = fPages[i]->PreferredSize();
        largest.x = std::max(largest.x, p.x);
        largest.y = std::max(largest.y, p.y);
    }
    // TabsWidth already holds 2 of the 16 margin pixels, hence 14. Tab widths 50 and 60 need 14 +
    // 110 = 124, which wins over a page 100 wide at 116.
    const int width = std::max(largest.x + 16, 14 + RV_TabBar::TabsWidth(fTabWidths, fTabCount));
    return RV_Point(width, largest.y + fTabHeight + 16);
}

void RV_TabView::DoLayout()
{
    // Hidden pages are laid out too, before PreferredSize measures them and ActivateTab reads the
    // page's shape.
    for (int i = 0; i < fTabCount; ++i) {
        if (fPages[i])
            fPages[i]->DoLayout();
    }
    const RV_Point size = PreferredSize();
    SetShape(size.x, size.y);
    ActivateTab(fActiveTab);
}

void RV_TabView::ActivateTab(int index)
{
    fActiveTab = RV_TabBar::ClampTab(index, fTabCount);
    // Removing a page does not give it up: fPages keeps it for the next activation and for the
    // destructor.
    while (CountChildren() > 0)
        RemoveChild(GetChild(CountChildren() - 1));
    if (RV_View* page = Page(fActiveTab)) {
        RV_Rect area = Bounds();
        area.InsetBy(kPageInset, kPageInset);
        area.top += fTabHeight;
        const int pageWidth = page->Shape().x;
        // A page 120 wide in an area of 200 moves right by 40; a wider page stays at the left
        // edge.
        const int dx = pageWidth < area.Width() ? (area.Width() - pageWidth) / 2 : 0;
        page->SetLocation(area.left + dx, area.top);
        AddChild(page);
    }
    RV_TabBar::RepaintAfterActivation(this);
}

void RV_TabView::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_View::OnMouseDown(where, button, modifiers, message);
    // Presses at or below the tab height belong to the panel and change no tab.
    if (where.y >= fTabHeight)
        return;
    const int tab = RV_TabBar::TabAt(fTabWidths, fTabCount, kViewX0, where.x);
    if (tab >= 0)
        ActivateTab(tab);
}

void RV_TabView::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        const int r = RV_BaseWidget::BigCornerRadius();
        g->SetFont(RV_App::gBoldFont);
        g->SetBezierTolerance(2);
        g->SetSmoothing(true);
        g->Clear(RV_ColorOps::WindowBackground);
        // The tabs go first, so the panel covers the ends that reach below them.
        RV_TabBar::DrawTabs(g, fLabels, fTabWidths, fTabCount, fActiveTab, kViewX0, fTabHeight,
                            RV_ColorOps::TabGradient1, RV_ColorOps::TabGradient2, RV_ColorOps::TabBackground);
        const RV_Rect b = Bounds();
        // The panel stops one row above the bottom to leave room for the shadow frame, which is
        // shifted down by one.
        const RV_Rect panel(b.left, fTabHeight, b.right, b.bottom - 1);
        RV_Rect inner = panel;
        inner.InsetBy(1, 0);
        inner.OffsetBy(0, 1);
        g->SetColor(RV_ColorOps::TabBackground);
        g->FillRoundedRect(inner, r);
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->FrameRoundedRect(inner, r);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(panel, r);
        if (fTabCount > 0) {
            // Opens the panel's border under the active tab.
            g->SetSmoothing(false);
            const int left = RV_TabBar::TabLeft(fTabWidths, fActiveTab, kViewX0);
            // Two rows are filled with the shadow colour, then all but their end pixels with the
            // panel colour, so the tab runs into the panel between two short side lines.
            RV_Rect strip(left, fTabHeight, left + fTabWidths[fActiveTab] - 1, fTabHeight + 1);
            g->SetColor(RV_ColorOps::WidgetShadow);
            g->FillRect(strip);
            strip.InsetBy(1, 0);
            g->SetColor(RV_ColorOps::TabBackground);
            g->FillRect(strip);
        }
        g->EndDraw();
    }
    RV_View::InitBackground();
}
