// QuroLayer's layer effects around the kinds' RenderMe: PreRender decides whether the layer is drawn
// into an off-screen buffer of its own and draws the motion-blur trail into the picture; PostRender
// turns the drawn buffer (premultiplied colour) into the finished layer (straight colour) with the
// effects, each inside the rectangle of non-zero alpha grown by what it needs.
//
// PostRender, in order:
//   auto shading -> colour image -> shading -> outline -> shadow -> blur -> perspective shadow
//     -> un-premultiply and opacity
#include "lib_quro/qurolayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster3d.h"
#include "rv_imageio/rv_imagecache.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as A, R, G, B bytes");

namespace {

// Indexed by blending mode.
const QuroLayer::BlendBlit kBlendBlits[10] = {
    RV_ImageOps::BlitAlpha, RV_ImageOps::BlitMultiply,   RV_ImageOps::BlitScreen, RV_ImageOps::BlitOverlay,
    RV_ImageOps::BlitAdd,   RV_ImageOps::BlitDifference, RV_ImageOps::BlitHue,    RV_ImageOps::BlitSaturation,
    RV_ImageOps::BlitColor, RV_ImageOps::BlitLuminosity,
};

// Rounded half away from zero.
int Nearest(float x)
{
    return static_cast<int>(std::lround(x));
}

int AlphaByte(float fraction)
{
    return std::clamp(Nearest(fraction * 255.0f), 0, 255);
}

// Moves every side of r outwards by nearest(x) + 1 pixels.
void Grow(RV_Rect& r, float x)
{
    const int d = Nearest(x) + 1;
    r.left -= d;
    r.top -= d;
    r.right += d;
    r.bottom += d;
}

// The part of image inside r (clamped into it).
RV_image Part(const RV_image* image, const RV_Rect& r)
{
    RV_image part;
    RV_ImageOps::FillImage(image, r, &part, true);
    return part;
}

void QurolayerRenderClearTransparent(const RV_image* image)
{
    RV_ImageOps::Clear(image, rgb_color{0, 0, 0, 0});
}

// A min or max alpha filter of g in place (the filters write only alpha and may run on their source).
void AlphaFilter(const RV_image* g, int radius, bool grow)
{
    if (radius < 1)
        return;
    if (grow)
        RV_ImageOps::AlphaMaxFilter(g, g, radius);
    else
        RV_ImageOps::AlphaMinFilter(g, g, radius);
}

// Every pixel becomes the colour times its own alpha (premultiplied); alpha kept.
void ColourByAlpha(const RV_image* image, rgb_color c)
{
    RV_ImageOps::InitAlphaTables();
    for (int y = 0; y < image->height; y++) {
        auto* px =
            reinterpret_cast<RVi_Pixel32*>(image->pixels + static_cast<ptrdiff_t>(image->rowBytes) * y);
        for (int x = 0; x < image->width; x++) {
            const uint32_t a = px[x] & 0xFFu;
            const uint8_t* m = RV_ImageOps::gAlphaMask[a];
            px[x] = a | uint32_t(m[c.r]) << 8 | uint32_t(m[c.g]) << 16 | uint32_t(m[c.b]) << 24;
        }
    }
}

// Hue, saturation and value of every pixel moved by the colour image's red, green and blue - 128,
// the colour image tiled from the buffer's corner; alpha kept.
void ApplyColourImage(const RV_image* buffer, const RV_image* colours)
{
    if (colours->depth != 32 || colours->width < 1 || colours->height < 1)
        return;
    for (int y = 0; y < buffer->height; y++) {
        auto* px =
            reinterpret_cast<RVi_Pixel32*>(buffer->pixels + static_cast<ptrdiff_t>(buffer->rowBytes) * y);
        const auto* crow = reinterpret_cast<const RVi_Pixel32*>(colours->pixels + RVi_RowStride(colours) *
                                                                                      (y % colours->height));
        for (int x = 0; x < buffer->width; x++) {
            const uint32_t p = px[x];
            const uint32_t c = crow[x % colours->width];
            unsigned char h, s, v;
            RV_ColorOps::Rgb2Hsv((p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24, &h, &s, &v);
            auto shift = [](unsigned char value, uint32_t by) {
                return static_cast<unsigned char>(std::clamp(int(value) + int(by & 0xFF) - 128, 0, 255));
            };
            h = shift(h, c >> 8);
            s = shift(s, c >> 16);
            v = shift(v, c >> 24);
            unsigned char r, g, b;
            RV_ColorOps::Hsv2Rgb(h, s, v, &r, &g, &b);
            px[x] = (p & 0xFFu) | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
        }
    }
}

// Puts t under the buffer, centred, both premultiplied: opaque buffer pixels stay, transparent
// ones take t's, the others are laid over t's.
void PutUnder(const RV_image* buffer, const RV_image* t)
{
    RV_ImageOps::InitAlphaTables();
    const int x0 = (buffer->width - t->width) / 2;
    const int y0 = (buffer->height - t->height) / 2;
    const int xBegin = std::max(0, -x0), xEnd = std::min(t->width, buffer->width - x0);
    for (int y = std::max(0, -y0); y < std::min(t->height, buffer->height - y0); y++) {
        auto* dst = reinterpret_cast<RVi_Pixel32*>(buffer->pixels +
                                                   static_cast<ptrdiff_t>(buffer->rowBytes) * (y + y0));
        const auto* src =
            reinterpret_cast<const RVi_Pixel32*>(t->pixels + static_cast<ptrdiff_t>(t->rowBytes) * y);
        for (int x = xBegin; x < xEnd; x++) {
            const uint32_t top = dst[x + x0];
            const uint32_t ta = top & 0xFFu;
            if (ta == 255)
                continue;
            const uint8_t* m = RV_ImageOps::gAlphaMask[255 - ta];
            uint32_t out = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                const uint32_t v = ((top >> shift) & 0xFF) + m[(src[x] >> shift) & 0xFF];
                out |= std::min(v, 255u) << shift;
            }
            dst[x + x0] = out;
        }
    }
}

// The noise of a shadow or shading: displacement only (colour and alpha amplitudes are 0), so with
// no amplitude there is nothing to do and the work image is not copied. The phase comes from the
// layer's seed for the frame, so every thread and every run roughens alike.
void Roughen(const RV_image* g, float amplitude, float scale, uint32_t seed)
{
    if (amplitude > 1e-6f)
        RV_ImageOps::Turbulate(g, amplitude, scale, 0.0f, 0.1f, 0.0f, 32.0f, static_cast<int>(seed & 1023u));
}

constexpr uint32_t kShadingNoiseStream = 0x73686164u;  // "shad"
constexpr uint32_t kShadowNoiseStream = 0x73686477u;   // "shdw"

// A drawing surface on the image of `graphics` for re-rendering a layer (motion-blur trail,
// perspective shadow).
std::unique_ptr<XGraphics> SecondSurface(XGraphics* graphics, const QuroRenderOptions* options)
{
    auto surface = std::make_unique<XGraphics>();
    surface->AttachToImage(graphics->Image());
    surface->SetViewMode(RV_viewMode::kCentred);
    surface->SetViewZoom(graphics->ViewZoom());
    surface->SetSmoothing(options->fAntialias);
    surface->SetBezierTolerance(options->fQuickRender ? 5.0f : 2.0f);
    return surface;
}

// The shading, outline and shadow of a frame, fractions of the frame height scaled by the layer's
// compensation (angles in radians).
struct SLayerEffects {
    float shadowAngle, shadowOffset, shadowBlur, shadowExpansion;
    rgb_color shadowColour;
    float shadowNoiseAmp, shadowNoiseScale;
    float shadingAngle, shadingOffset, shadingBlur, shadingContraction;
    rgb_color shadingColour;
    float shadingNoiseAmp, shadingNoiseScale;
    float outlineWidth;
    rgb_color outlineColour;
    bool shadow, shading, outline;
};

// Automatic shading: the difference from a blurred copy, inverted and grey, multiplied in.
void AutoShade(const RV_image* image, const RV_image* work, const RV_Rect& rect, float occlusion, float H)
{
    const RV_image e = Part(image, rect);
    const RV_image g = Part(work, rect);
    RV_ImageOps::Blit(&e, &g, 0, 0);
    RV_ImageOps::BlurQuick(&g, Nearest(occlusion * H));
    RV_ImageOps::BlitDifference(&e, &g, 0, 0, false);
    RV_ImageOps::BlurQuick(&g, 1);
    RV_ImageOps::Invert(&g);
    RV_ImageOps::Desaturate(&g);
    RV_ImageOps::Brighten(&g, 0.1f);
    RV_ImageOps::BlitMultiply(&g, &e, 0, 0, false);
}

// The render style's layer look: a heavy black outline, or a paper cut-out (an outline in the
// back colour or a varied card colour, over a short soft shadow).
void ApplyLayerStyle(const QuroRenderStyle* style, const QuroDoc* doc, int32_t randomNum, SLayerEffects& fx)
{
    if (style->fLayerStyle == QuroRenderStyle::RS_LAYER_HEAVY_OUTLINE) {
        fx.outlineColour = rgb_color{0, 0, 0, 255};
        fx.outlineWidth = 0.008230452f;
        fx.outline = true;
    } else if (style->fLayerStyle == QuroRenderStyle::RS_LAYER_CUTOUT) {
        fx.shadowColour = rgb_color{0, 0, 0, 128};
        const rgb_color back = doc ? doc->BackCol() : rgb_color{255, 255, 255, 255};
        if (style->fFillStyle == 3) {
            fx.outlineColour = back;
            fx.outlineColour.a = 220;
        } else if (style->fFillStyle == 2) {
            fx.outlineColour = back;
        } else {
            hsv_color hsv = RV_ColorOps::Rgb2Hsv(rgb_color{237, 237, 225, 255});
            hsv.v = static_cast<unsigned char>(std::clamp(int(hsv.v) + (randomNum % 48) - 24, 0, 255));
            fx.outlineColour = RV_ColorOps::Hsv2Rgb(hsv);
        }
        fx.shadowExpansion = 0.002057613f;
        fx.shadowBlur = 0.008230452f;
        fx.shadowOffset = 0.004115226f;
        fx.shadowAngle = 5.497787f;
        fx.shadow = fx.outline = true;
        fx.outlineWidth = 0.008230452f;
    }
}

// Clears the pixels of g that a copy of an image of g's size placed at (dx, dy) leaves uncovered.
void ClearUncovered(const RV_image* g, int dx, int dy)
{
    auto clear = [g](int left, int top, int right, int bottom) {  // right and bottom exclusive
        if (left < right && top < bottom)
            RV_ImageOps::FillRect(g, RV_Rect(left, top, right - 1, bottom - 1), rgb_color{0, 0, 0, 0});
    };
    const int w = g->width, h = g->height;
    const int top = std::clamp(dy, 0, h), bottom = std::clamp(h + dy, 0, h);
    const int left = std::clamp(dx, 0, w), right = std::clamp(w + dx, 0, w);
    clear(0, 0, w, top);
    clear(0, bottom, w, h);
    clear(0, top, left, bottom);
    clear(right, top, w, bottom);
}

// Offsets in pixels of a copy shifted by offset (a fraction of the height H) towards angle.
void ShiftOf(float angle, float offset, float H, int* dx, int* dy)
{
    *dx = Nearest(std::cos(angle) * offset * H);
    *dy = Nearest(-std::sin(angle) * offset * H);
}

// The layer's part `e` under rect, grown by the shift, the spread and `margin`, and `g`, its copy in
// the work buffer shifted by `offset` along `angle` and grown by `spread` (shrunk when negative).
struct ShiftedCopy {
    RV_image e;
    RV_image g;
};

ShiftedCopy Shifted(const RV_image* image, const RV_image* work, RV_Rect& rect, float angle, float offset,
                    float H, float spread, float margin)
{
    int dx, dy;
    ShiftOf(angle, offset, H, &dx, &dy);
    Grow(rect, std::max(std::abs(dx), std::abs(dy)) + std::fabs(spread) + margin);
    ShiftedCopy copy{Part(image, rect), Part(work, rect)};
    ClearUncovered(&copy.g, dx, dy);
    RV_ImageOps::Blit(&copy.e, &copy.g, dx, dy);
    if (spread >= 0.5f)
        AlphaFilter(&copy.g, Nearest(spread), true);
    else if (spread <= -0.5f)
        AlphaFilter(&copy.g, Nearest(-spread), false);
    return copy;
}

// Shading: shows where a copy shifted against the light is absent; the layer keeps its alpha.
void Shade(const RV_image* image, const RV_image* work, RV_Rect& rect, const SLayerEffects& fx, float H,
           uint32_t seed)
{
    const float l = fx.shadingBlur * H;
    // A contraction shrinks the copy: the negative of a spread.
    const ShiftedCopy copy = Shifted(image, work, rect, fx.shadingAngle + RV_Math::kPi, fx.shadingOffset, H,
                                     -(fx.shadingContraction * H), l);
    const RV_image& e = copy.e;
    const RV_image& g = copy.g;
    const rgb_color colour = fx.shadingColour;
    RV_ImageOps::TintImage(&g, rgb_color{colour.r, colour.g, colour.b, 255});
    if (l >= 0.5f)
        RV_ImageOps::AlphaBlurQuick(&g, Nearest(l));
    RV_ImageOps::RescaleAlpha(&g, 255, 0, colour.a);
    Roughen(&g, fx.shadingNoiseAmp, fx.shadingNoiseScale, seed);
    RV_ImageOps::BlitAlpha(&g, &e, 0, 0, false);
}

// The outline and the shadow lie under the layer: a grown or shifted copy in one colour,
// premultiplied by its final alpha like the drawn buffer. Both steps depend on alpha alone, so a ramp
// of the 256 alphas taken through them gives every pixel's result, one lookup a pixel.
void Under(const RV_image& g, rgb_color colour)
{
    uint32_t ramp[256];
    for (uint32_t a = 0; a < 256; a++)
        ramp[a] = a;
    RV_image table;
    table.pixels = reinterpret_cast<uint8_t*>(ramp);
    table.width = 256;
    table.height = 1;
    table.depth = 32;
    table.pixelBytes = 4;
    table.rowBytes = static_cast<int32_t>(sizeof(ramp));
    RV_ImageOps::RescaleAlpha(&table, 0, 255, colour.a);
    ColourByAlpha(&table, colour);
    for (int y = 0; y < g.height; y++) {
        auto* px = reinterpret_cast<RVi_Pixel32*>(g.pixels + static_cast<ptrdiff_t>(g.rowBytes) * y);
        for (int x = 0; x < g.width; x++)
            px[x] = ramp[px[x] & 0xFFu];
    }
}

void LayerOver(const RV_image& e, const RV_image& g)
{
    RV_ImageOps::PrepForBlackAlpha(&e);
    RV_ImageOps::BlitAlpha(&e, &g, 0, 0, true);
    RV_ImageOps::Blit(&g, &e, 0, 0);
}

void Outline(const RV_image* image, const RV_image* work, RV_Rect& rect, const SLayerEffects& fx, float H)
{
    const float w = fx.outlineWidth * H;
    Grow(rect, w);
    const RV_image e = Part(image, rect);
    const RV_image g = Part(work, rect);
    // Under colours the copy from its alpha alone, so the grown alpha is all the copy needs.
    const int radius = w >= 0.5f ? Nearest(std::min(w, 30.0f)) : 0;
    if (radius >= 1)
        RV_ImageOps::AlphaMaxFilter(&e, &g, radius);
    else
        RV_ImageOps::Blit(&e, &g, 0, 0);
    Under(g, fx.outlineColour);
    LayerOver(e, g);
}

void Shadow(const RV_image* image, const RV_image* work, RV_Rect& rect, const SLayerEffects& fx, float H,
            uint32_t seed)
{
    const float l = fx.shadowBlur * H;
    const ShiftedCopy copy =
        Shifted(image, work, rect, fx.shadowAngle, fx.shadowOffset, H, fx.shadowExpansion * H, l);
    const RV_image& e = copy.e;
    const RV_image& g = copy.g;
    if (l >= 0.5f)
        RV_ImageOps::AlphaBlurQuick(&g, Nearest(l));
    Under(g, fx.shadowColour);
    Roughen(&g, fx.shadowNoiseAmp, fx.shadowNoiseScale, seed);
    LayerOver(e, g);
}

}  // namespace

