// An actor's materials: the look-up by internal name that material channels and the scene reader
// use, materials made for mesh slots, and the binding of its meshes' slots after a mesh change
// (its own list, or its figure's for a body part without custom material).
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"

#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEFigure.h"

#include <cstring>
#include <new>

namespace {

const char kSrc[] = "QEngine/QEActor3D_Mtl";

// Appends to a list linked through mNext.
void AppendMaterial(MEMaterial*& head, MEMaterial* material)
{
    MEMaterial** link = &head;
    while (*link != nullptr)
        link = &(*link)->mNext;
    *link = material;
}

// A new material named as the slot, supervised by `supervisor`, at the end of the list and bound
// to the slot.
void MakeSlotMaterial(MEMaterial*& head, BDependentProvider* supervisor, BGeomMaterial* slot)
{
    MEMaterial* material = AllocMaterial();
    if (material == nullptr) {
        PB_CallAssert_(kSrc, __LINE__);
        return;
    }
    material->SetSupervisor(supervisor);
    RandomizeMtl(material);
    material->SetInternalName(slot->name);
    AppendMaterial(head, material);
    slot->mtl = material;
}

bool InList(const MEMaterial* head, const MEMaterial* material)
{
    for (const MEMaterial* m = head; m != nullptr; m = m->mNext) {
        if (m == material)
            return true;
    }
    return false;
}

// Every slot of the mesh bound to the list's material of its name, made when missing. An unnamed
// slot gets a new, unnamed material once: a later mesh change keeps the one it is bound to
// (else each change would add another).
void BindSlots(GEOM* mesh, MEMaterial*& head, BDependentProvider* supervisor)
{
    const int32_t count = mesh != nullptr ? mesh->NumMaterials() : 0;
    for (int32_t i = 0; i < count; ++i) {
        BGeomMaterial* slot = mesh->Material(i);
        if (slot == nullptr)
            continue;
        if (slot->name.IsEmpty()) {
            if (!InList(head, slot->mtl))
                MakeSlotMaterial(head, supervisor, slot);
            continue;
        }
        if (MEMaterial* found = QEFindMaterialInList(head, slot->name.c_str()))
            slot->mtl = found;
        else
            MakeSlotMaterial(head, supervisor, slot);
    }
}

}  // namespace

MEMaterial* AllocMaterial()
{
    return new (std::nothrow) MEMaterial(1, nullptr);
}

void RandomizeMtl(MEMaterial* material)
{
    if (material == nullptr)
        return;
    MATH_Randomize();
    const float kdR = static_cast<float>(MATH_Random2(0.0, 1.0));
    const float kdG = static_cast<float>(MATH_Random2(0.0, 1.0));
    const float kdB = static_cast<float>(MATH_Random2(0.0, 1.0));
    const float ksR = static_cast<float>(MATH_Random2(0.0, 0.2));
    const float ksG = static_cast<float>(MATH_Random2(0.0, 0.2));
    const float ksB = static_cast<float>(MATH_Random2(0.0, 0.2));
    material->mKd = MEMaterialColor4(kdR, kdG, kdB, 1.0f);
    material->mKs = MEMaterialColor4(ksR, ksG, ksB, 1.0f);
    material->mKa = MEMaterialColor4(0.0f, 0.0f, 0.0f, 1.0f);
}

MEMaterial* QEFindMaterialInList(MEMaterial* head, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (MEMaterial* m = head; m != nullptr; m = m->mNext) {
        if (!m->mInternalName.IsEmpty() && std::strcmp(m->mInternalName.c_str(), name) == 0)
            return m;
    }
    return nullptr;
}

MEMaterial* QEActor3D::FindMaterialByInternalName(const char* name) const
{
    return QEFindMaterialInList(mMaterials, name);
}

void QEActor3D::AddMaterial(BGeomMaterial* slot)
{
    if (slot != nullptr)
        MakeSlotMaterial(mMaterials, this, slot);
}

bool QEActor3D::FindMaterial(BGeomMaterial* slot, MEMaterial** out) const
{
    if (out != nullptr)
        *out = nullptr;
    if (slot == nullptr || slot->name.IsEmpty())
        return false;
    MEMaterial* found = FindMaterialByInternalName(slot->name.c_str());
    if (out != nullptr)
        *out = found;
    return found != nullptr;
}

void QEActor3D::ValidateGeomMaterials()
{
    // The tracking mesh and the origin marker may be the mesh itself: each mesh once.
    GEOM* meshes[3] = {mGeom, mTrackingGeom, mOriginGeom};
    for (int m = 0; m < 3; ++m) {
        const bool seen = (m >= 1 && meshes[m] == meshes[0]) || (m == 2 && meshes[2] == meshes[1]);
        if (meshes[m] != nullptr && !seen)
            BindSlots(meshes[m], mMaterials, this);
    }
}

void QEActor3D::BindMeshMaterials()
{
    if (mFigure != nullptr && !IsKindOf(kPropKind) && (mFlags & kActorCustomMaterial) == 0) {
        // The figure takes the slots over: one figure material per name, shared by its parts.
        if (mGeom == nullptr || mGeom->NumMaterials() == 0)
            return;
        BindSlots(mGeom, mFigure->mMaterials, mFigure);
        if (mTrackingGeom != nullptr && mTrackingGeom != mGeom)
            BindSlots(mTrackingGeom, mFigure->mMaterials, mFigure);
        return;
    }
    ValidateGeomMaterials();
}
