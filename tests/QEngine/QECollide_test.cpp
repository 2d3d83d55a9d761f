// Collision objects and the registry: box, oriented-box and point tests against their boundary
// cases, meshes built only from faces, and a registry of posed box actors whose pass, pair
// switches, slot reuse, figure rules and polygon bits are checked against the boxes' layout.
#include "QEngine/QECollide.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QELight.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace qecollide_test {

namespace qecollide_test {

OAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return OAABB{x0, y0, z0, x1, y1, z1};
}

TEST(QECollideTests, AxisAlignedBoxesOverlapWhenTheyTouchAndNotAcrossAGap)
{
    struct Case {
        const char* name;
        OAABB a, b;
        bool overlap;
    };
    const OAABB unit = Box(0, 0, 0, 1, 1, 1);
    // Touching counts as overlap: x = 1 on both sides is a hit, while a gap of 0.001 is not. An
    // empty box overlaps nothing, not even another empty box.
    const Case cases[] = {
        {"same box", unit, unit, true},
        {"shared x face", unit, Box(1, 0, 0, 2, 1, 1), true},
        {"shared z face, other order", Box(0, 0, 1, 1, 1, 2), unit, true},
        {"gap on x", unit, Box(1.001f, 0, 0, 2, 1, 1), false},
        {"gap on y", unit, Box(0, -2, 0, 1, -0.001f, 1), false},
        {"gap on z", Box(0, 0, 5, 1, 1, 6), unit, false},
        {"contained", unit, Box(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f), true},
        {"empty against box", OAABB::Empty(), unit, false},
        {"box against empty", unit, OAABB::Empty(), false},
        {"empty against empty", OAABB::Empty(), OAABB::Empty(), false},
    };
    for (const Case& c : cases) {
        // The table is const, so the call gets mutable copies.
        OAABB a = c.a, b = c.b;
        EXPECT_EQ(IsAABBOverlap(a, b), c.overlap) << c.name;
    }
}

