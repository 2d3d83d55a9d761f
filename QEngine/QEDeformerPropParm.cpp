/*
 * Keeps the per-vertex weights through which a deformer prop moves one actor's mesh. On the
 * working path, DoVertMunge has SetWeights ask the zones for their factors, CombineWeights reduces
 * these to one array, and the prop's MungeVerts gets that array with the channel's value. The
 * combined array is a raw pointer into the single zone's vector or the channel's own, so code that
 * changes the zone entries has to drop or refetch it. The rest saves the channel, logs badly
 * linked channels and registers the class with the object factory.
 */
#include "QEngine/QEDeformerPropParm.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"

#include <algorithm>
#include <string>

std::recursive_mutex QEDeformerPropParm::sDoVertMungeCritSec;

QEDeformerPropParm::~QEDeformerPropParm()
{
    // AddZone refuses null zones, so RemoveZone finds and erases an entry on each pass and the
    // loop ends.
    while (!mZoneWeights.empty())
        RemoveZone(mZoneWeights.back().mZone);
    if (mDeformer != nullptr)
        mDeformer->RemoveParm(this);
    DropCombined();
}

void QEDeformerPropParm::DeletingProvider(BDependentProvider* provider)
{
    if (static_cast<BDependentProvider*>(mDeformer) == provider)
        mDeformer = nullptr;
    // Walks backwards so that an erase does not shift entries still to be visited. The provider is
    // going away, so it gets no RemoveDependent call here, unlike in RemoveZone.
    for (size_t i = mZoneWeights.size(); i-- > 0;) {
        if (static_cast<BDependentProvider*>(mZoneWeights[i].mZone) == provider) {
            mZoneWeights.erase(mZoneWeights.begin() + std::ptrdiff_t(i));
            // With a single zone the combined pointer aims into the array just erased.
            DropCombined();
        }
    }
    QEParm::DeletingProvider(provider);
}

void QEDeformerPropParm::IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor,
                               int flags)
{
    QEParm::IParm(name, creationTag, channelCode, actor, flags);
    while (!mZoneWeights.empty())
        RemoveZone(mZoneWeights.back().mZone);
    SetValueAllKeys(1.0f);
    SetInitValue(1.0f);
    SetTrackingScale(0.005f);
    mNumVerts = 0;
    DropCombined();
    mDeformer = nullptr;
    mNormals.clear();
    mUsesNormals = false;
}

// Leaves the combined weights null until CombineWeights runs again; the zones' own arrays are
// kept.
void QEDeformerPropParm::DropCombined()
{
    mCombinedWeights = nullptr;
    mWeightsBorrowed = false;
    mOwnWeights.clear();
}

void QEDeformerPropParm::SetDeformer(QEDeformerProp* prop)
{
    mDeformer = prop;
    if (prop == nullptr)
        return;
    prop->AddDependent(this);
    // The actor depends on the prop as well as the channel does.
    if (mActor != nullptr)
        prop->AddDependent(mActor);
    prop->AddDeformerParm(this);
}

void QEDeformerPropParm::AddZone(QEZoneProp* zone, QEZoneCombineStyle style)
{
    if (zone == nullptr)
        return;
    // The name test also turns away a different zone object whose internal name matches a listed
    // one.
    for (const QEZoneWeights& entry : mZoneWeights) {
        if (entry.mZone == zone ||
            (entry.mZone != nullptr &&
             strInternalNameMatch(entry.mZone->GetInternalName(), zone->GetInternalName())))
            return;
    }
    const GEOM* geom = mActor != nullptr ? mActor->mGeom : nullptr;
    mNumVerts = geom != nullptr ? std::max(geom->numbVerts, 0) : 0;
    // The factors start at 0 and stay so until SetWeights asks the zone for them.
    mZoneWeights.push_back(QEZoneWeights{zone, std::vector<float>(size_t(mNumVerts), 0.0f), style});
    zone->AddDependent(this);
    // The borrowed array covers just the first zone, so it cannot stand for two. An array of the
    // channel's own is left as it is until the next CombineWeights.
    if (mWeightsBorrowed)
        DropCombined();
}

