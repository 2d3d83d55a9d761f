/*
 * Finds which triangles of a scene's registered actors touch, first by a cheap comparison of world
 * boxes, then by a tree descent for each overlapping pair. AddActor gives an actor a table slot,
 * and the slot number is the id used in the pair sets and the report. A pass copies matrices,
 * marks trees stale, refreshes boxes, fills mCandidatePairs and lets CollideCandidates put
 * contacts into mReport. IsActorCollide and IsActorListCollide read that report, while
 * IsElemCollide reads bits that UpdateCollideBits derives from it. The figure methods at the end
 * fill mDisabledPairs, whose pairs the passes skip, and work only on actors already registered.
 */
#include "QEngine/QECollide.h"

#include "Base/BMatrix.h"
#include "Base/BTriangluate.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// AddActor makes the table this long at the first registration and doubles it when it is full:
// 100, 200, 400.
constexpr int kFirstTableSize = 100;
constexpr int kReportRoom = 50;

// The kind is a bit mask: a type id counts when it has all the bits of kPropKind, whereas
// IsBodyPart asks for one exact id.
bool IsPropKind(const QEActor3D* a)
{
    return (a->mTypeId & QESceneObject::kPropKind) == QESceneObject::kPropKind;
}

bool IsBodyPart(const QEActor3D* a)
{
    return a->mTypeId == QESceneObject::kBodyPartID;
}

float QECollideDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

VERTEX QECollideSub(const VERTEX& a, const VERTEX& b)
{
    return VERTEX{a.x - b.x, a.y - b.y, a.z - b.z};
}

