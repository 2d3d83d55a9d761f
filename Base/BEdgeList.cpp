/*
 * Builds the edge list of a mesh: one directed record per polygon side, linked in order and paired
 * with the record of the neighbouring polygon. EDGE_BuildEdgeList allocates the blocks, feeds
 * every side through AddBoth into the record block and the CPB_EdgeList, then uses the latter's
 * index pairs to set the twins. Records point at each other inside one block, so that block must
 * never move while the list lives. EDGE_FreeEdgeList releases a finished or a half-built list.
 */
#include "Base/BEdgeList.h"

#include "Base/BMemory.h"
#include "PlatformBasics/PB_3d/PB_EdgeList.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

template <class T>
T* Zeroed(int32_t n)
{
    return static_cast<T*>(MEM_Calloc(n, sizeof(T), 0));
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
template <class T>
void FreeIf(T*& p)
{
    if (p)
        MEM_Free(p);
    p = nullptr;
}

// Adds one edge to both lists; false when either refuses it.
bool AddBoth(EDGELIST* list, int32_t a, int32_t b, int32_t poly, bool line)
{
    EDGE* e = EDGE_AddEdge(list, a, b, poly);
    if (!e)
        return false;
    if (line)
        e->flags = kEdgeOfLine;
    // EDGE_AddEdge has already raised numEdges, so numEdges - 1 is the new record's position. This
    // is the number that later comes back in Indices() for pairing.
    return list->rendererEdges->AddEdge(static_cast<unsigned>(a), static_cast<unsigned>(b),
                                        static_cast<unsigned>(poly),
                                        static_cast<unsigned>(list->numEdges - 1));
}

// Sets one direction only; a full pair takes two calls. A negative `to` leaves the record without
// a twin.
void Pair(EDGELIST* list, int32_t from, int32_t to)
{
    EDGE& e = list->edges[from];
    e.twinEdge = to;
    e.twin = to >= 0 ? &list->edges[to] : nullptr;
}

}  // namespace

// Appends a record and links it behind the last one. The block has a fixed capacity, and a full
// one is refused rather than enlarged.
EDGE* EDGE_AddEdge(EDGELIST* list, int32_t startVert, int32_t endVert, int32_t poly)
{
    if (!list || !list->edges)
        return nullptr;
    if (MEM_GetTotalNumbBlocks(list->edges) <= list->numEdges) {
        // Growing would move the records that point at each other.
        PB_CallAssert_("Base/BEdgeList", 73);
        return nullptr;
    }
    EDGE* prev = list->numEdges > 0 ? &list->edges[list->numEdges - 1] : nullptr;
    const EDGE record = {startVert, endVert, poly, -1, 0, list->numEdges, nullptr, prev, nullptr};
    short failed = 0;
    void* b = MEM_Append(list->edges, &record, 1, &failed);
    if (!b || failed)
        return nullptr;
    list->edges = static_cast<EDGE*>(b);
    EDGE* added = &list->edges[list->numEdges];
    // `prev` was taken before the append and is still valid because the capacity check ruled out
    // growth.
    if (prev)
        prev->next = added;
    ++list->numEdges;
    return added;
}