void QEDeformerPropParm::RemoveZone(QEZoneProp* zone)
{
    if (zone == nullptr)
        return;
    // The dependency is cut in both directions before the entry goes.
    zone->RemoveDependent(this);
    RemoveDependent(zone);
    for (size_t i = 0; i < mZoneWeights.size(); ++i) {
        if (mZoneWeights[i].mZone == zone) {
            mZoneWeights.erase(mZoneWeights.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    DropCombined();
}

void QEDeformerPropParm::SetWeights(GEOM* geom)
{
    if (geom == nullptr)
        return;
    const int32_t old = mNumVerts;
    mNumVerts = std::max(geom->numbVerts, 0);
    if (geom->verts == nullptr || mNumVerts == 0)
        return;
    for (QEZoneWeights& entry : mZoneWeights) {
        // The size is tested as well as the count, because AddZone can change mNumVerts without
        // resizing the entries already listed.
        if (old != mNumVerts || entry.mWeights.size() != size_t(mNumVerts))
            entry.mWeights.assign(size_t(mNumVerts), 0.0f);
        // An entry whose object is not a zone prop is not asked and keeps the factors it has, 0
        // after a resize.
        if (entry.mZone != nullptr && entry.mZone->IsKindOf(kZonePropKind))
            entry.mZone->CalcVertFactors(geom->verts, mNumVerts, entry.mWeights.data(), mActor);
    }
    CombineWeights();
}

void QEDeformerPropParm::CombineWeights()
{
    const size_t n = size_t(std::max(mNumVerts, 0));
    if (mZoneWeights.size() == 1) {
        mOwnWeights.clear();
        mZoneWeights[0].mWeights.resize(n, 0.0f);
        // Borrowing saves a copy, but the pointer holds only while this vector is neither resized
        // nor erased.
        mCombinedWeights = mZoneWeights[0].mWeights.data();
        mWeightsBorrowed = true;
        return;
    }
    mWeightsBorrowed = false;
    if (mZoneWeights.empty()) {
        mOwnWeights.assign(n, 1.0f);
    } else {
        // Whatever their styles, a vertex is as free as the most permissive of its zones.
        mOwnWeights.assign(n, 0.0f);
        for (QEZoneWeights& entry : mZoneWeights) {
            entry.mWeights.resize(n, 0.0f);
            // With factors 0.2 and 0.7 from two zones, the vertex gets 0.7.
            for (size_t v = 0; v < n; ++v)
                mOwnWeights[v] = std::max(mOwnWeights[v], entry.mWeights[v]);
        }
    }
    mCombinedWeights = mOwnWeights.data();
}

void QEDeformerPropParm::ChangeGeom(GEOM* geom)
{
    mNumVerts = geom != nullptr ? std::max(geom->numbVerts, 0) : 0;
    for (QEZoneWeights& entry : mZoneWeights)
        entry.mWeights.resize(size_t(mNumVerts), 0.0f);
    // The resize above may have moved the zone's storage, so the pointer is taken again.
    if (mWeightsBorrowed && !mZoneWeights.empty())
        mCombinedWeights = mZoneWeights[0].mWeights.data();
    else if (!mWeightsBorrowed && mCombinedWeights != nullptr) {
        // New vertices get weight 1 here but 0 in the zone arrays; the next SetWeights works out
        // both afresh.
        mOwnWeights.resize(size_t(mNumVerts), 1.0f);
        mCombinedWeights = mOwnWeights.data();
    }
    mNormals.clear();
    if (geom == nullptr || !mUsesNormals || geom->numbVerts <= 0)
        return;
    // At least one element, so that data() is a real pointer even for a mesh without polygons.
    std::vector<VERTEX> polyNormals(size_t(std::max(geom->numbElems, 1)));
    GEOM_CalcPolyNormals(geom, polyNormals.data());
    if (VERTEX* normals = GEOM_MakeVertexNormals(geom, polyNormals.data(), nullptr)) {
        // The returned block belongs to this method, so it is copied and then released with
        // MEM_Free.
        mNormals.assign(normals, normals + geom->numbVerts);
        MEM_Free(normals);
    }
}

void QEDeformerPropParm::SetUsesNormals(bool uses)
{
    const bool was = mUsesNormals;
    mUsesNormals = uses;
    // ChangeGeom builds the normals as part of its refresh, so switching them on needs the actor's
    // present mesh. Switching on twice does no work.
    if (uses && !was)
        ChangeGeom(mActor != nullptr ? mActor->mGeom : nullptr);
    if (!uses)
        mNormals.clear();
}

void QEDeformerPropParm::DoVertMunge(VERTEX* vertices, int count, VERTEX* extra)
{
    if (mDeformer == nullptr || mActor == nullptr || count != mNumVerts || (mActor->mFlags & kActorBend) == 0)
        return;
    const float value = GetValue();
    // Tested before taking the lock, so a channel that is switched off does not wait for others.
    if (value > -0.00001f && value < 0.00001f)
        return;
    std::lock_guard<std::recursive_mutex> lock(sDoVertMungeCritSec);
    // The weights are recomputed on each call that gets this far, so moved zones take effect at
    // once. This can also change mNumVerts, hence the second count test.
    SetWeights(mActor->mGeom);
    if (count != mNumVerts || mCombinedWeights == nullptr)
        return;  // the mesh changed under the channel: never read past the weights
    mDeformer->MungeVerts(vertices, mNumVerts, value, extra, mCombinedWeights, mActor,
                          mNormals.empty() ? nullptr : mNormals.data());
}

void QEDeformerPropParm::DoSave(BFile* file)
{
    const uint32_t f = gIOFlags;
    // Skipped for an unselected channel when just the selection is written, for morph-only and
    // scale-only files, and for pose data that does not include deformer props.
    if (file == nullptr || ((f & kIOSelectedOnly) != 0 && !InSelection()) || (f & kIOMorphsOnly) != 0 ||
        (f & kIOScaleOnly) != 0 || ((f & kIOPoseData) != 0 && (f & kIOPoseDeformerProps) == 0))
        return;
    bool ok = file->printf("\t\tdeformerPropChan %s\n\t\t\t{\n", GetInternalName()) && WriteParmBlock(file);
    for (const QEZoneWeights& entry : mZoneWeights) {
        // Once a write has failed, ok stays false and the remaining lines are not tried.
        if (ok && entry.mZone != nullptr)
            ok = file->printf("\t\t\taddZone %d %s\n", int(entry.mStyle), entry.mZone->GetInternalName());
    }
    if (ok && mDeformer != nullptr)
        ok = file->printf("\t\t\tdeformerProp %s\n", mDeformer->GetInternalName());
    if (ok)
        file->printf("\t\t\t}\n");
}

// ==== diagnostics ===================================================================================

void ValidateParmMagnets(QEDeformerPropParm* parm, FILE* log)
{
    if (parm == nullptr || log == nullptr)
        return;
    // The base is reached through the deformer, so a channel gets one of these two messages at
    // most.
    if (parm->mDeformer == nullptr)
        std::fprintf(log, "deformerPropChan %s is missing magnet deformer prop\r\n ",
                     parm->GetInternalName());
    else if (parm->mDeformer->mBase == nullptr)
        std::fprintf(log, "deformerPropChan %s missing base \r\n ", parm->GetInternalName());
    for (const QEZoneWeights& entry : parm->mZoneWeights) {
        if (entry.mZone != nullptr && !entry.mZone->IsKindOf(QEDeformerPropParm::kZonePropKind))
            std::fprintf(log, "deformerPropChan %s missing has illegal zone prop %s\r\n",
                         parm->GetInternalName(), entry.mZone->GetInternalName());
    }
}

void ValidateActorMagnets(QEActor3D* actor, FILE* log)
{
    BDynamicArray<QESceneObject*>* list = actor != nullptr ? actor->GetParmList() : nullptr;
    // NthItem counts from 1.
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        // A failed cast gives null, which ValidateParmMagnets ignores.
        if (list->NthItem(i) != nullptr && list->NthItem(i)->GetType() == QEDeformerPropParm::kID)
            ValidateParmMagnets(dynamic_cast<QEDeformerPropParm*>(list->NthItem(i)), log);
    }
}

void ValidateFigureMagnets(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    // The temporary folder is this process's own, so the fixed name cannot be planted by others.
    BPath path = QEUniverse::KorvuTempPath();
    path.AppendPath("checkFigureMagnets.log");
    // Binary mode keeps the "\r\n" endings in the messages as written; an earlier log is
    // overwritten.
    FILE* log = std::fopen(path.GetFullPath().c_str(), "wb");
    if (log == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        ValidateActorMagnets(figure->mActorList.NthItem(i), log);
    std::fclose(log);
}

namespace {
QESceneObject* CreateDeformerPropParm(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new QEDeformerPropParm(id, scene, handler);
}
}  // namespace

void RegisterDeformerPropParmObjects()
{
    // Lets the factory create this channel from its type number.
    QERegisterObjectCreator(QEDeformerPropParm::kID, CreateDeformerPropParm);
}
