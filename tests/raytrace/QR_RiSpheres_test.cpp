#include "raytrace/QR_RiSpheres.h"

#include "raytrace/QR_Displace.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_QRAX_Objects.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_World.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace rispheres_test {

struct QR_RiSpheres : ::testing::Test {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    void TearDown() override
    {
        for (int32_t i = 0; i < w->objects->count; ++i) {
            QR_objects_remove(w, w->objects->array.At(static_cast<unsigned long>(i)));
        }
    }
    QR_Object* Object(int32_t i) { return w->objects->array.At(static_cast<unsigned long>(i)); }
    std::vector<QR_Object*> Live(int32_t from)
    {
        std::vector<QR_Object*> live;
        for (int32_t i = from; i < w->objects->count; ++i) {
            if ((Object(i)->flags & QR_OBJECT_CULLED) == 0) {
                live.push_back(Object(i));
            }
        }
        return live;
    }
};

TEST_F(QR_RiSpheres, ASphereIsATwelveByNineCatmullRomGrid)
{
    // Inside a motion block of two the first sample waits, its grid still as made.
    w->motionSampleCount = 2;
    EXPECT_EQ(QR_RiSphere(w, 2, -2, 2, 360, static_cast<char*>(nullptr)), 1);
    ASSERT_EQ(w->objects->count, 1);
    const QR_patchSample& grid = Object(0)->grids[0];
    ASSERT_EQ(grid.uSize, 12);
    ASSERT_EQ(grid.vSize, 9);
    const double a0 = 0.0001, a1 = 179.9999, sweep = a1 - a0, toRadians = 3.14159265358979323846 / 180;
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 12; ++j) {
            // Row angle from the +z pole, column angle about z from 40 down to -400 degrees.
            const double row = (i / 6.0 * sweep + a0 - sweep / 6) * toRadians;
            const double column = (40 - 40.0 * j) * toRadians;
            const double expected[3] = {-2 * std::cos(column) * std::sin(row),
                                        2 * std::sin(column) * std::sin(row), 2 * std::cos(row)};
            const QR_CV& cv = grid.cv[i * 12 + j];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(cv.P[c], expected[c], 1e-4) << i << " " << j << " " << c;
                EXPECT_EQ(cv.Pref[c], cv.P[c]);
            }
        }
    }
    // The second completes the one object, which becomes its Bezier pieces.
    EXPECT_EQ(QR_RiSphere(w, 2, -2, 2, 360, static_cast<char*>(nullptr)), 0);
    EXPECT_EQ(w->motionObjectSample, 0);
    const std::vector<QR_Object*> pieces = Live(0);
    EXPECT_EQ(pieces.size(), 9u * 6u);  // one Bezier piece per span of columns and rows
    for (const QR_Object* piece : pieces) {
        EXPECT_EQ(piece->motionSamples, 2);
        EXPECT_NE(piece->flags & QR_OBJECT_IS_PIECE, 0u);
    }

    // The record keeps the Catmull-Rom basis for what follows.
    const QR_Attribute* a = QR_currentAttribute(w);
    EXPECT_EQ(a->uBasis, QR_BASIS_CATMULL_ROM);
    EXPECT_EQ(a->vBasis, QR_BASIS_CATMULL_ROM);
    EXPECT_EQ(a->uStep, 1);
    EXPECT_EQ(a->vStep, 1);
    EXPECT_EQ(std::memcmp(a->cbMat_u, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_u), 0);
    EXPECT_EQ(std::memcmp(a->cbMat_v, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_v), 0);
}

TEST_F(QR_RiSpheres, HeightLimitsCutTheSurfaceAtThoseHeights)
{
    // Row angle a (from the +z pole) lies at z = cos a on the unit sphere: the surface's rows run
    // from acos(zmax) to acos(zmin), clamped off the poles, and every corner of its Bezier pieces
    // lies between the two heights.
    const struct {
        float zmin, zmax;
        double a0, a1;
    } cases[] = {
        {-1, 1, 0.0001, 179.9999}, {0, 1, 0.0001, 90}, {-0.5f, 0.5f, 60, 120}, {-2, 2, 0.0001, 179.9999}};
    constexpr double kToDegrees = 180 / 3.14159265358979323846;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zmin << " " << c.zmax);
        const int32_t first = w->objects->count;
        w->motionSampleCount = 2;
        ASSERT_EQ(QR_RiSphereV(w, 1, c.zmin, c.zmax, 360, 0, nullptr, nullptr), 1);
        // The patch passes through rows 1 (a0) and 7 (a1); column 1 is angle 0, in the x-z plane.
        const QR_patchSample& grid = Object(first)->grids[0];
        const auto rowAngle = [&grid](int row) {
            const float* p = grid.cv[row * 12 + 1].P;
            return std::atan2(std::hypot(p[0], p[1]), p[2]) * kToDegrees;
        };
        EXPECT_NEAR(rowAngle(1), c.a0, 0.02);
        EXPECT_NEAR(rowAngle(7), c.a1, 0.02);
        ASSERT_EQ(QR_RiSphereV(w, 1, c.zmin, c.zmax, 360, 0, nullptr, nullptr), 0);
        w->motionSampleCount = 1;
        float lowest = 2, highest = -2;
        for (QR_Object* piece : Live(first)) {
            const QR_patchSample& bezier = piece->grids[0];
            for (int corner : {0, 3, 12, 15}) {
                const float z = bezier.cv[corner].P[2];
                lowest = std::min(lowest, z);
                highest = std::max(highest, z);
            }
        }
        EXPECT_NEAR(lowest, std::max(c.zmin, -1.0f), 0.01);
        EXPECT_NEAR(highest, std::min(c.zmax, 1.0f), 0.01);
    }
}

