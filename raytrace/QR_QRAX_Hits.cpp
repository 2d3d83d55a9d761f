/*
 * Turns a ray hit into the shading globals, and finds the surface point of an object that belongs
 * to a given position. QR_QRAX_setupGlobals fills the globals in a fixed order: position and
 * normals, then derivatives and steps, and last the bumped normal, which is computed from those.
 * QR_QRAX_findPointInPrimitive tries the object's triangles by distance, then a ray against the
 * object's primitives, then a walk along that ray through the whole scene. The triangle distance
 * is solved as a quadratic in (s, t), with one helper for each side of the line s + t = det.
 */
#include "raytrace/QR_QRAX_Hits.h"

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Pipe.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>

namespace {

QR_point3 Point(const QRAX_Vector3& v)
{
    return QR_QRAX_QRAX_Vector3toQR_point3(v);
}

// The single-precision 1e-5, as a double: the lower bound of the differential steps.
constexpr double kSmallestStep = static_cast<double>(1e-5f);

double ClampStep(float value)
{
    // The sign is dropped and the size held between 1e-5 and 1: -0.25 becomes 0.25, 3 becomes 1,
    // and 0 becomes the lower bound, so a step can be divided by.
    return std::min(1.0, std::max(kSmallestStep, static_cast<double>(std::fabs(value))));
}

// v / k with k formed in single precision; a zero k gives zero.
QR_point3 Over(const QRAX_Vector3& v, float k)
{
    return k == 0 ? QR_point3{0, 0, 0} : Point(v * (1 / k));
}

// The coefficients a to f of the squared distance that QR_QRAX_pointTriangleSqrDistance minimises.
struct TriangleQuadratic {
    double a, b, c, d, e, f;
};

// The quadratic's least value over the triangle, and where, when the unconstrained minimum's
// (s, t) scaled by det lie on the near side of the line s + t = det: regions 0, 3, 4 and 5.
double MinimumBelowDiagonal(const TriangleQuadratic& k, double det, double& s, double& t)
{
    const double a = k.a, b = k.b, c = k.c, d = k.d, e = k.e, f = k.f;
    double q;
    if (s < 0) {
        if (t < 0) {  // region 4
            // Below both axes the nearest point is on one of the two edges meeting at V0. A
            // negative d means the distance falls along E0, so the edge t = 0 is searched;
            // otherwise it is the edge s = 0.
            if (d < 0) {
                t = 0;
                if (-d >= a) {
                    s = 1;
                    q = a + 2 * d + f;
                } else {
                    // On the edge t = 0 the quadratic is a s^2 + 2 d s + f, least at s = -d / a,
                    // where it reduces to d s + f. The checks against 0 and a keep s from leaving
                    // the edge.
                    s = -d / a;
                    q = d * s + f;
                }
            } else {
                s = 0;
                if (e >= 0) {
                    t = 0;
                    q = f;
                } else if (-e >= c) {
                    t = 1;
                    q = c + 2 * e + f;
                } else {
                    t = -e / c;
                    q = e * t + f;
                }
            }
        } else {  // region 3
            // Only the edge s = 0 can hold the nearest point. It is the same one-variable minimum
            // with c and e in place of a and d.
            s = 0;
            if (e >= 0) {
                t = 0;
                q = f;
            } else if (-e >= c) {
                t = 1;
                q = c + 2 * e + f;
            } else {
                t = -e / c;
                q = e * t + f;
            }
        }
    } else if (t < 0) {  // region 5
        // Take the triangle (0, 0), (2, 0), (0, 2) and p = (1, -1): a = 4, d = -2, f = 2, so s =
        // 0.5 and q = -2 * 0.5 + 2 = 1, the squared distance to (1, 0).
        t = 0;
        if (d >= 0) {
            s = 0;
            q = f;
        } else if (-d >= a) {
            s = 1;
            q = a + 2 * d + f;
        } else {
            s = -d / a;
            q = d * s + f;
        }
    } else {  // region 0: inside
        // The incoming s and t still carry the factor det; dividing here gives the true
        // parameters. The other regions replace both values and need no division.
        const double inverse = 1 / det;
        s *= inverse;
        t *= inverse;
        q = s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f;
    }
    return q;
}

// Likewise beyond the line s + t = det: regions 1, 2 and 6.
double MinimumAboveDiagonal(const TriangleQuadratic& k, double& s, double& t)
{
    const double a = k.a, b = k.b, c = k.c, d = k.d, e = k.e, f = k.f;
    double q;
    if (s < 0) {  // region 2
        // These are half the slopes in s and t at the corner (0, 1). If tmp1 is larger, sliding
        // down the diagonal edge lowers the distance and that edge is searched; otherwise the edge
        // s = 0 is.
        const double tmp0 = b + d, tmp1 = c + e;
        if (tmp1 > tmp0) {
            // On the diagonal t = 1 - s, and denom is the squared length of E0 - E1, so numer /
            // denom is the minimum's s along that edge. A ratio of 1 or more stops at the corner
            // (1, 0).
            const double numer = tmp1 - tmp0, denom = a - 2 * b + c;
            if (numer >= denom) {
                s = 1;
                t = 0;
                q = a + 2 * d + f;
            } else {
                s = numer / denom;
                t = 1 - s;
                q = s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f;
            }
        } else {
            s = 0;
            // The distance is still falling, or level, in t on arrival at (0, 1), so that corner
            // is the nearest point of the edge.
            if (tmp1 <= 0) {
                t = 1;
                q = c + 2 * e + f;
            } else if (e >= 0) {
                t = 0;
                q = f;
            } else {
                t = -e / c;
                q = e * t + f;
            }
        }
    } else if (t < 0) {  // region 6
        // The mirror image of region 2: s and t change places, so the ratio on the diagonal gives
        // t, and the other candidate edge is t = 0.
        const double tmp0 = b + e, tmp1 = a + d;
        if (tmp1 > tmp0) {
            const double numer = tmp1 - tmp0, denom = a - 2 * b + c;
            if (numer >= denom) {
                t = 1;
                s = 0;
                q = c + 2 * e + f;
            } else {
                t = numer / denom;
                s = 1 - t;
                q = s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f;
            }
        } else {
            t = 0;
            if (tmp1 <= 0) {
                s = 1;
                q = a + 2 * d + f;
            } else if (d >= 0) {
                s = 0;
                q = f;
            } else {
                s = -d / a;
                q = d * s + f;
            }
        }
    } else {  // region 1
        // Only the diagonal can hold the nearest point. With the triangle (0, 0), (2, 0), (0, 2)
        // and p = (2, 2), numer is 4 and denom 8, so s = t = 0.5 and q = 2, the squared distance
        // to (1, 1).
        const double numer = c + e - b - d;
        if (numer <= 0) {
            s = 0;
            t = 1;
            q = c + 2 * e + f;
        } else {
            const double denom = a - 2 * b + c;
            if (numer >= denom) {
                s = 1;
                t = 0;
                q = a + 2 * d + f;
            } else {
                s = numer / denom;
                t = 1 - s;
                q = s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f;
            }
        }
    }
    return q;
}

}  // namespace

