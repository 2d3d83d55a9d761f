// XGraphics: strokes displaced along a profile curve, and the shape end that chains queued profile
// pieces with plain Beziers.
//
// The displaced point D(t), t a fraction of the curve:
//   K = curve(t), a = angle of the curve's tangent at t, f = t n - floor(t n)
//   D = K + rotate((profile(f) - baseline(f)) * scale, a),  baseline(f) = P0 + (P1 - P0) f
#include "lib_quro/xgraphics.h"

#include "lib_quro/m_curve.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr float kMinPiece = 1e-6f;       // curve fraction
constexpr float kJoinDistance2 = 1e-6f;  // squared world distance of joining records

inline RV_Vector2 Rotated(RV_Vector2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return RV_Vector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

inline float TangentAngle(M_Curve* curve, float t)
{
    const RV_Vector2 d = curve->GetPercentTangent(t, false);
    return std::atan2(d.y, d.x);
}

void ReverseRecord(RV_queuedSegment& s)
{
    std::swap(s.points[0], s.points[3]);
    std::swap(s.points[1], s.points[2]);
    if (s.kind == 1)
        std::swap(s.t0, s.t1);
}

}  // namespace

// ---- The displaced curve ---------------------------------------------------------------------------

XGraphics::ProfileMap XGraphics::MakeProfileMap(M_Curve* curve, M_Curve* profile, int n)
{
    ProfileMap map;
    map.curve = curve;
    map.profile = profile;
    map.n = n < 1 ? 1 : n;
    map.p0 = profile->GetPercentLocation(0.0f, false);
    map.p1 = profile->GetPercentLocation(1.0f, false);
    const float span = std::fabs(map.p1.x - map.p0.x);
    // A profile without horizontal extent has no scale to lay it out by: the curve stays as it is.
    map.scale = span > 1e-6f ? curve->CurveLength() / static_cast<float>(map.n) / span : 0.0f;
    if (!std::isfinite(map.scale))
        map.scale = 0.0f;
    return map;
}

RV_Vector2 XGraphics::ProfilePoint(const ProfileMap& map, float t, float angle)
{
    const RV_Vector2 k = map.curve->GetPercentLocation(t, false);
    const float tn = t * static_cast<float>(map.n);
    const float f = tn - std::floor(tn);
    const RV_Vector2 q = map.profile->GetPercentLocation(f, false);
    const RV_Vector2 b = map.p0 + (map.p1 - map.p0) * f;
    return k + Rotated((q - b) * map.scale, angle);
}

RV_Vector2 XGraphics::ProfilePoint(const ProfileMap& map, float t)
{
    return ProfilePoint(map, t, TangentAngle(map.curve, t));
}

int XGraphics::ProfileSamples(float len) const
{
    const int cap = fExternalRaster ? kMaxProfileSamplesAA : kMaxProfileSamples;
    const float steps = std::fabs(len) / fBezierTolerance;
    if (!(steps < static_cast<float>(cap)))  // also a zero tolerance, NaN
        return cap;
    int k = static_cast<int>(steps);
    k += k & 1;
    return std::min(std::max(k, 2), cap);
}

float XGraphics::ComputeProfileCurveLength(M_Curve* curve, M_Curve* profile, int n, float t0, float t1)
{
    if (!curve || !profile)
        return 0.0f;
    const ProfileMap map = MakeProfileMap(curve, profile, n);
    const float len = (t1 - t0) * map.scale * profile->CurveLength() * static_cast<float>(map.n);
    RV_Point a, b;
    WorldToScreen(RV_Vector2(-0.707f * len, -0.707f * len), a);
    WorldToScreen(RV_Vector2(0.707f * len, 0.707f * len), b);
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// ---- Filled outlines ------------------------------------------------------------------------------------

void XGraphics::QueueProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1)
{
    const RV_Vector2 a = curve->GetPercentLocation(t0, false);
    const RV_Vector2 b = curve->GetPercentLocation(t1, false);
    const RV_Vector2 points[4] = {a, a, b, b};
    const int32_t before = fQueueCount;
    QueueSegment(points);
    if (fQueueCount == before)
        return;  // the queue could not grow
    RV_queuedSegment& record = fQueue[fQueueCount - 1];
    record.kind = 1;
    record.curve = curve;
    record.profile = profile;
    record.repeat = n;
    record.t0 = t0;
    record.t1 = t1;
}

void XGraphics::AddBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1)
{
    StopNotingShape();
    if (!curve || !profile || !(std::fabs(t1 - t0) >= kMinPiece))
        return;
    if (fExternalRaster && fQueueing) {
        QueueProfile(curve, profile, n, t0, t1);
        return;
    }
    const ProfileMap map = MakeProfileMap(curve, profile, n);
    const int k =
        ProfileSamples(ComputeProfileCurveLength(curve, profile, n, std::min(t0, t1), std::max(t0, t1)));
    RV_Vector2 prev = ProfilePoint(map, t0);
    for (int i = 1; i <= k; ++i) {
        const float t = i == k ? t1 : t0 + static_cast<float>(i) * (t1 - t0) / static_cast<float>(k);
        const RV_Vector2 next = ProfilePoint(map, t);
        AddLine(prev, next);
        prev = next;
    }
}

