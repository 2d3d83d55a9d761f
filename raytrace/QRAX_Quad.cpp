/*
 * Intersects rays with two kinds of four-cornered surface, a quad and a twisted bilinear patch,
 * and evaluates both from arrays of corner data. The accessors are written once in a template that
 * reaches the arrays of the concrete kind through self(). The quad first finds the hit in the
 * frame of two edges and then converts it to bilinear u and v; the patch solves a quadratic for u
 * and derives v and t from it. Both write to the record only after the distance test, and fill
 * derivatives only for rays that carry differentials.
 */
#include "raytrace/QRAX_Quad.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kQuadEps = 1e-29f;
constexpr float kPatchEps = 1e-25f;
constexpr float kComp = 1e-6f;
// A parallelogram has alpha11 and beta11 equal to 1, so a bound slightly above 1 keeps small
// rounding errors from turning its corners.
constexpr float kTurnBound = 1.004f;

// The corners run around the outline, so x[2] belongs to u = v = 1 and x[3] to u = 0, v = 1. At u
// = 0.25, v = 0.5 the weights of x[0] to x[3] are 0.375, 0.125, 0.125 and 0.375.
template <typename V>
V Bilinear(const V* x, const QRAX_Vector2& uv)
{
    const float u = uv.x, v = uv.y;
    return (1.0f - v) * ((1.0f - u) * x[0] + u * x[1]) + v * ((1.0f - u) * x[3] + u * x[2]);
}

// Moves corner 1 into place 0 and keeps the order around the outline, so neighbours stay
// neighbours.
template <typename T>
void TurnOnce(T* x)
{
    T first = x[0];
    x[0] = x[1];
    x[1] = x[2];
    x[2] = x[3];
    x[3] = first;
}

// Coordinates of V2 - V0 in the frame (V1 - V0, V3 - V0), projected on the dominant plane.
void FrameCoordinates(const QRAX_Vector3* V, float& alpha, float& beta)
{
    const QRAX_Vector3 e1 = V[1] - V[0], e2 = V[2] - V[0], e3 = V[3] - V[0];
    // With e2 = alpha * e1 + beta * e3, the product e2 x e3 equals alpha * n and e1 x e2 equals
    // beta * n. One component is enough to solve each; the largest of n is the best divisor.
    const QRAX_Vector3 n = Cross(e1, e3);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) {
        alpha = (e2.y * e3.z - e2.z * e3.y) / n.x;
        beta = (e2.z * e1.y - e2.y * e1.z) / n.x;
    } else if (ay >= ax && ay >= az) {
        alpha = (e2.z * e3.x - e2.x * e3.z) / n.y;
        beta = (e2.x * e1.z - e2.z * e1.x) / n.y;
    } else {
        alpha = (e2.x * e3.y - e2.y * e3.x) / n.z;
        beta = (e2.y * e1.x - e2.x * e1.y) / n.z;
    }
}

}  // namespace

