// ProjDlog: the modal Project Settings dialog: the document's frame size (presets, constrained
// proportions), rate, range, background, depth of field, render styles with a live preview, sorting,
// grain, stereo and the extra SWF frame; two buttons write the project defaults instead.
// Borrows the document; owns the preview document; its widgets belong to the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

#include <cstdint>

class LayerPreview;
class QuroDoc;
class RV_Box;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_PopupMenu;

// The size presets in menu order; entry 0 ("Custom") is never applied.
constexpr int gNumPresets = 16;
extern const int32_t gPresetDimensions[gNumPresets][2];

class ProjDlog : public RV_Dialog {
public:
    static constexpr int kPresetBase = 4301;
    static constexpr int kWidthChanged = 4320;
    static constexpr int kHeightChanged = 4321;
    static constexpr int kBackground = 4322;
    static constexpr int kDofEnabled = 4323;
    static constexpr int kDepthSort = 4325;
    static constexpr int kSaveDefaults = 4327;
    static constexpr int kRestoreDefaults = 4328;
    static constexpr int kStyleBase = 4340;
    static constexpr int kStereoBase = 4360;

    ProjDlog(QuroDoc* doc, RV_Wnd* owner);
    ~ProjDlog() override;

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool store) override;
    bool ValidateData() override;

    // Half away from zero: 2.5 -> 3, -2.5 -> -3.
    static int Round(float value);

    // ---- For tests and the main window ----
    RV_PopupMenu* PresetPopup() const { return fPresets; }
    RV_PopupMenu* StylePopup(int i) const { return fStyles[i]; }
    RV_PopupMenu* StereoPopup() const { return fStereo; }
    RV_TextControl* WidthField() const { return fWidth; }
    RV_TextControl* HeightField() const { return fHeight; }
    RV_TextControl* FpsField() const { return fFps; }
    RV_TextControl* StartField() const { return fStart; }
    RV_TextControl* EndField() const { return fEnd; }
    RV_TextControl* DistanceField() const { return fDofDistance; }
    RV_TextControl* RangeField() const { return fDofRange; }
    RV_TextControl* BlurField() const { return fDofBlur; }
    RV_TextControl* NoiseField() const { return fNoise; }
    RV_TextControl* SeparationField() const { return fSeparation; }
    RV_CheckBox* ConstrainBox() const { return fConstrain; }
    RV_CheckBox* DofBox() const { return fDofEnabled; }
    RV_CheckBox* RandomnessBox() const { return fMinimizeRandomness; }
    RV_CheckBox* DepthSortBox() const { return fDepthSort; }
    RV_CheckBox* DistanceSortBox() const { return fDistanceSort; }
    RV_CheckBox* ExtraSwfBox() const { return fExtraSwf; }
    RV_ColorSwatch* BackgroundSwatch() const { return fBackground; }
    LayerPreview* Preview() const { return fPreview; }
    QuroDoc* PreviewDoc() const { return fPreviewDoc; }
    float AspectRatio() const { return fAspect; }

private:
    // Each returns its box, with its controls made.
    RV_Box* DimensionsBox();
    RV_Box* DepthOfFieldBox();
    RV_Box* RenderStyleBox();
    void SizeChanged(bool widthEdited);
    void CheckPreset(int width, int height);
    void ApplyPreset(int index);
    void UpdatePreview(bool styles);
    void StereoChosen(int mode);
    void SaveDefaults();
    void RestoreDefaults();
    // The checked code of a style menu minus its base (0 when none is checked).
    int StyleCode(int menu) const;
    void CheckStyle(int menu, int code);
    void CheckStereo(int mode);
    void ShowSeparation(bool on, float separation);

    QuroDoc* fDoc;           // borrows
    RV_PopupMenu* fPresets;  // borrows: in the view tree, like every widget below
    RV_TextControl* fWidth;
    RV_TextControl* fHeight;
    RV_TextControl* fFps;
    RV_TextControl* fStart;
    RV_TextControl* fEnd;
    RV_CheckBox* fConstrain;
    RV_ColorSwatch* fBackground;
    RV_CheckBox* fDofEnabled;
    RV_TextControl* fDofDistance;
    RV_TextControl* fDofRange;
    RV_TextControl* fDofBlur;
    RV_PopupMenu* fStyles[3];  // fill, stroke, layer
    RV_CheckBox* fMinimizeRandomness;
    LayerPreview* fPreview;
    QuroDoc* fPreviewDoc;  // owns; null when the resource did not load
    RV_TextControl* fNoise;
    RV_PopupMenu* fStereo;
    RV_TextControl* fSeparation;
    RV_CheckBox* fDepthSort;
    RV_CheckBox* fDistanceSort;
    RV_CheckBox* fExtraSwf;
    float fAspect;  // width / height, kept finite
};
