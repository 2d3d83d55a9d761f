// RV_ScrollBar: the custom-drawn scroll bar: an arrow button at each end, a trough and a thumb of
// fixed length, with arrow and page presses that repeat from a window timer while held, and thumb
// dragging. Owns nothing beyond the widget base; the repeat timer belongs to its window.
#pragma once

#include "rv_widgets/rv_basewidget.h"

#include <cstdint>

// Geometry along the bar ("start" is the top of a vertical bar, the left of a horizontal one), with
// b = bounds (inclusive) and t = the thickness:
//   up arrow    the t x t square at the start        down arrow  the square at the end
//   track       b inset by 2t at both ends: the path of the thumb's centre
//   thumb       centre = track start + f (track end + 1 - track start), f = (value - min) / (max -
//               min) in 0..1 (0 for an empty range); it runs from centre - t to centre + t - 1
//
// A press:  down    fPressed = fHover = part; the first step at once; arrows and trough parts start
//                   the 0.11 s repeat timer (code -1004)
//           tick    part under fLastPoint; not the pressed part: redraw only (the pointer left it, or
//                   the thumb passed it); else one step, clamp, redraw, send fMessage
//           move    the thumb follows the pointer (sent at every move); else the hover look follows
//           up      fPressed = 0, timer killed
// The ticks are the bar's own: they reach its HandleMessage even when a target handler is set.
class RV_ScrollBar : public RV_BaseWidget {
public:
    enum Part { kNoPart = 0, kUpArrow = 1, kDownArrow = 2, kThumb = 4, kPageUp = 8, kPageDown = 16 };
    static constexpr int kRepeatCode = -1004;
    static constexpr float kRepeatSeconds = 0.11f;

    RV_ScrollBar(int length, bool vertical, int msg, unsigned int layoutFlags);
    // Kills the repeat timer: the window's timer must not outlive its handler.
    ~RV_ScrollBar() override;

    int Value() const { return fValue; }
    // Clamped, redrawn with refresh; no message.
    void SetValue(int value);
    void SetValueWithMessage(int value);
    // The value is clamped into the new range (below: the minimum, else at most the maximum).
    void SetRange(int min, int max);
    void SetStepSize(int small, int large);
    int Min() const { return fMin; }
    int Max() const { return fMax; }
    int SmallStep() const { return fSmallStep; }
    int LargeStep() const { return fLargeStep; }
    bool IsVertical() const { return fVertical; }
    int Pressed() const { return fPressed; }
    int Hover() const { return fHover; }
    bool IsRepeating() const { return fTimerID != 0; }
    // round(BaseWidgetHeight() x 0.889): the thickness of every bar.
    static int WidgetHeight();

    RV_Rect UpRect() const;
    RV_Rect DownRect() const;
    RV_Rect InnerRect() const;
    RV_Rect ThumbRect() const;
    // The part code at a point (view coordinates).
    int PickTarget(RV_Point where) const;
    // The value for a thumb centre at the point: min + (max - min) (p - s) / (e - s), rounded and
    // clamped; the minimum when the track has no length.
    int DragThumb(RV_Point where) const;

    void SendMessage(int code) override;
    using RV_BaseWidget::SendMessage;
    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    int Clamp(int value) const;
    void RepeatTick();
    void KillRepeat();
    // The coordinate along the bar.
    int Along(RV_Point p) const { return fVertical ? p.y : p.x; }
    void DrawArrow(RV_Graphics* graphics, RV_Rect square, bool up, bool pressed, int t, int r);

    bool fVertical;
    int fMessage;
    int fMin;
    int fMax;
    int fValue;
    int fSmallStep;
    int fLargeStep;
    int fPressed;           // part code of the press, 0 none
    int fHover;             // part code under the pointer at the last event or tick
    RV_Point fLastPoint;    // view coordinates
    unsigned int fTimerID;  // the repeat timer, 0 none
    uint64_t fTimerWindow;  // serial of the window that runs it
};
