#include "raytrace/QRAX_KdTree.h"

#include "raytrace/QRAX_Triangle.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

namespace {

constexpr unsigned kExactSweepLimit = 512;
constexpr unsigned kBins = 32;
constexpr unsigned kEdgesPerAxis = 2 * kExactSweepLimit;
constexpr unsigned kPoolEntryBits = 13;  // 32,768-byte pool blocks hold 8,192 indices
constexpr unsigned kSlotBits = 20;
// A plane with one empty side costs as much as any other: at half the cost, cuts that carve empty
// space (inside a closed shell, around a lone object in a wide box) won every node until the depth
// limit, and the leaves there kept hundreds of primitives.
constexpr float kEmptySideFactor = 1.0f;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Surface-area cost of a plane at t on axis a with nB primitives below and nA above.
float PlaneCost(const QRAX_KdBox& box, const float e[3], unsigned a, float t, float invSA, unsigned nB,
                unsigned nA, float K)
{
    const unsigned o1 = a == 0 ? 1 : 0, o2 = a == 2 ? 1 : 2;
    const float side = e[o1] + e[o2], cap = e[o1] * e[o2];
    const float pB = 2.0f * ((t - box.min[a]) * side + cap) * invSA;
    const float pA = 2.0f * ((box.max[a] - t) * side + cap) * invSA;
    const float f = (nB == 0 || nA == 0) ? kEmptySideFactor : 1.0f;
    return 1.0f + f * K * (pB * static_cast<float>(nB) + pA * static_cast<float>(nA));
}

// The exact sweep on one axis: the primitives' box edges sorted along it, a plane priced at each
// edge inside the box; a cheaper plane replaces the best so far (cost, axis, edge index).
void SweepEdges(QRAX_KdTree::Edge* edge, const QRAX_KdBox& box, const QRAX_KdBox* boxes,
                const unsigned* indices, unsigned n, const float e[3], unsigned axis, float SA, float invSA,
                float K, float& bestCost, int& bestAxis, unsigned& bestIndex)
{
    using Edge = QRAX_KdTree::Edge;
    for (unsigned k = 0; k < n; ++k) {
        const QRAX_KdBox& b = boxes[indices[k]];
        edge[2 * k] = {b.min[axis], 1, indices[k]};
        edge[2 * k + 1] = {b.max[axis], 0, indices[k]};
    }
    // Edges at one position and of one kind may come in any order: they give the same
    // counts at that position, so the same best plane.
    std::sort(edge, edge + 2 * n, [](const Edge& a, const Edge& b) {
        return a.position < b.position || (a.position == b.position && a.lower < b.lower);
    });
    if (SA > 0) {
        unsigned nB = 0, nA = n;
        for (unsigned k = 0; k < 2 * n; ++k) {
            if (!edge[k].lower) {
                --nA;
            }
            const float pos = edge[k].position;
            if (box.min[axis] < pos && pos < box.max[axis]) {
                const float cost = PlaneCost(box, e, axis, pos, invSA, nB, nA, K);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = static_cast<int>(axis);
                    bestIndex = k;
                }
            }
            if (edge[k].lower) {
                ++nB;
            }
        }
    }
}

