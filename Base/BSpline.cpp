/*
 * Fits a cubic B-spline through keys (x, y) and evaluates it, its derivative and its Bezier pieces
 * over a parameter u from 0 to 1. FromInterpData allocates, then InterpData sets knots and end
 * coefficients and SolveInner gets the remaining ones through tridag. The evaluators look up the
 * knot span of u and run DeBoor on the coefficients around it. Derivative coefficients are built
 * on first use, and BezierValue needs an earlier ToBezier(nullptr) to have stored the pieces. The
 * last two functions work on plain arrays.
 */
#include "Base/BSpline.h"

#include <new>

namespace {

// de Boor's algorithm for the spline of `order` with coefficients c, knots t and span i.
float DeBoor(int order, const float* c, const float* t, int i, float u)
{
    float v[8];
    for (int j = 0; j < order; ++j)
        v[j] = c[i - j];
    // v runs backwards from c[i], and each round blends neighbours into one value fewer: 4, 3, 2,
    // 1 for order 4. The size of v limits the order to 8.
    for (int r = order - 2; r >= 0; --r) {
        for (int j = 0; j <= r; ++j) {
            float left = t[i - j], right = t[i + r + 1 - j];
            // An empty knot interval would divide by zero; a = 1 keeps v[j] instead.
            float a = right == left ? 1.0f : (u - left) / (right - left);
            v[j] = a * v[j] + (1.0f - a) * v[j + 1];
        }
    }
    return v[0];
}

// The first span i >= order - 1 of count coefficients with u <= t[i + 1]; 0 when none.
int Span(int order, const float* t, int count, float u)
{
    // 0 can mean "none" because a real span starts at order - 1, which is 3 for a cubic.
    if (!t || count < order || u < t[order - 1])
        return 0;
    for (int i = order - 1; i < count; ++i) {
        // A value on a knot belongs to the span on its left: with knots 0,0,0,0,0.5,1,1,1,1, u =
        // 0.5 gives 3 and 0.6 gives 4. It also lets u = 1 find the last span.
        if (u <= t[i + 1])
            return i;
    }
    return 0;
}

// Zeroed storage of at least one element, or null on failure, which callers test before use.
std::unique_ptr<float[]> Floats(int n)
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[n > 0 ? n : 1]());
}

}  // namespace

BSpline::BSpline()
    : next(nullptr),
      mLastX(0),
      mFirstX(0),
      mOrder(4),
      mCount(0),
      mHasPrev(false),
      mHasNext(false),
      mPrevX(0),
      mPrevY(0),
      mNextX(0),
      mNextY(0),
      mStartTangent(0),
      mEndTangent(0)
{}

BSpline::BSpline(const float* x, const float* y, int m, bool hasPrev, float prevX, float prevY, bool hasNext,
                 float nextX, float nextY)
    : BSpline()
{
    FromInterpData(x, y, m, hasPrev, prevX, prevY, hasNext, nextX, nextY);
}

BSpline::BSpline(const BSpline& o)
    : next(nullptr),
      mLastX(o.mLastX),
      mFirstX(o.mFirstX),
      mOrder(o.mOrder),
      mCount(o.mCount),
      mHasPrev(o.mHasPrev),
      mHasNext(o.mHasNext),
      mPrevX(o.mPrevX),
      mPrevY(o.mPrevY),
      mNextX(o.mNextX),
      mNextY(o.mNextY),
      mStartTangent(0),
      mEndTangent(0)
{
    // Only coefficients and knots are copied. Derivative rebuilds its own array, but BezierValue
    // gives 0 until ToBezier(nullptr) has run on the copy.
    if (!o.mCoef || !o.mKnots)
        return;
    int knots = mCount + 2 * mOrder - 1;
    mCoef = Floats(mCount + 1);
    mKnots = Floats(knots);
    if (!mCoef || !mKnots) {
        mCoef.reset();
        mKnots.reset();
        mCount = 0;
        return;
    }
    for (int i = 0; i <= mCount; ++i)
        mCoef[i] = o.mCoef[i];
    for (int i = 0; i < knots; ++i)
        mKnots[i] = o.mKnots[i];
}

void BSpline::Allocate(int m)
{
    // A cubic through m keys has m + 2 coefficients, the two extra ones being settled by the end
    // conditions.
    mCount = m + 2;
    mCoef = Floats(mCount + 1);
    mKnots = Floats(mCount + 2 * mOrder - 1);
    mKeyValues = Floats(m + 1);
    mKeyParams = Floats(m + 1);
    // Both were computed from the old coefficients, so they must go with them.
    mDerivCoef.reset();
    mBezier.reset();
}

