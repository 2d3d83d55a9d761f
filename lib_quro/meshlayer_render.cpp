// MeshLayer's rendering of finished frames: one pass per shape, the document's render style, direct
// drawing of plain opaque shapes, and the buffered sub-passes (coverage, colour, effects, alpha,
// texture, composite) with seam strokes between adjacent filled shapes.
//
// The work surface: a sub-pass draws white coverage on transparent black. Clearing the whole surface
// for every sub-pass would dominate the frame, so a pass clears only a conservative pixel box of the
// shape (its control points' hull through the current transform, widened by line widths, noise,
// seams and the effect margin) and clips its drawing to that box; whatever else the surface holds is
// never read. Profile curves, whose outline the hull does not bound, clear the whole surface.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_imageio/rv_imageio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kMeshlayerRenderFullTurn = 2.0f * RV_Math::kPi;

using PassBrush = MeshLayer::PassBrush;
using PassLook = MeshLayer::PassLook;

uint8_t RoundByte(float v)
{
    return static_cast<uint8_t>(std::clamp(RVi_GfxRound(v), 0, 255));
}

rgb_color ScaleHsv(rgb_color c, float saturation, float value)
{
    hsv_color hsv = RV_ColorOps::Rgb2Hsv(c);
    hsv.s = RoundByte(hsv.s * saturation);
    hsv.v = RoundByte(hsv.v * value);
    return RV_ColorOps::Hsv2Rgb(hsv);
}

// The crayon and chalk lines stroke with the "Brush002.png" brush, turning freely.
void UseChalkBrush(const QuroRenderStyle& style, PassLook* look)
{
    M_Brush* brush = M_Brush::FindBrush("Brush002.png");
    if (!brush || !brush->fStamp.IsValid())
        return;
    look->brush.stamp = &brush->fStamp;
    look->brush.align = false;
    look->brush.jitter = kMeshlayerRenderFullTurn;
    look->brush.spacing = 0.45f;
    look->brush.tint = true;
    look->brush.isColor = false;
    look->brush.randomize = !style.fMinimizeRandomness;
}

// The crayon line's colour: the fill darkened, else the line colour, else the previous shape's
// crayon colour for a black line; kept for the next shape, then paled.
void CrayonLineColour(bool hasFill, rgb_color* crayonColour, PassLook* look)
{
    rgb_color found;
    if (hasFill) {
        hsv_color hsv = RV_ColorOps::Rgb2Hsv(look->fill);
        hsv.v = static_cast<uint8_t>(std::max(0, hsv.v - 10));
        found = RV_ColorOps::Hsv2Rgb(hsv);
    } else {
        found = look->line;
        if (found.r == 0 && found.g == 0 && found.b == 0)
            found = *crayonColour;
    }
    *crayonColour = found;
    found.a = 255;
    look->line = ScaleHsv(found, 0.75f, 1.0f);
}

// The render style's lines (sketchy, pen, crayon, chalk) on one pass; k: the pass's pixel scale.
void ApplyLineStyle(const QuroRenderStyle& style, bool hasFill, float k, rgb_color* crayonColour,
                    PassLook* look)
{
    float& w = look->lineWidth;
    const int line = style.fLineStyle;
    if (line == QuroRenderStyle::RS_LINE_NONE) {
        w = 0.0f;
        return;
    }
    if (line == QuroRenderStyle::RS_LINE_BLACK) {
        look->line = {0, 0, 0, look->line.a};
        look->brush = PassBrush();
        return;
    }
    if (line < QuroRenderStyle::RS_LINE_SKETCHY || line > QuroRenderStyle::RS_LINE_CHALK || w <= 1e-6f)
        return;
    look->roundCaps = false;
    look->forcedWidth = true;
    look->brush = PassBrush();
    const bool chalkOrCrayon =
        line == QuroRenderStyle::RS_LINE_CRAYON || line == QuroRenderStyle::RS_LINE_CHALK;
    if (line == QuroRenderStyle::RS_LINE_SKETCHY) {
        look->line = {0, 0, 0, look->line.a};
        w = 0.002057613f / k;
        look->noisyLines = true;
        look->extraSketchy = true;
        look->extraLines = 5;
    } else if (line == QuroRenderStyle::RS_LINE_PEN) {
        look->line.a = 200;
        w = 0.010288066f / k;
        look->noisyLines = false;
        look->extraLines = 0;
    } else {
        w = 0.010288066f / k;
        look->noisyLines = true;
        look->extraSketchy = false;
        look->extraLines = 0;
    }
    if (line == QuroRenderStyle::RS_LINE_SKETCHY || chalkOrCrayon) {
        look->noiseScale = 0.09876543f / k;
        look->noiseAmp = 0.012345679f / k;
        look->animatedNoise = !style.fMinimizeRandomness;
    }
    if (line == QuroRenderStyle::RS_LINE_CRAYON)
        CrayonLineColour(hasFill, crayonColour, look);
    else if (line == QuroRenderStyle::RS_LINE_CHALK)
        look->line = {255, 255, 255, 220};
    if (chalkOrCrayon)
        UseChalkBrush(style, look);
}

