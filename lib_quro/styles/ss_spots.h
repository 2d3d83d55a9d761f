// SS_Spots (effect id 3): paints staggered rows of noise-wobbled elliptical spots over a shape. Owns
// its settings; the level table is shared by the class and built once; borrows every image.
#pragma once

#include <cstdint>
#include <mutex>

#include "lib_quro/m_shapestyles.h"

class SS_Spots : public M_ShapeStyle {
public:
    SS_Spots();

    int StyleID() const override { return 3; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    // Lengths are fractions of the document height, the angle radians.
    float fSpotLength = 0.06666667f;
    float fSpotWidth = 0.016666668f;
    float fLengthSpacing = 0.13333334f;
    float fWidthSpacing = 0.033333335f;
    float fAngle = 0.7853982f;
    rgb_color fSpotColor = {255, 0, 0, 255};

    // Alpha up to 64 -> 0, from 128 on -> 255: a narrow ramp at the blurred spot edge.
    static uint8_t fLevelTable[256];
    static std::once_flag fLevelTableInit;
};
