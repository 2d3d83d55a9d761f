// QRAX_HBVO: the bounding-volume-hierarchy ray accelerator, a tree of boxes whose nodes hold child
// nodes and primitives, about four-way. Owns its nodes; borrows the primitives. Built once on one
// thread, then read by every render thread at once.
//
// The queries run on a compact copy of the node tree: per node the boxes of up to four children side
// by side, tested against a ray at once, and the node's primitives as triangle copies in one run, nodes
// and runs in depth-first order. The children a ray meets are taken nearest box first.
#pragma once

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Primitive.h"
#include "raytrace/QRAX_Triangle.h"

#include <cstdint>
#include <vector>

class HBVO_Group;

class QRAX_HBVO : public QRAX_Accelerator {
public:
    struct qrax_hbvo_node {
        qrax_hbvo_node** children = nullptr;  // owns the array and the children; null without any
        unsigned childCount = 0;
        const QRAX_Primitive** primitives = nullptr;  // owns the array; null without any
        unsigned primitiveCount = 0;
        QRAX_AABox box;
    };

    QRAX_HBVO() = default;  // empty: no root
    ~QRAX_HBVO() override;
    QRAX_HBVO(const QRAX_HBVO&) = delete;
    QRAX_HBVO& operator=(const QRAX_HBVO&) = delete;

    // (Re)builds over the primitives, freeing any previous tree first; no primitives leave it empty.
    void init(const QRAX_Primitive** primitives, unsigned count);
    qrax_hbvo_node* build(HBVO_Group* group);
    // Frees the node and all below it and nulls the pointer; a null pointer is left alone.
    static void cleanup(qrax_hbvo_node*& node);

    bool rayIntersect(QRAX_RayIntersection& hit) const override;
    bool testRayIntersect(QRAX_RayIntersection& hit) const override;
    void allRayIntersectInit(QRAX_RayIntersection* record) override;
    bool next() override;

    // Depth first into every node the ray meets before the record's t, or that holds its origin, in
    // stored order through the node tree itself.
    static bool intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit);
    static bool test_intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit);

    const qrax_hbvo_node* Root() const { return root; }
    unsigned PrimitiveCount() const { return primitiveCount; }

private:
    // Up to four children's boxes, lanes of one axis side by side; an unused or empty lane has its
    // minimum above its maximum, so no ray enters it.
    struct alignas(64) Wide {
        Wide();  // no lanes, no primitives
        float lo[3][4], hi[3][4];
        int32_t child[4];  // into `wide`, -1 for an unused lane
        uint32_t first;    // the node's primitives: `records` first .. first + count - 1
        uint32_t count;
    };
    template <bool kAnyHit>
    bool Walk(QRAX_RayIntersection& hit) const;
    // Points lane `lane` of `wide[at]` at a new compact node with the box.
    void SetLane(uint32_t at, unsigned lane, const QRAX_AABox& box);
    // Fills `wide[at]` from the node and lays out the nodes below; false for a node of more than four
    // children or a tree deeper than the query's stack holds.
    bool LayOut(const qrax_hbvo_node* node, uint32_t at, unsigned level);

    qrax_hbvo_node* root = nullptr;  // owns
    unsigned primitiveCount = 0;
    QRAX_AllHits allHits;
    std::vector<Wide> wide;  // [0] holds the root in its first lane
    std::vector<QRAX_TriangleCopy> records;
    std::vector<const QRAX_Primitive*> recordPrimitives;  // the primitive of each record
    bool compact = false;  // the queries run on the compact nodes, else on the node tree
};
