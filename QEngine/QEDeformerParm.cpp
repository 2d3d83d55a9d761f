/*
 * Ties a channel to the second actor it deforms against and manages the zones that shape the
 * deformation. The second actor is set through SetOtherActor, so the dependent registration
 * follows the pointer, and DeletingProvider clears it when that actor dies. Zones are heap objects
 * owned by the list. The current one is kept as an index that can go stale after edits;
 * CurrentZoneIndex repairs it at each reading, and the per-kind getters and switches all go
 * through that call. Copying and mirroring rebuild the list from clones, while undo changes values
 * inside the zones already there.
 */
#include "QEngine/QEDeformerParm.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// An exact match on the stored name serves as the type check, and the downcasts to shell and null
// zones further down rely on it.
bool IsKind(const QEDeformerZone* zone, const char* name)
{
    return zone != nullptr && std::strcmp(zone->mName.c_str(), name) == 0;
}

bool IsOn(const QEDeformerZone* zone)
{
    return zone != nullptr && zone->mActive;
}

}  // namespace

bool QEIsDeformerParm(const QESceneObject* object)
{
    // Both bits must be set, so the masked value is compared with the mask: a type of 0x180005
    // gives 0x180000 and passes, while 0x100005 gives 0x100000 and fails. Null fails too, so Clone
    // can test its result with this call alone.
    return object != nullptr &&
           (object->GetType() & QESceneObject::kDeformerChannelKind) == QESceneObject::kDeformerChannelKind;
}

QEDeformerParm::QEDeformerParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler),
      mOtherActor(nullptr),
      mOwnerActor(nullptr),
      mMatrixActor(nullptr),
      mCenter{0, 0, 0},
      mUndoCenter{0, 0, 0},
      mCurrentZone(-1)
{}

QEDeformerParm::~QEDeformerParm()
{
    DeleteZones();
    SetOtherActor(nullptr);
}

void QEDeformerParm::IDeformerParm(QEActor3D* other, const char* name, int creationTag, int channelCode,
                                   QEActor3D* owner, int flags)
{
    IParm(name, creationTag, channelCode, owner, flags);
    mOwnerActor = owner;
    SetOtherActor(other);
    mMatrixActor = nullptr;
}

void QEDeformerParm::SetOtherActor(QEActor3D* other)
{
    // The old registration is dropped before the new one is made, so setting the same actor again
    // does not pile up registrations.
    if (mOtherActor != nullptr)
        mOtherActor->RemoveDependent(this);
    mOtherActor = other;
    if (mOtherActor != nullptr)
        mOtherActor->AddDependent(this);
}

bool QEDeformerParm::NeedsActor(QEActor3D* actor)
{
    return actor != nullptr && (actor == mOtherActor || actor == mMatrixActor);
}

void QEDeformerParm::DeletingProvider(BDependentProvider* provider)
{
    // Only the pointer is cleared; the actor is already going, so it is not called to drop the
    // registration.
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mOtherActor))
        mOtherActor = nullptr;
    QEParm::DeletingProvider(provider);
}

QEDeformerParm* QEDeformerParm::GetOtherDeformerParm() const
{
    if (mOtherActor == nullptr || mOtherActor->GetParmList() == nullptr)
        return nullptr;
    BDynamicArray<QESceneObject*>* list = mOtherActor->GetParmList();
    for (int32_t i = 1; i <= list->Count(); ++i) {
        QEDeformerParm* candidate =
            QEIsDeformerParm(list->NthItem(i)) ? static_cast<QEDeformerParm*>(list->NthItem(i)) : nullptr;
        // The two channels must point at each other with the same code: a channel on A with other
        // actor B finds the channel on B whose other actor is A. The null test keeps a channel
        // without an actor from matching one without an other actor.
        if (candidate != nullptr && candidate->mOtherActor != nullptr && candidate->mOtherActor == mActor &&
            candidate->mChannelCode == mChannelCode)
            return candidate;
    }
    return nullptr;
}

// ---- zones -----------------------------------------------------------------------------------

void QEDeformerParm::AddZone(QEDeformerZone* zone)
{
    if (zone != nullptr)
        mZones.push_back(zone);
}

