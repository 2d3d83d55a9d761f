// MEEdgeList: the adjacency of a display mesh: every undirected polygon edge once, with its one or
// two polygons, the corner of each end in each polygon and flag bits, plus a chain of edges per
// vertex (newest first). Owns its edges, and each edge owns its crease data.
//
// Build:  Begin(numVerts) -> AddEdge(...) per polygon edge -> End()
// Then:   FindEdge / NextEdgePoly / GetAttachedEdge* / GetNeighborVerts; the crease generator
//         attaches MECreaseVertexData and the facing pass writes flags.
#pragma once

#include "Base/BArray.h"

#include <cstdint>

enum : uint32_t {
    kEdgeOpen = 0x1,         // one polygon only; mPoly2 is -1
    kEdgeSilhouette = 0x2,   // one polygon faces the eye, the other away
    kEdgeSplit = 0x4,        // hard crease or texture seam: the ends get their own vertices
    kEdgeSmooth = 0x10,      // normals stay shared over the edge
    kEdgeP2Reversed = 0x20,  // the second polygon runs mVert2 -> mVert1
    kEdgeP1V1Done = 0x40,    // the first polygon's vertex at mVert1 is settled
    kEdgeP1V2Done = 0x80,
    kEdgeP2V1Done = 0x100,
    kEdgeP2V2Done = 0x200,
    kEdgeP1Closing = 0x400,  // ends at corner 0 of the first polygon
    kEdgeP2Closing = 0x800,  // ends at corner 0 of the second polygon (its own direction)
    kEdgeP1First = 0x1000,   // starts at corner 0 of the first polygon
    kEdgeP2First = 0x2000,
    kEdgeFrontFacing = 0x4000,  // at least one polygon faces the eye
    kEdgeVisited = 0x8000,      // scratch of the sweep around one vertex
    kEdgeMaterialBoundary = 0x10000
};

class MEEdge;

// The vertex each polygon of an edge uses at each end once vertices have been split.
struct MECreaseVertexData {
    // From the edge's own vertices; the second polygon's fields are -1 for an open or null edge.
    explicit MECreaseVertexData(const MEEdge* edge);

    int32_t mP1V1;
    int32_t mP1V2;
    int32_t mP2V1;
    int32_t mP2V2;
};

class MEEdge {
public:
    MEEdge();
    // Copies carry their own copy of the crease data, so the array may move edges at any time.
    MEEdge(const MEEdge& other);
    MEEdge& operator=(const MEEdge& other);
    ~MEEdge();

    bool IsOpenEdge() const { return (mEdgeFlags & kEdgeOpen) != 0; }

    // Create the crease data from the edge when missing, then set the field(s).
    void CreateCreaseData(int p1v1, int p1v2, int p2v1, int p2v2);
    void SetCreaseDataP1V1(int v);
    void SetCreaseDataP1V2(int v);
    void SetCreaseDataP2V1(int v);
    void SetCreaseDataP2V2(int v);
    // Drops the crease data (the ends then use the edge's own vertices).
    void ClearCreaseData();

    int32_t mPoly1;  // the polygon whose edge created the record
    int32_t mPoly2;  // -1 while open
    int32_t mVert1;  // in the first polygon's direction
    int32_t mVert2;
    MECreaseVertexData* mCreaseData;  // owns; null until creases are generated
    int32_t mCornerP1V1;              // corner number of mVert1 in the first polygon
    int32_t mCornerP1V2;
    int32_t mCornerP2V1;  // 0 while open
    int32_t mCornerP2V2;
    uint32_t mEdgeFlags;
    int32_t mIndex;  // own position in the list

private:
    MECreaseVertexData* EnsureCreaseData();
};

class MEEdgeList {
public:
    struct SEdgeLink {
        int32_t mEdge = -1;
        int32_t mNext = -1;  // next link of the same vertex, -1 at the chain's end
    };

    MEEdgeList();

    // ---- building ----
    bool Begin(unsigned numVerts);
    // The edge of `poly` from `from` (corner fromCorner) to `to`. With `match` an open edge of
    // another polygon on the same two vertices takes poly as its second polygon. The normal
    // indices are accepted and not stored. False for from == to, an end outside the vertices
    // given to Begin or a failed append.
    bool AddEdge(unsigned from, unsigned to, unsigned poly, int fromNormal, int toNormal, int fromCorner,
                 int toCorner, bool match);
    bool AddEdgeInternal(int from, int to, int poly, int fromNormal, int toNormal, int fromCorner,
                         int toCorner);
    bool AddEdgeLinkInternal(int from, int to, int edge);
    // Room for `edges` edges and their links (after Begin), so that a build of that many neither
    // regrows the arrays nor has End copy them; more edges still grow the arrays.
    bool Reserve(int edges);
    bool End();

    // ---- queries (edge indices; -1 for none) ----
    int FindEdge(unsigned vert, unsigned other, int poly) const;
    int FindEdgeMatchInternal(int from, int to, int poly) const;
    // The other edge of `poly` at the edge's first (atVert1) or second vertex; 0 for a null edge.
    int NextEdgePoly(const MEEdge* edge, int poly, bool atVert1) const;
    int GetAttachedEdgeP1V1(const MEEdge* edge) const;
    int GetAttachedEdgeP1V2(const MEEdge* edge) const;
    int GetAttachedEdgeP2V1(const MEEdge* edge) const;
    int GetAttachedEdgeP2V2(const MEEdge* edge) const;
    void GetNeighborVerts(unsigned vert, BArray<unsigned int>& out) const;

    int NumEdges() const { return mEdges.Count(); }
    int NumVerts() const { return mVertHeads.Count(); }
    // Null (reported) for an index outside the list.
    MEEdge* Edge(int i);
    const MEEdge* Edge(int i) const;
    // The newest link of a vertex, -1 for none or a vertex outside the list.
    int VertHead(unsigned vert) const;
    // The edges as one array of NumEdges() records, for loops over all of them.
    MEEdge* EdgeData() { return mEdges.Data(); }
    const MEEdge* EdgeData() const { return mEdges.Data(); }
    const SEdgeLink& Link(int i) const { return mLinks[i]; }

private:
    BArray<MEEdge> mEdges;
    BArray<int> mVertHeads;
    BArray<SEdgeLink> mLinks;
};
