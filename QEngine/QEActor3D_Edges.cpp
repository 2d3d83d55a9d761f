// Edge marks of the line drawing, outline edges and weld seams, and the outline chains of the
// scene's outline collection.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "Base/BString.h"

#include <cstring>
#include <vector>

// ==== marks ======================================================================================

namespace {

// Walks the edge records, leaving point-set polygons alone; done(edge) decides the done mark.
template <class Done>
void MarkEdges(GEOM* mesh, EDGELIST* list, Done done)
{
    if (mesh == nullptr || list == nullptr || list->edges == nullptr)
        return;
    for (int32_t i = 0; i < list->numEdges; ++i) {
        EDGE& edge = list->edges[i];
        // Checking edge.poly here lets the predicates use it as an index. The twin's polygon is
        // not checked here, so they test its range themselves. Skipped edges keep the flag they
        // had.
        if (edge.poly < 0 || edge.poly >= mesh->numbElems || mesh->Elem(edge.poly)->type == kElemPoints)
            continue;
        // The flag is set or cleared outright, so the result does not depend on an earlier marking
        // pass.
        if (done(edge))
            edge.flags |= kEdgeDraw;
        else
            edge.flags &= ~static_cast<uint32_t>(kEdgeDraw);
    }
}

bool FacesAway(const GEOM* mesh, const EDGELIST* list, int32_t poly)
{
    // Without a facing table, or for an index outside the mesh, the polygon counts as facing the
    // viewer.
    return list->backFacing != nullptr && poly >= 0 && poly < mesh->numbElems && list->backFacing[poly] != 0;
}

}  // namespace

void QEActor3D::MarkEdgeListNotDone(GEOM* mesh, EDGELIST* list)
{
    MarkEdges(mesh, list, [](const EDGE&) { return false; });
}

void QEActor3D::MarkEdgeListBackFaceCull(GEOM* mesh, EDGELIST* list)
{
    MarkEdges(mesh, list, [mesh, list](const EDGE& edge) { return FacesAway(mesh, list, edge.poly); });
}

void QEActor3D::MarkEdgeListEdgesOnly(GEOM* mesh, EDGELIST* list)
{
    MarkEdges(mesh, list, [mesh, list](const EDGE& edge) {
        // Left unflagged are edges of front polygons that have no twin or whose twin faces away.
        // An edge between two front polygons is flagged from both sides.
        return FacesAway(mesh, list, edge.poly) ||
               (edge.twin != nullptr && !FacesAway(mesh, list, edge.twin->poly));
    });
}

void QEActor3D::MarkEdgeListSilhouette(GEOM* mesh, EDGELIST* list)
{
    auto away = [mesh](int32_t poly) {
        // Facing comes from the element flags here, not from the list's backFacing table, so those
        // flags must be up to date.
        return poly >= 0 && poly < mesh->numbElems && (mesh->Elem(poly)->flags & kElemBackFacing) != 0;
    };
    MarkEdges(mesh, list, [&](const EDGE& edge) {
        if (away(edge.poly))
            return true;
        if (edge.twin != nullptr)
            return !away(edge.twin->poly);
        // Without a twin, the edge stays unflagged only on a line element. The open border of a
        // surface is therefore flagged, unlike in MarkEdgeListEdgesOnly.
        return mesh->Elem(edge.poly)->type != kElemLine;
    });
}

// ==== outline edges and seams ====================================================================

bool IsOutlineEdge(const CPB_EdgeList::SEdge* edge, const unsigned char* facing)
{
    if (edge == nullptr || facing == nullptr || edge->marks >= 2)
        return false;
    // With a polygon on one side only, the edge counts when that polygon's facing entry is 0. With
    // none on either side it is no outline.
    if (edge->poly0 < 0)
        return edge->poly1 >= 0 && facing[edge->poly1] == 0;
    if (edge->poly1 < 0)
        return facing[edge->poly0] == 0;
    // Between two polygons the outline runs where exactly one entry is zero. Comparing with 0
    // first makes different non-zero values count as equal.
    return (facing[edge->poly0] != 0) != (facing[edge->poly1] != 0);
}

void MarkSharedEdge(CPB_EdgeList* list, long vertex)
{
    if (list == nullptr || vertex < 0 || vertex >= list->NumVerts())
        return;
    const uint32_t v = static_cast<uint32_t>(vertex);
    CPB_EdgeList::SEdge* edges = list->Edges();
    // An edge with both ends on a seam gets two marks, which IsOutlineEdge rejects; an edge
    // touching the seam at one end gets one and stays. Mark each vertex once, since a repeated
    // vertex would also bring its edges to two.
    for (int32_t e = list->FirstEdgeAt(v); e >= 0; e = list->NextEdgeAt(e, v))
        ++edges[e].marks;
}

// ==== outline chains =============================================================================

namespace {

constexpr float kNearLimit = -0.0001f;

// A view-space point with its w divided out (when w is not 1).
VERTEX Projected(VERTEX p, float w)
{
    // A w of 0 leaves the point undivided, avoiding a division by zero.
    if (w != 1.0f && w != 0.0f) {
        p.x /= w;
        p.y /= w;
        p.z /= w;
    }
    return p;
}

// The point where the segment a-b crosses the near limit, w interpolated alike.
VERTEX CutAtNearLimit(const VERTEX& a, float wa, const VERTEX& b, float wb)
{
    const float dz = b.z - a.z;
    // From z = -1 to z = 1, t is 0.9999 / 2, about 0.5. An edge parallel to the limit takes t = 0,
    // its first end. Either end may be the one beyond.
    const float t = dz != 0.0f ? (kNearLimit - a.z) / dz : 0.0f;
    VERTEX cut = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, kNearLimit};
    const float w = wa + (wb - wa) * t;
    cut = Projected(cut, w);
    return cut;
}

