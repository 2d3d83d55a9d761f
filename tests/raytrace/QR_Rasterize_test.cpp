/*
 * Draws single micropolygons and small grids into a SampleWorld of 4 x 4 pixels and counts what
 * was stored, mostly to pin down when nothing may be drawn. The first tests pass four corners
 * straight to QR_render_rasterizeMicroPolygon and vary facing or lens; the later ones send whole
 * grids through QR_render_rasterizePatch, which can skip a grid, draw it or stop with an error.
 * Each case builds its own world, so Total starts at zero unless the same world is drawn into
 * twice.
 */
#include "raytrace/QR_Rasterize.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "tests/raytrace/qr_sample_world.h"

#include <gtest/gtest.h>

namespace {

using qrtest::Corners;
using qrtest::SampleWorld;

// Corners in order around the outline. The square covers 2 x 2 pixels, and at 2 x 2 samples each
// that makes the 16 the tests expect when it is drawn.
const float kSquare[4][2] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
const float kDepth[4] = {2, 2, 2, 2};

TEST(QR_Rasterize, BackFacesAreDroppedOnlyWhenOneSided)
{
    for (int sides : {1, 2}) {
        SampleWorld w(0, 0, 4, 4, 2, 2);
        w->sides = sides;
        w->privateGlobals.globals.E = {0, 0, -10};
        QR_CV corners[4];
        Corners(corners, kSquare, kDepth);
        for (QR_CV& c : corners) {
            c.N[2] = 1;  // away from the eye
        }
        // The grid only supplies the object. What is drawn are the corners passed in the call, so
        // the callback sets nothing.
        QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
        ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
        EXPECT_EQ(w.Total(), sides == 1 ? 0 : 16) << sides;
        // A micropolygon is dropped only if all four corners face away, so turning one is enough
        // for one-sided drawing too.
        corners[2].N[2] = -1;  // one corner facing the eye keeps it
        // Without this the second count would start from what the two-sided pass has already
        // stored.
        w.Empty();
        ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
        EXPECT_EQ(w.Total(), 16);
    }
}

TEST(QR_Rasterize, OneSidedFacingIsJudgedWhereTheObjectStandsInTheWorld)
{
    // The corners lie at object z 2; the object's record moves them 20 along z, beyond the eye at
    // world z 10. A normal towards -z faces the eye there (drawn), one towards +z faces away.
    const struct {
        float normalZ;
        int drawn;
    } cases[] = {{-1, 16}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalZ);
        SampleWorld w(0, 0, 4, 4, 2, 2);
        w->sides = 1;
        w->privateGlobals.globals.E = {0, 0, 10};
        // The move decides the outcome. At object z 2 the eye at 10 lies towards +z, at world z 22
        // it lies towards -z, so judging the facing in object space would swap the two results.
        QR_matrix_build4x4TranslationMatrix(0, 0, 20, w->attributes->array.At(0)->objectToWorld.matrices[0]);
        QR_CV corners[4];
        Corners(corners, kSquare, kDepth);
        for (QR_CV& corner : corners) {
            corner.P[2] = 2;
            corner.N[2] = c.normalZ;
        }
        QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
        // The matrix was written to record 0, so the object has to use that record for the case to
        // mean anything.
        ASSERT_EQ(object->attribute, 0u);
        ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
        EXPECT_EQ(w.Total(), c.drawn);
    }
}

TEST(QR_Rasterize, AnFStopOf100000MeansNoDepthOfField)
{
    SampleWorld w(0, 0, 4, 4, 2, 2);
    // The lens settings stay the same for both draws, so fStop alone makes the difference.
    w->focalLength = 0.5f;
    w->focalDistance = 10;
    w->fStop = 100000;
    QR_CV corners[4];
    Corners(corners, kSquare, kDepth);
    QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
    ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
    const float still[4] = {0.5f, 0.5f, 0.25f, 0.25f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w->privateGlobals.sampleFootprint[k], still[k]);
    }
    EXPECT_EQ(w.Total(), 16);
    // Just below the limit the lens takes effect. The test asks only that the first entry changes
    // and stays positive, not for a particular size.
    w->fStop = 99999;
    ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
    EXPECT_GT(w->privateGlobals.sampleFootprint[0], 0);
    EXPECT_NE(w->privateGlobals.sampleFootprint[0], 0.5f);
}

