/*
 * Checks how an M_Skeleton carries points with its bones and how its two solvers turn a chain of
 * bones towards a target. The tests add bones, call UpdateBoneMatrix, change a bone's position,
 * angle or scale and update again, because the results are read through matrices and not straight
 * from those fields. In the binding tests the resulting point shows which bone took hold of it. In
 * the solver tests the chain lies along x at first, and the tip, the angles and the number of
 * passes are compared with limits worked out from the bone lengths.
 */
#include "lib_quro/m_skeleton.h"

#include "anim_test_util.h"
#include "skeleton_test_util.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using skeltest::AddBone;
using skeltest::Apply;
using skeltest::kHalfPi;
using skeltest::kTol;

class SkeletonIKTest : public animtest::ChannelTest {
protected:
    // A straight chain along x from the origin: bone k starts at the end of bone k - 1.
    static void Chain(M_Skeleton& s, int n, float length)
    {
        // The offset of a bone is given relative to its parent, so a later bone sits at (length,
        // 0) and not at k times length.
        for (int k = 0; k < n; k++)
            AddBone(s, k - 1, RV_Vector2(k == 0 ? 0.0f : length, 0.0f), 0.0f, length);
        s.UpdateBoneMatrix(-1);
    }

    // A bone runs along its own x axis, so its end is (fLength, 0) in its own space. The result is
    // only as fresh as the last matrix update.
    static RV_Vector2 Tip(const M_Bone* b) { return Apply(b->fMovedMatrix, RV_Vector2(b->fLength, 0.0f)); }
};

// ---------------------------------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------------------------------

TEST_F(SkeletonIKTest, RegionBindingInsideAndOutsideTheRegions)
{
    M_Skeleton s;
    s.fBindingMode = REGION_BINDING;
    M_Bone* a = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);  // region radius 0.5
    M_Bone* b = AddBone(s, -1, RV_Vector2(5.0f, 0.0f), 0.0f, 1.0f);
    s.UpdateBoneMatrix(-1);
    // Bone a goes up by 1 and bone b down by 2. The y of a transformed point therefore tells which
    // bone carried it, and a blend of the two would give something in between.
    a->fPos = RV_Vector2(0.0f, 1.0f);
    b->fPos = RV_Vector2(5.0f, -2.0f);
    s.UpdateBoneMatrix(-1);

    RV_Vector2 out;
    s.FlexiTransform(RV_Vector2(0.5f, 0.0f), out);  // on a's segment
    EXPECT_FLOAT_EQ(a->fFlexiWeight, 1.0f);
    EXPECT_FLOAT_EQ(b->fFlexiWeight, 0.0f);
    EXPECT_VEC2_NEAR(out, 0.5f, 1.0f, kTol);

    // Distances count from the edge of the region: 3.2 is 2.2 past the end of a, less the radius
    // 0.5 gives 1.7, against 1.8 - 0.5 = 1.3 for b. Outside the regions the nearest bone takes the
    // point entirely.
    s.FlexiTransform(RV_Vector2(3.2f, 0.0f), out);  // outside both; b's edge is nearer
    EXPECT_VEC2_NEAR(out, 3.2f, -2.0f, kTol);
    s.FlexiTransform(RV_Vector2(3.0f, 0.0f), out);  // both edges 1.5 away: the first bone
    EXPECT_VEC2_NEAR(out, 3.0f, 1.0f, kTol);
    s.FlexiTransform(RV_Vector2(2.0f, 0.0f), out);  // a's edge is nearer: no blend
    EXPECT_VEC2_NEAR(out, 2.0f, 1.0f, kTol);

    // At y = 0.25 the point is half the radius away from the bone. The raw weight would be
    // partial, but dividing by the sum of the weights makes it 1, so the point moves by the full
    // 1.
    s.FlexiTransform(RV_Vector2(0.5f, 0.25f), out);  // halfway out of a's region
    EXPECT_FLOAT_EQ(a->fFlexiWeight, 1.0f);          // normalised: the only weight
    EXPECT_VEC2_NEAR(out, 0.5f, 1.25f, kTol);
}

