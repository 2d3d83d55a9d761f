// Actor parenting: moving an actor in the tree (re-keyed to stay in place when asked), figure
// membership with unique internal names, the figure order, locking and the parent questions.
//
// SetParentByActor(parent, keepWorldAtKeys, ..., updateFigure, renameFn, ...)
//   event 1094; an IK goal's new parent is its IK parent; props may drop their deformers
//   keepWorldAtKeys: at frame 0 and every key after it, AdjustToNewParentMatrix and a key
//   child lists: out of the old parent's, into the new one's at childIndex or at the end
//   updateFigure: SetFigOrDocRecursively, then figures attached to a later figure move after it
//   keepWorldAtKeys: event 1072
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEWeldGoals.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Size of the name buffers below; snprintf cuts a longer name to fit instead of overrunning them.
constexpr int kNameSize = QESceneObject::kNameSize;

// Flattens matrix round-off to a clean zero before it reaches a rotation channel: 0.000004 becomes
// 0, 0.00002 is kept. NaN fails the comparison and passes through unchanged.
float QEActor3DParentSnap(float v)
{
    return std::fabs(static_cast<double>(v)) < 1e-5 ? 0.0f : v;
}

bool IsNamed(const QESceneObject* o, const char* name)
{
    return std::strcmp(o->GetInternalName(), name) == 0;
}

// Deletes, from the last position to the first, the channels of the actor that keep(channel).
template <class Keep>
void DeleteParmsWhere(QEActor3D* actor, Keep keep)
{
    // A true result from keep selects the channel for deletion. DeleteParm also frees the object,
    // so a pointer to it held elsewhere is dead afterwards.
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    // Going backwards, a deletion shifts only positions already visited, so no channel is skipped
    // and the count read at the start stays good.
    for (int32_t i = list != nullptr ? list->Count() : 0; i >= 1; --i) {
        QEParm* parm = dynamic_cast<QEParm*>(list->NthItem(i));
        if (parm != nullptr && keep(parm))
            actor->DeleteParm(parm);
    }
}

// Moves T (the orientation-frame case) into the actor's own frame: (inv x Translate(-o)) x T0 x
// orientation, T0 being T without its translation.
void IntoOrientationFrame(const QEActor3D* actor, float t[4][4])
{
    float t0[4][4], a[4][4], b[4][4];
    // t is both input and output, so its rotation part is copied out before the last product
    // overwrites it. Translations sit in row 3, as vectors are rows here.
    MAT_Copy(t, t0);
    t0[3][0] = t0[3][1] = t0[3][2] = 0.0f;
    MAT_ConcatTranPost(actor->mInvOrientationMatrix, -actor->mOrigin.x, -actor->mOrigin.y, -actor->mOrigin.z,
                       a);
    MAT_Concat4x4(a, t0, b);
    MAT_Concat4x4(b, actor->mOrientationMatrix, t);
}

bool IsSameGroupNameTaken(const QEActor3D* actor, const char* name)
{
    // The group is the figure's actor list, or the scene's own list for an actor without a figure.
    // The actor itself is passed over, so its present name doesn't count as taken; with neither
    // figure nor scene the answer is false. Case matters in the comparison.
    auto taken = [actor, name](const BDynamicArray<QEActor3D*>& list) {
        for (int32_t i = 1; i <= list.Count(); ++i) {
            const QEActor3D* other = list.NthItem(i);
            if (other != nullptr && other != actor && std::strcmp(other->GetInternalName(), name) == 0)
                return true;
        }
        return false;
    };
    if (actor->mFigure != nullptr)
        return taken(actor->mFigure->mActorList);
    return actor->mScene != nullptr && taken(actor->mScene->mActorList);
}

