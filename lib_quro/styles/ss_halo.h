// SS_Halo (effect id 4): a coloured rim along the inside of a shape's edge, from an inverted minimum
// filter of the shape's alpha, softened by a blur. SS_HaloDlog edits it. The effect owns its
// channels and borrows every image; the dialog owns its private copy and borrows the document's
// effect.
#pragma once

#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"

#include <cstdint>
#include <vector>

class SS_Halo : public M_ShapeStyle {
public:
    SS_Halo();

    int StyleID() const override { return 4; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    int CountChannels() override { return 3; }
    AnimChannel* GetChannel(int i) override;

    // dest (its full size) becomes the halo colour with alpha 255 - the smallest source alpha in the
    // (2r + 1)² window about each pixel, or 255 where the window leaves source. Runs as a row pass
    // and a column pass, so the cost grows linearly with r.
    void InverseMinFilter(const RV_image* source, const RV_image* dest, int r);

    AnimVal fInsetRadius;  // rim width, fraction of the document height
    AnimVal fBlurRadius;   // fraction of the document height
    AnimColor fHaloColor;
    bool fHaloOnly = false;

private:
    std::vector<uint8_t> fRowMin;  // the row pass's minima, reused between calls
};

// Inset, blur, halo colour and halo-only; the private copy goes through a memory stream, its
// channels at the selected layer's frame.
class SS_HaloDlog : public StyleDlog {
public:
    SS_HaloDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                SS_Halo* docStyle);

    void AddControls(RV_LayoutView* layout) override;
    void UpdateData(bool store) override;
    // Inset 1 to 30, blur 0 to 256 document pixels.
    bool ValidateData() override;
    void ApplyStyle() override;

    SS_Halo* fDocStyle;  // borrows
    SS_Halo fStyleCopy;
    RV_TextControl* fInsetRadius = nullptr;
    RV_TextControl* fBlurRadius = nullptr;
    RV_ColorSwatch* fHaloColor = nullptr;
    RV_CheckBox* fHaloOnly = nullptr;
};
