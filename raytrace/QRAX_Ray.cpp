/*
 * Builds rays and hit records, answers questions about a finished hit, and tests rays, points and
 * boxes against axis-aligned boxes. A query begins with Start, which puts the farthest distance
 * into the record's t; an intersection then lowers t, and N, Ng, st and PRef ask the record's
 * primitive for values at the stored hit. calcDifferentials belongs after the hit, since it reads
 * t and the primitive and replaces the tangents. The two ray tests of a box share BoxFaces, and
 * the box methods depend on the empty flag that init refreshes through updateEmpty.
 */
#include "raytrace/QRAX_Ray.h"

#include "raytrace/QRAX_Primitive.h"

#include <cmath>

const double QRAX_RI_INF = 999999999.9999999;

namespace {

constexpr double kBoxTolerance = 1e-9;
constexpr float kOverlapTolerance = 1e-6f;
constexpr float kDerivativeLimit = 1e8f;

float InverseOrLarge(float d)
{
    // A zero component gives the finite 10^6 instead of infinity; NaN fails both comparisons and
    // gives it too.
    return d > 1e-6f || d < -1e-6f ? 1.0f / d : 1000000.0f;
}

float ClampDerivative(float c)
{
    // NaN has to be caught first: both comparisons below are false for it, so it would pass
    // through unclamped.
    if (std::isnan(c)) {
        return kDerivativeLimit;
    }
    return c > kDerivativeLimit ? kDerivativeLimit : c < -kDerivativeLimit ? -kDerivativeLimit : c;
}

QRAX_Vector3 ClampDerivative(const QRAX_Vector3& v)
{
    return {ClampDerivative(v.x), ClampDerivative(v.y), ClampDerivative(v.z)};
}

// The face tests of a ray against a box, shared by rayIntersect (inverse 1 / D, writes the
// nearest face's t) and testRayIntersect (the ray's stored inverse, stops at the first face).
template <bool kNearest>
bool BoxFaces(const QRAX_AABox& box, const QRAX_Ray& ray, double& recordT)
{
    if (box.empty) {
        return false;
    }
    bool hit = false;
    for (unsigned a = 0; a < 3; ++a) {
        const float d = ray.direction[a];
        // A ray almost parallel to this pair of faces is left to the other axes, which also avoids
        // dividing by zero.
        if (d <= kBoxTolerance && d >= -kBoxTolerance) {
            continue;
        }
        const double inv =
            kNearest ? static_cast<double>(1.0f / d) : static_cast<double>(ray.invDirection[a]);
        const float w = box.center[a] - ray.origin[a];
        // Signed distances along this axis from the origin to the two faces. With centre 5, half
        // size 1, origin 0 and direction 2 they are 6 and 4, so t is 3, then 2: the far face can
        // be taken first and the near one lowers recordT afterwards.
        const float faces[2] = {w + box.halfSize[a], w - box.halfSize[a]};
        for (float face : faces) {
            const double t = face * inv;
            // The negated form also drops NaN. Faces behind the origin or no nearer than the
            // current hit are skipped, so recordT can only go down.
            if (!(t > kBoxTolerance && recordT - t > kBoxTolerance)) {
                continue;
            }
            bool inFace = true;
            for (unsigned b = 0; b < 3 && inFace; ++b) {
                if (b == a) {
                    continue;
                }
                double offset = static_cast<double>(box.center[b] - ray.origin[b]) - ray.direction[b] * t;
                // Strictly within the face, so a ray exactly through an edge misses. A box flat
                // along one axis is therefore hit only through that axis's own faces: elsewhere
                // its half size of 0 can never exceed the offset.
                inFace = box.halfSize[b] - std::fabs(offset) > kBoxTolerance;
            }
            if (!inFace) {
                continue;
            }
            if (!kNearest) {
                return true;
            }
            recordT = t;
            hit = true;
        }
    }
    return hit;
}

}  // namespace

// The four screen differentials are not set here. Code that fills them must also set
// hasDifferentials, because calcDifferentials reads them only then.
QRAX_Ray::QRAX_Ray(const QRAX_Vector3& origin, const QRAX_Vector3& direction)
    : origin(origin),
      direction(direction),
      invDirection{InverseOrLarge(direction.x), InverseOrLarge(direction.y), InverseOrLarge(direction.z)},
      hasDifferentials(false)
{}

