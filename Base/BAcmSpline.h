// BAcmSpline: the slack spline, an editable curve y(x) through points in ascending x evaluated
// as a spline under tension (the curve fit and evaluation of ACM Algorithm 476). The slack is the
// tension factor of evaluation: 1 the smooth curve, towards 0 the chords, above 1 a wider swing;
// the coefficients are always solved for tension 1. Owns its records.
#pragma once

#include "Base/BSpline2D.h"

// One point of the method: x, y, a work value of the coefficient solve, the curve coefficient.
struct ACM_SCRAP {
    float x, y, work, coef;
};

class BAcmSpline : public BSpline2D {
public:
    BAcmSpline(float x1, float y1, float x2, float y2, float hitRadius);
    BAcmSpline();  // no points
    BAcmSpline(const BAcmSpline& other);
    BAcmSpline& operator=(const BAcmSpline& other);

    ~BAcmSpline() override;
    void Initialize() override;
    void CreateCoefficients() override;
    short AddSplinePoint(float x, float y, unsigned char recompute) override;
    void DeleteSplinePoint(short k) override;
    void DeleteSplinePoint() override { DeleteSplinePoint(mSelected); }
    float GetYVal(float x) override;
    // GetYVal with the slack replaced for the call (by 0.001 below 0.001), then restored.
    float GetYValueWithSlack(float x, float slack) override;
    // GetYVal from the first interval, leaving the frame-stepping memory alone.
    long double GetRealYValue(long double x) override;
    virtual void SetSlack(float s);
    virtual float GetSlack() { return mSlack; }

protected:
    float PointX(int k) const override { return mRecords[k - 1].x; }
    float PointY(int k) const override { return mRecords[k - 1].y; }
    void SetPoint(int k, float x, float y) override
    {
        mRecords[k - 1].x = x;
        mRecords[k - 1].y = y;
    }

private:
    void CopyPoints(const BAcmSpline& other);

    ACM_SCRAP* mRecords;  // owns: n records in ascending x
    int mInterval;        // end of the interval of the last GetYVal, for frame-by-frame calls
    float mSlack;
    float mLastX;
};

// The curve coefficients of the n records; sigma < 0 estimates the end slopes.
void AcmCurveInit(int n, float slope1, float slopeN, float sigma, ACM_SCRAP* records);
// The curve at t, the interval search starting at *interval and left there.
float AcmCurveEval(float t, int n, float sigma, int* interval, ACM_SCRAP* records);
