// SS_Gradient (effect id 5): the older two-colour gradient, linear at an angle or radial from the
// centre of the shape's bounds, evaluated at the document's frame. SS_GradientDlog edits it. The
// effect owns its channels and borrows images; the dialog owns its private copy and borrows the
// document's effect.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

class SS_Gradient : public M_ShapeStyle {
public:
    SS_Gradient();

    int StyleID() const override { return 5; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc,
                 float scale) override;
    int Duration() override;

    AnimVal fAngle;     // radians, counter-clockwise from +x with y up; colour 1 -> colour 2 along it
    AnimColor fColor1;  // start (centre of a radial gradient)
    AnimColor fColor2;  // end (rim of a radial gradient)
    bool fRadial = false;
};

// Angle, the two colours and radial; the private copy goes through a memory stream and is read
// and written at the document's current frame.
class SS_GradientDlog : public StyleDlog {
public:
    SS_GradientDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                    SS_Gradient* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Nothing to check.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Gradient* fDocStyle;  // borrows
    SS_Gradient fStyleCopy;
    RV_AngleWidget* fAngle = nullptr;
    RV_ColorSwatch* fColor1 = nullptr;
    RV_ColorSwatch* fColor2 = nullptr;
    RV_CheckBox* fRadial = nullptr;
};
