/*
 * Stops a dragged actor at the point of contact by searching its dial values for the last free
 * position. A dial hook starts tracking, which collects the actor with its dependants and
 * remembers their channel values as good; later passes test only pairs that hold a tracked actor.
 * While nothing collides the good values must be refreshed, because CollisionResponse bisects
 * between them and the current values. The tracked list and the records run in parallel, item n of
 * the list belonging to record n - 1, and both are dropped when tracking ends.
 */
#include "QEngine/QETrackingCD.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>

namespace {

// The order is the slot order: indexes below 3 are treated as translations here and in the search
// tolerance. The dial hooks repeat the same ids as literals, so a change must be made in both
// places.
constexpr QESceneObject::ID kSlotTypes[QETrackingCD::kSlots] = {0x8002a, 0x8002b, 0x8002c,
                                                                0x80024, 0x80025, 0x80026};
constexpr int kSearchSteps = 50;
constexpr float kTranslationTolerance = 0.0001f;  // world units
constexpr float kRotationTolerance = 0.01f;       // degrees

// The record slot a channel fills under the tracking type, or -1.
int SlotOf(const QEParm* channel, QETrackingCD::TrackingType type)
{
    const QESceneObject::ID id = channel->GetType();
    for (int s = 0; s < QETrackingCD::kSlots; ++s) {
        if (id != kSlotTypes[s])
            continue;
        // An id of the wrong kind falls through to -1: 0x80024 is slot 3, so it is refused under
        // kTranslations and accepted under kRotations or kBoth.
        const bool translation = s < 3;
        if (type == QETrackingCD::kBoth || (type == QETrackingCD::kTranslations && translation) ||
            (type == QETrackingCD::kRotations && !translation))
            return s;
    }
    return -1;
}

// Cameras are excluded by their exact id: a light's id has every bit of the camera's.
bool IsTrackableActor(const QESceneObject* object)
{
    const QESceneObject::ID id = object->GetType();
    return (id & QESceneObject::kActorKind) == QESceneObject::kActorKind && id != QESceneObject::kCameraID;
}

}  // namespace

QETrackingCD::QETrackingCD(QEScene* scene) : QECollide(scene) {}

QETrackingCD::~QETrackingCD()
{
    DropTracking();
}

void QETrackingCD::DropTracking()
{
    // The pointers are cleared as well as freed because null is how the other methods recognise
    // that nothing is tracked; a second drop is then harmless.
    delete trackedActors;
    trackedActors = nullptr;
    delete trackRecords;
    trackRecords = nullptr;
}

// ==== tracked actors ============================================================================

void QETrackingCD::CreateDependantActorList(BDependentProvider* root, BDynamicArray<QEActor3D*>* list,
                                            BDynamicArray<BDependentProvider*>* visited)
{
    if (!list || !root || !visited || visited->Includes(root))
        return;
    // Recorded before the type test and before any recursion. Dependants and chain links can lead
    // back to an object already seen, and this mark is what ends such a cycle.
    visited->Append(root);
    auto* object = dynamic_cast<QESceneObject*>(root);
    auto* actor = dynamic_cast<QEActor3D*>(root);
    if (!object || !actor || !IsTrackableActor(object))
        return;
    if (!list->Includes(actor))
        list->Append(actor);
    if (BDynamicArray<QESceneObject*>* children = actor->mChildList) {
        for (int32_t i = 1; i <= children->Count(); ++i)
            CreateDependantActorList(children->NthItem(i), list, visited);
    }
    if (BDynamicArray<BDependentProvider*>* dependants = actor->Dependents()) {
        for (int32_t i = 1; i <= dependants->Count(); ++i)
            CreateDependantActorList(dependants->NthItem(i), list, visited);
    }
    // Reaching any one link brings in all links of an active chain, including those above root.
    // Link numbers start at 0, unlike the 1-based arrays above.
    QEInkyChain* chain = actor->mInkyChain;
    if (chain && (chain->flags & kInkyOn) != 0) {
        for (int link = 0; link < chain->GetNumberLinks(); ++link)
            CreateDependantActorList(static_cast<QEActor3D*>(chain->GetLinkData(link)), list, visited);
    }
}

