// SS_AngledPen (effect id 8): strokes drawn with a broad, slanted nib: alpha smeared by a motion
// blur along one direction, then sharpened through a level table; colours stay. SS_AngledPenDlog
// edits it. The effect owns its settings and borrows images; the level table is shared by the class
// and built once. The dialog owns its private copy and borrows the document's effect.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"

#include <cstdint>
#include <mutex>

class SS_AngledPen : public M_ShapeStyle {
public:
    SS_AngledPen();

    int StyleID() const override { return 8; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    // The alpha the kernel's convolution gives (RV_ImageOps::FilterImage with alpha only), written
    // into dst's alpha bytes; both 32-bit.
    static void MotionBlurAlpha(const RV_image* src, const RV_image* dst, const RV_filterKernel& kernel);

    float fRadius = 0.016666668f;        // length of the motion blur, fraction of the document height
    float fAngle = RV_Math::kPi / 4.0f;  // direction of the blur, radians

    // Alpha up to 15 -> 0, from 40 on -> 255.
    static uint8_t fLevelTable[256];
    static std::once_flag fLevelTableInit;
};

// The blur length and angle, copied member by member.
class SS_AngledPenDlog : public StyleDlog {
public:
    SS_AngledPenDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                     SS_AngledPen* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Radius 1 to 8 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_AngledPen* fDocStyle;  // borrows
    SS_AngledPen fStyleCopy;
    RV_TextControl* fRadius = nullptr;
    RV_AngleWidget* fAngle = nullptr;
};