QuroLayer::BlendBlit QuroLayer::BlitForBlendingMode(int mode)
{
    return (mode >= 1 && mode <= 9) ? kBlendBlits[mode] : kBlendBlits[0];
}

// ---------------------------------------------------------------------------------------------------
// PreRender
// ---------------------------------------------------------------------------------------------------

float QuroLayer::DepthOfFieldBlur(QuroDoc* doc)
{
    float focus = 0.0f, range = 0.0f, maxBlur = 0.0f;
    const int type = LayerType();
    if ((type != LT_VECTOR && type != LT_IMAGE && type != LT_3D) || fImmuneToCamera || fImmuneToDof || !doc ||
        !doc->GetDepthOfField(&focus, &range, &maxBlur))
        return 0.0f;
    RV_Matrix worldFromLayer;
    GetFullTransform(fCurFrame - TotalTimingOffset(), &worldFromLayer, nullptr);
    RV_Vector3 p(fOrigin.x, fOrigin.y, 0.0f);
    worldFromLayer.Transform(p);
    const RV_Vector3 d = p - doc->fCameraTrack.value;
    const float e = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float nearest = focus - range / 2.0f;
    const float farthest = focus + range / 2.0f;
    if (e < nearest && nearest != 0.0f)
        return maxBlur * (1.0f - e / nearest);
    if (e > farthest && farthest > 0.0f)
        return maxBlur * (std::min(e, 5.0f * farthest) - farthest) / (4.0f * farthest);
    return 0.0f;
}

