// SS_Shadow (effect id 11): a soft drop shadow behind a shape, cast away from an animated light angle
// by an animated offset and blur in an animated colour whose alpha is the shadow's strength;
// SS_ShadowDlog edits it. The effect owns its channels and borrows every image it processes; the
// dialog owns its private copy and borrows the document's effect and its controls (in its view tree).
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

class SS_Shadow : public M_ShapeStyle {
public:
    SS_Shadow();
    // The four values keyed at frame 0.
    SS_Shadow(float angle, float offset, float blur, rgb_color color);

    int StyleID() const override { return 11; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    float Padding() override { return fOffset.value + fBlur.value; }
    int CountChannels() override { return 4; }
    AnimChannel* GetChannel(int i) override;

    AnimVal fLightAngle;  // radians, counter-clockwise from +x with y up; the shadow falls opposite
    AnimVal fOffset;      // fraction of the document height
    AnimVal fBlur;        // blur radius, fraction of the document height
    AnimColor fShadowColor;
};

// Light angle, offset, blur and shadow colour; the private copy is filled and written back through
// a memory stream, its channels at the selected layer's frame.
class SS_ShadowDlog : public CastShadowDlog {
public:
    SS_ShadowDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                  SS_Shadow* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Offset and blur 0 to 256 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Shadow* fDocStyle;  // borrows
    SS_Shadow fStyleCopy;
};
