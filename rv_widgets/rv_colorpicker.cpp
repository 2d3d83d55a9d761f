/*
 * Runs a modal colour dialog whose square and strips are painted straight into the pixels of the
 * layer image. The constructor lays out empty pads and keeps their frames; InitBackground then
 * takes image descriptors for those frames, paints the pictures and draws the markers over them.
 * Edits come in as field messages through HandleMessage or as drags through the Follow methods,
 * and both bring fColor and fHsv up to date before the pictures are painted again. A picture has
 * to be rendered before its marker is drawn, because rendering is what wipes the old marker.
 * OnEndDialog reports the final or the starting colour.
 */
#include "rv_widgets/rv_colorpicker.h"

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kShadeSide = 250;
constexpr int kStripWidth = 20;
constexpr int kSampleWidth = 80;
constexpr int kSampleHeight = 48;
constexpr int kFieldWidth = 40;

// The localised text of "key=default"; the default without an application object.
std::string AppText(const char* keyAndDefault)
{
    if (RV_App::gApp)
        return RV_App::gApp->AppString(keyAndDefault);
    // Without '=' the whole string is returned; "/Dialogs/ColorPicker/Red=Red" gives "Red".
    const char* equals = strchr(keyAndDefault, '=');
    return equals ? equals + 1 : keyAndDefault;
}

int Round(float value)
{
    return RV_BaseWidget::Round(value);
}

// Limits value to 0 .. top, both included; HueFollow passes 254 as top, the other callers keep
// 255.
int ClampByte(int value, int top = 255)
{
    return value < 0 ? 0 : (value > top ? top : value);
}

// Drops the fraction before clamping, so 152.6 gives 152, and a value slightly below zero gives 0
// instead of wrapping round to 255.
uint8_t TruncByte(float value)
{
    return static_cast<uint8_t>(ClampByte(static_cast<int>(value)));
}

