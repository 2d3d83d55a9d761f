#include "Plugin/KorvuSdk/QEGeometryExportEnumerator.h"

#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "Base/BTriangluate.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kQEGeometryExportEnumeratorSrc = "Plugin/KorvuSdk/QEGeometryExportEnumerator";
constexpr float kDefaultRootWidth = 0.005f;
constexpr float kDefaultTipWidth = 0.002f;

// One VERTEX per entry copied into a new MEM_ block; null for none or out of memory.
VERTEX* CopyVectors(const VERTEX* from, int32_t count)
{
    if (!from || count <= 0)
        return nullptr;
    auto* to = static_cast<VERTEX*>(MEM_Alloc(count, sizeof(VERTEX), 0));
    if (to)
        std::memcpy(to, from, sizeof(VERTEX) * static_cast<size_t>(count));
    return to;
}

void FreeMesh(GEOM*& mesh, VERTEX*& vertexNormals, VERTEX*& polygonNormals)
{
    if (mesh)
        GEOM_Free(mesh);
    if (vertexNormals)
        MEM_Free(vertexNormals);
    if (polygonNormals)
        MEM_Free(polygonNormals);
    mesh = nullptr;
    vertexNormals = polygonNormals = nullptr;
}

// A texture record of one texture vertex (0, 0) that every corner uses; false out of memory.
bool AddPlainTexture(GEOM* mesh)
{
    GEOM_TEX* tex = GEOM_TexAlloc();
    if (!tex)
        return false;
    mesh->tex = tex;
    // The new record's arrays are empty blocks; they give way to sized ones.
    MEM_Free(tex->tverts);
    MEM_Free(tex->tsets);
    MEM_Free(tex->telems);
    tex->tverts = static_cast<T_VERTEX*>(MEM_Alloc(1, sizeof(T_VERTEX), 0));
    tex->tsets = static_cast<int32_t*>(MEM_Alloc(std::max(mesh->numbSets, 1), sizeof(int32_t), 0));
    tex->telems = static_cast<T_ELEMENT*>(MEM_Alloc(std::max(mesh->numbElems, 1), sizeof(T_ELEMENT), 0));
    if (!tex->tverts || !tex->tsets || !tex->telems) {
        GEOM_TexFree(mesh);
        mesh->tex = nullptr;
        return false;
    }
    tex->tverts[0] = T_VERTEX{};
    tex->numbTVerts = 1;
    std::fill(tex->tsets, tex->tsets + mesh->numbSets, 0);
    tex->numbTSets = mesh->numbSets;
    for (int32_t p = 0; p < mesh->numbElems; ++p) {
        const ELEMENT* e = mesh->Elem(p);
        tex->telems[p] = T_ELEMENT{e->firstCorner, e->numCorners};
    }
    tex->numbTElems = mesh->numbElems;
    return true;
}

// The scene's actor of that internal name, of no figure or of a figure.
QEActor3D* FindActor(QEScene* scene, const char* internalName)
{
    if (!scene || !internalName)
        return nullptr;
    if (QEActor3D* actor = scene->GetActorByInternalName(internalName))
        return actor;
    for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
        QEFigure* figure = scene->mFigureList.NthItem(f);
        for (int32_t i = 1; figure && i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            if (actor && std::strcmp(actor->GetInternalName(), internalName) == 0)
                return actor;
        }
    }
    return nullptr;
}

void CopyName(char (&to)[QEGeometryExportEnumerator::kNameLength], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from)
        std::strncpy(to, from, sizeof to - 1);
}

}  // namespace

QEGeometryExportEnumerator::QEGeometryExportEnumerator(KvrScene* scene, QEScene* engineScene,
                                                       KvrGeometryEnumerator* host, long flags,
                                                       long polygonSize)
    : mFlags(flags),
      mPolygonSize(polygonSize),
      mHost(host),
      mEngineScene(engineScene),
      mScene(scene),
      mCopyMesh(GEOM_Copy)
{
    mOptions = static_cast<uint32_t>(flags);
    if (flags & kEnumUnified) {
        mPieceCapacity = scene ? static_cast<size_t>(std::max(scene->mPartCount + scene->mHairCount, 0L)) : 0;
        mPieces.reserve(mPieceCapacity);
        mPieceVertexNormals.reserve(mPieceCapacity);
        mPiecePolygonNormals.reserve(mPieceCapacity);
        mFreeProps.resize(scene ? static_cast<size_t>(std::max(scene->mFreePropCount, 0L)) : 0);
    }
}

QEGeometryExportEnumerator::~QEGeometryExportEnumerator()
{
    FreePieces();
    for (FreeProp& entry : mFreeProps)
        FreeMesh(entry.handed, entry.vertexNormals, entry.polygonNormals);
}

void QEGeometryExportEnumerator::SetMeshCopier(MeshCopier copier)
{
    mCopyMesh = copier ? copier : GEOM_Copy;
}

