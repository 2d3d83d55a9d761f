// An actor's materials: the look-up by internal name that material channels and the scene reader
// use, materials made for mesh slots, and the binding of its meshes' slots after a mesh change
// (its own list, or its figure's for a body part without custom material).
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMaterialNames.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

const char kQEActor3DMtlSrc[] = "QEngine/QEActor3D_Mtl";

// Appends to a list linked through mNext.
void AppendMaterial(MEMaterial*& head, MEMaterial* material)
{
    // Following the address of the link instead of the node lets an empty list, where head itself
    // is written, take the same path as a filled one.
    MEMaterial** link = &head;
    while (*link != nullptr)
        link = &(*link)->mNext;
    *link = material;
}

}  // namespace

// Makes a material for the slot without looking for one of the same name; callers search first.
// head's list takes the new material, and the slot just points to it.
void QEMakeSlotMaterial(MEMaterial*& head, BDependentProvider* supervisor, BGeomMaterial* slot,
                        void (*created)(MEMaterial*, void*), void* createdData)
{
    MEMaterial* material = AllocMaterial();
    // Without storage the problem is reported and both the list and the slot's binding stay as
    // they were.
    if (material == nullptr) {
        PB_CallAssert_(kQEActor3DMtlSrc, __LINE__);
        return;
    }
    material->SetSupervisor(supervisor);
    RandomizeMtl(material);
    material->SetInternalName(slot->name);
    AppendMaterial(head, material);
    slot->mtl = material;
    // The callback comes last, so it sees a material that is named, in the list and bound to its
    // slot.
    if (created != nullptr)
        created(material, createdData);
}

namespace {

// Compares addresses and does not read through material, so a slot that is unbound or points into
// another list can be tested as well.
bool InList(const MEMaterial* head, const MEMaterial* material)
{
    for (const MEMaterial* m = head; m != nullptr; m = m->mNext) {
        if (m == material)
            return true;
    }
    return false;
}

}  // namespace

// An unnamed slot gets a new, unnamed material once: a later mesh change keeps the one it is bound
// to (else each change would add another).
void QEBindMeshSlots(GEOM* mesh, MEMaterial*& head, BDependentProvider* supervisor,
                     void (*created)(MEMaterial*, void*), void* createdData)
{
    // A null mesh counts as one without slots.
    const int32_t count = mesh != nullptr ? mesh->NumMaterials() : 0;
    for (int32_t i = 0; i < count; ++i) {
        BGeomMaterial* slot = mesh->Material(i);
        if (slot == nullptr)
            continue;
        if (slot->name.IsEmpty()) {
            if (!InList(head, slot->mtl))
                QEMakeSlotMaterial(head, supervisor, slot, created, createdData);
            continue;
        }
        // Slots of the same name share a material: the first makes it and puts it in the list, the
        // next finds it there. Searching again for each slot is what makes this work.
        if (MEMaterial* found = QEFindMaterialInList(head, slot->name.c_str()))
            slot->mtl = found;
        else
            QEMakeSlotMaterial(head, supervisor, slot, created, createdData);
    }
}

// Returns null instead of throwing when storage runs out, so callers have to test the result, as
// QEMakeSlotMaterial does.
MEMaterial* AllocMaterial()
{
    return new (std::nothrow) MEMaterial(1, nullptr);
}

void RandomizeMtl(MEMaterial* material)
{
    if (material == nullptr)
        return;
    // The process's stream as it stands: re-seeding from the millisecond clock here would give every
    // material made in the same millisecond (all those of one read) the same colours.
    const float kdR = static_cast<float>(MATH_Random2(0.0, 1.0));
    const float kdG = static_cast<float>(MATH_Random2(0.0, 1.0));
    const float kdB = static_cast<float>(MATH_Random2(0.0, 1.0));
    // The second colour is drawn from 0 to 0.2 against 0 to 1 for the first, so it stays weak. mKa
    // is black, and all three get a fourth component of 1.
    const float ksR = static_cast<float>(MATH_Random2(0.0, 0.2));
    const float ksG = static_cast<float>(MATH_Random2(0.0, 0.2));
    const float ksB = static_cast<float>(MATH_Random2(0.0, 0.2));
    material->mKd = MEMaterialColor4(kdR, kdG, kdB, 1.0f);
    material->mKs = MEMaterialColor4(ksR, ksG, ksB, 1.0f);
    material->mKa = MEMaterialColor4(0.0f, 0.0f, 0.0f, 1.0f);
}

// The comparison is case-sensitive and the first match wins, so a later material of the same name
// is not found. Unnamed materials cannot be reached by name, and an empty name gives null.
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

