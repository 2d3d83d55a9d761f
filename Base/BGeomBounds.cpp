// GEOM bounds and placement: boxes, face bounds, statistics, centring, floors, scalings, the
// texture range and closest points on segments and polygons.
#include "Base/BGeom.h"
#include "Base/BMath.h"

#include <cmath>

namespace {

// Starting bound of the empty box. Coordinates must lie well within +-1e15: a single point at 2e15
// would leave the minimum at 1e15.
const float kBig = 1e15f;

// The two tests are independent rather than an else-if, because the first value put into an
// inverted range has to set both ends: 5 into (1e15, -1e15) gives (5, 5). A NaN fails both
// comparisons and leaves the range as it was.
void Widen(float v, float* lo, float* hi)
{
    if (*lo > v)
        *lo = v;
    if (v > *hi)
        *hi = v;
}

void WidenBox(const VERTEX& p, BOUNDING_BOX* b)
{
    Widen(p.x, &b->minX, &b->maxX);
    Widen(p.y, &b->minY, &b->maxY);
    Widen(p.z, &b->minZ, &b->maxZ);
}

// The nine outputs: minima, maxima, centres (minimum + maximum) x 0.5.
void WriteNine(const BOUNDING_BOX& b, float* o[9])
{
    const float v[9] = {b.minX,
                        b.minY,
                        b.minZ,
                        b.maxX,
                        b.maxY,
                        b.maxZ,
                        (b.minX + b.maxX) * 0.5f,
                        (b.minY + b.maxY) * 0.5f,
                        (b.minZ + b.maxZ) * 0.5f};
    // Every output is written without a test, so all nine pointers must be valid.
    for (int i = 0; i < 9; ++i)
        *o[i] = v[i];
}

// Covers all stored vertices, including those no polygon uses. Without vertices it returns the
// inverted empty box, so callers check the count first.
BOUNDING_BOX VertexBox(const GEOM* g)
{
    BOUNDING_BOX b;
    GEOM_InitBBox(&b);
    GEOM_IncludeVertsInBBox(g->verts, g->numbVerts, &b);
    return b;
}

float Dist(const VERTEX& a, const VERTEX& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ==== boxes ====================================================================================

void GEOM_InitBBox(BOUNDING_BOX* box)
{
    box->minX = box->minY = box->minZ = kBig;
    box->maxX = box->maxY = box->maxZ = -kBig;
}

// Widens the box it is given without resetting it, so several vertex arrays or meshes can be
// gathered into one box. GEOM_InitBBox has to run before the first call.
void GEOM_IncludeVertsInBBox(const VERTEX* v, int32_t n, BOUNDING_BOX* box)
{
    for (int32_t i = n - 1; i >= 0; --i)
        WidenBox(v[i], box);
}

void GEOM_IncludeGeomInBBox(GEOM* g, BOUNDING_BOX* box)
{
    GEOM_IncludeVertsInBBox(g->verts, g->numbVerts, box);
}

// Corner i + 4 has the same x and y as corner i, at the maximum z.
void GEOM_Build8VertsFromBBox(VERTEX out[8], const BOUNDING_BOX* b)
{
    out[0] = {b->minX, b->minY, b->minZ};
    out[1] = {b->maxX, b->minY, b->minZ};
    out[2] = {b->maxX, b->maxY, b->minZ};
    out[3] = {b->minX, b->maxY, b->minZ};
    out[4] = {b->minX, b->minY, b->maxZ};
    out[5] = {b->maxX, b->minY, b->maxZ};
    out[6] = {b->maxX, b->maxY, b->maxZ};
    out[7] = {b->minX, b->maxY, b->maxZ};
}

// Looks at every step-th polygon, so a larger step is faster but can miss the outermost corners:
// step 4 on 10 polygons reads 0, 4 and 8.
void GEOM_BoundsPrecision(int step, GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                          float* maxZ, float* cX, float* cY, float* cZ, bool includeLines)
{
    if (!g || g->numbVerts <= 0)
        return;
    // A step of 0 would never advance the loop below.
    if (step < 1)
        step = 1;
    BOUNDING_BOX b;
    GEOM_InitBBox(&b);
    bool any = false;
    for (int32_t i = 0; i < g->numbElems; i += step) {
        const ELEMENT* e = g->Elem(i);
        bool kind =
            e->type == kElemFace || e->type == kElemFaceOutline || (includeLines && e->type == kElemLine);
        // The corner count is tested for lines too, so a plain two-corner line is skipped even
        // with includeLines.
        if ((e->flags & kElemDeleted) || e->numCorners <= 2 || !kind)
            continue;
        any = true;
        const int32_t* idx = g->sets + e->firstCorner;
        for (int32_t k = 0; k < e->numCorners; ++k)
            WidenBox(g->verts[idx[k]], &b);
    }
    float* o[9] = {minX, minY, minZ, maxX, maxY, maxZ, cX, cY, cZ};
    // When no polygon qualified, the minima and maxima still go out as 1e15 and -1e15; a caller
    // can recognise this by a minimum above its maximum.
    WriteNine(b, o);
    if (!any)
        *cX = *cY = *cZ = 0.0f;
}

void GEOM_Bounds(GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                 float* cX, float* cY, float* cZ, bool includeLines)
{
    GEOM_BoundsPrecision(1, g, minX, minY, minZ, maxX, maxY, maxZ, cX, cY, cZ, includeLines);
}

// Unlike GEOM_Bounds, this ignores the polygons, so vertices that are unused or belong only to
// deleted polygons count as well.
void GEOM_Stats(GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                float* cX, float* cY, float* cZ)
{
    float* o[9] = {minX, minY, minZ, maxX, maxY, maxZ, cX, cY, cZ};
    if (!g || g->numbVerts <= 0 || !g->verts) {
        for (float* p : o)
            *p = 0.0f;
        return;
    }
    WriteNine(VertexBox(g), o);
}

// ==== placement ================================================================================

void GEOM_Center(GEOM* g)
{
    if (!g || g->numbVerts <= 0)
        return;
    BOUNDING_BOX b = VertexBox(g);
    // Moves the middle of the box, not the mean of the vertices, to the origin: x from 2 to 6 is
    // shifted by -4 and then runs from -2 to 2.
    GEOM_Offset(g, -(b.minX + b.maxX) * 0.5f, -(b.minY + b.maxY) * 0.5f, -(b.minZ + b.maxZ) * 0.5f);
}

void GEOM_SetFloor(GEOM* g, float floor)
{
    if (!g || g->numbVerts <= 0)
        return;
    float m = kBig;
    for (int32_t i = 0; i < g->numbVerts; ++i)
        if (g->verts[i].y < m)
            m = g->verts[i].y;
    // With the lowest y at 3 and a floor of 1 the shift is 2, which puts the lowest vertex exactly
    // on the floor.
    const float shift = m - floor;
    for (int32_t i = 0; i < g->numbVerts; ++i)
        g->verts[i].y -= shift;
}

// Scales about the origin, so a mesh that is off centre also moves. Only positions change; the
// normal arrays are not touched.
void GEOM_Scale(GEOM* g, float factor)
{
    if (!g || factor == 1.0f)
        return;
    for (int32_t i = 0; i < g->numbVerts; ++i) {
        g->verts[i].x *= factor;
        g->verts[i].y *= factor;
        g->verts[i].z *= factor;
    }
}

void GEOM_ScaleToOne(GEOM* g)
{
    if (!g)
        return;
    // Measured from +-100000, not from the empty box's +-1e15.
    BOUNDING_BOX b = {100000.0f, 100000.0f, 100000.0f, -100000.0f, -100000.0f, -100000.0f};
    for (int32_t i = 0; i < g->numbVerts; ++i)
        WidenBox(g->verts[i], &b);
    float ex = b.maxX - b.minX, ey = b.maxY - b.minY, ez = b.maxZ - b.minZ;
    // One factor taken from the largest extent keeps the proportions: extents 2, 4 and 1 give L =
    // 4 and s = 0.1875, so the mesh becomes 0.375 x 0.75 x 0.1875.
    float L = ey;
    if (ex > L)
        L = ex;
    if (ez > L)
        L = ez;
    // When all vertices coincide the extent is zero and the division below is impossible; the mesh
    // then stays where it is, not even centred.
    if (L == 0.0f || g->numbVerts <= 0)
        return;
    const float s = 0.75f / L;
    const float cx = 0.5f * (b.minX + b.maxX), cy = 0.5f * (b.minY + b.maxY), cz = 0.5f * (b.minZ + b.maxZ);
    for (int32_t i = 0; i < g->numbVerts; ++i) {
        VERTEX& v = g->verts[i];
        v = {(v.x - cx) * s, (v.y - cy) * s, (v.z - cz) * s};
    }
}

void GEOM_Offset(GEOM* g, float dx, float dy, float dz)
{
    if (!g)
        return;
    for (int32_t i = 0; i < g->numbVerts; ++i) {
        g->verts[i].x += dx;
        g->verts[i].y += dy;
        g->verts[i].z += dz;
    }
}

namespace {

// The offsets b and c are in unscaled units because they are applied before the factor: y = -b and
// z = c both land on 0, while x is only scaled. Each call transforms the current positions, so a
// second call scales again.
void FigureScale(GEOM* g, double k, double b, double c)
{
    if (!g)
        return;
    for (int32_t i = 0; i < g->numbVerts; ++i) {
        VERTEX& v = g->verts[i];
        v = {static_cast<float>(v.x * k), static_cast<float>((v.y + b) * k),
             static_cast<float>((v.z - c) * k)};
    }
}

}  // namespace

void GEOM_ScaleMale(GEOM* g)
{
    FigureScale(g, 0.01595507, 4.307405, 0.6555152);
}

void GEOM_ScaleFemale(GEOM* g)
{
    FigureScale(g, 0.01631606, 4.791225, 0.5134778);
}

// ==== measures =================================================================================

VERTEX* GEOM_VertsCenter(const VERTEX* v, int32_t n, VERTEX* out)
{
    if (!out)
        return nullptr;
    *out = {0.0f, 0.0f, 0.0f};
    // The centre already holds zeros here, even though null is returned. Since it is cleared
    // before the points are read, `out` must not be one of the input points.
    if (!v || n <= 0)
        return nullptr;
    VERTEX s = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i) {
        s.x += v[i].x;
        s.y += v[i].y;
        s.z += v[i].z;
    }
    // This is the mean of the points, so clusters pull it: x values 0, 0 and 3 give 1, not the box
    // middle 1.5.
    const float inv = 1.0f / static_cast<float>(n);
    *out = {s.x * inv, s.y * inv, s.z * inv};
    return out;
}

// A null mesh yields 0 with a success result; only a null `out` fails. Deleted polygons are
// counted too.
int GEOM_ComputeMaxNumEdges(GEOM* g, int32_t* out)
{
    if (!out)
        return -1;
    int32_t m = 0;
    for (int32_t i = 0; g && i < g->numbElems; ++i)
        if (g->Elem(i)->numCorners > m)
            m = g->Elem(i)->numCorners;
    *out = m;
    return 0;
}

int GEOM_ComputeMinMaxUV(GEOM* g, T_VERTEX* minUV, T_VERTEX* maxUV)
{
    if (!g || !g->tex || !minUV || !maxUV)
        return -1;
    *minUV = {0.0f, 0.0f};
    *maxUV = {1.0f, 1.0f};
    // The range starts as the unit square and can only grow, so u values from 0.2 to 1.5 give 0 to
    // 1.5.
    for (int32_t i = 0; i < g->tex->numbTVerts; ++i) {
        Widen(g->tex->tverts[i].u, &minUV->u, &maxUV->u);
        Widen(g->tex->tverts[i].v, &minUV->v, &maxUV->v);
    }
    return 0;
}

// ==== closest points ===========================================================================

void GEOM_ClosestPointOnLine(const VERTEX* a, const VERTEX* b, const VERTEX* p, VERTEX* out, float* distance)
{
    const VERTEX d = {b->x - a->x, b->y - a->y, b->z - a->z};
    const float L = d.x * d.x + d.y * d.y + d.z * d.z;
    VERTEX r = *a;
    // L is the squared length. When a and b coincide it is zero, and r stays at a instead of being
    // divided by it.
    if (L != 0.0f) {
        // Position of the perpendicular foot along the segment, 0 at a and 1 at b; values outside
        // are clamped to the nearer end. For a = (0,0,0), b = (4,0,0), p = (3,2,0) it is 12 / 16 =
        // 0.75, giving (3,0,0) at distance 2.
        const float t = ((p->x - a->x) * d.x + (p->y - a->y) * d.y + (p->z - a->z) * d.z) / L;
        if (t < 0.0f)
            r = *a;
        else if (t > 1.0f)
            r = *b;
        else
            r = {a->x + d.x * t, a->y + d.y * t, a->z + d.z * t};
    }
    *out = r;
    // Reads p after `out` has been stored, so the two must be different objects when the distance
    // is wanted.
    if (distance)
        *distance = Dist(r, *p);
}

// Replaces `point` with its projection on the polygon's plane when that falls inside, else with
// the nearest point on the outline. The result is 1 either way.
int GEOM_ClosestPointOnPoly(const VERTEX* corners, int32_t n, VERTEX* point)
{
    VECT4D plane = {0.0f, 0.0f, 0.0f, 1.0f};
    if (n > 0)
        GEOM_GetPleq(corners, n, &plane);
    // h is the signed distance to the plane, as the normal has unit length. Projecting first does
    // not change which point of a flat polygon is nearest, so the edge search can start from the
    // projected point.
    const float h = plane.x * point->x + plane.y * point->y + plane.z * point->z + plane.w;
    *point = {point->x - h * plane.x, point->y - h * plane.y, point->z - h * plane.z};
    if (n > 0 && MATH_InsidePoly3D(corners, n, &plane, point))
        return 1;
    // Only edges closer than 1e7 are accepted; if there is none, or no corners at all, `point`
    // becomes the origin.
    float best = 1e7f;
    VERTEX bestPoint = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i) {
        const VERTEX& a = corners[i];
        // The modulo joins the last corner back to the first, so the closing edge is searched as
        // well.
        const VERTEX& b = corners[(i + 1) % n];
        VERTEX q;
        float d;
        GEOM_ClosestPointOnLine(&a, &b, point, &q, &d);
        if (d < best) {
            best = d;
            bestPoint = q;
        }
    }
    *point = bestPoint;
    return 1;
}
