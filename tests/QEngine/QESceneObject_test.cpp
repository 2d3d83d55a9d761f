/*
 * Exercises the scene object base class, then a bare actor and a bare figure. Kind matching is
 * tested purely on numeric ids, names against their length limit, and fresh objects for their
 * starting state. Events sent through NotifyHandler go to the handler given at construction, and
 * deletion reports to a static hook as well as to dependents. EventRecorder and Watcher store what
 * they are told, so the assertions can run after the call. The hook is shared by every scene
 * object, so the destruction test saves it before installing its own.
 */
#include "QEngine/QESceneObject.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One id tested against one kind. A kind with zero low bits names a family, and all its bits must
// be present in the id. A kind with low bits set must be equal: 0x40005 contains every bit of
// 0x40004, yet that pair must not match.
struct KindCase {
    QESceneObject::ID id;
    QESceneObject::ID kind;
    bool matches;
};

class KindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTest, MatchesFamiliesByBitsAndOtherKindsExactly)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(QESceneObject::IsIdOfKind(c.id, c.kind), c.matches) << std::hex << c.id << " of " << c.kind;
    QESceneObject object(c.id, nullptr, nullptr);
    EXPECT_EQ(object.IsKindOf(c.kind), c.matches);
}

// 0x2180035 against 0x1c0000 is the near miss: the id has 0x180000 but lacks 0x40000, so two of
// the three family bits are not enough.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    ::testing::Values(KindCase{0x4c0043, 0xc0000, true},    // wave deformer is a prop
                      KindCase{0x4c0043, 0x4c0000, true},   // and a deformer prop
                      KindCase{0x4c0043, 0x4c003c, false},  // not a magnet
                      KindCase{0x4c0043, 0x8c0000, false},  // not a zone prop
                      KindCase{0x8c003d, 0x8c0000, true}, KindCase{0x40003, 0x40000, true},
                      KindCase{0x20002, 0x20000, true}, KindCase{0x20002, 0x40000, false},
                      KindCase{0xc0006, 0xc0000, true}, KindCase{0x40004, 0xc0000, false},
                      KindCase{0x10c0076, 0xc0000, true}, KindCase{0x3040007, 0x3040000, true},
                      KindCase{0x2180035, 0x1c0000, false}, KindCase{0x1c0036, 0x1c0000, true},
                      KindCase{0x40005, 0x40005, true}, KindCase{0x40005, 0x40000, true},
                      KindCase{0x40005, 0x40004, false}, KindCase{0x40007, 0x40005, false}));

TEST(QESceneObject, LightMatchesOnlyItselfAmongExactKinds)
{
    const QESceneObject::ID exactKinds[] = {0x40003,   0x40004,  0x40005,  0xc0006, 0x10c0076,
                                            0x20c008a, 0x2c003b, 0x4c0043, 0x8001d, 0x4000056};
    for (QESceneObject::ID kind : exactKinds)
        EXPECT_EQ(QESceneObject::IsIdOfKind(0x40005, kind), kind == 0x40005) << std::hex << kind;
}

TEST(QESceneObject, NamesKeepAtMost31Characters)
{
    QESceneObject object(0x80024, nullptr, nullptr);
    EXPECT_STREQ(object.GetName(), "");
    EXPECT_STREQ(object.GetInternalName(), "");
    const std::string longName(40, 'n');
    object.SetName(longName.c_str());
    object.SetInternalName("xRotate");
    EXPECT_EQ(std::string(object.GetName()), std::string(31, 'n'));
    EXPECT_STREQ(object.GetInternalName(), "xRotate");
    // A null name must clear the stored one, leaving an empty string rather than a null pointer.
    object.SetInternalName(nullptr);
    EXPECT_STREQ(object.GetInternalName(), "");
}

TEST(QESceneObject, ConstructionSetsIdSceneHandlerAndLiveState)
{
    QEScene scene(nullptr, nullptr);
    QESceneObjectHandler handler;
    QESceneObject object(0x80024, &scene, &handler);
    EXPECT_EQ(object.GetType(), 0x80024u);
    EXPECT_EQ(object.mScene, &scene);
    EXPECT_EQ(object.mHandler, &handler);
    EXPECT_EQ(object.mState, 1);
    EXPECT_EQ(object.mUseCount, 0);
    EXPECT_EQ(object.mParmList, nullptr);
    EXPECT_EQ(object.mChildList, nullptr);

    // Unlike the plain object above, which has null lists, an actor owns parameter and child lists
    // from construction on, so callers can count them without a null check.
    QEActor3D actor(QESceneObject::kBodyPartID, &scene, nullptr);
    ASSERT_NE(actor.mParmList, nullptr);
    ASSERT_NE(actor.mChildList, nullptr);
    EXPECT_EQ(actor.mParmList->Count(), 0);
    EXPECT_EQ(actor.mParent, nullptr);
    EXPECT_EQ(actor.mFigure, nullptr);
    EXPECT_FALSE(actor.Locked());
    actor.mActorState |= kActorLocked;
    EXPECT_TRUE(actor.Locked());
}

