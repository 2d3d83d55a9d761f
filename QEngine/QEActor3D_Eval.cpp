// Actor evaluation: channel values into matrices, and the posed mesh into world space.
//
// ApplyParms (actor and descendants)       ComputeWorldSpaceVerts(tracking)   [mCritRegion]
//   SetChanged(true)                         local vertices -> edge list work array
//   CalcLocalMat   channels in list order    channels deform the work array (values cached)
//   CalcWorldMat   parent, attachment point  work array x world matrix -> world-space array
//   CalcInverse                              polygon and vertex normals of the posed mesh
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

const char kQEActor3DEvalSrc[] = "QEngine/QEActor3D_Eval";

// Engine lists count from 1, so the loop runs from 1 through Count(). The null test sits in the
// condition, ahead of Count(), so an actor without a child list simply ends the loop. Children
// that are not actors fail the cast and are passed over.
template <class Fn>
void ForEachChild(const QEActor3D* actor, Fn fn)
{
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            fn(child);
    }
}

// The order is fixed by the data: CalcWorldMat reads the local and scale matrices, and CalcInverse
// reads the full world matrix. The parent's matrices must already be current, because they are
// read here and not refreshed.
void Matrices(QEActor3D* actor)
{
    actor->CalcLocalMat();
    actor->CalcWorldMat();
    actor->CalcInverse();
}

// Recurses parent first, since a child's world matrix is built on its parent's. A scene object
// that is not an actor ends its branch: neither it nor anything below it is touched.
void ApplyParmFunc(QEActor3D* actor)
{
    if (!actor->IsKindOf(QESceneObject::kActorKind))
        return;
    actor->SetChanged(true);
    QEScene* scene = actor->mScene;
    // The current camera raises the scene flag here just when it hangs under a parent, where a
    // change to that parent also moves the view.
    if (actor->GetType() == QESceneObject::kCameraID && actor->mParent != nullptr && scene != nullptr &&
        scene->mCurrentCamera == actor)
        scene->mFlags |= kSceneParmsChanged;
    Matrices(actor);
    ForEachChild(actor, ApplyParmFunc);
}

// Newell's normal of one polygon over the vertex array `verts` (the mesh's or a posed copy).
void PolyNormal(GEOM* mesh, const VERTEX* verts, long poly, bool normalize, VERTEX* out)
{
    const ELEMENT* e = mesh->Elem(static_cast<int32_t>(poly));
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    const int32_t* corners = mesh->sets + e->firstCorner;
    for (int32_t i = 0; i < e->numCorners; ++i) {
        const VERTEX& v = verts[corners[i]];
        // For the first corner the previous one is the last, which closes the outline. The unit
        // square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2): the normal points to +z for
        // counterclockwise corners, and its length is twice the area.
        const VERTEX& prev = verts[corners[i == 0 ? e->numCorners - 1 : i - 1]];
        nx += (prev.y - v.y) * (prev.z + v.z);
        ny += (prev.x + v.x) * (prev.z - v.z);
        nz += (prev.x - v.x) * (prev.y + v.y);
    }
    if (normalize) {
        // The factor cancels in the division below and keeps tiny polygons measurable: a component
        // of 1e-23 squares to 1e-46, which a float cannot hold, while the scaled 1e-21 squares to
        // 1e-42.
        nx *= 100.0f;
        ny *= 100.0f;
        nz *= 100.0f;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A polygon with no area keeps its zero vector instead of being divided by zero, so
        // callers can receive a normal of length 0 even with normalize set.
        if (length > 0.0f) {
            nx /= length;
            ny /= length;
            nz /= length;
        }
    }
    *out = {nx, ny, nz};
}