// ============================================================================================
// Accessors of both kinds
// ============================================================================================

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::surfacePoint(const QRAX_Vector2& uv) const
{
    return Bilinear(self().corners, uv);
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::surfaceNormal(const QRAX_Vector2&) const
{
    const QRAX_Vector3* V = self().corners;
    // Uses only the two edges out of corner 0, so the result is the same for every uv, as it is
    // for dPdu and dPdv.
    return Normalize(Cross(V[1] - V[0], V[3] - V[0]));
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::shadingNormal(const QRAX_Vector2& uv) const
{
    // A blend of unit normals is shorter than 1, about 0.71 halfway between two perpendicular
    // ones, hence the second normalisation.
    return Normalize(Bilinear(self().normals, uv));
}

template <typename Kind>
QRAX_Vector2 QRAX_FourCorners<Kind>::st(const QRAX_Vector2& uv) const
{
    return Bilinear(self().texCoords, uv);
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::dPdu(const QRAX_Vector2&) const
{
    return Normalize(self().corners[1] - self().corners[0]);
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::dPdv(const QRAX_Vector2&) const
{
    return Normalize(self().corners[3] - self().corners[0]);
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::PRef(const QRAX_Vector2& uv) const
{
    return Bilinear(self().refPoints, uv);
}

template <typename Kind>
bool QRAX_FourCorners<Kind>::checkInside(const QRAX_Vector2& p) const
{
    const QRAX_Vector2* K = self().texCoords;
    for (int i = 0; i < 4; ++i) {
        const QRAX_Vector2& a = K[i];
        const QRAX_Vector2& b = K[(i + 1) % 4];
        // p is a point in texture coordinates, not a (u, v) pair. edge is twice the signed area of
        // the triangle a, b, p, positive with p to the left of a towards b: (0, 0), (4, 0) and (1,
        // 2) give 8.
        const float edge = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (!(edge > -1.0f && edge < 2147483648.0f)) {
            return false;
        }
    }
    return true;
}

// Built from boundingInterval, while the base class builds boundingInterval from boundingBox. The
// two overrides belong together; without the one below, the calls would go round without end.
template <typename Kind>
QRAX_AABox QRAX_FourCorners<Kind>::boundingBox() const
{
    QRAX_Vector2 x, y, z;
    boundingInterval(0, x);
    boundingInterval(1, y);
    boundingInterval(2, z);
    return QRAX_AABox(x.x, x.y, y.x, y.y, z.x, z.y);
}

// The corners are enough: for u and v in 0 to 1 the bilinear weights are not negative and add up
// to 1, so no surface point leaves the corners' range.
template <typename Kind>
void QRAX_FourCorners<Kind>::boundingInterval(unsigned axis, QRAX_Vector2& out) const
{
    const QRAX_Vector3* V = self().corners;
    out = {V[0][axis], V[0][axis]};
    for (int i = 1; i < 4; ++i) {
        out.x = std::fmin(out.x, V[i][axis]);
        out.y = std::fmax(out.y, V[i][axis]);
    }
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::getCoord(int corner) const
{
    // An index outside 0 to 3 gives corner 0 rather than an error. For a quad the indices count
    // the corners as the constructor has turned them, so corner 0 need not be the V0 passed in.
    return self().corners[corner >= 1 && corner <= 3 ? corner : 0];
}

template <typename Kind>
QRAX_Vector2 QRAX_FourCorners<Kind>::getTexCoord(int corner) const
{
    return self().texCoords[corner >= 1 && corner <= 3 ? corner : 0];
}

template <typename Kind>
QRAX_Vector3 QRAX_FourCorners<Kind>::getNormal(int corner) const
{
    return self().normals[corner >= 0 && corner <= 3 ? corner : 0];
}

template <typename Kind>
void QRAX_FourCorners<Kind>::fillDerivatives(QRAX_RayIntersection& record, const QRAX_Vector3& alongU,
                                             const QRAX_Vector3& alongV) const
{
    const QRAX_Vector2* T = self().texCoords;
    const QRAX_Vector3* N = self().normals;
    fillTextureDerivatives(record, alongU, alongV, T[1] - T[0], T[3] - T[0], N[1] - N[0], N[3] - N[0]);
}

// The template bodies are in this .cpp, so a further kind needs its own line here, or code
// elsewhere that uses its members fails to link.
template class QRAX_FourCorners<QRAX_Quad>;
template class QRAX_FourCorners<QRAX_BilinearPatch>;

// ============================================================================================
// Quad
// ============================================================================================

QRAX_Quad::QRAX_Quad(const QRAX_Vector3& V0, const QRAX_Vector3& V1, const QRAX_Vector3& V2,
                     const QRAX_Vector3& V3, const QRAX_Vector2& T0, const QRAX_Vector2& T1,
                     const QRAX_Vector2& T2, const QRAX_Vector2& T3, const QRAX_Vector3& N0,
                     const QRAX_Vector3& N1, const QRAX_Vector3& N2, const QRAX_Vector3& N3,
                     const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2,
                     const QRAX_Vector3& R3, int attributeStackIndex, int objectNumber)
    : QRAX_FourCorners(attributeStackIndex, objectNumber),
      corners{V0, V1, V2, V3},
      texCoords{T0, T1, T2, T3},
      refPoints{R0, R1, R2, R3},
      normals{N0, N1, N2, N3}
{
    // Turn the corners until V2 lies within the frame of V0 (at most a full turn).
    FrameCoordinates(corners, alpha11, beta11);
    for (int turns = 0; turns < 4 && alpha11 > kTurnBound && beta11 > kTurnBound; ++turns) {
        // All four arrays turn in step, so that each corner keeps its own texture, reference and
        // normal values. alpha11 and beta11 are taken again because rayIntersect reads them in the
        // frame of the current corner 0.
        TurnOnce(corners);
        TurnOnce(texCoords);
        TurnOnce(refPoints);
        TurnOnce(normals);
        FrameCoordinates(corners, alpha11, beta11);
    }
}

bool QRAX_Quad::rayIntersect(QRAX_RayIntersection& record) const
{
    if (excluded(record)) {
        return false;
    }
    const QRAX_Ray& ray = *record.ray;
    const QRAX_Vector3& D = ray.direction;
    const QRAX_Vector3 e01 = corners[1] - corners[0], e03 = corners[3] - corners[0];
    const QRAX_Vector3 p = Cross(D, e03);
    // det is zero for a ray parallel to the plane of the two edges. Its sign is not tested, so the
    // quad is hit from both sides.
    const float det = Dot(e01, p);
    if (std::fabs(det) < kQuadEps) {
        return false;
    }
    const float k = 1.0f / det;
    const QRAX_Vector3 w = ray.origin - corners[0];
    // alpha, beta and t come from Cramer's rule. With edges (2, 0, 0) and (0, 2, 0) from the
    // origin, a ray from (1, 0.5, -3) along +z has det = -4, alpha = 0.5, beta = 0.25 and t = 3.
    const float alpha = Dot(w, p) * k;
    if (alpha < 0 || alpha > 1) {
        return false;
    }
    const QRAX_Vector3 q = Cross(w, e01);
    const float beta = Dot(D, q) * k;
    if (beta < 0 || beta > 1) {
        return false;
    }
    const float t = Dot(e03, q) * k;
    if (t < 0) {
        return false;
    }

    // Bilinear coordinates from the parallelogram coordinates.
    float u, v;
    // The bilinear form gives alpha = u * (1 + da * v) and beta = v * (1 + db * u). Putting v from
    // the second into the first leaves the quadratic in u below. If da or db vanishes, one
    // coordinate can be read off directly, and the division by qa, which is -db, is avoided.
    const float da = alpha11 - 1.0f, db = beta11 - 1.0f;
    if (std::fabs(da) >= kQuadEps && std::fabs(db) >= kQuadEps) {
        const float qa = 1.0f - beta11;
        const float qb = alpha * db - beta * da - 1.0f;
        const float qc = alpha;
        // Giving the root the sign of qb avoids subtracting nearly equal numbers; the other
        // solution is then qc / r. For alpha11 = beta11 = 0.5 and alpha = beta = 0.375, r is 0.75
        // and r / qa = 1.5 is out of range, so u becomes 0.375 / 0.75 = 0.5, and v is 0.5 too.
        const float sgn = qb < 0 ? -1.0f : 1.0f;
        const float r = -0.5f * (qb + sgn * std::sqrt(qb * qb - 4.0f * qa * qc));
        u = r / qa;
        if (u < 0 || u > 1) {
            u = qc / r;
        }
        v = beta / (db * u + 1.0f);
    } else if (std::fabs(da) >= kQuadEps) {
        u = alpha / (da * beta + 1.0f);
        v = beta;
    } else {
        u = alpha;
        v = std::fabs(db) >= kQuadEps ? beta / (db * alpha + 1.0f) : beta;
    }
    // The hit must be nearer by more than kComp, so a surface at the same distance does not
    // replace the one already recorded. The negated form also rejects a t that is not a number.
    if (!(static_cast<float>(record.t) - t > kComp)) {
        return false;
    }
    accept(record, t, {u, v});
    if (ray.hasDifferentials) {
        fillDerivatives(record, e01, e03);
    }
    return true;
}

// ============================================================================================
// Bilinear patch
// ============================================================================================

QRAX_BilinearPatch::QRAX_BilinearPatch(const QRAX_Vector3& V0, const QRAX_Vector3& V1, const QRAX_Vector3& V2,
                                       const QRAX_Vector3& V3, const QRAX_Vector2& T0, const QRAX_Vector2& T1,
                                       const QRAX_Vector2& T2, const QRAX_Vector2& T3, const QRAX_Vector3& N0,
                                       const QRAX_Vector3& N1, const QRAX_Vector3& N2, const QRAX_Vector3& N3,
                                       const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2,
                                       const QRAX_Vector3& R3, int attributeStackIndex, int objectNumber)
    : QRAX_FourCorners(attributeStackIndex, objectNumber),
      corners{V0, V1, V2, V3},
      texCoords{T0, T1, T2, T3},
      refPoints{R0, R1, R2, R3},
      coefA(V2 - V3 - V1 + V0),
      coefB(V1 - V0),
      coefC(V3 - V0),
      normals{N0, N1, N2, N3}
{}

namespace {

// The axis order of a ray: i dominant, j and k the others.
void AxisOrder(const QRAX_Vector3& D, int& i, int& j, int& k)
{
    // rayIntersect divides by D[i], so i is the component of greatest size. A direction (0.2,
    // -0.9, 0.4) gives i = 1, j = 0, k = 2.
    const float ax = std::fabs(D.x), ay = std::fabs(D.y), az = std::fabs(D.z);
    if (ay > ax && ay > az) {
        i = 1, j = 0, k = 2;
    } else if (ax >= ay && ax >= az) {
        i = 0, j = 1, k = 2;
    } else {
        i = 2, j = 1, k = 0;
    }
}

struct PatchTerms {
    int i, j, k;
    float rho[3], gamma[3];  // indexed by the roles i, j, k (0, 1, 2)
    float A, B, Cq;
};

// Writes the patch as corner 0 + a * u * v + b * u + c * v. For a fixed u this is a straight line,
// and A * u^2 + B * u + Cq is zero where that line and the ray share a plane. For a = (0, 0, 1), b
// = (1, 0, 0), c = (0, 1, 0) and a ray from (0, 0, 0.25) along (1, 1, 0), A = 1, B = 0 and Cq =
// -0.25, so u = 0.5.
PatchTerms Terms(const QRAX_BilinearPatch& patch, const QRAX_Ray& ray)
{
    PatchTerms s{};
    const QRAX_Vector3& D = ray.direction;
    AxisOrder(D, s.i, s.j, s.k);
    const QRAX_Vector3 r = ray.origin - patch.corners[0];
    const QRAX_Vector3 &a = patch.coefA, &b = patch.coefB, &c = patch.coefC;
    const int i = s.i, j = s.j, k = s.k;
    // rho holds D x r in the order i, j, k. When i is 1 or 2 the sign is reversed, but it is
    // reversed in gamma and A too, so the roots stay the same.
    s.rho[0] = r[k] * D[j] - D[k] * r[j];
    s.rho[1] = r[i] * D[k] - D[i] * r[k];
    s.rho[2] = D[i] * r[j] - D[j] * r[i];
    // gamma holds D x c with the last two places exchanged: gamma[1] is the k part and gamma[2]
    // the j part. That is why B pairs b[j] with gamma[2].
    s.gamma[0] = c[k] * D[j] - c[j] * D[k];
    s.gamma[1] = D[i] * c[j] - c[i] * D[j];
    s.gamma[2] = c[i] * D[k] - c[k] * D[i];
    // a vanishes when the corners form a parallelogram; an exact 0 for A then sends rayIntersect
    // to its linear branch.
    const bool noTwist =
        std::fabs(a.x) < kPatchEps && std::fabs(a.y) < kPatchEps && std::fabs(a.z) < kPatchEps;
    s.A = noTwist ? 0.0f
                  : a[i] * (D[k] * b[j] - D[j] * b[k]) + a[j] * (b[k] * D[i] - b[i] * D[k]) +
                        a[k] * (D[j] * b[i] - D[i] * b[j]);
    s.B = a[i] * s.rho[0] + a[j] * s.rho[1] + a[k] * s.rho[2] + b[i] * s.gamma[0] + b[j] * s.gamma[2] +
          b[k] * s.gamma[1];
    s.Cq = c[i] * s.rho[0] + c[j] * s.rho[1] + c[k] * s.rho[2];
    return s;
}

}  // namespace

// Takes its coefficients from the same Terms call as rayIntersect. Their common sign depends on
// the axis order, so compare roots rather than raw values between rays.
QRAX_BilinearPatch::Quadratic QRAX_BilinearPatch::quadraticFor(const QRAX_Ray& ray) const
{
    PatchTerms s = Terms(*this, ray);
    return {s.A, s.B, s.Cq, s.i};
}

bool QRAX_BilinearPatch::rayIntersect(QRAX_RayIntersection& record) const
{
    if (excluded(record)) {
        return false;
    }
    const QRAX_Ray& ray = *record.ray;
    const QRAX_Vector3& D = ray.direction;
    const PatchTerms s = Terms(*this, ray);
    const int i = s.i, j = s.j;
    if (std::fabs(D[i]) < kPatchEps) {
        return false;
    }
    const QRAX_Vector3 r = ray.origin - corners[0];
    const QRAX_Vector3 &a = coefA, &b = coefB, &c = coefC;
    const float A = s.A, B = s.B, Cq = s.Cq;

    float bestU = 0, bestV = 0, bestT = 0;
    bool found = false;
    if (std::fabs(A) >= kPatchEps) {
        const float disc = B * B - 4.0f * A * Cq;
        // Cq and A + B + Cq are the values at u = 0 and u = 1. Equal signs alone do not exclude a
        // hit: A = 1, B = -1, Cq = 0.21 has roots 0.3 and 0.7. The ray is dropped if there is no
        // real root, if the roots lie on both sides of 0, or if the turning point -B / (2A) is
        // outside 0 to 1.
        if ((A + B + Cq) * Cq > 0 && (disc < 0 || A * Cq < 0 || B / A > 0 || B / A < -2)) {
            return false;  // same sign at u = 0 and u = 1 and no root between
        }
        const float sgn = B <= 0 ? -1.0f : 1.0f;
        const float q = -0.5f * (B + sgn * std::sqrt(disc));
        const float candidates[2] = {q / A, Cq / q};
        // Cq / q is only read when q is large enough to divide by.
        const int count = std::fabs(q) >= kPatchEps ? 2 : 1;
        for (int n = 0; n < count; ++n) {
            const float u = candidates[n];
            // Written as a negated range test so that a candidate that is not a number is skipped
            // as well.
            if (!(u >= 0 && u <= 1)) {
                continue;
            }
            // v follows from the i and j components of the ray equation, combined so that t drops
            // out; den is the factor of v in that equation.
            const float den = (D[j] * a[i] - D[i] * a[j]) * u - s.gamma[1];
            if (!(std::fabs(den) >= kPatchEps)) {
                continue;
            }
            const float v = -((D[j] * b[i] - D[i] * b[j]) * u + s.rho[2]) / den;
            if (!(v >= 0 && v <= 1)) {
                continue;
            }
            const float t = (a[i] * u * v + b[i] * u + c[i] * v - r[i]) / D[i];
            if (!(t > 0)) {
                continue;
            }
            // A ray can pass through a twisted patch twice, so both roots are tried and the nearer
            // is kept. Comparing only that one with the record is enough, since the other is no
            // nearer.
            if (!found || t < bestT) {
                bestU = u, bestV = v, bestT = t;
                found = true;
            }
        }
    } else {
        // No twist along this ray: B' u + Cq = 0.
        const float Bp = b[i] * s.gamma[0] + b[j] * s.gamma[2] + b[s.k] * s.gamma[1];
        if (std::fabs(Bp) >= kPatchEps && std::fabs(s.gamma[1]) >= kPatchEps) {
            const float u = -Cq / Bp;
            const float v = ((D[j] * b[i] - D[i] * b[j]) * u + s.rho[2]) / s.gamma[1];
            const float t = (b[i] * u + c[i] * v - r[i]) / D[i];
            if (u >= 0 && u <= 1 && v >= 0 && v <= 1 && t > 0) {
                bestU = u, bestV = v, bestT = t;
                found = true;
            }
        }
    }
    if (!found || !(static_cast<float>(record.t) - bestT > kComp)) {
        return false;
    }
    accept(record, bestT, {bestU, bestV});
    if (ray.hasDifferentials) {
        // coefB and coefC are the edges from corner 0 to corners 1 and 3, the same pair the quad
        // passes, and they match the texture and normal steps taken in fillDerivatives.
        fillDerivatives(record, coefB, coefC);
    }
    return true;
}
