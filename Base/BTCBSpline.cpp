/*
 * Interpolates keyed values with a cubic per segment whose end slopes follow from tension,
 * continuity and bias. SetUp copies the keys into arrays with one extra point at each end,
 * Tangents derives the slopes from four neighbouring points, and ComputeSegment turns them into
 * the coefficients SplineValue evaluates. SetUp and SetUniformParameters leave the coefficients
 * alone, so ComputeCPs has to follow them before SplineValue is used. ToBezier works straight from
 * the points and needs no coefficients.
 */
#include "Base/BTCBSpline.h"

#include <initializer_list>
#include <new>

namespace {

// The trailing parentheses zero the array, so coefficients that have not been computed read as 0.
float* NewFloats(int n)
{
    return n > 0 ? new (std::nothrow) float[n]() : nullptr;
}

}  // namespace

BTCBSpline::BTCBSpline()
    : next(nullptr),
      mLastKeyTime(0),
      mFirstKeyTime(0),
      mCount(0),
      mTension(nullptr),
      mContinuity(nullptr),
      mBias(nullptr),
      mA0(nullptr),
      mA1(nullptr),
      mA2(nullptr),
      mA3(nullptr),
      mValues(nullptr),
      mTimes(nullptr),
      mHasStart(false),
      mHasEnd(false),
      mStartTime(0),
      mStartValue(0),
      mEndTime(0),
      mEndValue(0)
{}

BTCBSpline::BTCBSpline(const float* times, const float* values, int n, float tension, float continuity,
                       float bias, bool hasStart, float startTime, float startValue, bool hasEnd,
                       float endTime, float endValue)
    : BTCBSpline()
{
    // The end points must be stored before SetUp, which reads them to fill the first and last
    // slot.
    mHasStart = hasStart;
    mStartTime = startTime;
    mStartValue = startValue;
    mHasEnd = hasEnd;
    mEndTime = endTime;
    mEndValue = endValue;
    if (!SetUp(times, values, tension, continuity, bias, n))
        return;
    for (int i = 0; i <= n - 2; ++i)
        ComputeSegment(i);
}

BTCBSpline::~BTCBSpline()
{
    FreeArrays();
}

void BTCBSpline::FreeArrays()
{
    for (float** a : {&mTension, &mContinuity, &mBias, &mA0, &mA1, &mA2, &mA3, &mValues, &mTimes}) {
        delete[] * a;
        *a = nullptr;
    }
    mCount = 0;
}

// Fails (an empty spline) without keys or without memory.
bool BTCBSpline::SetUp(const float* times, const float* values, float t, float c, float b, int n)
{
    // This also serves the first call, because the delegated default constructor has set the
    // pointers to null.
    FreeArrays();
    if (!times || !values || n < 1)
        return false;
    // Three keys take five slots: the keys at 1 to 3, the extra points at 0 and 4.
    int count = n + 2;
    mA0 = NewFloats(count);
    mA1 = NewFloats(count);
    mA2 = NewFloats(count);
    mA3 = NewFloats(count);
    mValues = NewFloats(count);
    mTimes = NewFloats(count);
    mTension = NewFloats(count);
    mContinuity = NewFloats(count);
    mBias = NewFloats(count);
    // The arrays come all or none, so a mCount above 0 means that each of them can be indexed.
    if (!mA0 || !mA1 || !mA2 || !mA3 || !mValues || !mTimes || !mTension || !mContinuity || !mBias) {
        FreeArrays();
        return false;
    }
    mCount = count;
    mFirstKeyTime = times[0];
    mLastKeyTime = times[n - 1];
    for (int i = 0; i < n; ++i) {
        mTimes[i + 1] = times[i];
        mValues[i + 1] = values[i];
    }
    // A repeated key makes v1 - v0 and t1 - t0 zero in Tangents, so only the inner side shapes the
    // slope at that end.
    mTimes[0] = mHasStart ? mStartTime : times[0];
    mValues[0] = mHasStart ? mStartValue : values[0];
    mTimes[n + 1] = mHasEnd ? mEndTime : times[n - 1];
    mValues[n + 1] = mHasEnd ? mEndValue : values[n - 1];
    SetUniformParameters(t, c, b);
    return true;
}