// Fills one entry per element, so `normals` and, when given, `backfacing` need room for numbElems
// entries. Passing null for `backfacing` skips the marks.
void PolygonNormals(GEOM* mesh, const VERTEX* verts, bool normalize, VERTEX* normals,
                    unsigned char* backfacing)
{
    for (int32_t p = 0; p < mesh->numbElems; ++p) {
        const ELEMENT* e = mesh->Elem(p);
        unsigned char away = 0;
        // Points and elements with fewer than three corners span no plane. They get a fixed +z
        // normal and are not marked as facing away.
        if (e->type == kElemPoints || e->numCorners < 3) {
            normals[p] = {0.0f, 0.0f, 1.0f};
        } else {
            PolyNormal(mesh, verts, p, normalize, &normals[p]);
            const VERTEX& first = verts[mesh->sets[e->firstCorner]];
            // Compares the normal with the direction from the coordinate origin to the first
            // corner, so the mark tells which side the origin sees. With that corner at (0,0,-5),
            // normal (0,0,1) gives -5 and faces the origin, while (0,0,-1) gives 5 and is marked.
            // Just the sign counts, so unnormalized normals work too.
            const float dot = normals[p].x * first.x + normals[p].y * first.y + normals[p].z * first.z;
            away = e->type != kElemLine && dot > 0.0f;
        }
        if (backfacing != nullptr)
            backfacing[p] = away;
    }
}

}  // namespace

std::recursive_mutex& QEActor3D::SharedMeshLock()
{
    // One lock serves all actors, whatever mesh they use, and is created on the first call. Being
    // recursive, it can be taken again by a thread that already holds it. ComputeWorldSpaceVerts
    // takes it while holding mCritRegion.
    static std::recursive_mutex lock;
    return lock;
}

// ---- matrices ---------------------------------------------------------------------------------

void QEActor3D::ApplyParms()
{
    ApplyParmFunc(this);
}

// Rebuilds the same matrices as ApplyParms in the same parent-first order, but leaves the Changed
// marks and the scene flags alone. A null actor is accepted.
void RecalcDependentOps(QEActor3D* actor)
{
    if (actor == nullptr || !actor->IsKindOf(QESceneObject::kActorKind))
        return;
    Matrices(actor);
    ForEachChild(actor, RecalcDependentOps);
}

void QEActor3D::CalcLocalMat()
{
    MAT_Identity(mLocalMatrix);
    MAT_Identity(mScaleMatrix);
    // In setup mode body parts and props keep both identity matrices, because the return comes
    // before any channel runs. CalcWorldMat still places them in their parent's frame.
    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0 &&
        (mTypeId == kBodyPartID || IsIdOfKind(mTypeId, QESceneObject::kPropKind)))
        return;
    QEForEachChannel(this, [](QEParm* parm) { parm->DoFunction(1.0f); });
    // With its own orientation, the channel result is wrapped between the orientation matrix and
    // its inverse, so the channels act along the actor's own axes. The translation is added after
    // the wrap and is therefore not turned by it. The scale matrix gets the same wrap without a
    // translation.
    if ((mFlags & kActorOwnOrientation) != 0) {
        float t[4][4];
        MAT_Concat4x3(mOrientationMatrix, mLocalMatrix, t);
        MAT_Concat4x3(t, mInvOrientationMatrix, mLocalMatrix);
        MAT_ConcatTranPost(mLocalMatrix, mTranslation.x, mTranslation.y, mTranslation.z, t);
        MAT_Copy(t, mLocalMatrix);
        MAT_Concat4x3(mOrientationMatrix, mScaleMatrix, t);
        MAT_Concat4x3(t, mInvOrientationMatrix, mScaleMatrix);
    }
}