// The render style's fills. The crayon-textured styles (4 to 7) of a filled shape give the pass a
// crayon effect; j scales its density to the surface.
std::unique_ptr<M_ShapeStyle> ApplyFillStyle(const QuroRenderStyle& style, bool hasFill, float j,
                                             QuroDoc* doc, int32_t randomNum, PassLook* look)
{
    const int fill = style.fFillStyle;
    if (fill == QuroRenderStyle::RS_FILL_BACKGROUND ||
        fill == QuroRenderStyle::RS_FILL_BACKGROUND_SHOWTHROUGH) {
        const rgb_color back = doc ? doc->BackCol() : rgb_color{255, 255, 255, 255};
        look->fill = {back.r, back.g, back.b, look->fill.a};
        if (fill == QuroRenderStyle::RS_FILL_BACKGROUND_SHOWTHROUGH)
            look->fill.a = std::min<uint8_t>(look->fill.a, 220);
        return nullptr;
    }
    if (!hasFill || fill < QuroRenderStyle::RS_FILL_CRAYON || fill > QuroRenderStyle::RS_FILL_CHALK)
        return nullptr;
    std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(12));
    auto* crayon = dynamic_cast<M_CrayonSettings*>(effect.get());
    if (!crayon)
        return nullptr;
    if (style.fMinimizeRandomness) {
        crayon->SetRandomSeed(randomNum);
        crayon->SetMinimizeRandomness(true);
    }
    const rgb_color c = look->fill;
    switch (fill) {
        case QuroRenderStyle::RS_FILL_CRAYON:
            crayon->SetDensity(0.9f * j);
            look->fill = ScaleHsv(c, 0.75f, 1.0f);
            break;
        case QuroRenderStyle::RS_FILL_HATCHED:
            // Darker fills hatch densely; the hatching itself is drawn over a grey.
            crayon->SetLineWidth(0.002057613f);
            crayon->SetDensity((0.5f - 0.5f * (static_cast<float>(c.r) + c.g + c.b) / 3.0f / 255.0f) * j);
            crayon->SetEraseToBackground(true);
            crayon->fSkipFirstErase = true;
            crayon->fBrushStrokes = false;
            look->fill = {128, 128, 128, c.a};
            break;
        case QuroRenderStyle::RS_FILL_PEN:
            crayon->SetLineWidth(0.020576132f);
            crayon->SetDensity(1.8f * j);
            crayon->fBrushStrokes = false;
            crayon->fStrokeAlpha = 64;
            crayon->fHorizontalStrokes = true;
            break;
        default:  // chalk
            crayon->SetDensity(0.9f * j);
            look->fill = ScaleHsv(c, 0.5f, 0.5f);
            look->fill.a = std::min<uint8_t>(c.a, 220);
            break;
    }
    return effect;
}

}  // namespace

std::unique_ptr<M_ShapeStyle> MeshLayer::ApplyRenderStyle(const QuroRenderStyle& style, bool hasFill, float k,
                                                          float j, QuroDoc* doc, int32_t randomNum,
                                                          rgb_color* crayonColour, PassLook* look)
{
    ApplyLineStyle(style, hasFill, k, crayonColour, look);
    return ApplyFillStyle(style, hasFill, j, doc, randomNum, look);
}

int MeshLayer::LinePassCount(const PassLook& look)
{
    return look.noisyLines ? std::clamp(look.extraLines, 0, kMaxExtraLines) + 1 : 1;
}

namespace {

// The effects that apply to a sub-pass, in running order: the three styles first inherited, second
// inherited, own; of each its first and second fill slot, or its line slot.
int SubPassEffects(M_Shape* shape, bool fill, M_ShapeStyle* out[6])
{
    M_Style* styles[3] = {shape->fInheritedStyle, shape->fInheritedStyle2, &shape->fMyStyle};
    int n = 0;
    for (M_Style* st : styles) {
        if (!st)
            continue;
        if (fill) {
            if (st->fFillEffect1)
                out[n++] = st->fFillEffect1.get();
            if (st->fFillEffect2)
                out[n++] = st->fFillEffect2.get();
        } else if (st->fLineEffect) {
            out[n++] = st->fLineEffect.get();
        }
    }
    return n;
}

// Colour channels = the colour, alpha = the former red (the white coverage drawn on black): each
// word (alpha, red, green, blue from the low byte up) becomes its red byte moved down under the
// colour's bytes; four words at a time where SSE2 is there.
void CoverageToColour(const RV_image& part, rgb_color c)
{
    const uint32_t colour = (uint32_t(c.r) << 8) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 24);
    const int32_t width = part.width;
    const int32_t height = part.height;
#if defined(__SSE2__)
    const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
#endif
    for (int32_t y = 0; y < height; y++) {
        uint8_t* row = part.pixels + static_cast<ptrdiff_t>(y) * part.rowBytes;
        int32_t x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(row + 4 * x);
            const __m128i words = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_srli_epi32(words, 8), lowByte), colours));
        }
#endif
        for (; x < width; x++) {
            uint32_t word;
            std::memcpy(&word, row + 4 * x, 4);
            word = ((word >> 8) & 0xFFu) | colour;
            std::memcpy(row + 4 * x, &word, 4);
        }
    }
}

// The texture's red channel as an 8-bit image, read on first use; false when the file cannot be read
// (tried again next time).
bool LoadTexture(const RV_Path& path, RV_BaseImage& texture)
{
    if (texture.IsValid())
        return true;
    RV_BaseImage read;
    if (RV_ImageIo::LoadImage(path, &read, 0, true) != 0 || !read.IsValid() || read.PixelBits() != 32)
        return false;
    if (texture.Initialize(read.Width(), read.Height(), 8) != 0)
        return false;
    for (int y = 0; y < read.Height(); y++) {
        const uint8_t* src = read.RowPtr(y);
        uint8_t* dst = texture.RowPtr(y);
        for (int x = 0; x < read.Width(); x++)
            dst[x] = src[4 * x + 1];
    }
    return true;
}

// A pixel edge held to lo .. hi before the cast: a point far off the canvas (or not a number) would
// overflow int.
int ClampedPixel(double v, int lo, int hi)
{
    if (!(v > lo))
        return lo;
    return v < hi ? static_cast<int>(v) : hi;
}

// Noise in whole pixels, held to a million: a script or a damaged file can store any float, and the
// pass box's arithmetic on a rounded INT_MIN overflows (the rounding itself saturates, NaN gives 0).
int NoisePixels(float v)
{
    constexpr int kMaxNoisePixels = 1 << 20;
    return std::clamp(RVi_GfxRound(v), -kMaxNoisePixels, kMaxNoisePixels);
}

}  // namespace

int MeshLayer::CountRenderPasses()
{
    if (f3DLayer)
        return f3DLayer->CountRenderPasses();
    return fMesh.GetNumShapes();
}

bool MeshLayer::RenderFrameKey::operator==(const RenderFrameKey& other) const
{
    return doc == other.doc && docFrame == other.docFrame && layerFrame == other.layerFrame &&
           history == other.history && shapes == other.shapes && curves == other.curves &&
           points == other.points;
}

