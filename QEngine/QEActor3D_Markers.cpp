// The small meshes an actor builds for display: the tracking box that stands in while dragging,
// the origin and end-point markers, and the setup-mode bone that replaces a body part's mesh.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char kQEActor3DMarkersSrc[] = "QEngine/QEActor3D_Markers";

// Corners 0 to 3 lie at z = +0.5 and 4 to 7 at z = -0.5, both rings in the same order, so corner i
// + 4 is behind corner i. kBoxFaces indexes this order; change the two together.
const VERTEX kUnitBox[8] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},   {0.5f, 0.5f, 0.5f},
                            {-0.5f, 0.5f, 0.5f},  {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
                            {0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, -0.5f}};
// The corners run counter-clockwise seen from outside, which gives outward normals. The position
// in the table matters too: MakeTrackingGeom picks faces 3 (all corners at y = +0.5) and 5 (all at
// y = -0.5) by index.
const int32_t kBoxFaces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {1, 5, 6, 2},
                                 {2, 6, 7, 3}, {4, 0, 3, 7}, {4, 5, 1, 0}};

// A mesh of the vertices and polygons (kind per polygon); null when storage fails.
GEOM* BuildMesh(const std::vector<VERTEX>& verts, const std::vector<std::vector<int32_t>>& polys,
                const std::vector<char>& kinds)
{
    GEOM* mesh = GEOM_Alloc();
    if (mesh == nullptr)
        return nullptr;
    short failed = 0;
    mesh->verts =
        static_cast<VERTEX*>(MEM_Append(mesh->verts, verts.data(), static_cast<int>(verts.size()), &failed));
    // The count is set only once the vertices are in, so a failed append does not leave a mesh
    // that claims vertices it lacks.
    mesh->numbVerts = failed ? 0 : static_cast<int32_t>(verts.size());
    bool ok = !failed;
    const uint32_t noGroups[1] = {0};
    // The first polygon that cannot be added ends the loop through ok. kinds is indexed unchecked
    // and needs an entry for each polygon.
    for (size_t i = 0; ok && i < polys.size(); ++i)
        ok = GEOM_AddElemAsSets(mesh, polys[i].data(), static_cast<int32_t>(polys[i].size()), nullptr, 0,
                                kinds[i], noGroups, 0, nullptr, 0) == 1;
    // A half-built mesh is freed here, so callers get either the complete mesh or null and have
    // nothing to clean up.
    if (!ok) {
        GEOM_Free(mesh);
        return nullptr;
    }
    GEOM_MakeDefaultMaterial(mesh);
    return mesh;
}

// Compares axis by axis with a tolerance of 0.00001, not by distance; CreateSkeletonGeom uses it
// to catch bones without a direction.
bool Coincide(const VERTEX& a, const VERTEX& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f &&
           std::fabs(a.z - b.z) <= 0.00001f;
}

// Zeroes one byte per polygon of mesh, so list must have been built from that same mesh. A list
// without the array is accepted.
void ClearFacing(EDGELIST* list, const GEOM* mesh)
{
    if (list->backFacing != nullptr)
        std::memset(list->backFacing, 0, static_cast<size_t>(mesh->numbElems));
}

}  // namespace

// ---- tracking box -----------------------------------------------------------------------------

