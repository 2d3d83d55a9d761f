// The actor's export: handing its posed geometry to the host's enumerator, counting it for mesh
// export, and writing it as RenderMan text.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

bool BoxDisplay()
{
    return gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0);
}

// The eight corners of the box lo..hi in the order the box meshes use.
void WriteBoxCorners(VERTEX* out, const VERTEX& lo, const VERTEX& hi)
{
    // Corners 0 to 3 lie on the hi.z side and 4 to 7 repeat them at lo.z, so k and k + 4 differ
    // just in z. For lo (0,0,0) and hi (1,2,3), corner 2 is (1,2,3) and corner 6 is (1,2,0). `out`
    // needs room for eight vertices.
    const VERTEX corners[8] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z},
                               {lo.x, hi.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z},
                               {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
    std::copy(corners, corners + 8, out);
}

}  // namespace

// Accepts null and answers false for it. An actor must be switched on and have an edge list and a
// mesh with both vertices and polygons; bases, deformers, zones and force fields are then ruled
// out by type.
bool KvrExportableActor(QEActor3D* actor)
{
    if (actor == nullptr || actor->mGeom == nullptr || actor->mEdgeList == nullptr || !actor->GetOnOff())
        return false;
    if (actor->mGeom->numbVerts <= 0 || actor->mGeom->numbElems <= 0)
        return false;
    const QESceneObject::ID id = actor->GetType();
    return id != QEBaseProp::kID && !QESceneObject::IsIdOfKind(id, QESceneObject::kDeformerPropKind) &&
           !QESceneObject::IsIdOfKind(id, QESceneObject::kZonePropKind) && id != QEUniformFieldProp::kID &&
           id != QEConeForceFieldProp::kID && !QESceneObject::IsIdOfKind(id, QESceneObject::kZoneActorKind);
}

int QEActor3D::DrawDList()
{
    return EnumerateGeometry();
}

int QEActor3D::EnumerateGeometry()
{
    KvrGeometryEnumerator* enumerator = mScene != nullptr ? mScene->mExportEnumerator : nullptr;
    auto* hair = dynamic_cast<QEHairProp*>(this);
    QEHairGrowthGroup* group = hair != nullptr ? hair->mGrowthGroup : nullptr;
    // Hair is populated for the host just when all three hold: the prop has a growth group, an
    // enumerator is set, and its options ask for it. Other actors go straight to the posed
    // geometry.
    if (group == nullptr || enumerator == nullptr || (enumerator->mOptions & kEnumPopulateHair) == 0)
        return EnumeratePosedGeometry();
    // The group's display setting is borrowed for the export. The result is kept in a variable so
    // that the setting can be put back before returning.
    const bool shown = group->mShowPopulated;
    group->mShowPopulated = true;
    hair->Populate(false);
    const int result = EnumeratePosedGeometry();
    group->SetShowPopulated(shown);
    // The vertices computed during the export belong to the populated hair, so they are marked
    // stale and the next use computes them afresh.
    mFlags |= kActorWorldVertsStale;
    return result;
}

