/*
 * Implements a triangle stored as corner 0 plus two edges, with texture and reference data in the
 * same form, so a value at (u, v) is the base plus u times the first difference plus v times the
 * second. rayIntersect finds the (u, v) of a hit, and surfacePoint, shadingNormal, st and PRef
 * interpolate from such a pair. Normals are packed into 16 bits on construction and decoded on
 * each request. QRAX_TriangleCopy::Of extracts the corner and edges for a quick first test that
 * leaves the final answer to the triangle.
 */
#include "raytrace/QRAX_Triangle.h"

#include "Base/BMath.h"

#include <cmath>
#include <typeinfo>

namespace {

constexpr float kPrecision = 1e-6f;  // smallest |det| a hit may have
constexpr float kComp = 1e-6f;       // how much nearer than the record a hit must be

// Cuts a component to four decimals toward zero, keeping its sign.
float FourDecimals(float c)
{
    // Truncation turns tiny trigonometric residues into zero and 0.70710678 into 0.7071, so a
    // decoded normal can be slightly shorter than 1.
    float sign = c < 0 ? -1.0f : 1.0f;
    return sign * (std::trunc(std::fabs(c) * 10000.0f) / 10000.0f);
}

// The corner rule shared by positions and texture coordinates: 1 and 2 add their edge.
template <typename V>
V Corner(int corner, const V& base, const V& first, const V& second)
{
    // Any index other than 1 or 2, negative ones included, yields corner 0.
    return corner == 1 ? base + first : corner == 2 ? base + second : base;
}

}  // namespace

QRAX_Triangle::QRAX_Triangle(const QRAX_Vector3& P0, const QRAX_Vector3& P1, const QRAX_Vector3& P2,
                             const QRAX_Vector2& T0, const QRAX_Vector2& T1, const QRAX_Vector2& T2,
                             const QRAX_Vector3& N0, const QRAX_Vector3& N1, const QRAX_Vector3& N2,
                             const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2,
                             int attributeStackIndex, int objectNumber)
    : QRAX_Polygon(attributeStackIndex, objectNumber),
      vertex0(P0),
      edge1(P1 - P0),
      edge2(P2 - P0),
      tex0(T0),
      texEdge1(T1 - T0),
      texEdge2(T2 - T0),
      ref0(R0),
      refEdge1(R1 - R0),
      refEdge2(R2 - R0),
      packedNormals{compressNormal(N0), compressNormal(N1), compressNormal(N2)}
{}

// The input need not have unit length: theta divides by it and atan2 ignores scale. For +x, theta
// is pi/2 and phi 0, giving low byte 64 and high byte 128. A zero normal has a NaN theta, gets low
// byte 0 and decodes as +z.
int16_t QRAX_Triangle::compressNormal(const QRAX_Vector3& n)
{
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float theta = std::acos(n.z / l);
    const float phi = static_cast<float>(std::atan2(static_cast<double>(n.y), static_cast<double>(n.x)));
    // Adding pi moves phi from -pi..pi to 0..256 steps, and the 0.5 makes the later cast round to
    // nearest. An azimuth of +pi would be step 256; byte 0 decodes to -pi, which is the same
    // direction.
    const float a = static_cast<float>((phi + kMathPi) / kMathPi * 128.0) + 0.5f;
    const float b = static_cast<float>(theta / kMathPi * 128.0) + 0.5f;
    // NaN (a zero normal) and the wrap at +pi both give byte 0.
    const unsigned high = a >= 0.0f && a < 256.0f ? static_cast<unsigned>(a) : 0;
    // The range test comes before the cast because converting NaN or an out-of-range float to
    // unsigned is undefined.
    const unsigned low = b >= 0.0f && b < 256.0f ? static_cast<unsigned>(b) & 0xFF : 0;
    return static_cast<int16_t>(static_cast<uint16_t>(high * 256 + low));
}

QRAX_Vector3 QRAX_Triangle::uncompressNormal(int16_t packed)
{
    // Going through the unsigned type keeps the shift from copying the sign bit into the high
    // byte.
    const auto bits = static_cast<uint16_t>(packed);
    const int high = bits >> 8, low = bits & 0xFF;
    // 0.0078125 is 1/128, the inverse of the packing scale: low byte 64 gives pi/2.
    const float theta = static_cast<float>(static_cast<float>(low * 0.0078125f) * kMathPi);
    const float phi = static_cast<float>(static_cast<float>((high - 128) * 0.0078125f) * kMathPi);
    const double sinTheta = std::sin(static_cast<double>(theta));
    const float x = static_cast<float>(std::cos(static_cast<double>(phi)) * sinTheta);
    const float y = static_cast<float>(sinTheta * std::sin(static_cast<double>(phi)));
    const float z = std::cos(theta);
    return {FourDecimals(x), FourDecimals(y), FourDecimals(z)};
}

QRAX_Vector3 QRAX_Triangle::surfacePoint(const QRAX_Vector2& uv) const
{
    return vertex0 + uv.x * edge1 + uv.y * edge2;
}

