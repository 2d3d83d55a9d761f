/*
 * Builds and queries the edge adjacency of a mesh. Begin sets up an empty chain per vertex, and
 * AddEdge either completes an open edge of another polygon or appends a new record, which is then
 * linked into the chains of both its ends. End trims the arrays to their contents. Queries start
 * at a vertex's head link and follow mNext until -1, so their cost depends on the edges at that
 * vertex and not on the whole mesh. Crease data hangs off single edges, is created on first use
 * and is copied along with its edge.
 */
#include "MEngine/source/MEEdgeList.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdint>
#include <initializer_list>

namespace {
const char kMEEdgeListSrc[] = "MEngine/source/MEEdgeList";
}

// ==== MECreaseVertexData and MEEdge ============================================================

MECreaseVertexData::MECreaseVertexData(const MEEdge* edge) : mP1V1(-1), mP1V2(-1), mP2V1(-1), mP2V2(-1)
{
    if (!edge)
        return;
    mP1V1 = edge->mVert1;
    mP1V2 = edge->mVert2;
    // An open edge has no second polygon, so its last two fields stay -1.
    if (!edge->IsOpenEdge()) {
        mP2V1 = edge->mVert1;
        mP2V2 = edge->mVert2;
    }
}

MEEdge::MEEdge()
    : mPoly1(-1),
      mPoly2(-1),
      mVert1(-1),
      mVert2(-1),
      mCreaseData(nullptr),
      mCornerP1V1(0),
      mCornerP1V2(0),
      mCornerP2V1(0),
      mCornerP2V2(0),
      mEdgeFlags(0),
      mIndex(-1)
{}

// The pointer must be null before the assignment runs, because operator= reads it to choose
// between reusing, allocating and deleting the crease record.
MEEdge::MEEdge(const MEEdge& other) : mCreaseData(nullptr)
{
    *this = other;
}

MEEdge& MEEdge::operator=(const MEEdge& other)
{
    if (this == &other)
        return *this;
    mPoly1 = other.mPoly1;
    mPoly2 = other.mPoly2;
    mVert1 = other.mVert1;
    mVert2 = other.mVert2;
    mCornerP1V1 = other.mCornerP1V1;
    mCornerP1V2 = other.mCornerP1V2;
    mCornerP2V1 = other.mCornerP2V1;
    mCornerP2V2 = other.mCornerP2V2;
    mEdgeFlags = other.mEdgeFlags;
    mIndex = other.mIndex;
    if (other.mCreaseData) {
        // An existing record is reused, so each edge keeps owning exactly one and shares none with
        // the source.
        if (!mCreaseData)
            mCreaseData = new MECreaseVertexData(nullptr);
        *mCreaseData = *other.mCreaseData;
    } else {
        ClearCreaseData();
    }
    return *this;
}

MEEdge::~MEEdge()
{
    delete mCreaseData;
}

MECreaseVertexData* MEEdge::EnsureCreaseData()
{
    if (!mCreaseData)
        mCreaseData = new MECreaseVertexData(this);
    return mCreaseData;
}

void MEEdge::CreateCreaseData(int p1v1, int p1v2, int p2v1, int p2v2)
{
    MECreaseVertexData* d = EnsureCreaseData();
    d->mP1V1 = p1v1;
    d->mP1V2 = p1v2;
    d->mP2V1 = p2v1;
    d->mP2V2 = p2v2;
}

void MEEdge::SetCreaseDataP1V1(int v)
{
    EnsureCreaseData()->mP1V1 = v;
}
void MEEdge::SetCreaseDataP1V2(int v)
{
    EnsureCreaseData()->mP1V2 = v;
}
void MEEdge::SetCreaseDataP2V1(int v)
{
    EnsureCreaseData()->mP2V1 = v;
}
void MEEdge::SetCreaseDataP2V2(int v)
{
    EnsureCreaseData()->mP2V2 = v;
}

