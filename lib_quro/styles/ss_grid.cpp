/*
 * Prepares an effect area in the scratch, turns grid points into rasteriser vertices and puts the
 * drawn result into the canvas. Begin stores the images, measures and matrices the other methods
 * read, so they may run only after it has returned true, and End must then follow to pop the
 * transform. In between, a caller binds a raster and passes layer points from Point through
 * Vertex, which applies the skeleton Begin chose.
 */
#include "lib_quro/styles/ss_grid.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"

#include <algorithm>
#include <cstring>

bool SS_BoneToolCurrent(const QuroDoc* doc)
{
    const char* tool = doc ? doc->CurrentTool() : nullptr;
    if (!tool)
        return false;
    return std::strcmp(tool, "RV_ManipulateBones") == 0 || std::strcmp(tool, "RV_OffsetBone") == 0 ||
           std::strcmp(tool, "RV_BoneStrength") == 0;
}

bool SS_EffectGrid::Begin(XGraphics* g, const RV_image* scratch, RV_Rect bounds, RV_BBox box, QuroDoc* doc,
                          MeshLayer* layer, bool rendering, bool copyCanvas)
{
    if (!g || !ss::Usable(scratch) || !ss::Usable(g->Image()))
        return false;
    RV_image effect;
    if (RV_ImageOps::FillImage(scratch, bounds, &effect, false) != 0)
        return false;
    fG = g;
    fScratch = scratch;
    fCanvas = *g->Image();
    fBounds = bounds;
    fCx = (box.fMin.x + box.fMax.x) / 2.0f;
    fCy = (box.fMin.y + box.fMax.y) / 2.0f;
    fW = 1.15f * (box.fMax.x - box.fMin.x);
    fH = 1.15f * (box.fMax.y - box.fMin.y);

    g->Push();
    fParentFromLayer = RV_Matrix();
    if (layer)
        layer->GetLayerTransform(doc ? doc->CurFrame() : 0, &fParentFromLayer, doc);
    RV_image under;
    if (copyCanvas && RV_ImageOps::FillImage(&fCanvas, bounds, &under, false) == 0)
        RV_ImageOps::Blit(&under, &effect, 0, 0);
    else
        RV_ImageOps::Clear(&effect, rgb_color{0, 0, 0, 0});

    const int pw = bounds.Width(), ph = bounds.Height();
    // With Width() 300 this makes 50 columns when rendering and 18 when editing (18.75 cut down);
    // the lower limit of 1 keeps a grid for areas narrower than one cell.
    fColumns = std::max(1, rendering ? std::min(500, pw / 6) : std::min(100, static_cast<int>(pw * 0.0625f)));
    fRows = std::max(1, rendering ? std::min(500, ph / 6) : std::min(100, static_cast<int>(ph * 0.0625f)));

    fSkeleton = nullptr;
    QuroLayer* parent = layer ? layer->Parent() : nullptr;
    // At frame 0 the bones bend the grid only while a bone tool is current; a layer whose
    // LayerParentBone() is not -1 gets no bending here.
    if (doc && parent && parent->IsBoneType() && layer->LayerParentBone() == -1 &&
        !(doc->CurFrame() == 0 && !SS_BoneToolCurrent(doc)))
        fSkeleton = static_cast<BoneLayer*>(parent)->Skeleton();
    fLayerFromParent.Set(fParentFromLayer);
    fLayerFromParent.Invert();
    return true;
}

void SS_EffectGrid::End(Combine how)
{
    fG->Pop();
    RV_Rect r = fBounds;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, fCanvas.width - 1);
    r.bottom = std::min(r.bottom, fCanvas.height - 1);
    // right and bottom are inclusive, so an area one pixel wide has left equal to right and still
    // gets combined.
    if (r.left > r.right || r.top > r.bottom)
        return;
    RV_image from, to;
    if (RV_ImageOps::FillImage(fScratch, r, &from, false) != 0 ||
        RV_ImageOps::FillImage(&fCanvas, r, &to, false) != 0)
        return;
    switch (how) {
        case kOnCoverage:
            RV_ImageOps::BlitAlphaMask(&from, &to, 0, 0);
            break;
        case kBlend:
            RV_ImageOps::BlitAlpha(&from, &to, 0, 0, false);
            break;
        case kMinAlpha:
            RV_ImageOps::BlitAlphaMin(&from, &to, 0, 0);
            break;
    }
}

void SS_EffectGrid::BindRaster(RV_Raster* raster) const
{
    RV_image dest = *fScratch;
    dest.width = std::min(dest.width, fCanvas.width);
    dest.height = std::min(dest.height, fCanvas.height);
    raster->SetDest(&dest, nullptr);
}

RV_Vector2 SS_EffectGrid::Point(float a, float b) const
{
    return RV_Vector2(fCx - fW / 2.0f + a * fW, fCy + fH / 2.0f - b * fH);
}

bool SS_EffectGrid::Vertex(RV_Vector2 p, float* vertex) const
{
    if (fSkeleton) {
        // FlexiTransform works in the parent's space, so the point goes there, is bent in x and y,
        // and returns with its transformed z, which the inverse needs to land back in the layer.
        RV_Vector3 q(p.x, p.y, 0.0f);
        fParentFromLayer.Transform(q);
        RV_Vector2 bent(q.x, q.y);
        fSkeleton->FlexiTransform(bent);
        RV_Vector3 back(bent.x, bent.y, q.z);
        fLayerFromParent.Transform(back);
        p = RV_Vector2(back.x, back.y);
    }
    RV_Point pixel;
    if (!fG->WorldToScreen(p, pixel))
        return false;
    const float halfW = static_cast<float>(fCanvas.width) / 2.0f,
                halfH = static_cast<float>(fCanvas.height) / 2.0f;
    std::memset(vertex, 0, sizeof(float) * RV_poly::kSlots);
    // Both axes are divided by half the height, which keeps the proportions: on a 400 x 200 canvas
    // pixel (400, 0) becomes (2, 1) and the centre (200, 100) becomes (0, 0).
    vertex[RV_poly::kX] = (static_cast<float>(pixel.x) - halfW) / halfH;
    vertex[RV_poly::kY] = (halfH - static_cast<float>(pixel.y)) / halfH;
    vertex[RV_poly::kW] = 1.0f;
    vertex[RV_poly::kShade] = 1.0f;
    return true;
}
