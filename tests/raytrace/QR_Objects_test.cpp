/*
 * Follows a scene object through its life: joining the world's list, being projected to a screen
 * rectangle, entering the buckets which that rectangle touches, and losing its grids when culled.
 * The tests start from one small orthographic world, and several build objects by hand from a few
 * points, so the expected pixels and bucket numbers can be worked out on paper. Projection fills
 * the rectangle that bucketing reads, so it comes first unless a test sets the rectangle itself.
 * An object's bucket count ties bucketing to culling: entering raises it, culling lowers it, and
 * the grids go with the last reference. The final test repeats that release with eight threads
 * sharing the objects.
 */
#include "raytrace/QR_Objects.h"

#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

namespace {

using qrtest::PrintCapture;

// The orthographic test world cut into 32-pixel buckets.
qrtest::OwnedWorld SceneWorld()
{
    auto world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    // The window and the grid have to agree: 8 x 32 = 256 columns and 4 x 32 = 128 rows, whose
    // last pixels are 255 and 127.
    w->cropPixels = {0, 0, 255, 127};
    w->bucketsAcross = 8;
    w->bucketsDown = 4;
    w->bucketCount = 32;
    w->bucketSize = {32, 32};
    // Half of this, 1 pixel, widens an object's rectangle on each side when its buckets are
    // chosen.
    w->filterWidth = {2, 2};
    // The split count at which an object reaching behind the eye is released instead of kept for
    // more splitting.
    w->eyeSplit = 10;
    w->shutterOpen = 0;
    w->shutterClose = 1;
    return world;
}

// An object with one grid of the given points per motion sample.
QR_Object* AddObject(QR_World* w, const std::vector<std::vector<QR_point3>>& samples)
{
    QR_Object* object = nullptr;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a pointer cannot do.
    EXPECT_EQ(QR_objects_add(w, &object), 0);
    qrtest::RememberHandMade(w, object);
    object->motionSamples = static_cast<int32_t>(samples.size());
    // Grids and vertices come from the platform allocator, as the object's release frees them;
    // memory from new or a vector would not do here.
    object->grids = static_cast<QR_Grid*>(QR_platform_calloc(w, samples.size(), sizeof(QR_Grid)));
    for (size_t t = 0; t < samples.size(); ++t) {
        QR_Grid& g = object->grids[t];
        g.uSize = static_cast<int32_t>(samples[t].size());
        // One row of points is enough, since these tests look at the vertices and never dice the
        // grid.
        g.vSize = 1;
        g.cv = static_cast<QR_CV*>(QR_platform_calloc(w, samples[t].size(), sizeof(QR_CV)));
        for (size_t i = 0; i < samples[t].size(); ++i) {
            g.cv[i].P[0] = samples[t][i].x;
            g.cv[i].P[1] = samples[t][i].y;
            g.cv[i].P[2] = samples[t][i].z;
        }
    }
    return object;
}

TEST(QR_Objects, TheListGrowsInStepsAndChunks)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    QR_Object* object = nullptr;
    // One object more than 32,768, so the list has had to grow to 65,536 places, still inside its
    // first chunk.
    for (int i = 0; i < 32769; ++i) {
        ASSERT_EQ(QR_objects_add(w, &object), 0);
    }
    EXPECT_EQ(w->objects->capacity, 65536);
    EXPECT_EQ(w->objects->array.chunkCount, 1);
    // What a new object holds before anything is measured: no owning thread, no motion, the full
    // width of the image as its rectangle, and the patch mesh functions as its kind.
    EXPECT_EQ(object->owner, -1);
    EXPECT_EQ(object->screenMoveFactor, 1);
    EXPECT_EQ(object->screenRect.xmax, 256);
    EXPECT_EQ(object->bound, QR_patchMesh_bound);
    EXPECT_EQ(object->area, QR_patchMesh_area);
    // Carries on from the 32,769 already added, so the last object gets index
    // QR_OBJECTS_PER_CHUNK, the first place of the second chunk.
    for (int i = 32769; i < QR_OBJECTS_PER_CHUNK + 1; ++i) {
        ASSERT_EQ(QR_objects_add(w, &object), 0);
    }
    EXPECT_EQ(w->objects->array.chunkCount, 2);
    EXPECT_EQ(object, w->objects->array.At(QR_OBJECTS_PER_CHUNK));

