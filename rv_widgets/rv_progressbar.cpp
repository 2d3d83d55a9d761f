/*
 * Draws a pulsing track, a filled part over it and a centred text. DrawFrame only works out the
 * track colour from the animation time, and RedrawMe paints that colour together with the stored
 * value and label.
 */
#include "rv_widgets/rv_progressbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"

#include <cmath>

RV_ProgressBar::RV_ProgressBar(int width, unsigned int flags)
    : RV_AnimatedWidget(30, true, false, true, flags),
      fValue(0),
      fTrackColor(RV_ColorOps::ProgressBackground1)
{
    SetShape(width, BaseWidgetHeight());
}

int RV_ProgressBar::FilledRight(const RV_Rect& b, float value)
{
    // Written as a negation so that a NaN value also ends at the left edge.
    if (!(value > 0))
        return b.left;
    if (value >= 1)
        return b.right;
    // With b from 10 to 109, a value of 0.25 gives 10 + 24.75 = 34.75, rounded to 35.
    return Round(static_cast<float>(b.left) + static_cast<float>(b.right - b.left) * value);
}

void RV_ProgressBar::DrawFrame(RV_Graphics*, int, float t, float)
{
    const float u = t * 0.5f;
    const float f = u - std::floor(u);
    // A triangle wave: t = 0.5 gives f = 0.25 and t = 1.5 gives f = 0.75, and both give w = 0.5.
    const float w = f < 0.5f ? 2.0f * f : 1.0f - 2.0f * (f - 0.5f);
    const rgb_color a = RV_ColorOps::ProgressBackground1;
    const rgb_color b = RV_ColorOps::ProgressBackground2;
    auto mix = [w](uint8_t x, uint8_t y) {
        const float v = (x / 255.0f) * w + (y / 255.0f) * (1.0f - w);
        return static_cast<uint8_t>(Round(v * 255.0f));
    };
    fTrackColor = rgb_color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void RV_ProgressBar::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int r = TinyCornerRadius();
    RV_Rect track = b;
    track.InsetBy(1, 0);
    g->SetColor(fTrackColor);
    g->FillRoundedRect(track, r);
    RV_Rect filled = b;
    filled.right = FilledRight(b, fValue);
    RV_Rect clip = b;
    clip.InsetBy(2, 0);
    // Keeps the filled part and its frame two pixels away from both ends of the bar.
    g->SetClipRect(clip);
    g->RoundedGradientFill(filled, r, true, RV_ColorOps::ProgressGradient1, RV_ColorOps::ProgressGradient2);
    g->SetSmoothing(true);
    DrawWidgetFrame(g, filled, r, true, RV_ColorOps::WidgetOutline);
    g->ClearClipRect();
    DrawWidgetFrame(g, b, r, true, RV_ColorOps::WidgetOutline);
    const char* label = ShownLabel();
    if (*label) {
        g->SetColor(RV_ColorOps::Text);
        g->DrawString(label, b, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
    }
}

const char* RV_ProgressBar::ShownLabel() const
{
    // Room for the frame at both ends.
    const int room = Bounds().Width() - 8;
    // Without a font nothing can be measured, so the full label stands.
    if (fNarrowLabel.IsEmpty() || !Font() || Font()->StringWidth(fLabel) <= room)
        return fLabel;
    return fNarrowLabel;
}
