// Drawing surface: world-coordinate lines and the pen, Bezier curves drawn as lines, variable-width
// Bezier strokes filled as shapes, round end caps and the Bezier outlines of circles, ovals and
// rounded rectangles.
//
//   DrawLine / LineTo / HLine / VLine / FrameRect -> near-plane cut -> _DrawLine
//   DrawBezier ........ pen > 1: DrawBezierThick; a control point behind: homogeneous steps -> _DrawLine;
//                       else _DrawBezier (flattened -> _DrawLine)
//   DrawBezierThick ... some control points behind: the near-plane stroke (quads per step, built-in
//                       filler); else _DrawBezierThick: left side forward, right side backward, caps
//                       between them, one even-odd shape through the virtual EndShape
//   DrawEndCap ........ four pixel arcs through _AddBezier, EndShape
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_math.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Normalised perpendicular (-y, x) of a direction; the zero direction gives (0, 1).
inline RV_Vector2 Normal(const RV_Vector2& direction)
{
    RV_Vector2 n = direction.GetOrthogonal();
    n.NormMe();
    return n;
}

inline bool IsZero(const RV_Vector2& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

// The tangent at the start of a pixel cubic: Q1 - Q0, or, when handles coincide with the end
// point, the first of Q2 - Q0 and Q3 - Q0 that has a length.
inline RV_Vector2 StartTangent(const RV_Vector2* q)
{
    RV_Vector2 d = q[1] - q[0];
    if (IsZero(d))
        d = q[2] - q[0];
    if (IsZero(d))
        d = q[3] - q[0];
    return d;
}

// The tangent at the end: Q3 - Q2, or Q3 - Q1, or Q3 - Q0.
inline RV_Vector2 EndTangent(const RV_Vector2* q)
{
    RV_Vector2 d = q[3] - q[2];
    if (IsZero(d))
        d = q[3] - q[1];
    if (IsZero(d))
        d = q[3] - q[0];
    return d;
}

}  // namespace

// ---- Lines ------------------------------------------------------------------------------------------------

void RV_Graphics::DrawLine(float x0, float y0, float x1, float y1)
{
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    RVi_GfxHomo a = RVi_GfxProject(pixelFromWorld, x0, y0, 0.0f);
    RVi_GfxHomo b = RVi_GfxProject(pixelFromWorld, x1, y1, 0.0f);
    if (!RVi_GfxClipNear(a, b))
        return;
    const RV_Vector2 p = RVi_GfxDivide(a);
    const RV_Vector2 q = RVi_GfxDivide(b);
    _DrawLine(p.x, p.y, q.x, q.y);
}

void RV_Graphics::LineTo(float x, float y)
{
    DrawLine(fFloatPen.x, fFloatPen.y, x, y);
    fFloatPen.Set(x, y);
}

void RV_Graphics::HLine(int x0, int x1, int y)
{
    DrawLine(static_cast<float>(x0), static_cast<float>(y), static_cast<float>(x1), static_cast<float>(y));
}

void RV_Graphics::VLine(int y0, int y1, int x)
{
    DrawLine(static_cast<float>(x), static_cast<float>(y0), static_cast<float>(x), static_cast<float>(y1));
}

void RV_Graphics::FrameRect(RV_Rect r)
{
    const float l = static_cast<float>(r.left);
    const float t = static_cast<float>(r.top);
    const float rr = static_cast<float>(r.right);
    const float b = static_cast<float>(r.bottom);
    DrawLine(l, t, rr, t);
    DrawLine(l, b, rr, b);
    DrawLine(l, t, l, b);
    DrawLine(rr, t, rr, b);
}

// ---- Curves as lines -------------------------------------------------------------------------------------

void RV_Graphics::DrawBezier(RV_Vector2* p)
{
    if (fPenWidth > 1) {
        const float pen = static_cast<float>(fPenWidth);
        DrawBezierThick(p, pen, pen, -1.0f, 2.0f);
        return;
    }
    RVi_GfxHomo h[4];
    RV_Vector2 q[4];
    if (ProjectBezier(p, BBoxMargin(), h, q) == 0) {
        _DrawBezier(q);
        return;
    }

    // Step in homogeneous space and draw the parts in front of the near plane.
    RVi_GfxFlagScope builtIn(fExternalRaster, false);
    const int n = fBezierMaxSubdivision;
    RVi_GfxHomo u = h[0];
    for (int i = 1; i <= n; ++i) {
        const RVi_GfxHomo v = RVi_GfxBezierAt(h, static_cast<float>(i) / static_cast<float>(n));
        RVi_GfxHomo front = u, back = v;
        if (RVi_GfxClipNear(front, back)) {
            const RV_Vector2 a = RVi_GfxDivide(front);
            const RV_Vector2 b = RVi_GfxDivide(back);
            _DrawLine(a.x, a.y, b.x, b.y);
        }
        u = v;
    }
}

