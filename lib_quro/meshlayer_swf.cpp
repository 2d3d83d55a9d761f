// MeshLayer's SWF output: its shapes as SWF shapes (fills, gradients, lines, ribbons for variable
// widths), written into a clip once for a layer that does not change, else into the movie per frame.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_memstream.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr float kClip = 1638.0f;
constexpr float kPullLimit = 2048.0f;
// A centre beyond the pull-in limit (a surface wider than 4,096 pixels) never gets every point
// inside; the halving stops after this many rounds and the clamp takes over.
constexpr int kMaxPullRounds = 64;
constexpr float kSame = 1e-6f;
// The widest line the format holds: 65,535 twips at 20 twips per pixel.
constexpr int kMaxLinePixels = 65535 / 20;

constexpr uint8_t kNoFill = 1;  // dead or loose end: left out of fills
constexpr uint8_t kNoLine = 2;  // switched off: left out of lines

struct SwfEdge {
    RV_Vector2 cp[4];
    uint8_t flags = 0;
    float w0 = 0.0f;
    float w1 = 0.0f;
};

bool Same(const RV_Vector2& a, const RV_Vector2& b)
{
    return std::fabs(a.x - b.x) <= kSame && std::fabs(a.y - b.y) <= kSame;
}

// Half away from zero.
int RoundHalfAway(float x)
{
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}

RV_Vector2 Mapped(const RV_Matrix& m, RV_Vector2 p)
{
    m.Transform(p);
    return p;
}

float Cross(const RV_Vector2& a, const RV_Vector2& b)
{
    return a.x * b.y - a.y * b.x;
}

void Reverse(SwfEdge& e)
{
    std::swap(e.cp[0], e.cp[3]);
    std::swap(e.cp[1], e.cp[2]);
    std::swap(e.w0, e.w1);
}

// A unit vector along d, or along fallback when d has no length.
RV_Vector2 Unit(RV_Vector2 d, RV_Vector2 fallback)
{
    float m = d.Mag();
    if (!(m > 1e-12f)) {
        d = fallback;
        m = d.Mag();
    }
    return m > 1e-12f ? d / m : RV_Vector2(0.0f, 0.0f);
}

// The multi-stop gradient of a fill effect slot: its type and its stops at the frame. Read through
// the effect's own token layout and channels, so a stored effect answers as the editing one does.
struct SwfGradient {
    int type = -1;
    std::vector<std::pair<float, rgb_color>> stops;
};

bool ReadGradient(M_ShapeStyle* effect, int frame, SwfGradient* out)
{
    if (!effect || effect->StyleID() != 9)
        return false;
    if (auto* stored = dynamic_cast<SS_StoredEffect*>(effect)) {
        for (int i = 0; i < stored->CountSettings(); i++) {
            const SS_StoredEffect::Setting* s = stored->GetSetting(i);
            if (!s)
                continue;
            if (s->kind == SS_StoredEffect::Setting::kInt && out->type < 0)
                out->type = s->integer;
            if (s->kind == SS_StoredEffect::Setting::kStops) {
                for (const auto& stop : s->stops) {
                    if (stop.first && stop.second)
                        out->stops.emplace_back(stop.first->GetValue(frame),
                                                stop.second->GetValue(frame).AsColorStruct());
                }
            }
        }
        return out->type >= 0;
    }
    RV_MemStream stream;
    if (stream.OpenWrite() != 0)
        return false;
    effect->Save(&stream);
    stream.Rewind();
    int type = -1;
    if (!stream.ReadInt(&type))
        return false;
    out->type = type;
    const int channels = effect->CountChannels();
    for (int i = 0; i + 1 < channels; i += 2) {
        auto* position = dynamic_cast<AnimVal*>(effect->GetChannel(i));
        auto* colour = dynamic_cast<AnimColor*>(effect->GetChannel(i + 1));
        if (position && colour)
            out->stops.emplace_back(position->GetValue(frame), colour->GetValue(frame).AsColorStruct());
    }
    return true;
}