// Adds without checking for the name; AddNewMaterialName calls FindMaterial first for that reason.
// The new material comes back through slot->mtl.
void QEActor3D::AddMaterial(BGeomMaterial* slot)
{
    if (slot != nullptr)
        QEMakeSlotMaterial(mMaterials, this, slot, mMaterialCallback, mMaterialCallbackData);
}

bool QEFindSlotMaterialInList(MEMaterial* head, BGeomMaterial* slot, MEMaterial** out)
{
    // Cleared before the tests, so the caller's pointer is defined on a false result too. The slot
    // is not bound here, and out may be null when just the answer is wanted.
    if (out != nullptr)
        *out = nullptr;
    if (slot == nullptr || slot->name.IsEmpty())
        return false;
    MEMaterial* found = QEFindMaterialInList(head, slot->name.c_str());
    if (out != nullptr)
        *out = found;
    return found != nullptr;
}

// Frees the material only if it is found in this list; one that belongs elsewhere is left alone.
void QEDeleteMaterialFromList(MEMaterial*& head, MEMaterial* material)
{
    for (MEMaterial** link = &head; material != nullptr && *link != nullptr; link = &(*link)->mNext) {
        if (*link == material) {
            *link = material->mNext;
            // The link is cut before the material is freed, so it no longer leads into the
            // remaining list.
            material->mNext = nullptr;
            FreeMaterial(material);
            return;
        }
    }
}

bool QEActor3D::FindMaterial(BGeomMaterial* slot, MEMaterial** out) const
{
    return QEFindSlotMaterialInList(mMaterials, slot, out);
}

void QEActor3D::ValidateGeomMaterials()
{
    // The tracking mesh and the origin marker may be the mesh itself: each mesh once.
    GEOM* meshes[3] = {mGeom, mTrackingGeom, mOriginGeom};
    for (int m = 0; m < 3; ++m) {
        // Compares each mesh with the ones before it. For meshes A, A, B the second is skipped;
        // for A, B, B the third is.
        const bool seen = (m >= 1 && meshes[m] == meshes[0]) || (m == 2 && meshes[2] == meshes[1]);
        if (meshes[m] != nullptr && !seen)
            QEBindMeshSlots(meshes[m], mMaterials, this, mMaterialCallback, mMaterialCallbackData);
    }
}

void QEActor3D::BindMeshMaterials()
{
    // The figure takes over only for an actor that has one, is not a prop and carries no custom
    // material. All others bind to their own list.
    if (mFigure != nullptr && !IsKindOf(kPropKind) && (mFlags & kActorCustomMaterial) == 0) {
        mFigure->IncludeActorMaterials(this);
        return;
    }
    ValidateGeomMaterials();
}

void QEActor3D::DeleteMaterial(MEMaterial* material)
{
    QEDeleteMaterialFromList(mMaterials, material);
}

// A body part also counts as modified when its figure is, so clearing the actor's own flag alone
// may not turn the answer to false.
bool QEActor3D::CheckMtlModified() const
{
    return (mFlags & kActorMtlModified) != 0 || (mFigure != nullptr && mFigure->CheckMtlModified());
}

// With propagate the figure gets the same value, so false clears its flag as well. Without it the
// figure's state stays.
void QEActor3D::SetMtlModified(bool modified, bool propagate)
{
    mFlags = modified ? (mFlags | kActorMtlModified) : (mFlags & ~kActorMtlModified);
    if (propagate && mFigure != nullptr)
        mFigure->SetMtlModified(modified);
    // The sorted flag is taken off both meshes whether modified is true or false. An actor without
    // mesh objects is passed over.
    for (MEObject* object : {mMeshObject, mTrackingMeshObject})
        if (object != nullptr && object->mGeom != nullptr)
            object->mGeom->mFlags &= ~kMEGeomSorted;
}

MEMaterial* QEActor3D::AddNewMaterialName(char* name)
{
    // A temporary slot that carries the name into the look-ups and the new material back out
    // through its mtl. A null name is treated as empty.
    BGeomMaterial slot;
    slot.SetName(name != nullptr ? name : "");
    if (mGeom != nullptr)
        GEOM_AddMaterialName(mGeom, slot.name.c_str());
    MEMaterial* found = nullptr;
    // The list searched is the one the actor draws its materials from: its own with custom
    // material, else its figure's. With neither the result is null, though the name has already
    // been added to the mesh.
    if ((mFlags & kActorCustomMaterial) != 0) {
        // An existing material of that name is returned as it is. An empty name is not found in
        // any list, so it makes a new material at each call.
        if (!FindMaterial(&slot, &found)) {
            AddMaterial(&slot);
            found = slot.mtl;
        }
    } else if (mFigure != nullptr) {
        if (!mFigure->FindMaterial(&slot, &found)) {
            mFigure->AddMaterial(&slot);
            found = slot.mtl;
        }
    } else {
        return nullptr;
    }
    if (mGeom != nullptr)
        SetStorageInfo(5, 0, nullptr, nullptr);
    return found;
}