MeshLayer::RenderFrameKey MeshLayer::RenderFrameNow(QuroDoc* doc) const
{
    return RenderFrameKey{doc,
                          doc ? doc->CurFrame() : 0,
                          fCurFrame,
                          doc ? doc->HistoryChanges() : 0,
                          fMesh.GetNumShapes(),
                          fMesh.GetNumCurves(),
                          fMesh.GetNumPoints()};
}

void MeshLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch, int pass,
                         QuroRenderOptions* options)
{
    if (!g || !image || !options || !g->Image()->pixels || g->PixelBytes() != 4)
        return;
    fIsRendering = true;
    const bool startsFrame = pass == 0 || !(RenderFrameNow(doc) == fRenderFrame);
    if (startsFrame) {
        fMesh.PurgeCurveLengths();
        fMesh.CacheProfileCurves(doc);
        // A layer bent along a followed curve takes its whole frame again here, once a frame.
        SetCurFrameFromDoc(doc);
    }
    if (pass == 0)
        fCrayonColor = {0, 0, 0, 255};
    if (startsFrame) {
        // The 3D form and the seam index are made from the preview; the points go back at once.
        const bool previewed = PreviewRestFrame(doc);
        Update3D(true, scratch);
        BuildSeamIndex();
        HoldRestPreview(previewed);
        fRenderFrame = RenderFrameNow(doc);
    }
    if (!fRestPreview.empty())
        fMesh.DrawFrom(fRestPreview.data(), static_cast<int>(fRestPreview.size()));
    // A frame whose passes were counted before the first rebuild asks for one pass per shape: the
    // 3D form draws on its own passes only, never once per shape.
    if (f3DLayer) {
        if (pass >= 0 && pass < f3DLayer->CountRenderPasses())
            f3DLayer->RenderMe(doc, g, image, scratch, pass, options);
    } else if (pass >= 0 && pass < fMesh.GetNumShapes()) {
        RenderShape(doc, g, image, scratch, pass, options);
    }
    fMesh.DrawFrom(nullptr, 0);
    fIsRendering = false;
}

void MeshLayer::HoldRestPreview(bool previewed)
{
    fRestPreview.clear();
    if (!previewed)
        return;
    const int n = fMesh.GetNumPoints();
    fRestPreview.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        fRestPreview[static_cast<size_t>(i)] = fMesh.GetPoint(i)->fPos;
    RestoreRestFrame();
}

// ---------------------------------------------------------------------------------------------------
// One shape's pass
//
//   RenderShape
//     StartShapePass ...... look, effects, direct or buffered, surface, pixel scale, render style
//     PassWorkBox ......... the box the pass clears and clips to
//     per sub-pass (fill, then line):
//       BlendsStraight ................ one plain external fill: its coverage blends into the layer
//                                       image as it is made, with nothing left to finish
//       FillCoverage / LineCoverage ... white coverage (or colours straight onto the target)
//       FinishSubPass ................. rectangle, colour, effects, alpha, texture, composite
// ---------------------------------------------------------------------------------------------------

// What one render pass of a shape works with; set up by StartShapePass.
struct MeshLayer::ShapePass : ShapeWork {
    const RV_image* image{};         // the layer image the pass composites into
    const QuroRenderStyle* style{};  // the document's render style, or null
    bool hadFill{};                  // the shape's own fill flag, restored at the end
    bool hasFill{};
    bool shapeFx{};
    ShapeLook resolved{};
    PassLook look{};
    int numEdges{};
    bool anyProfileEdge{};  // an edge strokes along a profile curve
    M_ShapeStyle* fillEffects[6]{};
    std::unique_ptr<M_ShapeStyle> crayon{};  // the render style's fill effect for this pass, or null
    M_ShapeStyle* lineEffects[6]{};
    int numFillEffects{};
    int numLineEffects{};
    bool direct{};           // drawn straight onto the options' direct surface
    RV_Graphics* surface{};  // the direct surface or g
    XGraphics* xsurface{};
    int linePasses{};
    int noiseAmp{};    // pixels
    int noiseScale{};  // pixels
    int phase{};
    RV_image whole{};  // all of g's image
    int offset{};      // g's margin around the layer image
    RV_Rect work{};    // what the pass may draw
    RV_image workPart{};
};

// What one sub-pass drew: its colour, effect box and profile use.
struct MeshLayer::SubPass {
    bool fill;
    rgb_color colour;
    RV_BBox box;
    bool anyProfile = false;
    bool brushColours = false;  // the brush's own colours, not the coverage's
    bool straight = false;      // the coverage blends straight into the layer image
};

// The margin of the sub-pass rectangle around what was drawn when no effect pads it (pixels).
constexpr int kSubPassMargin = 4;

void MeshLayer::RenderShape(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch,
                            int pass, QuroRenderOptions* options)
{
    ShapePass p{{doc, g, scratch, options, pass, fMesh.GetShape(pass)}, image};
    StartShapePass(p);
    if (PassWorkBox(p)) {
        const int subPasses = p.hasFill ? (p.look.lineWidth >= 1e-6f ? 2 : 1) : 1;
        for (int sub = 0; sub < subPasses; sub++) {
            SubPass s;
            s.fill = p.hasFill && sub == 0;
            s.colour = s.fill ? p.look.fill : p.look.line;
            s.straight = BlendsStraight(p, s);
            if (s.straight) {
                const RV_CoverageBlend blend{p.image, p.offset, p.offset, kSubPassMargin, s.colour};
                s.straight = p.surface->SetCoverageBlend(&blend);
            }
            BeginCoverage(p, s);
            if (s.fill && fFillAndStrokeDisplay != 1)
                FillCoverage(p, s);
            else if (!s.fill && p.look.lineWidth > 1e-6f && fFillAndStrokeDisplay != 0)
                LineCoverage(p, s);
            p.surface->SetCoverageBlend(nullptr);
            p.surface->UseBBox(false);
            if (!p.direct && !s.straight)
                FinishSubPass(p, s);
        }
        if (!p.direct)
            g->ClearClipRect();
    }
    p.surface->Pop();
    p.shape->fHasFill = p.hadFill;
}

float MeshLayer::EffectBoxScale(M_Shape* shape, bool effects)
{
    return effects && IsShapeStaticBound(shape) ? 2.0f : 1.25f;
}

