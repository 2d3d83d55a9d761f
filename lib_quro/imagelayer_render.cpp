// Image layer rendering and editing-view drawing (map in imagelayer.h). The rectangle is mapped as a
// texture: one quad, or a grid of triangles when the bones bend it or it is seen in perspective.
#include "lib_quro/imagelayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_picturereport.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_raster.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kRenderGridCells = 40;
constexpr int kDrawGridCells = 20;
constexpr uint8_t kPolyNearest = 13;   // RV_Raster: nearest texel, blended by alpha
constexpr uint8_t kPolyBilinear = 14;  // RV_Raster: bilinear, blended by alpha

bool ImagelayerRenderIsBoneTool(const char* tool)
{
    const RV_String name(tool ? tool : "");
    return name == "RV_ManipulateBones" || name == "RV_OffsetBone" || name == "RV_BoneStrength";
}

// The vertices of the rectangle's texture grid: n x n cells, u and v from 0 to 1 (v = 0 the top
// edge), each vertex at layer position (w (u - 0.5), h (0.5 - v)), bent by the bones when given.
struct TextureGrid {
    int n = 1;
    std::vector<RV_Vector2> layerPos;  // (n + 1)^2, row by row (v), then u
    std::vector<RV_Vector2> uv;

    void Build(int cells, float w, float h, M_Skeleton* skeleton, const RV_Matrix& parentFromLayer)
    {
        n = cells;
        const size_t count = size_t(n + 1) * size_t(n + 1);
        layerPos.resize(count);
        uv.resize(count);
        RV_Matrix layerFromParent(parentFromLayer);
        layerFromParent.Invert();
        for (int j = 0; j <= n; j++) {
            for (int i = 0; i <= n; i++) {
                const float u = float(i) / float(n);
                const float v = float(j) / float(n);
                RV_Vector2 p(w * (u - 0.5f), h * (0.5f - v));
                if (skeleton) {
                    RV_Vector3 q(p.x, p.y, 0.0f);
                    parentFromLayer.Transform(q);
                    RV_Vector2 bent(q.x, q.y);
                    skeleton->FlexiTransform(bent);
                    RV_Vector3 back(bent.x, bent.y, 0.0f);
                    layerFromParent.Transform(back);
                    p.Set(back.x, back.y);
                }
                layerPos[size_t(j) * size_t(n + 1) + size_t(i)] = p;
                uv[size_t(j) * size_t(n + 1) + size_t(i)] = RV_Vector2(u, v);
            }
        }
    }
    // Calls f(a, b, c) with vertex indices for both triangles of every cell, split along the
    // diagonal from (u, v) to (u + d, v + d).
    template <typename F>
    void ForEachTriangle(F f) const
    {
        const int row = n + 1;
        for (int j = 0; j < n; j++) {
            for (int i = 0; i < n; i++) {
                const int a = j * row + i;
                f(a, a + 1, a + row + 1);
                f(a, a + row + 1, a + row);
            }
        }
    }
};

// The quad: corners (-w/2, h/2), (w/2, h/2), (w/2, -h/2), (-w/2, -h/2) with texture (0, 0) ... (0, 1).
void QuadCorners(float w, float h, RV_Vector2* pos, RV_Vector2* uv)
{
    pos[0].Set(-w / 2, h / 2);
    pos[1].Set(w / 2, h / 2);
    pos[2].Set(w / 2, -h / 2);
    pos[3].Set(-w / 2, -h / 2);
    uv[0].Set(0, 0);
    uv[1].Set(1, 0);
    uv[2].Set(1, 1);
    uv[3].Set(0, 1);
}

