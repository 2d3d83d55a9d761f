// XGraphics: life cycle, texture binding, the 3D rasteriser, depth picking and the editing-view aids.
// The span filler is in xgraphics_spans.cpp, profile strokes in xgraphics_strokes.cpp, brush dabs
// in xgraphics_brush.cpp.
#include "lib_quro/xgraphics.h"

#include "rv_base/rv_raster3d.h"

#include <algorithm>
#include <cmath>
#include <new>

static_assert(sizeof(uint8_t*) == sizeof(void*), "texture rows are plain byte pointers");

// Picking starts switched off: the point (-1, -1) makes PickZ return at once, and the window is
// empty because its right edge lies left of its left edge.
XGraphics::XGraphics()
    : fColorBrush(false),
      fTexture(),
      fHalfWidth(0.0f),
      fHalfHeight(0.0f),
      fZBufferWidth(0),
      fZBufferHeight(0),
      fZPickPoint(-1, -1),
      fZPickWindow{0, -1, 0, -1},
      fZPickRef(RV_Raster3D::kClearDepth),
      fSwfMovie(nullptr),
      fSwfDepth(0)
{}

// Defined here rather than in the header because unique_ptr needs the complete RV_Raster3D to
// delete it, and the header only declares that class.
XGraphics::~XGraphics() = default;

int XGraphics::AttachToImage(const RV_image* image)
{
    const int result = RV_Graphics::AttachToImage(image);
    // Zero means success; after a failure the half sizes keep their earlier values.
    if (result == 0) {
        fHalfWidth = static_cast<float>(fTarget.width) * 0.5f;
        fHalfHeight = static_cast<float>(fTarget.height) * 0.5f;
    }
    return result;
}

void XGraphics::BeginDraw()
{
    RV_Graphics::BeginDraw();
    // A rasteriser is not created here, so drawings without 3D need no depth buffer. Binding comes
    // before clearing, so that the buffer cleared is the one for the current target.
    if (f3DRaster) {
        Bind3DRaster();
        f3DRaster->ClearZ();
    }
}

void XGraphics::Bind3DRaster()
{
    f3DRaster->SetDest(&fTarget, true, nullptr);
    // PickZ checks its window against this recorded size, because a target attached later can be
    // larger than the depth buffer.
    fZBufferWidth = fTarget.width;
    fZBufferHeight = fTarget.height;
}

RV_Raster3D* XGraphics::Raster3D()
{
    if (!f3DRaster) {
        f3DRaster.reset(new (std::nothrow) RV_Raster3D());
        if (!f3DRaster)
            return nullptr;
        Bind3DRaster();
        f3DRaster->ClearZ();
        return f3DRaster.get();
    }
    Bind3DRaster();
    return f3DRaster.get();
}

RV_Matrix XGraphics::Current3DTransform(bool withView)
{
    const float w = static_cast<float>(fTarget.width);
    const float h = static_cast<float>(fTarget.height);
    RV_Matrix pixelFromView;
    pixelFromView.Translate(w * 0.5f, h * 0.5f, 0.0f);
    // Both axes scale by half the height, so view units stay square, and y flips because pixels
    // count downwards. On a 640 x 480 target the view point (1, 1) lands on pixel (560, 0).
    pixelFromView.Scale(h * 0.5f, -h * 0.5f, 1.0f);
    if (withView) {
        pixelFromView.Scale(fViewZoom, fViewZoom, 1.0f);
        pixelFromView.Translate(fViewOffset.x, fViewOffset.y, 0.0f);
    }
    RV_Matrix viewFromWorld = pixelFromView;
    viewFromWorld.Invert();
    viewFromWorld.Multiply(fMatrixStack[fMatrixDepth]);
    return viewFromWorld;
}

// ---- Texture ------------------------------------------------------------------------------------------

void XGraphics::SetTexture(const RV_image* image)
{
    if (!image) {
        fTexture.pixels = nullptr;
        fTextureRows.reset();
        return;
    }
    // Must be worked out before fTexture is overwritten, since it compares the old height with the
    // new one.
    const bool keepRows = fTexture.pixels && fTextureRows && fTexture.height == image->height;
    fTexture = *image;
    if (!keepRows)
        fTextureRows.reset();
    if (!fTexture.pixels || fTexture.height <= 0 || fTexture.width <= 0) {
        fTexture.pixels = nullptr;
        fTextureRows.reset();
        return;
    }
    if (!fTextureRows) {
        fTextureRows.reset(new (std::nothrow) uint8_t*[static_cast<size_t>(fTexture.height)]);
        if (!fTextureRows) {
            fTexture.pixels = nullptr;
            return;
        }
    }
    // The pointers are refilled even when the table is reused, since the new image may have other
    // pixels or another row length. The cast widens the product, so that large images do not
    // overflow 32 bits.
    for (int32_t i = 0; i < fTexture.height; ++i)
        fTextureRows[i] = fTexture.pixels + static_cast<ptrdiff_t>(i) * fTexture.rowBytes;
}

