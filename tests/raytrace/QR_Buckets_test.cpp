/*
 * Drives the bucket functions against small worlds whose grid, crop and filter are set by hand.
 * The first tests follow an object through a bucket: adding appends an entry and counts a
 * reference, removing drops an entry with its reference, beginning compacts and sorts the list,
 * and taking hands entries out while leaving the reference count alone. The later tests walk the
 * grid through QR_platform_nextBucket, then share one grid, or the objects themselves, among
 * threads. QR_buckets_endBucket frees the record it is given, so only heap records go there and
 * the stack buckets do not.
 */
#include "raytrace/QR_Buckets.h"

#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// A 128 x 96 image in 4 x 3 buckets of 32 pixels, a filter of 2, the whole image cropped in.
std::unique_ptr<QR_World> GridWorld()
{
    auto world = qrtest::NewWorld();
    QR_World* w = world.get();
    QR_RiInitOptions(w, 0);
    QR_RiInitAttributes(w);
    w->bucketsAcross = 4;
    w->bucketsDown = 3;
    w->bucketCount = 12;
    w->bucketSize = {32, 32};
    w->filterWidth = {2, 2};
    w->cropPixels = {0, 0, 127, 95};
    // QR_platform_nextBucket clears this flag once the grid runs out; the row test checks that at
    // its end.
    w->privateGlobals.renderStarted = true;
    // The grid is made from the counts set above, so this call follows them. A test that changes
    // the counts has to call it again.
    QR_buckets_makeBuckets(w);
    return world;
}

// Fills the two fields that decide the sorting order; the reference count starts at 0. Buckets
// store the pointer, so the object must stay in place while one holds it.
QR_Object Object(float nearestZ, uint32_t attribute = 0)
{
    QR_Object object{};
    object.nearestZ = nearestZ;
    object.attribute = attribute;
    return object;
}

TEST(QR_Buckets, ObjectsGoInAndComeOut)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    QR_Bucket bucket;
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), nullptr);
    QR_Object a = Object(1), b = Object(2), c = Object(3), stranger = Object(4);
    for (QR_Object* o : {&a, &b, &c}) {
        QR_buckets_addObject(w, &bucket, o);
    }
    // An object may be held more than once, with one reference per entry: the list is now a, b, c,
    // a.
    QR_buckets_addObject(w, &bucket, &a);
    EXPECT_EQ(a.bucketRefs, 2);
    QR_buckets_removeObject(w, &bucket, &stranger);
    EXPECT_EQ(bucket.held, 4u);
    EXPECT_EQ(stranger.bucketRefs, 0);
    QR_buckets_removeObject(w, &bucket, &a);  // the first entry; the order of the rest kept
    EXPECT_EQ(a.bucketRefs, 1);
    EXPECT_EQ(bucket.held, 3u);
    // The entries left are b, c, a. This bucket has not begun, and they come out from the end: a,
    // c, b.
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), &a);
    EXPECT_EQ(a.bucketRefs, 1);  // taking does not uncount
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), &c);
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), &b);
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), nullptr);
}

// A split piece leaves the buckets it no longer touches, many times over in one long bucket: each
// removal drops one entry of its object, a second removal of it changes nothing, and the bucket
// begins with what is left in its order. Removing walks and moves nothing of the list: its entries
// stay where they were, every one, until the bucket begins (a list searched from its start and
// erased from would hold two; bench/ times the removals beside such a list).
TEST(QR_Buckets, RemovalsFromALongBucketLeaveWhatIsStillHeld)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    QR_Bucket bucket;
    std::vector<QR_Object> objects(300000);
    for (QR_Object& o : objects) {
        QR_buckets_addObject(w, &bucket, &o);
    }
    // A second entry for the first object, at the very end. The loop below stops before index 0,
    // so both its entries survive: 300001 entries in the list, 2 of them still held.
    QR_buckets_addObject(w, &bucket, &objects[0]);
    const std::vector<QR_Object*>* list = &bucket.objects;
    // Taken after the last add, because a growing vector may move its storage. An unchanged
    // pointer then shows that the removals did not rebuild the list.
    QR_Object* const* const storage = list->data();
    for (size_t i = objects.size() - 1; i > 0; --i) {
        QR_buckets_removeObject(w, &bucket, &objects[i]);
        QR_buckets_removeObject(w, &bucket, &objects[i]);  // no longer held: nothing changes
    }
    EXPECT_EQ(list->size(), objects.size() + 1);
    EXPECT_EQ(list->data(), storage);
    EXPECT_EQ(list->front(), &objects[0]);
    EXPECT_EQ((*list)[objects.size() - 1], &objects.back());
    EXPECT_EQ(bucket.held, 2u);
    EXPECT_EQ(objects[0].bucketRefs, 2);
    EXPECT_EQ(objects[1].bucketRefs, 0);
    EXPECT_EQ(objects.back().bucketRefs, 0);
    // Beginning is the step that drops the dead entries, so the list shrinks from 300001 to 2
    // here.
    QR_buckets_beginBucket(w, &bucket);
    EXPECT_EQ(bucket.objects, (std::vector<QR_Object*>{&objects[0], &objects[0]}));
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), &objects[0]);
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), &objects[0]);
    EXPECT_EQ(QR_buckets_getFirstObject(w, &bucket), nullptr);
}

