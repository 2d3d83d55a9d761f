#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qr_objectssplit_test {

namespace {

qrtest::OwnedWorld SplitWorld()
{
    auto world = qrtest::Owned(qrtest::OrthographicWorld());
    world->sides = 2;
    world->gridSize = 256;
    world->shutterOpen = 0;
    world->shutterClose = 1;
    QR_Attribute* root = world->attributes->array.At(0);
    root->shadingRate = root->originalShadingRate = 1;
    root->motionFactor = 1;
    return world;
}

// A flat 4 x 4 piece at depth 1, `across` x `down` raster pixels, with `samples` equal samples.
QR_Object* Piece(QR_World* w, float across, float down, int samples = 1)
{
    QR_Object* object = qrtest::GridObject(w, samples, 4, 4, [&](QR_CV& cv, int i, int j, int) {
        cv.P[0] = cv.Pref[0] = -i * across / 3;
        cv.P[1] = cv.Pref[1] = j * down / 3;
        cv.P[2] = cv.Pref[2] = 1;
        cv.N[2] = -1;
    });
    object->flags |= QR_OBJECT_IS_PIECE;
    QR_objects_bound(w, object);
    return object;
}

TEST(QR_ObjectsSplit, TheSplitLimitReleasesInsteadOfSplitting)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object *first = nullptr, *second = nullptr;
    QR_Object* deep = Piece(w, 40, 10);
    deep->splitCount = 64;
    ASSERT_EQ(QR_objects_split(w, deep, &first, &second), 0);
    EXPECT_EQ(deep->splitCount, 65);
    EXPECT_EQ(first, deep);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->splitCount, 65);
    // Both halves were bounded: the second holds the far half of the rows.
    EXPECT_FLOAT_EQ(second->screenRect.xmax, 40);
    EXPECT_FLOAT_EQ(second->screenRect.xmin, 20);
    EXPECT_FLOAT_EQ(first->screenRect.xmax, 20);
    EXPECT_EQ(second->owner, -1);  // given back

    QR_Object* deeper = Piece(w, 40, 10);
    deeper->splitCount = 65;
    ASSERT_EQ(QR_objects_split(w, deeper, &first, &second), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(deeper->flags & QR_OBJECT_CULLED, 0u);
    EXPECT_EQ(QR_objects_handleMaxSplitCount(w, Piece(w, 1, 1)), 0);
}

TEST(QR_ObjectsSplit, MotionAndLensBlurRaiseTheShadingRate)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object* still = Piece(w, 10, 10);
    still->screenMoveFactor = 0.01f;  // ignored: one sample
    EXPECT_EQ(QR_objects_optimizeShadingRate(w, still), 0);
    EXPECT_EQ(still->attribute, 0u);

    QR_Object* moving = Piece(w, 10, 10, 2);
    moving->screenMoveFactor = 0.25f;
    EXPECT_FLOAT_EQ(QR_objects_minmove(w, moving), 0.25f);  // 4 x 0.0625 over a shutter of 1
    moving->screenMoveFactor = 1;
    EXPECT_EQ(QR_objects_minmove(w, moving), 0);
    EXPECT_EQ(QR_objects_optimizeShadingRate(w, moving), 0);
    EXPECT_EQ(moving->attribute, 0u);

    // Blur equal to the rate keeps the record; just above copies it.
    moving->screenMoveFactor = 0.0625f;  // blur 1
    EXPECT_EQ(QR_objects_optimizeShadingRate(w, moving), 0);
    EXPECT_EQ(moving->attribute, 0u);
    moving->screenMoveFactor = 0.0620f;
    EXPECT_EQ(QR_objects_optimizeShadingRate(w, moving), 0);
    ASSERT_NE(moving->attribute, 0u);
    const QR_Attribute* copy = w->attributes->array.At(moving->attribute);
    EXPECT_EQ(copy->parent, 0);
    EXPECT_FLOAT_EQ(copy->shadingRate, QR_objects_minmove(w, moving));

    // Depth of field: only below f-stop 100000 and outside a depth render.
    w->focalLength = 0.5f;
    w->focalDistance = 10;
    QR_Object* blurred = Piece(w, 10, 10);
    blurred->cocFactor = 0.5f;
    for (int mode : {0, 1}) {
        w->fStop = mode == 0 ? 100000.0f : 0.001f;
        w->displayMode = mode == 0 ? 1 : 2;
        EXPECT_EQ(QR_objects_optimizeShadingRate(w, blurred), 0);
        EXPECT_EQ(blurred->attribute, 0u);
    }
    w->displayMode = 1;
    const float circle = QR_objects_minCoC(w, blurred);
    EXPECT_GT(circle, 8);
    EXPECT_EQ(QR_objects_optimizeShadingRate(w, blurred), 0);
    ASSERT_NE(blurred->attribute, 0u);
    EXPECT_FLOAT_EQ(w->attributes->array.At(blurred->attribute)->shadingRate, 0.125f * circle);
    blurred->cocFactor = 1;
    EXPECT_EQ(QR_objects_minCoC(w, blurred), 0);
}

