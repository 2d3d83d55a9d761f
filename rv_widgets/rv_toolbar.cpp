/*
 * Lays a grid of cells over the normal image and turns mouse events into button codes sent through
 * SendMessage. Per-cell arrays hold code, kind, tip, latch and enabled flag, and GetButtonRect
 * gives the one geometry that both drawing and hit testing use. A press is remembered in
 * fPressedButton, followed in fTrackButton while the mouse moves, and ends in Act when released
 * over the same cell. SetButtonRange has to come before SetButtonInfo, because the column count
 * turns column and row into an index.
 */
#include "rv_widgets/rv_toolbar.h"

#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"

// The grid starts at 0 x 0, so Cells() is 0 and nothing is drawn or hit until SetButtonRange is
// called.
RV_ToolBar::RV_ToolBar(const RV_image* normal, const RV_image* pressed, const RV_image* disabled,
                       const RV_image* rollover, unsigned int layoutFlags)
    : RV_BaseWidget(true, layoutFlags),
      fNormalImage(normal),
      fPressedImage(pressed),
      fDisabledImage(disabled),
      fRolloverImage(rollover),
      fCols(0),
      fRows(0),
      fButtonWidth(0),
      fButtonHeight(0),
      fPressedButton(-1),
      fTrackButton(-1),
      fRolloverButton(-1),
      fRolloverHandler(nullptr),
      fRolloverMessage(-1000),
      fActivateOnMouseDown(false)
{
    for (int i = 0; i < kMaxButtons; ++i) {
        fMessages[i] = 0;
        fKinds[i] = kPush;
        fOn[i] = false;
        fEnabled[i] = true;
    }
    const RV_Point size = PreferredSize();
    SetShape(size.x, size.y);
}

RV_Point RV_ToolBar::PreferredSize()
{
    if (!fNormalImage)
        return RV_Point(1, 1);
    return RV_Point(fNormalImage->width, fNormalImage->height);
}

int RV_ToolBar::Cells() const
{
    // Multiplied in 64 bits, as two large int counts could overflow before the cap at kMaxButtons
    // applies.
    const long long n = static_cast<long long>(fCols) * fRows;
    return n < kMaxButtons ? static_cast<int>(n) : kMaxButtons;
}

void RV_ToolBar::SetButtonRange(int cols, int rows)
{
    fCols = cols < 1 ? 1 : cols;
    fRows = rows < 1 ? 1 : rows;
    const RV_Point size = PreferredSize();
    // Integer division may leave spare pixels, which GetButtonRect deals with: 100 pixels in 3
    // columns give a width of 33 and 1 left over.
    fButtonWidth = size.x / fCols;
    fButtonHeight = size.y / fRows;
}

void RV_ToolBar::SetButtonInfo(int col, int row, int msg, const char* tip, unsigned kind)
{
    // With 4 columns, column 1 of row 2 is cell 1 + 2 x 4 = 9. The cell's latch and enabled flag
    // stay as they were.
    const int cell = col + row * fCols;
    if (cell < 0 || cell >= kMaxButtons)
        return;
    fMessages[cell] = msg;
    fTips[cell] = tip ? tip : "";
    fKinds[cell] = kind;
}

void RV_ToolBar::SetRolloverHandler(RV_Handler* handler, int msg)
{
    fRolloverHandler = handler;
    fRolloverMessage = msg;
}

// ---------------------------------------------------------------------------------------------
// States by code
// ---------------------------------------------------------------------------------------------

void RV_ToolBar::EnableButton(int msg, bool enable)
{
    // The scan doesn't stop at the first match, so cells sharing a code change together; a call
    // that changes nothing causes no redraw.
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg && fEnabled[i] != enable) {
            fEnabled[i] = enable;
            Redraw(true);
        }
    }
}

// Changes the latch only: no code is sent, and other radio cells stay on. UnsetAllButtons is the
// call that makes a radio choice exclusive.
void RV_ToolBar::SetButton(int msg, bool on)
{
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg && fOn[i] != on) {
            fOn[i] = on;
            Redraw(true);
        }
    }
}

void RV_ToolBar::DisableAllButtons()
{
    for (int i = 0; i < Cells(); ++i)
        fEnabled[i] = false;
    Redraw(true);
}

