// RV_ProgressBar: a track that pulses from a window timer with a filled part showing a fraction.
// Owns nothing beyond the animated widget.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"
#include "rv_widgets/rv_animatedwidget.h"

// Pulse: u = t / 2, f = u - floor(u), w = 2f below 0.5 else 1 - 2(f - 0.5); track colour =
// ProgressBackground1 x w + ProgressBackground2 x (1 - w): Background2 at 0 s, Background1 at 1 s,
// every two seconds again.
class RV_ProgressBar : public RV_AnimatedWidget {
public:
    // 30 ticks a second, started when attached; size (width, BaseWidgetHeight()).
    RV_ProgressBar(int width, unsigned int flags);

    // Stored only: the next tick shows it.
    void SetValue(float value) { fValue = value; }
    float Value() const { return fValue; }
    // A text centred over the bar, "" for none, and a shorter one shown instead when the text is
    // wider than the bar (none: the text, cut by the bar); stored only, as the value.
    void SetLabel(const char* label, const char* narrowLabel = nullptr)
    {
        fLabel = label ? label : "";
        fNarrowLabel = narrowLabel ? narrowLabel : "";
    }
    const RV_String& Label() const { return fLabel; }
    // The text the bar shows at its width: the label, or the narrow one when the label does not fit.
    const char* ShownLabel() const;
    rgb_color TrackColor() const { return fTrackColor; }
    static int WidgetHeight() { return BaseWidgetHeight(); }
    // The filled part's right edge within bounds b for the value.
    static int FilledRight(const RV_Rect& b, float value);

    void DrawFrame(RV_Graphics* graphics, int frame, float time, float rate) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    float fValue;  // 0 .. 1
    RV_String fLabel;
    RV_String fNarrowLabel;
    rgb_color fTrackColor;
};