VERTEX QECollideCross(const VERTEX& a, const VERTEX& b)
{
    return VERTEX{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The geometry an object of this registry is built from.
GEOM* WorkGeometry(const QECollide* registry, QEActor3D* actor)
{
    // The mesh is built from this choice at registration, while vertices and edge lists are chosen
    // again at each update, so the flag must not change while objects are registered.
    return registry->mUseTrackingGeometry ? actor->mTrackingGeom : actor->mGeom;
}

}  // namespace

// ---- boxes and point tests ------------------------------------------------------------------------

OAABB OAABB::Empty()
{
    // The inverted limits let the first Widen set both ends: after the point (2, 0, 0), minimum
    // and maximum x are both 2. UpdateAABB also takes minimum above maximum as the sign that no
    // box was made yet.
    return OAABB{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void OAABB::Widen(const VERTEX& v)
{
    // Both ends are tested separately, because the first point has to move both. A NaN coordinate
    // fails both comparisons and leaves the box as it was.
    mMinX = v.x < mMinX ? v.x : mMinX;
    mMinY = v.y < mMinY ? v.y : mMinY;
    mMinZ = v.z < mMinZ ? v.z : mMinZ;
    mMaxX = v.x > mMaxX ? v.x : mMaxX;
    mMaxY = v.y > mMaxY ? v.y : mMaxY;
    mMaxZ = v.z > mMaxZ ? v.z : mMaxZ;
}

bool IsAABBOverlap(OAABB& a, OAABB& b)
{
    // The box is read as an array of six floats, with the minimum of axis k at k and its maximum
    // at k + 3, so the member order of OAABB must stay. Spans 0 to 2 and 2 to 5 overlap, since 2 >
    // 2 is false.
    const float* pa = &a.mMinX;
    const float* pb = &b.mMinX;
    for (int k = 0; k < 3; ++k) {
        // b starts beyond a, or a starts beyond b; an empty box's minimum exceeds every maximum.
        if ((pb[k] > pa[k] && pb[k] > pa[k + 3]) || pa[k] > pb[k + 3])
            return false;
    }
    return true;
}

void PointProjectToPlane(VERTEX* p, VERTEX* q, VERTEX* n, VERTEX* out)
{
    // This is the signed distance from the plane, which holds only for a unit normal. With q at
    // the origin, n = (0, 0, 1) and p = (1, 2, 5), d is 5 and the result is (1, 2, 0).
    const float d = QECollideDot(QECollideSub(*p, *q), *n);
    *out = VERTEX{p->x - d * n->x, p->y - d * n->y, p->z - d * n->z};
}

void PointProjectParallelToPlane(VERTEX* p, VERTEX* q, VERTEX* n, VERTEX* d, VERTEX* out)
{
    // Solves (p + t d - q).n = 0 for t, so n need not have unit length. For the plane z = 0, p =
    // (0, 0, 4) and d = (1, 0, -2), t is -4 / -2 = 2 and the result is (2, 0, 0).
    const float t = -QECollideDot(QECollideSub(*p, *q), *n) / QECollideDot(*n, *d);
    *out = VERTEX{p->x + t * d->x, p->y + t * d->y, p->z + t * d->z};
}

int IsPointInsideTriangle(VERTEX* a, VERTEX* n, VERTEX* b, VERTEX* c, VERTEX* p)
{
    const VERTEX ab = QECollideSub(*b, *a), ac = QECollideSub(*c, *a), ap = QECollideSub(*p, *a);
    // The winding is tested first because a triangle wound the other way would flip the signs that
    // the two edge tests rely on.
    if (QECollideDot(*n, QECollideCross(ab, ac)) < 0.0f)
        return 1;
    // p and b on opposite sides of the line a-c, then p and c on opposite sides of a-b (the
    // operand order that puts the triangle's inside on the positive side of both edges).
    if (QECollideDot(*n, QECollideCross(ap, ac)) < 0.0f)
        return 2;
    // With a at the origin, b = (1, 0, 0), c = (0, 1, 0) and n = (0, 0, 1), the point (0.5, -1, 0)
    // gives -1 and returns 3. A point on one of the two tested edge lines gives zero there and
    // passes that test; (5, 5, 0), past the edge b-c, returns 0.
    if (QECollideDot(*n, QECollideCross(ab, ap)) < 0.0f)
        return 3;
    return 0;
}

// ---- collision object -----------------------------------------------------------------------------

QECDObject::QECDObject(int id, GEOM* geometry, QECollide* registry, bool buildMesh)
    : mTree(nullptr),
      mActive(0),
      mRegistry(registry),
      mId(0),
      mMesh(nullptr),
      mActor(nullptr),
      mGeometry(geometry),
      mTreeUpToDate(false),
      mBox(OAABB::Empty()),
      mCollisionBits(nullptr)
{
    MAT_Identity(mPlacement);
    // Each early return from here on leaves mMesh null, which the other methods take as an object
    // without triangles.
    if (!buildMesh || geometry == nullptr)
        return;
    BTri* tris = nullptr;
    long count = 0;
    BTriangulate triangulate(geometry);
    if (triangulate.Triangulate(&tris, &count) == 0 || tris == nullptr || count <= 0) {
        delete[] tris;
        return;
    }
    BTri* firstOrder = new (std::nothrow) BTri[count];
    BTriMesh* mesh = new (std::nothrow) BTriMesh();
    if (firstOrder == nullptr || mesh == nullptr) {
        // Deleting null does nothing, so one cleanup serves whichever of the two allocations
        // failed.
        delete[] tris;
        delete[] firstOrder;
        delete mesh;
        return;
    }
    std::memcpy(firstOrder, tris, sizeof(BTri) * static_cast<size_t>(count));
    mesh->mId = id;
    // The vertices are borrowed, so the geometry must outlive this mesh. The two triangle arrays
    // below are handed over to it.
    mesh->mBaseVerts = geometry->verts;
    mesh->mVertCount = geometry->numbVerts;
    mesh->mTris = tris;
    mesh->mAllTris = firstOrder;
    mesh->mTriCount = static_cast<int32_t>(count);
    mesh->mOwnsData = true;
    mMesh = mesh;
}

QECDObject::~QECDObject()
{
    // The tree holds a pointer to the mesh, so it is deleted first.
    delete mTree;
    delete mMesh;
    delete mCollisionBits;
}

void QECDObject::UpdateMatrix(float m[4][4])
{
    MAT_Copy(m, mPlacement);
}

void QECDObject::UpdateVerts(VERTEX* v)
{
    if (mMesh != nullptr)
        mMesh->mCurVerts = v;
}

void QECDObject::UpdateAABB()
{
    if (mActor == nullptr)
        return;
    GEOM* source = nullptr;
    // Tracking vertices are measured at every call, without looking at the actor's recompute flag.
    if (mRegistry->mUseTrackingGeometry && mMesh != nullptr) {
        mMesh->mCurVerts = mActor->WorldSpaceTrackingVerts();
        source = mActor->mTrackingGeom;
    } else {
        // A box never made yet is made now: a newly registered object must not wait for its
        // actor's next move (another registry may have taken the flag already).
        if ((mActor->mFlags & kActorWorldVertsComputed) == 0 && mBox.mMinX <= mBox.mMaxX)
            return;
        if (mMesh != nullptr)
            mMesh->mCurVerts = mActor->WorldSpaceVerts();
        source = mActor->mGeom;
    }
    if (source == nullptr)
        return;
    // Without a mesh or vertices the box stays empty, so the object overlaps nothing and the next
    // call tries again.
    OAABB box = OAABB::Empty();
    if (mMesh != nullptr && mMesh->mCurVerts != nullptr) {
        for (int32_t i = 0; i < source->numbVerts; ++i)
            box.Widen(mMesh->mCurVerts[i]);
    }
    mBox = box;
    // Clearing the flag lets the next call skip an actor whose vertices have not been recomputed.
    // The flag belongs to the actor, so other registries holding the same actor see it cleared as
    // well.
    mActor->mFlags &= ~kActorWorldVertsComputed;
}

void QECDObject::UpdateBVHierarchy()
{
    // An object can be in several candidate pairs of one pass, but its tree is refitted only for
    // the first. The passes clear mTreeUpToDate to ask for a new refit.
    if (mTreeUpToDate || mMesh == nullptr || mActor == nullptr)
        return;
    const bool tracking = mRegistry->mUseTrackingGeometry;
    mMesh->mCurVerts = tracking ? mActor->WorldSpaceTrackingVerts() : mActor->WorldSpaceVerts();
    if (mMesh->mCurVerts == nullptr)
        return;  // an actor without posed vertices keeps its tree as it was
    if (mTree == nullptr) {
        mTree = new (std::nothrow) BVTree(false);
        if (mTree == nullptr)
            return;
        mTree->mMesh = mMesh;
        // Leaf size and depth are read only when the tree is built, so changing them in the
        // registry later does not affect trees that already exist.
        mTree->mMinTris = mRegistry->mLeafSize;
        mTree->mMaxDepth = mRegistry->mTreeDepth;
        mTree->BuildHierarchy(0);
    }
    EDGELIST* list = tracking ? mActor->mTrackingEdgeList : mActor->mEdgeList;
    mTree->UpdateHierarchy(mMesh->mCurVerts, list != nullptr ? list->polyNormals : nullptr);
    mTreeUpToDate = true;
}

int QECDObject::Collide(QECDObject* other)
{
    if (other == nullptr)
        return 2;
    if (mRegistry->mReport == nullptr)
        return 3;
    // Trees are refreshed here rather than at the start of the pass, so objects whose box overlaps
    // no other cost no refit.
    UpdateBVHierarchy();
    other->UpdateBVHierarchy();
    if (mTree == nullptr || other->mTree == nullptr || !mTreeUpToDate || !other->mTreeUpToDate)
        return 0;  // no triangles or no posed vertices: nothing touches
    return BVTreeCollide(mRegistry->mReport, mTree, mPlacement, other->mTree, other->mPlacement);
}

// ---- registry: table and queries -------------------------------------------------------------------

QECollide::QECollide(QEScene* scene)
    : mScene(scene),
      mTableBound(0),
      mReport(nullptr),
      mTreeDepth(5),
      mLeafSize(8),
      mLastOccluder(-1),
      mUseTrackingGeometry(false)
{}

QECollide::~QECollide()
{
    for (QECDObject* o : mTable)
        delete o;
    mTable.clear();
    delete mReport;
    // The base destructor leaves every provider and dependent.
}

void QECollide::DeletingProvider(BDependentProvider* provider)
{
    // Called from the provider's base destructor too, where its actor part is gone: match by the
    // provider address only.
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr && static_cast<BDependentProvider*>(o->mActor) == provider) {
            RemoveActor(o->mActor);
            // One match is enough, since AddActor never gives an actor a second slot.
            break;
        }
    }
    BDependentProvider::DeletingProvider(provider);
}

QECDObject* QECollide::Object(int id) const
{
    // An id kept in the report can outlive its object, so an emptied slot gives null just as a
    // number outside the table does.
    return id >= 0 && id < static_cast<int>(mTable.size()) ? mTable[static_cast<size_t>(id)] : nullptr;
}

int QECollide::FindActorID(QEActor3D* actor)
{
    if (actor == nullptr)
        return -1;
    // Slots from mTableBound upwards are empty, so the search can stop before the end of the
    // table.
    for (int i = 0; i < mTableBound; ++i) {
        if (mTable[static_cast<size_t>(i)] != nullptr && mTable[static_cast<size_t>(i)]->mActor == actor)
            return i;
    }
    return -1;
}

int QECollide::FindActorID(MEObject* display)
{
    if (display == nullptr)
        return -1;
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr &&
            (o->mActor->mMeshObject == display || o->mActor->mTrackingMeshObject == display))
            return i;
    }
    return -1;
}