// The shape's own style's first fill effect when it is a multi-stop gradient, else its second.
bool ShapeGradient(M_Shape* shape, int frame, SwfGradient* out)
{
    *out = SwfGradient();
    if (ReadGradient(shape->fMyStyle.fFillEffect1.get(), frame, out))
        return true;
    *out = SwfGradient();
    return ReadGradient(shape->fMyStyle.fFillEffect2.get(), frame, out);
}

// The edges of a shape in their drawn order: chained end to start, split into runs, each run
// turned so that the first run has one winding and the others the opposite.
void ChainAndOrient(std::vector<SwfEdge>& edges, bool mirrored)
{
    const size_t n = edges.size();
    for (size_t a = 0; a + 1 < n; a++) {
        const RV_Vector2 end = edges[a].cp[3];
        for (size_t b = a + 1; b < n; b++) {
            if (edges[b].flags & kNoFill)
                continue;
            const bool byStart = Same(edges[b].cp[0], end);
            if (!byStart && !Same(edges[b].cp[3], end))
                continue;
            SwfEdge moved = edges[b];
            edges.erase(edges.begin() + static_cast<long>(b));
            if (!byStart)
                Reverse(moved);
            edges.insert(edges.begin() + static_cast<long>(a + 1), moved);
            break;
        }
    }

    bool firstRun = true;
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && Same(edges[end].cp[0], edges[end - 1].cp[3]))
            end++;
        float turning = 0.0f;
        RV_Vector2 direction = edges[start].cp[3] - edges[start].cp[0];
        for (size_t i = start + 1; i < end; i++) {
            const RV_Vector2 chord = edges[i].cp[3] - edges[i].cp[0];
            // A zero-length chord has no direction; the turn is measured past it.
            if (chord.SquaredMag() <= 0.0f)
                continue;
            if (direction.SquaredMag() > 0.0f)
                turning += std::atan2(Cross(direction, chord), direction.Dot(chord));
            direction = chord;
        }
        if (!firstRun)
            turning = -turning;
        if (mirrored)
            turning = -turning;
        if (turning > 0.0f) {
            std::reverse(edges.begin() + static_cast<long>(start), edges.begin() + static_cast<long>(end));
            for (size_t i = start; i < end; i++)
                Reverse(edges[i]);
        }
        firstRun = false;
        start = end;
    }
}

void ToArray(const RV_Vector2 cp[4], float out[4][2])
{
    for (int i = 0; i < 4; i++) {
        out[i][0] = cp[i].x;
        out[i][1] = cp[i].y;
    }
}

// Moves every point beyond the pull-in limit halfway towards the surface's centre until all are
// inside (or the rounds run out).
void PullIn(RV_Vector2* p, int count, RV_Vector2 centre)
{
    for (int round = 0; round < kMaxPullRounds; round++) {
        bool outside = false;
        for (int i = 0; i < count; i++) {
            if (std::fabs(p[i].x) > kPullLimit || std::fabs(p[i].y) > kPullLimit) {
                outside = true;
                p[i] = (p[i] + centre) * 0.5f;
            }
        }
        if (!outside)
            return;
    }
}

}  // namespace

float MeshLayer::SWF_NumClip(float value)
{
    return std::clamp(value, -kClip, kClip);
}

void MeshLayer::ReleaseSWF()
{
    for (SWFShape_s* shape : fSWFShapes)
        destroySWFShape(shape);
    fSWFShapes.clear();
    for (SWFFill_s* fill : fSWFFills)
        destroySWFFill(fill);
    fSWFFills.clear();
    if (fSWFClip)
        destroySWFMovieClip(fSWFClip);
    fSWFClip = nullptr;
}

