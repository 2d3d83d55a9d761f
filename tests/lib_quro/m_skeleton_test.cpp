/*
 * Checks how a skeleton stores, poses, edits, saves and reloads its bones. Most cases build a
 * small bone tree, set rest or posed values on the bones, call UpdateBoneMatrix and then compare
 * mapped points or rest points, because the matrices and rest points stay stale until that call.
 * The text cases go through the fixture's SaveText and LoadText, and compare whole saved blocks to
 * catch a change in what was written. Bones refer to each other by index, so much of the code is
 * about indices that shift, name no bone or form a cycle. The auto-naming switch is global state,
 * which the fixture saves and puts back around each case.
 */
#include "lib_quro/m_skeleton.h"

#include "anim_test_util.h"
#include "lib_quro/quroglobals.h"
#include "mesh_test_util.h"
#include "rv_base/rv_memstream.h"
#include "skeleton_test_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using skeltest::AddBone;
using skeltest::AddTree;
using skeltest::Apply;
using skeltest::kHalfPi;
using skeltest::kTol;

// Switches automatic bone naming off for the length of a case, so a case that depends on it has to
// turn it on itself. The text helpers are static and keep no state between calls.
class SkeletonTest : public animtest::ChannelTest {
protected:
    void SetUp() override
    {
        // The framework calls just this override, so the base set-up has to be run by hand. It
        // comes first here and its counterpart comes last in TearDown, which nests the naming
        // switch inside the base fixture's lifetime.
        ChannelTest::SetUp();
        fSavedNaming = QuroGlobals::AutoNaming;
        QuroGlobals::AutoNaming = false;
    }
    void TearDown() override
    {
        // Without this, a case that sets the switch to true would change bone names in whatever
        // runs after it.
        QuroGlobals::AutoNaming = fSavedNaming;
        ChannelTest::TearDown();
    }

    // Takes a non-const skeleton because Save can change it: slots kept open by DeleteBone are
    // closed while saving, which renumbers the bones behind them.
    static std::string SaveText(M_Skeleton& s)
    {
        return meshtest::Written([&](RV_IoStream* stream) { s.Save(stream); });
    }

    // Reads text as a block of the current project version and returns whether Load accepted it. A
    // given error string is overwritten on success too, so it never holds a message from an
    // earlier read.
    static bool LoadText(M_Skeleton& s, const std::string& text, std::string* error = nullptr)
    {
        const meshtest::ReadResult read =
            meshtest::Read(text, gProjFileVersion, [&](RV_IoStream* stream) { return s.Load(stream); });
        if (error)
            *error = read.error;
        return read.ok;
    }

private:
    bool fSavedNaming = false;
};

// Capacity starts at 2 and has become 4 once the third bone is in. Automatic names are the
// one-based position, so index 1 gets "2", while a bone that already has a name keeps it.
TEST_F(SkeletonTest, NewSkeletonAndGrowth)
{
    M_Skeleton s;
    EXPECT_EQ(s.GetNumBones(), 0);
    EXPECT_EQ(s.MaxBones(), 2);
    EXPECT_EQ(s.fBindingMode, FLEXI_BINDING);
    QuroGlobals::AutoNaming = true;
    M_Bone* named = new M_Bone(0);
    named->SetName("hip");
    // The skeleton takes over a bone passed in; passing 0 makes it create one and return it.
    s.AddBone(named);
    s.AddBone(0);
    M_Bone* third = s.AddBone(0);
    EXPECT_EQ(s.MaxBones(), 4);
    EXPECT_STREQ(s.GetBone(0)->Name(), "hip");
    EXPECT_STREQ(s.GetBone(1)->Name(), "2");
    EXPECT_STREQ(third->Name(), "3");
    EXPECT_EQ(third->fSkeleton, &s);
    EXPECT_EQ(s.GetBoneID(third), 2);
    EXPECT_EQ(s.GetBone(3), nullptr);
    EXPECT_EQ(s.GetBone(-1), nullptr);

    M_Bone other(0);
    EXPECT_EQ(s.GetBoneID(&other), -1);
    // Emptying drops the bones but not the capacity, which stays at 4.
    s.Empty();
    EXPECT_EQ(s.GetNumBones(), 0);
    EXPECT_EQ(s.MaxBones(), 4);
}

// Abandoning clears the list without deleting the bones, so the caller's pointer stays valid and
// the bone needs a new owner. Adding it to the second skeleton supplies one and redirects its back
// pointer.
TEST_F(SkeletonTest, AbandonBonesKeepsThemAlive)
{
    M_Skeleton s;
    M_Bone* a = s.AddBone(0);
    s.AbandonBones();
    EXPECT_EQ(s.GetNumBones(), 0);
    M_Skeleton owner;
    owner.AddBone(a);
    EXPECT_EQ(a->fSkeleton, &owner);
}

