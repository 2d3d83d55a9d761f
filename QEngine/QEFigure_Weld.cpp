// Welding the posed figure and the unified mesh of its body parts.
//
// CreateUniMeshData(excluded)
//   hidden parts on, excluded ones (and those below an excluded head, hand or foot) off
//   CreateUnibodyGeom: parts in list order, weld-goal vertices snapped, one group per actor
//   visibility restored; GEOM_WeldVertex re-points polygons, the map keeps every vertex
// UpdateUniMeshData: one block copy per actor at its mUniMeshVertexOffset
// InitMetastream: the full-body prop of the figure's geometry file, kept as a bendable
// WeldActors: posed vertices (and shaded normals) taken from the weld-goal partners; crease
//   duplicates of welded vertices shade as their source; crease vertices follow the posed mesh
#include "QEngine/QEFigure.h"

#include "Base/BArrayString.h"
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

bool IsBodyPartWithPolygons(const QEActor3D* actor)
{
    return actor != nullptr && actor->GetType() == QESceneObject::kBodyPartID && actor->mGeom != nullptr &&
           actor->mGeom->numbElems > 0;
}

// The internal name, cut at its last ':' unless the whole name is asked for.
std::string ActorGroupName(const QEActor3D* actor, bool keepNameSuffix)
{
    std::string name = actor->GetInternalName();
    if (!keepNameSuffix) {
        const size_t colon = name.rfind(':');
        if (colon != std::string::npos)
            name.resize(colon);
    }
    return name;
}

// The display styles that show shaded or hidden-line surfaces, whose normals must meet at seams.
bool StyleCopiesNormals(int32_t style)
{
    switch (style) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 14:
        case 15:
        case 16:
            return true;
        default:
            return false;
    }
}

// The mesh object's mesh reads the edge list's normals, which grow to hold the crease duplicates'
// normals after the mesh's own; a duplicate of a welded vertex takes its source's normal, so that
// both sides of a crease along a seam shade as the partner does. Pointed again at every weld: the
// list's normal arrays move when they are recomputed.
void FixCreaseDuplicateNormals(MEObject* object, EDGELIST* list, const int32_t* map, int32_t mapped)
{
    MEGeom* mesh = object != nullptr ? object->mGeom : nullptr;
    if (mesh == nullptr || mesh->mGeom == nullptr || mesh->mNumCreaseVerts <= 0 ||
        mesh->mCreaseOrigVerts == nullptr || list->vertNormals == nullptr ||
        !MEM_IsMemBlock(list->vertNormals))
        return;
    const int32_t own = mesh->mGeom->numbVerts;
    const int32_t total = own + mesh->mNumCreaseVerts;
    if (MEM_NumbBlocks(list->vertNormals) < total) {
        VERTEX* grown = static_cast<VERTEX*>(MEM_TotalSize(list->vertNormals, total));
        if (grown == nullptr || MEM_NumbBlocks(grown) < total)
            return;
        list->vertNormals = grown;
    }
    mesh->SetUseExternalNormals(true);
    mesh->mVertNormals = list->vertNormals;
    mesh->mPolyNormals = list->polyNormals;
    for (int32_t k = 0; k < mesh->mNumCreaseVerts; ++k) {
        const int32_t source = mesh->mCreaseOrigVerts[k];
        if (source >= 0 && source < mapped && map[source] != -1)
            list->vertNormals[own + k] = list->vertNormals[source];
    }
}

// The crease vertices of the object's mesh moved to where the list's posed vertices put their
// sources (the list's vertex block holds them after its own since the creases were made).
void UpdateCreaseVertices(MEObject* object, EDGELIST* list)
{
    MEGeom* mesh = object != nullptr ? object->mGeom : nullptr;
    if (mesh == nullptr || mesh->mGeom == nullptr || list == nullptr || list->workVerts == nullptr ||
        mesh->mNumCreaseVerts <= 0)
        return;
    if (!MEM_IsMemBlock(list->workVerts) ||
        MEM_GetTotalNumbBlocks(list->workVerts) < mesh->mGeom->numbVerts + mesh->mNumCreaseVerts)
        return;
    mesh->SetTemporaryVertArray(list->workVerts);
    mesh->UpdateCreaseVerts();
    mesh->RestoreOrigVertArray();
}

}  // namespace

// ==== the merged mesh ============================================================================