    // A failed growth changes nothing and stops the render: as if two chunks were full.
    const int32_t added = w->objects->count, realCapacity = w->objects->capacity;
    // With count equal to capacity the next add has to grow the list, and at a chunk boundary it
    // needs a new chunk.
    w->objects->count = w->objects->capacity = 2 * QR_OBJECTS_PER_CHUNK;
    const int32_t count = w->objects->count, capacity = w->objects->capacity;
    PrintCapture print;
    // 1 makes the very next allocation fail; 0 below turns the failures off again, or later tests
    // would inherit them.
    QR_platform_failAllocationsAfter(1);
    // Cleared because it still points at the last object added, which would hide whether the
    // failed add handed out a record.
    object = nullptr;
    EXPECT_EQ(QR_objects_add(w, &object), 2);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(w->objects->count, count);
    EXPECT_EQ(w->objects->capacity, capacity);
    EXPECT_NE(print.text().find("RiBegin failed!"), std::string::npos);
    EXPECT_TRUE(w->fatalError);
    EXPECT_TRUE(w->memoryExhausted);
    // The records past those added were never made: the world releases only the real ones.
    w->objects->count = added;
    w->objects->capacity = realCapacity;
}

// An object made from another is named by its source's lineage and its place among what the
// source made, not by the record it got: two copies of one source derive alike, whichever thread
// adds their records in whichever order; the front end's objects have lineage 0.
TEST(QR_Objects, ADerivedObjectsLineageFollowsItsSource)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    QR_Object* first = nullptr;
    QR_Object* second = nullptr;
    ASSERT_EQ(QR_objects_add(w, &first), 0);
    ASSERT_EQ(QR_objects_add(w, &second), 0);
    EXPECT_EQ(first->lineage, 0u);
    // Both sources now agree in lineage and object id and differ only in their records, so any
    // difference between the two series below would come from the record.
    first->objectId = second->objectId = 4;
    std::vector<uint64_t> fromFirst, fromSecond;
    for (int k = 0; k < 3; ++k) {
        QR_Object* half = nullptr;
        ASSERT_EQ(QR_objects_addSplitHalf(w, first, &half), 0);
        fromFirst.push_back(half->lineage);
        EXPECT_EQ(half->objectId, 4);
    }
    for (int k = 0; k < 3; ++k) {
        QR_Object* half = nullptr;
        ASSERT_EQ(QR_objects_addSplitHalf(w, second, &half), 0);
        fromSecond.push_back(half->lineage);
    }
    EXPECT_EQ(fromFirst, fromSecond);
    // Siblings must still differ from one another, so the number of halves already made has to
    // enter the lineage.
    EXPECT_EQ(std::set<uint64_t>(fromFirst.begin(), fromFirst.end()).size(), 3u);
    // The fourth made from the source is what a copy of the source, having made three, makes next.
    QR_Object copy = *first;
    QR_Object* grandchild = nullptr;
    ASSERT_EQ(QR_objects_addSplitHalf(w, first, &grandchild), 0);
    // This record never joins the list, which shows that the lineage depends on the source alone.
    QR_Object other{};
    QR_objects_deriveLineage(&other, &copy);
    EXPECT_EQ(grandchild->lineage, other.lineage);
    EXPECT_EQ(std::count(fromFirst.begin(), fromFirst.end(), grandchild->lineage), 0);
}