// The binned sweep on one axis: planes at the inner bounds of 32 equal bins, priced from counts of
// the boxes starting and ending in each bin; a cheaper plane replaces the best so far (cost, axis,
// bin index).
void SweepBins(const QRAX_KdBox& box, const QRAX_KdBox* boxes, const unsigned* indices, unsigned n,
               const float e[3], unsigned axis, float invSA, float K, float& bestCost, int& bestAxis,
               unsigned& bestIndex)
{
    unsigned starts[kBins] = {}, ends[kBins] = {};
    const float w = e[axis] * 0.03125f;
    // The bin bounds by repeated addition; bin b spans bounds[b] to bounds[b + 1]. One pass
    // finds each primitive's bins by search, counting as a pass per bin would: an upper bound
    // in the bin with lo < it <= hi (above the last bin: the last), a lower bound in the bin
    // with lo <= it < hi (below the first: the first).
    float bounds[kBins + 1];
    bounds[0] = box.min[axis];
    for (unsigned bin = 0; bin < kBins; ++bin) {
        bounds[bin + 1] = bounds[bin] + w;
    }
    for (unsigned k = 0; k < n; ++k) {
        const QRAX_KdBox& b = boxes[indices[k]];
        const auto endAt = std::lower_bound(bounds, bounds + kBins + 1, b.max[axis]) - bounds;
        if (endAt > 0) {
            ++ends[endAt > static_cast<long>(kBins) ? kBins - 1 : endAt - 1];
        }
        const auto startAt = std::upper_bound(bounds, bounds + kBins + 1, b.min[axis]) - bounds;
        if (startAt <= static_cast<long>(kBins)) {
            ++starts[startAt == 0 ? 0 : startAt - 1];
        }
    }
    unsigned nB = 0, nA = n;
    for (unsigned i = 0; i + 1 < kBins; ++i) {
        nB += starts[i];
        nA -= ends[i];
        const float pos = static_cast<float>(i) * w + box.min[axis] + w;
        const float cost = PlaneCost(box, e, axis, pos, invSA, nB, nA, K);
        if (cost < bestCost) {
            bestCost = cost;
            bestAxis = static_cast<int>(axis);
            bestIndex = i;
        }
    }
}

}  // namespace

float QRAX_KdNode::Split() const
{
    return BitsFloat(word);
}

int QRAX_CompareKdEdge(const void* a, const void* b)
{
    const auto* ea = static_cast<const QRAX_KdTree::Edge*>(a);
    const auto* eb = static_cast<const QRAX_KdTree::Edge*>(b);
    if (ea->position < eb->position) {
        return -1;
    }
    if (ea->position > eb->position) {
        return 1;
    }
    return ea->lower ? 1 : -1;
}

QRAX_KdTree::QRAX_KdTree()
{
    if (void* block = std::malloc(kPoolBlockBytes)) {
        poolBlocks.push_back(static_cast<uint32_t*>(block));
    }
}

QRAX_KdTree::~QRAX_KdTree()
{
    for (char* block : nodeBlocks) {
        delete[] block;
    }
    for (uint32_t* block : poolBlocks) {
        std::free(block);
    }
}

unsigned QRAX_KdTree::DepthFor(unsigned count)
{
    if (!sAutoDepth || count == 0) {
        return sMaxDepth;
    }
    const int e = std::ilogb(static_cast<float>(count));
    const float d = 8.0f + 1.3f * static_cast<float>(e);
    const auto depth = static_cast<unsigned>(d);
    return depth > sMaxDepth ? sMaxDepth : depth;
}

bool QRAX_KdTree::MayAllocateBlock()
{
    return blocksAllocated++ < blockAllocationLimit;
}

QRAX_KdNode* QRAX_KdTree::NextKdNode(bool inCurrentBlock)
{
    const bool needBlock = nodeBlocks.empty() || (!inCurrentBlock && blockUsed > kUpperChildSlotLimit);
    if (needBlock) {
        if (blockBases.size() >= (1u << (32 - kSlotBits)) || !MayAllocateBlock()) {
            return nullptr;
        }
        char* block = new (std::nothrow) char[kBlockBytes];
        if (!block) {
            return nullptr;
        }
        try {
            nodeBlocks.push_back(block);
            blockBases.push_back(nullptr);
        } catch (const std::bad_alloc&) {
            if (nodeBlocks.empty() || nodeBlocks.back() != block) {
                delete[] block;
            }
            return nullptr;
        }
        // First 32-byte boundary strictly above the block's address.
        const auto address = reinterpret_cast<uintptr_t>(block);
        blockBases.back() = reinterpret_cast<QRAX_KdNode*>((address + 32) & ~uintptr_t{31});
        nextSlot = blockBases.back();
        blockUsed = 0;
    }
    if (blockUsed >= kNodesPerBlock) {
        return nullptr;  // a lower-child chain longer than the depth rule allows
    }
    lastSlotNumber = static_cast<uint32_t>(((blockBases.size() - 1) << kSlotBits) | blockUsed);
    ++blockUsed;
    QRAX_KdNode* slot = nextSlot++;
    slot->word = 3;
    slot->ref = 0;
    return slot;
}