// ---- Depth picking ---------------------------------------------------------------------------------------

void XGraphics::BeginZPicking(RV_Point p, int radius)
{
    fZPickPoint = p;
    if (p.x < 0 || p.y < 0 || p.x >= fTarget.width || p.y >= fTarget.height) {
        fZPickPoint.Set(-1, -1);
        return;
    }
    // Clamped to the target, edges inclusive: radius 3 around (1, 10) on a 100 x 100 target gives
    // columns 0 to 4 and rows 7 to 13.
    fZPickWindow[0] = std::max(p.x - radius, 0);
    fZPickWindow[1] = std::min(p.x + radius, fTarget.width - 1);
    fZPickWindow[2] = std::max(p.y - radius, 0);
    fZPickWindow[3] = std::min(p.y + radius, fTarget.height - 1);
    fZPickRef = static_cast<int32_t>(0x80080000u);
    // One cell, the window's top left, supplies the reference for the whole window. PickZ compares
    // every cell with it, so the window should hold a single depth when picking begins, as it does
    // after a clear.
    if (f3DRaster && fZPickWindow[1] < fZBufferWidth) {
        const int32_t* row = f3DRaster->GetZRow(fZPickWindow[2]);
        if (row)
            fZPickRef = row[fZPickWindow[0]];
    }
}

// The first cell that differs from the reference counts as a hit, and its depth becomes the new
// reference. Drawing that leaves the reference depth in every cell goes unnoticed.
bool XGraphics::PickZ()
{
    if (fZPickPoint.x < 0 || !f3DRaster)
        return false;
    const int32_t left = fZPickWindow[0];
    const int32_t right = fZPickWindow[1];
    // A target attached since the rasteriser was last bound may be larger than its depth buffer.
    if (right < left || right >= fZBufferWidth || fZPickWindow[3] >= fZBufferHeight)
        return false;
    for (int32_t y = fZPickWindow[2]; y <= fZPickWindow[3]; ++y) {
        const int32_t* row = f3DRaster->GetZRow(y);
        if (!row)
            return false;  // buffer smaller than the window: nothing drawn
        for (int32_t x = left; x <= right; ++x) {
            if (row[x] == fZPickRef)
                continue;
            fZPickRef = row[x];
            // This overwrites the real depths in the window, so later drawing there is tested
            // against one flat depth. Without it the same change would be reported again on the
            // next call.
            for (int32_t fy = fZPickWindow[2]; fy <= fZPickWindow[3]; ++fy) {
                int32_t* fill = f3DRaster->GetZRow(fy);
                if (fill)
                    std::fill(fill + left, fill + right + 1, fZPickRef);
            }
            return true;
        }
    }
    return false;
}

// ---- Editing-view aids ------------------------------------------------------------------------------

void XGraphics::DrawGrid(float spacing)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // spacings.
    if (!(spacing > 0.0f) || !std::isfinite(spacing))
        return;
    // Lines at multiples of the spacing over -25 .. 25 world units, counted by index so that a
    // spacing below the float resolution of the coordinates still ends.
    const float firstIndex = std::floor(-25.0f / spacing);
    // The end index is exclusive, hence the + 1: a spacing of 5 gives indices -5 up to but not
    // including 6, which is 11 lines from -25 to 25.
    const float endIndex = std::trunc(25.0f / spacing) + 1.0f;
    const int64_t count = static_cast<int64_t>(endIndex - firstIndex);
    for (int64_t i = 0; i < count; ++i) {
        const float x = (firstIndex + static_cast<float>(i)) * spacing;
        DrawLine(x, -25.0f, x, 25.0f);
    }
    for (int64_t i = 0; i < count; ++i) {
        const float y = (firstIndex + static_cast<float>(i)) * spacing;
        DrawLine(-25.0f, y, 25.0f, y);
    }
}

// Two arms, each 0.2 units long, cross at the point; the short strokes form arrowheads at the
// positive x and y ends.
void XGraphics::DrawAxis(float x, float y)
{
    DrawLine(x - 0.1f, y, x + 0.1f, y);
    DrawLine(x + 0.1f, y, x + 0.08f, y + 0.02f);
    DrawLine(x + 0.1f, y, x + 0.08f, y - 0.02f);
    DrawLine(x, y - 0.1f, x, y + 0.1f);
    DrawLine(x, y + 0.1f, x + 0.02f, y + 0.08f);
    DrawLine(x, y + 0.1f, x - 0.02f, y + 0.08f);
}

// The points are overwritten, so a second call on the same array would apply the transform twice.
void XGraphics::TransformBezier(RV_Vector2* p)
{
    const RV_Matrix& m = fMatrixStack[fMatrixDepth];
    for (int i = 0; i < 4; ++i)
        m.Transform(p[i]);
}