void BSpline::FromInterpData(const float* x, const float* y, int m, bool hasPrev, float prevX, float prevY,
                             bool hasNext, float nextX, float nextY)
{
    if (m < 2)
        return;
    mHasPrev = hasPrev;
    mPrevX = prevX;
    mPrevY = prevY;
    mHasNext = hasNext;
    mNextX = nextX;
    mNextY = nextY;
    Allocate(m);
    // On failure a count of 0 makes Span find nothing, so SplineValue and Derivative return 0.
    if (mCoef && mKnots && mKeyValues && mKeyParams)
        InterpData(x, y, m);
    else
        mCount = 0;
    // Needed only while solving; once they are gone, TengentInterpolate and OpenInterpolate leave
    // the coefficients alone.
    mKeyValues.reset();
    mKeyParams.reset();
}

int BSpline::InterpData(const float* x, const float* y, int m)
{
    mCount = m + 2;
    mOrder = 4;
    mFirstX = x[0];
    mLastX = x[m - 1];
    // The end slopes are three quarters of the neighbouring chord's: a quarter of the end interval.
    if (mHasPrev)
        mStartTangent = y[0] + (y[0] - mPrevY) / (x[0] - mPrevX) * 0.25f * (x[1] - x[0]);
    else
        mStartTangent = y[0] + 0.25f * (y[1] - y[0]);
    // Despite the name this is a coefficient, not a slope: without a next key, last values 0 and 8
    // give 8 - 2 = 6. With one, mNextX must differ from the last x, since it divides.
    if (mHasNext)
        mEndTangent = y[m - 1] - (mNextY - y[m - 1]) / (mNextX - x[m - 1]) * 0.25f * (x[m - 1] - x[m - 2]);
    else
        mEndTangent = y[m - 1] - 0.25f * (y[m - 1] - y[m - 2]);
    // Two keys leave no inner knot, so the four coefficients are set directly; a side without a
    // neighbour repeats its key value.
    if (m == 2) {
        for (int i = 0; i < 8; ++i)
            mKnots[i] = i < 4 ? 0.0f : 1.0f;
        mCoef[0] = y[0];
        mCoef[3] = y[1];
        mCoef[1] = mHasPrev ? mStartTangent : y[0];
        mCoef[2] = mHasNext ? mEndTangent : y[1];
        return 1;
    }
    float total = 0;
    for (int i = 1; i < m; ++i)
        total += x[i] - x[i - 1];
    // Parameters follow the distance in x: keys at 0, 1 and 4 get 0, 0.25 and 1. Keys must come in
    // rising x, because Span expects ordered knots.
    float sum = 0;
    mKeyParams[0] = 0;
    for (int i = 1; i < m; ++i) {
        sum += x[i] - x[i - 1];
        mKeyParams[i] = sum / total;
    }
    // Fourfold end knots make the curve start and end exactly on the first and last coefficient.
    for (int i = 0; i < 4; ++i) {
        mKnots[i] = 0.0f;
        mKnots[m + 2 + i] = 1.0f;
    }
    for (int i = 1; i <= m - 2; ++i)
        mKnots[3 + i] = mKeyParams[i];
    for (int i = 0; i < m; ++i)
        mKeyValues[i] = y[i];
    return TengentInterpolate();
}

void BSpline::SolveInner(float first, float last)
{
    int m = mCount - 2;
    const float* t = mKnots.get();
    // d(i) = u(i+1) - u(i) = t(i+4) - t(i+3), zero beyond the run (the fourfold end knots).
    auto d = [&](int i) { return i < 0 || i > m - 2 ? 0.0f : t[i + 4] - t[i + 3]; };
    std::unique_ptr<float[]> rows = Floats(5 * m);
    if (!rows)
        return;
    float *a = rows.get(), *b = a + m, *c = b + m, *r = c + m, *x = r + m;
    a[0] = 0, b[0] = 1, c[0] = 0, r[0] = first;
    // Row i makes the curve pass through key i at its knot. The three weights add up to 1; with
    // four equal spans they are 1/6, 4/6 and 1/6.
    for (int i = 1; i <= m - 2; ++i) {
        float d2 = d(i - 2), d1 = d(i - 1), d0 = d(i), dn = d(i + 1);
        float alpha = d0 * d0 / (d2 + d1 + d0);
        float beta = d0 * (d2 + d1) / (d2 + d1 + d0) + d1 * (d0 + dn) / (d1 + d0 + dn);
        float gamma = d1 * d1 / (d1 + d0 + dn);
        float span = d1 + d0;
        a[i] = alpha / span, b[i] = beta / span, c[i] = gamma / span;
        r[i] = mKeyValues[i];
    }
    a[m - 1] = 0, b[m - 1] = 1, c[m - 1] = 0, r[m - 1] = last;
    tridag(a, b, c, r, x, m);
    for (int i = 0; i < m; ++i)
        mCoef[i + 1] = x[i];
    // The outermost coefficients are the end keys themselves, so they stay out of the system.
    mCoef[0] = mKeyValues[0];
    mCoef[mCount - 1] = mKeyValues[m - 1];
}