TEST(QECollideTests, OrientedBoxesSeparateOnlyBeyondTouching)
{
    const float s = std::sqrt(0.5f);
    // B is the second box's rotation in the first box's frame, with an unused zero in the fourth
    // column; T is the offset between the centres, a and b are the half extents.
    struct Case {
        const char* name;
        float B[3][4];
        float T[3];
        float a[3], b[3];
        bool disjoint;
    };
    // Unturned boxes with half extents 1 meet at an offset of exactly 2, which is still contact.
    // For the turned box the limit is 1 + 1.414 = 2.414, so 2.4 touches and 2.45 does not. A NaN
    // offset has to come out as disjoint, not as contact.
    const Case cases[] = {
        {"identical, T = 0",
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         {0, 0, 0},
         {1, 1, 1},
         {1, 1, 1},
         false},
        {"apart on x", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {2.1f, 0, 0}, {1, 1, 1}, {1, 1, 1}, true},
        {"touching on x", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {2, 0, 0}, {1, 1, 1}, {1, 1, 1}, false},
        {"apart on z", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 0, -3}, {1, 1, 1}, {1, 1, 1}, true},
        // B turned 45 degrees about z: its corner reaches 1 + sqrt(2) along A's x.
        {"turned, corner reaches",
         {{s, -s, 0, 0}, {s, s, 0, 0}, {0, 0, 1, 0}},
         {2.4f, 0, 0},
         {1, 1, 1},
         {1, 1, 1},
         false},
        {"turned, corner short",
         {{s, -s, 0, 0}, {s, s, 0, 0}, {0, 0, 1, 0}},
         {2.45f, 0, 0},
         {1, 1, 1},
         {1, 1, 1},
         true},
        {"NaN offset", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {NAN, 0, 0}, {1, 1, 1}, {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        float B[3][4], T[3], a[3], b[3];
        std::memcpy(B, c.B, sizeof B);
        std::memcpy(T, c.T, sizeof T);
        std::memcpy(a, c.a, sizeof a);
        std::memcpy(b, c.b, sizeof b);
        EXPECT_EQ(IsObbDisjoint(B, T, a, b), c.disjoint) << c.name;
    }
}

TEST(QECollideTests, TreeNodeBoxesArePlacedAsHalfExtentsAroundTheirCentres)
{
    BVTree a(true), b(true);
    // Both nodes hold the box [0, 2] x [0, 1] x [0, 1]: centre (1, 0.5, 0.5), half extents (1,
    // 0.5, 0.5). Each matrix then places its node in the world.
    const float lo[3] = {0, 0, 0}, hi[3] = {2, 1, 1};
    std::memcpy(a.mMin, lo, sizeof lo);
    std::memcpy(a.mMax, hi, sizeof hi);
    std::memcpy(b.mMin, lo, sizeof lo);
    std::memcpy(b.mMax, hi, sizeof hi);
    float id[4][4], m[4][4];
    MAT_Identity(id);
    EXPECT_FALSE(IsBoundingBoxDisjoint(&a, id, &b, id));
    MAT_Translate(2.0f, 0.0f, 0.0f, m);  // shares the face x = 2
    EXPECT_FALSE(IsBoundingBoxDisjoint(&a, id, &b, m));
    // The centres are now 2.05 apart on x, more than the half extents 1 + 1.
    MAT_Translate(2.05f, 0.0f, 0.0f, m);
    EXPECT_TRUE(IsBoundingBoxDisjoint(&a, id, &b, m));
    // Turned 90 degrees about z around the origin, b spans x in [-1, 0] and y in [0, 2]; moved
    // by -0.05 on x it is apart from a, by 2.1 it overlaps a, lifted 1.05 it is above a.
    float turn[4][4];
    MAT_Identity(turn);
    // Points are row vectors, so row 0 is where the x axis goes and row 3 is the translation. The
    // corner (2, 1, 0) goes to 2 * (0, 1, 0) + 1 * (-1, 0, 0) = (-1, 2, 0).
    turn[0][0] = 0, turn[0][1] = 1, turn[1][0] = -1, turn[1][1] = 0;
    // b now spans x in [-1.05, -0.05], which leaves a gap of 0.05 to a's face at x = 0.
    turn[3][0] = -0.05f;
    EXPECT_TRUE(IsBoundingBoxDisjoint(&a, id, &b, turn));
    turn[3][0] = 2.1f;  // x in [1.1, 2.1], y in [0, 2]
    EXPECT_FALSE(IsBoundingBoxDisjoint(&a, id, &b, turn));
    turn[3][1] = 1.05f;  // y in [1.05, 3.05]: above a
    EXPECT_TRUE(IsBoundingBoxDisjoint(&a, id, &b, turn));
}

TEST(QECollideTests, PointsProjectOntoPlanes)
{
    // p is 2 above the plane z = 1, so projecting along the normal only takes z from 3 to 1.
    VERTEX p{1, 2, 3}, q{0, 0, 1}, n{0, 0, 1}, out{};
    PointProjectToPlane(&p, &q, &n, &out);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 1);
    // Each step along d lowers z by 1, so it takes 2 steps from p to the plane: (1 + 2, 2, 3 - 2)
    // = (3, 2, 1).
    VERTEX d{1, 0, -1};
    PointProjectParallelToPlane(&p, &q, &n, &d, &out);
    EXPECT_FLOAT_EQ(out.x, 3);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 1);
    // A direction lying in the plane never meets it. The result then has at least one coordinate
    // that is not finite, so a caller must check the output before using it.
    VERTEX along{1, 1, 0};
    PointProjectParallelToPlane(&p, &q, &n, &along, &out);
    EXPECT_FALSE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
}

TEST(QECollideTests, PointInTriangleTestsTheTwoEdgesAtTheFirstCorner)
{
    VERTEX a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, up{0, 0, 1}, down{0, 0, -1};
    struct Case {
        VERTEX p;
        VERTEX* n;
        int side;
    };
    // Expected codes: 0 accepted, 1 wound against the normal, 2 beyond a-c, 3 beyond a-b. (b - a)
    // x (c - a) is (0, 0, 1), which agrees with up and opposes down. As b-c is not tested, 0 does
    // not prove that p is inside: (2, 2, 0) gets it too.
    const Case cases[] = {
        {{0.2f, 0.2f, 0}, &up, 0},   {{-0.5f, 0.2f, 0}, &up, 2},  // beyond the edge a-c
        {{0.2f, -0.5f, 0}, &up, 3},                               // beyond the edge a-b
        {{2, 2, 0}, &up, 0},                                      // beyond b-c, which is not tested
        {{0.2f, 0.2f, 0}, &down, 1},                              // wound against its normal, whatever p is
        {{-9, -9, 0}, &down, 1},
    };
    for (const Case& k : cases) {
        VERTEX p = k.p;
        EXPECT_EQ(IsPointInsideTriangle(&a, k.n, &b, &c, &p), k.side) << p.x << " " << p.y;
    }
}

