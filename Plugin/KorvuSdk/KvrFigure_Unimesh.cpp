// The figure wrapper's unified mesh: the engine figure's merged mesh, or one of its own made from
// the body parts' world-space meshes without welding, and the look-up of a polygon's actor.
#include "Plugin/KorvuSdk/KvrFigure.h"

#include "Base/BArrayString.h"
#include "Base/BGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kKvrFigureUnimeshSrc = "Plugin/KorvuSdk/KvrFigure_Unimesh";
constexpr uint32_t kActorFirstFlag = 0x1;

}  // namespace

int ActorVOffsetCompare(const void* a, const void* b)
{
    const long x = static_cast<const KvrActorVOffset*>(a)->offset;
    const long y = static_cast<const KvrActorVOffset*>(b)->offset;
    return x < y ? -1 : (x > y ? 1 : 0);
}

GEOM* KvrFigure::CreateUnimesh(bool own)
{
    PB_ASSERT(mFigure != nullptr && mUnimesh == nullptr, kKvrFigureUnimeshSrc);
    // The mesh held stays, with the switch that says how to free it.
    if (!mFigure || mUnimesh)
        return mFigure ? mUnimesh : nullptr;
    mOwnUnimesh = own;
    if (!own) {
        const BArrayString none;
        if (mFigure->CreateUniMeshData(none) != 0)
            return nullptr;
        mUnimesh = mFigure->mUniMeshGeom;
        return mUnimesh;
    }

    if (mUnimeshActors.GetCount() > 0)
        mUnimeshActors.RemoveAt(0, mUnimeshActors.GetCount());
    mUnimeshOffsets.clear();
    int32_t verts = 0, sets = 0, elems = 0;
    for (int32_t i = 1; i <= mFigure->mActorList.Count(); ++i) {
        QEActor3D* actor = mFigure->mActorList.NthItem(i);
        if (!actor || (actor->mFlags & kActorFirstFlag) || actor->GetType() != QESceneObject::kBodyPartID ||
            !actor->mGeom || actor->mGeom->numbElems <= 0)
            continue;
        PB_ASSERT(actor->WorldSpaceVerts() != nullptr, kKvrFigureUnimeshSrc);
        if (!actor->WorldSpaceVerts())
            continue;
        mUnimeshActors.Add(actor);
        mUnimeshOffsets.push_back(verts);
        verts += actor->mGeom->numbVerts;
        sets += actor->mGeom->numbSets;
        elems += actor->mGeom->numbElems;
    }
    if (mUnimeshActors.Count() == 0)
        return nullptr;

    GEOM* mesh = GEOM_AllocNumbGroups(0);
    if (!mesh || GEOM_ReallocMembers(mesh, elems, verts, sets, 0) != 0) {
        GEOM_Free(mesh);
        return nullptr;
    }
    mesh->SetNumMaterials(1);
    mesh->flags = 0;
    int32_t setBase = 0, elemBase = 0;
    for (int32_t a = 0; a < mUnimeshActors.Count(); ++a) {
        QEActor3D* actor = mUnimeshActors.NthItem(a + 1);
        GEOM* part = actor->mGeom;
        const long offset = mUnimeshOffsets[static_cast<size_t>(a)];
        std::memcpy(mesh->verts + offset, actor->WorldSpaceVerts(), sizeof(VERTEX) * part->numbVerts);
        for (int32_t s = 0; s < part->numbSets; ++s)
            mesh->sets[setBase + s] = part->sets[s] + static_cast<int32_t>(offset);
        for (int32_t e = 0; e < part->numbElems; ++e) {
            const ELEMENT* from = part->Elem(e);
            ELEMENT* to = mesh->Elem(elemBase + e);
            to->firstCorner = from->firstCorner + setBase;
            to->numCorners = from->numCorners;
            to->flags = from->flags;
            to->type = from->type;
            to->material = 0;
            to->smoothing = 0;
        }
        setBase += part->numbSets;
        elemBase += part->numbElems;
    }
    mUnimesh = mesh;
    return mUnimesh;
}

long KvrFigure::UpdateUnimesh()
{
    if (!mFigure) {
        PB_ASSERT(false, kKvrFigureUnimeshSrc);
        return 0;
    }
    if (!mUnimesh)
        return 0;
    if (!mOwnUnimesh)
        return mFigure->UpdateUniMeshData();
    for (int32_t a = 0; a < mUnimeshActors.Count(); ++a) {
        QEActor3D* actor = mUnimeshActors.NthItem(a + 1);
        const int32_t count = actor->mGeom ? actor->mGeom->numbVerts : 0;
        // The tracking mesh is the actor's own mesh unless it is a box; a box has other vertices.
        const bool sameMesh = actor->mTrackingGeom && actor->mTrackingGeom->numbVerts == count;
        VERTEX* posed = sameMesh ? actor->WorldSpaceTrackingVerts() : actor->WorldSpaceVerts();
        const long offset = mUnimeshOffsets[static_cast<size_t>(a)];
        if (posed && offset + count <= mUnimesh->numbVerts)
            std::memcpy(mUnimesh->verts + offset, posed, sizeof(VERTEX) * count);
    }
    return 0;
}

void KvrFigure::FreeUnimesh()
{
    if (!mUnimesh)
        return;
    if (mOwnUnimesh)
        GEOM_Free(mUnimesh);
    else if (mFigure && mFigure->mUniMeshGeom == mUnimesh)
        mFigure->FreeUniMeshData();
    mUnimesh = nullptr;
}

const std::vector<KvrActorVOffset>& KvrFigure::OffsetTable(bool own)
{
    std::vector<KvrActorVOffset>& table = own ? mOwnPolyTable : mPolyTable;
    bool& built = own ? mOwnPolyTableBuilt : mPolyTableBuilt;
    if (built || !mFigure)
        return table;
    built = true;
    if (own) {
        for (int32_t a = 0; a < mUnimeshActors.Count(); ++a)
            table.push_back({mUnimeshActors.NthItem(a + 1), mUnimeshOffsets[static_cast<size_t>(a)]});
    } else {
        for (int32_t i = 1; i <= mFigure->mActorList.Count(); ++i) {
            QEActor3D* actor = mFigure->mActorList.NthItem(i);
            if (actor && actor->mUniMeshVertexOffset >= 0)
                table.push_back({actor, actor->mUniMeshVertexOffset});
        }
    }
    if (!table.empty())
        std::qsort(table.data(), table.size(), sizeof(KvrActorVOffset), ActorVOffsetCompare);
    return table;
}

const char* KvrFigure::QueryActorInternalNameFromPolyId(GEOM* mesh, long polygon)
{
    if (!mesh || polygon < 0 || polygon >= mesh->numbElems)
        return nullptr;
    const ELEMENT* elem = mesh->Elem(static_cast<int32_t>(polygon));
    const int32_t first = elem->numCorners > 0 ? mesh->sets[elem->firstCorner] : -1;
    if (first < 0 || first >= mesh->numbVerts) {
        PB_ASSERT(false, kKvrFigureUnimeshSrc);
        return nullptr;
    }
    const std::vector<KvrActorVOffset>& table = OffsetTable(mOwnUnimesh && mesh == mUnimesh);
    if (table.empty())
        return nullptr;
    const KvrActorVOffset* found = &table.front();
    for (const KvrActorVOffset& entry : table) {
        if (entry.offset <= first)
            found = &entry;
    }
    return found->actor->GetInternalName();
}
