#include "PlatformBasics/PB_3d/PB_EdgeList.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"

#include <cstdint>

// ==== CPB_EdgeList =============================================================================

bool CPB_EdgeList::Begin(unsigned int numVerts)
{
    mEdges.Empty();
    mIndices.Empty();
    mAux.Empty();
    mChainHeads.Empty();
    mHighChainHeads.Empty();
    if (numVerts > static_cast<unsigned int>(INT32_MAX) ||
        !mChainHeads.SetSpace(static_cast<int>(numVerts), 0) ||
        !mHighChainHeads.SetSpace(static_cast<int>(numVerts), 0))
        return false;
    for (unsigned int v = 0; v < numVerts; ++v) {
        mChainHeads.Append(-1);
        mHighChainHeads.Append(-1);
    }
    return true;
}

bool CPB_EdgeList::AddEdge(unsigned int v0, unsigned int v1, unsigned int poly, unsigned int edgeNumber)
{
    const unsigned int lo = v0 < v1 ? v0 : v1;
    const unsigned int hi = v0 < v1 ? v1 : v0;
    if (lo >= static_cast<unsigned int>(mChainHeads.Count()))
        return false;
    for (int32_t e = mChainHeads[lo]; e >= 0; e = mAux[e].nextInChain) {
        SEdge& edge = mEdges[e];
        const unsigned int other = edge.v0 == lo ? edge.v1 : edge.v0;
        if (other == hi && edge.poly1 < 0) {
            edge.poly1 = static_cast<int32_t>(poly);
            mIndices[e].second = static_cast<int32_t>(edgeNumber);
            return true;
        }
    }
    // Appended at the chain's end, so the earliest edge without a second polygon pairs first.
    const SEdge edge = {static_cast<int32_t>(poly), -1, v0, v1, 0};
    const SKorvuEdgeIndex index = {static_cast<int32_t>(edgeNumber), -1};
    // An edge from a vertex to itself stays in the low chain only.
    const SEdgeAux aux = {-1, lo != hi ? mHighChainHeads[hi] : -1};
    if (!mEdges.Append(edge) || !mIndices.Append(index) || !mAux.Append(aux))
        return false;
    const int32_t added = mEdges.Count() - 1;
    int32_t* link = &mChainHeads[lo];
    while (*link >= 0)
        link = &mAux[*link].nextInChain;
    *link = added;
    if (lo != hi)
        mHighChainHeads[hi] = added;
    return true;
}

int32_t CPB_EdgeList::FirstEdgeAt(uint32_t vertex) const
{
    if (vertex >= static_cast<uint32_t>(mChainHeads.Count()))
        return -1;
    return mChainHeads[vertex] >= 0 ? mChainHeads[vertex] : mHighChainHeads[vertex];
}

int32_t CPB_EdgeList::NextEdgeAt(int32_t edge, uint32_t vertex) const
{
    if (edge < 0 || edge >= mEdges.Count())
        return -1;
    const SEdge& e = mEdges[edge];
    const uint32_t lo = e.v0 < e.v1 ? e.v0 : e.v1;
    if (vertex == lo) {
        // The low chain ends: go on with the edges whose larger end is the vertex.
        const int32_t next = mAux[edge].nextInChain;
        return next >= 0 ? next : mHighChainHeads[vertex];
    }
    return mAux[edge].nextInHighChain;
}

bool CPB_EdgeList::End()
{
    return mEdges.SetSpace(mEdges.Count(), 0) && mIndices.SetSpace(mIndices.Count(), 0) &&
           mAux.SetSpace(mAux.Count(), 0);
}

bool CPB_EdgeList::ReleaseAll()
{
    bool ok = mEdges.Release();
    ok = mIndices.Release() && ok;
    ok = mAux.Release() && ok;
    ok = mChainHeads.Release() && ok;
    ok = mHighChainHeads.Release() && ok;
    return ok;
}
