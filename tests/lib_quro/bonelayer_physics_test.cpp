// Bone layers in a physics group: a body per bone, joints holding the skeleton together, the bodies
// read back into the bones and keyed, and the bone groups that keep one skeleton from colliding
// with itself.
#include "lib_quro/bonelayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_box2d.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/lib_quro/skeleton_test_util.h"

#include <box2d/box2d.h>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A flexibly bound bone of length 1 and strength 1 is a capsule of this radius.
const float kCapsule = std::sqrt(std::sqrt(0.004f));
// The static floor's top edge. A level bone lying on it has its base one capsule radius higher, at
// about -1.5 + 0.2515 = -1.2485.
constexpr float kFloorTop = -1.5f;

b2Body* BodyOf(const M_Bone* bone)
{
    // The cast passes a null pointer through, so the tests assert the result before they
    // dereference it.
    return static_cast<b2Body*>(bone->fPhysicsBody);
}

RV_Vector2 Base(const M_Bone* bone)
{
    // fMovedMatrix takes the bone's own space, with the base at the origin and the tip at fLength
    // along x, to its posed place. That makes the result comparable between a child and its
    // parent, which fPos is not.
    return skeltest::Apply(bone->fMovedMatrix, RV_Vector2(0.0f, 0.0f));
}

RV_Vector2 Tip(const M_Bone* bone)
{
    return skeltest::Apply(bone->fMovedMatrix, RV_Vector2(bone->fLength, 0.0f));
}

struct BonePhysicsFixture : ::testing::Test {
    void SetUp() override
    {
        group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        doc.AddLayer(group, true);
        auto* floor = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
        rendertest::AddSquare(floor, -4, -2, 4, kFloorTop, rgb_color{0, 0, 0, 255});
        M_Curve* curve = floor->Mesh()->GetCurve(0);
        // Zero curvature at every point keeps the square's edges straight. The resting heights
        // below are checked to 0.01 against a flat top at kFloorTop.
        for (int i = 0; i < curve->GetNumPoints(); i++)
            curve->GetCurvature(i)->SetValue(0, 0.0f);
        floor->PhysicsOptions()->fStaticBody = true;
        group->AddLayer(floor, true);
    }

    BoneLayer* AddBones()
    {
        auto* layer = static_cast<BoneLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
        group->AddLayer(layer, true);
        return layer;
    }

    void PlayTo(int last)
    {
        // Shows every frame in order from 1, so a second call starts over rather than carrying on:
        // PlayTo(12) and then PlayTo(150) passes frames 1 to 12 twice.
        for (int f = 1; f <= last; f++)
            doc.SetCurFrame(f);
    }

    QuroDoc doc;
    GroupLayer* group = nullptr;
};

TEST_F(BonePhysicsFixture, EveryBoneGetsACapsule)
{
    BoneLayer* layer = AddBones();
    M_Bone* bone = skeltest::AddBone(*layer->Skeleton(), -1, RV_Vector2(0, 0), 0.0f, 1.0f);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    b2Body* body = BodyOf(bone);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // A capsule is two circles, one for each round end, and one polygon between them.
    int circles = 0, polygons = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_circle) {
            circles++;
            // Physics shapes are five times the size of layer units here: 5 x 0.2515 is a radius
            // of about 1.257.
            EXPECT_NEAR(f->GetShape()->m_radius, 5.0f * kCapsule, 1e-4);
        } else {
            polygons++;
        }
        // Box2D never lets fixtures with the same negative group index collide, whatever their
        // category and mask bits say.
        EXPECT_EQ(f->GetFilterData().groupIndex, -1);
        EXPECT_EQ(f->GetFilterData().categoryBits, 2);
    }
    EXPECT_EQ(circles, 2);
    EXPECT_EQ(polygons, 1);
    // The user data leads back to the layer, not to the single bone.
    EXPECT_EQ(body->GetUserData().pointer, reinterpret_cast<uintptr_t>(layer));
}

TEST_F(BonePhysicsFixture, FallingBoneIsReadBackAndKeyed)
{
    BoneLayer* layer = AddBones();
    // With length 1 the bone spans x from -0.5 to 0.5 and starts level, so it should drop straight
    // down without drifting or tipping.
    M_Bone* bone = skeltest::AddBone(*layer->Skeleton(), -1, RV_Vector2(-0.5f, 0), 0.0f, 1.0f);
    group->EnablePhysics(1, true);
    PlayTo(12);
    EXPECT_LT(bone->fPos.y, -0.1f);
    EXPECT_NEAR(bone->fPos.x, -0.5f, 1e-3);
    EXPECT_TRUE(bone->fAnimPos.HasKey(12));
    EXPECT_VEC2_NEAR(bone->fAnimPos.GetValue(12), bone->fPos.x, bone->fPos.y, 1e-6f);
    PlayTo(150);
    EXPECT_NEAR(Base(bone).y, kFloorTop + kCapsule, 0.01);
    // The remainder folds whole turns away, so an angle near 0 or near 2 pi both count as level.
    EXPECT_NEAR(std::remainder(bone->fAngle, 6.2831855f), 0.0, 0.01);
}

TEST_F(BonePhysicsFixture, StaticBonesStayAndAreNotKeyed)
{
    BoneLayer* layer = AddBones();
    // The option belongs to the layer, so it makes all of its bones static. It is set before the
    // first frame is played.
    layer->PhysicsOptions()->fStaticBody = true;
    M_Bone* bone = skeltest::AddBone(*layer->Skeleton(), -1, RV_Vector2(0, 1), 0.3f, 1.0f);
    group->EnablePhysics(1, true);
    PlayTo(24);
    ASSERT_NE(BodyOf(bone), nullptr);
    EXPECT_EQ(BodyOf(bone)->GetType(), b2_staticBody);
    EXPECT_VEC2_NEAR(bone->fPos, 0.0f, 1.0f, 1e-6f);
    EXPECT_NEAR(bone->fAngle, 0.3f, 1e-6f);
    EXPECT_FALSE(bone->fAnimPos.HasKey(24));
}