TEST_F(SkeletonIKTest, FlexiWeightsFallWithDistanceOverStrength)
{
    M_Skeleton s;
    M_Bone* a = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 2.0f);
    M_Bone* b = AddBone(s, -1, RV_Vector2(0.0f, 3.0f), 0.0f, 1.0f);
    b->fStrength = 3.0f;
    s.UpdateBoneMatrix(-1);
    b->fPos = RV_Vector2(0.0f, 4.0f);
    s.UpdateBoneMatrix(-1);

    // At (0.5, 0): distance 0 from a (weight 2), distance 3 = strength from b (weight 1 / 1001).
    RV_Vector2 out;
    // Only b has moved, by 1 in y, so the y of the result equals b's weight, roughly 0.0005.
    s.FlexiTransform(RV_Vector2(0.5f, 0.0f), out);
    const float wa = 2.0f;
    const float wb = 1.0f / 1001.0f;
    EXPECT_NEAR(a->fFlexiWeight, wa / (wa + wb), 1e-6f);
    EXPECT_NEAR(b->fFlexiWeight, wb / (wa + wb), 1e-6f);
    EXPECT_NEAR(a->fFlexiWeight + b->fFlexiWeight, 1.0f, 1e-6f);
    EXPECT_VEC2_NEAR(out, 0.5f, b->fFlexiWeight * 1.0f, 1e-6f);

    RV_Vector2 inPlace(0.5f, 0.0f);
    // The overload with one argument overwrites the point it is given and must agree exactly,
    // hence the tolerance of 0.
    s.FlexiTransform(inPlace);
    EXPECT_VEC2_NEAR(inPlace, out.x, out.y, 0.0f);
}

