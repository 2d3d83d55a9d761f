#include "raytrace/QRAX_HBVO.h"

#include "raytrace/HBVO_Optimizer.h"

#include <memory>

namespace {

constexpr unsigned kDepthLimit = 50;
constexpr unsigned kLeafSize = 4;
constexpr unsigned kMergeDepth = 2;
// A primitive's box for the build, padded so that no hit on its faces is cut off.
HBVO_AABox ObjectBox(const QRAX_AABox& primitiveBox)
{
    const QRAX_AABox box = QRAX_PaddedBox(primitiveBox);
    const QRAX_Vector3 lo = box.center - box.halfSize, hi = box.center + box.halfSize;
    return HBVO_AABox(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
}

// A node's box enters unless the ray meets none of its faces before the record's t and starts
// outside it.
bool Enters(const QRAX_HBVO::qrax_hbvo_node* node, const QRAX_RayIntersection& hit)
{
    return node->box.testRayIntersect(hit) || node->box.inside(hit.ray->origin);
}

}  // namespace

QRAX_HBVO::~QRAX_HBVO()
{
    cleanup(root);
}

void QRAX_HBVO::init(const QRAX_Primitive** primitives, unsigned count)
{
    cleanup(root);
    primitiveCount = count;
    if (count == 0) {
        return;
    }
    auto objects = std::make_unique<HBVO_Object[]>(count);
    for (unsigned i = 0; i < count; ++i) {
        objects[i] = HBVO_Object(ObjectBox(primitives[i]->boundingBox()), primitives[i]);
    }
    HBVO_Optimizer optimizer(objects.get(), count, kDepthLimit, kLeafSize, kMergeDepth);
    HBVO_Group* top = optimizer.getHierarchy();
    top->updateBoundingVolume(0);
    root = build(top);
    top->cleanup();
}

QRAX_HBVO::qrax_hbvo_node* QRAX_HBVO::build(HBVO_Group* group)
{
    auto* node = new qrax_hbvo_node;
    const float* b = group->box.bounds;
    node->box = QRAX_AABox(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (unsigned i = 0; i < group->memberCount; ++i) {
        ++(group->members[i]->isGroup() ? node->childCount : node->primitiveCount);
    }
    if (node->childCount > 0) {
        node->children = new qrax_hbvo_node*[node->childCount];
    }
    if (node->primitiveCount > 0) {
        node->primitives = new const QRAX_Primitive*[node->primitiveCount];
    }
    unsigned child = 0, primitive = 0;
    for (unsigned i = 0; i < group->memberCount; ++i) {
        HBVO_Object* member = group->members[i];
        if (member->isGroup()) {
            node->children[child++] = build(static_cast<HBVO_Group*>(member));
        } else {
            node->primitives[primitive++] = member->primitive;
        }
    }
    return node;
}

void QRAX_HBVO::cleanup(qrax_hbvo_node*& node)
{
    if (node == nullptr) {
        return;
    }
    for (unsigned i = 0; i < node->childCount; ++i) {
        cleanup(node->children[i]);
    }
    delete[] node->children;
    delete[] node->primitives;
    delete node;
    node = nullptr;
}

bool QRAX_HBVO::intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit)
{
    if (!Enters(node, hit)) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < node->primitiveCount; ++i) {
        found = node->primitives[i]->rayIntersect(hit) || found;
    }
    for (unsigned i = 0; i < node->childCount; ++i) {
        found = intersect_traverse(node->children[i], hit) || found;
    }
    return found;
}

bool QRAX_HBVO::test_intersect_traverse(const qrax_hbvo_node* node, QRAX_RayIntersection& hit)
{
    if (!Enters(node, hit)) {
        return false;
    }
    for (unsigned i = 0; i < node->primitiveCount; ++i) {
        if (node->primitives[i]->testRayIntersect(hit)) {
            return true;
        }
    }
    for (unsigned i = 0; i < node->childCount; ++i) {
        if (test_intersect_traverse(node->children[i], hit)) {
            return true;
        }
    }
    return false;
}

bool QRAX_HBVO::rayIntersect(QRAX_RayIntersection& hit) const
{
    return root != nullptr && intersect_traverse(root, hit);
}

bool QRAX_HBVO::testRayIntersect(QRAX_RayIntersection& hit) const
{
    return root != nullptr && test_intersect_traverse(root, hit);
}

void QRAX_HBVO::allRayIntersectInit(QRAX_RayIntersection* record)
{
    allHits.Init(record);
}

bool QRAX_HBVO::next()
{
    return allHits.Next(*this);
}
