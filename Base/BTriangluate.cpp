#include "Base/BTriangluate.h"

#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Room for `extra` more entries of a block, its used count unchanged.
template <class T>
void Reserve(T*& block, int32_t count, int64_t extra)
{
    if (block && extra > 0 && count + extra <= INT32_MAX)
        block = static_cast<T*>(MEM_TotalSizeGrowExtra(block, static_cast<int>(count + extra)));
}

void SetGrowth(void* block, int n)
{
    if (block)
        MEM_SetDesiredExtra(block, n);
}

bool IsSplittable(const ELEMENT* e, long maxSides)
{
    return !(e->flags & kElemDeleted) && e->type != kElemLine && e->numCorners > maxSides;
}

// Unit Newell normal of the corner positions (zero stays zero).
VERTEX NewellNormal(const VERTEX* p, int32_t n)
{
    VERTEX nrm = {0.0f, 0.0f, 0.0f};
    const VERTEX* prev = &p[n - 1];
    for (int32_t i = 0; i < n; ++i) {
        const VERTEX& c = p[i];
        nrm.x += (prev->z + c.z) * (prev->y - c.y);
        nrm.y += (prev->x + c.x) * (prev->z - c.z);
        nrm.z += (prev->y + c.y) * (prev->x - c.x);
        prev = &c;
    }
    const float k = MATH_FastSqrtInv(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
    return {nrm.x * k, nrm.y * k, nrm.z * k};
}

inline float TurnAlong(const VERTEX& from, const VERTEX& to, const VERTEX& p, const VERTEX& normal)
{
    const float ux = to.x - from.x, uy = to.y - from.y, uz = to.z - from.z;
    const float vx = p.x - from.x, vy = p.y - from.y, vz = p.z - from.z;
    return (uy * vz - uz * vy) * normal.x + (uz * vx - ux * vz) * normal.y + (ux * vy - uy * vx) * normal.z;
}

bool SamePoint(const VERTEX& a, const VERTEX& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Whether another corner of the polygon lies in or on the triangle a, b, c (counter-clockwise
// about the normal).
bool EarHoldsCorner(const VERTEX* p, int32_t n, int32_t a, int32_t b, int32_t c, const VERTEX& normal)
{
    for (int32_t k = 0; k < n; ++k) {
        if (k == a || k == b || k == c || SamePoint(p[k], p[a]) || SamePoint(p[k], p[b]) ||
            SamePoint(p[k], p[c]))
            continue;
        if (TurnAlong(p[a], p[b], p[k], normal) >= 0.0f && TurnAlong(p[b], p[c], p[k], normal) >= 0.0f &&
            TurnAlong(p[c], p[a], p[k], normal) >= 0.0f)
            return true;
    }
    return false;
}

// The corner to cut, tried for k = 1 .. n (b = k mod n between a = k - 1 and c = k + 1): the
// first convex corner (its corner product along the polygon normal) whose triangle holds no other
// corner. Cutting a convex corner over another corner would leave overlapping triangles on a
// concave polygon, so such corners wait; when every convex corner is of that kind (coincident or
// degenerate corners) the first convex one is cut. -1 when no corner is convex (a zero normal,
// or every corner straight or reflex).
int32_t FindConvexCorner(const VERTEX* p, int32_t n, const VERTEX& normal)
{
    int32_t firstConvex = -1;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t a = (k - 1) % n, b = k % n, c = (k + 1) % n;
        const float ux = p[c].x - p[b].x, uy = p[c].y - p[b].y, uz = p[c].z - p[b].z;
        const float vx = p[a].x - p[b].x, vy = p[a].y - p[b].y, vz = p[a].z - p[b].z;
        float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        const float s = MATH_FastSqrtInv(cx * cx + cy * cy + cz * cz);
        cx *= s;
        cy *= s;
        cz *= s;
        if (!(cx * normal.x + cy * normal.y + cz * normal.z > 0.0f))
            continue;
        if (!EarHoldsCorner(p, n, a, b, c, normal))
            return b;
        if (firstConvex < 0)
            firstConvex = b;
    }
    return firstConvex;
}

}  // namespace

// ==== tessellation =============================================================================

namespace {

// Room for the polygons and corners the splits add (for triangles, where the count is known) and
// the growth steps of the mesh's blocks. The end of the walk over the growing polygon list: each
// cut of an n-gon adds a triangle and an (n - 1)-gon, so a polygon gives at most 2 (n - 3) new
// ones beyond itself, and the walk ends there whatever happens within.
int64_t PrepareForSplits(GEOM* g, long maxSides, VERTEX** vectors)
{
    int64_t extra = 0;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (IsSplittable(e, maxSides))
            extra += 2 * (e->numCorners - 3);
    }
    if (maxSides == 3) {
        Reserve(g->sets, g->numbSets, extra * 3);
        Reserve(g->normSets, g->numbSets, extra * 3);
        Reserve(g->elems, g->numbElems, extra);
        Reserve(g->elemNormals, g->numbElems, extra);
        if (g->tex) {
            Reserve(g->tex->tsets, g->tex->numbTSets, extra * 3);
            Reserve(g->tex->telems, g->tex->numbTElems, extra);
        }
    }
    SetGrowth(g->verts, 500);
    SetGrowth(g->sets, 1000);
    SetGrowth(g->elems, 1000);
    SetGrowth(g->normSets, 1000);
    SetGrowth(g->elemNormals, 1000);
    if (vectors)
        SetGrowth(*vectors, 1000);
    if (g->tex) {
        SetGrowth(g->tex->tverts, 500);
        SetGrowth(g->tex->tsets, 1000);
        SetGrowth(g->tex->telems, 1000);
    }
    return g->numbElems + extra;
}

// One polygon's corners copied out of the mesh (appending moves the mesh's arrays): positions,
// vertex and normal indices, texture indices when the polygon has its texture record.
struct PolygonCopy {
    std::vector<VERTEX> pos;
    std::vector<int32_t> vIdx, nIdx, tIdx;
    bool withTex = false;

    // False for a polygon whose corners lie outside the mesh's arrays.
    bool Take(GEOM* g, int32_t i, bool carryTex)
    {
        const ELEMENT* e = g->Elem(i);
        const int32_t n = e->numCorners, first = e->firstCorner;
        if (first < 0 || static_cast<int64_t>(first) + n > g->numbSets)
            return false;
        pos.resize(n);
        vIdx.assign(g->sets + first, g->sets + first + n);
        nIdx.assign(g->normSets + first, g->normSets + first + n);
        for (int32_t k = 0; k < n; ++k) {
            if (vIdx[k] < 0 || vIdx[k] >= g->numbVerts)
                return false;
            pos[k] = g->verts[vIdx[k]];
        }
        withTex = false;
        if (carryTex && i < g->tex->numbTElems) {
            const T_ELEMENT& r = g->tex->telems[i];
            if (r.numCorners == n && r.firstCorner >= 0 &&
                static_cast<int64_t>(r.firstCorner) + n <= g->tex->numbTSets) {
                tIdx.assign(g->tex->tsets + r.firstCorner, g->tex->tsets + r.firstCorner + n);
                withTex = true;
            }
        }
        return true;
    }
};

}  // namespace