GEOM* QEFigure::CreateUnibodyGeom(bool clearGroups, bool keepNameSuffix, bool shownOnly, bool bakeMorphs,
                                  int* outCount, QEActor3D** outActors)
{
    if (outCount != nullptr)
        *outCount = 0;
    if (outCount != nullptr && outActors == nullptr)
        return nullptr;
    auto included = [shownOnly](const QEActor3D* actor) {
        return IsBodyPartWithPolygons(actor) && (!shownOnly || actor->GetOnOff());
    };

    // With bakeMorphs every part merges from a copy of its vertices, so that snapping the seams
    // leaves the (cache-shared) meshes as they are. Constant morph targets are absorbed when the
    // meshes are read, so the copies need nothing applied.
    struct Baked {
        GEOM* mesh;
        VERTEX* own;
        std::vector<VERTEX> copy;
    };
    std::vector<Baked> baked;
    std::vector<GEOM*> meshes;
    int32_t vertices = 0;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (!included(actor))
            continue;
        GEOM_VerifyAndFix(actor->mGeom);
        meshes.push_back(actor->mGeom);
        if (bakeMorphs)
            baked.push_back(
                {actor->mGeom, actor->mGeom->verts,
                 std::vector<VERTEX>(actor->mGeom->verts, actor->mGeom->verts + actor->mGeom->numbVerts)});
        if (outCount != nullptr)
            outActors[(*outCount)++] = actor;
        actor->mUniMeshVertexOffset = vertices;
        vertices += actor->mGeom->numbVerts;
    }
    if (outCount != nullptr && *outCount == 0)
        return nullptr;
    for (Baked& b : baked)
        b.mesh->verts = b.copy.data();

    // Seams closed in the meshes themselves, so that welding the merged mesh joins them.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (!included(actor))
            continue;
        const QEWeldGoals& goals = actor->mWeldGoals;
        for (int32_t j = 0; j < goals.count; ++j) {
            const QEActor3D* partner = goals.actors[j];
            const int32_t* map = goals.maps[j];
            if (partner == nullptr || map == nullptr || !partner->GetOnOff() || partner->mGeom == nullptr)
                continue;
            const GEOM* theirs = partner->mGeom;
            for (int32_t k = 0; k < actor->mGeom->numbVerts; ++k) {
                if (map[k] >= 0 && map[k] < theirs->numbVerts)
                    actor->mGeom->verts[k] = theirs->verts[map[k]];
            }
        }
    }

    const std::string setupName = std::string(GetName()) + "_SETUP";
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor != nullptr && actor->mGeom != nullptr && actor->mGeom->numbElems > 0 &&
            strInternalNameMatch(actor->GetInternalName(), setupName.c_str())) {
            meshes.push_back(actor->mGeom);
            break;
        }
    }

    GEOM* merged = nullptr;
    const int status =
        GEOM_CreateUniMesh(static_cast<long>(meshes.size()), meshes.empty() ? nullptr : meshes.data(),
                           &merged, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    for (Baked& b : baked)
        b.mesh->verts = b.own;
    if (status < 0 || merged == nullptr)
        return nullptr;

    // One group per body part with a mesh; the actor-group bits, inverted, clear a polygon of
    // every actor group before it joins its own.
    std::vector<uint32_t> actorGroupMask;
    std::vector<std::pair<int32_t, uint32_t>> slots;  // per included actor: word and bit
    char cleaned[256];
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr || actor->GetType() != kBodyPartID || actor->mGeom == nullptr)
            continue;
        int32_t word = 0;
        const uint32_t bit = merged->AddGroupName(ActorGroupName(actor, keepNameSuffix).c_str(), &word,
                                                  cleaned, sizeof cleaned);
        if (bit == 0)
            continue;
        if (static_cast<size_t>(word) >= actorGroupMask.size())
            actorGroupMask.resize(static_cast<size_t>(word) + 1, 0u);
        actorGroupMask[static_cast<size_t>(word)] |= bit;
        if (included(actor))
            slots.emplace_back(word, bit);
    }
    const int32_t words = merged->numbGroups / 32;
    if (clearGroups) {
        for (int32_t p = 0; p < merged->numbElems; ++p)
            std::memset(merged->Elem(p)->groupBits(), 0, static_cast<size_t>(words) * sizeof(uint32_t));
        // Only the actor groups keep their names: they alone hold polygons now.
        for (int32_t g = 0; g < merged->NumGroupNames(); ++g) {
            const size_t word = static_cast<size_t>(g / 32);
            if (word >= actorGroupMask.size() || (actorGroupMask[word] & (1u << (g % 32))) == 0)
                merged->SetGroupName(g, "");
        }
    }
    int32_t poly = 0;
    size_t slot = 0;
    for (int32_t i = 1; i <= mActorList.Count() && slot < slots.size(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (!included(actor))
            continue;
        const auto [word, bit] = slots[slot++];
        for (int32_t p = 0; p < actor->mGeom->numbElems && poly < merged->numbElems; ++p, ++poly) {
            uint32_t* bits = merged->Elem(poly)->groupBits();
            for (int32_t w = 0; w < words && static_cast<size_t>(w) < actorGroupMask.size(); ++w)
                bits[w] &= ~actorGroupMask[static_cast<size_t>(w)];
            if (word < words)
                bits[word] |= bit;
        }
    }
    return merged;
}

