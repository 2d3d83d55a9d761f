/*
 * Shows a list of items as a window layer, with nested sub-menus, and sends the chosen item's code
 * to a handler. Go measures the items and adds the layer; mouse moves set the highlight and open
 * sub-menus, and a release on an item starts a short blink driven by a window timer. When the
 * blink ends, the menu is taken down first and the code sent afterwards. Closing spreads both
 * ways: Stop closes the open sub-menu, and StopOwners tells the bar, parent menu or pop-up. For
 * that reason fChild is cleared, or the layer removed, before a sub-menu is stopped on its own.
 */
#include "rv_widgets/rv_menu.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupmenu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr int kFirstCapacity = 8;
constexpr double kQuickRelease = 0.5;  // seconds: a release this soon after opening is ignored
constexpr float kBlinkSeconds = 0.06f;
constexpr int kBlinkEnd = 5;  // ticks: off, on, off, on, off
constexpr unsigned kShiftFlag = 1;
constexpr unsigned kCommandFlag = 2;
constexpr unsigned kOptionFlag = 4;

const char* Text(const char* s)
{
    return s ? s : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

RV_Menu::RV_Menu(const char* title) : RV_Layer(3), fTitle(Text(title))
{
    Init();
}

RV_Menu::RV_Menu(const RV_image* image) : RV_Layer(3)
{
    if (image)
        fImage = *image;
    Init();
}

void RV_Menu::Init()
{
    fHandler = nullptr;
    fMenuBar = nullptr;
    fParentMenu = nullptr;
    fPopupMenu = nullptr;
    fFont = RV_App::gBoldFont;
    fLineHeight = fFont ? fFont->LineToLineHeight() : 14;
    fHighlighted = -1;
    fChild = nullptr;
    fColumns = 1;
    fColumnWidth = 0;
    fRowsPerColumn = 0;
    fColumnHeight = 0;
    fBlinkTimer = 0;
    fBlinkWnd = nullptr;
    fBlinkWndSerial = 0;
    fBlinkCount = -1;
    fChosen = false;
    fCount = 0;
    fCapacity = kFirstCapacity;
    // The array is never empty, so the doubling in InsertAt has something to start from.
    fItems = std::make_unique<Item[]>(kFirstCapacity);
}

RV_Menu::~RV_Menu()
{
    // The timer has this menu as its receiver, so it must go before the menu does.
    KillBlink();
    if (RV_Wnd* wnd = Window())
        wnd->RemoveLayer(this);
    fChild = nullptr;
    // Sub-menus belong to the item that holds them: one attached here must not be deleted
    // elsewhere or attached to a second item.
    for (int i = 0; i < fCount; ++i)
        delete fItems[i].subMenu;
}

// ---------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------

RV_Menu::Item& RV_Menu::InsertAt(int index)
{
    // Growing moves the items to a new array, so a reference returned by an earlier call must not
    // be kept across an insertion.
    if (fCount == fCapacity) {
        auto grown = std::make_unique<Item[]>(static_cast<size_t>(fCapacity) * 2);
        for (int i = 0; i < fCount; ++i)
            grown[i] = std::move(fItems[i]);
        fItems = std::move(grown);
        fCapacity *= 2;
    }
    // Works from the end down, so that no item is overwritten before it has moved: inserting at 1
    // among three items moves 2 to 3, then 1 to 2. The index has to lie between 0 and fCount.
    for (int i = fCount; i > index; --i)
        fItems[i] = std::move(fItems[i - 1]);
    ++fCount;
    // The vacated place still holds what the move left behind, so it starts again as a fresh item.
    fItems[index] = Item();
    return fItems[index];
}

int RV_Menu::AlphabeticIndex(const char* label) const
{
    const char* text = Text(label);
    for (int i = 0; i < fCount; ++i) {
        // The comparison is by bytes, so "Zoom" comes before "apple". Equal labels do not stop the
        // search, which puts a new duplicate after the existing ones. The result is only in order
        // if the items already are.
        if (strcmp(fItems[i].label, text) > 0)
            return i;
    }
    return fCount;
}

void RV_Menu::AttachSubMenu(Item& item, RV_Menu* menu)
{
    item.subMenu = menu;
    if (menu) {
        // The handler is copied as it is at this moment; a sub-menu that has none when an item is
        // chosen looks for one among its parents in Blink.
        menu->fHandler = fHandler;
        menu->fParentMenu = this;
    }
}

int RV_Menu::AddItem(const char* label, char shortcut, int code, unsigned int modifiers)
{
    return InsertItem(fCount, label, shortcut, code, modifiers);
}

int RV_Menu::AddItemAlphabetically(const char* label, char shortcut, int code, unsigned int modifiers)
{
    return InsertItem(AlphabeticIndex(label), label, shortcut, code, modifiers);
}

int RV_Menu::InsertItem(int index, const char* label, char shortcut, int code, unsigned int modifiers)
{
    Item& item = InsertAt(index);
    // An empty label makes a separator: DrawMe draws it as a line and PickItem never returns it.
    item.label = Text(label);
    // Only a printable key is a shortcut: a space or a control character shows no "Ctrl+".
    const unsigned char key = static_cast<unsigned char>(shortcut);
    item.shortcut = key > ' ' && key < 127 ? static_cast<signed char>(key) : 0;
    item.message = code;
    item.modifiers = modifiers;
    return index;
}

void RV_Menu::AddSubMenu(const char* label, RV_Menu* menu)
{
    Item& item = InsertAt(fCount);
    item.label = Text(label);
    AttachSubMenu(item, menu);
}

void RV_Menu::AddSubMenuAlphabetically(const char* label, RV_Menu* menu)
{
    Item& item = InsertAt(AlphabeticIndex(label));
    item.label = Text(label);
    AttachSubMenu(item, menu);
}

void RV_Menu::RemoveAllItems()
{
    // Stopping a shown sub-menu also closes this menu, through its StopOwners, so the sub-menu is
    // off the window before the loop below deletes it.
    if (fChild)
        fChild->Stop();
    fChild = nullptr;
    fHighlighted = -1;
    for (int i = 0; i < fCount; ++i) {
        delete fItems[i].subMenu;
        fItems[i] = Item();
    }
    // The array keeps its capacity for the items added next.
    fCount = 0;
}

char RV_Menu::ItemShortcut(int index) const
{
    return index >= 0 && index < fCount ? static_cast<char>(fItems[index].shortcut) : 0;
}

int RV_Menu::ItemMessage(int index) const
{
    return index >= 0 && index < fCount ? fItems[index].message : 0;
}

unsigned int RV_Menu::ItemModifiers(int index) const
{
    return index >= 0 && index < fCount ? fItems[index].modifiers : 0;
}

RV_Menu* RV_Menu::ItemSubMenu(int index) const
{
    // OnMouseMove passes -1 while nothing is highlighted and relies on getting null back.
    return index >= 0 && index < fCount ? fItems[index].subMenu : nullptr;
}

const char* RV_Menu::ItemLabelByID(int index) const
{
    return index >= 0 && index < fCount ? static_cast<const char*>(fItems[index].label) : "";
}

const char* RV_Menu::ItemLabel(int code) const
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            return fItems[i].label;
    }
    return "";
}

