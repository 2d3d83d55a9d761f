// SS_Sketchy (effect id 7): rounds and thickens an outline: alpha blurred, then sharpened through a
// level table; colours stay. Owns its setting; the level table is shared by the class and built once;
// images are borrowed.
#pragma once

#include <cstdint>
#include <mutex>

#include "lib_quro/m_shapestyles.h"

class SS_Sketchy : public M_ShapeStyle {
public:
    SS_Sketchy();

    int StyleID() const override { return 7; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    float fRadius = 0.004166667f;   // blur radius, fraction of the document height

    // Alpha up to 56 -> 0, from 120 on -> 255.
    static uint8_t fLevelTable[256];
    static std::once_flag fLevelTableInit;
};
