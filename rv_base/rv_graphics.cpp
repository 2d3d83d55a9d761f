// Drawing surface: construction and target, state, view and transform stack, coordinate mapping,
// pixels and the bounding box.
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_palette.h"
#include "rv_base/rv_raster.h"
#include "rv_base/rv_result.h"

#include <cmath>

// ---- Construction and target ---------------------------------------------------------------------

RV_Graphics::RV_Graphics()
    : fTarget(),
      fClipImage(),
      fColor(RV_ColorOps::Black),
      fColor15(0),
      fColor16(0),
      fColor32(0),
      fPenWidth(1),
      fFont(nullptr),
      fClipRect(0, 0, -1, -1),
      fSmoothing(false),
      fDrawMode(1),
      fBezierTolerance(5.0f),
      fBezierMaxSubdivision(128),
      fNoiseOn(false),
      fNoiseAmplitude(8),
      fNoiseWavelength(32),
      fNoisePhase(0),
      fAxisAligned(true),
      fViewMode(RV_viewMode::kPixels),
      fViewOffset(0.0f, 0.0f),
      fViewZoom(1.0f),
      fViewRotation(0.0f),
      fMatrixDepth(0),
      fPickPoint(-1, -1),
      fPickWindow{0, 0, 0, 0},
      fRefPixel8(0),
      fRefPixel16(0),
      fRefPixel32(0),
      fUseBBox(false),
      fBBox{0.0f, 0.0f, 0.0f, 0.0f},
      fIntPen(0, 0),
      fFloatPen(0.0f, 0.0f),
      fShapeTop(0),
      fShapeBottom(-1),
      fRowCount(0),
      fDirtyTop(0),
      fDirtyBottom(-1),
      fRowsSorted(true),
      fNearPlane(false),
      fGapCount(0),
      fMaskDepth(0),
      fMaskBit(0),
      fMaskBitComplement(0xFF),
      fMaskLevels(0),
      fExternalRaster(false),
      fGapFilling(false),
      fExternalNonZero(false),
      fMarkEdges(false),
      fQueueing(false),
      fQueueCount(0),
      fQueueCapacity(0),
      fLastExternal(-1234.0f, -1234.0f)
{
    init_tables();
    // fTarget has no pixels yet, so ResetState skips ClearClipRect and the clip keeps its empty
    // (0, 0, -1, -1): Drawable() stays false until a target is attached.
    ResetState();
}

RV_Graphics::RV_Graphics(const RV_image* image) : RV_Graphics()
{
    // Inside a constructor the virtual call runs this class's version, not a subclass's override.
    // The result is dropped, so a caller learns of a failed attach from a null Image()->pixels.
    AttachToImage(image);
}

// Rows, mask, rasterisers, queue and flood mask are owned by value or unique_ptr.
RV_Graphics::~RV_Graphics() = default;

int RV_Graphics::AttachToImage(const RV_image* image)
{
    // The mask has one byte per pixel of the old target, so it goes before fTarget changes. The
    // loop ends because PopMask lowers fMaskDepth; it runs here with the buffer already released.
    fMask.reset();
    while (fMaskDepth > 0)
        PopMask();
    if (!image || !image->pixels) {
        // Only the pixel pointers are cleared. Width, height and depth keep their former values,
        // so test the pixels pointer, not the size, to learn whether a target is attached.
        fTarget.pixels = nullptr;
        fClipImage.pixels = nullptr;
        fClipRect.Set(0, 0, -1, -1);  // nothing can be drawn until a target is attached
        if (fExternal)
            BindExternalRaster(false);
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    }
    fTarget = *image;
    // Must follow the copy above, because the new clip is computed from fTarget's width and
    // height.
    ClearClipRect();
    // Never left drawing into the pixels of the previous target.
    if (fRaster)
        fRaster->SetDest(&fTarget, nullptr);
    // Tests the object, not fExternalRaster, because the flag can be off for a moment while the
    // rasteriser still exists.
    if (fExternal)
        BindExternalRaster(true);
    return RV_OK;
}

