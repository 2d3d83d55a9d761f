// QRAX_HBVO: the bounding-volume-hierarchy ray accelerator, a tree of boxes whose nodes hold child
// nodes and primitives, about four-way. Owns its nodes; borrows the primitives. Built once on one
// thread, then read by every render thread at once.
#pragma once

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Primitive.h"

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

    // Depth first into every node the ray meets before the record's t, or that holds its origin.
    static bool intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit);
    static bool test_intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit);

    const qrax_hbvo_node* Root() const { return root; }
    unsigned PrimitiveCount() const { return primitiveCount; }

private:
    qrax_hbvo_node* root = nullptr;  // owns
    unsigned primitiveCount = 0;
    QRAX_AllHits allHits;
};
