// Conforming figures (the cycle guard, matching by display and internal names, attachment, value
// operations that read the conformed-to figure first), conforming actors moved onto their
// targets, and point-at turning bones and cameras.
#include "QEngine/QEFigure.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEValueOperation.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Builds two figures, a body and a shirt, whose hip and left shin share names and bones, so each
// shirt actor has one counterpart. The universe's channels are applied once so that every actor
// starts with a current world matrix.
struct Conforming : ::testing::Test {
    Conforming()
    {
        body = s.NewFigure("Body", 1);
        hip = s.Root(body, "hip", {0, 1, 0}, {0, 1.1f, 0});
        shin = s.Part("lShin", hip, {0.1f, 0.5f, 0}, {0.1f, 0, 0});
        shirt = s.NewFigure("Shirt", 2);
        shirtHip = s.Root(shirt, "hip", {0, 1, 0}, {0, 1.1f, 0});
        shirtShin = s.Part("lShin", shirtHip, {0.1f, 0.5f, 0}, {0.1f, 0, 0});
        s.universe->ApplyParms();
    }
    FigureScene s;
    QEFigure *body = nullptr, *shirt = nullptr;
    QEActor3D *hip = nullptr, *shin = nullptr, *shirtHip = nullptr, *shirtShin = nullptr;
};

TEST_F(Conforming, ActorsFollowTheirCounterpartsAndALoopIsRefused)
{
    // One call sets the figure's flag and target and then pairs the actors, each shirt actor
    // pointing at its counterpart and each counterpart counting its conformers.
    shirt->SetFigureToConformTo(body);
    EXPECT_TRUE(shirt->mFlags & kFigureConforming);
    EXPECT_EQ(shirt->mConformTarget, body);
    EXPECT_EQ(shirtHip->mConformingTarget, hip);
    EXPECT_EQ(shirtShin->mConformingTarget, shin);
    EXPECT_EQ(shin->mConformerCount, 1);
    EXPECT_TRUE(shirt->ConformsTo(body));
    EXPECT_FALSE(body->ConformsTo(shirt));
    EXPECT_FALSE(shirt->ConformsTo(shirt));
    EXPECT_TRUE(shirt->IsAttachedTo(body));
    EXPECT_LT(s.scene.mFigureList.FindIndex(body), s.scene.mFigureList.FindIndex(shirt))
        << "the target first";

    // The body conforming back to its shirt would close a loop: nothing changes.
    body->SetFigureToConformTo(shirt);
    EXPECT_FALSE(body->mFlags & kFigureConforming);
    EXPECT_EQ(hip->mConformingTarget, nullptr);

    // An actor's conformer counts follow a change of target; itself counts as none.
    shirtShin->SetConformingTarget(hip, false);
    EXPECT_EQ(shin->mConformerCount, 0);
    EXPECT_EQ(hip->mConformerCount, 2);
    EXPECT_TRUE(shirtShin->RequiresUniverseRecalc());
    // An actor given as its own target ends up with a null target. The old target is still
    // released, so the hip's count drops from 2 to 1.
    shirtShin->SetConformingTarget(shirtShin, false);
    EXPECT_EQ(shirtShin->mConformingTarget, nullptr);
    EXPECT_EQ(hip->mConformerCount, 1);

    // Passing null ends the conforming: the flag goes off, the actors lose their targets and the
    // counts return to 0.
    shirt->SetFigureToConformTo(nullptr);
    EXPECT_FALSE(shirt->mFlags & kFigureConforming);
    EXPECT_EQ(shirtHip->mConformingTarget, nullptr);
    EXPECT_EQ(hip->mConformerCount, 0);
    EXPECT_FALSE(shirtHip->RequiresUniverseRecalc());
}

TEST_F(Conforming, DisplayNamesMatchFirstThenInternalNamesWithoutTheirSuffix)
{
    // Display names equal, internal names not: they match.
    shin->SetInternalName("leftShin:1");
    shirt->SetFigureToConformTo(body);
    EXPECT_EQ(shirtShin->mConformingTarget, shin);
    // The pairs are undone first so that the next match starts from nothing.
    shirt->SetFigureToConformTo(nullptr);

    // No display-name match: "lShin:2" meets "lShin:1" by internal name.
    shin->SetInternalName("lShin:1");
    // The display names must differ here, because a display-name match would win before the
    // internal names are compared.
    shin->SetName("Left Shin");
    shirtShin->SetName("Shin of the shirt");
    shirt->SetFigureToConformTo(body);
    EXPECT_EQ(shirtShin->mConformingTarget, shin);

    // An actor without a counterpart moves with its own channels.
    QEActor3D* sleeve = s.Part("sleeve", shirtHip, {0.3f, 1.2f, 0}, {0.5f, 1.2f, 0});
    // Conforming again to the same figure runs the matching anew, so the sleeve added since then
    // is looked up too. No body actor has its name, and its target stays null.
    shirt->SetFigureToConformTo(body);
    EXPECT_EQ(sleeve->mConformingTarget, nullptr);
}

