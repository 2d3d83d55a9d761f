// SS_Crayon (effect id 12): redraws a shape's fill as short scribbled strokes stamped with the brush
// "Brush002.png", their number set by an animated density and their width by an animated line width,
// optionally over strokes of the document's background colour; SS_CrayonDlog edits it. The effect
// owns its channels and its random number generator and borrows every image it processes and the
// brush; the dialog owns its private copy and borrows the document's effect and its controls.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_math.h"

#include <cstdint>

class SS_Crayon : public M_ShapeStyle, public M_CrayonSettings {
public:
    // Stroke tries never exceed this, whatever a file asks.
    static constexpr double kMaxStrokes = 1000000.0;

    // Defaults; a seed of its own (not the process's random()), saved with the document.
    SS_Crayon();

    int StyleID() const override { return 12; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    float Padding() override { return 2.0f * fLineWidth.value; }
    int CountChannels() override { return 2; }
    AnimChannel* GetChannel(int i) override;

    void SetLineWidth(float width) override { fLineWidth.SetValue(0, width); }
    void SetDensity(float density) override { fDensity.SetValue(0, density); }
    float LineWidth() override { return fLineWidth.GetValue(0); }
    float Density() override { return fDensity.GetValue(0); }
    bool EraseToBackground() const override { return fEraseToBackground; }
    void SetEraseToBackground(bool on) override { fEraseToBackground = on; }
    bool MinimizeRandomness() const override { return fMinimizeRandomness; }
    void SetMinimizeRandomness(bool on) override { fMinimizeRandomness = on; }
    int RandomSeed() const override { return fRandomSeed; }
    void SetRandomSeed(int seed) override { fRandomSeed = seed; }

    // The stroke tries for a box of bw x bh layer units: trunc(density x 3 x bw x bh / (width x
    // reach) x scale), reach = (bw + bh) / 8; 0 when width or reach is not positive or the count is
    // not finite, at most kMaxStrokes.
    static int StrokeCount(float density, float lineWidth, float bw, float bh, float scale);

    AnimVal fLineWidth;                // fraction of the document height
    AnimVal fDensity;                  // 0 ... 1
    bool fEraseToBackground = false;   // strokes of the background colour under the crayon
    bool fMinimizeRandomness = false;  // every frame draws the strokes of the stored seed
    int32_t fRandomSeed;
    RV_RandomNumberGenerator fRandom;
};

// Line width (document pixels), density and the two switches; the private copy goes through a
// memory stream, its channels at the selected layer's frame.
class SS_CrayonDlog : public StyleDlog {
public:
    SS_CrayonDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                  SS_Crayon* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Line width 1 to 128 document pixels, density 0 to 1.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Crayon* fDocStyle;  // borrows
    SS_Crayon fStyleCopy;
    RV_TextControl* fLineWidth = nullptr;
    RV_TextControl* fDensity = nullptr;
    RV_CheckBox* fErase = nullptr;
    RV_CheckBox* fMinimize = nullptr;
};