int RV_Graphics::FillImage(RV_image* out) const
{
    *out = fTarget;
    // The descriptor is written even on failure, so on an error *out holds null pixels with
    // whatever size fTarget has.
    return fTarget.pixels ? RV_OK : RVi_Error(RV_ERR_NO_PIXELS);
}

int RV_Graphics::FillImage(RV_image* out, RV_Rect r) const
{
    *out = fTarget;
    const RV_Rect whole(0, 0, fTarget.width - 1, fTarget.height - 1);
    // Clip narrows r to the part inside the target. On a 100 x 80 target, (90, 70, 120, 90)
    // becomes (90, 70, 99, 79), which gives a 10 x 10 sub-image.
    if (!whole.Clip(r))
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    if (!fTarget.pixels)
        return RVi_Error(RV_ERR_NO_PIXELS);
    // Only the origin and size change. rowBytes stays that of the whole target, so stepping one
    // row in the sub-image still lands on the next target row.
    out->pixels = PixelPtr(r.left, r.top);
    out->width = r.Width();
    out->height = r.Height();
    return RV_OK;
}

// ---- State ------------------------------------------------------------------------------------------

void RV_Graphics::SetColor(const rgb_color& c)
{
    fColor = c;
    // Each channel is shifted to its field and its low bits are masked off, not rounded. Colour
    // (200, 100, 50) gives 0x6400 + 0x180 + 6 = 0x6586 here and 0xC800 + 0x320 + 6 = 0xCB26 in
    // 5-6-5.
    fColor15 = static_cast<uint16_t>(((c.r << 7) & 0x7C00) + ((c.g << 2) & 0x3E0) + (c.b >> 3));
    fColor16 = static_cast<uint16_t>(((c.r << 8) & 0xF800) + ((c.g << 3) & 0x7E0) + (c.b >> 3));
    fColor32 = RV_ColorOps::PackColor32(c);
}

void RV_Graphics::SetColor(int r, int g, int b, int a)
{
    // The casts wrap instead of clamping: 256 becomes 0 and -1 becomes 255. Callers keep the
    // channels within 0 .. 255.
    SetColor(RV_ColorOps::RgbColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                   static_cast<unsigned char>(b), static_cast<unsigned char>(a)));
}

void RV_Graphics::EnableBezierNoise(int amplitude, int wavelength, int phase)
{
    fNoiseOn = true;
    fNoiseAmplitude = amplitude;
    // The turbulence is sampled at 1 / wavelength, so 0 or a negative value is raised to 1.
    // Amplitude and phase are stored as given.
    fNoiseWavelength = wavelength < 1 ? 1 : wavelength;
    fNoisePhase = phase;
}

void RV_Graphics::ClearBBox()
{
    // An inverted box, minimum above maximum, stands for "nothing drawn yet". The first point then
    // replaces all four sides: (10, 20) with margin 1 gives 9, 19, 11, 21.
    fBBox[0] = 1000000.0f;
    fBBox[1] = 1000000.0f;
    fBBox[2] = -1000000.0f;
    fBBox[3] = -1000000.0f;
}

void RV_Graphics::GetBBox(float* minX, float* minY, float* maxX, float* maxY) const
{
    *minX = fBBox[0];
    *minY = fBBox[1];
    *maxX = fBBox[2];
    *maxY = fBBox[3];
}

void RV_Graphics::AddToBBox(float x, float y, float margin)
{
    // The four tests are independent, without else, because the first point after ClearBBox has to
    // set a minimum and a maximum on both axes. A NaN coordinate fails the comparisons and leaves
    // the box alone.
    if (x - margin < fBBox[0])
        fBBox[0] = x - margin;
    if (y - margin < fBBox[1])
        fBBox[1] = y - margin;
    if (x + margin > fBBox[2])
        fBBox[2] = x + margin;
    if (y + margin > fBBox[3])
        fBBox[3] = y + margin;
}