int QEDeformerParm::AddShellZone(QEShellZone* zone)
{
    if (zone == nullptr)
        return -1;
    float inner[4][4], outer[4][4];
    MAT_Identity(inner);
    MAT_Identity(outer);
    // Without an owner this call leaves both matrices as they came in, so they have to start as
    // identity.
    ComputeDefaultSphereMats(inner, outer);
    zone->mActive = true;
    zone->SetInnerMatrix(inner);
    zone->SetOuterMatrix(outer);
    mZones.push_back(zone);
    mCurrentZone = NumZones() - 1;
    return mCurrentZone;
}

int QEDeformerParm::AddSphereZone()
{
    return AddShellZone(new (std::nothrow) QESphereZone());
}

int QEDeformerParm::AddCapsuleZone()
{
    return AddShellZone(new (std::nothrow) QECapsuleZone());
}

// Corrects the stored index as well as returning it: with three zones an index of 5 becomes 0, and
// an empty list gives -1.
int QEDeformerParm::CurrentZoneIndex()
{
    if (mZones.empty())
        mCurrentZone = -1;
    else if (mCurrentZone < 0 || mCurrentZone >= NumZones())
        mCurrentZone = 0;
    return mCurrentZone;
}

QEDeformerZone* QEDeformerParm::GetZoneByIndex(int index) const
{
    return index >= 0 && index < NumZones() ? mZones[static_cast<size_t>(index)] : nullptr;
}

QEDeformerZone* QEDeformerParm::SetCurrentZoneByIndex(int index)
{
    // A bad index still selects the first zone, if there is one, but the null result tells the
    // caller that the request failed.
    if (index < 0 || index >= NumZones()) {
        mCurrentZone = mZones.empty() ? -1 : 0;
        return nullptr;
    }
    mCurrentZone = index;
    return mZones[static_cast<size_t>(index)];
}

QEDeformerZone* QEDeformerParm::CurrentZone()
{
    return GetZoneByIndex(CurrentZoneIndex());
}

QEDeformerZone* QEDeformerParm::CurrentOfKind(const char* name)
{
    // Only the current zone is tested; the list is not searched for another zone of that kind.
    QEDeformerZone* zone = CurrentZone();
    return IsKind(zone, name) ? zone : nullptr;
}

QEDeformerZone* QEDeformerParm::CurrentNullZone()
{
    return CurrentOfKind("nullzone");
}

QEDeformerZone* QEDeformerParm::CurrentSphereZone()
{
    return CurrentOfKind("spherezone");
}

QEDeformerZone* QEDeformerParm::CurrentCapsuleZone()
{
    return CurrentOfKind("capsulezone");
}

bool QEDeformerParm::ZoneActive()
{
    return IsOn(CurrentZone());
}

bool QEDeformerParm::NullZoneActive()
{
    return IsOn(CurrentNullZone());
}

bool QEDeformerParm::SphereActive()
{
    return IsOn(CurrentSphereZone());
}

bool QEDeformerParm::CapsuleActive()
{
    return IsOn(CurrentCapsuleZone());
}

void QEDeformerParm::SetZoneActive(bool active)
{
    if (QEDeformerZone* zone = CurrentZone()) {
        zone->mActive = active;
        return;
    }
    if (!active)
        return;
    float inner[4][4], outer[4][4];
    MAT_Identity(inner);
    MAT_Identity(outer);
    ComputeDefaultSphereMats(inner, outer);
    SetSphereFactors(inner, outer, true);
}

void QEDeformerParm::DeleteCurrentZone()
{
    const int index = CurrentZoneIndex();
    if (index < 0)
        return;
    delete mZones[static_cast<size_t>(index)];
    mZones.erase(mZones.begin() + index);
    if (mCurrentZone < 0)
        mCurrentZone = 0;
    // After the erase the same index names the following zone. Deleting the last of three leaves
    // index 2 with two zones, so it moves back to 1; deleting the sole zone leaves 0 with none, so
    // it becomes -1.
    if (mCurrentZone >= NumZones())
        mCurrentZone = NumZones() - 1;
}

void QEDeformerParm::DeleteZones()
{
    for (QEDeformerZone* zone : mZones)
        delete zone;
    mZones.clear();
}