void QuroLayer::RenderMotionTrail(QuroDoc* doc, XGraphics* graphics, const RV_image* target,
                                  const RV_image* source, RV_BaseImage* buffer, QuroRenderOptions* options)
{
    const int d = doc->CurFrame();
    const float H = static_cast<float>(doc->Height());
    const int n = Nearest(fMotionBlurFrames.value);
    const int s = Nearest(fMotionBlurSkip.value);
    const int r = Nearest(H * fMotionBlurRadius.value);
    const float alphaStart = fMotionBlurAlphaStart.value;
    const float alphaEnd = fMotionBlurAlphaEnd.value;
    const int blendingMode = fBlendingMode;
    auto surface = SecondSurface(graphics, options);
    // The document's frame, the trail flag and the options' rasteriser come back on every way out,
    // a frame that fails for memory too.
    struct TrailScope {
        QuroLayer* layer;
        QuroDoc* doc;
        int frame;
        RV_BaseImage* buffer;
        QuroRenderOptions* options;
        RV_Raster3D* raster;  // the caller's, while the trail draws with one of its own
        ~TrailScope()
        {
            doc->SetCurFrame(frame);
            layer->SetCurFrame(frame);
            buffer->Free();
            layer->fInMotionBlur = false;
            delete options->fRaster3D;
            options->fRaster3D = raster;
        }
    } scope{this, doc, d, buffer, options, options->fRaster3D};
    options->fRaster3D = nullptr;
    fInMotionBlur = true;

    // A skip below 1 would never reach the current frame.
    for (int i = 0; s >= 1 && n >= 1; i++) {
        const int f = d - n * s + i * s;
        if (f >= d)
            break;
        if (f <= 0)
            continue;
        doc->SetCurFrame(f);
        const bool inner = PreRender(doc, surface.get(), target, source, buffer, options);
        if (!inner && buffer->Initialize(graphics->Width(), graphics->Height(), 32) != 0)
            throw std::bad_alloc();
        QurolayerRenderClearTransparent(buffer->Image());
        surface->BeginDraw();
        surface->Push();
        RV_Matrix worldFromParent;
        GetParentTransform(f, &worldFromParent, doc);
        surface->ApplyMatrix(worldFromParent);
        surface->ApplyMatrix(fPlacementMatrix);
        RV_Graphics* direct = options->fDirectGraphics;
        options->fDirectGraphics = nullptr;
        for (int pass = 0; pass < CountRenderPasses(); pass++)
            RenderMe(doc, surface.get(), buffer->Image(), source, pass, options);
        options->fDirectGraphics = direct;
        surface->Pop();
        surface->EndDraw();

        if (inner) {
            RV_PsdWriter* psd = options->fPsdWriter;
            options->fPsdWriter = nullptr;
            PostRender(doc, surface.get(), target, buffer, source, options);
            options->fPsdWriter = psd;
        } else {
            RV_ImageOps::PrepForBlackAlpha(buffer->Image());
        }
        if (r > 0)
            RV_ImageOps::BlurQuick(buffer->Image(), r);
        const float a =
            n > 1 ? alphaEnd + (alphaStart - alphaEnd) * static_cast<float>(i) / (n - 1) : alphaStart;
        RV_ImageOps::RescaleAlpha(buffer->Image(), 0, 255, AlphaByte(a));
        const bool larger = buffer->Width() > target->width || buffer->Height() > target->height;
        const int o = larger ? -options->fMargin : 0;
        BlitForBlendingMode(blendingMode)(buffer->Image(), target, o, o, true);
    }
}