class EventRecorder : public QESceneObjectHandler {
public:
    // Overriding one HandleEvent overload hides the others in this class; the using declaration
    // below brings the scene overload back.
    long HandleEvent(QESceneObject* object, long event, float (*m)[4]) override
    {
        lastObject = object;
        lastEvent = event;
        lastMatrix = m;
        // Returning event + 1 proves that NotifyHandler passes the handler's own result back: 5000
        // must come out as 5001.
        return event + 1;
    }
    using QESceneObjectHandler::HandleEvent;

    QESceneObject* lastObject = nullptr;
    long lastEvent = 0;
    float (*lastMatrix)[4] = nullptr;
};

TEST(QESceneObject, NotifyHandlerPassesEventAndMatrix)
{
    EventRecorder handler;
    float m[4][4] = {};
    QESceneObject object(0x80024, nullptr, &handler);
    EXPECT_EQ(object.NotifyHandler(5000, m), 5001);
    EXPECT_EQ(handler.lastObject, &object);
    EXPECT_EQ(handler.lastEvent, 5000);
    EXPECT_EQ(handler.lastMatrix, m);
    // The one-argument form must hand over a null matrix, replacing the pointer recorded by the
    // call before.
    EXPECT_EQ(object.NotifyHandler(7), 8);
    EXPECT_EQ(handler.lastMatrix, nullptr);

    QESceneObject unhandled(0x80024, nullptr, nullptr);
    EXPECT_EQ(unhandled.NotifyHandler(5000, m), 0);
    QESceneObjectHandler base;
    EXPECT_EQ(base.HandleEvent(&unhandled, 1, nullptr), 0);
    // The cast selects the scene overload; a bare nullptr would fit both.
    EXPECT_EQ(base.HandleEvent(static_cast<QEScene*>(nullptr), 1, nullptr), 0);
}

// RecordDeleted is a plain function and cannot capture, so it reaches the test's local vector
// through this pointer. Null means nobody is recording.
std::vector<std::pair<QESceneObject*, int32_t>>* gDeleted = nullptr;

void RecordDeleted(QESceneObject* object)
{
    if (gDeleted)
        gDeleted->push_back({object, object->mState});
}

class Watcher : public BDependentProvider {
public:
    void DeletingProvider(BDependentProvider* provider) override
    {
        gone = provider;
        BDependentProvider::DeletingProvider(provider);
    }
    BDependentProvider* gone = nullptr;
};

TEST(QESceneObject, DestructionCallsTheHookWithADeadObjectAndTellsDependents)
{
    std::vector<std::pair<QESceneObject*, int32_t>> deleted;
    gDeleted = &deleted;
    Restore<QESceneObject::ObjectDeletedFunc> keep(QESceneObject::msObjectDeletedFunc);
    QESceneObject::msObjectDeletedFunc = RecordDeleted;

    Watcher watcher;
    auto* object = new QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr);
    object->AddDependent(&watcher);
    delete object;
    // Detached before the vector goes out of scope, so that later deletions cannot write to it.
    gDeleted = nullptr;

    ASSERT_EQ(deleted.size(), 1u);
    // The address is compared but not dereferenced, since the object is gone; its state was copied
    // inside the hook.
    EXPECT_EQ(deleted[0].first, object);
    EXPECT_EQ(deleted[0].second, 0);
    EXPECT_EQ(watcher.gone, object);
}

TEST(QEActor3D, BaseOperationsWithoutChannelsChangeNothingElse)
{
    QEActor3D actor(QESceneObject::kBodyPartID, nullptr, nullptr);
    actor.AddKey(true);
    actor.DeleteKey(false);
    actor.Interpolate();
    actor.DrawDList();
    EXPECT_EQ(actor.UpdateDlist(nullptr), 0);
    // Keying with no channels only marks the keys changed.
    EXPECT_EQ(actor.mFlags,
              static_cast<uint32_t>(kActorNew | kActorBend | kActorCastsShadow | kActorKeysChanged));
    EXPECT_FALSE(actor.IsLight());
    EXPECT_TRUE(QEActor3D(QESceneObject::kLightID, nullptr, nullptr).IsLight());
}

TEST(QEFigure, StartsEmptyAndShown)
{
    QEFigure figure(QESceneObject::kFigureID, nullptr, nullptr);
    EXPECT_EQ(figure.mActorList.Count(), 0);
    EXPECT_EQ(figure.mRootActor, nullptr);
    EXPECT_TRUE(figure.DisplayOn());
    // Welding has to cope with a figure that has neither actors nor a root.
    figure.WeldActors(true);
}

}  // namespace
