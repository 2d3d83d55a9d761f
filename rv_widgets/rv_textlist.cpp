/*
 * Stores labels, scrolls through them by pixels, tracks one selected index and paints the rows
 * near the visible band. Drawing and hit testing both take row positions from RowRect, which
 * subtracts the shared offset fScroll, so a press lands on the row seen there. The offset and the
 * bar's value follow each other: SetScroll clamps and writes to the bar, while HandleMessage takes
 * the bar's value back. Mouse presses and arrow keys send the list's code; SetSelItem on its own
 * changes the selection silently.
 */
#include "rv_widgets/rv_textlist.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_scrollbar.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRvTextlistKeyDown = -13;
constexpr int kRvTextlistKeyUp = -11;
constexpr int kRowInset = 4;  // pixels between the list area and the rows

}  // namespace

RV_TextList::RV_TextList(int msg, unsigned int layoutFlags)
    : RV_BaseWidget(true, layoutFlags), fMessage(msg), fScroll(0), fSelItem(-1), fScrollBar(nullptr)
{
    const RV_Rect b = Bounds();
    const int sb = RV_ScrollBar::WidgetHeight();
    fScrollBar = new RV_ScrollBar(b.Height(), true, kScrollCode, FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fScrollBar->SetLocation(b.Width() - sb, 0);
    AddChild(fScrollBar);
    fScrollBar->SetStepSize(LineHeight(), b.Height() - LineHeight());
    // An empty list has nothing to scroll; UpdateScrollBar enables the bar once the rows need it.
    fScrollBar->Enable(false);
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

int RV_TextList::LineHeight() const
{
    const int lh = fFont ? fFont->LineToLineHeight() : RegularFontHeight();
    // At least 1, so that rows never collapse to zero height and the scroll step never becomes
    // zero.
    return lh > 0 ? lh : 1;
}

RV_Rect RV_TextList::ListArea() const
{
    RV_Rect area = Bounds();
    area.right -= RV_ScrollBar::WidgetHeight();
    return area;
}

// The index is not checked, and the result may lie outside the list area. The bottom is inclusive:
// with area top 0, line height 16 and scroll 20, row 2 spans 16 to 31.
RV_Rect RV_TextList::RowRect(int index) const
{
    const RV_Rect area = ListArea();
    const int lh = LineHeight();
    RV_Rect row;
    row.top = area.top + kRowInset + index * lh - fScroll;
    row.bottom = row.top + lh - 1;
    row.left = area.left + kRowInset;
    row.right = area.right - kRowInset;
    return row;
}

int RV_TextList::MaxScroll() const
{
    // The inset counts twice, above the first row and below the last. Ten rows of 16 in a height
    // of 100 give 160 - 100 + 8 = 68.
    const int m = LineHeight() * CountItems() - Bounds().Height() + 2 * kRowInset;
    return m > 0 ? m : 0;
}

void RV_TextList::UpdateScrollBar()
{
    // Computed without MaxScroll's clamp, because the sign decides whether the bar is enabled:
    // five rows of 16 in a height of 100 give -12, so everything fits.
    const int m = LineHeight() * CountItems() - Bounds().Height() + 2 * kRowInset;
    if (m >= 0) {
        fScrollBar->SetRange(0, m);
        fScrollBar->Enable(true);
    } else {
        fScrollBar->Enable(false);
    }
}

void RV_TextList::SetScroll(int scroll)
{
    const int top = MaxScroll();
    fScroll = scroll < 0 ? 0 : (scroll > top ? top : scroll);
    fScrollBar->SetValue(fScroll);
}

// ---------------------------------------------------------------------------------------------
// Items and selection
// ---------------------------------------------------------------------------------------------

void RV_TextList::AddItem(const char* label, bool redraw)
{
    fItems.emplace_back(label ? label : "");
    UpdateScrollBar();
    if (fSelItem < 0)
        fSelItem = CountItems() - 1;
    if (redraw)
        Redraw(true);
}

void RV_TextList::AddItemAlphabetically(const char* label, bool redraw)
{
    const char* text = label ? label : "";
    size_t at = fItems.size();
    for (size_t i = 0; i < fItems.size(); ++i) {
        // Stopping at the first greater label gives a sorted result only if the list is already
        // sorted. The comparison is case-sensitive, so "Z" goes before "a".
        if (strcmp(fItems[i], text) > 0) {
            at = i;
            break;
        }
    }
    fItems.emplace(fItems.begin() + static_cast<ptrdiff_t>(at), text);
    UpdateScrollBar();
    if (fSelItem < 0)
        fSelItem = CountItems() - 1;
    if (redraw)
        Redraw(true);
}

void RV_TextList::RemoveItem(int index, bool redraw)
{
    if (index < 0 || index >= CountItems())
        return;
    // Runs before the erase because it compares with the old last index. With five items and item
    // 4 selected, any removal moves the selection to 3, the new last; removing the only item
    // leaves -1.
    if (fSelItem == CountItems() - 1 || index < fSelItem)
        --fSelItem;
    fItems.erase(fItems.begin() + index);
    if (redraw)
        Redraw(true);
}

void RV_TextList::SetItemLabel(int index, const char* label)
{
    if (index < 0 || index >= CountItems())
        return;
    fItems[static_cast<size_t>(index)] = label ? label : "";
    Redraw(true);
}

void RV_TextList::SetSelItem(int index, bool redraw)
{
    // An empty list has no index to clamp to, so the selection becomes -1 and the scroll offset is
    // left alone.
    if (fItems.empty()) {
        fSelItem = -1;
    } else {
        const int last = CountItems() - 1;
        index = index < 0 ? 0 : (index > last ? last : index);
        fSelItem = index;
        RV_Rect area = Bounds();
        area.InsetBy(kRowInset, kRowInset);
        const int lh = LineHeight();
        const int top = area.top + lh * index - fScroll;
        int scroll = fScroll;
        // A row below the view is brought to its bottom edge, one above to its top, and a row in
        // between leaves the offset alone. For row 9 with line height 16 and an inset height of
        // 92, the offset becomes 160 - 92 = 68.
        if (top > area.bottom)
            scroll = lh * (index + 1) - area.Height();
        else if (top < area.top)
            scroll = lh * index;
        SetScroll(scroll);
    }
    if (redraw)
        Redraw(true);
}

bool RV_TextList::SetSelItem(const char* label, bool redraw)
{
    for (int i = 0; i < CountItems(); ++i) {
        // A null label matches an empty one, just as AddItem stores null as empty text.
        if (strcmp(fItems[static_cast<size_t>(i)], label ? label : "") == 0) {
            SetSelItem(i, redraw);
            return true;
        }
    }
    return false;
}

const char* RV_TextList::SelItemLabel() const
{
    if (fSelItem < 0 || fSelItem >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(fSelItem)];
}

const char* RV_TextList::GetItem(int index) const
{
    if (index < 0 || index >= CountItems()) {
        fprintf(stderr, "RV_TextList:GetItem - out of range\n");
        return "";
    }
    return fItems[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

void RV_TextList::HandleMessage(RV_Message* message)
{
    if (message->what == kScrollCode) {
        // Taken straight from the bar, with no SetScroll, since the bar already holds this value.
        fScroll = fScrollBar->Value();
        Redraw(true);
        return;
    }
    RV_BaseWidget::HandleMessage(message);
}

void RV_TextList::SetShapeEventless(int width, int height)
{
    // Read before the base call changes the shape, so that OnResize receives the real old size.
    const RV_Point old = Shape();
    RV_BaseWidget::SetShapeEventless(width, height);
    OnResize(old, RV_Point(width, height));
}

void RV_TextList::OnEnable(bool)
{
    Redraw(true);
}

void RV_TextList::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_BaseWidget::OnResize(oldSize, newSize);
    // The second step is one line short of the new height, so it depends on the height and must be
    // set again here.
    fScrollBar->SetStepSize(LineHeight(), newSize.y - LineHeight());
}

void RV_TextList::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled() || !ListArea().Contains(where))
        return;
    for (int i = 0; i < CountItems(); ++i) {
        // Rows are tested from the top, so the first whose bottom reaches the press wins.
        // Unscrolled with line height 16, y = 25 picks row 1 (20 to 35), and y = 2, in the inset,
        // picks row 0. A press below the last row changes nothing and sends nothing.
        if (RowRect(i).bottom >= where.y) {
            fSelItem = i;
            Redraw(true);
            SendMessage(fMessage);
            return;
        }
    }
}

void RV_TextList::OnKeyDown(int key, unsigned int)
{
    if (key == kRvTextlistKeyDown)
        SetSelItem(fSelItem + 1, true);
    else if (key == kRvTextlistKeyUp)
        SetSelItem(fSelItem - 1, true);
    else
        return;
    // Sent for either arrow key even if the clamp in SetSelItem kept the selection at the first or
    // last item; other keys have returned by now.
    SendMessage(fMessage);
}

void RV_TextList::OnMouseWheel(float distance, RV_Point, unsigned int, RV_Message*)
{
    const int step = 2 * LineHeight();
    // A positive distance moves towards the top. Only the sign counts: each event moves two lines,
    // and SetScroll stops at the ends.
    SetScroll(distance > 0 ? fScroll - step : fScroll + step);
    Redraw(true);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_TextList::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const RV_Rect area = ListArea();
    const bool enabled = IsEnabled();
    const int radius = BigCornerRadius();
    const int lh = LineHeight();
    g->SetSmoothing(true);
    // The face and frame are shaped to the full bounds but clipped to the list area, leaving the
    // bar's strip out.
    g->SetClipRect(area);
    RV_Rect face = b;
    face.InsetBy(1, 1);
    g->SetColor(RV_ColorOps::TextBackground);
    g->FillRoundedRect(face, radius);
    DrawWidgetFrame(g, b, radius, enabled, RV_ColorOps::WidgetOutline);

    RV_Rect inner = area;
    inner.InsetBy(2, 2);
    g->SetClipRect(inner);
    g->SetFont(fFont);
    const int ascent = fFont ? fFont->FontHeight() : 0;
    for (int i = 0; i < CountItems(); ++i) {
        const RV_Rect row = RowRect(i);
        // Skips rows more than a line outside the bounds; the clip rectangle trims those that are
        // partly visible.
        if (row.top < b.top - lh || row.top > b.bottom + lh)
            continue;
        rgb_color text = enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText;
        // A disabled list keeps fSelItem but shows no highlight.
        if (i == fSelItem && enabled) {
            const int tiny = TinyCornerRadius();
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(row, tiny);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(row, tiny);
            text = RV_ColorOps::SelectedText;
        }
        g->SetColor(text);
        // Centres the text vertically: with line height 16 and a font height of 10, the pen sits 8
        // + 5 = 13 pixels below the row's top.
        g->MoveTo(row.left + 2, row.top + lh / 2 + ascent / 2);
        g->DrawString(fItems[static_cast<size_t>(i)], RV_Graphics::kAlignRight, RV_Graphics::kAlignLeft);
    }
    g->ClearClipRect();
    g->SetSmoothing(false);
    fScrollBar->Redraw(false);
}
