/*
 * Finds where the line elements of hair props cross body actors, and hands each prop the pairs
 * found. Hair props are registered first, then the bodies each one is tested against; a collision
 * pass refreshes the body boxes and walks every prop's segments, on the calling thread or split
 * over workers. Both ways run the same element loop, which rejects by box before it asks a body's
 * tree. Workers write to reports of their own that are joined into the shared one, so the shared
 * report needs no lock.
 */
#include "QEngine/QEHairCollide.h"

#include "Base/BEdgeList.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEUniverse.h"

#include <new>
#include <vector>

namespace {

// Growth step of the collider's shared report; the workers' own reports are created without it.
constexpr int32_t kHairReportGrowth = 1024;

// The hair prop's world-space positions as they stand (the constraint pass puts its candidate
// positions there for the duration of a test).
const VERTEX* HairPositions(QEHairProp* prop)
{
    // Work vertices win over the prop's own world-space vertices whenever they exist. The result
    // may be null, and both callers then test nothing for this prop.
    if (prop->mEdgeList != nullptr && prop->mEdgeList->workVerts != nullptr)
        return prop->mEdgeList->workVerts;
    return prop->WorldSpaceVerts();
}

}  // namespace

// ---- collider ----------------------------------------------------------------------------------

QEHairCollide::QEHairCollide(QEScene* scene, BHairBodyCDReport::HairReportType reportType, bool recordFlag)
    : QECollide(scene), mHairActors(8, 4), mHairReport(reportType), mRecordFlag(recordFlag), mFirstSegment(0)
{
    mHairReport.mPairs.Resize(8, false);
    mHairReport.mPairs.SetGrowBy(kHairReportGrowth);
    mTreeDepth = 16;
    mLeafSize = 2;
}

// The maps are allocated in AddHairActor and owned by this list.
QEHairCollide::~QEHairCollide()
{
    for (int32_t i = 0; i < mHairActors.Count(); ++i)
        delete mHairActors[i];
}

// Returns 1 when the prop is registered, also when it already was, so repeated calls are harmless.
// Failures are negative: -2 for a null prop, -3 for a prop without a mesh, -1 when memory runs
// out.
int QEHairCollide::AddHairActor(QEHairProp* hairProp)
{
    if (hairProp == nullptr)
        return -2;
    for (int32_t i = 0; i < mHairActors.Count(); ++i) {
        if (mHairActors[i]->hairProp == hairProp)
            return 1;
    }
    if (hairProp->mGeom == nullptr)
        return -3;
    HairBodyActorsMap* map = new (std::nothrow) HairBodyActorsMap();
    if (map == nullptr)
        return -1;
    map->hairProp = hairProp;
    // Ownership passes to the list only when Append succeeds; until then the map has to be freed
    // here.
    if (!mHairActors.Append(map)) {
        delete map;
        return -1;
    }
    return 1;
}

// The prop must already have been given to AddHairActor, else -3. Success is 0 here, not 1 as
// there; -1 means a null actor and -2 a body already listed for this prop.
int QEHairCollide::AddBodyActor(QEHairProp* hairProp, QEActor3D* actor)
{
    if (actor == nullptr)
        return -1;
    HairBodyActorsMap* map = nullptr;
    for (int32_t i = 0; i < mHairActors.Count() && map == nullptr; ++i) {
        if (mHairActors[i]->hairProp == hairProp)
            map = mHairActors[i];
    }
    if (map == nullptr)
        return -3;
    for (int32_t i = 0; i < map->bodyActors.Count(); ++i) {
        if (map->bodyActors[i] == actor)
            return -2;
    }
    // The base class gets the actor as well, because the segment test looks bodies up through
    // FindActorID and Object.
    QECollide::AddActor(actor);
    map->bodyActors.Append(actor);
    return 0;
}

QEHairProp* QEHairCollide::HairActorFromId(int index) const
{
    return index >= 0 && index < mHairActors.Count() ? mHairActors[index]->hairProp : nullptr;
}

// Walks the whole object table and skips empty slots, objects without an actor and inactive ones.
void QEHairCollide::UpdateAABBs()
{
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr && o->mActive != 0)
            o->UpdateAABB();
    }
}