bool MeshLayer::PlaceSWFClip(XGraphics* g)
{
    SWFMovie_s* movie = g->FlashWriter();
    const RV_Vector2 o = fOrigin;
    const RV_Matrix& mc = fSWFMatrix;
    const RV_Matrix t = g->CurrentTransform();
    const RV_Vector2 a = Mapped(mc, o);
    const RV_Vector2 x = Mapped(mc, o + RV_Vector2(1.0f, 0.0f)) - a;
    const RV_Vector2 y = Mapped(mc, o + RV_Vector2(0.0f, 1.0f)) - a;
    const RV_Vector2 a2 = Mapped(t, o);
    const RV_Vector2 x2 = Mapped(t, o + RV_Vector2(1.0f, 0.0f)) - a2;
    const RV_Vector2 y2 = Mapped(t, o + RV_Vector2(0.0f, 1.0f)) - a2;

    const float theta2 = std::atan2(-x2.y, x2.x);
    float theta;
    float m = 1.0f;
    if ((Cross(x, y) < 0.0f) != (Cross(x2, y2) < 0.0f)) {
        theta = std::atan2(-x.y, -x.x);
        m = -1.0f;
    } else {
        theta = std::atan2(-x.y, x.x);
    }
    SWFDisplayItem_s* item = SWFMovie_add(movie, fSWFClip);
    if (!item)
        return false;
    const float sx = x.Mag() > 0.0f ? m * x2.Mag() / x.Mag() : m;
    const float sy = y.Mag() > 0.0f ? y2.Mag() / y.Mag() : 1.0f;
    SWFDisplayItem_scaleTo(item, sx, sy);
    SWFDisplayItem_rotateTo(item, (theta2 - theta) * 180.0 / RV_Math::kPiDouble);
    SWFDisplayItem_moveTo(item, a2.x, a2.y);
    SWFDisplayItem_setColorMult(item, 1.0f, 1.0f, 1.0f, fAlpha.value);
    g->FlashDisplayList()->Add(item);
    g->SetFlashDepth(g->FlashDepth() + 1);
    return true;
}

// What one export shares across its shapes, and the shape being written.
struct MeshLayer::SwfWork {
    SWFMovie_s* movie = nullptr;  // borrows the surface's movie
    XGraphics* g = nullptr;       // borrows
    float docH = 0.0f;            // document height, pixels
    float k = 0.0f;               // line-width pixels per document pixel
    int frame = 0;
    float currentScale = 0.0f;
    RV_Matrix transform;    // the surface's
    RV_Vector2 offset;      // taken off every point: the clip's origin, else (0, 0)
    bool mirrored = false;  // the layer's full transform flips orientation
    int alpha = 255;        // the layer's opacity, 0 ... 255
    bool variableAllowed = true;

    M_Shape* shape = nullptr;  // borrows the shape being written
    SwfGradient gradient;
    bool hasGradient = false;
    rgb_color fillColour{};
    rgb_color lineColour{};
    std::vector<SwfEdge> edges;  // its edges, chained into oriented runs; reused across shapes
    bool special = false;        // fill and line need passes of their own
    bool variable = false;       // a segment has a width of its own
    int lineWidth = 0;           // pixels
    bool drawFill = false;
    bool drawLine = false;
};

void MeshLayer::ExportFlash(QuroDoc* doc, XGraphics* g, QuroRenderOptions* options)
{
    SWFMovie_s* movie = g ? g->FlashWriter() : nullptr;
    if (!doc || !movie || doc->Height() <= 0)
        return;
    if (fSWFClip) {
        if (PlaceSWFClip(g))
            return;
        // The clip belongs to a movie written before: this movie gets a clip of its own.
        ReleaseSWF();
    }

    SwfWork w;
    w.movie = movie;
    w.g = g;
    w.docH = static_cast<float>(doc->Height());
    w.k = PixelScale(g, w.docH, fScaleCompensation);
    w.frame = doc->CurFrame() + TotalTimingOffset();
    w.currentScale = g->CurrentScale(false);
    w.transform = g->CurrentTransform();
    w.offset = RV_Vector2(0.0f, 0.0f);
    if (OptimizedForSWF()) {
        fSWFClip = newSWFMovieClip();
        SWFMovieClip_setNumberOfFrames(fSWFClip, 1);
        fSWFMatrix = w.transform;
        w.offset = Mapped(fSWFMatrix, fOrigin);
    }
    RV_Matrix full;
    GetFullTransform(doc->CurFrame(), &full, doc);
    const RV_Vector2 zero = Mapped(full, RV_Vector2(0.0f, 0.0f));
    w.mirrored = Cross(Mapped(full, RV_Vector2(1.0f, 0.0f)) - zero,
                       Mapped(full, RV_Vector2(0.0f, 1.0f)) - zero) < 0.0f;
    w.alpha = std::clamp(RoundHalfAway(fAlpha.value * 255.0f), 0, 255);
    w.variableAllowed = !options || options->fVariableLineWidths;

    const int shapeCount = fMesh.GetNumShapes();
    for (int si = 0; si < shapeCount; si++) {
        M_Shape* shape = fMesh.GetShape(si);
        if (shape && !shape->fHidden)
            ExportSWFShape(w, shape);
    }

    if (fSWFClip) {
        SWFMovieClip_labelFrame(fSWFClip, Name());
        SWFMovieClip_nextFrame(fSWFClip);
        if (!PlaceSWFClip(g))
            ReleaseSWF();
    }
}