// ---- posed box actors --------------------------------------------------------------------------------

class Actors {
public:
    Actors() : scene(nullptr, nullptr) {}
    // The body runs before the members are destroyed, so the actors are deleted while their
    // geometry and the scene still exist.
    ~Actors()
    {
        for (QEActor3D* a : owned)
            delete a;
    }
    // A unit cube actor at (x, y, z), posed.
    QEActor3D* Cube(float x, float y, float z, QESceneObject::ID id = QESceneObject::kBodyPartID)
    {
        geoms.emplace_back(MakeBox(VERTEX{0, 0, 0}, VERTEX{1, 1, 1}));
        QEActor3D* a = new QEActor3D(id, nullptr, nullptr);
        // The actor gets a raw pointer and geoms keeps the ownership. The pointer stays good when
        // the vector grows, since only the smart pointers move, not the meshes.
        a->mGeom = a->mTrackingGeom = geoms.back().get();
        // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(a->InitDList());
        MoveTo(a, x, y, z);
        owned.push_back(a);
        return a;
    }
    // Sets both matrices to the same translation and then marks the actor as changed. The
    // translation is absolute, so a second call replaces the first position and does not add to
    // it.
    static void MoveTo(QEActor3D* a, float x, float y, float z)
    {
        MAT_Translate(x, y, z, a->mFullWorldMatrix);
        MAT_Translate(x, y, z, a->mWorldMatrix);
        a->SetChanged(true);
    }
    // Members are destroyed in reverse order, so the scene goes last, after the geometry.
    QEScene scene;
    std::vector<GeomPtr> geoms;
    std::vector<QEActor3D*> owned;
};

// Needs a registry that has made a pass, as mReport is null before that. Pairs are stored with the
// lower id first, so call it with i < j; (1, 0) would not find the pair (0, 1).
bool ReportHas(const QECollide& r, int i, int j)
{
    for (int32_t k = 0; k < r.mReport->mPairs.Count(); ++k) {
        if (r.mReport->mPairs[k].mId0 == i && r.mReport->mPairs[k].mId1 == j)
            return true;
    }
    return false;
}

TEST(QECollideTests, AGeometryWithoutFacesGivesNoMeshAndNoContacts)
{
    // Three points joined by a line element: a valid geometry with vertices but no face to build
    // triangles from.
    GeomPtr lines(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}, kElemLine));
    QECollide registry(nullptr);
    QECDObject none(3, lines.get(), &registry, true);
    EXPECT_EQ(none.mMesh, nullptr);
    // The codes tell the cases apart: 2 for no other object, 3 when the registry has no report to
    // write to.
    EXPECT_EQ(none.Collide(nullptr), 2);
    EXPECT_EQ(none.Collide(&none), 3);  // no report before a pass

    GeomPtr cube(MakeBox(VERTEX{0, 0, 0}, VERTEX{1, 1, 1}));
    QECDObject faces(7, cube.get(), &registry, true);
    ASSERT_NE(faces.mMesh, nullptr);
    // The constructor's id goes to the mesh, while the object's own mId stays 0 until it is
    // registered. The 12 triangles are the cube's 6 quads split in two.
    EXPECT_EQ(faces.mMesh->mId, 7);
    EXPECT_EQ(faces.mMesh->mTriCount, 12);
    EXPECT_EQ(faces.mId, 0);
    EXPECT_EQ(faces.mActive, 0);

    // A line actor overlapping a cube actor: a pass reports nothing.
    Actors actors;
    QEActor3D* cubeActor = actors.Cube(0, 0, 0);
    QEActor3D* lineActor = new QEActor3D(QESceneObject::kPropID, nullptr, nullptr);
    actors.owned.push_back(lineActor);
    // The mesh belongs to the local pointer lines, declared before actors and so destroyed after
    // the actor that points to it.
    lineActor->mGeom = lineActor->mTrackingGeom = lines.get();
    ASSERT_TRUE(lineActor->InitDList());
    // At z = 0.5 the line lies within the cube's bounds, so the empty report comes from the
    // missing faces and not from distance.
    Actors::MoveTo(lineActor, 0, 0, 0.5f);
    QECollide pass(&actors.scene);
    ASSERT_EQ(pass.AddActor(cubeActor), 0);
    ASSERT_EQ(pass.AddActor(lineActor), 0);
    EXPECT_EQ(pass.Collide(), 0);
    EXPECT_EQ(pass.mReport->mPairs.Count(), 0);
    EXPECT_FALSE(pass.IsActorCollide(lineActor));
}

