// Dependency recording: edits of other channels while one channel drives become key-table or
// delta-add operations from it, the undo records keep the state before and after, the scene hears
// of each change, and the dynamics chain keys stop at the actor whose channel drives.
#include "QEngine/QEDependencyRecorder.h"

#include "Base/BAcmSpline.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEValueOperation.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/QEngine/FigureFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace qedependencyrecorder_test {

namespace {

// The dependency events only: a dependency made (1597) or changed (1598).
struct EventLog : QESceneObjectHandler {
    // Events with any other number are dropped here, so the tests can compare the whole vector
    // exactly, order included.
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        if (event == 1597 || event == 1598)
            events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

struct RecorderTest : ::testing::Test {
    // The driver and the driven channel sit on two different actors. A failed ASSERT here skips
    // the test body, but gtest still runs TearDown, which is why the channel pointers start as
    // null.
    void SetUp() override
    {
        s.scene.mHandler = &log;
        driverActor = s.FreeActor("lForeArm");
        drivenActor = s.FreeActor("lHand");
        driving = driverActor->FindParmByCode(1);
        driven = drivenActor->FindParmByCode(2);
        ASSERT_NE(driving, nullptr);
        ASSERT_NE(driven, nullptr);
    }
    // The active recorder and its undo data are static, so a recording left running would reach
    // into the next test.
    void TearDown() override
    {
        // Null when SetUp failed early or when a test deleted the driving channel itself.
        if (driving != nullptr)
            driving->StopDependencyRecording();
        // The log is declared after the scene and so is destroyed before it; the scene must not
        // keep a pointer to it.
        s.scene.mHandler = nullptr;
    }
    // Gives null for no operation and also for more than one, so a test that gets a pointer has
    // shown that exactly one operation exists. Operations are numbered from 1.
    QEValueOperation* OnlyOperation() const
    {
        return driven->NumValueOperations() == 1 ? driven->NthValueOperation(1) : nullptr;
    }

    FigureScene s;
    EventLog log;
    QEActor3D* driverActor = nullptr;
    QEActor3D* drivenActor = nullptr;
    QEParm* driving = nullptr;
    QEParm* driven = nullptr;
};

// Follows one recording from start to end: the first edit creates the operation and a key, a
// repeat at the same driving value replaces that key's value, and an edit at another driving value
// adds a second key.
TEST_F(RecorderTest, AnEditWhileRecordingBecomesAKeyTableFromTheDrivingChannel)
{
    // The count is taken first and compared at the end, so only checks that fail in between
    // matter.
    const unsigned long checks = FailedInternalChecks();
    // The driver's value at the time of an edit becomes the key's x, so 30 here returns as mX
    // below.
    driving->SetValue(30.0f);
    ASSERT_TRUE(driving->StartDependencyRecording(QEDependencyRecorder::kKeyTable));
    ASSERT_NE(QEParm::DependencyRecorder(), nullptr);
    driven->SetValue(12.0f);

    // A dynamic_cast of null gives null, so the one assertion below covers both a missing
    // operation and one of another kind.
    auto* key = dynamic_cast<QEValueOpKey*>(OnlyOperation());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetType(), QEValueOperation::kKeyID);
    EXPECT_EQ(key->mSource, driving);
    EXPECT_EQ(key->mOwner, driven);
    EXPECT_EQ(key->NumKeys(), 1);
    // The edit of 12 is not stored in the channel itself: its static value stays 0, and the table
    // read at driver value 30 supplies the 12.
    EXPECT_EQ(driven->GetStaticValue(), 0.0f) << "the channel keeps its own value";
    EXPECT_NEAR(driven->GetValue(), 12.0f, 1e-4f) << "and reads the edit through the operation";
    EXPECT_EQ(log.events, std::vector<long>{1597});
    EXPECT_TRUE(QEParm::DependencyRecorder()->NeedsUndoCommand());

    // This reference is good only while the recording's undo data lives. After the driving channel
    // is deleted the test looks at the static pointer again and no longer at this name.
    const QEDependencyUndoData& undo = *QEDependencyRecorder::sUndoData;
    ASSERT_EQ(undo.mCreatedOps.size(), 1u);
    EXPECT_STREQ(undo.mCreatedOps[0].mOwner.mName.c_str(), driven->GetInternalName());
    EXPECT_STREQ(undo.mCreatedOps[0].mSource.mActor.mName.c_str(), "lForeArm");
    EXPECT_EQ(undo.mCreatedOps[0].mOpType, QEValueOperation::kKeyID);
    ASSERT_EQ(undo.mAddedKeys.size(), 1u);
    EXPECT_EQ(undo.mAddedKeys[0].mX, 30.0f);
    EXPECT_EQ(undo.mAddedKeys[0].mY, 12.0f);
    EXPECT_TRUE(undo.mAddedKeys[0].mKeyIsNew);
    EXPECT_EQ(undo.mAddedKeys[0].mOp, key);

