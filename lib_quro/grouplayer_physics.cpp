// A physics group's world: the physics switch and its keys, building the children's bodies into a
// new world, stepping it frame by frame, and the listener through which force fields push bodies.
//
// Collision categories of one build: direct non-group children share the category the "other"
// counter holds (1); every nested group without a world of its own takes the next index of the
// "group" counter for its direct children; bone layers number their bone groups.
#include "lib_quro/grouplayer.h"

#include "lib_quro/groupcontactlistener.h"
#include "lib_quro/quro_box2d.h"
#include "lib_quro/qurodoc.h"

#include <algorithm>

namespace {

// Simulates a group's children in a Box2D world the group owns. StepPhysics drives it: it builds
// the world at the governing physics key, advances it frame by frame and moves the visible
// children along, or tears it down when physics is off or baked. Building descends through
// BuildPhysicsBodies into nested groups without a world of their own. While the world steps, the
// contact listener turns sensor contacts into forces, so world and listener are created and
// destroyed together.
constexpr int kIterations = 10;
constexpr double kLongestSubStep = 1.0 / 240.0;  // seconds

bool HasOwnWorld(QuroLayer* layer, int frame)
{
    return layer->LayerType() == QuroLayer::LT_GROUP &&
           static_cast<GroupLayer*>(layer)->IsPhysicsEnabled(frame);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Switches
// ---------------------------------------------------------------------------------------------------

void GroupLayer::EnablePhysics(int frame, bool on)
{
    const int t = LayerTime(frame);
    fEnablePhysics.SetValue(t, on);
    // A key that repeats the value of the key before it is dropped: with "on" keyed at 10,
    // switching on at 20 leaves only the key at 10. The first key has no predecessor and stays.
    if (fEnablePhysics.HasKey(t)) {
        const int id = fEnablePhysics.GetClosestKeyID(t);
        if (id > 0 && fEnablePhysics.GetValue(fEnablePhysics.GetKeyWhen(id - 1)) == on)
            fEnablePhysics.DeleteKey(t);
    }
    // Tested at the current frame, not the edited one, so an edit elsewhere keeps the running
    // world unless it turns physics off here.
    if (!fEnablePhysics.GetValue(fCurFrame))
        DestroyPhysicsWorld();
}

int GroupLayer::MostRecentPhysicsKeyframe(int frame)
{
    if (fEnablePhysics.CountKeys() == 0)
        return frame;
    // Keys are held in layer time, so the frame is converted for the lookup and the key's time is
    // converted back to a document frame.
    const int id = fEnablePhysics.GetClosestKeyID(LayerTime(frame));
    return fEnablePhysics.GetKeyWhen(id) - TotalTimingOffset();
}

void GroupLayer::UseBakedPhysics(bool on)
{
    fUseBakedPhysics = on;
    // With the baked flag set, InitializePhysics only tears the world down and returns.
    if (on)
        InitializePhysics(0);
}

// ---------------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------------

void GroupLayer::DestroyPhysicsWorld()
{
    if (!fWorld && !fContactListener)
        return;
    // The world goes first because it was given a plain pointer to the listener.
    fWorld.reset();
    fContactListener.reset();
    ClearPhysicsBodies();
}

void GroupLayer::InitializePhysics(int frame)
{
    DestroyPhysicsWorld();
    // DestroyPhysicsWorld returns early when there is no world, so the bodies are cleared here for
    // that case too.
    ClearPhysicsBodies();
    if (!fEnablePhysics.GetValue(fCurFrame) || fUseBakedPhysics)
        return;
    fWorld = std::make_unique<QuroBox2DWorld>(b2Vec2(kPhysicsScale * fGravity.x, kPhysicsScale * fGravity.y),
                                              true);
    fContactListener = std::make_unique<GroupContactListener>(this);
    fWorld->SetContactListener(fContactListener.get());
    int groupCategory = 1, otherCategory = 1, boneGroup = 1;
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        child->SetCurFrame(frame);
        if (child->LayerType() == LT_GROUP) {
            if (!HasOwnWorld(child, frame))
                child->BuildPhysicsBodies(frame, fWorld.get(), groupCategory, boneGroup);
        } else {
            child->BuildPhysicsBodies(frame, fWorld.get(), otherCategory, boneGroup);
        }
    }
}

void GroupLayer::BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group)
{
    if (!IsFullyVisible())
        return;
    if (!fEnablePhysics.GetValue(fCurFrame))
        category++;
    // Taken before the loop because nested groups advance category: if this group has 2 and a
    // nested one takes 3, direct children after it still get 2.
    const int shared = category;
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child->LayerType() == LT_GROUP) {
            if (!HasOwnWorld(child, frame))
                child->BuildPhysicsBodies(frame, world, category, group);
        } else {
            int own = shared;
            child->BuildPhysicsBodies(frame, world, own, group);
        }
    }
}

