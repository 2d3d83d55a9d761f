/*
 * Answers small geometric questions about points, rectangles, boxes, triangles and planes, maps
 * ranges, reports internal errors and serves a fixed table of random floats. The table is the one
 * piece of state: it is filled once and then only read, so threads can share it. The rectangle and
 * box point tests share one inclusive range check, and the box and triangle-in-box tests build on
 * the point-in-box test. The 2D triangle test has its own tolerance instead.
 */
#include "raytrace/QR_Utils.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_SFMT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The generator's first draws after seeding with 1, made on first use (by whichever thread comes
// first) and kept for the process: renders on other threads may be reading it at any time.
struct RandomValues {
    float values[QR_RANDOM_TABLE_SIZE];

    RandomValues()
    {
        // A generator local to the constructor leaves every world's own random sequence untouched.
        QR_SFMT generator;
        QR_platform_srandom(generator, 1);
        for (float& v : values) {
            v = QR_platform_random(generator);
        }
    }
};

const float* RandomTable()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait until the table is full.
    static const RandomValues table;
    return table.values;
}

bool Between(float v, float low, float high)
{
    // A NaN in any argument makes this false, so such a point counts as outside.
    return low <= v && v <= high;
}

}  // namespace

float QR_random(int n)
{
    const float* table = RandomTable();
    int i = n % QR_RANDOM_TABLE_SIZE;
    // The remainder takes the sign of n: -49153 leaves -1, which becomes 49151.
    if (i < 0) {
        i += QR_RANDOM_TABLE_SIZE;
    }
    return table[i];
}

float QR_areaRect(const QR_Rect* r)
{
    return (r->xmax - r->xmin) * (r->ymax - r->ymin);
}

int QR_pointInRect(const QR_point2* p, const QR_Rect* r)
{
    return Between(p->x, r->xmin, r->xmax) && Between(p->y, r->ymin, r->ymax) ? 1 : 0;
}

int QR_pointInBox(QR_point3 p, QR_point3 boxMin, QR_point3 boxMax)
{
    return Between(p.x, boxMin.x, boxMax.x) && Between(p.y, boxMin.y, boxMax.y) &&
                   Between(p.z, boxMin.z, boxMax.z)
               ? 1
               : 0;
}

int QR_pointOnLine(int px, int py, int qx, int qy, int tx, int ty)
{
    // 64-bit products: pixel coordinates may be large.
    const long long cross =
        static_cast<long long>(qx - px) * (ty - py) - static_cast<long long>(qy - py) * (tx - px);
    // Cross divided by reach is how far t lies off the line along the shorter axis, so t must be
    // less than one pixel off. For p (0, 0) and q (4, 2), t (1, 1) gives 2 against 4 and passes,
    // while (1, 2) gives 6 and fails. When p equals q both are 0 and the answer is 0.
    const long long reach = std::max(std::llabs(qx - px), std::llabs(qy - py));
    if (std::llabs(cross) >= reach) {
        return 0;
    }
    // The cross product measures against the endless line; this rejects points beyond p or beyond
    // q on either axis.
    if ((qx < px && px < tx) || (qy < py && py < ty) || (tx < px && px < qx) || (ty < py && py < qy) ||
        (px < qx && qx < tx) || (py < qy && qy < ty) || (tx < qx && qx < px) || (ty < qy && qy < py)) {
        return 0;
    }
    return 1;
}

int QR_pointInTriangle(const QR_point3 triangle[3], const QR_point2* point, QR_param2* out)
{
    // In double: a sample on the edge two micropolygons share must land in at least one of them.
    // In float the rounding of u + v on that edge exceeds the tolerance below often enough to
    // open pinholes along a grid line that falls on a row of samples.
    constexpr double kEpsilon = 1e-6;
    const double x0 = triangle[0].x, y0 = triangle[0].y;
    const double e1x = triangle[1].x - x0, e1y = triangle[1].y - y0;
    const double e2x = triangle[2].x - x0, e2y = triangle[2].y - y0;
    const double dx = point->x - x0, dy = point->y - y0;
    double u, v;
    // Solves point = V0 + u * e1 + v * e2. With e1x near zero the x equation alone gives v, and
    // dividing by e1x below would fail.
    if (std::fabs(e1x) < kEpsilon) {
        if (!(std::fabs(e2x) > kEpsilon && std::fabs(e1y) > kEpsilon)) {
            *out = {1, 0};
            return 0;
        }
        v = dx / e2x;
        u = (dy - e2y * v) / e1y;
    } else {
        const double den = e2y * e1x - e1y * e2x;
        // den is twice the signed area in x and y, so slivers and edge-on triangles count as a
        // miss.
        if (std::fabs(den) <= kEpsilon) {
            *out = {1, 0};
            return 0;
        }
        // For (0, 0), (2, 0), (0, 2) and the point (0.5, 1), den is 4, v is 0.5 and u is 0.25, so
        // out becomes (0.75, 0.5).
        v = (dy * e1x - e1y * dx) / den;
        u = (dx - e2x * v) / e1x;
    }
    // out is written on a miss too, here as if u were 1, so callers must go by the return value.
    if (v < 0 || v >= 1.000001) {
        *out = {static_cast<float>(v + 1), static_cast<float>(v)};
        return 0;
    }
    *out = {static_cast<float>(u + v), static_cast<float>(v)};
    return u >= 0 && u + v < 1.000001 ? 1 : 0;
}

