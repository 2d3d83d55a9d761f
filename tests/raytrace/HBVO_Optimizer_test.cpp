#include "raytrace/HBVO_Optimizer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

HBVO_AABox Cube(float x, float y, float z, float size = 1)
{
    return HBVO_AABox(x, x + size, y, y + size, z, z + size);
}

std::vector<HBVO_Object> Objects(const std::vector<HBVO_AABox>& boxes)
{
    std::vector<HBVO_Object> objects;
    for (const HBVO_AABox& box : boxes) {
        objects.emplace_back(box, nullptr);
    }
    return objects;
}

// A tree as text: a group is "(members)", an object its index.
std::string Serialise(const HBVO_Object* node, const HBVO_Object* first)
{
    if (!node->isGroup()) {
        return std::to_string(node - first);
    }
    const auto* group = static_cast<const HBVO_Group*>(node);
    std::string out = "(";
    for (unsigned i = 0; i < group->memberCount; ++i) {
        out += (i > 0 ? " " : "") + Serialise(group->members[i], first);
    }
    return out + ")";
}

// The merged hierarchy, or with `groupList` the root over one group per leaf, as text.
std::string Tree(std::vector<HBVO_Object>& objects, bool groupList)
{
    HBVO_Optimizer optimizer(objects.data(), static_cast<unsigned>(objects.size()), 50, 4, 2);
    HBVO_Group* root = groupList ? optimizer.getGroupList() : optimizer.getHierarchy();
    const std::string text = Serialise(root, objects.data());
    root->cleanup();
    return text;
}

std::string Hierarchy(std::vector<HBVO_Object>& objects)
{
    return Tree(objects, false);
}

std::string GroupList(std::vector<HBVO_Object>& objects)
{
    return Tree(objects, true);
}

float Area(float lo[3], float hi[3])
{
    const float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
    return 2 * (ex * ey + ex * ez + ey * ez);
}

// The best split of non-degenerate boxes along one axis by a plain search: sort by centre, cost every
// left part of j objects as area times count on both sides.
struct Split {
    float cost;
    unsigned left;
};
Split ReferenceSplit(const std::vector<HBVO_AABox>& boxes, unsigned axis)
{
    std::vector<unsigned> order(boxes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return boxes[a].centre(axis) < boxes[b].centre(axis); });
    auto area = [&](size_t from, size_t to) {
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (size_t k = from; k < to; ++k) {
            for (unsigned a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], boxes[order[k]].bounds[2 * a]);
                hi[a] = std::max(hi[a], boxes[order[k]].bounds[2 * a + 1]);
            }
        }
        return Area(lo, hi);
    };
    Split best{1e20f, 0};
    const size_t m = boxes.size();
    for (size_t j = 1; j < m; ++j) {
        const float cost = area(0, j) * static_cast<float>(j) + area(j, m) * static_cast<float>(m - j);
        if (cost < best.cost) {
            best = {cost, static_cast<unsigned>(j)};
        }
    }
    return best;
}

}  // namespace

TEST(HBVO_AABox, EmptyMeansAPointOrASegment)
{
    EXPECT_TRUE(HBVO_AABox().empty);
    EXPECT_TRUE(HBVO_AABox(1, 1, 2, 2, 3, 3).empty);
    EXPECT_TRUE(HBVO_AABox(0, 5, 2, 2, 3, 3).empty);
    EXPECT_FALSE(HBVO_AABox(0, 5, 0, 1, 3, 3).empty);  // a flat rectangle
    EXPECT_FLOAT_EQ(HBVO_AABox(0, 1, 0, 2, 0, 3).surfaceArea(), 22);
    EXPECT_FLOAT_EQ(HBVO_AABox(0, 1, 0, 2, 0, 3).volume(), 6);

    // A degenerate running box is replaced by the next box instead of growing to take it in.
    HBVO_AABox point(9, 9, 9, 9, 9, 9);
    point.takeIn(Cube(0, 0, 0));
    EXPECT_EQ(point.bounds[0], 0);
    EXPECT_EQ(point.bounds[1], 1);
    EXPECT_FALSE(point.empty);
    HBVO_AABox flat(0, 2, 0, 2, 5, 5);
    flat.takeIn(Cube(0, 0, 0));
    EXPECT_EQ(flat.bounds[4], 0);
    EXPECT_EQ(flat.bounds[5], 5);
}