void BTCBSpline::SetUniformParameters(float t, float c, float b)
{
    if (!mTension || !mContinuity || !mBias)
        return;
    for (int i = 0; i < mCount; ++i) {
        mTension[i] = t;
        mContinuity[i] = c;
        mBias[i] = b;
    }
}

void BTCBSpline::ComputeCPs()
{
    // With n keys mCount - 4 is n - 2, the same range the constructor uses; a single key gives no
    // segment.
    for (int i = 0; i <= mCount - 4; ++i)
        ComputeSegment(i);
}

// Outgoing tangent d1 at point i + 1 and incoming tangent d2 at point i + 2.
void BTCBSpline::Tangents(int i, float& d1, float& d2) const
{
    const int p1 = i + 1, p2 = i + 2;
    const float v0 = mValues[i], v1 = mValues[p1], v2 = mValues[p2], v3 = mValues[i + 3];
    const float t0 = mTimes[i], t1 = mTimes[p1], t2 = mTimes[p2], t3 = mTimes[i + 3];
    const float delta = v2 - v1;
    // Scales the slope to this segment's share of the time around its key, so t0 and t2, like t1
    // and t3, must differ. With even spacing it is 0.5: for zero parameters and values 0, 1, 3 the
    // slope d1 is 0.5 * (1 + 2) = 1.5.
    const float f1 = ((t2 - t1) * 2.0f / (t2 - t0)) * 0.5f;
    const float f2 = ((t2 - t1) * 2.0f / (t3 - t1)) * 0.5f;
    const float T1 = mTension[p1], C1 = mContinuity[p1], B1 = mBias[p1];
    const float T2 = mTension[p2], C2 = mContinuity[p2], B2 = mBias[p2];
    d1 = (1 - T1) * f1 * ((1 + B1) * (1 + C1) * (v1 - v0) + (1 - B1) * (1 - C1) * delta);
    d2 = (1 - T2) * f2 * ((1 + B2) * (1 - C2) * delta + (1 - B2) * (1 + C2) * (v3 - v2));
}

void BTCBSpline::ComputeSegment(int i)
{
    if (i < 0 || i + 3 >= mCount)
        return;
    float d1, d2;
    Tangents(i, d1, d2);
    const float delta = mValues[i + 2] - mValues[i + 1];
    mA0[i + 1] = mValues[i + 1];
    mA1[i + 1] = d1;
    // These make the cubic reach v2 with slope d2 at s = 1: the four coefficients add up to v1 +
    // delta, and a1 + 2 a2 + 3 a3 to d2.
    mA2[i + 1] = 3 * delta - 2 * d1 - d2;
    mA3[i + 1] = d1 + d2 - 2 * delta;
}

float BTCBSpline::SplineValue(float x) const
{
    if (mCount < 3)
        return 0;
    if (x < mTimes[1] || x > mTimes[mCount - 1])
        return 0;
    for (int k = 1; k <= mCount - 2; ++k) {
        // The first point later than x ends the segment, so a key's own time belongs to the
        // segment starting there. With times 0, 1, 2, x = 1 gives k = 2 and s = 0.
        if (x < mTimes[k + 1]) {
            float s = (x - mTimes[k]) / (mTimes[k + 1] - mTimes[k]);
            return ((mA3[k] * s + mA2[k]) * s + mA1[k]) * s + mA0[k];
        }
    }
    return 0;
}

int BTCBSpline::SegmentInfo(float x, float& offset) const
{
    if (mCount < 3)
        return -1;
    if (x < mTimes[1]) {
        offset = 0;
        return -1;
    }
    if (x > mTimes[mCount - 1]) {
        offset = x - mTimes[mCount - 1];
        return -1;
    }
    for (int k = 1; k <= mCount - 2; ++k) {
        if (x < mTimes[k + 1]) {
            // The offset is in time units, not the 0 to 1 range of s.
            offset = x - mTimes[k];
            return k;
        }
    }
    return -1;
}

void BTCBSpline::ToBezier(float* out) const
{
    if (!out)
        return;
    // A segment's end value is left out because the next segment begins with it, so the last key's
    // value is not written. Three keys give two segments and six floats.
    for (int i = 0; i + 3 < mCount; ++i) {
        float d1, d2;
        Tangents(i, d1, d2);
        *out++ = mValues[i + 1];
        *out++ = mValues[i + 1] + d1 / 3;
        *out++ = mValues[i + 2] - d2 / 3;
    }
}