int QECollide::ActivateActor(QEActor3D* actor)
{
    QECDObject* o = Object(FindActorID(actor));
    if (o == nullptr)
        return 4;
    o->mActive = 1;
    return 0;
}

// The object keeps its slot, mesh and disabled pairs, so ActivateActor can bring it back without
// rebuilding anything. Until then the passes skip it and its box is not refreshed.
int QECollide::DeactivateActor(QEActor3D* actor)
{
    QECDObject* o = Object(FindActorID(actor));
    if (o == nullptr)
        return 4;
    o->mActive = 0;
    return 0;
}

// Answers from the bits that UpdateCollideBits last wrote. Collide refreshes them only when the
// scene has mCollisionRecordPolys set, and CollideNewlyMovedActors does not, so a caller that
// needs current bits after either must make sure UpdateCollideBits has run.
bool QECollide::IsElemCollide(QEActor3D* actor, long polygon)
{
    if (mReport == nullptr)
        return false;
    QECDObject* o = Object(FindActorID(actor));
    if (o == nullptr || o->mCollisionBits == nullptr || polygon < 0 ||
        polygon >= o->mCollisionBits->BitCount())
        return false;
    return o->mCollisionBits->GetBit(static_cast<int32_t>(polygon));
}

bool QECollide::IsElemCollide(MEObject* display, long polygon)
{
    QECDObject* o = Object(FindActorID(display));
    return o != nullptr && IsElemCollide(o->mActor, polygon);
}