// Draws polygons into an image through the rasteriser's float walker (exact texture coordinates at
// every pixel): each vertex mapped by the surface's transform to the target's pixel (offset by
// -margin, scaled by k), then to the rasteriser's view units (height spans 2, y up).
class TexturedPolygons {
public:
    TexturedPolygons(XGraphics* g, const RV_image* target, const RV_image* texture, uint8_t mode, int margin,
                     int k)
        : fG(g),
          fMargin(float(margin)),
          fScale(float(k)),
          fHalfW(target->width / 2.0f),
          fHalfH(target->height / 2.0f)
    {
        fRaster.SetDest(target, nullptr);
        fRaster.SetTexture(texture);
        fPoly.mode = mode;
    }
    // False (nothing drawn) when a vertex does not map to a pixel.
    bool Draw(const RV_Vector2* pos, const RV_Vector2* uv, int count)
    {
        fPoly.count = count;
        for (int i = 0; i < count; i++) {
            RV_Point p;
            if (!fG->WorldToScreen(pos[i], &p, -fMargin, -fMargin, fScale))
                return false;
            // The corners land on pixel borders; the float walker takes rows at their centres but
            // puts column centres on integers, so x moves by half a pixel.
            float* v = fPoly.vertex[i];
            v[RV_poly::kX] = (float(p.x) - 0.5f - fHalfW) / fHalfH;
            v[RV_poly::kY] = (fHalfH - float(p.y)) / fHalfH;
            v[RV_poly::kU] = uv[i].x;
            v[RV_poly::kV] = uv[i].y;
            v[RV_poly::kW] = 1.0f;
        }
        fRaster.DrawPoly_f(&fPoly);
        return true;
    }

private:
    XGraphics* fG;
    float fMargin, fScale, fHalfW, fHalfH;
    RV_Raster fRaster;
    RV_poly fPoly;
};

// Each pixel of the top-left (w / k) x (h / k) area becomes the mean of its k x k block (k 2 or 4),
// channel by channel, in place: block (x, y) lies at or after pixel (x, y), so rows are read before
// they are overwritten.
void ReduceInPlace(const RV_image* image, int k, int shift)
{
    const int outW = image->width / k;
    const int outH = image->height / k;
    for (int y = 0; y < outH; y++) {
        uint8_t* out = image->pixels + ptrdiff_t(y) * image->rowBytes;
        for (int x = 0; x < outW; x++) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < k; dy++) {
                const uint8_t* in =
                    image->pixels + ptrdiff_t(y * k + dy) * image->rowBytes + ptrdiff_t(x * k) * 4;
                for (int dx = 0; dx < k; dx++, in += 4) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                    sum[3] += in[3];
                }
            }
            for (int c = 0; c < 4; c++)
                out[x * 4 + c] = uint8_t(sum[c] >> shift);
        }
    }
}

