// GEOM clean-up: deleting and purging polygons, removing unreferenced data, verifying and
// clamping the index lists, flagging degenerate polygons, dropping texture coordinates and
// normals, mirroring texture coordinates, and reversing or repairing polygon windings.
#include "Base/BBitArray.h"
#include "Base/BEdgeDict.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Edits the lists of a GEOM in place. A polygon is an ELEMENT that names a run of corners by
// firstCorner and numCorners; sets and normSets hold the vertex and normal index of each corner,
// while texture corners have runs of their own in tex->telems, parallel to the polygons. Removal
// takes two steps: kElemDeleted is set first, and GEOM_PurgeDeletedElems then closes the gaps.
// GEOM_DeleteUnusedVerts comes after that, since it judges by what the corner lists still refer
// to. The winding functions reverse corner runs, either against given normals or by passing a
// direction from polygon to polygon across shared edges.
const char kBGeomCleanupSrc[] = "Base/BGeom";
const VERTEX kBGeomCleanupDefaultNormal = {0.0f, 0.0f, 1.0f};

// Swaps from both ends towards the middle, so 4 7 9 becomes 9 7 4 with the 7 untouched. A count of
// 0 or 1 changes nothing.
template <class T>
void ReverseRange(T* a, int32_t n)
{
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        T t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
}

// Resizes the block to n used entries, or makes a zeroed one; false when it cannot be had.
template <class T>
bool Resized(T*& block, int32_t n)
{
    // A block that is already there keeps its entries and is resized; the zeroed route serves a
    // null pointer.
    void* b = block ? MEM_TotalSize(block, n) : MEM_Calloc(n, sizeof(T), 0);
    // The count is checked as well as the pointer, because the callers go on to write n entries.
    if (!b || MEM_NumbBlocks(b) != n)
        return false;
    block = static_cast<T*>(b);
    return true;
}

// Copies the flagged entries of `from` in order into a new block; null out of memory.
template <class T>
T* Compacted(const T* from, const std::vector<int32_t>& newIndex, int32_t kept)
{
    // newIndex is the table made by Number: with 0, -1, 1 and kept = 2, old entries 0 and 2 land
    // in slots 0 and 1. The old block is not freed here; the caller does that once its index lists
    // are renumbered.
    T* out = static_cast<T*>(MEM_Calloc(kept, sizeof(T), 0));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < newIndex.size(); ++i)
        if (newIndex[i] >= 0)
            out[newIndex[i]] = from[i];
    return out;
}

// Numbers the flagged entries 0, 1, 2 ... in old order (-1 for the others); the count kept.
int32_t Number(const std::vector<uint8_t>& used, std::vector<int32_t>* newIndex)
{
    // Flags 1 0 1 give the table 0, -1, 1 and the result 2. Keeping the old order means that a new
    // index is never larger than the old one.
    newIndex->assign(used.size(), -1);
    int32_t kept = 0;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            (*newIndex)[i] = kept++;
    return kept;
}

// Unit Newell normal of a polygon's corners; (0, 0, 0) without positions or corners.
VERTEX PolyNormal(GEOM* g, const ELEMENT* e)
{
    VECT4D n = {0.0f, 0.0f, 0.0f, 1.0f};
    if (g->verts && g->numbVerts > 0 && e->numCorners > 0) {
        // GEOM_GetNormal is given one contiguous run of positions, so the corners are gathered
        // through sets first. The corner indices are used as they stand and must already be in
        // range.
        std::vector<VERTEX> corners(e->numCorners);
        for (int32_t k = 0; k < e->numCorners; ++k)
            corners[k] = g->verts[g->sets[e->firstCorner + k]];
        GEOM_GetNormal(corners.data(), e->numCorners, &n, true);
    }
    return {n.x, n.y, n.z};
}