float MeshLayer::PixelScale(RV_Graphics* surface, float H, bool scaleComp)
{
    const float h = static_cast<float>(surface->Height());
    return h / H * (scaleComp ? surface->CurrentScale(false) : surface->ViewZoom());
}

void MeshLayer::StrokeWidthsInPixels(const ShapeWork& w, RV_Graphics* surface, bool scaleComp,
                                     float profileScale, bool profile, const RV_Vector2* q, float w0,
                                     float w1, float* a0, float* a1)
{
    if (profile) {
        *a0 = profileScale * w0 * w.h / w.H;
        *a1 = profileScale * w1 * w.h / w.H;
        if (!scaleComp) {
            *a0 /= surface->CurrentScale(false, q[0]);
            *a1 /= surface->CurrentScale(false, q[3]);
        }
    } else if (scaleComp) {
        *a0 = w0 * w.H * w.h / w.H * surface->CurrentScale(false, q[0]);
        *a1 = w1 * w.H * w.h / w.H * surface->CurrentScale(false, q[3]);
    } else {
        *a0 = w0 * w.H * w.k;
        *a1 = w1 * w.H * w.k;
    }
}

// The shape's look as the layer's settings make it, before the render style.
void MeshLayer::ResolvePassLook(ShapePass& p)
{
    ResolveLook(p.shape, true, &p.resolved);
    PassLook& look = p.look;
    look.fill = p.resolved.fill;
    look.line = p.resolved.line;
    look.lineWidth = p.resolved.lineWidth;
    look.roundCaps = p.resolved.caps == 1;
    if (M_Style* b = p.resolved.brush) {
        look.brush.stamp = b->fBrushStamp;
        look.brush.colour = (b->fBrush && b->fBrush->fImage.IsValid()) ? &b->fBrush->fImage : nullptr;
        look.brush.isColor = b->fBrushIsColor;
        look.brush.align = b->fBrushAlign;
        look.brush.jitter = b->fBrushJitter;
        look.brush.spacing = std::max(b->fBrushSpacing, 0.1f);
        look.brush.randomize = b->fBrushRandomize;
        look.brush.tint = b->fBrushTint;
    }
    look.extraLines = fExtraLines;
    look.noiseScale = fNoiseScale;
    look.noiseAmp = fNoiseAmp;
    look.extraSketchy = fExtraSketchy;
    look.animatedNoise = fAnimatedNoise;
    look.noisyLines = fNoisyLines;
    look.noisyShapes = fNoisyShapes;
    look.scaleComp = HasScaleCompensation();
    if (p.style && p.style->fLineStyle != QuroRenderStyle::RS_LINE_NORMAL &&
        p.style->fLineStyle != QuroRenderStyle::RS_LINE_BLACK)
        look.scaleComp = false;
}

// Plain opaque shapes go straight onto the direct target. A render style that changes anything
// keeps the buffered path (it may lower the alphas it is judged by).
bool MeshLayer::DrawsDirectly(const ShapePass& p) const
{
    const RV_Graphics* directSurface = p.options->fDirectGraphics;
    if (!directSurface)
        return false;
    const PassLook& look = p.look;
    const bool outline = p.shape->fHasOutline && p.resolved.lineWidth > 1e-6f;
    const bool effects =
        p.shapeFx && ((p.hasFill && p.numFillEffects > 0) || (outline && p.numLineEffects > 0));
    const bool plainStyle = !p.style || (p.style->fFillStyle == QuroRenderStyle::RS_FILL_NORMAL &&
                                         p.style->fLineStyle == QuroRenderStyle::RS_LINE_NORMAL);
    return (!p.hasFill || look.fill.a == 255) && (!outline || (look.line.a == 255 && !look.brush.stamp)) &&
           fFillTexture.IsEmpty() && fLineTexture.IsEmpty() && !effects &&
           (!p.anyProfileEdge || p.xsurface) && plainStyle;
}

void MeshLayer::StartShapePass(ShapePass& p)
{
    p.style = p.options->fRenderStyle;
    p.hadFill = p.shape->fHasFill;
    if (p.style && p.style->fFillStyle == QuroRenderStyle::RS_FILL_NONE)
        p.shape->fHasFill = false;
    p.hasFill = p.shape->fHasFill;
    p.shapeFx = p.options->fShapeEffects;
    ResolvePassLook(p);

    p.numEdges = p.shape->GetNumEdges();
    p.anyProfileEdge = false;
    for (int i = 0; i < p.numEdges && !p.anyProfileEdge; i++) {
        int c, s;
        M_Curve* curve = fMesh.EdgeCurve(p.shape, i, &c, &s);
        p.anyProfileEdge = curve && curve->fCachedProfile;
    }
    p.numFillEffects = SubPassEffects(p.shape, true, p.fillEffects);
    p.numLineEffects = SubPassEffects(p.shape, false, p.lineEffects);

    // The direct surface, when it is a document surface, also draws profiled edges.
    p.xsurface = p.options->fDirectGraphics ? dynamic_cast<XGraphics*>(p.options->fDirectGraphics) : nullptr;
    p.direct = DrawsDirectly(p);
    p.surface = p.direct ? p.options->fDirectGraphics : p.g;
    if (!p.direct)
        p.xsurface = p.g;

    // The surface and the pixel scale.
    p.surface->EnableGapFilling(fGapFilling);
    p.surface->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(p.doc ? p.doc->CurFrame() : 0, &parentFromLayer, p.doc);
    p.surface->ApplyMatrix(parentFromLayer);
    p.H = p.doc ? static_cast<float>(p.doc->Height()) : static_cast<float>(p.g->Height());
    p.h = static_cast<float>(p.surface->Height());
    p.k = PixelScale(p.surface, p.H, p.look.scaleComp);

    // The document's render style (its look is computed before the line passes below). A crayon
    // that may vary draws from this layer, frame and shape, so any thread draws the same strokes.
    if (p.style) {
        const float j = PixelScale(p.surface, p.H, HasScaleCompensation() && !p.look.scaleComp);
        p.crayon = ApplyRenderStyle(*p.style, p.hasFill, p.k, j, p.doc, fRandomNum, &fCrayonColor, &p.look);
        if (p.crayon && !p.style->fMinimizeRandomness) {
            constexpr uint32_t kCrayonStream = 0x6372796eu;  // "cryn"
            const uint32_t seed =
                RenderSeed(fCurFrame, RVi_MixSeed(kCrayonStream, static_cast<uint32_t>(p.index)));
            dynamic_cast<M_CrayonSettings*>(p.crayon.get())
                ->SetRandomSeed(static_cast<int>(seed & 0x7fffffffu));
        }
    }

    // Line passes and noise in pixels. A script may have set any count; the file reader's limit
    // holds here too, so a render ends.
    p.linePasses = LinePassCount(p.look);
    p.noiseAmp = NoisePixels(p.look.noiseAmp * p.H * p.k);
    p.noiseScale = NoisePixels(p.look.noiseScale * p.H * p.k);
    p.phase = p.look.animatedNoise ? fCurFrame : 0;

    p.g->FillImage(&p.whole);
    p.offset =
        (p.whole.width != p.image->width || p.whole.height != p.image->height) ? p.options->fMargin : 0;
}