bool QuroLayer::PreRender(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source,
                          RV_BaseImage* buffer, QuroRenderOptions* options)
{
    SetCurFrameFromDoc(doc);
    const int type = LayerType();
    const bool masksAsGroup =
        (type == LT_GROUP || type == LT_BONE) && static_cast<GroupLayer*>(this)->GetGroupMask() != 0;

    if (options && options->fLayerEffects && fMotionBlur.value && !fInMotionBlur && doc && graphics &&
        target && buffer)
        RenderMotionTrail(doc, graphics, target, source, buffer, options);

    const float blur = fBlur.value + DepthOfFieldBlur(doc);
    const float alpha = std::clamp(fAlpha.value * 255.0f, 0.0f, 255.0f);

    bool shadow = fLayerShadow.value;
    const bool shading = fLayerShading.value;
    const bool perspective = fPerspectiveShadow.value;
    bool outline = fLayerOutline.value;
    if (options && options->fRenderStyle && QuroRenderStyle::ProcessThisLayer(this)) {
        if (options->fRenderStyle->fLayerStyle == QuroRenderStyle::RS_LAYER_HEAVY_OUTLINE)
            outline = true;
        else if (options->fRenderStyle->fLayerStyle == QuroRenderStyle::RS_LAYER_CUTOUT)
            shadow = outline = true;
    }
    if (!fHsvImagePath.IsEmpty() && !fHsvImage.IsValid()) {
        if (RV_ImageCache* cache = RV_ImageCache::Instance())
            cache->LoadImage(fHsvImagePath, &fHsvImage, 0, true);
    }

    if (!options || !options->fLayerEffects)
        return false;
    const bool plain = alpha >= 255.0f && blur <= 1e-6f && fAmbientOcclusion.value < 1e-6f && !shadow &&
                       !shading && !perspective && !outline && !fHsvImage.IsValid() &&
                       fBlendingMode == BM_NORMAL && type != LT_3D && !options->fPsdWriter && !masksAsGroup;
    if (plain || !buffer)
        return false;
    if (buffer->IsValid())
        return true;
    if (!graphics)
        return false;
    // A buffer that memory cannot hold fails the frame (the render manager catches it): the layer
    // drawn without its effects is no frame of this document. So do the effects' images below.
    if (buffer->Initialize(graphics->Width(), graphics->Height(), 32) != 0)
        throw std::bad_alloc();
    QurolayerRenderClearTransparent(buffer->Image());
    return true;
}