TEST(HBVO_Optimizer, NoObjectsMakeOneEmptyGroup)
{
    std::vector<HBVO_Object> none;
    EXPECT_EQ(Hierarchy(none), "()");
    EXPECT_EQ(GroupList(none), "()");
}

// Up to four objects make one leaf: the root group holds them all in the order of their x centres.
TEST(HBVO_Optimizer, UpToFourObjectsAreOneLeafInXOrder)
{
    const struct {
        std::vector<HBVO_AABox> boxes;
        const char* tree;
    } rows[] = {
        {{Cube(3, 0, 0)}, "(0)"},
        {{Cube(3, 0, 0), Cube(-1, 5, 5)}, "(1 0)"},
        {{Cube(3, 0, 0), Cube(-1, 5, 5), Cube(1, -5, 2)}, "(1 2 0)"},
        {{Cube(3, 0, 0), Cube(-1, 5, 5), Cube(1, -5, 2), Cube(0, 9, 9, 0.1f)}, "(1 3 2 0)"},
    };
    for (const auto& row : rows) {
        std::vector<HBVO_Object> objects = Objects(row.boxes);
        EXPECT_EQ(Hierarchy(objects), row.tree);
        EXPECT_EQ(GroupList(objects), std::string("(") + row.tree + ")");
    }
}

// Five objects split on the cheapest axis; equal costs take x before y before z and the smaller left
// part; a point in the sweep is replaced by the next box rather than widening it.
TEST(HBVO_Optimizer, FiveObjectsSplitByTheSweptCost)
{
    struct Row {
        const char* name;
        std::vector<HBVO_AABox> boxes;
        int tiedAxes;  // axes whose best cost equals the best (by the plain search); -1: not checked
        const char* leaves;
    };
    const Row rows[] = {
        // Costs 78, 62, 62, 78 along x; y and z centres all equal.
        {"a row of cubes",
         {Cube(4, 0, 0), Cube(0, 0, 0), Cube(3, 0, 0), Cube(1, 0, 0), Cube(2, 0, 0)},
         -1,
         "((1 3) (4 2 0))"},
        // The set is the same under turning x to y to z: all three axes cost the same.
        {"a turning set",
         {Cube(0, 0, 0), Cube(4, 4, 4), Cube(1, 2, 3), Cube(2, 3, 1), Cube(3, 1, 2)},
         3,
         nullptr},
        // The set is the same under swapping y and z, and x is dearer.
        {"a mirrored set",
         {Cube(6, 4, 4), Cube(5, 0, 0), Cube(1, 5, 5), Cube(5, 6, 2), Cube(5, 2, 6)},
         2,
         nullptr},
        // Swept from the left the point is dropped, so the left part of three costs 30 + 20 = 50; grown
        // to take the point in, the parts of two and three would both cost 62 and two would win.
        {"a point first",
         {HBVO_AABox(0, 0, 0.5f, 0.5f, 0.5f, 0.5f), Cube(1, 0, 0), Cube(2, 0, 0), Cube(3, 0, 0),
          Cube(4, 0, 0)},
         -1,
         "((0 1 2) (3 4))"},
        // The same from the right: the point far out at x = 8 is dropped by the sweep from the right, so
        // the right part of three costs 30 and the left part of two 20; grown to take the point in, the
        // point alone on the right would win.
        {"a point last",
         {Cube(0, 0, 0), Cube(1, 0, 0), Cube(2, 0, 0), Cube(3, 0, 0),
          HBVO_AABox(8, 8, 0.5f, 0.5f, 0.5f, 0.5f)},
         -1,
         "((0 1) (2 3 4))"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HBVO_Object> objects = Objects(row.boxes);
        const std::string leaves = GroupList(objects);
        if (row.leaves != nullptr) {
            EXPECT_EQ(leaves, row.leaves);
        }
        if (row.tiedAxes < 0) {
            continue;
        }
        Split best[3];
        for (unsigned a = 0; a < 3; ++a) {
            best[a] = ReferenceSplit(row.boxes, a);
        }
        const float cheapest = std::min({best[0].cost, best[1].cost, best[2].cost});
        int tied = 0;
        unsigned axis = 3;
        for (unsigned a = 0; a < 3; ++a) {
            if (best[a].cost == cheapest) {
                ++tied;
                axis = std::min(axis, a);
            }
        }
        ASSERT_EQ(tied, row.tiedAxes);
        ASSERT_EQ(row.tiedAxes == 2 ? axis : 0, row.tiedAxes == 2 ? 1u : 0u);  // y and z tie, x dearer
        // The expected leaves: the first `left` objects by centre on the first cheapest axis, each
        // leaf in x order.
        std::vector<unsigned> order(row.boxes.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](unsigned p, unsigned q) {
            return row.boxes[p].centre(axis) < row.boxes[q].centre(axis);
        });
        std::vector<unsigned> left(order.begin(), order.begin() + best[axis].left),
            right(order.begin() + best[axis].left, order.end());
        auto byX = [&](unsigned p, unsigned q) { return row.boxes[p].centre(0) < row.boxes[q].centre(0); };
        std::sort(left.begin(), left.end(), byX);
        std::sort(right.begin(), right.end(), byX);
        auto text = [](const std::vector<unsigned>& part) {
            std::string out;
            for (unsigned i : part) {
                out += (out.empty() ? "" : " ") + std::to_string(i);
            }
            return "(" + out + ")";
        };
        EXPECT_EQ(leaves, "(" + text(left) + " " + text(right) + ")");
    }
}

