/*
 * Draws a round knob and turns mouse positions and wheel steps into an angle in radians. Press,
 * drag and release go through Turned, which computes the angle, redraws and then sends the knob's
 * code; the wheel adds a step to the current angle and does the same. SetValue stores and redraws
 * without a message, so an owner can set the knob from its own handler without being called back.
 * The mouse path leaves fAngle between -pi and pi, and Value wraps it on reading.
 */
#include "rv_widgets/rv_angleknob.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_math.h"

#include <cmath>

namespace {

constexpr unsigned kShift = 1;
constexpr unsigned kCommand = 2;
constexpr float kWheelStep = 0.08726647f;        // 5 degrees
constexpr float kFineWheelStep = 0.043633234f;   // 2.5 degrees, command
constexpr float kCoarseWheelStep = 0.17453294f;  // 10 degrees, command and shift

}  // namespace

RV_AngleKnob::RV_AngleKnob(bool showGuides, int message, unsigned int flags)
    : RV_BaseWidget(true, flags), fShowGuides(showGuides), fMessage(message), fAngle(0)
{
    SetShape(WidgetHeight(), WidgetHeight());
}

int RV_AngleKnob::WidgetHeight()
{
    // Scales with the regular font: a height of 11 gives 30 pixels, 12 gives 33, 22 gives 60.
    return Round(30.0f * static_cast<float>(RegularFontHeight()) / 11.0f);
}

float RV_AngleKnob::Wrap(float radians)
{
    // Infinity would never leave the loops below, and NaN would pass through them unchanged; both
    // become 0.
    if (!std::isfinite(radians))
        return 0;
    // A whole number of turns at once, then the float steps, so a huge angle cannot loop for long.
    radians = RV_Math::FewTurnsFrom(radians, 0.0f, kTwoPi);
    // Brings -pi/2 to 3 pi/2. This loop must come first: a tiny negative angle plus a full turn
    // can round to exactly kTwoPi, which the second loop then takes down to 0, keeping the upper
    // bound excluded.
    while (radians < 0)
        radians += kTwoPi;
    while (radians >= kTwoPi)
        radians -= kTwoPi;
    return radians;
}

void RV_AngleKnob::SetValue(float radians)
{
    fAngle = Wrap(radians);
    Redraw(true);
}

void RV_AngleKnob::CalcNewAngle(RV_Point where, unsigned int modifiers)
{
    RV_Rect b = Bounds();
    // Cuts the longer side down to the shorter, keeping the top-left corner. Bounds of 40 by 30 at
    // the origin become 30 by 30, with the centre at (15, 15).
    if (b.right - b.left > b.bottom - b.top)
        b.right = b.left + (b.bottom - b.top);
    else if (b.bottom - b.top > b.right - b.left)
        b.bottom = b.top + (b.right - b.left);
    const float cx = static_cast<float>(b.left) + static_cast<float>(b.right - b.left) * 0.5f;
    const float cy = static_cast<float>(b.top) + static_cast<float>(b.bottom - b.top) * 0.5f;
    // The y difference is reversed because view coordinates grow downwards. With the centre at
    // (15, 15), a point at (15, 5) gives atan2(10, 0), a quarter turn, so the pointer goes up.
    // Points below the centre give negative angles.
    fAngle = std::atan2(cy - static_cast<float>(where.y), static_cast<float>(where.x) - cx);
    // Rounds in units of 45 degrees: 50 is 1.11 units and snaps to 45, 70 is 1.56 units and snaps
    // to 90, -100 snaps to -90.
    if (modifiers & kShift) {
        const float degrees = fAngle * 180.0f / RV_Math::kPi;
        fAngle = static_cast<float>(Round(degrees / 45.0f) * 45) * RV_Math::kPi / 180.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and wheel
// ---------------------------------------------------------------------------------------------

void RV_AngleKnob::Turned(RV_Point where, unsigned int modifiers)
{
    // The angle is stored before the message goes out, so a receiver that calls Value gets the new
    // one.
    CalcNewAngle(where, modifiers);
    Redraw(true);
    SendMessage(fMessage);
}

void RV_AngleKnob::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                               RV_Message* message)
{
    RV_BaseWidget::OnMouseDown(where, button, modifiers, message);
    if (IsEnabled())
        Turned(where, modifiers);
}

void RV_AngleKnob::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_BaseWidget::OnMouseMove(where, modifiers, message);
    // Movement counts only while dragging; merely passing over the knob leaves the angle alone.
    if (IsEnabled() && IsMouseDragging(0))
        Turned(where, modifiers);
}

