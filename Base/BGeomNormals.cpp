// GEOM normals: Newell polygon normals, centroids and planes, smoothed vertex normals, texture
// bump spaces per polygon and per vertex, and the two back-facing tests.
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Stands in wherever no direction can be derived: line and point elements, a one-corner line, and
// vertices that no face or line reached.
const VERTEX kDefaultNormal = {0.0f, 0.0f, 1.0f};

// Every type other than lines and points counts as a face, face outlines included.
bool IsFace(int8_t type)
{
    return type != kElemLine && type != kElemPoints;
}

// Newell: N += (prev - cur) x-wise products over the closed corner sequence; |N| = 2 x area.
template <class Corner>
VERTEX NewellOf(int32_t n, Corner corner)
{
    // Traced for the square (0,0) (1,0) (1,1) (0,1) at z = 0: only the edge (1,1) to (0,1) adds to
    // z, 1 * 2 = 2, which is twice the area. Counter-clockwise order seen from +z therefore gives
    // +z; reversing the corners flips the sign.
    VERTEX sum = {0.0f, 0.0f, 0.0f};
    if (n <= 0)
        return sum;
    // Starting from the last corner brings in the closing edge without a wrap-around test in the
    // loop. The n <= 0 exit above keeps corner(-1) from being read.
    VERTEX prev = corner(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        VERTEX cur = corner(i);
        sum.x += (prev.y - cur.y) * (prev.z + cur.z);
        sum.y += (prev.z - cur.z) * (prev.x + cur.x);
        sum.z += (prev.x - cur.x) * (prev.y + cur.y);
        prev = cur;
    }
    return sum;
}

// Scales by 1/|v|; a zero vector stays zero.
VERTEX BGeomNormalsUnit(VERTEX v)
{
    float s = MATH_FastSqrtInv(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * s, v.y * s, v.z * s};
}

void UnitInPlace(float* v)
{
    float s = MATH_FastSqrtInv(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

// Corners reach their positions through two steps, sets and then verts; firstCorner is an offset
// into sets, not a vertex number.
VERTEX ElemNewellUnit(GEOM* g, const ELEMENT* e)
{
    const int32_t* idx = g->sets + e->firstCorner;
    const VERTEX* v = g->verts;
    return BGeomNormalsUnit(NewellOf(e->numCorners, [&](int32_t i) { return v[idx[i]]; }));
}

VERTEX BGeomNormalsSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Lines set their vertices' normals from the segment directions: seg(k) for corners 0 .. m-2,
// the last corner copies the one before, interior corners sum the two segments that meet there.
template <class SegmentNormal>
void LineNormals(GEOM* g, const ELEMENT* e, VERTEX* out, int32_t* counter, SegmentNormal seg)
{
    // Results are assigned, not added: a line replaces what earlier elements gathered at its
    // vertices, while a face handled later adds to them. The outcome depends on element order.
    const int32_t m = e->numCorners;
    const int32_t* idx = g->sets + e->firstCorner;
    if (m <= 0)
        return;
    if (m == 1) {
        out[idx[0]] = kDefaultNormal;
        // A zero count makes the caller's final pass write the default normal, unless a later
        // element reaches this vertex.
        counter[idx[0]] = 0;
        return;
    }
    for (int32_t k = 0; k + 1 < m; ++k) {
        out[idx[k]] = seg(k);
        // One is enough for the final pass to treat the vertex as reached; the count is never used
        // as a divisor, since the sums are scaled to unit length.
        counter[idx[k]] = 1;
    }
    // Must run before the loop below, which turns entry m-2 into a sum. With m = 3, corner 2 gets
    // seg(1) alone, and only then does corner 1 become seg(0) + seg(1).
    out[idx[m - 1]] = out[idx[m - 2]];
    counter[idx[m - 1]] = 1;
    // Segments are recomputed rather than kept: nothing is allocated per polygon.
    for (int32_t k = 1; k + 1 < m; ++k) {
        const VERTEX a = seg(k - 1);
        const VERTEX b = seg(k);
        out[idx[k]] = {a.x + b.x, a.y + b.y, a.z + b.z};
    }
}

}  // namespace

// ==== polygon vectors ==========================================================================

void GEOM_GetCoords(GEOM* g, int32_t elem, VERTEX* out, int32_t* numCorners)
{
    // The caller provides room in out for all corners of the element. On a null argument
    // *numCorners keeps its old value, so it should be set beforehand if it is read afterwards.
    if (!g || !out || !numCorners)
        return;
    const ELEMENT* e = g->Elem(elem);
    const int32_t* idx = g->sets + e->firstCorner;
    for (int32_t i = 0; i < e->numCorners; ++i)
        out[i] = g->verts[idx[i]];
    *numCorners = e->numCorners;
}

void GEOM_GetNormal(const VERTEX* corners, int32_t n, VECT4D* out, bool normalise)
{
    // On this exit out is left untouched. Without normalise the result keeps the Newell length, so
    // it also carries twice the polygon's area.
    if (!corners || n == 0 || !out)
        return;
    VERTEX s = NewellOf(n, [&](int32_t i) { return corners[i]; });
    if (normalise)
        s = BGeomNormalsUnit(s);
    // w is not written here; GEOM_GetPleq is the variant that fills it.
    out->x = s.x;
    out->y = s.y;
    out->z = s.z;
}

void GEOM_GetPleq(const VERTEX* corners, int32_t n, VECT4D* out)
{
    if (!corners || n <= 0 || !out)
        return;
    VERTEX s = BGeomNormalsUnit(NewellOf(n, [&](int32_t i) { return corners[i]; }));
    // The plane satisfies x*X + y*Y + z*Z + w = 0. Averaging the distance over the corners, rather
    // than taking it from one, lets a slightly bent polygon get a plane through its corner
    // average. A counter-clockwise unit square at z = 2 has normal (0,0,1) and sum 8, so w = -8 /
    // 4 = -2.
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        sum += s.x * corners[i].x + s.y * corners[i].y + s.z * corners[i].z;
    out->x = s.x;
    out->y = s.y;
    out->z = s.z;
    out->w = -sum / static_cast<float>(n);
}

int GEOM_CalcPolyNormals(GEOM* g, VERTEX* out)
{
    // out needs one entry per element. A face with fewer than three corners is passed over and its
    // entry keeps the value the caller had there.
    if (!g || !out)
        return -1;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (!IsFace(e->type))
            out[i] = kDefaultNormal;
        else if (e->numCorners >= 3)
            out[i] = ElemNewellUnit(g, e);
    }
    return 0;
}

