#include "raytrace/HBVO_Optimizer.h"

#include <algorithm>
#include <random>

namespace {

constexpr double kFlatExtent = 1e-20;
constexpr double kNoCost = 1e20;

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

void HBVO_AABox::takeIn(const HBVO_AABox& other)
{
    if (empty) {
        *this = other;
        return;
    }
    for (unsigned a = 0; a < 3; ++a) {
        bounds[2 * a] = std::min(bounds[2 * a], other.bounds[2 * a]);
        bounds[2 * a + 1] = std::max(bounds[2 * a + 1], other.bounds[2 * a + 1]);
    }
    updateEmpty();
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
// every C library and the renderer's generator is left alone.
void HBVO_Optimizer::setupNodes()
{
    std::mt19937 random(0);
    const unsigned n = objectCount;
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        std::vector<unsigned>& list = sorted[axis];
        list.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            list[i] = i;
        }
        for (unsigned i = 0; i < n; ++i) {
            const unsigned p = random() % n;
            const unsigned q = random() % n;
            std::swap(list[p], list[q]);
        }
    }
    scratch.assign(n, 0);
}

void HBVO_Optimizer::prepare()
{
    setupNodes();
    const unsigned n = objectCount;
    tree.assign(2 * static_cast<size_t>(n), TreeNode{});
    leftCosts.assign(n, 0);
    rightCosts.assign(n, 0);
    sideFlags.assign(n, 0);
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        std::stable_sort(sorted[axis].begin(), sorted[axis].end(), [this, axis](unsigned a, unsigned b) {
            return compareCentres(objects, axis, a, b) < 0;
        });
    }
    if (n > 0) {
        optimize({0, n - 1}, 0, 0);
    }
}

void HBVO_Optimizer::release()
{
    for (std::vector<unsigned>& list : sorted) {
        std::vector<unsigned>().swap(list);
    }
    std::vector<unsigned>().swap(scratch);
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
    const std::vector<unsigned>& split = sorted[bestAxis];
    for (unsigned k = 0; k < m; ++k) {
        sideFlags[split[range.first + k]] = k >= left ? 1 : 0;
    }
    for (unsigned axis = 0; axis < kAxes; ++axis) {
        if (axis == bestAxis) {
            continue;
        }
        std::vector<unsigned>& list = sorted[axis];
        unsigned out = 0;
        for (unsigned side = 0; side < 2; ++side) {
            for (unsigned p = range.first; p <= range.last; ++p) {
                if (sideFlags[list[p]] == side) {
                    scratch[out++] = list[p];
                }
            }
        }
        std::copy(scratch.begin(), scratch.begin() + m, list.begin() + range.first);
    }
    optimize({range.first, range.first + left - 1}, depth + 1, record + 1);
    optimize({range.first + left, range.last}, depth + 1, record + 2 * left);
    tree[record] = {record + 1, record + 2 * left, false};
}

// Cost SA(left) count(left) + SA(right) count(right) of every split of the range, swept from both
// ends at once; the first of equal costs wins.
float HBVO_Optimizer::splitCosts(const unsigned* list, const HBVO_VectorIndices& range, unsigned& size)
{
    const unsigned m = range.last - range.first + 1;
    if (m < 2) {
        size = 0;
        return static_cast<float>(kNoCost);
    }
    HBVO_AABox leftBox = objects[list[range.first]].box, rightBox = objects[list[range.last]].box;
    for (unsigned i = 1; i < m; ++i) {
        leftCosts[range.first + i - 1] = leftBox.surfaceArea() * static_cast<float>(i);
        rightCosts[range.first + i - 1] = rightBox.surfaceArea() * static_cast<float>(i);
        leftBox.takeIn(objects[list[range.first + i]].box);
        rightBox.takeIn(objects[list[range.last - i]].box);
    }
    float best = static_cast<float>(kNoCost);
    for (unsigned j = 1; j < m; ++j) {
        const float cost = leftCosts[range.first + j - 1] + rightCosts[range.first + m - j - 1];
        if (cost < best) {
            best = cost;
            size = j;
        }
    }
    return best;
}

HBVO_Group* HBVO_Optimizer::groupOf(const unsigned* indices, unsigned count) const
{
    auto* group = new HBVO_Group;
    auto** list = new HBVO_Object*[count];
    for (unsigned i = 0; i < count; ++i) {
        list[i] = &objects[indices[i]];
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
        const unsigned only = 0;
        return groupOf(&only, 1);
    }
    const TreeNode& node = tree[record];
    if (!node.leaf) {
        auto* group = new HBVO_Group;
        group->setMembers(
            new HBVO_Object* [2] { buildTree(node.a), buildTree(node.b) }, 2);
        return group;
    }
    if (node.a == node.b) {
        return &objects[sorted[0][node.a]];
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