RV_Menu* RV_Menu::FindSubMenu(const char* label) const
{
    const char* text = Text(label);
    for (int i = 0; i < fCount; ++i) {
        if (strcmp(fItems[i].label, text) == 0)
            return fItems[i].subMenu;
    }
    return nullptr;
}

void RV_Menu::SetLabel(int code, const char* label)
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            fItems[i].label = Text(label);
    }
}

void RV_Menu::SetEnabled(int code, bool enabled)
{
    // Changes each item that has the code, at this level and in the sub-menus below. IsEnabled and
    // IsChecked look at this level only and answer for the first match.
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            fItems[i].enabled = enabled;
        if (fItems[i].subMenu)
            fItems[i].subMenu->SetEnabled(code, enabled);
    }
}

void RV_Menu::SetChecked(int code, bool checked)
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            fItems[i].checked = checked;
        if (fItems[i].subMenu)
            fItems[i].subMenu->SetChecked(code, checked);
    }
}

void RV_Menu::SetChecked(const char* label, bool checked)
{
    const char* text = Text(label);
    for (int i = 0; i < fCount; ++i) {
        if (strcmp(fItems[i].label, text) == 0)
            fItems[i].checked = checked;
        if (fItems[i].subMenu)
            fItems[i].subMenu->SetChecked(text, checked);
    }
}

