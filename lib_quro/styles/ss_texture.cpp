/*
 * Paints an image file over a shape, tiled or stretched, and stores its path and fill mode with
 * the document. Both drawing routes call NeedTexture first, which loads the image on first use and
 * keeps it in fImage until Load or ResetCache frees it. Process2 hands over to Process, a flat
 * blit, when there is no layer; otherwise it draws a grid of textured triangles that follows the
 * layer's matrix and bones.
 */
#include "lib_quro/styles/ss_texture.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/styles/ss_grid.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_raster.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_layoutview.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSsTextureSource = "lib_quro/styles/ss_texture";
constexpr uint8_t kTextureBlend = 14;  // bilinear texels blended by their alpha
constexpr float kCell = 0.025f;        // 40 x 40 grid cells over the box

}  // namespace

bool SS_Texture::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    RV_String path;
    if (!stream->ReadPath(&path) || !stream->ReadInt(&fFillMode))
        return QuroReadError(stream, kSsTextureSource, __LINE__);
    fPath = RV_Path(path);
    // NeedTexture skips loading while fImage is valid, so without this the old picture would stay
    // on show under the new path.
    fImage.Free();
    return true;
}

void SS_Texture::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WritePath(fPath);
    // The spaces separate the values for Load, which reads them in this order; the last one parts
    // them from whatever is written next.
    stream->WriteString(" ");
    stream->WriteInt(fFillMode);
    stream->WriteString(" ");
}

bool SS_Texture::NeedTexture()
{
    if (fPath.IsEmpty())
        return false;
    if (!fImage.IsValid()) {
        RV_Path native(fPath);
        native.GoNative();
        RV_ImageCache::Instance()->LoadImage(native, &fImage, 0, true);
    }
    return fImage.IsValid() && fImage.PixelBits() == 32;
}

void SS_Texture::Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc*, float)
{
    if (!ss::Usable(image) || !NeedTexture())
        return;
    if (fFillMode == 1) {
        // Stretching scales into scratch and then blends that onto the image; tiling writes
        // straight to the image and needs no scratch.
        if (!ss::Usable(scratch))
            return;
        RV_ImageOps::StretchBlit(fImage, scratch, bounds.left, bounds.top, bounds.Width(), bounds.Height(),
                                 true);
        RV_ImageOps::BlitAlpha(scratch, image, 0, 0, false);
    } else {
        RV_ImageOps::TileImageAlpha(fImage, image, 0, 0);
    }
}