void RV_AngleKnob::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    RV_BaseWidget::OnMouseUp(where, button, modifiers, message);
    // The release point is applied too, so the last message carries the final angle even if no
    // move was reported there.
    if (IsEnabled())
        Turned(where, modifiers);
}

void RV_AngleKnob::OnMouseWheel(float distance, RV_Point, unsigned int modifiers, RV_Message*)
{
    if (!IsEnabled())
        return;
    float step = kWheelStep;
    // The pair is tested first, since the test for command alone would also match it. Shift alone
    // keeps the plain 5 degree step.
    if ((modifiers & kCommand) && (modifiers & kShift))
        step = kCoarseWheelStep;
    else if (modifiers & kCommand)
        step = kFineWheelStep;
    // Wrapped at once, unlike the mouse path: from 358 degrees a distance of 1 gives 3, and from 0
    // a distance of -1 gives 355.
    fAngle = Wrap(fAngle + distance * step);
    Redraw(true);
    SendMessage(fMessage);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_AngleKnob::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const bool enabled = IsEnabled();
    const int w = b.Width();
    const int m = w / 8;
    // The guides are drawn before the dial, whose fill then covers their middle and leaves only
    // the ends showing around it.
    if (fShowGuides) {
        const int half = b.Height() / 2;
        if (enabled) {
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->HLine(b.left, b.right, b.top + half - 1);
            g->VLine(b.top, b.bottom, b.left + half - 1);
        }
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->HLine(b.left, b.right, b.top + half);
        g->VLine(b.top, b.bottom, b.left + half);
        g->SetSmoothing(true);
        RV_Rect d = b;
        d.InsetBy(m, m);
        // The shadow diagonals lie one pixel low and the outline pair is then drawn one pixel
        // higher, which gives the lines an engraved look. A disabled knob shows the shadow alone.
        d.OffsetBy(0, 1);
        auto diagonals = [g](const RV_Rect& r) {
            g->DrawLine(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                        static_cast<float>(r.bottom));
            g->DrawLine(static_cast<float>(r.right), static_cast<float>(r.top), static_cast<float>(r.left),
                        static_cast<float>(r.bottom));
        };
        diagonals(d);
        if (enabled) {
            d.OffsetBy(0, -1);
            g->SetColor(RV_ColorOps::WidgetOutline);
            diagonals(d);
        }
    }

    // The sunken ring.
    g->SetSmoothing(true);
    RV_Rect dial = b;
    dial.InsetBy(m, m);
    g->SetColor(RV_ColorOps::WidgetFill);
    g->FillOval(dial);
    // The shadow oval sits one pixel up and left of the dial and the highlight one pixel down and
    // right, which makes the dial look sunken. The outline goes on last, over both.
    RV_Rect ring = dial;
    ring.InsetBy(1, 1);
    ring.OffsetBy(-1, -1);
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->FrameOval(ring);
    ring.OffsetBy(2, 2);
    g->SetColor(RV_ColorOps::WidgetHighlight);
    g->FrameOval(ring);
    if (enabled) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameOval(dial);
    }

    // Stops the pointer one pixel short of the dial's edge: a width of 30 has a margin of 3, so
    // the length is 15 - 3 - 1 = 11.
    const float length = static_cast<float>(w) * 0.5f - static_cast<float>(m) - 1.0f;
    const float cx = static_cast<float>(b.left) + static_cast<float>(w) * 0.5f;
    const float cy = static_cast<float>(b.top) + static_cast<float>(b.Height()) * 0.5f;
    g->SetPenWidth(2);
    g->SetColor(enabled ? RV_ColorOps::WidgetOutline : RV_ColorOps::WidgetShadow);
    // The sine is subtracted because y grows downwards, matching the reversal in CalcNewAngle.
    g->DrawLine(cx, cy, cx + length * std::cos(fAngle), cy - length * std::sin(fAngle));
    g->SetSmoothing(false);
}