void RV_Graphics::DrawBeziers(RV_Vector2* q, int count, RV_LineCache* cache)
{
    if (!cache || !KeepsLines()) {
        for (int i = 0; i < count; ++i)
            DrawBezier(q + 4 * i);
        return;
    }
    std::vector<float>& key = fShapeNotes;
    key.clear();
    for (int i = 0; i < 4 * count; ++i) {
        key.push_back(q[i].x);
        key.push_back(q[i].y);
    }
    NoteLineSettings(&key);
    if (cache->fValid && cache->fKey.size() == key.size() &&
        std::memcmp(cache->fKey.data(), key.data(), key.size() * sizeof(float)) == 0) {
        cache->fShiftX = cache->fShiftY = 0;
        cache->fViewX = cache->fViewY = 0;
        cache->fViewKnown = true;
        ReplayLines(cache, 0, 0);
        return;
    }
    // Moved by whole pixels: the lines move along; _LineTo clips them where they now go.
    int32_t dx = 0;
    int32_t dy = 0;
    const size_t points = 8 * static_cast<size_t>(count);
    if (cache->fValid && cache->fWhole &&
        (RVi_GfxShiftedKey(cache->fKey, key, points, cache->fShiftX, cache->fShiftY, &dx, &dy) ||
         RVi_GfxTranslatedKey(cache->fKey, key, points, points, false, cache->fShiftX, cache->fShiftY, &dx,
                              &dy))) {
        ReplayLines(cache, cache->fShiftX + dx, cache->fShiftY + dy);
        cache->fShiftX += dx;
        cache->fShiftY += dy;
        NoteLineViewShare(cache, key, points);
        return;
    }
    cache->fKey.swap(key);
    NumberKeySettings(cache->fKey, cache->fKey.size() - points, 0, &cache->fSettings);
    cache->fLines.clear();
    cache->fMadeKnown = false;
    cache->fShiftX = cache->fShiftY = 0;
    cache->fViewX = cache->fViewY = 0;
    cache->fViewKnown = true;
    fLineRecord = &cache->fLines;
    fLineRecordCut = false;
    for (int i = 0; i < count; ++i)
        DrawBezier(q + 4 * i);
    fLineRecord = nullptr;
    cache->fWhole = !fLineRecordCut;
    cache->fValid = true;
}

bool RV_Graphics::KeepsLines() const
{
    return fPenWidth <= 1 && !fSmoothing && !fNoiseOn && !fUseBBox && AllInFront();
}

void RV_Graphics::NoteLineSettings(std::vector<float>* key) const
{
    const float* m = fMatrixStack[fMatrixDepth].m;
    key->insert(key->end(), m, m + 16);
    const int32_t settings[] = {fClipRect.left, fClipRect.top,  fClipRect.right,      fClipRect.bottom,
                                fTarget.width,  fTarget.height, fBezierMaxSubdivision};
    for (int32_t v : settings) {
        float f;
        std::memcpy(&f, &v, sizeof f);
        key->push_back(f);
    }
    key->push_back(fBezierTolerance);
}

void RV_Graphics::NoteLineViewShare(RV_LineCache* cache, const std::vector<float>& key, size_t points)
{
    cache->fViewKnown = RVi_GfxKeptUnder(cache->fKey, key.data() + points, key.size() - points, 0,
                                         &cache->fViewX, &cache->fViewY);
}

RV_KeptFit RV_Graphics::KeptLinesFit(RV_LineCache* cache, RV_KeptMove* move)
{
    RV_KeptFit fit;
    fit.holds = cache && cache->fValid && cache->fViewKnown && KeepsLines();
    if (!fit.holds)
        return fit;
    // The settings the lines were made under, the same now but for the transform's whole-pixel
    // move, as DrawBeziers' own shift takes them; what the last draw had not moved yet moves now.
    std::vector<float>& settings = fShapeNotes;
    settings.clear();
    NoteLineSettings(&settings);
    fit.under = MovedUnder(cache->fKey, cache->fSettings, settings, 0, cache->fViewX, cache->fViewY, move);
    settings.clear();
    // Segments the clip left out are not among the lines.
    fit.showsCut = !cache->fWhole;
    return fit;
}