void QEGeometryExportEnumerator::FreePieces()
{
    for (size_t i = 0; i < mPieces.size(); ++i)
        FreeMesh(mPieces[i], mPieceVertexNormals[i], mPiecePolygonNormals[i]);
    mPieces.clear();
    mPieceVertexNormals.clear();
    mPiecePolygonNormals.clear();
    mPieceCount = 0;
}

long QEGeometryExportEnumerator::Geometry(const char* internalName, const char* name,
                                          const char* parentInternalName, const char* parentName,
                                          const char* figureInternalName, GEOM* mesh, VERTEX* vertexNormals,
                                          VERTEX* polygonNormals)
{
    const long flags = static_cast<long>(mOptions);
    if (!mesh || (mesh->flags & kGeomIncluded) == 0)
        return 0;
    QEActor3D* actor = FindActor(mEngineScene, internalName);
    // Hair without its bit has arrived with its export bit clear, and names its figure (so joins the
    // figure's unified mesh) only as pyramids: the actor decides both.
    auto* hair = dynamic_cast<QEHairProp*>(actor);

    GEOM* copy = nullptr;
    VERTEX* vn = nullptr;
    VERTEX* pn = nullptr;
    if ((flags & kEnumHairPyramids) && hair && !hair->WantsTrackingDList()) {
        QEHairGrowthGroup* group = hair->mGrowthGroup;
        const float rootWidth = group ? group->mWidthRange[1] * group->mHairWidthMaxScale : kDefaultRootWidth;
        const float tipWidth = group ? group->mWidthRange[0] * group->mHairWidthMinScale : kDefaultTipWidth;
        ++mCopies;
        if (GEOM_ExtrudePyramidal(mesh, rootWidth, tipWidth, 3, true, true, &copy) != 0 || !copy)
            return -1;
        pn = static_cast<VERTEX*>(MEM_Alloc(std::max(copy->numbElems, 1), sizeof(VERTEX), 0));
        if (pn)
            GEOM_CalcPolyNormals(copy, pn);
        vn = pn ? GEOM_MakeVertexNormals(copy, pn, nullptr) : nullptr;
        if (!pn || !vn) {
            FreeMesh(copy, vn, pn);
            return -1;
        }
    } else {
        copy = mCopyMesh(mesh, 3);
        ++mCopies;
        vn = CopyVectors(vertexNormals, mesh->numbVerts);
        pn = CopyVectors(polygonNormals, mesh->numbElems);
        if (!copy || (vertexNormals && mesh->numbVerts > 0 && !vn) ||
            (polygonNormals && mesh->numbElems > 0 && !pn)) {
            FreeMesh(copy, vn, pn);
            return -1;
        }
    }

    if ((flags & kEnumUnified) && figureInternalName) {
        // Another figure's piece: the pending figure is handed over first.
        if (mPending && std::strcmp(mCurrentFigure.c_str(), figureInternalName) != 0 && DoUniMesh() != 0) {
            FreeMesh(copy, vn, pn);
            return -1;
        }
        if (!mPending) {
            mPending = true;
            mPieceCount = 0;
            mCurrentFigure = figureInternalName;
            CopyName(mNameRecord[0], figureInternalName);
            CopyName(mNameRecord[1], "");
            CopyName(mNameRecord[2], "");
            CopyName(mNameRecord[3], parentInternalName);
            CopyName(mNameRecord[4], parentName);
        }
        mPieces.push_back(copy);
        mPieceVertexNormals.push_back(vn);
        mPiecePolygonNormals.push_back(pn);
        ++mPieceCount;
        return 0;
    }

    if (flags & kEnumTessellate)
        GEOM_Tessellate(copy, mPolygonSize, &pn);
    if (!copy->tex && !AddPlainTexture(copy)) {
        FreeMesh(copy, vn, pn);
        return -1;
    }
    const long answer = mHost ? mHost->Geometry(internalName, name, parentInternalName, parentName,
                                                figureInternalName, copy, vn, pn)
                              : 0;
    FreeMesh(copy, vn, pn);
    return answer;
}

void QEGeometryExportEnumerator::UniMeshNames(BString& rootInternal, BString& rootName,
                                              BString& parentInternal, BString& parentName)
{
    QEFigure* figure = mEngineScene ? mEngineScene->GetFigureByInternalName(mNameRecord[0]) : nullptr;
    QEActor3D* root = figure ? figure->mRootActor : nullptr;
    if (!root)
        root = FindActor(mEngineScene, mNameRecord[3]);
    if (!root) {
        rootInternal = mNameRecord[0];
        rootName = mNameRecord[0];
        parentInternal = mNameRecord[3];
        parentName = mNameRecord[4];
        return;
    }
    rootInternal = root->GetInternalName();
    rootName = root->GetName();
    QEActor3D* parent = root->mParent;
    QEActor3D* target = root->mConformingTarget;
    if (!parent) {
        parentInternal = "";
        parentName = "";
    } else if (std::strcmp(parent->GetInternalName(), root->GetInternalName()) == 0) {
        parentInternal = parent->GetInternalName();
        parentName = "";
    } else if (parent->mFigure == root->mFigure || (!parent->mFigure && !target)) {
        parentInternal = parent->GetInternalName();
        parentName = parent->GetName();
    } else if (target && target->mFigure) {
        parentInternal = target->GetInternalName();
        parentName = target->mFigure->GetName();
    } else {
        parentInternal = parent->GetInternalName();
        parentName = parent->mFigure ? parent->mFigure->GetName() : parent->GetName();
    }
}

