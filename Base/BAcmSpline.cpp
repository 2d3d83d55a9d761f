/*
 * Fits a tension curve through points kept in ascending x and evaluates it at a given x. Adding a
 * point with recompute set, or deleting one while others remain, leads to CreateCoefficients,
 * which for three or more points solves a tridiagonal system and leaves one coefficient in each
 * record. The Get methods blend those coefficients with the y values; two points or fewer need no
 * coefficients. Point numbers are 1-based, so point k is record k - 1.
 */
#include "Base/BAcmSpline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// sinh and cosh of v from one exponential, as the method forms them.
struct Hyperbolic {
    explicit Hyperbolic(float v)
    {
        float e = std::exp(v);
        sinh = (e - 1 / e) / 2;
        cosh = (e + 1 / e) / 2;
    }
    float sinh, cosh;
};

// The curve of at most two points: 0, the one point's y, or the line through both (continued
// outside them). False for more points.
template <class T>
bool FewPointsValue(const ACM_SCRAP* p, int n, T x, T* out)
{
    if (n > 2)
        return false;
    // Two points sharing an x yield the first y, since the line formula would divide by zero.
    if (n == 0)
        *out = 0;
    else if (n == 1 || p[0].x == p[1].x)
        *out = p[0].y;
    else
        *out = p[0].y + (static_cast<T>(p[1].y) - p[0].y) * (x - p[0].x) / (static_cast<T>(p[1].x) - p[0].x);
    return true;
}

}  // namespace

// ==== the method ===============================================================================

void AcmCurveInit(int n, float slope1, float slopeN, float sigma, ACM_SCRAP* p)
{
    // The x values must rise strictly, because each interval length is used as a divisor.
    if (n < 2)
        return;
    // p[i - 1] is point i of the method's 1-based numbering.
    auto X = [p](int i) { return p[i - 1].x; };
    auto Y = [p](int i) { return p[i - 1].y; };
    if (sigma < 0) {
        if (n == 2) {
            p[0].coef = p[1].coef = 0;
            return;
        }
        // The slopes of the parabolas through the first three and the last three points.
        float h1 = X(2) - X(1), h2 = X(3) - X(2), h12 = X(3) - X(1);
        // These weights differentiate the parabola at its end point: (0,0), (1,1), (2,4) give
        // slope1 = 2 - 2 = 0 and slopeN = -2 + 6 = 4, as y = x * x does.
        slope1 = -(h12 + h1) / h12 / h1 * Y(1) + h12 / h1 / h2 * Y(2) - h1 / h12 / h2 * Y(3);
        float dn = X(n) - X(n - 1), dn1 = X(n - 1) - X(n - 2), dnn = X(n) - X(n - 2);
        slopeN = dn / dnn / dn1 * Y(n - 2) - dnn / dn / dn1 * Y(n - 1) + (dnn + dn) / dnn / dn * Y(n);
    }
    // Scaling by the mean interval makes sigma independent of the x unit: 5 points over 0..100
    // with sigma 1 give 4 / 100 = 0.04.
    float sp = std::fabs(sigma) * (n - 1) / (X(n) - X(1));
    float d = X(2) - X(1);
    float q = (Y(2) - Y(1)) / d;
    Hyperbolic hy(sp * d);
    float si = 1 / (d * hy.sinh);
    float diag = si * (sp * d * hy.cosh - hy.sinh);
    // Forward elimination starts here: coef holds the reduced right side and work the ratio of
    // off-diagonal to pivot, both needed again by the back substitution.
    p[0].coef = (q - slope1) / diag;
    float off = si * (hy.sinh - sp * d);
    p[0].work = off / diag;
    for (int i = 2; i <= n - 1; ++i) {
        d = X(i + 1) - X(i);
        float qi = (Y(i + 1) - Y(i)) / d;
        Hyperbolic h(sp * d);
        si = 1 / (d * h.sinh);
        float diag2 = si * (sp * d * h.cosh - h.sinh);
        float m = 1 / (diag + diag2 - off * p[i - 2].work);
        p[i - 1].coef = m * (qi - q - off * p[i - 2].coef);
        off = si * (h.sinh - sp * d);
        p[i - 1].work = m * off;
        diag = diag2;
        q = qi;
    }
    p[n - 1].coef = (slopeN - q - off * p[n - 2].coef) / (diag - off * p[n - 2].work);
    // Back substitution must run downwards, as each coefficient needs the finished one of the
    // point after it.
    for (int i = n - 1; i >= 1; --i)
        p[i - 1].coef -= p[i - 1].work * p[i].coef;
}