void GroupLayer::ClearPhysicsBodies()
{
    QuroLayer::ClearPhysicsBodies();
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        // A nested group with physics on at its own frame is skipped, as its children's bodies
        // belong to its own world.
        if (child->LayerType() == LT_GROUP &&
            static_cast<GroupLayer*>(child)->fEnablePhysics.GetValue(child->CurFrame()))
            continue;
        child->ClearPhysicsBodies();
    }
}

// ---------------------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------------------

void GroupLayer::SetVisibleChildrenFrame(int frame)
{
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child->IsFullyVisible(fDoc, false, false, -1))
            child->SetCurFrame(frame);
    }
}

void GroupLayer::StepPhysics(int frame, int previous)
{
    // Only plain groups run worlds (the other group kinds are never a layer's physics parent).
    if (LayerType() != LT_GROUP || !IsPhysicsEnabled(frame) || fUseBakedPhysics) {
        DestroyPhysicsWorld();
        SetVisibleChildrenFrame(frame);
        return;
    }
    if (frame <= 0 || previous == frame) {
        SetVisibleChildrenFrame(frame);
        return;
    }
    // A first key after the frame (physics held on before it) starts the simulation here.
    const int k = std::min(MostRecentPhysicsKeyframe(frame), frame);
    int first = previous + 1;
    // Rebuilds when starting from frame 0, after crossing a key, on going backwards or without a
    // world. With a key at 5, going from 10 to 13 steps 11, 12 and 13, while going from 13 back to
    // 8 rebuilds at 5 and replays 5 to 8.
    if (previous == 0 || previous < k || previous > frame || !fWorld) {
        InitializePhysics(k);
        first = k;
    }
    double dt = 1.0 / (fDoc && fDoc->Fps() > 0.0f ? static_cast<double>(fDoc->Fps()) : 24.0);
    int subSteps = 1;
    // Halves the step until it fits: 24 fps gives 16 sub-steps of 1/384 s, 30 fps gives 8 of 1/240
    // s.
    while (dt > kLongestSubStep) {
        subSteps *= 2;
        dt /= 2.0;
    }
    for (int f = first; f <= frame; f++) {
        if (fWorld) {
            for (int i = 0; i < subSteps; i++)
                fWorld->Step(static_cast<float>(dt), kIterations);
        }
        SetVisibleChildrenFrame(f);
    }
}

// ---------------------------------------------------------------------------------------------------
// Force fields
// ---------------------------------------------------------------------------------------------------

void GroupContactListener::Persist(const QuroContactPoint& point)
{
    b2Fixture* a = point.fixture1;
    b2Fixture* b = point.fixture2;
    if (!a || !b || a->IsSensor() == b->IsSensor())
        return;
    b2Fixture* sensor = a->IsSensor() ? a : b;
    b2Fixture* other = a->IsSensor() ? b : a;
    auto* field = static_cast<QuroLayer*>(QuroBox2DWorld::UserData(sensor->GetBody()));
    // The layer pointer stored in the body is checked with the group before anything is read
    // through it.
    if (!field || !fGroup || !fGroup->IsLayerValid(field))
        return;
    const RV_Vector2 force = field->PhysicsOptions()->fForceVector.value;
    b2Body* pushed = other->GetBody();
    // A sleeping body is not simulated, so it is woken before the push; a force at the contact
    // point can also spin it.
    QuroBox2DWorld::WakeUp(pushed);
    QuroBox2DWorld::ApplyForce(pushed, b2Vec2(kPhysicsScale * force.x, kPhysicsScale * force.y),
                               point.position);
}