int BSpline::TengentInterpolate()
{
    if (mKeyValues && mKnots && mCoef)
        SolveInner(mStartTangent, mEndTangent);
    return 1;
}

int BSpline::OpenInterpolate()
{
    // mCount - 3 is the last key's index. Repeating the end keys as neighbouring coefficients
    // makes the curve flat at both ends.
    if (mKeyValues && mKnots && mCoef)
        SolveInner(mKeyValues[0], mKeyValues[mCount - 3]);
    return 1;
}

void BSpline::SetOpenKnot()
{
    if (!mKnots)
        return;
    int n = mCount, k = mOrder;
    for (int i = 0; i < k; ++i)
        mKnots[i] = 0.0f;
    // Even steps between the fourfold ends: 6 coefficients of order 4 give inner knots 1/3 and
    // 2/3, and i = 3 writes the first closing 1.
    for (int i = 1; i <= n - k + 1; ++i)
        mKnots[k - 1 + i] = static_cast<float>(i) / (n - k + 1);
    for (int i = n + 1; i <= n + k - 1; ++i)
        mKnots[i] = 1.0f;
}

void BSpline::SetClosedKnot()
{
    if (!mKnots)
        return;
    // Evenly spaced without repeated ends: for 6 coefficients of order 4 the knots run from -0.5
    // to 1.5 in steps of 1/6, with knot 3 at 0.
    for (int j = 0; j <= mCount + 2 * mOrder - 2; ++j)
        mKnots[j] = static_cast<float>(j + 1 - mOrder) / mCount;
}

int BSpline::Interval(float u) const
{
    return Span(mOrder, mKnots.get(), mCount, u);
}

float BSpline::SplineValue(float u) const
{
    if (!mCoef)
        return 0.0f;
    // Two keys without neighbours give a straight line: from 0 to 10, u = 0.25 yields 2.5, where
    // DeBoor on 0, 0, 10, 10 would yield 1.5625.
    if (mCount == 4 && !mHasPrev && !mHasNext)
        return mCoef[0] + (mCoef[3] - mCoef[0]) * u;
    int i = Interval(u);
    return i == 0 ? 0.0f : DeBoor(mOrder, mCoef.get(), mKnots.get(), i, u);
}

int BSpline::ValuesOfBspline(float u, float* values) const
{
    int i = Interval(u);
    if (i == 0)
        return 0;
    const float* t = mKnots.get();
    // Cox-de Boor: n[j] holds N(i - degree + j) of the current degree.
    float n[8] = {1.0f};
    for (int degree = 1; degree < mOrder; ++degree) {
        float next[8] = {0};
        for (int j = 0; j <= degree; ++j) {
            int basis = i - degree + j;
            float left = 0, right = 0;
            if (j > 0) {
                float span = t[basis + degree] - t[basis];
                left = span == 0 ? 1.0f : (u - t[basis]) / span;
                left *= n[j - 1];
            }
            if (j < degree) {
                float span = t[basis + degree + 1] - t[basis + 1];
                right = span == 0 ? 1.0f : (t[basis + degree + 1] - u) / span;
                right *= n[j];
            }
            next[j] = left + right;
        }
        for (int j = 0; j <= degree; ++j)
            n[j] = next[j];
    }
    // Reversed so that values[j] is the weight of mCoef[i - j], the order DeBoor uses; values
    // needs room for mOrder floats.
    for (int j = 0; j < mOrder; ++j)
        values[j] = n[mOrder - 1 - j];
    return i;
}

