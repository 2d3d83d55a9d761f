/*
 * Keeps the points of a curve in parallel arrays and fits one slope per point, so that drawing and
 * hit tests need only the two points around an x. Edits go through the arrays first and
 * CreateCoefficients last; evaluation reads the slopes as they stand and never refits. The three
 * scratch arrays serve the fit alone and hold nothing between calls. Editing and hit tests reach
 * the points through PointX, PointY and SetPoint where a derived class may store them differently,
 * while the fit and Evaluate read this class's own arrays. Point numbers start at 1, array indices
 * at 0.
 */
#include "Base/BSpline2D.h"

#include <cstdlib>
#include <cstring>

namespace {

const short kScratchStep = 16;

// Reallocates *p to n entries (n > 0); false, *p unchanged, on failure.
template <class T>
bool Resize(T*& p, int n)
{
    // The block may move as raw bytes, so T must be a plain type. Callers assign nothing else on
    // failure, since the old block is still owned through p.
    void* q = std::realloc(p, sizeof(T) * n);
    if (!q)
        return false;
    p = static_cast<T*>(q);
    return true;
}

// Nulling the pointer makes a second release harmless and lets a later Resize start from a fresh
// allocation.
template <class T>
void Release(T*& p)
{
    std::free(p);
    p = nullptr;
}

}  // namespace

BSpline2D::BSpline2D()
{
    Initialize();
}

BSpline2D::BSpline2D(float x1, float y1, float x2, float y2, float hitRadius) : BSpline2D()
{
    StartWith(x1, y1, x2, y2, hitRadius);
}

// The radius comes last: in a new curve it is still 0 while the points are added, so a second
// point close to the first is not taken for a hit on it.
void BSpline2D::StartWith(float x1, float y1, float x2, float y2, float hitRadius)
{
    AddSplinePoint(x1, y1, 1);
    AddSplinePoint(x2, y2, 1);
    mHitRadius = hitRadius;
}

BSpline2D::BSpline2D(const BSpline2D& other) : BSpline2D()
{
    CopyFrom(other);
}

BSpline2D& BSpline2D::operator=(const BSpline2D& other)
{
    // Without this test the release below would destroy the source as well.
    if (this == &other)
        return *this;
    ReleaseArrays();
    Initialize();
    CopyFrom(other);
    return *this;
}

BSpline2D::~BSpline2D()
{
    ReleaseArrays();
}

void BSpline2D::Initialize()
{
    mSlopes = mSubDiag = mSuperDiag = mRhs = nullptr;
    mX = mY = nullptr;
    mCount = 0;
    mSelected = 0;
    mHitRadius = 0;
    mScratchCapacity = 0;
}

void BSpline2D::ReleaseArrays()
{
    Release(mSlopes);
    Release(mSubDiag);
    Release(mSuperDiag);
    Release(mRhs);
    Release(mX);
    Release(mY);
    mScratchCapacity = 0;
}

void BSpline2D::CopyFrom(const BSpline2D& o)
{
    mCount = o.mCount;
    mSelected = o.mSelected;
    // A source without arrays, such as a derived spline that stores its points elsewhere, still
    // hands over its count and selection.
    if (!o.mX || !o.mY || !o.mSlopes || mCount <= 0)
        return;
    // Scratch room for every point, so that the copy can solve for its slopes at once.
    short scratch = static_cast<short>((mCount + kScratchStep - 1) / kScratchStep * kScratchStep);
    // The scratch is rounded up to whole steps: 20 points give (20 + 15) / 16 * 16 = 32 entries.
    if (!Resize(mX, mCount) || !Resize(mY, mCount) || !Resize(mSlopes, mCount) ||
        !Resize(mSubDiag, scratch) || !Resize(mSuperDiag, scratch) || !Resize(mRhs, scratch)) {
        ReleaseArrays();
        mCount = 0;
        mSelected = 0;
        return;
    }
    mScratchCapacity = scratch;
    std::memcpy(mX, o.mX, sizeof(float) * mCount);
    std::memcpy(mY, o.mY, sizeof(float) * mCount);
    std::memcpy(mSlopes, o.mSlopes, sizeof(long double) * mCount);
    BSpline2D::CreateCoefficients();
}