void QECollide::UpdateCollideBits()
{
    // Bits are cleared before the report is checked, so without a report no polygon stays marked.
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mCollisionBits != nullptr)
            o->mCollisionBits->ClearAllBits();
    }
    if (mReport == nullptr)
        return;
    for (int32_t k = 0; k < mReport->mPairs.Count(); ++k) {
        const BCollisionPair& p = mReport->mPairs[k];
        QECDObject* first = Object(p.mId0);
        QECDObject* second = Object(p.mId1);
        // The bits count the polygons of the actor's full geometry, even when the registry works
        // on tracking geometry, so the index is checked against the array before it is set.
        if (first != nullptr && first->mCollisionBits != nullptr && p.mPoly0 >= 0 &&
            p.mPoly0 < first->mCollisionBits->BitCount())
            first->mCollisionBits->SetBit(p.mPoly0);
        if (second != nullptr && second->mCollisionBits != nullptr && p.mPoly1 >= 0 &&
            p.mPoly1 < second->mCollisionBits->BitCount())
            second->mCollisionBits->SetBit(p.mPoly1);
    }
}

bool QECollide::IsActorCollide(QEActor3D* actor)
{
    if (mReport == nullptr)
        return false;
    const int id = FindActorID(actor);
    if (id < 0)
        return false;
    for (int32_t k = 0; k < mReport->mPairs.Count(); ++k) {
        if (mReport->mPairs[k].mId0 == id || mReport->mPairs[k].mId1 == id)
            return true;
    }
    return false;
}

bool QECollide::IsActorListCollide(BDynamicArray<QEActor3D*>* list)
{
    if (mReport == nullptr || list == nullptr)
        return false;
    // Ids are looked up once, so the scan over the contacts compares integers instead of searching
    // the table for each contact. Unregistered actors are left out, and a list with none
    // registered answers false.
    std::vector<int> ids;
    for (int32_t n = 1; n <= list->Count(); ++n) {
        const int id = FindActorID(list->NthItem(n));
        if (id >= 0)
            ids.push_back(id);
    }
    for (int32_t k = 0; k < mReport->mPairs.Count(); ++k) {
        for (int id : ids) {
            if (mReport->mPairs[k].mId0 == id || mReport->mPairs[k].mId1 == id)
                return true;
        }
    }
    return false;
}

// ---- registration ----------------------------------------------------------------------------------

