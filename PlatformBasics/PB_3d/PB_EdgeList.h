// CPB_EdgeList: the scanline renderer's list of the distinct edges of a mesh, each with the one or
// two polygons on it, found through per-vertex chains. Owns its arrays (CPB_ArrayBase storage on
// the platform heap); the polygons and vertices are only numbers.
//
// CPB_ArrayBase<Alloc> is the renderer's array storage: count, capacity, a flags word (0x20000000:
// the storage is not the array's; low 29 bits: growth step, 0 doubles) and the data.
#pragma once

#include <cstdint>

template <class T, class Elem>
struct CPB_SimpleAlloc {
    typedef Elem ElemType;
};

template <class Alloc>
class CPB_ArrayBase {
public:
    typedef typename Alloc::ElemType T;
    enum : uint32_t { kNotOwned = 0x20000000u, kGrowMask = 0x1FFFFFFFu };

    CPB_ArrayBase() : mCount(0), mCapacity(0), mFlags(0), mData(nullptr) {}
    ~CPB_ArrayBase() { Release(); }
    CPB_ArrayBase(const CPB_ArrayBase&) = delete;
    CPB_ArrayBase& operator=(const CPB_ArrayBase&) = delete;

    // True when the array has at least (grow) or exactly (no grow) `capacity` slots afterwards;
    // shrinking below the count lowers the count. False (array unchanged) on failure.
    bool SetSpace(int capacity, unsigned char grow);
    // Appends one element, growing by the rule of SetSpace; false out of memory.
    bool Append(const T& value)
    {
        if (mCount >= mCapacity && !SetSpace(mCount + 1, 1))
            return false;
        mData[mCount++] = value;
        return true;
    }
    // Capacity 0, count 0, data none, the not-owned flag cleared; false when releasing failed.
    bool Release();
    void SetGrowStep(uint32_t step) { mFlags = (mFlags & ~kGrowMask) | (step & kGrowMask); }
    void Empty() { mCount = 0; }

    int Count() const { return mCount; }
    int Capacity() const { return mCapacity; }
    T* Data() { return mData; }
    const T* Data() const { return mData; }
    T& operator[](int i) { return mData[i]; }
    const T& operator[](int i) const { return mData[i]; }

private:
    int32_t mCount;
    int32_t mCapacity;
    uint32_t mFlags;
    T* mData;  // owns unless kNotOwned
};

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
