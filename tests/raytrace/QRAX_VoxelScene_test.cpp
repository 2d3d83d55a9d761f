#include "raytrace/QRAX_VoxelScene.h"

#include "tests/raytrace/qrax_scenes.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qrtest::Slab;

// The cells a walk visits, as (i, j, k).
std::vector<std::array<int, 3>> Visited(const QRAX_VoxelSpace& space, const QRAX_Ray& ray)
{
    std::vector<std::array<int, 3>> cells;
    QRAX_VoxelSpaceIter walk(space, ray);
    if (walk.done) {
        return cells;
    }
    do {
        const int c = static_cast<int>(walk.currentCell);
        cells.push_back({c % space.nx, c / space.nx % space.ny, c / space.sliceSize});
    } while (walk.Advance());
    return cells;
}

}  // namespace

TEST(QRAX_VoxelScene, OnePrimitiveMakesOneCellListingIt)
{
    qrtest::Scene scene;
    scene.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 1});
    QRAX_VoxelScene grid;
    grid.init(scene.Data(), 1, scene.Box(), 0, QRAX_VoxelScene::kSearchedCells);
    EXPECT_EQ(grid.nx, 1);
    EXPECT_EQ(grid.ny, 1);
    EXPECT_EQ(grid.nz, 1);
    ASSERT_EQ(grid.CellListLength(0), 1);
    EXPECT_EQ(grid.CellList(0)[0], scene.pointers[0]);
}

TEST(QRAX_VoxelScene, NoPrimitivesMakeNoCellsAndFindNothing)
{
    QRAX_VoxelScene grid;
    grid.init(nullptr, 0, QRAX_AABox(0, 1, 0, 1, 0, 1), 0, QRAX_VoxelScene::kSearchedCells);
    EXPECT_EQ(grid.cellCount, 0);
    const QRAX_Ray ray({0.5f, 0.5f, -1}, {0, 0, 1});
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    EXPECT_FALSE(grid.rayIntersect(record));
    EXPECT_FALSE(grid.testRayIntersect(record));
}

// A flat box's zero half extent counts as 1e-9 and gets one cell; the other two axes share the cells.
TEST(QRAX_VoxelScene, AFlatBoxGetsOneCellOnItsFlatAxis)
{
    qrtest::Scene scene = qrtest::RandomScene(400, 3, 5, 0.2f);
    for (auto& triangle : scene.triangles) {  // pressed into the plane z = 2
        triangle->vertex0.z = 2;
        triangle->edge1.z = triangle->edge2.z = 0;
    }
    QRAX_AABox box = scene.Box();
    box.center.z = 2;
    box.halfSize.z = 0;
    QRAX_VoxelScene grid;
    grid.init(scene.Data(), scene.Count(), box, 0, QRAX_VoxelScene::kSearchedCells);
    EXPECT_EQ(grid.nz, 1);
    EXPECT_FLOAT_EQ(grid.halfCellSize.z, 1e-9f);
    EXPECT_GT(grid.nx * grid.ny, 300);
    EXPECT_LE(grid.cellCount, 400);
    // A ray down through the plane finds the triangle a test of every triangle finds.
    const QRAX_Ray ray({0.3f, -0.2f, 5}, Normalize({0.1f, 0.05f, -1}));
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray), brute = record;
    const bool found = grid.rayIntersect(record);
    for (const QRAX_Primitive* p : scene.pointers) {
        p->rayIntersect(brute);
    }
    EXPECT_EQ(found, brute.primitive != nullptr);
    EXPECT_EQ(record.primitive, brute.primitive);
}