void RV_Graphics::ReplayMovedLines(RV_LineCache* cache, const RV_KeptMove& move)
{
    // Only after the caller's decision on KeptLinesFit: lines of every segment.
    assert(cache && cache->fValid && cache->fWhole);
    cache->fShiftX += move.dx;
    cache->fShiftY += move.dy;
    cache->fViewX = move.viewX;
    cache->fViewY = move.viewY;
    ReplayLines(cache, cache->fShiftX, cache->fShiftY);
}

bool RV_Graphics::WholeLinesBox(RV_LineCache* cache, RV_Rect* box)
{
    if (!cache || !cache->fValid || !cache->fWhole || cache->fLines.size() < 4)
        return false;
    *box = MadeLinesBox(cache);
    box->OffsetBy(cache->fShiftX, cache->fShiftY);
    return true;
}

void RV_Graphics::ReplayLinesMovedBy(RV_LineCache* cache, const RV_KeptMove& move)
{
    assert(cache && cache->fValid && cache->fWhole);
    ReplayLines(cache, cache->fShiftX + move.dx, cache->fShiftY + move.dy);
}

void RV_Graphics::_DrawBezier(RV_Vector2* q)
{
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    // Far-away or non-finite boxes are clamped before the conversion to int; they still miss the clip.
    auto toInt = [](float v) {
        const float kLimit = 2147483520.0f;
        v = v > kLimit ? kLimit : (v > -kLimit ? v : -kLimit);
        return static_cast<int>(std::floor(v));
    };
    RV_Rect box(toInt(minX), toInt(minY), toInt(maxX), toInt(maxY));
    if (box.right < INT32_MAX)
        ++box.right;
    if (box.bottom < INT32_MAX)
        ++box.bottom;
    if (!fClipRect.Clip(box)) {
        fLineRecordCut = fLineRecordCut || fLineRecord;
        return;
    }
    const int n = BezierSteps(q);
    RV_Vector2 from = q[0];
    for (int u = 1; u <= n; ++u) {
        const RV_Vector2 to = RVi_GfxBezierAt(q, static_cast<float>(u) / static_cast<float>(n));
        _DrawLine(from.x, from.y, to.x, to.y);
        from = to;
    }
}

// ---- Thick strokes ----------------------------------------------------------------------------------------

int RV_Graphics::ProjectThick(RV_Vector2* p, float* w0, float* w1, RVi_GfxHomo* h, RV_Vector2* q)
{
    // The built-in filler's thinnest stroke is two pixels.
    if (!fExternalRaster && !fSmoothing && *w0 < 2.0f && *w1 < 2.0f) {
        *w0 = 2.0f;
        *w1 = 2.0f;
    }
    const float margin = std::max(*w0, *w1) * 0.5f + (fNoiseOn ? static_cast<float>(fNoiseAmplitude) : 0.0f);
    return ProjectBezier(p, margin, h, q);
}