QRAX_Vector3 QRAX_Triangle::surfaceNormal(const QRAX_Vector2&) const
{
    // The corner order fixes which side this points to; it is not turned towards the ray.
    return Normalize(Cross(edge1, edge2));
}

QRAX_Vector3 QRAX_Triangle::shadingNormal(const QRAX_Vector2& uv) const
{
    // Decodes all three normals on each call, trigonometry included. Renormalising is needed
    // because a blend of different unit vectors is shorter than 1.
    return Normalize((1.0f - uv.x - uv.y) * getNormal(0) + uv.x * getNormal(1) + uv.y * getNormal(2));
}

QRAX_Vector2 QRAX_Triangle::st(const QRAX_Vector2& uv) const
{
    return tex0 + uv.x * texEdge1 + uv.y * texEdge2;
}

QRAX_Vector3 QRAX_Triangle::dPdu(const QRAX_Vector2&) const
{
    // Only the direction of the edge: its length, and so the scale of u, is lost.
    return Normalize(edge1);
}

QRAX_Vector3 QRAX_Triangle::dPdv(const QRAX_Vector2&) const
{
    return Normalize(edge2);
}

QRAX_Vector3 QRAX_Triangle::PRef(const QRAX_Vector2& uv) const
{
    return ref0 + uv.x * refEdge1 + uv.y * refEdge2;
}

QRAX_Vector3 QRAX_Triangle::getCoord(int corner) const
{
    return Corner(corner, vertex0, edge1, edge2);
}

QRAX_Vector2 QRAX_Triangle::getTexCoord(int corner) const
{
    return Corner(corner, tex0, texEdge1, texEdge2);
}

QRAX_Vector3 QRAX_Triangle::getNormal(int corner) const
{
    return uncompressNormal(packedNormals[corner >= 0 && corner < 3 ? corner : 0]);
}

bool QRAX_Triangle::checkInside(const QRAX_Vector2& p) const
{
    const QRAX_Vector2 K[3] = {tex0, tex0 + texEdge1, tex0 + texEdge2};
    for (int i = 0; i < 3; ++i) {
        const QRAX_Vector2& a = K[i];
        const QRAX_Vector2& b = K[(i + 1) % 3];
        // Twice the signed area of a, b and p, positive when p lies left of the edge. For texture
        // corners (0, 0), (1, 0), (0, 1) the point (0, -0.5) gives -0.5 on the first edge, which
        // truncates to 0 and passes.
        const float edge = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // Truncated toward zero: values above -1 pass; NaN and 2^31 or more fail.
        if (!(edge > -1.0f && edge < 2147483648.0f)) {
            return false;
        }
    }
    return true;
}

bool QRAX_Triangle::rayIntersect(QRAX_RayIntersection& record) const
{
    if (excluded(record)) {
        return false;
    }
    const QRAX_Ray& ray = *record.ray;
    const QRAX_Vector3& D = ray.direction;
    const QRAX_Vector3 p = Cross(D, edge2);
    // a, b and det are the barycentric u and v scaled by det, so the bounds can be checked before
    // any division. det also scales with the lengths of the edges and of D, so kPrecision is not a
    // pure angle limit.
    const float det = Dot(edge1, p);
    const QRAX_Vector3 w = ray.origin - vertex0;
    const float a = Dot(p, w);
    const QRAX_Vector3 q = Cross(w, edge1);
    const float b = Dot(D, q);
    if (det > kPrecision) {
        if (a < 0 || a > det || b < 0 || a + b > det) {
            return false;
        }
    } else if (det < -kPrecision) {
        // Hit from the other side, where every inequality flips. With det = -2, a = -1 and b =
        // -0.5 the sum -1.5 is not below -2, so the hit stands at u = 0.5, v = 0.25.
        if (a > 0 || a < det || b > 0 || a + b < det) {
            return false;
        }
    } else {
        return false;  // parallel to the plane, or degenerate
    }
    const float k = 1.0f / det;
    const float t = Dot(edge2, q) * k;
    // Of two triangles at the same distance the first one tested keeps the hit. A t of exactly 0
    // is accepted.
    if (t < 0 || static_cast<float>(record.t) - t <= kComp) {
        return false;
    }
    accept(record, t, {a * k, b * k});
    // Without differentials this skips decoding the three corner normals.
    if (ray.hasDifferentials) {
        const QRAX_Vector3 N0 = getNormal(0);
        fillTextureDerivatives(record, edge1, edge2, texEdge1, texEdge2, getNormal(1) - N0,
                               getNormal(2) - N0);
    }
    return true;
}