// Sixteen cubes in a row make a binary tree of four-object leaves two levels down; widening pulls the
// four leaves up into the root.
TEST(HBVO_Optimizer, WideningPullsGrandchildrenUp)
{
    std::vector<HBVO_AABox> boxes;
    for (int i = 15; i >= 0; --i) {
        boxes.push_back(Cube(static_cast<float>(i), 0, 0));
    }
    std::vector<HBVO_Object> objects = Objects(boxes);
    EXPECT_EQ(Hierarchy(objects), "((15 14 13 12) (11 10 9 8) (7 6 5 4) (3 2 1 0))");
    // Five in a row: leaves of two and three one level down, so their objects move into the root.
    std::vector<HBVO_Object> five =
        Objects({Cube(0, 0, 0), Cube(1, 0, 0), Cube(2, 0, 0), Cube(3, 0, 0), Cube(4, 0, 0)});
    EXPECT_EQ(Hierarchy(five), "(0 1 2 3 4)");
}

// The build order comes from the build's own seeded generator and stable sort: objects whose centres are
// all equal make the same tree on every run and every C library.
TEST(HBVO_Optimizer, TheSameInputMakesTheSameTree)
{
    std::vector<HBVO_AABox> boxes;
    for (int i = 0; i < 12; ++i) {
        const float grow = static_cast<float>(i) * 0.1f;
        boxes.push_back(HBVO_AABox(-1 - grow, 1 + grow, -1, 1, -1, 1));
    }
    std::vector<HBVO_Object> objects = Objects(boxes);
    const std::string first = Hierarchy(objects);
    EXPECT_EQ(Hierarchy(objects), first);
    EXPECT_EQ(first, "(3 (9 2 10 11) (1 (5 6) (7 4 8)) 0)");
}

TEST(HBVO_Group, BoundsComeFromTheMembersAndCleanupLeavesTheObjects)
{
    std::vector<HBVO_Object> objects = Objects({HBVO_AABox(5, 5, 5, 5, 5, 5), Cube(0, 0, 0), Cube(2, 3, -1)});
    auto* inner = new HBVO_Group;
    inner->setMembers(
        new HBVO_Object* [2] { &objects[0], &objects[1] }, 2);
    auto* root = new HBVO_Group;
    root->setMembers(
        new HBVO_Object* [2] { inner, &objects[2] }, 2);
    const HBVO_AABox box = root->updateBoundingVolume(0);
    // The point came first and was replaced by the cube after it.
    EXPECT_EQ(inner->box.bounds[1], 1);
    const float expected[6] = {0, 3, 0, 4, -1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box.bounds[i], expected[i]) << i;
        EXPECT_EQ(root->box.bounds[i], expected[i]) << i;
    }
    root->cleanup();
    EXPECT_EQ(objects[1].box.bounds[1], 1);  // the objects are the caller's
}