struct StackCase {
    bool sameLayer;
    float upperRest;  // the upper bone's base height at rest
};

class BoneStack : public BonePhysicsFixture, public ::testing::WithParamInterface<StackCase> {};

// One skeleton's bones pass through each other; two skeletons' bones stack.
TEST_P(BoneStack, CollidesOnlyAcrossLayers)
{
    BoneLayer* first = AddBones();
    // In the same-layer case both pointers name one layer, so the two bones end up in one
    // skeleton.
    BoneLayer* second = GetParam().sameLayer ? first : AddBones();
    M_Bone* lower = skeltest::AddBone(*first->Skeleton(), -1, RV_Vector2(-0.5f, 0), 0.0f, 1.0f);
    // The upper bone starts one unit above the lower, well clear of two radii (about 0.5), so the
    // capsules do not overlap at the start.
    M_Bone* upper = skeltest::AddBone(*second->Skeleton(), -1, RV_Vector2(-0.5f, 1.0f), 0.0f, 1.0f);
    group->EnablePhysics(1, true);
    PlayTo(150);
    EXPECT_NEAR(Base(lower).y, kFloorTop + kCapsule, 0.01);
    EXPECT_NEAR(Base(upper).y, GetParam().upperRest, 0.02);
    // Both layers report the same category, so the category is not what tells the stacking case
    // from the passing one.
    EXPECT_EQ(first->CollisionCategory(), 1);
    EXPECT_EQ(second->CollisionCategory(), 1);
}

// Bones that pass through each other both rest one radius above the floor, at about -1.249. A
// stacked upper bone rests on the lower one's full diameter plus its own radius, three radii up,
// at about -0.746.
INSTANTIATE_TEST_SUITE_P(Layers, BoneStack,
                         ::testing::Values(StackCase{true, kFloorTop + kCapsule},
                                           StackCase{false, kFloorTop + 3 * kCapsule}));

TEST_F(BonePhysicsFixture, ChildBonesStayJoinedToTheirParents)
{
    BoneLayer* layer = AddBones();
    M_Skeleton* s = layer->Skeleton();
    M_Bone* parent = skeltest::AddBone(*s, -1, RV_Vector2(-1.0f, 1.0f), 0.0f, 1.0f);
    // The position is in the parent's space. The parent has length 1, so (1, 0) is its tip, and
    // the child's base starts at (0, 1) in the layer.
    M_Bone* child = skeltest::AddBone(*s, 0, RV_Vector2(1.0f, 0.0f), 0.8f, 1.0f);
    group->EnablePhysics(1, true);
    // The joint is checked after every frame, not only at the end, so a gap that opens during the
    // fall or on impact and closes again still fails.
    for (int f = 1; f <= 60; f++) {
        doc.SetCurFrame(f);
        const RV_Vector2 tip = Tip(parent), base = Base(child);
        ASSERT_NEAR(tip.x, base.x, 0.02) << f;
        ASSERT_NEAR(tip.y, base.y, 0.02) << f;
    }
    ASSERT_NE(child->fPhysicsJoint, nullptr);
    // The parent began at y = 1. This shows that the skeleton really fell, as bones that never
    // moved would pass the joint checks too.
    EXPECT_LT(Base(parent).y, 0.0f);
}

// The bound layer's body is built into the world and joined to the bone's; the layer itself (no
// group of its own kind above it) then keeps no body and follows the bone's matrix.
TEST_F(BonePhysicsFixture, BoundVectorLayerRidesOnItsBone)
{
    BoneLayer* layer = AddBones();
    M_Bone* bone = skeltest::AddBone(*layer->Skeleton(), -1, RV_Vector2(-0.5f, 0.5f), 0.0f, 1.0f);
    auto* shape = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    rendertest::AddSquare(shape, -0.5f, 0.4f, 0.5f, 0.6f, rgb_color{0, 0, 0, 255});
    // Binds the shape to bone 0. The loose layer below is left without this call.
    shape->SetLayerParentBone(0);
    layer->AddLayer(shape, true);
    auto* loose = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    rendertest::AddSquare(loose, 2, 0, 3, 1, rgb_color{0, 0, 0, 255});
    layer->AddLayer(loose, true);
    group->EnablePhysics(1, true);
    doc.SetCurFrame(1);
    // Ground, floor, bone and the bound layer; the unbound one gets none.
    EXPECT_EQ(group->PhysicsWorld()->World()->GetBodyCount(), 4);
    EXPECT_EQ(group->PhysicsWorld()->World()->GetJointCount(), 1);
    PlayTo(24);
    ASSERT_NE(BodyOf(bone), nullptr);
    EXPECT_EQ(shape->PhysicsBody(), nullptr);
    const float boneFall = Base(bone).y - 0.5f;
    EXPECT_LT(boneFall, -0.5f);
    RV_Matrix m;
    shape->GetLayerTransform(24, &m, &doc);
    // The square's centre lies on the middle of the bone. While the bone stays level, its base and
    // its middle fall by the same amount, so the two drops can be compared.
    RV_Vector2 centre(0.0f, 0.5f);
    m.Transform(centre);
    EXPECT_NEAR(centre.y - 0.5f, boneFall, 0.01);
}

}  // namespace