EDGELIST* EDGE_BuildEdgeList(GEOM* g)
{
    if (!g)
        return nullptr;
    EDGE* block = static_cast<EDGE*>(MEM_Calloc(g->numbSets, sizeof(EDGE), 0));
    if (!block)
        return nullptr;
    MEM_Empty(block);  // room for one record per corner, none used
    // Zeroed, so that EDGE_FreeEdgeList can run after a failure at any later step: fields not yet
    // filled are null and skipped.
    EDGELIST* list = static_cast<EDGELIST*>(std::calloc(1, sizeof(EDGELIST)));
    if (!list) {
        MEM_Free(block);
        return nullptr;
    }
    list->edges = block;
    // Exit for failed allocations and refused edges: raises the global flag, frees what exists so
    // far and gives null for the caller to return.
    auto fail = [list]() -> EDGELIST* {
        gMemAllocFailed = 1;
        EDGE_FreeEdgeList(list);
        return nullptr;
    };
    const int32_t ne = g->numbElems, nv = g->numbVerts;
    list->viewNormals = Zeroed<VERTEX>(ne);
    list->backFacing = Zeroed<uint8_t>(ne);
    list->polyFlags = Zeroed<uint8_t>(ne);
    list->drawVerts = Zeroed<VERTEX>(nv);
    list->drawW = Zeroed<float>(nv);
    list->workVerts = Zeroed<VERTEX>(nv);
    list->polyNormals = Zeroed<VERTEX>(ne);
    list->rendererEdges = new (std::nothrow) CPB_EdgeList();
    if (!list->viewNormals || !list->backFacing || !list->polyFlags || !list->drawVerts || !list->drawW ||
        !list->workVerts || !list->polyNormals || !list->rendererEdges)
        return fail();
    if (nv > 0) {
        std::memcpy(list->drawVerts, g->verts, sizeof(VERTEX) * nv);
        std::memcpy(list->workVerts, g->verts, sizeof(VERTEX) * nv);
    }
    list->numVerts = nv;
    if (!list->rendererEdges->Begin(static_cast<unsigned>(nv)))
        return fail();

    for (int32_t p = 0; p < ne; ++p) {
        const ELEMENT* e = g->Elem(p);
        if (e->type == kElemPoints || e->numCorners < 1)
            continue;
        const int32_t* idx = g->sets + e->firstCorner;
        const bool line = e->type == kElemLine;
        // All corners of the element are checked before its first edge is added, since they serve
        // as vertex indices from here on.
        for (int32_t i = 0; i < e->numCorners; ++i) {
            if (idx[i] < 0 || idx[i] >= nv) {
                // A damaged mesh, not a memory failure: the allocator stays usable.
                EDGE_FreeEdgeList(list);
                return nullptr;
            }
        }
        for (int32_t i = 0; i + 1 < e->numCorners; ++i)
            if (!AddBoth(list, idx[i], idx[i + 1], p, line))
                return fail();
        // Closes a polygon; a line stays open. Corners 4, 7, 9 give 4-7, 7-9 and 9-4 for a
        // polygon, but only 4-7 and 7-9 for a line.
        if (!line && !AddBoth(list, idx[e->numCorners - 1], idx[0], p, false))
            return fail();
    }

    const CPB_EdgeList& r = *list->rendererEdges;
    // With first = 0 and second = 5, and both polygons in range, record 0 gets twin 5 and record 5
    // gets twin 0. An edge with one polygon has a negative second, so its record keeps no twin.
    for (int i = 0; i < r.NumEdges(); ++i) {
        const CPB_EdgeList::SEdge& re = r.Edges()[i];
        const CPB_EdgeList::SKorvuEdgeIndex& ix = r.Indices()[i];
        if (re.poly0 >= 0 && re.poly0 < ne)
            Pair(list, ix.first, ix.second);
        if (ix.second >= 0 && re.poly1 >= 0 && re.poly1 < ne)
            Pair(list, ix.second, ix.first);
    }
    if (!list->rendererEdges->End())
        return fail();

    // Must come before the vertex normals, which are computed from polyNormals; until this call
    // that block has only been allocated.
    GEOM_SetBackfacing(g, list->polyNormals);
    list->vertNormals = GEOM_MakeVertexNormals(g, list->polyNormals, nullptr);
    if (!list->vertNormals)
        return fail();
    return list;
}

// Accepts null. Each part goes back the way it was obtained: MEM_Free for the blocks, delete for
// the CPB_EdgeList, std::free for the list itself.
void EDGE_FreeEdgeList(EDGELIST* list)
{
    if (!list)
        return;
    FreeIf(list->edges);
    FreeIf(list->viewNormals);
    FreeIf(list->backFacing);
    FreeIf(list->polyFlags);
    FreeIf(list->drawVerts);
    FreeIf(list->drawW);
    FreeIf(list->workVerts);
    FreeIf(list->polyNormals);
    FreeIf(list->bumpSpaces);
    FreeIf(list->vertNormals);
    if (list->rendererEdges) {
        list->rendererEdges->ReleaseAll();
        delete list->rendererEdges;
    }
    FreeIf(list->auxBlock1);
    FreeIf(list->auxBlock2);
    FreeIf(list->auxBlock3);
    FreeIf(list->camNormals);
    list->auxCount = 0;
    std::free(list);
}

// Depth range of drawVerts; either output may be null. For z values 3, -2 and 5 it gives -2 and 5.
// A null or empty list leaves the start values, so the minimum (1000000) is then above the maximum
// (-1000000).
void EDGE_GetZMinMax(EDGELIST* list, float* zMin, float* zMax)
{
    float lo = 1000000.0f, hi = -1000000.0f;
    for (int32_t i = 0; list && i < list->numVerts; ++i) {
        const float z = list->drawVerts[i].z;
        if (z < lo)
            lo = z;
        if (z > hi)
            hi = z;
    }
    if (zMin)
        *zMin = lo;
    if (zMax)
        *zMax = hi;
}

void EDGE_ComputeSmoothBitsFromNormals() {}
