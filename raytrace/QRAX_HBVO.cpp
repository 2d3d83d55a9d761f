/*
 * Builds a tree of boxes over the primitives and answers ray queries with it. init wraps the
 * primitives for the optimizer, copies the groups it returns into pointer nodes, and then lays
 * those out as an array of four-lane records. Queries walk the array when the layout succeeded and
 * otherwise recurse through the nodes; the all-hits iteration is built on the nearest-hit query.
 * Until init has run with at least one primitive there is no root, and both queries return false.
 */
#include "raytrace/QRAX_HBVO.h"

#include "raytrace/HBVO_Optimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr unsigned kDepthLimit = 50;
constexpr unsigned kLeafSize = 4;
// Merging two binary levels into one gives a node at most four child groups, which is what a
// compact record has lanes for.
constexpr unsigned kMergeDepth = 2;
// Each compact level on the way down leaves at most three lanes on the stack.
constexpr unsigned kStackEntries = 256;
// (256 - 4) / 3 is 84 levels. LayOut refuses a deeper tree, and Walk relies on that when it pushes
// without a bounds check.
constexpr unsigned kStackLevels = (kStackEntries - 4) / 3;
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
    // Everything from an earlier build goes first, so a count of zero leaves a null root and no
    // compact records.
    cleanup(root);
    wide.clear();
    records.clear();
    recordPrimitives.clear();
    compact = false;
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
    // The optimizer leaves the group boxes unset, and build copies them, so they must be computed
    // before it runs.
    top->updateBoundingVolume(0);
    root = build(top);
    // The groups are freed while the wrapped objects still exist, because cleanup also calls each
    // member object. The nodes hold copies of the boxes and primitive pointers, so they need
    // neither afterwards.
    top->cleanup();

    records.reserve(count);
    recordPrimitives.reserve(count);
    // Record 0 only leads in: its lane 0 holds the root's box and points to record 1, the root
    // itself. Walk thus tests the root's box like that of any other node.
    wide.assign(1, Wide{});
    SetLane(0, 0, root->box);
    compact = LayOut(root, 1, 1);
    if (!compact) {
        // Swapping with an empty vector gives the memory back, which clear would not do. The
        // pointer nodes stay and serve the queries.
        std::vector<Wide>().swap(wide);
        std::vector<QRAX_TriangleCopy>().swap(records);
        std::vector<const QRAX_Primitive*>().swap(recordPrimitives);
    }
}

namespace {}  // namespace

// The bounds start inverted, so an unused lane gets an entry of plus infinity and an exit of minus
// infinity. It is never met, and its child of -1 is never used as an index.
QRAX_HBVO::Wide::Wide() : first(0), count(0)
{
    for (unsigned a = 0; a < 3; ++a) {
        for (unsigned lane = 0; lane < 4; ++lane) {
            lo[a][lane] = std::numeric_limits<float>::infinity();
            hi[a][lane] = -std::numeric_limits<float>::infinity();
        }
    }
    for (int32_t& c : child) {
        c = -1;
    }
}

void QRAX_HBVO::SetLane(uint32_t at, unsigned lane, const QRAX_AABox& box)
{
    Wide& w = wide[at];
    // The present size is the index of the record appended at the end of this method. The append
    // must come last, since it can move the array and leave `w` dangling.
    w.child[lane] = static_cast<int32_t>(wide.size());
    // A lane with an empty box keeps the inverted bounds, so its subtree is laid out but not
    // entered.
    if (!box.empty) {
        const QRAX_Vector3 lo = box.minimum(), hi = box.maximum();
        for (unsigned a = 0; a < 3; ++a) {
            w.lo[a][lane] = lo[a];
            w.hi[a][lane] = hi[a];
        }
    }
    wide.emplace_back();
}