int QECollide::AddActor(QEActor3D* actor)
{
    if (actor == nullptr || actor->mTypeId == QESceneObject::kHairPropID ||
        actor->mTypeId == QESceneObject::kControlPropID)
        return 2;
    GEOM* geometry = WorkGeometry(this, actor);
    EDGELIST* display = mUseTrackingGeometry ? actor->mTrackingEdgeList : actor->mEdgeList;
    // The full geometry is required even in tracking mode, because the contact bits are sized by
    // its polygon count.
    if (geometry == nullptr || actor->mGeom == nullptr || display == nullptr || geometry->numbVerts <= 0)
        return 2;
    // Registering an actor again succeeds and changes nothing; its mesh is not rebuilt.
    if (FindActorID(actor) >= 0)
        return 0;
    try {
        if (mTable.empty())
            mTable.assign(kFirstTableSize, nullptr);
        size_t slot = 0;
        // The lowest free slot is taken, so an id is used again after its actor was removed.
        while (slot < mTable.size() && mTable[slot] != nullptr)
            ++slot;
        if (slot == mTable.size())
            mTable.resize(mTable.size() * 2, nullptr);  // slot is the first of the new half
        QECDObject* o = new QECDObject(static_cast<int>(slot), geometry, this, true);
        o->mCollisionBits = new (std::nothrow) BBitArray(actor->mGeom->numbElems);
        if (o->mCollisionBits == nullptr) {
            delete o;
            return 1;
        }
        // Ties the registry to the actor's lifetime: when the actor is deleted, DeletingProvider
        // empties the slot, so mActor does not dangle.
        AddDependent(actor);
        mTable[slot] = o;
        if (static_cast<int>(slot) + 1 > mTableBound)
            mTableBound = static_cast<int>(slot) + 1;
        o->mId = static_cast<int>(slot);
        o->mActive = 1;
        o->mActor = actor;
        o->mGeometry = geometry;
        // The mesh gets its vertices now, but box, matrix and tree wait for the next pass.
        o->UpdateVerts(mUseTrackingGeometry ? actor->WorldSpaceTrackingVerts() : actor->WorldSpaceVerts());
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int QECollide::RemoveActor(QEActor3D* actor)
{
    const int id = FindActorID(actor);
    if (id < 0)
        return 4;
    delete mTable[static_cast<size_t>(id)];
    mTable[static_cast<size_t>(id)] = nullptr;
    // The bound is found again from the top, as the highest slot may be the one just emptied. With
    // slots 0, 2 and 5 in use, removing 5 lowers it from 6 to 3; with nothing left it stays 0.
    mTableBound = 0;
    for (int i = static_cast<int>(mTable.size()) - 1; i >= 0; --i) {
        if (mTable[static_cast<size_t>(i)] != nullptr) {
            mTableBound = i + 1;
            break;
        }
    }
    // The slot can go to another actor, which must not inherit the pairs of the old one.
    mDisabledPairs.DelPairsInvolvingId(id);
    mCandidatePairs.DelPairsInvolvingId(id);
    return 0;
}

int QECollide::ActivatePair(QEActor3D* a, QEActor3D* b)
{
    const int ia = FindActorID(a), ib = FindActorID(b);
    if (ia < 0 || ib < 0)
        return 4;
    mDisabledPairs.DelPair(ia, ib);
    return 0;
}

int QECollide::DeactivatePair(QEActor3D* a, QEActor3D* b)
{
    const int ia = FindActorID(a), ib = FindActorID(b);
    if (ia < 0 || ib < 0)
        return 4;
    // An actor paired with itself is not stored, yet the call still reports success.
    if (ia != ib)
        mDisabledPairs.AddPair(ia, ib);
    return 0;
}

// ---- passes ----------------------------------------------------------------------------------------

void QECollide::ResetReport()
{
    if (mReport == nullptr)
        mReport = new BCDReport(1);
    mReport->mReportType = 1;  // all contacts
    // Both passes start here, so the report holds contacts of the latest pass only.
    mReport->mPairs.RemoveAll();
    mReport->mPairs.Resize(kReportRoom, false);
}

void QECollide::UpdateAABBs()
{
    // Boxes of all active objects are refreshed before the first comparison, since each comparison
    // reads two of them.
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr && o->mActive != 0)
            o->UpdateAABB();
    }
    mCandidatePairs.Clear();
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* oi = mTable[static_cast<size_t>(i)];
        if (oi == nullptr || oi->mActor == nullptr || oi->mActive == 0)
            continue;
        // Starting at i + 1 tests each pair once and files it under its smaller id: slots 0, 1 and
        // 2 give (0, 1), (0, 2) and (1, 2).
        for (int j = i + 1; j < mTableBound; ++j) {
            QECDObject* oj = mTable[static_cast<size_t>(j)];
            if (oj != nullptr && oj->mActor != nullptr && oj->mActive != 0 &&
                IsAABBOverlap(oi->mBox, oj->mBox))
                mCandidatePairs.AddPair(i, j);
        }
    }
}

