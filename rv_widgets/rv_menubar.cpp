/*
 * Draws a row of menu titles and runs the menus below them, one open at a time. A press on a title
 * makes it current and opens its menu as a layer of the window; while the bar tracks, moving onto
 * another title swaps the menus. The current index and the tracking flag hold this state, and a
 * closing menu resets both by calling the bar's Stop. The bar owns its menus and is their handler,
 * and offers keys to them as shortcuts.
 */
#include "rv_widgets/rv_menubar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_menu.h"

RV_MenuBar::RV_MenuBar() : RV_BaseWidget(false, 7), fTracking(false), fCurrent(-1), fCount(0), fMenus{}
{
    fFont = RV_App::gBoldFont;
    // Without a font the line height is 14, which gives a bar height of 14 + 14 / 4 = 17.
    const int h = fFont ? fFont->LineToLineHeight() : 14;
    SetShape(64, h + h / 4);
}

RV_MenuBar::~RV_MenuBar()
{
    for (int i = 0; i < fCount; ++i) {
        // The back pointer is cleared first, so that a menu still shown has no bar to stop while
        // it is being deleted.
        fMenus[i]->SetMenuBar(nullptr);
        delete fMenus[i];
    }
}

// Takes ownership of the menu even when the bar is full; null is ignored. Returns the bar, so
// calls can be chained.
RV_MenuBar* RV_MenuBar::AddMenu(RV_Menu* menu)
{
    if (!menu)
        return this;
    if (fCount >= kMaxMenus) {
        delete menu;  // handed over, but there is no room for it
        return this;
    }
    fMenus[fCount++] = menu;
    menu->SetHandler(this);
    menu->SetMenuBar(this);
    return this;
}

RV_Menu* RV_MenuBar::Menu(int index) const
{
    return index >= 0 && index < fCount ? fMenus[index] : nullptr;
}

// Titles are laid end to end from the left edge, with right inclusive. Text widths of 40 and 30
// give 0 to 55 and 56 to 101 when the bar starts at 0. A menu with neither title nor image takes
// no room, and an unknown index gives an empty rectangle.
RV_Rect RV_MenuBar::MenuRect(int index) const
{
    const RV_Rect b = Bounds();
    int left = b.left;
    for (int i = 0; i < fCount; ++i) {
        const RV_Menu* menu = fMenus[i];
        int width = 0;
        if (!menu->Title().IsEmpty())
            width = (fFont ? fFont->StringWidth(menu->Title()) : 0) + 16;
        else if (menu->Image()->pixels)
            width = menu->Image()->width + 8;
        const int right = left + width - 1;
        if (i == index)
            return RV_Rect(left, b.top, right, b.bottom);
        left = right + 1;
    }
    return RV_Rect(0, 0, -1, -1);
}

int RV_MenuBar::PickMenu(RV_Point where) const
{
    for (int i = 0; i < fCount; ++i) {
        if (MenuRect(i).Contains(where))
            return i;
    }
    return -1;
}

void RV_MenuBar::SetEnabled(int code, bool enabled)
{
    for (int i = 0; i < fCount; ++i)
        fMenus[i]->SetEnabled(code, enabled);
}

void RV_MenuBar::SetChecked(int code, bool checked)
{
    for (int i = 0; i < fCount; ++i)
        fMenus[i]->SetChecked(code, checked);
}

// Resets the bar's own state only; it closes no menu, since the menus call it as they leave the
// window.
void RV_MenuBar::Stop()
{
    fTracking = false;
    fCurrent = -1;
    Redraw(true);
}

// m must be a valid index: it is used unchecked, and both callers rule out -1 first.
void RV_MenuBar::OpenMenu(int m)
{
    fCurrent = m;
    fTracking = true;
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    const RV_Rect r = MenuRect(m);
    RV_Point corner(r.left, r.bottom);
    // Go expects window coordinates, while MenuRect works in the bar's.
    ViewToWnd(corner);
    fMenus[m]->Go(wnd, corner);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

void RV_MenuBar::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const int m = PickMenu(where);
    if (RV_Layer* layer = Layer())
        layer->UpdateMenus();
    // A press beside the titles gives -1, which clears the current title and opens nothing.
    if (m != fCurrent) {
        fCurrent = m;
        if (m >= 0)
            OpenMenu(m);
    }
    Redraw(true);
}

void RV_MenuBar::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    if (!fTracking)
        return;
    const int m = PickMenu(where);
    // Off the titles m is -1 and the open menu stays, so the pointer can travel down into it.
    if (m >= 0 && m != fCurrent) {
        // Stopping the open menu stops the bar too; opening the next one tracks again.
        if (RV_Menu* open = Menu(fCurrent))
            open->Stop();
        OpenMenu(m);
    }
    Redraw(true);
}

void RV_MenuBar::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_Menu* menu = Menu(fCurrent);
    if (!menu)
        return;
    // The release arrives in bar coordinates; it goes through window to menu coordinates so that
    // the menu can pick the item under it.
    RV_Point p = where;
    ViewToWnd(p);
    menu->WndToLayer(p);
    menu->OnMouseUp(p, button, modifiers, message);
    // A quick click leaves the menu open: its title stays current, so that moving to another
    // title switches menus instead of opening a second one.
    if (!menu->IsShown())
        fCurrent = -1;
}

void RV_MenuBar::OnKeyDown(int key, unsigned int modifiers)
{
    TakeShortcut(key, modifiers);
}

bool RV_MenuBar::TakeShortcut(int key, unsigned int modifiers)
{
    if (RV_Layer* layer = Layer())
        layer->UpdateMenus();
    bool taken = false;
    // GoShortcut stands before the || so that every menu is asked even after one has matched; the
    // other way round, the first match would end the sending.
    for (int i = 0; i < fCount; ++i)
        taken = fMenus[i]->GoShortcut(static_cast<char>(key), modifiers) || taken;
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_MenuBar::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int radius = TinyCornerRadius();
    g->SetBezierTolerance(1);
    g->RoundedGradientFill(b, 0, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(b);
    g->SetSmoothing(true);
    g->FrameRoundedRect(b, radius);
    for (int i = 0; i < fCount; ++i) {
        RV_Rect r = MenuRect(i);
        g->SetColor(RV_ColorOps::Text);
        if (i == fCurrent) {
            r.InsetBy(1, 1);
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(r, radius);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(r, radius);
            // Moved after the fill and frame are drawn, so only the label shifts one pixel right
            // and down.
            r.OffsetBy(1, 1);
            g->SetColor(RV_ColorOps::SelectedText);
        }
        const RV_Menu* menu = fMenus[i];
        if (!menu->Title().IsEmpty()) {
            g->DrawString(menu->Title(), r, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
        } else if (const RV_image* image = menu->Image(); image->pixels) {
            const int x = r.left + (r.Width() - image->width) / 2;
            const int y = r.top + (r.Height() - image->height) / 2;
            g->BlitAlpha(image, static_cast<float>(x), static_cast<float>(y), false);
        }
    }
}