void GEOM_Tessellate(GEOM* g, long maxSides, VERTEX** polygonVectors)
{
    if (!g)
        return;
    // No polygon has fewer than three corners: below that every cut triangle would be cut again.
    maxSides = std::max(maxSides, 3L);
    VERTEX** vectors = polygonVectors && *polygonVectors ? polygonVectors : nullptr;
    const int64_t walkEnd = PrepareForSplits(g, maxSides, vectors);
    const bool carryTex = g->tex && g->tex->numbTVerts > 0 && g->tex->numbTSets > 0 && g->tex->numbTElems > 0;

    // Scratch for one polygon at a time: its corners and group words are copied out before
    // anything is added.
    PolygonCopy p;
    std::vector<int32_t> outV, outN, outT;
    std::vector<uint32_t> groups(g->numbGroups / 32);
    for (int32_t i = 0; i < g->numbElems && i < walkEnd; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (!IsSplittable(e, maxSides) || !p.Take(g, i, carryTex))
            continue;
        const int32_t n = e->numCorners;
        const char type = e->type;
        const int16_t material = e->material;
        const uint32_t smoothing = e->smoothing;
        std::memcpy(groups.data(), e->groupBits(), 4 * groups.size());

        const VERTEX normal = NewellNormal(p.pos.data(), n);
        const int32_t b = FindConvexCorner(p.pos.data(), n, normal);
        if (b < 0)
            continue;
        const int32_t a = (b + n - 1) % n, c = (b + 1) % n;
        const VERTEX vector = vectors ? (*vectors)[i] : VERTEX{0.0f, 0.0f, 0.0f};

        // The cut triangle a, b, c, then the rest c, c + 1, ..., a.
        const int32_t tri[3] = {a, b, c};
        const auto take = [&](int32_t k) {
            outV.push_back(p.vIdx[k]);
            outN.push_back(p.nIdx[k]);
            if (p.withTex)
                outT.push_back(p.tIdx[k]);
        };
        for (int part = 0; part < 2; ++part) {
            outV.clear();
            outN.clear();
            outT.clear();
            if (part == 0) {
                for (int32_t k : tri)
                    take(k);
            } else {
                for (int32_t k = c; k != b; k = (k + 1) % n)
                    take(k);
            }
            const int32_t count = static_cast<int32_t>(outV.size());
            if (!GEOM_AddElemAsSets(g, outV.data(), count, p.withTex ? outT.data() : nullptr,
                                    p.withTex ? count : 0, type, groups.data(), material, outN.data(),
                                    smoothing)) {
                return;
            }
            if (vectors) {
                short failed = 0;
                *vectors = static_cast<VERTEX*>(MEM_Append(*vectors, &vector, 1, &failed));
                if (failed)
                    return;
            }
        }
        g->Elem(i)->flags |= kElemDeleted;
    }
    Geom_RemoveDegeneratedData(g);
    GEOM_VerifyAndFix(g);
}