TEST_F(SkeletonIKTest, BonesThatCannotPullAndOtherModes)
{
    struct Case {
        const char* name;
        int mode;
        float length;
        float strength;
    } cases[] = {
        {"length 0", FLEXI_BINDING, 0.0f, 1.0f},
        {"strength 0", FLEXI_BINDING, 1.0f, 0.0f},
        {"region strength 0", REGION_BINDING, 1.0f, 0.0f},
        {"mode 0", 0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        M_Skeleton s;
        s.fBindingMode = c.mode;
        M_Bone* b = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, c.length);
        b->fStrength = c.strength;
        s.UpdateBoneMatrix(-1);
        // The bone does move, by (3, 3), so an unchanged point shows that it had no pull and not
        // that it stood still.
        b->fPos = RV_Vector2(3.0f, 3.0f);
        s.UpdateBoneMatrix(-1);
        RV_Vector2 out;
        s.FlexiTransform(RV_Vector2(0.2f, 0.0f), out);
        EXPECT_FLOAT_EQ(out.x, 0.2f) << c.name;
        EXPECT_FLOAT_EQ(out.y, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(b->fFlexiWeight, 0.0f) << c.name;
    }
    M_Skeleton empty;
    RV_Vector2 out(7.0f, 8.0f);
    // Without bones the output is not written at all, unlike the cases above where it receives the
    // input point. A caller has to set it beforehand.
    empty.FlexiTransform(RV_Vector2(1.0f, 1.0f), out);
    EXPECT_VEC2_NEAR(out, 7.0f, 8.0f, 0.0f);
}

TEST_F(SkeletonIKTest, FlexiMatrixIsRigid)
{
    M_Skeleton s;
    M_Bone* b = AddBone(s, -1, RV_Vector2(0.0f, 0.0f), 0.0f, 1.0f);
    s.UpdateBoneMatrix(-1);
    b->fPos = RV_Vector2(0.5f, -0.25f);
    s.UpdateBoneMatrix(-1);
    RV_Matrix m;
    s.FlexiMatrix(RV_Vector2(0.3f, 0.1f), &m);
    RV_Matrix translation;
    translation.Translate(0.5f, -0.25f, 0.0f);
    // A bone that only moved must give a plain translation in all 16 entries, with no rotation or
    // scale mixed in.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m.m[i], translation.m[i], kTol) << i;

    // Turned and stretched: the matrix turns with the bone and keeps unit length.
    b->fAngle = kHalfPi;
    b->fScale = 3.0f;
    s.UpdateBoneMatrix(-1);
    const RV_Vector2 p(0.5f, 0.0f);
    // At p itself the matrix has to agree with FlexiTransform, stretch included; away from p it
    // only turns and shifts.
    s.FlexiMatrix(p, &m);
    RV_Vector2 moved;
    s.FlexiTransform(p, moved);
    EXPECT_VEC2_NEAR(Apply(m, p), moved.x, moved.y, kTol);
    // The two points lie 1 apart along x. They end up 1 apart along y after the quarter turn,
    // although the bone is stretched by 3.
    const RV_Vector2 axis = Apply(m, RV_Vector2(1.5f, 0.0f)) - Apply(m, p);
    EXPECT_VEC2_NEAR(axis, 0.0f, 1.0f, 1e-3f);
}

TEST_F(SkeletonIKTest, NearestBone)
{
    M_Skeleton s;
    // With no bones the answer is -1. The last case below gives -1 with bones present, so a caller
    // must check the index either way.
    EXPECT_EQ(s.NearestBone(RV_Vector2(0.0f, 0.0f)), -1);
    AddBone(s, -1, RV_Vector2(0.0f, 1.0f), 0.0f, 1.0f);
    AddBone(s, -1, RV_Vector2(0.0f, -1.0f), 0.0f, 1.0f);
    AddBone(s, -1, RV_Vector2(3.0f, 0.0f), kHalfPi, 0.0f);  // length 0 takes part
    s.UpdateBoneMatrix(-1);
    // Distance is taken to the whole segment: (0.5, -0.5) lies 0.5 from bone 1 and 1.5 from bone
    // 0, while (-2, 1.5) is measured to the base points and is nearer to the one at (0, 1).
    struct Case {
        RV_Vector2 p;
        int expected;
    } cases[] = {
        {{0.5f, 0.0f}, 0},                       // equal distance: the lower index
        {{0.5f, -0.5f}, 1}, {{-2.0f, 1.5f}, 0},  // beyond the base
        {{3.1f, 0.2f}, 2},  {{2e6f, 0.0f}, -1},  // farther than 1,000,000 from every bone
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.NearestBone(c.p), c.expected) << c.p.x << " " << c.p.y;
}

// ---------------------------------------------------------------------------------------------------
// Solvers
// ---------------------------------------------------------------------------------------------------

TEST_F(SkeletonIKTest, AngleSolverReachesAReachableTarget)
{
    M_Skeleton s;
    Chain(s, 3, 1.0f);
    // The target is about 2.12 from the base, within the chain's reach of 3.
    const RV_Vector2 target(1.5f, 1.5f);
    const int passes = s.IKAngleSolver(2, target, 10);
    EXPECT_GE(passes, 1);
    // One iteration allows up to ten passes, so 10 iterations allow 100.
    EXPECT_LE(passes, 100);
    // The tip is read without another matrix update, so the solver has to leave the matrices
    // matching the angles it set.
    const RV_Vector2 tip = Tip(s.GetBone(2));
    EXPECT_LT((tip - target).Mag(), 0.01f);
    EXPECT_VEC2_NEAR(Apply(s.GetBone(0)->fMovedMatrix, RV_Vector2()), 0.0f, 0.0f, kTol);  // the base stays
}

TEST_F(SkeletonIKTest, AngleSolverPassLimits)
{
    struct Case {
        const char* name;
        RV_Vector2 target;
        int iterations;
        // Zero iterations make no pass, and a tip already close enough ends after the first. With
        // a target out of reach the solver may stop only after half its limit: 1 iteration allows
        // 10 passes and stops at 6, 3 allow 30 and stop at 16.
        int expected;  // passes made
    } cases[] = {
        {"no iterations", {0.0f, 2.0f}, 0, 0},
        {"already at the tip", {1.0003f, 0.0f}, 1, 1},
        {"out of reach stops once the tip rests, past half", {0.0f, 5.0f}, 1, 6},
        {"out of reach, more iterations", {0.0f, 5.0f}, 3, 16},
    };
    for (const Case& c : cases) {
        M_Skeleton s;
        Chain(s, 1, 1.0f);
        EXPECT_EQ(s.IKAngleSolver(0, c.target, c.iterations), c.expected) << c.name;
    }

    // Whatever the target, iterations 1 makes at most 10 passes.
    for (int i = 0; i < 24; i++) {
        M_Skeleton s;
        Chain(s, 4, 0.5f);
        // The targets spiral outwards from radius 0.2 to 3.65, while the chain reaches 2, so some
        // lie within reach and others beyond it.
        const float a = 0.7f * i;
        const float r = 0.2f + 0.15f * i;
        EXPECT_LE(s.IKAngleSolver(3, RV_Vector2(r * std::cos(a), r * std::sin(a)), 1), 10) << i;
    }
}

TEST_F(SkeletonIKTest, AngleSolverKeepsConstraints)
{
    M_Skeleton s;
    Chain(s, 2, 1.0f);
    M_Bone* root = s.GetBone(0);
    root->fConstraints = true;
    root->fMinConstraint = -0.2f;
    root->fMaxConstraint = 0.3f;
    // The target lies up and behind the base, which pulls the root past its upper limit, so its
    // angle must end at 0.3.
    s.IKAngleSolver(1, RV_Vector2(-1.0f, 1.0f), 10);
    EXPECT_LE(root->fAngle, 0.3f + kTol);
    EXPECT_GE(root->fAngle, -0.2f - kTol);
    EXPECT_NEAR(root->fAngle, 0.3f, kTol);  // pulled as far as allowed
}

TEST_F(SkeletonIKTest, ChainStopsBelowABoneWithTwoFreeChildren)
{
    // 0 <- 1 <- 2 (the handle), and 0 <- 3: bone 0 has two free children.
    M_Skeleton s;
    Chain(s, 3, 1.0f);
    AddBone(s, 0, RV_Vector2(1.0f, 0.0f), -kHalfPi, 0.5f);
    s.UpdateBoneMatrix(-1);
    // Only bones 1 and 2 may turn. They start at (1, 0) and reach 2, so the target 1 above that
    // point can be met without bone 0; turning bone 0 would also swing bone 3.
    s.IKAngleSolver(2, RV_Vector2(1.0f, 1.0f), 10);
    EXPECT_FLOAT_EQ(s.GetBone(0)->fAngle, 0.0f);
    EXPECT_NE(s.GetBone(1)->fAngle, 0.0f);
    EXPECT_LT((Tip(s.GetBone(2)) - RV_Vector2(1.0f, 1.0f)).Mag(), 0.01f);

    // Once bone 3 is controlled it no longer counts as free, and the chain reaches bone 0.
    s.GetBone(3)->fScaleControlParent = 1;
    // This target is about 2.24 from (1, 0), beyond the reach of bones 1 and 2 alone, so bone 0
    // has to turn as well.
    s.IKAngleSolver(2, RV_Vector2(-1.0f, 1.0f), 10);
    EXPECT_NE(s.GetBone(0)->fAngle, 0.0f);
}

TEST_F(SkeletonIKTest, HandlesThatAreNotFree)
{
    struct Case {
        const char* name;
        // Makes the handle, bone 1, not free in one particular way. Index 0 is a real controlling
        // bone, so a controller of 0 must count as control.
        void (*make)(M_Bone*);
    } cases[] = {
        {"angle control", [](M_Bone* b) { b->fAngleControlParent = 0; }},
        {"position control", [](M_Bone* b) { b->fPosControlParent = 0; }},
        {"dynamics", [](M_Bone* b) { b->fBoneDynamics.SetValue(0, true); }},
    };
    for (const Case& c : cases) {
        M_Skeleton s;
        Chain(s, 2, 1.0f);
        c.make(s.GetBone(1));
        // A handle that is not free stops the solvers before any pass. The root keeps its angle
        // too, although nothing controls it.
        EXPECT_EQ(s.IKAngleSolver(1, RV_Vector2(0.0f, 2.0f), 5), 0) << c.name;
        s.IKPointSolver(1, RV_Vector2(0.0f, 2.0f));
        EXPECT_FLOAT_EQ(s.GetBone(0)->fAngle, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(s.GetBone(1)->fAngle, 0.0f) << c.name;
    }
    M_Skeleton s;
    // An index outside the skeleton must be turned away before a bone is looked up, both 0 in an
    // empty skeleton and -1.
    EXPECT_EQ(s.IKAngleSolver(0, RV_Vector2(), 5), 0);
    s.IKPointSolver(-1, RV_Vector2());
}

TEST_F(SkeletonIKTest, PointSolverFollowsTheTarget)
{
    M_Skeleton s;
    Chain(s, 2, 1.0f);
    // The tip starts at (2, 0), about 0.94 from the target. Ten steps of 0.1 cover 1.0, just
    // enough to arrive.
    const RV_Vector2 target(1.5f, 0.8f);
    const float before = (Tip(s.GetBone(1)) - target).Mag();
    s.IKPointSolver(1, target);
    // The matrices are refreshed before the tip is measured, so that it reflects the final angles.
    s.UpdateBoneMatrix(-1);
    const RV_Vector2 tip = Tip(s.GetBone(1));
    const float after = (tip - target).Mag();
    EXPECT_LT(after, before);
    EXPECT_LT(after, 0.05f);  // within ten steps of 0.1
    // The segment lengths stay and the base does not move.
    EXPECT_VEC2_NEAR(Apply(s.GetBone(0)->fMovedMatrix, RV_Vector2()), 0.0f, 0.0f, kTol);
    // The distance from the second bone's base to its tip must still be 1: the solver may turn
    // bones but not stretch them.
    EXPECT_NEAR((tip - Apply(s.GetBone(1)->fMovedMatrix, RV_Vector2())).Mag(), 1.0f, 1e-4f);
    for (int k = 0; k < 2; k++)
        EXPECT_LE(std::fabs(s.GetBone(k)->fAngle), 3.1415927f + kTol) << k;

    // A far target: ten steps of at most 0.1 each, then the tip goes back onto its circle.
    M_Skeleton far;
    Chain(far, 1, 1.0f);
    // Seen from the base the target lies at about 1.1 rad, and ten small steps cannot turn the
    // bone that far. It must make clear progress and still stop short.
    far.IKPointSolver(0, RV_Vector2(1.0f, 2.0f));
    EXPECT_LE(far.GetBone(0)->fAngle, 1.0f + kTol);  // a chord of 0.1 turns by at most 0.1 rad
    EXPECT_GT(far.GetBone(0)->fAngle, 0.5f);
}

}  // namespace