// Returns the head of a list, not a single material; follow mNext for the rest. Null can mean an
// empty list or an actor with neither custom material nor figure.
MEMaterial* QEActor3D::GetMaterialPtr()
{
    if ((mFlags & kActorCustomMaterial) != 0)
        return mMaterials;
    return mFigure != nullptr ? mFigure->mMaterials : nullptr;
}

int QEActor3D::SetAnimateableMaterial(MEMaterial* material, bool on)
{
    if (material == nullptr)
        return 0;
    // Channels that already exist for this material are shown or hidden, not deleted or made
    // again. They are recognised by mMtlName rather than by their own names, which may be alike
    // for two materials.
    bool existed = false;
    auto showOrHide = [&](QEMaterialParm* channel) {
        if (channel->mMtlName == material->mInternalName) {
            channel->SetHidden(on ? 0 : 1);
            existed = true;
        }
    };
    QEForEachChannel<decltype(showOrHide), QEMaterialParm>(this, showOrHide);
    // Turning off ends here. Turning on goes further only if the actor had no channel for the
    // material. The result is 0 on every path.
    if (!on || existed)
        return 0;
    // The channels are named from the first five characters of the material's name, localised.
    char prefix[64];
    // "Preview" gives "Previ", and if localisation leaves that alone the first channel is called
    // "Previ_KdR". "%.5s" accepts shorter names too.
    std::snprintf(prefix, sizeof prefix, "%.5s", material->mInternalName.c_str());
    MakeLocalMaterialName(prefix, sizeof prefix);
    // One row per channel: type for CreateObject, name suffix and parameter code. Ids and codes
    // rise in step, from 0x280061 with 69 to 0x280075 with 89, which is 21 channels.
    static const struct {
        QESceneObject::ID id;
        const char* suffix;
        int code;
    } kChannels[] = {
        {0x280061, "KdR", 69},    {0x280062, "KdG", 70},    {0x280063, "KdB", 71},  {0x280064, "KsR", 72},
        {0x280065, "KsG", 73},    {0x280066, "KsB", 74},    {0x280067, "KaR", 75},  {0x280068, "KaG", 76},
        {0x280069, "KaB", 77},    {0x28006a, "TexR", 78},   {0x28006b, "TexG", 79}, {0x28006c, "TexB", 80},
        {0x28006d, "RflR", 81},   {0x28006e, "RflG", 82},   {0x28006f, "RflB", 83}, {0x280070, "Ns", 84},
        {0x280071, "BmpStr", 85}, {0x280072, "RflStr", 86}, {0x280073, "TMin", 87}, {0x280074, "TMax", 88},
        {0x280075, "TExpo", 89},
    };
    for (const auto& c : kChannels) {
        QEMaterialParm* channel =
            dynamic_cast<QEMaterialParm*>(QEScene::CreateObject(c.id, mScene, mHandler));
        // A channel that cannot be made is left out, and the others are still created.
        if (channel == nullptr)
            continue;
        char name[128];
        std::snprintf(name, sizeof name, "%s_%s", prefix, c.suffix);
        channel->IParm(name, 1, c.code, this, 0);
        resetParmValue(channel, material->mInternalName, this);
    }
    return 0;
}