// One pass (fill and line) for a plain shape; else a fill pass and a line pass, the line as one
// stroke per edge or ribbons where widths vary.
void MeshLayer::ExportSWFShape(SwfWork& w, M_Shape* shape)
{
    w.shape = shape;
    w.hasGradient = ShapeGradient(shape, w.frame, &w.gradient);
    ShapeLook look;
    ResolveLook(shape, false, &look);
    w.fillColour = look.fill;
    w.lineColour = look.line;
    if (!fSWFClip) {
        w.fillColour.a = RV_ImageOps::gAlphaMask[w.alpha][w.fillColour.a];
        w.lineColour.a = RV_ImageOps::gAlphaMask[w.alpha][w.lineColour.a];
    }
    CollectSWFEdges(w, look.lineWidth);

    w.lineWidth = 0;
    w.drawLine = false;
    if (shape->fHasOutline && !w.edges.empty()) {
        float sum = 0.0f;
        for (const SwfEdge& e : w.edges)
            sum += e.w0 + e.w1;
        const float mean = sum / static_cast<float>(2 * w.edges.size());
        w.lineWidth = std::clamp(RoundHalfAway(mean * w.k), 1, kMaxLinePixels);
        w.drawLine = w.lineColour.a != 0 && mean > kSame;
    }
    w.drawFill = shape->fHasFill && w.fillColour.a != 0;
    ChainAndOrient(w.edges, w.mirrored);

    const rgb_color& line = w.lineColour;
    if (!w.special) {
        SWFShape_s* s = NewSWFShape();
        if (w.drawFill)
            AddSWFFill(w, s, false);
        if (w.drawLine)
            SWFShape_setLine(s, static_cast<unsigned short>(w.lineWidth), line.r, line.g, line.b, line.a);
        DrawSWFEdges(w, s, 0);
        FinishSWFShape(w, s);
        return;
    }
    if (w.drawFill) {
        SWFShape_s* s = NewSWFShape();
        AddSWFFill(w, s, true);
        DrawSWFEdges(w, s, kNoFill);
        FinishSWFShape(w, s);
    }
    if (!w.drawLine)
        return;
    if (!w.variable) {
        SWFShape_s* s = NewSWFShape();
        SWFShape_setLine(s, static_cast<unsigned short>(w.lineWidth), line.r, line.g, line.b, line.a);
        DrawSWFEdges(w, s, kNoLine);
        FinishSWFShape(w, s);
        return;
    }
    for (size_t i = 0; i < w.edges.size(); i++) {
        const SwfEdge& e = w.edges[i];
        if (!(e.flags & kNoLine) && !Same(e.cp[0], e.cp[3]))
            ExportSWFEdgeStroke(w, i);
    }
}