// The pixel box of the shape's control points through the current transform, widened by what
// strokes reach beyond them; false when a point does not project (then the whole surface counts).
bool MeshLayer::ShapeHullBox(const ShapePass& p, RV_Rect* box) const
{
    float maxWidth = p.look.lineWidth;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < p.numEdges; i++) {
        int c, s;
        M_Curve* curve = fMesh.EdgeCurve(p.shape, i, &c, &s);
        if (!curve)
            continue;
        RV_Vector2 q[4];
        curve->GetControlPoints(s, q, true);
        for (const RV_Vector2& point : q) {
            RV_Point pixel;
            if (!p.g->WorldToScreen(point, pixel))
                return false;
            minX = std::min(minX, static_cast<float>(pixel.x));
            maxX = std::max(maxX, static_cast<float>(pixel.x));
            minY = std::min(minY, static_cast<float>(pixel.y));
            maxY = std::max(maxY, static_cast<float>(pixel.y));
        }
        if (!p.look.forcedWidth) {
            float w0, w1;
            curve->GetSegmentWidths(s, &w0, &w1);
            maxWidth = std::max(maxWidth, std::max(w0, w1));
        }
    }
    if (minX > maxX)
        return false;
    // Strokes reach 1.5 widths at most after the sketchy variation, brush dabs less; then noise,
    // and the seam stroke, anti-aliasing and the 4-pixel pass margin.
    const float reach = 1.5f * maxWidth * p.H * p.k + static_cast<float>(std::abs(p.noiseAmp)) + 12.0f;
    *box = RV_Rect(static_cast<int>(std::floor(minX - reach)), static_cast<int>(std::floor(minY - reach)),
                   static_cast<int>(std::ceil(maxX + reach)), static_cast<int>(std::ceil(maxY + reach)));
    return true;
}

// The work box: what this pass may draw, cleared before and clipped to while drawing. Shape
// effects get the whole surface and see it transparent outside the pass, so a pass that runs them
// clears all of it. False when the box is empty (nothing to draw).
bool MeshLayer::PassWorkBox(ShapePass& p)
{
    p.work = RV_Rect(0, 0, p.whole.width - 1, p.whole.height - 1);
    const bool runsEffects = p.shapeFx && (p.numFillEffects > 0 || p.numLineEffects > 0 || p.crayon);
    RV_Rect hull;
    if (!p.direct && !p.anyProfileEdge && !runsEffects && ShapeHullBox(p, &hull)) {
        p.work.left = std::max(p.work.left, hull.left);
        p.work.top = std::max(p.work.top, hull.top);
        p.work.right = std::min(p.work.right, hull.right);
        p.work.bottom = std::min(p.work.bottom, hull.bottom);
    }
    if (p.work.left > p.work.right || p.work.top > p.work.bottom)
        return false;
    if (!p.direct) {
        RV_ImageOps::FillImage(&p.whole, p.work, &p.workPart, false);
        p.g->Push();
        p.g->SetIdentityMatrix();
        p.g->SetClipRect(p.work);
        p.g->Pop();
    }
    return true;
}

// Whether the sub-pass's coverage can blend straight into the layer image: what FinishSubPass
// would do to it is only colouring it and blitting its box, and it comes from one external fill in
// draw mode 1 (no seams, gap filling, caps, second line pass, profile or brush, every point in
// front), so each pixel of it is painted once, over the cleared work box.
bool MeshLayer::BlendsStraight(const ShapePass& p, const SubPass& sub) const
{
    const RV_Graphics* surface = p.surface;
    if (p.direct || !surface->ExternalRaster() || surface->DrawMode() != 1 || !surface->AllInFront() ||
        p.anyProfileEdge || p.g->FlashWriter() || sub.colour.a != 255)
        return false;
    if (p.shapeFx && ((sub.fill ? p.numFillEffects : p.numLineEffects) > 0 || (sub.fill && p.crayon) ||
                      !(sub.fill ? fFillTexture : fLineTexture).IsEmpty()))
        return false;
    if (sub.fill) {
        if (surface->GapFilling())
            return false;
        for (int i = 0; i < p.numEdges; i++) {
            int s;
            if (SeamEdge(p, i, &s))
                return false;
        }
        return true;
    }
    return !p.options->fStrokesExcluded && p.linePasses == 1 && !(p.shapeFx && p.look.brush.stamp) &&
           (!p.look.roundCaps || NoRoundCapShows(p));
}