// Gives the polygons of one group new texture coordinates by projecting them through the camera.
// Returns 0 when done and -1 for missing input, an unknown group or lack of storage.
int QEActor3D::GroupPerspectiveTex(QECamera* camera, const char* group)
{
    if (camera == nullptr || mGeom == nullptr || mEdgeList == nullptr || group == nullptr)
        return -1;
    GEOM* mesh = mGeom;
    // The positions are worked out in the edge list's buffer, so no more vertices are used than
    // both the mesh and that buffer hold.
    const int32_t count = std::min(mesh->numbVerts, mEdgeList->numVerts);
    // The buffers hold one corner's texture index and coordinates per mesh vertex: a polygon's
    // corners are at most that many.
    const size_t room = static_cast<size_t>(std::max(mesh->numbVerts, 1));
    std::unique_ptr<int32_t[]> indices(new (std::nothrow) int32_t[room]);
    std::unique_ptr<T_VERTEX[]> coords(new (std::nothrow) T_VERTEX[room]);
    if (indices == nullptr || coords == nullptr)
        return -1;

    // Posed as the display poses it, then through the camera's view onto texture space.
    float viewToUV[4][4];
    camera->GetViewUVMat(viewToUV);
    // The edge list's draw buffer serves as scratch and its contents are overwritten; the mesh's
    // own vertices are not moved.
    VERTEX* work = mEdgeList->drawVerts;
    std::memcpy(work, mesh->verts, static_cast<size_t>(count) * sizeof(VERTEX));
    VERTEX offset = mOrigin;
    QEForEachChannel(this, [&](QEParm* parm) { parm->DoVertMunge(work, count, &offset); });
    float uvFromModel[4][4];
    // DoBends is called only when the actor has deformer channels. If it then returns true the
    // world matrix is used, in all other cases the full world matrix.
    MAT_Concat4x4(mHasDeformerParms && DoBends() ? mWorldMatrix : mFullWorldMatrix, viewToUV, uvFromModel);
    MAT_VertTransform(work, work, count, uvFromModel);

    int32_t word = 0;
    // A group is one bit in a word of each polygon's group bits; zero means the mesh has no group
    // of that name.
    const uint32_t bit = GEOM_GetGroupBit(mesh, group, &word);
    if (bit == 0)
        return -1;
    if (mesh->tex == nullptr) {
        if (mesh->TexAlloc() == nullptr)
            return -1;
        // A mesh without texture data gets one empty entry per polygon, so that telems[p] belongs
        // to polygon p. The loop below relies on that.
        for (int32_t i = 0; i < mesh->numbElems; ++i) {
            const T_ELEMENT empty = {0, 0};
            short err = 0;
            T_ELEMENT* grown = static_cast<T_ELEMENT*>(MEM_Append(mesh->tex->telems, &empty, 1, &err));
            if (grown == nullptr || err != 0)
                return -1;
            // Appending may move the block, so pointer and count are stored after each step before
            // the next append uses them.
            mesh->tex->telems = grown;
            ++mesh->tex->numbTElems;
        }
    }
    GEOM_TEX* tex = mesh->tex;
    MEM_SetDesiredExtra(tex->tsets, 200);
    MEM_SetDesiredExtra(tex->tverts, 200);
    for (int32_t p = 0; p < mesh->numbElems && p < tex->numbTElems; ++p) {
        const ELEMENT* elem = mesh->Elem(p);
        if ((elem->groupBits()[word] & bit) == 0)
            continue;
        const int32_t n = elem->numCorners;
        // n must not exceed numbVerts, the size of the two buffers, and the corners must lie
        // inside the mesh's corner list. Polygons that fail this keep the texture coordinates they
        // had.
        if (n <= 0 || n > mesh->numbVerts || elem->firstCorner < 0 || elem->firstCorner + n > mesh->numbSets)
            continue;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t v = mesh->sets[elem->firstCorner + j];
            // A corner whose vertex has no worked-out position falls back to zero instead of
            // reading past the buffer.
            const VERTEX& at = v >= 0 && v < count ? work[v] : VERTEX{0.0f, 0.0f, 0.0f};
            // The vertical coordinate is flipped: a projected y of 0.25 becomes 0.75.
            coords[j] = T_VERTEX{at.x, 1.0f - at.y};
            // Each corner gets a texture vertex of its own, numbered from the present end of the
            // list. With 100 there already, a four-cornered polygon uses 100 to 103. This holds
            // because the count is raised after both appends.
            indices[j] = tex->numbTVerts + j;
        }
        short err = 0;
        int32_t* sets = static_cast<int32_t*>(MEM_Append(tex->tsets, indices.get(), n, &err));
        if (sets == nullptr || err != 0)
            return -1;
        // Stored at once, since the old block may be gone. If the next append fails, the entries
        // added here stay beyond numbTSets and are not counted.
        tex->tsets = sets;
        T_VERTEX* tverts = static_cast<T_VERTEX*>(MEM_Append(tex->tverts, coords.get(), n, &err));
        if (tverts == nullptr || err != 0)
            return -1;
        tex->tverts = tverts;
        // Reads numbTSets before it is raised: with 300 corners so far and n = 4 the polygon
        // starts at 300, and the next one at 304.
        tex->telems[p].firstCorner = tex->numbTSets;
        tex->telems[p].numCorners = n;
        tex->numbTSets += n;
        tex->numbTVerts += n;
    }
    SetStorageInfo(5, 0, nullptr, nullptr);
    MEM_SetDesiredExtra(tex->tsets, 0);
    // Polygons pointed at new coordinates no longer refer to their earlier ones, so the clean-up
    // follows once all of them are done.
    GEOM_DeleteUnusedVerts(mesh, false, true);
    UpdateChangedGeom(mesh != mTrackingGeom, true);
    return 0;
}