// The shape's edges with their flags and widths (document pixels); `lineWidth` stands for a
// segment without a width of its own.
void MeshLayer::CollectSWFEdges(SwfWork& w, float lineWidth)
{
    M_Shape* shape = w.shape;
    w.edges.clear();
    w.special = false;
    w.variable = false;
    for (int i = 0; i < shape->GetNumEdges(); i++) {
        int c = -1;
        int s = -1;
        char edgeFlags = 0;
        M_Curve* curve = fMesh.EdgeCurve(shape, i, &c, &s, &edgeFlags);
        if (!curve)
            continue;
        SwfEdge e;
        curve->GetControlPoints(s, e.cp, true);
        // A loose end: the curve does not go on inside the shape from a point of its own.
        const int n = curve->GetNumPoints();
        const bool hasNext = curve->fClosed || s + 1 < n - 1;
        const bool continues = hasNext && shape->ContainsEdge(c, (s + 1) % std::max(n, 1));
        M_Point* endPoint = curve->GetPoint(s + 1);
        const bool looseEnd = !continues && endPoint && endPoint->GetNumCurves() <= 1;
        const bool deadEnd = (edgeFlags & M_Shape::kEdgeDeadEnd) || curve->IsSegmentDeadEnd(s);
        if (deadEnd || looseEnd)
            e.flags |= kNoFill;
        if (!curve->IsSegmentOn(s))
            e.flags |= kNoLine;
        if (deadEnd || looseEnd || !curve->IsSegmentOn(s))
            w.special = true;
        if (Same(e.cp[0], e.cp[3]))
            e.flags |= kNoFill | kNoLine;
        float w0 = 0.0f;
        float w1 = 0.0f;
        curve->GetSegmentWidths(s, &w0, &w1);
        if ((w0 >= 0.0f || w1 >= 0.0f) && w.variableAllowed)
            w.variable = true;
        e.w0 = (w0 < 0.0f ? lineWidth : w0) * w.docH;
        e.w1 = (w1 < 0.0f ? lineWidth : w1) * w.docH;
        if (!fScaleCompensation && w.currentScale != 0.0f) {
            e.w0 /= w.currentScale;
            e.w1 /= w.currentScale;
        }
        w.edges.push_back(e);
    }
    if (w.variable)
        w.special = true;
}

SWFShape_s* MeshLayer::NewSWFShape()
{
    SWFShape_s* shape = newSWFShape();
    fSWFShapes.push_back(shape);
    return shape;
}

// A shape made here: ended, then into the clip or placed in the movie.
void MeshLayer::FinishSWFShape(SwfWork& w, SWFShape_s* shape)
{
    SWFShape_end(shape);
    if (fSWFClip) {
        SWFMovieClip_add(fSWFClip, shape);
    } else if (SWFDisplayItem_s* item = SWFMovie_add(w.movie, shape)) {
        w.g->FlashDisplayList()->Add(item);
        w.g->SetFlashDepth(w.g->FlashDepth() + 1);
    }
}

// The shape's fill as the right fill: its linear or radial gradient, else its solid colour.
void MeshLayer::AddSWFFill(SwfWork& w, SWFShape_s* s, bool currentBounds)
{
    const rgb_color& colour = w.fillColour;
    SWFFill_s* fill = nullptr;
    if (w.hasGradient && (w.gradient.type == 0 || w.gradient.type == 1) && !w.gradient.stops.empty())
        fill = AddSWFGradientFill(w, s, currentBounds);
    if (!fill)
        fill = SWFShape_addSolidFill(s, colour.r, colour.g, colour.b, colour.a);
    if (fill)
        fSWFFills.push_back(fill);
    SWFShape_setRightFill(s, fill);
}

