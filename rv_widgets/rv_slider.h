// RV_Slider: an integer slider, horizontal or vertical, with optional tick marks; its thumb follows
// the mouse while a button is held. Owns nothing beyond the widget base.
#pragma once

#include "rv_widgets/rv_basewidget.h"

// Value from a point: the track is the bounds inset by half the thumb at both ends along the axis,
// a its start and L = end - start; t = (p - a) / L and the value round(min + (max - min) t), clamped
// (a vertical slider has its minimum at the top). A track without length, or an empty range, puts
// every point at the minimum, and the thumb and ticks at the track's start.
//
// Messages: with constant messages (the default) at the press and at every drag step, also without
// a change; without, once at the release.
class RV_Slider : public RV_BaseWidget {
public:
    RV_Slider(int length, bool vertical, bool ticks, int message, unsigned int flags);

    int Value() const { return fValue; }
    // Clamped (below the minimum: the minimum, else at most the maximum), redrawn; no message.
    void SetValue(int value);
    // A range with min above max is not refused.
    void SetRange(int min, int max);
    void SetConstantMessages(bool on) { fConstantMessages = on; }
    int Min() const { return fMin; }
    int Max() const { return fMax; }
    int ThumbSize() const { return fThumbSize; }
    static int WidgetHeight() { return BaseWidgetHeight(); }
    // The value a mouse point gives.
    int ValueAt(RV_Point where) const;
    // The thumb's rectangle for the present value.
    RV_Rect ThumbRect() const;

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    int Clamp(int value) const;
    // (i - min) / (max - min), 0 for an empty range.
    float Fraction(int value) const;

    bool fVertical;
    bool fTicks;
    bool fConstantMessages;
    int fThumbSize;  // pixels along the axis; half of it is the margin at each end
    int fMessage;
    int fMin;
    int fMax;
    int fValue;
};