QR_Attribute* QR_QRAX_getAttribute(QR_World* world, QRAX_RayIntersection& hit)
{
    // The hit must already carry a primitive, and the world an attribute list, before this is
    // called.
    return world->attributes->array.At(static_cast<unsigned long>(hit.primitive->getAttributeStackIndex()));
}

int QR_QRAX_setupGlobals(QR_World* world, QRAX_RayIntersection& hit)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    QR_Attribute* attribute = QR_QRAX_getAttribute(world, hit);
    const QRAX_Vector3 N = hit.N();
    // Runs before the derivatives of the hit are read further down.
    hit.calcDifferentials();

    pg.attributeIndex = hit.primitive->getAttributeStackIndex();
    g.Cs = attribute->theColor;
    g.Os = {1, 1, 1};
    g.displacement = {0, 0, 0};
    // The previous shading point becomes the eye of this one, so E has to be taken before P is
    // overwritten.
    g.E = g.P;
    g.P = Point(hit.P());
    g.PRef = Point(hit.PRef());
    g.N = Point(N);
    const QRAX_Vector2 st = hit.st();
    g.u = g.s = st.x;
    g.v = g.t = st.y;
    // A pipe supplies its own s and t, while u and v keep the hit's surface coordinates.
    if (hit.primitive->isPipe()) {
        const QRAX_Pipe* pipe = static_cast<const QRAX_Pipe*>(hit.primitive);
        g.s = pipe->getsRef();
        g.t = pipe->gettRef();
    }
    g.I = Point(hit.I());

    if (!pg.rayDifferentialsSet) {
        // Reordering the components of N gives a second direction to cross it with. When x equals
        // z, swapping those two would return N itself, so a rotation is used: (0, 1, 0) becomes
        // (1, 0, 0), and (0, 0, 1) becomes (1, 0, 0) by the swap.
        QRAX_Vector3 dPdu = N.x == N.z ? QRAX_Vector3{N.y, N.z, N.x} : QRAX_Vector3{N.z, N.y, N.x};
        const QRAX_Vector3 side = Cross(N, dPdu);
        // The reordered vector can still be parallel to N, as when all three components are equal.
        // The cross product is then zero and cannot be normalized, so dPdv is left zero.
        const QRAX_Vector3 dPdv = Length(side) > 0 ? Normalize(side) : QRAX_Vector3{0, 0, 0};
        dPdu = dPdu * QR_QRAX_dpMult;
        g.dPdu = g.tangent = Point(dPdu);
        g.dPdv = Point(dPdv * QR_QRAX_dpMult);
        g.du = g.dv = QR_QRAX_duMult;
        const QRAX_Vector3 N0 = hit.primitive->surfaceNormal({0, 0});
        g.dNdu = Point((N - N0) * static_cast<float>(1 / g.du));
        g.dNdv = Point((N0 - N) * static_cast<float>(1 / g.dv));
        g.ds = g.dt = QR_QRAX_duMult;
    } else {
        pg.rayDPdx = Point(hit.dPdu());
        pg.rayDPdy = Point(hit.dPdv());
        pg.rayDDdx = Point(hit.ray->dDdx);
        pg.rayDDdy = Point(hit.ray->dDdy);
        const QRAX_Vector2 fuv = hit.duv, fst = hit.dst();
        // The largest of the four footprints, but at least 1, scales du and dv into range. With
        // fuv = (4, 2) and fst = (1, 1), m is 4, du is 1 and dv is 0.5.
        float m = std::max(std::max(fuv.x, fuv.y), std::max(fst.x, fst.y));
        if (m <= 1) {
            m = 1;
        }
        g.du = ClampStep(fuv.x / m);
        g.dv = ClampStep(fuv.y / m);
        // Multiplying m back in restores the footprint, including what the clamp changed: 4 and 2
        // in that example. The hit's differentials span the footprint, and dividing by it turns
        // them into derivatives per unit of u and v.
        const float mu = m * static_cast<float>(g.du), mv = m * static_cast<float>(g.dv);
        g.dNdu = Over(hit.dNdu(), mu);
        g.dNdv = Over(hit.dNdv(), mv);
        g.dPdu = Over(hit.dPdu(), mu);
        g.dPdv = Over(hit.dPdv(), mv);
        g.ds = ClampStep(fst.x * m);
        g.dt = ClampStep(fst.y * m);
    }
    // calculatenormal moves the point by these steps along dPdu and dPdv.
    g.uStep = g.du;
    g.vStep = g.dv;

    const QRAX_Vector3 Ng = hit.Ng();
    // Ng is turned to the side N points to, so the two never oppose each other.
    g.Ng = Point(Dot(N, Ng) >= 0 ? Ng : -Ng);

    // Without a material there is nothing to bump with.
    if (!g.shadowRay && world->raytracedNodesOn && world->rayQueryMode != 2 &&
        attribute->surface.nodes != nullptr) {
        // The point, the derivatives and the steps above are inputs to this evaluation, so it has
        // to stay after them.
        QR_point3 Nb = calculatenormal(world, attribute->surface.nodes, g.P);
        const float lengthSquared = Nb.x * Nb.x + Nb.y * Nb.y + Nb.z * Nb.z;
        // A result too short to give a dependable direction is ignored and the interpolated normal
        // stays. A usable one is turned to the side of the old normal and brought to unit length.
        if (lengthSquared >= 0.1f) {
            if (Nb.x * g.N.x + Nb.y * g.N.y + Nb.z * g.N.z < 0) {
                Nb = {-Nb.x, -Nb.y, -Nb.z};
            }
            const float length = std::sqrt(lengthSquared);
            g.N = {Nb.x / length, Nb.y / length, Nb.z / length};
        }
    }
    // The shading point has changed, so light results gathered for the previous one are marked
    // stale.
    pg.lightsDirty = 1;
    // The shadow flag holds for one setup only; it must be set again before the next hit that
    // should skip the bump.
    g.shadowRay = 0;
    return 0;
}

