// SS_Shaded (effect id 0): shades a shape as if lit from one direction, from a shifted, blurred and
// inverted copy of the shape's own pixels; SS_ShadedDlog edits it. The effect owns its channels and
// borrows every image it processes; the dialog owns its private copy and borrows the document's
// effect and its controls (in its view tree).
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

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
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;

    AnimVal fLightAngle;  // radians, counter-clockwise from +x with y up
    AnimVal fOffset;      // shift of the shape copy, fraction of the document height
    AnimVal fBlur;        // blur radius, fraction of the document height
    AnimColor fShadowColor;
    bool fShadowOnly = false;  // renders keep only the shading
};

// Light angle, offset, blur, shadow colour and shadow-only; the private copy is filled and written
// back through a memory stream, its channels at the selected layer's frame.
class SS_ShadedDlog : public CastShadowDlog {
public:
    SS_ShadedDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                  SS_Shaded* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Offset 1 to 256, blur 0 to 256 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Shaded* fDocStyle;  // borrows
    SS_Shaded fStyleCopy;
    RV_CheckBox* fShadowOnly = nullptr;
};