TEST(QR_Rasterize, TheOcclusionTestOfWholeGrids)
{
    // Nine points at raster 1 to 3 make 2 x 2 micropolygons at depth 2; z0 replaces the depth of
    // the first point only.
    auto still = [](SampleWorld& w, float z0) {
        return w.Grid(1, 3, 3, [z0](QR_CV& cv, int i, int j, int) {
            cv.raster[0] = 1.0f + i;
            cv.raster[1] = 1.0f + j;
            cv.raster[2] = i == 0 && j == 0 ? z0 : 2.0f;
        });
    };
    {
        // A corner behind the eye: skipped with an occlusion buffer, drawn without.
        SampleWorld with(0, 0, 4, 4, 2, 2), without(0, 0, 4, 4, 2, 2);
        with.AddOcclusion();
        EXPECT_EQ(QR_render_rasterizePatch(with.get(), &with->privateGlobals, still(with, -1)), 0);
        EXPECT_EQ(with.Total(), 0);
        EXPECT_EQ(QR_render_rasterizePatch(without.get(), &without->privateGlobals, still(without, -1)), 0);
        EXPECT_GT(without.Total(), 0);
        EXPECT_EQ(without->privateGlobals.micropolygonIndex, 4);  // the last of the 2 x 2
    }
    {
        // Everything nearer than the grid: a still grid is hidden, a moving one is drawn anyway.
        SampleWorld w(0, 0, 4, 4, 2, 2);
        QR_HierarchicalZBuffer* z = w.AddOcclusion();
        // Four pixels of two samples each way make 8 x 8 cells. All of them get depth 1, in front
        // of the grid at 2.
        for (int cy = 0; cy < 8; ++cy) {
            for (int cx = 0; cx < 8; ++cx) {
                z->SetZDepth(cx, cy, 1);
            }
        }
        EXPECT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, still(w, 2)), 0);
        EXPECT_EQ(w.Total(), 0);
        // Two motion samples that differ make this a moving grid: its first point goes from x 1 to
        // x 1.5.
        QR_Object* moving = w.Grid(2, 3, 3, [](QR_CV& cv, int i, int j, int k) {
            cv.raster[0] = 1.0f + i + 0.5f * k;
            cv.raster[1] = 1.0f + j;
            cv.raster[2] = 0.5f;  // in front: the sample skip lets it through
        });
        EXPECT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, moving), 0);
        EXPECT_GT(w.Total(), 0);
    }
    {
        // A grid outside the bucket is not looked at.
        SampleWorld w(0, 0, 4, 4, 2, 2);
        QR_Object* object = still(w, 2);
        // The points still lie inside the bucket at 1 to 3; only the rectangle is outside, so the
        // rectangle alone decides.
        object->screenRect = {20, 20, 30, 30};
        EXPECT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 0);
        EXPECT_EQ(w.Total(), 0);
    }
}

TEST(QR_Rasterize, AnExhaustedABufferStopsThePatch)
{
    SampleWorld w(0, 0, 4, 4, 2, 2);
    QR_Object* object = w.Grid(1, 3, 3, [](QR_CV& cv, int i, int j, int) {
        cv.raster[0] = 1.0f + i;
        cv.raster[1] = 1.0f + j;
        cv.raster[2] = 2;
    });
    // With the current block marked full, the next record needs a new block, and that first
    // allocation is the one set to fail. The grid is made before this, so its own allocations are
    // not affected.
    w->aBuffer.blockUsed = QR_ABUFFER_BLOCK_RECORDS;
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 2);
    // Switched off before the second world is built, which needs memory of its own.
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(w->privateGlobals.micropolygonIndex, 0);  // stopped at the first

    // A stopped render draws nothing more.
    SampleWorld stopped(0, 0, 4, 4, 2, 2);
    stopped->privateGlobals.renderStarted = false;
    QR_Object* later = stopped.Grid(1, 3, 3, [](QR_CV& cv, int i, int j, int) {
        cv.raster[0] = 1.0f + i;
        cv.raster[1] = 1.0f + j;
        cv.raster[2] = 2;
    });
    // Being stopped is not an error: the result is 0, while the failed allocation above gives 2.
    EXPECT_EQ(QR_render_rasterizePatch(stopped.get(), &stopped->privateGlobals, later), 0);
    EXPECT_EQ(stopped.Total(), 0);
}

}  // namespace