bool QEActor3D::MakeTrackingGeom(float sx, float sy, float sz, VERTEX center)
{
    if (mTrackingGeom != nullptr && mTrackingGeom == mGeom)
        PB_CallAssert_(kQEActor3DMarkersSrc, __LINE__);
    // Here the tracking edge list is the actor's own. Both tracking pointers are dropped first, so
    // that FreeTrackingGeom below does not reach a list mEdgeList still points to.
    if (mEdgeList != nullptr && mEdgeList == mTrackingEdgeList) {
        mTrackingGeom = nullptr;
        mTrackingEdgeList = nullptr;
    }
    // A tracking mesh that is the actor's own mesh is let go without being freed, since mGeom goes
    // on using it.
    if (mTrackingGeom != mGeom)
        FreeTrackingGeom();
    mTrackingGeom = nullptr;
    const bool ground = std::strcmp(GetInternalName(), "GROUND") == 0;
    if (ground)
        mWantsTrackingDList = 0;
    // sx, sy and sz are full edge lengths. With sx = 2, a prop's box reaches 0.5 * 2 * 1 = 1 to
    // either side of center.x, another actor's 0.5 * 2 * 0.75 = 0.75.
    const float factor = IsIdOfKind(mTypeId, kPropKind) ? 1.0f : 0.75f;
    std::vector<VERTEX> verts;
    for (const VERTEX& v : kUnitBox)
        verts.push_back(
            {v.x * sx * factor + center.x, v.y * sy * factor + center.y, v.z * sz * factor + center.z});
    // The ground keeps all eight vertices though its two faces are the only ones added, so the
    // indices in kBoxFaces hold for both cases.
    std::vector<std::vector<int32_t>> faces;
    for (int f = 0; f < 6; ++f) {
        if (!ground || f == 3 || f == 5)  // the ground: top and bottom
            faces.emplace_back(kBoxFaces[f], kBoxFaces[f] + 4);
    }
    GEOM* box = BuildMesh(verts, faces, std::vector<char>(faces.size(), kElemFace));
    if (box == nullptr)
        return false;
    GEOM_VerifyAndFix(box);
    // Until this point mTrackingGeom is null, so a failed build leaves the actor without a
    // tracking mesh rather than with a stale pointer.
    mTrackingGeom = box;
    mOwnsTrackingGeom = true;
    // The result is that of InitDList, so false does not by itself mean that no box was built.
    return InitDList();
}

// ---- origin and end-point markers -------------------------------------------------------------

GEOM* QEActor3D::MakeOriginGeom()
{
    // The marker is built once. Later changes of the bounds do not resize it as long as
    // mOriginGeom is set.
    if (mOriginGeom != nullptr)
        return mOriginGeom;
    const float extent = std::max(mBoundsMax.x - mBoundsMin.x,
                                  std::max(mBoundsMax.y - mBoundsMin.y, mBoundsMax.z - mBoundsMin.z));
    // The size is 40% of the longest side of the bounds, but at least 0.05: a side of 1.0 gives
    // 0.4, a side of 0.1 would give 0.04 and is raised to 0.05.
    mOriginGeom = GEOM_MakeOriginGeom(std::max(0.4f * extent, 0.05f));
    mOwnsOriginGeom = mOriginGeom != nullptr;
    return mOriginGeom;
}

// The mesh, edge list and mesh object are made at the first show that can make them and are kept
// when the marker is hidden; hiding just clears mDisplayOrigin.
void QEActor3D::DisplayOrigin(bool show, bool hideChannels)
{
    mDisplayOrigin = show;
    if (show) {
        if (mOriginGeom == nullptr)
            MakeOriginGeom();
        if (mOriginGeom != nullptr && mOriginEdgeList == nullptr)
            mOriginEdgeList = EDGE_BuildEdgeList(mOriginGeom);
    }
    // Showing reveals the three channels with these codes. Hiding conceals them if hideChannels is
    // set; otherwise they stay as they are. A code the actor has no channel for is passed over.
    if (show || hideChannels) {
        for (int code : {17, 19, 21}) {
            if (QEParm* offset = FindParmByCode(code))
                offset->SetHidden(show ? 0 : 1);
        }
    }
    // The mesh object needs a scene that has its mMEScene. Without one the step is skipped, and a
    // later call with show set makes up for it.
    if (show && mOriginGeom != nullptr && mOriginMeshObject == nullptr && mScene != nullptr &&
        mScene->mMEScene != nullptr) {
        mOriginMeshObject =
            QEMakeMeshObject(std::string(GetInternalName()) + "_origin", mOriginGeom, true, mScene->mMEScene);
        QEInstallMeshObjectProcs(mOriginMeshObject, this);
    }
    SetChanged(true);
}