// Fills record `at` and everything below it. On false the arrays are only partly filled, and init
// discards them.
bool QRAX_HBVO::LayOut(const qrax_hbvo_node* node, uint32_t at, unsigned level)
{
    if (node->childCount > 4 || level > kStackLevels) {
        return false;
    }
    // A node's primitives form one run: with 10 records present and 3 primitives, it covers 10 to
    // 12. Both arrays grow together, so one index serves for the copy and its primitive.
    wide[at].first = static_cast<uint32_t>(records.size());
    wide[at].count = node->primitiveCount;
    for (unsigned i = 0; i < node->primitiveCount; ++i) {
        records.push_back(QRAX_TriangleCopy::Of(node->primitives[i], static_cast<uint32_t>(records.size())));
        recordPrimitives.push_back(node->primitives[i]);
    }
    // Siblings side by side, then each one's own subtree.
    const auto firstChild = static_cast<uint32_t>(wide.size());
    // All lanes are set before the first recursion, which keeps siblings adjacent: with 7 records
    // present, three children become 7, 8 and 9, as `firstChild + lane` expects.
    for (unsigned lane = 0; lane < node->childCount; ++lane) {
        SetLane(at, lane, node->children[lane]->box);
    }
    for (unsigned lane = 0; lane < node->childCount; ++lane) {
        if (!LayOut(node->children[lane], firstChild + lane, level + 1)) {
            return false;
        }
    }
    return true;
}

QRAX_HBVO::qrax_hbvo_node* QRAX_HBVO::build(HBVO_Group* group)
{
    auto* node = new qrax_hbvo_node;
    const float* b = group->box.bounds;
    node->box = QRAX_AABox(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (unsigned i = 0; i < group->memberCount; ++i) {
        // The first pass counts, so that each array is made at its exact size; the second fills
        // them. A group may mix both kinds: one group and two objects give one child and two
        // primitives.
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

// Frees the subtree from the bottom up and nulls the caller's pointer, so a repeated call does
// nothing. The primitives are borrowed; only the array of pointers is freed.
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
        // The call stands left of `||` so that it runs even after a hit: a later primitive or
        // child may be nearer.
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

namespace {

// A ray against the four lanes of a compact node: the bit of each lane whose box the ray meets between
// its origin and `limit`, and the distance where it enters each.
struct LaneRay {
    float origin[3], inverse[3];
    bool negative[3];

    explicit LaneRay(const QRAX_Ray& ray)
    {
        for (unsigned a = 0; a < 3; ++a) {
            const float d = ray.direction[a];
            origin[a] = ray.origin[a];
            // A zero or tiny component gets a large finite inverse, so no product is 0 * inf.
            inverse[a] = std::fabs(d) > 1e-30f ? 1.0f / d : std::copysign(1e30f, d);
            // signbit also counts -0 as negative, which agrees with its inverse of -1e30.
            negative[a] = std::signbit(d);
        }
    }

    template <typename Wide>
    unsigned Meets(const Wide& w, float limit, float entry[4]) const
    {
#if defined(__SSE__)
        // Starting from 0 and `limit` rules out boxes behind the origin or past the limit, and
        // gives a box around the origin an entry of 0.
        __m128 near = _mm_setzero_ps(), far = _mm_set1_ps(limit);
        for (unsigned a = 0; a < 3; ++a) {
            const __m128 o = _mm_set1_ps(origin[a]), inv = _mm_set1_ps(inverse[a]);
            // These aligned loads need each row of `lo` and `hi` on a 16-byte boundary.
            const __m128 lo = _mm_load_ps(w.lo[a]), hi = _mm_load_ps(w.hi[a]);
            // The sign picks the face met first: from origin 10 in direction -1, a slab from 2 to
            // 4 is entered at its high face at 6 and left at 8.
            const __m128 t0 = _mm_mul_ps(_mm_sub_ps(negative[a] ? hi : lo, o), inv);
            const __m128 t1 = _mm_mul_ps(_mm_sub_ps(negative[a] ? lo : hi, o), inv);
            near = _mm_max_ps(near, t0);
            far = _mm_min_ps(far, t1);
        }
        _mm_storeu_ps(entry, near);
        return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(near, far)));
#else
        unsigned mask = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            float tNear = 0, tFar = limit;
            for (unsigned a = 0; a < 3; ++a) {
                const float t0 = ((negative[a] ? w.hi : w.lo)[a][lane] - origin[a]) * inverse[a];
                const float t1 = ((negative[a] ? w.lo : w.hi)[a][lane] - origin[a]) * inverse[a];
                tNear = t0 > tNear ? t0 : tNear;
                tFar = t1 < tFar ? t1 : tFar;
            }
            entry[lane] = tNear;
            mask |= tNear <= tFar ? 1u << lane : 0u;
        }
        return mask;
#endif
    }
};

}  // namespace

