// XGraphics: brush strokes, rows of textured dabs along a Bezier segment or a profile piece. Every
// computed dab draws one jitter number from the surface's generator, drawn or not, so a stroke
// repeats exactly after the same seed.
#include "lib_quro/xgraphics.h"

#include "lib_quro/m_curve.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBehindEyeSteps = 16;

// The parameter advance for a dab of this width: spacing x width / 2 over the segment's length,
// at least 1/m (which also catches a zero length with zero width).
inline float HalfStep(float spacing, float width, float length, float floorStep)
{
    // Spacing 0.5, width 20 and length 200 give 0.025, so two half steps advance 10 of the 200
    // pixels, which is spacing x width.
    const float s = spacing * 0.5f * width / length;
    return s >= floorStep ? s : floorStep;
}

}  // namespace

RV_Vector2 XGraphics::Noisy(RV_Vector2 p) const
{
    // Leaving here also keeps the division by the wavelength to strokes with noise on.
    if (!fNoiseOn)
        return p;
    return p + RV_Math::TurbulenceVector2D(p, static_cast<float>(fNoiseAmplitude),
                                           1.0f / static_cast<float>(fNoiseWavelength), fNoisePhase);
}

// A square of 1.25 w pixels in view units: corners at rotate((h, h), angle + k 90 deg), texture
// corners (1, 0), (0, 0), (0, 1), (1, 1), so that an unturned dab shows the texture upright.
void XGraphics::DrawDab(RV_Vector2 centre, float w, float angle)
{
    if (fHalfHeight <= 0.0f)
        return;
    const float h = 1.25f * w / static_cast<float>(fTarget.height);
    // Inverse of the mapping in DrawPoly, which turns view units back into pixels; y changes sign
    // because rows count downwards.
    const RV_Vector2 c((centre.x - fHalfWidth) / fHalfHeight, (fHalfHeight - centre.y) / fHalfHeight);
    static const float kTexU[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    static const float kTexV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Built afresh for each dab because DrawPoly converts the vertices in place.
    RV_poly poly;
    poly.mode = kPolyTextureBlend;
    poly.count = 4;
    for (int k = 0; k < 4; ++k) {
        RV_Vector2 corner(h, h);
        // Quarter turns list the corners in order round the square, as the two edge chains of
        // DrawPoly need.
        corner.Rotate(angle + static_cast<float>(k) * RV_Math::kPi * 0.5f);
        float* v = poly.vertex[k];
        v[RV_poly::kX] = c.x + corner.x;
        v[RV_poly::kY] = c.y + corner.y;
        v[RV_poly::kU] = kTexU[k];
        v[RV_poly::kV] = kTexV[k];
    }
    DrawPoly(&poly, true);
}

// Walks a segment whose four control points are already in pixels. The early returns come before
// the loop, so a rejected segment takes no number from fRandom.
void XGraphics::_BrushBezier(RV_Vector2* p, float w0, float w1, bool follow, float jitter, float spacing,
                             float lo, float hi)
{
    // A Bezier curve stays inside the box of its control points, so this box is enough for the
    // clip test.
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)))
        return;
    // A dab's corner lies about 0.88 widths from its centre. Two end widths of 10 give a margin of
    // 20 against 8.8.
    const float grow = static_cast<float>(RVi_GfxRound(w0) + RVi_GfxRound(w1));
    // In float: a segment far outside the target must not overflow the rectangle's ints.
    const float left = std::floor(minX) - grow, right = std::ceil(maxX) + grow;
    const float top = std::floor(minY) - grow, bottom = std::ceil(maxY) + grow;
    if (right < static_cast<float>(fClipRect.left) || left > static_cast<float>(fClipRect.right) ||
        bottom < static_cast<float>(fClipRect.top) || top > static_cast<float>(fClipRect.bottom) ||
        fClipRect.left > fClipRect.right || fClipRect.top > fClipRect.bottom)
        return;

    // Length estimate: four chords.
    float length = 0.0f;
    RV_Vector2 prevChord = p[0];
    for (int i = 1; i <= 4; ++i) {
        const RV_Vector2 q = i == 4 ? p[3] : RV_Math::BezierPoint(0.25f * static_cast<float>(i), p);
        // Chords are never longer than the curve, so the estimate can only widen the steps, not
        // crowd the dabs.
        length += (q - prevChord).Mag();
        prevChord = q;
    }
    // Bounds the loop: each pass advances by at least two floor steps, so a subdivision limit of
    // 100 allows about 50 dabs.
    const float floorStep = 1.0f / static_cast<float>(fBezierMaxSubdivision);
    RV_Vector2 prev = Noisy(p[0]);
    bool first = true;
    float t = 0.0f;
    while (t < 1.0f) {
        const RV_Vector2 pos = Noisy(RVi_GfxBezierAt(p, t));
        const float w = RV_Math::Slerp(t, w0, w1);
        const float s1 = HalfStep(spacing, w, length, floorStep);
        // The second half uses the width half a step further on, so tapering strokes close up
        // gradually. With spacing 1 and length 100, widths 10 and 6 give 0.05 + 0.03 = 0.08.
        const float s2 = HalfStep(spacing, RV_Math::Slerp(t + s1, w0, w1), length, floorStep);
        const float next = t + s1 + s2;
        if (!(next > t))
            break;  // steps below the float resolution
        t = next;
        float angle = 0.0f;
        if (follow) {
            // The first dab sits on prev itself, so their difference has no direction; the control
            // polygon supplies it.
            const RV_Vector2 d = first ? p[1] - p[0] : pos - prev;
            // The angle is measured from the y axis: a step straight up, (0, -1), gives pi + pi, a
            // full turn, and leaves the texture upright.
            angle = std::atan2(d.x, d.y) + RV_Math::kPi;
        }
        // Taken before the window test, so that changing lo or hi does not shift the jitter of
        // later dabs.
        const float r = fRandom.FRandomSgn();
        // t has already advanced, so the window sees the end of the dab's step: a dab at 0 with a
        // step of 0.05 is tested as 0.05.
        if (lo <= t && t <= hi)
            DrawDab(pos, w, angle + r * jitter * 0.5f);
        prev = pos;
        first = false;
    }
}