// For record i, the first later record j that joins its end: one that starts there, or one that ends
// there (reversed), becomes record i + 1. Whole records move, so profile pieces keep their curves.
void XGraphics::ChainQueue()
{
    RV_queuedSegment* queue = fQueue.get();
    const int32_t count = fQueueCount;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const RV_Vector2 end = queue[i].points[3];
        for (int32_t j = i + 1; j < count; ++j) {
            if ((queue[j].points[0] - end).SquaredMag() < kJoinDistance2) {
                if (j != i + 1)
                    std::swap(queue[j], queue[i + 1]);
                break;
            }
            if ((queue[j].points[3] - end).SquaredMag() < kJoinDistance2) {
                ReverseRecord(queue[j]);
                if (j != i + 1)
                    std::swap(queue[j], queue[i + 1]);
                break;
            }
        }
    }
}

bool XGraphics::EndShape()
{
    if (fExternalRaster && fQueueCount > 0 && fQueue) {
        ChainQueue();
        fQueueing = false;
        const int32_t count = fQueueCount;
        fQueueCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            RV_queuedSegment& r = fQueue[i];
            if (r.kind == 1)
                AddBezierWithProfile(r.curve, r.profile, r.repeat, r.t0, r.t1);
            else
                RV_Graphics::AddBezier(r.points);
        }
        if (fGapCount >= 2) {
            // Cut by the eye plane: the crossing points do not close the anti-aliased sub-paths, so
            // the built-in filler draws the shape from the records' control points instead.
            RVi_GfxFlagScope smooth(fSmoothing, true);
            RVi_GfxFlagScope builtIn(fExternalRaster, false);
            BeginShape();
            for (int32_t i = 0; i < count; ++i) {
                RV_Vector2 p[4] = {fQueue[i].points[0], fQueue[i].points[1], fQueue[i].points[2],
                                   fQueue[i].points[3]};
                RV_Graphics::AddBezier(p);
            }
            return RV_Graphics::EndShape();
        }
    }
    return RV_Graphics::EndShape();
}

void XGraphics::DrawBezierThickWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1,
                                           float w0, float w1, float lo, float hi)
{
    if (!curve || !profile)
        return;
    const float a = std::min(std::max(t0, lo), hi);
    const float b = std::min(std::max(t1, lo), hi);
    if (!(std::fabs(b - a) >= kMinPiece))
        return;
    const ProfileMap map = MakeProfileMap(curve, profile, n);
    const int k = ProfileSamples(ComputeProfileCurveLength(curve, profile, n, a, b));
    const int total = 2 * k + 2;
    std::vector<RV_Vector2>& outline = fStrokeRight;  // the base's reused point buffer
    outline.resize(static_cast<size_t>(total));
    for (int i = 0; i <= k; ++i) {
        const float t = i == k ? b : a + static_cast<float>(i) * (b - a) / static_cast<float>(k);
        const float angle = TangentAngle(curve, t);
        const RV_Vector2 d = ProfilePoint(map, t, angle);
        // The direction from a point a little further on; past the end a closed curve wraps to its
        // start, while an open one looks back instead, so its last normal does not turn round.
        RV_Vector2 normal;
        const float ahead = t + 0.001f;
        if (ahead <= 1.0f)
            normal = ProfilePoint(map, ahead, angle) - d;
        else if (curve->fClosed)
            normal = ProfilePoint(map, ahead - 1.0f, angle) - d;
        else
            normal = d - ProfilePoint(map, t - 0.001f, angle);
        normal.NormMe();
        normal = normal.GetOrthogonal();
        const float w = RV_Math::Slerp((t - a) / (b - a), w0, w1);
        normal = normal * (w * 0.5f);
        outline[static_cast<size_t>(i)] = d + normal;
        outline[static_cast<size_t>(total - 1 - i)] = d - normal;
    }
    const bool external = fExternalRaster;
    if (external) {
        outline[0] = outline[0] + (outline[0] - outline[1]);
        outline[total - 1] = outline[total - 1] + (outline[total - 1] - outline[total - 2]);
    }
    // Overlapping parts of a twisting outline must not cancel: non-zero winding for this shape.
    RVi_GfxFlagScope winding(fExternalNonZero, external);
    BeginShape();
    for (int j = 1; j <= total; ++j)
        AddLine(outline[static_cast<size_t>(j - 1)], outline[static_cast<size_t>(j % total)]);
    EndShape();
}

void XGraphics::DrawBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1)
{
    if (!curve || !profile || !(std::fabs(t1 - t0) >= kMinPiece))
        return;
    const ProfileMap map = MakeProfileMap(curve, profile, n);
    const int k = ProfileSamples(ComputeProfileCurveLength(curve, profile, n, t0, t1));
    RV_Vector2 prev = ProfilePoint(map, t0);
    for (int i = 1; i <= k; ++i) {
        const float t = i == k ? t1 : t0 + static_cast<float>(i) * (t1 - t0) / static_cast<float>(k);
        const RV_Vector2 next = ProfilePoint(map, t);
        DrawLine(prev.x, prev.y, next.x, next.y);
        prev = next;
    }
}
