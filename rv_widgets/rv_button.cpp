/*
 * The mouse methods pass each step to TrackMouse, and only a release over the button sends the
 * message. RedrawMe works out the whole look afresh from the image, the toggle value and the press
 * state, so a change to any of them needs just a Redraw.
 */
#include "rv_widgets/rv_button.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"

RV_Button::RV_Button(const char* label, int message, int minWidth, bool isDefault, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fDefault(isDefault),
      fLabel(label ? label : ""),
      fImage(nullptr),
      fToggle(false),
      fMessage(message),
      fValue(false)
{
    // Set before measuring, since the width must come from the font the label is drawn in. A label
    // 40 wide gives 56, and a minWidth of 80 raises that to 80; zero or less means no minimum.
    fFont = RV_App::gBoldFont;
    int width = (fFont ? fFont->StringWidth(fLabel) : 0) + 16;
    if (minWidth > 0 && minWidth > width)
        width = minWidth;
    SetShape(width, WidgetHeight());
}

RV_Button::RV_Button(const RV_image* image, const char* toolTip, bool toggle, int message, bool isDefault,
                     unsigned int flags)
    : RV_BaseWidget(true, flags),
      fDefault(isDefault),
      fToolTipText(toolTip ? toolTip : ""),
      fImage(image),
      fToggle(toggle),
      fMessage(message),
      fValue(false)
{
    fFont = RV_App::gBoldFont;
    if (image)
        SetShape(image->width, image->height);
    else
        SetShape(WidgetHeight(), WidgetHeight());
}

int RV_Button::WidgetHeight()
{
    // A base height of 20 gives 24.44, so 24.
    return Round(static_cast<float>(BaseWidgetHeight()) * 1.222f);
}

// Shows the new state without sending the message, so a handler may call it without setting off
// another one.
void RV_Button::SetValue(bool on)
{
    fValue = on;
    Redraw(true);
}

void RV_Button::SetImage(const RV_image* image)
{
    fImage = image;
    Redraw(true);
}

void RV_Button::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    // A press answers the tooltip's question: one still waiting would show over what the press
    // opens (a pop-up menu under the button).
    fToolTip.RemoveMe();
    TrackMouse(MouseStep::kDown, where);
}

void RV_Button::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    HoverToolTip(&fToolTip, fToolTipText, where);
    TrackMouse(MouseStep::kMove, where);
}

void RV_Button::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const Tracked result = TrackMouse(MouseStep::kUp, where);
    // Disabled: neither the value nor the face changes, and nothing is sent.
    if (result == Tracked::kIgnored)
        return;
    if (result == Tracked::kReleasedInside) {
        // Flipped before sending, so a receiver that reads Value() gets the new state. The redraw
        // comes after SendMessage, so the button must still exist when that returns.
        if (fToggle)
            fValue = !fValue;
        SendMessage(fMessage);
    }
    Redraw(true);
}

void RV_Button::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const bool enabled = IsEnabled();
    // A toggle that is on looks pressed at rest and raised while it is held down, previewing the
    // state a release would give.
    const bool pressed = FaceShowsPressed();
    const int r = fImage ? TinyCornerRadius() : SmallCornerRadius();
    g->SetSmoothing(true);
    RV_Rect face = b;
    face.InsetBy(1, 1);
    // Swapping the two gradient colours makes the face look sunken.
    if (pressed)
        g->RoundedGradientFill(face, r, true, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);
    else
        g->RoundedGradientFill(face, r, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
    const rgb_color outline = fToggle && fValue ? RV_ColorOps::WidgetMark : RV_ColorOps::WidgetOutline;
    DrawWidgetFrame(g, b, r, enabled, outline);
    // The heavier default outline is left out while disabled, when DrawWidgetFrame draws no
    // outline either.
    if (fDefault && enabled) {
        // About two pixels heavy: four outlines, the first of which DrawWidgetFrame drew.
        const int insets[3][2] = {{1, 1}, {0, 2}, {1, 2}};
        g->SetColor(outline);
        for (const auto& inset : insets) {
            RV_Rect k = b;
            k.InsetBy(inset[0], inset[1]);
            g->FrameRoundedRect(k, r);
        }
    }
    RV_Rect content = b;
    // The label or image moves with the face, one pixel right and down.
    if (pressed)
        content.OffsetBy(1, 1);
    if (!fImage) {
        g->SetColor(enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
        g->DrawString(fLabel, content, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
    } else if (enabled) {
        // Centres the image: a content width of 24 and an image width of 16 put it 12 - 8 = 4 from
        // the left. An image larger than the button overhangs on both sides.
        const int left = content.left + content.Width() / 2 - fImage->width / 2;
        const int top = content.top + content.Height() / 2 - fImage->height / 2;
        g->BlitAlpha(fImage, static_cast<float>(left), static_cast<float>(top), false);
    } else {
        g->BlitAlphaMod(fImage, static_cast<float>(content.left), static_cast<float>(content.top), -160,
                        false);
    }
}