// The gradient placed over the shape's box (`currentBounds`: at the current frame, else at frame 0),
// turned, scaled and offset by the shape's effect handles; null when the writer makes none.
SWFFill_s* MeshLayer::AddSWFGradientFill(SwfWork& w, SWFShape_s* s, bool currentBounds)
{
    M_Shape* shape = w.shape;
    SWFGradient_s* swfGradient = newSWFGradient();
    for (const auto& stop : w.gradient.stops)
        SWFGradient_addEntry(swfGradient, stop.first, stop.second.r, stop.second.g, stop.second.b,
                             w.fillColour.a);
    const bool radial = w.gradient.type == 1;
    SWFFill_s* fill = SWFShape_addGradientFill(s, swfGradient, radial ? 0x12 : 0x10);
    destroySWFGradient(swfGradient);
    if (!fill)
        return nullptr;
    const float rho = shape->fEffectRotation.GetValue(w.frame);
    const float scale = shape->fEffectScale.GetValue(w.frame);
    const RV_Vector2 delta = shape->fEffectOffset.GetValue(w.frame);
    SWFFill_rotate(fill, rho * 180.0f / RV_Math::kPi + 90.0f);
    RV_Vector2 lo, hi;
    if (currentBounds)
        shape->ShapeBounds(&lo, &hi);
    else
        shape->ShapeBounds(&lo, &hi, 0);
    const RV_Vector2 c = (lo + hi) * 0.5f;
    RV_Vector2 f = c;
    if (!radial) {
        const float e = std::max(std::fabs(hi.x - c.x), std::fabs(hi.y - c.y));
        RV_Vector2 along(0.0f, e * scale * 0.5f);
        along.Rotate(rho);
        f += along;
    }
    RV_Vector2 lo2 = lo - c;
    RV_Vector2 hi2 = hi - c;
    lo2.Rotate(-rho);
    hi2.Rotate(-rho);
    hi2 = Mapped(w.transform, hi2 + c);
    const RV_Vector2 c2 = Mapped(w.transform, c);
    float e2 = std::max(std::fabs(hi2.x - c2.x), std::fabs(hi2.y - c2.y));
    if (radial)
        e2 *= 2.0f;
    f = Mapped(w.transform, f + delta);
    SWFFill_scaleXY(fill, e2 * scale * 0.06f / 100.0f, e2 * scale * 0.06f / 100.0f);
    SWFFill_move(fill, f.x - w.offset.x, f.y - w.offset.y);
    return fill;
}

// The edges without a `skip` flag; the pen lifts where a run breaks.
void MeshLayer::DrawSWFEdges(SwfWork& w, SWFShape_s* s, uint8_t skip)
{
    fSWFPenMoved = false;
    const SwfEdge* previous = nullptr;
    for (SwfEdge& e : w.edges) {
        if (e.flags & skip)
            continue;
        if (previous && !Same(e.cp[0], previous->cp[3]))
            fSWFPenMoved = false;
        previous = &e;
        if (!Same(e.cp[0], e.cp[3])) {
            float cp[4][2];
            ToArray(e.cp, cp);
            AddCurve(w.g, s, cp, w.offset);
        }
    }
}

// A variable-width edge in a shape of its own: one stroke at an even width, else a filled ribbon
// between its two widths.
void MeshLayer::ExportSWFEdgeStroke(SwfWork& w, size_t edge)
{
    const SwfEdge& e = w.edges[edge];
    const rgb_color& line = w.lineColour;
    SWFShape_s* s = NewSWFShape();
    fSWFPenMoved = false;
    float cp[4][2];
    if (std::fabs(e.w0 - e.w1) <= kSame && fScaleCompensation) {
        const int width = std::clamp(RoundHalfAway(e.w0 * w.k), 0, kMaxLinePixels);
        SWFShape_setLine(s, static_cast<unsigned short>(width), line.r, line.g, line.b, line.a);
        ToArray(e.cp, cp);
        AddCurve(w.g, s, cp, w.offset);
        FinishSWFShape(w, s);
        return;
    }
    SWFFill_s* fill = SWFShape_addSolidFill(s, line.r, line.g, line.b, line.a);
    if (fill)
        fSWFFills.push_back(fill);
    SWFShape_setRightFill(s, fill);
    // The ribbon's sides: the curve offset along its handles' normals by each end's width.
    const float sigma = w.mirrored ? -1.0f : 1.0f;
    const RV_Vector2* b = e.cp;
    const RV_Vector2 chord = b[3] - b[0];
    RV_Vector2 off[4] = {
        Unit(b[1] - b[0], chord).GetOrthogonal() * e.w0,
        Unit(b[2] - b[0], chord).GetOrthogonal() * e.w0,
        Unit(b[3] - b[1], chord).GetOrthogonal() * e.w1,
        Unit(b[3] - b[2], chord).GetOrthogonal() * e.w1,
    };
    for (RV_Vector2& v : off)
        v = v / w.docH * sigma;
    const RV_Vector2 side[4] = {b[0] + off[0], b[1] + off[1], b[2] + off[2], b[3] + off[3]};
    const RV_Vector2 back[4] = {b[3] - off[3], b[2] - off[2], b[1] - off[1], b[0] - off[0]};
    const RV_Vector2 capEnd[4] = {side[3], side[3], back[0], back[0]};
    const RV_Vector2 capStart[4] = {back[3], back[3], side[0], side[0]};
    for (const RV_Vector2* part : {side, capEnd, back, capStart}) {
        ToArray(part, cp);
        AddCurve(w.g, s, cp, w.offset);
    }
    FinishSWFShape(w, s);
}

