/*
 * Intersects rays with open, tapering hair segments and evaluates points, normals, texture values
 * and tangents on them. The constructor builds a frame of two side vectors and an axis and keeps
 * the inverse length and first radius, so that rayIntersect can work where both measure 1. A hit
 * leaves an angle and a position along the axis in the record. The surface methods take that pair
 * back, so their sine and cosine terms must keep to the angle convention of the atan2 call.
 */
#include "raytrace/QRAX_Pipe.h"

#include "Base/BMath.h"

#include <cmath>

namespace {

constexpr double kPrecision = 1e-6;
constexpr float kComp = 1e-6f;
constexpr double kTwoPi = 2.0 * kMathPi;

// Returns a unit vector perpendicular to A by dropping its smallest component, swapping the other
// two and negating one; the root is then taken of the two largest. A = (0, 0.6, 0.8) gives (0,
// -0.8, 0.6).
QRAX_Vector3 Across(const QRAX_Vector3& A)
{
    const float ax = std::fabs(A.x), ay = std::fabs(A.y), az = std::fabs(A.z);
    if (ay <= ax && az <= ay) {
        return QRAX_Vector3{-A.y, A.x, 0} * (1.0f / std::sqrt(A.y * A.y + A.x * A.x));
    }
    if (ay <= ax) {
        return QRAX_Vector3{-A.z, 0, A.x} * (1.0f / std::sqrt(A.z * A.z + A.x * A.x));
    }
    if (ax < az) {
        return QRAX_Vector3{0, -A.z, A.y} * (1.0f / std::sqrt(A.z * A.z + A.y * A.y));
    }
    return QRAX_Vector3{-A.y, A.x, 0} * (1.0f / std::sqrt(A.y * A.y + A.x * A.x));
}

}  // namespace

QRAX_Pipe::QRAX_Pipe(const QRAX_Vector3& S, const QRAX_Vector3& E, float r0, float r1, float tStart,
                     float tEnd, const QRAX_Vector3& pRef, const QRAX_Vector3& nRef, float sRef, float tRef,
                     int attributeStackIndex, int objectNumber)
    : QRAX_Primitive(attributeStackIndex, objectNumber),
      start(S),
      tStart(tStart),
      tEnd(tEnd),
      pRef(pRef),
      nRef(nRef),
      sRef(sRef),
      tRef(tRef)
{
    QRAX_Vector3 d = E - start;
    float length = Length(d);
    if (length <= kComp) {
        // Ends this close give no usable direction, so d and length are taken again from the moved
        // start. With S equal to E the axis then points along -y.
        start.y += static_cast<float>(4 * kPrecision);
        d = E - start;
        length = Length(d);
    }
    invLength = length != 0 ? 1.0f / length : 0.0f;
    axis = d * invLength;
    sideU = Across(axis);
    sideV = Normalize(Cross(sideU, axis));
    // Across the axis everything is measured in first radii, so this one may not be zero; r1 may.
    // Radii 0.02 and 0.01 give invRadius 50 and radiusRatio 0.5.
    const float firstRadius = r0 > kComp ? r0 : static_cast<float>(4 * kPrecision);
    invRadius = 1.0f / firstRadius;
    radiusRatio = invRadius * r1;
}

