/*
 * Welds vertices that lie close together and checks the map from old to surviving vertex as well
 * as the corners redirected to it. PointsAlongX gives one polygon per point, so corner i shows
 * directly what became of vertex i. The tolerance is process-wide, so a test that changes it
 * restores it through WeldToleranceScope. The exact route, which sorts first and then removes
 * duplicates, and the comparators are tested separately.
 */
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Restores the process-wide tolerance a test changes.
class WeldToleranceScope {
public:
    // The constructor records the tolerance in force, so the object must exist before the test
    // sets a new one. Restoring in the destructor also covers an early return from a failed
    // ASSERT.
    WeldToleranceScope() : mWas(GEOM_WeldTolerance()) {}
    ~WeldToleranceScope() { GEOM_SetWeldTolerance(mWas); }

private:
    float mWas;
};

// Three points in a line on x, each polygon a point element of one vertex.
GEOM* PointsAlongX(std::initializer_list<float> xs)
{
    GEOM* g = GEOM_Alloc();
    int32_t i = 0;
    for (float x : xs) {
        // The points share y and z, so the distance between two of them is their difference in x.
        const VERTEX v = {x, 1, 2};
        g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, &v, 1, nullptr));
        ++g->numbVerts;
        // The address of i serves as a corner array with one entry, which makes corner i refer to
        // vertex i.
        GEOM_AddElemAsSets(g, &i, 1, nullptr, 0, kElemPoints, nullptr, 0, nullptr, 0);
        ++i;
    }
    return g;
}

}  // namespace

TEST(BGeomWeld, TheDefaultToleranceDecidesAndChainsCollapseOntoTheirFirst)
{
    EXPECT_EQ(GEOM_WeldTolerance(), 1e-05f);
    const struct {
        float dx;
        // The default is 0.00001: a gap of 0.000005 welds vertex 1 onto 0, while 0.00002 leaves it
        // mapped to itself.
        int32_t target;
    } pairs[] = {{0.000005f, 0}, {0.00002f, 1}};
    for (const auto& p : pairs) {
        GEOM* g = PointsAlongX({0.0f, p.dx});
        int32_t map[2] = {-1, -1};
        ASSERT_EQ(GEOM_WeldVertex(g, nullptr, map), 0);
        EXPECT_EQ(map[1], p.target) << p.dx;
        EXPECT_EQ(g->sets[1], p.target) << p.dx;
        GEOM_Free(g);
    }
    // In x order the vertices are 1, 2, 0 with gaps of 0.000008, each within tolerance. The ends
    // are 0.000016 apart, yet the chain collapses onto vertex 1, the first in x and not in index.
    GEOM* chain = PointsAlongX({0.000016f, 0.0f, 0.000008f});
    int32_t map[3];
    GEOM_WeldVertex(chain, nullptr, map);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 1);
    GEOM_Free(chain);
    EXPECT_EQ(GEOM_Weld(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(BGeomWeld, NormalsKeepOppositeVerticesApartAndGroupsLimitTheRedirection)
{
    const VERTEX normals[2] = {{0, 0, 1}, {0, 0, -1}};
    for (bool withNormals : {false, true}) {
        // Both points have the same position, so the opposite normals are the one thing that can
        // keep them apart.
        GEOM* g = PointsAlongX({3.0f, 3.0f});
        GEOM_WeldGroup(g, withNormals ? normals : nullptr, nullptr);
        EXPECT_EQ(g->sets[1], withNormals ? 1 : 0);
        GEOM_Free(g);
    }
    // Vertices 0 and 2 coincide, as do 1 and 3. The group holds polygon 2, whose corner moves to
    // vertex 0 although polygon 0 is outside the group.
    GEOM* g = PointsAlongX({3.0f, 7.0f, 3.0f, 7.0f});
    GEOM_GroupAddElem(g, "left", 2, nullptr);
    GEOM_WeldGroup(g, nullptr, "left");
    EXPECT_EQ(g->sets[2], 0);
    EXPECT_EQ(g->sets[3], 3);  // not in the group: unchanged
    GEOM_Free(g);

    GEOM* far = PointsAlongX({0.0f, 1.0f, 2.0f});
    int32_t map[3];
    GEOM_WeldVertex(far, nullptr, map);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(map[i], i);
        EXPECT_EQ(far->sets[i], i);
    }
    GEOM_Free(far);
}

TEST(BGeomWeld, ASetToleranceStaysInForce)
{
    WeldToleranceScope keep;
    GEOM_SetWeldTolerance(0.01f);
    for (int round = 0; round < 2; ++round) {
        // A gap of 0.005 welds under 0.01 but not under the default, so the second round proves
        // that a weld does not reset the tolerance.
        GEOM* g = PointsAlongX({0.0f, 0.005f});
        GEOM_WeldVertex(g, nullptr, nullptr);
        EXPECT_EQ(g->sets[1], 0) << round;
        GEOM_Free(g);
    }
}

TEST(BGeomWeld, ExactRouteCollapsesIdenticalPositions)
{
    // Sorting gives x = 0, 1, 1 and removal leaves 0, 1. The map is indexed by original position,
    // so it reads 1, 0, 1.
    const VERTEX v[3] = {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    VERTEX sorted[3], unique[3];
    SORT_ELEMENT* records = nullptr;
    ASSERT_EQ(GEOM_SortVerts(3, v, sorted, &records), 0);
    int32_t map[3] = {-1, -1, -1}, count = 0;
    ASSERT_EQ(GEOM_RemoveDuplicateVerts(3, sorted, records, unique, map, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(unique[0].x, 0.0f);
    EXPECT_EQ(unique[1].x, 1.0f);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 1);
    EXPECT_EQ(GEOM_RemoveDuplicateVerts(0, sorted, records, unique, map, &count), -1);
    // The sort allocates the records and leaves them to the caller, who releases them with free
    // and not MEM_Free.
    std::free(records);
}

TEST(BGeomWeld, ComparatorsUseTheToleranceFieldByField)
{
    const WELD_VERTEX a = {0.000005f, 0, 0, 0, 0, 0, 0, 0}, b = {0, 1, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(vertMapCompare(&a, &b), -1);  // x within the tolerance, y decides
    EXPECT_EQ(vertMapCompareNoNorm(&b, &a), 1);
    // Here the 0.000005 difference in x counts, so this order ignores the tolerance.
    EXPECT_EQ(vertSortX(&a, &b), 1);
    EXPECT_EQ(indexCompare(&a, &b), -1);
    EXPECT_EQ(vertSame(&a, &b), 0);
    // The gaps to a are 0.000005 in x and 0.000009 in y. The straight distance is about 0.0000103,
    // above the tolerance, but the axes are tested one by one, so the two count as the same.
    const WELD_VERTEX c = {0, 0.000009f, 0, 0, 0, 0, 2, 2};
    EXPECT_EQ(vertSame(&a, &c), 1);
}