// Tests one segment against each body of one hair prop. With refit set, a body's tree is updated
// on demand, only once a segment's box meets the body's box; with it clear, the trees must have
// been updated beforehand.
void QEHairCollide::HairSegmentCollideBodyActors(BHairBodyCDReport& report, int hairActorIndex,
                                                 const VERTEX* firstEnd, const VERTEX* secondEnd, long hair,
                                                 long segment, bool refit)
{
    // The segment's bounding box, axis by axis: ends (1, 5, 0) and (3, 2, 0) give lo (1, 2, 0) and
    // hi (3, 5, 0).
    const VERTEX lo{firstEnd->x < secondEnd->x ? firstEnd->x : secondEnd->x,
                    firstEnd->y < secondEnd->y ? firstEnd->y : secondEnd->y,
                    firstEnd->z < secondEnd->z ? firstEnd->z : secondEnd->z};
    const VERTEX hi{firstEnd->x > secondEnd->x ? firstEnd->x : secondEnd->x,
                    firstEnd->y > secondEnd->y ? firstEnd->y : secondEnd->y,
                    firstEnd->z > secondEnd->z ? firstEnd->z : secondEnd->z};
    const BArray<QEActor3D*>& bodies = mHairActors[hairActorIndex]->bodyActors;
    for (int32_t b = 0; b < bodies.Count(); ++b) {
        const int id = FindActorID(bodies[b]);
        QECDObject* o = Object(id);
        if (o == nullptr || o->mActor == nullptr || o->mActive == 0)
            continue;
        // The comparisons are strict, so boxes that merely touch still go on to the tree test.
        const OAABB& box = o->mBox;
        if (box.mMinX > hi.x || box.mMinY > hi.y || box.mMinZ > hi.z || lo.x > box.mMaxX ||
            lo.y > box.mMaxY || lo.z > box.mMaxZ)
            continue;
        if (refit)
            o->UpdateBVHierarchy();
        // Collide clears this flag at the start of each pass, so a tree that was not updated
        // during the pass is skipped rather than tested in an old pose.
        if (o->mTree == nullptr || !o->mTreeUpToDate)
            continue;
        o->mTree->LineIntersect(report, hairActorIndex, id, firstEnd, secondEnd, hair, segment, &lo, &hi);
    }
}

// Handles elements first to last, both included. Each line element is one hair, and its corners
// index into positions.
void QEHairCollide::CollideHairs(BHairBodyCDReport& report, int hairActorIndex, GEOM* hairGeometry,
                                 const VERTEX* positions, int32_t first, int32_t last, bool refit)
{
    for (int32_t j = first; j <= last; ++j) {
        ELEMENT* e = hairGeometry->Elem(j);
        if ((e->flags & kElemDeleted) != 0 || e->type != kElemLine)
            continue;
        const int32_t* corners = hairGeometry->sets + e->firstCorner;
        const int32_t m = e->numCorners;
        const int32_t before = report.mPairs.Count();
        // The segment between the two pinned root vertices is never tested.
        for (int32_t k = mFirstSegment + 1; k <= m - 2; ++k) {
            HairSegmentCollideBodyActors(report, hairActorIndex, &positions[corners[k]],
                                         &positions[corners[k + 1]], j, k, refit);
            // Report type 0 needs only the first hit segment of a hair, counted from the root;
            // other types go on to the tip. Comparing with the count taken before this hair keeps
            // earlier hairs' pairs from ending the loop.
            if (report.mReportType == 0 && report.mPairs.Count() > before)
                break;
        }
    }
}

// Runs one full pass over all registered props and returns 0.
int QEHairCollide::Collide()
{
    for (int i = 0; i < mTableBound; ++i) {
        QECDObject* o = mTable[static_cast<size_t>(i)];
        if (o != nullptr && o->mActor != nullptr && o->mActive != 0)
            o->mTreeUpToDate = false;
    }
    // Boxes must be current before any segment is tested, since a stale box would reject real
    // hits.
    UpdateAABBs();
    for (int32_t i = 0; i < mHairActors.Count(); ++i) {
        QEHairProp* prop = mHairActors[i]->hairProp;
        GEOM* geometry = prop != nullptr ? prop->mGeom : nullptr;
        if (geometry == nullptr)
            continue;
        // The report is emptied for each prop, so UpdateFirstHitMap below sees the pairs of that
        // prop alone and has to run before the next turn.
        mHairReport.mPairs.RemoveAll();
        if (QEUniverse::msEnableParallelHairCollision) {
            ThreadedCollideActor(i, geometry);
        } else {
            const VERTEX* positions = HairPositions(prop);
            if (positions != nullptr)
                CollideHairs(mHairReport, i, geometry, positions, 0, geometry->numbElems - 1, true);
        }
        prop->UpdateFirstHitMap(mHairReport);
    }
    return 0;
}

void QEHairCollide::ThreadedCollideActor(int hairActorIndex, GEOM* hairGeometry)
{
    const VERTEX* positions = HairPositions(mHairActors[hairActorIndex]->hairProp);
    if (positions == nullptr)
        return;
    // Workers only read the trees: refit every body tree here, before any worker starts.
    const BArray<QEActor3D*>& bodies = mHairActors[hairActorIndex]->bodyActors;
    for (int32_t b = 0; b < bodies.Count(); ++b) {
        QECDObject* o = Object(FindActorID(bodies[b]));
        if (o != nullptr && o->mActor != nullptr && o->mActive != 0)
            o->UpdateBVHierarchy();
    }
    int32_t threads = QEUniverse::msParallelHairCollisionThreadCount;
    // A count of zero or less means eight threads per processor: 32 on four processors, before
    // WorkerCount caps it at the number of elements.
    if (threads <= 0)
        threads = 8 * BThread::NumCPUs();
    HairCollideThreader set(this, hairActorIndex, hairGeometry, positions, threads);
    // The workers refer to this stack object; DoWork joins them all before it returns, so it
    // outlives them.
    set.DoWork();
}

