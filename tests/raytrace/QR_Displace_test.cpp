#include "raytrace/QR_Displace.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 4 x 3 grid in the object's z = 0 plane, u along x and v along y.
struct FlatGrid {
    std::unique_ptr<QR_World> world = qrtest::OrthographicWorld();
    QR_Grid grid{4, 3, nullptr};
    std::vector<QR_CV> cvs = std::vector<QR_CV>(12);
    QR_Object object{};

    FlatGrid()
    {
        QR_InitObject(world.get(), &object);
        object.grids = &grid;
        object.motionSamples = 1;
        grid.cv = cvs.data();
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                cvs[j * 4 + i].P[0] = static_cast<float>(i);
                cvs[j * 4 + i].P[1] = static_cast<float>(j) * 2;
            }
        }
    }
    ~FlatGrid() { object.grids = nullptr; }
};

TEST(QR_Displace, GeometricNormalsOfAPlaneInWorldSpace)
{
    FlatGrid flat;
    QR_World* w = flat.world.get();
    EXPECT_EQ(QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data()), 0);
    // (V1 - V2) x (V0 - V3) for u along x and v along y points down z.
    for (const QR_CV& cv : flat.cvs) {
        EXPECT_FLOAT_EQ(cv.Ng[0], 0);
        EXPECT_FLOAT_EQ(cv.Ng[1], 0);
        EXPECT_FLOAT_EQ(cv.Ng[2], -1);
    }
    // Turned a quarter about x by the object's transform: the normal turns with it.
    const int turned = QR_objects_newAttribute(w, 0, &flat.object);
    QR_Attribute* a = w->attributes->array.At(static_cast<unsigned long>(turned));
    QR_matrix_build4x4RotationMatrix(90, 0, 0, a->objectToWorld.matrices[0]);
    QR_point3 down = {0, 0, -1};
    QR_matrix_multVect3x4(&down, a->objectToWorld.matrices[0]);
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    for (const QR_CV& cv : flat.cvs) {
        EXPECT_NEAR(cv.Ng[0], down.x, 1e-6);
        EXPECT_NEAR(cv.Ng[1], down.y, 1e-6);
        EXPECT_NEAR(cv.Ng[2], down.z, 1e-6);
    }
}

TEST(QR_Displace, DegenerateQuadsRepeatTheNormalBefore)
{
    FlatGrid flat;
    QR_World* w = flat.world.get();
    // The first quad collapsed to a point: nothing computed before it gives (0, 1, 0).
    for (int k : {0, 1, 4, 5}) {
        flat.cvs[static_cast<size_t>(k)].P[0] = flat.cvs[static_cast<size_t>(k)].P[1] = 0;
    }
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    EXPECT_FLOAT_EQ(flat.cvs[0].Ng[1], 1);
    EXPECT_FLOAT_EQ(flat.cvs[0].Ng[2], 0);

    // The last quad of row 0 collapsed: columns 2 and 3 repeat column 1's tilted normal.
    FlatGrid tilted;
    for (int k : {2, 3, 6, 7}) {
        QR_CV& cv = tilted.cvs[static_cast<size_t>(k)];
        cv.P[0] = cv.P[1] = cv.P[2] = 5;
    }
    tilted.cvs[1].P[2] = 1;
    QR_World* tw = tilted.world.get();
    QR_render_calculateGeometricNormals(tw, &tw->privateGlobals, &tilted.object, tilted.cvs.data());
    EXPECT_GT(std::fabs(tilted.cvs[1].Ng[0]), 0.1f);
    for (int k : {2, 3}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(tilted.cvs[static_cast<size_t>(k)].Ng[c], tilted.cvs[1].Ng[c]) << k;
        }
    }

    // A grid of one column has no quad at all.
    flat.grid.uSize = 1;
    flat.grid.vSize = 3;
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    EXPECT_FLOAT_EQ(flat.cvs[2].Ng[1], 1);
}

}  // namespace
