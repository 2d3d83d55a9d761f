// QEHairCollide: a collision registry that tests the segments of hair props against the
// triangles of their body actors, optionally spreading one prop's hairs over worker threads.
// Owns its hair-actor maps and report; borrows the hair props and body actors (the base registry
// owns their collision objects).
//
//   Collide
//     clear treeUpToDate, UpdateAABBs (boxes only)
//     per hair actor: empty the report
//       single-threaded: every polyline hair, segments firstSegment + 1 .. m - 2
//         HairSegmentCollideBodyActors -> box test -> BVTree::LineIntersect
//       parallel: ThreadedCollideActor -> HairCollideThread per hair range, own reports,
//         appended in worker order after the join
//     QEHairProp::UpdateFirstHitMap
#pragma once

#include "Base/BArray.h"
#include "Base/BBitArray.h"
#include "Base/BCollisionTypes.h"
#include "Base/BThread.h"
#include "QEngine/QECollide.h"

#include <cstdint>

class QEHairProp;

// The body actors one hair prop is tested against.
struct HairBodyActorsMap {
    HairBodyActorsMap() : hairProp(nullptr), bodyActors(8, 4) {}
    QEHairProp* hairProp;           // borrows
    BBitArray hitBits;              // per hair vertex: bit of a segment with a hit
    BArray<QEActor3D*> bodyActors;  // borrows the actors
};

class QEHairCollide : public QECollide {
public:
    // reportType 0 stops a hair at its first hit, 1 keeps every hit.
    QEHairCollide(QEScene* scene, BHairBodyCDReport::HairReportType reportType, bool recordFlag);
    ~QEHairCollide() override;

    int Collide() override;
    void CollisionResponse() override {}
    // Boxes of the active objects; no candidate pairs.
    void UpdateAABBs() override;

    // 1 registered (also when it already was); -2 no prop, -3 no geometry, -1 out of memory.
    int AddHairActor(QEHairProp* hairProp);
    // 0; -1 no actor, -3 prop not registered, -2 already a body actor of the prop.
    int AddBodyActor(QEHairProp* hairProp, QEActor3D* actor);
    QEHairProp* HairActorFromId(int index) const;
    // One segment against the body actors of one hair actor, into report. refit false: the
    // trees were refitted before the workers started and are only read.
    void HairSegmentCollideBodyActors(BHairBodyCDReport& report, int hairActorIndex, const VERTEX* firstEnd,
                                      const VERTEX* secondEnd, long hair, long segment, bool refit = true);
    // The tests of hairs first .. last (inclusive) of a geometry over positions, into report.
    void CollideHairs(BHairBodyCDReport& report, int hairActorIndex, GEOM* hairGeometry,
                      const VERTEX* positions, int32_t first, int32_t last, bool refit);
    void ThreadedCollideActor(int hairActorIndex, GEOM* hairGeometry);
    void ClearVertsCollideMap();
    void UpdateVertsCollideMap();

    BArray<HairBodyActorsMap*> mHairActors;  // owns the maps
    BHairBodyCDReport mHairReport;
    bool mRecordFlag;
    int32_t mFirstSegment;  // segments up to this one are not tested; 0
};

// The worker set of one parallel pass over one hair actor.
class HairCollideThreader {
public:
    HairCollideThreader(QEHairCollide* collider, int hairActorIndex, GEOM* hairGeometry,
                        const VERTEX* positions, int32_t threadCount);
    // Splits the hairs, runs the workers, joins them in order and appends their reports in order.
    void DoWork();
    // The hairs of worker w of `workers` over `hairs`: an equal share each, the remainder to the
    // last; the number of workers is min(hairs, threads).
    static int32_t WorkerCount(int32_t hairs, int32_t threads);
    static void WorkerRange(int32_t hairs, int32_t workers, int32_t w, int32_t* first, int32_t* last);

    GEOM* mHairGeometry;       // borrows
    const VERTEX* mPositions;  // borrows: the hair prop's world-space positions
    int32_t mReportStart;
    int32_t mFirstSegment;
    bool mRecordFlag;
    int32_t mNumHairs;
    int mHairActorIndex;
    BHairBodyCDReport* mReport;  // borrows the collider's
    QEHairCollide* mCollider;    // borrows
    int32_t mThreadCount;
};

// One worker: tests hairs mFirst .. mLast into its own report.
class HairCollideThread : public BThread {
public:
    HairCollideThread(const HairCollideThreader& set, int32_t first, int32_t last);
    ~HairCollideThread() override;
    void DoBegin() override;

    HairCollideThreader mSet;
    int32_t mFirst, mLast;
    BHairBodyCDReport mOwnReport;
};
