// Collision detection between actors: QECDObject is one registered actor's placement, triangle
// mesh, box tree, world box and per-polygon contact bits (owns the mesh, tree and bits; borrows
// the actor, its geometry and the registry). QECollide is a scene's registry of those objects by
// slot (owns them, its report and pair sets; borrows the scene and the actors).
//
//   QECollide::Collide                       full pass
//     copy every active actor's world matrix, clear treeUpToDate
//     UpdateAABBs (virtual)                  world boxes, candidatePairs by box overlap
//     for each candidate (i < j) not in disabledPairs: QECDObject::Collide -> BVTreeCollide
//     UpdateCollideBits                      when the scene records colliding polygons
//
// Everything runs on the thread that computes the scene; no locks are taken.
#pragma once

#include "Base/BBitArray.h"
#include "Base/BCollisionTypes.h"
#include "Base/BDependentProvider.h"
#include "Base/BDynamicArray.h"
#include "Base/BGeom.h"
#include "Base/BPairs.h"
#include "Base/BTriMesh.h"
#include "Base/BVTree.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QECollide;
class QEFigure;
class QELight;
class QEScene;
class MEObject;

// An axis-aligned box: minimum x, y, z, then maximum x, y, z (world units). Empty: every minimum
// at the largest float, every maximum at its negative.
struct OAABB {
    float mMinX, mMinY, mMinZ, mMaxX, mMaxY, mMaxZ;
    static OAABB Empty();
    void Widen(const VERTEX& v);
};

// One actor inside a collision registry.
class QECDObject {
public:
    // buildMesh: triangulate the geometry now (the registry always asks); no triangle, no mesh.
    QECDObject(int id, GEOM* geometry, QECollide* registry, bool buildMesh);
    ~QECDObject();
    QECDObject(const QECDObject&) = delete;
    QECDObject& operator=(const QECDObject&) = delete;

    void UpdateMatrix(float m[4][4]);
    // Points the mesh's world-space vertices at v (borrowed); nothing without a mesh.
    void UpdateVerts(VERTEX* v);
    // The box of the actor's current world-space (or tracking) vertices; skipped outside tracking
    // geometry when the actor's vertices were not recomputed since the last box and a box exists.
    void UpdateAABB();
    // Builds the tree on first use, refits it to the current vertices otherwise.
    void UpdateBVHierarchy();
    // Every touching triangle pair into the registry's report: 2 no partner, 3 no report, else
    // BVTreeCollide's result (0 when the descent completed).
    int Collide(QECDObject* other);

    float mPlacement[4][4];  // the actor's world matrix at the last pass (row vectors)
    BVTree* mTree;           // owns; null until the first tree update
    int mActive;             // 1 takes part in tests
    QECollide* mRegistry;    // borrows
    int mId;                 // slot in the registry
    BTriMesh* mMesh;         // owns (with its two triangle arrays); null without triangles
    QEActor3D* mActor;       // borrows
    GEOM* mGeometry;         // borrows: the geometry or tracking geometry the mesh was built from
    bool mTreeUpToDate;
    OAABB mBox;                 // world space
    BBitArray* mCollisionBits;  // owns: one bit per polygon of the actor's full geometry
};

// Box overlap axis by axis; touching boxes overlap, an empty box overlaps nothing.
bool IsAABBOverlap(OAABB& a, OAABB& b);
// out = p - ((p - q).n) n: p projected onto the plane through q with unit normal n.
void PointProjectToPlane(VERTEX* p, VERTEX* q, VERTEX* n, VERTEX* out);
// Where the line through p along d meets the plane through q with normal n; non-finite when d is
// parallel to the plane.
void PointProjectParallelToPlane(VERTEX* p, VERTEX* q, VERTEX* n, VERTEX* d, VERTEX* out);
// 1 when the triangle a, b, c winds against n; 2 when p lies beyond the edge a-c (away from b),
// 3 beyond the edge a-b (away from c); else 0. The edge b-c is not tested.
int IsPointInsideTriangle(VERTEX* a, VERTEX* n, VERTEX* b, VERTEX* c, VERTEX* p);

