// Dial-drag collision tracking on posed box props with real channels: who is tracked, which
// channels each dial moves, exempt pairs, the advice to stop, the contact search against a wall
// (checked by a separate plain registry on both sides of the stop) and the scene's collision step
// with its two registries and the dial hooks.
#include "QEngine/QETrackingCD.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace qetrackingcd_test {

namespace {

// Channel ids that the helpers look up by type. In the tracking records below, the x translation
// sits in slot 0 and the y rotation in slot 4.
constexpr QESceneObject::ID kTranslateX = 0x8002a, kRotateY = 0x80025;

// Returns the first channel of that type, or null when the actor has no list or no match. The
// other helpers use the result without a check, so the type they pass must exist on the actor.
QEParm* Channel(QEActor3D* a, QESceneObject::ID type)
{
    BDynamicArray<QESceneObject*>* parms = a->GetParmList();
    // The list counts from 1 to Count() inclusive, and a null list ends the loop before Count() is
    // called.
    for (int32_t k = 1; parms && k <= parms->Count(); ++k)
        if (parms->NthItem(k)->GetType() == type)
            return static_cast<QEParm*>(parms->NthItem(k));
    return nullptr;
}

// Each test gets a fresh scene. Box builds and places the props, Set moves one the way a dial
// would, and CollidesAt gives a second opinion that shares no state with the registry under test.
class TrackingTest : public ::testing::Test {
protected:
    TrackingTest()
    {
        // The Restore members below are initialised before this body runs, so they see the
        // global's value from before it is cleared here.
        gSelectedActor = nullptr;
        s.scene.mCurrentCamera = nullptr;
    }
    ~TrackingTest() override
    {
        // A destructor body runs before its members are destroyed, so the registries go while the
        // actors and meshes they refer to still exist. The tracking pointers are then cleared,
        // because they point at meshes owned by geoms.
        s.scene.DeleteCollisionRegistries();
        for (QEActor3D* a : boxes)
            a->mTrackingGeom = nullptr;
    }
    // A plain prop whose mesh spans lo … hi in its own space, placed by its channels.
    QEActor3D* Box(const char* name, VERTEX lo, VERTEX hi)
    {
        // The mesh is owned by geoms and the actor receives just the raw pointer.
        geoms.emplace_back(MakeBox(lo, hi));
        QEActor3D* a = s.FreeActor(name, {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        EXPECT_EQ(a->SetGeom(geoms.back().get(), nullptr, false), 0);
        // The same mesh serves as tracking geometry, so a registry that uses tracking geometry
        // tests the same shape as one that does not.
        a->mTrackingGeom = a->mGeom;
        EXPECT_TRUE(a->InitDList());
        a->ApplyParms();
        boxes.push_back(a);
        return a;
    }
    // Moves one actor and refreshes its own world-space vertices. Children are not recomputed
    // here, so a child needs its own call.
    void Set(QEActor3D* a, QESceneObject::ID type, float v)
    {
        // As a scene compute does: channels applied, world-space vertices recomputed.
        Channel(a, type)->SetValue(v);
        // The channels must be applied before the vertices are recomputed, or the recompute would
        // work from the previous pose.
        a->ApplyParms();
        a->SetChanged(true);
        a->ComputeWorldSpaceVerts(false);
    }
    // Whether a plain registry of these actors finds a contact with the actor at that value.
    bool CollidesAt(QEActor3D* moved, QESceneObject::ID type, float v, const std::vector<QEActor3D*>& all)
    {
        const float kept = Channel(moved, type)->GetValue();
        Set(moved, type, v);
        QECollide plain(&s.scene);
        for (QEActor3D* a : all)
            plain.AddActor(a);
        plain.Collide();
        const bool hit = plain.IsActorCollide(moved);
        // Going back through Set restores the vertices as well as the channel, so later collision
        // passes see the pose from before the trial.
        Set(moved, type, kept);
        return hit;
    }

    // Members are destroyed in reverse order of declaration, so this must stay above the scene.
    std::vector<GeomPtr> geoms;  // outlive the scene, whose actors borrow them
    FigureScene s;
    std::vector<QEActor3D*> boxes;
    Restore<QEActor3D*> selected{gSelectedActor};
    Restore<int32_t> boxesAlways{gBoxesAlways};
};

}  // namespace

TEST_F(TrackingTest, TheDraggedActorComesFirstWithItsDependantsOnceAndNoCameras)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* hand = Box("hand", {0, 0, 0}, {1, 1, 1});
    QEActor3D* ring = Box("ring", {0, 0, 0}, {1, 1, 1});
    QEActor3D* lamp = new QEActor3D(QESceneObject::kLightID, &s.scene, nullptr);
    s.scene.AddActorToEnd(lamp, 0, 0);
    QEActor3D* cam = new QEActor3D(QESceneObject::kCameraID, &s.scene, nullptr);
    s.scene.AddActorToEnd(cam, 0, 0);
    QEActor3D* onCamera = Box("onCamera", {0, 0, 0}, {1, 1, 1});
    hand->SetParentByActor(arm, false, false, false, nullptr, false, false, false, -1);
    lamp->SetParentByActor(arm, false, false, false, nullptr, false, false, false, -1);
    cam->SetParentByActor(arm, false, false, false, nullptr, false, false, false, -1);
    onCamera->SetParentByActor(cam, false, false, false, nullptr, false, false, false, -1);
    // The ring is a child of the hand and a dependant of the arm: listed once.
    ring->SetParentByActor(hand, false, false, false, nullptr, false, false, false, -1);
    // This gives the ring a second route from the arm, besides the one through the hand.
    arm->AddDependent(ring);

