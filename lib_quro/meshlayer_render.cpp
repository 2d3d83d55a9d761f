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

namespace {

constexpr int32_t kMaxRenderExtraLines = 1024;   // as many as a document file may hold


constexpr int kBrushSubdivision = 2048;
constexpr float kFullTurn = 6.2831855f;

// The brush a pass strokes with: the shape's resolved brush or the render style's.
struct PassBrush {
    const RV_BaseImage* stamp = nullptr;     // borrows; null: no brush
    const RV_BaseImage* colour = nullptr;    // borrows the colour image of a colour brush
    bool isColor = false;
    bool align = false;
    float jitter = 0.0f;
    float spacing = 0.25f;
    bool randomize = false;
    bool tint = true;
};

// What one shape pass draws, after the shape's style and the render style.
struct PassLook {
    rgb_color fill;
    rgb_color line;
    float lineWidth;             // fraction of the document height
    bool forcedWidth = false;    // the style's width at both ends of every segment
    bool roundCaps;
    PassBrush brush;
    int32_t extraLines;
    float noiseScale;
    float noiseAmp;
    bool extraSketchy;
    bool animatedNoise;
    bool noisyLines;
    bool noisyShapes;
    bool scaleComp;
};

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

// The document's render style on one pass. k: the pass's pixel scale; j: the crayon density scale.
void ApplyRenderStyle(const QuroRenderStyle& style, bool hasFill, float k, QuroDoc* doc, rgb_color* crayonColour,
                      PassLook* look)
{
    float& w = look->lineWidth;
    const int line = style.fLineStyle;
    if (line == QuroRenderStyle::RS_LINE_NONE)
        w = 0.0f;
    else if (line == QuroRenderStyle::RS_LINE_BLACK) {
        look->line = {0, 0, 0, look->line.a};
        look->brush = PassBrush();
    } else if (line >= QuroRenderStyle::RS_LINE_SKETCHY && line <= QuroRenderStyle::RS_LINE_CHALK && w > 1e-6f) {
        look->roundCaps = false;
        look->forcedWidth = true;
        look->brush = PassBrush();
        const bool chalkOrCrayon = line == QuroRenderStyle::RS_LINE_CRAYON || line == QuroRenderStyle::RS_LINE_CHALK;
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
        if (line == QuroRenderStyle::RS_LINE_CRAYON) {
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
        } else if (line == QuroRenderStyle::RS_LINE_CHALK) {
            look->line = {255, 255, 255, 220};
        }
        if (chalkOrCrayon) {
            if (M_Brush* brush = M_Brush::FindBrush("Brush002.png")) {
                if (brush->fStamp.IsValid()) {
                    look->brush.stamp = &brush->fStamp;
                    look->brush.align = false;
                    look->brush.jitter = kFullTurn;
                    look->brush.spacing = 0.45f;
                    look->brush.tint = true;
                    look->brush.isColor = false;
                    look->brush.randomize = !style.fMinimizeRandomness;
                }
            }
        }
    }

    // Fills. The crayon-textured fill styles (4 to 7) change the colour here; their crayon effect
    // comes with the crayon effect's own class.
    switch (style.fFillStyle) {
    case QuroRenderStyle::RS_FILL_BACKGROUND:
    case QuroRenderStyle::RS_FILL_BACKGROUND_SHOWTHROUGH: {
        const rgb_color back = doc ? doc->BackCol() : rgb_color{255, 255, 255, 255};
        look->fill = {back.r, back.g, back.b, look->fill.a};
        if (style.fFillStyle == QuroRenderStyle::RS_FILL_BACKGROUND_SHOWTHROUGH)
            look->fill.a = std::min<uint8_t>(look->fill.a, 220);
        break;
    }
    case QuroRenderStyle::RS_FILL_CRAYON:
        if (hasFill)
            look->fill = ScaleHsv(look->fill, 0.75f, 1.0f);
        break;
    case QuroRenderStyle::RS_FILL_HATCHED:
        if (hasFill)
            look->fill = {128, 128, 128, look->fill.a};
        break;
    case QuroRenderStyle::RS_FILL_CHALK:
        if (hasFill) {
            look->fill = ScaleHsv(look->fill, 0.5f, 0.5f);
            look->fill.a = std::min<uint8_t>(look->fill.a, 220);
        }
        break;
    default:
        break;
    }
}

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

// Colour channels = the colour, alpha = the former red (the white coverage drawn on black).
void CoverageToColour(const RV_image& part, rgb_color c)
{
    for (int32_t y = 0; y < part.height; y++) {
        uint8_t* p = part.pixels + static_cast<ptrdiff_t>(y) * part.rowBytes;
        for (int32_t x = 0; x < part.width; x++, p += 4) {
            p[0] = p[1];
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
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

}  // namespace

int MeshLayer::CountRenderPasses()
{
    if (f3DLayer)
        return f3DLayer->CountRenderPasses();
    return fMesh.GetNumShapes();
}

void MeshLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch, int pass,
                         QuroRenderOptions* options)
{
    if (!g || !image || !options || !g->Image()->pixels || g->PixelBytes() != 4)
        return;
    fIsRendering = true;
    fMesh.PurgeCurveLengths();
    fMesh.CacheProfileCurves(doc);
    SetCurFrameFromDoc(doc);
    if (pass == 0)
        fCrayonColor = {0, 0, 0, 255};
    const bool previewed = PreviewRestFrame(doc);

    if (f3DLayer)
        f3DLayer->RenderMe(doc, g, image, scratch, pass, options);
    else if (pass >= 0 && pass < fMesh.GetNumShapes())
        RenderShape(doc, g, image, scratch, pass, options);
    if (previewed)
        RestoreRestFrame();
    fIsRendering = false;
}

void MeshLayer::RenderShape(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch, int pass,
                            QuroRenderOptions* options)
{
    M_Shape* shape = fMesh.GetShape(pass);
    const QuroRenderStyle* style = options->fRenderStyle;
    const bool hadFill = shape->fHasFill;
    if (style && style->fFillStyle == QuroRenderStyle::RS_FILL_NONE)
        shape->fHasFill = false;
    const bool hasFill = shape->fHasFill;
    const float F = IsShapeStaticBound(shape) ? 2.0f : 1.25f;
    const bool shapeFx = options->fShapeEffects;

    ShapeLook resolved;
    ResolveLook(shape, true, &resolved);
    PassLook look;
    look.fill = resolved.fill;
    look.line = resolved.line;
    look.lineWidth = resolved.lineWidth;
    look.roundCaps = resolved.caps == 1;
    if (M_Style* b = resolved.brush) {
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
    if (style && style->fLineStyle != QuroRenderStyle::RS_LINE_NORMAL &&
        style->fLineStyle != QuroRenderStyle::RS_LINE_BLACK)
        look.scaleComp = false;

    const int numEdges = shape->GetNumEdges();
    auto edgeCurve = [&](int i, int* c, int* s) { return fMesh.EdgeCurve(shape, i, c, s); };
    bool anyProfileEdge = false;
    for (int i = 0; i < numEdges && !anyProfileEdge; i++) {
        int c, s;
        M_Curve* curve = edgeCurve(i, &c, &s);
        anyProfileEdge = curve && curve->fCachedProfile;
    }

    // 6. Direct drawing: plain opaque shapes go straight onto the direct target. A render style
    // that changes anything keeps the buffered path (it may lower the alphas it is judged by).
    M_ShapeStyle* fillEffects[6];
    M_ShapeStyle* lineEffects[6];
    const int numFillEffects = SubPassEffects(shape, true, fillEffects);
    const int numLineEffects = SubPassEffects(shape, false, lineEffects);
    const bool outline = shape->fHasOutline && resolved.lineWidth > 1e-6f;
    XGraphics* directX = options->fDirectGraphics ? dynamic_cast<XGraphics*>(options->fDirectGraphics) : nullptr;
    const bool direct = options->fDirectGraphics && (!hasFill || look.fill.a == 255) &&
                        (!outline || (look.line.a == 255 && !look.brush.stamp)) && fFillTexture.IsEmpty() &&
                        fLineTexture.IsEmpty() &&
                        !(shapeFx && ((hasFill && numFillEffects > 0) || (outline && numLineEffects > 0))) &&
                        (!anyProfileEdge || directX) &&
                        (!style || (style->fFillStyle == QuroRenderStyle::RS_FILL_NORMAL &&
                                    style->fLineStyle == QuroRenderStyle::RS_LINE_NORMAL));
    RV_Graphics* surface = direct ? options->fDirectGraphics : g;
    XGraphics* xsurface = direct ? directX : g;

    // 7. The surface and the pixel scale.
    surface->EnableGapFilling(fGapFilling);
    surface->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc ? doc->CurFrame() : 0, &parentFromLayer, doc);
    surface->ApplyMatrix(parentFromLayer);
    const float H = doc ? static_cast<float>(doc->Height()) : static_cast<float>(g->Height());
    const float h = static_cast<float>(surface->Height());
    const float k = h / H * (look.scaleComp ? surface->CurrentScale(false) : surface->ViewZoom());

    // 8. The document's render style (its look is computed before the line passes below).
    if (style)
        ApplyRenderStyle(*style, hasFill, k, doc, &fCrayonColor, &look);

    // 9. Line passes and noise in pixels.
    // A script may have set any count; the file reader's limit holds here too, so a render ends.
    const int linePasses = look.noisyLines ? std::clamp(look.extraLines, 0, kMaxRenderExtraLines) + 1 : 1;
    const int noiseAmp = RVi_GfxRound(look.noiseAmp * H * k);
    const int noiseScale = RVi_GfxRound(look.noiseScale * H * k);
    const int phase = look.animatedNoise ? fCurFrame : 0;
    const float w = look.lineWidth;

    RV_image whole;
    g->FillImage(&whole);
    const int offset = (whole.width != image->width || whole.height != image->height) ? options->fMargin : 0;

    // The work box: what this pass may draw, cleared before and clipped to while drawing.
    // Shape effects get the whole surface and see it transparent outside the pass, so a pass that
    // runs them clears all of it.
    RV_Rect work(0, 0, whole.width - 1, whole.height - 1);
    const bool runsEffects = shapeFx && (numFillEffects > 0 || numLineEffects > 0);
    if (!direct && !anyProfileEdge && !runsEffects) {
        float maxWidth = w;
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        bool hull = true;
        for (int i = 0; i < numEdges && hull; i++) {
            int c, s;
            M_Curve* curve = edgeCurve(i, &c, &s);
            if (!curve)
                continue;
            RV_Vector2 q[4];
            curve->GetControlPoints(s, q, true);
            for (const RV_Vector2& p : q) {
                RV_Point pixel;
                if (!g->WorldToScreen(p, pixel)) {
                    hull = false;
                    break;
                }
                const float px = static_cast<float>(pixel.x);
                const float py = static_cast<float>(pixel.y);
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
            }
            if (!look.forcedWidth) {
                float w0, w1;
                curve->GetSegmentWidths(s, &w0, &w1);
                maxWidth = std::max(maxWidth, std::max(w0, w1));
            }
        }
        if (hull && minX <= maxX) {
            // Strokes reach 1.5 widths at most after the sketchy variation, brush dabs less; then
            // noise, and the seam stroke, anti-aliasing and the 4-pixel pass margin.
            const float reach = 1.5f * maxWidth * H * k + static_cast<float>(std::abs(noiseAmp)) + 12.0f;
            work.left = std::max(work.left, static_cast<int>(std::floor(minX - reach)));
            work.top = std::max(work.top, static_cast<int>(std::floor(minY - reach)));
            work.right = std::min(work.right, static_cast<int>(std::ceil(maxX + reach)));
            work.bottom = std::min(work.bottom, static_cast<int>(std::ceil(maxY + reach)));
        }
    }
    if (work.left > work.right || work.top > work.bottom) {
        surface->Pop();
        shape->fHasFill = hadFill;
        return;
    }
    RV_image workPart;
    if (!direct) {
        RV_ImageOps::FillImage(&whole, work, &workPart, false);
        g->Push();
        g->SetIdentityMatrix();
        g->SetClipRect(work);
        g->Pop();
    }

    // 10. Sub-passes: fill, then line.
    const int subPasses = hasFill ? (w >= 1e-6f ? 2 : 1) : 1;
    for (int sub = 0; sub < subPasses; sub++) {
        const bool fillPass = hasFill && sub == 0;
        const rgb_color colour = fillPass ? look.fill : look.line;
        if (!direct) {
            RV_ImageOps::Clear(&workPart, rgb_color{0, 0, 0, 0});
            surface->SetColor(255, 255, 255, 255);
        } else {
            surface->SetColor(colour.r, colour.g, colour.b, 255);
        }
        surface->UseBBox(true);
        surface->ClearBBox();
        RV_BBox box;
        bool anyProfile = false;
        bool brushColours = false;
        float lineMargin = 0.0f;

        if (fillPass && fFillAndStrokeDisplay != 1) {
            const bool externalOff = surface->ExternalRaster() && anyProfileEdge && [&] {
                int first = -1;
                for (int i = 0; i < numEdges; i++) {
                    int c, s;
                    if (!edgeCurve(i, &c, &s))
                        continue;
                    if (first < 0)
                        first = c;
                    else if (c != first)
                        return true;
                }
                return false;
            }();
            if (externalOff)
                surface->EnableExternalRaster(false);
            if (look.noisyShapes)
                surface->EnableBezierNoise(noiseAmp, noiseScale, phase);
            // Seams: an edge shared with a filled shape above is stroked so the anti-aliased seam
            // shows no background.
            const int numShapes = fMesh.GetNumShapes();
            if (pass < numShapes - 1) {
                for (int i = 0; i < numEdges; i++) {
                    int c, s;
                    M_Curve* curve = edgeCurve(i, &c, &s);
                    if (!curve || curve->IsSegmentDeadEnd(s))
                        continue;
                    for (int above = numShapes - 1; above > pass; above--) {
                        M_Shape* other = fMesh.GetShape(above);
                        if (!other->fHasFill || !other->ContainsEdge(c, s))
                            continue;
                        if (M_Curve* profile = curve->fCachedProfile) {
                            float a = 0.0f, b = 1.0f;
                            curve->GetSegmentRange(s, &a, &b);
                            surface->SetPenWidth(2);
                            xsurface->DrawBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b);
                            surface->SetPenWidth(1);
                        } else {
                            RV_Vector2 q[4];
                            curve->GetControlPoints(s, q, true);
                            surface->DrawBezierThick(q, 1.75f, 1.75f, -1.0f, 2.0f);
                        }
                        break;
                    }
                }
            }
            surface->BeginShape();
            anyProfile = AddShapeOutline(surface, xsurface, shape, numEdges, shapeFx ? &box : nullptr);
            surface->EndShape();
            surface->DisableBezierNoise();
            if (externalOff)
                surface->EnableExternalRaster(true);
        } else if (!fillPass && w > 1e-6f && fFillAndStrokeDisplay != 0) {
            int n = RVi_GfxRound(w * H);
            if (n == 0)
                n = 1;
            const int pen = std::max(1, RVi_GfxRound(static_cast<float>(n) * k));
            const bool useBrush = shapeFx && look.brush.stamp;
            brushColours = useBrush && look.brush.isColor && !look.brush.tint;
            if (useBrush)
                xsurface->SetTexture(brushColours && look.brush.colour ? look.brush.colour->Image()
                                                                       : look.brush.stamp->Image());
            const float f = look.animatedNoise ? static_cast<float>(fCurFrame) : 0.0f;
            for (int j = 0; j < linePasses; j++) {
                if (look.noisyLines)
                    surface->EnableBezierNoise(noiseAmp, noiseScale, phase + 7 * j);
                surface->SetPenWidth(pen);
                for (int i = 0; i < numEdges; i++) {
                    int c, s;
                    M_Curve* curve = edgeCurve(i, &c, &s);
                    if (!curve || !curve->IsSegmentOn(s))
                        continue;
                    RV_Vector2 q[4];
                    curve->GetControlPoints(s, q, true);
                    float w0 = w, w1 = w;
                    if (!look.forcedWidth) {
                        curve->GetSegmentWidths(s, &w0, &w1);
                        if (w0 < 0.0f)
                            w0 = w;
                        if (w1 < 0.0f)
                            w1 = w;
                    }
                    if (look.noisyLines && look.extraSketchy) {
                        const float fj = static_cast<float>(j);
                        const float fi = static_cast<float>(i);
                        if (look.extraLines > 0) {
                            const float v = RV_Math::Noise(RV_Vector3(fi + f + fj, f + fi - fj, f + pass + fj), 1.0f, 1.0f);
                            const int r = RVi_GfxRound((v + 0.5f) * 10000.0f);
                            if (r % look.extraLines < look.extraLines / 3)
                                continue;
                        } else {
                            const float z = (f + fj) * 1234.0f;
                            const float freq = look.noiseScale > 1e-6f ? 1.0f / look.noiseScale : 1.0f;
                            w0 = std::max(0.0f, (RV_Math::Noise(RV_Vector3(q[0].x + fj + f, q[0].y + fj + f, z), 1.0f, freq) + 0.5f) * w0);
                            w1 = std::max(0.0f, (RV_Math::Noise(RV_Vector3(q[3].x + fj + f, q[3].y + fj + f, z), 1.0f, freq) + 0.5f) * w1);
                        }
                    }
                    M_Curve* profile = curve->fCachedProfile;
                    float a0, a1;
                    if (profile && !useBrush) {
                        a0 = w0 * h / H;
                        a1 = w1 * h / H;
                        if (!look.scaleComp) {
                            a0 /= surface->CurrentScale(false, q[0]);
                            a1 /= surface->CurrentScale(false, q[3]);
                        }
                    } else if (look.scaleComp) {
                        a0 = w0 * H * h / H * surface->CurrentScale(false, q[0]);
                        a1 = w1 * H * h / H * surface->CurrentScale(false, q[3]);
                    } else {
                        a0 = w0 * H * k;
                        a1 = w1 * H * k;
                    }
                    if (xsurface)
                        xsurface->SetColorBrush(brushColours);
                    float a, b, t0, t1;
                    if (SegmentExposure(curve, s, profile != nullptr, &a, &b, &t0, &t1)) {
                        if (useBrush) {
                            const int subdivision = surface->BezierMaxSubdivision();
                            surface->SetBezierMaxSubdivision(kBrushSubdivision);
                            if (!look.brush.randomize)
                                xsurface->SeedRandomNumber(static_cast<unsigned int>(pass + i));
                            if (profile)
                                xsurface->BrushBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1,
                                                                 look.brush.align, look.brush.jitter, look.brush.spacing,
                                                                 t0, t1);
                            else
                                xsurface->BrushBezier(q, a0, a1, look.brush.align, look.brush.jitter,
                                                      look.brush.spacing, t0, t1);
                            surface->SetBezierMaxSubdivision(subdivision);
                        } else if (profile) {
                            xsurface->DrawBezierThickWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1,
                                                                 t0, t1);
                        } else {
                            surface->DrawBezierThick(q, a0, a1, t0, t1);
                            if (look.roundCaps)
                                DrawRoundCaps(surface, shape, c, curve, s, q, a0, a1, a, b);
                        }
                        anyProfile = anyProfile || profile;
                    }
                    if (xsurface)
                        xsurface->SetColorBrush(false);
                    if (shapeFx)
                        AccumulateSegment(curve, s, &box);
                    lineMargin = std::max(lineMargin, std::max(w0, w1));
                }
                surface->SetPenWidth(1);
                surface->DisableBezierNoise();
            }
            if (useBrush)
                xsurface->SetTexture(nullptr);
            GrowBox(box, lineMargin);
        }
        surface->UseBBox(false);
        if (direct)
            continue;

