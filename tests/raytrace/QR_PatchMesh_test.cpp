/*
 * Checks patch mesh operations on small flat grids whose results can be worked out by hand. Each
 * test makes its own world, puts a mesh in it and calls the mesh functions directly. The measuring
 * functions read raster coordinates, so a mesh is bounded before its lengths or area are asked
 * for, while the Bezier conversion leaves the object bounded itself. Vertices are stored row by
 * row, so vertex (i, j) is at j * uSize + i.
 */
#include "raytrace/QR_PatchMesh.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The orthographic view keeps raster distances equal to object distances, up to sign, so expected
// pixel lengths below are simply the grid spacing times the number of cells.
qrtest::OwnedWorld MeshWorld()
{
    return qrtest::Owned(qrtest::OrthographicWorld());
}

// A mesh object of nu x nv vertices at P = (i * dx, j * dy, 1) for every sample.
QR_Object* Mesh(QR_World* w, int samples, int nu, int nv, float dx = 1, float dy = 1)
{
    // Adding k shifts motion sample 1 one unit along x, so the samples differ and a copy between
    // them can be seen.
    QR_Object* object = qrtest::GridObject(w, samples, nu, nv, [&](QR_CV& cv, int i, int j, int k) {
        cv.P[0] = i * dx + k;
        cv.P[1] = j * dy;
        cv.P[2] = 1;
        cv.N[2] = 1;
    });
    EXPECT_NE(object, nullptr);
    return object;
}

TEST(QR_PatchMesh, CopyingTheFirstSample)
{
    auto world = MeshWorld();
    QR_World* w = world.get();
    QR_Object* object = Mesh(w, 2, 3, 2);
    // With two motion samples the second grid keeps its own shape, x = 0 * 1 + 1 = 1. With one,
    // the first grid is copied over it and the same vertex reads 0.
    w->motionSampleCount = 2;
    EXPECT_EQ(QR_patchMesh_copySample(w, object), 0);
    EXPECT_EQ(object->grids[1].cv[0].P[0], 1);  // unchanged
    w->motionSampleCount = 1;
    EXPECT_EQ(QR_patchMesh_copySample(w, object), 0);
    EXPECT_EQ(object->grids[1].cv[0].P[0], 0);
    EXPECT_NE(object->grids[1].cv, object->grids[0].cv);
    object->grids[0].cv[0].P[0] = 9;
    EXPECT_EQ(object->grids[1].cv[0].P[0], 0);  // an independent copy
    QR_patchMesh_free(w, object);
    EXPECT_EQ(object->grids, nullptr);
    // The first free left grids null, and a second one has to accept that.
    QR_patchMesh_free(w, object);
}

TEST(QR_PatchMesh, BilinearCellsBecomeBezierBlocks)
{
    auto world = MeshWorld();
    QR_World* w = world.get();
    QR_Object* object = Mesh(w, 1, 2, 2, 3, 3);
    // Only vertex (1, 1) has an x normal, so bilinear weights make N[0] the product of both
    // fractions: 0.333 * 0.667 at i = 1, j = 2.
    object->grids[0].cv[3].N[0] = 1;  // a tilted normal at the far corner
    ASSERT_EQ(QR_patchMesh_convertBilinearToBezier(w, object), 0);
    const QR_patchSample& s = object->grids[0];
    ASSERT_EQ(s.uSize, 4);
    ASSERT_EQ(s.vSize, 4);
    // The inner points lie at thirds rounded to three decimals. Using 1 / 3.0f here would fail the
    // float comparison.
    const float at[4] = {0, 0.333f, 0.667f, 1};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const QR_CV& cv = s.cv[j * 4 + i];
            EXPECT_FLOAT_EQ(cv.P[0], 3 * at[i]);
            EXPECT_FLOAT_EQ(cv.P[1], 3 * at[j]);
            EXPECT_FLOAT_EQ(cv.Pref[0], cv.P[0]);
            EXPECT_FLOAT_EQ(cv.N[0], at[i] * at[j]);  // not normalised
        }
    }
    EXPECT_EQ(s.cv[0].s, 1);
    EXPECT_EQ(s.cv[0].t, 0);
    EXPECT_EQ(s.cv[15].s, 0);
    EXPECT_EQ(s.cv[15].t, 1);
    // The object was bounded: raster x of (3, 3, 1) is -3 + 0.
    EXPECT_FLOAT_EQ(s.cv[15].raster[0], -3);
    EXPECT_EQ(object->screenRect.xmin, -3);

    // Two cells across: 3 x 2 becomes 7 x 4 sharing the middle column.
    QR_Object* wide = Mesh(w, 1, 3, 2);
    ASSERT_EQ(QR_patchMesh_convertBilinearToBezier(w, wide), 0);
    // Each cell adds three points after the first: 3 * 2 + 1 = 7 across and 3 * 1 + 1 = 4 down.
    // Point 3 is the shared column at x = 1, point 6 the far edge at x = 2.
    EXPECT_EQ(wide->grids[0].uSize, 7);
    EXPECT_EQ(wide->grids[0].vSize, 4);
    EXPECT_FLOAT_EQ(wide->grids[0].cv[3].P[0], 1);
    EXPECT_FLOAT_EQ(wide->grids[0].cv[6].P[0], 2);
}