    BDynamicArray<QEActor3D*> list;
    BDynamicArray<BDependentProvider*> visited;
    QETrackingCD::CreateDependantActorList(arm, &list, &visited);
    // The four are arm, hand, ring and lamp. Listing the ring by both routes would give five.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.NthItem(1), arm);
    EXPECT_TRUE(list.Includes(hand));
    EXPECT_TRUE(list.Includes(ring));
    EXPECT_TRUE(list.Includes(lamp)) << "a light under the dragged actor is tracked";
    EXPECT_FALSE(list.Includes(cam));
    EXPECT_FALSE(list.Includes(onCamera)) << "reached only through a camera";
    // Null roots and lists do nothing; a camera dragged itself tracks nothing.
    BDynamicArray<QEActor3D*> none;
    // A new visited list keeps what the first walk recorded from influencing these calls.
    BDynamicArray<BDependentProvider*> seen;
    QETrackingCD::CreateDependantActorList(nullptr, &none, &seen);
    QETrackingCD::CreateDependantActorList(cam, &none, &seen);
    // The null list leaves nothing to inspect, so this call checks that the function returns
    // normally.
    QETrackingCD::CreateDependantActorList(arm, nullptr, &seen);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(TrackingTest, EachDialTracksOnlyItsKindOfChannel)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QETrackingCD r(&s.scene);
    r.AddActor(arm);
    // Set before tracking begins, because the starting value of a tracked channel becomes its
    // first good value, checked below as 12.
    Set(arm, kRotateY, 12.0f);
    r.BegingTracking(arm, QETrackingCD::kRotations);
    ASSERT_NE(r.trackRecords, nullptr);
    ASSERT_EQ(r.trackRecords->size(), 1u);
    const QETrackingCD::TrackRecord& rec = (*r.trackRecords)[0];
    // Slots 0 to 2 hold the translations and stay empty for a rotation drag.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(rec.slots[slot].channel, nullptr) << slot;
    EXPECT_EQ(rec.slots[4].channel, Channel(arm, kRotateY));
    EXPECT_EQ(rec.slots[4].goodValue, 12.0f);
    EXPECT_NE(rec.slots[3].channel, nullptr);