// ---------------------------------------------------------------------------------------------------
// PostRender
// ---------------------------------------------------------------------------------------------------

void QuroLayer::PostRender(QuroDoc* doc, XGraphics* graphics, const RV_image* target, RV_BaseImage* buffer,
                           const RV_image* source, QuroRenderOptions* options)
{
    if (!buffer || !buffer->IsValid() || buffer->PixelBits() != 32 || !graphics || !options)
        return;
    const RV_image* image = buffer->Image();
    const float H = doc ? static_cast<float>(doc->Height()) : static_cast<float>(graphics->Height());

    // G: the work image, as large as the buffer (the caller's scratch image when it fits).
    RV_BaseImage ownWork;
    const RV_image* work = source;
    if (!work || work == image || work->depth != 32 || work->width != image->width ||
        work->height != image->height) {
        if (ownWork.Initialize(image->width, image->height, 32) != 0)
            throw std::bad_alloc();
        work = ownWork.Image();
    }

    RV_Rect rect;
    const bool hasPixels = RV_ImageOps::HasNonZeroAlpha(image, &rect);

    graphics->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromLayer, doc);
    graphics->ApplyMatrix(parentFromLayer);
    const float k = static_cast<float>(graphics->Height()) / H *
                    (fScaleCompensation ? graphics->CurrentScale(false) : graphics->ViewZoom());
    graphics->Pop();

    const float occlusion = k * fAmbientOcclusion.value;
    if (hasPixels && occlusion >= 1e-6f)
        AutoShade(image, work, rect, occlusion, H);

    float blurAmount = k * fBlur.value + (hasPixels ? DepthOfFieldBlur(doc) : 0.0f);

    SLayerEffects fx;
    fx.shadowAngle = fShadowAngle.value;
    fx.shadowOffset = fShadowOffset.value * k;
    fx.shadowBlur = fShadowBlur.value * k;
    fx.shadowExpansion = fShadowExpansion.value * k;
    fx.shadowColour = fShadowColor.value;
    fx.shadowNoiseAmp = fShadowNoiseAmp.value * k;
    fx.shadowNoiseScale = fShadowNoiseScale.value / k;
    fx.shadingAngle = fShadingAngle.value;
    fx.shadingOffset = fShadingOffset.value * k;
    fx.shadingBlur = fShadingBlur.value * k;
    fx.shadingContraction = fShadingContraction.value * k;
    fx.shadingColour = fShadingColor.value;
    fx.shadingNoiseAmp = fShadingNoiseAmp.value * k;
    fx.shadingNoiseScale = fShadingNoiseScale.value / k;
    fx.outlineWidth = fOutlineWidth.value * k;
    fx.outlineColour = fOutlineColor.value;
    fx.shadow = fLayerShadow.value;
    fx.shading = fLayerShading.value;
    fx.outline = fLayerOutline.value;
    const float alpha = std::clamp(fAlpha.value * 255.0f, 0.0f, 255.0f);

    if (hasPixels && options->fRenderStyle && QuroRenderStyle::ProcessThisLayer(this))
        ApplyLayerStyle(options->fRenderStyle, doc, fRandomNum, fx);
    if (!hasPixels) {
        fx.shading = fx.outline = fx.shadow = false;
        blurAmount = 0.0f;
    }

    if (hasPixels && fHsvImage.IsValid())
        ApplyColourImage(image, fHsvImage.Image());
    if (fx.shading)
        Shade(image, work, rect, fx, H, RenderSeed(fCurFrame, kShadingNoiseStream));
    if (fx.outline)
        Outline(image, work, rect, fx, H);
    if (fx.shadow)
        Shadow(image, work, rect, fx, H, RenderSeed(fCurFrame, kShadowNoiseStream));

    if (blurAmount > 1e-6f) {
        const float p = blurAmount * H;
        Grow(rect, p);
        const RV_image e = Part(image, rect);
        RV_ImageOps::BlurQuick(&e, Nearest(p));
    }

    if (fPerspectiveShadow.value && target)
        RenderPerspectiveShadow(doc, graphics, target, buffer, source, options);

    // Straight colour from here on; the opacity of a top-level layer of a layered PSD stays in its
    // record instead.
    RV_Rect final;
    if (RV_ImageOps::HasNonZeroAlpha(image, &final)) {
        const RV_image e = Part(image, final);
        RV_ImageOps::PrepForBlackAlpha(&e);
        if (alpha <= 254.0f && (fParent || !options->fPsdWriter))
            RV_ImageOps::RescaleAlpha(&e, 0, 255, Nearest(alpha));
    }
}