uint32_t* QRAX_KdTree::PoolAlloc(unsigned count, uint32_t& ref)
{
    const unsigned request = (count * 4u + 7u) & ~7u;
    if (poolBlocks.empty() || request > poolBlockSize - poolUsed) {
        if (poolBlocks.size() >= (1u << (32 - kPoolEntryBits)) || !MayAllocateBlock()) {
            return nullptr;
        }
        const unsigned size = request > poolBlockSize ? request : poolBlockSize;
        void* block = std::malloc(size);
        if (!block) {
            return nullptr;
        }
        try {
            poolBlocks.push_back(static_cast<uint32_t*>(block));
        } catch (const std::bad_alloc&) {
            std::free(block);
            return nullptr;
        }
        poolUsed = 0;
    }
    // An oversized block holds its one list at entry 0, so the entry always fits 13 bits.
    const unsigned entry = poolUsed / 4;
    ref = static_cast<uint32_t>(((poolBlocks.size() - 1) << kPoolEntryBits) | entry);
    poolUsed += request;
    return poolBlocks.back() + entry;
}

bool QRAX_KdTree::MakeLeaf(QRAX_KdNode* node, const unsigned* indices, unsigned count)
{
    node->word = count * 4u + 3u;
    node->ref = 0;
    if (count == 1) {
        node->ref = indices[0];
    } else if (count >= 2) {
        uint32_t ref = 0;
        uint32_t* list = PoolAlloc(count, ref);
        if (!list) {
            return false;
        }
        std::memcpy(list, indices, count * sizeof(uint32_t));
        node->ref = ref;
    }
    return true;
}

const QRAX_KdNode* QRAX_KdTree::UpperChild(const QRAX_KdNode* node) const
{
    return blockBases[node->ref >> kSlotBits] + (node->ref & (kNodesPerBlock - 1));
}

const uint32_t* QRAX_KdTree::PoolList(uint32_t ref) const
{
    return poolBlocks[ref >> kPoolEntryBits] + (ref & ((1u << kPoolEntryBits) - 1));
}

const QRAX_Primitive* QRAX_KdTree::LeafPrimitive(const QRAX_KdNode* leaf, unsigned i) const
{
    return primitivePointers[records[leaf->ref + i].Index()];
}