long QEGeometryExportEnumerator::DoUniMesh()
{
    if (!mPending)
        return 0;
    // The call's own flags: a hair piece that hands the last figure over has the option word
    // without kEnumTessellate.
    const long flags = mFlags;
    MtlNameMap names;
    std::vector<MEMaterial*> recorded;
    for (GEOM* piece : mPieces) {
        for (int32_t m = 0; m < piece->NumMaterials(); ++m) {
            BGeomMaterial* slot = piece->Material(m);
            MEMaterial* material = slot ? slot->mtl : nullptr;
            PB_ASSERT(material != nullptr, kQEGeometryExportEnumeratorSrc);
            BString known;
            if (!material || names.Lookup(material, known))
                continue;
            names[material] = material->mInternalName;
            recorded.push_back(material);
        }
    }
    auto restoreNames = [&]() {
        for (MEMaterial* material : recorded)
            material->SetInternalName(names[material]);
    };

    GEOM* merged = nullptr;
    VERTEX* vn = nullptr;
    VERTEX* pn = nullptr;
    const bool keepNames = mHost && (mHost->mOptions & kEnumKeepMaterialNames) != 0;
    const int made = GEOM_CreateUniMesh(static_cast<long>(mPieces.size()), mPieces.data(), &merged,
                                        mPieceVertexNormals.data(), &vn, mPiecePolygonNormals.data(), &pn, 0,
                                        keepNames ? 1 : 0, nullptr);
    if (made != 0 || !merged) {
        FreeMesh(merged, vn, pn);
        restoreNames();
        return -1;
    }
    if ((flags & kEnumWeld) && GEOM_WeldVertex(merged, nullptr, nullptr) != 0) {
        FreeMesh(merged, vn, pn);
        restoreNames();
        return -2;
    }
    if (flags & kEnumTessellate)
        GEOM_Tessellate(merged, mPolygonSize, &pn);

    BString rootInternal, rootName, parentInternal, parentName;
    UniMeshNames(rootInternal, rootName, parentInternal, parentName);
    const long answer = mHost
                            ? mHost->Geometry(rootInternal.c_str(), rootName.c_str(), parentInternal.c_str(),
                                              parentName.c_str(), mNameRecord[0], merged, vn, pn)
                            : 0;
    restoreNames();
    FreeMesh(merged, vn, pn);
    if (answer == -1)
        return -3;
    FreePieces();
    mPending = false;
    return 0;
}

void QEGeometryExportEnumerator::UpdateUnimeshVertsOffsets()
{
    if ((mOptions & kEnumUnified) == 0 || mCurrentFigure.IsEmpty())
        return;
    QEFigure* figure = mEngineScene ? mEngineScene->GetFigureByInternalName(mCurrentFigure.c_str()) : nullptr;
    PB_ASSERT(figure != nullptr, kQEGeometryExportEnumeratorSrc);
    if (!figure)
        return;
    int32_t total = 0;
    for (GEOM* piece : mPieces) {
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            if (actor && actor->mGeom == piece)
                actor->mUniMeshVertexOffset = total;
        }
        total += piece->numbVerts;
    }
}

void QEGeometryExportEnumerator::DoArray(QEActor3D* actor, GEOM** meshes, VERTEX** vertexNormals,
                                         VERTEX** polygonNormals)
{
    if (!actor || !meshes || !vertexNormals || !polygonNormals)
        return;
    std::vector<QEActor3D*> stack{actor};
    while (!stack.empty()) {
        QEActor3D* at = stack.back();
        stack.pop_back();
        for (int32_t i = at->mChildList ? at->mChildList->Count() : 0; i >= 1; --i) {
            if (auto* child = dynamic_cast<QEActor3D*>(at->mChildList->NthItem(i)))
                stack.push_back(child);
        }
        if (at == actor)
            continue;
        for (FreeProp& entry : mFreeProps) {
            if (entry.match && at->mGeom == entry.match) {
                meshes[mPieceCount] = entry.handed;
                vertexNormals[mPieceCount] = entry.vertexNormals;
                polygonNormals[mPieceCount] = entry.polygonNormals;
                ++mPieceCount;
            }
        }
    }
}