TEST(QR_ObjectsSplit, DicingBoundsTheGridWithoutItsLastRowAndColumn)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object* big = Piece(w, 10, 6);
    ASSERT_EQ(QR_objects_dice(w, big), 0);
    ASSERT_EQ(big->grids[0].uSize, 10);
    ASSERT_EQ(big->grids[0].vSize, 6);
    EXPECT_FLOAT_EQ(big->screenRect.xmin, 0);
    EXPECT_FLOAT_EQ(big->screenRect.xmax, 10 * 8 / 9.0f);
    EXPECT_FLOAT_EQ(big->screenRect.ymax, 0.5f + 6 * 4 / 5.0f);

    // A 2 x 2 grid: the first vertex alone.
    QR_Object* tiny = Piece(w, 1, 1);
    QR_platform_free(w, tiny->grids[0].cv);
    tiny->grids[0] = {2, 2, static_cast<QR_CV*>(QR_platform_calloc(w, 4, sizeof(QR_CV)))};
    for (int v = 0; v < 4; ++v) {
        tiny->grids[0].cv[v].raster[0] = 5.0f + v;
        tiny->grids[0].cv[v].raster[1] = 7.0f + v;
        tiny->grids[0].cv[v].raster[2] = 1;
    }
    tiny->dice = [](QR_World*, QR_Object*) { return 0; };
    ASSERT_EQ(QR_objects_dice(w, tiny), 0);
    EXPECT_EQ(tiny->screenRect.xmin, 5);
    EXPECT_EQ(tiny->screenRect.xmax, 5);
    EXPECT_EQ(tiny->screenRect.ymin, 7);
    EXPECT_EQ(tiny->screenRect.ymax, 7);

    // A dice that ran out of memory withdraws the stop it raised.
    tiny->dice = [](QR_World* world, QR_Object*) {
        world->fatalError = true;
        return 2;
    };
    EXPECT_EQ(QR_objects_dice(w, tiny), 2);
    EXPECT_FALSE(w->fatalError);
}

// A piece reaching 2^24 pixels beyond the image lies nearly in the eye plane: a damaged render job
// made such slivers, which halving never brought nearer the image, double at every split. They
// are held to the eye splits as pieces at the eye plane are; nearer pieces split on.
TEST(QR_ObjectsSplit, APieceFarBeyondTheImageIsHeldToTheEyeSplits)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    w->eyeSplit = 10;
    const struct {
        float across;
        int32_t splitCount;
        bool released;
    } rows[] = {
        {3e7f, 10, true},
        {3e7f, 9, false},
        {1e7f, 10, false},
        {40, 64, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.across << " pixels after " << row.splitCount << " splits");
        QR_Object* piece = Piece(w, row.across, 10);
        piece->splitCount = row.splitCount;
        piece->flags &= ~uint32_t(QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK);
        QR_objects_bound(w, piece);
        EXPECT_EQ((piece->flags & QR_OBJECT_CULLED) != 0, row.released);
    }
    const QR_point3 inside{16, 12, 1};
    EXPECT_FALSE(QR_objects_nearTheEyePlane(w, inside, 0));
    EXPECT_TRUE(QR_objects_nearTheEyePlane(w, inside, 2e7f));  // its circle of confusion reaches far
}