// The node boxes are the primitives' padded boxes and their unions, and a box is entered from its
// entry up to the record's t inclusive, so every node the node tree's own test enters is entered.
template <bool kAnyHit>
bool QRAX_HBVO::Walk(QRAX_RayIntersection& hit) const
{
    const QRAX_Ray& ray = *hit.ray;
    const LaneRay lanes(ray);
    const QRAX_Vector3 o = ray.origin, D = ray.direction;
    struct Entry {
        uint32_t node;
        float t;
    };
    Entry stack[kStackEntries];
    unsigned top = 0;
    uint32_t node = 0;
    bool found = false;
    for (;;) {
        const Wide& w = wide[node];
        for (uint32_t i = w.first, end = w.first + w.count; i < end; ++i) {
            const QRAX_TriangleCopy& r = records[i];
            // For a Plain record MayHit can spare the call to the primitive; other records go
            // straight to it. Only the primitive itself is given the hit record.
            if ((!r.Plain() || r.MayHit(o, D, static_cast<float>(hit.t))) &&
                recordPrimitives[i]->rayIntersect(hit)) {
                found = true;
                if (kAnyHit) {
                    return true;
                }
            }
        }
        float entry[4];
        // Read after the node's own primitives, so that a hit among them already shortens the
        // reach into the children.
        const float limit = static_cast<float>(hit.t);
        const unsigned mask = lanes.Meets(w, limit, entry);
        // The lanes met, nearest last on the stack; the nearest is taken at once.
        Entry met[4];
        unsigned count = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            if ((mask >> lane & 1u) != 0) {
                Entry e{static_cast<uint32_t>(w.child[lane]), entry[lane]};
                unsigned k = count++;
                // Insertion sort, farthest first: entries 5, 2 and 7 end as 7, 5, 2. Then 7 and 5
                // are pushed and the walk goes on with 2.
                for (; k > 0 && met[k - 1].t < e.t; --k) {
                    met[k] = met[k - 1];
                }
                met[k] = e;
            }
        }
        if (count > 0) {
            for (unsigned k = 0; k + 1 < count; ++k) {
                stack[top++] = met[k];
            }
            node = met[count - 1].node;
            continue;
        }
        for (;;) {
            if (top == 0) {
                return found;
            }
            const Entry& next = stack[--top];
            // The entry distance was tested against an older t. If a box was pushed at 5 and a hit
            // at 3 was found since, nothing in it can be nearer, and it is dropped.
            if (next.t <= static_cast<float>(hit.t)) {
                node = next.node;
                break;
            }
        }
    }
}

bool QRAX_HBVO::rayIntersect(QRAX_RayIntersection& hit) const
{
    if (root == nullptr || hit.ray == nullptr) {
        return false;
    }
    return compact ? Walk<false>(hit) : intersect_traverse(root, hit);
}

bool QRAX_HBVO::testRayIntersect(QRAX_RayIntersection& hit) const
{
    if (root == nullptr || hit.ray == nullptr) {
        return false;
    }
    return compact ? Walk<true>(hit) : test_intersect_traverse(root, hit);
}

void QRAX_HBVO::allRayIntersectInit(QRAX_RayIntersection* record)
{
    allHits.Init(record);
}

bool QRAX_HBVO::next()
{
    // Each step comes back through rayIntersect, so it uses whichever form of the tree init left
    // in place.
    return allHits.Next(*this);
}