QRAX_RayIntersection QRAX_RayIntersection::Start(const QRAX_Ray& ray, int objectNumber)
{
    QRAX_RayIntersection record{};
    record.ray = &ray;
    record.skipPrimitive = nullptr;
    // To limit the range of a query, lower t after this call.
    record.t = QRAX_RI_INF;
    record.epsilon = 1e-6;
    record.uv = {0, 0};
    record.duv = {1e-5f, 1e-5f};
    record.stWidth = {1e-5f, 1e-5f};
    record.tangentU = {1, 0, 0};
    record.tangentV = {0, 1, 0};
    record.normalDerivU = {0, 0, 0};
    record.normalDerivV = {0, 0, 0};
    record.primitive = nullptr;
    record.objectNumber = objectNumber;
    record.reserved = 0;
    record.shadowQuery = false;
    return record;
}

QRAX_Vector3 QRAX_RayIntersection::N() const
{
    return primitive->getShadingNormal(*this);
}

QRAX_Vector3 QRAX_RayIntersection::Ng() const
{
    return primitive->getSurfaceNormal(*this);
}

QRAX_Vector2 QRAX_RayIntersection::st() const
{
    return primitive->getst(*this);
}

QRAX_Vector3 QRAX_RayIntersection::PRef() const
{
    return primitive->getPRef(*this);
}

// Needs only the ray and t, so it also works after a box hit, which sets no primitive.
QRAX_Vector3 QRAX_RayIntersection::P() const
{
    return ray->origin + static_cast<float>(t) * ray->direction;
}

void QRAX_RayIntersection::calcDifferentials()
{
    if (!ray->hasDifferentials || primitive == nullptr) {
        return;
    }
    const float tf = static_cast<float>(t);
    const QRAX_Vector3& D = ray->direction;
    const QRAX_Vector3 N = primitive->getShadingNormal(*this);

    // Where the neighbouring pixels' rays meet the hit's tangent plane.
    const float k = 1.0f / Dot(N, D);
    // The neighbour's offset at the same t, which is then slid along D into the tangent plane.
    // With N = (0, 0, 1), D = (1, 0, -1) and qx = (0, 0, 0.1), k is -1 and the result is qx + 0.1
    // * D = (0.1, 0, 0).
    const QRAX_Vector3 qx = ray->dOdx + tf * ray->dDdx;
    const QRAX_Vector3 qy = ray->dOdy + tf * ray->dDdy;
    // A grazing ray makes k huge or infinite; the clamp keeps each component finite, within 10^8.
    const QRAX_Vector3 dPdx = ClampDerivative(qx + (-Dot(N, qx) * k) * D);
    const QRAX_Vector3 dPdy = ClampDerivative(qy + (-Dot(N, qy) * k) * D);
    tangentU = dPdx;
    tangentV = dPdy;
    duv = {1, 1};
    // The cast below relies on this test. Other kinds keep the stWidth they already had.
    if (!primitive->isPoly()) {
        return;
    }

    // Barycentric gradients in the plane of corners 0, 1, 2, then the texture steps.
    const auto* polygon = static_cast<const QRAX_Polygon*>(primitive);
    const QRAX_Vector3 C0 = polygon->getCoord(0), C1 = polygon->getCoord(1), C2 = polygon->getCoord(2);
    const QRAX_Vector3 e0 = C0 - C2, e1 = C1 - C2;
    const QRAX_Vector3 n = Cross(e0, e1);
    const QRAX_Vector3 m = n * (1.0f / Length(n));
    const float k2 = 1.0f / Dot(n, m);
    // Gradients of the weights of corners 0 and 1: Dot(g0, e0) is 1 and Dot(g0, e1) is 0, and the
    // other way round for g1. The three weights sum to 1, so the third changes by minus the sum of
    // the other two.
    const QRAX_Vector3 g0 = Cross(e1, m) * k2, g1 = Cross(m, e0) * k2;
    const float b0x = Dot(g0, dPdx), b1x = Dot(g1, dPdx), b2x = -b0x - b1x;
    const float b0y = Dot(g0, dPdy), b1y = Dot(g1, dPdy), b2y = -b0y - b1y;
    const QRAX_Vector2 T0 = polygon->getTexCoord(0), T1 = polygon->getTexCoord(1),
                       T2 = polygon->getTexCoord(2);
    // The wider of the two screen steps wins: s changing by 0.01 along x and -0.03 along y gives
    // ds = 0.03.
    const float ds = std::fmax(std::fabs(T0.x * b0x + T1.x * b1x + T2.x * b2x),
                               std::fabs(T0.x * b0y + T1.x * b1y + T2.x * b2y));
    const float dt = std::fmax(std::fabs(T0.y * b0x + T1.y * b1x + T2.y * b2x),
                               std::fabs(T0.y * b0y + T1.y * b1y + T2.y * b2y));
    stWidth = {ds, dt};

    // The normal's change along screen y only, into normalDerivU; normalDerivV keeps what the
    // intersection left.
    const QRAX_Vector3 dN =
        polygon->getNormal(0) * b0y + polygon->getNormal(1) * b1y + polygon->getNormal(2) * b2y;
    const float n2 = Dot(N, N);
    normalDerivU = (dN * n2 + N * Dot(N, dN)) * (1.0f / powf(n2, 1.5f));
}

