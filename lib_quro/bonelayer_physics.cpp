// The bone layer in a physics group: one body per bone built into the group's world, joints that
// hold the skeleton together, and each frame the bodies read back into the bones and keyed.
//
// Spaces: a bone's body sits at its base in the physics group's space x 5 (fPhysicsMatrix maps the
// layer into the group); fPos of a root bone is in layer space, of a child in its parent's frame.
#include "lib_quro/bonelayer.h"

#include "lib_quro/m_bone.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_box2d.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The bone keeps its body as an untyped pointer, so the cast lives here. A null bone gives null,
// which lets callers pass the result of GetBone straight in and test the body alone.
b2Body* BodyOf(const M_Bone* bone)
{
    return bone ? static_cast<b2Body*>(bone->fPhysicsBody) : nullptr;
}

b2RevoluteJoint* JointOf(const M_Bone* bone)
{
    return bone ? static_cast<b2RevoluteJoint*>(bone->fPhysicsJoint) : nullptr;
}

// Takes a point from a bone's own frame to layer space, then to the group's space, then scales it
// for the world. The order matters because each matrix expects the space the one before it
// produces. With both matrices at identity and a scale of 5, the point (2, 0) becomes (10, 0).
// ReadBackBonePhysics undoes the last two steps in reverse.
b2Vec2 Physics(RV_Vector2 p, const RV_Matrix& moved, const RV_Matrix& groupFromLayer)
{
    moved.Transform(p);
    groupFromLayer.Transform(p);
    return b2Vec2(kPhysicsScale * p.x, kPhysicsScale * p.y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------------

void BoneLayer::ClearPhysicsBodies()
{
    GroupLayer::ClearPhysicsBodies();
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        // Pointers are dropped here, nothing is destroyed: the bodies and joints belong to the
        // world.
        if (M_Bone* bone = fSkeleton.GetBone(i)) {
            bone->fPhysicsBody = nullptr;
            bone->fPhysicsJoint = nullptr;
        }
    }
}

// The bones' fConstraints are left as they are: root bones simply get no limit.
void BoneLayer::BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group)
{
    fCollisionCategory = category;
    fLastRespawnFrame = 0;
    fPhysicsBody = nullptr;
    fPhysicsJoint = nullptr;
    const int count = fSkeleton.GetNumBones();
    // Old pointers go before the early return below, so a hidden layer, or one with physics
    // disabled, ends up with no bodies instead of keeping those of an earlier world.
    for (int i = 0; i < count; i++) {
        if (M_Bone* bone = fSkeleton.GetBone(i)) {
            bone->fPhysicsBody = nullptr;
            bone->fPhysicsJoint = nullptr;
        }
    }
    if (!world || !IsFullyVisible() || !fPhysicsOptions.fPhysicsEnabled)
        return;

    // The bodies take the pose of the frame before: the first simulated frame moves them on.
    const int f = std::max(frame - 1, 0);
    // Frames 0 and 1 both give f = 0; the skeleton then keeps its present pose, and the restoring
    // call at the end is skipped too.
    if (f != 0)
        UpdateSkeletonFrame(f);
    PhysicsWorldTransforms(f, frame, &fPhysicsMatrix, &fPhysicsRestMatrix);

    const bool dynamic = !fPhysicsOptions.fStaticBody;
    QuroShapeDef shape;
    // Box2D does not let shapes with the same negative group index collide, so the overlapping
    // capsules of neighbouring bones do not push each other apart.
    shape.groupIndex = static_cast<int16_t>(-group);
    if (dynamic) {
        shape.friction = fPhysicsOptions.fFriction;
        shape.restitution = fPhysicsOptions.fRestitution;
        shape.density = fPhysicsOptions.fDensity;
        shape.categoryBits = CategoryBits(fCollisionCategory);
        // The layer's shapes accept contact with their own category and with category bit 1. A
        // static layer keeps the defaults of the shape definition instead.
        shape.maskBits = static_cast<uint16_t>(shape.categoryBits | 1u);
    }
    for (int i = 0; i < count; i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone)
            continue;
        // A negative physics radius means that none was set, and the bone's binding strength
        // stands in for it.
        const float s = bone->fPhysicsRadius < -1e-6f ? bone->fStrength : bone->fPhysicsRadius;
        // The radius follows the binding mode. For a length of 0.4 and s = 0.5, the default gives
        // 0.4 / 5 = 0.08, flexi binding gives the fourth root of 0.0016, which is 0.2, times 0.5 =
        // 0.1, and region binding gives 0.4 * 0.5 * 0.5 = 0.1.
        float r = bone->fLength / 5.0f;
        if (fSkeleton.fBindingMode == FLEXI_BINDING)
            r = std::sqrt(std::sqrt(bone->fLength * 4.0f * 0.001f)) * s;
        else if (fSkeleton.fBindingMode == REGION_BINDING)
            r = bone->fLength * s * 0.5f;
        // Written as a negated test so that NaN, which the square root of a negative length gives,
        // is skipped along with tiny radii. Such a bone has no body, and its children get no joint
        // to it.
        if (!(r >= 0.001f))
            continue;
        const b2Vec2 base = Physics(RV_Vector2(0.0f, 0.0f), bone->fMovedMatrix, fPhysicsMatrix);
        const b2Vec2 tip = Physics(RV_Vector2(bone->fLength, 0.0f), bone->fMovedMatrix, fPhysicsMatrix);
        // The radius is measured after the transforms, as the distance from the tip to a point r
        // beyond it, so the scaling of bone, layer and group is included.
        const b2Vec2 edge = Physics(RV_Vector2(bone->fLength + r, 0.0f), bone->fMovedMatrix, fPhysicsMatrix);
        const float rw = (edge - tip).Length();
        bone->fPhysicsAnchor.Set(base.x, base.y);

        QuroBodyDef def;
        // No angle is set: the bone's direction goes into the shapes below. The body's angle
        // therefore reads as the turn since building, which ReadBackBonePhysics adds to the keyed
        // angle.
        def.position = base;
        def.isSleeping = fPhysicsOptions.fSleeping;
        def.userData = this;
        b2Body* body = world->CreateBody(def);
        if (!body)
            continue;
        bone->fPhysicsBody = body;
        const bool root = bone->fParent == -1;
        if (fPhysicsOptions.fPivotOnOrigin && root) {
            QuroRevoluteDef pivot;
            pivot.enableMotor = fPhysicsOptions.fEnableMotor;
            pivot.motorSpeed = fPhysicsOptions.fMotorSpeed.value;
            pivot.maxMotorTorque = fPhysicsOptions.fMotorTorque;
            if (b2RevoluteJoint* joint = world->CreateRevoluteJoint(world->GroundBody(), body, base, pivot))
                fPhysicsJoint = joint;
        }
        const b2Vec2 along = tip - base;
        QuroBox2DWorld::CreateCircle(body, shape, b2Vec2(0.0f, 0.0f), rw);
        QuroBox2DWorld::CreateCircle(body, shape, along, rw);
        // The box takes half sizes and its centre relative to the base. For a tip offset of (30,
        // 40) the half length is 25, the centre (15, 20), and the angle that of the offset.
        QuroBox2DWorld::CreateBox(body, shape, along.Length() / 2.0f, rw, 0.5f * along,
                                  std::atan2(along.y, along.x));
        // The mass comes from the shapes, so this has to follow all three of them.
        if (dynamic)
            world->SetMassFromShapes(body);
        if (root) {
            const RV_Vector2 v = fPhysicsOptions.fInitialVelocity;
            QuroBox2DWorld::SetLinearVelocity(body, b2Vec2(kPhysicsScale * v.x, kPhysicsScale * v.y));
        }
    }

    // Joints need a second loop, since a parent may stand after its child in the bone list and
    // both bodies must exist first.
    if (dynamic) {
        const int t = LayerTime(frame);
        for (int i = 0; i < count; i++) {
            M_Bone* bone = fSkeleton.GetBone(i);
            b2Body* body = BodyOf(bone);
            if (!body)
                continue;
            b2Body* parentBody = bone->fParent >= 0 ? BodyOf(fSkeleton.GetBone(bone->fParent)) : nullptr;
            if (parentBody) {
                const float speed = bone->fPhysicsMotorSpeed.GetValue(t);
                QuroRevoluteDef joint;
                joint.enableMotor =
                    bone->fPhysicsReturnToZero || bone->fPhysicsTorque > 1e-6f || std::fabs(speed) > 1e-6f;
                joint.motorSpeed = bone->fPhysicsReturnToZero ? 0.0f : speed;
                // Returning to zero needs some force even when no torque is set: a torque of 10 is
                // raised to 50, while 80 stays 80. The speed starts at 0 and is set each frame in
                // ReadBackBonePhysics.
                joint.maxMotorTorque =
                    bone->fPhysicsReturnToZero ? std::max(bone->fPhysicsTorque, 50.0f) : bone->fPhysicsTorque;
                // The joint angle runs opposite to the bone angle.
                joint.enableLimit = bone->fConstraints;
                // Negating the limits also swaps them: a bone range of -0.5 to 1.0 becomes a joint
                // range of -1.0 to 0.5.
                joint.lowerAngle = -bone->fMaxConstraint;
                joint.upperAngle = -bone->fMinConstraint;
                const b2Vec2 anchor(bone->fPhysicsAnchor.x, bone->fPhysicsAnchor.y);
                bone->fPhysicsJoint = world->CreateRevoluteJoint(body, parentBody, anchor, joint);
            }
            if (bone->fPhysicsLockTip) {
                QuroRevoluteDef lock;
                lock.enableMotor = true;
                lock.maxMotorTorque = bone->fPhysicsTorque;
                const b2Vec2 tip =
                    Physics(RV_Vector2(bone->fLength, 0.0f), bone->fMovedMatrix, fPhysicsMatrix);
                world->CreateRevoluteJoint(body, world->GroundBody(), tip, lock);
            }
        }
    }

    // Vector layers bound to one bone ride on its body; children bound otherwise get none.
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child->LayerType() != LT_VECTOR || child->LayerParentBone() < 0)
            continue;
        b2Body* boneBody = BodyOf(fSkeleton.GetBone(child->LayerParentBone()));
        if (!boneBody)
            continue;
        // The child builds its own body first, and may end up without one; the joint is made only
        // when both bodies exist.
        child->BuildPhysicsBodies(frame, world, category, group);
        if (b2Body* childBody = child->PhysicsBody()) {
            QuroRevoluteDef rigid;
            rigid.enableLimit = true;
            world->CreateRevoluteJoint(childBody, boneBody, boneBody->GetWorldCenter(), rigid);
        }
    }

    // The next layer built gets a group index of its own, so its shapes can collide with these
    // bones.
    group++;
    // The skeleton was posed at f for building, so the pose of the current frame is put back.
    // CurFrame() includes the timing offset, while UpdateSkeletonFrame takes a document frame.
    if (f != 0)
        UpdateSkeletonFrame(CurFrame() - TotalTimingOffset());
}