void QEDeformerParm::TransformZones(const float t[4][4])
{
    for (QEDeformerZone* zone : mZones) {
        if (zone != nullptr)
            zone->TransformZone(t);
    }
}

void QEDeformerParm::UpdateMatrices()
{
    for (QEDeformerZone* zone : mZones)
        zone->UpdateMatrices();
}

void QEDeformerParm::SetSphereFactors(const float inner[4][4], const float outer[4][4], bool active)
{
    QEDeformerZone* zone = CurrentZone();
    if (zone == nullptr) {
        zone = new (std::nothrow) QESphereZone();
        if (zone == nullptr)
            return;
        mZones.push_back(zone);
    }
    zone->mActive = active;
    // A current zone of another kind takes just the flag, because the cast below holds only for
    // these two.
    if (IsKind(zone, "spherezone") || IsKind(zone, "capsulezone")) {
        QEShellZone* shell = static_cast<QEShellZone*>(zone);
        shell->SetInnerMatrix(inner);
        shell->SetOuterMatrix(outer);
    }
}

void QEDeformerParm::SetNullZoneSphere(const float m[4][4], bool active)
{
    QENullZone* zone = static_cast<QENullZone*>(CurrentNullZone());
    if (zone == nullptr) {
        zone = new (std::nothrow) QENullZone();
        if (zone == nullptr)
            return;
        mZones.push_back(zone);
    }
    zone->mActive = active;
    zone->SetMatrix(m);
}

void QEDeformerParm::ComputeDefaultSphereMats(float inner[4][4], float outer[4][4]) const
{
    const QEActor3D* owner = mOwnerActor;
    if (owner == nullptr)
        return;
    const VERTEX o = owner->mOrigin, e = owner->mEndPoint;
    BOUNDING_BOX box;
    GEOM_InitBBox(&box);
    if (owner->mGeom != nullptr && owner->mGeom->numbVerts > 0) {
        GEOM_IncludeVertsInBBox(owner->mGeom->verts, owner->mGeom->numbVerts, &box);
    } else {
        // Without vertices the box is a cube around the origin whose half side is the distance
        // from origin to end point: a distance of 2 gives sides of 4.
        const float r =
            std::sqrt((e.x - o.x) * (e.x - o.x) + (e.y - o.y) * (e.y - o.y) + (e.z - o.z) * (e.z - o.z));
        const VERTEX corners[2] = {{o.x - r, o.y - r, o.z - r}, {o.x + r, o.y + r, o.z + r}};
        GEOM_IncludeVertsInBBox(corners, 2, &box);
    }
    float turn[4][4];
    MAT_Identity(turn);
    long order[3];
    owner->GetGimbal(order, nullptr, nullptr, nullptr);
    // The first entry of the rotation order picks the quarter turn; values other than 1 and 2
    // leave the matrix as identity.
    if (order[0] == 1)
        MAT_Rotate('z', kMathPiF / 2.0f, turn);
    else if (order[0] == 2)
        MAT_Rotate('y', kMathPiF / 2.0f, turn);
    const VERTEX place = {(box.minX + box.maxX) * 0.5f, box.maxY, (box.minZ + box.maxZ) * 0.5f};
    // The longest side sets one uniform scale. A box of 2 by 4 by 1 gives an inner size of 1.25 *
    // 4 = 5 and an outer size of 5 * 1.3 = 6.5.
    const float size =
        1.25f * std::max(box.maxX - box.minX, std::max(box.maxY - box.minY, box.maxZ - box.minZ));
    const float outerSize = static_cast<float>(static_cast<double>(size) * 1.3);
    for (int pass = 0; pass < 2; ++pass) {
        float scale[4][4], t[4][4];
        const float s = pass == 0 ? size : outerSize;
        // Scale and turn come before the translation, so the top centre itself is neither scaled
        // nor turned.
        MAT_Scale(s, s, s, scale);
        MAT_Concat4x4(scale, turn, t);
        MAT_ConcatTranPost(t, place.x, place.y, place.z, pass == 0 ? inner : outer);
    }
}