void QuroLayer::RenderPerspectiveShadow(QuroDoc* doc, XGraphics* graphics, const RV_image* target,
                                        RV_BaseImage* buffer, const RV_image* source,
                                        QuroRenderOptions* options)
{
    const bool nested = options->fNestedEffectRender;
    options->fNestedEffectRender = true;
    RV_BaseImage t;
    if (t.Initialize(target->width, target->height, 32) != 0) {
        options->fNestedEffectRender = nested;
        throw std::bad_alloc();
    }
    QurolayerRenderClearTransparent(t.Image());
    auto surface = SecondSurface(graphics, options);
    surface->BeginDraw();
    surface->Push();
    surface->SetIdentityMatrix();
    surface->ApplyMatrix(graphics->CurrentTransform());
    surface->ApplyMatrix(fPlacementMatrix);
    RV_Graphics* direct = options->fDirectGraphics;
    options->fDirectGraphics = nullptr;
    for (int pass = 0; pass < CountRenderPasses(); pass++) {
        fInPerspectiveShadow = true;
        RenderMe(doc, surface.get(), t.Image(), source, pass, options);
        fInPerspectiveShadow = false;
    }
    options->fDirectGraphics = direct;
    surface->Pop();
    surface->EndDraw();

    RV_Rect q;
    if (RV_ImageOps::HasNonZeroAlpha(t.Image(), &q)) {
        const float H = doc ? static_cast<float>(doc->Height()) : static_cast<float>(target->height);
        const float u = fPerspectiveBlur.value * H;
        if (u >= 0.5f) {
            Grow(q, u);
            const RV_image part = Part(t.Image(), q);
            RV_ImageOps::AlphaBlurQuick(&part, Nearest(u));
        }
        const rgb_color colour = fPerspectiveColor.value;
        RV_ImageOps::RescaleAlpha(t.Image(), 0, 255, colour.a);
        ColourByAlpha(t.Image(), colour);
        PutUnder(buffer->Image(), t.Image());
    }
    options->fNestedEffectRender = nested;
}