void MeshLayer::AddCurve(XGraphics* g, SWFShape_s* shape, float cp[4][2], RV_Vector2& offset)
{
    if (std::fabs(cp[0][0] - cp[3][0]) <= kSame && std::fabs(cp[0][1] - cp[3][1]) <= kSame)
        return;
    const RV_Matrix m = g->CurrentTransform();
    float h[4][4];
    int behind = 0;
    for (int i = 0; i < 4; i++) {
        h[i][0] = cp[i][0];
        h[i][1] = cp[i][1];
        h[i][2] = 0.0f;
        m.TransformHomo(h[i]);
        for (float v : h[i]) {
            // A non-finite coordinate has no place in the picture: the curve is left out.
            if (!std::isfinite(v))
                return;
        }
        if (h[i][3] < 0.0f)
            behind++;
    }
    if (behind == 4)
        return;
    // Outside a clip far points are pulled in towards the surface's centre.
    const bool intoClip = fSWFClip != nullptr;
    const RV_Vector2 centre(g->Width() * 0.5f, g->Height() * 0.5f);
    if (behind == 0)
        AddCurveInFront(shape, h, offset, intoClip ? nullptr : &centre);
    else
        AddCurveAcrossCameraPlane(shape, h, offset, intoClip ? nullptr : &centre);
}

void MeshLayer::AddCurveInFront(SWFShape_s* shape, const float h[4][4], const RV_Vector2& offset,
                                const RV_Vector2* pullCentre)
{
    RV_Vector2 p[4];
    for (int i = 0; i < 4; i++) {
        if (std::fabs(h[i][3]) < 1e-12f)
            return;
        p[i] = RV_Vector2(h[i][0] / h[i][3] - offset.x, h[i][1] / h[i][3] - offset.y);
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
            return;
    }
    if (pullCentre)
        PullIn(p, 4, *pullCentre);
    if (!fSWFPenMoved) {
        SWFShape_movePenTo(shape, SWF_NumClip(p[0].x), SWF_NumClip(p[0].y));
        fSWFPenMoved = true;
    }
    // de Casteljau at t = 0.5.
    const RV_Vector2 p01 = (p[0] + p[1]) * 0.5f;
    const RV_Vector2 p12 = (p[1] + p[2]) * 0.5f;
    const RV_Vector2 p23 = (p[2] + p[3]) * 0.5f;
    const RV_Vector2 p012 = (p01 + p12) * 0.5f;
    const RV_Vector2 p123 = (p12 + p23) * 0.5f;
    const RV_Vector2 mid = (p012 + p123) * 0.5f;
    RV_Vector2 first[4] = {p[0], p01, p012, mid};
    RV_Vector2 second[4] = {mid, p123, p23, p[3]};
    ApproximateCurve(shape, first);
    ApproximateCurve(shape, second);
}