// With a layer the texture is drawn through a grid over the shape's box, 1.05 times its size, in the
// layer's space: each grid point goes through the layer matrix (and the skeleton, when bones bend
// the layer) to a pixel; cells are textured triangles into the cleared scratch, which is then
// blended over g's image keeping its alpha.
void SS_Texture::Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box,
                          const RV_image* scratch, QuroDoc* doc, MeshLayer* layer, float scale, M_Shape*,
                          bool)
{
    if (!layer) {
        RV_image work;
        if (scratch) {
            // The copy takes the image's size, so the later blend covers the image's area while
            // the caller's own descriptor stays as it is.
            work = *scratch;
            if (image) {
                work.width = image->width;
                work.height = image->height;
            }
        }
        Process(image, bounds, scratch ? &work : nullptr, doc, scale);
        return;
    }
    // These tests and the box test below come before Push: after it nothing returns early, so Pop
    // is sure to run.
    if (!g || !doc || !ss::Usable(scratch) || !ss::Usable(g->Image()) || !NeedTexture())
        return;
    const RV_Vector2 c((box.fMin.x + box.fMax.x) / 2.0f, (box.fMin.y + box.fMax.y) / 2.0f);
    const float bw = 1.05f * (box.fMax.x - box.fMin.x), bh = 1.05f * (box.fMax.y - box.fMin.y);
    if (!(bw > 0.0f) || !(bh > 0.0f))
        return;

    g->Push();
    RV_Matrix layerToView;
    layer->GetLayerTransform(doc->CurFrame(), &layerToView, doc);
    g->ApplyMatrix(layerToView);
    const RV_image T = *g->Image();

    // Texture coordinates are u * su + ou and v * sv + ov. Stretching keeps 1 and 0, so the grid
    // shows the image once.
    float su = 1.0f, sv = 1.0f, ou = 0.0f, ov = 0.0f;
    if (fFillMode != 1) {
        // One texel covers 2 / (document height x scale) view units; the tiling is anchored to the
        // document, not to the shape.
        const float G = static_cast<float>(doc->Height()) * scale;
        // This is the number of images across the grid: with bw 1, document height 720, scale 1
        // and an image 180 wide, su is 720 / 360 = 2.
        su = bw * G / (2.0f * static_cast<float>(fImage.Width()));
        sv = bh * G / (2.0f * static_cast<float>(fImage.Height()));
        // Gives the offset that puts an image's centre on the layer's origin; t is the origin's
        // place in the grid, counted in images. For a box centred on the origin with su 2, t is 1
        // and the offset 1.5, so u = 0.5 maps to 2.5, the middle of an image.
        auto anchor = [](float t) {
            float o = (static_cast<float>(static_cast<int>(t)) + (t >= 0.0f ? 1.0f : 0.0f)) - t;
            while (o < 0.0f)
                o += 1.0f;
            return o + 0.5f;
        };
        ou = anchor(((bw / 2.0f - c.x) / bw) * su);
        ov = anchor(((bh / 2.0f + c.y) / bh) * sv);
    }

    RV_image work = *scratch;
    RV_ImageOps::Clear(&work, rgb_color{0, 0, 0, 0});
    RV_Raster raster;
    raster.SetDest(&work, nullptr);
    raster.SetTexture(fImage);
    raster.AllowRepeatingTextures(fFillMode != 1);

    M_Skeleton* skeleton = nullptr;
    QuroLayer* parent = layer->Parent();
    // On frame 0 the bones are left out unless SS_BoneToolCurrent returns true.
    if (parent && parent->IsBoneType() && !(doc->CurFrame() == 0 && !SS_BoneToolCurrent(doc)))
        skeleton = static_cast<BoneLayer*>(parent)->Skeleton();
    // The bones move points in view space, while g, with the layer matrix applied, expects layer
    // space, so bent points must be taken back.
    RV_Matrix viewToLayer;
    viewToLayer.Set(layerToView);
    viewToLayer.Invert();

    const float halfW = static_cast<float>(T.width) / 2.0f, halfH = static_cast<float>(T.height) / 2.0f;
    // One grid point to a rasteriser vertex; false when it cannot be shown (behind the viewer).
    auto mapCorner = [&](float u, float v, float* vertex) {
        RV_Vector2 p(c.x - bw / 2.0f + bw * u, c.y + bh / 2.0f - bh * v);
        if (skeleton) {
            RV_Vector3 q(p.x, p.y, 0.0f);
            layerToView.Transform(q);
            RV_Vector2 moved(q.x, q.y);
            skeleton->FlexiTransform(moved);
            RV_Vector3 back(moved.x, moved.y, q.z);
            viewToLayer.Transform(back);
            p = RV_Vector2(back.x, back.y);
        }
        RV_Point pixel;
        if (!g->WorldToScreen(p, &pixel, 0.0f, 0.0f, 1.0f))
            return false;
        std::memset(vertex, 0, sizeof(float) * RV_poly::kSlots);
        // Both axes are divided by half the height, so y runs from 1 at the top to -1 and x widens
        // with the aspect: in a 640 x 480 image, pixel x 640 becomes 320 / 240 = 1.33.
        vertex[RV_poly::kX] = (static_cast<float>(pixel.x) - halfW) / halfH;
        vertex[RV_poly::kY] = (halfH - static_cast<float>(pixel.y)) / halfH;
        vertex[RV_poly::kU] = u * su + ou;
        vertex[RV_poly::kV] = v * sv + ov;
        vertex[RV_poly::kW] = 1.0f;
        vertex[RV_poly::kShade] = 1.0f;
        return true;
    };
    float corner[4][RV_poly::kSlots];
    RV_poly poly;
    poly.mode = kTextureBlend;
    poly.count = 3;
    // The limit sits just below 1 because repeated float additions may end slightly short of it,
    // which would add a 41st row.
    for (float v = 0.0f; v < 0.9999f; v += kCell) {
        for (float u = 0.0f; u < 0.9999f; u += kCell) {
            // Corners 0 and 1 span the diagonal shared by triangles 0-1-2 and 0-1-3. A failure
            // among the first three drops the whole cell; if corner 3 alone fails, the first
            // triangle still stands.
            if (!mapCorner(u, v, corner[0]) || !mapCorner(u + kCell, v + kCell, corner[1]) ||
                !mapCorner(u + kCell, v, corner[2]))
                continue;
            std::memcpy(poly.vertex, corner, sizeof(float) * RV_poly::kSlots * 3);
            raster.DrawPoly_f(&poly);
            if (!mapCorner(u, v + kCell, corner[3]))
                continue;
            std::memcpy(poly.vertex[2], corner[3], sizeof(float) * RV_poly::kSlots);
            raster.DrawPoly_f(&poly);
        }
    }
    g->Pop();
    RV_ImageOps::BlitAlpha(&work, &T, 0, 0, false);
}

void SS_Texture::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_TextureDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

namespace {

const TextureFileDlog::Keys kTextureDlogKeys = {
    "/Dialogs/Styles/Texture/Title=Texture", "/Dialogs/Styles/Texture/SelectImage=Select Texture...",
    "/Dialogs/Styles/Texture/FillMode=Fill mode:", "/Dialogs/Styles/Texture/Tile=Tile",
    "/Dialogs/Styles/Texture/Stretch=Stretch"};

}  // namespace

SS_TextureDlog::SS_TextureDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                               float lineWidth, SS_Texture* docStyle)
    : TextureStyleDlog(kTextureDlogKeys, owner, doc, shapeColor, backColor, lineWidth, docStyle)
{}