bool QRAX_Pipe::rayIntersect(QRAX_RayIntersection& record) const
{
    if (excluded(record)) {
        return false;
    }
    const QRAX_Ray& ray = *record.ray;
    const QRAX_Vector3& D = ray.direction;
    // Local units: across the axis in first radii, along it in lengths.
    const float a = invRadius * Dot(sideU, D);
    const float b = invRadius * Dot(sideV, D);
    const float dz = Dot(axis, D) * invLength;
    // The local radius at height z is 1 - k * z, from 1 down or up to radiusRatio. Putting the ray
    // into x^2 + y^2 = (1 - k * z)^2 gives qa, qb and qc.
    const float k = 1.0f - radiusRatio;
    const double qa =
        static_cast<double>(a) * a + static_cast<double>(b) * b - static_cast<double>(k) * k * dz * dz;
    const float qaf = static_cast<float>(qa);
    if (qaf >= -kComp && qaf <= kComp) {
        return false;  // along the axis of a cylinder
    }
    const QRAX_Vector3 w = ray.origin - start;
    const float x0 = invRadius * Dot(sideU, w);
    const float y0 = invRadius * Dot(sideV, w);
    const float z0 = Dot(axis, w) * invLength;
    const float qb = 2 * (a * x0 + b * y0) + 2 * k * dz * (1 - k * z0);
    const float qc = x0 * x0 + y0 * y0 - (1 - k * z0) * (1 - k * z0);
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0) {
        return false;
    }
    const double root = std::sqrt(disc);
    const double t1 = (root - qb) * (0.5 / qa);
    const double t2 = (-qb - root) * (0.5 / qa);
    // The quadratic knows no ends, so z limits the roots. There are no caps: on a cylinder with
    // roots 1 and 3 where z is -0.2 and 0.6, the ray enters through the open end and hits the
    // inner wall at 3.
    auto within = [&](double t) {
        const double z = z0 + dz * t;
        return t > 0 && z >= 0 && z <= 1;
    };
    double tsel = within(t1) ? t1 : -1;
    if (within(t2) && (t1 <= 0 || t2 < t1)) {
        tsel = t2;
    }
    if (!(tsel > 0.0001 && static_cast<float>(record.t) - static_cast<float>(tsel) > kComp)) {
        return false;
    }
    record.primitive = const_cast<QRAX_Pipe*>(this);
    record.t = tsel;
    // The sideU part goes first into atan2, so u is 0 along sideV and 0.25 along sideU, as
    // surfaceNormal and surfacePoint expect.
    record.uv = {static_cast<float>(std::atan2(x0 + a * tsel, y0 + b * tsel) * 0.15915494309189535),
                 static_cast<float>(z0 + tsel * dz)};
    record.objectNumber = objectNumber;
    return true;
}

QRAX_Vector3 QRAX_Pipe::surfaceNormal(const QRAX_Vector2& uv) const
{
    const double theta = kTwoPi * uv.x;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    if (radiusRatio != 1.0f) {
        return Normalize(s * sideU + (1.0f - radiusRatio) * axis + c * sideV);
    }
    return s * sideU + c * sideV;
}

QRAX_Vector3 QRAX_Pipe::surfacePoint(const QRAX_Vector2& uv) const
{
    const double theta = kTwoPi * uv.x;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const float length = 1.0f / invLength, r0 = 1.0f / invRadius, r1 = r0 * radiusRatio;
    return start + (uv.y * length) * axis + ((1 - uv.y) * r0 + uv.y * r1) * (c * sideV + s * sideU);
}

QRAX_Vector2 QRAX_Pipe::st(const QRAX_Vector2& uv) const
{
    return {(1 - uv.y) * tStart + uv.y * tEnd, uv.x};
}

QRAX_Vector3 QRAX_Pipe::dPdu(const QRAX_Vector2& uv) const
{
    // The cross product cancels any part of the normal along the axis, so the result lies across
    // the axis for a cone too.
    return Normalize(Cross(surfaceNormal(uv), axis));
}

QRAX_Vector3 QRAX_Pipe::dPdv(const QRAX_Vector2& uv) const
{
    if (radiusRatio != 1.0f) {
        return Normalize(Cross(dPdu(uv), surfaceNormal(uv)));
    }
    return axis;
}

QRAX_AABox QRAX_Pipe::boundingBox() const
{
    const float r0 = 1.0f / invRadius, r1 = r0 * radiusRatio;
    const float length = invLength != 0 ? 1.0f / invLength : 0.0f;
    const QRAX_Vector3 end = start + length * axis;
    // The corners r * (+-U +-V) form a square around each end circle; points at r * U and r * V
    // alone would leave parts of the circle outside the box.
    const QRAX_Vector3 diagonal = sideU + sideV, other = sideU - sideV;
    const QRAX_Vector3 points[8] = {start + r0 * diagonal, start - r0 * diagonal, start + r0 * other,
                                    start - r0 * other,    end + r1 * diagonal,   end - r1 * diagonal,
                                    end + r1 * other,      end - r1 * other};
    QRAX_Vector3 lo = points[0], hi = points[0];
    for (const QRAX_Vector3& p : points) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    return QRAX_AABox(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
}