int QR_boxInBox(QR_point3 min1, QR_point3 max1, QR_point3 min2, QR_point3 max2)
{
    const QR_point3 boxes[2][2] = {{min1, max1}, {min2, max2}};
    // Both directions are needed: a box that encloses the other has no corner inside it.
    for (int b = 0; b < 2; ++b) {
        const QR_point3 &lo = boxes[b][0], &hi = boxes[b][1];
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of corner choose the high limit per axis, so corner 5 is (hi.x, lo.y,
            // hi.z).
            const QR_point3 p = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                 corner & 4 ? hi.z : lo.z};
            if (QR_pointInBox(p, boxes[1 - b][0], boxes[1 - b][1])) {
                return 1;
            }
        }
    }
    return 0;
}

int QR_triangleInBox(const QR_point3 triangle[3], QR_point3 boxMin, QR_point3 boxMax)
{
    for (int i = 0; i < 3; ++i) {
        if (QR_pointInBox(triangle[i], boxMin, boxMax)) {
            return 1;
        }
    }
    return 0;
}

int QR_rayPlaneIntersect(QR_point3* origin, QR_point3 direction, QR_point3 normal, float offset)
{
    const float denom = direction.x * normal.x + direction.y * normal.y + direction.z * normal.z;
    if (denom == 0) {
        return 0;
    }
    // The direction need not be of unit length. From (0, 0, 5) along (0, 0, -1) with normal (0, 0,
    // 1) and offset -2, t is 3 and the origin moves to z = 2.
    const float t = -(normal.x * origin->x + normal.y * origin->y + normal.z * origin->z + offset) / denom;
    origin->x += t * direction.x;
    origin->y += t * direction.y;
    origin->z += t * direction.z;
    return 1;
}

int QR_raySphereIntersect(QR_point3* origin, QR_point3 direction, QR_point3 normal, float offset)
{
    return QR_rayPlaneIntersect(origin, direction, normal, offset);
}

float QR_pointPlaneDistance(QR_point3 p, QR_point3 planePoint, QR_point3 normal)
{
    // Signed, positive on the side the normal points to; it is a true distance for a unit normal.
    return (p.x - planePoint.x) * normal.x + (p.y - planePoint.y) * normal.y +
           (p.z - planePoint.z) * normal.z;
}

int QR_sectRect(const QR_Rect* a, const QR_Rect* b, QR_Rect* out)
{
    if (b->xmin > a->xmax || b->xmax < a->xmin || b->ymin > a->ymax || b->ymax < a->ymin) {
        return 0;
    }
    // out stays untouched when the rectangles are apart; a shared edge yields a rectangle of zero
    // width or height.
    if (out != nullptr) {
        *out = {std::max(a->xmin, b->xmin), std::max(a->ymin, b->ymin), std::min(a->xmax, b->xmax),
                std::min(a->ymax, b->ymax)};
    }
    return 1;
}

float length2(QR_point3 p)
{
    return std::sqrt(p.x * p.x + p.y * p.y);
}

float fitToRange(float inMin, float inMax, float outMin, float outMax, float value)
{
    const float span = inMax - inMin;
    const float divisor = span > 0.0001f ? span : 0.0001f;
    // The value is not clamped: 15 mapped from 0..10 to 0..1 gives 1.5.
    return outMin + (value - inMin) * (outMax - outMin) / divisor;
}

void QR_handleError(QR_World* world, int code)
{
    switch (code) {
        case 1:
            QR_RiErrorPrint(world, kRiBadFile, kRiError, "A file IO error has occurred.");
            break;
        case 2:
            QR_RiErrorPrint(world, kRiFault, kRiError, "Out of memory!");
            break;
        case 3:
            QR_RiErrorPrint(world, kRiBadToken, kRiError, "Bad parameter encountered.");
            break;
        default:
            break;
    }
}