TEST(QECollideTests, RegistrationRefusesHairAndControlPropsAndReusesFreedSlots)
{
    Actors actors;
    QECollide r(&actors.scene);
    QEActor3D* a = actors.Cube(0, 0, 0);
    // The refusals all give 2: no actor, two ids that are kept out, and an actor without geometry.
    // None of them may allocate the table, which is checked last.
    EXPECT_EQ(r.AddActor(nullptr), 2);
    EXPECT_EQ(r.AddActor(actors.Cube(0, 0, 0, 0x10C0076)), 2);
    EXPECT_EQ(r.AddActor(actors.Cube(0, 0, 0, 0x20c008a)), 2);
    QEActor3D bare(QESceneObject::kPropID, nullptr, nullptr);  // no geometry
    EXPECT_EQ(r.AddActor(&bare), 2);
    EXPECT_TRUE(r.mTable.empty());

    EXPECT_EQ(r.AddActor(a), 0);
    // Adding an actor twice succeeds but keeps its first slot, so the bound stays at 1.
    EXPECT_EQ(r.AddActor(a), 0);
    // mTableBound is one past the highest slot in use, while the size of mTable is the room
    // allocated, 100 slots from the first registration on.
    EXPECT_EQ(r.mTableBound, 1);
    EXPECT_EQ(r.mTable.size(), 100u);
    EXPECT_EQ(r.FindActorID(a), 0);
    EXPECT_EQ(r.FindActorID(a->mMeshObject), 0);
    EXPECT_EQ(r.FindActorID(&bare), -1);
    ASSERT_NE(r.Object(0)->mCollisionBits, nullptr);
    // One bit for each polygon, not for each triangle: 6 quads, although the mesh has 12
    // triangles.
    EXPECT_EQ(r.Object(0)->mCollisionBits->BitCount(), 6);

    QEActor3D* b = actors.Cube(5, 0, 0);
    QEActor3D* c = actors.Cube(10, 0, 0);
    ASSERT_EQ(r.AddActor(b), 0);
    ASSERT_EQ(r.AddActor(c), 0);
    EXPECT_EQ(r.mTableBound, 3);
    // c held the highest slot, 2, so the bound drops from 3 to 2. Removing it again gives 4, the
    // code for an actor that is not registered.
    EXPECT_EQ(r.RemoveActor(c), 0);
    EXPECT_EQ(r.mTableBound, 2);
    EXPECT_EQ(r.RemoveActor(c), 4);
    // Slot 0 becomes a hole below b in slot 1, so the bound has to stay at 2.
    EXPECT_EQ(r.RemoveActor(a), 0);
    EXPECT_EQ(r.mTableBound, 2);
    ASSERT_EQ(r.AddActor(c), 0);
    EXPECT_EQ(r.FindActorID(c), 0);  // the lowest free slot
    // a lost its slot above, so calls that name it are turned down, even when the other actor of
    // the pair is registered.
    EXPECT_EQ(r.ActivateActor(a), 4);
    EXPECT_EQ(r.DeactivatePair(a, b), 4);
}

TEST(QECollideTests, TheHundredAndFirstActorDoublesTheTable)
{
    Actors actors;
    QECollide r(&actors.scene);
    std::vector<QEActor3D*> all;
    for (int i = 0; i < 101; ++i) {
        all.push_back(actors.Cube(3.0f * i, 0, 0));
        ASSERT_EQ(r.AddActor(all.back()), 0) << i;
        // With 100 actors the table is exactly full and has not grown; only the next registration
        // doubles it.
        if (i == 99) {
            EXPECT_EQ(r.mTable.size(), 100u);
        }
    }
    EXPECT_EQ(r.mTable.size(), 200u);
    // Growing must not move anyone: the ids are slot numbers, and pairs and reports refer to them.
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(r.FindActorID(all[static_cast<size_t>(i)]), i);
    EXPECT_EQ(r.mTableBound, 101);
}

