// RV_ColorPicker: the modal colour dialog: a shade square (saturation across, lightness up), a hue
// strip, an optional alpha strip, a sample of the new over the starting colour, red, green, blue
// (and alpha) fields and a hexadecimal code. Reports colours to its handler as "color" messages.
// Owns its widgets through the layer; borrows the handler (the swatch that opened it).
#pragma once

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_rect.h"
#include "rv_widgets/rv_dialog.h"

class RV_Handler;
class RV_TextControl;

// The pictures are rendered straight into the layer image through descriptors of its four areas,
// taken at InitBackground and again whenever the layer image has been reallocated since.
//
// Every change (a dragged area, a field, the hex code) keeps fColor, fHsv, the fields and the
// pictures in step; with constant messages each change is reported, and Cancel reports the starting
// colour; without, only OK reports (once).
class RV_ColorPicker : public RV_Dialog {
public:
    static constexpr int kNumberCode = -1000;
    static constexpr int kHexCode = -1001;

    RV_ColorPicker(rgb_color color, bool alpha, RV_Handler* handler, int message, RV_Wnd* window);

    // (The name is spelled as the scripts know it.)
    void SetContsantMessages(bool on) { fConstantMessages = on; }

    rgb_color Color() const { return fColor; }
    rgb_color StartColor() const { return fStartColor; }
    hsv_color Hsv() const { return fHsv; }
    RV_TextControl* RedField() const { return fRedField; }
    RV_TextControl* GreenField() const { return fGreenField; }
    RV_TextControl* BlueField() const { return fBlueField; }
    RV_TextControl* AlphaField() const { return fAlphaField; }
    RV_TextControl* HexField() const { return fHexField; }
    RV_Rect ShadeRect() const { return fShadeRect; }
    RV_Rect HueRect() const { return fHueRect; }
    RV_Rect AlphaRect() const { return fAlphaRect; }
    RV_Rect SampleRect() const { return fSampleRect; }
    RV_Button* OkButton() const { return fOk; }
    RV_Button* CancelButton() const { return fCancel; }

    // The colour of a hex code read from its end: the last two characters are blue, the two before
    // green, the two before those red; a missing or unparsable pair is 0, characters before the last
    // six are ignored. Alpha 255.
    static rgb_color ParseHex(const char* text);

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void InitBackground() override;
    void UpdateData(bool fromFields) override;
    bool ValidateData() override;
    void OnEndDialog(int code) override;

private:
    // Descriptors of the four areas, retaken when the layer image moved; false without pixels.
    bool TakeImages();
    void RenderShade();
    void RenderHue();
    void RenderAlpha();
    void RenderSample();
    void RenderAll();
    void DrawShadeMarker();
    void DrawHueMarker();
    void DrawAlphaMarker();
    void DrawMarkers();
    void RefreshSample() { Refresh(fSampleRect); }
    void SetHexField();
    void SetNumberFields();
    void SendColor(rgb_color color);
    // A dragged area follows a point (layer coordinates).
    void ShadeFollow(RV_Point p);
    void HueFollow(RV_Point p);
    void AlphaFollow(RV_Point p);
    // After a change of fColor by an area: fields, hex, sample and the message.
    void ColorChanged();

    rgb_color fColor;
    rgb_color fStartColor;
    hsv_color fHsv;
    hsv_color fStartHsv;
    bool fAlpha;
    bool fConstantMessages;
    RV_Handler* fHandler;  // borrows
    int fMessage;
    RV_TextControl* fRedField;  // owns through the view tree, as all widgets below
    RV_TextControl* fGreenField;
    RV_TextControl* fBlueField;
    RV_TextControl* fAlphaField;  // null without alpha
    RV_TextControl* fHexField;
    RV_Button* fOk;
    RV_Button* fCancel;
    RV_image fShadeImage;  // borrow the layer image's pixels
    RV_image fHueImage;
    RV_image fAlphaImage;
    RV_image fSampleImage;
    const uint8_t* fImagePixels;  // the layer image the descriptors were taken from
    int fImageWidth;
    int fImageHeight;
    RV_Rect fShadeRect;  // layer coordinates, inclusive
    RV_Rect fHueRect;
    RV_Rect fAlphaRect;  // empty without alpha
    RV_Rect fSampleRect;
    bool fDragShade;
    bool fDragHue;
    bool fDragAlpha;
};