// A removal drops the object's earliest entry, whether the entries are taken or the bucket begins.
TEST(QR_Buckets, ARemovedEntryIsLeftOutWhenTheBucketBegins)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    QR_Bucket bucket;
    QR_Object a = Object(1), b = Object(2);
    for (QR_Object* o : {&a, &b, &a}) {
        QR_buckets_addObject(w, &bucket, o);
    }
    // The entries added are a, b, a and, after the two removals, b. Each removal takes the
    // earliest entry of its object, which leaves the third and the fourth: a, b. The b added after
    // its removal must not be mistaken for the removed one.
    QR_buckets_removeObject(w, &bucket, &a);
    QR_buckets_removeObject(w, &bucket, &b);
    QR_buckets_addObject(w, &bucket, &b);
    QR_buckets_beginBucket(w, &bucket);
    EXPECT_EQ(bucket.objects, (std::vector<QR_Object*>{&a, &b}));
    EXPECT_EQ(a.bucketRefs, 1);
    EXPECT_EQ(b.bucketRefs, 1);
}

TEST(QR_Buckets, ABucketSortsOpaqueBeforeTransparentAndNearBeforeDeep)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    const int clear = QR_objects_newAttribute(w, 0, nullptr);  // the root may be transparent
    const int opaque = QR_objects_newAttribute(w, 0, nullptr);
    // Assigned rather than or-ed, so no other flag stays set on this attribute.
    w->attributes->array.At(static_cast<unsigned long>(opaque))->flags = QR_ATTRIBUTE_IN_SHADOWS;
    QR_Object o1 = Object(5, opaque), o2 = Object(1, opaque), t1 = Object(0.5f, clear), t2 = Object(9, clear),
              o3 = Object(5, opaque);
    // A result of 1 means that the first object belongs after the second. t1 is nearer than o1,
    // 0.5 against 5, yet goes after it because transparency is compared before depth. Equal
    // objects give 0, as a strict ordering needs.
    EXPECT_EQ(QR_ObjectCompare(w, &t1, &o1), 1);
    EXPECT_EQ(QR_ObjectCompare(w, &o1, &t1), 0);
    EXPECT_EQ(QR_ObjectCompare(w, &o1, &o2), 1);
    EXPECT_EQ(QR_ObjectCompare(w, &o1, &o3), 0);
    // On the heap, because QR_buckets_endBucket frees it below.
    QR_Bucket* bucket = new QR_Bucket;
    for (QR_Object* o : {&t2, &o1, &t1, &o2, &o3}) {
        QR_buckets_addObject(w, bucket, o);
    }
    QR_buckets_beginBucket(w, bucket);
    EXPECT_TRUE(bucket->begun);
    // o1 and o3 tie at depth 5 and keep the order in which they were added.
    EXPECT_EQ(bucket->objects, (std::vector<QR_Object*>{&o2, &o1, &o3, &t1, &t2}));
    QR_buckets_endBucket(w, bucket);  // frees the record
}