void RV_ToolBar::UnsetAllButtons(int msg)
{
    // Push and toggle cells keep their latch. A code that no radio cell carries turns the whole
    // radio group off.
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fKinds[i] == kRadio)
            fOn[i] = fMessages[i] == msg;
    }
    Redraw(true);
}

bool RV_ToolBar::ActivateFirstButton()
{
    for (int i = 0; i < Cells(); ++i) {
        if (fEnabled[i] && fKinds[i] == kRadio && fMessages[i] != 0) {
            // Latched before sending, so the new choice is already in place when the code goes
            // out.
            UnsetAllButtons(fMessages[i]);
            SendMessage(fMessages[i]);
            return true;
        }
    }
    return false;
}

bool RV_ToolBar::IsButtonEnabled(int msg) const
{
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg)
            return fEnabled[i];
    }
    return false;
}

bool RV_ToolBar::HasButton(int msg) const
{
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg)
            return true;
    }
    return false;
}

bool RV_ToolBar::IsActiveEnabled() const
{
    // Looks at the latch whatever the kind, so a push cell set through SetButton counts too.
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fOn[i] && fEnabled[i])
            return true;
    }
    return false;
}

const char* RV_ToolBar::ButtonTip(int msg) const
{
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg)
            return fTips[i];
    }
    return "";
}

