// Channels: setting and reading values at the timeline's frame, limits, the hip rule, static
// values, caches, linked channels, undo and copies.
#include "QEngine/QEParm.h"

#include "QEngine/KvrParmOverrider.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParmUndoData.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>

namespace {

// A scene of 100 frames with one body part holding channels made by Add.
struct ParmTest : ::testing::Test {
    // Limits are switched off here, so a test that wants clamping turns it on itself. With 100
    // frames the valid ones run from 0 to 99, and the tests of the timeline's end and of the cache
    // rely on that.
    void SetUp() override
    {
        savedMovie = gMovie;
        savedLimits = gUseLimits;
        gUseLimits = 0;
        scene.mMovie->SetNumbFrames(100, kFrameCountQuiet);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("lForeArm");
        scene.AddActorToEnd(actor, false, false);
    }
    void TearDown() override
    {
        // Takes the first item, which NthItem counts as 1, until the list is empty. The loop ends
        // because DeleteParm removes the channel from the list, and it still works when a test has
        // deleted some channels itself.
        while (actor->mParmList->Count() > 0)
            actor->DeleteParm(static_cast<QEParm*>(actor->mParmList->NthItem(1)));
        gUseLimits = savedLimits;
        gMovie = savedMovie;
    }
    // Without an owner the channel goes to the fixture's actor, which TearDown empties. A test
    // that passes another actor has to delete those channels itself. Names may repeat.
    QEParm* Add(const char* name, int code = 1, QEActor3D* owner = nullptr, int flags = 0)
    {
        owner = owner != nullptr ? owner : actor;
        QEParm* parm = new QEParm(0x80001, &scene, nullptr);
        parm->IParm(name, 0, code, owner, flags);
        owner->AddParm(parm);
        return parm;
    }
    // Chooses the frame that the next SetValue keys and the next GetValue reads.
    void GoTo(float frame)
    {
        scene.mMovie->SetCurrentFrame(frame, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    }

    QEScene scene{nullptr, nullptr};
    QEActor3D* actor = nullptr;
    QEMovie* savedMovie = nullptr;
    uint8_t savedLimits = 0;
};

class AddFrame : public KvrParmOverrider {
public:
    // The result depends on both the frame and the value, so a test can tell from one number what
    // the override was given: 0.5 at frame 3 gives 3000.5.
    float OverrideValue(QEParm*, float frame, float value) override { return value + frame * 1000.0f; }
};

}  // namespace

TEST_F(ParmTest, IParmSetsDefaultsAndOneDefaultKey)
{
    QEParm* p = Add("xRotate", 1);
    EXPECT_STREQ(p->GetName(), "xRotate");
    EXPECT_STREQ(p->GetInternalName(), "xRotate");
    EXPECT_EQ(p->GetActor(), actor);
    EXPECT_FLOAT_EQ(p->GetMinValue(), -100000.0f);
    EXPECT_FLOAT_EQ(p->GetMaxValue(), 100000.0f);
    // One cache slot for each of the scene's 100 frames.
    EXPECT_EQ(p->mRotCacheCapacity, 100);
    ASSERT_NE(p->GetInterp(), nullptr);
    EXPECT_EQ(p->GetInterp()->GetNumbKeys(), 1);
    EXPECT_EQ(p->GetInterp()->mUseCount, 1);
    EXPECT_EQ(actor->FindParmByCode(1), p);
    EXPECT_EQ(actor->FindParmByInternalName("xRotate"), p);
    EXPECT_EQ(actor->FindParmByName("nothing"), nullptr);
}

TEST_F(ParmTest, HipRuleNudgesHalfTurns)
{
    QEActor3D* hip = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    // The suffix shows that the hip rule still applies to a name with a number after the colon.
    hip->SetInternalName("hip:1");
    scene.AddActorToEnd(hip, false, false);
    QEParm* onHip = Add("yRotate", 2, hip);
    QEParm* other = Add("yRotate", 2);
    // On the hip exactly 180 becomes 180.01 and -180 becomes -180.01, away from zero. 179.9 is
    // left alone, and so is 180 on a channel with the same name and code that belongs to the
    // forearm.
    struct Case {
        QEParm* parm;
        float set, stored;
    } cases[] = {{onHip, 180.0f, 180.01f},
                 {onHip, -180.0f, -180.01f},
                 {onHip, 179.9f, 179.9f},
                 {other, 180.0f, 180.0f}};
    for (const Case& c : cases) {
        c.parm->SetValue(c.set);
        EXPECT_FLOAT_EQ(c.parm->GetStaticValue(), c.stored) << c.set;
        EXPECT_FLOAT_EQ(c.parm->GetValue(), c.stored) << c.set;
    }
    // TearDown empties the fixture's own actor and not this one.
    while (hip->mParmList->Count() > 0)
        hip->DeleteParm(static_cast<QEParm*>(hip->mParmList->NthItem(1)));
}

TEST_F(ParmTest, LimitsClampOnlyWhenSwitchedOn)
{
    // Either the global switch or the channel's own flag is enough to clamp to -10 and 10. A side
    // whose use flag is 0 stays open, so 50 passes through although the maximum is 10.
    struct Case {
        const char* name;
        uint8_t global;
        int flags;
        unsigned char useMax;
        float set, expected;
    } cases[] = {
        {"off passes through", 0, 0, 1, 50.0f, 50.0f},
        {"global clamps max", 1, 0, 1, 50.0f, 10.0f},
        {"global clamps min", 1, 0, 1, -50.0f, -10.0f},
        {"forced clamps", 0, kParmForceLimits, 1, 50.0f, 10.0f},
        {"open upper side", 1, 0, 0, 50.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gUseLimits = c.global;
        QEParm* p = Add(c.name, 4, nullptr, c.flags);
        p->SetMinValue(-10.0f);
        p->SetMaxValue(10.0f);
        p->UseMaxValue(c.useMax);
        p->SetValue(c.set);
        EXPECT_FLOAT_EQ(p->GetValue(), c.expected);
        // Keys outside the limits are clamped on reading as well.
        p->GetInterp()->GetKey(0)->value = c.set;
        // The key's value was written directly, not through SetValue, so the interpolator has to
        // be told that the pieces it worked out are out of date before the next read.
        p->GetInterp()->FlagPiecesStale();
        EXPECT_FLOAT_EQ(p->GetValue(), c.expected);
    }
}

TEST_F(ParmTest, SetValueKeysTheCurrentFrame)
{
    QEParm* p = Add("zRotate", 3);
    GoTo(10.0f);
    p->SetValue(5.0f);
    EXPECT_TRUE(p->HasKeyAtFrame(10.0f));
    GoTo(0.0f);
    EXPECT_FLOAT_EQ(p->GetValue(), 0.0f);
    // Reads frame 10 while the timeline stays at 0, as the next check confirms.
    EXPECT_FLOAT_EQ(p->GetValueFrame(10.0f), 5.0f);
    EXPECT_FLOAT_EQ(scene.mMovie->GetCurrentFrame(), 0.0f);
    EXPECT_TRUE(actor->mFlags & kActorKeysChanged);
    EXPECT_TRUE(p->IsAnimated());
}

TEST_F(ParmTest, GetValueFramePastTheEndIsZeroAndLeavesTheTimeline)
{
    QEParm* p = Add("scale", 10);
    // A non-zero key at frame 0 makes the zeros below distinct from the channel's ordinary value.
    p->SetValue(3.0f);
    GoTo(40.0f);
    // Cleared after GoTo, so the check further down can show that the reads did not mark the frame
    // as changed.
    scene.mMovie->ClearFrameChanged();
    EXPECT_FLOAT_EQ(p->GetValueFrame(100.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetValueFrame(250.0f), 0.0f);
    EXPECT_FLOAT_EQ(scene.mMovie->GetCurrentFrame(), 40.0f);
    EXPECT_FLOAT_EQ(p->GetValueFrame(0.0f), 3.0f);
    EXPECT_FALSE(scene.mMovie->CheckFrameChanged());
    // Frame 200 does not exist. The value must not be moved to the last frame, 99, and keyed
    // there.
    p->SetValueFrame(9.0f, 200);
    EXPECT_FALSE(p->HasKeyAtFrame(99.0f));
}

TEST_F(ParmTest, StaticChannelAnswersItsStaticValueBare)
{
    gUseLimits = 1;
    AddFrame over;
    QEParm* p = Add("taper", 12);
    p->SetMaxValue(1.0f);
    p->SetValue(0.5f);
    p->SetStatic(1);
    // 5 is above the maximum of 1, and the override would add 3000 at frame 3. Reading exactly 5
    // shows that a static channel skips both steps.
    p->mStaticValue = 5.0f;
    p->RegisterOverrideCallback(&over);
    GoTo(3.0f);
    EXPECT_FLOAT_EQ(p->GetValue(), 5.0f);
    p->SetStatic(0);
    // The key's 0.5 plus 3 * 1000. The result is far above the maximum of 1, so the limits do not
    // cut what the override returns.
    EXPECT_FLOAT_EQ(p->GetValue(), 3000.5f);
}

TEST_F(ParmTest, CacheAnswersWithoutEvaluating)
{
    QEParm* p = Add("bend", 20);
    p->SetValue(2.0f);
    // No cache array exists yet, so this single saved value of 2 answers for every frame tested
    // below, although the key is changed to 7 afterwards.
    p->SaveCacheVaue();
    p->SetValue(7.0f);
    p->SetUseCache(1);
    for (float f : {0.0f, 30.0f, 99.0f}) {
        GoTo(f);
        EXPECT_FLOAT_EQ(p->GetValue(), 2.0f) << f;
    }
    // The cache must be off while the next value is saved, or GetValue would still answer with the
    // old cached 2.
    p->SetUseCache(0);
    ASSERT_TRUE(p->AllocCacheArray());
    GoTo(4.0f);
    p->SaveCacheVaue();
    p->SetUseCache(1);
    EXPECT_FLOAT_EQ(p->GetValue(), 7.0f);
    // With an array, each frame has its own slot. Frame 5 was not saved, so it reads 0 and not the
    // 7 that evaluation would give.
    GoTo(5.0f);
    EXPECT_FLOAT_EQ(p->GetValue(), 0.0f);
    p->FreeCacheArray();
}

TEST_F(ParmTest, AddKeyKeysTheValueAtTheFrame)
{
    QEParm* p = Add("xTran", 4);
    GoTo(10.0f);
    p->SetValue(10.0f);
    // Both keys are made linear so that the value halfway is exact: from (0, 0) to (10, 10), frame
    // 4 gives 4.
    p->GetInterp()->SetKeyFlag(0, kKeyLinear);
    p->GetInterp()->SetKeyFlag(1, kKeyLinear);
    GoTo(4.0f);
    // -1 stands for the timeline's current frame, here 4. The new key sorts between 0 and 10 and
    // so has index 1.
    p->AddKey(-1);
    ASSERT_TRUE(p->HasKeyAtFrame(4.0f));
    EXPECT_FLOAT_EQ(p->GetInterp()->GetKey(1)->value, 4.0f);
    p->DeleteKey(4);
    EXPECT_FALSE(p->HasKeyAtFrame(4.0f));
}

TEST_F(ParmTest, InitValueInSetupModeResetsBodyParts)
{
    // In setup mode the initial value of 5 is ignored for some codes: 1 and 6 go to 0, while 7 and
    // 10 go to 1. Code 20 still takes its 5.
    struct Case {
        int code;
        float init, expected;
    } cases[] = {{1, 5.0f, 0.0f}, {6, 5.0f, 0.0f}, {7, 5.0f, 1.0f}, {10, 5.0f, 1.0f}, {20, 5.0f, 5.0f}};
    scene.mFlags |= kSceneSetupMode;
    for (const Case& c : cases) {
        QEParm* p = Add("c", c.code);
        p->SetInitValue(c.init);
        p->InitValue();
        EXPECT_FLOAT_EQ(p->GetValue(), c.expected) << c.code;
        EXPECT_FLOAT_EQ(p->mTrackingStartValue, c.expected) << c.code;
    }
    scene.mFlags &= ~kSceneSetupMode;
    QEParm* p = Add("c", 1);
    p->SetInitValue(5.0f);
    p->InitValue();
    EXPECT_FLOAT_EQ(p->GetValue(), 5.0f);
}

TEST_F(ParmTest, LinkedChannelMirrorsValuesAndLimits)
{
    QEParm* a = Add("a", 1);
    QEParm* b = Add("b", 1);
    // The link is set on both channels because each holds its own pointer. The checks then go both
    // ways, the maximum from a to b and the initial value from b to a.
    a->SetLinkedParm(b);
    b->SetLinkedParm(a);
    a->SetMaxValue(33.0f);
    EXPECT_FLOAT_EQ(b->GetMaxValue(), 33.0f);
    b->SetInitValue(2.0f);
    EXPECT_FLOAT_EQ(a->GetInitValue(), 2.0f);
    GoTo(12.0f);
    a->SetValue(8.0f);
    EXPECT_FLOAT_EQ(b->GetValueFrame(12.0f), 8.0f);
    a->DeleteKey(12);
    EXPECT_FALSE(b->HasKeyAtFrame(12.0f));
    // Deleting one side drops the other's link.
    actor->DeleteParm(b);
    EXPECT_EQ(a->GetLinkedParm(), nullptr);
    // Has no check of its own: with b deleted, setting a value must no longer reach through the
    // link.
    a->SetValue(1.0f);
}

TEST_F(ParmTest, UndoRestoresKeysAndStaticValue)
{
    QEParm* p = Add("u", 1);
    p->SetValue(1.0f);
    p->RememberForUndo();
    EXPECT_TRUE(p->TempUndoSameAsMainData());
    GoTo(20.0f);
    p->SetValue(4.0f);
    EXPECT_FALSE(p->TempUndoSameAsMainData());
    // Undo exchanges the current state with the remembered one, so the first call goes back to 1
    // and a second call brings back 4 and the key at 20.
    p->Undo(true);
    EXPECT_FLOAT_EQ(p->GetStaticValue(), 1.0f);
    EXPECT_FALSE(p->HasKeyAtFrame(20.0f));
    p->Undo(true);
    EXPECT_FLOAT_EQ(p->GetStaticValue(), 4.0f);
    EXPECT_TRUE(p->HasKeyAtFrame(20.0f));
    // After the two exchanges the remembered state is the first one again, which is why the record
    // holds 1 and not the current 4.
    QEParmUndoData* record = p->CreateUndoData(true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mValue, 1.0f) << "the remembered value";
    p->DestroyUndoData(record);
    p->DestroyUndoData(nullptr);
}

TEST_F(ParmTest, CopyDataFromCopiesSettingsNotKeys)
{
    QEParm* a = Add("a", 7, nullptr, kParmForceLimits);
    a->SetMinValue(-3.0f);
    a->SetMaxValue(3.0f);
    a->SetInitValue(1.0f);
    a->UseMinValue(0);
    GoTo(5.0f);
    a->SetValue(2.0f);
    QEParm* b = Add("b", 1);
    // Flags, code, limits, initial value, static value and the minimum switch are taken over, but
    // the key at frame 5 stays with a.
    b->CopyDataFrom(a);
    EXPECT_EQ(b->mFlags & kParmForceLimits, static_cast<uint32_t>(kParmForceLimits));
    EXPECT_EQ(b->GetChannelCode(), 7);
    EXPECT_FLOAT_EQ(b->GetMinValue(), -3.0f);
    EXPECT_FLOAT_EQ(b->GetInitValue(), 1.0f);
    EXPECT_FLOAT_EQ(b->GetStaticValue(), 2.0f);
    EXPECT_EQ(b->mUseMin, 0);
    EXPECT_FALSE(b->HasKeyAtFrame(5.0f));
}

TEST_F(ParmTest, SharedInterpolatorLivesWhileUsed)
{
    QEParm* a = Add("a", 1);
    QEParm* b = Add("b", 1);
    // Both channels now use one interpolator, and its use count goes to 2. Deleting a must lower
    // the count and leave the interpolator alive for b.
    b->SetInterp(a->GetInterp());
    EXPECT_EQ(a->GetInterp()->mUseCount, 2);
    actor->DeleteParm(a);
    ASSERT_EQ(b->GetInterp()->mUseCount, 1);
    b->SetValue(3.0f);
    EXPECT_FLOAT_EQ(b->GetValue(), 3.0f);
}