    // Tracking is begun again without ending it first. The records are read afresh through the
    // registry from here on, since the earlier reference may not survive the restart.
    r.BegingTracking(arm, QETrackingCD::kBoth);
    for (int slot = 0; slot < QETrackingCD::kSlots; ++slot)
        EXPECT_NE((*r.trackRecords)[0].slots[slot].channel, nullptr) << slot;
    r.BegingTracking(arm, QETrackingCD::kTranslations);
    EXPECT_EQ((*r.trackRecords)[0].slots[0].channel, Channel(arm, kTranslateX));
    EXPECT_EQ((*r.trackRecords)[0].slots[4].channel, nullptr);
    r.EndTracking();
    EXPECT_EQ(r.trackedActors, nullptr);
    EXPECT_EQ(r.trackRecords, nullptr);
    EXPECT_TRUE(r.trackingEnded);
    EXPECT_EQ(r.Collide(), 0) << "nothing is tested after the end";
}

// The arm and the hand both span x from 0 to 1 and the wall starts at 0.5, so each overlaps it by
// half a unit before any drag begins.
TEST_F(TrackingTest, CollisionsPresentAtTheStartAreExemptUnlessTheyHoldTheDraggedActor)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* hand = Box("hand", {0, 0, 0}, {1, 1, 1});
    QEActor3D* wall = Box("wall", {0.5f, 0, 0}, {3, 1, 1});  // touches both from the start
    QEActor3D* far = Box("far", {10, 10, 10}, {11, 11, 11});
    hand->SetParentByActor(arm, false, false, false, nullptr, false, false, false, -1);
    // The value is zero, but the call applies the channels and recomputes the hand's vertices now
    // that it has a parent.
    Set(hand, kTranslateX, 0.0f);
    QETrackingCD r(&s.scene);
    for (QEActor3D* a : {arm, hand, wall, far})
        ASSERT_EQ(r.AddActor(a), 0);
    // Pairs are looked up with the smaller id first, hence the min and max in the checks below.
    const int idArm = r.FindActorID(arm), idHand = r.FindActorID(hand), idWall = r.FindActorID(wall);
    r.BegingTracking(hand, QETrackingCD::kTranslations);  // the hand is dragged, the arm is not tracked
    EXPECT_FALSE(r.mExemptPairs.IsPairExist(std::min(idHand, idWall), std::max(idHand, idWall)))
        << "the dragged actor's own collisions are never exempt";

    // Beginning again works the exemptions out anew: the same hand and wall pair that was not
    // exempt a moment ago now becomes exempt.
    r.BegingTracking(arm, QETrackingCD::kTranslations);  // now the arm and the hand are tracked
    EXPECT_FALSE(r.mExemptPairs.IsPairExist(std::min(idArm, idWall), std::max(idArm, idWall)));
    EXPECT_TRUE(r.mExemptPairs.IsPairExist(std::min(idHand, idWall), std::max(idHand, idWall)))
        << "the hand was colliding at the start and is not the dragged actor";
    // This pass fills the candidate pairs, leaving out the exempt one while the arm's own pair
    // with the wall stays in.
    r.Collide();
    EXPECT_FALSE(r.mCandidatePairs.IsPairExist(std::min(idHand, idWall), std::max(idHand, idWall)));
    EXPECT_TRUE(r.mCandidatePairs.IsPairExist(std::min(idArm, idWall), std::max(idArm, idWall)));
    // The far box is tested with nothing: no pair of it holds a tracked actor with overlapping boxes.
    for (int id = 0; id < r.mTableBound; ++id)
        EXPECT_FALSE(r.mCandidatePairs.IsPairExist(std::min(id, r.FindActorID(far)),
                                                   std::max(id, r.FindActorID(far))));
}

