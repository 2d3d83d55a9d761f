/*
 * Turns a mouse position into an integer within a range and draws groove, ticks and thumb for it.
 * ValueAt maps a point to a value and ThumbRect maps the value back to a position; both use the
 * same track, inset by half of fThumbSize, so the thumb lands at the value step nearest the
 * pointer. The mouse handlers redraw before they send fMessage, and fConstantMessages chooses
 * between a message at each step and one at the release.
 */
#include "rv_widgets/rv_slider.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_widgetdraw.h"

RV_Slider::RV_Slider(int length, bool vertical, bool ticks, int message, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fVertical(vertical),
      fTicks(ticks),
      fConstantMessages(true),
      fThumbSize(BaseWidgetHeight()),
      fMessage(message),
      fMin(1),
      fMax(10),
      fValue(1)
{
    if (vertical)
        SetShape(BaseWidgetHeight(), length);
    else
        SetShape(length, BaseWidgetHeight());
}

int RV_Slider::Clamp(int value) const
{
    if (value < fMin)
        return fMin;
    return value > fMax ? fMax : value;
}

float RV_Slider::Fraction(int value) const
{
    // An empty range would divide by zero below.
    if (fMax == fMin)
        return 0;
    return static_cast<float>(value - fMin) / static_cast<float>(fMax - fMin);
}

void RV_Slider::SetValue(int value)
{
    fValue = Clamp(value);
    Redraw(true);
}

void RV_Slider::SetRange(int min, int max)
{
    fMin = min;
    fMax = max;
    // The clamp needs the new limits in place: value 10 under a new range of 0 to 5 becomes 5,
    // without a message.
    fValue = Clamp(fValue);
    Redraw(true);
}

int RV_Slider::ValueAt(RV_Point where) const
{
    const RV_Rect b = Bounds();
    const int half = fThumbSize / 2;
    const int a = (fVertical ? b.top : b.left) + half;
    const int end = (fVertical ? b.bottom : b.right) - half;
    const int length = end - a;
    if (length <= 0)
        return Clamp(fMin);
    const int p = fVertical ? where.y : where.x;
    // With bounds 0 to 99 and a thumb of 18 the track runs from 9 to 90, 81 long. In the range 1
    // to 10 a point at 45 gives t = 36/81 and the value 1 + 9 x 36/81 = 5. A point at 0 lies
    // before the track, so t is negative and the clamp returns 1.
    const float t = static_cast<float>(p - a) / static_cast<float>(length);
    return Clamp(Round(static_cast<float>(fMin) + static_cast<float>(fMax - fMin) * t));
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

void RV_Slider::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    fValue = ValueAt(where);
    Redraw(true);
    if (fConstantMessages)
        SendMessage(fMessage);
}

void RV_Slider::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    // Moves without a drag arrive here too and must not change the value.
    if (!IsEnabled() || !IsMouseDragging(0))
        return;
    fValue = ValueAt(where);
    Redraw(true);
    if (fConstantMessages)
        SendMessage(fMessage);
}

void RV_Slider::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    // The point is not read again; the last press or drag step has already set the value.
    Redraw(true);
    if (!fConstantMessages)
        SendMessage(fMessage);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

RV_Rect RV_Slider::ThumbRect() const
{
    const RV_Rect b = Bounds();
    const int half = fThumbSize / 2;
    // The inverse of ValueAt: on the same track value 5 gives 9 + 81 x 4/9 = 45, and the thumb
    // spans 36 to 54.
    const float t = Fraction(fValue);
    if (fVertical) {
        const int pos =
            Round(static_cast<float>(b.top + half) + static_cast<float>(b.bottom - b.top - 2 * half) * t);
        return RV_Rect(b.left + 1, pos - half, b.right - 1, pos + half);
    }
    const int pos =
        Round(static_cast<float>(b.left + half) + static_cast<float>(b.right - b.left - 2 * half) * t);
    return RV_Rect(pos - half, b.top + 1, pos + half, b.bottom - 1);
}