// About one cell per primitive, at most 100,000, cells as cubic as the box allows: the longest axis
// gets the searched count and sets the cell size, the others as many cells as that size needs.
TEST(QRAX_VoxelScene, CellCountsFollowTheBoxAndThePrimitiveCount)
{
    const struct {
        double hx, hy, hz;
        long target;
        int along;  // expected cells along the longest axis; 0: not checked
    } rows[] = {
        {1, 1, 1, 1, 1},        {1, 1, 1, 1000, 10},        {1, 1, 1, 999, 8},  // the search stops below 9
        {5, 1, 1, 1000, 0},     {1, 3, 2, 100000, 0},       {10, 10, 1e-9, 100000, 0},
        {2, 1, 0.5, 100000, 0}, {1, 1e-9, 1e-9, 100000, 0}, {100, 1, 1, 100000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.hx << " " << row.hy << " " << row.hz << " " << row.target);
        int n[3];
        QRAX_VoxelScene::computeExtends(row.hx, row.hy, row.hz, n[0], n[1], n[2], row.target, 1, row.target);
        const double h[3] = {row.hx, row.hy, row.hz};
        const double longest = std::max({row.hx, row.hy, row.hz});
        const long cells = static_cast<long>(n[0]) * n[1] * n[2];
        EXPECT_LE(cells, row.target);
        int along = 0;
        for (int a = 0; a < 3; ++a) {
            if (h[a] == longest) {
                along = n[a];
            }
        }
        const double cell = std::max(longest / along, 1e-9);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(n[a], h[a] == longest ? along : static_cast<int>(std::ceil(h[a] / cell))) << a;
        }
        if (row.along > 0) {
            EXPECT_EQ(along, row.along);
        }
    }
}

// The longest- and shortest-axis modes give the named axis the resolution's cells; a box whose cells
// would pass 2^22 gets the searched cells instead.
TEST(QRAX_VoxelScene, TheAxisModes)
{
    Slab only(QRAX_AABox(0, 8, 0, 4, 0, 1), 1, 1);
    const QRAX_Primitive* pointers[] = {&only};
    const struct {
        QRAX_AABox box;
        long resolution;
        QRAX_VoxelScene::initMode mode;
        int nx, ny, nz;
    } rows[] = {
        {QRAX_AABox(0, 8, 0, 4, 0, 1), 8, QRAX_VoxelScene::kLongestAxis, 8, 4, 1},
        {QRAX_AABox(0, 8, 0, 4, 0, 1), 2, QRAX_VoxelScene::kShortestAxis, 16, 8, 2},
        {QRAX_AABox(0, 8, 0, 4, 0, 1e-4f), 1000, QRAX_VoxelScene::kShortestAxis, 0, 0, 0},
    };
    for (const auto& row : rows) {
        QRAX_VoxelScene grid;
        grid.init(pointers, 1, row.box, row.resolution, row.mode);
        if (row.nx > 0) {
            EXPECT_EQ(grid.nx, row.nx);
            EXPECT_EQ(grid.ny, row.ny);
            EXPECT_EQ(grid.nz, row.nz);
        } else {
            EXPECT_LE(grid.cellCount, 1000);
            EXPECT_GT(grid.cellCount, 100);
        }
    }
}

TEST(QRAX_VoxelScene, AMillionPrimitivesGetAtMost100000Cells)
{
    std::vector<std::unique_ptr<Slab>> slabs;
    std::vector<const QRAX_Primitive*> pointers;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0, 1);
    for (int i = 0; i < 1000000; ++i) {
        const float x = 20 * at(random), y = 10 * at(random), z = 5 * at(random);
        slabs.push_back(
            std::make_unique<Slab>(QRAX_AABox(x, x + 0.01f, y, y + 0.01f, z, z + 0.01f), x, i + 1));
        pointers.push_back(slabs.back().get());
    }
    QRAX_VoxelScene grid;
    grid.init(pointers.data(), static_cast<unsigned>(pointers.size()),
              QRAX_AABox(0, 20.01f, 0, 10.01f, 0, 5.01f), 0, QRAX_VoxelScene::kSearchedCells);
    EXPECT_LE(grid.cellCount, 100000);
    EXPECT_GT(grid.cellCount, 80000);
    EXPECT_NEAR(grid.cellSize.x * static_cast<float>(grid.nx), 20.01f, 1e-3f);
    EXPECT_LE(grid.cellSize.y * static_cast<float>(grid.ny) - 10.01f, grid.cellSize.y);
    long listed = 0;
    for (int c = 0; c < grid.cellCount; ++c) {
        listed += grid.CellListLength(static_cast<unsigned>(c));
    }
    EXPECT_GE(listed, 1000000);
}