bool RV_Menu::IsEnabled(int code) const
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            return fItems[i].enabled;
    }
    return false;
}

bool RV_Menu::IsChecked(int code) const
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].message == code)
            return fItems[i].checked;
    }
    return false;
}

void RV_Menu::UncheckAll()
{
    for (int i = 0; i < fCount; ++i)
        fItems[i].checked = false;
}

int RV_Menu::FirstChecked() const
{
    for (int i = 0; i < fCount; ++i) {
        if (fItems[i].checked)
            return i;
    }
    return -1;
}

int RV_Menu::FirstCheckedMsg() const
{
    const int i = FirstChecked();
    return i < 0 ? -1 : fItems[i].message;
}

const char* RV_Menu::FirstCheckedLabel() const
{
    const int i = FirstChecked();
    return i < 0 ? "" : static_cast<const char*>(fItems[i].label);
}

// ---------------------------------------------------------------------------------------------
// Shortcuts
// ---------------------------------------------------------------------------------------------

const char* RV_Menu::ShortcutFormat(unsigned int modifiers)
{
    // Shift wins over the option flag: with both set, only "Ctrl+Shift+" is shown.
    if (modifiers & kShiftFlag)
        return "Ctrl+Shift+%c";
    if (modifiers & kOptionFlag)
        return "Ctrl+Alt+%c";
    return "Ctrl+%c";
}

bool RV_Menu::GoShortcut(char key, unsigned int modifiers)
{
    // The key is raised to a capital and the stored shortcut is compared as it stands, so a letter
    // has to be stored as a capital to match.
    const int upper = toupper(static_cast<unsigned char>(key));
    // The command flag is implied by every shortcut and taken out before comparing: flags of 3
    // match an item stored with 1.
    const unsigned wanted = modifiers & ~kCommandFlag;
    // Codes first: a handler may rebuild this menu while it handles one.
    std::vector<int> codes;
    // Sub-menus are not searched. Items that share a key are all collected, in item order.
    for (int i = 0; i < fCount; ++i) {
        const Item& item = fItems[i];
        if (item.shortcut != 0 && static_cast<unsigned char>(item.shortcut) == upper &&
            item.modifiers == wanted && item.enabled && fHandler)
            codes.push_back(item.message);
    }
    RV_Handler* handler = fHandler;
    for (int code : codes)
        handler->SendMessage(code);
    return !codes.empty();
}

// ---------------------------------------------------------------------------------------------
// Showing and geometry
// ---------------------------------------------------------------------------------------------