TEST_F(SkeletonTest, RootBoneMatrices)
{
    M_Skeleton s;
    M_Bone* b = AddBone(s, -1, RV_Vector2(0.1f, 0.2f), kHalfPi, 0.5f);
    b->fScale = 2.0f;
    s.UpdateBoneMatrix(-1);
    EXPECT_VEC2_NEAR(Apply(b->fRestMatrix, RV_Vector2(0.5f, 0.0f)), 0.1f, 0.7f, kTol);
    EXPECT_VEC2_NEAR(Apply(b->fMovedMatrix, RV_Vector2(0.5f, 0.0f)), 0.1f, 1.2f, kTol);
    // The point matrix takes a layer point at rest to its posed place, whereas the rest and moved
    // matrices start from bone space. So the rest tip goes in and the posed tip comes out, and the
    // base maps to itself.
    EXPECT_VEC2_NEAR(Apply(b->fPtMatrix, RV_Vector2(0.1f, 0.7f)), 0.1f, 1.2f, kTol);
    EXPECT_VEC2_NEAR(Apply(b->fPtMatrix, RV_Vector2(0.1f, 0.2f)), 0.1f, 0.2f, kTol);
    // Same pose with the bone's own scale left out, so the tip is back at its rest distance of
    // 0.5. Children are placed in this frame.
    EXPECT_VEC2_NEAR(Apply(b->fUnscaledMovedMatrix, RV_Vector2(0.5f, 0.0f)), 0.1f, 0.7f, kTol);
    EXPECT_VEC2_NEAR(b->fRestBase, 0.1f, 0.2f, kTol);
    EXPECT_VEC2_NEAR(b->fRestTip, 0.1f, 0.7f, kTol);
    EXPECT_TRUE(b->fMatrixUpdated);
}

// The offset is added to the pose alone. Since the rest matrix does not see it, the point matrix
// carries the full shift: (0.2, 0.3) goes to (0.7, 0.3).
TEST_F(SkeletonTest, OffsetMovesThePoseNotTheRest)
{
    M_Skeleton s;
    M_Bone* b = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    b->fOffset = RV_Vector2(0.5f, 0.0f);
    s.UpdateBoneMatrix(-1);
    EXPECT_VEC2_NEAR(Apply(b->fRestMatrix, RV_Vector2(0.0f, 0.0f)), 0.0f, 0.0f, kTol);
    EXPECT_VEC2_NEAR(Apply(b->fMovedMatrix, RV_Vector2(0.0f, 0.0f)), 0.5f, 0.0f, kTol);
    EXPECT_VEC2_NEAR(Apply(b->fPtMatrix, RV_Vector2(0.2f, 0.3f)), 0.7f, 0.3f, kTol);
}

// The parent's scale of 2 multiplies the child's position, 0.5 * 2 = 1, but the child's length
// remains 0.5, so its posed tip is at 1.5 and not at 2.
TEST_F(SkeletonTest, ParentScaleReachesTheChildThroughItsPositionOnly)
{
    M_Skeleton s;
    M_Bone* parent = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    M_Bone* child = AddBone(s, 0, RV_Vector2(0.5f, 0.0f), 0.0f, 0.5f);
    parent->fScale = 2.0f;
    s.UpdateBoneMatrix(-1);
    // x = 1 in the parent's unscaled posed frame (here the layer frame), and not stretched.
    EXPECT_VEC2_NEAR(Apply(child->fMovedMatrix, RV_Vector2(0.0f, 0.0f)), 1.0f, 0.0f, kTol);
    EXPECT_VEC2_NEAR(Apply(child->fMovedMatrix, RV_Vector2(0.5f, 0.0f)), 1.5f, 0.0f, kTol);
    // The child's rest tip (1, 0) follows the child: moved by 0.5, not stretched by 2.
    EXPECT_VEC2_NEAR(Apply(child->fPtMatrix, RV_Vector2(1.0f, 0.0f)), 1.5f, 0.0f, kTol);
    EXPECT_VEC2_NEAR(child->fRestTip, 1.0f, 0.0f, kTol);
}

TEST_F(SkeletonTest, ChildFollowsItsTurnedParentInAnyIndexOrder)
{
    // The child comes first in the list, so its update must finish the parent first.
    M_Skeleton s;
    M_Bone* child = AddBone(s, 1, RV_Vector2(1.0f, 0.0f), 0.0f, 1.0f);
    M_Bone* parent = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    parent->fAngle = kHalfPi;
    s.UpdateBoneMatrix(-1);
    // At rest the child's tip is at 1 + 1 = 2 along x; the parent's quarter turn swings it to (0,
    // 2).
    EXPECT_VEC2_NEAR(Apply(child->fMovedMatrix, RV_Vector2(1.0f, 0.0f)), 0.0f, 2.0f, kTol);
    EXPECT_VEC2_NEAR(Apply(child->fPtMatrix, RV_Vector2(2.0f, 0.0f)), 0.0f, 2.0f, kTol);
    EXPECT_VEC2_NEAR(child->fRestTip, 2.0f, 0.0f, kTol);

    parent->fAngle = 0.0f;
    s.UpdateBoneMatrix(1);  // one bone: the child keeps its old matrices
    EXPECT_VEC2_NEAR(Apply(child->fMovedMatrix, RV_Vector2(1.0f, 0.0f)), 0.0f, 2.0f, kTol);
    // Updating the child now picks up the parent matrix refreshed by the call before, which
    // straightens the chain to (2, 0).
    s.UpdateBoneMatrix(0);
    EXPECT_VEC2_NEAR(Apply(child->fMovedMatrix, RV_Vector2(1.0f, 0.0f)), 2.0f, 0.0f, kTol);
}