TEST(QR_Objects, ProjectionMeasuresTheScreenRectangle)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    // In this projection raster x is -x and raster y is y + 0.5, so the point (-20, 15, 3) lands
    // on (20, 15.5) and keeps its depth of 3.
    QR_Object* object = AddObject(w, {{{-10, 5, 2}, {-20, 15, 3}, {-12, 8, 4}}});
    QR_objects_bound(w, object);
    EXPECT_EQ(object->screenRect.xmin, 10);
    EXPECT_EQ(object->screenRect.xmax, 20);
    EXPECT_EQ(object->screenRect.ymin, 5.5f);
    EXPECT_EQ(object->screenRect.ymax, 15.5f);
    EXPECT_EQ(object->nearestZ, 2);
    EXPECT_EQ(object->grids[0].cv[1].raster[0], 20);
    EXPECT_EQ(object->grids[0].cv[1].raster[2], 3);
    EXPECT_EQ(object->screenMoveFactor, 1);

    // A displacement bound projects the eight corners and leaves the vertices' positions alone.
    const int bounded = QR_objects_newAttribute(w, 0, object);
    w->attributes->array.At(static_cast<unsigned long>(bounded))->displacementBounds = 0.5f;
    // A marker: projecting the vertices would overwrite it with 20. The box 10 to 20 grows by the
    // bound of 0.5 to 9.5 to 20.5, and the nearest depth 2 becomes 1.5.
    object->grids[0].cv[1].raster[0] = -1;
    QR_objects_projectToScreen(w, object);
    EXPECT_EQ(object->screenRect.xmin, 9.5f);
    EXPECT_EQ(object->screenRect.xmax, 20.5f);
    EXPECT_EQ(object->nearestZ, 1.5f);
    EXPECT_EQ(object->grids[0].cv[1].raster[0], -1);

    // Behind the eye: the whole image, and released once split often enough.
    QR_Object* behind = AddObject(w, {{{-10, 5, 0}, {-20, 15, -1}}});
    QR_objects_projectToScreen(w, behind);
    EXPECT_EQ(behind->screenRect.xmax, 256);
    EXPECT_EQ(behind->nearestZ, -1);
    EXPECT_EQ(behind->flags & QR_OBJECT_CULLED, 0u);
    // Equal to the world's eyeSplit, which is already enough: with a count of 0 the same object
    // was kept above.
    behind->splitCount = 10;
    QR_objects_projectToScreen(w, behind);
    EXPECT_NE(behind->flags & QR_OBJECT_CULLED, 0u);
    EXPECT_EQ(behind->grids, nullptr);
    EXPECT_EQ(behind->motionSamples, 0);
}

TEST(QR_Objects, ViewCullingReleasesWhatCannotBeSeen)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    w->viewCulling = true;
    w->nearClipping = 1;
    w->farClipping = 100;
    // One plane: camera x >= -50 is inside.
    for (QR_Plane& plane : w->frustrum) {
        // All the planes are the same, a point and an inward normal, so the x position alone
        // decides the sideways test.
        plane = {{-50, 0, 0}, {1, 0, 0}};
    }
    QR_Object* inside = AddObject(w, {{{-10, 5, 2}, {-20, 15, 3}}});
    QR_Object* outside = AddObject(w, {{{-90, 5, 2}, {-80, 15, 3}}});
    // Its x range is that of the inside object, so only the far clipping distance of 100 can
    // reject it.
    QR_Object* tooFar = AddObject(w, {{{-10, 5, 200}, {-20, 15, 300}}});
    for (QR_Object* o : {inside, outside, tooFar}) {
        QR_objects_projectToScreen(w, o);
    }
    EXPECT_EQ(inside->flags, 0u);
    EXPECT_NE(outside->flags & QR_OBJECT_CULL_MARK, 0u);
    EXPECT_NE(tooFar->flags & QR_OBJECT_CULL_MARK, 0u);
}

TEST(QR_Objects, ScreenMoveOfMovingObjects)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    const struct {
        float move;
        // The factor is 1 / move, held between 0.0001 and 1: 4 pixels give 0.25, 0.5 would give 2
        // and is cut to 1, and 20000 would give 0.00005 and is raised to 0.0001.
        float expected;
    } cases[] = {{0, 1}, {0.1f, 1}, {4, 0.25f}, {0.5f, 1}, {20000, 0.0001f}};
    for (const auto& c : cases) {
        // Only the first vertex moves, so the largest move counts: an average over both would turn
        // 4 into 2 and give 0.5.
        QR_Object* object = AddObject(w, {{{-10, 5, 2}, {-12, 6, 2}}, {{-10 - c.move, 5, 2}, {-12, 6, 2}}});
        QR_objects_setScreenMove(w, object);
        EXPECT_FLOAT_EQ(object->screenMoveFactor, c.expected) << c.move;
    }
    QR_Object* still = AddObject(w, {{{-10, 5, 2}}});
    QR_objects_setScreenMove(w, still);
    EXPECT_EQ(still->screenMoveFactor, 1);
}