void RV_Menu::Go(RV_Wnd* wnd, RV_Point where)
{
    if (Window() || !wnd)
        return;
    fBlinkCount = -1;
    fChosen = false;
    // The font is settled before anything is measured, because the row height, the column width
    // and so the number of columns depend on it.
    fFont = fMenuBar || fParentMenu ? RV_App::gBoldFont : RV_App::gRegularFont;
    fLineHeight = fFont ? fFont->LineToLineHeight() : 14;
    if (fLineHeight < 1)
        fLineHeight = 1;
    fFrame.OffsetTo(where.x, where.y);

    int width = 8;
    bool anyShortcut = false;
    unsigned anyModifiers = 0;
    for (int i = 0; i < fCount; ++i) {
        if (fFont)
            width = std::max(width, fFont->StringWidth(fItems[i].label));
        if (fItems[i].shortcut) {
            anyShortcut = true;
            anyModifiers |= fItems[i].modifiers & (kShiftFlag | kOptionFlag);
        }
    }
    // One width serves all rows: the modifiers of the shortcuts are combined to pick a format,
    // which is measured with its %c standing in for the key.
    if (anyShortcut && fFont)
        width += fFont->StringWidth(ShortcutFormat(anyModifiers)) + 8;

    // A window too low for one row keeps one row per column.
    const int room = wnd->Bounds().Height() - 8;
    int rows = fCount;
    while (rows > 1 && rows * fLineHeight > room)
        --rows;
    fRowsPerColumn = rows;
    fColumnHeight = rows * fLineHeight;
    // With 25 items of height 16 and a room of 200, 12 rows fit (192 pixels) and 25 / 12 with a
    // remainder gives 3 columns. An empty menu has no rows; testing for that first avoids a
    // division by zero.
    fColumns = fCount <= rows || rows == 0 ? 1 : fCount / rows + (fCount % rows ? 1 : 0);
    fColumnWidth = width + 40;
    // The extra 4 pixels are the 2 above the first row and the 2 below the last that ItemRect
    // leaves free.
    SetShape(fColumns * fColumnWidth, fColumnHeight + 4);

    fHighlighted = -1;
    fHoveredItem = -1;
    fChild = nullptr;
    // OnMouseUp reads this clock to tell the release of the opening click from a later choice.
    fOpenTime.Start();
    wnd->AddLayer(this);
}

void RV_Menu::AttachedToWindow()
{
    if (RV_Wnd* wnd = Window()) {
        const RV_Rect bounds = wnd->Bounds();
        int dx = 0, dy = 0;
        // Only an overrun at the right or bottom moves the menu: a right edge of 830 in a window
        // that ends at 799 gives a shift of -31.
        if (fFrame.right > bounds.right)
            dx = bounds.right - fFrame.right;
        if (fFrame.bottom > bounds.bottom)
            dy = bounds.bottom - fFrame.bottom;
        fFrame.OffsetBy(dx, dy);
    }
    RV_Layer::AttachedToWindow();
}

void RV_Menu::Stop()
{
    if (RV_Menu* child = fChild) {
        // The sub-menu's StopOwners calls back into this Stop. With the pointer already cleared,
        // that inner call goes straight to RemoveMe, and the outer RemoveMe then finds no window
        // and returns.
        fChild = nullptr;
        child->Stop();
    }
    RemoveMe();
}

void RV_Menu::RemoveMe()
{
    RV_Wnd* wnd = Window();
    // This check ends the calls that menus and their owners make to each other: on a second visit
    // the menu is already off its window.
    if (!wnd)
        return;
    KillBlink();
    wnd->RemoveLayer(this);
    StopOwners();
}

void RV_Menu::StopOwners()
{
    // A bar that opened another of its menus meanwhile (a press on that title) keeps tracking it.
    if (fMenuBar) {
        const RV_Menu* current = fMenuBar->Menu(fMenuBar->Current());
        if (!current || current == this || !current->IsShown())
            fMenuBar->Stop();
    }
    // The parent stops its own parent in the same way, so a choice in a nested sub-menu closes the
    // whole chain.
    if (fParentMenu)
        fParentMenu->Stop();
    if (fPopupMenu)
        fPopupMenu->Stop();
}

RV_Rect RV_Menu::ItemRect(int index) const
{
    // The row count is 0 before the first Go and for an empty menu; the maximum keeps the division
    // below valid.
    const int rows = std::max(fRowsPerColumn, 1);
    const int column = index / rows;
    const int row = index % rows;
    const int left = 2 + column * fColumnWidth;
    const int top = 2 + row * fLineHeight;
    // Right and bottom are inclusive. With 12 rows of height 16 and columns 120 wide, index 14 is
    // row 2 of column 1: left 122, top 34, right 237, bottom 49.
    return RV_Rect(left, top, left + fColumnWidth - 5, top + fLineHeight - 1);
}