void RV_Slider::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const bool enabled = IsEnabled();
    const int half = fThumbSize / 2;

    RV_Rect groove = b;
    if (fVertical) {
        groove.InsetBy(0, half);
        // Across the axis the groove is four pixels, edges included: for a width of 18, c is 8 and
        // the groove runs from 7 to 10.
        const int c = (b.Width() - 1) / 2;
        groove.left = b.left + c - 1;
        groove.right = b.left + c + 2;
    } else {
        groove.InsetBy(half, 0);
        const int c = (b.Height() - 1) / 2;
        groove.top = b.top + c - 1;
        groove.bottom = b.top + c + 2;
    }

    if (fTicks && fMax >= fMin) {
        for (int i = fMin; i <= fMax; ++i) {
            const float f = Fraction(i);
            if (fVertical) {
                // The - 1 keeps room for the shadow line one pixel further on: with a groove from
                // 9 to 90 the last tick is at 89 and its shadow at 90.
                const int y = Round(static_cast<float>(groove.top) +
                                    static_cast<float>(groove.bottom - 1 - groove.top) * f);
                if (enabled) {
                    g->SetColor(RV_ColorOps::WidgetOutline);
                    g->HLine(b.left, b.right, y);
                }
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->HLine(b.left, b.right, y + 1);
            } else {
                const int x = Round(static_cast<float>(groove.left) +
                                    static_cast<float>(groove.right - 1 - groove.left) * f);
                if (enabled) {
                    g->SetColor(RV_ColorOps::WidgetOutline);
                    g->VLine(b.top, b.bottom, x);
                }
                g->SetColor(RV_ColorOps::WidgetShadow);
                g->VLine(b.top, b.bottom, x + 1);
            }
            if (i == fMax)
                break;  // fMax may be INT_MAX
        }
    }

    // The ticks cross the full thickness, so the groove is drawn after them to lie on top, and the
    // thumb after both.
    g->SetColor(RV_ColorOps::WidgetFill);
    if (fVertical)
        g->VLine(groove.top, groove.bottom, groove.left + 1);
    else
        g->HLine(groove.left, groove.right, groove.top + 1);
    g->SetColor(RV_ColorOps::WidgetShadow);
    if (fVertical)
        g->VLine(groove.top, groove.bottom, groove.left + 2);
    else
        g->HLine(groove.left, groove.right, groove.top + 2);
    if (enabled) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(groove);
    }

    const RV_Rect thumb = ThumbRect();
    const int r = TinyCornerRadius();
    const int cx = thumb.left + thumb.Width() / 2;
    const int cy = thumb.top + thumb.Height() / 2;
    // Half the length of the grip line: for a thumb 16 thick q is 4 and the line runs from 4
    // before the centre to 3 after it, eight pixels.
    const int q = fVertical ? thumb.Width() / 4 : thumb.Height() / 4;
    RV_Rect face = thumb;
    face.InsetBy(1, 0);
    g->RoundedGradientFill(face, r, !fVertical, RV_ColorOps::ThumbGradient1, RV_ColorOps::ThumbGradient2);
    // A dark line beside a light one makes the grip look cut into the thumb.
    const rgb_color dark = RVi_ScaledColor(RV_ColorOps::ThumbGradient2, 0.85f);
    const rgb_color light = RVi_ScaledColor(RV_ColorOps::ThumbGradient1, 1.05f);
    if (fVertical) {
        g->SetColor(dark);
        g->HLine(cx - q, cx + q - 1, cy);
        g->SetColor(light);
        g->HLine(cx - q, cx + q - 1, cy + 1);
    } else {
        g->SetColor(dark);
        g->VLine(cy - q, cy + q - 1, cx);
        g->SetColor(light);
        g->VLine(cy - q, cy + q - 1, cx + 1);
    }
    // Turned on for the rounded frame and off again before returning.
    g->SetSmoothing(true);
    DrawWidgetFrame(g, thumb, r, enabled, RV_ColorOps::WidgetOutline);
    g->SetSmoothing(false);
}
