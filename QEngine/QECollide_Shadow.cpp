// Ray-traced shadow queries of a collision registry. Rays, tree boxes and leaf triangles all work
// in world space: preparation points each mesh's reference vertices at its actor's world-space
// vertices before the tree is built, so the leaf tests and the refitted boxes agree.
#include "QEngine/QECollide.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QELight.h"
#include "QEngine/QEScene.h"

#include <cstring>

QECollide* gShadowCollide = nullptr;

namespace {

// GetShadowedStrength returns one of these two values, so there is no partial shadow. A blocked
// point gets 0.2 rather than 0.
constexpr float kShadowed = 0.2f;
constexpr float kLit = 1.0f;

VERTEX Towards(const VERTEX& from, const VERTEX& to)
{
    VERTEX d{to.x - from.x, to.y - from.y, to.z - from.z};
    const float inv = MATH_FastSqrtInv(d.x * d.x + d.y * d.y + d.z * d.z);
    return VERTEX{d.x * inv, d.y * inv, d.z * inv};
}

// Multiplies p as a row vector, with the translation in row 3. The point (0, 0, 0) therefore comes
// out as m[3][0..2], which is the position of the matrix itself.
VERTEX Place(const VERTEX& p, const float m[4][4])
{
    return VERTEX{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                  p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                  p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Asks the mesh's own per-light check first and walks the tree only when that finds nothing. The
// light argument is the zero-based light index for both tests. An object without a tree is judged
// by the first test alone.
bool Blocks(QECDObject* o, const VERTEX& start, const VERTEX& dir, int light)
{
    if (o->mMesh->RayMeshCoherenceCheck(&start, &dir, light))
        return true;
    return o->mTree != nullptr && o->mTree->IsRayIntersect(&start, &dir, light);
}

}  // namespace

void QECollide::PrepareRayTracedShadow()
{
    if (mScene == nullptr)
        return;
    // The scene's lists count from 1, unlike mTable below, which counts from 0.
    for (int32_t n = 1; n <= mScene->mFigureList.Count(); ++n) {
        QEFigure* f = mScene->mFigureList.NthItem(n);
        if (f != nullptr && f->DisplayOn())
            AddFigure(f, false, false);
    }
    for (int32_t n = 1; n <= mScene->mActorList.Count(); ++n) {
        QEActor3D* a = mScene->mActorList.NthItem(n);
        // The mask comparison asks for every bit of kPropKind, so sharing only some of them is not
        // enough to be added.
        if (a != nullptr && a->GetOnOff() && (a->mFlags & kActorHidden) == 0 &&
            std::strcmp(a->GetInternalName(), "UNIVERSE") != 0 &&
            (a->mTypeId & QESceneObject::kPropKind) == QESceneObject::kPropKind)
            AddActor(a);
    }
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o == nullptr || o->mMesh == nullptr || o->mActor == nullptr)
            continue;
        VERTEX* world =
            mUseTrackingGeometry ? o->mActor->WorldSpaceTrackingVerts() : o->mActor->WorldSpaceVerts();
        if (world == nullptr)
            continue;
        o->mMesh->mBaseVerts = world;
        delete o->mTree;  // rebuilt so that every node's view takes the world-space vertices
        o->mTree = nullptr;
        o->mTreeUpToDate = false;
        // The map is made for the number of lights at this moment. The indices later passed to
        // Blocks must stay below that number, so a change in the lights calls for a new
        // preparation.
        o->mMesh->CreateLightsHitMap(mScene->NumLights());
        o->UpdateBVHierarchy();
        o->mMesh->SetEdgeDict();
    }
}