TEST_F(TrackingTest, TheAdviceToStopWaitsLongerForADragThatBeganColliding)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* wall = Box("wall", {2, 0, 0}, {3, 1, 1});
    QETrackingCD r(&s.scene);
    r.AddActor(arm);
    r.AddActor(wall);

    // Began colliding: false three times, then true.
    Set(arm, kTranslateX, 1.5f);
    // At 1.5 the arm spans 1.5 to 2.5, half a unit into the wall at 2.
    r.BegingTracking(arm, QETrackingCD::kTranslations);
    // Each call to NotKeepTracking advances its count, so adding or removing one here would shift
    // the later expectations.
    EXPECT_FALSE(r.NotKeepTracking());
    // The pass between the first and second calls decides whether the drag counts as having begun
    // in collision.
    r.Collide();
    EXPECT_TRUE(r.startedColliding);
    EXPECT_FALSE(r.NotKeepTracking());
    EXPECT_FALSE(r.NotKeepTracking());
    EXPECT_TRUE(r.NotKeepTracking());
    EXPECT_TRUE(r.NotKeepTracking());

    // Began free: false on the first call and while free, true once it collides.
    Set(arm, kTranslateX, 0.0f);
    // A new drag starts the count and the colliding state over.
    r.BegingTracking(arm, QETrackingCD::kTranslations);
    EXPECT_FALSE(r.NotKeepTracking());
    r.Collide();
    EXPECT_FALSE(r.startedColliding);
    EXPECT_FALSE(r.NotKeepTracking()) << "nothing collides";
    Set(arm, kTranslateX, 1.5f);
    r.Collide();
    EXPECT_FALSE(r.startedColliding) << "only the pass after the first call counts";
    // This is the third call of the drag, the one that still answered false above; a drag that
    // began free gets its advice as soon as it collides.
    EXPECT_TRUE(r.NotKeepTracking());
}

TEST_F(TrackingTest, ADragIntoAWallStopsAtContact)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* wall = Box("wall", {2, 0, 0}, {3, 1, 1});
    QETrackingCD r(&s.scene);
    r.AddActor(arm);
    r.AddActor(wall);
    // The response acts on a drag of the selected actor, so the selection must be set before it is
    // called.
    gSelectedActor = arm;

    r.BegingTracking(arm, QETrackingCD::kTranslations);
    // The arm now spans 1.7 to 2.7. The last free value was 0, so the contact lies between 0 and
    // 1.7.
    Set(arm, kTranslateX, 1.7f);
    r.Collide();
    ASSERT_TRUE(r.IsTrackingCollide());
    r.CollisionResponse();
    const float x = Channel(arm, kTranslateX)->GetValue();
    EXPECT_NEAR(x, 1.0f, 0.0001f) << "the faces meet at x = 2";
    const QETrackingCD::TrackSlot& slot = (*r.trackRecords)[0].slots[0];
    // The search leaves a free value and a colliding value close together; the next two checks
    // test each side with the plain registry.
    EXPECT_LE(std::fabs(slot.goodEnd - slot.collidingEnd), 0.0001f);
    EXPECT_FALSE(CollidesAt(arm, kTranslateX, slot.goodEnd, {arm, wall}));
    EXPECT_TRUE(CollidesAt(arm, kTranslateX, slot.collidingEnd, {arm, wall}));

    // A bar turned about y into a wall stops within 0.01 degrees, the translations untouched.
    QEActor3D* bar = Box("bar", {0, -0.1f, -0.1f}, {4, 0.1f, 0.1f});
    QEActor3D* slab = Box("slab", {-5, -1, 2}, {5, 1, 3});
    Set(arm, kTranslateX, -20.0f);
    QETrackingCD q(&s.scene);
    q.AddActor(bar);
    q.AddActor(slab);
    gSelectedActor = bar;
    q.BegingTracking(bar, QETrackingCD::kRotations);
    // The test does not assume which sign turns the bar towards the slab. At 60 degrees the far
    // corner reaches z of about 3.5, beyond the slab's back face at 3, so the bar passes right
    // through it.
    const float turn = CollidesAt(bar, kRotateY, -60.0f, {bar, slab}) ? -60.0f : 60.0f;
    ASSERT_TRUE(CollidesAt(bar, kRotateY, turn, {bar, slab})) << "one way round meets the slab";
    Set(bar, kRotateY, turn);
    q.Collide();
    ASSERT_TRUE(q.IsTrackingCollide());
    q.CollisionResponse();
    const QETrackingCD::TrackSlot& yRot = (*q.trackRecords)[0].slots[4];
    EXPECT_LE(std::fabs(yRot.goodEnd - yRot.collidingEnd), 0.01f);
    EXPECT_FALSE(CollidesAt(bar, kRotateY, yRot.goodEnd, {bar, slab}));
    EXPECT_TRUE(CollidesAt(bar, kRotateY, yRot.collidingEnd, {bar, slab}));
    // The contact angle: the far top corner (4, ·, 0.1) turned reaches z = 2.
    const float contact = std::fabs(yRot.goodEnd);
    const float reach =
        4.0f * std::sin(contact * float(M_PI) / 180.0f) + 0.1f * std::cos(contact * float(M_PI) / 180.0f);
    // The exact contact is near 28.56 degrees. An error of 0.01 degrees there moves the corner by
    // about 0.0006, well inside the tolerance.
    EXPECT_NEAR(reach, 2.0f, 0.002f);
    EXPECT_EQ(Channel(bar, kTranslateX)->GetValue(), 0.0f);
}

