/*
 * Shows a menu from a button and hands it the pointer. OnMouseDown opens the menu and passes the
 * press position on, OnMouseUp forwards the release, and Stop resets the look when the menu
 * closes. A chosen code reaches HandleMessage because SetMenu makes this button the menu's
 * handler. DrawPopupButton reads no member state, so another button class can draw with it.
 */
#include "rv_widgets/rv_popupmenu.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_menu.h"

#include <algorithm>

RV_PopupMenu::RV_PopupMenu(int width, bool showChecked, unsigned int flags)
    : RV_BaseWidget(true, flags), fOpen(false), fShowChecked(showChecked), fMenu(nullptr)
{
    SetShape(width, BaseWidgetHeight());
}

RV_PopupMenu::~RV_PopupMenu()
{
    if (fMenu) {
        fMenu->SetPopupMenu(nullptr);
        delete fMenu;
    }
}

void RV_PopupMenu::SetMenu(RV_Menu* menu)
{
    // Setting the same menu again must not delete it.
    if (menu == fMenu)
        return;
    if (fMenu) {
        fMenu->SetPopupMenu(nullptr);
        delete fMenu;
    }
    fMenu = menu;
    if (menu) {
        menu->SetHandler(this);
        menu->SetPopupMenu(this);
    }
}

RV_Menu* RV_PopupMenu::DetachMenu()
{
    RV_Menu* menu = fMenu;
    fMenu = nullptr;
    if (menu) {
        if (menu->PopupMenu() == this)
            menu->SetPopupMenu(nullptr);
        // Each link is cleared only while it still points here, so a handler set by someone else
        // survives.
        if (menu->Handler() == this)
            menu->SetHandler(nullptr);
    }
    return menu;
}

void RV_PopupMenu::Stop()
{
    fOpen = false;
    Redraw(true);
}

void RV_PopupMenu::HandleMessage(RV_Message* message)
{
    if (fShowChecked && fMenu && message) {
        // Clearing every check first leaves the chosen code as the only one, and FirstCheckedLabel
        // then supplies its label as the button's text.
        fMenu->UncheckAll();
        fMenu->SetChecked(message->what, true);
        Redraw(true);
    }
    RV_BaseWidget::HandleMessage(message);
}

void RV_PopupMenu::OnMouseDown(RV_Point where, unsigned int, unsigned int modifiers, RV_Message* message)
{
    if (!IsEnabled())
        return;
    RV_Wnd* wnd = Window();
    // A press while marked open, or with no menu or window, ends in the closed look and opens
    // nothing.
    if (fOpen || !fMenu || !wnd) {
        fOpen = false;
        Redraw(true);
        return;
    }
    fOpen = true;
    Redraw(true);
    // A press at x = 50 puts the corner at 34; at x = 10 the limit holds it at 0.
    RV_Point corner(std::max(0, where.x - 16), Bounds().bottom);
    ViewToWnd(corner);
    fMenu->Go(wnd, corner);
    RV_Point p = where;
    // The point goes from this view to the window and from there into the menu's layer, so Go,
    // which places the menu, has to come first.
    ViewToWnd(p);
    fMenu->WndToLayer(p);
    fMenu->OnMouseMove(p, modifiers, message);
}

void RV_PopupMenu::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    if (!fOpen || !fMenu)
        return;
    RV_Point p = where;
    ViewToWnd(p);
    fMenu->WndToLayer(p);
    fMenu->OnMouseUp(p, button, modifiers, message);
}

void RV_PopupMenu::RedrawMe(RV_Graphics* g)
{
    const char* text = "";
    if (fMenu)
        text = fShowChecked ? fMenu->FirstCheckedLabel() : static_cast<const char*>(fMenu->Title());
    const int t = TinyCornerRadius();
    DrawPopupButton(g, Bounds(), 2 * t, 4 * t, fOpen, IsEnabled(), text);
}

void RV_PopupMenu::DrawPopupButton(RV_Graphics* g, RV_Rect b, int radius, int labelInset, bool open,
                                   bool enabled, const char* text)
{
    const int h = b.Height();
    g->SetSmoothing(true);
    RV_Rect r = b;
    r.InsetBy(1, 1);
    if (open)
        g->RoundedGradientFill(r, radius, true, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);
    else
        g->RoundedGradientFill(r, radius, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
    // For the shadow, r is now one pixel in at the sides and full height; the next inset swaps
    // that round for the outline.
    r.InsetBy(0, -1);
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->FrameRoundedRect(r, radius);
    r.InsetBy(-1, 1);
    if (enabled) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(r, radius);
    }

    const float shift = open ? 1.0f : 0.0f;
    const float cx = static_cast<float>(b.right) - static_cast<float>(h) / 2 + shift;
    const float cy = static_cast<float>(b.top) + static_cast<float>(h) / 2 + shift;
    const float s = static_cast<float>(h) / 7;
    const RV_Vector2 p[3] = {RV_Vector2(cx - s, cy - s), RV_Vector2(cx, cy + s), RV_Vector2(cx + s, cy - s)};
    g->SetColor(enabled ? RV_ColorOps::WidgetOutline : RV_ColorOps::DisabledText);
    g->BeginShape();
    for (int k = 0; k < 3; ++k)
        g->AddLine(p[k], p[(k + 1) % 3]);
    g->EndShape();

    RV_Rect area(b.left + labelInset, b.top, b.right - h, b.bottom);
    g->SetClipRect(area);
    RV_Rect textRect = area;
    if (open)
        textRect.OffsetBy(1, 1);
    g->SetColor(enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
    // Text that is too wide is left-aligned, so its beginning stays visible and the clip cuts its
    // end.
    const bool wide = g->StringWidth(text) > area.Width();
    g->DrawString(text, textRect, wide ? RV_Graphics::kAlignLeft : RV_Graphics::kAlignCenter,
                  RV_Graphics::kAlignCenter);
    g->ClearClipRect();
}