int QEActor3D::EnumeratePosedGeometry()
{
    // Cloth and hair dynamics run on the full mesh even in box display, as ComputeWorldSpaceVerts
    // arranges. Such an actor therefore keeps mGeom here and is turned into a box further down.
    const bool dynamic = FindParmByCode(kClothDynamicsChannelCode) != nullptr ||
                         FindParmByCode(kHairDynamicsChannelCode) != nullptr;
    const bool box = mTrackingGeom != nullptr && BoxDisplay();
    GEOM* mesh = box && !dynamic ? mTrackingGeom : mGeom;
    EDGELIST* list = box && !dynamic ? mTrackingEdgeList : mEdgeList;
    KvrGeometryEnumerator* enumerator = mScene != nullptr ? mScene->mExportEnumerator : nullptr;
    // Having nothing to hand over is not an error: the answer is 0, the same as after a successful
    // call.
    if (mesh == nullptr || list == nullptr || list->numEdges <= 0 || enumerator == nullptr ||
        mTypeId == kCameraID || !KvrExportableActor(this))
        return 0;

    // Set first and then cleared for the exceptions below. A mesh without the flag is still handed
    // to the enumerator, so the host has to read the flag to know what to show.
    mesh->flags |= kGeomIncluded;
    if ((enumerator->mOptions & kEnumGround) == 0 && std::strcmp(GetInternalName(), "GROUND") == 0)
        mesh->flags &= ~kGeomIncluded;
    // The centre-of-mass markers of the balance code arrive, like the ground, invisible.
    if (mTypeId == QESceneObject::kControlPropID)
        mesh->flags &= ~kGeomIncluded;
    // Hair arrives only when asked for and names its figure only as pyramids; its strands are not
    // tessellated (its box in box display is), so the option word goes without that bit meanwhile.
    const bool hair = mTypeId == QESceneObject::kHairPropID;
    if (hair && (enumerator->mOptions & kEnumHair) == 0)
        mesh->flags &= ~kGeomIncluded;
    const char* figure = mFigure != nullptr ? mFigure->GetInternalName() : nullptr;
    if (hair && (enumerator->mOptions & kEnumHairPyramids) == 0)
        figure = nullptr;
    // The destructor puts the option word back on whichever return is taken, including the early
    // one when memory runs out. The next actor then sees the host's own options.
    struct OptionsKept {
        KvrGeometryEnumerator* enumerator;
        uint32_t options;
        ~OptionsKept() { enumerator->mOptions = options; }
    } kept{enumerator, enumerator->mOptions};
    if (hair && !box)
        enumerator->mOptions &= ~kEnumTessellate;

    // The posed mesh leaves the engine by pointing the shared mesh at the posed vertices while the
    // enumerator reads it (docs/ARCHITECTURE.md, process-wide state), under the lock every such
    // swap takes: the mesh may be shared with an actor computing its normals on another thread.
    std::lock_guard<std::recursive_mutex> swap(SharedMeshLock());
    VERTEX* local = mesh->verts;
    mesh->verts = list->workVerts;
    VERTEX* copy = nullptr;
    // The host can ask for local vertices instead of posed ones. They are copied first, so that
    // the morphs below change the copy and not the vertices of a mesh that other actors may share.
    if (enumerator->mLocalVerts != 0) {
        copy = static_cast<VERTEX*>(MEM_Alloc(mesh->numbVerts, sizeof(VERTEX), 0));
        if (copy == nullptr) {
            // Out of memory: the mesh gets its own vertices back before the return, or it would go
            // on pointing at this actor's posed array.
            mesh->verts = local;
            return 0;
        }
        std::memcpy(copy, local, static_cast<size_t>(mesh->numbVerts) * sizeof(VERTEX));
        mesh->verts = copy;
        if (enumerator->mMorphs != 0) {
            VERTEX offset = mOrigin;
            QEForEachChannel(this, [&](QEParm* parm) {
                const ID type = parm->GetType();
                // Joints and smooth scales are left out, so the copy carries the actor's other
                // shape changes but not its bending. `offset` is a copy of the origin, handed on
                // from channel to channel.
                if (!IsIdOfKind(type, kJointKind) && !IsIdOfKind(type, kSmoothScaleKind))
                    parm->DoVertMunge(copy, mesh->numbVerts, &offset);
            });
        }
    }

    // A dynamic actor in box display arrives as the box of its posed bounds.
    GEOM* handed = mesh;
    EDGELIST* handedList = list;
    // The box needs eight vertices to write its corners into, hence more than 7. A smaller
    // tracking mesh leaves the full mesh as the one handed over.
    if (box && dynamic && mTrackingGeom->numbVerts > 7 && mTrackingEdgeList != nullptr) {
        VERTEX lo = {0, 0, 0}, hi = {0, 0, 0}, centre = {0, 0, 0};
        // Up to 100 polygons the step is 1; above that it grows with the mesh, so 1000 polygons
        // give a step of 50.
        const int step = mGeom->numbElems <= 100 ? 1 : mGeom->numbElems / 20;
        // This has to run while the swap is in force: for a dynamic actor `mesh` is mGeom, so the
        // bounds are taken from the vertices lent to it and not from its own.
        GEOM_BoundsPrecision(step, mGeom, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z, &centre.x, &centre.y,
                             &centre.z, false);
        WriteBoxCorners(mTrackingGeom->verts, lo, hi);
        mTrackingGeom->flags |= kGeomIncluded;
        handed = mTrackingGeom;
        handedList = mTrackingEdgeList;
    }

    // Parts of a figure that are not body parts mark their materials as figure materials.
    if (mFigure != nullptr && mTypeId != kBodyPartID) {
        // Both the slot and its material may be null. The mark goes on the material itself and
        // stays there after the export.
        for (int32_t m = 0; m < handed->NumMaterials(); ++m) {
            if (BGeomMaterial* slot = handed->Material(m)) {
                if (slot->mtl != nullptr)
                    slot->mtl->mMatFlags |= 0x800;
            }
        }
    }

    // The enumerator must be finished with the vertices when it returns, because the lines below
    // take the lent array away and free the copy. An actor without a parent passes null for both
    // parent names.
    const long answer = enumerator->Geometry(GetInternalName(), GetName(),
                                             mParent != nullptr ? mParent->GetInternalName() : nullptr,
                                             mParent != nullptr ? mParent->GetName() : nullptr, figure,
                                             handed, handedList->vertNormals, handedList->polyNormals);
    mesh->verts = local;
    if (copy != nullptr)
        MEM_Free(copy);
    // Any nonzero answer from the enumerator becomes -1, which EnumerateGeometry passes on to its
    // caller.
    return answer != 0 ? -1 : 0;
}