void QETrackingCD::BegingTracking(QEActor3D* dragged, TrackingType type)
{
    if (!dragged)
        return;
    // With the counter at 0 the initial pass below cannot set startedColliding, which Collide sets
    // only at a count of 1.
    dragSteps = 0;
    trackingEnded = false;
    trackingType = type;
    startedColliding = false;
    if (mReport)
        ResetReport();
    // The list must be rebuilt before the initial pass, because Collide returns at once without
    // one. Deleting the old list lets a new drag begin even if EndTracking was not called.
    delete trackedActors;
    trackedActors = new BDynamicArray<QEActor3D*>(8);
    {
        BDynamicArray<BDependentProvider*> visited(8);
        CreateDependantActorList(dragged, trackedActors, &visited);
    }
    delete trackRecords;
    trackRecords = new std::vector<TrackRecord>(static_cast<size_t>(trackedActors->Count()));
    for (int32_t n = 1; n <= trackedActors->Count(); ++n) {
        QEActor3D* actor = trackedActors->NthItem(n);
        TrackRecord& record = (*trackRecords)[static_cast<size_t>(n - 1)];
        BDynamicArray<QESceneObject*>* parms = actor->GetParmList();
        for (int32_t k = 1; parms && k <= parms->Count(); ++k) {
            auto* channel = dynamic_cast<QEParm*>(parms->NthItem(k));
            const int slot = channel ? SlotOf(channel, type) : -1;
            if (slot < 0)
                continue;
            // Slots without a matching channel stay null and are skipped everywhere. If two
            // channels of an actor share an id, the later one takes the slot.
            record.slots[slot].channel = channel;
            record.slots[slot].goodValue = channel->GetValue();
        }
    }
    // Collisions present now are exempt, except the dragged actor's own.
    Collide();
    BuildCollideObjectPairs();
    // A negative id means the dragged actor is not registered, so there are no pairs of its own to
    // take back out of the exemptions.
    const int id = FindActorID(dragged);
    if (id >= 0)
        mExemptPairs.DelPairsInvolvingId(id);
}

void QETrackingCD::EndTracking()
{
    DropTracking();
    trackingEnded = true;
}

void QETrackingCD::RemeberGoodParmValues()
{
    if (!trackedActors || !trackRecords)
        return;
    // Call this only while the tracked actors are free of collision: the search takes these values
    // as its free end without testing them.
    for (TrackRecord& record : *trackRecords)
        for (TrackSlot& slot : record.slots)
            if (slot.channel)
                slot.goodValue = slot.channel->GetValue();
}

bool QETrackingCD::IsTrackingCollide()
{
    return mReport && mReport->mPairs.Count() > 0 && trackedActors && IsActorListCollide(trackedActors);
}

bool QETrackingCD::NotKeepTracking()
{
    // The counter advances on every call, colliding or not. If the drag began in collision, calls
    // 1 to 3 return false and call 4 returns true if contact persists; otherwise call 2 can
    // already return true.
    const int before = dragSteps++;
    if (before == 0 || !IsTrackingCollide() || (startedColliding && dragSteps <= 3))
        return false;
    return true;
}

// ==== passes ====================================================================================

void QETrackingCD::UpdateAABBs()
{
    // All active boxes are brought up to date first, since the pair loop below reads the boxes of
    // both partners, tracked or not.
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o && o->mActor && o->mActive != 0)
            o->UpdateAABB();
    }
    BBitArray tracked(mTableBound);
    for (int32_t n = 1; trackedActors && n <= trackedActors->Count(); ++n) {
        const int id = FindActorID(trackedActors->NthItem(n));
        if (id >= 0)
            tracked.SetBit(id);
    }
    mCandidatePairs.Clear();
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* oi = mTable[static_cast<size_t>(i)];
        if (!oi || !oi->mActor || oi->mActive == 0)
            continue;
        // Starting at i + 1 visits each pair once, with the lower index first. With 100 active
        // objects and one tracked, at most 99 pairs reach the box test instead of 4,950.
        for (int j = i + 1; j < mTableBound; ++j) {
            QECDObject* oj = mTable[static_cast<size_t>(j)];
            if (!oj || !oj->mActor || oj->mActive == 0 || mExemptPairs.IsPairExist(i, j))
                continue;
            if ((tracked.GetBit(i) || tracked.GetBit(j)) && IsAABBOverlap(oi->mBox, oj->mBox))
                mCandidatePairs.AddPair(i, j);
        }
    }
}

int QETrackingCD::Collide()
{
    if (!trackedActors)
        return 0;
    const int result = QECollide::Collide();
    // A count of 1 means NotKeepTracking has run exactly once since the drag began, so a collision
    // found now is taken as present from the start.
    if (dragSteps == 1 && mReport && mReport->mPairs.Count() > 0 && IsActorListCollide(trackedActors))
        startedColliding = true;
    return result;
}