float RV_Graphics::BBoxMargin() const
{
    // Pen 4 with noise amplitude 8 gives 2 + 8 = 10 pixels; without noise it is 2.
    return static_cast<float>(fPenWidth) * 0.5f + (fNoiseOn ? static_cast<float>(fNoiseAmplitude) : 0.0f);
}

int RV_Graphics::ProjectBezier(const RV_Vector2* p, float margin, RVi_GfxHomo* h, RV_Vector2* q)
{
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    int behind = 0;
    for (int i = 0; i < 4; ++i) {
        h[i] = RVi_GfxProject(pixelFromWorld, p[i].x, p[i].y, 0.0f);
        behind += !(h[i].w >= 0.0f);
    }
    // q and the bounding box are untouched on this path; only h is filled. A caller must check the
    // result before reading q, and can cut the curve at the near plane from h.
    if (behind != 0)
        return behind;
    for (int i = 0; i < 4; ++i)
        q[i] = RVi_GfxDivide(h[i]);
    // A cubic lies inside the hull of its control points, so boxing the four points covers the
    // curve, though the box may be larger than the curve itself.
    if (fUseBBox)
        for (int i = 0; i < 4; ++i)
            AddToBBox(q[i].x, q[i].y, margin);
    return 0;
}

void RV_Graphics::SetClipRect(RV_Rect r)
{
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    RV_Vector2 a(static_cast<float>(r.left), static_cast<float>(r.top));
    RV_Vector2 b(static_cast<float>(r.right), static_cast<float>(r.bottom));
    pixelFromWorld.Transform(a);
    pixelFromWorld.Transform(b);
    const int maxX = fTarget.width - 1;
    const int maxY = fTarget.height - 1;
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    // Clamping both corners keeps fClipRect inside the target, which the writers that address
    // pixels through the clip depend on.
    RV_Rect c(clamp(RVi_GfxRound(a.x), maxX), clamp(RVi_GfxRound(a.y), maxY), clamp(RVi_GfxRound(b.x), maxX),
              clamp(RVi_GfxRound(b.y), maxY));
    // The corners can arrive swapped: in the centred view y runs up, so the rectangle's smaller y
    // maps to the larger pixel row.
    c.Normalize();
    if (!fTarget.pixels || maxX < 0 || maxY < 0)
        c.Set(0, 0, -1, -1);
    fClipRect = c;
    // The result is not needed: without pixels FillImage still copies the descriptor, so
    // fClipImage ends up with null pixels as well.
    FillImage(&fClipImage, fClipRect);
}

void RV_Graphics::ClearClipRect()
{
    // fClipRect and fClipImage describe the same area for different users, lines and shapes for
    // the one, blits and text for the other, so they must change together.
    fClipRect.Set(0, 0, fTarget.width - 1, fTarget.height - 1);
    fClipImage = fTarget;
}

void RV_Graphics::ResetState()
{
    SetColor(RV_ColorOps::Black);
    fPenWidth = 1;
    fFont = nullptr;
    // After a failed attach fTarget may still carry an old width and height. Without this test
    // ClearClipRect would replace the empty clip with one over pixels that are gone.
    if (fTarget.pixels)
        ClearClipRect();
    fSmoothing = false;
    fDrawMode = 1;
    fBezierTolerance = 5.0f;
    fBezierMaxSubdivision = 128;
    fNoiseOn = false;
    fNoiseAmplitude = 8;
    fNoiseWavelength = 32;
    fNoisePhase = 0;
    EnableExternalRaster(false);
}

uint32_t RV_Graphics::PixelValue() const
{
    switch (fTarget.depth) {
        case 32:
            return fColor32;
        case 16:
            return fColor16;
        case 15:
            return fColor15;
        case 8:  // looked up here: only palette targets build the system palette
            return RV_Palette::SystemPalette()->IndexFromColor(fColor.r, fColor.g, fColor.b);
        default:
            return 0;
    }
}