TEST(QR_Objects, CullingCountsBucketsAndReleasesOnce)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    QR_buckets_makeBuckets(w);
    QR_Object* object = AddObject(w, {{{-30, 5, 2}, {-34, 8, 2}}});
    QR_objects_projectToScreen(w, object);
    QR_objects_addToBuckets(w, object, nullptr);
    // x 29 to 35 with half the filter: columns 0 to 2, the far edge rounded up; rows 0 and 1.
    EXPECT_EQ(object->bucketRefs, 6);
    // Set by hand so that two calls show both cases: the first only lowers the count to 1, the
    // second lets go of the last reference and frees the grids.
    object->bucketRefs = 2;
    QR_objects_cull(w, object);
    EXPECT_EQ(object->bucketRefs, 1);
    EXPECT_NE(object->grids, nullptr);
    QR_objects_cull(w, object);
    EXPECT_NE(object->flags & QR_OBJECT_CULL_MARK, 0u);
    EXPECT_NE(object->flags & QR_OBJECT_CULLED, 0u);
    EXPECT_EQ(object->grids, nullptr);
    QR_objects_cull(w, object);  // nothing left to free
    EXPECT_EQ(object->grids, nullptr);
    // A released object enters no bucket.
    QR_Bucket* first = w->bucketGrid[0];
    // Sizes are compared before and after, because the object entered this bucket earlier in the
    // test.
    const size_t held = first->objects.size();
    QR_objects_addToBuckets(w, object, nullptr);
    EXPECT_EQ(first->objects.size(), held);
}

TEST(QR_Objects, BucketRangesCoverEveryTouchedBucket)
{
    constexpr unsigned kSeed = 35102;
    std::mt19937 random(kSeed);
    // The ranges overshoot the 256 x 128 image on purpose, so rectangles fall inside it, across
    // its edges and wholly outside.
    std::uniform_real_distribution<float> coordinate(-40, 300), extent(0, 80), filter(0, 3);
    auto world = SceneWorld();
    QR_World* w = world.get();
    for (int n = 0; n < 10000; ++n) {
        w->filterWidth = {filter(random), filter(random)};
        // A new grid for each case, so that an object found in a bucket can only be this case's.
        QR_buckets_makeBuckets(w);
        QR_Object object{};
        QR_InitObject(w, &object);
        const float x = coordinate(random), y = coordinate(random) / 2;
        // Set directly, without grids or projection, since bucketing needs only the rectangle.
        object.screenRect = {x, y, x + extent(random), y + extent(random)};
        QR_objects_addToBuckets(w, &object, nullptr);
        const QR_Rect& r = object.screenRect;
        const QR_Rect& crop = w->cropPixels;
        // Beyond the crop window and the raster's start by more than the filter reaches.
        const float fx = w->filterWidth.x / 2, fy = w->filterWidth.y / 2;
        // The comparisons are strict: with a filter width of 2, a rectangle starting at x 256
        // still counts as reaching the crop edge 255. As the crop window starts at 0 here, the
        // last two tests repeat the ones for its near edges.
        const bool outside = r.xmax < crop.xmin - fx || r.xmin > crop.xmax + fx || r.ymax < crop.ymin - fy ||
                             r.ymin > crop.ymax + fy || r.xmax < -fx || r.ymax < -fy;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 8; ++column) {
                const QR_Bucket* bucket = w->bucketGrid[row * 8 + column];
                // Buckets are made on demand, so an empty slot means that nothing entered it.
                const bool entered = bucket != nullptr && !bucket->objects.empty();
                // The bucket's pixels against the rectangle widened by half the filter.
                const bool touched = column * 32 <= r.xmax + fx && r.xmin - fx <= column * 32 + 32 &&
                                     row * 32 <= r.ymax + fy && r.ymin - fy <= row * 32 + 32;
                // The far edge is rounded up, so the next bucket may come too.
                const bool nextToTouched = column * 32 <= r.xmax + fx + 32 &&
                                           r.xmin - fx <= column * 32 + 32 && row * 32 <= r.ymax + fy + 32 &&
                                           r.ymin - fy <= row * 32 + 32;
                if (outside) {
                    ASSERT_FALSE(entered) << n << " seed " << kSeed;
                } else {
                    // Checked from both sides: no touched bucket may be missed, and no bucket
                    // further than one step away may be entered. A widened far edge of 35 touches
                    // columns 0 and 1 and may also bring in column 2.
                    ASSERT_TRUE(!touched || entered) << n << " " << row << "," << column << " seed " << kSeed;
                    ASSERT_TRUE(!entered || nextToTouched)
                        << n << " " << row << "," << column << " seed " << kSeed;
                }
            }
        }
    }
}

