/*
 * Turns key points into a smooth curve and then into a polyline that can be walked by distance.
 * SetKeyPoints fills mCpts, where n control points give n - 3 segments. Both sampling methods
 * clear and refill four parallel arrays through AppendSample, so one index means the same sample
 * in all four. UpdateArcLength then replaces the segment parameter in each sample by its distance
 * from the start, which SamplePoint and GetPointAndTangent search. Nothing here is recomputed by
 * itself: after a change to mCpts, sample again and then call UpdateArcLength.
 */
#include "Base/BCatmullRomSpline.h"

#include "Base/BMath.h"

#include <cmath>

namespace {

// Deeper bisection than this cannot make a double-precision interval flatter.
const int kMaxRefineDepth = 48;

Point3Struct Cross(const Point3Struct& a, const Point3Struct& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length2(const Point3Struct& a)
{
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// Σ weight[k] · Q(s + k) into x, y, z of p.
void Blend(const BArray<Point3Struct>& q, int s, const double weight[4], double scale, Point4Struct& p)
{
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < 4; ++k) {
        const Point3Struct& g = q[s + k];
        x += weight[k] * g.x;
        y += weight[k] * g.y;
        z += weight[k] * g.z;
    }
    p.x = x * scale;
    p.y = y * scale;
    p.z = z * scale;
}

void SecondDerivative(const BArray<Point3Struct>& q, int s, double u, Point4Struct& p)
{
    // These are the derivatives of CurveTangent's weights with its factor 0.5 already multiplied
    // in, hence the scale 1.0: (-6u + 4) / 2 = -3u + 2.
    const double w[4] = {-3 * u + 2, 9 * u - 5, -9 * u + 4, 3 * u - 1};
    Blend(q, s, w, 1.0, p);
}

}  // namespace

CatmullRomSpline::CatmullRomSpline(BArray<Point3Struct>& keys, Type type)
    : mTolerance(1e-4), mArcLength(0), mCurSeg(0), mType(type)
{
    SetKeyPoints(keys, type);
}

void CatmullRomSpline::SetKeyPoints(BArray<Point3Struct>& keys, Type type)
{
    int n = keys.Count();
    if (n < 2)
        return;
    // keys must not be mCpts itself, which is emptied here before the keys are read.
    mCpts.RemoveAll();
    mType = type;
    auto reflect = [](const Point3Struct& end, const Point3Struct& inner) {
        return Point3Struct{2 * end.x - inner.x, 2 * end.y - inner.y, 2 * end.z - inner.z};
    };
    // Mirroring the inner key makes the end tangent equal to the end chord: keys at x = 0 and 1
    // give an outer point at -1, and (1 - (-1)) / 2 = 1.
    if (type == OpenEnds)
        mCpts.Append(reflect(keys[0], keys[1]));
    else if (type == ClosedLoop)
        mCpts.Append(keys[n - 1]);
    for (int i = 0; i < n; ++i)
        mCpts.Append(keys[i]);
    if (type == OpenEnds) {
        mCpts.Append(reflect(keys[n - 1], keys[n - 2]));
    } else if (type == ClosedLoop) {
        // With the last key in front, keys K0 K1 K2 become K2 K0 K1 K2 K0 K1: three segments, the
        // last one running from K2 back to K0.
        mCpts.Append(keys[0]);
        mCpts.Append(keys[1]);
    }
}

// i is a position in mCpts, so it counts the outer points that SetKeyPoints added; these are not
// adjusted to the new point.
int CatmullRomSpline::InsertKeyPoint(int i, float x, float y, float z)
{
    const Point3Struct p = {x, y, z};
    int count = mCpts.Count();
    // Tested before the range check so that an empty array, where i = -1 equals count - 1, takes
    // its first point here.
    if (i == count - 1) {
        mCpts.Append(p);
        return mCpts.Count();
    }
    if (i >= count || i < -1)
        return 0;
    mCpts.Insert(i + 1, p);
    return i + 1;
}

// ==== segment evaluation =======================================================================

void CatmullRomSpline::CurvePoint(int s, Point4Struct& p) const
{
    double u = p.w, u2 = u * u, u3 = u2 * u;
    // The weights add up to 2, which the scale 0.5 undoes. They are 0, 2, 0, 0 at u = 0 and 0, 0,
    // 2, 0 at u = 1, so the segment meets its two inner points. Blend leaves w alone, so p still
    // carries u afterwards.
    const double w[4] = {-u3 + 2 * u2 - u, 3 * u3 - 5 * u2 + 2, -3 * u3 + 4 * u2 + u, u3 - u2};
    Blend(mCpts, s, w, 0.5, p);
}

void CatmullRomSpline::CurveTangent(int s, Point4Struct& p) const
{
    double u = p.w, u2 = u * u;
    const double w[4] = {-3 * u2 + 4 * u - 1, 9 * u2 - 10 * u, -9 * u2 + 8 * u + 1, 3 * u2 - 2 * u};
    Blend(mCpts, s, w, 0.5, p);
}

double CatmullRomSpline::CurveCurvature(int s, Point4Struct& t) const
{
    Point4Struct second = {0, 0, 0, t.w};
    SecondDerivative(mCpts, s, t.w, second);
    const Point3Struct d1 = {t.x, t.y, t.z}, d2 = {second.x, second.y, second.z};
    double len = std::sqrt(Length2(d1));
    if (len == 0)
        return 0;
    return std::sqrt(Length2(Cross(d1, d2))) / (len * len * len);
}

// ==== sampling =================================================================================

void CatmullRomSpline::ClearSamples()
{
    mSamples.RemoveAll();
    mTangents.RemoveAll();
    mCurvatures.RemoveAll();
    mSampleSegs.RemoveAll();
}

void CatmullRomSpline::AppendSample(int s, const Point4Struct& point, double tangentAt)
{
    Point4Struct tangent = {0, 0, 0, tangentAt};
    CurveTangent(s, tangent);
    // Must come before the division below: the curvature formula needs the tangent's true length,
    // not a unit vector.
    double curvature = CurveCurvature(s, tangent);
    double len = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
    if (len != 0) {
        tangent.x /= len;
        tangent.y /= len;
        tangent.z /= len;
    }
    mSamples.Append(point);
    mTangents.Append(tangent);
    mCurvatures.Append(curvature);
    mSampleSegs.Append(s);
}

void CatmullRomSpline::UniformSampling(int count)
{
    ClearSamples();
    int n = mCpts.Count();
    // Fewer than four control points form no segment, and the samples stay empty.
    if (n < 4 || count <= 0)
        return;
    // chord[j]: length along Q1 ... Qj (index 0 unused).
    BArray<double> chord(n, 4);
    chord.Append(0.0);
    chord.Append(0.0);
    for (int j = 2; j <= n - 2; ++j) {
        Point3Struct d;
        V3Sub(mCpts[j], mCpts[j - 1], d);
        chord.Append(chord[j - 1] + V3Length(d));
    }
    double total = chord[n - 2];
    int j = 1;
    for (int i = 0; i < count; ++i) {
        double d = count > 1 ? i * total / (count - 1) : 0.0;
        // d grows with i, so j only moves forward. With chords 1 and 3 and count = 5, the distance
        // d = 2 lies in the second interval, at u = (2 - 1) / 3.
        while (j < n - 3 && d > chord[j + 1])
            ++j;
        double span = chord[j + 1] - chord[j];
        // Coincident control points have no chord to divide by, so the start of the segment is
        // used.
        double u = span >= 1e-6 ? (d - chord[j]) / span : 0.0;
        Point4Struct p = {0, 0, 0, u};
        CurvePoint(j - 1, p);
        AppendSample(j - 1, p, u);
    }
}

void CatmullRomSpline::AdaptiveSampling(double tol)
{
    ClearSamples();
    mTolerance = tol;
    int n = mCpts.Count();
    if (n < 4)
        return;
    for (int s = 0; s <= n - 4; ++s) {
        Point4Struct a = {0, 0, 0, 0}, b = {0, 0, 0, 1};
        CurvePoint(s, a);
        CurvePoint(s, b);
        // Refine stores only interval ends, so the start is stored here. A joint therefore appears
        // twice, as the end of one segment and the start of the next, with no length between them.
        AppendSample(s, a, 0.0);
        Refine(s, a, b, 0);
    }
}

void CatmullRomSpline::Refine(int s, const Point4Struct& a, const Point4Struct& b, int depth)
{
    double split = a.w + (0.45 + 0.1 * MATH_Random()) * (b.w - a.w);
    Point4Struct m = {0, 0, 0, split};
    CurvePoint(s, m);
    // Copies, because the distance function takes non-const references.
    Point4Struct pa = a, pb = b;
    double chord = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    // Coincident ends define no line to measure from, so such an interval is accepted as it is.
    // The tolerance is compared with a squared distance: 0.01 accepts a split point less than 0.1
    // off the line.
    if (chord > 0 && depth < kMaxRefineDepth && Point4ToLineSquareDistance(m, pa, pb) >= mTolerance) {
        // The left part goes first, which keeps the samples in curve order.
        Refine(s, a, m, depth + 1);
        Refine(s, m, b, depth + 1);
        return;
    }
    AppendSample(s, b, split);
}

// ==== arc length and queries ===================================================================

void CatmullRomSpline::UpdateArcLength()
{
    int n = mSamples.Count();
    if (n < 2)
        return;
    mCurSeg = 0;
    Point4Struct previous = mSamples[0];
    // From here on w is a distance, and the segment parameter is gone. Samples at x = 0, 3 and 7
    // get w = 0, 3 and 7. Only x, y and z enter the sums, so a second call gives the same result.
    mSamples[0].w = 0;
    for (int i = 1; i < n; ++i) {
        Point3Struct d;
        Point4Struct here = mSamples[i];
        V3SubII(here, previous, d);
        mSamples[i].w = mSamples[i - 1].w + V3Length(d);
        previous = here;
    }
    mArcLength = mSamples[n - 1].w;
}

void CatmullRomSpline::SamplePoint(double f, Point3Struct& out) const
{
    int n = mSamples.Count();
    if (n == 0) {
        out = {0, 0, 0};
        return;
    }
    double a = f * mArcLength;
    const Point4Struct& first = mSamples[0];
    const Point4Struct& last = mSamples[n - 1];
    if (n == 1 || a <= first.w) {
        out = {first.x, first.y, first.z};
        return;
    }
    if (a > last.w) {
        out = {last.x, last.y, last.z};
        return;
    }
    int k = 0;
    // Needs w to rise along the samples, which holds only after UpdateArcLength. With w = 0, 3, 7
    // and f = 0.5, a is 3.5, k is 1 and h is 0.5 / 4 = 0.125.
    while (k < n - 2 && a > mSamples[k + 1].w)
        ++k;
    const Point4Struct& p = mSamples[k];
    const Point4Struct& q = mSamples[k + 1];
    double h = q.w != p.w ? (a - p.w) / (q.w - p.w) : 0.0;
    LerpPoint3({p.x, p.y, p.z}, {q.x, q.y, q.z}, h, out);
}

double CatmullRomSpline::GetPointAndTangent(double len, Point3Struct& pt, Point3Struct& tan)
{
    mCurSeg = 0;
    int n = mSamples.Count();
    if (n < 2)
        return 0;
    const double kTiny = 1e-6f;
    int k = 0;
    while (k < n - 2 && len > mSamples[k + 1].w)
        ++k;
    mCurSeg = k;
    const Point4Struct &p = mSamples[k], &q = mSamples[k + 1];
    double span = q.w - p.w;
    // The doubled joint samples of AdaptiveSampling have no span and take the first of the pair.
    double h = span >= kTiny ? (len - p.w) / span : 0.0;
    if (h > 1)
        h = 1;  // beyond the last sample: clamped to it
    LerpPoint3({p.x, p.y, p.z}, {q.x, q.y, q.z}, h, pt);
    const Point4Struct &tp = mTangents[k], &tq = mTangents[k + 1];
    LerpPoint3({tp.x, tp.y, tp.z}, {tq.x, tq.y, tq.z}, h, tan);
    // A blend of two unit vectors is shorter than 1, for example 0.707 halfway between
    // perpendicular ones, so it is scaled back. Opposite tangents can cancel out and then give the
    // zero vector.
    double tl = V3Length(tan);
    if (tl > kTiny)
        tan = {tan.x / tl, tan.y / tl, tan.z / tl};
    else
        tan = {0, 0, 0};
    return mCurvatures[k] + h * (mCurvatures[k + 1] - mCurvatures[k]);
}

int CatmullRomSpline::PointIsOnCurve(float x, float y, float z, float tol) const
{
    int n = mSamples.Count();
    if (n == 0)
        return -1;
    int best = 0;
    double bestD = -1;
    for (int i = 0; i < n; ++i) {
        const Point4Struct& s = mSamples[i];
        double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y) + (s.z - z) * (s.z - z);
        // Distances are measured to the samples, not to the lines between them, so tol has to suit
        // the sample spacing. On a tie the earlier sample wins, which at a doubled joint is the
        // segment that ends there.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return bestD < static_cast<double>(tol) * tol ? mSampleSegs[best] : -1;
}

// ==== point functions ==========================================================================

void LerpPoint3(const Point3Struct& a, const Point3Struct& b, double t, Point3Struct& out)
{
    // The right side is complete before out is written, so out may be a or b.
    out = {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
}

void V3Sub(Point3Struct& a, Point3Struct& b, Point3Struct& out)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

void V3SubII(Point4Struct& a, Point4Struct& b, Point3Struct& out)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

double V3Length(Point3Struct& a)
{
    return std::sqrt(Length2(a));
}

double Point4ToLineSquareDistance(Point4Struct& p, Point4Struct& a, Point4Struct& b)
{
    Point3Struct pa, ab;
    V3SubII(p, a, pa);
    V3SubII(a, b, ab);
    double ab2 = Length2(ab);
    if (ab2 == 0)
        return Length2(pa);
    // The line is endless, not cut off at a and b. For p = (1, 2, 0), a = (0, 0, 0) and b = (4, 0,
    // 0) the cross product has length 8, and 64 / 16 = 4 is the squared distance.
    return Length2(Cross(pa, ab)) / ab2;
}