TEST_F(TrackingTest, TheResponseDoesNothingWithTheCameraSelectedAfterTheEndOrBeforeTracking)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* wall = Box("wall", {2, 0, 0}, {3, 1, 1});
    QECamera* camera = new QECamera(QESceneObject::kCameraID, &s.scene, nullptr);
    s.scene.AddActorToEnd(camera, 0, 0);
    QETrackingCD r(&s.scene);
    r.AddActor(arm);
    r.AddActor(wall);
    Set(arm, kTranslateX, 1.5f);
    gSelectedActor = arm;
    // The arm already overlaps the wall here, so the unchanged value comes from there being no
    // tracking, not from a lack of contact.
    r.CollisionResponse();  // before tracking
    EXPECT_EQ(Channel(arm, kTranslateX)->GetValue(), 1.5f);

    // The drag has to begin free, giving the response a good value to return to. Were it to act
    // after the move to 1.5, the arm would go back to about 1.0, so an exact 1.5 shows that it did
    // nothing.
    Set(arm, kTranslateX, 0.0f);
    r.BegingTracking(arm, QETrackingCD::kTranslations);
    Set(arm, kTranslateX, 1.5f);
    r.Collide();
    s.scene.mCurrentCamera = camera;
    gSelectedActor = camera;
    r.CollisionResponse();
    EXPECT_EQ(Channel(arm, kTranslateX)->GetValue(), 1.5f) << "the camera is selected";
    gSelectedActor = nullptr;
    r.CollisionResponse();
    EXPECT_EQ(Channel(arm, kTranslateX)->GetValue(), 1.5f) << "nothing is selected";
    // With the arm selected again, the ended tracking is what holds the response back.
    gSelectedActor = arm;
    r.EndTracking();
    r.CollisionResponse();
    EXPECT_EQ(Channel(arm, kTranslateX)->GetValue(), 1.5f) << "after the end";
    s.scene.mCurrentCamera = nullptr;
}