// ==== coefficients and evaluation ==============================================================

void BSpline2D::CreateCoefficients()
{
    // Each interval length is a divisor below, so x must be strictly ascending.
    int n = mCount;
    if (!mX || !mY || !mSlopes || n < 2)
        return;
    long double* s = mSlopes;
    auto h = [this](int i) { return static_cast<long double>(mX[i] - mX[i - 1]); };  // i: 1 ... n-1
    auto q = [this, &h](int i) { return (static_cast<long double>(mY[i]) - mY[i - 1]) / h(i); };
    if (n == 2) {
        s[0] = s[1] = q(1);
        return;
    }
    // Slope estimates: chord slopes weighted by the other interval's length.
    for (int i = 1; i < n - 1; ++i)
        s[i] = (q(i) * h(i + 1) + h(i) * q(i + 1)) / (h(i) + h(i + 1));
    // The end slopes are those of the parabola through the three outermost points. For (0, 0), (1,
    // 1), (3, 5) the chords are 1 and 2, the middle slope is 4/3, and the ends become 8/3 and 2/3.
    // With three points these estimates are the final slopes.
    s[n - 1] = 2 * q(n - 1) - s[n - 2];
    s[0] = 2 * q(1) - s[1];
    if (n == 3 || !mSubDiag || mScratchCapacity < n)
        return;
    // The natural cubic spline: zero second derivative at both ends, rows divided by their
    // diagonal. a: below, c: above, r: right-hand side.
    long double *a = mSubDiag, *c = mSuperDiag, *r = mRhs;
    a[0] = 0;
    c[0] = 0.5L;
    // As s[0] + s[1] is twice the first chord slope, this is 1.5 times that chord, the right-hand
    // side of the natural end condition. The estimates in s are inputs until the back substitution
    // overwrites them.
    r[0] = 0.75L * (s[0] + s[1]);
    for (int i = 1; i < n - 1; ++i) {
        // The two off-diagonal entries add up to 1/2: intervals of 1 and 2 give a = 2/6 and c =
        // 1/6. That keeps the divisor w below at 0.75 or more, so the sweep needs no pivoting.
        long double span = 2 * (static_cast<long double>(mX[i + 1]) - mX[i - 1]);
        a[i] = (static_cast<long double>(mX[i + 1]) - mX[i]) / span;
        c[i] = (static_cast<long double>(mX[i]) - mX[i - 1]) / span;
        r[i] = 1.5L * s[i];
    }
    a[n - 1] = 0.5L;
    c[n - 1] = 0;
    r[n - 1] = 0.75L * (s[n - 2] + s[n - 1]);
    for (int i = 1; i < n; ++i) {
        long double w = 1 - c[i - 1] * a[i];
        if (i < n - 1)
            c[i] /= w;
        r[i] = (r[i] - a[i] * r[i - 1]) / w;
    }
    // Back substitution runs from the last point down, because each slope needs the finished one
    // above it.
    s[n - 1] = r[n - 1];
    for (int i = n - 2; i >= 0; --i)
        s[i] = r[i] - c[i] * s[i + 1];
}

// T sets the working precision. Outside the points the curve stays flat at the nearer end value,
// and without arrays the result is 0.
template <class T>
long double BSpline2D::Evaluate(T x) const
{
    int n = mCount;
    if (n == 0 || !mX)
        return 0;
    if (x < mX[0])
        return mY[0];
    if (x > mX[n - 1])
        return mY[n - 1];
    if (n == 1)
        return mY[0];
    if (n == 2)
        return mY[0] + (x - mX[0]) * (mY[1] - mY[0]) / (mX[1] - mX[0]);
    int j = 1;
    // An x exactly on an inner point belongs to the piece on its left; both pieces give the same
    // value there.
    while (j < n - 1 && x > mX[j])
        ++j;
    T h = mX[j] - mX[j - 1];
    // u and v run from 1 to 0 and from 0 to 1 across the piece. Halfway, each y has weight 1/2 and
    // the slopes enter with +h/8 and -h/8.
    T u = (mX[j] - x) / h, v = (x - mX[j - 1]) / h;
    return u * u * (3 - 2 * u) * mY[j - 1] + u * u * v * h * static_cast<T>(mSlopes[j - 1]) +
           v * v * (3 - 2 * v) * mY[j] - v * v * u * h * static_cast<T>(mSlopes[j]);
}