TEST(QR_PatchMesh, ScreenLengthsAndArea)
{
    auto world = MeshWorld();
    QR_World* w = world.get();
    QR_Object* object = Mesh(w, 2, 3, 2, 4, 10);  // rows 8 pixels long, columns 10
    QR_patchMesh_bound(w, object);
    EXPECT_FLOAT_EQ(QR_patchMesh_spanlengthU(w, object, 0, 1), 8);
    EXPECT_FLOAT_EQ(QR_patchMesh_spanlengthV(w, object, 1, 2), 10);
    // The sample index comes first, then the row or column. Row 5 of two and sample 2 of two are
    // out of range and measure 0.
    EXPECT_EQ(QR_patchMesh_spanlengthU(w, object, 0, 5), 0);
    EXPECT_EQ(QR_patchMesh_spanlengthV(w, object, 2, 0), 0);
    EXPECT_FLOAT_EQ(QR_patchMesh_maxSpanlengthU(w, object), 8);
    EXPECT_FLOAT_EQ(QR_patchMesh_maxSpanlengthV(w, object), 10);
    EXPECT_FLOAT_EQ(QR_patchMesh_area(w, object), 80);
    EXPECT_FLOAT_EQ(object->area(w, object), 80);
    // A diagonal row: 3-4-5.
    object->grids[0].cv[1].raster[0] = object->grids[0].cv[0].raster[0] + 3;
    object->grids[0].cv[1].raster[1] = object->grids[0].cv[0].raster[1] + 4;
    object->grids[0].cv[2].raster[0] = object->grids[0].cv[1].raster[0];
    object->grids[0].cv[2].raster[1] = object->grids[0].cv[1].raster[1];
    EXPECT_FLOAT_EQ(QR_patchMesh_spanlengthU(w, object, 0, 0), 5);

    // The whole mesh is 0.002 by 0.002, an area of 4e-6, which must come out as a tiny finite
    // number.
    QR_Object* dot = Mesh(w, 1, 3, 3, 0.001f, 0.001f);
    QR_patchMesh_bound(w, dot);
    EXPECT_NEAR(QR_patchMesh_area(w, dot), 0, 1e-5);
}

TEST(QR_PatchMesh, SmoothedNormalsAndTheScaledBasis)
{
    auto world = MeshWorld();
    QR_World* w = world.get();
    QR_Object* object = Mesh(w, 1, 3, 3);
    QR_CV grid[9] = {};
    QR_patchMesh_calculateSmoothedNormals(w, grid, object, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2});
    for (const QR_CV& cv : grid) {
        EXPECT_FLOAT_EQ(cv.N[2], 1);
    }
    // The four corner normals cancel, so the centre averages to a zero vector. It must stay zero
    // and not become NaN through division by its length. Entry 2 is the end of the first row and
    // keeps the second corner's normal.
    QR_patchMesh_calculateSmoothedNormals(w, grid, object, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1});
    EXPECT_EQ(grid[4].N[0], 0);
    EXPECT_EQ(grid[4].N[2], 0);
    EXPECT_FLOAT_EQ(grid[2].N[0], 1);

    float m[16];
    QR_patchMesh_fillBezierMatrix(1, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], QR_BasisMatrix_Bezier[i]) << i;
    }
    // A scale of 0.5 multiplies the columns by 0.125, 0.25, 0.5 and 1: the basis entry -6 at index
    // 5 gives -1.5, and the 3 at index 6 gives 1.5.
    QR_patchMesh_fillBezierMatrix(0.5f, m);
    EXPECT_FLOAT_EQ(m[0], -0.125f);
    EXPECT_FLOAT_EQ(m[5], -1.5f);
    EXPECT_FLOAT_EQ(m[6], 1.5f);
    EXPECT_FLOAT_EQ(m[12], 0.125f);
    EXPECT_EQ(m[3], 1);
}

}  // namespace