// ---- View and transform -----------------------------------------------------------------------------

void RV_Graphics::BeginDraw()
{
    fAxisAligned = true;
    fMatrixDepth = 0;
    RV_Matrix& pixelFromWorld = fMatrixStack[0];
    pixelFromWorld.Identity();
    // Both axes scale by half the height, so world units stay square. On a 200 x 100 target at
    // zoom 1 without offset or rotation, world (0, 0) lands on pixel (100, 50), (1, 0) on (150,
    // 50) and (0, 1) on (100, 0).
    if (fViewMode == RV_viewMode::kCentred) {
        const float w = static_cast<float>(fTarget.width);
        const float h = static_cast<float>(fTarget.height);
        pixelFromWorld.Translate(w * 0.5f, h * 0.5f, 0.0f);
        pixelFromWorld.Scale(0.5f * h, -0.5f * h, 1.0f);
    }
    // A negligible angle is skipped so that the view still counts as axis-aligned, which FillRect
    // and the stretched blits use to take their direct path.
    if (std::fabs(fViewRotation) > 1e-6f) {
        pixelFromWorld.Rotate(2, fViewRotation);
        fAxisAligned = false;
    }
    pixelFromWorld.Scale(fViewZoom, fViewZoom, 1.0f);
    pixelFromWorld.Translate(fViewOffset.x, fViewOffset.y, 0.0f);
    fMaskDepth = 0;
    if (fRaster)
        fRaster->SetDest(&fTarget, nullptr);
}

void RV_Graphics::EndDraw()
{
    // Matrix 0 is left as BeginDraw built it, so coordinate mapping between frames still uses the
    // last frame's base transform.
    fAxisAligned = true;
    fMatrixDepth = 0;
}

void RV_Graphics::Push()
{
    // An ignored Push is not remembered, while its Pop would still drop a level. Nesting therefore
    // has to stay within 31 pushes for the pairs to match.
    if (fMatrixDepth >= kMatrixStackSize - 1)
        return;
    fMatrixStack[fMatrixDepth + 1] = fMatrixStack[fMatrixDepth];
    ++fMatrixDepth;
}

void RV_Graphics::Pop()
{
    if (fMatrixDepth > 0)
        --fMatrixDepth;
}

void RV_Graphics::ApplyMatrix(const RV_Matrix& m)
{
    fMatrixStack[fMatrixDepth].Multiply(m);
    // Pop does not bring this flag back: it stays false until the next BeginDraw or EndDraw, even
    // when the matrix in force is unrotated again.
    fAxisAligned = false;
}

void RV_Graphics::Rotate(float angle)
{
    fMatrixStack[fMatrixDepth].Rotate(2, angle);
    fAxisAligned = false;
}

void RV_Graphics::Scale(float sx, float sy)
{
    // fAxisAligned is left alone, since scaling keeps rectangle sides parallel to the axes. A
    // negative factor mirrors, so transformed corners may swap.
    fMatrixStack[fMatrixDepth].Scale(sx, sy, 1.0f);
}

void RV_Graphics::Translate(float dx, float dy)
{
    fMatrixStack[fMatrixDepth].Translate(dx, dy, 0.0f);
}

