/*
 * Checks how a layer manages its named actions and how they reach its animation channels and, for
 * groups, its child layers. Activating an action switches the channels to it, so a later SetValue
 * writes into that action; activating null returns to the main timeline. On top of this the tests
 * insert, delete, rename, measure and blend actions, then reset or clear the animation. Many of
 * them must switch back to the main timeline first, because key counts and values are read from
 * whatever is active.
 */
#include "lib_quro/qurolayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/quroglobals.h"
#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Saves and restores the global default interpolation, which would otherwise carry over into other
// tests of the same program. Linear interpolation and an empty console log give each test the same
// start.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedInterp = QuroGlobals::DefaultInterp;
        QuroGlobals::DefaultInterp = INTERP_LINEAR;
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        QuroGlobals::DefaultInterp = fSavedInterp;
        RV_Lua::ClearConsoleLog();
    }

    // A single-frame action: the value at frame 1 of the action.
    static void MakePose(QuroLayer& layer, const char* name, float z)
    {
        layer.ActivatePose(name, true);
        layer.fRotationZ.SetValue(1, z);
        // Back to the main timeline, or the caller's next SetValue would land in this action.
        layer.ActivatePose(nullptr, false);
    }

private:
    int fSavedInterp = 1;
};

TEST_F(ActionTest, ActivatingMissingActionNeedsCreate)
{
    QuroLayer layer;
    // Without the create flag an unknown name adds nothing and activates nothing.
    layer.ActivatePose("jump", false);
    EXPECT_EQ(layer.CountPoses(), 0);
    EXPECT_STREQ(layer.CurrentPose(), "");
    // The main timeline shows as an empty name on the layer but as a null pointer on a channel.
    EXPECT_EQ(layer.fAlpha.ActivePose(), nullptr);

    layer.ActivatePose("jump", true);
    ASSERT_EQ(layer.CountPoses(), 1);
    EXPECT_STREQ(layer.PoseName(0), "jump");
    EXPECT_EQ(layer.GetPoseID("jump"), 0);
    EXPECT_TRUE(layer.HasPose("jump"));
    EXPECT_FALSE(layer.HasPose("Jump"));
    EXPECT_STREQ(layer.CurrentPose(), "jump");
    // Samples channels of different value types, including one in the physics options, which must
    // switch along with the layer's own.
    for (AnimChannel* channel :
         {static_cast<AnimChannel*>(&layer.fAlpha), static_cast<AnimChannel*>(&layer.fTranslation),
          static_cast<AnimChannel*>(&layer.fOutlineColor),
          static_cast<AnimChannel*>(&layer.PhysicsOptions()->fMotorSpeed)})
        EXPECT_STREQ(channel->ActivePose(), "jump");

    layer.ActivatePose(nullptr, false);
    EXPECT_STREQ(layer.CurrentPose(), "");
    EXPECT_EQ(layer.fAlpha.ActivePose(), nullptr);
    EXPECT_EQ(layer.CountPoses(), 1);
}

TEST_F(ActionTest, ActivatingTheCurrentActionLeavesChannelsAlone)
{
    QuroLayer layer;
    layer.ActivatePose("jump", true);
    layer.fAlpha.SetActivePose(nullptr);  // a channel switched back by hand
    // The name is already current, so the call stops before touching the channels: alpha stays on
    // the main timeline while blur is still on "jump".
    layer.ActivatePose("jump", false);
    EXPECT_EQ(layer.fAlpha.ActivePose(), nullptr);
    EXPECT_STREQ(layer.fBlur.ActivePose(), "jump");
}

TEST_F(ActionTest, GroupsSwitchTheirChildrenWhoCreate)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    // Owns the group alone. The child belongs to the group after AddLayer and must not get an
    // owner of its own.
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    // The child has no "wave" yet, so the create flag has to be passed down for it to gain its own
    // entry.
    group->ActivatePose("wave", true);
    EXPECT_STREQ(child->CurrentPose(), "wave");
    EXPECT_TRUE(child->HasPose("wave"));
    EXPECT_STREQ(child->fScale.ActivePose(), "wave");
    group->ActivatePose(nullptr, false);
    EXPECT_STREQ(child->CurrentPose(), "");
}