void QECollide::CollideCandidates()
{
    // The pair set is indexed by the smaller id, and each entry lists the larger ids paired with
    // it.
    for (int32_t i = 0; i < mCandidatePairs.Count(); ++i) {
        QECDObject* oi = Object(i);
        if (oi == nullptr || oi->mActive == 0)
            continue;
        const BArray<int>& larger = mCandidatePairs[i];
        for (int32_t k = 0; k < larger.Count(); ++k) {
            const int j = larger[k];
            QECDObject* oj = Object(j);
            // Disabled pairs are left out here and not in the broad phase, so mCandidatePairs
            // still contains them.
            if (oj != nullptr && oj->mActive != 0 && !mDisabledPairs.IsPairExist(i, j))
                oi->Collide(oj);
        }
    }
}

int QECollide::Collide()
{
    // The report is emptied even when nothing is registered, so old contacts do not survive.
    ResetReport();
    if (mTableBound == 0)
        return 0;
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr && o->mActive != 0) {
            // The matrix copy and the stale mark must come before CollideCandidates, because the
            // descent uses both placements and refits only trees marked stale.
            o->UpdateMatrix(o->mActor->mWorldMatrix);
            o->mTreeUpToDate = false;
        }
    }
    UpdateAABBs();
    CollideCandidates();
    if (mScene != nullptr && mScene->mCollisionRecordPolys)
        UpdateCollideBits();
    return 0;
}

int QECollide::CollideNewlyMovedActors(BDynamicArray<QEActor3D*>* moved)
{
    ResetReport();
    BBitArray movedIds(mTableBound);
    if (moved != nullptr) {
        for (int32_t n = 1; n <= moved->Count(); ++n) {
            QEActor3D* actor = moved->NthItem(n);
            const int id = FindActorID(actor);
            if (id < 0)
                continue;
            // The bit is set for an inactive actor too, but that has no effect, as the pair loop
            // below skips inactive objects.
            movedIds.SetBit(id);
            QECDObject* o = mTable[static_cast<size_t>(id)];
            if (o->mActive != 0) {
                o->mTreeUpToDate = false;
                o->UpdateMatrix(actor->mWorldMatrix);
                actor->SetChanged(true);
                o->UpdateAABB();
            }
        }
    }
    mCandidatePairs.Clear();
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* oi = mTable[static_cast<size_t>(i)];
        if (oi == nullptr || oi->mActor == nullptr || oi->mActive == 0)
            continue;
        for (int j = i + 1; j < mTableBound; ++j) {
            QECDObject* oj = mTable[static_cast<size_t>(j)];
            if (oj == nullptr || oj->mActor == nullptr || oj->mActive == 0)
                continue;
            // With slot 1 moved out of 0, 1 and 2, the pairs (0, 1) and (1, 2) are compared and
            // (0, 2) is not, so the report then lacks contacts between unmoved actors. The box of
            // an unmoved object is the one left by an earlier update.
            if ((movedIds.GetBit(i) || movedIds.GetBit(j)) && IsAABBOverlap(oi->mBox, oj->mBox))
                mCandidatePairs.AddPair(i, j);
        }
    }
    CollideCandidates();
    return 0;
}

int QECollide::BuildCollideObjectPairs()
{
    if (mReport == nullptr)
        return 3;
    // The new pairs replace the earlier exempt set rather than add to it.
    mExemptPairs.Clear();
    // By first id only; pairs of one first id come in no fixed order.
    std::sort(mReport->mPairs.Data(), mReport->mPairs.Data() + mReport->mPairs.Count());
    // The report has one entry per pair of touching triangles, so the same two ids may be added
    // many times.
    for (int32_t k = 0; k < mReport->mPairs.Count(); ++k)
        mExemptPairs.AddPair(mReport->mPairs[k].mId0, mReport->mPairs[k].mId1);
    return 0;
}

