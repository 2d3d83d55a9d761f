/*
 * Maps a value between fMin and fMax to a thumb on a track and back, and turns presses into value
 * changes. A press records its part and point and runs one repeat tick at once; on an arrow or
 * page area it then starts a window timer, whose ticks step the value while the pointer stays on
 * the pressed part. A pressed thumb follows OnMouseMove instead. Drawing and PickTarget share the
 * same rectangles, so what is shown and what is hit agree. Steps and drags send fMessage, while
 * SetValue and SetRange do not.
 */
#include "rv_widgets/rv_scrollbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_widgetdraw.h"

RV_ScrollBar::RV_ScrollBar(int length, bool vertical, int msg, unsigned int layoutFlags)
    : RV_BaseWidget(true, layoutFlags),
      fVertical(vertical),
      fMessage(msg),
      fMin(0),
      fMax(100),
      fValue(0),
      fSmallStep(5),
      fLargeStep(20),
      fPressed(kNoPart),
      fHover(kNoPart),
      fTimerID(0),
      fTimerWindow(0)
{
    const int t = WidgetHeight();
    if (vertical)
        SetShape(t, length);
    else
        SetShape(length, t);
}

RV_ScrollBar::~RV_ScrollBar()
{
    // The window's timer has this bar as its target, so it must not outlive the bar.
    KillRepeat();
}

int RV_ScrollBar::WidgetHeight()
{
    return Round(static_cast<float>(BaseWidgetHeight()) * 0.889f);
}

// ---------------------------------------------------------------------------------------------
// Value and range
// ---------------------------------------------------------------------------------------------

int RV_ScrollBar::Clamp(int value) const
{
    if (value < fMin)
        return fMin;
    return value > fMax ? fMax : value;
}

void RV_ScrollBar::SetValue(int value)
{
    fValue = Clamp(value);
    Redraw(true);
}

void RV_ScrollBar::SetValueWithMessage(int value)
{
    SetValue(value);
    SendMessage(fMessage);
}

void RV_ScrollBar::SetRange(int min, int max)
{
    fMin = min;
    fMax = max;
    // The value is pulled into the new range without a message: 80 becomes 50 when the maximum
    // drops to 50.
    fValue = Clamp(fValue);
    Redraw(true);
}

