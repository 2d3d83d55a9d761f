// SS_Spots (effect id 3): paints staggered rows of noise-wobbled elliptical spots over a shape.
// SS_SpotsDlog edits it. The effect owns its settings and borrows every image; the level table is
// shared by the class and built once. The dialog owns its private copy and borrows the document's
// effect.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_math.h"

#include <cstdint>
#include <mutex>

class SS_Spots : public M_ShapeStyle {
public:
    SS_Spots();

    int StyleID() const override { return 3; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    // Lengths are fractions of the document height, the angle radians.
    float fSpotLength = 0.06666667f;
    float fSpotWidth = 0.016666668f;
    float fLengthSpacing = 0.13333334f;
    float fWidthSpacing = 0.033333335f;
    float fAngle = RV_Math::kPi / 4.0f;
    rgb_color fSpotColor = {255, 0, 0, 255};

    // Alpha up to 64 -> 0, from 128 on -> 255: a narrow ramp at the blurred spot edge.
    static uint8_t fLevelTable[256];
    static std::once_flag fLevelTableInit;
};

// Spot length and width, their spacings, the row angle and the spot colour, copied member by
// member.
class SS_SpotsDlog : public StyleDlog {
public:
    SS_SpotsDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                 SS_Spots* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Lengths 2 to 1024, spacings 4 to 1024 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;
    // Every setting of one spots effect into another.
    static void CopySettings(const SS_Spots& from, SS_Spots* to);

    SS_Spots* fDocStyle;  // borrows
    SS_Spots fStyleCopy;
    RV_TextControl* fSpotLength = nullptr;
    RV_TextControl* fSpotWidth = nullptr;
    RV_TextControl* fLengthSpacing = nullptr;
    RV_TextControl* fWidthSpacing = nullptr;
    RV_AngleWidget* fAngle = nullptr;
    RV_ColorSwatch* fSpotColor = nullptr;
};
