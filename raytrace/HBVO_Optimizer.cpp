#include "raytrace/HBVO_Optimizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kFlatExtent = 1e-20;
constexpr double kNoCost = 1e20;

// A float's bits as an unsigned key in the float's order (-0 taken as 0).
uint32_t OrderKey(float f)
{
    f += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

}  // namespace

// ---- Boxes, objects and groups ----

HBVO_AABox::HBVO_AABox(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax)
    : bounds{xmin, xmax, ymin, ymax, zmin, zmax}
{
    updateEmpty();
}

float HBVO_AABox::surfaceArea() const
{
    const float ex = bounds[1] - bounds[0], ey = bounds[3] - bounds[2], ez = bounds[5] - bounds[4];
    return 2 * (ex * ey + ex * ez + ey * ez);
}

float HBVO_AABox::volume() const
{
    return (bounds[1] - bounds[0]) * (bounds[3] - bounds[2]) * (bounds[5] - bounds[4]);
}

void HBVO_AABox::updateEmpty()
{
    int flat = 0;
    for (unsigned a = 0; a < 3; ++a) {
        if (static_cast<double>(bounds[2 * a + 1]) - bounds[2 * a] <= kFlatExtent) {
            ++flat;
        }
    }
    empty = flat >= 2;
}

HBVO_AABox HBVO_Object::updateBoundingVolume(int)
{
    return box;
}

HBVO_Group::~HBVO_Group()
{
    delete[] members;
}

HBVO_AABox HBVO_Group::updateBoundingVolume(int level)
{
    if (memberCount == 0) {
        return box;
    }
    HBVO_AABox total = members[0]->updateBoundingVolume(level + 1);
    for (unsigned i = 1; i < memberCount; ++i) {
        total.takeIn(members[i]->updateBoundingVolume(level + 1));
    }
    box = total;
    return box;
}

void HBVO_Group::cleanup()
{
    for (unsigned i = 0; i < memberCount; ++i) {
        members[i]->cleanup();
    }
    delete this;
}

void HBVO_Group::setMembers(HBVO_Object** list, unsigned count)
{
    delete[] members;
    members = list;
    memberCount = count;
}

// ---- The optimizer ----

HBVO_Optimizer::HBVO_Optimizer(HBVO_Object* objects, unsigned count, unsigned depthLimit, unsigned leafSize,
                               unsigned mergeDepth)
    : depthLimit(depthLimit), leafSize(leafSize), mergeDepth(mergeDepth), objects(objects), objectCount(count)
{}

int HBVO_Optimizer::compareCentres(const HBVO_Object* objects, unsigned axis, unsigned a, unsigned b)
{
    const float ca = objects[a].box.centre(axis), cb = objects[b].box.centre(axis);
    return ca < cb ? -1 : ca > cb ? 1 : 0;
}

// The index lists in a shuffled order of the build's own generator, so that the tree is the same on
// every C library and the renderer's generator is left alone; then each sorted stably by centre on
// its axis, equal centres keeping their shuffled order. The sort is a radix sort of the centres' bits
// in float order, four passes of eight bits, which orders as that stable sort does.
void HBVO_Optimizer::setupNodes()
{
    std::mt19937 random(0);
    const unsigned n = objectCount;
    std::vector<unsigned> list(n);
    std::vector<uint64_t> keys(n), other(n);
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        for (unsigned i = 0; i < n; ++i) {
            list[i] = i;
        }
        for (unsigned i = 0; i < n; ++i) {
            const unsigned p = random() % n;
            const unsigned q = random() % n;
            std::swap(list[p], list[q]);
        }
        // Centre key above, object index below.
        for (unsigned i = 0; i < n; ++i) {
            keys[i] = static_cast<uint64_t>(OrderKey(objects[list[i]].box.centre(axis))) << 32 | list[i];
        }
        for (unsigned shift = 32; shift < 64; shift += 8) {
            size_t start[257] = {};
            for (unsigned i = 0; i < n; ++i) {
                ++start[(keys[i] >> shift & 0xFFu) + 1];
            }
            for (unsigned b = 1; b <= 256; ++b) {
                start[b] += start[b - 1];
            }
            for (unsigned i = 0; i < n; ++i) {
                other[start[keys[i] >> shift & 0xFFu]++] = keys[i];
            }
            keys.swap(other);
        }
        std::vector<Item>& items = sorted[axis];
        items.resize(n);
        for (unsigned k = 0; k < n; ++k) {
            const auto index = static_cast<unsigned>(keys[k] & 0xFFFFFFFFu);
            std::memcpy(items[k].bounds, objects[index].box.bounds, sizeof items[k].bounds);
            items[k].index = index;
        }
    }
    scratch.resize(n);
}