// Computes m times the parent's frame, with a shift in between when the parent's channels or scale
// move the point where the child is attached. Without a parent the matrix is passed through as it
// is.
void QEAttachToParent(const QEActor3D* actor, const float m[4][4], float out[4][4], bool withParentScale)
{
    const QEActor3D* parent = actor->mParent;
    if (parent == nullptr) {
        MAT_Copy(m, out);
        return;
    }
    const VERTEX attach = {actor->mOrigin.x + actor->mTranslation.x, actor->mOrigin.y + actor->mTranslation.y,
                           actor->mOrigin.z + actor->mTranslation.z};
    VERTEX p = attach;
    VERTEX parentOrigin = parent->mOrigin;
    // Runs the parent's channels over a one-vertex array holding the attachment point, so the
    // child follows a bend or morph of the parent's surface. parentOrigin is a copy, which leaves
    // the parent's mOrigin unchanged whatever a channel does to it.
    QEForEachChannel(parent, [&](QEParm* parm) { parm->DoVertMunge(&p, 1, &parentOrigin); });
    MAT_VertTransform(&p, &p, 1, parent->mScaleMatrix);
    // The difference is how far the parent carried the point. If its channels leave (0,3,0) alone
    // and its scale matrix doubles y, the point lands at y = 6 and dy is 3: the child moves up by
    // 3 without growing, as long as withParentScale is false.
    const float dx = p.x - attach.x, dy = p.y - attach.y, dz = p.z - attach.z;
    const float(*frame)[4] = withParentScale ? parent->mFullWorldMatrix : parent->mWorldMatrix;
    // A NaN counts as a move.
    if (!(dx == 0.0f && dy == 0.0f && dz == 0.0f)) {
        float moved[4][4];
        MAT_ConcatTranPost(m, dx, dy, dz, moved);
        MAT_Concat4x3(moved, frame, out);
    } else {
        MAT_Concat4x3(m, frame, out);
    }
}

void QEActor3D::CalcWorldMat()
{
    CalcWorldMatUnderParent(false);
}

void QEActor3D::CalcWorldMatUnderParent(bool withParentScale)
{
    float world[4][4];
    QEAttachToParent(this, mLocalMatrix, world, withParentScale);
    MAT_Copy(world, mWorldMatrix);
    // The actor's own scale goes in front of the world matrix and stays out of mWorldMatrix, which
    // is what children read when withParentScale is false. The inverse is not rebuilt here, so
    // CalcInverse has to follow.
    MAT_Concat4x3(mScaleMatrix, mWorldMatrix, mFullWorldMatrix);
    if (mFigure != nullptr)
        mFigure->mInkyDirty = 1;  // the figure's chains see a moved actor
}

int QEActor3D::CalcInverse()
{
    return MAT_Inverse(4, mFullWorldMatrix, mInverseWorldMatrix);
}

// Takes effect in world space at the next CalcWorldMat, and lasts until CalcLocalMat rebuilds the
// matrix from the channels.
void QEActor3D::SetLocalMatrix(const float m[4][4])
{
    MAT_Copy(m, mLocalMatrix);
}

void QEActor3D::GetLocalMatrix(float m[4][4]) const
{
    MAT_Copy(mLocalMatrix, m);
}

void QEActor3D::SetScaleMatrix(const float m[4][4])
{
    MAT_Copy(m, mScaleMatrix);
}

void QEActor3D::GetScaleMatrix(float m[4][4]) const
{
    MAT_Copy(mScaleMatrix, m);
}

// This matrix lacks the actor's own scale, which is found in mFullWorldMatrix.
void QEActor3D::GetWorldMatrix(float m[4][4]) const
{
    MAT_Copy(mWorldMatrix, m);
}

void QEActor3D::SetWorldMatrix(const float m[4][4], int decompose)
{
    if (decompose != 0)
        PB_CallAssert_(kQEActor3DEvalSrc, __LINE__);  // the rotation order comes with the actor's gimbal
    // Replaces what CalcWorldMat derived until that runs again. The local matrix and the inverse
    // are not touched, so a caller needing a matching inverse calls CalcInverse afterwards.
    MAT_Copy(m, mWorldMatrix);
    MAT_Concat4x3(mScaleMatrix, mWorldMatrix, mFullWorldMatrix);
}

// The answer decides whether posed vertices go through mWorldMatrix or mFullWorldMatrix, both in
// ComputeWorldSpaceVerts and in WriteRIB. The global switch, setup bones in setup mode, and the
// actor's flag, figure and type can each turn bending off.
bool QEActor3D::DoBends() const
{
    if (gBendParts == 0)
        return false;
    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0 && (mFlags & kActorSetupBone) != 0)
        return false;
    return (mFlags & kActorBend) != 0 && mFigure != nullptr && mTypeId != kCameraID;
}

// ---- world space ------------------------------------------------------------------------------

