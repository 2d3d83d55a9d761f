// CPB_EdgeList: the scanline renderer's list of the distinct edges of a mesh, each with the one or
// two polygons on it, found through per-vertex chains. Owns its arrays (CPB_ArrayBase storage on
// the platform heap); the polygons and vertices are only numbers.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"

#include <cstdint>

class CPB_EdgeList {
public:
    // One distinct edge: its first polygon, the second or -1, and its two vertices.
    struct SEdge {
        int32_t poly0;
        int32_t poly1;
        uint32_t v0;
        uint32_t v1;
    };
    // The caller's numbers of the edge as added with the first and with the second polygon (-1).
    struct SKorvuEdgeIndex {
        int32_t first;
        int32_t second;
    };
    // The next edge in the chain of the edge's smaller vertex, -1 at the end.
    struct SEdgeAux {
        int32_t nextInChain;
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
    const SEdge* Edges() const { return mEdges.Data(); }
    const SKorvuEdgeIndex* Indices() const { return mIndices.Data(); }

private:
    CPB_ArrayBase<CPB_SimpleAlloc<SEdge, SEdge> > mEdges;
    CPB_ArrayBase<CPB_SimpleAlloc<SKorvuEdgeIndex, SKorvuEdgeIndex> > mIndices;
    CPB_ArrayBase<CPB_SimpleAlloc<SEdgeAux, SEdgeAux> > mAux;        // parallel to mEdges
    CPB_ArrayBase<CPB_SimpleAlloc<int32_t, int32_t> > mChainHeads;  // per vertex, -1: none
};