    // Again at the same driving value: one record, its new value the second, the rest the first's.
    driven->SetValue(20.0f);
    // Both edits happened at x = 30, so they share one record: mY moves from 12 to 20, while
    // mKeyIsNew and mPreviousY still describe the state before the first edit. An undo therefore
    // goes back past both.
    ASSERT_EQ(undo.mAddedKeys.size(), 1u);
    EXPECT_EQ(undo.mAddedKeys[0].mY, 20.0f);
    EXPECT_TRUE(undo.mAddedKeys[0].mKeyIsNew);
    EXPECT_EQ(undo.mAddedKeys[0].mPreviousY, 0.0f);
    // The first edit made the dependency and sent 1597; the second only changed it and sent 1598.
    EXPECT_EQ(log.events, (std::vector<long>{1597, 1598}));

    // At another driving value: a second record and a second key; the table follows the driver.
    driving->SetValue(-10.0f);
    // The table now maps -10 to -4 and 30 to 20. The static value plays no part in choosing
    // between them, so moving the driver back to 30 reads 20 again.
    driven->SetValue(-4.0f);
    EXPECT_EQ(undo.mAddedKeys.size(), 2u);
    EXPECT_EQ(key->NumKeys(), 2);
    EXPECT_EQ(driven->NumValueOperations(), 1);
    EXPECT_NEAR(driven->GetValue(), -4.0f, 1e-4f);
    driving->SetValue(30.0f);
    EXPECT_NEAR(driven->GetValue(), 20.0f, 1e-4f);
    EXPECT_EQ(FailedInternalChecks(), checks) << "every edit adds to the one undo data";