void RV_Graphics::DrawBezierThick(RV_Vector2* p, float w0, float w1, float t0, float t1)
{
    RVi_GfxHomo h[4];
    RV_Vector2 q[4];
    const int behind = ProjectThick(p, &w0, &w1, h, q);
    if (behind == 4)
        return;
    if (behind == 0) {
        _DrawBezierThick(q, w0, w1, t0, t1);
        return;
    }

    // Near-plane stroke: a band of quads along the visible steps, on the built-in filler (smoothed
    // when the external raster was on).
    const bool wasExternal = fExternalRaster;
    RVi_GfxFlagScope smooth(fSmoothing, wasExternal ? true : fSmoothing);
    RVi_GfxFlagScope builtIn(fExternalRaster, false);
    BeginShape();
    const float h0 = std::max(w0 - 2.0f, 0.0f) * 0.5f;
    const float h1 = std::max(w1 - 2.0f, 0.0f) * 0.5f;
    const int n = fBezierMaxSubdivision;
    RVi_GfxHomo u = h[0];
    bool visible = false;
    RV_Vector2 a1, b1;
    for (int i = 0; i < n; ++i) {
        const RVi_GfxHomo v = RVi_GfxBezierAt(h, static_cast<float>(i + 1) / static_cast<float>(n));
        const float du = u.w - u.z;
        const float dv = v.w - v.z;
        RV_Vector2 from, to;
        bool part = false;
        if (du >= 0.0f && dv >= 0.0f) {
            from = RVi_GfxDivide(u);
            to = RVi_GfxDivide(v);
            part = true;
        } else if (du * dv < 0.0f) {
            const RVi_GfxHomo cut = RVi_GfxLerp(u, v, du / (du - dv));
            if (du >= 0.0f) {
                from = RVi_GfxDivide(u);
                to = RVi_GfxDivide(cut);
            } else {
                from = RVi_GfxDivide(cut);
                to = RVi_GfxDivide(v);
            }
            part = true;
        }
        u = v;
        if (!part)
            continue;
        const float half = RV_Math::Slerp(static_cast<float>(i) / static_cast<float>(n - 1), h0, h1);
        const RV_Vector2 nrm = Normal(to - from) * half;
        RV_Vector2 a0, b0;
        if (!visible) {
            a0 = from + nrm;
            b0 = from - nrm;
        } else {
            a0 = a1;
            b0 = b1;
        }
        a1 = to + nrm;
        b1 = to - nrm;
        RV_Vector2 edge[2] = {a0, a1};
        _AddLine(edge);
        edge[0] = b0;
        edge[1] = b1;
        _AddLine(edge);
        if (!visible) {
            edge[0] = a0;
            edge[1] = b0;
            _AddLine(edge);
            visible = true;
        }
        if (fUseBBox) {
            AddToBBox(from.x, from.y, 0.0f);
            AddToBBox(to.x, to.y, 0.0f);
        }
    }
    if (visible) {
        RV_Vector2 cap[2] = {a1, b1};
        _AddLine(cap);
    }
    EndShape();
}

bool RV_Graphics::OffTarget(const RV_Vector2* q, float w0, float w1) const
{
    // The band reaches half its wider end beyond the curve: a curve just off the target can still
    // cover its edge pixels.
    const float reach = std::max(w0, w1) * 0.5f + 1.0f;
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    return minX - reach > static_cast<float>(fTarget.width) ||
           minY - reach > static_cast<float>(fTarget.height) || maxX + reach < 0.0f || maxY + reach < 0.0f;
}

void RV_Graphics::_DrawBezierThick(RV_Vector2* q, float w0, float w1, float t0, float t1)
{
    if (OffTarget(q, w0, w1))
        return;
    BeginShape();
    _AddBezierThickBand(q, w0, w1, t0, t1);
    EndShape();
}

bool RV_Graphics::AddBezierThick(RV_Vector2* p, float w0, float w1, float t0, float t1)
{
    if (fShapeCache) {
        // Noted shapes keep every point in front, so the stroke always joins the shape.
        const float extra[4] = {w0, w1, t0, t1};
        NoteShapeCall(2.0f, p, 4, extra, 4);
        return true;
    }
    RVi_GfxHomo h[4];
    RV_Vector2 q[4];
    const int behind = ProjectThick(p, &w0, &w1, h, q);
    if (behind == 4)
        return true;
    if (behind != 0)
        return false;
    if (!OffTarget(q, w0, w1)) {
        _AddBezierThickBand(q, w0, w1, t0, t1);
        return true;
    }
    // A band left out for lying off the target is part of the outline all the same: its control
    // points, grown by its reach, bound it.
    const float reach = std::max(w0, w1) * 0.5f + 1.0f;
    for (int i = 0; i < 4; ++i)
        NoteOutline(q[i].x - reach, q[i].y - reach, q[i].x + reach, q[i].y + reach);
    return true;
}