// Halves count at the front end's object they come from; past what the image can use (8 pieces
// for each grid's area of the raster, 130 more) a piece is left out instead of split: a damaged
// job's sliver, halved across its length, kept both halves in a 33 x 24 image at every split, 2^25
// pieces deep.
TEST(QR_ObjectsSplit, PiecesPastWhatTheImageCanUseAreLeftOut)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object* root = Piece(w, 40, 10);
    QR_Object *first = nullptr, *second = nullptr;
    ASSERT_EQ(QR_objects_split(w, root, &first, &second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->root, root);
    QR_Object* half = second;
    ASSERT_EQ(QR_objects_split(w, half, &first, &second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->root, root);  // the front end's object, not the half split
    EXPECT_EQ(root->pieces, 2u);

    const QR_Rect& r = w->rasterBounds;
    const float gridArea = 256;
    const auto budget =
        static_cast<uint32_t>(std::ceil(130 + 8.0 * (r.xmax - r.xmin) * (r.ymax - r.ymin) / gridArea));
    qrtest::PrintCapture print;
    root->pieces = budget - 1;
    EXPECT_TRUE(QR_objects_maySplit(w, half, gridArea));
    EXPECT_EQ(half->flags & QR_OBJECT_CULLED, 0u);
    root->pieces = budget;
    EXPECT_FALSE(QR_objects_maySplit(w, half, gridArea));
    EXPECT_NE(half->flags & QR_OBJECT_CULLED, 0u);
    EXPECT_FALSE(QR_objects_maySplit(w, second, gridArea));
    EXPECT_EQ(print.text().find("more pieces than the image can use"),
              print.text().rfind("more pieces than the image can use"))
        << "said once: " << print.text();
    EXPECT_NE(print.text().find("more pieces than the image can use"), std::string::npos);
}

// A half that cannot be made fails the split with 2 and marks the world short of memory, which
// fails the frame: the frame once said it had rendered while its pieces were left out.
TEST(QR_ObjectsSplit, AHalfThatCannotBeMadeMarksTheWorldShortOfMemory)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    QR_Object* piece = Piece(w, 40, 10);
    QR_Object *first = nullptr, *second = nullptr;
    qrtest::PrintCapture print;
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(QR_objects_split(w, piece, &first, &second), 2);
    QR_platform_failAllocationsAfter(0);
    EXPECT_TRUE(w->memoryExhausted);
    EXPECT_NE(print.text().find("out of memory"), std::string::npos) << print.text();
}

// The polygon kind's split, whose allocations fail from the n-th call on (halves inherit it).
int gSplitsLeft = 0;
int SplitFailingLater(QR_World* w, QR_Object* o, QR_Object** first, QR_Object** second)
{
    if (--gSplitsLeft == 0) {
        QR_platform_failAllocationsAfter(1);
    }
    return QR_polygon_split(w, o, first, second);
}

// A frame whose split could not make a half once said it had rendered, its pieces left out.
TEST(QR_ObjectsSplitFrame, AFrameWhoseSplitRunsOutOfMemoryFails)
{
    for (int n : {0, 1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << "the split that fails: " << n);
        qrtest::PrintCapture print;
        QR_World* w = nullptr;
        QR_HostFuncs none{};
        QR_RiBegin(&w, &none);
        QR_RiFrameBegin(w, 1);
        QR_RiFormat(w, 32, 24, 1);
        QR_RiProjection(w, "orthographic", static_cast<char*>(nullptr));
        QR_RiWorldBegin(w);
        qrtest::RedSquare(w);
        QR_RiWorldEnd(w);
        w->gridSize = 4;  // the square is split into many pieces
        ASSERT_GT(w->objects->count, 0);
        w->objects->array.At(0)->split = SplitFailingLater;
        gSplitsLeft = n;
        const int result = QR_RiFrameEnd(w);
        QR_platform_failAllocationsAfter(0);
        QR_RiEnd(w);
        EXPECT_EQ(result != 0, n != 0) << print.text();
        EXPECT_LE(gSplitsLeft, 0) << "the square was split fewer than " << n << " times";
    }
}

// Four render threads split objects of their own through one shared list and split lock.
TEST(QR_ObjectsSplitThreads, FourThreadsSplitTheirOwnObjects)
{
    auto world = SplitWorld();
    QR_World* w = world.get();
    ASSERT_NE(w->objects->lock, nullptr) << "the world makes its object list's lock";
    if (w->bucketGridLock == nullptr)
        w->bucketGridLock = new QR_CriticalRegion;
    w->numThreads = 4;
    QR_Object* objects[4];
    for (QR_Object*& o : objects) {
        o = Piece(w, 400, 100);
    }
    std::vector<std::unique_ptr<QR_World>> clones;
    for (int t = 0; t < 4; ++t) {
        clones.push_back(std::make_unique<QR_World>(w, t + 1));
    }
    std::vector<std::thread> threads;
    int results[4] = {};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            QR_World* mine = clones[t].get();
            objects[t]->owner = mine->threadIndex;
            std::vector<QR_Object*> work = {objects[t]};
            int splits = 0;
            while (!work.empty() && splits < 40) {
                QR_Object* o = work.back();
                work.pop_back();
                QR_Object *first = nullptr, *second = nullptr;
                if (QR_objects_split(mine, o, &first, &second) != 0) {
                    results[t] = -1;
                    return;
                }
                ++splits;
                for (QR_Object* half : {first, second}) {
                    if (half != nullptr && half->area(mine, half) > 256) {
                        work.push_back(half);
                    }
                }
            }
            results[t] = splits;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int r : results) {
        EXPECT_EQ(r, 40);
    }
    clones.clear();
    delete w->objects->lock;
    w->objects->lock = nullptr;
    delete w->bucketGridLock;
    w->bucketGridLock = nullptr;
}

}  // namespace

}  // namespace qr_objectssplit_test