void QETrackingCD::CollisionResponse()
{
    QEActor3D* selected = gSelectedActor;
    const QEActor3D* camera = mScene ? mScene->mCurrentCamera : nullptr;
    if (!selected || selected == camera || trackingEnded || !trackedActors || !trackRecords || !mScene)
        return;
    for (TrackRecord& record : *trackRecords)
        for (TrackSlot& slot : record.slots)
            if (slot.channel) {
                // Each channel gets its own interval from its good value to its present, colliding
                // one. A channel the drag did not change has equal ends and stays where it is.
                slot.goodEnd = slot.goodValue;
                slot.collidingEnd = slot.channel->GetValue();
            }
    for (int step = 0; step < kSearchSteps; ++step) {
        for (size_t r = 0; r < trackRecords->size(); ++r) {
            for (TrackSlot& slot : (*trackRecords)[r].slots) {
                if (!slot.channel)
                    continue;
                // All channels move to their midpoints together, so one collision test judges the
                // whole pose. With 10 good, 14 colliding and contact beyond 11.6, the tries run 12
                // (collides), 11 (free), 11.5 (free), 11.75 (collides).
                slot.tryValue = (slot.collidingEnd + slot.goodEnd) * 0.5f;
                slot.channel->SetValue(slot.tryValue);
            }
            mScene->MarkNeedsApply(trackedActors->NthItem(static_cast<int32_t>(r) + 1));
        }
        // Applied once per step, after every channel is set and every tracked actor marked, so the
        // test below sees a complete pose rather than a half-moved one.
        mScene->ApplyParmsMarkedActors();
        // Full-geometry boxes and trees follow only recomputed world-space vertices; tracking
        // vertices are recomputed when the pass asks for them.
        if (!mUseTrackingGeometry) {
            for (int32_t n = 1; n <= trackedActors->Count(); ++n) {
                QEActor3D* actor = trackedActors->NthItem(n);
                actor->mFlags |= kActorWorldVertsStale;
                actor->ComputeWorldSpaceVerts(false);
            }
        }
        CollideNewlyMovedActors(trackedActors);
        const bool colliding = IsActorListCollide(trackedActors);
        bool converged = true;
        for (TrackRecord& record : *trackRecords) {
            for (int s = 0; s < kSlots; ++s) {
                TrackSlot& slot = record.slots[s];
                if (!slot.channel)
                    continue;
                (colliding ? slot.collidingEnd : slot.goodEnd) = slot.tryValue;
                // One channel still outside its tolerance keeps the search going for all of them.
                const float tolerance = s < 3 ? kTranslationTolerance : kRotationTolerance;
                if (std::fabs(slot.goodEnd - slot.collidingEnd) > tolerance)
                    converged = false;
            }
        }
        if (converged)
            break;
    }
    // The chains of the figure are solved again once the search has settled, when the selected
    // actor is a chain's goal; the tracked actors are then refreshed for display in their final
    // pose.
    if (selected->mFigure && selected->mGoalInkyChain)
        selected->mFigure->ResolveInkyChains(nullptr);
    for (int32_t n = 1; n <= trackedActors->Count(); ++n)
        if (QEActor3D* actor = trackedActors->NthItem(n))
            actor->UpdateDlist(mScene->mScreenMatrix);
}

// ==== dial hooks ================================================================================

void QETrackingCD::ParmDialBeginCollision(QEParm* channel)
{
    QEScene* scene = channel ? channel->mScene : nullptr;
    QETrackingCD* registry = scene ? scene->mCurrentCollide : nullptr;
    if (!registry)
        return;
    const QESceneObject::ID id = channel->GetType();
    // The dial's kind decides which channels of every tracked actor are recorded, so a translation
    // drag leaves rotations out of the search.
    if (id == 0x8002a || id == 0x8002b || id == 0x8002c)
        registry->BegingTracking(channel->GetActor(), kTranslations);
    else if (id == 0x80024 || id == 0x80025 || id == 0x80026)
        registry->BegingTracking(channel->GetActor(), kRotations);
}

void QETrackingCD::ParmDialEndCollision(QEParm* channel)
{
    QEScene* scene = channel ? channel->mScene : nullptr;
    // The channel type is not checked here. Ending when nothing is tracked only sets
    // trackingEnded, which the next BegingTracking clears.
    if (QETrackingCD* registry = scene ? scene->mCurrentCollide : nullptr)
        registry->EndTracking();
}