void GEOM_CalcPolyCentroids(GEOM* g, VERTEX* out)
{
    if (!g || !out)
        return;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        // This is the mean of the corners, not the area centroid: a vertex listed twice weighs
        // twice. An element without corners yields the origin.
        VERTEX c = {0.0f, 0.0f, 0.0f};
        const int32_t* idx = g->sets + e->firstCorner;
        for (int32_t k = 0; k < e->numCorners; ++k) {
            c.x += g->verts[idx[k]].x;
            c.y += g->verts[idx[k]].y;
            c.z += g->verts[idx[k]].z;
        }
        if (e->numCorners > 0) {
            float inv = 1.0f / static_cast<float>(e->numCorners);
            c = {c.x * inv, c.y * inv, c.z * inv};
        }
        out[i] = c;
    }
}

// ==== vertex normals ===========================================================================

namespace {

// Sums the polygon normals at each vertex, then scales to unit length. A given out is resized and
// taken over: the caller must go on with the returned pointer, and nullptr means the old block has
// been released as well.
VERTEX* VertexNormals(GEOM* g, const VERTEX* polyNormals, VERTEX* out)
{
    const int32_t nv = g->numbVerts;
    VERTEX* normals = static_cast<VERTEX*>(out ? MEM_TotalSize(out, nv) : MEM_Calloc(nv, sizeof(VERTEX), 0));
    if (!normals || MEM_NumbBlocks(normals) != nv) {
        if (normals)
            MEM_Free(normals);
        else if (out)
            MEM_Free(out);
        return nullptr;
    }
    std::vector<int32_t> counter;
    if (!nv)
        return normals;
    counter.assign(nv, 0);
    // A reused block still holds old normals, and the loop below adds to what it finds.
    std::memset(normals, 0, sizeof(VERTEX) * nv);
    const int32_t* sets = g->sets;
    const VERTEX* verts = g->verts;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        const VERTEX& pn = polyNormals[i];
        if (e->type == kElemPoints)
            continue;
        const int32_t* idx = sets + e->firstCorner;
        if (e->type == kElemLine) {
            LineNormals(g, e, normals, counter.data(), [&](int32_t k) {
                // A line's normal is its polygon normal crossed with the unit direction from the
                // next corner back to this one, hence perpendicular to the segment. From (0,0,0)
                // to (1,0,0) with polygon normal (0,0,1), d is (-1,0,0) and the result (0,-1,0).
                // Unit directions let both segments at an interior corner weigh the same whatever
                // their length.
                VERTEX d = BGeomNormalsUnit(BGeomNormalsSub(verts[idx[k]], verts[idx[k + 1]]));
                return VERTEX{pn.y * d.z - pn.z * d.y, pn.z * d.x - pn.x * d.z, pn.x * d.y - pn.y * d.x};
            });
            continue;
        }
        if (e->numCorners < 3)
            continue;
        // The polygon normal is added as given, so with unit normals a small face pulls as
        // strongly as a large one.
        for (int32_t k = 0; k < e->numCorners; ++k) {
            VERTEX& n = normals[idx[k]];
            n.x += pn.x;
            n.y += pn.y;
            n.z += pn.z;
            ++counter[idx[k]];
        }
    }
    for (int32_t v = 0; v < nv; ++v)
        normals[v] = counter[v] > 0 ? BGeomNormalsUnit(normals[v]) : kDefaultNormal;
    return normals;
}

}  // namespace