// Separating axis test: triangle and box are disjoint exactly when some axis among the three box
// axes, the nine edge cross products and the triangle's normal keeps their projections apart. The
// box is moved to the origin so that its projection is a symmetric radius. Strict comparisons let
// touching shapes overlap.
bool QRAX_Triangle::boxIntersect(const QRAX_AABox& box) const
{
    const QRAX_Vector3 lo = box.minimum(), hi = box.maximum();
    const QRAX_Vector3 h = (hi - lo) * 0.5f;
    const QRAX_Vector3 c = lo + h;
    const QRAX_Vector3 w0 = vertex0 - c, w1 = (vertex0 + edge1) - c, w2 = (vertex0 + edge2) - c;
    const QRAX_Vector3 f0 = edge1, f1 = w2 - w1, f2 = w0 - w2;

    for (unsigned a = 0; a < 3; ++a) {
        float mn = std::fmin(w0[a], std::fmin(w1[a], w2[a]));
        float mx = std::fmax(w0[a], std::fmax(w1[a], w2[a]));
        if (mn > h[a] || mx < -h[a]) {
            return false;
        }
    }

    // Cross axes: edge f with box axis x, y or z, projecting corners u and v.
    auto separated = [&h](const QRAX_Vector3& f, unsigned axis, const QRAX_Vector3& u,
                          const QRAX_Vector3& v) {
        float pu, pv, radius;
        if (axis == 0) {
            pu = f.z * u.y - f.y * u.z;
            pv = f.z * v.y - f.y * v.z;
            radius = h.y * std::fabs(f.z) + h.z * std::fabs(f.y);
        } else if (axis == 1) {
            pu = -f.z * u.x + f.x * u.z;
            pv = -f.z * v.x + f.x * v.z;
            radius = h.x * std::fabs(f.z) + h.z * std::fabs(f.x);
        } else {
            pu = f.y * u.x - f.x * u.y;
            pv = f.y * v.x - f.x * v.y;
            radius = h.x * std::fabs(f.y) + h.y * std::fabs(f.x);
        }
        return std::fmin(pu, pv) > radius || std::fmax(pu, pv) < -radius;
    };
    // An edge's two ends project to the same value on an axis perpendicular to it, so one end and
    // the opposite corner are enough; changing an edge means choosing its pair again. An edge
    // parallel to the box axis gives zeros throughout and separates nothing.
    if (separated(f0, 0, w0, w2) || separated(f0, 1, w0, w2) || separated(f0, 2, w1, w2) ||
        separated(f1, 0, w0, w2) || separated(f1, 1, w0, w2) || separated(f1, 2, w0, w1) ||
        separated(f2, 0, w0, w1) || separated(f2, 1, w0, w1) || separated(f2, 2, w1, w2)) {
        return false;
    }

    const QRAX_Vector3 n = Cross(f0, f1);
    const float d = -Dot(n, w0);
    QRAX_Vector3 vmin, vmax;
    // vmin is the box corner farthest against n and vmax the opposite one; the plane cuts the box
    // when they lie on different sides or touch it. With n = (0, 0, 1), half size 1 and the plane
    // at z = 0.5, the values are -1.5 and 0.5, an overlap; at z = 2 they are -3 and -1, a miss.
    vmin.x = n.x >= 0 ? -h.x : h.x;
    vmin.y = n.y >= 0 ? -h.y : h.y;
    vmin.z = n.z >= 0 ? -h.z : h.z;
    vmax = -vmin;
    return Dot(n, vmin) + d <= 0 && Dot(n, vmax) + d >= 0;
}

QRAX_AABox QRAX_Triangle::boundingBox() const
{
    QRAX_Vector2 x, y, z;
    boundingInterval(0, x);
    boundingInterval(1, y);
    boundingInterval(2, z);
    // A triangle lying in an axis plane has one zero extent, which does not make the box empty.
    return QRAX_AABox(x.x, x.y, y.x, y.y, z.x, z.y);
}

void QRAX_Triangle::boundingInterval(unsigned axis, QRAX_Vector2& out) const
{
    // Corners are rebuilt from the edges, as getCoord does, so both agree to the last bit; out.x
    // is the minimum and out.y the maximum.
    const float a = vertex0[axis], b = (vertex0 + edge1)[axis], c = (vertex0 + edge2)[axis];
    out = {std::fmin(a, std::fmin(b, c)), std::fmax(a, std::fmax(b, c))};
}

QRAX_TriangleCopy QRAX_TriangleCopy::Of(const QRAX_Primitive* primitive, uint32_t index)
{
    // For a primitive that is not plain the vectors stay zero, and MayHit then answers false
    // because det is 0. Check Plain() before relying on MayHit, or such a primitive would never be
    // tested.
    QRAX_TriangleCopy copy{};
    // Only the plain triangle is tested from the copy; a kind derived from it may answer differently.
    const bool plain = typeid(*primitive) == typeid(QRAX_Triangle);
    // The top bit carries the flag, so index must stay below 2^31.
    copy.primitive = plain ? index : index | kNotPlain;
    if (plain) {
        const auto* triangle = static_cast<const QRAX_Triangle*>(primitive);
        // A snapshot: later changes to the triangle do not reach it, so the copy has to be made
        // again.
        copy.vertex0 = triangle->vertex0;
        copy.edge1 = triangle->edge1;
        copy.edge2 = triangle->edge2;
    }
    return copy;
}