// ==== the unified mesh for the host ==============================================================

void QEFigure::FreeUniMeshData()
{
    if (mUniMeshGeom != nullptr)
        GEOM_Free(mUniMeshGeom);
    if (mUniMeshVertexMap != nullptr)
        MEM_Free(mUniMeshVertexMap);
    delete[] mUniMeshActors;
    mUniMeshGeom = nullptr;
    mUniMeshVertexMap = nullptr;
    mUniMeshActors = nullptr;
    mNumUniMeshActors = 0;
}

namespace {

// The vertex map and the welded polygons of a freshly built unified mesh: 0, or -1 with every
// field freed.
int FinishUniMesh(QEFigure* figure)
{
    if (figure->mUniMeshGeom != nullptr) {
        const int32_t n = figure->mUniMeshGeom->numbVerts;
        figure->mUniMeshVertexMap = static_cast<int32_t*>(MEM_Calloc(n > 0 ? n : 1, sizeof(int32_t), 0));
        if (figure->mUniMeshVertexMap != nullptr &&
            GEOM_WeldVertex(figure->mUniMeshGeom, nullptr, figure->mUniMeshVertexMap) == 0)
            return 0;
    }
    figure->FreeUniMeshData();
    return -1;
}

}  // namespace

int QEFigure::CreateUniMeshData(const BArrayString& excluded)
{
    FreeUniMeshData();
    mUniMeshActors = new (std::nothrow) QEActor3D*[static_cast<size_t>(mActorList.Count()) + 1];
    if (mUniMeshActors == nullptr)
        return -1;

    // A head, hand or foot named in the list takes every actor below it along.
    std::vector<const char*> extremities;
    for (const char* name : {"head", "lHand", "rHand", "lFoot", "rFoot"}) {
        if (excluded.Index(name, true) >= 0)
            extremities.push_back(name);
    }
    auto isExcluded = [&](const QEActor3D* actor) {
        for (uint32_t i = 0; i < excluded.Count(); ++i) {
            const std::string name = std::string(excluded[i].c_str()).substr(0, 255);
            if (strInternalNameMatch(actor->GetInternalName(), name.c_str()))
                return true;
        }
        for (const char* name : extremities) {
            if (actor->OfChild(name) != nullptr)
                return true;
        }
        return false;
    };

    // Visibility channels must not undo the switches below while the parts compute.
    QEActor3D::sIgnoreVisibilityParm = true;
    std::vector<QEActor3D*> switchedOff, switchedOn;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (!IsBodyPartWithPolygons(actor))
            continue;
        // A hidden part the caller named stays out too: the callers list what they want left out.
        if (isExcluded(actor)) {
            if (actor->GetOnOff()) {
                actor->SetOnOff(false, false);
                switchedOff.push_back(actor);
            }
        } else if (!actor->GetOnOff()) {
            actor->SetOnOff(true, false);
            switchedOn.push_back(actor);
        }
    }
    mUniMeshGeom = CreateUnibodyGeom(true, true, true, true, &mNumUniMeshActors, mUniMeshActors);
    for (QEActor3D* actor : switchedOff)
        actor->SetOnOff(true, false);
    for (QEActor3D* actor : switchedOn)
        actor->SetOnOff(false, false);
    QEActor3D::sIgnoreVisibilityParm = false;
    return FinishUniMesh(this);
}

int QEFigure::CreateUniMeshData(BDynamicArray<QEActor3D*>* excluded)
{
    FreeUniMeshData();
    mUniMeshActors = new (std::nothrow) QEActor3D*[static_cast<size_t>(mActorList.Count()) + 1];
    if (mUniMeshActors == nullptr)
        return -1;
    std::vector<QEActor3D*> switchedOff;
    for (int32_t i = 1; excluded != nullptr && i <= excluded->Count(); ++i) {
        QEActor3D* actor = excluded->NthItem(i);
        if (IsBodyPartWithPolygons(actor) && actor->GetOnOff()) {
            actor->SetOnOff(false, false);
            switchedOff.push_back(actor);
        }
    }
    mUniMeshGeom = CreateUnibodyGeom(true, true, true, true, &mNumUniMeshActors, mUniMeshActors);
    for (QEActor3D* actor : switchedOff)
        actor->SetOnOff(true, false);
    return FinishUniMesh(this);
}

