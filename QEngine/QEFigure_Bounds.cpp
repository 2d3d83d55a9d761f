// A figure's bounds, its height above the ground and its two centre-of-mass marker props.
//
// CleanupBounds
//   deformers recomputed, scene channels applied, bounds measured
//   markers found by name (extra copies leave the list), made when missing
//   both at the front of the list, the centre-of-mass marker under the goal marker, meshes given
// SetHeightAboveGround: lowest point found, the body actor's children moved by the difference
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEParm.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool NamedAs(QEActor3D* actor, const char* name)
{
    return actor != nullptr && COMInternalNameMatch(actor, const_cast<char*>(name)) != 0;
}

QEActor3D* FirstNamed(const QEFigure* figure, const char* name)
{
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        if (NamedAs(figure->mActorList.NthItem(i), name))
            return figure->mActorList.NthItem(i);
    }
    return nullptr;
}

// A new control prop with standard channels ("yxz"), named without warning; null when the factory
// could not make one.
QEActor3D* MakeMarker(QEScene* scene, const char* name)
{
    QEControlProp* marker =
        dynamic_cast<QEControlProp*>(QEScene::CreateObject(QEControlProp::kID, scene, nullptr));
    if (marker == nullptr)
        return nullptr;
    marker->IControlProp();
    marker->QESceneObject::SetName(name);
    marker->QESceneObject::SetInternalName(name);
    marker->AddStandardParms("yxz");
    return marker;
}

bool MovesWithGround(const QEActor3D* actor)
{
    const QESceneObject::ID type = actor->GetType();
    return type == QESceneObject::kBodyPartID || type == QESceneObject::kPropID ||
           type == QESceneObject::kHairPropID;
}

// The lowest world y of the figure's body parts, props and hair props; 100000 when none has any.
float LowestPoint(const QEFigure* figure)
{
    float lowest = 100000.0f;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        if (actor == nullptr || !MovesWithGround(actor))
            continue;
        float b[9] = {100000.0f, 100000.0f, 100000.0f, -100000.0f, -100000.0f, -100000.0f, 0.0f, 0.0f, 0.0f};
        actor->GetPositionedBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8]);
        if (b[1] < lowest)
            lowest = b[1];
    }
    return lowest;
}

// Moves an actor with a parent by a world-space offset, through its translation channels in the
// parent's frame; its rotations are keyed where they stand.
void DropActor(QEActor3D* actor, const VERTEX& offset)
{
    if (actor == nullptr || actor->mParent == nullptr || !MovesWithGround(actor))
        return;
    QEActor3D* parent = actor->mParent;
    float rotation[4][4], inverse[4][4];
    MAT_Concat4x4(parent->mScaleMatrix, parent->mWorldMatrix, rotation);
    rotation[3][0] = rotation[3][1] = rotation[3][2] = 0.0f;
    if (MAT_Inverse(4, &rotation[0][0], &inverse[0][0]) != 0)
        return;
    VERTEX d;
    MAT_VertTransform(&offset, &d, 1, inverse);
    const float step[3] = {d.x, d.y, d.z};
    const char* names[3] = {"xtran", "ytran", "ztran"};
    for (int axis = 0; axis < 3; ++axis) {
        QEParm* channel = actor->FindParmByName(names[axis]);
        if (channel == nullptr)
            channel = actor->FindParmByName(gStrArray[44 + axis]);
        if (channel == nullptr)
            channel = actor->FindParmByCode(4 + axis);
        if (channel != nullptr)
            channel->SetValue(channel->GetValue() + step[axis]);
    }
    for (int code = 1; code <= 3; ++code) {
        if (QEParm* rotation = actor->FindParmByCode(code))
            rotation->AddKey(-1);
    }
    parent->ApplyParms();
}

}  // namespace