void QEActor3D::DisplayEndPoint(bool show)
{
    mDisplayEndPoint = show;
    if (!show)
        return;
    // mDisplayEndPoint stays set when the mesh cannot be made; RemakeEndPointDList tests the mesh
    // and edge list itself.
    if (mOriginGeom == nullptr && MakeOriginGeom() == nullptr)
        return;
    if (mOriginEdgeList == nullptr)
        mOriginEdgeList = EDGE_BuildEdgeList(mOriginGeom);
    // Both markers share the mesh in mOriginGeom, but transformed positions live in the edge list.
    // A list of its own keeps the end point from overwriting the origin marker's positions.
    if (mEndPointEdgeList == nullptr)
        mEndPointEdgeList = EDGE_BuildEdgeList(mOriginGeom);
}

void QEActor3D::RemakeOriginDList(float (*)[4])
{
    if (!mDisplayOrigin || mOriginEdgeList == nullptr || mOriginGeom == nullptr)
        return;
    float m[4][4], t[4][4];
    // Matrices are combined in the order they apply to a vertex: first the move to mOrigin, then
    // the actor's own orientation if it has one, then the world matrix. t serves as scratch, and
    // the result is copied back to m.
    MAT_Translate(mOrigin.x, mOrigin.y, mOrigin.z, m);
    if ((mFlags & kActorOwnOrientation) != 0) {
        MAT_Concat4x3(m, mInvOrientationMatrix, t);
        MAT_Copy(t, m);
    }
    MAT_Concat4x3(m, mWorldMatrix, t);
    ClearFacing(mOriginEdgeList, mOriginGeom);
    MAT_VertTransformHomo(mOriginGeom->verts, mOriginEdgeList->workVerts, mOriginEdgeList->drawW,
                          mOriginGeom->numbVerts, t);
}

void QEActor3D::RemakeEndPointDList(float (*view)[4])
{
    if (!mDisplayEndPoint || mEndPointEdgeList == nullptr || mOriginGeom == nullptr)
        return;
    float m[4][4], t[4][4];
    MAT_Translate(mEndPoint.x, mEndPoint.y, mEndPoint.z, m);
    // The turn is made about mOrigin: move to the origin, apply mInvOrientationMatrix, move back,
    // then go to the end point. With an identity orientation, origin y = 2 and end point y = 3, a
    // marker vertex at y = 0 goes 0, 2, 2, 0, 3, so the detour cancels out.
    if ((mFlags & kActorOwnOrientation) != 0) {
        float frame[4][4], back[4][4];
        MAT_Translate(mOrigin.x, mOrigin.y, mOrigin.z, frame);
        MAT_Concat4x3(frame, mInvOrientationMatrix, t);
        MAT_ConcatTranPost(t, -mOrigin.x, -mOrigin.y, -mOrigin.z, back);
        MAT_Concat4x3(back, m, t);
        MAT_Copy(t, m);
    }
    MAT_Concat4x3(m, mWorldMatrix, t);
    // The view is multiplied in here just when there is no gVrelDContext and the caller passed
    // one; otherwise the positions stay in world space.
    if (gVrelDContext == nullptr && view != nullptr) {
        MAT_Concat4x4(t, view, m);
        MAT_Copy(m, t);
    }
    ClearFacing(mEndPointEdgeList, mOriginGeom);
    MAT_VertTransformHomo(mOriginGeom->verts, mEndPointEdgeList->drawVerts, mEndPointEdgeList->drawW,
                          mOriginGeom->numbVerts, t);
}

// ---- setup-mode bone --------------------------------------------------------------------------

