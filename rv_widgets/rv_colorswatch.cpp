/*
 * Shows a colour as a rounded patch over a checkerboard and lets the user change it in a modal
 * picker. A release inside opens an RV_ColorPicker with this swatch as handler and the swatch's
 * own code as message code, so the picker's reports come back through HandleMessage. That method
 * stores the colour, redraws and hands the message on to the base class.
 */
#include "rv_widgets/rv_colorswatch.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_colorpicker.h"

RV_ColorSwatch::RV_ColorSwatch(rgb_color color, int message, bool alpha, unsigned int flags)
    : RV_BaseWidget(true, flags), fColor(color), fMessage(message), fAlpha(alpha), fConstantMessages(false)
{
    // Without alpha the patch has to stay opaque whatever the caller passes; SetValue keeps the
    // same rule.
    if (!alpha)
        fColor.a = 255;
    SetShape(kWidth, kHeight);
}

void RV_ColorSwatch::SetValue(rgb_color color)
{
    fColor = color;
    if (!fAlpha)
        fColor.a = 255;
    Redraw(true);
}

void RV_ColorSwatch::HandleMessage(RV_Message* message)
{
    if (message->what != fMessage) {
        RV_BaseWidget::HandleMessage(message);
        return;
    }
    rgb_color color = fColor;
    // The stored colour and the picture stay as they are when the message has no "color".
    if (!message->Get("color", &color))
        return;
    fColor = color;
    // The colour is stored and redrawn before the message goes on, so a receiver that asks for
    // Value() gets the new one.
    Redraw(true);
    RV_BaseWidget::HandleMessage(message);
}

void RV_ColorSwatch::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    // A release outside the bounds cancels the click.
    if (!IsEnabled() || !Bounds().Contains(where))
        return;
    RV_ColorPicker* picker = new RV_ColorPicker(fColor, fAlpha, this, fMessage, Window());
    picker->SetContsantMessages(fConstantMessages);
    // The picker's window destroys the picker when the loop ends.
    picker->DoModal();
}

void RV_ColorSwatch::CheckerColors(rgb_color color, rgb_color* light, rgb_color* dark)
{
    // Tints one white and one grey pixel, so RedrawMe can fill the cells with two ready colours
    // and need not blend each pixel.
    unsigned int white = RV_ColorOps::PackColor32(rgb_color{255, 255, 255, 255});
    unsigned int grey = RV_ColorOps::PackColor32(rgb_color{128, 128, 128, 255});
    RV_ImageOps::TintPixel32(&white, color);
    RV_ImageOps::TintPixel32(&grey, color);
    *light = RV_ColorOps::UnpackColor32(white);
    *dark = RV_ColorOps::UnpackColor32(grey);
}

void RV_ColorSwatch::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int radius = BigCornerRadius();
    rgb_color light, dark;
    CheckerColors(fColor, &light, &dark);

    // The face is filled in opaque black as a mask, then every opaque black pixel of the visible
    // area becomes a checker cell (8 x 8, light at the top-left).
    RV_Rect face = b;
    // One row less at the top and bottom leaves room for the shadow frame, which is drawn on the
    // full bounds.
    face.InsetBy(0, 1);
    g->SetColor(RV_ColorOps::Black);
    g->FillRoundedRect(face, radius);
    const RV_image* image = ViewImage();
    if (image && image->pixelBytes == 4) {
        const uint32_t black = RV_ColorOps::PackColor32(RV_ColorOps::Black);
        const uint32_t lightWord = RV_ColorOps::PackColor32(light);
        const uint32_t darkWord = RV_ColorOps::PackColor32(dark);
        for (int y = 0; y < image->height; ++y) {
            uint32_t* row =
                reinterpret_cast<uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes);
            for (int x = 0; x < image->width; ++x) {
                // Bit 3 of y ^ x picks the cell: x = 8, y = 0 is dark, x = 8, y = 8 is light
                // again.
                if (row[x] == black)
                    row[x] = ((y ^ x) & 8) ? darkWord : lightWord;
            }
        }
    }
    // Smoothing comes on only after the mask has been replaced; blended edge pixels would not
    // equal opaque black and would be missed.
    g->SetSmoothing(true);
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->FrameRoundedRect(b, radius);
    if (IsEnabled()) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(face, radius);
    }
    g->SetSmoothing(false);
}