void MEEdge::ClearCreaseData()
{
    delete mCreaseData;
    // The null tells EnsureCreaseData to build a fresh record next time, and keeps the destructor
    // from deleting twice.
    mCreaseData = nullptr;
}

// ==== building =================================================================================

MEEdgeList::MEEdgeList() : mEdges(8, 4), mVertHeads(8, 4), mLinks(8, 4) {}

bool MEEdgeList::Begin(unsigned numVerts)
{
    const int32_t n = static_cast<int32_t>(numVerts);
    bool ok = true;
    if (mVertHeads.Capacity() < n)
        ok = mVertHeads.Resize(n, false);
    mVertHeads.RemoveAll();
    // One head per vertex, each -1 for an empty chain. The resulting count is the vertex range
    // that later calls check against.
    for (int32_t v = 0; ok && v < n; ++v)
        ok = mVertHeads.Append(-1);
    mLinks.RemoveAll();
    if (ok && mLinks.Capacity() < n)
        ok = mLinks.Resize(n, false);
    mEdges.SetGrowBy(n);
    mVertHeads.SetGrowBy(n);
    mLinks.SetGrowBy(n);
    mEdges.RemoveAll();
    mLinks.RemoveAll();
    if (!ok)
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
    return ok;
}

bool MEEdgeList::AddEdge(unsigned from, unsigned to, unsigned poly, int fromNormal, int toNormal,
                         int fromCorner, int toCorner, bool match)
{
    if (from == to)
        return false;
    if (match) {
        const int e =
            FindEdgeMatchInternal(static_cast<int>(from), static_cast<int>(to), static_cast<int>(poly));
        if (e >= 0) {
            MEEdge& edge = mEdges[e];
            // A completed edge is no longer open, so a third polygon on the same two vertices
            // finds no match here and gets a record of its own. Both ends are already chained, so
            // no links are added.
            edge.mEdgeFlags &= ~kEdgeOpen;
            edge.mPoly2 = static_cast<int32_t>(poly);
            // Corners are stored by the edge's vertices, not by the second polygon's direction. If
            // polygon 0 made edge 3 -> 5 and polygon 1 now brings 5 -> 3 with corners 0 and 1,
            // mCornerP2V1 becomes 1, mCornerP2V2 becomes 0 and the reversed flag is set.
            if (static_cast<int32_t>(to) == edge.mVert2) {
                edge.mCornerP2V1 = fromCorner;
                edge.mCornerP2V2 = toCorner;
                edge.mEdgeFlags &= ~kEdgeP2Reversed;
            } else {
                edge.mCornerP2V1 = toCorner;
                edge.mCornerP2V2 = fromCorner;
                edge.mEdgeFlags |= kEdgeP2Reversed;
            }
            // Unlike the corners, the first and closing flags follow the incoming polygon's own
            // direction, so they test fromCorner and toCorner directly.
            edge.mEdgeFlags =
                fromCorner == 0 ? (edge.mEdgeFlags | kEdgeP2First) : (edge.mEdgeFlags & ~kEdgeP2First);
            edge.mEdgeFlags =
                toCorner == 0 ? (edge.mEdgeFlags | kEdgeP2Closing) : (edge.mEdgeFlags & ~kEdgeP2Closing);
            return true;
        }
    }
    return AddEdgeInternal(static_cast<int>(from), static_cast<int>(to), static_cast<int>(poly), fromNormal,
                           toNormal, fromCorner, toCorner);
}