// A key exactly at the timing offset's negative frame supplies the rest angle. Without a key on
// that frame the rest falls back to frame 0, whose angle here is 0, and does not take the nearest
// negative key.
TEST_F(SkeletonTest, RestAngleFromANegativeTimingOffsetKey)
{
    M_Skeleton s;
    M_Bone* b = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    b->fAnimAngle.SetValue(-5, kHalfPi);
    s.fTimingOffset = -5;
    s.UpdateBoneMatrix(-1);
    EXPECT_VEC2_NEAR(Apply(b->fRestMatrix, RV_Vector2(1.0f, 0.0f)), 0.0f, 1.0f, kTol);
    s.fTimingOffset = -4;  // no key there: frame 0
    s.UpdateBoneMatrix(-1);
    EXPECT_VEC2_NEAR(Apply(b->fRestMatrix, RV_Vector2(1.0f, 0.0f)), 1.0f, 0.0f, kTol);
}

// A controlled bone takes the controller's departure from its own rest, scaled, on top of its own
// rest value. Angle: 1.0 + 0.5 * (0.7 - 0.3) = 1.2. Position: (1, 1) + (0.1 * 2, 0.2 * -1) = (1.2,
// 0.8). Scale departs from 1: 1 + 3 * (1.5 - 1) = 2.5.
TEST_F(SkeletonTest, ControlBones)
{
    M_Skeleton s;
    M_Bone* c = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.3f, 1.0f);
    M_Bone* b = AddBone(s, -1, RV_Vector2(1.0f, 1.0f), 1.0f, 1.0f);
    b->fAngleControlParent = 0;
    b->fAngleControlScale = 0.5f;
    b->fPosControlParent = 0;
    b->fPosControlScale = RV_Vector2(2.0f, -1.0f);
    b->fScaleControlParent = 0;
    b->fScaleControlScale = 3.0f;
    c->fAngle = 0.3f + 0.4f;
    c->fPos = RV_Vector2(0.1f, 0.2f);
    c->fScale = 1.5f;
    s.UpdateBoneMatrix(-1);
    EXPECT_NEAR(b->fAngle, 1.2f, kTol);
    EXPECT_VEC2_NEAR(b->fPos, 1.2f, 0.8f, kTol);
    EXPECT_NEAR(b->fScale, 2.5f, kTol);

    // Limits are relative to the rest angle, so rest 1.0 with -0.1 and 0.1 allows 0.9 to 1.1. The
    // controlled value of 1.2 is cut to 1.1, and the opposite swing, 0.8, is raised to 0.9.
    b->fConstraints = true;
    b->fMinConstraint = -0.1f;
    b->fMaxConstraint = 0.1f;
    s.UpdateBoneMatrix(-1);
    EXPECT_NEAR(b->fAngle, 1.1f, kTol);
    c->fAngle = 0.3f - 0.4f;
    s.UpdateBoneMatrix(-1);
    EXPECT_NEAR(b->fAngle, 0.9f, kTol);

    // The limits bind the copied angle; a bone's own posed angle is left to the layer and the tools.
    c->fConstraints = true;
    c->fMinConstraint = -0.1f;
    c->fMaxConstraint = 0.1f;
    s.UpdateBoneMatrix(-1);
    // Around its rest of 0.3 the limits would allow 0.2 to 0.4, yet the posed -0.1 survives the
    // update.
    EXPECT_NEAR(c->fAngle, -0.1f, kTol);
}

// A single pass in list order would read bone 1 before it had followed bone 2, leaving bone 0 one
// update behind.
TEST_F(SkeletonTest, ControlChainsSettleWithinOneUpdate)
{
    // Bone 0 follows bone 1, which follows bone 2: the higher controllers come later in the list.
    M_Skeleton s;
    M_Bone* first = AddBone(s, -1, RV_Vector2(), 0.0f, 1.0f);
    M_Bone* middle = AddBone(s, -1, RV_Vector2(), 0.0f, 1.0f);
    M_Bone* driver = AddBone(s, -1, RV_Vector2(), 0.0f, 1.0f);
    first->fAngleControlParent = 1;
    middle->fAngleControlParent = 2;
    driver->fAngle = 0.5f;
    s.UpdateBoneMatrix(-1);
    EXPECT_NEAR(middle->fAngle, 0.5f, kTol);
    EXPECT_NEAR(first->fAngle, 0.5f, kTol);
}

// Deleting a bone hands its children to its parent and rewrites their placement, so they do not
// jump. Here the child's base is at (1, 0) plus a quarter turn of (1, 0), that is (1, 1), both
// before and after.
TEST_F(SkeletonTest, DeleteMiddleBoneKeepsTheChildInPlace)
{
    M_Skeleton s;
    AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);                  // 0 grandparent
    AddBone(s, 0, RV_Vector2(1.0f, 0.0f), kHalfPi, 1.0f);                // 1 deleted
    M_Bone* child = AddBone(s, 1, RV_Vector2(1.0f, 0.0f), -0.5f, 0.5f);  // 2
    M_Bone* other = AddBone(s, 2, RV_Vector2(0.5f, 0.0f), 0.0f, 0.5f);   // 3
    other->fAngleControlParent = 1;
    other->fScaleControlParent = 2;
    s.UpdateBoneMatrix(-1);
    const RV_Vector2 base = child->fRestBase;
    const RV_Vector2 tip = child->fRestTip;

    // A query that changes nothing: it tells where index 2 will end up if bone 1 goes.
    EXPECT_EQ(s.RemapBoneOnDelete(1, 2), 1);
    s.DeleteBone(1, 0);
    ASSERT_EQ(s.GetNumBones(), 3);
    EXPECT_EQ(s.GetBone(1), child);
    EXPECT_EQ(child->fParent, 0);
    EXPECT_EQ(other->fParent, 1);
    // A control reference to the deleted bone is cleared. It does not pass to the deleted bone's
    // parent as an ordinary parent link does.
    EXPECT_EQ(other->fAngleControlParent, -1);
    EXPECT_EQ(other->fScaleControlParent, 1);
    // Recomputes from the bones' stored placement; comparing without this could pass on leftover
    // rest points.
    s.UpdateBoneMatrix(-1);
    EXPECT_VEC2_NEAR(child->fRestBase, base.x, base.y, kTol);
    EXPECT_VEC2_NEAR(child->fRestTip, tip.x, tip.y, kTol);
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()), "");
}