bool Near(const VERTEX& p)
{
    // Visible points have negative z, so "near" means on the kept side of the limit.
    return p.z <= kNearLimit;
}

}  // namespace

QE_ConnectedEdges* QE_AddConnectedEdgeList(QE_ConnectedEdges* chains, int* count, const VERTEX* points,
                                           const float* w, const CPB_EdgeList* list,
                                           const unsigned char* facing)
{
    // Callers must go on with the returned pointer, as appending can move the array. count is
    // raised by the chains added, not reset.
    if (chains == nullptr || count == nullptr || points == nullptr || w == nullptr || list == nullptr ||
        facing == nullptr)
        return chains;
    const int32_t numEdges = list->NumEdges();
    std::vector<uint8_t> visited(static_cast<size_t>(numEdges), 0);
    const CPB_EdgeList::SEdge* edges = list->Edges();
    auto usable = [&](int32_t e) { return edges[e].marks <= 1 && IsOutlineEdge(&edges[e], facing); };

    std::vector<VERTEX> chain;
    for (int32_t start = 0; start < numEdges; ++start) {
        if (visited[static_cast<size_t>(start)] || !usable(start))
            continue;
        // Marked before the limit test, so an edge wholly beyond the limit is dropped for good.
        visited[static_cast<size_t>(start)] = 1;
        const uint32_t a = edges[start].v0, b = edges[start].v1;
        const bool nearA = Near(points[a]), nearB = Near(points[b]);
        if (!nearA && !nearB)
            continue;
        chain.clear();
        // A first edge that crosses the limit opens with its cut point: nothing beyond is stored.
        if (nearA)
            chain.push_back(Projected(points[a], w[a]));
        else
            chain.push_back(CutAtNearLimit(points[a], w[a], points[b], w[b]));
        if (nearB)
            chain.push_back(Projected(points[b], w[b]));
        else
            chain.push_back(CutAtNearLimit(points[a], w[a], points[b], w[b]));

        // Walk on from the last vertex while an unvisited outline edge continues the chain; a
        // chain cut at the limit ends there.
        int32_t left = start;
        uint32_t at = b;
        bool open = nearB;
        while (open) {
            int32_t next = -1;
            bool closed = false;
            for (int32_t e = list->FirstEdgeAt(at); e >= 0; e = list->NextEdgeAt(e, at)) {
                if (e == left)
                    continue;
                if (visited[static_cast<size_t>(e)]) {
                    // Meeting a used outline edge other than the one just walked means the chain
                    // has run into itself or another chain, and it ends there. A triangle 0-1-2 in
                    // full view gives the points 0, 1, 2, 0, so a closed outline repeats its first
                    // point.
                    closed = closed || usable(e);
                    continue;
                }
                // Unusable edges are marked as well, which saves testing them again; the first
                // usable one carries the chain on.
                visited[static_cast<size_t>(e)] = 1;
                if (next < 0 && usable(e))
                    next = e;
            }
            if (next < 0 || closed)
                break;
            // An edge may be stored in either direction, so the far end is whichever is not the
            // current vertex.
            const uint32_t other = static_cast<uint32_t>(
                edges[next].v0 == static_cast<int32_t>(at) ? edges[next].v1 : edges[next].v0);
            if (Near(points[other])) {
                chain.push_back(Projected(points[other], w[other]));
            } else {
                chain.push_back(CutAtNearLimit(points[at], w[at], points[other], w[other]));
                open = false;
            }
            left = next;
            at = other;
        }

        // A chain has at least the two points of its first edge, so the block is not empty. Once
        // appended, the record refers to this block.
        VERTEX* block = static_cast<VERTEX*>(MEM_Alloc(static_cast<int>(chain.size()), sizeof(VERTEX), 0));
        if (block == nullptr)
            return chains;
        std::memcpy(block, chain.data(), chain.size() * sizeof(VERTEX));
        const QE_ConnectedEdges record = {static_cast<int32_t>(chain.size()), block};
        short err = 0;
        QE_ConnectedEdges* grown = static_cast<QE_ConnectedEdges*>(MEM_Append(chains, &record, 1, &err));
        if (err != 0 || grown == nullptr) {
            // No record holds the block when appending fails, so it is freed here.
            MEM_Free(block);
            return chains;
        }
        chains = grown;
        // Raised after a successful append, keeping it in step with the array.
        ++*count;
    }
    return chains;
}

// ==== group names ================================================================================

void MakeValidQRBGroupName(char* name)
{
    if (name == nullptr)
        return;
    // Never longer than the text was, so the caller's buffer holds it.
    const BString valid = MakeValidGroupName(name);
    size_t n = std::strlen(valid.c_str());
    const size_t had = std::strlen(name);
    n = n < 15 ? n : 15;
    // The name is cut to 15 characters and to its former length: 20 characters become 15, and a
    // 5-character name whose valid form has 8 keeps 5. The old length must be read before the copy
    // overwrites the text.
    n = n < had ? n : had;
    std::memcpy(name, valid.c_str(), n);
    name[n] = '\0';
}