TEST(QECollideTests, APassReportsOverlappingActorsUnlessTheirPairIsSwitchedOff)
{
    Actors actors;
    QECollide r(&actors.scene);
    // Even a pass over nothing creates the report, with room for 50 pairs, so mReport can be read
    // after any first pass.
    EXPECT_EQ(r.Collide(), 0);  // empty registry
    ASSERT_NE(r.mReport, nullptr);
    EXPECT_EQ(r.mReport->mPairs.Count(), 0);
    EXPECT_EQ(r.mReport->mPairs.Capacity(), 50);

    QEActor3D* a = actors.Cube(0, 0, 0);
    QEActor3D* b = actors.Cube(0.5f, 0.5f, 0.5f);   // overlaps a
    QEActor3D* c = actors.Cube(5, 0, 0);            // alone
    // b and d have the same x and z ranges and meet only in the plane y = 0.5, so the pair (1, 3)
    // rests on touching faces counting as contact.
    QEActor3D* d = actors.Cube(0.5f, -0.5f, 0.5f);  // overlaps a and b
    for (QEActor3D* x : {a, b, c, d})
        ASSERT_EQ(r.AddActor(x), 0);
    // The last report is still the one from the empty registry; registering actors does not update
    // it.
    EXPECT_FALSE(r.IsActorCollide(a));
    r.Collide();
    EXPECT_TRUE(ReportHas(r, 0, 1));
    EXPECT_TRUE(ReportHas(r, 0, 3));
    EXPECT_TRUE(ReportHas(r, 1, 3));
    EXPECT_TRUE(r.IsActorCollide(a));
    EXPECT_FALSE(r.IsActorCollide(c));
    BDynamicArray<QEActor3D*> list;
    // A null entry in the list is skipped. One colliding actor is enough for the whole list to
    // count as colliding.
    list.Append(nullptr);
    list.Append(c);
    EXPECT_FALSE(r.IsActorListCollide(&list));
    list.Append(d);
    EXPECT_TRUE(r.IsActorListCollide(&list));
    // Lower id first in each pair, which is what lets ReportHas look in one order only.
    for (int32_t k = 0; k < r.mReport->mPairs.Count(); ++k)
        EXPECT_LT(r.mReport->mPairs[k].mId0, r.mReport->mPairs[k].mId1);

    EXPECT_EQ(r.DeactivatePair(a, b), 0);
    // Pairing an actor with itself is accepted with 0 but leaves no entry behind.
    EXPECT_EQ(r.DeactivatePair(a, a), 0);
    EXPECT_FALSE(r.mDisabledPairs.IsPairExist(0, 0));
    r.Collide();
    EXPECT_FALSE(ReportHas(r, 0, 1));
    EXPECT_TRUE(ReportHas(r, 0, 3));
    // Given in the other order than it was switched off: the pair (b, a) is the same as (a, b).
    EXPECT_EQ(r.ActivatePair(b, a), 0);
    r.Collide();
    EXPECT_TRUE(ReportHas(r, 0, 1));

    // An inactive object is in no candidate pair and in no report pair.
    EXPECT_EQ(r.DeactivateActor(d), 0);
    r.Collide();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(r.mCandidatePairs.IsPairExist(i, 3)) << i;
    EXPECT_FALSE(r.IsActorCollide(d));
    EXPECT_TRUE(r.mCandidatePairs.IsPairExist(0, 1));

    // Moving b away and re-testing only b: the pair (a, b) is gone.
    Actors::MoveTo(b, 20, 0, 0);
    BDynamicArray<QEActor3D*> moved;
    moved.Append(b);
    EXPECT_EQ(r.CollideNewlyMovedActors(&moved), 0);
    EXPECT_EQ(r.mReport->mPairs.Count(), 0);

    // Removing the highest slot: the pass covers fewer slots.
    EXPECT_EQ(r.RemoveActor(d), 0);
    EXPECT_EQ(r.mTableBound, 3);
}