// Finds the light's index, then sends a ray from the world-space point towards the light and stops
// at the first object that blocks it. A missing argument, a missing scene or a light outside the
// scene's list counts as lit.
float QECollide::GetShadowedStrength(QELight* light, VERTEX* point)
{
    if (light == nullptr || point == nullptr || mScene == nullptr)
        return kLit;
    int lightIndex = -1;
    for (int32_t n = 1; n <= mScene->mLightList.Count() && lightIndex < 0; ++n) {
        // Turns the one-based list position into the zero-based index of the hit tables: the third
        // light gives 2. The loop condition ends the search at the first match.
        if (mScene->mLightList.NthItem(n) == light)
            lightIndex = n - 1;
    }
    if (lightIndex < 0)
        return kLit;  // no entry in the hit tables
    light->ApplyParms();
    light->CalcWorldMat();
    // A spot light is aimed at by its own position. Other lights are aimed at by a point 1000
    // units along their local z axis. The parameters and the world matrix are refreshed first,
    // because Place reads that matrix.
    const VERTEX local = light->mLightType == QELight::kSpot ? VERTEX{0, 0, 0} : VERTEX{0, 0, 1000};
    const VERTEX lightPoint = Place(local, light->mWorldMatrix);
    const VERTEX dir = Towards(*point, lightPoint);
    const VERTEX start = *point;

    // Nearby points often share a blocker, so the object that blocked the previous query is tried
    // first. The index outlives the call and the table may have changed since, hence the checks on
    // range and on empty slots.
    if (mLastOccluder >= 0 && mLastOccluder < mTableBound) {
        QECDObject* o = mTable[static_cast<size_t>(mLastOccluder)];
        if (o != nullptr && o->mActor != nullptr && o->mMesh != nullptr) {
            if (Blocks(o, start, dir, lightIndex))
                return kShadowed;
        } else {
            mLastOccluder = -1;
        }
    }
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        // The remembered slot was already tested above and did not block, so it is passed over
        // here.
        if (i == mLastOccluder || o == nullptr || o->mActor == nullptr || o->mMesh == nullptr)
            continue;
        if (Blocks(o, start, dir, lightIndex)) {
            mLastOccluder = i;
            return kShadowed;
        }
    }
    // Nothing blocked this ray, so the next query starts directly with the full table.
    mLastOccluder = -1;
    return kLit;
}

// Looks for self-shadowing: a ray goes from each triangle's centre to the first light and is
// tested only against the tree of the same object. Hits are collected in mReport; the return value
// is the table bound, not a number of hits.
int QECollide::TestShadowedFaces()
{
    ResetReport();
    QEActor3D* light = mScene != nullptr && mScene->NumLights() > 0 ? mScene->GetLight(1) : nullptr;
    if (light == nullptr)
        return mTableBound;
    light->ApplyParms();
    light->CalcLocalMat();
    light->CalcWorldMat();
    const VERTEX lightPos{light->mWorldMatrix[3][0], light->mWorldMatrix[3][1], light->mWorldMatrix[3][2]};
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o == nullptr || o->mActor == nullptr || o->mMesh == nullptr || o->mTree == nullptr)
            continue;
        BTriMesh* mesh = o->mMesh;
        if (mesh->CalcMean(true) != 1)
            continue;
        for (int32_t t = 0; t < mesh->mTriCount; ++t) {
            // mMeans holds three floats per triangle, so triangle 2 reads entries 6, 7 and 8.
            const VERTEX centre{mesh->mMeans[3 * t], mesh->mMeans[3 * t + 1], mesh->mMeans[3 * t + 2]};
            const VERTEX dir = Towards(centre, lightPos);
            // Index 0 is the light that GetLight(1) returned, since that call counts from 1.
            if (!o->mTree->IsRayIntersect(&centre, &dir, 0))
                continue;
            const BTri& tri = mesh->mTris[t];
            BCollisionPair p = {};
            // Both sides of the pair name the same object and triangle, as the face is reported
            // against its own mesh.
            p.mId0 = p.mId1 = i;
            p.mPoly0 = p.mPoly1 = tri.mPoly;
            p.mVerts0[0] = p.mVerts1[0] = tri.mV0;
            p.mVerts0[1] = p.mVerts1[1] = tri.mV1;
            p.mVerts0[2] = p.mVerts1[2] = tri.mV2;
            p.mTri0 = p.mTri1 = tri.mIndex;
            mReport->mPairs.Append(p);
        }
    }
    return mTableBound;
}