// Two world points 0.02 apart on a diagonal around `at`, projected; their distance in units of a
// hundredth of the target height.
float RV_Graphics::CurrentScale(bool relativeToZoom, RV_Vector2 at) const
{
    // d is 0.01 / sqrt(2), so the points differ by 0.01414 on each axis. Centred view, height 400,
    // zoom 1: the linear part is 200 and -200, the step is 2.828 pixels on each axis, 4 long, and
    // 4 / (400 / 100) = 1. Zoom 2 gives 2, or 1 again relative to zoom.
    const float d = 0.00707107f;
    float a[4] = {at.x + d, at.y + d, 0.0f, 1.0f};
    float b[4] = {at.x - d, at.y - d, 0.0f, 1.0f};
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    // The matrix is stored by columns: m[2], m[6], m[10], m[14] make the depth and m[3], m[7],
    // m[11], m[15] make w.
    const float* m = pixelFromWorld.m;
    // No perspective across the plane: the step through the linear part alone, so that the scale
    // stays bit for bit the same when only the view moves (a pan keeps the widths).
    const bool flat = m[3] == 0.0f && m[7] == 0.0f && std::fabs(m[15]) >= 1e-6f;
    if (flat) {
        // Then of the two points only depth and w tell (whether one lies behind the viewer),
        // summed as TransformHomo sums them: each segment of every outline asks this twice a draw.
        for (float* p : {a, b}) {
            // The inputs are copied first because p[2] is overwritten before the w line, which
            // needs the original z.
            const float x = p[0], y = p[1], z = p[2];
            p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
            p[3] = m[3] * x + m[7] * y + m[11] * z + m[15];
        }
    } else {
        pixelFromWorld.TransformHomo(a);
        pixelFromWorld.TransformHomo(b);
    }
    // w - z below 0 is the same near-plane test as in RVi_GfxClipNear. The low cap keeps a point
    // behind the viewer from producing a huge stroke width.
    const float cap = (a[3] - a[2] < 0.0f || b[3] - b[2] < 0.0f) ? 10.0f : 1000000.0f;
    float dx, dy, dz;
    if (flat) {
        // a minus b is (2d, 2d) in the world, so the translation cancels and only the linear part
        // divided by the constant w remains.
        const float f = 2.0f * d / m[15];
        dx = (m[0] + m[4]) * f;
        dy = (m[1] + m[5]) * f;
        dz = (m[2] + m[6]) * f;
    } else {
        for (float* p : {a, b}) {
            // A w close to zero would blow the quotient up, so a fixed factor of 10 stands in for
            // 1 / w.
            const float f = std::fabs(p[3]) < 1e-6f ? 10.0f : 1.0f / p[3];
            p[0] *= f;
            p[1] *= f;
            p[2] *= f;
        }
        dx = a[0] - b[0];
        dy = a[1] - b[1];
        dz = a[2] - b[2];
    }
    float s = std::sqrt(dx * dx + dy * dy + dz * dz) / (static_cast<float>(fTarget.height) / 100.0f);
    if (s > cap)
        s = cap;
    // The cap was applied before this division, so a relative result can reach cap / fViewZoom.
    // The zoom must not be 0.
    if (relativeToZoom)
        s /= fViewZoom;
    return s;
}

// ---- Coordinate mapping -------------------------------------------------------------------------------

bool RV_Graphics::WorldToScreen(const RV_Vector2& world, RV_Point& pixel) const
{
    float p[4] = {world.x, world.y, 0.0f, 1.0f};
    fMatrixStack[fMatrixDepth].TransformHomo(p);
    // Written as a negated comparison so that a NaN w is refused too, along with zero, before the
    // divisions below.
    if (!(p[3] > 0.0f)) {
        pixel.Set(-10, -10);
        return false;
    }
    pixel.Set(RVi_GfxRound(p[0] / p[3]), RVi_GfxRound(p[1] / p[3]));
    return true;
}

bool RV_Graphics::WorldToScreen(const RV_Vector2& world, RV_Point* pixel, float dx, float dy,
                                float scale) const
{
    float p[4] = {world.x, world.y, 0.0f, 1.0f};
    fMatrixStack[fMatrixDepth].TransformHomo(p);
    if (!(p[3] > 0.0f)) {
        pixel->Set(-10, -10);
        return false;
    }
    // Rounding comes last. A projected x of 10.4 with dx 0.5 and scale 2 gives 21.8, hence 22;
    // rounding first would give 21.
    pixel->Set(RVi_GfxRound((p[0] / p[3] + dx) * scale), RVi_GfxRound((p[1] / p[3] + dy) * scale));
    return true;
}