// Figures whose root hangs from a later figure move to that figure's place, until none does.
void ReorderFigures(QEScene* scene)
{
    BDynamicArray<QEFigure*>& figures = scene->mFigureList;
    // Each move shifts positions, so the scan starts again from the first figure after one. With
    // [A, B, C] and A's root under an actor of C, A goes to position 3 and the list becomes [B, C,
    // A]. This settles only while figures do not hang from one another in a circle.
    for (bool moved = true; moved;) {
        moved = false;
        for (int32_t i = 1; !moved && i <= figures.Count(); ++i) {
            QEFigure* f = figures.NthItem(i);
            QEActor3D* root = f != nullptr ? f->mRootActor : nullptr;
            // g is the figure that f's root hangs from; it is null for a free root or one under an
            // actor without a figure, and neither restricts the order.
            QEFigure* g = root != nullptr && root->mParent != nullptr ? root->mParent->mFigure : nullptr;
            if (g == nullptr || g == f)
                continue;
            const int32_t at = figures.FindIndex(g);
            if (at > i) {
                figures.MoveToIndex(f, at);  // f takes g's place, so g now comes before it
                moved = true;
            }
        }
    }
}

}  // namespace

// ==== re-parenting ===============================================================================

void SetFigOrDocRecursively(QEActor3D* actor, void (*renameFn)(QEActor3D*, char*))
{
    // An IK goal is left alone together with everything below it.
    if (actor == nullptr || (actor->mInkyFlags & kInkyGoal) != 0)
        return;
    QEScene* scene = actor->mScene;
    bool leftFigure = false;
    if (actor->mFigure != nullptr) {
        // A figure's root keeps its figure, and the walk stops there: a figure attached to another
        // one stays a figure of its own, with its names untouched.
        if (actor->mFigure->mRootActor == actor)
            return;
        actor->mFigure->RemoveActor(actor);
        leftFigure = true;
    } else if (actor->mParent != nullptr && actor->mParent->mFigure != nullptr && scene != nullptr) {
        // The actor is about to enter the parent's figure list, so it leaves the scene's list of
        // figureless actors.
        scene->mActorList.Remove(actor);
    }
    if (actor->mParent == nullptr) {
        actor->mFigure = nullptr;
        if (scene != nullptr)
            scene->AddActorToEnd(actor, 1, 0);
    } else {
        // The walk goes from parent to child, so the parent's mFigure is already the new one when
        // a child reads it.
        actor->mFigure = actor->mParent->mFigure;
        if (actor->mFigure != nullptr)
            actor->mFigure->AppendActor(actor);
        else if (leftFigure && scene != nullptr)
            scene->AddActorToEnd(actor, 1, 0);
    }

    char wanted[kNameSize];
    // The name is cut at its first colon and gets the number of the new figure: "hip:2" entering
    // figure 5 becomes "hip:5".
    std::snprintf(wanted, kNameSize, "%s", actor->GetInternalName());
    char* colon = std::strchr(wanted, ':');
    if (colon != nullptr)
        *colon = '\0';
    if (actor->mFigure != nullptr) {
        const std::string suffixed = std::string(wanted) + ":" + std::to_string(actor->mFigure->mFigureNum);
        std::snprintf(wanted, kNameSize, "%s", suffixed.c_str());
    } else if (colon != nullptr) {
        // Out of a figure the suffix goes, "hip:2" becoming "hip". A clash is then settled by the
        // scene or by numbering, not by the callback, and the cleared renameFn is also what the
        // children receive.
        renameFn = nullptr;
    }
    // Each pass proposes another name and tests it again, until nobody else in the group has it.
    // before holds the name just tried, to tell whether a pass changed anything.
    while (IsSameGroupNameTaken(actor, wanted)) {
        char before[kNameSize];
        std::memcpy(before, wanted, sizeof before);
        // The callback edits the buffer in place and must stay within kNameSize characters, the
        // end mark included.
        if (renameFn != nullptr)
            renameFn(actor, wanted);
        if (renameFn != nullptr && std::strcmp(before, wanted) != 0)
            continue;
        if (renameFn != nullptr) {
            // A callback that leaves the name alone would loop for ever: number it instead.
            FixSameName(wanted, before, kNameSize);
            continue;
        }
        // The scene judges the name the actor carries, so it is set first and read back
        // afterwards. The qualified call goes straight to the base class setter.
        actor->QESceneObject::SetInternalName(wanted);
        if (scene == nullptr) {
            FixSameName(wanted, before, kNameSize);
            continue;
        }
        scene->ForceUniqueActorName(actor, 0);
        std::snprintf(wanted, kNameSize, "%s", actor->GetInternalName());
        if (std::strcmp(before, wanted) == 0)
            break;  // the scene found it unique
    }
    actor->QESceneObject::SetInternalName(wanted);
    // Final state of the lists: an actor in a figure is not in the scene's own list, and one
    // without a figure is in it.
    if (scene != nullptr) {
        if (actor->mFigure != nullptr)
            scene->mActorList.Remove(actor);
        else if (!scene->mActorList.Includes(actor))
            scene->AddActorToEnd(actor, 1, 0);
    }

    // A child that is not an actor casts to null, which the first test of the call turns away.
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i)
        SetFigOrDocRecursively(dynamic_cast<QEActor3D*>(children->NthItem(i)), renameFn);
}