        // 5. Bounds and effect margin.
        float minX, minY, maxX, maxY;
        g->GetBBox(&minX, &minY, &maxX, &maxY);
        if (minX > maxX || minY > maxY)
            continue;    // nothing was drawn
        M_ShapeStyle** effects = fillPass ? fillEffects : lineEffects;
        const int numEffects = fillPass ? numFillEffects : numLineEffects;
        int m = 4;
        if (shapeFx) {
            float P = 0.0f;
            bool boxScaled = false;
            for (int i = 0; i < numEffects; i++) {
                P += effects[i]->Padding();
                const int id = effects[i]->StyleID();
                boxScaled = boxScaled || id == 9 || id == 10;
            }
            if (boxScaled)
                ScaleBox(box, F);
            if (anyProfile)
                ScaleBox(box, 2.0f);
            GrowBox(box, P);
            m = std::max(4, RVi_GfxRound(H * k * P));
        }
        // 6. The pass rectangle.
        RV_Rect r(static_cast<int>(std::floor(minX)) - m, static_cast<int>(std::floor(minY)) - m,
                  static_cast<int>(std::ceil(maxX)) + m, static_cast<int>(std::ceil(maxY)) + m);
        r.left = std::max(r.left, work.left);
        r.top = std::max(r.top, work.top);
        r.right = std::min(r.right, work.right);
        r.bottom = std::min(r.bottom, work.bottom);
        if (r.left > r.right || r.top > r.bottom)
            continue;
        RV_image part;
        if (RV_ImageOps::FillImage(&whole, r, &part, false) != 0)
            continue;
        // 7. Colour.
        if (!(brushColours && !fillPass))
            CoverageToColour(part, colour);
        // 8. Effects, unless the render style stands in for them.
        const bool styled = style && (fillPass ? style->fFillStyle != QuroRenderStyle::RS_FILL_NORMAL
                                               : (hasFill ? style->fLineStyle != QuroRenderStyle::RS_LINE_NORMAL
                                                          : (style->fFillStyle != QuroRenderStyle::RS_FILL_NORMAL ||
                                                             style->fLineStyle != QuroRenderStyle::RS_LINE_NORMAL)));
        if (shapeFx && !styled) {
            for (int i = 0; i < numEffects; i++)
                effects[i]->Process2(g, &part, r, box, scratch, doc, this, k, shape, true);
        }
        // 9. Alpha.
        if (colour.a < 255)
            RV_ImageOps::RescaleAlpha(&part, 0, 255, colour.a);
        // 10. Texture.
        if (shapeFx) {
            RV_Path& path = fillPass ? fFillTexture : fLineTexture;
            RV_BaseImage& texture = fillPass ? fFillTextureImage : fLineTextureImage;
            if (!path.IsEmpty() && LoadTexture(path, texture))
                RV_ImageOps::TileImageAlphaScale(texture, &part, std::rand() % part.width, std::rand() % part.height);
        }
        // 11. Composite.
        if (fillPass || !options->fStrokesExcluded)
            RV_ImageOps::BlitAlpha(&part, image, r.left - offset, r.top - offset, true);
        else
            RV_ImageOps::SubtractAlpha(&part, image, r.left - offset, r.top - offset);
    }

    // 11. Restore.
    if (!direct)
        g->ClearClipRect();
    surface->Pop();
    shape->fHasFill = hadFill;
}