TEST_F(Conforming, AConformingActorTakesItsTargetsFrame)
{
    // The hips' end points lie along -x: their space points go off that line to span a frame.
    hip->mSpacePoint = shirtHip->mSpacePoint = {0, 1, 0.1f};
    shirt->SetFigureToConformTo(body);
    // Only the body's shin is bent. The shirt's own channel stays at rest, so the two can agree
    // only if the shirt's shin takes over its target's frame.
    shin->FindParmByCode(1)->SetValue(40.0f);
    // Both hips are brought up to date before the conforming step, which reads the targets' world
    // frames; run earlier, it would copy the shin as it was before the bend.
    hip->ApplyParms();
    shirtHip->ApplyParms();
    shirt->ProcessConformingTargets();
    const VERTEX tip = {0.1f, 0.0f, 0.0f};
    // Both ends of the bone are compared, since equal origins alone would not reveal a missing
    // rotation.
    const VERTEX a = WorldPoint(shirtShin, tip), b = WorldPoint(shin, tip);
    EXPECT_LT(Dist(a, b), 1e-4f) << a.x << " " << a.y << " " << a.z << " / " << b.x << " " << b.y << " "
                                 << b.z;
    EXPECT_LT(Dist(WorldPoint(shirtShin, shirtShin->mOrigin), WorldPoint(shin, shin->mOrigin)), 1e-4f);
}

TEST_F(Conforming, AFigureUnderAPropUnderABodyPartIsAttached)
{
    QEActor3D* prop = s.FreeActor("hat", {0, 1.8f, 0}, {0, 1.9f, 0}, QESceneObject::kPropID);
    // The prop belongs to no figure but hangs from the body's hip. The bird's root hangs from the
    // prop in turn, so the search for an attachment has to climb through the prop to reach the
    // body.
    prop->SetParentByActor(hip, false, false, false, nullptr, false, false, true, -1);
    QEFigure* bird = s.NewFigure("Bird", 3);
    QEActor3D* birdRoot = s.Root(bird, "body", {0, 2, 0}, {0, 2.1f, 0});
    birdRoot->SetParentByActor(prop, false, false, false, nullptr, false, false, true, -1);
    EXPECT_TRUE(bird->IsAttachedTo(body));
    EXPECT_FALSE(body->IsAttachedTo(bird));
    EXPECT_FALSE(bird->IsAttachedTo(nullptr));
    EXPECT_FALSE(bird->IsAttachedTo(bird));
    // The influence runs down the chain of parents only: the hip moves the bird's root through the
    // prop, and never the other way round.
    EXPECT_TRUE(ActorDirectlyAffectsActor(hip, birdRoot));
    EXPECT_FALSE(ActorDirectlyAffectsActor(birdRoot, hip));
}

TEST_F(Conforming, AValueOperationReadsTheConformedToFigureFirst)
{
    auto add = [&](QEActor3D* actor, const char* name) {
        QEParm* p = new QEParm(0x80001, &s.scene, nullptr);
        p->IParm(name, 0, 20, actor, 0);
        actor->AddParm(p);
        return p;
    };
    QEParm* owned = add(shirtHip, "bend");
    add(shin, "twist");
    add(shirtShin, "twist");
    shirt->SetFigureToConformTo(body);
    // The source is looked up by name inside SetOtherParmByName, so the channel to be read must
    // exist, and the figures must already conform, before this is called.
    auto bind = [&](const char* channel) {
        QEValueOperation* op = dynamic_cast<QEValueOperation*>(
            QEScene::CreateObject(QEValueOperation::kPlusID, &s.scene, nullptr));
        owned->AddValueOperation(op);
        op->SetOtherParmByName("Shirt", "lShin", channel);
        return op;
    };
    // Both shins have "twist": the body's is read.
    QEValueOperation* op = bind("twist");
    ASSERT_NE(op->mSource, nullptr);
    EXPECT_EQ(op->mSource->GetActor(), shin);
    // Only the shirt's shin has "curl": its own figure's is read.
    add(shirtShin, "curl");
    QEValueOperation* own = bind("curl");
    ASSERT_NE(own->mSource, nullptr);
    EXPECT_EQ(own->mSource->GetActor(), shirtShin);
}

