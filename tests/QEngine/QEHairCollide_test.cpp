// Hair-body collision: straight hairs shot through a posed cube, checked for which segments are
// tested, the registration codes, switched-off bodies, the split of hairs over workers, and a
// threaded pass giving the single-threaded report entry for entry.
#include "QEngine/QEHairCollide.h"

#include "Base/BEdgeList.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEUniverse.h"
#include "tests/MEngine/MeshFixtures.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace qehaircollide_test {

namespace qehaircollide_test {

// A unit cube body at the origin and a hair prop whose hairs are polylines at the given points.
class HairScene {
public:
    // Flattens the hairs into one vertex list and one index list for each hair, so a hair's strand
    // number is its place in the argument. Hairs of 4, 4 and 2 points become the index lists 0 to
    // 3, 4 to 7 and 8 to 9 over ten vertices. Both actors must have their geometry set before
    // InitDList, and the prop's edge list is used only after it.
    explicit HairScene(const std::vector<std::vector<VERTEX>>& hairs)
        : cubeGeom(MakeBox(VERTEX{0, 0, 0}, VERTEX{1, 1, 1})),
          body(QESceneObject::kBodyPartID, nullptr, nullptr),
          prop(QEHairProp::kID, nullptr, nullptr)
    {
        body.mGeom = body.mTrackingGeom = cubeGeom.get();
        EXPECT_TRUE(body.InitDList());
        body.SetChanged(true);
        std::vector<VERTEX> points;
        std::vector<std::vector<int32_t>> lines;
        for (const auto& h : hairs) {
            std::vector<int32_t> line;
            for (const VERTEX& v : h) {
                // The index is taken before the push, when the list's size equals the place the
                // point is about to get.
                line.push_back(static_cast<int32_t>(points.size()));
                points.push_back(v);
            }
            lines.push_back(line);
        }
        hairGeom.reset(MakeMeshFromLists(points, lines, kElemLine));
        prop.mGeom = prop.mTrackingGeom = hairGeom.get();
        EXPECT_TRUE(prop.InitDList());
        // The candidate positions are the world-space positions as they stand.
        for (size_t i = 0; i < points.size(); ++i)
            prop.mEdgeList->workVerts[i] = points[i];
    }
    // Declared before the actors, so destroyed after them: body and prop hold raw pointers to
    // these meshes.
    GeomPtr cubeGeom, hairGeom;
    QEActor3D body;
    QEHairProp prop;
};

// A hair along x at height (y, z) through the given x values.
std::vector<VERTEX> AlongX(std::vector<float> xs, float y = 0.3f, float z = 0.6f)
{
    // The default y = 0.3, z = 0.6 lies inside the faces x = 0 and x = 1 and off both of their
    // diagonals, so a crossing does not fall on an edge, even of a face split into triangles.
    std::vector<VERTEX> v;
    for (float x : xs)
        v.push_back(VERTEX{x, y, z});
    return v;
}

// Collecting into a set drops the order and merges repeated hits of one segment. A test that cares
// about either must look at mPairs itself.
std::set<std::pair<int, int>> Hits(const BHairBodyCDReport& r)
{
    std::set<std::pair<int, int>> s;
    for (int32_t k = 0; k < r.mPairs.Count(); ++k)
        s.insert({r.mPairs[k].mStrand, r.mPairs[k].mSegment});
    return s;
}

TEST(QEHairCollideTests, OnlySegmentsAfterTheRootSegmentAreTested)
{
    HairScene s({
        AlongX({-0.5f, 0.5f, 2, 3}),  // root segment crosses x = 0 (not tested), segment 1 x = 1
        AlongX({3, 2, 0.5f, -0.5f}),  // segments 1 and 2 (the last, m - 2) cross
        AlongX({-0.5f, 0.5f}),        // two vertices: not tested at all
    });
    QEHairCollide c(nullptr, 1, true);
    EXPECT_EQ(c.mTreeDepth, 16);
    EXPECT_EQ(c.mLeafSize, 2);
    ASSERT_EQ(c.AddHairActor(&s.prop), 1);
    ASSERT_EQ(c.AddBodyActor(&s.prop, &s.body), 0);
    // The result is 0 although hits were found, so it is no hit count; the hits are read from
    // mHairReport.
    EXPECT_EQ(c.Collide(), 0);
    const std::set<std::pair<int, int>> want = {{0, 1}, {1, 1}, {1, 2}};
    EXPECT_EQ(Hits(c.mHairReport), want);
    // mHair is the number of the registered prop, 0 for the single one here, while mStrand counts
    // the hairs inside it.
    for (int32_t k = 0; k < c.mHairReport.mPairs.Count(); ++k) {
        const BHairBodyCollisionPair& p = c.mHairReport.mPairs[k];
        EXPECT_EQ(p.mHair, 0);
        EXPECT_EQ(p.mBodyId, c.FindActorID(&s.body));
        EXPECT_GE(p.mT, 0.0f);
        EXPECT_LE(p.mT, 1.0f);
    }
    // The later hit of hair 1 is kept.
    EXPECT_EQ(s.prop.mFirstHitMap, (std::vector<int32_t>{1, 2, 0}));

    // Needs the results of Collide. The hit segment 1 of hair 0 joins vertices 1 and 2, so their
    // bits are set, and vertex 0, touched only by the untested root segment, stays clear.
    c.UpdateVertsCollideMap();
    const BBitArray& bits = c.mHairActors[0]->hitBits;
    EXPECT_EQ(bits.BitCount(), s.hairGeom->numbVerts);
    EXPECT_TRUE(bits.GetBit(1));
    EXPECT_TRUE(bits.GetBit(2));
    EXPECT_FALSE(bits.GetBit(0));
    c.ClearVertsCollideMap();
    EXPECT_EQ(c.mHairActors[0]->hitBits.CountBits(), 0);

    // First hit only: hair 1 stops at segment 1.
    QEHairCollide first(nullptr, 0, false);
    first.AddHairActor(&s.prop);
    first.AddBodyActor(&s.prop, &s.body);
    first.Collide();
    // The limit holds for each hair, not for the whole pass: hair 0 still reports its segment 1
    // and hair 1 loses only segment 2.
    EXPECT_EQ(Hits(first.mHairReport), (std::set<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(QEHairCollideTests, RegistrationCodesAndSwitchedOffBodies)
{
    HairScene s({AlongX({3, 2, 0.5f, -0.5f})});
    QEHairCollide c(nullptr, 1, true);
    // Registration codes differ by call. For a hair prop, 1 means registered, also when it already
    // was; -2 is a null pointer and -3 a prop without geometry. For a body, 0 is success, -1 a
    // null body, -2 a body already added to that prop and -3 a prop that is not registered as a
    // hair actor.
    EXPECT_EQ(c.AddHairActor(nullptr), -2);
    QEHairProp bare(QEHairProp::kID, nullptr, nullptr);
    EXPECT_EQ(c.AddHairActor(&bare), -3);
    EXPECT_EQ(c.AddBodyActor(&s.prop, &s.body), -3);  // no hair actors yet
    EXPECT_EQ(c.AddHairActor(&s.prop), 1);
    EXPECT_EQ(c.AddHairActor(&s.prop), 1);
    // Registering the prop twice answers 1 both times but leaves one entry, so its hairs are not
    // tested twice.
    EXPECT_EQ(c.mHairActors.Count(), 1);
    EXPECT_EQ(c.HairActorFromId(0), &s.prop);
    EXPECT_EQ(c.HairActorFromId(1), nullptr);
    EXPECT_EQ(c.AddBodyActor(&s.prop, nullptr), -1);
    // The same -3 as before any prop was registered: what counts is whether this very prop is
    // registered, not whether the list is empty.
    EXPECT_EQ(c.AddBodyActor(&bare, &s.body), -3);
    EXPECT_EQ(c.AddBodyActor(&s.prop, &s.body), 0);
    EXPECT_EQ(c.AddBodyActor(&s.prop, &s.body), -2);
    EXPECT_EQ(c.mHairActors[0]->bodyActors.Count(), 1);

    c.Collide();
    // The segment from 2 to 0.5 crosses x = 1 and the one from 0.5 to -0.5 crosses x = 0, which
    // makes two pairs.
    EXPECT_EQ(c.mHairReport.mPairs.Count(), 2);
    EXPECT_EQ(c.DeactivateActor(&s.body), 0);
    c.Collide();
    EXPECT_EQ(c.mHairReport.mPairs.Count(), 0);
    // The map is rewritten by each pass, so an earlier hit does not linger. 0 can stand for "no
    // hit" because segment 0, the root segment, is not tested.
    EXPECT_EQ(s.prop.mFirstHitMap, (std::vector<int32_t>{0}));
}

TEST(QEHairCollideTests, HairsAreSharedOutEquallyWithTheRemainderToTheLastWorker)
{
    struct Case {
        int32_t hairs, threads;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    // Ranges include both ends. 100 hairs over 8 workers give 12 each with 4 left, so the last
    // takes 84 to 99, 16 hairs. With fewer hairs than threads there is one worker for each hair,
    // and with no hairs no worker at all.
    const Case cases[] = {
        {100, 8, {{0, 11}, {12, 23}, {24, 35}, {36, 47}, {48, 59}, {60, 71}, {72, 83}, {84, 99}}},
        {3, 8, {{0, 0}, {1, 1}, {2, 2}}},
        {8, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {0, 8, {}},
    };
    for (const Case& c : cases) {
        const int32_t workers = HairCollideThreader::WorkerCount(c.hairs, c.threads);
        // Must stop the test on a mismatch, since the loop below indexes ranges by worker number.
        ASSERT_EQ(workers, static_cast<int32_t>(c.ranges.size())) << c.hairs;
        for (int32_t w = 0; w < workers; ++w) {
            // -1 occurs in no expected range, so an output that WorkerRange leaves unwritten shows
            // up.
            int32_t first = -1, last = -1;
            HairCollideThreader::WorkerRange(c.hairs, workers, w, &first, &last);
            EXPECT_EQ(std::make_pair(first, last), c.ranges[static_cast<size_t>(w)]) << c.hairs << " " << w;
        }
    }
}

TEST(QEHairCollideTests, AThreadedPassGivesTheSingleThreadedReport)
{
    // 100 hairs fanned through the cube, some missing it.
    std::vector<std::vector<VERTEX>> hairs;
    for (int i = 0; i < 100; ++i) {
        // y runs from -0.2 to 1.186 and z from 0.05 to 0.941. Hairs 15 to 85 have y between 0 and
        // 1 and pass through the cube; the others go by below or above it.
        const float y = -0.2f + 0.014f * i, z = 0.05f + 0.009f * i;
        hairs.push_back(AlongX({-2.0f, -1.0f, -0.3f + 0.01f * (i % 7), 0.7f, 1.6f, 2.5f}, y, z));
    }
    HairScene s(hairs);
    QEHairCollide single(nullptr, 1, true);
    single.AddHairActor(&s.prop);
    single.AddBodyActor(&s.prop, &s.body);
    single.Collide();
    // The 71 hairs inside the cube cross x = 0 with segment 2 and x = 1 with segment 3, 142
    // crossings in all. A count above 100 shows that there is enough to compare and that both
    // crossings are reported.
    ASSERT_GT(single.mHairReport.mPairs.Count(), 100);

    // These are static settings shared by the whole process, so they are put back at the end for
    // the tests that follow.
    const bool savedOn = QEUniverse::msEnableParallelHairCollision;
    const int32_t savedCount = QEUniverse::msParallelHairCollisionThreadCount;
    QEUniverse::msEnableParallelHairCollision = true;
    for (int32_t threads : {8, 3, 0}) {
        QEUniverse::msParallelHairCollisionThreadCount = threads;
        QEHairCollide threaded(nullptr, 1, true);
        threaded.AddHairActor(&s.prop);
        threaded.AddBodyActor(&s.prop, &s.body);
        threaded.Collide();
        const BHairBodyCDReport& a = single.mHairReport;
        const BHairBodyCDReport& b = threaded.mHairReport;
        ASSERT_EQ(a.mPairs.Count(), b.mPairs.Count()) << threads;
        // Entries are compared place by place, so the workers' hits have to end up in hair order,
        // whichever worker finishes first.
        for (int32_t k = 0; k < a.mPairs.Count(); ++k) {
            EXPECT_EQ(a.mPairs[k].mStrand, b.mPairs[k].mStrand) << k;
            EXPECT_EQ(a.mPairs[k].mSegment, b.mPairs[k].mSegment) << k;
            EXPECT_EQ(a.mPairs[k].mPoly, b.mPairs[k].mPoly) << k;
            // Exact equality, not a tolerance: splitting the hairs must not change the arithmetic
            // done for one segment.
            EXPECT_EQ(a.mPairs[k].mT, b.mPairs[k].mT) << k;
        }
    }
    QEUniverse::msEnableParallelHairCollision = savedOn;
    QEUniverse::msParallelHairCollisionThreadCount = savedCount;
}

}  // namespace qehaircollide_test

}  // namespace qehaircollide_test