// Reverses the vertex, normal and texture indices of polygon i, as the winding flip does.
void ReverseElem(GEOM* g, int32_t i, bool normalsToo, bool texToo)
{
    const ELEMENT* e = g->Elem(i);
    ReverseRange(g->sets + e->firstCorner, e->numCorners);
    if (normalsToo)
        ReverseRange(g->normSets + e->firstCorner, e->numCorners);
    // The texture run has its own start and length, so it is reversed by its T_ELEMENT and not by
    // the polygon's firstCorner. A polygon past the end of telems has no run to turn.
    if (texToo && i < g->tex->numbTElems) {
        const T_ELEMENT& t = g->tex->telems[i];
        ReverseRange(g->tex->tsets + t.firstCorner, t.numCorners);
    }
}

bool ReverseNormalsToo(const GEOM* g)
{
    // With a single normal the valid index is 0 at each corner, and reversing equal entries would
    // change nothing.
    return g->normSets && g->numbVNormals > 1;
}

bool ReverseTexToo(const GEOM* g)
{
    return g->tex && g->tex->numbTVerts > 0 && g->tex->numbTSets > 0 && g->tex->numbTElems > 0;
}

}  // namespace

// ==== deleting and purging polygons ===========================================================

void GEOM_ElemDelete(GEOM* g, int32_t elem)
{
    // Only marks the polygon. Its record, corners and index stay valid until
    // GEOM_PurgeDeletedElems runs, so a caller can flag several polygons by index before purging
    // once.
    if (g && elem >= 0 && elem < g->numbElems)
        g->Elem(elem)->flags |= kElemDeleted;
}

void GEOM_DeleteElemsByGroup(GEOM* g, const char* name)
{
    if (!g)
        return;
    int32_t word = 0;
    // An unknown group gives a mask of 0, which skips the loop but not the purge: polygons flagged
    // earlier by other means are removed by this call too.
    uint32_t mask = GEOM_GetGroupBit(g, name, &word);
    for (int32_t i = 0; mask && i < g->numbElems; ++i)
        if (g->Elem(i)->groupBits()[word] & mask)
            g->Elem(i)->flags |= kElemDeleted;
    GEOM_PurgeDeletedElems(g);
}

void GEOM_PurgeDeletedElems(GEOM* g)
{
    if (!g)
        return;
    // A record's size depends on the number of group slots, so polygons are moved as bytes with
    // this stride; indexing an ELEMENT array would step by the wrong amount.
    const int size = g->ElemSize();
    uint8_t* base = reinterpret_cast<uint8_t*>(g->elems);
    const bool textured = g->tex && g->tex->telems;
    // The lists should run in parallel. After the report, the loop still tests i against
    // numbTElems before it touches a texture entry.
    if (g->tex && g->tex->numbTElems != g->numbElems)
        PB_CallAssert_(kBGeomCleanupSrc, 10856);
    int32_t next = 0;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        if (g->Elem(i)->flags & kElemDeleted)
            continue;
        // next never passes i, so a survivor moves down over a slot that has already been dealt
        // with. With polygon 1 of 0 to 3 deleted, 2 goes to slot 1, 3 goes to slot 2, and next
        // ends at 3. Normals and texture runs move along, which keeps the three lists parallel.
        if (i != next) {
            std::memmove(base + static_cast<size_t>(next) * size, base + static_cast<size_t>(i) * size, size);
            if (g->elemNormals)
                g->elemNormals[next] = g->elemNormals[i];
            if (textured && i < g->tex->numbTElems)
                g->tex->telems[next] = g->tex->telems[i];
        }
        ++next;
    }
    // Taken before numbElems is overwritten, because the texture count below is lowered by the
    // same number.
    const int32_t removed = g->numbElems - next;
    g->numbElems = next;
    if (g->elems)
        g->elems = static_cast<ELEMENT*>(MEM_TotalSize(g->elems, next));
    if (g->elemNormals)
        g->elemNormals = static_cast<VERTEX*>(MEM_TotalSize(g->elemNormals, next));
    if (textured) {
        int32_t n = g->tex->numbTElems - removed;
        g->tex->numbTElems = n < 0 ? 0 : n;
        g->tex->telems = static_cast<T_ELEMENT*>(MEM_TotalSize(g->tex->telems, g->tex->numbTElems));
    }
    // Corners of purged polygons stay in the lists as empty slots on vertex 0.
    std::vector<uint8_t> live(g->numbSets > 0 ? g->numbSets : 0, 0);
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        for (int32_t k = 0; k < e->numCorners; ++k) {
            // Added in 64 bits, so a large firstCorner cannot wrap round and look like a valid
            // position.
            int64_t pos = static_cast<int64_t>(e->firstCorner) + k;
            if (pos < 0 || pos >= g->numbSets)
                PB_CallAssert_(kBGeomCleanupSrc, 10884);
            else
                live[pos] = 1;
        }
    }
    // The corner list keeps its length, so the firstCorner of each surviving polygon stays right
    // without renumbering.
    for (int32_t c = 0; c < g->numbSets; ++c)
        if (!live[c])
            g->sets[c] = 0;
}