// Projects the control points through the top matrix, then either hands a pixel segment to
// _BrushBezier or walks the curve itself in homogeneous coordinates.
void XGraphics::BrushBezier(RV_Vector2* p, float w0, float w1, bool follow, float jitter, float spacing,
                            float lo, float hi)
{
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    RVi_GfxHomo h[4];
    bool inFront = true;
    for (int i = 0; i < 4; ++i) {
        h[i] = RVi_GfxProject(pixelFromWorld, p[i].x, p[i].y, 0.0f);
        // Points on the curve are weighted means of the control points, so four non-negative w
        // values keep w non-negative all along it.
        inFront = inFront && h[i].w >= 0.0f;
    }
    // Slightly over the 0.625 widths of a dab's half side: widths 10 and 20 with a thin pen and no
    // noise give 13 against 12.5.
    const float pad = 0.65f * std::max(std::max(w0, w1), static_cast<float>(fPenWidth)) +
                      (fNoiseOn ? static_cast<float>(fNoiseAmplitude) : 0.0f);
    if (inFront) {
        RV_Vector2 q[4];
        for (int i = 0; i < 4; ++i) {
            q[i] = RVi_GfxDivide(h[i]);
            if (fUseBBox)
                AddToBBox(q[i].x, q[i].y, pad);
        }
        _BrushBezier(q, w0, w1, follow, jitter, spacing, lo, hi);
        return;
    }

    // Behind the eye: 16 parameter steps, a dab at the start of every step wholly in front.
    RVi_GfxHomo start = h[0];
    for (int i = 0; i < kBehindEyeSteps; ++i) {
        const float tEnd = static_cast<float>(i + 1) / static_cast<float>(kBehindEyeSteps);
        // Evaluated before the divide, because control points behind the eye have no usable pixel
        // position.
        const RVi_GfxHomo end = RVi_GfxBezierAt(h, tEnd);
        const float d0 = start.w - start.z;
        const float d1 = end.w - end.z;
        if (d0 >= 0.0f && d1 >= 0.0f) {
            const RV_Vector2 a = Noisy(RVi_GfxDivide(start));
            const RV_Vector2 b = Noisy(RVi_GfxDivide(end));
            if (fUseBBox) {
                AddToBBox(a.x, a.y, pad);
                AddToBBox(b.x, b.y, pad);
            }
            // Dividing by 15 rather than 16 lets the last step, i = 15, reach w1 exactly.
            const float w = RV_Math::Slerp(static_cast<float>(i) / 15.0f, w0, w1);
            const float angle = follow ? std::atan2(b.x - a.x, b.y - a.y) + RV_Math::kPi : 0.0f;
            const float r = fRandom.FRandomSgn();
            if (lo <= tEnd && tEnd <= hi)
                DrawDab(a, w, angle + r * jitter * 0.5f);
        } else if (d0 * d1 < 0.0f && fUseBBox) {
            // A step that crosses the plane draws no dab but still extends the box to the
            // crossing. Distances 3 and -1 cut at 3 / 4 of the step.
            const RVi_GfxHomo cut = RVi_GfxLerp(start, end, d0 / (d0 - d1));
            const RV_Vector2 visible = Noisy(RVi_GfxDivide(d0 >= 0.0f ? start : end));
            const RV_Vector2 crossing = Noisy(RVi_GfxDivide(cut));
            AddToBBox(visible.x, visible.y, pad);
            AddToBBox(crossing.x, crossing.y, pad);
        }
        start = end;
    }
}