VERTEX* GEOM_MakeVertexNormals(GEOM* g, const VERTEX* polyNormals, VERTEX* out)
{
    if (!g)
        return nullptr;
    if (!g->normals)
        PB_CallAssert_("Base/BGeom", 5068);
    return VertexNormals(g, polyNormals, out);
}

VERTEX* GEOM_MakeVertexNormalsWithEdgelist(GEOM* g, const VERTEX* polyNormals, VERTEX* out, EDGELIST* edges)
{
    if (!edges) {
        PB_CallAssert_("Base/BGeom", 5568);
        return GEOM_MakeVertexNormals(g, polyNormals, out);
    }
    // Unlike GEOM_MakeVertexNormals, which returns nullptr without a mesh, this hands the caller's
    // block back unchanged.
    if (!g)
        return out;
    return VertexNormals(g, polyNormals, out);
}

// ==== bump spaces ==============================================================================

BUMP_SPACE* GEOM_MakePolyBumpSpaces(GEOM* g)
{
    if (!g || !g->tex)
        return nullptr;
    // One entry per element, owned by the caller. Entries are left as allocated for elements
    // without a texture element or with fewer than three corners on either side.
    BUMP_SPACE* out = static_cast<BUMP_SPACE*>(MEM_Calloc(g->numbElems, sizeof(BUMP_SPACE), 0));
    if (!out)
        return nullptr;
    const GEOM_TEX* t = g->tex;
    for (int32_t i = 0; i < g->numbElems && i < t->numbTElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        const T_ELEMENT& te = t->telems[i];
        if (e->numCorners <= 2 || te.numCorners <= 2)
            continue;
        // Only the first three corners of a polygon define its bump space, so both corner lists
        // must run in the same order.
        VERTEX p[3];
        T_VERTEX uv[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = g->verts[g->sets[e->firstCorner + k]];
            uv[k] = t->tverts[t->tsets[te.firstCorner + k]];
        }
        // The uAxis is found by walking from the triangle's centre at constant v until an edge is
        // met on the side of larger u; the vAxis does the same with u and v exchanged. For uv
        // (0,0) (1,0) (0,1) the centre is (1/3,1/3), and v = 1/3 meets edge 1-2 at s = 1/3, where
        // u = 2/3, so uAxis points there.
        const VERTEX m = {(p[0].x + p[1].x + p[2].x) / 3.0f, (p[0].y + p[1].y + p[2].y) / 3.0f,
                          (p[0].z + p[1].z + p[2].z) / 3.0f};
        const float um = (uv[0].u + uv[1].u + uv[2].u) / 3.0f;
        const float vm = (uv[0].v + uv[1].v + uv[2].v) / 3.0f;
        // Unit direction from the centre m to the point at fraction t of edge a-b. This t hides
        // the outer texture pointer of the same name.
        auto along = [&](int a, int b, float t) {
            VERTEX q = {p[a].x + (p[b].x - p[a].x) * t - m.x, p[a].y + (p[b].y - p[a].y) * t - m.y,
                        p[a].z + (p[b].z - p[a].z) * t - m.z};
            return BGeomNormalsUnit(q);
        };
        static const int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& edge : kEdges) {
            const int a = edge[0], b = edge[1];
            const T_VERTEX &ta = uv[a], &tb = uv[b];
            // The strict comparisons also guarantee ta.v != tb.v, so the division below has a
            // nonzero divisor. An edge of constant v is never taken.
            if ((ta.v < vm && vm < tb.v) || (ta.v > vm && vm > tb.v)) {
                float s = (vm - ta.v) / (tb.v - ta.v);
                if (ta.u + (tb.u - ta.u) * s > um) {
                    VERTEX d = along(a, b, s);
                    out[i].uAxis[0] = d.x;
                    out[i].uAxis[1] = d.y;
                    out[i].uAxis[2] = d.z;
                }
            }
            if ((ta.u < um && um < tb.u) || (ta.u > um && um > tb.u)) {
                float s = (um - ta.u) / (tb.u - ta.u);
                if (ta.v + (tb.v - ta.v) * s > vm) {
                    VERTEX d = along(a, b, s);
                    out[i].vAxis[0] = d.x;
                    out[i].vAxis[1] = d.y;
                    out[i].vAxis[2] = d.z;
                }
            }
        }
    }
    return out;
}