// The walk of a ray that starts outside enters at the box's near side; crossings count from the ray's
// origin; a direction component within 1e-9 never steps on its axis; ties step y before x, z before both.
TEST(QRAX_VoxelScene, TheWalkVisitsTheCellsAlongTheRay)
{
    QRAX_VoxelSpace space;
    space.init(0, 10, 0, 5, 0, 5, 10, 5, 5);
    {
        const QRAX_Ray ray({-5, 2.5f, 2.5f}, {1, 0, 0});
        QRAX_VoxelSpaceIter walk(space, ray);
        ASSERT_FALSE(walk.done);
        EXPECT_EQ(walk.currentCell, 0u + 2 * 10 + 2 * 50);
        EXPECT_DOUBLE_EQ(walk.nextCrossing[0], 6);
        EXPECT_DOUBLE_EQ(walk.spacing[0], 1);
        EXPECT_EQ(walk.remainingSteps[0], 9);
        EXPECT_EQ(walk.indexStep[1], 0);
        EXPECT_EQ(walk.remainingSteps[1], 0);
        EXPECT_EQ(Visited(space, ray).size(), 10u);
    }
    {
        // Backwards from beyond the far side, with a y component below the tolerance.
        const QRAX_Ray ray({15, 0.5f, 4.5f}, {-1, 5e-10f, 0});
        const auto cells = Visited(space, ray);
        ASSERT_EQ(cells.size(), 10u);
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i][0], 9 - static_cast<int>(i));
            EXPECT_EQ(cells[i][1], 0);
            EXPECT_EQ(cells[i][2], 4);
        }
    }
    {
        // Through the corners of the cells: equal crossings step y first, then x.
        const QRAX_Ray ray({0.5f, 0.5f, 0.5f}, {1, 1, 0});
        const auto cells = Visited(space, ray);
        ASSERT_GE(cells.size(), 3u);
        EXPECT_EQ(cells[1], (std::array<int, 3>{0, 1, 0}));
        EXPECT_EQ(cells[2], (std::array<int, 3>{1, 1, 0}));
    }
    {
        // A ray that passes beside the box never reaches a cell.
        const QRAX_Ray ray({-5, 7, 2}, {1, 0, 0});
        EXPECT_TRUE(Visited(space, ray).empty());
    }
}

// A hit found in a cell but beyond its far side leaves the walk going until a cell with a list ends
// at or beyond the hit: the slab across the whole grid is hit at x = 3.5, the small one in the third
// cell at x = 2.5 wins, and the last cell is never tested.
TEST(QRAX_VoxelScene, AHitBeyondTheCellDoesNotEndTheWalk)
{
    Slab across(QRAX_AABox(0, 3.9f, 0, 1, 0, 1), 3.5f, 1);
    Slab small(QRAX_AABox(2.2f, 2.8f, 0.2f, 0.8f, 0.2f, 0.8f), 2.5f, 2);
    Slab last(QRAX_AABox(3.2f, 4, 0.2f, 0.8f, 0.2f, 0.8f), 3.7f, 3);
    const QRAX_Primitive* pointers[] = {&across, &small, &last};
    QRAX_VoxelScene grid;
    grid.init(pointers, 3, QRAX_AABox(0, 4, 0, 1, 0, 1), 4, QRAX_VoxelScene::kLongestAxis);
    ASSERT_EQ(grid.nx, 4);
    ASSERT_EQ(grid.ny * grid.nz, 1);
    const QRAX_Ray ray({-1, 0.5f, 0.5f}, {1, 0, 0});
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(grid.rayIntersect(record));
    EXPECT_EQ(record.primitive, &small);
    EXPECT_DOUBLE_EQ(record.t, 3.5);
    EXPECT_EQ(last.tests, 0);
    EXPECT_EQ(across.tests, 3);  // listed in the first three cells the walk reached

    across.tests = 0;
    QRAX_RayIntersection any = QRAX_RayIntersection::Start(ray);
    EXPECT_TRUE(grid.testRayIntersect(any));
    EXPECT_EQ(across.tests, 1);
}