TEST(QECollideTests, CollidingPolygonsAreRecordedOnlyWhenTheSceneAsks)
{
    Actors actors;
    QECollide r(&actors.scene);
    QEActor3D* a = actors.Cube(0, 0, 0);
    QEActor3D* b = actors.Cube(0.9f, 0.1f, 0.1f);  // through a's +x face only
    ASSERT_EQ(r.AddActor(a), 0);
    ASSERT_EQ(r.AddActor(b), 0);
    // Before the first pass the answer is simply no.
    EXPECT_FALSE(r.IsElemCollide(a, 0L));
    r.Collide();
    ASSERT_GT(r.mReport->mPairs.Count(), 0);
    // The pass found contacts, but with the scene's flag off it sets no polygon bits. A report
    // with pairs therefore does not mean that IsElemCollide has anything to answer from.
    for (long p = 0; p < 6; ++p)
        EXPECT_FALSE(r.IsElemCollide(a, p)) << p;
    // The flag takes effect in the next pass; it does not fill in bits for the pass already made.
    actors.scene.mCollisionRecordPolys = true;
    r.Collide();
    // MakeBox's polygon 5 is +x; b's -x face (polygon 4) is the one inside a.
    EXPECT_TRUE(r.IsElemCollide(a, 5L));
    // a's -x face lies at x = 0, and b starts at x = 0.9, so nothing reaches it.
    EXPECT_FALSE(r.IsElemCollide(a, 4L));
    EXPECT_TRUE(r.IsElemCollide(b->mMeshObject, 4L));
    // An index beyond the cube's 6 polygons gives false rather than reading past the bits.
    EXPECT_FALSE(r.IsElemCollide(b, 99L));

    // Turns the contacts of the current report into exempt pairs, here (0, 1). A registry that has
    // made no pass gives 3 instead.
    EXPECT_EQ(r.BuildCollideObjectPairs(), 0);
    EXPECT_TRUE(r.mExemptPairs.IsPairExist(0, 1));
    QECollide empty(&actors.scene);
    EXPECT_EQ(empty.BuildCollideObjectPairs(), 3);
}

TEST(QECollideTests, FigureRulesSwitchOffPairsInsideOneFigure)
{
    Actors actors;
    QEFigure* figure = QECreateFigure(&actors.scene, nullptr, "Fig");
    ASSERT_NE(figure, nullptr);
    // hip - chest - (left, right); all overlapping, plus a prop held by the chest.
    QEActor3D* hip = actors.Cube(0, 0, 0);
    QEActor3D* chest = actors.Cube(0, 0.5f, 0);
    QEActor3D* left = actors.Cube(-0.5f, 0.8f, 0);
    QEActor3D* right = actors.Cube(0.5f, 0.8f, 0);
    QEActor3D* prop = actors.Cube(0, 0.9f, 0.5f, QESceneObject::kPropID);
    // Links both ways, since the figure rules need parents as well as siblings. The child list is
    // created with the first child.
    auto parent = [](QEActor3D* child, QEActor3D* p) {
        child->mParent = p;
        if (p->mChildList == nullptr)
            p->mChildList = new BDynamicArray<QESceneObject*>();
        p->mChildList->Append(child);
    };
    parent(chest, hip);
    parent(left, chest);
    parent(right, chest);
    parent(prop, chest);
    for (QEActor3D* a : {hip, chest, left, right, prop}) {
        a->mFigure = figure;
        figure->mActorList.Append(a);
    }
    QECollide r(&actors.scene);
    // Registers the five actors and switches off the pairs between the body parts. The prop is
    // part of the figure too, but its pairs stay on.
    EXPECT_EQ(r.AddFigure(figure, false, false), 0);
    for (QEActor3D* a : {hip, chest, left, right, prop})
        EXPECT_GE(r.FindActorID(a), 0);
    r.Collide();
    for (int32_t k = 0; k < r.mReport->mPairs.Count(); ++k) {
        const BCollisionPair& p = r.mReport->mPairs[k];
        // Every contact left must have the prop on one side. The check on the prop after the loop
        // makes sure the report was not just empty.
        EXPECT_TRUE(p.mId0 == r.FindActorID(prop) || p.mId1 == r.FindActorID(prop))
            << p.mId0 << "," << p.mId1;
    }
    EXPECT_TRUE(r.IsActorCollide(prop));

    // First switch everything back on, so that the pairs found disabled below come from the
    // no-parent rule alone and not from AddFigure.
    EXPECT_EQ(r.SetFigureSelfCollision(figure, true), 0);
    EXPECT_EQ(r.SetFigureNoParentCollision(figure), 0);
    const int h = r.FindActorID(hip), c = r.FindActorID(chest), l = r.FindActorID(left),
              rt = r.FindActorID(right), pr = r.FindActorID(prop);
    // The rule covers more than direct parents: left is also cut off from hip, two levels up, and
    // from right, which shares its parent.
    EXPECT_TRUE(r.mDisabledPairs.IsPairExist(h, c));
    EXPECT_TRUE(r.mDisabledPairs.IsPairExist(l, c));
    EXPECT_TRUE(r.mDisabledPairs.IsPairExist(l, h));   // grandparent
    EXPECT_TRUE(r.mDisabledPairs.IsPairExist(l, rt));  // sibling
    EXPECT_TRUE(r.mDisabledPairs.IsPairExist(pr, l));  // the siblings turn it off from their side
    // Self-collision on again re-enables the no-parent pairs too.
    r.SetFigureSelfCollision(figure, true);
    EXPECT_FALSE(r.mDisabledPairs.IsPairExist(h, c));
    EXPECT_FALSE(r.mDisabledPairs.IsPairExist(l, rt));
    r.Collide();
    // hip and chest overlap for y in [0.5, 1], so the pair shows again as soon as it is enabled.
    // min and max put the ids in the order the report uses.
    EXPECT_TRUE(ReportHas(r, std::min(h, c), std::max(h, c)));

    // Only flagged actors: none is flagged, so nothing new registers.
    QECollide flagged(&actors.scene);
    flagged.AddFigure(figure, true, true);
    EXPECT_EQ(flagged.mTableBound, 0);
    // The actors are deleted later, by the destructor of Actors, so they must not go on pointing
    // to the figure deleted here.
    for (QEActor3D* a : {hip, chest, left, right, prop}) {
        a->mParent = nullptr;
        a->mFigure = nullptr;
    }
    delete figure;
}

