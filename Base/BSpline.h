// BSpline: an interpolating cubic B-spline y(u), u in [0, 1], through a run of keys (x, y) with
// strictly increasing x (u is x normalised over the run), its end slopes taken from the keys just
// before and after the run when there are such keys. Owns its arrays; `next` is a link for the
// owner's chain of runs, neither followed nor released here.
#pragma once

#include <memory>

class BSpline {
public:
    BSpline();
    BSpline(const float* x, const float* y, int m, bool hasPrev, float prevX, float prevY, bool hasNext,
            float nextX, float nextY);
    // Order, count, run, flags, neighbour keys, coefficients and knots; no link and no caches.
    BSpline(const BSpline& other);
    BSpline& operator=(const BSpline&) = delete;

    // Fits a spline made by BSpline() to m >= 2 keys.
    void FromInterpData(const float* x, const float* y, int m, bool hasPrev, float prevX, float prevY,
                        bool hasNext, float nextX, float nextY);
    int InterpData(const float* x, const float* y, int m);
    // The inner coefficients with the end tangent values (1), or with flat ends (1; only while
    // the key values exist, during fitting).
    int TengentInterpolate();
    int OpenInterpolate();
    void SetOpenKnot();
    void SetClosedKnot();

    // The knot span holding u; 0 outside the knots.
    int Interval(float u) const;
    // 0 outside [0, 1].
    float SplineValue(float u) const;
    // The span, and values[j] = N(span - j)(u) for j = 0 ... 3; 0 and nothing written outside.
    int ValuesOfBspline(float u, float* values) const;
    // dy/du; 0 when its coefficients cannot be had.
    float Derivative(float u);
    // Four Bézier values per segment into out, or into the spline's own array for null.
    void ToBezier(float* out);
    // Needs ToBezier(nullptr) first; 0 otherwise.
    float BezierValue(float u) const;

    BSpline* next;  // borrows
    float mLastX, mFirstX;
    short mOrder;
    int mCount;                           // coefficients, keys + 2
    std::unique_ptr<float[]> mCoef;       // mCount (+1 spare)
    std::unique_ptr<float[]> mKnots;      // room for the closed knot vector, mCount + 2·order - 1
    std::unique_ptr<float[]> mKeyValues;  // during fitting only
    std::unique_ptr<float[]> mKeyParams;  // during fitting only
    bool mHasPrev, mHasNext;
    float mPrevX, mPrevY, mNextX, mNextY;
    float mStartTangent, mEndTangent;     // prescribed c(1) and c(n - 2)
    std::unique_ptr<float[]> mDerivCoef;  // made by the first Derivative
    std::unique_ptr<float[]> mBezier;     // made by ToBezier(nullptr)

private:
    void Allocate(int m);
    // Solves the inner rows with the given first and last right-hand sides.
    void SolveInner(float first, float last);
};

// Solves a[i]·x[i-1] + b[i]·x[i] + c[i]·x[i+1] = r[i], i = 0 ... n-1, without pivoting.
void tridag(const float* a, const float* b, const float* c, const float* r, float* x, int n);
// A cubic B-spline with L intervals (knots u[0 ... L], values p[0 ... L+2]) into 3L + 1 Bézier
// values b.
void bspline_to_bezier(const float* p, const float* u, int L, float* b);
