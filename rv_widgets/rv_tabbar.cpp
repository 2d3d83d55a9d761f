/*
 * Lays out, draws and hit-tests a row of overlapping tabs, and runs a bar built on these helpers.
 * AddTab only records labels and widths, so DoLayout has to follow to give the bar its size and
 * image. A press goes through TabAt to ActivateTab, which has the image drawn again, and then the
 * message is sent. The static helpers hold no state: the caller passes the widths and the starting
 * x.
 */
#include "rv_widgets/rv_tabbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_layer.h"
#include "rv_widgets/rv_basewidget.h"

#include <algorithm>

namespace {

constexpr int kBarX0 = 1;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared geometry and drawing
// ---------------------------------------------------------------------------------------------

int RV_TabBar::BoldTabWidth(const char* label)
{
    RV_Font* font = RV_App::gBoldFont;
    return (font ? font->StringWidth(label ? label : "") : 0) + 16;
}

int RV_TabBar::BoldTabHeight()
{
    RV_Font* font = RV_App::gBoldFont;
    const int h = font ? font->FontHeight() : 11;
    // A font height of 11 gives 11 + 5 + 2 = 18.
    return h + h / 2 + 2;
}

int RV_TabBar::TabLeft(const int* widths, int index, int x0)
{
    int left = x0;
    // Widths 50 and 60 with x0 1 put tab 1 at 1 + 48 = 49.
    for (int i = 0; i < index; ++i)
        left += widths[i] - 2;
    return left;
}

int RV_TabBar::TabAt(const int* widths, int count, int x0, int x)
{
    int left = x0;
    for (int i = 0; i < count; ++i) {
        // With x0 1 and a first width of 50, x from 3 to 49 hits tab 0.
        if (left + 1 < x && x < left + widths[i] - 1)
            return i;
        left += widths[i] - 2;
    }
    return -1;
}

int RV_TabBar::TabsWidth(const int* widths, int count)
{
    if (count <= 0)
        return 2;
    // Widths 50 and 60 give 2 + 50 + 58 = 110, which leaves one free column on each side of tabs
    // that start at x 1.
    int width = 2 + widths[0];
    for (int i = 1; i < count; ++i)
        width += widths[i] - 2;
    return width;
}

int RV_TabBar::ClampTab(int index, int count)
{
    if (index < 0 || count <= 0)
        return 0;
    return std::min(index, count - 1);
}

void RV_TabBar::DrawTabs(RV_Graphics* g, const RV_String* labels, const int* widths, int count, int active,
                         int x0, int tabHeight, const rgb_color& g1, const rgb_color& g2,
                         const rgb_color& activeColor)
{
    // The font and smoothing are not set here: the caller sets them on the graphics before the
    // call.
    const int r = RV_BaseWidget::BigCornerRadius();
    auto drawTab = [&](int i) {
        const int left = TabLeft(widths, i, x0);
        RV_Rect t(left, 0, left + widths[i] - 1, tabHeight - 1);
        // The lower corners reach below the tab, cut off by the view's edge or under the panel.
        t.bottom += r + 2;
        RV_Rect fill = t;
        fill.top += 1;
        if (i == active) {
            g->SetColor(activeColor);
            g->FillRoundedRect(fill, r);
        } else {
            g->RoundedGradientFill(fill, r, true, g1, g2);
        }
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->FrameRoundedRect(t, r);
        // The outline is one pixel wider on each side than the shadow frame and starts one pixel
        // lower.
        t.InsetBy(-1, 1);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(t, r);
        // Undoes the extension below the tab, so the label is centred in the part that shows.
        t.bottom -= r + 2;
        g->SetColor(RV_ColorOps::Text);
        g->DrawString(labels[i], t, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
    };
    // Neighbours overlap, so going backwards lets each inactive tab cover the edge of the one to
    // its right.
    for (int i = count - 1; i >= 0; --i) {
        if (i != active)
            drawTab(i);
    }
    if (active >= 0 && active < count)
        drawTab(active);
}

void RV_TabBar::RepaintAfterActivation(RV_View* view)
{
    // The view's image must be redrawn first, since the repaint that follows shows it.
    view->InitBackground();
    if (RV_Layer* layer = view->Layer()) {
        layer->SetFocus(nullptr);
        layer->OnDraw(layer->Bounds());
    } else {
        view->Refresh();
    }
}

// ---------------------------------------------------------------------------------------------
// The bar
// ---------------------------------------------------------------------------------------------

RV_TabBar::RV_TabBar(int message, unsigned int flags)
    : RV_View(flags),
      fMessage(message),
      fActiveTab(0),
      fTabCount(0),
      fTabWidths{},
      fTabHeight(BoldTabHeight())
{}

void RV_TabBar::AddTab(const char* label)
{
    if (fTabCount >= kMaxTabs)
        return;
    fLabels[fTabCount] = label ? label : "";
    fTabWidths[fTabCount] = BoldTabWidth(label);
    ++fTabCount;
}

RV_Point RV_TabBar::PreferredSize()
{
    return RV_Point(TabsWidth(fTabWidths, fTabCount), fTabHeight);
}

void RV_TabBar::DoLayout()
{
    // The shape is set before ActivateTab, so the image is drawn for the new size.
    const RV_Point size = PreferredSize();
    SetShape(size.x, size.y);
    ActivateTab(fActiveTab);
}

void RV_TabBar::ActivateTab(int index)
{
    fActiveTab = ClampTab(index, fTabCount);
    RepaintAfterActivation(this);
}

void RV_TabBar::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_View::OnMouseDown(where, button, modifiers, message);
    if (where.y >= fTabHeight)
        return;
    const int tab = TabAt(fTabWidths, fTabCount, kBarX0, where.x);
    if (tab < 0)
        return;
    // Activation comes before the message, so a receiver that asks ActiveTab gets the new tab. A
    // press on the tab that is already active sends the message too.
    ActivateTab(tab);
    SendMessage(fMessage);
}

void RV_TabBar::InitBackground()
{
    // Without a graphics the drawing is skipped, but the base class still gets its call below.
    if (RV_Graphics* g = ViewGraphics()) {
        g->SetFont(RV_App::gBoldFont);
        g->SetBezierTolerance(2);
        g->SetSmoothing(true);
        g->Clear(RV_ColorOps::WindowBackground);
        DrawTabs(g, fLabels, fTabWidths, fTabCount, fActiveTab, kBarX0, fTabHeight,
                 RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2, RV_ColorOps::WidgetHighlight);
        g->EndDraw();
    }
    RV_View::InitBackground();
}