TEST_F(QR_RiSpheres, BothRenderersSeeTheSphereFacingOutwards)
{
    // Full, half-turn and upper-half spheres: every Bezier piece's corner lies on the surface, and
    // there the normal each renderer computes from the piece must point away from the centre.
    const struct {
        float zmin, zmax, thetamax;
    } cases[] = {{-2, 2, 360}, {-2, 2, 180}, {0, 2, 360}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zmin << " " << c.zmax << " " << c.thetamax);
        const int32_t first = w->objects->count;
        ASSERT_EQ(QR_RiSphere(w, 2, c.zmin, c.zmax, c.thetamax, static_cast<char*>(nullptr)), 0);
        const std::vector<QR_Object*> pieces = Live(first);
        ASSERT_EQ(pieces.size(), 54u);
        int checked = 0;
        for (QR_Object* piece : pieces) {
            ASSERT_EQ(piece->grids[0].uSize * piece->grids[0].vSize, 16);
            std::vector<QR_CV> micro(piece->grids[0].cv, piece->grids[0].cv + 16), traced = micro;
            QR_render_calculateGeometricNormals(w, &w->privateGlobals, piece, micro.data());
            QR_QRAX_calculateGeometricNormals(w, traced.data());
            for (int corner : {0, 3, 12, 15}) {
                const float* p = micro[static_cast<size_t>(corner)].P;
                const double radius = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                EXPECT_NEAR(radius, 2, 1e-3);
                for (const float* n :
                     {micro[static_cast<size_t>(corner)].Ng, traced[static_cast<size_t>(corner)].N}) {
                    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    if (length < 0.5) {
                        continue;  // a corner on a pole, where the piece's row closes to a point
                    }
                    const double outwards = (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / (length * radius);
                    EXPECT_GT(outwards, 0.9)
                        << "piece corner " << corner << " at " << p[0] << " " << p[1] << " " << p[2];
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 54 * 4 * 2 * 3 / 4);
    }
}

TEST_F(QR_RiSpheres, PointsAreSquaresFacingTheCamera)
{
    char p[] = "P", width[] = "width";
    std::vector<float> P = {0, 0, 5, 1, 2, 6, -3, 1, 4};
    std::vector<float> widths = {0.5f, 1, 2};
    char* tokens[] = {p, width};
    void* values[] = {P.data(), widths.data()};
    EXPECT_EQ(QR_RiPointsV(w, 3, 0, tokens, values), 0);  // no "P" in the list
    EXPECT_EQ(w->objects->count, 0);

    w->cameraPosition = {0.5f, -1, -2};
    w->motionSampleCount = 2;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "with widths" : "without widths");
        const int32_t first = w->objects->count;
        EXPECT_EQ(QR_RiPointsV(w, 3, pass == 0 ? 2 : 1, tokens, values), 0);
        ASSERT_EQ(w->objects->count, first + 3);
        EXPECT_EQ(w->motionObjectSample, 1);
        for (int k = 0; k < 3; ++k) {
            const QR_patchSample& grid = Object(first + k)->grids[0];
            ASSERT_EQ(grid.uSize, 4);
            ASSERT_EQ(grid.vSize, 4);
            const float side = pass == 0 ? widths[k] : 1;
            const float* origin = grid.cv[5].P;  // row 1, column 1: the point itself
            EXPECT_NEAR(origin[0], P[3 * k], 1e-5);
            EXPECT_NEAR(origin[2], P[3 * k + 2], 1e-5);
            double A[3], B[3], d[3], dd = 0;
            for (int c = 0; c < 3; ++c) {
                A[c] = (grid.cv[6].P[c] - origin[c]) / side;
                B[c] = (grid.cv[9].P[c] - origin[c]) / side;
                const double centre[3] = {P[3 * k] + side / 2.0, P[3 * k + 1] + side / 2.0, P[3 * k + 2]};
                const double eye[3] = {0.5, -1, -2};
                d[c] = centre[c] - eye[c];
                dd += d[c] * d[c];
            }
            auto dot = [](const double* a, const double* b) {
                return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            };
            EXPECT_NEAR(dot(A, A), 1, 1e-4);
            EXPECT_NEAR(dot(B, B), 1, 1e-4);
            EXPECT_NEAR(dot(A, B), 0, 1e-4);
            EXPECT_NEAR(dot(A, d) / std::sqrt(dd), 0, 2e-3);  // the square is square to the eye's line
            EXPECT_NEAR(dot(B, d) / std::sqrt(dd), 0, 2e-3);
        }
        EXPECT_EQ(QR_RiPointsV(w, 3, pass == 0 ? 2 : 1, tokens, values), 0);  // the second sample
        EXPECT_EQ(Live(first).size(), 3u);                                    // a piece each
        EXPECT_EQ(w->motionObjectSample, 0);
    }
}