int QEActor3D::ComputeWorldSpaceVerts(bool tracking)
{
    // Held for the whole computation, because the draw array, the work array and the cached
    // channel values belong to the actor and are half-finished in between.
    std::lock_guard<std::recursive_mutex> hold(mCritRegion);
    if ((mFlags & kActorWorldFrozen) != 0)
        return 0;
    GEOM* mesh = tracking ? mTrackingGeom : mGeom;
    EDGELIST* list = tracking ? mTrackingEdgeList : mEdgeList;
    // The full mesh is recomputed just when marked stale. The tracking mesh has no such shortcut
    // and is computed again on each call that gets past the other tests.
    if (!tracking && (mFlags & kActorWorldVertsStale) == 0)
        return 0;
    mFlags |= kActorWorldVertsComputed;
    if (mesh == nullptr)
        return 0;
    if (list == nullptr)
        return -1;
    // An actor that is off returns before the stale flags are cleared, so its vertices are
    // computed once it is on again.
    if (!GetOnOff())
        return 0;
    const int32_t count = mesh->numbVerts < list->numVerts ? mesh->numbVerts : list->numVerts;
    if (count > 0) {
        // Another actor sharing the mesh may have its posed array in the mesh's slot for a moment.
        std::lock_guard<std::recursive_mutex> meshHold(SharedMeshLock());
        // Each pass starts from the undeformed vertices. Without this copy the channels would
        // deform the previous result and the changes would pile up.
        std::memcpy(list->drawVerts, mesh->verts, static_cast<size_t>(count) * sizeof(VERTEX));
    }

    // In forced-box or fast-tracking display the tracking mesh is deformed instead.
    const bool trackingShown = mTrackingGeom != nullptr && mTrackingEdgeList != nullptr &&
                               (gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0));
    // The values are cached before the switch goes on, and the switch goes off right after the
    // channel loop, so the cache covers this one pass.
    CacheParmValues();
    SetCachedOn();
    VERTEX offset = mOrigin;
    QEForEachChannel(this, [&](QEParm* parm) {
        const int code = parm->GetChannelCode();
        // Hair and cloth dynamics channels keep working on the full mesh even in box display, and
        // the export relies on that when it picks a mesh for a dynamic actor.
        if (trackingShown && code != kHairDynamicsChannelCode && code != kClothDynamicsChannelCode)
            parm->DoVertMunge(mTrackingEdgeList->drawVerts, mTrackingEdgeList->numVerts, &offset);
        else if (mEdgeList != nullptr && mGeom != nullptr)
            parm->DoVertMunge(mEdgeList->drawVerts, mGeom->numbVerts, &offset);
    });
    SetCachedOff();

    // A bending actor with deformer channels is transformed without its scale matrix; other actors
    // get their scale in this step.
    const bool bent = mHasDeformerParms && DoBends();
    MAT_VertTransform(list->drawVerts, list->workVerts, count, bent ? mWorldMatrix : mFullWorldMatrix);

    // The normals read the posed mesh through the work slot.
    VERTEX* work = list->drawVerts;
    // RecalcVertexNormals reads drawVerts, so the world-space array stands in for it during the
    // call. Both outcomes pass through the line that puts the pointer back.
    list->drawVerts = list->workVerts;
    const bool normals = RecalcVertexNormals(mesh, list, false);
    list->drawVerts = work;
    // Failed normals end a full pass with the stale flags still set, so the next call tries again.
    // A tracking pass carries on without them.
    if (!tracking && !normals)
        return -1;
    mFlags &= ~(kActorWorldNormalsStale | kActorWorldVertsStale);
    return 0;
}

// Returns the actor's own array, not a copy, so a later computation overwrites it. The result code
// of the computation is not looked at: an actor that is off or frozen hands out the array as it
// was last filled.
VERTEX* QEActor3D::WorldSpaceVerts()
{
    if (mGeom == nullptr || mGeom->numbVerts <= 0)
        return nullptr;
    if (mEdgeList != nullptr && (mFlags & kActorWorldVertsStale) == 0)
        return mEdgeList->workVerts;
    ComputeWorldSpaceVerts(false);
    return mEdgeList != nullptr ? mEdgeList->workVerts : nullptr;
}

