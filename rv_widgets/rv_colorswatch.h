// RV_ColorSwatch: the colour control of dialogs and palettes: a rounded patch showing a colour over
// a checkerboard; a click opens the colour picker, whose "color" messages it takes and passes on up
// to its dialog. Owns nothing beyond the widget base; a picker it opens belongs to its own window.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_ColorSwatch : public RV_BaseWidget {
public:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 32;

    // Without alpha the colour's alpha is kept at 255.
    RV_ColorSwatch(rgb_color color, int message, bool alpha, unsigned int flags);

    rgb_color Value() const { return fColor; }
    // Redrawn; no message.
    void SetValue(rgb_color color);
    void SetConstantMessages(bool on) { fConstantMessages = on; }
    bool HasAlpha() const { return fAlpha; }

    // A message with the swatch's code: its "color" becomes the colour and the message climbs on;
    // without "color" it stops here.
    void HandleMessage(RV_Message* message) override;
    // A release inside an enabled swatch runs the picker modally.
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

    // The two checker colours, opaque white and mid grey with the colour composited over them.
    static void CheckerColors(rgb_color color, rgb_color* light, rgb_color* dark);

private:
    rgb_color fColor;
    int fMessage;
    bool fAlpha;
    bool fConstantMessages;
};