// ==== unreferenced data ========================================================================

bool GEOM_DeleteUnusedVerts(GEOM* g, bool verts, bool tverts)
{
    // Works through positions, normals and texture data in turn. The result is true when at least
    // one of the vertex, normal or texture vertex lists shrank. If memory runs out, the passes
    // already finished stand and the list at hand keeps its old block, because the new block is
    // obtained before its indices are changed.
    if (!g)
        return false;
    bool removed = false;
    std::vector<uint8_t> used;
    std::vector<int32_t> newIndex;

    if (verts && g->numbVerts > 0) {
        used.assign(g->numbVerts, 0);
        // All corner slots count, not just those inside a polygon. The empty slots left by
        // GEOM_PurgeDeletedElems therefore keep vertex 0 in use.
        for (int32_t c = 0; c < g->numbSets; ++c) {
            int32_t v = g->sets[c];
            if (v < 0 || v >= g->numbVerts)
                PB_CallAssert_(kBGeomCleanupSrc, 3851);
            else
                used[v] = 1;
        }
        int32_t kept = Number(used, &newIndex);
        if (kept < g->numbVerts) {
            VERTEX* fresh = Compacted(g->verts, newIndex, kept);
            if (!fresh)
                return removed;
            // With vertices 0 and 2 of three in use, a corner on 2 is rewritten to 1. A corner
            // outside the list is reported and keeps its value.
            for (int32_t c = 0; c < g->numbSets; ++c) {
                int32_t v = g->sets[c];
                if (v < 0 || v >= g->numbVerts)
                    PB_CallAssert_(kBGeomCleanupSrc, 3889);
                else
                    g->sets[c] = newIndex[v];
            }
            // The old block goes last, since Compacted reads from it and a failure above must
            // leave it in place.
            MEM_Free(g->verts);
            g->verts = fresh;
            g->numbVerts = kept;
            removed = true;
        }
    }

    // This pass runs whatever verts and tverts say. It expects normSets to have one entry per
    // corner slot, numbSets in all.
    if (g->normals && g->numbVNormals > 0) {
        used.assign(g->numbVNormals, 0);
        for (int32_t c = 0; c < g->numbSets; ++c) {
            int32_t n = g->normSets[c];
            if (n < 0 || n >= g->numbVNormals)
                PB_CallAssert_(kBGeomCleanupSrc, 3920);
            else
                used[n] = 1;
        }
        int32_t kept = Number(used, &newIndex);
        if (kept < g->numbVNormals) {
            VERTEX* fresh = Compacted(g->normals, newIndex, kept);
            if (!fresh)
                return removed;
            for (int32_t c = 0; c < g->numbSets; ++c) {
                int32_t n = g->normSets[c];
                if (n < 0 || n >= g->numbVNormals || newIndex[n] < 0)
                    PB_CallAssert_(kBGeomCleanupSrc, 3949);
                else
                    g->normSets[c] = newIndex[n];
            }
            MEM_Free(g->normals);
            g->normals = fresh;
            g->numbVNormals = kept;
            removed = true;
        }
    }

    if (tverts && g->tex && g->tex->tsets) {
        GEOM_TEX* t = g->tex;
        // Keep only the texture corners that lie inside a non-empty range, ranges renumbered.
        std::vector<uint8_t> inRange(t->numbTSets > 0 ? t->numbTSets : 0, 0);
        for (int32_t i = 0; i < t->numbTElems; ++i) {
            const T_ELEMENT& r = t->telems[i];
            for (int32_t k = 0; k < r.numCorners; ++k) {
                int64_t pos = static_cast<int64_t>(r.firstCorner) + k;
                if (pos >= 0 && pos < t->numbTSets)
                    inRange[pos] = 1;
            }
        }
        // keptBefore[p] is the number of kept corners in front of p, which is the new position of
        // corner p. For flags 1 1 0 0 1 1 it begins 0 1 2 2 2, so a range starting at 4 now starts
        // at 2.
        std::vector<int32_t> keptBefore(inRange.size() + 1, 0);
        for (size_t p = 0; p < inRange.size(); ++p)
            keptBefore[p + 1] = keptBefore[p] + inRange[p];
        int32_t kept = 0;
        // Safe to do in one list because kept never runs ahead of p.
        for (int32_t p = 0; p < t->numbTSets; ++p)
            if (inRange[p])
                t->tsets[kept++] = t->tsets[p];
        // The starts are checked against the old numbTSets, so that count may be lowered only
        // after this loop. Empty ranges keep their start.
        for (int32_t i = 0; i < t->numbTElems; ++i) {
            T_ELEMENT& r = t->telems[i];
            if (r.numCorners > 0 && r.firstCorner >= 0 && r.firstCorner < t->numbTSets)
                r.firstCorner = keptBefore[r.firstCorner];
        }
        t->tsets = static_cast<int32_t*>(MEM_TotalSize(t->tsets, kept));
        // Dropping corners does not by itself make the result true; only a shorter texture vertex
        // list does.
        t->numbTSets = kept;

        if (t->numbTVerts > 0) {
            used.assign(t->numbTVerts, 0);
            for (int32_t p = 0; p < t->numbTSets; ++p)
                if (t->tsets[p] >= 0 && t->tsets[p] < t->numbTVerts)
                    used[t->tsets[p]] = 1;
            int32_t keptT = Number(used, &newIndex);
            if (keptT < t->numbTVerts) {
                T_VERTEX* fresh = Compacted(t->tverts, newIndex, keptT);
                if (!fresh)
                    return removed;
                for (int32_t p = 0; p < t->numbTSets; ++p)
                    if (t->tsets[p] >= 0 && t->tsets[p] < t->numbTVerts)
                        t->tsets[p] = newIndex[t->tsets[p]];
                MEM_Free(t->tverts);
                t->tverts = fresh;
                t->numbTVerts = keptT;
                removed = true;
            }
        }
    }
    return removed;
}