void HBVO_Optimizer::prepare()
{
    setupNodes();
    const unsigned n = objectCount;
    tree.assign(2 * static_cast<size_t>(n), TreeNode{});
    leftCosts.assign(n, 0);
    rightCosts.assign(n, 0);
    sideFlags.assign(n, 0);
    if (n > 0) {
        optimize({0, n - 1}, 0, 0);
    }
}

void HBVO_Optimizer::release()
{
    for (std::vector<Item>& list : sorted) {
        std::vector<Item>().swap(list);
    }
    std::vector<Item>().swap(scratch);
    std::vector<unsigned char>().swap(sideFlags);
    std::vector<float>().swap(leftCosts);
    std::vector<float>().swap(rightCosts);
    std::vector<TreeNode>().swap(tree);
}

HBVO_Group* HBVO_Optimizer::optimize()
{
    prepare();
    HBVO_Object* top = buildTree(0);
    auto* root = static_cast<HBVO_Group*>(top);
    merge(root, 0);
    release();
    return root;
}

HBVO_Group* HBVO_Optimizer::optimizeGroups()
{
    prepare();
    auto* root = new HBVO_Group;
    if (objectCount > 0) {
        const unsigned leafs = countLeafs(0);
        root->setMembers(new HBVO_Object*[leafs], leafs);
        unsigned next = 0;
        buildGroups(0, next, root);
    }
    release();
    return root;
}

void HBVO_Optimizer::optimize(const HBVO_VectorIndices& range, unsigned depth, unsigned record)
{
    const unsigned m = range.last - range.first + 1;
    if (depth >= depthLimit || m < 2 || m <= leafSize) {
        tree[record] = {range.first, range.last, true};
        return;
    }
    double best = kNoCost;
    unsigned bestAxis = 0, left = 1;
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        unsigned size = 0;
        const float cost = splitCosts(sorted[axis].data(), range, size);
        if (cost < best) {
            best = cost;
            bestAxis = axis;
            left = size;
        }
    }
    // The best axis's list already holds the left part first; the others are partitioned stably.
    const std::vector<Item>& split = sorted[bestAxis];
    for (unsigned k = 0; k < m; ++k) {
        sideFlags[split[range.first + k].index] = k >= left ? 1 : 0;
    }
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        if (axis == bestAxis) {
            continue;
        }
        Item* list = sorted[axis].data() + range.first;
        unsigned low = 0, high = left;
        for (unsigned p = 0; p < m; ++p) {
            scratch[sideFlags[list[p].index] == 0 ? low++ : high++] = list[p];
        }
        std::copy(scratch.begin(), scratch.begin() + m, list);
    }
    optimize({range.first, range.first + left - 1}, depth + 1, record + 1);
    optimize({range.first + left, range.last}, depth + 1, record + 2 * left);
    tree[record] = {record + 1, record + 2 * left, false};
}

namespace {

// The running box of one side of a sweep: costs[i - 1] = surface area of the first i boxes' box times
// i, for i = 1 .. m - 1, the boxes taken `step` items apart from `from`. As HBVO_AABox::takeIn: while
// the running box is empty the next box replaces it; once not empty it only grows, and so stays so.
template <typename Item>
void SweepSide(const Item* from, std::ptrdiff_t step, unsigned m, float* costs)
{
    auto boxOf = [](const Item& item) {
        const float* b = item.bounds;
        return HBVO_AABox(b[0], b[1], b[2], b[3], b[4], b[5]);
    };
    HBVO_AABox box = boxOf(*from);
    unsigned i = 1;
    for (; i < m && box.empty; ++i) {
        costs[i - 1] = box.surfaceArea() * static_cast<float>(i);
        box = boxOf(from[step * static_cast<std::ptrdiff_t>(i)]);
    }
#if defined(__SSE2__)
    // Minimums kept negated, so that growing is one maximum: x and y in one register, z in another.
    const __m128 flip =
        _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0, static_cast<int>(0x80000000u)));
    const float* b = box.bounds;
    __m128 xy = _mm_xor_ps(_mm_loadu_ps(b), flip);
    // The z pair sits four bytes past an eight-byte boundary: an unaligned 64-bit load.
    const auto loadPair = [](const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
    };
    __m128 z = _mm_xor_ps(loadPair(b + 4), flip);
    for (; i < m; ++i) {
        // Extents as max + (-min), which is max - min exactly.
        const __m128 sums = _mm_add_ps(xy, _mm_shuffle_ps(xy, xy, _MM_SHUFFLE(2, 3, 0, 1)));
        const float ex = _mm_cvtss_f32(sums), ey = _mm_cvtss_f32(_mm_movehl_ps(sums, sums));
        const float ez = _mm_cvtss_f32(_mm_add_ss(z, _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 0, 1))));
        costs[i - 1] = 2 * (ex * ey + ex * ez + ey * ez) * static_cast<float>(i);
        const float* next = from[step * static_cast<std::ptrdiff_t>(i)].bounds;
        xy = _mm_max_ps(xy, _mm_xor_ps(_mm_loadu_ps(next), flip));
        z = _mm_max_ps(z, _mm_xor_ps(loadPair(next + 4), flip));
    }
