// SS_Halo (effect id 4): a coloured rim along the inside of a shape's edge, from an inverted minimum
// filter of the shape's alpha, softened by a blur. Owns its channels; borrows every image.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include <cstdint>
#include <vector>

#include "lib_quro/m_shapestyles.h"

class SS_Halo : public M_ShapeStyle {
public:
    SS_Halo();

    int StyleID() const override { return 4; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    int CountChannels() override { return 3; }
    AnimChannel* GetChannel(int i) override;

    // dest (its full size) becomes the halo colour with alpha 255 - the smallest source alpha in the
    // (2r + 1)² window about each pixel, or 255 where the window leaves source. Runs as a row pass
    // and a column pass, so the cost grows linearly with r.
    void InverseMinFilter(const RV_image* source, const RV_image* dest, int r);

    AnimVal fInsetRadius;   // rim width, fraction of the document height
    AnimVal fBlurRadius;    // fraction of the document height
    AnimColor fHaloColor;
    bool fHaloOnly = false;

private:
    std::vector<uint8_t> fRowMin;   // the row pass's minima, reused between calls
};