void QEFigure::CleanupBounds()
{
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->RecalcDeforms();
    }
    if (mScene != nullptr)
        mScene->ApplySceneParmsFromFigure(this);

    GEOM_InitBBox(&mBounds);
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->AddToBBox(&mBounds);
    }
    if (mBounds.minX >= 1e15f)
        mBounds = {-0.4f, -0.4f, -0.4f, 0.4f, 0.4f, 0.4f};
    mBoundsCenter = {(mBounds.minX + mBounds.maxX) * 0.5f, (mBounds.minY + mBounds.maxY) * 0.5f,
                     (mBounds.minZ + mBounds.maxZ) * 0.5f};
    float side = mBounds.maxX - mBounds.minX;
    side = std::max(side, mBounds.maxY - mBounds.minY);
    side = std::max(side, mBounds.maxZ - mBounds.minZ);
    mBoundsSize = side / 1.85f;

    if (QEActor3D* goal = FirstNamed(this, "GoalCenterOfMass"))
        mGoalCenterOfMassActor = goal;
    else if (QEActor3D* old = FirstNamed(this, "ActualCenterOfMass"))
        mGoalCenterOfMassActor = old;
    if (QEActor3D* com = FirstNamed(this, "CenterOfMass"))
        mCenterOfMassActor = com;
    // Later copies of either marker leave the list (the scene still owns them).
    std::vector<QEActor3D*> extra;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if ((NamedAs(actor, "GoalCenterOfMass") && actor != mGoalCenterOfMassActor) ||
            (NamedAs(actor, "CenterOfMass") && actor != mCenterOfMassActor))
            extra.push_back(actor);
    }
    for (QEActor3D* actor : extra)
        mActorList.Remove(actor);

    if (mGoalCenterOfMassActor == nullptr) {
        mGoalCenterOfMassActor = MakeMarker(mScene, "GoalCenterOfMass");
        if (mGoalCenterOfMassActor != nullptr) {
            mGoalCenterOfMassActor->mFigure = this;
            // The goal stays on the ground.
            if (QEParm* y = mGoalCenterOfMassActor->FindParmByCode(5)) {
                y->SetMinValue(0.0f);
                y->SetMaxValue(0.0f);
                y->mFlags |= kParmForceLimits;
            }
        }
    }
    QEActor3D* goal = mGoalCenterOfMassActor;
    if (goal != nullptr) {
        goal->mDynamicsLock = 1;
        goal->IncludeInDepthCalc(false);
        goal->SetOnOff(true, true);
        goal->mFlags |= kActorCustomMaterial;
        goal->ApplyParms();
        goal->mFlags |= kActorHidden;
        goal->mUseZBuffer = 1;
        goal->mFlags &= ~kActorNeverWritten;
    }
    if (mCenterOfMassActor == nullptr)
        mCenterOfMassActor = MakeMarker(mScene, "CenterOfMass");
    QEActor3D* com = mCenterOfMassActor;
    if (com != nullptr) {
        com->mDynamicsLock = 1;
        com->IncludeInDepthCalc(false);
        com->SetOnOff(true, true);
        com->mFlags |= kActorCustomMaterial;
        com->ApplyParms();
        // Read markers move to the front as well as new ones, so a figure saved, read and saved
        // again keeps its actor order (the figure block puts the root before them).
        if (mActorList.FindIndex(com) > 0)
            mActorList.Remove(com);
        PrependActor(com);
        if (goal != nullptr) {
            if (mActorList.FindIndex(goal) > 0)
                mActorList.Remove(goal);
            PrependActor(goal);
        }
        if (goal != nullptr && com->mParent != goal)
            com->SetParentByActor(goal, false, false, false, nullptr, true, false, true, -1);
        com->mDisplayStyle = 2;
        com->mFlags &= ~kActorNeverWritten;
    }
    for (QEActor3D* marker : {goal, com}) {
        if (marker != nullptr && marker->mGeom == nullptr)
            marker->GetGeomFromResource(0);
    }
}

void QEFigure::GetHeightAboveGround(float* height)
{
    ResolveInkyChains(nullptr);
    const float lowest = LowestPoint(this);
    if (height != nullptr)
        *height = lowest;
}

void QEFigure::SetHeightAboveGround(float height)
{
    float lowest = 0.0f;
    GetHeightAboveGround(&lowest);
    QEActor3D* body = nullptr;
    const char* bodyName = gStrArray[0];
    for (int32_t i = 1; i <= mActorList.Count() && body == nullptr && bodyName[0] != '\0'; ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor != nullptr && std::strcmp(actor->GetName(), bodyName) == 0)
            body = actor;
    }
    if (body == nullptr || body->mChildList == nullptr)
        return;
    const VERTEX offset = {0.0f, height - lowest, 0.0f};
    std::vector<QEActor3D*> children;
    for (int32_t i = 1; i <= body->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(body->mChildList->NthItem(i)))
            children.push_back(child);
    }
    for (QEActor3D* child : children)
        DropActor(child, offset);
}