float BSpline2D::GetYVal(float x)
{
    return static_cast<float>(Evaluate<float>(x));
}

// The slack has no effect on this class's own curve.
float BSpline2D::GetYValueWithSlack(float x, float)
{
    return GetYVal(x);
}

long double BSpline2D::GetRealYValue(long double x)
{
    return Evaluate<long double>(x);
}

// ==== editing ==================================================================================

int BSpline2D::InsertionPlace(float x) const
{
    int i = 1;
    while (i <= mCount && x > PointX(i))
        ++i;
    return i;
}

short BSpline2D::AddSplinePoint(float x, float y, unsigned char recompute)
{
    if (mCount == 0) {
        if (!Resize(mX, 1) || !Resize(mY, 1) || !Resize(mSlopes, 1) || !Resize(mSubDiag, kScratchStep) ||
            !Resize(mSuperDiag, kScratchStep) || !Resize(mRhs, kScratchStep)) {
            ReleaseArrays();
            return 0;
        }
        mScratchCapacity = kScratchStep;
        mX[0] = x;
        mY[0] = y;
        mSlopes[0] = 0;
        mCount = 1;
        mSelected = 1;
        return 1;
    }
    float hx = x, hy = y;
    // A point whose x is within the hit radius is selected and returned with its y unchanged. The
    // search gets copies because it overwrites its arguments.
    short hit = IsASplinePoint(hx, hy, 1);
    if (hit) {
        mSelected = hit;
        return hit;
    }
    int i = InsertionPlace(x);
    if (i <= mCount && mX[i - 1] == x) {
        mY[i - 1] = y;
        mSelected = static_cast<short>(i);
        if (recompute)
            CreateCoefficients();
        return static_cast<short>(i);
    }
    int n = mCount + 1;
    // Point numbers are shorts, hence the limit. The count rises only after all growth has
    // succeeded, so a failure leaves the existing points valid.
    if (n > 32767 || !Resize(mX, n) || !Resize(mY, n) || !Resize(mSlopes, n))
        return 0;
    if (n > mScratchCapacity) {
        int grown = mScratchCapacity + kScratchStep;
        if (!Resize(mSubDiag, grown) || !Resize(mSuperDiag, grown) || !Resize(mRhs, grown))
            return 0;
        mScratchCapacity = static_cast<short>(grown);
    }
    // Inserting as number 2 among 4 points moves 3 entries up by one; the ranges overlap, so
    // memmove is required.
    int tail = mCount - (i - 1);
    std::memmove(mX + i, mX + i - 1, sizeof(float) * tail);
    std::memmove(mY + i, mY + i - 1, sizeof(float) * tail);
    std::memmove(mSlopes + i, mSlopes + i - 1, sizeof(long double) * tail);
    mX[i - 1] = x;
    mY[i - 1] = y;
    mSlopes[i - 1] = 0;
    mCount = static_cast<short>(n);
    mSelected = static_cast<short>(i);
    // A caller adding several points can pass 0 and refit once at the end; until then the new
    // point's slope is a placeholder 0.
    if (recompute)
        CreateCoefficients();
    return static_cast<short>(i);
}

// With point 5 selected, deleting point 2 makes the selection 4, which is still the same point.
void BSpline2D::SelectAfterDelete(short k)
{
    if (k < mSelected)
        --mSelected;
    else if (k == mSelected && k > 2)
        mSelected = static_cast<short>(k - 1);
}