// ---- ray-traced shadows ----------------------------------------------------------------------

// A cube of side 1 centred at c, posed.
QEActor3D* CentredCube(Actors& actors, float x, float y, float z)
{
    // Cube places the lower corner, so the centre is shifted by half a side: a centre at y = -2.5
    // gives y in [-3, -2].
    return actors.Cube(x - 0.5f, y - 0.5f, z - 0.5f, QESceneObject::kPropID);
}

TEST(QECollideTests, ShadowRaysAimAtASpotLightAndAlongTheAxisOfOthers)
{
    Actors actors;
    QELight spot(QESceneObject::kLightID, &actors.scene, nullptr);
    QELight distant(QESceneObject::kLightID, &actors.scene, nullptr);
    spot.mLightType = QELight::kSpot;
    distant.mLightType = QELight::kInfinite;
    actors.scene.mLightList.Append(&spot);
    actors.scene.mLightList.Append(&distant);
    // Never added to the scene's light list, so the registry has no entry for it.
    QELight stranger(QESceneObject::kLightID, &actors.scene, nullptr);

    QECollide empty(&actors.scene);
    // With no objects registered there is nothing to block a ray: full strength 1, no occluder,
    // and gShadowCollide stays null.
    empty.PrepareRayTracedShadow();
    VERTEX p{0, -5, 0};
    EXPECT_EQ(empty.GetShadowedStrength(&spot, &p), 1.0f);
    EXPECT_EQ(empty.mLastOccluder, -1);
    EXPECT_EQ(gShadowCollide, nullptr);

    QECollide r(&actors.scene);
    // The spot light sits at the origin. The ray from p runs along y from -5 to 0 and hits this
    // cube between -3 and -2; a blocked point keeps a strength of 0.2.
    ASSERT_EQ(r.AddActor(CentredCube(actors, 0, -2.5f, 0)), 0);  // between p and the origin
    ASSERT_EQ(r.AddActor(CentredCube(actors, 0, 0, -2.5f)), 0);  // between q and +z
    r.PrepareRayTracedShadow();
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&spot, &p), 0.2f);
    EXPECT_EQ(r.mLastOccluder, 0);
    // This ray rises only 5 in y over 1000 in z, so it is still near y = -5 when it passes below
    // the first cube. A clear ray resets mLastOccluder to -1.
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&distant, &p), 1.0f);  // aims at (0, 0, 1000)
    EXPECT_EQ(r.mLastOccluder, -1);
    VERTEX q{0, 0, -5};
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&distant, &q), 0.2f);
    EXPECT_EQ(r.mLastOccluder, 1);
    // An unknown light gives 1 without tracing, so mLastOccluder keeps the 1 of the call before,
    // unlike after a ray that was traced and found clear.
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&stranger, &q), 1.0f);  // not a scene light
    EXPECT_EQ(r.mLastOccluder, 1);
    VERTEX open{5, 5, 5};
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&spot, &open), 1.0f);
    EXPECT_EQ(r.mLastOccluder, -1);
    actors.scene.mLightList.RemoveAt(0, actors.scene.mLightList.Count());  // the lights go first
}