void RV_ScrollBar::SetStepSize(int small, int large)
{
    fSmallStep = small;
    fLargeStep = large;
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

RV_Rect RV_ScrollBar::UpRect() const
{
    RV_Rect r = Bounds();
    // Both edges belong to the rectangle, hence the - 1: a bar 16 wide at top 0 gets its arrow on
    // rows 0 to 15.
    if (fVertical)
        r.bottom = r.top + r.Width() - 1;
    else
        r.right = r.left + r.Height() - 1;
    return r;
}

RV_Rect RV_ScrollBar::DownRect() const
{
    RV_Rect r = Bounds();
    if (fVertical)
        r.top = r.bottom - r.Width() + 1;
    else
        r.left = r.right - r.Height() + 1;
    return r;
}

RV_Rect RV_ScrollBar::InnerRect() const
{
    RV_Rect r = Bounds();
    if (fVertical) {
        const int t = r.Width();
        // The track is the path of the thumb's centre, so each end gives up one thickness for the
        // arrow and one for half the thumb.
        r.InsetBy(0, 2 * t);
    } else {
        const int t = r.Height();
        r.InsetBy(2 * t, 0);
    }
    return r;
}

RV_Rect RV_ScrollBar::ThumbRect() const
{
    const RV_Rect b = Bounds();
    const RV_Rect track = InnerRect();
    float f = 0;
    // An empty range has no fraction to compute, so the thumb rests at the start.
    if (fMax != fMin) {
        f = static_cast<float>(fValue - fMin) / static_cast<float>(fMax - fMin);
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
    }
    RV_Rect thumb = b;
    if (fVertical) {
        const int t = b.Width();
        // A bar 16 wide and 200 long has its track on rows 32 to 167; a value halfway gives 32 +
        // 0.5 x 136 = 100, and the thumb covers rows 84 to 115.
        const int centre =
            Round(static_cast<float>(track.top) + f * static_cast<float>(track.bottom + 1 - track.top));
        thumb.top = centre - t;
        thumb.bottom = centre + t - 1;
    } else {
        const int t = b.Height();
        const int centre =
            Round(static_cast<float>(track.left) + f * static_cast<float>(track.right + 1 - track.left));
        thumb.left = centre - t;
        thumb.right = centre + t - 1;
    }
    return thumb;
}

int RV_ScrollBar::PickTarget(RV_Point where) const
{
    if (!Bounds().Contains(where))
        return kNoPart;
    // The arrows are tested before the thumb, so they win where a short bar makes them overlap.
    if (UpRect().Contains(where))
        return kUpArrow;
    if (DownRect().Contains(where))
        return kDownArrow;
    const RV_Rect thumb = ThumbRect();
    if (thumb.Contains(where))
        return kThumb;
    const int start = fVertical ? thumb.top : thumb.left;
    return Along(where) < start ? kPageUp : kPageDown;
}

int RV_ScrollBar::DragThumb(RV_Point where) const
{
    const RV_Rect track = InnerRect();
    const int s = fVertical ? track.top : track.left;
    const int e = fVertical ? track.bottom : track.right;
    // A bar too short to have a track cannot map the pointer, and the division below needs a
    // length above zero.
    if (e <= s)
        return fMin;
    const float t = static_cast<float>(Along(where) - s) / static_cast<float>(e - s);
    // With the track on 32 to 167 and a range of 0 to 100, a pointer at 100 gives 68 / 135 =
    // 0.504, so 50; a pointer beyond either end is held by Clamp.
    return Clamp(Round(static_cast<float>(fMin) + static_cast<float>(fMax - fMin) * t));
}

// ---------------------------------------------------------------------------------------------
// Presses and the repeat timer
// ---------------------------------------------------------------------------------------------

void RV_ScrollBar::SendMessage(int code)
{
    // The repeat code goes straight to this bar's own handler; only other codes take the base's
    // route.
    if (code == kRepeatCode) {
        RV_Message tick(code);
        HandleMessage(&tick);
        return;
    }
    RV_BaseWidget::SendMessage(code);
}

void RV_ScrollBar::HandleMessage(RV_Message* message)
{
    if (message->what == kRepeatCode) {
        RepeatTick();
        return;
    }
    RV_BaseWidget::HandleMessage(message);
}

void RV_ScrollBar::RepeatTick()
{
    // The part is looked up afresh on each tick because the thumb moves under a still pointer:
    // once it reaches or passes the pointer, the part differs from fPressed and the paging stops.
    const int part = PickTarget(fLastPoint);
    if (fPressed != kThumb)
        fHover = part;
    int step = 0;
    switch (part) {
        case kUpArrow:
            step = -fSmallStep;
            break;
        case kDownArrow:
            step = fSmallStep;
            break;
        case kPageUp:
            step = -fLargeStep;
            break;
        case kPageDown:
            step = fLargeStep;
            break;
        default:
            break;
    }
    // A press on the thumb ends here too, since its step is 0: it redraws but sends no message.
    if (fPressed != part || step == 0) {
        Redraw(true);
        return;
    }
    fValue = Clamp(fValue + step);
    Redraw(true);
    SendMessage(fMessage);
}

void RV_ScrollBar::KillRepeat()
{
    if (fTimerID == 0)
        return;
    // The window is found by its serial instead of a kept pointer, because it may be gone before
    // the bar; then there is nothing to kill.
    if (RV_Wnd* wnd = RV_Wnd::FromSerial(fTimerWindow))
        wnd->KillTimer(fTimerID);
    fTimerID = 0;
    fTimerWindow = 0;
}

void RV_ScrollBar::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    fPressed = fHover = PickTarget(where);
    fLastPoint = where;
    // The first tick runs at once, so a click shorter than the repeat time still makes one step.
    SendMessage(kRepeatCode);
    if (fPressed == kNoPart || fPressed == kThumb)
        return;
    // fTimerID holds one timer, so an earlier one is killed before its ID is overwritten.
    KillRepeat();
    if (RV_Wnd* wnd = Window()) {
        fTimerID = wnd->SetTimer(kRepeatSeconds, this, kRepeatCode);
        fTimerWindow = fTimerID ? wnd->Serial() : 0;
    }
}

void RV_ScrollBar::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    // Stored on each move because the timer ticks pick their part from this point.
    fLastPoint = where;
    const int part = PickTarget(where);
    if (fPressed == kThumb) {
        fHover = part;
        fValue = DragThumb(where);
        Redraw(true);
        SendMessage(fMessage);
    } else if (part != fHover) {
        fHover = part;
        Redraw(true);
    }
}

void RV_ScrollBar::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    fPressed = kNoPart;
    fLastPoint = where;
    Redraw(true);
    KillRepeat();
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