// The all-hits iteration yields each slab once in increasing t, skips the object it leaves, and
// leaves the record at the last hit when it ends.
TEST(QRAX_VoxelScene, AllHitsComeOneByOneInIncreasingT)
{
    std::vector<std::unique_ptr<Slab>> slabs;
    std::vector<const QRAX_Primitive*> pointers;
    for (float x : {3.5f, 0.5f, 2.5f, 1.5f}) {
        slabs.push_back(std::make_unique<Slab>(QRAX_AABox(x - 0.1f, x + 0.1f, 0, 1, 0, 1), x,
                                               static_cast<int>(slabs.size()) + 1));
        pointers.push_back(slabs.back().get());
    }
    QRAX_VoxelScene grid;
    grid.init(pointers.data(), 4, QRAX_AABox(0, 4, 0, 1, 0, 1), 0, QRAX_VoxelScene::kSearchedCells);
    const QRAX_Ray ray({-1, 0.5f, 0.5f}, {1, 0, 0});
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    record.t = 4.0;  // the slab at 3.5 lies beyond
    grid.allRayIntersectInit(&record);
    std::vector<std::pair<double, const QRAX_Primitive*>> listed;
    while (grid.next()) {
        listed.push_back({record.t, record.primitive});
    }
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_DOUBLE_EQ(listed[0].first, 1.5);
    EXPECT_EQ(listed[0].second, slabs[1].get());
    EXPECT_DOUBLE_EQ(listed[1].first, 2.5);
    EXPECT_EQ(listed[1].second, slabs[3].get());
    EXPECT_DOUBLE_EQ(listed[2].first, 3.5);
    EXPECT_EQ(listed[2].second, slabs[2].get());
    EXPECT_FALSE(grid.next());
    EXPECT_DOUBLE_EQ(record.t, 3.5);
    EXPECT_EQ(record.primitive, slabs[2].get());
    EXPECT_EQ(record.objectNumber, 3);
}

// Cell-range boxes are 1e-9 wider than their cells; grid planes step by the cell size from the minimum.
TEST(QRAX_VoxelScene, RangeBoxesAndPlanes)
{
    QRAX_VoxelScene grid;
    Slab only(QRAX_AABox(0, 8, 0, 4, 0, 2), 1, 1);
    const QRAX_Primitive* pointers[] = {&only};
    grid.init(pointers, 1, QRAX_AABox(0, 8, 0, 4, 0, 2), 4, QRAX_VoxelScene::kLongestAxis);
    ASSERT_EQ(grid.nx, 4);
    ASSERT_EQ(grid.ny, 2);
    ASSERT_EQ(grid.nz, 1);
    const QRAX_AABox box = grid.getBox(1, 2, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(box.minimum().x, 2);
    EXPECT_FLOAT_EQ(box.maximum().x, 6);
    EXPECT_FLOAT_EQ(box.maximum().y, 2);
    EXPECT_FLOAT_EQ(grid.getPlaneVal(3, 0), 6);
    EXPECT_FLOAT_EQ(grid.getPlaneVal(1, 1), 2);
    for (int c = 0; c < grid.cellCount; ++c) {
        EXPECT_EQ(grid.CellListLength(static_cast<unsigned>(c)), 1) << c;
    }
}