void QEDeformerParm::CopyZonesTo(QEDeformerParm* destination) const
{
    // Copying onto itself has to stop here, since the next step deletes the destination's zones,
    // which would then be the source's.
    if (destination == nullptr || destination == this)
        return;
    destination->DeleteZones();
    for (const QEDeformerZone* zone : mZones) {
        if (zone != nullptr)
            destination->AddZone(zone->Clone());
    }
}

// ---- copies -----------------------------------------------------------------------------------

void QEDeformerParm::CopyDataFrom(QEParm* source)
{
    QEParm::CopyDataFrom(source);
    if (!QEIsDeformerParm(source))
        return;
    QEDeformerParm* d = static_cast<QEDeformerParm*>(source);
    // The setter registers this channel with the other actor; the matrix actor has no registration
    // here and is simply assigned.
    SetOtherActor(d->mOtherActor);
    mMatrixActor = d->mMatrixActor;
    std::copy(d->mCenter, d->mCenter + 3, mCenter);
    d->CopyZonesTo(this);
}

void QEDeformerParm::CopyFlippedDataFrom(QEParm* source)
{
    if (!QEIsDeformerParm(source))
        return;
    QEDeformerParm* d = static_cast<QEDeformerParm*>(source);
    std::copy(d->mCenter, d->mCenter + 3, mCenter);
    d->CopyZonesTo(this);
}

void QEDeformerParm::CopyDataFromOtherSide(QEDeformerParm* source, int)
{
    if (source == nullptr)
        return;
    // The owner's offset follows the centre once actors place their origins.
    if ((mTypeId & QESceneObject::kSmoothScaleKind) != QESceneObject::kSmoothScaleKind) {
        // Mirrors across the plane x = 0: a centre of (2, 5, 1) becomes (-2, 5, 1).
        mCenter[0] = -source->mCenter[0];
        mCenter[1] = source->mCenter[1];
        mCenter[2] = source->mCenter[2];
    }
    DeleteZones();
    for (const QEDeformerZone* zone : source->mZones) {
        if (zone == nullptr || IsKind(zone, "nullzone"))
            continue;
        if (QEDeformerZone* mirrored = zone->Clone()) {
            mirrored->InvertSide();
            mZones.push_back(mirrored);
        }
    }
}

QEParm* QEDeformerParm::Clone(QEActor3D* owner)
{
    QEParm* copy = QEParm::Clone(owner);
    if (!QEIsDeformerParm(copy))
        return copy;
    QEDeformerParm* d = static_cast<QEDeformerParm*>(copy);
    // This has to precede CopyDataFrom, because it clears the matrix actor, which the copy then
    // fills in along with the centre and zones.
    d->IDeformerParm(mOtherActor, GetInternalName(), mCreationTag, mChannelCode, owner,
                     static_cast<int>(mFlags));
    d->CopyDataFrom(this);
    return d;
}

// ---- undo -------------------------------------------------------------------------------------

void QEDeformerParm::RememberForUndo()
{
    QEParm::RememberForUndo();
    std::copy(mCenter, mCenter + 3, mUndoCenter);
    // Each zone remembers its own values. The list is not recorded, so Undo acts on the zones
    // present when it runs.
    for (QEDeformerZone* zone : mZones) {
        if (zone != nullptr)
            zone->RememberForUndo();
    }
}

void QEDeformerParm::Undo(unsigned char swap)
{
    // A swap keeps the replaced centre as the remembered one, so a second swap brings it back; the
    // plain copy discards it.
    if (swap)
        std::swap_ranges(mCenter, mCenter + 3, mUndoCenter);
    else
        std::copy(mUndoCenter, mUndoCenter + 3, mCenter);
    for (QEDeformerZone* zone : mZones) {
        if (zone != nullptr)
            zone->Undo(swap != 0);
    }
    QEParm::Undo(swap);
}

bool QEDeformerParm::TempUndoSameAsMainData()
{
    for (int i = 0; i < 3; ++i) {
        // The comparison is exact, without a tolerance, and a NaN counts as a change.
        if (!(mCenter[i] == mUndoCenter[i]))
            return false;
    }
    for (const QEDeformerZone* zone : mZones) {
        if (zone != nullptr && !zone->TempUndoSameAsMainData())
            return false;
    }
    return QEParm::TempUndoSameAsMainData();
}
