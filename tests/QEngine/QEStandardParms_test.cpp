// The standard channel classes: what each family writes into its owner's matrices and vertices,
// the scale and offset value rules, the point-at target, the group names and the factory's ids.
#include "QEngine/QEStandardParms.h"

#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// Creates a channel by class id, sets it up and adds it to owner. IParm comes before AddParm
// because a channel straight from the factory has no interpolator yet. A non-void function cannot
// use ASSERT_NE, so a failed creation is reported and null returned.
QEParm* Make(LayerScene& s, QESceneObject::ID id, int code, const char* name, QEActor3D* owner)
{
    QEParm* p = dynamic_cast<QEParm*>(QEScene::CreateObject(id, &s.scene, nullptr));
    EXPECT_NE(p, nullptr) << name;
    if (p == nullptr)
        return nullptr;
    p->IParm(name, 1, code, owner, 0);
    owner->AddParm(p);
    return p;
}

// p x m for a row vector p (w = 1).
VERTEX Through(const float m[4][4], VERTEX p)
{
    // The translation sits in the fourth row. The fourth column is not read, so this suits affine
    // matrices without a perspective part.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

void ExpectNear(const VERTEX& v, float x, float y, float z, const std::string& what, float eps = 1e-3f)
{
    EXPECT_NEAR(v.x, x, eps) << what;
    EXPECT_NEAR(v.y, y, eps) << what;
    EXPECT_NEAR(v.z, z, eps) << what;
}

// Compares exactly, with no tolerance, so it tells an untouched matrix from one that has picked up
// rounding errors.
bool IsIdentity(const float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

TEST(QEStandardParms, TranslationsAndRotationsMoveTheLocalMatrix)
{
    struct Case {
        const char* name;
        QESceneObject::ID id;
        int code;
        float value;
        VERTEX in;
        VERTEX out;  // where in lands through the local matrix
    };
    const Case cases[] = {
        {"translateX", 0x8002a, 4, 2.0f, {1, 1, 1}, {3, 1, 1}},
        {"translateY", 0x8002b, 5, -0.5f, {1, 1, 1}, {1, 0.5f, 1}},
        {"translateZ", 0x8002c, 6, 0.25f, {0, 0, 0}, {0, 0, 0.25f}},
        // Right-handed quarter turns.
        {"rotateX", 0x80024, 1, 90.0f, {0, 1, 0}, {0, 0, 1}},
        {"rotateY", 0x80025, 2, 90.0f, {0, 0, 1}, {1, 0, 0}},
        {"rotateZ", 0x80026, 3, 90.0f, {1, 0, 0}, {0, 1, 0}},
        {"rotateZ 30", 0x80026, 3, 30.0f, {1, 0, 0}, {0.8660254f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        LayerScene s;
        QEParm* p = Make(s, c.id, c.code, c.name, s.actor);
        p->SetValue(0.0f);
        // Stale values of 7 show that CalcLocalMat rewrites the component the channel drives, even
        // when the channel's value is 0.
        s.actor->mTranslation = s.actor->mRotation = {7, 7, 7};
        s.actor->CalcLocalMat();
        EXPECT_TRUE(IsIdentity(s.actor->mLocalMatrix)) << c.name << " at 0";
        // Codes 1 to 3 are the x, y and z rotations and 4 to 6 the translations. Code 5, for
        // instance, picks mTranslation and (5 - 1) % 3 = 1, the y component.
        const float* applied = c.code <= 3 ? &s.actor->mRotation.x : &s.actor->mTranslation.x;
        const int axis = (c.code - 1) % 3;
        EXPECT_EQ(applied[axis], 0.0f) << c.name;
        p->SetValue(c.value);
        s.actor->CalcLocalMat();
        EXPECT_EQ(applied[axis], c.value) << c.name;
        ExpectNear(Through(s.actor->mLocalMatrix, c.in), c.out.x, c.out.y, c.out.z, c.name);
        // Moving and turning must leave the scale matrix alone; it is kept apart from the local
        // one.
        EXPECT_TRUE(IsIdentity(s.actor->mScaleMatrix)) << c.name;
    }
}

// The goal of a chain that is switched off stays on its parent: its translations read 0.
TEST(QEStandardParms, AGoalOfAChainThatIsOffHasNoTranslation)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* shin = s.Part("lShin", hip, {0.1f, 0.9f, 0}, {0.1f, 0.1f, 0});
    QEActor3D* foot = s.Part("lFoot", shin, {0.1f, 0.1f, 0}, {0.1f, 0.05f, 0.1f});
    QEActor3D* toe = s.Part("lToe", foot, {0.1f, 0.05f, 0.1f}, {0.1f, 0.05f, 0.15f});
    QEInkyChain* chain = figure->GetInkyChain(figure->NewInkyChain());
    figure->AddActorToInkyChain(chain, shin, 0);
    // The foot is the last actor added to the chain and becomes its goal, as the next check
    // confirms.
    figure->AddActorToInkyChain(chain, foot, 1);
    ASSERT_EQ(foot->mGoalInkyChain, chain);
    // The toe gets the same keyed value as the foot but is not a goal, so it serves as the
    // control.
    for (QEActor3D* a : {foot, toe}) {
        a->FindParmByCode(4)->SetValue(0.3f);
        a->AddKey(false);
    }
    QEParm* xtran = foot->FindParmByCode(4);
    // With the chain on, the stored 0.3 is read as usual; the 0 below comes from switching it off.
    chain->SetOnOff(1);
    EXPECT_NEAR(xtran->GetValue(), 0.3f, 1e-6f);
    chain->SetOnOff(0);
    EXPECT_EQ(xtran->GetValue(), 0.0f);
    // Reading by frame must follow the same rule as reading the current value, even though a key
    // is set.
    EXPECT_EQ(xtran->GetValueFrame(0.0f), 0.0f);
    EXPECT_NEAR(toe->FindParmByCode(4)->GetValue(), 0.3f, 1e-6f) << "not a goal";
}

TEST(QEStandardParms, ChannelsApplyInListOrderAboutTheOrigin)
{
    LayerScene s;
    // The offset pair brackets the rotation in the list. The A channel shifts the origin to zero
    // and the B channel shifts it back, so the turn between them happens about x = 1.
    QEParm* a = Make(s, 0x8001e, 17, "xOffsetA", s.actor);
    QEParm* rot = Make(s, 0x80026, 3, "rotateZ", s.actor);
    QEParm* b = Make(s, 0x8001e, 18, "xOffsetB", s.actor);
    a->SetValue(1.0f);
    b->SetValue(5.0f);  // a B channel's own value is never read
    rot->SetValue(90.0f);
    s.actor->CalcLocalMat();
    // Applying the A channel also records its value as the owner's origin.
    EXPECT_EQ(s.actor->mOrigin.x, 1.0f);
    // The origin stays put; a point one unit beyond it turns a quarter about it.
    ExpectNear(Through(s.actor->mLocalMatrix, {1, 0, 0}), 1, 0, 0, "origin");
    // The point at 2 is shifted to 1, turned to (0, 1) and shifted back by A's 1, which gives (1,
    // 1). With B's own 5 it would land at x = 5.
    ExpectNear(Through(s.actor->mLocalMatrix, {2, 0, 0}), 1, 1, 0, "beyond");
    // The scale matrix is moved by the offsets alone.
    ExpectNear(Through(s.actor->mScaleMatrix, {0, 0, 0}), 0, 0, 0, "scale matrix");

    // A translation of an owner with an orientation frame is recorded, not applied.
    LayerScene t;
    QEParm* tx = Make(t, 0x8002a, 4, "translateX", t.actor);
    tx->SetValue(3.0f);
    t.actor->mFlags |= kActorOwnOrientation;
    tx->DoFunction(1.0f);
    EXPECT_EQ(t.actor->mTranslation.x, 3.0f);
    EXPECT_TRUE(IsIdentity(t.actor->mLocalMatrix));
}

TEST(QEStandardParms, ScaleValueRules)
{
    // The plain scales write into the scale matrix and the propagating ones into the local matrix;
    // the same checks run over both kinds.
    struct Family {
        QESceneObject::ID id;
        int code;
        bool propagating;
        int axis;  // -1 all three
    };
    const Family families[] = {
        {0x80019, 10, false, -1}, {0x80027, 7, false, 0}, {0x80028, 8, false, 1}, {0x80029, 9, false, 2},
        {0x80018, 10, true, -1},  {0x80021, 7, true, 0},  {0x80022, 8, true, 1},  {0x80023, 9, true, 2},
    };
    for (const Family& f : families) {
        LayerScene s;
        QEParm* p = Make(s, f.id, f.code, "scale", s.actor);
        const std::string what = std::to_string(f.id);
        // The setter raises anything too small to 0.001, so a scale set this way cannot be zero or
        // negative.
        p->SetValue(-2.0f);
        EXPECT_FLOAT_EQ(p->GetValue(), 0.001f) << what;
        // A key written straight into the interpolator skips that floor, and reading then differs:
        // the propagating scales raise -1 to 0.001 while the plain ones return it. A key of 0
        // reads as 0.001 in both.
        p->GetInterp()->SetKeyFrame(0, -1.0f);  // keys written past the setter
        EXPECT_FLOAT_EQ(p->GetValue(), f.propagating ? 0.001f : -1.0f) << what;
        p->GetInterp()->SetKeyFrame(0, 0.0f);
        EXPECT_FLOAT_EQ(p->GetValue(), 0.001f) << what;
        EXPECT_EQ(p->IdentityValue(), 1.0f) << what;

        // Weight 0.5 with the value 3 scales by 2, in the scale matrix or (propagating) the local.
        p->SetValue(3.0f);
        // Picks by reference the matrix this family should write to. The other one is checked to
        // still be the identity.
        float(&scaled)[4][4] = f.propagating ? s.actor->mLocalMatrix : s.actor->mScaleMatrix;
        float(&untouched)[4][4] = f.propagating ? s.actor->mScaleMatrix : s.actor->mLocalMatrix;
        MAT_Identity(scaled);
        // The weight blends from 1 towards the value: 1 + 0.5 x (3 - 1) = 2.
        p->DoFunction(0.5f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(scaled[axis][axis], f.axis < 0 || f.axis == axis ? 2.0f : 1.0f) << what;
        EXPECT_TRUE(IsIdentity(untouched)) << what;
        p->SetValue(1.0f);
        // Clears the factor of 2 left by the previous call, so the check sees the effect of the
        // value 1 alone.
        MAT_Identity(scaled);
        p->DoFunction(1.0f);
        EXPECT_TRUE(IsIdentity(scaled)) << what << ": a value of 1 changes nothing";
    }
}

TEST(QEStandardParms, OffsetValuesAreNotKeyed)
{
    Restore<uint8_t> limits(gUseLimits);
    LayerScene s;
    QEParm* a = Make(s, 0x8001f, 19, "yOffsetA", s.actor);
    a->SetMinValue(0.0f);
    a->SetMaxValue(10.0f);
    a->UseMinValue(1);
    a->UseMaxValue(1);
    // Each channel has its own limits of 0 and 10 switched on, but the global switch is off, so 12
    // gets through.
    gUseLimits = 0;
    a->SetValue(12.0f);
    EXPECT_EQ(a->GetValue(), 12.0f);  // limits off: unclamped
    // The interpolator is static: it holds one value for the whole timeline, so changing the frame
    // neither changes the value nor makes a key.
    EXPECT_TRUE(a->GetInterp()->GetStaticStatus());
    s.Frame(5.0f);
    EXPECT_EQ(a->GetValue(), 12.0f);  // the same at every frame
    EXPECT_FALSE(a->HasKeyAtFrame(5.0f));
    // This flag enforces the channel's limits although the global switch is still off, so 12 now
    // becomes 10.
    a->mFlags |= kParmForceLimits;
    a->SetValue(12.0f);
    EXPECT_EQ(a->GetValue(), 10.0f);
    // Stores the current 10 as the initial value; InitValue brings it back after the change to 3.
    a->SaveInit();
    a->SetValue(3.0f);
    a->InitValue();
    EXPECT_EQ(a->GetValue(), 10.0f);
}

TEST(QEStandardParms, TapersNarrowAndWidenAcrossTheirAxis)
{
    struct Case {
        const char* name;
        QESceneObject::ID id;
        int code;
        float value;
        VERTEX in;
        VERTEX out;
    };
    // Centre (1, 1, 1); the vertex two units from it along the taper axis.
    const Case cases[] = {
        {"taperX 0.5", 0x8001a, 26, 0.5f, {3, 2, 5}, {3, 1.25f, 2}},  // k = 2 x 1.5 + 1 = 4
        {"taperX -0.5", 0x8001a, 26, -0.5f, {3, 2, 5}, {3, 5, 17}},
        {"taperY 0.5", 0x8001b, 27, 0.5f, {5, -1, 2}, {2, -1, 1.25f}},
        {"taperZ 0.5", 0x8001c, 28, 0.5f, {2, 5, 3}, {1.25f, 2, 3}},
        {"at the centre", 0x8001a, 26, 0.5f, {1, 1, 1}, {1, 1, 1}},
        {"taper 0", 0x8001a, 26, 0.0f, {3, 2, 5}, {3, 2, 5}},
    };
    for (const Case& c : cases) {
        LayerScene s;
        // The taper takes its centre from the original origin, not from the current one.
        s.actor->mOriginalOrigin = {1, 1, 1};
        QEParm* p = Make(s, c.id, c.code, c.name, s.actor);
        p->SetValue(c.value);
        VERTEX v = c.in;
        p->DoVertMunge(&v, 1, nullptr);
        ExpectNear(v, c.out.x, c.out.y, c.out.z, c.name, 1e-5f);
    }
    // Origin and centre on the taper axis: the local matrix stays untouched.
    LayerScene s;
    s.actor->mOrigin = {0, 0, 0};
    // The origin lies on the axis through the centre, so it has no offset across the axis for the
    // taper to change, and no correction is needed.
    s.actor->mOriginalOrigin = {4, 0, 0};
    QEParm* taper = Make(s, 0x8001a, 26, "taperX", s.actor);
    taper->SetValue(0.5f);
    s.actor->CalcLocalMat();
    EXPECT_TRUE(IsIdentity(s.actor->mLocalMatrix));
    // An origin off the centre that the taper would move is moved back by the local matrix.
    s.actor->mOrigin = {2, 3, 0};
    s.actor->CalcLocalMat();
    // Works on a copy, because DoVertMunge changes the vertex in place and the actor's origin has
    // to stay as it is.
    VERTEX tapered = s.actor->mOrigin;
    taper->DoVertMunge(&tapered, 1, nullptr);
    // The taper brings y from 3 down to 3 / 4 = 0.75, so the local matrix has to make up 2.25 to
    // keep the origin in place.
    EXPECT_NEAR(tapered.y, 0.75f, 1e-6f);  // two units along x: k = 4
    ExpectNear(Through(s.actor->mLocalMatrix, tapered), 2, 3, 0, "kept origin", 1e-5f);
}

TEST(QEStandardParms, PointAtFollowsItsTarget)
{
    LayerScene s;
    auto* p = static_cast<QEPointAtParm*>(Make(s, 0x8005b, 66, "PointAt", s.actor));
    QEActor3D* target = s.NewActor("target");
    s.actors.pop_back();  // deleted below, not by the fixture
    // Setting a null target hides the channel, and setting a real one shows it again.
    p->SetTargetActor(nullptr);
    EXPECT_TRUE(p->IsHidden());
    p->SetTargetActor(target);
    EXPECT_FALSE(p->IsHidden());
    EXPECT_TRUE(p->NeedsActor(target));
    EXPECT_FALSE(p->NeedsActor(s.actor));
    // The target leaves the scene's list before it is deleted, so the list does not keep a pointer
    // to a dead actor.
    s.scene.mActorList.Remove(target);
    delete target;
    // Deleting the target clears the channel's pointer without a call to SetTargetActor, which is
    // why the channel is not hidden this time.
    EXPECT_EQ(p->GetTargetActor(), nullptr);
    // A null actor is not needed even while the target is null too; comparing the two pointers
    // alone would give the wrong answer.
    EXPECT_FALSE(p->NeedsActor(nullptr));
    EXPECT_FALSE(p->IsHidden());  // stays visible until a new target is set
    EXPECT_EQ(p->IdentityValue(), 0.0f);
    EXPECT_TRUE(p->CanBeSetToIdentity());
}

TEST(QEStandardParms, GroupNamesAndDisplayScales)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    ASSERT_TRUE(shipped.IsOpen()) << XMLStringRes::DefaultFilePath();
    BString transform, other;
    ASSERT_TRUE(shipped.GetStringRes(85, 50, transform, false, false));
    ASSERT_TRUE(shipped.GetStringRes(85, 52, other, false, false));
    Restore<XMLStringRes*> table(gXMLStringRes);
    gXMLStringRes = &shipped;
    Restore<float> unit(gKorvuPrefs.unitFactor);
    // A unit factor other than 1 separates the channels that show lengths, translations and
    // offsets, from the rotations, whose display scale stays 1.
    gKorvuPrefs.unitFactor = 2.5f;
    struct Case {
        QESceneObject::ID id;
        bool transformGroup;
        float displayScale;
        float reductionError;
    };
    const Case cases[] = {
        {0x8002a, true, 2.5f, 0.0001f},  {0x80025, true, 1.0f, 0.15f},  {0x80019, true, 100.0f, 0.001f},
        {0x80023, true, 100.0f, 0.001f}, {0x8001b, true, 10.0f, 0.01f}, {0x80020, false, 2.5f, 0.01f},
        {0x8005b, false, 1.0f, 0.01f},
    };
    for (const Case& c : cases) {
        LayerScene s;
        // Each class gets the same code 1, so the expected results must come from the class and
        // not from the channel code.
        QEParm* p = Make(s, c.id, 1, "c", s.actor);
        const std::string what = std::to_string(c.id);
        EXPECT_STREQ(p->DefaultGroupName().c_str(), (c.transformGroup ? transform : other).c_str()) << what;
        EXPECT_FLOAT_EQ(p->DisplayScale(), c.displayScale) << what;
        EXPECT_FLOAT_EQ(p->ReductionError(), c.reductionError) << what;
    }
    // With no string table set, a plain channel's group name is empty.
    gXMLStringRes = nullptr;
    LayerScene s;
    EXPECT_STREQ(s.Channel("plain")->DefaultGroupName().c_str(), "");
}

TEST(QEStandardParms, TheFactoryMakesEachClassByItsId)
{
    // The factory can make only registered classes, so registration has to come before the first
    // CreateObject.
    QEngineRegisterAll();
    struct Case {
        QESceneObject::ID id;
        bool (*is)(QESceneObject*);
    };
    // Makes a type test for each class. The null pointer passed in serves just to deduce the type
    // and is not dereferenced. The plus sign turns the lambda, which captures nothing, into an
    // ordinary function pointer that fits in the table.
    auto kind = [](auto* sample) {
        return +[](QESceneObject* o) { return dynamic_cast<decltype(sample)>(o) != nullptr; };
    };
    const Case cases[] = {
        {0x80024, kind(static_cast<QEXRotParm*>(nullptr))},
        {0x80025, kind(static_cast<QEYRotParm*>(nullptr))},
        {0x80026, kind(static_cast<QEZRotParm*>(nullptr))},
        {0x8002a, kind(static_cast<QEXTranParm*>(nullptr))},
        {0x8002b, kind(static_cast<QEYTranParm*>(nullptr))},
        {0x8002c, kind(static_cast<QEZTranParm*>(nullptr))},
        {0x80027, kind(static_cast<QEXScaleParm*>(nullptr))},
        {0x80028, kind(static_cast<QEYScaleParm*>(nullptr))},
        {0x80029, kind(static_cast<QEZScaleParm*>(nullptr))},
        {0x80019, kind(static_cast<QEScaleParm*>(nullptr))},
        {0x80018, kind(static_cast<QEPropagatingScaleParm*>(nullptr))},
        {0x80021, kind(static_cast<QEXPropagatingScaleParm*>(nullptr))},
        {0x80022, kind(static_cast<QEYPropagatingScaleParm*>(nullptr))},
        {0x80023, kind(static_cast<QEZPropagatingScaleParm*>(nullptr))},
        {0x8001e, kind(static_cast<QEXOffsetParm*>(nullptr))},
        {0x8001f, kind(static_cast<QEYOffsetParm*>(nullptr))},
        {0x80020, kind(static_cast<QEZOffsetParm*>(nullptr))},
        {0x8001a, kind(static_cast<QETaperXParm*>(nullptr))},
        {0x8001b, kind(static_cast<QETaperYParm*>(nullptr))},
        {0x8001c, kind(static_cast<QETaperZParm*>(nullptr))},
        {0x8005b, kind(static_cast<QEPointAtParm*>(nullptr))},
    };
    QEScene scene(nullptr, nullptr);
    for (const Case& c : cases) {
        // These objects are not added to any actor, so the test owns and deletes them. The scene
        // is declared earlier and outlives them.
        std::unique_ptr<QESceneObject> made(QEScene::CreateObject(c.id, &scene, nullptr));
        ASSERT_NE(made, nullptr) << std::hex << c.id;
        EXPECT_TRUE(c.is(made.get())) << std::hex << c.id;
        // The cast above would also accept a derived class; the type id pins down the exact one.
        EXPECT_EQ(made->GetType(), c.id);
        EXPECT_EQ(static_cast<QEParm*>(made.get())->GetInterp(), nullptr);  // set up by IParm
    }
}

TEST(QEStandardParms, SelectionGivesAMouseTask)
{
    LayerScene s;
    QEParm* p = s.Channel("c");
    EXPECT_EQ(p->mMouseTask, nullptr);
    p->Selected();
    // A task exists only while the channel is selected. Selecting it twice must still leave one in
    // place, whether kept or replaced, and unselecting once removes it.
    QEMouseTask* first = p->mMouseTask.get();
    ASSERT_NE(first, nullptr);
    p->Selected();
    EXPECT_NE(p->mMouseTask, nullptr);
    p->UnSelected();
    EXPECT_EQ(p->mMouseTask, nullptr);
}

}  // namespace