// ---- Boxes ----

void QRAX_AABox::init(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax)
{
    // The range 2 to 6 becomes half size 2 and centre 4. A reversed pair gives a negative half
    // size, which updateEmpty counts as flat.
    halfSize = {(xmax - xmin) * 0.5f, (ymax - ymin) * 0.5f, (zmax - zmin) * 0.5f};
    center = {(xmax + xmin) * 0.5f, (ymax + ymin) * 0.5f, (zmax + zmin) * 0.5f};
    updateEmpty();
}

// Run this again after changing halfSize directly. Extents 4, 4, 0 leave a usable plane; 4, 0, 0
// leave only a line, which is empty. A NaN extent counts as flat.
void QRAX_AABox::updateEmpty()
{
    int flat = 0;
    for (unsigned a = 0; a < 3; ++a) {
        float extent = halfSize[a] + halfSize[a];
        if (!(static_cast<double>(extent) > kBoxTolerance)) {
            ++flat;
        }
    }
    empty = flat >= 2;
}

bool QRAX_AABox::inside(const QRAX_Vector3& p) const
{
    if (empty) {
        return false;
    }
    const QRAX_Vector3 lo = minimum(), hi = maximum();
    for (unsigned a = 0; a < 3; ++a) {
        if (!(static_cast<double>(lo[a]) - p[a] <= kBoxTolerance &&
              static_cast<double>(p[a]) - hi[a] <= kBoxTolerance)) {
            return false;
        }
    }
    return true;
}

bool QRAX_AABox::rayIntersect(QRAX_RayIntersection& record) const
{
    // Only t changes; the record's primitive and uv keep their values.
    return BoxFaces<true>(*this, *record.ray, record.t);
}

bool QRAX_AABox::testRayIntersect(const QRAX_RayIntersection& record) const
{
    double t = record.t;
    return BoxFaces<false>(*this, *record.ray, t);
}

void QRAX_AABox::unify(const QRAX_AABox& other)
{
    // An empty box still holds a centre, the origin if default-constructed, and merging it would
    // stretch the union that far.
    if (empty) {
        *this = other;
        return;
    }
    const QRAX_Vector3 lo = minimum(), hi = maximum(), olo = other.minimum(), ohi = other.maximum();
    init(std::fmin(lo.x, olo.x), std::fmax(hi.x, ohi.x), std::fmin(lo.y, olo.y), std::fmax(hi.y, ohi.y),
         std::fmin(lo.z, olo.z), std::fmax(hi.z, ohi.z));
}

bool QRAX_AABox::boxIntersect(const QRAX_AABox& other) const
{
    if (empty || other.empty) {
        return false;
    }
    const QRAX_Vector3 lo = minimum(), hi = maximum(), olo = other.minimum(), ohi = other.maximum();
    for (unsigned a = 0; a < 3; ++a) {
        // The shared range on this axis. Ranges 0 to 1 and 1 to 2 give low 1 and high 1 and pass;
        // 0 to 1 and 1.5 to 2 leave a gap of 0.5, and one such axis separates the boxes.
        float low = std::fmax(lo[a], olo[a]);
        float high = std::fmin(hi[a], ohi[a]);
        if (!(low - high <= kOverlapTolerance)) {
            return false;
        }
    }
    return true;
}
