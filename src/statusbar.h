// StatusBar: the strip of the main window that shows a left text (the current tool, hints) and a
// right text (the frame or the playback rate). Owns both texts.
#pragma once

#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class StatusBar : public RV_View {
public:
    // At r's top-left with r's size; follows the left and right edges and the bottom (atBottom) or
    // the top edge of its container.
    StatusBar(RV_Rect r, bool atBottom);

    // Each stores its text and draws the bar again at once; the other text stays.
    void SetTextLeft(const char* text);
    void SetTextRight(const char* text);
    const RV_String& TextLeft() const { return fTextLeft; }
    const RV_String& TextRight() const { return fTextRight; }

    // The frame, then both texts in the regular font: the right one right-aligned in the bounds
    // inset by 4 on each side and by 12 more on the right; the left one clipped 4 pixels before the
    // right text. Nothing without a drawing surface.
    void DrawMe();
    void InitBackground() override { DrawMe(); }

    // The rectangle (view coordinates, inclusive) the left text is clipped to.
    RV_Rect LeftTextRect() const;

private:
    RV_String fTextLeft;
    RV_String fTextRight;
};