// A conforming part's scale is its own times its target's, when its figure conforms to another
// one with conformScale on.
TEST_F(Conforming, AConformingPartMultipliesItsScaleByItsTargets)
{
    // Both chests are added before the conforming call, since the actors are paired at that
    // moment.
    QEActor3D* chest = s.Part("chest", hip, {0, 1.1f, 0}, {0, 1.5f, 0});
    QEActor3D* shirtChest = s.Part("chest", shirtHip, {0, 1.1f, 0}, {0, 1.5f, 0});
    shirt->SetFigureToConformTo(body);
    ASSERT_EQ(shirtChest->mConformingTarget, chest);
    QEParm* own = shirtChest->FindParmByCode(10);
    ASSERT_NE(own, nullptr);
    chest->FindParmByCode(10)->SetValue(1.5f);
    own->SetValue(1.2f);

    shirt->mFlags |= kFigureConformScale;
    // The product 1.2 * 1.5 = 1.8 is made when the value is read. The channel still stores 1.2,
    // which comes back once the flag is cleared.
    EXPECT_NEAR(own->GetValue(), 1.8f, 1e-5f);
    EXPECT_NEAR(shirtChest->FindParmByCode(7)->GetValue(), 1.0f, 1e-6f) << "same code only";
    shirt->mFlags &= ~kFigureConformScale;
    EXPECT_NEAR(own->GetValue(), 1.2f, 1e-6f);
    // A target within the part's own figure does not count.
    shirt->mFlags |= kFigureConformScale;
    shirtChest->SetConformingTarget(shirtHip, false);
    // If a target in the same figure counted, the result would be 1.2 * 3 = 3.6.
    shirtHip->FindParmByCode(10)->SetValue(3.0f);
    EXPECT_NEAR(own->GetValue(), 1.2f, 1e-6f);
}

TEST_F(Conforming, ScalesMultiplyAlongAChainOfConformingFigures)
{
    QEFigure* hat = s.NewFigure("Hat", 3);
    QEActor3D* hatHip = s.Root(hat, "hip", {0, 1, 0}, {0, 1.1f, 0});
    shirt->SetFigureToConformTo(body);
    hat->SetFigureToConformTo(shirt);
    ASSERT_EQ(hatHip->mConformingTarget, shirtHip);
    hatHip->FindParmByCode(10)->SetValue(1.0f);
    shirtHip->FindParmByCode(10)->SetValue(1.0f);
    hip->FindParmByCode(10)->SetValue(2.0f);
    for (QEFigure* f : {body, shirt, hat})
        f->mFlags |= kFigureConformScale;
    // The hat reads its target's channel, whose value already includes that of the body: 1 * (1 *
    // 2) = 2. A read of the shirt's stored value alone would give 1.
    EXPECT_NEAR(hatHip->FindParmByCode(10)->GetValue(), 2.0f, 1e-6f);
}

// A conforming part's morph adds the same-named morph of its target, with conformMorphs on.
TEST_F(Conforming, AConformingMorphAddsItsTargetsSameNamedMorph)
{
    // Gives an actor a morph channel of the given name with a start value.
    auto morph = [&](QEActor3D* actor, const char* name, float value) {
        QETargetParm* m =
            static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &s.scene, nullptr));
        m->ITargetParm(name, 1, 42, actor, 0, nullptr);
        actor->AddParm(m, false);
        m->SetValue(value);
        return m;
    };
    QETargetParm* own = morph(shirtHip, "Belly", 0.2f);
    QETargetParm* target = morph(hip, "Belly", 0.5f);
    shirt->SetFigureToConformTo(body);
    own->SetValue(0.2f);
    target->SetValue(0.5f);
    // Caching is switched on deliberately, so that the read below has something to switch off.
    own->SetUseCache(true);

    shirt->mFlags |= kFigureConformMorphs;
    // The target's value is added, 0.2 + 0.5 = 0.7, where scales are multiplied.
    EXPECT_NEAR(own->GetValue(), 0.7f, 1e-6f);
    EXPECT_EQ(own->mUseCache, 0) << "a cache would hide the target's changes";
    EXPECT_FALSE(s.scene.mValueOpsSuspended) << "restored";
    // Only the target changes here. The sum follows at once to 0.2 + 0.1 = 0.3, which a cached
    // value would miss.
    target->SetValue(0.1f);
    EXPECT_NEAR(own->GetValue(), 0.3f, 1e-6f);
    target->SetValue(0.5f);

    shirt->mFlags &= ~kFigureConformMorphs;
    EXPECT_NEAR(own->GetValue(), 0.2f, 1e-6f);
    // A target that lacks the morph adds nothing.
    shirt->mFlags |= kFigureConformMorphs;
    // Morphs are paired by name at each read, so renaming the target's is enough to end the sum
    // although the actors still conform.
    target->SetName("Chest");
    EXPECT_NEAR(own->GetValue(), 0.2f, 1e-6f);
}