int RV_Menu::PickItem(RV_Point where) const
{
    for (int i = 0; i < fCount; ++i) {
        if (!ItemRect(i).Contains(where))
            continue;
        const Item& item = fItems[i];
        // Separators and disabled items give the same -1 as a point on no item, so callers need
        // one test for "nothing to choose".
        return item.label.IsEmpty() || !item.enabled ? -1 : i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_Menu::InitBackground()
{
    RV_Layer::InitBackground();
    DrawMe();
}

void RV_Menu::DrawMe()
{
    // The whole layer is painted anew on each call, so a change of highlight or blink state needs
    // no erasing, but the caller has to refresh the window afterwards.
    RV_Graphics* g = LayerGraphics();
    if (!g)
        return;
    const RV_Rect b = Bounds();
    g->Clear(RV_ColorOps::WidgetFill);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(b);
    for (int k = 1; k < fColumns; ++k) {
        const int x = k * fColumnWidth;
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->VLine(b.top + 4, b.bottom - 4, x - 1);
        g->SetColor(RV_ColorOps::WidgetHighlight);
        g->VLine(b.top + 4, b.bottom - 4, x);
    }
    g->SetSmoothing(true);
    g->SetFont(fFont);
    const int radius = RV_BaseWidget::TinyCornerRadius();
    // During the blink the chosen item is off on odd ticks.
    const bool showHighlight = fBlinkCount < 0 || fBlinkCount % 2 == 0;
    for (int i = 0; i < fCount; ++i) {
        const Item& item = fItems[i];
        const RV_Rect r = ItemRect(i);
        const int middle = r.top + r.Height() / 2;
        const bool highlighted = i == fHighlighted && showHighlight;
        if (highlighted) {
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(r, radius);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(r, radius);
        }
        if (item.label.IsEmpty()) {
            // Smoothing is switched on once for the whole loop, so a separator has to restore it
            // before moving on.
            g->SetSmoothing(false);
            g->SetColor(RV_ColorOps::WidgetShadow);
            g->HLine(r.left + 8, r.right - 8, middle);
            g->SetColor(RV_ColorOps::WidgetHighlight);
            g->HLine(r.left + 8, r.right - 8, middle + 1);
            g->SetSmoothing(true);
            continue;
        }
        g->SetColor(highlighted    ? RV_ColorOps::SelectedText
                    : item.enabled ? RV_ColorOps::Text
                                   : RV_ColorOps::DisabledText);
        RV_Rect text = r;
        // The 16 pixels hold the check mark, which is drawn 2 to 10 pixels from the left edge in
        // the text colour set above.
        text.left += 16;
        g->DrawString(item.label, text, RV_Graphics::kAlignLeft, RV_Graphics::kAlignCenter);
        if (item.shortcut) {
            char shortcut[32];
            snprintf(shortcut, sizeof shortcut, ShortcutFormat(item.modifiers),
                     static_cast<unsigned char>(item.shortcut));
            g->SetFont(RV_App::gRegularFont);
            g->DrawString(shortcut, r, RV_Graphics::kAlignRight, RV_Graphics::kAlignCenter);
            // The next label is drawn with whatever font is set, so the menu's own comes back
            // after the shortcut.
            g->SetFont(fFont);
        }
        if (item.checked) {
            g->SetPenWidth(2);
            g->MoveTo(r.left + 2, middle + 1);
            g->LineTo(r.left + 4, middle + 3);
            g->LineTo(r.left + 10, middle - 3);
            g->SetPenWidth(1);
        }
        if (item.subMenu) {
            // The arrow scales with the row: a line height of 15 gives a triangle 6 wide and 6
            // high, pointing right, centred 7.5 pixels from the right edge.
            const float h = static_cast<float>(fLineHeight);
            const float cx = static_cast<float>(r.right) - h / 2;
            const float cy = static_cast<float>(r.top) + h / 2;
            const float s = h / 5;
            const RV_Vector2 p[3] = {RV_Vector2(cx - s, cy - s), RV_Vector2(cx + s, cy),
                                     RV_Vector2(cx - s, cy + s)};
            g->BeginShape();
            for (int k = 0; k < 3; ++k)
                g->AddLine(p[k], p[(k + 1) % 3]);
            g->EndShape();
        }
    }
    g->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Mouse and blink
// ---------------------------------------------------------------------------------------------

void RV_Menu::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_Layer::OnMouseMove(where, modifiers, message);
    // Once an item is chosen the highlight must stay on it, because Blink reads the code from the
    // highlighted index.
    if (fBlinkCount >= 0)
        return;
    // Hover reports include disabled items, which PickItem would leave out, and are sent only when
    // the item changes; -1 says that the pointer is on none.
    if (fHoverMessage != 0 && fHandler) {
        int under = -1;
        for (int k = 0; k < fCount && under < 0; ++k) {
            if (ItemRect(k).Contains(where) && !fItems[k].label.IsEmpty())
                under = k;
        }
        if (under != fHoveredItem) {
            fHoveredItem = under;
            RV_Message hover(fHoverMessage);
            hover.Set("item", under >= 0 ? fItems[under].message : -1);
            fHandler->SendMessage(&hover);
        }
    }
    const int i = PickItem(where);
    // A sub-menu closed by Escape opens again when the pointer moves on its item.
    const bool reopen = i >= 0 && i == fHighlighted && !fChild && ItemSubMenu(i);
    // Moving onto no item keeps an item with a sub-menu highlighted, so the pointer can cross to
    // the sub-menu without closing it.
    if ((i == fHighlighted && !reopen) || (i == -1 && ItemSubMenu(fHighlighted)))
        return;
    if (RV_Menu* child = fChild) {
        // Off the window first, so that stopping it does not close this menu too.
        fChild = nullptr;
        if (RV_Wnd* wnd = child->Window())
            wnd->RemoveLayer(child);
        child->Stop();
    }
    fHighlighted = i;
    DrawMe();
    Refresh();
    RV_Menu* sub = ItemSubMenu(i);
    RV_Wnd* wnd = Window();
    if (sub && wnd) {
        const RV_Rect r = ItemRect(i);
        RV_Point corner(r.right, r.top);
        // Go expects window coordinates, while ItemRect works in those of the layer.
        LayerToWnd(corner);
        sub->Go(wnd, corner);
        fChild = sub;
    }
}

void RV_Menu::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_Layer::OnMouseDown(where, button, modifiers, message);
    // After a press inside the menu the next release is meant as a choice, however soon it comes;
    // a stopped clock passes the quick-release test.
    if (fBlinkCount < 0)
        fOpenTime.Stop();
}

void RV_Menu::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_Layer::OnMouseUp(where, button, modifiers, message);
    if (fBlinkCount >= 0)
        return;
    // The click that opened the menu may be released over it: a release after 0.2 seconds is
    // ignored, one after 0.8 seconds counts.
    if (fOpenTime.IsRunning() && fOpenTime.ElapsedTime() < kQuickRelease)
        return;
    // The release is handed down, converted through window coordinates, until it reaches the
    // innermost open sub-menu, which alone decides what was chosen.
    if (RV_Menu* child = fChild) {
        RV_Point p = where;
        LayerToWnd(p);
        child->WndToLayer(p);
        child->OnMouseUp(p, button, modifiers, message);
        return;
    }
    const int i = PickItem(where);
    if (i < 0) {
        if (fOpenTime.ElapsedTime() > kQuickRelease)
            RemoveMe();
        return;
    }
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    fHighlighted = i;
    fChosen = true;
    // Nothing is sent yet. A count of 0 or more makes the mouse handlers ignore further input, and
    // the timer's messages lead to Blink, which sends the code on the fifth tick, about 0.3
    // seconds later.
    fBlinkCount = 0;
    fBlinkWnd = wnd;
    // The serial is kept beside the pointer so that BlinkWindow can tell whether the window still
    // exists.
    fBlinkWndSerial = wnd->Serial();
    fBlinkTimer = wnd->SetTimer(kBlinkSeconds, this, kBlinkCode);
}