// ==== verify and repair ========================================================================

bool GEOM_VerifyAndFix(GEOM* g)
{
    // The result reports on the face normals alone: it is false when they were missing or had the
    // wrong count, even though they have then been supplied. Indices that had to be clamped do not
    // affect it. False also stands for a null mesh or a list that could not be sized.
    if (!g)
        return false;
    bool sound = true;
    if (!g->elemNormals) {
        g->elemNormals = static_cast<VERTEX*>(MEM_Calloc(g->numbElems, sizeof(VERTEX), 0));
        sound = false;
    } else if (MEM_IsMemBlock(g->elemNormals) && MEM_NumbBlocks(g->elemNormals) != g->numbElems) {
        g->elemNormals = static_cast<VERTEX*>(MEM_TotalSize(g->elemNormals, g->numbElems));
        sound = false;
    }
    if (!g->elemNormals)
        return false;
    // The list must have numbSets entries before the loop below may visit them; a missing one is
    // created with zeros.
    if (!Resized(g->normSets, g->numbSets))
        return false;
    // An index outside the normals falls back to 0. With no normals at all, each entry becomes 0.
    for (int32_t c = 0; c < g->numbSets; ++c)
        if (g->normSets[c] < 0 || g->normSets[c] >= g->numbVNormals)
            g->normSets[c] = 0;
    if (!Resized(g->sets, g->numbSets))
        return false;
    for (int32_t c = 0; c < g->numbSets; ++c)
        if (g->sets[c] < 0 || g->sets[c] >= g->numbVerts)
            g->sets[c] = 0;
    for (void* b : {static_cast<void*>(g->verts), static_cast<void*>(g->elems), static_cast<void*>(g->sets),
                    static_cast<void*>(g->normals), static_cast<void*>(g->normSets)})
        if (MEM_IsMemBlock(b))
            MEM_Verify(b);
    if (!g->normals)
        PB_CallAssert_(kBGeomCleanupSrc, 10593);
    return sound;
}