void BSpline2D::DeleteSplinePoint(short k)
{
    if (k <= 0 || k > mCount)
        return;
    int tail = mCount - k;
    std::memmove(mX + k - 1, mX + k, sizeof(float) * tail);
    std::memmove(mY + k - 1, mY + k, sizeof(float) * tail);
    std::memmove(mSlopes + k - 1, mSlopes + k, sizeof(long double) * tail);
    --mCount;
    // Resize must not be asked for 0 entries. Releasing everything also sends the next added point
    // through the branch that allocates the scratch again.
    if (mCount == 0) {
        ReleaseArrays();
    } else {
        Resize(mX, mCount);  // shrinking keeps the block when realloc refuses
        Resize(mY, mCount);
        Resize(mSlopes, mCount);
        CreateCoefficients();
    }
    SelectAfterDelete(k);
}

void BSpline2D::DeleteSplinePoint()
{
    DeleteSplinePoint(mSelected);
}

short BSpline2D::IsASplinePoint(float& x, float& y, unsigned char xOnly)
{
    float r = mHitRadius;
    // By x alone, the lowest number wins where the radii of several points overlap.
    for (int k = 1; k <= mCount; ++k) {
        float px = PointX(k), py = PointY(k);
        if (!(px - r <= x && x <= px + r))
            continue;
        x = px;
        if (xOnly || (py - r <= y && y <= py + r)) {
            y = py;
            return static_cast<short>(k);
        }
    }
    return 0;
}

int BSpline2D::PointIsOnLine(float& x, float& y)
{
    float r = mHitRadius;
    // The exact x is tried first, then both edges of the radius, which lets a steep stretch be hit
    // from the side. On y = 10x with radius 1, (2, 29) misses at x = 2 and x = 1 but hits at x =
    // 3, where the curve is at 30.
    const float candidates[3] = {x, x - r, x + r};
    for (float cx : candidates) {
        float v = GetYVal(cx);
        if (y - r <= v && v <= y + r) {
            x = cx;
            y = v;
            return 1;
        }
    }
    return 0;
}

short BSpline2D::PointIsBetween(float x, short& lower, short& upper)
{
    lower = upper = -1;
    short result = 0;
    for (int k = 1; k <= mCount; ++k) {
        float px = PointX(k);
        if (px - mHitRadius >= x) {
            if (x == px) {
                upper = static_cast<short>(k);
                result = -1;
            } else if (x > px) {
                upper = static_cast<short>(k);
            }
            break;
        }
    }
    for (int k = mCount; k >= 1; --k) {
        float qx = PointX(k);
        if (qx <= x) {
            if (qx == x) {
                lower = static_cast<short>(k);
                return 1;
            }
            break;
        }
    }
    return result;
}

short BSpline2D::GetSplinePoint(short k, float& x, float& y)
{
    if (k <= 0 || k > mCount) {
        x = y = -1;
        return k;
    }
    x = PointX(k);
    y = PointY(k);
    return k;
}

void BSpline2D::ChangeSplinePoint(short& k, float x, float y)
{
    if (k < 1 || k > mCount)
        return;
    // An end point has no neighbour on its outer side, so a bound just beyond x stands in for one.
    float lower = k <= 1 ? x - 1 : PointX(k - 1);
    float upper = k >= mCount ? x + 1 : PointX(k + 1);
    mSelected = k;
    if (lower < x && x < upper) {
        SetPoint(k, x, y);
        CreateCoefficients();
        return;
    }
    // Tested before the delete, so a refused move leaves the points as they were; only the
    // selection has changed.
    float hx = x, hy = y;
    if (IsASplinePoint(hx, hy, 1))
        return;  // a point cannot move onto the x of another
    DeleteSplinePoint(k);
    // With points at x = 0, 1 and 2, moving point 2 to x = 3 makes it point 3. A failed add gives
    // 0.
    k = AddSplinePoint(x, y, 1);
}