// Whether DrawRoundCaps finds no end to cap: every segment on among the shape's edges has both
// neighbours on its curve among them and on (it caps only an end whose neighbour is not drawn).
bool MeshLayer::NoRoundCapShows(const ShapePass& p) const
{
    std::vector<std::pair<int, int>> edges;
    edges.reserve(size_t(std::max(p.numEdges, 0)));
    for (int i = 0; i < p.numEdges; i++) {
        int c, s;
        if (fMesh.EdgeCurve(p.shape, i, &c, &s))
            edges.emplace_back(c, s);
    }
    std::sort(edges.begin(), edges.end());
    auto drawn = [&](int c, const M_Curve* curve, int s) {
        return s >= 0 && std::binary_search(edges.begin(), edges.end(), std::make_pair(c, s)) &&
               curve->IsSegmentOn(s);
    };
    for (const auto& [c, s] : edges) {
        const M_Curve* curve = fMesh.GetCurve(c);
        if (!curve->IsSegmentOn(s))
            continue;
        const int segments = curve->GetNumSegments();
        const int prev = s > 0 ? s - 1 : (curve->fClosed ? segments - 1 : -1);
        const int next = s + 1 < segments ? s + 1 : (curve->fClosed ? 0 : -1);
        if (!drawn(c, curve, prev) || !drawn(c, curve, next))
            return false;
    }
    return true;
}

// A buffered sub-pass draws white coverage on a cleared work box; a direct one draws its colour.
void MeshLayer::BeginCoverage(ShapePass& p, const SubPass& sub)
{
    if (!p.direct) {
        if (!sub.straight)
            RV_ImageOps::Clear(&p.workPart, rgb_color{0, 0, 0, 0});
        p.surface->SetColor(255, 255, 255, 255);
    }
    p.surface->UseBBox(true);
    p.surface->ClearBBox();
}

// ---- Fill coverage --------------------------------------------------------------------------------

// Whether the shape's edges lie on more than one curve (the external rasteriser then fills the
// profiled outline wrongly).
bool MeshLayer::EdgesSpanCurves(const ShapePass& p) const
{
    int first = -1;
    for (int i = 0; i < p.numEdges; i++) {
        int c, s;
        if (!fMesh.EdgeCurve(p.shape, i, &c, &s))
            continue;
        if (first < 0)
            first = c;
        else if (c != first)
            return true;
    }
    return false;
}

void MeshLayer::BuildSeamIndex()
{
    const int numCurves = fMesh.GetNumCurves();
    fSeamStart.assign(size_t(numCurves) + 1, 0);
    for (int c = 0; c < numCurves; c++)
        fSeamStart[size_t(c) + 1] = fSeamStart[size_t(c)] + std::max(0, fMesh.GetCurve(c)->GetNumPoints());
    fSeamTop.assign(size_t(fSeamStart[size_t(numCurves)]), -1);
    const int numShapes = fMesh.GetNumShapes();
    // Bottom to top, so the last shape to claim an edge is the topmost.
    for (int index = 0; index < numShapes; index++) {
        const M_Shape* shape = fMesh.GetShape(index);
        if (!shape->fHasFill)
            continue;
        const int numEdges = shape->GetNumEdges();
        for (int i = 0; i < numEdges; i++) {
            int c, s;
            if (fMesh.EdgeCurve(shape, i, &c, &s))
                fSeamTop[size_t(fSeamStart[size_t(c)] + s)] = index;
        }
    }
}

int MeshLayer::SeamTop(int curve, int segment) const
{
    return fSeamTop[size_t(fSeamStart[size_t(curve)] + segment)];
}

// Seams: an edge shared with a filled shape above is stroked so the anti-aliased seam shows no
// background.
// The curve of edge i when a filled shape above shares it (its segment in *segment), else null.
M_Curve* MeshLayer::SeamEdge(const ShapePass& p, int i, int* segment) const
{
    if (p.index >= fMesh.GetNumShapes() - 1)
        return nullptr;
    int c;
    M_Curve* curve = fMesh.EdgeCurve(p.shape, i, &c, segment);
    if (!curve || curve->IsSegmentDeadEnd(*segment) || SeamTop(c, *segment) <= p.index)
        return nullptr;
    return curve;
}

void MeshLayer::StrokeSeams(ShapePass& p)
{
    for (int i = 0; i < p.numEdges; i++) {
        int s;
        M_Curve* curve = SeamEdge(p, i, &s);
        if (!curve)
            continue;
        if (M_Curve* profile = curve->fCachedProfile) {
            float a = 0.0f, b = 1.0f;
            curve->GetSegmentRange(s, &a, &b);
            p.surface->SetPenWidth(2);
            p.xsurface->DrawBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b);
            p.surface->SetPenWidth(1);
        } else {
            RV_Vector2 q[4];
            curve->GetControlPoints(s, q, true);
            p.surface->DrawBezierThick(q, 1.75f, 1.75f, -1.0f, 2.0f);
        }
    }
}

void MeshLayer::FillCoverage(ShapePass& p, SubPass& s)
{
    if (p.direct)
        p.surface->SetColor(s.colour.r, s.colour.g, s.colour.b, 255);
    const bool externalOff = p.surface->ExternalRaster() && p.anyProfileEdge && EdgesSpanCurves(p);
    if (externalOff)
        p.surface->EnableExternalRaster(false);
    if (p.look.noisyShapes)
        p.surface->EnableBezierNoise(p.noiseAmp, p.noiseScale, p.phase);
    StrokeSeams(p);
    p.surface->BeginShape();
    PointsUse ownPoints;  // each from its curve: a render runs beside the view's draws
    s.anyProfile =
        AddShapeOutline(ownPoints, p.surface, p.xsurface, p.shape, p.numEdges, p.shapeFx ? &s.box : nullptr);
    p.surface->EndShape();
    p.surface->DisableBezierNoise();
    if (externalOff)
        p.surface->EnableExternalRaster(true);
}

// ---- Line coverage --------------------------------------------------------------------------------