// Flags unusable polygons and empties unusable texture ranges, but moves nothing. The polygons go
// when GEOM_PurgeDeletedElems is called, and until then the indices held by callers stay valid.
void Geom_RemoveDegeneratedData(GEOM* g)
{
    const uint32_t numMats = static_cast<uint32_t>(g->NumMaterials());
    for (int32_t i = 0; i < g->numbElems; ++i) {
        ELEMENT* e = g->Elem(i);
        // Read as unsigned, a negative slot becomes a large number, -1 giving 65535, so one
        // comparison catches both ends. Material 0 is the fallback.
        if (static_cast<uint16_t>(e->material) >= numMats)
            e->material = 0;
        if ((e->flags & kElemDeleted) || e->numCorners < 2)
            continue;
        // The range is tested before any corner is read, and !bad then keeps the loop out. A start
        // of 6 with 4 corners in a list of 9 fails, as 10 is above 9.
        bool bad = e->firstCorner < 0 || static_cast<int64_t>(e->firstCorner) + 1 >= g->numbSets ||
                   static_cast<int64_t>(e->firstCorner) + e->numCorners > g->numbSets;
        for (int32_t k = 0; !bad && k < e->numCorners; ++k) {
            int32_t v = g->sets[e->firstCorner + k];
            if (v < 0 || v >= g->numbVerts)
                bad = true;
            else if (k + 1 < e->numCorners && v == g->sets[e->firstCorner + k + 1])
                bad = true;
        }
        if (bad)
            e->flags |= kElemDeleted;
    }
    if (!g->tex)
        return;
    GEOM_TEX* t = g->tex;
    for (int32_t i = 0; i < t->numbTElems; ++i) {
        T_ELEMENT& r = t->telems[i];
        if (r.numCorners < 2)
            continue;
        bool bad = r.firstCorner < 0 || r.firstCorner >= t->numbTSets ||
                   static_cast<int64_t>(r.firstCorner) + r.numCorners > t->numbTSets;
        for (int32_t k = 0; !bad && k < r.numCorners; ++k) {
            int32_t tv = t->tsets[r.firstCorner + k];
            bad = tv < 0 || tv >= t->numbTVerts;
        }
        // The entry stays with zero corners instead of being removed, because telems must remain
        // parallel to the polygons.
        if (bad)
            r.numCorners = 0;
    }
}

GEOM* GEOM_RemoveTexturesAndNormals(GEOM* g)
{
    if (!g)
        return nullptr;
    GEOM_TexFree(g);
    // A mesh with a single normal keeps the one it has; the default replaces longer lists. If the
    // small block cannot be had, the old normals stay whole.
    if (g->normals && g->numbVNormals > 1) {
        VERTEX* one = static_cast<VERTEX*>(MEM_Calloc(1, sizeof(VERTEX), 0));
        if (one) {
            one[0] = kBGeomCleanupDefaultNormal;
            MEM_Free(g->normals);
            g->normals = one;
            g->numbVNormals = 1;
        }
    }
    // The corners may still name normals that are gone. With numbVNormals now 1, the clamping in
    // here turns an index such as 5 into 0.
    GEOM_VerifyAndFix(g);
    return g;
}