// Opaque pixel (bytes A, R, G, B).
inline void Put(uint8_t* p, uint8_t r, uint8_t g, uint8_t b)
{
    p[0] = 255;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

// Rows lie rowBytes apart, which need not equal width * 4, so each row has to be reached through
// here and not by running on from the row before. The offset is computed as ptrdiff_t to keep the
// product out of int range limits.
inline uint8_t* Row(const RV_image& image, int y)
{
    return image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes;
}

// Hex digits from the start of [begin, end) as "%x" reads them (leading blanks skipped); 0 when
// there is none.
int ParsePair(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    int value = 0;
    bool any = false;
    // Stops at the first character that is no hex digit and keeps what came before it: "1G" gives
    // 1, "G1" gives 0. The callers pass at most two characters, so value stays within 0 .. 255.
    for (; begin < end; ++begin) {
        const char c = *begin;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
        any = true;
    }
    return any ? value : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

RV_ColorPicker::RV_ColorPicker(rgb_color color, bool alpha, RV_Handler* handler, int message, RV_Wnd* window)
    : RV_Dialog(AppText("/Dialogs/ColorPicker/Title=Color Picker").c_str(), window, 3),
      fAlpha(alpha),
      fConstantMessages(false),
      fHandler(handler),
      fMessage(message),
      fRedField(nullptr),
      fGreenField(nullptr),
      fBlueField(nullptr),
      fAlphaField(nullptr),
      fHexField(nullptr),
      fOk(nullptr),
      fCancel(nullptr),
      fImagePixels(nullptr),
      fImageWidth(0),
      fImageHeight(0),
      fDragShade(false),
      fDragHue(false),
      fDragAlpha(false)
{
    RestoreLocation("RV_ColorPicker");
    // Has to come before the copies below, so that the current colour, the starting colour and
    // both HSV forms agree on an opaque alpha when there is no alpha strip to edit it.
    if (!alpha)
        color.a = 255;
    fColor = fStartColor = color;
    fHsv = fStartHsv = RV_ColorOps::Rgb2Hsv(color);

    const RV_Point none(0, 0);
    // Makes a text field that reports with the given code; kNumberCode and kHexCode are what
    // HandleMessage tells the fields apart by.
    auto number = [](int code, unsigned kind, int width, const char* text) {
        RV_TextControl* field = new RV_TextControl(width, text, code, kind, 3);
        field->SetConstantMessages(true);
        return field;
    };
    RV_LayoutView* layout = new RV_LayoutView(1, 14, RV_Point(14, 14), 3);
    layout->PushH(ALIGN_LEFT, 14, none, 3);
    // The pads only reserve room in the layout. Nothing is drawn by them here; their frames, read
    // at the end of the constructor, tell where to paint.
    RV_PadView* shade = new RV_PadView(kShadeSide, kShadeSide, 3);
    layout->AddChild(shade, ALIGN_LEFT, 0);
    RV_PadView* hue = new RV_PadView(kStripWidth, kShadeSide, 3);
    layout->AddChild(hue, ALIGN_LEFT, 0);
    RV_PadView* alphaStrip = nullptr;
    if (alpha) {
        alphaStrip = new RV_PadView(kStripWidth, kShadeSide, 3);
        layout->AddChild(alphaStrip, ALIGN_LEFT, 0);
    }
    layout->PushV(ALIGN_LEFT, 8, none, 3);
    RV_PadView* sample = new RV_PadView(kSampleWidth, kSampleHeight, 3);
    layout->AddChild(sample, ALIGN_FILL, 0);
    layout->PushH(ALIGN_FILL, 8, none, 3);
    layout->PushV(ALIGN_LEFT, 8, none, 3);
    const char* labels[4] = {"/Dialogs/ColorPicker/Red=Red", "/Dialogs/ColorPicker/Green=Green",
                             "/Dialogs/ColorPicker/Blue=Blue", "/Dialogs/ColorPicker/Alpha=Alpha"};
    // Three channels without alpha, which leaves fAlphaField null; the later code tests that
    // pointer before using it.
    const int channels = alpha ? 4 : 3;
    for (int i = 0; i < channels; ++i)
        layout->AddChild(new RV_StaticText(AppText(labels[i]).c_str(), RV_Graphics::kAlignLeft, 3),
                         ALIGN_LEFT, 0);
    layout->Pop();
    layout->PushV(ALIGN_LEFT, 8, none, 3);
    // Pointers to the members, so that one loop can create the fields and fill the members in the
    // same order as the labels above.
    RV_TextControl** fields[4] = {&fRedField, &fGreenField, &fBlueField, &fAlphaField};
    for (int i = 0; i < channels; ++i) {
        *fields[i] = number(kNumberCode, FIELD_UINT, kFieldWidth, "");
        (*fields[i])->SetWheelInc(5);
        layout->AddChild(*fields[i], ALIGN_LEFT, 0);
    }
    layout->Pop();
    layout->Pop();
    layout->AddPadding(8);
    layout->AddPadding(8);
    layout->PushH(ALIGN_CENTER, 8, none, 3);
    layout->AddChild(new RV_StaticText("#", RV_Graphics::kAlignLeft, 3), ALIGN_LEFT, 0);
    fHexField = number(kHexCode, FIELD_TEXT, 0, "DDDDDD");
    layout->AddChild(fHexField, ALIGN_LEFT, 0);
    layout->Pop();
    layout->Pop();
    layout->Pop();
    layout->PushH(ALIGN_RIGHT, 8, none, 3);
    fOk = new RV_Button(AppText("/Strings/OK=OK").c_str(), MSG_OK, 64, true, 3);
    fCancel = new RV_Button(AppText("/Strings/Cancel=Cancel").c_str(), MSG_CANCEL, 64, false, 3);
    layout->AddChild(fOk, ALIGN_LEFT, 0);
    layout->AddChild(fCancel, ALIGN_LEFT, 0);
    layout->Pop();

    AddChild(layout);
    SetKeyButtons(fOk, fCancel);
    DoLayout();
    // The frames can be read only after DoLayout, which gives the pads their places. They are kept
    // as layer coordinates and serve both painting and hit testing.
    fShadeRect = shade->LayerFrame();
    fHueRect = hue->LayerFrame();
    // Left 0 and right -1 mark an absent strip; TakeImages and InitBackground skip an area whose
    // left is greater than its right.
    fAlphaRect = alphaStrip ? alphaStrip->LayerFrame() : RV_Rect(0, 0, -1, -1);
    fSampleRect = sample->LayerFrame();
}

// ---------------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------------

bool RV_ColorPicker::TakeImages()
{
    RV_PlatformImage* layer = LayerImage();
    // The render methods write four bytes per pixel, so an image with another pixel size is
    // refused.
    if (!layer->IsValid() || layer->PixelBytes() != 4)
        return false;
    // Same pixels and same size mean the descriptors still hold, so the frequent calls during a
    // drag cost only this comparison. The answer depends on the shade square alone; the other
    // renderers also test their own descriptor.
    if (layer->Bits() == fImagePixels && layer->Width() == fImageWidth && layer->Height() == fImageHeight)
        return fShadeImage.pixels != nullptr;
    fImagePixels = layer->Bits();
    fImageWidth = layer->Width();
    fImageHeight = layer->Height();
    RV_image* images[4] = {&fShadeImage, &fHueImage, &fAlphaImage, &fSampleImage};
    const RV_Rect rects[4] = {fShadeRect, fHueRect, fAlphaRect, fSampleRect};
    for (int i = 0; i < 4; ++i) {
        // An area outside the image (or the missing alpha strip) has no pixels to render into.
        if (rects[i].left > rects[i].right || layer->FillImage(images[i], rects[i]) != 0)
            *images[i] = RV_image();
    }
    return fShadeImage.pixels != nullptr;
}

// Paints the square for the current hue. Each row runs from a grey at the left to the hue's colour
// of that lightness at the right; rows go from white at the top through the pure hue in the middle
// to black at the bottom.
void RV_ColorPicker::RenderShade()
{
    if (!TakeImages() || !fShadeImage.pixels)
        return;
    const RV_image& im = fShadeImage;
    // Full saturation at middle lightness is the purest form of the hue; the field named v holds
    // lightness here.
    const rgb_color p = RV_ColorOps::Hsv2Rgb(hsv_color{fHsv.h, 255, 128, 255});
    const int w = im.width;
    const int h = im.height;
    // A picture one pixel high or wide would otherwise divide by zero.
    const float rows = h > 1 ? static_cast<float>(h - 1) : 1.0f;
    const float cols = w > 1 ? static_cast<float>(w - 1) : 1.0f;
    const float full[3] = {static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b)};
    for (int y = 0; y < h; ++y) {
        const float v = static_cast<float>(y) / rows;
        const float grey = 255.0f * (1.0f - v);
        int32_t start[3], step[3];
        for (int c = 0; c < 3; ++c) {
            // The right end goes from white to the pure hue in the upper half and from the hue to
            // black in the lower. For a channel with full = 0, v = 0.25 gives 255 + 0.5 * -255 =
            // 127.5, while the grey at the left is 191.25.
            const float end =
                v < 0.5f ? 255.0f + 2.0f * v * (full[c] - 255.0f) : full[c] - 2.0f * (v - 0.5f) * full[c];
            // Colours are stepped along the row in 16.16 fixed point, which needs no float
            // division per pixel. The largest value, 255 * 65536, fits an int32_t easily; step is
            // negative where the right end is darker than the grey.
            start[c] = static_cast<int32_t>(grey * 65536.0f);
            step[c] = static_cast<int32_t>((end - grey) / cols * 65536.0f);
        }
        uint8_t* q = Row(im, y);
        for (int x = 0; x < w; ++x, q += 4) {
            // The shift takes the whole part; a sum that rounding has pushed just below zero
            // becomes -1 and is clamped to 0.
            Put(q, TruncByte(static_cast<float>((start[0] + step[0] * x) >> 16)),
                TruncByte(static_cast<float>((start[1] + step[1] * x) >> 16)),
                TruncByte(static_cast<float>((start[2] + step[2] * x) >> 16)));
        }
    }
}

// Paints one hue per row, falling from 255 at the top to 0 at the bottom. With 250 rows, row 100
// has (1 - 100 / 249) * 255 = 152.6, so hue 152. The picture does not depend on the current
// colour; it is painted again to remove the marker.
void RV_ColorPicker::RenderHue()
{
    if (!TakeImages() || !fHueImage.pixels)
        return;
    const RV_image& im = fHueImage;
    const float rows = im.height > 1 ? static_cast<float>(im.height - 1) : 1.0f;
    for (int y = 0; y < im.height; ++y) {
        const uint8_t hue = TruncByte((1.0f - static_cast<float>(y) / rows) * 255.0f);
        const rgb_color c = RV_ColorOps::Hsv2Rgb(hsv_color{hue, 255, 128, 255});
        uint8_t* q = Row(im, y);
        for (int x = 0; x < im.width; ++x, q += 4)
            Put(q, c.r, c.g, c.b);
    }
}

// Paints a checkerboard that fades from white at the top, where a is 1, to its darker tints at the
// bottom, where a is 0. It does not use fColor, so a repaint serves only to wipe the marker.
void RV_ColorPicker::RenderAlpha()
{
    if (!TakeImages() || !fAlphaImage.pixels)
        return;
    const RV_image& im = fAlphaImage;
    const float rows = im.height > 1 ? static_cast<float>(im.height - 1) : 1.0f;
    for (int y = 0; y < im.height; ++y) {
        const float a = 1.0f - static_cast<float>(y) / rows;
        const uint8_t c1 = TruncByte(154.0f + 101.0f * a);
        const uint8_t c2 = TruncByte(179.0f + 76.0f * a);
        const uint8_t c3 = TruncByte(205.0f + 50.0f * a);
        uint8_t* q = Row(im, y);
        for (int x = 0; x < im.width; ++x, q += 4) {
            // Bit 3 of x ^ y changes every 8 pixels in both directions, which gives cells of 8 x
            // 8.
            if ((x ^ y) & 8)
                Put(q, c1, c2, c3);
            else
                Put(q, c2, c3, c1);
        }
    }
}

void RV_ColorPicker::RenderSample()
{
    if (!TakeImages() || !fSampleImage.pixels)
        return;
    const RV_image& im = fSampleImage;
    // The checkerboard is written afresh on every call, because the tint below works on the pixels
    // in place; tinting the previous result again would pile up colours.
    for (int y = 0; y < im.height; ++y) {
        uint8_t* q = Row(im, y);
        for (int x = 0; x < im.width; ++x, q += 4) {
            const uint8_t v = ((x ^ y) & 8) ? 128 : 255;
            Put(q, v, v, v);
        }
    }
    // Copies of the descriptor share the layer's pixels, so tinting them paints the layer itself.
    // The new colour takes the upper part and the starting colour the rest: a height of 47 is
    // split into 23 and 24 rows.
    RV_image upper = im;
    upper.height = im.height / 2;
    RV_image lower = im;
    lower.pixels = Row(im, upper.height);
    lower.height = im.height - upper.height;
    // A picture one row high leaves the upper part empty, and an empty picture leaves both empty;
    // those parts are skipped.
    if (upper.height > 0)
        RV_ImageOps::TintImage(&upper, fColor);
    if (lower.height > 0)
        RV_ImageOps::TintImage(&lower, fStartColor);
}

// Leaves the pictures without markers; the callers follow it with DrawMarkers.
void RV_ColorPicker::RenderAll()
{
    RenderShade();
    RenderHue();
    RenderAlpha();
    RenderSample();
}

// ---------------------------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------------------------

namespace {

// The layer's drawing surface clipped to the area, smoothing on with Bezier tolerance 1; null
// when there is none.
RV_Graphics* MarkerGraphics(RV_Layer* layer, const RV_Rect& area)
{
    RV_Graphics* g = layer->LayerGraphics();
    if (!g)
        return nullptr;
    g->SetViewMode(RV_viewMode::kPixels);
    g->BeginDraw();
    // Keeps the ovals, which reach past the area, off the frame around it. Nothing would repaint
    // that frame until the next InitBackground.
    g->SetClipRect(area);
    g->SetSmoothing(true);
    g->SetBezierTolerance(1);
    return g;
}

// Undoes what MarkerGraphics set up, so it has to follow each non-null result of it. The refresh
// covers the whole area and so also shows the picture rendered just before; the render methods
// refresh nothing themselves.
void EndMarker(RV_Layer* layer, RV_Graphics* g, const RV_Rect& area)
{
    g->SetSmoothing(false);
    g->ClearClipRect();
    g->EndDraw();
    layer->Refresh(area);
}

// A line across the strip at y with a white, black-framed oval at each side, of which the clip
// shows the inner half.
void StripMarker(RV_Graphics* g, const RV_Rect& r, int y)
{
    g->SetColor(RV_ColorOps::Black);
    g->HLine(r.left, r.right, y);
    const RV_Rect ovals[2] = {RV_Rect(r.left - 4, y - 3, r.left + 2, y + 3),
                              RV_Rect(r.right - 2, y - 3, r.right + 4, y + 3)};
    for (const RV_Rect& o : ovals) {
        g->SetColor(RV_ColorOps::White);
        g->FillOval(o);
        g->SetColor(RV_ColorOps::Black);
        g->FrameOval(o);
    }
}

}  // namespace

// Relies on the descriptors taken by the render before it and does not call TakeImages itself.
// Saturation 0 .. 255 maps to left .. right and lightness 0 .. 255 to bottom .. top, the reverse
// of the mapping in ShadeFollow.
void RV_ColorPicker::DrawShadeMarker()
{
    if (!fShadeImage.pixels)
        return;
    RV_Graphics* g = MarkerGraphics(this, fShadeRect);
    if (!g)
        return;
    const RV_Rect& r = fShadeRect;
    const int x = Round(static_cast<float>(r.left) + static_cast<float>(r.right - r.left) * fHsv.s / 255.0f);
    const int y =
        Round(static_cast<float>(r.bottom) - static_cast<float>(r.bottom - r.top) * fHsv.v / 255.0f);
    // A black ring inside a white one stays visible on light and dark shades alike.
    g->SetColor(RV_ColorOps::Black);
    g->FrameOval(RV_Rect(x - 3, y - 3, x + 3, y + 3));
    g->SetColor(RV_ColorOps::White);
    g->FrameOval(RV_Rect(x - 4, y - 4, x + 4, y + 4));
    EndMarker(this, g, r);
}

void RV_ColorPicker::DrawHueMarker()
{
    if (!fHueImage.pixels)
        return;
    RV_Graphics* g = MarkerGraphics(this, fHueRect);
    if (!g)
        return;
    const RV_Rect& r = fHueRect;
    StripMarker(
        g, r,
        Round(static_cast<float>(r.bottom - 1) - static_cast<float>(r.bottom - r.top) * fHsv.h / 255.0f));
    EndMarker(this, g, r);
}

void RV_ColorPicker::DrawAlphaMarker()
{
    if (!fAlphaImage.pixels)
        return;
    RV_Graphics* g = MarkerGraphics(this, fAlphaRect);
    if (!g)
        return;
    const RV_Rect& r = fAlphaRect;
    // Alpha 255 puts the marker at the top edge and 0 at the bottom edge, matching AlphaFollow.
    StripMarker(
        g, r, Round(static_cast<float>(r.bottom) - static_cast<float>(r.bottom - r.top) * fColor.a / 255.0f));
    EndMarker(this, g, r);
}

void RV_ColorPicker::DrawMarkers()
{
    DrawShadeMarker();
    DrawHueMarker();
    DrawAlphaMarker();
}

// The base class paints the background first, as it would otherwise cover the pictures; pictures,
// markers and sunken frames follow in that order.
void RV_ColorPicker::InitBackground()
{
    RV_Dialog::InitBackground();
    // Clearing the remembered address makes the comparison in TakeImages fail even when the layer
    // image has the same address and size as before.
    fImagePixels = nullptr;  // the descriptors are taken anew
    if (!TakeImages())
        return;
    RenderAll();
    DrawMarkers();
    RV_Graphics* g = LayerGraphics();
    if (!g)
        return;
    const RV_Rect areas[4] = {fShadeRect, fHueRect, fAlphaRect, fSampleRect};
    for (const RV_Rect& area : areas) {
        if (area.left > area.right)
            continue;
        RV_Rect r = area;
        // The frame lies wholly outside the area: for left = 100 the outline is at 98, the shadow
        // line at 99 and the picture starts at 100. That is why later renders of an area need not
        // draw the frame again.
        r.InsetBy(-2, -2);
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->HLine(r.left + 1, r.right - 1, r.top + 1);
        g->VLine(r.top + 1, r.bottom - 1, r.left + 1);
        g->SetColor(RV_ColorOps::WidgetHighlight);
        g->HLine(r.left + 1, r.right - 1, r.bottom - 1);
        g->VLine(r.top + 1, r.bottom - 1, r.right - 1);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Fields and messages
// ---------------------------------------------------------------------------------------------

rgb_color RV_ColorPicker::ParseHex(const char* text)
{
    // A null text is read as an empty one and gives black.
    const char* begin = text ? text : "";
    const char* end = begin + strlen(begin);
    int channel[3] = {0, 0, 0};  // blue, green, red
    // Works from the end in steps of two: "1A2B3" is split into "B3" for blue, "A2" for green and
    // a lone "1" for red.
    for (int i = 0; i < 3 && end > begin; ++i) {
        const char* from = end - begin >= 2 ? end - 2 : begin;
        channel[i] = ParsePair(from, end);
        end = from;
    }
    return rgb_color{static_cast<uint8_t>(channel[2]), static_cast<uint8_t>(channel[1]),
                     static_cast<uint8_t>(channel[0]), 255};
}

void RV_ColorPicker::SetHexField()
{
    // Six digits and the terminating zero take seven bytes.
    char hex[8];
    snprintf(hex, sizeof hex, "%02X%02X%02X", fColor.r, fColor.g, fColor.b);
    fHexField->SetValue(hex);
}

void RV_ColorPicker::SetNumberFields()
{
    fRedField->SetValue(static_cast<int>(fColor.r));
    fGreenField->SetValue(static_cast<int>(fColor.g));
    fBlueField->SetValue(static_cast<int>(fColor.b));
}

// Without a handler nothing is reported. The message lives on the stack, so it exists only for the
// length of the call.
void RV_ColorPicker::SendColor(rgb_color color)
{
    if (!fHandler)
        return;
    RV_Message message(fMessage);
    message.Set("color", color);
    fHandler->SendMessage(&message);
}

void RV_ColorPicker::HandleMessage(RV_Message* message)
{
    if (message->what == kHexCode) {
        const rgb_color parsed = ParseHex(fHexField->Value());
        // The channels are copied one by one because ParseHex returns alpha 255, which would
        // overwrite the alpha chosen in the dialog.
        fColor.r = parsed.r;
        fColor.g = parsed.g;
        fColor.b = parsed.b;
        // The hex field itself is left alone here: SetHexField would turn a half-typed "12" into
        // "000012" while the user is still typing.
        SetNumberFields();
        fHsv = RV_ColorOps::Rgb2Hsv(fColor);
        RenderAll();
        DrawMarkers();
        // The sample has no marker, so no EndMarker refreshes it and it needs its own call.
        RefreshSample();
        if (fConstantMessages)
            SendColor(fColor);
        return;
    }
    if (message->what == kNumberCode) {
        // Comes first so that a number out of range is replaced in its field before the colour is
        // read. Its result is not needed, as the update below runs in both cases.
        ValidateData();
        UpdateData(true);
        RenderAll();
        DrawMarkers();
        RefreshSample();
        if (fConstantMessages)
            SendColor(fColor);
        return;
    }
    RV_Dialog::HandleMessage(message);
}

// From the fields, it sets fColor and derives fHsv; to the fields, it shows fColor and puts the
// focus on red with its text selected. Either way the hex code is then written from fColor.
void RV_ColorPicker::UpdateData(bool fromFields)
{
    if (fromFields) {
        // The clamp keeps a number out of range from wrapping in the cast to a byte; 300 would
        // become 44.
        fColor.r = static_cast<uint8_t>(ClampByte(fRedField->IntValue()));
        fColor.g = static_cast<uint8_t>(ClampByte(fGreenField->IntValue()));
        fColor.b = static_cast<uint8_t>(ClampByte(fBlueField->IntValue()));
        if (fAlpha && fAlphaField)
            fColor.a = static_cast<uint8_t>(ClampByte(fAlphaField->IntValue()));
        fHsv = RV_ColorOps::Rgb2Hsv(fColor);
    } else {
        SetNumberFields();
        if (fAlphaField)
            fAlphaField->SetValue(static_cast<int>(fColor.a));
        fRedField->SelectAll();
        fRedField->Focus(true);
    }
    SetHexField();
}

// Checks every field without stopping at the first bad one, so all of them get corrected in one
// pass. False means that something was corrected, and the colour and pictures have by then taken
// over the corrected values.
bool RV_ColorPicker::ValidateData()
{
    bool valid = true;
    RV_TextControl* fields[4] = {fRedField, fGreenField, fBlueField, fAlphaField};
    for (RV_TextControl* field : fields) {
        // The null test is needed because ValidateInt returns false for a null field, which would
        // make a dialog without alpha invalid for good.
        if (field && !ValidateInt(field, 0, 255))
            valid = false;
    }
    if (valid)
        return true;
    UpdateData(true);
    RenderAll();
    DrawMarkers();
    return false;
}

void RV_ColorPicker::OnEndDialog(int code)
{
    // Any code other than MSG_OK counts as a cancel; the starting colour is sent only if earlier
    // changes may have been reported.
    if (code == MSG_OK)
        SendColor(fColor);
    else if (fConstantMessages)
        SendColor(fStartColor);
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

void RV_ColorPicker::ColorChanged()
{
    SetNumberFields();
    SetHexField();
    RenderSample();
    RefreshSample();
    if (fConstantMessages)
        SendColor(fColor);
}

// Turns the point into saturation and lightness. The clamp lets a drag go on outside the square
// and stick to its edge; with right - left = 249, a point 100 to the right of left gives 102.4, so
// 102.
void RV_ColorPicker::ShadeFollow(RV_Point p)
{
    const RV_Rect& r = fShadeRect;
    const int s =
        ClampByte(Round(static_cast<float>(p.x - r.left) * 255.0f / static_cast<float>(r.right - r.left)));
    const int l =
        ClampByte(Round(static_cast<float>(p.y - r.bottom) * 255.0f / static_cast<float>(r.top - r.bottom)));
    // Moves that give the same values end here, without a repaint or a message.
    if (s == fHsv.s && l == fHsv.v)
        return;
    fHsv.s = static_cast<uint8_t>(s);
    fHsv.v = static_cast<uint8_t>(l);
    // The colour is derived from fHsv and fHsv is not computed back from it. Black, white and
    // greys carry no hue, so going back through RGB would lose the chosen hue when the drag
    // crosses them.
    fColor = RV_ColorOps::Hsv2Rgb(fHsv);
    RenderShade();
    DrawShadeMarker();
    ColorChanged();
}

// The top gives 254 and the bottom 0, so a drag yields no hue of 255.
void RV_ColorPicker::HueFollow(RV_Point p)
{
    const RV_Rect& r = fHueRect;
    const int h = ClampByte(
        Round(static_cast<float>(p.y - r.bottom) * 254.0f / static_cast<float>(r.top - r.bottom)), 254);
    if (h == fHsv.h)
        return;
    fHsv.h = static_cast<uint8_t>(h);
    fColor = RV_ColorOps::Hsv2Rgb(fHsv);
    RenderHue();
    DrawHueMarker();
    // The square shows shades of the current hue, so it has to be painted again along with the
    // strip.
    RenderShade();
    DrawShadeMarker();
    ColorChanged();
}

void RV_ColorPicker::AlphaFollow(RV_Point p)
{
    const RV_Rect& r = fAlphaRect;
    const int a =
        ClampByte(Round(static_cast<float>(p.y - r.bottom) * 255.0f / static_cast<float>(r.top - r.bottom)));
    if (a == fColor.a)
        return;
    // Both copies are set, since the other Follow methods rebuild fColor as a whole from fHsv.
    fColor.a = fHsv.a = static_cast<uint8_t>(a);
    RenderAlpha();
    DrawAlphaMarker();
    // Red, green, blue and the hex code do not contain alpha, so only this field changes and
    // ColorChanged is not used.
    if (fAlphaField)
        fAlphaField->SetValue(a);
    RenderSample();
    RefreshSample();
    if (fConstantMessages)
        SendColor(fColor);
}

void RV_ColorPicker::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                                 RV_Message* message)
{
    RV_Dialog::OnMouseDown(where, button, modifiers, message);
    RV_Rect startHalf = fSampleRect;
    // The lower part of the sample shows the starting colour; a press there brings back that
    // colour, its alpha and its stored HSV form.
    startHalf.top = fSampleRect.top + (fSampleRect.bottom - fSampleRect.top) / 2;
    if (startHalf.Contains(where)) {
        fColor = fStartColor;
        fHsv = fStartHsv;
        RenderAll();
        SetNumberFields();
        if (fAlphaField)
            fAlphaField->SetValue(static_cast<int>(fColor.a));
        SetHexField();
        DrawMarkers();
        Refresh();
    }
    if (fShadeRect.Contains(where)) {
        // The flag ties the drag to the area where the press began, so crossing into another area
        // does not change that one. The Follow call makes a plain click work without any movement.
        fDragShade = true;
        ShadeFollow(where);
    } else if (fHueRect.Contains(where)) {
        fDragHue = true;
        HueFollow(where);
    } else if (fAlpha && fAlphaRect.Contains(where)) {
        fDragAlpha = true;
        AlphaFollow(where);
    }
}

void RV_ColorPicker::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_Dialog::OnMouseMove(where, modifiers, message);
    if (fDragShade)
        ShadeFollow(where);
    if (fDragHue)
        HueFollow(where);
    if (fDragAlpha)
        AlphaFollow(where);
}

void RV_ColorPicker::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers,
                               RV_Message* message)
{
    RV_Dialog::OnMouseUp(where, button, modifiers, message);
    // Clears all three flags wherever the release happens, inside the areas or not.
    fDragShade = fDragHue = fDragAlpha = false;
}