VERTEX* QEActor3D::WorldSpaceTrackingVerts()
{
    if (mTrackingGeom == nullptr || mTrackingGeom->numbVerts <= 0)
        return nullptr;
    ComputeWorldSpaceVerts(true);
    return mTrackingEdgeList != nullptr ? mTrackingEdgeList->workVerts : nullptr;
}

bool QEActor3D::RecalcVertexNormals(GEOM* mesh, EDGELIST* list, bool backfacing)
{
    if (mesh == nullptr || list == nullptr)
        return true;
    // Meshes are shared between actors that compute on several threads: the polygon normals read
    // the posed vertices directly; the two steps that read the mesh's own vertex array (facing
    // marks, normals of line polygons) see the posed array one caller at a time.
    bool hasLines = false;
    for (int32_t p = 0; p < mesh->numbElems && !hasLines; ++p)
        hasLines = mesh->Elem(p)->type == kElemLine;
    // Deferred, so a mesh without line polygons gets its normals without waiting for other actors,
    // unless facing marks are wanted.
    std::unique_lock<std::recursive_mutex> swap(SharedMeshLock(), std::defer_lock);
    VERTEX* own = nullptr;  // read under the lock: another caller may have lent its array meanwhile
    if (backfacing || hasLines) {
        swap.lock();
        own = mesh->verts;
        mesh->verts = list->drawVerts;
    }
    if (backfacing)
        GEOM_SetBackfacing(mesh, list->polyNormals);
    else
        PolygonNormals(mesh, list->drawVerts, true, list->polyNormals, nullptr);
    VERTEX* vertexNormals = GEOM_MakeVertexNormals(mesh, list->polyNormals, list->vertNormals);
    // The returned block may differ from the one passed in, so the pointer is replaced; on null
    // the old array stays.
    if (vertexNormals != nullptr)
        list->vertNormals = vertexNormals;
    // The mesh gets its own array back while the lock is still held, since `swap` releases it only
    // when the function returns.
    if (swap.owns_lock())
        mesh->verts = own;
    // A mesh with no vertices counts as a success, although there are no normals to return.
    return vertexNormals != nullptr || mesh->numbVerts == 0;
}

// ---- normals and transforms -------------------------------------------------------------------

void ComputePolyNormal(GEOM* mesh, long poly, bool normalize, VERTEX* out)
{
    if (mesh == nullptr || out == nullptr) {
        PB_CallAssert_(kQEActor3DEvalSrc, __LINE__);
        return;
    }
    // Reads mesh->verts as it stands at the time, so while a posed array is lent to the mesh the
    // normal is that of the pose. The polygon index is not checked.
    PolyNormal(mesh, mesh->verts, poly, normalize, out);
}

void ComputePolygonNormals(GEOM* mesh, bool normalize, VERTEX* normals, unsigned char* backfacing)
{
    if (mesh == nullptr || normals == nullptr) {
        PB_CallAssert_(kQEActor3DEvalSrc, __LINE__);
        return;
    }
    PolygonNormals(mesh, mesh->verts, normalize, normals, backfacing);
}

// Vertices are row vectors, with the translation in row 3: under an identity whose row 3 starts
// with 10, (1,2,3) becomes (11,2,3). The fourth column is not read. Each vertex is copied before
// it is written, so `in` and `out` may be the same array.
void TransformVertex(const VERTEX* in, VERTEX* out, long n, const float m[4][4])
{
    for (long i = 0; i < n; ++i) {
        const VERTEX v = in[i];
        out[i] = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]};
    }
}

void TransformVertexToScreen(const VERTEX* in, VERTEX* out, long n, const float a[4][4], const float b[4][4])
{
    float m[4][4];
    MAT_Concat4x4(a, b, m);
    for (long i = 0; i < n; ++i) {
        const VERTEX v = in[i];
        auto column = [&](int c) { return v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + m[3][c]; };
        const float w = column(3);
        // Dividing by w is done through z = -1/w: with w = 2 and a first column of 4, z is -0.5
        // and x is 2. The output z is this reciprocal and not the matrix's third column. A w of 0
        // makes all three values zero instead of dividing by it.
        const float z = w == 0.0f ? 0.0f : -1.0f / w;
        out[i] = {-column(0) * z, -column(1) * z, z};
    }
}