// ==== texture and winding flips ================================================================

int GEOM_FlipTextureCoords(GEOM* g, int flipU, int flipV)
{
    if ((!flipU && !flipV) || !g || !g->tex)
        return 0;
    GEOM_TEX* t = g->tex;
    // The bounds start at the unit square and only grow. Coordinates within 0 to 1 are thus
    // mirrored as 1 - u, while a largest u of 2 turns 0.5 into 0 + 2 - 0.5 = 1.5. fmin and fmax
    // pass over a NaN, so one cannot spoil the bounds.
    float uMin = 0.0f, uMax = 1.0f, vMin = 0.0f, vMax = 1.0f;
    for (int32_t i = 0; i < t->numbTVerts; ++i) {
        uMin = std::fmin(uMin, t->tverts[i].u);
        uMax = std::fmax(uMax, t->tverts[i].u);
        vMin = std::fmin(vMin, t->tverts[i].v);
        vMax = std::fmax(vMax, t->tverts[i].v);
    }
    // A second loop is needed because mirroring uses the final bounds of the whole list.
    for (int32_t i = 0; i < t->numbTVerts; ++i) {
        if (flipV)
            t->tverts[i].v = vMin + vMax - t->tverts[i].v;
        if (flipU)
            t->tverts[i].u = uMin + uMax - t->tverts[i].u;
    }
    return 0;
}

int GEOM_FlipPolygonWinding(GEOM* g, int32_t maxCorners)
{
    (void)maxCorners;  // the reversal works in place
    if (!g)
        return 0;
    // Asked once for the whole mesh, as reversing the order of indices does not change the counts
    // these answers rest on.
    const bool normalsToo = ReverseNormalsToo(g), texToo = ReverseTexToo(g);
    for (int32_t i = 0; i < g->numbElems; ++i)
        ReverseElem(g, i, normalsToo, texToo);
    // The stored polygon normals are not recomputed here; the flag records that they no longer
    // match the winding.
    g->flags |= kGeomPolyNormalsDirty;
    return 0;
}

int GEOM_MakePolyWindingConsistent(GEOM* g, int32_t maxCorners, int orientation, const VERTEX* normals,
                                   const int32_t* cornerNormals)
{
    (void)maxCorners;
    // Tested before the mesh, so missing reference normals give 1 even when g is null as well.
    if (!normals || !cornerNormals)
        return 1;
    if (!g)
        return 0;
    const bool normalsToo = ReverseNormalsToo(g), texToo = ReverseTexToo(g);
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (e->numCorners < 3)
            continue;
        // A zero orientation reads the three corners backwards, which negates the cross product
        // below and so asks for the opposite winding.
        const int c0 = orientation ? 0 : 2, c2 = orientation ? 2 : 0;
        const int32_t f = e->firstCorner;
        const VERTEX& q0 = g->verts[g->sets[f + c0]];
        const VERTEX& q1 = g->verts[g->sets[f + 1]];
        const VERTEX& q2 = g->verts[g->sets[f + c2]];
        // n is the cross product of two edges from q0. With corners (0,0,0), (1,0,0), (0,1,0) and
        // a nonzero orientation it is (0,0,1); if the three corner normals are (0,0,-1), their sum
        // gives a dot of -3 and the polygon is reversed.
        const VERTEX a = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
        const VERTEX b = {q2.x - q0.x, q2.y - q0.y, q2.z - q0.z};
        const VERTEX n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        VERTEX s = {0.0f, 0.0f, 0.0f};
        // cornerNormals is read by corner position, like sets, and its values index normals. The
        // sum is not divided by three because only the sign of the dot product matters.
        for (int k : {c0, 1, c2}) {
            const VERTEX& cn = normals[cornerNormals[f + k]];
            s.x += cn.x;
            s.y += cn.y;
            s.z += cn.z;
        }
        const float dot = n.x * s.x + n.y * s.y + n.z * s.z;
        // Written as a negated test so that a NaN reverses the polygon too, while a dot of exactly
        // 0 leaves it alone.
        if (!(dot >= 0.0f))
            ReverseElem(g, i, normalsToo, texToo);
    }
    g->flags |= kGeomPolyNormalsDirty;
    return 0;
}