// The end widths of segment s (fractions of the document height): the style's width when forced or
// unset, then the sketchy variation of line pass j. False when the sketchy pass drops the segment.
bool MeshLayer::LineWidths(const ShapePass& p, M_Curve* curve, int s, int i, int j, const RV_Vector2* q,
                           float* w0, float* w1) const
{
    const PassLook& look = p.look;
    const float w = look.lineWidth;
    *w0 = *w1 = w;
    if (!look.forcedWidth) {
        curve->GetSegmentWidths(s, w0, w1);
        if (*w0 < 0.0f)
            *w0 = w;
        if (*w1 < 0.0f)
            *w1 = w;
    }
    if (!look.noisyLines || !look.extraSketchy)
        return true;
    const float f = look.animatedNoise ? static_cast<float>(fCurFrame) : 0.0f;
    const float fj = static_cast<float>(j);
    const float fi = static_cast<float>(i);
    if (look.extraLines > 0) {
        const float v = RV_Math::Noise(RV_Vector3(fi + f + fj, f + fi - fj, f + p.index + fj), 1.0f, 1.0f);
        const int r = RVi_GfxRound((v + 0.5f) * 10000.0f);
        return r % look.extraLines >= look.extraLines / 3;
    }
    const float z = (f + fj) * 1234.0f;
    const float freq = look.noiseScale > 1e-6f ? 1.0f / look.noiseScale : 1.0f;
    *w0 = std::max(
        0.0f, (RV_Math::Noise(RV_Vector3(q[0].x + fj + f, q[0].y + fj + f, z), 1.0f, freq) + 0.5f) * *w0);
    *w1 = std::max(
        0.0f, (RV_Math::Noise(RV_Vector3(q[3].x + fj + f, q[3].y + fj + f, z), 1.0f, freq) + 0.5f) * *w1);
    return true;
}

// Strokes the exposed part of one segment: brush dabs, a profile, or a thick Bezier with caps.
void MeshLayer::StrokeSegment(ShapePass& p, SubPass& sub, bool useBrush, int c, M_Curve* curve, int s, int i,
                              RV_Vector2* q, float w0, float w1)
{
    RV_Graphics* surface = p.surface;
    XGraphics* xsurface = p.xsurface;
    const PassBrush& brush = p.look.brush;
    M_Curve* profile = curve->fCachedProfile;
    float a0, a1;
    StrokeWidthsInPixels(p, surface, p.look.scaleComp, 1.0f, profile && !useBrush, q, w0, w1, &a0, &a1);
    if (xsurface)
        xsurface->SetColorBrush(sub.brushColours);
    float a, b, t0, t1;
    if (SegmentExposure(curve, s, profile != nullptr, &a, &b, &t0, &t1)) {
        if (useBrush) {
            const int subdivision = surface->BezierMaxSubdivision();
            surface->SetBezierMaxSubdivision(kBrushSubdivision);
            if (!brush.randomize)
                xsurface->SeedRandomNumber(static_cast<unsigned int>(p.index + i));
            if (profile)
                xsurface->BrushBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1,
                                                 brush.align, brush.jitter, brush.spacing, t0, t1);
            else
                xsurface->BrushBezier(q, a0, a1, brush.align, brush.jitter, brush.spacing, t0, t1);
            surface->SetBezierMaxSubdivision(subdivision);
        } else if (profile) {
            xsurface->DrawBezierThickWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1, t0, t1);
        } else {
            surface->DrawBezierThick(q, a0, a1, t0, t1);
            if (p.look.roundCaps)
                DrawRoundCaps(surface, p.shape, c, curve, s, q, a0, a1, a, b);
        }
        sub.anyProfile = sub.anyProfile || profile;
    }
    if (xsurface)
        xsurface->SetColorBrush(false);
}

void MeshLayer::LineCoverage(ShapePass& p, SubPass& sub)
{
    RV_Graphics* surface = p.surface;
    const PassLook& look = p.look;
    if (p.direct)
        surface->SetColor(sub.colour.r, sub.colour.g, sub.colour.b, 255);
    int n = RVi_GfxRound(look.lineWidth * p.H);
    if (n == 0)
        n = 1;
    const int pen = std::max(1, RVi_GfxRound(static_cast<float>(n) * p.k));
    const bool useBrush = p.shapeFx && look.brush.stamp;
    sub.brushColours = useBrush && look.brush.isColor && !look.brush.tint;
    if (useBrush)
        p.xsurface->SetTexture(sub.brushColours && look.brush.colour ? look.brush.colour->Image()
                                                                     : look.brush.stamp->Image());
    float lineMargin = 0.0f;
    // Without a brush, the plain thick segments of a line pass fill as one polygon by the non-zero
    // rule: where segments overlap (joins, tight turns) their anti-aliased edges unite instead of
    // being laid on twice. Profiles, and strokes cut by the near plane, are drawn after it on their
    // own, then the round caps.
    const bool onePolygon = !useBrush;
    struct Cap {
        int c;
        M_Curve* curve;
        int s;
        RV_Vector2 q[4];
        float a0, a1, a, b;
    };
    std::vector<Cap> caps;
    std::vector<int> alone;
    for (int j = 0; j < p.linePasses; j++) {
        if (look.noisyLines)
            surface->EnableBezierNoise(p.noiseAmp, p.noiseScale, p.phase + 7 * j);
        surface->SetPenWidth(pen);
        caps.clear();
        alone.clear();
        if (onePolygon) {
            surface->SetNonZeroFill(true);
            surface->SetExternalNonZeroFill(true);
            surface->BeginShape();
        }
        for (int i = 0; i < p.numEdges; i++) {
            int c, s;
            M_Curve* curve = fMesh.EdgeCurve(p.shape, i, &c, &s);
            if (!curve || !curve->IsSegmentOn(s))
                continue;
            RV_Vector2 q[4];
            curve->GetControlPoints(s, q, true);
            float w0, w1;
            if (!LineWidths(p, curve, s, i, j, q, &w0, &w1))
                continue;
            if (p.shapeFx)
                AccumulateSegment(curve, s, &sub.box);
            lineMargin = std::max(lineMargin, std::max(w0, w1));
            if (!onePolygon || curve->fCachedProfile) {
                if (onePolygon)
                    alone.push_back(i);
                else
                    StrokeSegment(p, sub, useBrush, c, curve, s, i, q, w0, w1);
                continue;
            }
            Cap at{c, curve, s, {q[0], q[1], q[2], q[3]}, 0.0f, 0.0f, 0.0f, 1.0f};
            StrokeWidthsInPixels(p, surface, look.scaleComp, 1.0f, false, q, w0, w1, &at.a0, &at.a1);
            float t0, t1;
            if (!SegmentExposure(curve, s, false, &at.a, &at.b, &t0, &t1))
                continue;
            if (!surface->AddBezierThick(q, at.a0, at.a1, t0, t1))
                alone.push_back(i);
            else if (look.roundCaps)
                caps.push_back(at);
        }
        if (onePolygon) {
            surface->EndShape();
            surface->SetNonZeroFill(false);
            surface->SetExternalNonZeroFill(false);
            for (Cap& at : caps)
                DrawRoundCaps(surface, p.shape, at.c, at.curve, at.s, at.q, at.a0, at.a1, at.a, at.b);
            for (int i : alone) {
                int c, s;
                M_Curve* curve = fMesh.EdgeCurve(p.shape, i, &c, &s);
                RV_Vector2 q[4];
                curve->GetControlPoints(s, q, true);
                float w0, w1;
                if (LineWidths(p, curve, s, i, j, q, &w0, &w1))
                    StrokeSegment(p, sub, useBrush, c, curve, s, i, q, w0, w1);
            }
        }
        surface->SetPenWidth(1);
        surface->DisableBezierNoise();
    }
    if (useBrush)
        p.xsurface->SetTexture(nullptr);
    GrowBox(sub.box, lineMargin);
}