float BSpline::Derivative(float u)
{
    if (!mCoef || mCount < 2)
        return 0.0f;
    // Built once and kept until Allocate drops it. The result is the slope against u, not against
    // x.
    if (!mDerivCoef) {
        mDerivCoef = Floats(mCount);
        if (!mDerivCoef)
            return 0.0f;
        for (int j = 0; j <= mCount - 2; ++j) {
            float span = mKnots[j + mOrder] - mKnots[j + 1];
            mDerivCoef[j] = span == 0 ? 0.0f : (mOrder - 1) / span * (mCoef[j + 1] - mCoef[j]);
        }
    }
    if (mCount == 4 && !mHasPrev && !mHasNext)
        return mCoef[3] - mCoef[0];
    // The derivative is a spline one order lower with one coefficient fewer, and its knots start
    // one place later, so i is one less than Interval(u).
    const float* t = mKnots.get() + 1;
    int i = Span(mOrder - 1, t, mCount - 1, u);
    return i == 0 ? 0.0f : DeBoor(mOrder - 1, mDerivCoef.get(), t, i, u);
}

void BSpline::ToBezier(float* out)
{
    int segments = mCount - 3;
    if (segments <= 0 || !mKnots)
        return;
    if (!out) {
        // Only a null out fills mBezier, which BezierValue reads; a caller's array needs 4 floats
        // per piece.
        if (!mBezier)
            mBezier = Floats(4 * segments);
        out = mBezier.get();
        if (!out)
            return;
    }
    for (int s = 0; s < segments; ++s) {
        float a = mKnots[s + mOrder - 1], b = mKnots[s + mOrder], h = b - a;
        float b0 = SplineValue(a), b3 = SplineValue(b);
        out[4 * s] = b0;
        // Inner points lie a third of the piece along the end slopes: a line from 0 to 10 gives 0,
        // 3.33, 6.67, 10.
        out[4 * s + 1] = b0 + Derivative(a) * h / 3.0f;
        out[4 * s + 2] = b3 - Derivative(b) * h / 3.0f;
        out[4 * s + 3] = b3;
    }
}

float BSpline::BezierValue(float u) const
{
    int i = Interval(u);
    if (i == 0 || !mBezier)
        return 0.0f;
    // The first cubic span is 3, so span i uses piece i - 3.
    const float* b = mBezier.get() + 4 * (i - 3);
    float span = mKnots[i + 1] - mKnots[i];
    float w = span == 0 ? 0.0f : (u - mKnots[i]) / span, v = 1.0f - w;
    return v * v * v * b[0] + 3 * w * v * v * b[1] + 3 * w * w * v * b[2] + w * w * w * b[3];
}

// Solves a tridiagonal system by one forward elimination and one back substitution. There is no
// pivoting, so b[0] and each e must be non-zero; a[0] is not read. x stays untouched when n <= 0
// or the work storage fails.
void tridag(const float* a, const float* b, const float* c, const float* r, float* x, int n)
{
    if (n <= 0)
        return;
    std::unique_ptr<float[]> work = Floats(2 * n);
    if (!work)
        return;
    float *cp = work.get(), *rp = cp + n;
    cp[0] = c[0] / b[0];
    rp[0] = r[0] / b[0];
    for (int i = 1; i < n; ++i) {
        float e = b[i] - a[i] * cp[i - 1];
        cp[i] = c[i] / e;
        rp[i] = (r[i] - a[i] * rp[i - 1]) / e;
    }
    x[n - 1] = rp[n - 1];
    for (int i = n - 2; i >= 0; --i)
        x[i] = rp[i] - cp[i] * x[i + 1];
}

void bspline_to_bezier(const float* p, const float* u, int L, float* b)
{
    if (L <= 0)
        return;
    // Clamping the index repeats the end knots, so u needs only its L + 1 distinct values.
    auto knot = [&](int i) { return u[i < 0 ? 0 : (i > L ? L : i)]; };
    b[0] = p[0];
    b[1] = p[1];
    b[3 * L - 1] = p[L + 1];
    b[3 * L] = p[L + 2];
    for (int i = 1; i <= L - 1; ++i) {
        // Points on either side of joint i split the coefficient legs by knot distance: with u =
        // 0, 1, 2 and i = 1, b[2] is the mean of p[1] and p[2].
        b[3 * i - 1] = ((knot(i + 1) - knot(i)) * p[i] + (knot(i) - knot(i - 2)) * p[i + 1]) /
                       (knot(i + 1) - knot(i - 2));
        b[3 * i + 1] = ((knot(i + 2) - knot(i)) * p[i + 1] + (knot(i) - knot(i - 1)) * p[i + 2]) /
                       (knot(i + 2) - knot(i - 1));
    }
    // Each joint is a weighted mean of its two neighbours in b, so those must be in place first.
    for (int i = 1; i <= L - 1; ++i)
        b[3 * i] = ((knot(i + 1) - knot(i)) * b[3 * i - 1] + (knot(i) - knot(i - 1)) * b[3 * i + 1]) /
                   (knot(i + 1) - knot(i - 1));
}