double QR_QRAX_pointTriangleSqrDistance(const QRAX_Vector3& p, const QRAX_Triangle& tri, float& sOut,
                                        float& tOut)
{
    // Minimises |B + s E0 + t E1 - p|^2 = a s^2 + 2 b s t + c t^2 + 2 d s + 2 e t + f over the
    // triangle, region by region of the (s, t) plane.
    const QRAX_Vector3 V0 = tri.getCoord(0), V1 = tri.getCoord(1), V2 = tri.getCoord(2);
    // The coordinates are widened before subtracting, so the differences are formed in double
    // precision.
    const double E0[3] = {static_cast<double>(V1.x) - V0.x, static_cast<double>(V1.y) - V0.y,
                          static_cast<double>(V1.z) - V0.z};
    const double E1[3] = {static_cast<double>(V2.x) - V0.x, static_cast<double>(V2.y) - V0.y,
                          static_cast<double>(V2.z) - V0.z};
    const double D[3] = {static_cast<double>(V0.x) - p.x, static_cast<double>(V0.y) - p.y,
                         static_cast<double>(V0.z) - p.z};
    auto dot = [](const double* u, const double* w) { return u[0] * w[0] + u[1] * w[1] + u[2] * w[2]; };
    const double a = dot(E0, E0), b = dot(E0, E1), c = dot(E1, E1), d = dot(E0, D), e = dot(E1, D),
                 f = dot(D, D);
    const double det = std::fabs(a * c - b * b);
    // Setting both partial derivatives to zero and solving gives the unconstrained minimum, still
    // multiplied by det. Comparing s + t with det therefore tests s + t <= 1 without a division.
    double s = b * e - c * d, t = b * d - a * e;
    const TriangleQuadratic k = {a, b, c, d, e, f};
    const double q = s + t <= det ? MinimumBelowDiagonal(k, det, s, t) : MinimumAboveDiagonal(k, s, t);
    sOut = static_cast<float>(s);
    tOut = static_cast<float>(t);
    return std::fabs(q);  // rounding can leave the quadratic a hair below zero
}

