// BSpline2D: an editable curve y(x) through points in ascending x (numbered 1 ... n), with a hit
// radius and a selected point for interactive editing; its own curve is the natural cubic spline
// evaluated as cubic Hermite pieces. It is also the base of the slack spline (BAcmSpline), which
// keeps the points its own way and leaves this class's arrays empty. Owns its arrays.
#pragma once

class BSpline2D {
public:
    BSpline2D(float x1, float y1, float x2, float y2, float hitRadius);
    BSpline2D(const BSpline2D& other);
    BSpline2D& operator=(const BSpline2D& other);

    virtual ~BSpline2D();
    // The empty state; releases nothing.
    virtual void Initialize();
    virtual void CreateCoefficients();
    // Adds or updates a point; its number, or 0 when the storage cannot grow.
    virtual short AddSplinePoint(float x, float y, unsigned char recompute);
    // 1 when (x, y) is on the curve within the hit radius, moving it onto the curve.
    virtual int PointIsOnLine(float& x, float& y);
    // The number of the point hit by (x, y) (by x alone with xOnly), moving x and y onto it.
    virtual short IsASplinePoint(float& x, float& y, unsigned char xOnly);
    // The points around x: 1 when a point lies at x, -1 when only the upper one does, else 0.
    virtual short PointIsBetween(float x, short& lower, short& upper);
    // Point k, or -1, -1 for k = 0 or k > n; returns k.
    virtual short GetSplinePoint(short k, float& x, float& y);
    virtual void DeleteSplinePoint(short k);
    virtual void DeleteSplinePoint();
    // Moves point k (within its neighbours in place, else by deleting and adding); k receives
    // the point's new number.
    virtual void ChangeSplinePoint(short& k, float x, float y);
    virtual short GetNumberOfSplinePoints() { return mCount; }
    virtual float GetYVal(float x);
    virtual float GetYValueWithSlack(float x, float slack);
    virtual long double GetRealYValue(long double x);
    virtual void SetHitRadius(float r) { mHitRadius = r; }
    virtual float GetHitRadius(float) { return mHitRadius; }
    virtual void SelectPoint(short k) { mSelected = k; }
    virtual short GetSelectedPoint() { return mSelected; }

protected:
    BSpline2D();  // for derived classes: the empty state
    // Point k (1-based) as the derived storage keeps it.
    virtual float PointX(int k) const { return mX[k - 1]; }
    virtual float PointY(int k) const { return mY[k - 1]; }
    virtual void SetPoint(int k, float x, float y)
    {
        mX[k - 1] = x;
        mY[k - 1] = y;
    }
    // Adds the two points of a new curve (through the virtual AddSplinePoint), then the radius.
    void StartWith(float x1, float y1, float x2, float y2, float hitRadius);
    // The selection after point k has been removed.
    void SelectAfterDelete(short k);
    // The first point i with x <= x_i, or n + 1.
    int InsertionPlace(float x) const;

    long double* mSlopes;     // owns: n
    long double* mSubDiag;    // owns: scratch capacity
    long double* mSuperDiag;  // owns: scratch capacity
    long double* mRhs;        // owns: scratch capacity
    short mCount;
    short mSelected;  // point number, 0 for none
    float* mX;        // owns: n, strictly ascending
    float* mY;        // owns: n
    float mHitRadius;
    short mScratchCapacity;

private:
    void ReleaseArrays();
    void CopyFrom(const BSpline2D& other);
    template <class T>
    long double Evaluate(T x) const;
};