// ---- figure rules ----------------------------------------------------------------------------------

int QECollide::AddFigure(QEFigure* figure, bool selfCollision, bool onlyFlagged)
{
    if (figure == nullptr)
        return 0;
    for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
        QEActor3D* a = figure->mActorList.NthItem(n);
        if (a == nullptr || (onlyFlagged && a->mCollisionDetection == 0))
            continue;
        // Only body parts and props that are switched on, not hidden and have geometry are
        // offered; AddActor may still refuse some of these.
        if ((IsBodyPart(a) || IsPropKind(a)) && a->GetOnOff() && (a->mFlags & kActorHidden) == 0 &&
            WorkGeometry(this, a) != nullptr)
            AddActor(a);
    }
    // This has to follow the loop, because a pair can be disabled only when both actors have ids.
    // With selfCollision true the disabled set is left as it is.
    if (!selfCollision)
        SetFigureSelfCollision(figure, false);
    return 0;
}

int QECollide::SetFigureSelfCollision(QEFigure* figure, bool on)
{
    if (figure == nullptr)
        return 0;
    const int32_t count = figure->mActorList.Count();
    for (int32_t p = 1; p <= count; ++p) {
        QEActor3D* a = figure->mActorList.NthItem(p);
        for (int32_t q = 1; q <= count; ++q) {
            QEActor3D* b = figure->mActorList.NthItem(q);
            if (p == q || a == nullptr || b == nullptr)
                continue;
            const int ia = FindActorID(a), ib = FindActorID(b);
            if (ia < 0 || ib < 0)
                continue;
            // Switching on frees every pair of the figure's registered actors, including those
            // disabled by SetFigureNoParentCollision, so that method must be called after this
            // one. Switching off covers only pairs of two body parts, so props go on colliding
            // with the figure.
            if (on)
                mDisabledPairs.DelPair(ia, ib);
            else if (IsBodyPart(a) && IsBodyPart(b) && ia != ib)
                mDisabledPairs.AddPair(ia, ib);
        }
    }
    return 0;
}

// Unregistered actors are passed over without an error, so the caller can offer any relative
// without checking it first.
void QECollide::DisablePairOf(QEActor3D* a, QEActor3D* b)
{
    const int ia = FindActorID(a), ib = FindActorID(b);
    if (ia >= 0 && ib >= 0 && ia != ib)
        mDisabledPairs.AddPair(ia, ib);
}

int QECollide::SetFigureNoParentCollision(QEFigure* figure)
{
    if (figure == nullptr)
        return 0;
    for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
        QEActor3D* a = figure->mActorList.NthItem(n);
        if (a == nullptr)
            continue;
        // An IK goal hangs from its anchor while its chain is on and keeps its earlier parent.
        if (a->mGoalInkyChain != nullptr || (a->mInkyFlags & kInkyGoal) != 0) {
            if (a->mInkyParent != nullptr)
                DisablePairOf(a, a->mInkyParent);
            if (a->mNonInkyParent != nullptr)
                DisablePairOf(a, a->mNonInkyParent);
        }
        QEActor3D* p = a->mParent;
        // Props stop here and so still collide with their parent, unless the goal rule above or a
        // relative's turn disables the pair.
        if (p == nullptr || IsPropKind(a))
            continue;
        // A parent that is hidden or has no geometry is replaced by its own parent. Only one step
        // is climbed, even if that one is hidden too.
        if (p->mGeom == nullptr || (p->mFlags & kActorHidden) != 0) {
            p = p->mParent;
            if (p == nullptr)
                continue;
        }
        // Turns off the actor against p, p's parent and p's other children: for a forearm under an
        // upper arm, these are the upper arm, the shoulder above it and whatever else hangs from
        // the upper arm. After a climb, p's children are the skipped parent and its siblings.
        DisablePairOf(a, p);
        if (p->mParent != nullptr)
            DisablePairOf(a, p->mParent);
        if (p->mChildList != nullptr) {
            for (int32_t c = 1; c <= p->mChildList->Count(); ++c) {
                // The cast gives null for a child that is not an actor, and such a child is
                // skipped.
                QEActor3D* child = dynamic_cast<QEActor3D*>(p->mChildList->NthItem(c));
                if (child != nullptr && child != a)
                    DisablePairOf(a, child);
            }
        }
    }
    return 0;
}
