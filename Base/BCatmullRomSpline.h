// CatmullRomSpline: a uniform Catmull-Rom curve through 3D control points in double precision,
// with a sampled polyline (points, unit tangents, curvatures, segments) and the arc length along
// it. Owns its arrays; owners read the control points and samples directly.
//
// Segment s runs from Q(s+1) to Q(s+2) and is shaped by Q(s) ... Q(s+3). Usual order of use:
// construct, sample, UpdateArcLength, then query.
#pragma once

#include "Base/BArray.h"

struct Point3Struct {
    double x, y, z;
};

// As a sample w is the segment parameter, or the arc length after UpdateArcLength; as a
// segment-evaluation argument w is the parameter u in [0, 1].
struct Point4Struct {
    double x, y, z, w;
};

class CatmullRomSpline {
public:
    enum Type {
        OpenEnds = 0,      // outer control points reflected from the end keys
        ClosedLoop = 1,    // the keys wrap around
        ExplicitEnds = 2,  // the keys are the control points
    };

    CatmullRomSpline(BArray<Point3Struct>& keys, Type type);

    // Fewer than 2 keys change nothing; the samples are not recomputed.
    void SetKeyPoints(BArray<Point3Struct>& keys, Type type);
    // Inserts after position i: the new count when appended (i = count - 1), i + 1 when
    // inserted, 0 (nothing done) for i past the end or below -1.
    int InsertKeyPoint(int i, float x, float y, float z);
    void StoreCpts() { mStoredCpts = mCpts; }
    void RecoverCpts()
    {
        mRedoCpts = mCpts;
        mCpts = mStoredCpts;
    }
    void RedoCpts() { mCpts = mRedoCpts; }

    // Segment evaluations at u = p.w; x, y, z of the argument are overwritten.
    void CurvePoint(int s, Point4Struct& p) const;
    void CurveTangent(int s, Point4Struct& p) const;
    // |t × X''(u)| / |t|³ for the first derivative t in x, y, z; 0 for a zero derivative.
    double CurveCurvature(int s, Point4Struct& t) const;

    // count samples at equal chord-length spacing over the interpolated control points.
    void UniformSampling(int count);
    // Every segment bisected (at a random point near the middle) until flat within tol (> 0).
    void AdaptiveSampling(double tol);
    void UpdateArcLength();
    // The point at fraction f of the arc length, clamped to the first and last samples; the
    // origin without samples.
    void SamplePoint(double f, Point3Struct& out) const;
    // Point, unit tangent and (the result) curvature at arc length len, clamped to the ends;
    // 0 and the outputs untouched with fewer than 2 samples.
    double GetPointAndTangent(double len, Point3Struct& pt, Point3Struct& tan);
    // The segment of the nearest sample when it is closer than tol, else -1.
    int PointIsOnCurve(float x, float y, float z, float tol) const;

    BArray<Point3Struct> mCpts;
    BArray<Point4Struct> mSamples;
    BArray<Point4Struct> mTangents;  // w: the parameter the tangent was evaluated at
    BArray<double> mCurvatures;
    BArray<int> mSampleSegs;
    BArray<Point3Struct> mStoredCpts;
    BArray<Point3Struct> mRedoCpts;
    double mTolerance;  // squared distance
    double mArcLength;
    int32_t mCurSeg;  // interval found by the last GetPointAndTangent
    Type mType;

private:
    void ClearSamples();
    // Appends the point of segment s at `point`.w with its tangent and curvature at tangentAt.
    void AppendSample(int s, const Point4Struct& point, double tangentAt);
    void Refine(int s, const Point4Struct& a, const Point4Struct& b, int depth);
};

void LerpPoint3(const Point3Struct& a, const Point3Struct& b, double t, Point3Struct& out);
void V3Sub(Point3Struct& a, Point3Struct& b, Point3Struct& out);
void V3SubII(Point4Struct& a, Point4Struct& b, Point3Struct& out);
double V3Length(Point3Struct& a);
// Squared distance from p to the line through a and b (x, y, z); to a itself when a = b.
double Point4ToLineSquareDistance(Point4Struct& p, Point4Struct& a, Point4Struct& b);