void TryFixOrientation(GEOM* g, int32_t elem, const VECT4D* direction)
{
    // elem must be a valid index; GEOM_TryRepairPolyWindingRecursively checks it before calling.
    ELEMENT* e = g->Elem(elem);
    if (e->type != kElemFace || (e->flags & kElemDeleted))
        return;
    const VERTEX n = PolyNormal(g, e);
    // Only a strictly positive dot product keeps the winding. A polygon at right angles to the
    // direction, or one whose normal is zero, goes on to be reversed.
    if (n.x * direction->x + n.y * direction->y + n.z * direction->z > 0.0f)
        return;
    if (e->numCorners >= 120) {
        PB_CallAssert_(kBGeomCleanupSrc, 10989);
        return;
    }
    ReverseRange(g->sets + e->firstCorner, e->numCorners);
}

void GEOM_TryRepairPolyWindingRecursively(GEOM* g, int32_t elem, BBitArray* visited, BEdgeDict* edges)
{
    // Depth first on an explicit stack: a frame is a polygon, its normal and the next corner
    // pair and face to follow, so the visiting order is that of the recursive description.
    struct Frame {
        int32_t elem;
        VECT4D normal;
        int32_t corner;
        int side;  // 0: face0 next, 1: face1 next
    };
    auto enter = [&](int32_t p, std::vector<Frame>* stack) {
        // Each polygon gets at most one frame. The bit is set before the type and flag tests, so
        // lines and deleted polygons are also not looked at twice.
        if (p < 0 || p >= g->numbElems || visited->GetBit(p))
            return;
        visited->SetBit(p);
        const ELEMENT* e = g->Elem(p);
        if (e->type != kElemFace || (e->flags & kElemDeleted))
            return;
        // Computed after TryFixOrientation has had its turn, so the frame hands the corrected
        // direction on to its neighbours.
        const VERTEX n = PolyNormal(g, e);
        if (e->numCorners < 2)
            return;
        stack->push_back({p, {n.x, n.y, n.z, 1.0f}, 0, 0});
    };
    std::vector<Frame> stack;
    // The starting polygon is not turned itself: its present winding is the reference for all that
    // is reached from it.
    enter(elem, &stack);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const ELEMENT* e = g->Elem(f.elem);
        // Corner pairs are taken along the list, so a quad gives 0-1, 1-2 and 2-3, each followed
        // to face0 and then to face1.
        if (f.corner >= e->numCorners - 1) {
            stack.pop_back();
            continue;
        }
        const int32_t a = g->sets[e->firstCorner + f.corner];
        const int32_t b = g->sets[e->firstCorner + f.corner + 1];
        const BEdgeDict::Entry* entry = edges->Find(a, b);
        int32_t face = -1;
        if (entry)
            face = f.side == 0 ? entry->face0 : entry->face1;
        // The frame is moved on before anything is pushed. Once enter grows the stack, f may refer
        // to memory that has been given up, so it must not be used after that call.
        if (f.side == 0) {
            f.side = 1;
        } else {
            f.side = 0;
            ++f.corner;
        }
        // Also skips the polygon itself where the edge lists it, as its bit is already set. A
        // polygon visited once is not turned again, even if another neighbour disagrees.
        if (face < 0 || face >= g->numbElems || visited->GetBit(face))
            continue;
        const VECT4D normal = f.normal;
        TryFixOrientation(g, face, &normal);
        enter(face, &stack);
    }
}