// ---------------------------------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------------------------------

void BoneLayer::DriveBonePhysics(int frame, int t)
{
    if (frame < 1)
        return;
    bool rootWithBody = false;
    RV_Vector2 nudge(0.0f, 0.0f);
    // A nudge acts on the exact frame of its key and is not interpolated to the frames between,
    // otherwise the impulse would repeat on each of them.
    if (fPhysicsNudge.HasKey(t)) {
        const RV_Vector2 v = fPhysicsNudge.GetValue(t);
        if (v.SquaredMag() > 1e-6f)
            nudge = RV_Vector2(kPhysicsScale * v.x, kPhysicsScale * v.y);
    }
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        b2Body* body = BodyOf(bone);
        if (!body || bone->fParent != -1)
            continue;
        // Also gates the pivot motor below: without a root body the joint is left alone.
        rootWithBody = true;
        if (nudge.x != 0.0f || nudge.y != 0.0f)
            QuroBox2DWorld::AddImpulse(body, b2Vec2(nudge.x, nudge.y));
    }
    if (rootWithBody && fPhysicsJoint && fPhysicsOptions.fEnableMotor)
        fPhysicsJoint->SetMotorSpeed(fPhysicsOptions.fMotorSpeed.GetValue(t));
}

// Rebuilds the pose in three steps: keyed values of the build frame and new motor speeds, then
// body positions and turns in layer space, then conversion into each parent's frame from the roots
// outwards.
void BoneLayer::ReadBackBonePhysics(int frame)
{
    if (frame < 1 || fPhysicsOptions.fStaticBody || !ValidateBonePhysics(frame))
        return;
    QuroLayer* owner = PhysicsParent(frame);
    const int k = owner && owner->IsGroupType()
                      ? static_cast<GroupLayer*>(owner)->MostRecentPhysicsKeyframe(frame)
                      : frame;
    // BuildPhysicsBodies posed the bones one frame before the switch key, so the body angles count
    // from there. With the key at frame 10, a keyed angle of 0.3 at frame 9 and a body turned by
    // 0.2, the bone stands at 0.5.
    const int built = LayerTime(k - 1);
    const int count = fSkeleton.GetNumBones();
    for (int i = 0; i < count; i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!BodyOf(bone))
            continue;
        bone->fPos = bone->fAnimPos.GetValue(built);
        bone->fAngle = bone->fAnimAngle.GetValue(built);
        b2RevoluteJoint* joint = JointOf(bone);
        if (!joint)
            continue;
        const float speed = bone->fPhysicsMotorSpeed.value;
        if (bone->fPhysicsReturnToZero) {
            // Back towards the rest angle, faster the further away.
            const float m = std::clamp(std::fabs(speed) / RV_Math::kPi, 0.1f, 3.0f);
            // With a speed of 0 the factor is held at 0.1, so a joint angle of 0.5 gives a motor
            // speed of -0.05; a speed of 2 pi gives the factor 2 and a motor speed of -1.
            const float toZero = -m * joint->GetJointAngle();
            joint->SetMotorSpeed(toZero);
            // A sleeping body is not simulated, so the motor would have no effect without waking
            // it.
            if (std::fabs(toZero) > 1e-6f)
                QuroBox2DWorld::WakeUp(BodyOf(bone));
        } else {
            joint->SetMotorSpeed(speed);
        }
    }

    RV_Matrix layerFromGroup = fPhysicsMatrix;
    layerFromGroup.Invert();
    // Bones start as done and only those with a body are reopened below, so bones without one keep
    // their pose and count as finished parents.
    std::vector<char> updated(static_cast<size_t>(count), 1);
    for (int i = 0; i < count; i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        b2Body* body = BodyOf(bone);
        if (!body)
            continue;
        const b2Vec2 position = body->GetPosition();
        RV_Vector2 p(position.x / kPhysicsScale, position.y / kPhysicsScale);
        layerFromGroup.Transform(p);
        // For every bone with a body this is layer space for now; a child's position is converted
        // once its parent's matrix is final.
        bone->fPos = p;
        bone->fAngle += body->GetAngle();
        updated[static_cast<size_t>(i)] = 0;
    }
    for (int i = 0; i < count; i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (BodyOf(bone) && bone->fParent == -1) {
            fSkeleton.UpdateBoneMatrix(i);
            updated[static_cast<size_t>(i)] = 1;
        }
    }
    // Children after their parents: a pass finishes every bone whose parent is done.
    for (bool progress = true; progress;) {
        // The loop ends after a pass that finishes nothing. With a root at index 2, its child at 1
        // and the grandchild at 0, the first pass finishes 1, the second 0, and the third stops.
        progress = false;
        for (int i = 0; i < count; i++) {
            if (updated[static_cast<size_t>(i)])
                continue;
            M_Bone* bone = fSkeleton.GetBone(i);
            const int parentID = bone->fParent;
            M_Bone* parent = parentID >= 0 && parentID < count ? fSkeleton.GetBone(parentID) : nullptr;
            if (parent && !updated[static_cast<size_t>(parentID)])
                continue;
            if (parent) {
                RV_Matrix boneFromLayer = parent->fMovedMatrix;
                boneFromLayer.Invert();
                RV_Vector2 p = bone->fPos;
                boneFromLayer.Transform(p);
                // The stored position leaves out the bone's offset. With an unrotated parent at
                // (3, 0), a body at (5, 1) and an offset of (0.5, 0), fPos becomes (1.5, 1).
                bone->fPos = p - bone->fOffset;
                // The parent's turn already reaches the child through the matrices. If the child's
                // body turned by 0.5 and the parent's by 0.2, the child's own angle grows by 0.3.
                if (b2Body* parentBody = BodyOf(parent))
                    bone->fAngle -= parentBody->GetAngle();
            }
            // Must come before the bone is marked done, because its children invert this matrix.
            fSkeleton.UpdateBoneMatrix(i);
            updated[static_cast<size_t>(i)] = 1;
            progress = true;
        }
    }
}

// Stores the pose that ReadBackBonePhysics left in fPos and fAngle, replacing the channel values
// at t, so it has to run after it. Bones without a body keep their keys untouched.
void BoneLayer::WriteBackBonePhysicsKeys(int frame, int t)
{
    if (frame < 1 || fPhysicsOptions.fStaticBody || fInPerspectiveShadow || !ValidateBonePhysics(frame))
        return;
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!BodyOf(bone))
            continue;
        bone->fAnimPos.SetValue(t, bone->fPos);
        bone->fAnimAngle.SetValue(t, bone->fAngle);
    }
}