// Crossing the camera plane: sampled as lines, keeping the parts in front.
void MeshLayer::AddCurveAcrossCameraPlane(SWFShape_s* shape, const float h[4][4], const RV_Vector2& offset,
                                          const RV_Vector2* pullCentre)
{
    auto sample = [&](float t, float out[4]) {
        const float u = 1.0f - t;
        const float b[4] = {u * u * u, 3.0f * t * u * u, 3.0f * t * t * u, t * t * t};
        for (int c = 0; c < 4; c++)
            out[c] = b[0] * h[0][c] + b[1] * h[1][c] + b[2] * h[2][c] + b[3] * h[3][c];
    };
    auto project = [&](const float q[4], RV_Vector2* out) {
        if (std::fabs(q[3]) < 1e-12f)
            return false;
        *out = RV_Vector2(q[0] / q[3] - offset.x, q[1] / q[3] - offset.y);
        return std::isfinite(out->x) && std::isfinite(out->y);
    };
    float previous[4];
    sample(0.0f, previous);
    for (int step = 1; step <= 8; step++) {
        float next[4];
        sample(step / 8.0f, next);
        const float d0 = previous[3] - previous[2];
        const float d1 = next[3] - next[2];
        float a[4];
        float b[4];
        bool visible = true;
        if (d0 >= 0.0f && d1 >= 0.0f) {
            std::copy(previous, previous + 4, a);
            std::copy(next, next + 4, b);
        } else if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
            const float s = d0 / (d0 - d1);
            float crossing[4];
            for (int c = 0; c < 4; c++)
                crossing[c] = previous[c] + s * (next[c] - previous[c]);
            if (d0 >= 0.0f) {
                std::copy(previous, previous + 4, a);
                std::copy(crossing, crossing + 4, b);
            } else {
                std::copy(crossing, crossing + 4, a);
                std::copy(next, next + 4, b);
            }
        } else {
            visible = false;
        }
        std::copy(next, next + 4, previous);
        RV_Vector2 ends[2];
        if (!visible || !project(a, &ends[0]) || !project(b, &ends[1]))
            continue;
        if (pullCentre)
            PullIn(ends, 2, *pullCentre);
        SWFShape_movePenTo(shape, SWF_NumClip(ends[0].x), SWF_NumClip(ends[0].y));
        SWFShape_drawLineTo(shape, SWF_NumClip(ends[1].x), SWF_NumClip(ends[1].y));
    }
}

void MeshLayer::ApproximateCurve(SWFShape_s* shape, RV_Vector2* cp)
{
    const RV_Vector2 b0 = cp[0], b1 = cp[1], b2 = cp[2], b3 = cp[3];
    RV_Vector2 q = (b1 + b2) * 0.5f;
    const RV_Vector2 axis = b0 - b1;
    const float axisLength = axis.Mag();
    bool tangentsMeet = false;
    if (axisLength > 1e-9f) {
        // The frame with B1 at its origin and B0 on its x axis.
        const RV_Vector2 u = axis / axisLength;
        const RV_Vector2 v = u.GetOrthogonal();
        const RV_Vector2 r2((b2 - b1).Dot(u), (b2 - b1).Dot(v));
        const RV_Vector2 r3((b3 - b1).Dot(u), (b3 - b1).Dot(v));
        float x;
        if (std::fabs(r2.y - r3.y) < 1e-6f)
            x = r2.x;
        else
            x = r2.x + r2.y / (r2.y - r3.y) * (r3.x - r2.x);
        q = b1 + u * x;
        const RV_Vector2 fromStart = Unit(q - b0, RV_Vector2(0.0f, 0.0f));
        const RV_Vector2 fromEnd = Unit(q - b3, RV_Vector2(0.0f, 0.0f));
        tangentsMeet = std::isfinite(q.x) && std::isfinite(q.y) && fromStart.Dot(fromEnd) < 0.0f;
    }
    if (!tangentsMeet)
        q = (b1 + b2) * 0.5f;
    if ((q - b0).SquaredMag() < 1.0f || (q - b3).SquaredMag() < 1.0f)
        SWFShape_drawLineTo(shape, SWF_NumClip(b3.x), SWF_NumClip(b3.y));
    else
        SWFShape_drawCurveTo(shape, SWF_NumClip(q.x), SWF_NumClip(q.y), SWF_NumClip(b3.x), SWF_NumClip(b3.y));
}