// The 3 x 3 sharpening kernel (0, -2, 0 / -2, 20, -2 / 0, -2, 0) / 12.
const RV_filterKernel& SharpenKernel()
{
    static const RV_filterKernel kernel = [] {
        RV_filterKernel k;
        std::memset(&k, 0, sizeof k);
        k.radius = 1;
        k.total = 12;
        k.weights[0][1] = k.weights[1][0] = k.weights[1][2] = k.weights[2][1] = -2;
        k.weights[1][1] = 20;
        return k;
    }();
    return kernel;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Common rules
// ---------------------------------------------------------------------------------------------------

bool ImageLayer::ShowMovieFrame(QuroDoc* doc)
{
    if (!fMovieOpen)
        return true;
    const int m = CurMovieFrame();
    if (m >= fMovie.GetNumFrames() && !fMovieLooping)
        return false;
    if (m < 0 && ((doc && doc->CurFrame() != 0) || TimingOffset() != 0))
        return false;
    if (m != fLastMovieFrame && fImage.IsValid())
        ReadMovieFrame(m);
    return true;
}

M_Skeleton* ImageLayer::WarpingSkeleton(QuroDoc* doc)
{
    if (fParentBone != -3 || !fParent || fParent->LayerType() != LT_BONE)
        return nullptr;
    M_Skeleton* skeleton = static_cast<BoneLayer*>(fParent)->Skeleton();
    if (skeleton->GetNumBones() < 1)
        return nullptr;
    // At frame 0 the image shows unbent while it is set up, unless a bone tool is current.
    if (doc && doc->CurFrame() == 0 && !ImagelayerRenderIsBoneTool(doc->CurrentTool()))
        return nullptr;
    return skeleton;
}

bool ImageLayer::SeenInPerspective(QuroDoc* doc, XGraphics* g) const
{
    if (!doc || !doc->Allow3D())
        return false;
    const RV_Matrix pixelFromLayer = g->CurrentTransform();
    const float hw = fShapeWidth / 2.0f;
    const float hh = fShapeHeight / 2.0f;
    const RV_Vector2 corners[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    float firstZ = 0.0f;
    for (int i = 0; i < 4; i++) {
        RV_Vector3 p(corners[i].x, corners[i].y, 0.0f);
        pixelFromLayer.Transform(p);
        if (i == 0)
            firstZ = p.z;
        else if (std::fabs(p.z - firstZ) >= 1e-6f)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------------

void ImageLayer::NameUnreadableSource(QuroRenderOptions* options) const
{
    // Every frame asks: the layer of a document read before the render failed its load then.
    if (options && options->fPictureReport && !fLoadFailure.IsEmpty())
        options->fPictureReport->Name(fSource, fLoadFailure);
}

void ImageLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* image2, int,
                          QuroRenderOptions* options)
{
    if (!g || !image || !image->pixels)
        return;
    SetCurFrameFromDoc(doc);
    LoadImage(32, doc);
    // A picture or a supersampling image that memory cannot hold fails the frame (the render
    // manager catches it): the frame without the picture, or at a coarser sampling, is no frame of
    // this document. Before the matrix is pushed, which nothing would pop.
    if (options && fLoadShortOfMemory)
        throw std::bad_alloc();
    NameUnreadableSource(options);
    const RV_image* target = image;
    int k = 1;
    RV_BaseImage* scratch = options ? options->fScratchImage : nullptr;
    if (options && options->fAntialias && image->depth == 32 && scratch) {
        k = options->fExtraSmooth ? 4 : 2;
        if (scratch->Initialize(image->width * k, image->height * k, 32) != 0)
            throw std::bad_alloc();
        RV_ImageOps::Clear(scratch->Image(), rgb_color{0, 0, 0, 0});
        target = scratch->Image();
    }
    RV_Matrix parentFromLayer;
    PushOwnMatrix(g, doc, &parentFromLayer);

    const int margin =
        (image->width == g->Width() && image->height == g->Height()) || !options ? 0 : options->fMargin;
    if (!ShowMovieFrame(doc)) {
        g->Pop();
        return;
    }

    const RV_image* texture = fImage.IsValid() ? fImage.Image() : QuroResourceImage("missing_img");
    if (texture && texture->pixels) {
        TexturedPolygons polys(g, target, texture, fSamplingMode == 1 ? kPolyBilinear : kPolyNearest, margin,
                               k);
        M_Skeleton* skeleton = WarpingSkeleton(doc);
        if (skeleton || SeenInPerspective(doc, g)) {
            TextureGrid grid;
            grid.Build(kRenderGridCells, fShapeWidth, fShapeHeight, skeleton, parentFromLayer);
            grid.ForEachTriangle([&](int a, int b, int c) {
                const RV_Vector2 pos[3] = {grid.layerPos[size_t(a)], grid.layerPos[size_t(b)],
                                           grid.layerPos[size_t(c)]};
                const RV_Vector2 uv[3] = {grid.uv[size_t(a)], grid.uv[size_t(b)], grid.uv[size_t(c)]};
                polys.Draw(pos, uv, 3);
            });
        } else {
            RV_Vector2 pos[4], uv[4];
            QuadCorners(fShapeWidth, fShapeHeight, pos, uv);
            polys.Draw(pos, uv, 4);
        }
    }
    g->Pop();

    if (k > 1) {
        ReduceInPlace(target, k, k == 2 ? 2 : 4);
        RV_image reduced = *target;
        reduced.width = target->width / k;
        reduced.height = target->height / k;
        RV_ImageOps::PrepForBlackAlpha(&reduced);
        if (image2 && image2->pixels && image2->depth == 32 && image2->width >= reduced.width &&
            image2->height >= reduced.height) {
            RV_image sharpened = *image2;
            sharpened.width = reduced.width;
            sharpened.height = reduced.height;
            RV_ImageOps::FilterImage(&reduced, &sharpened, &SharpenKernel(), true, true);
            RV_ImageOps::BlitAlpha(&sharpened, image, 0, 0, true);
        } else {
            RV_ImageOps::BlitAlpha(&reduced, image, 0, 0, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

int ImageLayer::EditingDrawMode(XGraphics* g)
{
    const int flag = QUALITY_MASKING;
    if (!(QuroGlobals::QualityFlags & flag) || !(fQualityFlags & flag))
        return 1;
    int masking = fMaskingMode;
    if (fParent && fParent->IsGroupType() && static_cast<GroupLayer*>(fParent)->GetGroupMask() == 0)
        masking = fParent->MaskingMode();
    switch (masking) {
        case MM_MASKED:
            return 4;
        case MM_NOTMASKED:
            return 1;
        case MM_ADD_MASK:
            return 12;
        case MM_SUB_MASK:
            return 20;
        case MM_ADD_MASK_INVIS:
            return 8;
        case MM_SUB_MASK_INVIS:
            return 16;
        case MM_CLEAR_ADD_MASK:
            g->ClearMask();
            return 12;
        case MM_CLEAR_ADD_MASK_INVIS:
            g->ClearMask();
            return 8;
        default:
            return 4;
    }
}

void ImageLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode,
                        QuroLayer* active, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g)
        return;
    SetCurFrameFromDoc(doc);
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if ((options && options->fSwfMovie && !OptimizedForSWF()) ||
        (type == kDrawOnionSkinSelected && active != this))
        return;
    RunLayerScript();
    LoadImage(g->PixelBits(), doc);
    // In a render (a movie without the picture is no movie of this document), as in RenderMe.
    if (options && fLoadShortOfMemory)
        throw std::bad_alloc();
    NameUnreadableSource(options);
    RV_Matrix parentFromLayer;
    PushOwnMatrix(g, doc, &parentFromLayer);
    if (type == kDrawSwf) {
        ExportFlash(doc, g);
        g->Pop();
        return;
    }
    const int global = QuroGlobals::QualityFlags;
    const bool smoothImages = (global & QUALITY_SMOOTH_IMAGES) && (fQualityFlags & QUALITY_SMOOTH_IMAGES);
    const bool images = ((global & QUALITY_IMAGES) && (fQualityFlags & QUALITY_IMAGES)) || smoothImages;
    if (type != kDrawOverlay && type != kDrawOnionSkin && type != kDrawOnionSkinSelected) {
        g->SetDrawMode(EditingDrawMode(g));
        if (fImage.IsValid() && images) {
            if (!ShowMovieFrame(doc)) {
                g->SetDrawMode(1);
                g->Pop();
                return;
            }
            g->SetTexture(fImage.Image());
            RV_poly poly;
            poly.mode = smoothImages && (!status || status->fStatus == 0) ? XGraphics::kPolyTextureBlend
                                                                          : XGraphics::kPolyTextureMasked;
            auto draw = [&](const RV_Vector2* pos, const RV_Vector2* uv, int count) {
                poly.count = count;
                for (int i = 0; i < count; i++) {
                    float* v = poly.vertex[i];
                    v[RV_poly::kX] = pos[i].x;
                    v[RV_poly::kY] = pos[i].y;
                    v[RV_poly::kU] = uv[i].x;
                    v[RV_poly::kV] = uv[i].y;
                }
                g->DrawPoly(&poly, false);
            };
            M_Skeleton* skeleton = WarpingSkeleton(doc);
            if (skeleton || SeenInPerspective(doc, g)) {
                TextureGrid grid;
                grid.Build(kDrawGridCells, fShapeWidth, fShapeHeight, skeleton, parentFromLayer);
                grid.ForEachTriangle([&](int a, int b, int c) {
                    const RV_Vector2 pos[3] = {grid.layerPos[size_t(a)], grid.layerPos[size_t(b)],
                                               grid.layerPos[size_t(c)]};
                    const RV_Vector2 uv[3] = {grid.uv[size_t(a)], grid.uv[size_t(b)], grid.uv[size_t(c)]};
                    draw(pos, uv, 3);
                });
            } else {
                RV_Vector2 pos[4], uv[4];
                QuadCorners(fShapeWidth, fShapeHeight, pos, uv);
                draw(pos, uv, 4);
            }
            g->SetTexture(nullptr);
        }
        g->SetDrawMode(1);
        g->Pop();
        return;
    }
    const bool smoothing = g->Smoothing();
    if (ConstructionCurvesOn()) {
        g->SetSmoothing((fQualityFlags & QUALITY_ANTIALIASING) && (global & QUALITY_ANTIALIASING));
        g->SetColor(QuroGlobals::ElemCol);
        RV_Vector2 pos[4], uv[4];
        QuadCorners(fShapeWidth, fShapeHeight, pos, uv);
        for (int i = 0; i < 4; i++)
            g->DrawLine(pos[i].x, pos[i].y, pos[(i + 1) % 4].x, pos[(i + 1) % 4].y);
        if (type == kDrawOverlay) {
            const float tolerance = g->BezierTolerance();
            g->SetBezierTolerance(2.0f);
            DrawOriginCross(g);
            DrawTrackingPoints(g);
            g->SetBezierTolerance(tolerance);
        }
    }
    g->SetSmoothing(smoothing);
    g->Pop();
}

// A marker per point alive at the current frame: the compare block's circle (white, alpha 64) and
// the search area's (black, alpha 64), a cross as wide as the search area and both outlines.
void ImageLayer::DrawTrackingPoints(XGraphics* g)
{
    const bool smoothing = g->Smoothing();
    const int pen = g->PenWidth();
    g->SetSmoothing(true);
    for (const auto& point : fTrackingPoints) {
        if (point->StartFrame() > fCurFrame || fCurFrame > point->fLastFrame)
            continue;
        const RV_Vector2 pixel = point->fAnimPos.value;
        RV_Vector2 c, onCompare, onSearch;
        ImageToLayer(pixel, c);
        ImageToLayer(pixel + RV_Vector2(float(point->CompareRadius()), 0.0f), onCompare);
        ImageToLayer(pixel + RV_Vector2(float(point->SearchRadius()), 0.0f), onSearch);
        const float rc = (onCompare - c).Mag();
        const float rs = (onSearch - c).Mag();
        const rgb_color colour = point->fSelected ? QuroGlobals::SelCol : rgb_color{0, 0, 0, 255};
        g->SetColor(255, 255, 255, 64);
        g->FillCircle(c, rc);
        g->SetColor(0, 0, 0, 64);
        g->FillCircle(c, rs);
        g->SetColor(colour);
        g->DrawLine(c.x - rs, c.y, c.x + rs, c.y);
        g->DrawLine(c.x, c.y - rs, c.x, c.y + rs);
        g->SetColor(255, 255, 255, 255);
        g->SetPenWidth(2);
        g->FrameCircle(c, rc);
        g->FrameCircle(c, rs);
        g->SetColor(colour);
        g->SetPenWidth(1);
        g->FrameCircle(c, rc);
        g->FrameCircle(c, rs);
    }
    g->SetPenWidth(pen);
    g->SetSmoothing(smoothing);
}
