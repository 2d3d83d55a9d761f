/*
 * Creates and applies undo records that hold their own copy of a deforming channel's state. A
 * maker returns a new record, filled at once from either the live or the remembered values.
 * Applying a record exchanges its values with the channel's instead of overwriting them, so the
 * same record can undo and then redo. The joint and smooth-scale records handle their own fields
 * and pass on to the deformer record, which does the centre and the zones.
 */
#include "QEngine/QEDeformerParmUndoData.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QESmoothScaleParm.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const char kQEDeformerParmUndoDataFile[] = "QEngine/QEDeformerParmUndoData";

template <class T, size_t N>
void SwapArrays(T (&a)[N], T (&b)[N])
{
    for (size_t i = 0; i < N; ++i)
        std::swap(a[i], b[i]);
}

}  // namespace

// ---- the channels' makers -------------------------------------------------------------------------

QEParmUndoData* QEDeformerParm::CreateUndoData(bool fromRemembered)
{
    return new QEDeformerParmUndoData(this, fromRemembered);
}

QEParmUndoData* QEJointParm::CreateUndoData(bool fromRemembered)
{
    return new QEJointParmUndoData(this, fromRemembered);
}

QEParmUndoData* QESmoothScaleParm::CreateUndoData(bool fromRemembered)
{
    return new QESmoothScaleParmUndoData(this, fromRemembered);
}

// ---- deformer -------------------------------------------------------------------------------------

QEDeformerParmUndoData::~QEDeformerParmUndoData()
{
    FreeZones();
}

void QEDeformerParmUndoData::FreeZones()
{
    for (QEDeformerZone* z : mZones)
        delete z;
    mZones.clear();
}

void QEDeformerParmUndoData::SetFromDerivedParm(QEDeformerParm* parm, bool fromRemembered)
{
    PB_ASSERT(parm != nullptr, kQEDeformerParmUndoDataFile);
    if (parm == nullptr)
        return;
    // A record refilled for the channel it already names keeps its base data and renews only what
    // follows.
    if (!ParmMatchesNameTag(parm))
        SetFromParm(parm, fromRemembered, nullptr, -1);
    // A record can be filled more than once, so the clones of an earlier filling are freed first.
    FreeZones();
    std::copy(fromRemembered ? parm->mUndoCenter : parm->mCenter,
              (fromRemembered ? parm->mUndoCenter : parm->mCenter) + 3, mCenter);
    for (QEDeformerZone* zone : parm->mZones) {
        QEDeformerZone* clone = zone->Clone();
        // A skipped clone leaves the record with fewer zones than the channel, and SwapValues then
        // exchanges no zones at all.
        if (clone == nullptr)
            continue;
        // The clone's live values become the remembered ones.
        if (fromRemembered)
            clone->Undo(true);
        mZones.push_back(clone);
    }
}

void QEDeformerParmUndoData::SwapValues()
{
    if (auto* parm = dynamic_cast<QEDeformerParm*>(FindParm())) {
        SwapArrays(mCenter, parm->mCenter);
        // Zones are paired by position. With two recorded and three in the channel now, none is
        // exchanged, although the centre already has been.
        if (mZones.size() == parm->mZones.size()) {
            for (size_t i = 0; i < mZones.size(); ++i) {
                // A third copy holds the record's values while the channel's are written over
                // them. Contents move but the zone objects stay, so pointers to the channel's
                // zones remain good.
                std::unique_ptr<QEDeformerZone> held(mZones[i]->Clone());
                if (held == nullptr)
                    continue;
                parm->mZones[i]->CopyTo(mZones[i]);
                held->CopyTo(parm->mZones[i]);
            }
        }
    }
    QEParmUndoData::SwapValues();
}

// ---- joint ----------------------------------------------------------------------------------------

void QEJointParmUndoData::SetFromJoint(QEJointParm* parm, bool fromRemembered)
{
    // Runs before the null test because this call makes the assertion, and it returns on null by
    // itself.
    SetFromDerivedParm(parm, fromRemembered);
    if (parm == nullptr)
        return;
    if (fromRemembered) {
        std::copy(parm->mUndoAngles, parm->mUndoAngles + 4, mAngles);
        mOffset = parm->mUndoOffset;
        std::copy(parm->mUndoBulge, parm->mUndoBulge + 4, mBulge);
        mTwistStart = parm->mUndoTwistStart;
        mTwistEnd = parm->mUndoTwistEnd;
        mProcessBulges = parm->mUndoProcessBulges;
    } else {
        std::copy(parm->mAngles, parm->mAngles + 4, mAngles);
        mOffset = parm->mOffset;
        std::copy(parm->mBulge, parm->mBulge + 4, mBulge);
        mTwistStart = parm->mTwistStart;
        mTwistEnd = parm->mTwistEnd;
        mProcessBulges = parm->mProcessBulges;
    }
}

void QEJointParmUndoData::SwapValues()
{
    // The cast gives null when no channel is found or it is not a joint; the deformer swap below
    // then makes its own test.
    if (auto* parm = dynamic_cast<QEJointParm*>(FindParm())) {
        SwapArrays(mAngles, parm->mAngles);
        std::swap(mOffset, parm->mOffset);
        SwapArrays(mBulge, parm->mBulge);
        std::swap(mTwistStart, parm->mTwistStart);
        std::swap(mTwistEnd, parm->mTwistEnd);
        std::swap(mProcessBulges, parm->mProcessBulges);
    }
    QEDeformerParmUndoData::SwapValues();
}

// ---- smooth scale ---------------------------------------------------------------------------------

void QESmoothScaleParmUndoData::SetFromSmoothScale(QESmoothScaleParm* parm, bool fromRemembered)
{
    SetFromDerivedParm(parm, fromRemembered);
    if (parm == nullptr)
        return;
    // The flag that chose the centre and zones chooses here too, so a record does not mix live and
    // remembered values.
    mAxis = fromRemembered ? parm->mUndoAxis : parm->mAxis;
    std::copy(fromRemembered ? parm->mUndoZones4 : parm->mZones4,
              (fromRemembered ? parm->mUndoZones4 : parm->mZones4) + 4, mZones4);
}

void QESmoothScaleParmUndoData::SwapValues()
{
    if (auto* parm = dynamic_cast<QESmoothScaleParm*>(FindParm())) {
        std::swap(mAxis, parm->mAxis);
        SwapArrays(mZones4, parm->mZones4);
    }
    QEDeformerParmUndoData::SwapValues();
}