// A nonzero second argument leaves an empty slot, so the count stays 4 and later indices hold. The
// next plain delete removes its own bone and closes the earlier gap as well, leaving the old bones
// 0 and 3 as 0 and 1.
TEST_F(SkeletonTest, DeleteWithHolesThenCompact)
{
    M_Skeleton s;
    for (int i = 0; i < 4; i++)
        AddBone(s, i - 1, RV_Vector2(1.0f, 0.0f), 0.0f, 1.0f);
    M_Bone* last = s.GetBone(3);
    s.UpdateBoneMatrix(-1);
    s.DeleteBone(1, 1);
    EXPECT_EQ(s.GetNumBones(), 4);
    EXPECT_EQ(s.GetBone(1), nullptr);
    s.DeleteBone(2, 0);
    ASSERT_EQ(s.GetNumBones(), 2);
    EXPECT_EQ(s.GetBone(1), last);
    EXPECT_EQ(last->fParent, 0);
}

// A reference to the deleted bone becomes that bone's parent in the new numbering, and references
// above it drop by one. Deleting 3 turns 3 into its parent 1 and 5 into 4; deleting 4 gives its
// parent 5, which has itself become 4. A reference past the count gives -1, and an invalid
// deletion changes nothing.
TEST_F(SkeletonTest, RemapBoneOnDelete)
{
    M_Skeleton s;
    AddTree(s, {-1, -1, -1, 1, 5, -1});
    struct Case {
        int deleted, ref, expected;
    } cases[] = {
        {3, 3, 1}, {3, 5, 4}, {3, 2, 2}, {3, -1, -1}, {3, 6, -1}, {0, 0, -1}, {4, 4, 4}, {9, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.RemapBoneOnDelete(c.deleted, c.ref), c.expected) << c.deleted << " " << c.ref;
}

// Bad indices are reported on the console and answered with a fixed value. IsAncestorSelected
// answers true in that case, so a true result alone does not prove that a selected ancestor
// exists.
TEST_F(SkeletonTest, OutOfRangeMessages)
{
    M_Skeleton s;
    s.AddBone(0);
    s.DeleteBone(1, 0);
    EXPECT_EQ(s.GetFirstChildBone(-1, false), -1);
    EXPECT_EQ(s.CountBoneChildren(5, false), 0);
    EXPECT_TRUE(s.IsAncestorSelected(3));
    EXPECT_EQ(s.GetNumBones(), 1);
    EXPECT_EQ(Console(),
              "M_Skeleton:DeleteBone - out of range\n"
              "M_Skeleton:GetFirstChildBone - out of range\n"
              "M_Skeleton:CountBoneChildren - out of range\n"
              "M_Skeleton:IsAncestorSelected - out of range\n");
}

TEST_F(SkeletonTest, Hierarchy)
{
    // 0 <- 1 <- 2, 0 <- 3 (angle controlled), 0 <- 4 (dynamics on)
    M_Skeleton s;
    AddTree(s, {-1, 0, 1, 0, 0});
    s.GetBone(3)->fAngleControlParent = 2;
    s.GetBone(4)->fBoneDynamics.SetValue(0, true);
    // IsBoneChild asks whether b lies in the subtree of a, with a itself included. IsBoneParent
    // takes the same pair in the opposite order.
    struct Case {
        int a, b;
        bool child;
    } cases[] = {{2, 2, true}, {-1, 2, false}, {0, 2, true}, {1, 2, true}, {2, 0, false}, {3, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(s.IsBoneChild(c.a, c.b), c.child) << c.a << " " << c.b;
    EXPECT_TRUE(s.IsBoneParent(2, 0));
    EXPECT_EQ(s.GetFirstChildBone(0, false), 1);
    EXPECT_EQ(s.CountBoneChildren(0, false), 3);
    // With the flag set, children driven by a control bone or by dynamics are left out: bone 3 has
    // an angle controller and bone 4 has dynamics on, so just bone 1 counts.
    EXPECT_EQ(s.CountBoneChildren(0, true), 1);
    EXPECT_EQ(s.GetFirstChildBone(2, false), -1);
    // Position control excludes a child as angle control does, so no child of bone 0 is left to
    // find.
    s.GetBone(1)->fPosControlParent = 4;
    EXPECT_EQ(s.GetFirstChildBone(0, true), -1);
}

// With several bones selected, SelectedBoneID gives the lowest index: 3 after the inversion
// selects 3 and 4, and 0 after selecting all. SelectConnected spreads both up and down a tree but
// does not cross to another one.
TEST_F(SkeletonTest, Selection)
{
    // Two trees: 0 <- 1 <- 2 and 3 <- 4.
    M_Skeleton s;
    AddTree(s, {-1, 0, 1, -1, 3});
    EXPECT_EQ(s.SelectedBoneID(), -1);
    s.GetBone(1)->fSelected = true;
    EXPECT_TRUE(s.IsAncestorSelected(2));
    // The bone's own selection does not count, just that of the bones above it.
    EXPECT_FALSE(s.IsAncestorSelected(1));
    s.SelectConnected();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(s.GetBone(i)->fSelected, i <= 2) << i;
    s.SelectInverse();
    EXPECT_EQ(s.SelectedBoneID(), 3);
    s.SelectAll();
    EXPECT_EQ(s.SelectedBoneID(), 0);
    s.SelectNone();
    EXPECT_EQ(s.SelectedBoneID(), -1);
}

// Fields are public, so a script or tool can write a cycle that the loader would refuse. These
// calls are here mainly to return: a walk up the parents without a guard would loop forever.
TEST_F(SkeletonTest, ParentCyclesMadeAtRunTimeEndEveryWalk)
{
    M_Skeleton s;
    AddTree(s, {1, 0, 2});  // 0 and 1 each other's parent, 2 its own
    s.UpdateBoneMatrix(-1);
    s.UpdateBoneMatrix(0);
    EXPECT_FALSE(s.IsBoneChild(2, 0));
    EXPECT_FALSE(s.IsAncestorSelected(0));
    s.SelectNone();
    s.GetBone(0)->fSelected = true;
    s.SelectConnected();
    EXPECT_TRUE(s.GetBone(1)->fSelected);
    EXPECT_GE(s.IKAngleSolver(0, RV_Vector2(1.0f, 1.0f), 1), 1);
}

TEST_F(SkeletonTest, LockAndUnlock)
{
    M_Skeleton s;
    AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    M_Bone* child = AddBone(s, 0, RV_Vector2(1.0f, 0.0f), -kHalfPi, 0.5f);
    s.UpdateBoneMatrix(-1);

    M_Bone* root = s.GetBone(0);
    s.LockBone(0, 5);
    // The one key is the one the channel starts with. Locking a root bone therefore adds nothing,
    // as it has no parent to solve for.
    EXPECT_EQ(root->fIKLock.CountKeys(), 1);
    EXPECT_EQ(root->fIKParentTarget.CountKeys(), 1);

    s.LockBone(1, 5);
    EXPECT_TRUE(child->fIKLock.GetValue(5));
    EXPECT_VEC2_NEAR(child->fIKParentTarget.GetValue(5), 1.0f, 0.0f, kTol);
    const float angle = child->fIKGlobalAngle.GetValue(5);
    EXPECT_NEAR(angle, 3.0f * kHalfPi, 1e-4f);  // -pi/2 brought into 0 ... 2 pi

    // Unlocking writes a false lock key and also keys the target and the angle at frame 9, so the
    // values held since frame 5 stay fixed up to the release.
    s.UnlockBone(1, 9);
    EXPECT_FALSE(child->fIKLock.GetValue(9));
    EXPECT_TRUE(child->fIKParentTarget.HasKey(9));
    EXPECT_TRUE(child->fIKGlobalAngle.HasKey(9));
    EXPECT_NEAR(child->fIKGlobalAngle.GetValue(9), angle, 1e-6f);
}

// The saved text starts with the bone count, followed by one line for each bone with dynamics on:
// last base, last tip, angle, torque and velocity. Lines carry no index, so reading them back
// relies on the same bones having dynamics on in the same order.
TEST_F(SkeletonTest, DynamicsState)
{
    M_Skeleton s;
    for (int i = 0; i < 3; i++)
        s.AddBone(0);
    for (int i : {0, 2}) {
        M_Bone* b = s.GetBone(i);
        b->fBoneDynamics.SetValue(0, true);
        b->fDynLastBase = RV_Vector2(i + 0.5f, 1.0f);
        b->fDynLastTip = RV_Vector2(2.0f, i + 0.25f);
        b->fDynAngle = 0.1f * i;
        b->fDynTorque = 3.0f;
        b->fDynVelocity = -1.5f;
    }
    RV_MemStream stream;
    s.SaveDynamics(&stream);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Version(), gProjFileVersion);
    const std::string text(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    EXPECT_EQ(text, "3\n0.5 1 2 0.25 0 3 -1.5\n2.5 1 2 2.25 0.2 3 -1.5\n");

    s.GetBone(2)->fDynAngle = 9.0f;
    s.GetBone(1)->fDynAngle = 7.0f;  // dynamics off: not saved, not restored
    s.RestoreDynamics(&stream);
    EXPECT_NEAR(s.GetBone(2)->fDynAngle, 0.2f, kTol);
    EXPECT_FLOAT_EQ(s.GetBone(1)->fDynAngle, 7.0f);

    s.AddBone(0);
    s.GetBone(2)->fDynAngle = 9.0f;
    // The text says 3 bones and the skeleton now has 4, so the lines could belong to other bones
    // and none is applied.
    s.RestoreDynamics(&stream);  // another bone count: nothing
    EXPECT_FLOAT_EQ(s.GetBone(2)->fDynAngle, 9.0f);
}

TEST_F(SkeletonTest, TextBlockRoundTrips)
{
    M_Skeleton s;
    s.fBindingMode = REGION_BINDING;
    AddBone(s, -1, RV_Vector2(0.1f, 0.2f), 0.5f, 0.5f)->SetName("hip");
    AddBone(s, 0, RV_Vector2(0.5f, 0.0f), 0.25f, 0.75f)->fAnimAngle.SetValue(10, 1.0f);
    const std::string text = SaveText(s);
    // The prefix runs up to the tab before the first bone, which fixes the order of the header:
    // binding mode, then count, then the bones.
    EXPECT_EQ(text.substr(0, 28), "[\n\tbinding_mode 2\n\tbones 2\n\t");

    M_Skeleton back;
    std::string error;
    ASSERT_TRUE(LoadText(back, text, &error)) << error;
    EXPECT_EQ(back.GetNumBones(), 2);
    EXPECT_EQ(back.fBindingMode, REGION_BINDING);
    EXPECT_EQ(back.GetBone(1)->fSkeleton, &back);
    // Saving the copy again and comparing the text covers each saved field without naming it.
    EXPECT_EQ(SaveText(back), text);
}

// Loading appends to the bones already there. With 3 present, a loaded parent or control index of
// 0 becomes 3, while -1 still means none and is not shifted. The existing bones keep their links.
TEST_F(SkeletonTest, LoadingIntoASkeletonShiftsTheNewParents)
{
    M_Skeleton source;
    source.AddBone(0);
    source.AddBone(0)->fParent = 0;
    source.GetBone(1)->fAngleControlParent = 0;
    const std::string text = SaveText(source);

    M_Skeleton s;
    AddTree(s, {-1, -1, 1});
    ASSERT_TRUE(LoadText(s, "# pasted\n" + text));
    ASSERT_EQ(s.GetNumBones(), 5);
    EXPECT_GE(s.MaxBones(), 5);
    EXPECT_EQ(s.GetBone(2)->fParent, 1);
    EXPECT_EQ(s.GetBone(3)->fParent, -1);
    EXPECT_EQ(s.GetBone(4)->fParent, 3);
    EXPECT_EQ(s.GetBone(4)->fAngleControlParent, 3);
}

TEST_F(SkeletonTest, LoadRejectsBadParentsAndDamage)
{
    // Written bone by bone: the skeleton's own Save writes only parents the reader takes.
    auto skeletonText = [](int parent0, int parent1) {
        M_Bone first(0);
        M_Bone second(0);
        first.fParent = parent0;
        second.fParent = parent1;
        RV_MemStream stream;
        stream.OpenWrite();
        stream.Write("[\n\tbinding_mode 1\n\tbones 2\n");
        first.Save(&stream);
        second.Save(&stream);
        stream.Write("]\n");
        return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
    };
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // start of the message
    } cases[] = {
        {"names itself", skeletonText(-1, 1), "Read error at line "},
        {"missing bone", skeletonText(2, -1), "Read error at line "},
        {"below -1", skeletonText(-2, -1), "Read error at line "},
        {"cycle", skeletonText(1, 0), "Read error at line "},
        {"unknown keyword", "[\n\tbinding_mode 1\n\tjoints 2\n]\n", "Unknown keyword: joints at line 3"},
        {"bad mode", "[ binding_mode x ]",
         "Read error at line 1. In code file lib_quro/m_skeleton.cpp, line "},
        {"huge count", "[ bones 2000000000 ]", "Read error at line 1"},
        {"negative count", "[ bones -1 ]", "Read error at line 1"},
        {"truncated bone", skeletonText(-1, 0).substr(0, 60), "Read error at line "},
    };
    // Each case starts with one bone in place, and a refused block must leave that count at 1,
    // whatever was read before the error.
    for (const Case& c : cases) {
        M_Skeleton s;
        s.AddBone(0);
        std::string error;
        EXPECT_FALSE(LoadText(s, c.text, &error)) << c.name;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(s.GetNumBones(), 1) << c.name;
    }
    M_Skeleton s;
    EXPECT_TRUE(LoadText(s, skeletonText(-1, 0)));
    EXPECT_TRUE(LoadText(s, ""));  // the end of the data ends the block
}

// Ids at or above the count stand for -1: no child or parent relation, every bone updated, no lock.
TEST_F(SkeletonTest, IdsPastTheCountCountAsNone)
{
    M_Skeleton s;
    AddTree(s, {-1, 0, 1});
    s.GetBone(2)->fParent = 3;  // names no bone: a root
    struct Case {
        int a, b;
        bool child;
    } cases[] = {{3, 3, false}, {3, 2, false}, {2, 3, false}, {99, 99, false}, {0, 1, true}, {1, 1, true}};
    // Equal indices count as a child only when they name a bone: (1, 1) is true, but (3, 3) and
    // (99, 99) are false with three bones.
    for (const Case& c : cases) {
        EXPECT_EQ(s.IsBoneChild(c.a, c.b), c.child) << c.a << " " << c.b;
        EXPECT_EQ(s.IsBoneParent(c.b, c.a), c.child) << c.a << " " << c.b;
    }

    for (int i = 0; i < 3; i++) {
        s.GetBone(i)->fLength = 1.0f + static_cast<float>(i);
        s.GetBone(i)->fAnimPos.SetValue(0, RV_Vector2(1.0f, 0.5f));
    }
    s.UpdateBoneMatrix(-1);
    RV_Vector2 tips[3];
    for (int i = 0; i < 3; i++)
        tips[i] = s.GetBone(i)->fRestTip;
    for (int id : {3, 7, 1000}) {
        // Overwriting the rest tips first ensures that a call which skipped a bone is noticed.
        for (int i = 0; i < 3; i++)
            s.GetBone(i)->fRestTip = RV_Vector2(-5.0f, -5.0f);
        s.UpdateBoneMatrix(id);
        // Every bone and its rest points recomputed, as for -1.
        SCOPED_TRACE(id);
        for (int i = 0; i < 3; i++)
            EXPECT_VEC2_NEAR(s.GetBone(i)->fRestTip, tips[i].x, tips[i].y, kTol);
    }
    for (int id : {3, 50}) {
        s.LockBone(id, 4);
        s.UnlockBone(id, 4);
    }
    // One key per bone is the starting state, so neither call wrote to any channel. The console
    // also stays empty, unlike the out-of-range calls that report themselves.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(s.GetBone(i)->fIKLock.CountKeys(), 1) << i;
    EXPECT_EQ(Console(), "");
}

// A parent or control parent a script wrote that names no bone, or the bone itself, counts as none
// for the matrices and ends every walk; the field keeps what was written.
TEST_F(SkeletonTest, WrittenIdsNamingNoBoneAreNoParent)
{
    // With three bones and the subject at index 2, these are far past the end, the bone itself,
    // below -1, and the first index past the end.
    const int written[] = {99, 2, -7, 3};
    for (int parent : written) {
        SCOPED_TRACE(parent);
        M_Skeleton s;
        AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
        AddBone(s, 0, RV_Vector2(1.0f, 0.0f), 0.0f, 1.0f);
        M_Bone* bone = AddBone(s, 0, RV_Vector2(0.0f, 2.0f), kHalfPi, 1.0f);
        bone->fParent = parent;
        bone->fAngleControlParent = parent;
        bone->fPosControlParent = parent;
        bone->fScaleControlParent = parent;
        s.GetBone(0)->fSelected = true;
        s.UpdateBoneMatrix(-1);
        s.UpdateBoneMatrix(2);
        // Placed as a root bone, in layer space.
        EXPECT_VEC2_NEAR(bone->fRestBase, 0.0f, 2.0f, kTol);
        // As a root at (0, 2) with a quarter turn and length 1, the tip is at (0, 3). Had bone 0
        // or a control bone been applied, the placement might differ.
        EXPECT_VEC2_NEAR(bone->fRestTip, 0.0f, 3.0f, kTol);
        EXPECT_VEC2_NEAR(Apply(bone->fMovedMatrix, RV_Vector2(1.0f, 0.0f)), 0.0f, 3.0f, kTol);
        EXPECT_EQ(bone->fParent, parent);
        EXPECT_EQ(bone->fAngleControlParent, parent);
        EXPECT_FALSE(s.IsAncestorSelected(2));
        EXPECT_FALSE(s.IsBoneChild(0, 2));
        EXPECT_EQ(s.CountBoneChildren(0, false), 1);
        // Bone 0 is selected, but the selection must not reach bone 2 through a link that names no
        // bone.
        s.SelectConnected();
        EXPECT_FALSE(bone->fSelected);
        EXPECT_GE(s.IKAngleSolver(2, RV_Vector2(1.0f, 1.0f), 2), 0);
    }
}

// A kept slot leaves the other ids as they were; the operations pass over it, and saving (which a
// copy goes through) closes the gap as a plain delete would have.
TEST_F(SkeletonTest, AKeptSlotIsSkippedUntilSavingClosesIt)
{
    M_Skeleton s;
    AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);                  // 0
    AddBone(s, 0, RV_Vector2(1.0f, 0.0f), 0.0f, 1.0f);                   // 1, deleted
    M_Bone* tip = AddBone(s, 1, RV_Vector2(1.0f, 0.0f), 0.0f, 1.0f);     // 2
    M_Bone* other = AddBone(s, -1, RV_Vector2(5.0f, 5.0f), 0.0f, 1.0f);  // 3
    other->fAngleControlParent = 2;
    s.UpdateBoneMatrix(-1);
    // The slot is kept, so bones 2 and 3 keep their indices and the control reference to 2 needs
    // no change.
    s.DeleteBone(1, 1);
    ASSERT_EQ(s.GetNumBones(), 4);
    EXPECT_EQ(s.GetBone(1), nullptr);
    EXPECT_EQ(s.GetBone(2), tip);
    EXPECT_EQ(tip->fParent, 0);
    EXPECT_EQ(s.GetBoneID(tip), 2);
    EXPECT_VEC2_NEAR(tip->fRestBase, 2.0f, 0.0f, kTol);  // kept in place on its new parent

    // Every operation passes over the slot.
    s.SelectAll();
    // Inverting a full selection leaves nothing selected, so an empty slot counted as selected
    // would show up in the next check.
    s.SelectInverse();
    s.SelectConnected();
    EXPECT_EQ(s.SelectedBoneID(), -1);
    EXPECT_FALSE(s.IsBoneChild(1, 1));
    EXPECT_TRUE(s.IsBoneChild(0, 2));
    EXPECT_EQ(s.CountBoneChildren(0, false), 1);
    EXPECT_TRUE(s.IsAncestorSelected(1));  // the slot's own message
    s.UpdateBoneMatrix(1);
    s.UpdateBoneMatrix(-1);
    s.LockBone(1, 3);
    // Bone 0 ends at (1, 0), about 0.40 away, and bone 2 starts at (2, 0), about 0.60 away. The
    // point lies right beside the span the deleted bone covered.
    EXPECT_EQ(s.NearestBone(RV_Vector2(1.4f, 0.05f)), 0);  // the deleted bone was nearest
    RV_Vector2 p(2.5f, 0.0f);
    s.FlexiTransform(p);
    EXPECT_EQ(s.IKAngleSolver(1, RV_Vector2(1.0f, 1.0f), 1), 0);
    // Deleting an empty slot reports an error and does not close the gap; the reference to slot 1
    // set below still meets a hole when saving renumbers.
    s.DeleteBone(1, 0);  // nothing to delete there
    EXPECT_EQ(Console(),
              "M_Skeleton:IsAncestorSelected - out of range\n"
              "M_Skeleton:DeleteBone - out of range\n");

    // A script's reference to the slot names no bone once the gap closes.
    other->fScaleControlParent = 1;
    const std::string text = SaveText(s);
    // Saving altered the skeleton in memory as well as the text. Pointers to bones remain valid,
    // but indices taken before the save do not: 2 is now 1 and 3 is now 2.
    ASSERT_EQ(s.GetNumBones(), 3);
    EXPECT_EQ(s.GetBone(1), tip);
    EXPECT_EQ(s.GetBone(2), other);
    EXPECT_EQ(tip->fParent, 0);
    EXPECT_EQ(other->fAngleControlParent, 1);
    EXPECT_EQ(other->fScaleControlParent, -1);
    EXPECT_NE(text.find("\tbones 3\n"), std::string::npos);
    M_Skeleton copy;
    ASSERT_TRUE(LoadText(copy, text));
    EXPECT_EQ(copy.GetNumBones(), 3);
    EXPECT_EQ(copy.GetBone(1)->fParent, 0);
    EXPECT_EQ(SaveText(copy), text);
}

// Parents the reader refuses (no bone, the bone itself, a cycle) are written as -1, so the saved
// block reads back; the bones in memory keep what was written.
TEST_F(SkeletonTest, SavedParentsAlwaysReadBack)
{
    // In a cycle, the member with the lowest index is written as a root and the others keep their
    // parents. So {-1, 2, 1, 2} is saved as {-1, -1, 1, 2}, losing a single link.
    struct Case {
        const char* name;
        std::vector<int> parents;
        std::vector<int> saved;
    } cases[] = {
        {"valid", {-1, 0, 1}, {-1, 0, 1}},
        {"past the count", {-1, 9, 0}, {-1, -1, 0}},
        {"itself", {-1, 1, 1}, {-1, -1, 1}},
        {"below -1", {-3, 0, 0}, {-1, 0, 0}},
        {"two-bone cycle", {1, 0, 0}, {-1, 0, 0}},
        {"three-bone cycle", {2, 0, 1}, {-1, 0, 1}},
        {"cycle under a bone", {-1, 2, 1, 2}, {-1, -1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Skeleton s;
        for (size_t k = 0; k < c.parents.size(); k++)
            s.AddBone(0);
        for (size_t k = 0; k < c.parents.size(); k++)
            s.GetBone(static_cast<int>(k))->fParent = c.parents[k];
        const std::string text = SaveText(s);
        // Unlike closing a kept slot, replacing a parent affects the text alone.
        for (size_t k = 0; k < c.parents.size(); k++)
            EXPECT_EQ(s.GetBone(static_cast<int>(k))->fParent, c.parents[k]) << k;
        M_Skeleton back;
        std::string error;
        ASSERT_TRUE(LoadText(back, text, &error)) << error;
        ASSERT_EQ(back.GetNumBones(), static_cast<int>(c.saved.size()));
        for (size_t k = 0; k < c.saved.size(); k++)
            EXPECT_EQ(back.GetBone(static_cast<int>(k))->fParent, c.saved[k]) << k;
    }
}

// Cut and altered blocks either read into a skeleton whose walks end, or fail leaving it as it was.
TEST_F(SkeletonTest, CutAndAlteredBlocksNeverBreakTheSkeleton)
{
    M_Skeleton source;
    AddBone(source, -1, RV_Vector2(0.1f, 0.2f), 0.5f, 0.5f)->SetName("hip");
    AddBone(source, 0, RV_Vector2(0.5f, 0.0f), 0.25f, 0.75f)->fAnimAngle.SetValue(10, 1.0f);
    AddBone(source, 1, RV_Vector2(0.7f, 0.0f), 0.0f, 0.25f)->fAngleControlParent = 0;
    AddBone(source, 0, RV_Vector2(0.0f, -0.5f), 1.0f, 0.5f)->fPosControlParent = 2;
    // The reference text comes from a separate skeleton built like the one each load starts from,
    // so a failed load can be compared in full and not just by bone count.
    const std::string before = [] {
        M_Skeleton one;
        one.AddBone(0);
        return SaveText(one);
    }();
    for (const std::string& text : meshtest::DamagedCopies(SaveText(source))) {
        M_Skeleton s;
        s.AddBone(0);
        // A damaged copy may still be readable, so success is not an error here. The calls that
        // follow walk parents and control links in the loaded bones and must come to an end.
        if (LoadText(s, text)) {
            s.UpdateBoneMatrix(-1);
            for (int i = 0; i < s.GetNumBones(); i++)
                s.IKAngleSolver(i, RV_Vector2(1.0f, 1.0f), 4);
            RV_Vector2 p(0.3f, 0.3f);
            s.FlexiTransform(p);
            s.SelectConnected();
        } else {
            ASSERT_EQ(SaveText(s), before) << text;
        }
    }
}

}  // namespace
