// SS_Soft (effect id 2): softens a shape's outline by blurring its alpha over a radius. SS_SoftDlog
// edits it. The effect owns its channel and borrows every image it processes; the dialog owns its
// private copy and borrows the document's effect and its control.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

class SS_Soft : public M_ShapeStyle {
public:
    SS_Soft();
    explicit SS_Soft(float radius);  // keyed at frame 0

    int StyleID() const override { return 2; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    float Padding() override { return fBlurRadius.value; }
    int CountChannels() override { return 1; }
    AnimChannel* GetChannel(int) override { return &fBlurRadius; }
    float Radius() const { return fBlurRadius.value; }

    AnimVal fBlurRadius;  // fraction of the document height
};

// The blur radius; the private copy goes through a memory stream, its channel at the selected
// layer's frame.
class SS_SoftDlog : public StyleDlog {
public:
    SS_SoftDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                SS_Soft* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Radius 0 to 256 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Soft* fDocStyle;  // borrows
    SS_Soft fStyleCopy;
    RV_TextControl* fBlurRadius = nullptr;
};
