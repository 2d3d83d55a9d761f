/*
 * Sets up, places, draws and saves the marker prop at the base of a deformer. IBaseProp sets the
 * state and AddBaseParms creates the channels; PositionToParent then writes into four of them, so
 * it has no effect on channels that do not exist yet. The mesh is read on demand: UpdateDlist
 * calls BuildGeom whenever there is none.
 */
#include "QEngine/QEBaseProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

const char kBaseMesh[] = "Runtime/geometries/deform/base.obj";

QESceneObject* CreateBaseProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    // The nothrow form makes a failed allocation return null instead of throwing.
    return new (std::nothrow) QEBaseProp(id, scene, handler);
}

// A channel's value at every key and as its init value; nothing for a missing channel.
void SetEverywhere(QEActor3D* actor, int code, float value)
{
    if (QEParm* parm = actor->FindParmByCode(code)) {
        // Writing the same value to every key also removes any animation from the channel.
        parm->SetValueAllKeys(value);
        parm->SetInitValue(value);
    }
}

}  // namespace

QEBaseProp::QEBaseProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler), mDeformerProp(nullptr)
{}

QEBaseProp::~QEBaseProp() = default;

void QEBaseProp::IBaseProp()
{
    // Runs first, so that the settings below stand over whatever the general prop set up.
    IProp();
    IncludeInDepthCalc(false);
    mPropFlag = 1;
    mDeformerProp = nullptr;
    mFlags |= kActorCustomMaterial;
    mFlags &= ~kActorCastsShadow;
}

void QEBaseProp::AddBaseParms()
{
    struct Channel {
        ID id;
        int code;
        int nameSlot;  // of the standard channel names
        float value;
        float tracking;
    };
    // The rows are added to the actor in this order, and the order decides how the transform is
    // built: scale, then y, x and z rotation, then the translations. Moving a row changes the
    // result.
    static const Channel kChannels[] = {
        {0x80018, 10, 37, 1.0f, 0.004f}, {0x80025, 2, 42, 0.0f, 1.0f},   {0x80024, 1, 41, 0.0f, 1.0f},
        {0x80026, 3, 43, 0.0f, 1.0f},    {0x8002a, 4, 44, 0.0f, 0.002f}, {0x8002b, 5, 45, 0.0f, 0.002f},
        {0x8002c, 6, 46, 0.0f, 0.002f},
    };
    for (const Channel& c : kChannels) {
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, mScene, nullptr));
        // A channel that cannot be created is left out and the others are still added;
        // SetEverywhere copes with the gap.
        if (parm == nullptr)
            continue;
        parm->IParm(gStrArray[c.nameSlot], 1, c.code, this, 0);
        parm->SetValueAllKeys(c.value);
        parm->SetInitValue(c.value);
        parm->SetTrackingScale(c.tracking);
        parm->SetInitTrackingScale(c.tracking);
        // A scale of zero would flatten the prop and leave its matrix without an inverse, so the
        // minimum lies just above it.
        if (c.code == 10)
            parm->SetMinValue(0.001f);
        AddParm(parm, false);
    }
}

void QEBaseProp::BuildGeom()
{
    // The old mesh goes first, so a failed read leaves the prop without a mesh rather than with an
    // outdated one.
    SetGeom(nullptr, nullptr, false);
    const std::string path = std::string(KorvuContentRootPath().c_str()) + kBaseMesh;
    GEOM* geom = GEOM_ReadWavefront(path.c_str(), nullptr);
    if (geom == nullptr) {
        QEWarnMissingGeometry(path.c_str());
        return;
    }
    SetGeom(geom, nullptr, true);
    mOwnsGeom = true;
    // Names the same file as kBaseMesh with colons as separators; the two have to change together.
    SetStorageInfo(6, 0, nullptr, ":Runtime:geometries:deform:base.obj");
    mEndPoint = {0.0f, 0.1f, 0.0f};
    if (MEMaterial* m = FindMaterialByInternalName("base")) {
        m->mModeSurfaceColor = MEMaterialColor4(0.819989f, 0.792615f, 0.0f, 1.0f);
        m->mModeLineColor = MEMaterialColor4(0.339971f, 0.305959f, 0.0f, 1.0f);
    }
}

void QEBaseProp::PositionToParent()
{
    if (mParent == nullptr)
        return;
    const VERTEX& min = mParent->mBoundsMin;
    const VERTEX& max = mParent->mBoundsMax;
    // Bounds of x -1 to 3, y 0.5 to 2 and z 0 to 1 give an extent of 4, so the scale becomes 6.4
    // and the translation (1, 0.5, 0.5).
    const float extent = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
    SetEverywhere(this, 10, static_cast<float>(extent * 1.6));
    SetEverywhere(this, 4, (max.x + min.x) * 0.5f);
    SetEverywhere(this, 5, min.y);
    SetEverywhere(this, 6, (max.z + min.z) * 0.5f);
    Interpolate();
}

bool QEBaseProp::MakeTrackingGeom(float, float, float, VERTEX)
{
    return TrackingGeomAsCopy();
}

int QEBaseProp::UpdateDlist(float (*view)[4])
{
    // After a failed read mGeom is still null, so the next call tries again.
    if (mGeom == nullptr)
        BuildGeom();
    if (mGeom == nullptr || gCustomRendered)
        return 0;
    return QEActor3D::UpdateDlist(view);
}

bool QEBaseProp::DoSave(BFile* file)
{
    // Leaving the prop out on purpose counts as success; false is kept for failed writes.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    // The chain stops at the first failed write, so a false result can leave the block half
    // written.
    bool ok = file->printf("\nbaseProp %s\n\t{\n", GetInternalName()) && WriteActorBlock(file);
    if (ok && mDeformerProp != nullptr)
        ok = file->printf("\tdeformerProp %s\n", mDeformerProp->GetInternalName());
    return ok && file->printf("\t}\n");
}

void RegisterBasePropObjects()
{
    QERegisterObjectCreator(QEBaseProp::kID, CreateBaseProp);
}