int QEFigure::UpdateUniMeshData()
{
    if (mUniMeshGeom == nullptr || mUniMeshVertexMap == nullptr)
        return -1;
    if (mUniMeshActors == nullptr)
        return -2;
    VERTEX* const merged = mUniMeshGeom->verts;
    const int32_t total = mUniMeshGeom->numbVerts;
    for (int32_t i = 0; i < mNumUniMeshActors; ++i) {
        QEActor3D* actor = mUniMeshActors[i];
        const EDGELIST* list = actor->mEdgeList;
        if (list == nullptr || list->workVerts == nullptr || actor->mGeom == nullptr)
            continue;
        const int32_t count = actor->mGeom->numbVerts;
        const int32_t first = actor->mUniMeshVertexOffset;
        // A part whose mesh changed size since the build is left out rather than overrun the block.
        if (count <= 0 || first < 0 || first > total - count || count > list->numVerts)
            continue;
        std::memcpy(merged + first, list->workVerts, static_cast<size_t>(count) * sizeof(VERTEX));
    }
    return 0;
}

// ==== welding the posed figure ===================================================================

void QEFigure::WeldActors(bool forRender)
{
    const bool customRendered = gCustomRendered != 0;
    const bool rendererArrays = forRender && customRendered;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        EDGELIST* own = actor->mEdgeList;
        const QEWeldGoals& goals = actor->mWeldGoals;
        if (!actor->DoBends() || goals.count == 0 || actor->mGeom == nullptr || own == nullptr ||
            own->workVerts == nullptr)
            continue;
        const bool normals = customRendered || StyleCopiesNormals(actor->DisplayStyle(true));
        const int32_t n = actor->mGeom->numbVerts < own->numVerts ? actor->mGeom->numbVerts : own->numVerts;
        for (int32_t j = 0; j < goals.count; ++j) {
            QEActor3D* partner = goals.actors[j];
            const int32_t* map = goals.maps[j];
            if (map == nullptr || partner == nullptr || partner->mEdgeList == nullptr || !partner->GetOnOff())
                continue;
            EDGELIST* theirs = partner->mEdgeList;
            VERTEX* ownVerts = rendererArrays ? own->drawVerts : own->workVerts;
            const VERTEX* theirVerts = rendererArrays ? theirs->drawVerts : theirs->workVerts;
            if (ownVerts == nullptr || theirVerts == nullptr)
                continue;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t g = map[k];
                if (g < 0 || g >= theirs->numVerts)
                    continue;
                ownVerts[k] = theirVerts[g];
                if (own->drawW != nullptr && theirs->drawW != nullptr)
                    own->drawW[k] = theirs->drawW[g];
                if (!normals)
                    continue;
                if (own->vertNormals != nullptr && theirs->vertNormals != nullptr)
                    own->vertNormals[k] = theirs->vertNormals[g];
                if (forRender && own->bumpSpaces != nullptr && theirs->bumpSpaces != nullptr)
                    own->bumpSpaces[k] = theirs->bumpSpaces[g];
                if (actor->mGeomChanged == 0) {
                    MarkSharedEdge(own->rendererEdges, k);
                    MarkSharedEdge(theirs->rendererEdges, g);
                }
            }
            FixCreaseDuplicateNormals(actor->mMeshObject, own, map, n);
        }
        actor->mGeomChanged = 1;
    }
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        if (actor->WantsTrackingDList())
            UpdateCreaseVertices(actor->mTrackingMeshObject, actor->mTrackingEdgeList);
        else
            UpdateCreaseVertices(actor->mMeshObject, actor->mEdgeList);
    }
}

// ==== the metastream prop ========================================================================

int QEFigure::InitMetastream()
{
    if (mBendables != nullptr && mBendables->Count() > 0)
        return 0;
    // The cache's mesh, held by the prop as body parts hold theirs.
    GEOM* body = gGeomHandler != nullptr
                     ? gGeomHandler->FindGeomByNameAndType("_FULL_BODY_", 0, 0, 1, 1, mFigureResFile, 0, 0)
                     : nullptr;
    if (body != nullptr) {
        GEOM_VerifyAndFix(body);
        RemoveExtraGroups(body, this);
        GEOM_WeldVertex(body, nullptr, nullptr);
    }
    if (mScene == nullptr)
        return 0;
    QESceneObject* made = QEScene::CreateObject(kPropID, mScene, mScene->mHandler);
    QEProp* prop = dynamic_cast<QEProp*>(made);
    if (prop == nullptr) {
        delete made;
        return 0;
    }
    prop->IProp();
    const std::string name = std::string(GetInternalName()) + "_BENDABLE";
    prop->QESceneObject::SetName(name.c_str());
    if (body != nullptr)
        prop->SetGeom(body, nullptr, true);
    // A top actor: held by the scene's list, which frees it, until the bendables are deleted.
    prop->SetParentByActor(nullptr, false, false, false, nullptr, false, false, true, -1);
    mScene->AddActorToEnd(prop, 0, 0);
    prop->SetOnOff(true, true);
    AddBendable(prop);
    return 0;
}
