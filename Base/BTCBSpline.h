// BTCBSpline: a one-dimensional Kochanek-Bartels (tension, continuity, bias) spline through keys
// given as times and values, with optional points before the first and after the last key.
// Owns its arrays; `next` only links the owner's chain of splines.
//
// Points: index 1..n the keys, index 0 the start point (key 1 again when none is given),
// index n + 1 the end point (key n again when none is given). Segment k (1 <= k <= n - 1) runs
// from point k to point k + 1 with value ((a3 s + a2) s + a1) s + a0, s = (x - t_k)/(t_k+1 - t_k).
#pragma once

class BTCBSpline {
public:
    BTCBSpline();
    BTCBSpline(const float* times, const float* values, int n, float tension, float continuity, float bias,
               bool hasStart, float startTime, float startValue, bool hasEnd, float endTime, float endValue);
    BTCBSpline(const BTCBSpline&) = delete;
    BTCBSpline& operator=(const BTCBSpline&) = delete;
    virtual ~BTCBSpline();

    bool SetUp(const float* times, const float* values, float t, float c, float b, int n);
    // Sets every point's parameters; the coefficients are not recomputed.
    void SetUniformParameters(float t, float c, float b);
    void ComputeCPs();
    // Coefficients of segment i + 1.
    void ComputeSegment(int i);
    // 0 before the first key and from the last point's time on.
    float SplineValue(float x) const;
    // The segment holding x and x's distance from its start; -1 outside the spline.
    int SegmentInfo(float x, float& offset) const;
    // Three floats per segment: V1, V1 + D1 / 3, V2 - D2 / 3; `out` holds 3 x (n - 1) floats.
    void ToBezier(float* out) const;

    int Count() const { return mCount; }
    float FirstKeyTime() const { return mFirstKeyTime; }
    float LastKeyTime() const { return mLastKeyTime; }

    BTCBSpline* next;  // borrows: the owner's chain

private:
    void Tangents(int i, float& d1, float& d2) const;
    void FreeArrays();

    float mLastKeyTime;
    float mFirstKeyTime;
    int mCount;  // given keys + 2
    float* mTension;
    float* mContinuity;
    float* mBias;
    float* mA0;
    float* mA1;
    float* mA2;
    float* mA3;
    float* mValues;
    float* mTimes;
    bool mHasStart;
    bool mHasEnd;
    float mStartTime;
    float mStartValue;
    float mEndTime;
    float mEndValue;
};