bool GEOM_MakeVertexNormalsAndBumpSpaces(GEOM* g, const VERTEX* polyNormals, VERTEX** outNormals,
                                         const BUMP_SPACE* polyBumps, BUMP_SPACE* vertBumps)
{
    if (!outNormals)
        return false;
    *outNormals = nullptr;
    if (!g)
        return false;
    // Without a place for vertex bump spaces, polyBumps is ignored and only normals are made.
    if (!vertBumps) {
        *outNormals = GEOM_MakeVertexNormals(g, polyNormals, nullptr);
        return *outNormals != nullptr;
    }
    const int32_t nv = g->numbVerts;
    VERTEX* normals = static_cast<VERTEX*>(MEM_Calloc(nv, sizeof(VERTEX), 0));
    if (!normals)
        return false;
    if (!g->sets) {
        MEM_Free(normals);
        return false;
    }
    std::vector<int32_t> counter(nv, 0);
    // vertBumps is the caller's array with one entry per vertex; it is cleared because the faces
    // add into it.
    std::memset(vertBumps, 0, sizeof(BUMP_SPACE) * nv);
    const VERTEX* verts = g->verts;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (e->type == kElemPoints)
            continue;
        const int32_t* idx = g->sets + e->firstCorner;
        if (e->type == kElemLine) {
            LineNormals(g, e, normals, counter.data(),
                        [&](int32_t k) { return BGeomNormalsSub(verts[idx[k + 1]], verts[idx[k]]); });
            continue;
        }
        if (e->numCorners < 3)
            continue;
        const VERTEX& pn = polyNormals[i];
        for (int32_t k = 0; k < e->numCorners; ++k) {
            int32_t v = idx[k];
            normals[v].x += pn.x;
            normals[v].y += pn.y;
            normals[v].z += pn.z;
            for (int a = 0; a < 3; ++a) {
                vertBumps[v].uAxis[a] += polyBumps[i].uAxis[a];
                vertBumps[v].vAxis[a] += polyBumps[i].vAxis[a];
            }
            ++counter[v];
        }
    }
    for (int32_t v = 0; v < nv; ++v) {
        if (counter[v] > 0) {
            // The three vectors are scaled separately and not made perpendicular to one another.
            normals[v] = BGeomNormalsUnit(normals[v]);
            UnitInPlace(vertBumps[v].uAxis);
            UnitInPlace(vertBumps[v].vAxis);
        } else {
            normals[v] = kDefaultNormal;
            vertBumps[v] = BUMP_SPACE{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        }
    }
    *outNormals = normals;
    return true;
}

// ==== facing ===================================================================================

bool GEOM_IsElemBackFace(GEOM* g, int32_t elem)
{
    if (!g)
        return false;
    const ELEMENT* e = g->Elem(elem);
    if (e->numCorners <= 2)
        return false;
    const int32_t* idx = g->sets + e->firstCorner;
    // Only the z part of the Newell sum is needed, which amounts to a view straight along z. The
    // counter-clockwise unit square gives s = 2 and counts as back-facing; reversed, it gives -2
    // and does not. Zero area is not back-facing, NaN is.
    VERTEX prev = g->verts[idx[e->numCorners - 1]];
    float s = 0.0f;
    for (int32_t i = 0; i < e->numCorners; ++i) {
        const VERTEX& cur = g->verts[idx[i]];
        s += (prev.x - cur.x) * (prev.y + cur.y);
        prev = cur;
    }
    return s > 0.0f || std::isnan(s);
}

int GEOM_SetBackfacing(GEOM* g, VERTEX* out)
{
    if (!g || !out)
        return -1;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        // Point elements with three or more corners do go through the test. Skipped elements lose
        // the flag, and their entry in out is not written.
        if (e->type == kElemLine || e->numCorners < 3) {
            e->flags &= ~kElemBackFacing;
            continue;
        }
        VERTEX n = ElemNewellUnit(g, e);
        out[i] = n;
        // Any corner would do for a flat polygon, since the dot product with its normal is the
        // same at each.
        const VERTEX& p0 = g->verts[g->sets[e->firstCorner]];
        const float dz = static_cast<float>(static_cast<double>(p0.z) - 1.1);
        // Sign of the normal against the vector from (0, 0, 1.1) to the first corner: zero or more
        // means the face is turned away from that point. The counter-clockwise unit square at z =
        // 0 gives -1.1 and is not flagged, the opposite of GEOM_IsElemBackFace, so the two tests
        // are not interchangeable. A zero normal gives 0 and is flagged.
        const float dot = n.x * p0.x + n.y * p0.y + n.z * dz;
        if (dot >= 0.0f)
            e->flags |= kElemBackFacing;
        else
            e->flags &= ~kElemBackFacing;
    }
    return 0;
}