void QEHairCollide::ClearVertsCollideMap()
{
    for (int32_t i = 0; i < mHairActors.Count(); ++i)
        mHairActors[i]->hitBits.ClearAllBits();
}

// Adds the report's hits to the bits already set: marks pile up over calls until
// ClearVertsCollideMap, or until a changed vertex count resizes the set and clears it.
void QEHairCollide::UpdateVertsCollideMap()
{
    for (int32_t i = 0; i < mHairActors.Count(); ++i) {
        HairBodyActorsMap* map = mHairActors[i];
        const int32_t verts =
            map->hairProp != nullptr && map->hairProp->mGeom != nullptr ? map->hairProp->mGeom->numbVerts : 0;
        if (map->hitBits.BitCount() != verts) {
            map->hitBits.SetSize(verts);
            map->hitBits.ClearAllBits();
        }
    }
    for (int32_t k = 0; k < mHairReport.mPairs.Count(); ++k) {
        const BHairBodyCollisionPair& p = mHairReport.mPairs[k];
        if (p.mHair < 0 || p.mHair >= mHairActors.Count())
            continue;
        BBitArray& bits = mHairActors[p.mHair]->hitBits;
        if (p.mSegment >= 0 && p.mSegment < bits.BitCount())
            bits.SetBit(p.mSegment);
    }
}

// ---- workers -----------------------------------------------------------------------------------

HairCollideThreader::HairCollideThreader(QEHairCollide* collider, int hairActorIndex, GEOM* hairGeometry,
                                         const VERTEX* positions, int32_t threadCount)
    : mHairGeometry(hairGeometry),
      mPositions(positions),
      mReportStart(collider->mHairReport.mPairs.Count()),
      mFirstSegment(collider->mFirstSegment),
      mRecordFlag(collider->mRecordFlag),
      mNumHairs(hairGeometry->numbElems),
      mHairActorIndex(hairActorIndex),
      mReport(&collider->mHairReport),
      mCollider(collider),
      mThreadCount(threadCount)
{}

// Never more workers than elements, so each worker's share is at least one; 0 means there is
// nothing to do.
int32_t HairCollideThreader::WorkerCount(int32_t hairs, int32_t threads)
{
    if (hairs <= 0 || threads <= 0)
        return 0;
    return hairs < threads ? hairs : threads;
}

void HairCollideThreader::WorkerRange(int32_t hairs, int32_t workers, int32_t w, int32_t* first,
                                      int32_t* last)
{
    // The last worker also takes the remainder: 10 elements over 4 workers give 0-1, 2-3, 4-5 and
    // 6-9. workers must not be 0, which DoWork checks first.
    const int32_t share = hairs / workers;
    *first = w * share;
    *last = w == workers - 1 ? hairs - 1 : (w + 1) * share - 1;
}

void HairCollideThreader::DoWork()
{
    const int32_t workers = WorkerCount(mNumHairs, mThreadCount);
    if (workers == 0)
        return;
    std::vector<HairCollideThread*> threads;
    threads.reserve(static_cast<size_t>(workers));
    for (int32_t w = 0; w < workers; ++w) {
        int32_t first = 0, last = 0;
        WorkerRange(mNumHairs, workers, w, &first, &last);
        threads.push_back(new HairCollideThread(*this, first, last));
    }
    for (HairCollideThread* t : threads)
        t->Run();
    // Each worker filled its own report: appended in worker order, the pass gives the
    // single-threaded order.
    for (HairCollideThread* t : threads) {
        // A worker's report may be read, and the worker deleted, only after its join.
        t->Join();
        for (int32_t k = 0; k < t->mOwnReport.mPairs.Count(); ++k)
            mReport->mPairs.Append(t->mOwnReport.mPairs[k]);
        delete t;
    }
}

// The private report takes the shared one's type, so the early stop per hair works the same in a
// worker.
HairCollideThread::HairCollideThread(const HairCollideThreader& set, int32_t first, int32_t last)
    : BThread(false), mSet(set), mFirst(first), mLast(last), mOwnReport(set.mReport->mReportType)
{}

HairCollideThread::~HairCollideThread() = default;

void HairCollideThread::DoBegin()
{
    // refit is false because ThreadedCollideActor has already updated the trees, which all workers
    // share.
    mSet.mCollider->CollideHairs(mOwnReport, mSet.mHairActorIndex, mSet.mHairGeometry, mSet.mPositions,
                                 mFirst, mLast, false);
}