float AcmCurveEval(float t, int n, float sigma, int* interval, ACM_SCRAP* p)
{
    auto X = [p](int i) { return p[i - 1].x; };
    auto Y = [p](int i) { return p[i - 1].y; };
    auto C = [p](int i) { return p[i - 1].coef; };
    float sp = std::fabs(sigma) * (n - 1) / (X(n) - X(1));
    int j = *interval < 1 ? 1 : (*interval > n ? n : *interval);
    // The starting interval is only a hint. It is clamped to 1..n, and one lying to the right of t
    // sends the search back to 2, so a stale value costs time but not correctness.
    if (j >= 2 && X(j - 1) > t && t > X(1)) {
        *interval = 2;
        j = 2;
    }
    while (j <= n && X(j) <= t)
        ++j;
    if (j > n)
        j = n;
    // Outside the points the curve continues along the first or last chord, and *interval keeps
    // its old value.
    if (t <= X(1)) {
        if (X(2) == X(1) || Y(2) == Y(1))
            return Y(1);
        return Y(1) - (Y(2) - Y(1)) * (X(1) - t) / (X(2) - X(1));
    }
    if (t >= X(n)) {
        if (X(n) == X(n - 1) || Y(n) == Y(n - 1))
            return Y(n);
        return Y(n) + (Y(n) - Y(n - 1)) * (t - X(n)) / (X(n) - X(n - 1));
    }
    *interval = j;
    float a = t - X(j - 1), b = X(j) - t, h = X(j) - X(j - 1);
    float e1 = std::exp(sp * a), e2 = std::exp(sp * b), e = e1 * e2;
    // As a + b = h, e equals exp(sp * h), which saves a third exponential. At a = 0 the sum
    // reduces to C(j - 1) + Y(j - 1) - C(j - 1), so the curve meets its points whatever the
    // tension.
    return (C(j) * (e1 - 1 / e1) / 2 + C(j - 1) * (e2 - 1 / e2) / 2) / ((e - 1 / e) / 2) +
           ((Y(j) - C(j)) * a + (Y(j - 1) - C(j - 1)) * b) / h;
}

// ==== the spline ===============================================================================

BAcmSpline::BAcmSpline() : BSpline2D()
{
    BAcmSpline::Initialize();
}

BAcmSpline::BAcmSpline(float x1, float y1, float x2, float y2, float hitRadius) : BAcmSpline()
{
    StartWith(x1, y1, x2, y2, hitRadius);
}

BAcmSpline::BAcmSpline(const BAcmSpline& other) : BAcmSpline()
{
    CopyPoints(other);
}

BAcmSpline& BAcmSpline::operator=(const BAcmSpline& other)
{
    if (this == &other)
        return *this;
    // Initialize nulls mRecords without freeing it, so the old block has to go first.
    std::free(mRecords);
    Initialize();
    CopyPoints(other);
    return *this;
}

BAcmSpline::~BAcmSpline()
{
    std::free(mRecords);
}

void BAcmSpline::Initialize()
{
    BSpline2D::Initialize();
    mRecords = nullptr;
    mInterval = 1;
    mSlack = 1;
    mLastX = 0;
}

void BAcmSpline::CopyPoints(const BAcmSpline& o)
{
    // Expects a freshly initialized object: an existing mRecords would leak. The count is taken
    // over only after the records are copied, so a failed malloc leaves no count without storage.
    mInterval = o.mInterval;
    mSlack = o.mSlack;
    mLastX = o.mLastX;
    if (o.mCount <= 0 || !o.mRecords)
        return;
    mRecords = static_cast<ACM_SCRAP*>(std::malloc(sizeof(ACM_SCRAP) * o.mCount));
    if (!mRecords)
        return;
    std::memcpy(mRecords, o.mRecords, sizeof(ACM_SCRAP) * o.mCount);
    mCount = o.mCount;
    mSelected = o.mSelected;
}

