// The physics body's part of every layer: what the frame update does to it (nudge, motor speed,
// respawn), how it places the layer (the body's motion in the layer transform, recorded into the
// channels), and the matrices a body is built with.
//
// Physics units are document units x 5; the body was built at frame k - 1 for the group's most
// recent switch key k, so the layer's own animation holds at that frame while the body drives it.
#include "lib_quro/qurolayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/quro_box2d.h"

#include <cmath>
#include <cstdint>

void QuroLayer::DrivePhysicsBody(int frame)
{
    if (!fPhysicsBody || frame <= 0)
        return;
    if (fPhysicsNudge.HasKey(fCurFrame)) {
        const RV_Vector2 nudge = fPhysicsNudge.value;
        if (nudge.SquaredMag() > 1e-6f)
            QuroBox2DWorld::AddImpulse(fPhysicsBody,
                                       b2Vec2(kPhysicsScale * nudge.x, kPhysicsScale * nudge.y));
    }
    if (fPhysicsJoint && fPhysicsJoint->IsMotorEnabled())
        fPhysicsJoint->SetMotorSpeed(fPhysicsOptions.fMotorSpeed.value);
}

// Respawning r frames after the last respawn; a jump over several intervals places the body once
// (every placement is the same) and counts them all.
void QuroLayer::RespawnPhysicsBody(int frame)
{
    const int r = fPhysicsOptions.fRespawnInterval;
    if (!fPhysicsBody || r <= 0)
        return;
    const int64_t since = static_cast<int64_t>(frame) - fLastRespawnFrame;
    if (since < r)
        return;
    const RV_Vector2 v = fPhysicsOptions.fInitialVelocity;
    QuroBox2DWorld::Respawn(fPhysicsBody, b2Vec2(fSpawnPosition.x, fSpawnPosition.y), 0.0f,
                            b2Vec2(kPhysicsScale * v.x, kPhysicsScale * v.y), fPhysicsOptions.fSleeping);
    const int64_t last = fLastRespawnFrame + (since / r) * r;
    fLastRespawnFrame = static_cast<int32_t>(last);
}

void QuroLayer::ApplyPhysicsMotion(int frame, RV_Matrix* out, RV_Vector3* t, float* rz)
{
    if (!fPhysicsBody || frame <= 0)
        return;
    QuroLayer* owner = PhysicsParent(frame);
    const int k = owner && owner->IsGroupType()
                      ? static_cast<GroupLayer*>(owner)->MostRecentPhysicsKeyframe(frame)
                      : frame;
    if (!QuroBox2DWorld::IsStatic(fPhysicsBody)) {
        // Body and spawn place in the parent's space: R maps the group's space into it.
        RV_Matrix parentFromGroup = fPhysicsRestMatrix;
        parentFromGroup.Invert();
        const b2Vec2 position = fPhysicsBody->GetPosition();
        RV_Vector2 b(position.x / kPhysicsScale, position.y / kPhysicsScale);
        RV_Vector2 w(fSpawnPosition.x / kPhysicsScale, fSpawnPosition.y / kPhysicsScale);
        parentFromGroup.Transform(b);
        parentFromGroup.Transform(w);
        out->Translate(b.x - w.x, b.y - w.y, 0.0f);
        out->Translate(w.x, w.y, 0.0f);
        out->Rotate(2, fPhysicsBody->GetAngle());
        out->Translate(-w.x, -w.y, 0.0f);
    }
    const int held = LayerTime(k > INT32_MIN ? k - 1 : k);
    *t = fTranslation.GetValue(held);
    *rz = fRotationZ.GetValue(held);
}

void QuroLayer::RecordPhysicsMotion(int frame, int s, const RV_Matrix& out, float tz)
{
    if (!fPhysicsBody || QuroBox2DWorld::IsStatic(fPhysicsBody) || frame < 1 || fInPerspectiveShadow)
        return;
    RV_Vector3 p(fOrigin.x, fOrigin.y, 0.0f);
    RV_Vector3 q(fOrigin.x, fOrigin.y + 0.1f, 0.0f);
    out.Transform(p);
    out.Transform(q);
    fTranslation.SetValue(s, RV_Vector3(p.x - fOrigin.x, p.y - fOrigin.y, tz));
    fRotationZ.SetValue(s, std::atan2(-(q.x - p.x), q.y - p.y));
}

// start = the layer at f, then each ancestor at f on its left, up to (not including) the first
// group with physics on at `frame`: the one whose world the body lives in.
void QuroLayer::PhysicsWorldTransforms(int f, int frame, RV_Matrix* worldFromLayer,
                                       RV_Matrix* worldFromParent)
{
    GetLayerTransform(f, worldFromLayer, fDoc);
    worldFromParent->Identity();
    for (QuroLayer* a = fParent; a; a = a->Parent()) {
        if (a->LayerType() == LT_GROUP && static_cast<GroupLayer*>(a)->IsPhysicsEnabled(frame))
            break;
        RV_Matrix ancestor;
        a->GetLayerTransform(f, &ancestor, fDoc);
        RV_Matrix combined = ancestor;
        combined *= *worldFromLayer;
        *worldFromLayer = combined;
        combined = ancestor;
        combined *= *worldFromParent;
        *worldFromParent = combined;
    }
}

// The collision category of a dynamic body: 1 << (index mod 32) kept to 16 bits (16 to 31 give
// none), colliding with its own category and with static bodies (bit 0).
uint16_t QuroLayer::CategoryBits(int index)
{
    const int shift = ((index % 32) + 32) % 32;
    return static_cast<uint16_t>((uint32_t(1) << shift) & 0xFFFFu);
}
