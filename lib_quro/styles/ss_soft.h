// SS_Soft (effect id 2): softens a shape's outline by blurring its alpha over a radius. Owns its
// channel; borrows every image it processes.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"

class SS_Soft : public M_ShapeStyle {
public:
    SS_Soft();
    explicit SS_Soft(float radius);   // keyed at frame 0

    int StyleID() const override { return 2; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    float Padding() override { return fBlurRadius.value; }
    int CountChannels() override { return 1; }
    AnimChannel* GetChannel(int) override { return &fBlurRadius; }
    float Radius() const { return fBlurRadius.value; }

    AnimVal fBlurRadius;   // fraction of the document height
};
