// QRAX_KdTree: the kd-tree ray accelerator, built once per render over the world's primitives and
// then only read; the world owns it and destroys it through QRAX_Accelerator. Owns its node blocks and leaf-list pool blocks; borrows the primitives.
//
// Nodes are 8 bytes on 64-bit Linux too: a node's second word is a 32-bit reference, not a pointer.
// An interior node's upper child is a slot number (node block << 20 | slot in block); the lower child
// is always the next slot. While building, a one-primitive leaf holds the primitive's index and a
// longer leaf a list reference (pool block << 13 | entry in block) to `count` 32-bit primitive indices
// in the leaf-list pool. The finished tree copies each leaf's triangles into one run of records, in
// the order the leaves lie in memory, and a leaf then holds the index of its run's first record.
#pragma once

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Primitive.h"
#include "raytrace/QRAX_Triangle.h"

#include <cstdint>
#include <vector>

// An axis-aligned box as minimum x, y, z, then maximum x, y, z.
struct QRAX_KdBox {
    float min[3];
    float max[3];
};

struct QRAX_KdNode {
    // Interior: the split position as a float with its two low bits replaced by the axis (0..2).
    // Leaf: count * 4 + 3.
    uint32_t word;
    uint32_t ref;

    bool IsLeaf() const { return (word & 3u) == 3u; }
    unsigned Axis() const { return word & 3u; }
    float Split() const;  // the stored word read as a float, axis bits included
    unsigned Count() const { return word >> 2; }
};
static_assert(sizeof(QRAX_KdNode) == 8, "kd-tree nodes are two 32-bit words");

// qsort order of sweep edges: by position; at equal positions upper bounds before lower bounds.
int QRAX_CompareKdEdge(const void* a, const void* b);

class QRAX_KdTree : public QRAX_Accelerator {
public:
    // One bound of one primitive on one axis.
    struct Edge {
        float position;
        uint8_t lower;   // 1 for the lower bound of the primitive's box, 0 for the upper
        unsigned index;  // into the builder's per-primitive arrays
    };

    static constexpr unsigned sMaxDepth = 40;
    static constexpr bool sAutoDepth = true;
    static constexpr unsigned kNodesPerBlock = 1u << 20;
    // Slots a block may have used and still start a chain of lower children: the rest (39 slots)
    // holds the deepest possible chain behind the last node started with `NextKdNode(false)`.
    static constexpr unsigned kUpperChildSlotLimit = 1048536;
    static constexpr unsigned kBlockBytes = 8388640;
    static constexpr unsigned kPoolBlockBytes = 32768;
    // A descent through D interior levels uses up to D + 2 entries.
    static constexpr unsigned kStackEntries = sMaxDepth + 2;
    // Nodes of at most this many primitives become leaves: splitting smaller ones around a corner
    // shared by several triangles ran every such corner down to the depth limit.
    static constexpr unsigned kLeafMax = 12;

    QRAX_KdTree();
    ~QRAX_KdTree() override;
    QRAX_KdTree(const QRAX_KdTree&) = delete;
    QRAX_KdTree& operator=(const QRAX_KdTree&) = delete;

    // The depth limit for `count` primitives: 8 + 1.3 * floor(log2 count), at most sMaxDepth.
    static unsigned DepthFor(unsigned count);

    // False when count is 0 or memory runs out; then the tree must only be deleted.
    bool Build(const QRAX_Primitive** primitives, unsigned count);
    // Nearest hit of the record's ray closer than its t; true when a new hit was recorded.
    bool rayIntersect(QRAX_RayIntersection& hit) const override;
    // True at the first hit closer than the record's t, which the record then holds (not
    // necessarily the nearest).
    bool testRayIntersect(QRAX_RayIntersection& hit) const override;
    void allRayIntersectInit(QRAX_RayIntersection* record) override { allHits.Init(record); }
    bool next() override { return allHits.Next(*this); }

    // The next node slot; null when a block cannot be allocated. `inCurrentBlock` takes it from the
    // current block whatever its fill (lower children must follow their parent).
    QRAX_KdNode* NextKdNode(bool inCurrentBlock);
    bool Subdivide(QRAX_KdNode* node, QRAX_KdBox& box, QRAX_KdBox* boxes, const unsigned& count,
                   unsigned* indices, unsigned depth, Edge** edges, unsigned* scratch, unsigned scratchCount,
                   int badRefines, QRAX_Primitive** primitives);

    // Read access for walking the tree.
    const QRAX_KdNode* Root() const { return root; }
    const QRAX_KdBox& RootBox() const { return rootBox; }
    const QRAX_KdNode* UpperChild(const QRAX_KdNode* node) const;
    const QRAX_KdNode* LowerChild(const QRAX_KdNode* node) const { return node + 1; }
    const QRAX_Primitive* LeafPrimitive(const QRAX_KdNode* leaf, unsigned i) const;

    // Test seam: block allocations (node and pool) after this many fail; default never.
    void SetBlockAllocationLimit(unsigned limit) { blockAllocationLimit = limit; }

private:
    bool MakeLeaf(QRAX_KdNode* node, const unsigned* indices, unsigned count);
    uint32_t* PoolAlloc(unsigned count, uint32_t& ref);
    bool MayAllocateBlock();

    unsigned blockUsed = 0;
    QRAX_KdNode* nextSlot = nullptr;
    QRAX_KdNode* root = nullptr;
    std::vector<char*> nodeBlocks;         // owns: raw array-new blocks
    std::vector<QRAX_KdNode*> blockBases;  // first 32-byte aligned slot of each block
    uint32_t lastSlotNumber = 0;           // of the slot NextKdNode handed out last
    QRAX_KdBox rootBox{};
    float padScale = 0;  // the largest coordinate size of the root box, at least 1
    unsigned poolUsed = 0;
    unsigned poolBlockSize = kPoolBlockBytes;
    std::vector<uint32_t*> poolBlocks;  // owns (malloc); the last one is the current block
    float intersectionCost = 60;
    template <bool kAnyHit>
    bool Walk(QRAX_RayIntersection& hit) const;
    const uint32_t* PoolList(uint32_t ref) const;
    // Copies every leaf's records into one run, leaves in memory order, points the leaves at their
    // runs and lets go of the leaf lists; false when memory runs out.
    bool LayOutLeaves(const std::vector<QRAX_TriangleCopy>& byPrimitive);
    std::vector<const QRAX_Primitive*> primitivePointers;  // borrowed
    std::vector<QRAX_TriangleCopy> records;                // leaf runs
    unsigned blockAllocationLimit = ~0u;
    unsigned blocksAllocated = 0;
    QRAX_AllHits allHits;
};