QRAX_Vector3 QR_QRAX_findPointInPrimitive(QR_World* world, const QRAX_Vector3& p, const QRAX_Vector3& origin,
                                          const QRAX_Vector3& direction, int object, QRAX_Primitive*& found)
{
    // Stays null unless one of the three searches succeeds; callers can tell by it that the
    // returned point is just p.
    found = nullptr;
    QRAX_Primitive** primitives = world->primitives;
    const int32_t count = world->primitiveCount;
    if (primitives == nullptr || count <= 0) {
        return p;
    }
    // The primitives lie in runs of ascending object number: the first of the object's run.
    int32_t low = 0, high = count;
    // Finds the first primitive whose number is not below object. For the numbers 1, 1, 3, 3, 3, 7
    // and object 3 it stops at index 2, and the scan after it ends at 5. A missing number gives an
    // empty run, which leaves only the walk through the scene.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (primitives[middle]->getObjectNumber() < object) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    int32_t end = low;
    while (end < count && primitives[end]->getObjectNumber() == object) {
        ++end;
    }

    double best = 1e20;
    const QRAX_Triangle* nearest = nullptr;
    QRAX_Vector2 nearestST{0, 0};
    for (int32_t i = low; i < end; ++i) {
        if (!primitives[i]->isTriangle()) {
            continue;
        }
        const QRAX_Triangle* triangle = static_cast<const QRAX_Triangle*>(primitives[i]);
        float s, t;
        const double distance = QR_QRAX_pointTriangleSqrDistance(p, *triangle, s, t);
        // These are squared distances. The comparison is strict, so of two equally near triangles
        // the earlier one wins.
        if (distance < best) {
            best = distance;
            nearest = triangle;
            nearestST = {s, t};
        }
    }
    if (nearest != nullptr) {
        found = const_cast<QRAX_Triangle*>(nearest);
        // The s and t of the nearest point serve directly as the triangle's surface coordinates.
        // One triangle in the run is enough to end here, however far away it is.
        return nearest->surfacePoint(nearestST);
    }

    const QRAX_Ray ray(origin, direction);
    QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray, -1);
    bool any = false;
    for (int32_t i = low; i < end; ++i) {
        // A primitive records its object as excluded after a hit: the run shares one number.
        hit.objectNumber = -1;
        // The call stands before the || so that every primitive is tested even after a hit; the
        // other way round, the first hit would end the search.
        any = primitives[i]->rayIntersect(hit) || any;
    }
    if (any) {
        found = hit.primitive;
        return hit.P();
    }

    const QRAX_Accelerator* accelerator = world->accelerator;
    if (accelerator == nullptr) {
        return p;
    }
    double bestDistance = 1e20;
    QRAX_Vector3 bestPoint = p, from = origin;
    const QRAX_Primitive* previous = nullptr;
    // The walk moves from hit to hit along the direction, and the limit of 128 guarantees that it
    // ends.
    for (int step = 0; step < 128; ++step) {
        const QRAX_Ray segment(from, direction);
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(segment, -1);
        // Each segment starts on the surface just hit, so that primitive is skipped to keep the
        // walk from finding it again.
        record.skipPrimitive = previous;
        if (!accelerator->rayIntersect(record)) {
            break;
        }
        const QRAX_Vector3 at = record.P();
        const double dx = static_cast<double>(at.x) - p.x, dy = static_cast<double>(at.y) - p.y,
                     dz = static_cast<double>(at.z) - p.z;
        // Measured from p, not from the start of the segment, and a true distance here, unlike the
        // squared one of the triangle search.
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestPoint = at;
            found = record.primitive;
        }
        previous = record.primitive;
        from = at;
    }
    // Any object in the scene may have been hit, so a point counts only within 0.001 of p.
    // Otherwise the primitive noted during the walk is dropped again and p is returned unchanged.
    if (bestDistance < 0.001) {
        return bestPoint;
    }
    found = nullptr;
    return p;
}