void BAcmSpline::CreateCoefficients()
{
    if (mCount == 0)
        return;
    // The negative sigma makes the solver estimate both end slopes, so the two zeros are
    // placeholders it overwrites.
    if (mCount > 2)
        AcmCurveInit(mCount, 0, 0, -1, mRecords);
    mLastX = 0;
}

short BAcmSpline::AddSplinePoint(float x, float y, unsigned char recompute)
{
    short result;
    if (mCount == 0) {
        mRecords = static_cast<ACM_SCRAP*>(std::malloc(sizeof(ACM_SCRAP)));
        if (!mRecords)
            return 0;
        mRecords[0] = {x, y, 0, 0};
        mCount = 1;
        result = 1;
    } else {
        float yCopy = y;
        short hit = IsASplinePoint(x, yCopy, 0);  // may move x onto a point's x
        if (hit) {
            mRecords[hit - 1].y = y;
            result = hit;
        } else {
            int i = InsertionPlace(x);
            if (i <= mCount && mRecords[i - 1].x == x) {
                mRecords[i - 1].y = y;
            } else {
                // Point numbers are returned as short, which caps the count at 32767.
                if (mCount >= 32767)
                    return 0;
                void* grown = std::realloc(mRecords, sizeof(ACM_SCRAP) * (mCount + 1));
                if (!grown)
                    return 0;
                mRecords = static_cast<ACM_SCRAP*>(grown);
                // Opens a gap at place i: with 4 points and i = 2, records 1..3 move to 2..4. The
                // new coefficient stays 0 until the next solve.
                std::memmove(mRecords + i, mRecords + i - 1, sizeof(ACM_SCRAP) * (mCount - (i - 1)));
                mRecords[i - 1] = {x, y, 0, 0};
                ++mCount;
            }
            result = static_cast<short>(i);
        }
    }
    mSelected = result;
    if (recompute)
        CreateCoefficients();
    return result;
}

void BAcmSpline::DeleteSplinePoint(short k)
{
    if (k <= 0 || k > mCount)
        return;
    std::memmove(mRecords + k - 1, mRecords + k, sizeof(ACM_SCRAP) * (mCount - k));
    --mCount;
    if (mCount == 0) {
        std::free(mRecords);
        mRecords = nullptr;
    } else {
        // If shrinking fails the old, larger block is still valid and stays in use.
        void* shrunk = std::realloc(mRecords, sizeof(ACM_SCRAP) * mCount);
        if (shrunk)
            mRecords = static_cast<ACM_SCRAP*>(shrunk);
        CreateCoefficients();
    }
    SelectAfterDelete(k);
}

float BAcmSpline::GetYVal(float x)
{
    // Stepping x by exactly 1, as from frame 10 to 11, resumes at the last interval; other steps
    // search from the first.
    int start = x == mLastX + 1 ? mInterval : 1;
    mLastX = x;
    int n = GetNumberOfSplinePoints();
    float y;
    if (FewPointsValue(mRecords, n, x, &y))
        return y;
    y = AcmCurveEval(x, n, -std::fabs(mSlack), &start, mRecords);
    mInterval = start;
    return y;
}

float BAcmSpline::GetYValueWithSlack(float x, float slack)
{
    float saved = mSlack;
    // The floor keeps the tension above zero, where the sinh quotient in AcmCurveEval would become
    // 0 / 0.
    mSlack = static_cast<double>(slack) < 0.001 ? 0.001f : slack;
    float y = GetYVal(x);
    mSlack = saved;
    return y;
}

long double BAcmSpline::GetRealYValue(long double x)
{
    int n = mCount;
    long double y;
    if (FewPointsValue(mRecords, n, x, &y))
        return y;
    int start = 1;
    // Only the cases of up to two points keep long double precision; here x is narrowed to float.
    return AcmCurveEval(static_cast<float>(x), n, -std::fabs(mSlack), &start, mRecords);
}

void BAcmSpline::SetSlack(float s)
{
    mSlack = s;
    CreateCoefficients();
}