// ==== triangulation ============================================================================

BTriangulate::BTriangulate(GEOM* geom) : mGeom(geom), mTris(nullptr), mTriCount(0) {}

int BTriangulate::Triangulate(BTri** tris, long* count)
{
    int32_t word = 0;
    const uint32_t backface = GEOM_GetGroupBit(mGeom, "backface", &word);
    GEOM* g = mGeom;
    auto qualifies = [g](const ELEMENT* e) {
        return !(e->flags & kElemDeleted) && (e->type == kElemFaceOutline || e->type == kElemFace) &&
               e->numCorners > 2 && e->firstCorner >= 0 &&
               static_cast<int64_t>(e->firstCorner) + e->numCorners <= g->numbSets;
    };
    int64_t expected = mTriCount;
    for (int32_t i = 0; mGeom && i < mGeom->numbElems; ++i) {
        ELEMENT* e = mGeom->Elem(i);
        if (!qualifies(e))
            continue;
        if (backface && (e->groupBits()[word] & backface)) {
            e->flags |= kElemDeleted;
            continue;
        }
        expected += e->numCorners - 2;
    }
    // Entries before those of this call (a second call) stay zero.
    mTris = expected <= INT32_MAX ? new (std::nothrow) BTri[expected]() : nullptr;
    if (!mTris) {
        *tris = nullptr;
        *count = 0;
        return 0;
    }
    int32_t written = mTriCount;
    for (int32_t i = 0; mGeom && i < mGeom->numbElems; ++i) {
        const ELEMENT* e = mGeom->Elem(i);
        if (!qualifies(e))
            continue;
        const int32_t* c = mGeom->sets + e->firstCorner;
        for (int32_t k = 2; k < e->numCorners && written < expected; ++k) {
            BTri& t = mTris[written];
            t.mV0 = c[0];
            t.mV1 = c[k - 1];
            t.mV2 = c[k];
            t.mPoly = i;
            t.mIndex = written;
            ++written;
        }
    }
    if (written != expected)
        PB_CallAssert_("Base/BTriangluate", 119);
    mTriCount = written;
    *tris = mTris;
    *count = written;
    return 1;
}