bool RV_Graphics::WorldToScreen(const RV_Vector2& world, RV_Vector2& view) const
{
    float p[4] = {world.x, world.y, 0.0f, 1.0f};
    fMatrixStack[fMatrixDepth].TransformHomo(p);
    if (!(p[3] > 0.0f)) {
        view.Set(-2.0f, 1.1f);
        return false;
    }
    const float halfW = static_cast<float>(fTarget.width) * 0.5f;
    const float halfH = static_cast<float>(fTarget.height) * 0.5f;
    // Both axes divide by half the height. On a 200 x 100 target, pixel (100, 50) gives (0, 0) and
    // pixel (200, 0) gives (2, 1), whatever the view mode.
    view.Set((p[0] / p[3] - halfW) / halfH, (halfH - p[1] / p[3]) / halfH);
    return true;
}

void RV_Graphics::ScreenToWorld(const RV_Point& pixel, RV_Vector2& world) const
{
    // A copy is inverted, so the stack stays as it is. The inversion is repeated for every call,
    // and the current matrix must be invertible: a zoom or scale of 0 is not.
    RV_Matrix worldFromPixel = fMatrixStack[fMatrixDepth];
    worldFromPixel.Invert();
    world.Set(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
    worldFromPixel.Transform(world);
}

void RV_Graphics::ScreenToWorld(const RV_Point& pixel, RV_Vector3& world) const
{
    RV_Matrix worldFromPixel = fMatrixStack[fMatrixDepth];
    worldFromPixel.Invert();
    world = RV_Vector3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0.0f);
    worldFromPixel.Transform(world);
}

// ---- Pixels ---------------------------------------------------------------------------------------------

void RV_Graphics::Clear(const rgb_color& c)
{
    RV_ImageOps::Clear(&fTarget, c);
}

void RV_Graphics::Clear(int r, int g, int b, int a)
{
    Clear(RV_ColorOps::RgbColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                static_cast<unsigned char>(b), static_cast<unsigned char>(a)));
}

rgb_color RV_Graphics::PixelColor(int x, int y) const
{
    const uint8_t* p = PixelPtr(x, y);
    switch (fTarget.depth) {
        case 8: {
            rgb_color c = RV_ColorOps::UnpackColor32(RV_Palette::SystemPalette()->Palette()->entries[*p]);
            // The palette entry's own alpha is replaced, so that IsFullWhite's alpha test can
            // succeed on palette targets.
            c.a = 255;
            return c;
        }
        case 15: {
            const uint32_t v = *reinterpret_cast<const RVi_Pixel16*>(p);
            // Fields are shifted up with their low bits left 0, so a full channel reads 248, not
            // 255 (252 for green in 5-6-5).
            return rgb_color{static_cast<uint8_t>((v >> 7) & 0xF8), static_cast<uint8_t>((v >> 2) & 0xF8),
                             static_cast<uint8_t>((v & 0x1F) << 3), 255};
        }
        case 16: {
            const uint32_t v = *reinterpret_cast<const RVi_Pixel16*>(p);
            return rgb_color{static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xFC),
                             static_cast<uint8_t>((v & 0x1F) << 3), 255};
        }
        case 32:
            return rgb_color{p[1], p[2], p[3], p[0]};
        default:
            return rgb_color{0, 0, 0, 0};
    }
}

bool RV_Graphics::IsFullWhite(RV_Point p) const
{
    // PixelColor reads without a bounds check, so the point is tested here first.
    if (!fTarget.pixels || p.x < 0 || p.y < 0 || p.x >= fTarget.width || p.y >= fTarget.height)
        return false;
    rgb_color c = PixelColor(p.x, p.y);
    if (fTarget.depth == 15 || fTarget.depth == 16) {
        // Fills the bits the narrow formats lack: a full channel of 248 becomes 255, the next
        // level 240 only 247. In 5-6-5 the second-highest green, 248, passes as well.
        c.r |= 7;
        c.g |= 7;
        c.b |= 7;
    }
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}