bool MEEdgeList::AddEdgeInternal(int from, int to, int poly, int, int, int fromCorner, int toCorner)
{
    // An edge is listed only with both its vertex chains: an end outside the list is refused.
    if (from < 0 || from >= mVertHeads.Count() || to < 0 || to >= mVertHeads.Count()) {
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
        return false;
    }
    MEEdge edge;
    edge.mPoly1 = poly;
    edge.mPoly2 = -1;
    edge.mVert1 = from;
    edge.mVert2 = to;
    edge.mCornerP1V1 = fromCorner;
    edge.mCornerP1V2 = toCorner;
    // Taken before the append, the count is the position the edge will get. Queries return mIndex
    // as the edge's index, so the two must agree.
    edge.mIndex = mEdges.Count();
    edge.mEdgeFlags = kEdgeOpen;
    if (fromCorner == 0)
        edge.mEdgeFlags |= kEdgeP1First;
    if (toCorner == 0)
        edge.mEdgeFlags |= kEdgeP1Closing;
    if (!mEdges.Append(edge)) {
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
        return false;
    }
    return AddEdgeLinkInternal(from, to, edge.mIndex);
}

bool MEEdgeList::AddEdgeLinkInternal(int from, int to, int edge)
{
    // Each edge adds two links, one per end. Starting empty, edge 0 (3 -> 5) makes links 0 and 1,
    // with head[3] = 0 and head[5] = 1. Edge 1 (3 -> 7) then adds link 2 with mNext 0 and sets
    // head[3] to 2, so vertex 3 lists edge 1 before edge 0.
    for (int v : {from, to}) {
        if (v < 0 || v >= mVertHeads.Count()) {
            PB_CallAssert_(kMEEdgeListSrc, __LINE__);
            return false;
        }
        SEdgeLink link;
        link.mEdge = edge;
        link.mNext = mVertHeads[v];
        if (!mLinks.Append(link)) {
            PB_CallAssert_(kMEEdgeListSrc, __LINE__);
            return false;
        }
        // The head moves only after the append has succeeded and the link has saved the old head;
        // otherwise the rest of the chain would be lost.
        mVertHeads[v] = mLinks.Count() - 1;
    }
    return true;
}

bool MEEdgeList::Reserve(int edges)
{
    // The upper limit keeps 2 * edges below from overflowing. Zero succeeds without doing
    // anything, and negative counts fail.
    if (edges <= 0 || edges > INT32_MAX / 2)
        return edges == 0;
    bool ok = true;
    if (mEdges.Capacity() < edges)
        ok = mEdges.Resize(edges, true);
    if (ok && mLinks.Capacity() < 2 * edges)
        ok = mLinks.Resize(2 * edges, true);
    return ok;
}

bool MEEdgeList::End()
{
    bool ok = mLinks.Resize(mLinks.Count(), true);
    // The resize stands left of && so that it runs even when an earlier one failed.
    ok = mEdges.Resize(mEdges.Count(), true) && ok;
    ok = mVertHeads.Resize(mVertHeads.Count(), true) && ok;
    if (!ok)
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
    return ok;
}

// ==== queries ==================================================================================

MEEdge* MEEdgeList::Edge(int i)
{
    if (i < 0 || i >= mEdges.Count()) {
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
        return nullptr;
    }
    // The pointer is into the array's storage, so it must not be kept across calls that append or
    // resize.
    return &mEdges[i];
}

const MEEdge* MEEdgeList::Edge(int i) const
{
    return const_cast<MEEdgeList*>(this)->Edge(i);
}

int MEEdgeList::VertHead(unsigned vert) const
{
    // Unsigned compare: an index that came from a negative int is outside too.
    return vert < static_cast<unsigned>(mVertHeads.Count()) ? mVertHeads[static_cast<int32_t>(vert)] : -1;
}

int MEEdgeList::FindEdge(unsigned vert, unsigned other, int poly) const
{
    const int32_t o = static_cast<int32_t>(other);
    for (int l = VertHead(vert); l >= 0; l = mLinks[l].mNext) {
        const MEEdge& e = mEdges[mLinks[l].mEdge];
        // Edges in this chain already touch vert, so testing for the other vertex at either end
        // finds the edge in both directions.
        if (e.mVert1 != o && e.mVert2 != o)
            continue;
        // A poly of -1 accepts any edge between the two vertices, and the newest one is returned.
        if (poly == -1 || e.mPoly1 == poly || e.mPoly2 == poly)
            return e.mIndex;
    }
    return -1;
}