// Adds to the caller's totals and does not reset them, so they must be set to zero before the
// first actor. The codes 1 to 5 name the first condition that failed, and in those cases no total
// has been changed.
int QEActor3D::PrepareForExport(long* triangles, long* polygons, long* vertices, long* textureVertices,
                                long* maxPolygonSize)
{
    if (mGeom == nullptr)
        return 1;
    if (mEdgeList == nullptr)
        return 2;
    if ((mFlags & kActorInSelection) == 0)
        return 3;
    if (mGeom->numbVerts <= 0)
        return 4;
    if (mGeom->numbElems <= 0)
        return 5;
    for (int32_t p = 0; p < mGeom->numbElems; ++p) {
        const ELEMENT* e = mGeom->Elem(p);
        // Deleted polygons and those with fewer than three corners are not counted. A polygon of n
        // corners counts as n - 2 triangles, so a quad adds 2 triangles and 1 polygon.
        if ((e->flags & kElemDeleted) != 0 || e->numCorners <= 2)
            continue;
        *triangles += e->numCorners - 2;
        *polygons += 1;
        *maxPolygonSize = std::max<long>(*maxPolygonSize, e->numCorners);
    }
    *vertices += mGeom->numbVerts;
    if (mGeom->tex != nullptr)
        *textureVertices += mGeom->tex->numbTVerts;
    return 0;
}

// ---- arrays for the custom renderer ----------------------------------------------------------

namespace {

// Grows a MEM block of per-vertex records to the geometry's count with its crease duplicates, each
// duplicate a copy of its source vertex. A block that cannot grow stays as it was.
template <class T>
void GrowForCreases(T*& block, const MEGeom& geometry)
{
    // A missing array, or one that is not a MEM block, is skipped, because MEM_NumbBlocks and
    // MEM_TotalSize work on MEM blocks.
    if (block == nullptr || !MEM_IsMemBlock(block))
        return;
    const int32_t n = geometry.NumVerts(false), total = geometry.NumVerts(true);
    if (MEM_NumbBlocks(block) < n)
        return;  // shorter than the mesh: the sources of the duplicates are not all there
    T* grown = static_cast<T*>(MEM_TotalSize(block, total));
    if (grown == nullptr)
        return;
    // The pointer is passed by reference and updated here, since growing may move the block.
    // Pointers to the old block taken earlier must not be used after this.
    block = grown;
    if (MEM_NumbBlocks(grown) < total || geometry.mCreaseOrigVerts == nullptr)
        return;
    for (int32_t j = 0; j < geometry.mNumCreaseVerts; ++j) {
        const int32_t source = geometry.mCreaseOrigVerts[j];
        // Duplicates follow the n ordinary vertices. With n = 8 and sources {2, 5}, entry 8
        // becomes a copy of entry 2 and entry 9 of entry 5. A source outside 0 to n - 1 is
        // skipped.
        if (source >= 0 && source < n)
            grown[n + j] = grown[source];
    }
}

}  // namespace