void RV_Menu::OnKeyDown(int key, unsigned int modifiers)
{
    constexpr int kEscape = -2;
    if (key != kEscape) {
        RV_Layer::OnKeyDown(key, modifiers);
        return;
    }
    // One level a press: a sub-menu gives the keys back to the menu that opened it, so that a
    // second Escape closes that one instead of reaching the window below.
    RV_Wnd* wnd = Window();
    if (wnd && fParentMenu && fParentMenu->fChild == this) {
        fParentMenu->fChild = nullptr;
        KillBlink();
        // Off the window first, so that stopping it does not close its owners too.
        wnd->RemoveLayer(this);
    }
    // For a sub-menu detached above, this closes only what it had open itself; for a menu without
    // a parent it closes the menu and tells its owners.
    Stop();
}

void RV_Menu::OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                                 RV_Message* message)
{
    RV_Layer::OnMouseDownOutside(where, button, modifiers, message);
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    // The point is converted while the layer is still on the window, since the press is passed on
    // after the removal.
    RV_Point p = where;
    LayerToWnd(p);
    wnd->RemoveLayer(this);
    // The window takes this nested press as the one that reaches the layers below.
    wnd->OnMouseDown(p, button, modifiers, message);
    // The owners are told after the press has been handled: if it opened another menu of the bar,
    // that one is current by now and StopOwners lets the bar keep tracking it.
    StopOwners();
}