// ---- From coverage to the layer image --------------------------------------------------------------

// The pass rectangle: what was drawn, with the effects' margin (in pixels) and their box scaled by
// the effect box scale; inside the work box. False when nothing was drawn there.
bool MeshLayer::SubPassRect(const ShapePass& p, SubPass& sub, RV_Rect* r)
{
    float minX, minY, maxX, maxY;
    p.g->GetBBox(&minX, &minY, &maxX, &maxY);
    if (minX > maxX || minY > maxY)
        return false;
    M_ShapeStyle* const* effects = sub.fill ? p.fillEffects : p.lineEffects;
    const int numEffects = sub.fill ? p.numFillEffects : p.numLineEffects;
    int m = kSubPassMargin;
    if (p.shapeFx) {
        float padding = 0.0f;
        bool boxScaled = false;
        for (int i = 0; i < numEffects; i++) {
            padding += effects[i]->Padding();
            const int id = effects[i]->StyleID();
            boxScaled = boxScaled || id == 9 || id == 10;
        }
        if (sub.fill && p.crayon)
            padding += p.crayon->Padding();
        if (boxScaled)
            ScaleBox(sub.box, EffectBoxScale(p.shape, true));
        if (sub.anyProfile)
            ScaleBox(sub.box, 2.0f);
        GrowBox(sub.box, padding);
        m = std::max(kSubPassMargin, RVi_GfxRound(p.H * p.k * padding));
    }
    *r = RV_Rect(ClampedPixel(std::floor(double(minX)) - m, p.work.left, p.work.right + 1),
                 ClampedPixel(std::floor(double(minY)) - m, p.work.top, p.work.bottom + 1),
                 ClampedPixel(std::ceil(double(maxX)) + m, p.work.left - 1, p.work.right),
                 ClampedPixel(std::ceil(double(maxY)) + m, p.work.top - 1, p.work.bottom));
    return r->left <= r->right && r->top <= r->bottom;
}

// Whether the render style stands in for the sub-pass's effects.
bool MeshLayer::StyleReplacesEffects(const ShapePass& p, const SubPass& sub)
{
    if (!p.style)
        return false;
    const bool fillStyled = p.style->fFillStyle != QuroRenderStyle::RS_FILL_NORMAL;
    const bool lineStyled = p.style->fLineStyle != QuroRenderStyle::RS_LINE_NORMAL;
    if (sub.fill)
        return fillStyled && !p.crayon;
    return p.hasFill ? lineStyled : (fillStyled || lineStyled);
}

// Tiles the sub-pass's texture over the part, scaling its alpha, from an offset drawn from a
// generator of this layer, frame and sub-pass: the same frame gets the same offset on any thread.
void MeshLayer::ApplyTexture(const ShapePass& p, const SubPass& sub, const RV_image& part)
{
    constexpr uint32_t kTextureOffsetStream = 0x74657874u;  // "text"
    RV_Path& path = sub.fill ? fFillTexture : fLineTexture;
    RV_BaseImage& texture = sub.fill ? fFillTextureImage : fLineTextureImage;
    if (path.IsEmpty() || !LoadTexture(path, texture))
        return;
    RV_RandomNumberGenerator random;
    const uint32_t subPass = static_cast<uint32_t>(2 * p.index + (sub.fill ? 0 : 1));
    random.Seed(RenderSeed(fCurFrame, RVi_MixSeed(kTextureOffsetStream, subPass)));
    const int x = random.Random() % part.width;
    const int y = random.Random() % part.height;
    RV_ImageOps::TileImageAlphaScale(texture, &part, x, y);
}

// Colour, effects, alpha and texture on the coverage, then the blend into the layer image.
void MeshLayer::FinishSubPass(ShapePass& p, SubPass& sub)
{
    RV_Rect r;
    if (!SubPassRect(p, sub, &r))
        return;
    RV_image part;
    if (RV_ImageOps::FillImage(&p.whole, r, &part, false) != 0)
        return;
    if (!(sub.brushColours && !sub.fill))
        CoverageToColour(part, sub.colour);
    if (p.shapeFx && !StyleReplacesEffects(p, sub)) {
        M_ShapeStyle* crayon[1] = {p.crayon.get()};
        const bool crayonFill = sub.fill && p.crayon;
        M_ShapeStyle** effects = crayonFill ? crayon : sub.fill ? p.fillEffects : p.lineEffects;
        const int numEffects = crayonFill ? 1 : sub.fill ? p.numFillEffects : p.numLineEffects;
        for (int i = 0; i < numEffects; i++)
            effects[i]->Process2(p.g, &part, r, sub.box, p.scratch, p.doc, this, p.k, p.shape, true);
    }
    if (sub.colour.a < 255)
        RV_ImageOps::RescaleAlpha(&part, 0, 255, sub.colour.a);
    if (p.shapeFx)
        ApplyTexture(p, sub, part);
    const int x = r.left - p.offset;
    const int y = r.top - p.offset;
    if (sub.fill || !p.options->fStrokesExcluded)
        RV_ImageOps::BlitAlpha(&part, p.image, x, y, true);
    else
        RV_ImageOps::SubtractAlpha(&part, p.image, x, y);
}