int QEActor3D::UpdateArraysForK4Renderer(VERTEX** extra)
{
    const bool rendering =
        mScene != nullptr && (mScene->mRenderInProgress[0] != 0 || mScene->mRenderInProgress[1] != 0);
    // Goes on during custom-rendered display or a running render. Custom-rendered display also has
    // to wait for the hidden-line resolver, so nothing is resized while that is busy.
    if ((gCustomRendered == 0 && !rendering) || (gCustomRendered != 0 && gHidLineResolver.busy != 0) ||
        extra == nullptr)
        return 0;
    const bool box = BoxDisplay() && mTrackingGeom != nullptr;
    MEObject* object = box ? mTrackingMeshObject : mMeshObject;
    EDGELIST* list = box ? mTrackingEdgeList : mEdgeList;
    if (object == nullptr || object->mGeom == nullptr || object->mGeom->mGeom == nullptr || list == nullptr)
        return 0;
    const MEGeom& geometry = *object->mGeom;
    // The arrays grow before the normals are copied, so that the renderer's array has room for the
    // crease duplicates.
    GrowForCreases(list->workVerts, geometry);
    GrowForCreases(mRendererNormals, geometry);
    GrowForCreases(mBumpSpace, geometry);
    GrowForCreases(*extra, geometry);
    if (mRendererNormals != nullptr && list->vertNormals != nullptr && MEM_IsMemBlock(list->vertNormals)) {
        // The smallest of the three counts bounds the copy. With 10 vertices including duplicates,
        // 10 renderer normals and 8 vertex normals, 8 are copied and the last two stay as
        // GrowForCreases left them.
        const int32_t count = std::min(
            {geometry.NumVerts(true), MEM_NumbBlocks(mRendererNormals), MEM_NumbBlocks(list->vertNormals)});
        if (count > 0)
            std::memcpy(mRendererNormals, list->vertNormals, static_cast<size_t>(count) * sizeof(VERTEX));
    }
    return 0;
}

// ---- RenderMan text ---------------------------------------------------------------------------