// ---- the scene's actor and figure steps --------------------------------------------------------

namespace {

// Lights have a step of their own; while tracking only changed actors are computed.
bool ComputedInStep(const QEActor3D* actor)
{
    return actor != nullptr && !actor->IsLight() && (gTrackingOn == 0 || actor->Changed());
}

// Visits the scene's loose actors first, then those of each figure. List entries are passed on
// unchecked, so `fn` has to cope with null.
template <class Fn>
void ForEachSceneActor(const QEScene* scene, Fn fn)
{
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        fn(scene->mActorList.NthItem(i));
    for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
        const QEFigure* figure = scene->mFigureList.NthItem(f);
        for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i)
            fn(figure->mActorList.NthItem(i));
    }
}

// ApplyParms of a top actor that leaves out the figures posed by IK below it: the IK step applied
// and solved them.
void ApplyAroundSolvedFigures(QEActor3D* actor)
{
    actor->SetChanged(true);
    Matrices(actor);
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i));
        if (child == nullptr || !child->IsKindOf(QESceneObject::kActorKind))
            continue;
        // Skips the whole branch under a child whose figure differs from this actor's and has an
        // active chain. Parts of the actor's own figure are still applied.
        if (child->mFigure != nullptr && child->mFigure != actor->mFigure &&
            child->mFigure->HasActiveInkyChain())
            continue;
        ApplyAroundSolvedFigures(child);
    }
}

bool SomeFigureSolved(const QEScene* scene)
{
    for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
        const QEFigure* figure = scene->mFigureList.NthItem(f);
        if (figure != nullptr && figure->HasActiveInkyChain())
            return true;
    }
    return false;
}

void ComputeActors(QEScene* scene, const BDynamicArray<QEActor3D*>& actors, bool tracking, bool apply = true)
{
    const bool aroundSolved = apply && SomeFigureSolved(scene);
    std::unordered_set<const QEActor3D*> listed;
    // Holds the actors of the whole scene and not just of `actors`, because a parent may sit in
    // another list, such as a prop's parent in a figure.
    ForEachSceneActor(scene, [&](const QEActor3D* actor) { listed.insert(actor); });
    // Applying an actor applies its descendants: an actor under a computed parent is applied by it.
    for (int32_t i = 1; apply && i <= actors.Count(); ++i) {
        QEActor3D* actor = actors.NthItem(i);
        if (!ComputedInStep(actor))
            continue;
        const QEActor3D* parent = actor->mParent;
        // Avoids applying a branch twice. While tracking, a changed prop under an unchanged hand
        // is applied here itself, since the hand is not computed and would not reach it.
        if (parent != nullptr && listed.count(parent) != 0 && ComputedInStep(parent))
            continue;
        if (aroundSolved)
            ApplyAroundSolvedFigures(actor);
        else
            actor->ApplyParms();
    }
    // A second loop is needed because an actor can stand in the list before the parent that
    // applies it, so its matrices are final only when the first loop is done. Applying also marks
    // descendants as changed, which lets them pass the test here while tracking.
    for (int32_t i = 1; i <= actors.Count(); ++i) {
        QEActor3D* actor = actors.NthItem(i);
        if (ComputedInStep(actor))
            actor->ComputeWorldSpaceVerts(tracking);
    }
}

}  // namespace

void QEComputeSceneActors(QEScene* scene, bool tracking)
{
    if (scene != nullptr)
        ComputeActors(scene, scene->mActorList, tracking);
}

void QEComputeSceneFigures(QEScene* scene, bool tracking)
{
    for (int32_t f = 1; scene != nullptr && f <= scene->mFigureList.Count(); ++f) {
        // A figure posed by IK keeps the matrices its chains solved: the IK step applied it.
        if (const QEFigure* figure = scene->mFigureList.NthItem(f))
            ComputeActors(scene, figure->mActorList, tracking, !figure->HasActiveInkyChain());
    }
}