#else
    for (; i < m; ++i) {
        costs[i - 1] = box.surfaceArea() * static_cast<float>(i);
        box.grow(from[step * static_cast<std::ptrdiff_t>(i)].bounds);
    }
#endif
}

}  // namespace

// Cost SA(left) count(left) + SA(right) count(right) of every split of the range, swept from both
// ends; the first of equal costs wins.
float HBVO_Optimizer::splitCosts(const Item* list, const HBVO_VectorIndices& range, unsigned& size)
{
    const unsigned m = range.last - range.first + 1;
    if (m < 2) {
        size = 0;
        return static_cast<float>(kNoCost);
    }
    float* leftCost = leftCosts.data() + range.first;
    float* rightCost = rightCosts.data() + range.first;
    SweepSide(list + range.first, 1, m, leftCost);
    SweepSide(list + range.last, -1, m, rightCost);
    float best = static_cast<float>(kNoCost);
    for (unsigned j = 1; j < m; ++j) {
        const float cost = leftCost[j - 1] + rightCost[m - j - 1];
        if (cost < best) {
            best = cost;
            size = j;
        }
    }
    return best;
}

HBVO_Group* HBVO_Optimizer::groupOf(const Item* items, unsigned count) const
{
    auto* group = new HBVO_Group;
    auto** list = new HBVO_Object*[count];
    for (unsigned i = 0; i < count; ++i) {
        list[i] = &objects[items[i].index];
    }
    group->setMembers(list, count);
    return group;
}

HBVO_Object* HBVO_Optimizer::buildTree(unsigned record)
{
    if (objectCount == 0) {
        return new HBVO_Group;
    }
    if (objectCount == 1) {
        auto* group = new HBVO_Group;
        auto** members = new HBVO_Object*[1];
        members[0] = &objects[0];
        group->setMembers(members, 1);
        return group;
    }
    const TreeNode& node = tree[record];
    if (!node.leaf) {
        auto* group = new HBVO_Group;
        group->setMembers(
            new HBVO_Object* [2] { buildTree(node.a), buildTree(node.b) }, 2);
        return group;
    }
    if (node.a == node.b) {
        return &objects[sorted[0][node.a].index];
    }
    return groupOf(sorted[0].data() + node.a, node.b - node.a + 1);
}

void HBVO_Optimizer::merge(HBVO_Group* group, unsigned level)
{
    // Depth 0 would make a group its own member.
    if (level >= depthLimit || mergeDepth == 0) {
        return;
    }
    std::vector<HBVO_Object*> list;
    list.reserve(2);
    mergeLevels(group, list, 0);
    auto** members = new HBVO_Object*[list.size()];
    std::copy(list.begin(), list.end(), members);
    group->setMembers(members, static_cast<unsigned>(list.size()));
    for (HBVO_Object* member : list) {
        if (member->isGroup()) {
            merge(static_cast<HBVO_Group*>(member), level + 1);
        }
    }
}

void HBVO_Optimizer::mergeLevels(HBVO_Group* group, std::vector<HBVO_Object*>& list, unsigned level)
{
    if (mergeDepth == level) {
        list.push_back(group);
        return;
    }
    for (unsigned i = 0; i < group->memberCount; ++i) {
        HBVO_Object* member = group->members[i];
        if (!member->isGroup()) {
            list.push_back(member);
            continue;
        }
        mergeLevels(static_cast<HBVO_Group*>(member), list, level + 1);
        if (level + 1 != mergeDepth) {
            delete member;  // the dissolved group and its members array, not its members
        }
    }
}

unsigned HBVO_Optimizer::countLeafs(unsigned record) const
{
    const TreeNode& node = tree[record];
    return node.leaf ? 1 : countLeafs(node.a) + countLeafs(node.b);
}

void HBVO_Optimizer::buildGroups(unsigned record, unsigned& next, HBVO_Group* root)
{
    const TreeNode& node = tree[record];
    if (node.leaf) {
        root->members[next++] = groupOf(sorted[0].data() + node.a, node.b - node.a + 1);
        return;
    }
    buildGroups(node.a, next, root);
    buildGroups(node.b, next, root);
}