namespace {

void WriteMaterial(FILE* file, const MEMaterial& m)
{
    std::fprintf(file, "Color [%f %f %f]\n", m.mKd.r, m.mKd.g, m.mKd.b);
    // Transparency becomes opacity, the same for all three channels: an mTMax of 0.25 is written
    // as 0.75.
    const float opacity = 1.0f - m.mTMax;
    std::fprintf(file, "Opacity [%f %f %f]\n", opacity, opacity, opacity);
    // The shader takes a single strength, so the largest of the three colour components is used,
    // times the fourth.
    const float kd = std::max({m.mKd.r, m.mKd.g, m.mKd.b}) * m.mKd.a;
    const float ks = std::max({m.mKa.r, m.mKa.g, m.mKa.b}) * m.mKa.a;
    const float ka = std::max(m.mKa.r, m.mKa.g);
    // Roughness is the reciprocal of the highlight exponent: 20 gives 0.05. An exponent of 0 is
    // written as 0 instead of being divided by.
    const float roughness = m.mNsExponent != 0.0f ? 1.0f / m.mNsExponent : 0.0f;
    if (m.mTextureMap < 1 || m.mMapNames[0].IsEmpty())
        std::fprintf(file, "Surface \"plastic\" \"Ka\" [%f] \"Kd\" [%f] \"Ks\" [%f] \"roughness\" [%f]\n", ka,
                     kd, ks, roughness);
    else
        std::fprintf(
            file,
            "Surface \"paintedplastic\" \"texturename\" [\"%s\"] \"Ka\" [%f] \"Kd\" [%f] \"Ks\" [%f] "
            "\"roughness\" [%f]\n",
            m.mMapNames[0].c_str(), ka, kd, ks, roughness);
}

void WriteTriple(FILE* file, const VERTEX& a, const VERTEX& b, const VERTEX& c)
{
    std::fprintf(file, "%f %f %f  %f %f %f  %f %f %f", a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
}

}  // namespace

void QEActor3D::WriteRIB(FILE* file)
{
    if (file == nullptr || mGeom == nullptr || mEdgeList == nullptr)
        return;
    const int32_t count = std::min(mGeom->numbVerts, mEdgeList->numVerts);
    // The draw array serves as scratch space, so the world-space vertices in workVerts are not
    // disturbed. Vertices beyond the smaller of the two counts are left out.
    VERTEX* work = mEdgeList->drawVerts;
    std::memcpy(work, mGeom->verts, static_cast<size_t>(count) * sizeof(VERTEX));
    VERTEX offset = mOrigin;
    QEForEachChannel(this, [&](QEParm* parm) { parm->DoVertMunge(work, count, &offset); });
    // Transforms in place and picks the matrix by the same rule as ComputeWorldSpaceVerts, so the
    // text shows the actor in the same pose.
    MAT_VertTransform(work, work, count, mHasDeformerParms && DoBends() ? mWorldMatrix : mFullWorldMatrix);

    VERTEX* own = mGeom->verts;
    // The two GEOM calls take the mesh and no vertex array, so the posed vertices stand in for its
    // own while they run. The text below reads positions from `work`, so the mesh can have its
    // array back right after.
    mGeom->verts = work;
    GEOM_SetBackfacing(mGeom, mEdgeList->viewNormals);
    if (VERTEX* normals = GEOM_MakeVertexNormals(mGeom, mEdgeList->viewNormals, mEdgeList->vertNormals))
        mEdgeList->vertNormals = normals;
    mGeom->verts = own;
    // An actor that is off writes no text, though its normals have been refreshed by then.
    if (!GetOnOff())
        return;

    // Colour, opacity and surface set inside this block end with the AttributeEnd at the bottom,
    // so they do not carry over to the next actor.
    std::fprintf(file, "AttributeBegin\n");
    std::fprintf(file, "Attribute \"identifier\" \"shadinggroup\" [\"%s\"]\n", GetName());
    std::fputs(
        "ShadingInterpolation \"smooth\"\nSides 1 \nTransformBegin\nIdentity\nOrientation \"rh\"\n"
        "Displacement \"null\"\nTransformEnd \n",
        file);
    const VERTEX* normals = mEdgeList->vertNormals;
    const MEMaterial* last = nullptr;
    for (int32_t p = 0; p < mGeom->numbElems; ++p) {
        const ELEMENT* e = mGeom->Elem(p);
        const BGeomMaterial* slot = mGeom->Material(e->material);
        // A material stays in force for the polygons that follow, so it is written again just when
        // it changes. A polygon without a material takes the last one written.
        if (slot != nullptr && slot->mtl != nullptr && slot->mtl != last) {
            WriteMaterial(file, *slot->mtl);
            last = slot->mtl;
        }
        if (e->numCorners <= 2)
            continue;
        const int32_t* corners = mGeom->sets + e->firstCorner;
        const T_ELEMENT* te =
            mGeom->tex != nullptr && p < mGeom->tex->numbTElems ? &mGeom->tex->telems[p] : nullptr;
        // Texture coordinates are written only if the texture polygon exists and has as many
        // corners as the mesh polygon, because the same corner positions index both below.
        const bool textured = te != nullptr && te->numCorners == e->numCorners;
        // Splits the polygon into a fan around its first corner: five corners give (0,1,2),
        // (0,2,3) and (0,3,4). Starting at k = 2 leaves a triangle as it is.
        for (int32_t k = 2; k < e->numCorners; ++k) {
            const int32_t v[3] = {corners[0], corners[k - 1], corners[k]};
            std::fprintf(file, "Polygon \"P\" [\n");
            WriteTriple(file, work[v[0]], work[v[1]], work[v[2]]);
            std::fprintf(file, "] ");
            if (normals != nullptr) {
                std::fprintf(file, "\"N\" [\n");
                WriteTriple(file, normals[v[0]], normals[v[1]], normals[v[2]]);
                std::fputc(']', file);
            }
            if (textured) {
                const int32_t* ts = mGeom->tex->tsets + te->firstCorner;
                const T_VERTEX& a = mGeom->tex->tverts[ts[0]];
                const T_VERTEX& b = mGeom->tex->tverts[ts[k - 1]];
                const T_VERTEX& c = mGeom->tex->tverts[ts[k]];
                // The v coordinate is flipped for RenderMan, whose t runs from the top of the
                // image downwards: 0.25 is written as 0.75.
                std::fprintf(file, "\"st\" [\n%f %f   %f %f   %f %f ]", a.u, 1.0f - a.v, b.u, 1.0f - b.v, c.u,
                             1.0f - c.v);
            }
            std::fputc('\n', file);
        }
    }
    std::fprintf(file, "AttributeEnd\n");
}