RV_Wnd* RV_Menu::BlinkWindow() const
{
    // The pointer is compared but not followed until the serial has led back to the same window,
    // which may have been destroyed during the blink.
    return fBlinkWnd && RV_Wnd::FromSerial(fBlinkWndSerial) == fBlinkWnd ? fBlinkWnd : nullptr;
}

void RV_Menu::KillBlink()
{
    if (fBlinkTimer) {
        if (RV_Wnd* wnd = BlinkWindow())
            wnd->KillTimer(fBlinkTimer);
    }
    // The fields are cleared even when the window is gone, so a second call does nothing.
    fBlinkTimer = 0;
    fBlinkWnd = nullptr;
    fBlinkWndSerial = 0;
}

void RV_Menu::Blink()
{
    if (fBlinkCount < 0)
        return;
    // The ticks raise the count from 1 to 5, and DrawMe hides the highlight on the odd ones. The
    // fifth tick draws once more and goes on to the sending below.
    if (fBlinkCount < kBlinkEnd) {
        ++fBlinkCount;
        DrawMe();
        if (fHighlighted >= 0)
            Refresh(ItemRect(fHighlighted));
    }
    if (fBlinkCount < kBlinkEnd)
        return;
    // The code is read before the menu comes down and sent after, so the handler runs with the
    // menus already closed.
    const int code = ItemMessage(fHighlighted);
    KillBlink();
    RemoveMe();
    RV_Handler* handler = fHandler;
    if (!handler) {
        // The loop does not stop at the first handler found, so the outermost parent that has one
        // wins. It is stored in this menu for later use.
        for (RV_Menu* m = fParentMenu; m; m = m->fParentMenu) {
            if (m->fHandler)
                handler = m->fHandler;
        }
        fHandler = handler;
    }
    // Sending comes last: no member of the menu is used here once the handler has run.
    if (handler)
        handler->SendMessage(code);
}

void RV_Menu::HandleMessage(RV_Message* message)
{
    // Timer ticks arrive as messages with kBlinkCode and go no further than this menu.
    if (message && message->what == kBlinkCode) {
        Blink();
        return;
    }
    RV_Layer::HandleMessage(message);
}