bool QRAX_KdTree::Build(const QRAX_Primitive** primitives, unsigned count)
{
    if (count == 0 || !primitives || root) {
        return false;
    }
    intersectionCost = 60;
    const unsigned depth = DepthFor(count);
    std::vector<QRAX_TriangleCopy> byPrimitive;
    try {
        primitivePointers.assign(primitives, primitives + count);
        byPrimitive.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            byPrimitive[i] = QRAX_TriangleCopy::Of(primitives[i], i);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    root = NextKdNode(false);
    if (!root) {
        return false;
    }
    auto* boxes = new (std::nothrow) QRAX_KdBox[count];
    auto* edgeStore = new (std::nothrow) Edge[3 * kEdgesPerAxis];
    auto* scratch = new (std::nothrow) unsigned[count];
    auto* indices = new (std::nothrow) unsigned[count];
    bool ok = boxes && edgeStore && scratch && indices;
    if (ok) {
        for (unsigned i = 0; i < count; ++i) {
            const QRAX_AABox b = primitives[i]->boundingBox();
            const QRAX_Vector3 lo = b.minimum(), hi = b.maximum();
            boxes[i] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
            for (unsigned a = 0; a < 3; ++a) {
                rootBox.min[a] = i == 0 ? lo[a] : std::fmin(rootBox.min[a], lo[a]);
                rootBox.max[a] = i == 0 ? hi[a] : std::fmax(rootBox.max[a], hi[a]);
            }
            indices[i] = i;
        }
        padScale = 1;
        for (unsigned a = 0; a < 3; ++a) {
            padScale = std::fmax(padScale, std::fmax(std::fabs(rootBox.min[a]), std::fabs(rootBox.max[a])));
        }
        Edge* edges[3] = {edgeStore, edgeStore + kEdgesPerAxis, edgeStore + 2 * kEdgesPerAxis};
        QRAX_KdBox box = rootBox;
        ok = Subdivide(root, box, boxes, count, indices, depth, edges, scratch, count, 0,
                       const_cast<QRAX_Primitive**>(primitives));
        ok = ok && LayOutLeaves(byPrimitive);
    }
    delete[] indices;
    delete[] edgeStore;
    delete[] boxes;
    delete[] scratch;
    return ok;
}

bool QRAX_KdTree::LayOutLeaves(const std::vector<QRAX_TriangleCopy>& byPrimitive)
{
    // Depth first, lower child first: the leaves in the order their nodes lie in memory.
    QRAX_KdNode* pending[sMaxDepth + 2];
    auto forEachLeaf = [&](auto&& visit) {
        unsigned top = 0;
        pending[top++] = root;
        while (top > 0) {
            QRAX_KdNode* node = pending[--top];
            if (!node->IsLeaf()) {
                pending[top++] = const_cast<QRAX_KdNode*>(UpperChild(node));
                pending[top++] = node + 1;
            } else {
                visit(node);
            }
        }
    };
    size_t total = 0;
    forEachLeaf([&](QRAX_KdNode* leaf) { total += leaf->Count(); });
    if (total >= QRAX_TriangleCopy::kNotPlain) {
        return false;
    }
    try {
        records.resize(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t next = 0;
    forEachLeaf([&](QRAX_KdNode* leaf) {
        const unsigned n = leaf->Count();
        const uint32_t* list = n == 1 ? &leaf->ref : PoolList(leaf->ref);
        for (unsigned i = 0; i < n; ++i) {
            records[next + i] = byPrimitive[list[i]];
        }
        leaf->ref = n == 0 ? 0 : next;
        next += n;
    });
    for (uint32_t* block : poolBlocks) {
        std::free(block);
    }
    poolBlocks.clear();
    return true;
}

bool QRAX_KdTree::Subdivide(QRAX_KdNode* node, QRAX_KdBox& box, QRAX_KdBox* boxes, const unsigned& count,
                            unsigned* indices, unsigned depth, Edge** edges, unsigned* scratch,
                            unsigned scratchCount, int badRefines, QRAX_Primitive** primitives)
{
    const unsigned n = count;
    if (depth == 0 || n <= kLeafMax) {
        return MakeLeaf(node, indices, n);
    }
    const float K = intersectionCost;
    const float e[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
    unsigned axis = (e[0] > e[1] && e[0] > e[2]) ? 0 : (e[1] > e[2] ? 1 : 2);
    const float SA = 2.0f * (e[0] * e[1] + e[0] * e[2] + e[1] * e[2]);
    const float invSA = 1.0f / SA;
    const float nK = static_cast<float>(n) * K;

    float bestCost = 1e31f;
    int bestAxis = -1;
    unsigned bestIndex = 0;
    float t = 0;
    if (n < kExactSweepLimit) {
        for (unsigned retry = 0; retry < 3; ++retry, axis = (axis + 1) % 3) {
            SweepEdges(edges[axis], box, boxes, indices, n, e, axis, SA, invSA, K, bestCost, bestAxis,
                       bestIndex);
            if (bestAxis >= 0 && bestCost <= nK) {
                break;
            }
        }
        if (bestAxis < 0 || bestCost > nK) {
            return MakeLeaf(node, indices, n);
        }
        t = edges[bestAxis][bestIndex].position;
    } else {
        for (unsigned retry = 0; retry < 3; ++retry, axis = (axis + 1) % 3) {
            SweepBins(box, boxes, indices, n, e, axis, invSA, K, bestCost, bestAxis, bestIndex);
            if (bestAxis >= 0 && bestCost <= 4.0f * nK) {
                break;
            }
        }
        if (bestAxis >= 0 && bestCost > nK) {
            ++badRefines;
        }
        if (bestAxis < 0 || badRefines == 3) {
            return MakeLeaf(node, indices, n);
        }
        const float w = e[bestAxis] * 0.03125f;
        t = static_cast<float>(bestIndex) * w + box.min[bestAxis] + w;
    }
    axis = static_cast<unsigned>(bestAxis);
    // The traversal compares against the stored word, axis bits included; partitioning and the
    // child boxes use the same value so no primitive falls between the two.
    node->word = (FloatBits(t) & ~3u) | axis;
    t = node->Split();

    // Partition: below at the front, above filled in from the back, straddlers to scratch; the
    // last unexamined entry takes a moved entry's place.
    // A primitive whose box crosses the plane but whose surface misses one child's box (a sloping
    // triangle past the cell's corner) goes to the other child only; one that misses both (its box
    // overlaps the cell, the surface does not) to neither. Without this, every level deep in the tree
    // copies such references, and rays test them in cells they never cross.
    QRAX_KdBox lowerBox = box, upperBox = box;
    lowerBox.max[axis] = t;
    upperBox.min[axis] = t;
    auto touches = [primitives](unsigned index, const QRAX_KdBox& cell) {
        return primitives[index]->boxIntersect(QRAX_PaddedBox(
            QRAX_AABox(cell.min[0], cell.max[0], cell.min[1], cell.max[1], cell.min[2], cell.max[2])));
    };
    unsigned i = 0, end = n, aboveStart = n, ns = 0;
    while (i < end) {
        const unsigned index = indices[i];
        const QRAX_KdBox& b = boxes[index];
        if (b.max[axis] <= t) {
            ++i;
            continue;
        }
        int side = b.min[axis] < t ? 0 : 1;  // 0 both, 1 above, -1 below, 2 neither
        if (side == 0) {
            const bool lowerTouched = touches(index, lowerBox), upperTouched = touches(index, upperBox);
            side = lowerTouched ? (upperTouched ? 0 : -1) : (upperTouched ? 1 : 2);
        }
        if (side == -1) {
            ++i;
        } else if (side == 0) {
            if (ns == scratchCount) {
                std::memcpy(indices + end, scratch, ns * sizeof(unsigned));
                std::memmove(indices + end + ns, indices + aboveStart, (n - aboveStart) * sizeof(unsigned));
                return MakeLeaf(node, indices, end + ns + n - aboveStart);
            }
            scratch[ns++] = index;
            indices[i] = indices[--end];
        } else if (side == 1) {
            indices[i] = indices[--end];
            indices[--aboveStart] = index;
        } else {
            indices[i] = indices[--end];
        }
    }
    const unsigned nb = i, na = n - aboveStart;
    // Dropped entries left a gap between the examined ones and the above block.
    if (nb + ns != aboveStart) {
        std::memmove(indices + nb + ns, indices + aboveStart, na * sizeof(unsigned));
    }
    std::memcpy(indices + nb, scratch, ns * sizeof(unsigned));

    QRAX_KdNode* lower = NextKdNode(true);
    if (!lower) {
        return false;
    }
    assert(lower == node + 1);
    const unsigned lowerCount = nb + ns;
    if (!Subdivide(lower, lowerBox, boxes, lowerCount, indices, depth - 1, edges, scratch + ns,
                   scratchCount - ns, badRefines, primitives)) {
        return false;
    }
    QRAX_KdNode* upper = NextKdNode(false);
    if (!upper) {
        return false;
    }
    node->ref = lastSlotNumber;
    std::memcpy(indices + nb, scratch, ns * sizeof(unsigned));
    const unsigned upperCount = ns + na;
    return Subdivide(upper, upperBox, boxes, upperCount, indices + nb, depth - 1, edges, scratch,
                     scratchCount, badRefines, primitives);
}

bool QRAX_KdTree::rayIntersect(QRAX_RayIntersection& hit) const
{
    return Walk<false>(hit);
}

bool QRAX_KdTree::testRayIntersect(QRAX_RayIntersection& hit) const
{
    return Walk<true>(hit);
}

template <bool kAnyHit>
bool QRAX_KdTree::Walk(QRAX_RayIntersection& hit) const
{
    if (!root || !hit.ray) {
        return false;
    }
    const QRAX_Ray& ray = *hit.ray;
    const QRAX_Vector3 o = ray.origin, D = ray.direction;
    const auto tMax = static_cast<float>(hit.t);
    const int objectAtEntry = hit.objectNumber;

    // Every plane is a slab of half-width `pad`: a cell's interval along the ray covers the ray's path
    // through the cell grown by `pad`, so a hit exactly on a corner or an edge where planes meet is
    // reached whichever side the rounding of the crossing distances falls. The pad is far above that
    // rounding (a few units in the last place of the larger of the coordinates and the origin).
    const float pad =
        1e-5f * std::fmax(padScale, std::fmax(std::fabs(o.x), std::fmax(std::fabs(o.y), std::fabs(o.z))));
    float inv[3] = {}, nearOffset[3] = {}, farOffset[3] = {};
    bool negative[3] = {};
    for (unsigned a = 0; a < 3; ++a) {
        // A zero or tiny component gets a large finite inverse, so no product is 0 * inf.
        inv[a] = std::fabs(D[a]) > 1e-30f ? 1.0f / D[a] : std::copysign(1e30f, D[a]);
        negative[a] = std::signbit(D[a]);
        // The near side is left at s + pad (rising) or s - pad (falling); the far side entered at the
        // other face of the slab.
        nearOffset[a] = (negative[a] ? -pad : pad) - o[a];
        farOffset[a] = (negative[a] ? pad : -pad) - o[a];
    }

    float tNear = 0, tFar = tMax;
    for (unsigned a = 0; a < 3; ++a) {
        float t0 = (rootBox.min[a] - pad - o[a]) * inv[a];
        float t1 = (rootBox.max[a] + pad - o[a]) * inv[a];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        tNear = t0 > tNear ? t0 : tNear;
        tFar = t1 < tFar ? t1 : tFar;
    }
    if (tNear > tFar || !(hit.t > static_cast<double>(tNear))) {
        return false;
    }

    struct Entry {
        const QRAX_KdNode* node;
        float tMin, tMax;
    };
    // Each interior level on the way down pushes at most one entry.
    static_assert(kStackEntries >= sMaxDepth + 2, "the stack holds the deepest tree's descent");
    Entry stack[kStackEntries];
    unsigned top = 0;
    const QRAX_KdNode* node = root;
    float t0 = tNear, t1 = tFar;
    bool found = false;

    for (;;) {
        while (!node->IsLeaf()) {
            const unsigned a = node->Axis();
            const float s = node->Split();
            const float tNearEnd = (s + nearOffset[a]) * inv[a];
            const float tFarStart = (s + farOffset[a]) * inv[a];
            const QRAX_KdNode* lowerChild = node + 1;
            const QRAX_KdNode* upperChild = UpperChild(node);
            const QRAX_KdNode* nearChild = negative[a] ? upperChild : lowerChild;
            const QRAX_KdNode* farChild = negative[a] ? lowerChild : upperChild;
            if (tFarStart > t1) {
                node = nearChild;
            } else if (tNearEnd < t0) {
                node = farChild;
            } else {
                assert(top < kStackEntries);
                stack[top++] = {farChild, tFarStart > t0 ? tFarStart : t0, t1};
                node = nearChild;
                t1 = tNearEnd < t1 ? tNearEnd : t1;
            }
        }
        const unsigned n = node->Count();
        const QRAX_TriangleCopy* run = records.data() + node->ref;
        // Ask for every line of the leaf's run at once, so that their reads overlap.
        const char* const runEnd = reinterpret_cast<const char*>(run + n);
        for (const char* line = reinterpret_cast<const char*>(run); line < runEnd; line += 64) {
            __builtin_prefetch(line);
        }
        for (unsigned i = 0; i < n; ++i) {
            const QRAX_TriangleCopy& r = run[i];
            // The primitive itself refuses its own object and the skipped primitive.
            if ((!r.Plain() || r.MayHit(o, D, static_cast<float>(hit.t))) &&
                primitivePointers[r.Index()]->rayIntersect(hit) && hit.objectNumber != objectAtEntry) {
                found = true;
                if (kAnyHit) {
                    return true;
                }
            }
        }
        // Cells are taken in the order the ray enters them; one entered beyond the recorded hit holds
        // nothing nearer.
        for (;;) {
            if (top == 0) {
                return found;
            }
            const Entry& next = stack[--top];
            if (hit.t > static_cast<double>(next.tMin)) {
                node = next.node;
                t0 = next.tMin;
                t1 = next.tMax;
                break;
            }
        }
    }
}