TEST_F(ActionTest, InsertingCopiesKeysExceptOfTheEditedAction)
{
    QuroLayer layer;
    layer.ActivatePose("nod", true);
    layer.fRotationX.SetValue(4, 0.5f);
    const int keysWhileEditing = layer.fRotationX.CountKeys();
    layer.InsertPose("nod", 10, false);  // the action being edited: nothing
    EXPECT_EQ(layer.fRotationX.CountKeys(), keysWhileEditing);
    layer.ActivatePose(nullptr, false);

    // A new channel already has one key on the main timeline, so any count above 1 after the
    // insertion comes from the action.
    EXPECT_EQ(layer.fRotationX.CountKeys(), 1);
    layer.InsertPose("nod", 10, false);
    EXPECT_GT(layer.fRotationX.CountKeys(), 1);
    // Frame 1 of the action lands on the insertion frame, so its key at 4 arrives at 10 + 4 - 1 =
    // 13.
    EXPECT_FLOAT_EQ(layer.fRotationX.GetValue(13), 0.5f);

    QuroLayer offset;
    offset.SetTimingOffset(20);
    offset.ActivatePose("nod", true);
    offset.fRotationX.SetValue(4, 0.5f);
    offset.ActivatePose(nullptr, false);
    offset.InsertPose("nod", 10, true);  // by reference, in layer frames
    // The timing offset is added to the insertion frame: 10 + 20 = 30.
    EXPECT_TRUE(offset.fRotationX.HasKey(30));
}

TEST_F(ActionTest, DeletingShiftsKeysAndLeavesTheDeletedAction)
{
    QuroLayer layer;
    for (const char* name : {"a", "b", "c"})
        layer.ActivatePose(name, true);
    // Shortcut keys sit in slots that run parallel to the action list, so deleting index 1 must
    // move the later slots down by one: 'C' goes from 2 to 1 and 'Z' from 127 to 126.
    layer.SetPoseKey(0, 'A');
    layer.SetPoseKey(1, 'B');
    layer.SetPoseKey(2, 'C');
    layer.SetPoseKey(127, 'Z');
    layer.ActivatePose("b", false);
    layer.DeletePose("b");
    ASSERT_EQ(layer.CountPoses(), 2);
    EXPECT_STREQ(layer.PoseName(1), "c");
    EXPECT_EQ(layer.PoseKey(0), 'A');
    EXPECT_EQ(layer.PoseKey(1), 'C');
    EXPECT_EQ(layer.PoseKey(126), 'Z');
    EXPECT_EQ(layer.PoseKey(127), 'Z');  // the last slot keeps its value
    // The deleted action was the current one, so layer and channels fall back to the main timeline
    // instead of keeping a dead name.
    EXPECT_STREQ(layer.CurrentPose(), "");
    EXPECT_EQ(layer.fAlpha.ActivePose(), nullptr);
    EXPECT_EQ(layer.fAlpha.PoseCount(), 2);
    EXPECT_STREQ(layer.PoseName(7), "");  // outside the list
}

TEST_F(ActionTest, DeleteReachesChannelsAndChildrenEvenWhenUnlisted)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    child->ActivatePose("blink", true);
    child->ActivatePose(nullptr, false);
    // The group has no "blink" of its own, yet passes the deletion on. RenamePose differs: it
    // stops when the group lacks the name.
    group->DeletePose("blink");
    EXPECT_FALSE(child->HasPose("blink"));
    EXPECT_EQ(child->fAlpha.PoseCount(), 0);
}

TEST_F(ActionTest, Renaming)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    child->ActivatePose("hop", true);
    child->ActivatePose(nullptr, false);
    group->RenamePose("hop", "skip");  // the group lacks it: children untouched
    EXPECT_TRUE(child->HasPose("hop"));

    // Gives the group the action and makes it current on both layers, so the rename now has to
    // update lists, current names and channels alike.
    group->ActivatePose("hop", true);
    group->RenamePose("hop", "skip");
    EXPECT_STREQ(group->CurrentPose(), "skip");
    EXPECT_TRUE(group->HasPose("skip"));
    EXPECT_FALSE(group->HasPose("hop"));
    EXPECT_TRUE(child->HasPose("skip"));
    EXPECT_STREQ(child->CurrentPose(), "skip");
    EXPECT_STREQ(group->fAlpha.ActivePose(), "skip");
}

TEST_F(ActionTest, PoseDurationOverChannelsAndChildren)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    group->ActivatePose("run", true);
    group->fTranslation.SetValue(12, RV_Vector3(1.0f, 0.0f, 0.0f));
    // The group's activation also switched the child, so this key goes into the child's "run". The
    // group's duration is the larger of 12 and 20; an unknown action gives 0.
    child->fScale.SetValue(20, RV_Vector3(2.0f, 2.0f, 1.0f));
    group->ActivatePose(nullptr, false);
    EXPECT_EQ(group->PoseDuration("run"), 20);
    EXPECT_EQ(child->PoseDuration("run"), 20);
    EXPECT_EQ(group->PoseDuration("walk"), 0);
}

