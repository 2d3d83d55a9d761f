// SS_Shaded (effect id 0): shades a shape as if lit from one direction, from a shifted, blurred and
// inverted copy of the shape's own pixels. Owns its channels; borrows every image it processes.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"

class SS_Shaded : public M_ShapeStyle {
public:
    SS_Shaded();
    // The four values keyed at frame 0; shadow-only false.
    SS_Shaded(float lightAngle, float offset, float blur, rgb_color color);

    int StyleID() const override { return 0; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    float Padding() override { return fOffset.value; }
    bool CanDisplayOnCanvas() const override { return true; }
    int CountChannels() override { return 4; }
    AnimChannel* GetChannel(int i) override;

    AnimVal fLightAngle;       // radians, counter-clockwise from +x with y up
    AnimVal fOffset;           // shift of the shape copy, fraction of the document height
    AnimVal fBlur;             // blur radius, fraction of the document height
    AnimColor fShadowColor;
    bool fShadowOnly = false;  // renders keep only the shading
};