void QEActor3D::CreateSkeletonGeom()
{
    if (actorInternalNameMatch(this, const_cast<char*>("BODY")))
        return;
    // The bone replaces the actor's mesh, so outside setup mode the call is reported and the mesh
    // left alone.
    if (mScene == nullptr || (mScene->mFlags & kSceneSetupMode) == 0) {
        PB_CallAssert_(kQEActor3DMarkersSrc, __LINE__);
        return;
    }
    // A bone of no length opens downwards.
    if (Coincide(mOriginalOrigin, mOriginalEndPoint))
        mOriginalEndPoint.y -= 0.05f;
    // This pair is tested separately because the lines to the children start at mEndPoint, while
    // the blades use the original pair. The shift stays in the members, so the next call finds a
    // length of 0.05 and does not shift again.
    if (Coincide(mOrigin, mEndPoint))
        mEndPoint.y -= 0.05f;
    const VERTEX o = mOriginalOrigin, e = mOriginalEndPoint;
    float turn[4][4], about[4][4], t[4][4];
    // A quarter turn about the bone's axis. It is wrapped in moves by -o and +o so that the axis
    // passes through the bone's origin; about holds the first move and afterwards the finished
    // product.
    MAT_ArbRot(&o, &e, 1.5707963f, turn);
    MAT_Translate(-o.x, -o.y, -o.z, about);
    MAT_Concat4x4(about, turn, t);
    MAT_ConcatTranPost(t, o.x, o.y, o.z, about);  // about = T(-o) R T(o)
    VERTEX p;
    MATH_GetPerpendicularVector(&o, &e, &p, 1.0f);
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Scales p to a length of 0.1, for example (0, 0, 2) to (0, 0, 0.1). The test avoids a
    // division by zero.
    if (length > 0.0f)
        p = {p.x * 0.1f / length, p.y * 0.1f / length, p.z * 0.1f / length};
    // Vertices 0 and 1 lie 0.1 to either side of the origin, making the blade's base 0.2 wide;
    // vertex 2 is the tip.
    std::vector<VERTEX> verts = {{o.x + p.x, o.y + p.y, o.z + p.z}, {o.x - p.x, o.y - p.y, o.z - p.z}, e};
    VERTEX turned[2];
    MAT_VertTransform(verts.data(), turned, 2, about);
    // The turned copies become vertices 3 and 4 and form the second, crossed blade. The tip lies
    // on the axis and would not move, so both blades share vertex 2.
    verts.push_back(turned[0]);
    verts.push_back(turned[1]);
    // Two triangles, each listed again with the opposite winding, so that both blades have a face
    // towards either side.
    std::vector<std::vector<int32_t>> polys = {{0, 1, 2}, {0, 2, 1}, {3, 2, 4}, {4, 2, 3}};
    std::vector<char> kinds(4, kElemFace);
    std::vector<const QEActor3D*> parts;
    // The list counts from 1. Children that are not actors, or not body parts, get no line.
    for (int32_t i = 1; mChildList != nullptr && i <= mChildList->Count(); ++i) {
        const QEActor3D* child = dynamic_cast<const QEActor3D*>(mChildList->NthItem(i));
        if (child != nullptr && child->GetType() == kBodyPartID)
            parts.push_back(child);
    }
    // A single child gets no lines; they are drawn where the skeleton branches.
    if (parts.size() >= 2) {
        std::vector<int32_t> forward;
        const int32_t first = static_cast<int32_t>(verts.size());
        verts.push_back(mEndPoint);
        // The path returns to the end point after each child, so one line polygon draws all the
        // spokes. Two children give vertices 5 to 9: end point, child, end point, child, end
        // point.
        for (const QEActor3D* child : parts) {
            verts.push_back(child->mOriginalOrigin);
            verts.push_back(mEndPoint);
        }
        for (int32_t v = first; v < static_cast<int32_t>(verts.size()); ++v)
            forward.push_back(v);
        polys.push_back(forward);
        polys.emplace_back(forward.rbegin(), forward.rend());
        kinds.push_back(kElemLine);
        kinds.push_back(kElemLine);
    }
    GEOM* bone = BuildMesh(verts, polys, kinds);
    if (bone == nullptr)
        return;
    VERTEX none = {0.0f, 0.0f, 0.0f};
    SetGeom(bone, &none, false);
    // Ownership and the setup-bone flag are set after a successful build only; if BuildMesh fails,
    // the actor keeps its earlier mesh and flags.
    mOwnsGeom = true;
    mFlags |= kActorSetupBone;
    mChanged = 1;
}