int MEEdgeList::FindEdgeMatchInternal(int from, int to, int poly) const
{
    if (from < 0)
        return -1;
    for (int l = VertHead(static_cast<unsigned>(from)); l >= 0; l = mLinks[l].mNext) {
        const int ei = mLinks[l].mEdge;
        if (ei < 0)
            return -1;
        const MEEdge& e = mEdges[ei];
        // Relies on from and to being different, which AddEdge checks first. The polygon test
        // keeps a polygon that passes the same two vertices twice from becoming its own neighbour.
        if ((e.mVert1 == to || e.mVert2 == to) && e.IsOpenEdge() && e.mPoly1 != poly)
            return ei;
    }
    return -1;
}

int MEEdgeList::NextEdgePoly(const MEEdge* edge, int poly, bool atVert1) const
{
    if (!edge) {
        PB_CallAssert_(kMEEdgeListSrc, __LINE__);
        return 0;
    }
    const int v = atVert1 ? edge->mVert1 : edge->mVert2;
    if (v < 0)
        return -1;
    for (int l = VertHead(static_cast<unsigned>(v)); l >= 0; l = mLinks[l].mNext) {
        const MEEdge& e = mEdges[mLinks[l].mEdge];
        // Skips the edge itself, which is in the same chain. For a lone triangle 0, 1, 2 with
        // edges 0 (0 -> 1), 1 (1 -> 2) and 2 (2 -> 0), edge 0 gives edge 2 at its first vertex and
        // edge 1 at its second.
        if (e.mIndex != edge->mIndex && (e.mPoly1 == poly || e.mPoly2 == poly))
            return e.mIndex;
    }
    return -1;
}

int MEEdgeList::GetAttachedEdgeP1V1(const MEEdge* edge) const
{
    // A null edge is passed on without being read, so NextEdgePoly reports it and supplies the
    // result.
    return edge ? NextEdgePoly(edge, edge->mPoly1, true) : NextEdgePoly(nullptr, 0, true);
}

int MEEdgeList::GetAttachedEdgeP1V2(const MEEdge* edge) const
{
    return edge ? NextEdgePoly(edge, edge->mPoly1, false) : NextEdgePoly(nullptr, 0, false);
}

int MEEdgeList::GetAttachedEdgeP2V1(const MEEdge* edge) const
{
    // On an open edge mPoly2 is -1, which matches the second polygon of other open edges. The
    // result is then another open edge at that vertex, or -1 if there is none.
    return edge ? NextEdgePoly(edge, edge->mPoly2, true) : NextEdgePoly(nullptr, 0, true);
}

int MEEdgeList::GetAttachedEdgeP2V2(const MEEdge* edge) const
{
    return edge ? NextEdgePoly(edge, edge->mPoly2, false) : NextEdgePoly(nullptr, 0, false);
}

void MEEdgeList::GetNeighborVerts(unsigned vert, BArray<unsigned int>& out) const
{
    // Old contents are dropped first, so a vertex without edges or outside the list gives an empty
    // result.
    out.RemoveAll();
    for (int l = VertHead(vert); l >= 0; l = mLinks[l].mNext) {
        const MEEdge& e = mEdges[mLinks[l].mEdge];
        for (int32_t v : {e.mVert1, e.mVert2}) {
            const unsigned u = static_cast<unsigned>(v);
            if (u == vert)
                continue;
            // Two records can join the same pair of vertices, for example when a third polygon
            // shares an edge, so each neighbour is looked up before it is added. The order follows
            // the chain, newest edge first.
            bool seen = false;
            for (int32_t i = 0; i < out.Count() && !seen; ++i)
                seen = out[i] == u;
            if (!seen)
                out.Append(u);
        }
    }
}