// Rows of two blended names ("" is the main timeline, rotation 1; the poses "left" and "right" hold
// 2 and 4), their weights, and the rotation blended at frame 10 (none: no key is made).
TEST_F(ActionTest, BlendingByWeights)
{
    struct Row {
        const char* name;
        const char* first;
        const char* second;
        float weights[2];
        bool keyed;
        float rotation;
    } rows[] = {
        {"two halves", "left", "right", {0.5f, 0.5f}, true, 3.0f},
        // Each channel is met twice: 0.375 of each pose and 0.25 of the earlier value remain.
        {"small weights fill with the earlier value",
         "left",
         "right",
         {0.25f, 0.25f},
         true,
         0.375f * 2.0f + 0.375f * 4.0f + 0.25f * 1.0f},
        {"the main timeline and a pose", "", "left", {0.5f, 0.5f}, true, 0.5f * 1.0f + 0.5f * 2.0f},
        {"no weight blends nothing", "", "left", {0.0f, 1e-7f}, false, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new layer per row, since a key blended at frame 10 would become the earlier value of
        // the next row.
        QuroLayer layer;
        layer.fRotationZ.SetValue(0, 1.0f);
        MakePose(layer, "left", 2.0f);
        MakePose(layer, "right", 4.0f);
        RV_String names[2] = {row.first, row.second};
        float weights[2] = {row.weights[0], row.weights[1]};
        layer.BlendPoses(10, 2, names, weights);
        EXPECT_EQ(layer.fRotationZ.HasKey(10), row.keyed);
        EXPECT_FLOAT_EQ(layer.fRotationZ.GetValue(10), row.rotation);
    }
}

TEST_F(ActionTest, BlendingLeavesChannelsWithoutThePoses)
{
    QuroLayer layer;
    layer.fRotationZ.SetValue(0, 1.0f);
    layer.fBlur.SetValue(0, 0.25f);
    MakePose(layer, "left", 2.0f);
    // "long" is no pose: it runs over several frames.
    layer.ActivatePose("long", true);
    layer.fBlur.SetValue(5, 0.75f);
    layer.ActivatePose(nullptr, false);
    RV_String names[2] = {"left", "long"};
    float weights[2] = {1.0f, 1.0f};
    layer.BlendPoses(10, 2, names, weights);
    // "left" never set blur and "long" has its blur key at frame 5, so neither contributes and the
    // channel gets no key.
    EXPECT_FLOAT_EQ(layer.fBlur.GetValue(10), 0.25f);
    EXPECT_FALSE(layer.fBlur.HasKey(10));
    // Only "left" counts for rotation, and its full weight replaces the earlier 1.
    EXPECT_FLOAT_EQ(layer.fRotationZ.GetValue(10), 2.0f);
}

TEST_F(ActionTest, ResetAndClear)
{
    QuroLayer layer;
    layer.fAlpha.SetValue(10, 0.5f);
    layer.fBlur.SetValue(10, 0.2f);
    // The reset writes the default values at the current frame, so it has to be the frame checked
    // below.
    layer.SetCurFrame(10);
    layer.ResetAnimation(false);
    EXPECT_FLOAT_EQ(layer.fAlpha.GetValue(10), 1.0f);
    EXPECT_FLOAT_EQ(layer.fBlur.GetValue(10), 0.0f);

    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    child->fRotationZ.SetValue(8, 1.0f);
    group->fRotationZ.SetValue(8, 1.0f);
    group->ClearAnimation(false);
    EXPECT_EQ(group->fRotationZ.CountKeys(), 1);
    // Two keys are the initial one and the one at frame 8. Without the flag the child keeps both;
    // with it, clearing reaches the child and leaves one.
    EXPECT_EQ(child->fRotationZ.CountKeys(), 2);
    group->ClearAnimation(true);
    EXPECT_EQ(child->fRotationZ.CountKeys(), 1);
}

TEST_F(ActionTest, ClearingTheListLeavesTheChannels)
{
    QuroLayer layer;
    layer.ActivatePose("spin", true);
    layer.SetPoseKey(0, 'S');
    // Empties the names, the current name and the shortcut keys, but unlike DeletePose leaves the
    // action's data in the channels.
    layer.ClearPoseList();
    EXPECT_EQ(layer.CountPoses(), 0);
    EXPECT_STREQ(layer.CurrentPose(), "");
    EXPECT_EQ(layer.PoseKey(0), 0);
    EXPECT_EQ(layer.fAlpha.PoseCount(), 1);
}

}  // namespace