// The collision registry of a scene. Status codes: 0 done, 1 out of memory, 2 actor refused,
// 3 no report, 4 actor not registered.
class QECollide : public BDependentProvider {
public:
    explicit QECollide(QEScene* scene);
    ~QECollide() override;
    QECollide(const QECollide&) = delete;
    QECollide& operator=(const QECollide&) = delete;

    // An actor is being deleted: it leaves the registry.
    void DeletingProvider(BDependentProvider* provider) override;
    // Full collision pass; 0.
    virtual int Collide();
    virtual void CollisionResponse() {}
    virtual bool IsElemCollide(QEActor3D* actor, long polygon);
    virtual bool IsElemCollide(MEObject* display, long polygon);
    // Broad phase: boxes of the active objects, then candidatePairs by box overlap.
    virtual void UpdateAABBs();

    int FindActorID(QEActor3D* actor);
    int FindActorID(MEObject* display);
    int ActivateActor(QEActor3D* actor);
    int DeactivateActor(QEActor3D* actor);
    void QueryDistance(int, int, VERTEX*) {}
    void UpdateCollideBits();
    int AddActor(QEActor3D* actor);
    int RemoveActor(QEActor3D* actor);
    int ActivatePair(QEActor3D* a, QEActor3D* b);
    int DeactivatePair(QEActor3D* a, QEActor3D* b);
    bool IsActorCollide(QEActor3D* actor);
    bool IsActorListCollide(BDynamicArray<QEActor3D*>* list);
    // Re-tests only the pairs that hold one of the moved actors; 0.
    int CollideNewlyMovedActors(BDynamicArray<QEActor3D*>* moved);
    // Sorts the report by first id and makes its pairs the exempt pairs; 3 without a report.
    int BuildCollideObjectPairs();
    int AddFigure(QEFigure* figure, bool selfCollision, bool onlyFlagged);
    int SetFigureSelfCollision(QEFigure* figure, bool on);
    int SetFigureNoParentCollision(QEFigure* figure);

    // ---- ray-traced shadows (QECollide_Shadow.cpp), all in world space ----
    // Registers the scene's displayed figures and its props and builds every object's tree over
    // its world-space vertices, with one hit-map entry per scene light.
    void PrepareRayTracedShadow();
    // 0.2 when a registered object lies on the ray from point towards the light, else 1.0; the
    // previous occluder is tried first. A light outside the scene's light list answers 1.0.
    float GetShadowedStrength(QELight* light, VERTEX* point);
    // The report becomes the triangles of each object that the object itself shadows from the
    // scene's first light (none without lights); tableBound.
    int TestShadowedFaces();

    // The object of a slot; null outside the table or for an empty slot.
    QECDObject* Object(int id) const;

    QEScene* mScene;                  // borrows
    std::vector<QECDObject*> mTable;  // owns the objects; size is the table capacity
    int mTableBound;                  // one past the highest occupied slot
    BCDReport* mReport;               // owns; null until the first pass
    BPairs mCandidatePairs;           // box-overlapping pairs of the last broad phase
    BPairs mDisabledPairs;            // pairs never tested
    BPairs mExemptPairs;              // pairs colliding when a dial drag began
    int mTreeDepth;                   // 5
    int mLeafSize;                    // 8 triangles
    int mLastOccluder;                // -1
    bool mUseTrackingGeometry;        // false

protected:
    // Empties the report (made on first use, all contacts) and gives it room for 50 pairs.
    void ResetReport();
    // Tests every candidate pair not switched off.
    void CollideCandidates();
    // Adds (a, b) to disabledPairs when both are registered and their ids differ.
    void DisablePairOf(QEActor3D* a, QEActor3D* b);
};

// The registry lights take ray-traced shadows from (QELight::WorldShadowStrength and
// LightContribution); null, so they take depth maps, and nothing sets it.
extern QECollide* gShadowCollide;