void QEActor3D::SetParentByActor(QEActor3D* parent, bool keepWorldAtKeys, bool inheritBending,
                                 bool updateFigure, void (*renameFn)(QEActor3D*, char*), bool dropDeformers,
                                 bool relinkJoints, bool notify, long childIndex)
{
    QEActor3D* oldParent = mParent;
    // UNIVERSE may only be given a null parent, and no actor can be its own parent. Both cases
    // leave before the redraw flag is touched, so there is nothing to restore.
    if ((parent != nullptr && IsNamed(this, "UNIVERSE")) || parent == this)
        return;
    const unsigned char savedRedraw = reDrawOff;
    reDrawOff = 1;
    if (notify && mScene != nullptr)
        mScene->NotifyHandler(kEventChannelsChanged, nullptr);
    // Handing a goal to its mNonInkyParent leaves mInkyParent as it was, so the IK parent is still
    // remembered.
    if ((mInkyFlags & kInkyGoal) != 0 && parent != mNonInkyParent)
        mInkyParent = parent;
    if (dropDeformers && IsKindOf(kPropKind))
        DeleteParmsWhere(
            this, [](QEParm* p) { return QESceneObject::IsIdOfKind(p->GetType(), kDeformerChannelKind); });

    if (keepWorldAtKeys) {
        float identity[4][4];
        MAT_Identity(identity);
        const int back = gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
        if (gMovie != nullptr)
            gMovie->SetCurrentFrame(0.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        // The actor still hangs from its old parent during the whole loop, so mWorldMatrix gives
        // the pose to keep at each key. Frame 0 is handled even without a key there, and the loop
        // ends when NextKey brings the movie back to frame 0.
        do {
            if (mScene != nullptr)
                mScene->ApplySceneParms();
            // Without a new parent, identity stands in for both matrices and the channels take on
            // the world pose.
            AdjustToNewParentMatrix(parent != nullptr ? parent->mWorldMatrix : identity,
                                    parent != nullptr ? parent->mScaleMatrix : identity, true);
            // Without a movie there are no keys to step through: the present pose is adjusted once
            // and no key is added.
            if (gMovie == nullptr)
                break;
            gMovie->AddKey(this, 0);
            gMovie->SetInterpOn(0);
            gMovie->NextKey(0);
            gMovie->SetInterpOn(1);
        } while (gMovie->GetCurrentFrame() != 0.0f);
        Interpolate();
        if (gMovie != nullptr)
            gMovie->SetCurrentFrame(static_cast<float>(back), kFrameUnchanged, kFrameNoInterpolation,
                                    kFrameKeepMaterials);
    }

    // Runs while mParent still names the old parent, whose child list has to lose this actor.
    DetachFromParent();
    mParent = parent;
    if (parent != nullptr && parent->mChildList != nullptr) {
        // childIndex counts from 0 and the list from 1. With three children, 0 inserts at position
        // 1 and 2 at position 3, while -1 or 3 appends.
        if (childIndex >= 0 && childIndex < parent->mChildList->Count())
            parent->mChildList->InsertAt(this, static_cast<int32_t>(childIndex) + 1);
        else
            parent->mChildList->Append(this);
    }
    if (keepWorldAtKeys) {
        if (parent != nullptr)
            parent->ApplyParms();
        else
            ApplyParms();
    }

    if (updateFigure) {
        // Only a figure's root moved under another figure can upset the figure order.
        // SetFigOrDocRecursively returns at once for such a root, so its figure stays and just the
        // order needs work.
        const bool reorder = mFigure != nullptr && mFigure->mRootActor == this && parent != nullptr &&
                             parent->mFigure != nullptr && parent->mFigure != mFigure;
        SetFigOrDocRecursively(this, renameFn);
        if (reorder && mScene != nullptr)
            ReorderFigures(mScene);
        if (parent != oldParent && mScene != nullptr)
            mScene->mFlags |= kSceneNamesChanged;
    }
    reDrawOff = savedRedraw;

    // Joint channels tie two actors together. Those that link this actor and the old parent go, on
    // both sides, before the weld goals and gimbals are set up for the new pair.
    if (relinkJoints && parent != nullptr) {
        if (oldParent != nullptr) {
            DeleteParmsWhere(oldParent, [this](QEParm* p) { return p->NeedsActor(this); });
            DeleteParmsWhere(this, [oldParent](QEParm* p) { return p->NeedsActor(oldParent); });
        }
        SetActorWeldGoals(this, parent);
        float identity[4][4];
        MAT_Identity(identity);
        for (QEActor3D* a : {this, parent}) {
            a->GuessProperGimbal();
            a->PrepareForUndo();
            a->TransformBone(identity, true, true);
        }
    }
    if (inheritBending && parent != nullptr && IsKindOf(kPropKind))
        InheritBending(parent);
    if (keepWorldAtKeys && mScene != nullptr)
        mScene->NotifyHandler(kEventSceneChanged, nullptr);
}

void QEActor3D::SetParentByName(const char* name)
{
    QEActor3D* parent = mScene != nullptr && name != nullptr ? mScene->GetActorByInternalName(name) : nullptr;
    // An unknown name, a null name or an actor without a scene leaves the parent as it is, so this
    // call cannot be used to detach an actor.
    if (parent == nullptr) {
        std::printf("Parent Actor < %s > not found\n", name != nullptr ? name : "");
        return;
    }
    // A bare attachment: channels, figure and names are not adjusted, so the actor may move in the
    // world, and it goes to the end of the child list.
    SetParentByActor(parent, false, false, false, nullptr, false, false, true, -1);
}

void QEActor3D::AdjustToNewParentMatrix(const float parentWorld[4][4], const float parentScale[4][4],
                                        bool keepScale)
{
    // Rewrites the scale, rotation and translation channels so that the actor keeps its world pose
    // under the given parent. It must run while mWorldMatrix, mLocalMatrix and mParent still
    // describe the old situation.
    long order[3] = {0, 1, 2};
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    const bool oriented = (mFlags & kActorOwnOrientation) != 0;

    float invParent[4][4], r[4][4], t[4][4];
    // r is the pose relative to the new parent, world times inverse parent: with both unrotated, x
    // at 10 under a parent at 4 gives 6 in r[3][0]. t has the actor's own scale in front.
    MAT_Inverse(4, parentWorld, invParent);
    MAT_Concat4x4(mWorldMatrix, invParent, r);
    MAT_Concat4x4(mScaleMatrix, r, t);
    if (keepScale) {
        if (oriented)
            IntoOrientationFrame(this, t);
        float s[3];
        MAT_ExtractScales(t, &s[0], &s[1], &s[2]);
        // Codes 7, 8 and 9 take the three extracted scales in that order, and code 10 goes to 1. A
        // missing channel is skipped.
        for (int k = 0; k < 3; ++k) {
            if (QEParm* p = FindParmByCode(7 + k))
                p->SetValue(s[k]);
        }
        if (QEParm* p = FindParmByCode(10))
            p->SetValue(1.0f);
    }
    float turn[4][4];
    // The rotation is worked out on a copy, because r[3] is still needed unturned for the
    // translations below.
    MAT_Copy(r, turn);
    if (oriented)
        IntoOrientationFrame(this, turn);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(turn, angles, axes, mRotation.x, mRotation.y, mRotation.z);
    for (int i = 0; i < 3; ++i) {
        // angles[i] belongs to the i-th axis of the gimbal order, while rot is indexed by axis:
        // with order 2, 0, 1 the first angle goes to rot[2].
        if (axes[i] >= 0 && axes[i] < 3 && rot[axes[i]] != nullptr)
            rot[axes[i]]->SetValue(QEActor3DParentSnap(angles[i]));
    }
    for (int k = 0; k < 3; ++k) {
        if (QEParm* p = FindParmByCode(4 + k))
            p->SetValue(r[3][k]);
    }

    // The origin's pivot moves with the new channels: translations make up the difference.
    VERTEX p1, p2;
    // p1 is the origin's world position under the old channels. It has to be taken before
    // ApplyParms, which rebuilds mLocalMatrix from the values just set.
    MAT_VertTransform(&mOrigin, &p1, 1, mLocalMatrix);
    if (mParent != nullptr) {
        MAT_VertTransform(&p1, &p1, 1, mParent->mScaleMatrix);
        MAT_VertTransform(&p1, &p1, 1, mParent->mWorldMatrix);
    }
    ApplyParms();
    MAT_VertTransform(&mOrigin, &p2, 1, mLocalMatrix);
    float invScale[4][4];
    MAT_Inverse(4, parentScale, invScale);
    // The way into the new parent's space undoes its world matrix first and its scale second, the
    // reverse of the way out above.
    MAT_VertTransform(&p1, &p1, 1, invParent);
    MAT_VertTransform(&p1, &p1, 1, invScale);
    const float diff[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    for (int k = 0; k < 3; ++k) {
        // If the origin lands at x 6.5 and belongs at 6, the channel with code 4 is lowered by
        // 0.5.
        if (QEParm* p = FindParmByCode(4 + k))
            p->SetValue(p->GetValue() - diff[k]);
    }
}

// ==== questions ==================================================================================

bool QEActor3D::ChangeableParent() const
{
    if (IsNamed(this, "GROUND"))
        return false;
    // Anything but a body part may change parent. A body part may when it is its figure's root or
    // the scene is in setup mode; otherwise it must be an IK goal whose chain is on or absent.
    if (mTypeId != kBodyPartID)
        return true;
    if ((mFigure != nullptr && mFigure->mRootActor == this) ||
        (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0))
        return true;
    if ((mInkyFlags & kInkyGoal) == 0)
        return false;
    return mGoalInkyChain == nullptr || mGoalInkyChain->GetOnOff() != 0;
}

QEActor3D* QEActor3D::OfChild(const char* name) const
{
    // Looks upward from the parent, so the actor itself is not tested and the nearest matching
    // ancestor wins. A null name gives null.
    for (QEActor3D* a = mParent; a != nullptr && name != nullptr; a = a->mParent) {
        if (actorInternalNameMatch(a, const_cast<char*>(name)))
            return a;
    }
    return nullptr;
}

void QEActor3D::SetLocked(bool locked)
{
    // A locked figure keeps its actors locked: unlocking one is ignored, while locking is accepted
    // at any time.
    if (!locked && mFigure != nullptr && mFigure->Locked())
        return;
    if (locked)
        mActorState |= kActorLocked;
    else
        mActorState &= ~kActorLocked;
    auto lockInterp = [locked](QEInterp* interp) {
        if (interp == nullptr)
            return;
        if (locked)
            interp->mFlags |= kInterpLocked;
        else
            interp->mFlags &= ~kInterpLocked;
    };
    lockInterp(mMergedInterp);
    // The lock has to reach the merged keys, each channel's own keys and those of its layers,
    // since each interpolator carries its own flag.
    QEForEachChannel(this, [&](QEParm* parm) {
        lockInterp(parm->GetInterp());
        for (int32_t i = 1; parm->mLayerInterps != nullptr && i <= parm->mLayerInterps->Count(); ++i)
            lockInterp(parm->mLayerInterps->NthItem(i));
    });
    if (mScene != nullptr)
        mScene->mFlags |= kSceneChanged;
}