// Red: the shading normal faces the eye, which looks down +z; green: the point shaded lies on the
// near half of the sphere centred at z = 10.
QR_rgbColor FacingAndNear(QR_World* world, SMP_node*, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.Ci = {g.N.z < 0 ? 1.0f : 0.0f, g.P.z < 10 ? 1.0f : 0.0f, 1};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

TEST(QR_RiSpheresFrame, TheEyeSeesTheNearSideFacingItOneSidedOrTwoSided)
{
    for (int sides : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "sides " << sides);
        // 200 x 200 pixels over 8 x 8 units: the sphere of radius 3.2 is 80 pixels in radius.
        const qrtest::Frame f = qrtest::Render(
            200, 200, 2,
            [sides](QR_World* w) {
                QR_RiSides(w, sides);
                QR_RiTranslate(w, 0, 0, 10);
                QR_RiSphere(w, 3.2f, -3.2f, 3.2f, 360, static_cast<char*>(nullptr));
            },
            FacingAndNear);
        // Bytes A, R, G, B in memory. A sample or two of a pixel along the row through the centre
        // may fall between micropolygons onto the far side: each pixel is judged by its majority.
        int inside = 0, covered = 0, facing = 0, near = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                if (std::hypot(x + 0.5 - 100, y + 0.5 - 100) > 72) {
                    continue;  // the silhouette's ring, where the mesh and the true sphere part
                }
                const uint32_t pixel = f.pixels[static_cast<size_t>(y * f.width + x)];
                const double alpha = pixel >> 24 & 0xff, red = pixel >> 16 & 0xff, green = pixel >> 8 & 0xff;
                ++inside;
                covered += alpha >= 250;
                facing += alpha > 0 && red > 0.9 * alpha;
                near += alpha > 0 && green > 0.9 * alpha;
            }
        }
        ASSERT_GT(inside, 15000);
        EXPECT_GT(covered, inside * 99 / 100);  // the pieces' seams let the odd sample through
        EXPECT_EQ(facing, inside);
        EXPECT_EQ(near, inside);
    }
}

TEST(QR_RiSpheresFrame, ARenderedSphereCoversWhatPovrayCovers)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("convert")) {
        GTEST_SKIP() << "povray or ImageMagick's convert is not installed";
    }
    // 200 x 200 pixels over 8 x 8 units, a sphere of radius 3.2: 160 pixels across.
    const qrtest::Frame f = qrtest::Render(200, 200, 2, [](QR_World* w) {
        QR_RiTranslate(w, 0, 0, 10);
        QR_RiSphere(w, 3.2f, -3.2f, 3.2f, 360, static_cast<char*>(nullptr));
    });
    double ours = 0;
    for (uint32_t pixel : f.pixels) {
        ours += (pixel >> 24) / 255.0;
    }
    ours /= static_cast<double>(f.pixels.size());

    TempFolder folder("velmora-sphere");
    ASSERT_TRUE(folder.Made());
    const std::string scene =
        folder.Write("sphere.pov",
                     "camera { orthographic location <0, 0, -10> look_at <0, 0, 0>\n"
                     "         right <8, 0, 0> up <0, 8, 0> }\n"
                     "background { rgb 0 }\n"
                     "sphere { 0, 3.2 pigment { rgb 1 } finish { ambient 1 diffuse 0 } }\n");
    const std::string image = folder.File("sphere.png");
    const testtools::ToolResult run = testtools::RunTool(
        {"povray", "+I" + scene, "+O" + image, "+W200", "+H200", "+FN", "-D", "+A0.01", "+AM2", "+R4"}, 60);
    ASSERT_EQ(run.status, 0) << run.out;
    const testtools::ToolResult mean =
        testtools::RunTool({"convert", image, "-format", "%[fx:mean]", "info:"});
    ASSERT_EQ(mean.status, 0) << mean.out;
    const double theirs = std::strtod(mean.out.c_str(), nullptr);
    ASSERT_GT(theirs, 0.3);
    EXPECT_NEAR(ours, theirs, 0.01 * theirs) << "ours " << ours << ", povray " << theirs;
    RecordProperty("ourCoverage", std::to_string(ours));
    RecordProperty("povrayCoverage", std::to_string(theirs));
}

}  // namespace rispheres_test