// ---- point-at -------------------------------------------------------------------------------------

struct PointAt : ::testing::Test {
    PointAt()
    {
        eye = s.FreeActor("eye", {0, 0, 0}, {0, 0, 1});
        ball = s.FreeActor("ball", {1, 0, 0}, {1, 0.1f, 0}, QESceneObject::kPropID);
        s.universe->ApplyParms();
    }
    // The angle (degrees) between the eye's world bone and the +z axis.
    float BoneAngle(QEActor3D* a) const
    {
        VERTEX o, e, sp;
        a->PlaceSpacePoints(&o, &e, &sp);
        const VERTEX d = {e.x - o.x, e.y - o.y, e.z - o.z};
        return std::acos(d.z / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)) * 57.29578f;
    }
    FigureScene s;
    QEActor3D *eye = nullptr, *ball = nullptr;
};

TEST_F(PointAt, TheWeightTurnsTheBoneThatFractionOfTheWayTowardsTheTarget)
{
    // Setting a target also creates the weight channel, with full weight 1.
    eye->SetPointAtTarget(ball);
    ASSERT_NE(eye->GetPointAtParm(), nullptr);
    EXPECT_EQ(eye->PointAtTarget(), ball);
    QEParm* weight = eye->GetPointAtParm();
    EXPECT_FLOAT_EQ(weight->GetValue(), 1.0f);
    EXPECT_EQ(eye->GetParmList()->NthItem(1), weight) << "the channel leads the list";
    const struct {
        float weight;
        float angle;
    } rows[] = {{0.0f, 0.0f}, {0.5f, 45.0f}, {1.0f, 90.0f}};
    for (const auto& row : rows) {
        weight->SetValue(row.weight);
        // Rebuilds the eye from its channels before it is turned, so each row starts from the
        // unturned bone and not from the result of the row before.
        eye->ApplyParms();
        s.universe->ProcessPointAt(false);
        EXPECT_NEAR(BoneAngle(eye), row.angle, 1e-3f) << row.weight;
    }
    // Without a target the same two steps leave the bone along +z.
    eye->SetPointAtTarget(nullptr);
    EXPECT_EQ(eye->PointAtTarget(), nullptr);
    eye->ApplyParms();
    s.universe->ProcessPointAt(false);
    EXPECT_NEAR(BoneAngle(eye), 0.0f, 1e-3f);
}

TEST_F(PointAt, ACameraAimsItsMinusZAxisAndKeepsItsEndPoint)
{
    QECamera* camera =
        dynamic_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &s.scene, nullptr));
    ASSERT_NE(camera, nullptr);
    camera->mOrigin = {0, 0, 0};
    // The bone runs along +y, so a camera that aimed its bone as other actors do would fail the
    // checks below.
    camera->mEndPoint = {0, 0.3f, 0};
    camera->SetPointAtTarget(ball);
    camera->ApplyParms();
    camera->ProcessPointAt(false);
    // Its -z axis, from where the camera stands, points at the ball's origin.
    const VERTEX forward = {0, 0, -1}, zero = {0, 0, 0};
    VERTEX a, b;
    MAT_VertTransform(&forward, &a, 1, camera->mWorldMatrix);
    // Subtracting the transformed zero point removes the camera's position and leaves only the
    // direction.
    MAT_VertTransform(&zero, &b, 1, camera->mWorldMatrix);
    const VERTEX dir = {a.x - b.x, a.y - b.y, a.z - b.z};
    const VERTEX target = WorldPoint(ball, ball->mOrigin);
    VERTEX want = {target.x - b.x, target.y - b.y, target.z - b.z};
    const float n = std::sqrt(want.x * want.x + want.y * want.y + want.z * want.z);
    // A ball at the camera's own position would give no direction and a division by zero.
    ASSERT_GT(n, 0.0f);
    want = {want.x / n, want.y / n, want.z / n};
    EXPECT_NEAR(dir.x, want.x, 1e-4f);
    EXPECT_NEAR(dir.y, want.y, 1e-4f);
    EXPECT_NEAR(dir.z, want.z, 1e-4f);
    EXPECT_FLOAT_EQ(camera->mEndPoint.y, 0.3f);
    camera->DeleteParm(camera->GetPointAtParm());
    delete camera;
}

}  // namespace