    // Deleting the driving channel ends the recording.
    driverActor->DeleteParm(driving);
    // TearDown calls StopDependencyRecording through this pointer unless it is null, and the
    // channel no longer exists.
    driving = nullptr;
    EXPECT_EQ(QEParm::DependencyRecorder(), nullptr);
    EXPECT_EQ(QEDependencyRecorder::sUndoData, nullptr);
}

// The factor is the edit divided by the driver's value: 10 / 4 = 2.5, and reading back gives 4 *
// 2.5 = 10 on top of a static value of 0.
TEST_F(RecorderTest, ADeltaAddTakesTheFactorAndIgnoresADriverAtZero)
{
    driving->SetValue(4.0f);
    driving->StartDependencyRecording(QEDependencyRecorder::kDeltaAdd);
    driven->SetValue(10.0f);
    auto* delta = dynamic_cast<QEValueOpDeltaAdd*>(OnlyOperation());
    ASSERT_NE(delta, nullptr);
    EXPECT_FLOAT_EQ(delta->mDelta, 2.5f);
    EXPECT_NEAR(driven->GetValue(), 10.0f, 1e-4f);
    ASSERT_EQ(QEDependencyRecorder::sUndoData->mDeltas.size(), 1u);
    // The operation was made by this very edit, so the factor to go back to is 0.
    EXPECT_EQ(QEDependencyRecorder::sUndoData->mDeltas[0].mPreviousFactor, 0.0f);

    driving->SetValue(0.0f);
    log.events.clear();
    // Cleared by hand, as the first edit had already set it; only then does the check below show
    // that the call at zero sets it again.
    QEParm::DependencyRecorder()->SetNeedsUndoCommand(false);
    // With the driver at 0 no factor can give 3, since 3 / 0 has no value. The call still returns
    // 1, sends the change event and asks for an undo command, but neither the factor nor the list
    // of deltas changes.
    EXPECT_EQ(QEParm::DependencyRecorder()->AddKey(driven, 0.0f, 3.0f), 1);
    EXPECT_FLOAT_EQ(delta->mDelta, 2.5f) << "no factor from a driver at 0";
    EXPECT_TRUE(QEParm::DependencyRecorder()->NeedsUndoCommand());
    EXPECT_EQ(log.events, std::vector<long>{1598});
    EXPECT_EQ(QEDependencyRecorder::sUndoData->mDeltas.size(), 1u);
}

// The recorder looks for an operation from the same source before it makes one of its own type, so
// a table made earlier goes on taking keys under kDeltaAdd.
TEST_F(RecorderTest, AnExistingKeyTableIsUsedWhateverTheType)
{
    driving->SetValue(1.0f);
    driving->StartDependencyRecording(QEDependencyRecorder::kKeyTable);
    driven->SetValue(5.0f);
    QEValueOperation* first = OnlyOperation();
    ASSERT_NE(first, nullptr);
    // Re-targeting keeps the undo data and takes the new type.
    driving->StartDependencyRecording(QEDependencyRecorder::kDeltaAdd);
    EXPECT_EQ(QEParm::DependencyRecorder()->mType, QEDependencyRecorder::kDeltaAdd);
    driving->SetValue(2.0f);
    driven->SetValue(6.0f);
    // The same pointer shows that the edit at driver value 2 went into the old table as a second
    // key, and no delta-add was put beside it.
    EXPECT_EQ(OnlyOperation(), first);
    EXPECT_EQ(QEDependencyRecorder::sUndoData->mAddedKeys.size(), 2u);
    EXPECT_TRUE(QEDependencyRecorder::sUndoData->mDeltas.empty());
}

// Covers the cases where AddKey must answer 0 and leave the channels alone, and the driver's own
// edit, which would otherwise make the channel depend on itself.
TEST_F(RecorderTest, NothingIsRecordedForTheDrivingChannelOrWithoutAChannel)
{
    driving->StartDependencyRecording(QEDependencyRecorder::kKeyTable);
    driving->SetValue(7.0f);
    EXPECT_EQ(driving->NumValueOperations(), 0);
    EXPECT_NEAR(driving->GetValue(), 7.0f, 1e-5f);
    EXPECT_EQ(QEParm::DependencyRecorder()->AddKey(nullptr, 1.0f, 1.0f), 0);
    // A recorder built directly, with no driving channel, is separate from the active one and has
    // no source to offer an operation.
    QEDependencyRecorder orphan(nullptr);
    EXPECT_EQ(orphan.AddKey(driven, 1.0f, 1.0f), 0);
    EXPECT_TRUE(log.events.empty());
    // A second source operation the channel refuses (one per source) makes nothing.
    QEDependencyRecorder* recorder = QEParm::DependencyRecorder();
    // The plus operation takes the same driving channel as its source. It is not a key table, so
    // the recorder cannot add to it, and the channel accepts no second operation from that source;
    // the count stays at 1.
    QEValueOperation* plus =
        dynamic_cast<QEValueOperation*>(QEScene::CreateObject(QEValueOperation::kPlusID, &s.scene, nullptr));
    ASSERT_NE(plus, nullptr);
    plus->SetOtherParm(driving);
    driven->AddValueOperation(plus);
    EXPECT_EQ(recorder->AddKey(driven, 7.0f, 2.0f), 0);
    EXPECT_EQ(driven->NumValueOperations(), 1);
}

// Works on a local undo record with a table built by hand, so no recording is active and the
// static undo data is not involved.
TEST_F(RecorderTest, DeletingAKeyTableRecordsItsKeysLastFirst)
{
    auto* key =
        dynamic_cast<QEValueOpKey*>(QEScene::CreateObject(QEValueOperation::kKeyID, &s.scene, nullptr));
    ASSERT_NE(key, nullptr);
    key->SetOtherParm(driving);
    driven->AddValueOperation(key);
    key->AddKey(-1.0f, 3.0f);
    key->AddKey(0.0f, 1.0f);
    key->AddKey(2.0f, 5.0f);
    key->UpdateKeys();
    QEDependencyUndoData undo;
    undo.DeleteOp(key);
    ASSERT_EQ(undo.mDeletedOps.size(), 1u);
    EXPECT_EQ(undo.mDeletedOps[0].mOpType, QEValueOperation::kKeyID);
    ASSERT_EQ(undo.mDeletedKeys.size(), 3u);
    // The keys went in at x = -1, 0 and 2, and the records must run from the highest x down.
    const float xs[] = {2.0f, 0.0f, -1.0f}, ys[] = {5.0f, 1.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(undo.mDeletedKeys[i].mX, xs[i]) << i;
        EXPECT_EQ(undo.mDeletedKeys[i].mY, ys[i]) << i;
    }
    // A key added over an existing one is not new and remembers the table's value there.
    undo.AddKey(key, 0.0f, 9.0f);
    // x = 0 already holds a key with value 1, so the record keeps that 1 as the value to restore.
    // It also shows that DeleteOp only took notes: the table could still be read afterwards.
    ASSERT_EQ(undo.mAddedKeys.size(), 1u);
    EXPECT_FALSE(undo.mAddedKeys[0].mKeyIsNew);
    EXPECT_NEAR(undo.mAddedKeys[0].mPreviousY, 1.0f, 1e-5f);
}

// Clearing leaves no undo data at all, while resetting leaves an empty object in its place and
// drops the recorder's request for an undo command, so that recording can go on.
TEST_F(RecorderTest, TheUndoDataIsClearedAndResetOnRequest)
{
    QEDependencyRecorder::ClearUndoData();
    QEDependencyRecorder::ClearUndoData();  // none: nothing happens
    EXPECT_EQ(QEDependencyRecorder::sUndoData, nullptr);
    driving->SetValue(1.0f);
    driving->StartDependencyRecording(QEDependencyRecorder::kKeyTable);
    driven->SetValue(2.0f);
    ASSERT_EQ(QEDependencyRecorder::sUndoData->mAddedKeys.size(), 1u);
    QEDependencyRecorder::ResetUndoData();
    // Checked before the dereferences below, because the static pointer may also be null, as after
    // ClearUndoData.
    ASSERT_NE(QEDependencyRecorder::sUndoData, nullptr);
    EXPECT_TRUE(QEDependencyRecorder::sUndoData->mAddedKeys.empty());
    EXPECT_TRUE(QEDependencyRecorder::sUndoData->mCreatedOps.empty());
    EXPECT_FALSE(QEParm::DependencyRecorder()->NeedsUndoCommand());
}

// Creating undo data while some exists must not throw away what has been recorded: the call fails
// one internal check and leaves the first object, with its one key record, in place.
TEST_F(RecorderTest, ASecondUndoDataIsReportedAndTheFirstKept)
{
    driving->SetValue(1.0f);
    driving->StartDependencyRecording(QEDependencyRecorder::kKeyTable);
    driven->SetValue(2.0f);
    const QEDependencyUndoData* first = QEDependencyRecorder::sUndoData.get();
    ASSERT_NE(first, nullptr);
    const unsigned long checks = FailedInternalChecks();
    QEDependencyRecorder::CreateUndoData();
    EXPECT_EQ(FailedInternalChecks(), checks + 1);
    EXPECT_EQ(QEDependencyRecorder::sUndoData.get(), first);
    EXPECT_EQ(first->mAddedKeys.size(), 1u);
}

// Keys of the dynamics chain at frame 5: the dragged actor and its chain links, up to a locked
// ancestor, or up to the actor whose channel a recording drives.
TEST(DynamicChainKeys, KeyUpTheChainToALockOrTheDrivingActor)
{
    // The chain runs hip, chest, arm, fore, hand, each the parent of the next, and the walk starts
    // at the hand.
    FigureScene s;
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1, 0}, {0, 2, 0});
    QEActor3D* arm = s.Part("arm", chest, {0, 2, 0}, {1, 2, 0});
    QEActor3D* fore = s.Part("fore", arm, {1, 2, 0}, {2, 2, 0});
    QEActor3D* hand = s.Part("hand", fore, {2, 2, 0}, {3, 2, 0});
    for (QEActor3D* a : {chest, arm, fore, hand})
        a->mInDynamicsChain = 1;
    chest->mDynamicsLock = 1;
    fore->mInDynamicsChain = 0;  // outside the chain: passed over, not keyed
    // One channel stands for the whole actor: code 1 is looked at, whichever channels were keyed.
    auto keyed = [](QEActor3D* a) { return a->FindParmByCode(1)->HasKeyAtFrame(5.0f); };
    // Removes what the first run keyed; otherwise the arm's old key at frame 5 would still be
    // there in the second run. An actor need not have all six codes, hence the null test.
    auto clearKeys = [&] {
        for (QEActor3D* a : {hip, chest, arm, fore, hand})
            for (int code = 1; code <= 6; ++code)
                if (QEParm* p = a->FindParmByCode(code))
                    p->DeleteKey(5);
    };
    // The keys are set at the scene's current frame, so it must be 5 for keyed() to find them.
    s.scene.mMovie->SetCurrentFrame(5.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);

    // The walk keys the hand, passes over fore without stopping, keys the arm and ends at the
    // locked chest, so the hip above it is never reached.
    hand->AddDynamicChainKey();
    EXPECT_TRUE(keyed(hand));
    EXPECT_FALSE(keyed(fore));
    EXPECT_TRUE(keyed(arm));
    EXPECT_FALSE(keyed(chest)) << "locked";
    EXPECT_FALSE(keyed(hip));

    clearKeys();
    // Code 3 drives here while keyed() looks at code 1, so the check below shows that the whole
    // actor is left out, and not just the driving channel.
    QEParm* armRotation = arm->FindParmByCode(3);
    armRotation->StartDependencyRecording(QEDependencyRecorder::kKeyTable);
    hand->AddDynamicChainKey();
    EXPECT_TRUE(keyed(hand));
    EXPECT_FALSE(keyed(arm)) << "its channel drives the recording";
    // This test has no fixture to stop the static recorder for it.
    armRotation->StopDependencyRecording();
    EXPECT_EQ(QEParm::DependencyRecorder(), nullptr);
}

}  // namespace

}  // namespace qedependencyrecorder_test