TEST_F(TrackingTest, TheScenesCollisionStepHoldsADialDragAtTheWall)
{
    QEActor3D* arm = Box("arm", {0, 0, 0}, {1, 1, 1});
    QEActor3D* wall = Box("wall", {2, 0, 0}, {3, 1, 1});
    QEActor3D* off = Box("off", {0, 0, 0}, {1, 1, 1});
    // The flag alone registers nothing yet; the registries are created further down, when
    // collision is switched on for the arm, and the wall is picked up then.
    wall->mCollisionDetection = 1;  // registered when the registries are made
    gSelectedActor = arm;
    QEParm* dial = Channel(arm, kTranslateX);

    // No registry yet: the hooks do nothing.
    QETrackingCD::ParmDialBeginCollision(dial);
    EXPECT_EQ(s.scene.mCurrentCollide, nullptr);
    s.scene.ComputeScene(false);
    EXPECT_EQ(s.scene.mFullCollide, nullptr) << "collision detection is off";

    // Creates both registries. The unflagged prop stays out of them although it occupies the same
    // space as the arm.
    s.scene.SetActorCollision(arm, true, false);
    ASSERT_NE(s.scene.mFullCollide, nullptr);
    ASSERT_NE(s.scene.mTrackingCollide, nullptr);
    EXPECT_TRUE(s.scene.mTrackingCollide->mUseTrackingGeometry);
    EXPECT_FALSE(s.scene.mFullCollide->mUseTrackingGeometry);
    for (QETrackingCD* registry : {s.scene.mFullCollide, s.scene.mTrackingCollide}) {
        EXPECT_GE(registry->FindActorID(arm), 0);
        EXPECT_GE(registry->FindActorID(wall), 0);
        EXPECT_EQ(registry->FindActorID(off), -1);
    }
    s.scene.mCollisionDetection = true;
    s.scene.ComputeScene(false);
    EXPECT_EQ(s.scene.mCurrentCollide, s.scene.mFullCollide);
    // The choice of registry takes effect at the next scene compute, not when the global changes.
    // The same holds for the switch back below, which puts the drag on the full registry.
    gBoxesAlways = 1;
    s.scene.ComputeScene(false);
    EXPECT_EQ(s.scene.mCurrentCollide, s.scene.mTrackingCollide);
    gBoxesAlways = 0;
    s.scene.ComputeScene(false);

    // A scale dial starts nothing; the translation dial tracks, and the wall holds the drag.
    QETrackingCD::ParmDialBeginCollision(Channel(arm, 0x80019));
    EXPECT_EQ(s.scene.mCurrentCollide->trackedActors, nullptr);
    QETrackingCD::ParmDialBeginCollision(dial);
    ASSERT_NE(s.scene.mCurrentCollide->trackedActors, nullptr);
    // At 0.5 and 0.9 the arm's front face is at 1.5 and 1.9, still free. At 1.6 it would be at
    // 2.6, so the compute pulls the dial back to the contact at 1.0.
    for (float x : {0.5f, 0.9f, 1.6f}) {
        Set(arm, kTranslateX, x);
        s.scene.ComputeScene(false);
    }
    EXPECT_NEAR(dial->GetValue(), 1.0f, 0.0001f);
    // With polygons only recorded, nothing is held back.
    s.scene.mCollisionRecordPolys = true;
    Set(arm, kTranslateX, 1.6f);
    s.scene.ComputeScene(false);
    EXPECT_EQ(dial->GetValue(), 1.6f);
    s.scene.mCollisionRecordPolys = false;
    QETrackingCD::ParmDialEndCollision(dial);
    EXPECT_TRUE(s.scene.mCurrentCollide->trackingEnded);
    s.scene.ComputeScene(false);
    EXPECT_EQ(dial->GetValue(), 1.6f) << "after the drag nothing is held back";

    // Switching the arm off removes it from both registries, which themselves stay in place.
    s.scene.SetActorCollision(arm, false, false);
    EXPECT_EQ(s.scene.mFullCollide->FindActorID(arm), -1);
    EXPECT_EQ(s.scene.mTrackingCollide->FindActorID(arm), -1);
    EXPECT_EQ(arm->mCollisionDetection, 0);
}

}  // namespace qetrackingcd_test