TEST(QECollideTests, ThePreviousOccluderIsTestedFirst)
{
    Actors actors;
    QELight spot(QESceneObject::kLightID, &actors.scene, nullptr);
    spot.mLightType = QELight::kSpot;
    actors.scene.mLightList.Append(&spot);
    QECollide r(&actors.scene);
    ASSERT_EQ(r.AddActor(CentredCube(actors, 0, -2, 0)), 0);
    // This cube is nearer to p at y = -6, yet the other is reported at first: the search stops at
    // the first hit in slot order, not at the closest one.
    ASSERT_EQ(r.AddActor(CentredCube(actors, 0, -4, 0)), 0);  // both on the ray
    r.PrepareRayTracedShadow();
    VERTEX p{0, -6, 0};
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&spot, &p), 0.2f);
    EXPECT_EQ(r.mLastOccluder, 0);  // the first in slot order
    // Set by hand to show that the remembered object is tried before slot 0; as it still blocks
    // the ray, the search ends there.
    r.mLastOccluder = 1;
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&spot, &p), 0.2f);
    EXPECT_EQ(r.mLastOccluder, 1);  // tried first, kept
    // Only slots 0 and 1 are in use. A stale id must not be followed; the search goes back to slot
    // order and finds 0.
    r.mLastOccluder = 7;            // names no object: dropped
    EXPECT_FLOAT_EQ(r.GetShadowedStrength(&spot, &p), 0.2f);
    EXPECT_EQ(r.mLastOccluder, 0);
    actors.scene.mLightList.RemoveAt(0, actors.scene.mLightList.Count());
}

TEST(QECollideTests, SelfShadowedFacesNeedALight)
{
    Actors actors;
    QECollide r(&actors.scene);
    ASSERT_EQ(r.AddActor(CentredCube(actors, 0, 0, 0)), 0);
    r.PrepareRayTracedShadow();
    // The result is 1 with or without a light, so only the report tells whether faces are
    // shadowed. It exists here, but is empty.
    EXPECT_EQ(r.TestShadowedFaces(), 1);
    EXPECT_EQ(r.mReport->mPairs.Count(), 0);

    QELight spot(QESceneObject::kLightID, &actors.scene, nullptr);
    spot.mLightType = QELight::kSpot;
    actors.scene.mLightList.Append(&spot);
    // A new registry, prepared after the light joined the scene; r was prepared while there was
    // none.
    QECollide lit(&actors.scene);
    ASSERT_EQ(lit.AddActor(CentredCube(actors, 0, -3, 0)), 0);
    lit.PrepareRayTracedShadow();
    EXPECT_EQ(lit.TestShadowedFaces(), 1);
    // The light at the origin is above the cube: the faces turned away see it through the top.
    std::set<int> polys;
    for (int32_t k = 0; k < lit.mReport->mPairs.Count(); ++k) {
        const BCollisionPair& p = lit.mReport->mPairs[k];
        // A shadowed face is reported as a pair of the object with itself and the polygon with
        // itself, so the rule of a pass that mId0 is below mId1 does not hold here.
        EXPECT_EQ(p.mId0, 0);
        EXPECT_EQ(p.mId1, 0);
        EXPECT_EQ(p.mPoly0, p.mPoly1);
        polys.insert(p.mPoly0);
    }
    // The cube spans y in [-3.5, -2.5] with the light at 0: a ray from the bottom has to leave
    // through the top, while one from the top meets nothing.
    EXPECT_TRUE(polys.count(2));   // -y, the bottom
    EXPECT_FALSE(polys.count(3));  // +y, facing the light
    // The scene holds plain pointers to lights that are locals of this test. They are destroyed
    // before actors and its scene, so the list is emptied first.
    actors.scene.mLightList.RemoveAt(0, actors.scene.mLightList.Count());
}

}  // namespace qecollide_test

}  // namespace qecollide_test