TEST(QR_Objects, ShrinkingLeavesTheBucketsNoLongerTouched)
{
    auto world = SceneWorld();
    QR_World* w = world.get();
    // Without a filter the columns and rows follow from the rectangle alone.
    w->filterWidth = {0, 0};
    QR_buckets_makeBuckets(w);
    QR_Object object{};
    QR_InitObject(w, &object);
    object.screenRect = {10, 10, 100, 20};  // columns 0 to 4 (the far edge rounded up), rows 0 and 1
    QR_objects_addToBuckets(w, &object, nullptr);
    EXPECT_EQ(object.bucketRefs, 10);
    w->bucketGrid[3]->begun = true;  // in progress: left alone
    // Copied before the rectangle is overwritten; bucketing needs the old one to know which
    // buckets to leave, while a null pointer means a first entry.
    QR_Rect old = object.screenRect;
    object.screenRect = {10, 10, 40, 20};  // columns 0 to 2
    QR_objects_addToBuckets(w, &object, &old);
    // Columns 3 and 4 of both rows, buckets 3, 4, 11 and 12, are no longer touched. Bucket 3 has
    // begun and keeps the object, so three references go: 10 - 3 = 7.
    EXPECT_EQ(object.bucketRefs, 7);
    EXPECT_GT(w->bucketGrid[3]->held, 0u);
    EXPECT_EQ(w->bucketGrid[4]->held, 0u);
    EXPECT_EQ(w->bucketGrid[12]->held, 0u);
    EXPECT_GT(w->bucketGrid[10]->held, 0u);

    // While rendering, empty slots stay empty.
    w->privateGlobals.renderStarted = true;
    QR_Object late{};
    QR_InitObject(w, &late);
    // Reaches columns 6 and 7 of the last row, buckets 30 and 31, which nothing above has filled.
    late.screenRect = {200, 100, 210, 110};
    QR_objects_addToBuckets(w, &late, nullptr);
    EXPECT_EQ(late.bucketRefs, 0);
    EXPECT_EQ(w->bucketGrid[31], nullptr);
}

// Eight render threads, each with its world, cull 10,000 objects that three buckets hold each:
// every object is released once, by whichever thread lets go last.
TEST(QR_ObjectsThreads, SharedObjectsAreReleasedOnce)
{
    auto main = SceneWorld();
    QR_World* w = main.get();
    std::vector<QR_Object*> objects;
    for (int i = 0; i < 10000; ++i) {
        objects.push_back(AddObject(w, {{{-1, 1, 1}, {-2, 2, 1}}}));
    }
    std::vector<QR_Bucket> buckets(8);
    for (size_t i = 0; i < objects.size(); ++i) {
        for (size_t b = 0; b < 3; ++b) {
            // Three neighbouring buckets, wrapping round: object 7 goes to buckets 7, 0 and 1, so
            // three different threads compete to let it go last.
            QR_buckets_addObject(w, &buckets[(i + b) % 8], objects[i]);
        }
    }
    // Filled completely before the first thread starts, because a growing vector may move its
    // elements while threads read them.
    std::vector<std::unique_ptr<QR_World>> worlds;
    for (int t = 0; t < 8; ++t) {
        worlds.push_back(qrtest::NewWorld());
        worlds.back()->numThreads = 8;
        worlds.back()->threadIndex = t;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&buckets, &worlds, t] {
            QR_World* own = worlds[static_cast<size_t>(t)].get();
            // Each thread empties only the bucket with its own number, so the objects are shared
            // between threads but the bucket lists are not.
            while (QR_Object* o = QR_buckets_getFirstObject(own, &buckets[static_cast<size_t>(t)])) {
                QR_objects_cull(own, o);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read without locks, which is sound only because every thread has been joined. An owner of -1
    // shows that no thread still claims the object.
    for (const QR_Object* o : objects) {
        ASSERT_NE(o->flags & QR_OBJECT_CULL_MARK, 0u);
        ASSERT_EQ(o->grids, nullptr);
        ASSERT_EQ(o->owner, -1);
        ASSERT_LE(o->bucketRefs, 0);
    }
}

}  // namespace
