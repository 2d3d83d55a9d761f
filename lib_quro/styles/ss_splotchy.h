// SS_Splotchy (effect id 1): mottles a shape's colour with turbulence-warped smooth noise, anchored to
// the shape's bounds. Owns its settings; borrows every image it processes.
#pragma once

#include "lib_quro/m_shapestyles.h"

class SS_Splotchy : public M_ShapeStyle {
public:
    SS_Splotchy() {}

    int StyleID() const override { return 1; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;

    int fMagnitude = 24;          // noise amplitude in colour levels
    float fScale = 0.13333334f;   // blotch size, fraction of the document height
    bool fMonochrome = true;      // vary only the brightness
};