bool RV_ToolBar::IsButtonOn(int msg) const
{
    for (int i = 0; i < kMaxButtons; ++i) {
        if (fMessages[i] == msg)
            return fOn[i];
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------------------------

void RV_ToolBar::GetButtonRect(int cell, RV_Rect* rect) const
{
    const RV_Point size = fNormalImage ? RV_Point(fNormalImage->width, fNormalImage->height) : Shape();
    const int cols = fCols < 1 ? 1 : fCols;
    rect->left = (cell % cols) * fButtonWidth;
    rect->top = (cell / cols) * fButtonHeight;
    rect->right = rect->left + fButtonWidth - 1;
    rect->bottom = rect->top + fButtonHeight - 1;
    // Spare pixels widen each cell by one: at 100 pixels and 3 columns the cells span 0..33,
    // 33..66 and 66..99. A single column divides exactly and needs no widening.
    if (fCols > 1 && fCols * fButtonWidth < size.x) {
        rect->right = rect->left + fButtonWidth;
        if (rect->right >= size.x)
            rect->right = size.x - 1;
    }
    if (fRows > 1 && fRows * fButtonHeight < size.y) {
        rect->bottom = rect->top + fButtonHeight;
        if (rect->bottom >= size.y)
            rect->bottom = size.y - 1;
    }
}

// Disabled cells are returned too, so they still get tips and roll-over; OnMouseDown tests
// fEnabled itself. On a pixel shared by two buttons the lower cell number wins.
int RV_ToolBar::SelectButton(RV_Point where) const
{
    if (!Bounds().Contains(where))
        return -1;
    for (int i = 0; i < Cells(); ++i) {
        RV_Rect r;
        GetButtonRect(i, &r);
        if (r.Contains(where) && fMessages[i] != 0)
            return i;
    }
    return -1;
}

void RV_ToolBar::DrawButton(RV_Graphics* g, int cell, unsigned look)
{
    const RV_image* strip = fNormalImage;
    // Disabled outranks any look asked for. A missing strip has no substitute: the cell is then
    // not painted at all.
    if (!fEnabled[cell])
        strip = fDisabledImage;
    else if (look == kPressedLook)
        strip = fPressedImage;
    else if (look == kRolloverLook)
        strip = fRolloverImage;
    if (!strip || !strip->pixels)
        return;
    RV_Rect r;
    GetButtonRect(cell, &r);
    // The cell's part of the strip, clipped to the strip.
    if (r.right >= strip->width)
        r.right = strip->width - 1;
    if (r.bottom >= strip->height)
        r.bottom = strip->height - 1;
    // A strip smaller than the normal image may end before the cell: left 66 in a strip 50 wide
    // clips right to 49, leaving nothing to draw.
    if (r.left > r.right || r.top > r.bottom)
        return;
    // The copy describes a window into the strip's own pixels and keeps its rowBytes, so each row
    // still steps a full strip row. With top 20, left 33, 400 bytes a row and 4 a pixel, it starts
    // at byte 8132.
    RV_image source = *strip;
    source.pixels = strip->pixels + static_cast<ptrdiff_t>(r.top) * strip->rowBytes +
                    static_cast<ptrdiff_t>(r.left) * strip->pixelBytes;
    source.width = r.Width();
    source.height = r.Height();
    g->BlitAlpha(&source, static_cast<float>(r.left), static_cast<float>(r.top), false);
}

void RV_ToolBar::RedrawMe(RV_Graphics* g)
{
    for (int i = 0; i < Cells(); ++i) {
        unsigned look = kNormalLook;
        // A held button looks pressed only while the mouse is over it; a latched radio or toggle
        // looks pressed regardless and hides the roll-over look.
        if ((i == fPressedButton && i == fTrackButton) || (fKinds[i] != kPush && fOn[i]))
            look = kPressedLook;
        else if (i == fRolloverButton)
            look = kRolloverLook;
        DrawButton(g, i, look);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

void RV_ToolBar::Act(int cell)
{
    if (fKinds[cell] == kRadio)
        fOn[cell] = true;
    else if (fKinds[cell] == kToggle)
        fOn[cell] = !fOn[cell];
    Redraw(true);
    if (fKinds[cell] == kRadio)
        UnsetAllButtons(fMessages[cell]);
    // Sent last, after the latches of the whole group are settled, so a receiver asking IsButtonOn
    // gets the new state.
    SendMessage(fMessages[cell]);
}

void RV_ToolBar::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_BaseWidget::OnMouseDown(where, button, modifiers, message);
    if (!IsEnabled())
        return;
    fPressedButton = fTrackButton = SelectButton(where);
    const int cell = fPressedButton;
    if (cell < 0)
        return;
    if (!fEnabled[cell] || (fKinds[cell] == kRadio && fOn[cell])) {
        // Forgetting the press makes the coming mouse up a no-op for this cell.
        fPressedButton = fTrackButton = -1;
        return;
    }
    if (fActivateOnMouseDown && fKinds[cell] != kPush) {
        // Cleared before acting, so the mouse up that follows can't act a second time; cell keeps
        // the index.
        fPressedButton = fTrackButton = -1;
        Act(cell);
        return;
    }
    Redraw(true);
}

void RV_ToolBar::NotifyRollover(int cell)
{
    if (!fRolloverHandler)
        return;
    // A notice without "rollover_msg" means the mouse has left the buttons.
    RV_Message notice(fRolloverMessage);
    if (cell >= 0)
        notice.Set("rollover_msg", fMessages[cell]);
    fRolloverHandler->SendMessage(&notice);
}

void RV_ToolBar::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_BaseWidget::OnMouseMove(where, modifiers, message);
    const int cell = SelectButton(where);
    // During a press only the pressed look follows the mouse; roll-over and tips wait until it
    // ends.
    if (fPressedButton >= 0) {
        if (cell != fTrackButton) {
            fTrackButton = cell;
            Redraw(true);
        }
        return;
    }
    if (!Window())
        return;
    if (cell >= 0) {
        if (fRolloverImage && cell != fRolloverButton) {
            fRolloverButton = cell;
            Redraw(true);
            NotifyRollover(cell);
        }
        // Runs on every move over a button, not just on entering it, and doesn't depend on a
        // roll-over image.
        HoverToolTip(&fToolTip, fTips[cell], where);
    } else if (fRolloverImage && fRolloverButton != -1) {
        fRolloverButton = -1;
        Redraw(true);
        NotifyRollover(-1);
    }
}

void RV_ToolBar::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_BaseWidget::OnMouseUp(where, button, modifiers, message);
    if (!IsEnabled() || fPressedButton < 0)
        return;
    const int pressed = fPressedButton;
    // The press ends before Act runs, so its redraw and message find no button held. Releasing
    // elsewhere cancels the press and only repaints.
    fPressedButton = fTrackButton = -1;
    if (SelectButton(where) == pressed)
        Act(pressed);
    else
        Redraw(true);
}
