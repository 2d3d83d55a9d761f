// CPB_EdgeList: the scanline renderer's list of the distinct edges of a mesh, each with the one or
// two polygons on it, found through per-vertex chains (one through each end). Owns its arrays (CPB_ArrayBase storage on
// the platform heap); the polygons and vertices are only numbers.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"

#include <cstdint>

class CPB_EdgeList {
public:
    // One distinct edge: its first polygon, the second or -1, its two vertices, and how often a
    // weld seam claimed it (a shared edge is never an outline).
    struct SEdge {
        int32_t poly0;
        int32_t poly1;
        uint32_t v0;
        uint32_t v1;
        int32_t shareCount;
    };
    // The caller's numbers of the edge as added with the first and with the second polygon (-1).
    struct SKorvuEdgeIndex {
        int32_t first;
        int32_t second;
    };
    // The next edge in the chain of the edge's smaller vertex, and in that of its larger vertex;
    // -1 at the end.
    struct SEdgeAux {
        int32_t nextInChain;
        int32_t nextInHighChain;
    };

    CPB_EdgeList() = default;

    // Per-vertex chains for `numVerts` vertices, edge arrays emptied; false out of memory.
    bool Begin(unsigned int numVerts);
    // Pairs (v0, v1) in either order with an edge that has no second polygon yet, else appends a
    // new edge; false out of memory.
    bool AddEdge(unsigned int v0, unsigned int v1, unsigned int poly, unsigned int edgeNumber);
    // Trims the arrays to their counts.
    bool End();
    // Releases every array (capacity 0); false when one failed.
    bool ReleaseAll();

    int NumEdges() const { return mEdges.Count(); }
    int NumVerts() const { return mChainHeads.Count(); }
    const SEdge* Edges() const { return mEdges.Data(); }
    SEdge* Edges() { return mEdges.Data(); }
    // The first edge meeting at the vertex (-1 for none or a vertex out of range), and the edge
    // after `edge` among those meeting at it.
    int32_t FirstEdgeAt(uint32_t vertex) const;
    int32_t NextEdgeAt(int32_t edge, uint32_t vertex) const;
    const SKorvuEdgeIndex* Indices() const { return mIndices.Data(); }

private:
    CPB_ArrayBase<CPB_SimpleAlloc<SEdge, SEdge> > mEdges;
    CPB_ArrayBase<CPB_SimpleAlloc<SKorvuEdgeIndex, SKorvuEdgeIndex> > mIndices;
    CPB_ArrayBase<CPB_SimpleAlloc<SEdgeAux, SEdgeAux> > mAux;        // parallel to mEdges
    CPB_ArrayBase<CPB_SimpleAlloc<int32_t, int32_t> > mChainHeads;  // per vertex, -1: none
    CPB_ArrayBase<CPB_SimpleAlloc<int32_t, int32_t> > mHighChainHeads;  // per vertex as the larger end
};