// Rounded on the outer half, square on the half that meets the trough.
void RV_ScrollBar::DrawArrow(RV_Graphics* g, RV_Rect square, bool up, bool pressed, int t, int r)
{
    // With t = 17, h is 8: an up arrow at top 0 has its outer half on rows 0 to 7 and its inner
    // half on rows 8 to 16, so the halves meet without overlapping.
    const int h = t / 2;
    RV_Rect outer = square;
    RV_Rect inner = square;
    if (fVertical) {
        if (up) {
            outer.bottom = square.top + h - 1;
            inner.top = square.top + h;
        } else {
            outer.top = square.bottom - h + 1;
            inner.bottom = square.bottom - h;
        }
    } else if (up) {
        outer.right = square.left + h - 1;
        inner.left = square.left + h;
    } else {
        outer.left = square.right - h + 1;
        inner.right = square.right - h;
    }
    const rgb_color c1 = pressed ? RV_ColorOps::ButtonGradient2 : RV_ColorOps::ButtonGradient1;
    const rgb_color c2 = pressed ? RV_ColorOps::ButtonGradient1 : RV_ColorOps::ButtonGradient2;
    // The whole square is drawn under each clip in turn, so gradient and outline line up where the
    // halves meet.
    g->SetClipRect(outer);
    g->SetSmoothing(true);
    g->RoundedGradientFill(square, r, true, c1, c2);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRoundedRect(square, r);
    g->SetSmoothing(false);
    g->SetClipRect(inner);
    g->RoundedGradientFill(square, 0, true, c1, c2);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(square);
    g->ClearClipRect();

    g->SetColor(IsEnabled() ? RV_ColorOps::WidgetOutline : RV_ColorOps::DisabledText);
    g->SetSmoothing(true);
    const float half = static_cast<float>(t) / 2.0f - 0.5f;
    float cx = static_cast<float>(square.left) + half;
    float cy = static_cast<float>(square.top) + half;
    if (pressed) {
        cx += 1;
        cy += 1;
    }
    const float s = static_cast<float>(t) / 7.0f;
    if (fVertical) {
        // For the up arrow d is positive and the tip at cy - d lies above the base; the down arrow
        // flips the sign.
        const float d = up ? s : -s;
        RVi_FillTriangle(g, cx - s, cy + d, cx, cy - d, cx + s, cy + d);
    } else {
        const float d = up ? s : -s;
        RVi_FillTriangle(g, cx + d, cy - s, cx - d, cy, cx + d, cy + s);
    }
    g->SetSmoothing(false);
}

void RV_ScrollBar::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int t = fVertical ? b.Width() : b.Height();
    const int r = TinyCornerRadius();
    g->RoundedGradientFill(b, r, !fVertical, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);

    const RV_Rect thumb = ThumbRect();
    // The page area is lit only while the pointer is still on the part that was pressed, as it is
    // for the ticks that step.
    if (fPressed == fHover && (fPressed == kPageUp || fPressed == kPageDown)) {
        RV_Rect page = b;
        if (fPressed == kPageUp) {
            if (fVertical)
                page.bottom = thumb.top;
            else
                page.right = thumb.left;
        } else if (fVertical) {
            page.top = thumb.bottom;
        } else {
            page.left = thumb.right;
        }
        g->SetColor(RV_ColorOps::ThumbGradient1);
        g->FillRect(page);
    }

    DrawArrow(g, UpRect(), true, fPressed == kUpArrow && fHover == kUpArrow, t, r);
    DrawArrow(g, DownRect(), false, fPressed == kDownArrow && fHover == kDownArrow, t, r);

    if (IsEnabled()) {
        g->RoundedGradientFill(thumb, 0, !fVertical, RV_ColorOps::ThumbGradient1,
                               RV_ColorOps::ThumbGradient2);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(thumb);
        g->SetSmoothing(true);
        g->FrameRoundedRect(thumb, 3);
        g->SetSmoothing(false);
        const int cx = thumb.left + thumb.Width() / 2;
        const int cy = thumb.top + thumb.Height() / 2;
        const rgb_color dark = RVi_ScaledColor(RV_ColorOps::ThumbGradient2, 0.75f);
        const rgb_color light = RVi_ScaledColor(RV_ColorOps::ThumbGradient1, 1.1f);
        // Three pairs around the centre form the grip: each even index is a dark line with a light
        // one right after it, as at -4 and -3.
        const int offsets[6] = {-4, -3, 0, 1, 4, 5};
        for (int i = 0; i < 6; ++i) {
            g->SetColor(i % 2 == 0 ? dark : light);
            if (fVertical)
                g->HLine(cx - t / 4, cx + t / 4 - 1, cy + offsets[i]);
            else
                g->VLine(cy - t / 4, cy + t / 4 - 1, cx + offsets[i]);
        }
    }

    g->SetSmoothing(false);
    g->SetColor(RV_ColorOps::WidgetOutline);
    if (fVertical) {
        // The side lines cover just the stretch between the arrow squares, which draw their own
        // outlines.
        g->VLine(b.top + t, b.bottom - t, b.left);
        g->VLine(b.top + t, b.bottom - t, b.right);
    } else {
        g->HLine(b.left + t, b.right - t, b.top);
        g->HLine(b.left + t, b.right - t, b.bottom);
    }
}