void RV_Graphics::_AddBezierThickBand(const RV_Vector2* q, float w0, float w1, float t0, float t1)
{
    const int n = BezierSteps(q);
    fStrokeRight.resize(static_cast<size_t>(n) + 1);
    RV_Vector2* right = fStrokeRight.data();
    if (!fExternalRaster) {
        w0 -= 1.0f;
        w1 -= 1.0f;
    }
    const float h0 = std::max(w0, 0.0f) * 0.5f;
    const float h1 = std::max(w1, 0.0f) * 0.5f;

    const RV_Vector2 startTangent = StartTangent(q);
    const RV_Vector2 startNormal = Normal(startTangent) * h0;
    RV_Vector2 left = q[0] + startNormal;
    right[0] = q[0] - startNormal;
    if (fExternalRaster) {
        // Start the band 0.7 pixel early so that it overlaps the neighbouring segment's end.
        RV_Vector2 back = startTangent;
        back.NormMe();
        back = back * 0.7f;
        left = left - back;
        right[0] = right[0] - back;
    }

    RV_Vector2 edge[2];
    auto add = [&](const RV_Vector2& a, const RV_Vector2& b) {
        edge[0] = a;
        edge[1] = b;
        _AddLine(edge);
    };
    bool running = false;
    bool started = false;
    int firstRight = 1;
    int lastRight = n;
    if (t0 <= 1e-6f) {
        add(right[0], left);
        running = true;
        started = true;
    }
    const float fn = static_cast<float>(n);
    RV_Vector2 g = RVi_GfxBezierAt(q, 1.0f / fn);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i + 1) / fn;
        const float half = RV_Math::Slerp(t, h0, h1);
        RV_Vector2 direction;
        RV_Vector2 next;
        if (i == n - 1) {
            direction = EndTangent(q);
            next = g;
        } else {
            next = RVi_GfxBezierAt(q, static_cast<float>(i + 2) / fn);
            direction = next - g;
        }
        const RV_Vector2 nrm = Normal(direction) * half;
        const RV_Vector2 newLeft = g + nrm;
        right[i + 1] = g - nrm;
        if (t0 <= t && t <= t1) {
            if (!running) {
                // The start cap goes first, towards the left side, so that the outline stays one
                // continuous sub-path for the coverage rasteriser.
                add(right[i], left);
                running = true;
                started = true;
                firstRight = i + 1;
            }
            add(left, newLeft);
        } else if (t > t1 && running) {
            add(left, right[i]);
            running = false;
            lastRight = i;
        }
        left = newLeft;
        g = next;
    }
    if (running)
        add(left, right[n]);
    if (started)
        for (int k = lastRight; k >= firstRight; --k)
            add(right[k], right[k - 1]);
}

void RV_Graphics::DrawEndCap(RV_Vector2 at, float width)
{
    const RVi_GfxHomo h = RVi_GfxProject(fMatrixStack[fMatrixDepth], at.x, at.y, 0.0f);
    if (h.w < 0.0f)
        return;
    const RV_Vector2 c = RVi_GfxDivide(h);
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
        return;  // on the eye plane: no pixel position
    const float r = width * 0.5f;
    const float k = 9.0f * r * 2.0f * 0.03125f;
    RV_Vector2 arcs[4][4] = {
        {{c.x - r, c.y}, {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
        {{c.x, c.y - r}, {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
        {{c.x + r, c.y}, {c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
        {{c.x, c.y + r}, {c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
    };
    BeginShape();
    for (RV_Vector2* arc : arcs)
        _AddBezier(arc);
    EndShape();
}

// ---- Outlines -----------------------------------------------------------------------------------------------

void RV_Graphics::FrameCircle(RV_Vector2 c, float radius)
{
    RVi_GfxFlagScope quiet(fNoiseOn, false);
    RVi_GfxArcs arcs = RVi_GfxCircleArcs(c, radius);
    for (RV_Vector2* arc : arcs.q)
        DrawBezier(arc);
}

void RV_Graphics::FrameOval(RV_Rect rect)
{
    RVi_GfxFlagScope quiet(fNoiseOn, false);
    RVi_GfxArcs arcs = RVi_GfxOvalArcs(rect);
    for (RV_Vector2* arc : arcs.q)
        DrawBezier(arc);
}

void RV_Graphics::FrameRoundedRect(RV_Rect rect, int radius)
{
    RVi_GfxFlagScope quiet(fNoiseOn, false);
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right);
    const float b = static_cast<float>(rect.bottom);
    const float a = static_cast<float>(radius);
    RVi_GfxArcs corners = RVi_GfxRoundedCorners(rect, a);
    for (RV_Vector2* corner : corners.q)
        DrawBezier(corner);
    RVi_GfxFlagScope sharp(fSmoothing, false);
    DrawLine(l + a, t, r - a, t);
    DrawLine(l + a, b, r - a, b);
    DrawLine(l, t + a, l, b - a);
    DrawLine(r, t + a, r, b - a);
}