// Here t, lo and hi share the units of t0 .. t1, and an empty or reversed range draws nothing.
void XGraphics::BrushBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1, float w0,
                                       float w1, bool follow, float jitter, float spacing, float lo, float hi)
{
    if (!curve || !profile || !(t1 > t0))
        return;
    const ProfileMap map = MakeProfileMap(curve, profile, n);
    const float len = ComputeProfileCurveLength(curve, profile, n, t0, t1);
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    const float range = t1 - t0;
    const float floorStep = range / static_cast<float>(fBezierMaxSubdivision);
    // Used to skip ahead while the stroke starts behind the eye; after a dab, its own step serves
    // instead.
    float step = range / 64.0f;
    float t = t0;
    while (t < t1) {
        const RV_Vector2 d = ProfilePoint(map, t);
        const RVi_GfxHomo hd = RVi_GfxProject(pixelFromWorld, d.x, d.y, 0.0f);
        if (!(hd.w > 0.0f)) {
            if (!(t + step > t))
                break;
            t += step;
            continue;
        }
        const RV_Vector2 pixel = Noisy(RVi_GfxDivide(hd));
        const float w = RV_Math::Slerp((t - t0) / range, w0, w1);
        const float reach = 1.25f * w;
        // Added before the window test, so the box also covers dabs that lo and hi suppress.
        AddToBBox(pixel.x - reach, pixel.y - reach, 0.0f);
        AddToBBox(pixel.x + reach, pixel.y + reach, 0.0f);
        // The tangent below belongs to the dab's own parameter, and t moves on before it is read.
        const float at = t;
        // One half step per dab, where _BrushBezier adds two.
        const float s = w * spacing * 0.5f / len;
        step = s >= floorStep ? s : floorStep;
        if (!(t + step > t))
            break;  // steps below the float resolution
        t += step;
        float angle = 0.0f;
        if (follow) {
            const RV_Vector2 tangent = curve->GetPercentTangent(at, false);
            // Direction comes from the curve itself, not from the projected profile points.
            angle = std::atan2(tangent.y, tangent.x) + RV_Math::kPi * 0.5f;
        }
        const float r = fRandom.FRandomSgn();
        if (lo <= t && t <= hi)
            DrawDab(pixel, w, angle + r * jitter * 0.5f);
    }
}