TEST(QR_Buckets, BucketsComeInRowsInsideTheCrop)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    QR_Bucket* held = new QR_Bucket;
    // Slot 5 is row 1, column 1. A record already in the grid must be handed out itself, with its
    // objects, instead of a fresh one.
    w->bucketGrid[5] = held;
    QR_Object object = Object(1);
    QR_buckets_addObject(w, held, &object);
    // The right half; column 1 touches it at x = 64.
    w->cropPixels = {64, 0, 127, 95};
    std::vector<int> handedOut;
    while (QR_Bucket* bucket = QR_platform_nextBucket(w)) {
        handedOut.push_back(w->bucketIndex);
        const int column = w->bucketIndex % 4, row = w->bucketIndex / 4;
        EXPECT_EQ(w->bucketOrigin[0], column * 32);
        EXPECT_EQ(w->bucketOrigin[1], row * 32);
        // The rectangle is the bucket widened by the filter width of 2 on each side: in row 1,
        // ymax is 32 + 32 + 2 = 66.
        EXPECT_EQ(w->aBuffer.bucketRect.xmin, column * 32 - 2);
        EXPECT_EQ(w->aBuffer.bucketRect.ymax, row * 32 + 34);
        if (w->bucketIndex == 5) {
            EXPECT_EQ(bucket, held);
            QR_buckets_beginBucket(w, bucket);
            EXPECT_EQ(QR_buckets_getFirstObject(w, bucket), &object);
        } else {
            EXPECT_TRUE(bucket->objects.empty());  // made on demand, not kept in the grid
            EXPECT_EQ(w->bucketGrid[w->bucketIndex], nullptr);
        }
        QR_buckets_endBucket(w, bucket);
    }
    // Column 0 ends at x = 32, short of the crop's 64, so 0, 4 and 8 are missing. Column 1 ends at
    // exactly 64 and is kept.
    EXPECT_EQ(handedOut, (std::vector<int>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(w->bucketGrid[5], nullptr);
    EXPECT_FALSE(w->privateGlobals.renderStarted);
    // The counter also moves over skipped buckets: 12 steps for the grid and one more that finds
    // its end.
    EXPECT_EQ(w->nextBucket->load(), 13);
    EXPECT_EQ(QR_platform_nextBucket(w), nullptr);

    // A new grid throws the old one and its records away.
    w->bucketGrid[3] = new QR_Bucket;
    QR_buckets_makeBuckets(w);
    EXPECT_EQ(w->bucketGrid[3], nullptr);
    EXPECT_EQ(w->nextBucket->load(), 0);
    w->bucketGrid[4] = new QR_Bucket;  // freed with the world
}

TEST(QR_BucketsThreads, FourWorldsTakeEveryBucketOnce)
{
    auto main = GridWorld();
    main->bucketsAcross = 16;
    main->bucketsDown = 16;
    main->bucketCount = 256;
    main->cropPixels = {100, 0, 511, 511};
    // GridWorld made a grid of 12 slots; the new counts need one of 256.
    QR_buckets_makeBuckets(main.get());
    std::vector<std::unique_ptr<QR_World>> others;
    for (int t = 0; t < 3; ++t) {
        others.push_back(qrtest::NewWorld());
        QR_World& o = *others.back();
        o.bucketsAcross = main->bucketsAcross;
        o.bucketCount = main->bucketCount;
        o.bucketSize = main->bucketSize;
        o.cropPixels = main->cropPixels;
        // The grid, its counter and its lock are shared by pointer, while each world keeps its own
        // bucketIndex. That is what lets four worlds draw from one sequence and still know which
        // bucket they hold.
        o.bucketGrid = main->bucketGrid;
        o.bucketGridSlots = main->bucketGridSlots;
        o.nextBucket = main->nextBucket;
        o.bucketGridLock = main->bucketGridLock;
        o.privateGlobals.renderStarted = true;
    }
    std::vector<QR_World*> worlds = {main.get()};
    for (auto& o : others) {
        worlds.push_back(o.get());
    }
    std::vector<std::vector<int>> taken(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // A thread writes to its own world and its own list in taken, which already has its four
        // elements, so the test adds no locking of its own.
        threads.emplace_back([&taken, &worlds, t] {
            while (QR_Bucket* bucket = QR_platform_nextBucket(worlds[t])) {
                taken[t].push_back(worlds[t]->bucketIndex);
                QR_buckets_endBucket(worlds[t], bucket);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int> all;
    for (const auto& list : taken) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int> expected;
    for (int i = 0; i < 256; ++i) {
        // Column 2 ends at 96 and is left out, column 3 ends at 128 and is in: 13 columns in 16
        // rows, 208 buckets.
        if ((i % 16) * 32 + 32 >= 100) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(all, expected);
    // The vector of other worlds is destroyed before main, so their pointers are cleared first;
    // otherwise the shared grid would be released more than once.
    for (auto& o : others) {  // the main world owns the grid
        o->bucketGrid = nullptr;
        o->bucketGridSlots = 0;
        o->nextBucket = nullptr;
        o->bucketGridLock = nullptr;
    }
}

TEST(QR_BucketsThreads, SharedObjectsAreCountedExactly)
{
    auto world = GridWorld();
    QR_World* w = world.get();
    std::vector<QR_Object> objects(10000);
    std::vector<QR_Bucket> buckets(8);
    for (QR_Object& o : objects) {
        for (int b = 0; b < 3; ++b) {
            // Each object goes into three neighbouring buckets, wrapping at 8: object 7 is in
            // buckets 7, 0 and 1. Its count starts the threaded part at 3.
            QR_buckets_addObject(w, &buckets[static_cast<size_t>((&o - objects.data()) + b) % 8], &o);
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&buckets, w, t] {
            while (QR_Object* o = QR_buckets_getFirstObject(w, &buckets[static_cast<size_t>(t)])) {
                // Taking does not uncount, so the thread does. The step is atomic because up to
                // three threads hold the same object in their buckets; a plain decrement could
                // lose one and leave the count above 0.
                __atomic_sub_fetch(&o->bucketRefs, 1, __ATOMIC_SEQ_CST);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const QR_Object& o : objects) {
        ASSERT_EQ(o.bucketRefs, 0);
    }
}

}  // namespace
