// SS_Gradient (effect id 5): the older two-colour gradient, linear at an angle or radial from the
// centre of the shape's bounds, evaluated at the document's frame. Owns its channels; borrows images.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"

class SS_Gradient : public M_ShapeStyle {
public:
    SS_Gradient();

    int StyleID() const override { return 5; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;
    int Duration() override;

    AnimVal fAngle;      // radians, counter-clockwise from +x with y up; colour 1 -> colour 2 along it
    AnimColor fColor1;   // start (centre of a radial gradient)
    AnimColor fColor2;   // end (rim of a radial gradient)
    bool fRadial = false;
};
