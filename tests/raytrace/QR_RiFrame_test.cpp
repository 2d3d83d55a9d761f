#include "raytrace/QR_RiFrame.h"

#include "raytrace/QRAX_HBVO.h"
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_VoxelScene.h"
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_depth_exr.h"
#include "tests/raytrace/qr_patch_scene.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The frame as the host receives it, bucket by bucket (the frame end frees the frame buffer).
struct Received {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int buckets = 0;
};
Received* gReceived = nullptr;
std::function<void(QR_World*)> gAtBucket;  // what a test reads while the frame renders

int CopyBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    Received& r = *gReceived;
    ++r.buckets;
    if (gAtBucket) {
        gAtBucket(world);
    }
    const QR_pixMap& fb = world->frameBuffer;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < r.height;
         ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < r.width;
             ++x) {
            std::memcpy(&r.pixels[static_cast<size_t>(y * r.width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

char kBicubic[] = "bicubic";
char kNonPeriodic[] = "nonperiodic";
char kP[] = "P";

// A bicubic mesh of nu x nv points and how to shade and sample it.
struct Mesh {
    int nu = 25, nv = 19;
    std::vector<float> points;               // empty: z = 5 + 0.5 cos(1.3x) cos(1.1y) on an even grid
    SMP_evaluatorFunction shader = nullptr;  // null: the built-in look
    float samples = 1;
    bool bezier = false;  // povray's patches are Bezier; the attribute default is the B-spline
    int copies = 1;       // meshes of the same points
    std::function<void(QR_World*)> options;  // set after the world begins
    int frameEnd = 0;                        // what QR_RiFrameEnd answers
};

struct Display {
    std::string name;  // empty: the frame buffer only
    bool depthOutput = false;
};

// A W x H orthographic frame over -4..4 x -3..3 of one bicubic mesh of 8 x 6 patches of
// z = 5 + 0.5 cos(1.3x) cos(1.1y), rendered on `threads` threads.
Received RenderSurface(int W, int H, int threads, float bucket = 32, const Display& display = {},
                       const Mesh& mesh = {})
{
    Received r;
    r.width = W;
    r.height = H;
    r.pixels.assign(static_cast<size_t>(W * H), 0xDEADBEEFu);
    gReceived = &r;
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucket;
    QR_RiBegin(&w, &host);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, W, H, 1);
    QR_RiProjection(w, "orthographic", nullptr);
    qrscene::View(w);
    QR_RiPixelSamples(w, mesh.samples, mesh.samples);
    w->numThreads = threads;
    w->bucketSize = {bucket, bucket};
    if (!display.name.empty()) {
        w->displayType = 2;
        w->displayFormat = 1;
        snprintf(w->displayName, sizeof w->displayName, "%s", display.name.c_str());
    }
    if (display.depthOutput) {
        snprintf(w->extraOutputs[0].name, sizeof w->extraOutputs[0].name, "+Z");
        snprintf(w->extraOutputs[1].name, sizeof w->extraOutputs[1].name, "+N");
        snprintf(w->extraOutputs[4].name, sizeof w->extraOutputs[4].name, "+UV");
    }
    QR_RiWorldBegin(w);
    qrtest::RootedShader shader(mesh.shader);
    if (mesh.shader != nullptr) {
        w->attributes->array.At(0)->surface = shader.tree();
    }
    if (mesh.bezier) {
        qrscene::UseBezier(w);
    }
    const int nu = mesh.nu, nv = mesh.nv;
    std::vector<float> p = mesh.points;
    for (int j = 0; p.size() < static_cast<size_t>(3 * nu * nv); ++j) {
        for (int i = 0; i < nu; ++i) {
            const float x = -4 + 8.0f * i / (nu - 1), y = -3 + 6.0f * j / (nv - 1);
            p.insert(p.end(), {x, y, qrscene::Z(x, y)});
        }
    }
    char* tokens[] = {kP};
    void* values[] = {p.data()};
    for (int k = 0; k < mesh.copies; ++k) {
        EXPECT_EQ(QR_RiPatchMeshV(w, kBicubic, nu, kNonPeriodic, nv, kNonPeriodic, 1, tokens, values), 0);
    }
    if (mesh.options) {
        mesh.options(w);
    }
    QR_RiWorldEnd(w);  // inside a frame block: renders nothing
    EXPECT_EQ(QR_RiFrameEnd(w), mesh.frameEnd);
    EXPECT_EQ(w->bucketGrid, nullptr);
    EXPECT_EQ(w->frameBuffer.pixelData, nullptr);
    EXPECT_EQ(w->objects->count, 0);
    QR_RiEnd(w);
    gReceived = nullptr;
    return r;
}

TEST(QR_RiFrame, APatchMeshFrameRendersTheSameOnOneToThirtyTwoThreads)
{
    Mesh bezier;
    bezier.bezier = true;
    const Received one = RenderSurface(160, 120, 1, 32, {}, bezier);
    EXPECT_EQ(one.buckets, 20);
    int covered = 0;
    for (uint32_t p : one.pixels) {
        ASSERT_NE(p, 0xDEADBEEFu);  // every pixel was delivered
        covered += (p >> 24) == 255 ? 1 : 0;
    }
    EXPECT_GE(covered, 159 * 119);  // the surface fills the frame but for an edge row and column
    EXPECT_EQ(one.pixels[static_cast<size_t>(60 * 160 + 80)] >> 24, 255u);
    for (int threads : {4, 32}) {
        const Received many = RenderSurface(160, 120, threads, 32, {}, bezier);
        EXPECT_EQ(many.pixels, one.pixels) << threads;
    }
}

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

TEST(QR_RiFrame, AnOpenExrFileDisplayIsWrittenInBucketTilesThatExrheaderReads)
{
    if (system("command -v exrheader > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "exrheader is not installed";
    }
    const TempFolder scratch("qr_exr");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string name = std::string(folder) + "/frame.exr";
    size_t sizes[3] = {};
    gAtBucket = [&](QR_World* w) {
        sizes[0] = malloc_usable_size(w->extraOutputs[0].buffer);
        sizes[1] = malloc_usable_size(w->extraOutputs[1].buffer);
        sizes[2] = malloc_usable_size(w->extraOutputs[4].buffer);
    };
    RenderSurface(96, 64, 2, 32, {name, true});
    gAtBucket = nullptr;
    // One element a pixel of a 32-pixel bucket: 4, 12 and 8 bytes.
    const size_t expected[3] = {4096, 12288, 8192};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(sizes[k], expected[k]) << k;
        EXPECT_LT(sizes[k], expected[k] + 64) << k;
    }
    const std::string header = CommandOutput("exrheader '" + name + "' 2>&1");
    EXPECT_NE(header.find("tiles (type tiledesc)"), std::string::npos) << header;
    EXPECT_NE(header.find("tile size 32 by 32"), std::string::npos) << header;
    EXPECT_NE(header.find("single level"), std::string::npos) << header;  // ONE_LEVEL
    EXPECT_NE(header.find("zip"), std::string::npos) << header;
    for (const char* channel : {"A,", "B,", "G,", "R,", "+Z,"}) {
        EXPECT_NE(header.find(std::string("\n    ") + channel), std::string::npos) << channel << header;
    }
    EXPECT_NE(header.find("(0 0) - (95 63)"), std::string::npos) << header;
}

TEST(QR_RiFrame, ThePatchSceneMatchesPovrayOnTheSamePatches)
{
    if (system("command -v povray > /dev/null 2>&1 && command -v compare > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    const TempFolder scratch("qr_povray");
    ASSERT_TRUE(scratch.Made());
    const std::string dir = scratch.Path();
    ASSERT_TRUE(qrscene::WritePovray(dir + "/scene.pov"));
    ASSERT_EQ(system(qrscene::PovrayCommand(dir + "/scene.pov", dir + "/povray.png", 4).c_str()), 0);
    Mesh mesh;
    mesh.nu = mesh.nv = qrscene::kPoints;
    mesh.points = qrscene::Points();
    mesh.shader = qrscene::Lambert;
    mesh.samples = 3;
    mesh.bezier = true;
    const Received ours = RenderSurface(640, 480, 4, 32, {}, mesh);
    FILE* ppm = fopen((dir + "/ours.ppm").c_str(), "wb");
    ASSERT_NE(ppm, nullptr);
    fprintf(ppm, "P6 640 480 255\n");
    for (uint32_t px : ours.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                      static_cast<unsigned char>(px >> 8), static_cast<unsigned char>(px)};
        fwrite(rgb, 1, 3, ppm);
    }
    fclose(ppm);
    // Our raster rows sit half a pixel lower, so the rows and columns where the surface meets the
    // frame's edge differ by coverage alone; they are left out.
    const std::string metric =
        CommandOutput("convert '" + dir + "/ours.ppm' -shave 1x1 '" + dir + "/ours.png' && convert '" + dir +
                      "/povray.png' -shave 1x1 '" + dir + "/peer.png' && compare -metric RMSE '" + dir +
                      "/ours.png' '" + dir + "/peer.png' null: 2>&1");
    const size_t open = metric.find('(');
    ASSERT_NE(open, std::string::npos) << metric;
    const double rmse = std::atof(metric.c_str() + open + 1);
    EXPECT_LT(rmse, 0.01) << metric;
    std::printf("RMSE beside povray: %s\n", metric.c_str());
}

// The frame beside povray's render of the same scene, hard and soft as the light-loop comparison.
// The soft shadow's 256 samples a pixel were most of the suite's time: it is compared at half the
// width and height, where its penumbra still spans dozens of pixels; the hard edge, whose aliasing
// the RMSE bound measures, keeps every pixel.
TEST(QR_RiFrame, TheSphereShadowFrameMatchesPovray)
{
    if (system("command -v povray > /dev/null 2>&1 && command -v compare > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    struct Row {
        const char* name;
        float softness;
        int samples;
        const char* povrayLight;
        double tolerance;
        int divisor;  // of the scene's width and height
    };
    const Row rows[] = {
        {"hard shadow", 0, 1, "", 0.02, 1},
        {"soft shadow", 0.5f, 256,
         "area_light <1, 0, 0>, <0, 0, 1>, 16, 16 circular orient jitter adaptive 0", 0.05, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int width = qrsphere::kWidth / row.divisor, height = qrsphere::kHeight / row.divisor;
        const TempFolder scratch("qr_sphere_frame");
        ASSERT_TRUE(scratch.Made());
        const std::string dir = scratch.Path();
        ASSERT_TRUE(qrsphere::WritePovray(dir + "/scene.pov", row.povrayLight));
        ASSERT_EQ(
            system(("povray +I" + dir + "/scene.pov +O" + dir + "/peer.png +W" + std::to_string(width) +
                    " +H" + std::to_string(height) + " -D +A0.0 +R2 File_Gamma=1.0 +FN -GA > /dev/null 2>&1")
                       .c_str()),
            0);
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(qrsphere::RenderFrame(row.softness, row.samples, 4, &pixels, width, height));
        FILE* ppm = fopen((dir + "/ours.ppm").c_str(), "wb");
        ASSERT_NE(ppm, nullptr);
        fprintf(ppm, "P6 %d %d 255\n", width, height);
        for (uint32_t px : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                          static_cast<unsigned char>(px >> 8),
                                          static_cast<unsigned char>(px)};
            fwrite(rgb, 1, 3, ppm);
        }
        fclose(ppm);
        const std::string metric =
            CommandOutput("compare -metric RMSE '" + dir + "/ours.ppm' '" + dir + "/peer.png' null: 2>&1");
        const size_t open = metric.find('(');
        ASSERT_NE(open, std::string::npos) << metric;
        const double rmse = std::atof(metric.c_str() + open + 1);
        EXPECT_LT(rmse, row.tolerance) << metric;
        std::printf("%s frame beside povray: RMSE %s\n", row.name, metric.c_str());
    }
}

// A sphere hidden from reflections still casts its traced shadow, pixel for pixel; hidden from
// shadows it casts none: the floor under it is lit.
TEST(QR_RiFrame, ASphereHiddenFromReflectionsStillCastsItsShadow)
{
    constexpr int kW = 160, kH = 120;
    std::vector<uint32_t> seen, reflectionless, shadowless;
    ASSERT_TRUE(qrsphere::RenderFrame(0, 1, 2, &seen, kW, kH));
    ASSERT_TRUE(qrsphere::RenderFrame(0, 1, 2, &reflectionless, kW, kH, {0, 1}));
    ASSERT_TRUE(qrsphere::RenderFrame(0, 1, 2, &shadowless, kW, kH, {1, 0}));
    int differing = 0, lighter = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        differing += seen[i] != reflectionless[i] ? 1 : 0;
        const int before = static_cast<int>((seen[i] >> 8) & 0xff),
                  after = static_cast<int>((shadowless[i] >> 8) & 0xff);
        lighter += after > before + 40 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lighter, 400);  // the shadow's core, about 900 pixels at this size
}

// A host that renders at the world end: what that end rendered and released is out of every
// bucket, so a frame end or a second world after it reaches none of it.
TEST(QR_RiFrame, AWorldEndRenderLeavesNothingForALaterFrameEnd)
{
    QR_World* w = nullptr;
    QR_RiBegin(&w, nullptr);
    ASSERT_NE(w, nullptr);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 16, 12, 1);
    w->renderAtFrameEnd = 0;
    float quad[12] = {-1, -1, 4, 1, -1, 4, 1, 1, 4, -1, 1, 4};
    for (int world = 0; world < 2; ++world) {
        QR_RiWorldBegin(w);
        QR_RiPolygon(w, 4, "P", quad, static_cast<char*>(nullptr));
        EXPECT_EQ(QR_RiWorldEnd(w), 0) << world;
        EXPECT_EQ(w->bucketGrid, nullptr) << world;
        EXPECT_EQ(w->objects->count, 0) << world;
    }
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    QR_RiEnd(w);
}

TEST(QR_RiFrame, WorldBeginDerivesBucketsScaleAndViewPlanes)
{
    struct Case {
        int width;
        int across;
    };
    for (const Case& c : {Case{640, 20}, Case{650, 21}, Case{0, 0}}) {
        QR_World* w = nullptr;
        QR_RiBegin(&w, nullptr);
        QR_RiFrameBegin(w, 3);
        EXPECT_EQ(w->renderAtFrameEnd, 1);
        EXPECT_EQ(w->frameNumber, 3);
        QR_RiFormat(w, c.width, 480, 1);
        w->bucketSize = {32, 32};
        w->fov = 90;
        QR_RiWorldBegin(w);
        EXPECT_EQ(w->bucketsAcross, c.across) << c.width;
        if (c.width == 640) {
            EXPECT_EQ(w->rasterScale, 320);
            EXPECT_EQ(w->bucketsDown, 15);
            const float expected[4][3] = {
                {0.7071f, 0, 0.7071f}, {-0.7071f, 0, 0.7071f}, {0, -0.8f, 0.6f}, {0, 0.8f, 0.6f}};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(w->frustrum[k].N.x, expected[k][0], 1e-4) << k;
                EXPECT_NEAR(w->frustrum[k].N.y, expected[k][1], 1e-4) << k;
                EXPECT_NEAR(w->frustrum[k].N.z, expected[k][2], 1e-4) << k;
            }
        }
        QR_RiEnd(w);
    }
    // An orthographic view is bounded by the raster's edges in camera space.
    QR_World* w = nullptr;
    QR_RiBegin(&w, nullptr);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 640, 480, 1);
    qrscene::View(w);
    QR_RiWorldBegin(w);
    // 80 pixels a unit; the half-pixel row offset moves the rows' edges by h in camera y.
    const float h = 0.5f / 80;
    EXPECT_NEAR(QR_pointPlaneDistance({-3.9f, 0, 5}, w->frustrum[0].P, w->frustrum[0].N), 0.1f, 1e-5);
    EXPECT_NEAR(QR_pointPlaneDistance({3.9f, 0, 5}, w->frustrum[1].P, w->frustrum[1].N), 0.1f, 1e-5);
    EXPECT_NEAR(QR_pointPlaneDistance({0, 2.9f, 5}, w->frustrum[2].P, w->frustrum[2].N), 0.1f + h, 1e-5);
    EXPECT_NEAR(QR_pointPlaneDistance({0, -2.9f, 5}, w->frustrum[3].P, w->frustrum[3].N), 0.1f - h, 1e-5);
    QR_RiEnd(w);
}

TEST(QR_RiFrame, WorldEndInAFrameBlockAndAStoppedFrameRenderNothing)
{
    Received r;
    r.width = r.height = 8;
    r.pixels.assign(64, 0);
    gReceived = &r;
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucket;
    QR_RiBegin(&w, &host);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 8, 8, 1);
    QR_RiWorldBegin(w);
    EXPECT_EQ(QR_RiWorldEnd(w), 0);
    EXPECT_EQ(r.buckets, 0);
    qrtest::PrintCapture quiet;
    QR_RiErrorPrint(w, 1, 3, "scene failed");
    // Nothing rendered: the frame fails.
    EXPECT_EQ(QR_RiFrameEnd(w), 1);
    EXPECT_EQ(r.buckets, 0);
    QR_RiEnd(w);
    gReceived = nullptr;
}

TEST(QR_RiFrame, EveryPatchOfTheFrameReachesTheKdTreeAsEighteenTriangles)
{
    int accelerator = -1, primitives = -1;
    gAtBucket = [&](QR_World* w) {
        accelerator = w->rayAccelerator;
        primitives = w->primitiveCount;
    };
    Mesh mesh;
    mesh.copies = 2;
    mesh.options = [](QR_World* w) { w->rayAccelerator = 3; };
    const Received r = RenderSurface(64, 48, 1, 32, {}, mesh);
    gAtBucket = nullptr;
    EXPECT_EQ(r.buckets, 4);
    EXPECT_EQ(accelerator, 3);
    // Each mesh of 25 x 19 B-spline points is 22 x 16 Bezier pieces.
    EXPECT_EQ(primitives, 2 * 352 * 18);
}

// The kd-tree cannot be had: its build fails, or making the ray primitives runs out of memory at
// the sixth. A failed build renders the frame without acceleration, the option then reading 0; memory
// that runs short fails the frame ("Out of Memory", 2, no bucket rendered), where it once rendered
// without acceleration as if nothing were missing. Either way the primitives made so far are
// deleted last first.
TEST(QR_RiFrame, AKdTreeThatCannotBeBuiltLeavesTheFrameWithoutAcceleration)
{
    struct Probe : QR_World::RaySetUpProbe {
        int throwAt = -1;
        bool buildFails = false;
        std::vector<int> deleted;
        void BeforePrimitive(int n) override
        {
            if (n == throwAt) {
                throw std::bad_alloc();
            }
        }
        void PrimitiveDeleted(int n) override { deleted.push_back(n); }
        bool KdTreeBuildFails() override { return buildFails; }
    };
    struct Case {
        int throwAt;
        bool buildFails;
        int made;  // primitives made before the failure
    };
    Mesh plain;
    plain.copies = 2;
    const Received reference = RenderSurface(64, 48, 1, 32, {}, plain);
    for (const Case& c : {Case{5, false, 5}, Case{-1, true, 2 * 352 * 18}}) {
        SCOPED_TRACE(c.throwAt);
        const bool outOfMemory = c.throwAt >= 0;
        Probe probe;
        probe.throwAt = c.throwAt;
        probe.buildFails = c.buildFails;
        int accelerator = -1, primitives = -1;
        bool tree = true;
        gAtBucket = [&](QR_World* w) {
            accelerator = w->rayAccelerator;
            primitives = w->primitiveCount;
            tree = w->accelerator != nullptr;
        };
        Mesh mesh = plain;
        mesh.options = [&](QR_World* w) {
            w->rayAccelerator = 3;
            w->raySetUpProbe = &probe;
        };
        mesh.frameEnd = outOfMemory ? 2 : 0;
        qrtest::PrintCapture messages;
        const Received r = RenderSurface(64, 48, 2, 32, {}, mesh);
        gAtBucket = nullptr;
        EXPECT_EQ(messages.text().find("Out of Memory") != std::string::npos, outOfMemory) << messages.text();
        if (outOfMemory) {
            EXPECT_EQ(r.buckets, 0);
        } else {
            EXPECT_EQ(r.buckets, 4);
            EXPECT_EQ(r.pixels, reference.pixels);
            EXPECT_EQ(accelerator, 0);
            EXPECT_EQ(primitives, 0);
            EXPECT_FALSE(tree);
        }
        std::vector<int> lastFirst(static_cast<size_t>(c.made));
        for (int k = 0; k < c.made; ++k) {
            lastFirst[static_cast<size_t>(k)] = c.made - 1 - k;
        }
        EXPECT_EQ(probe.deleted, lastFirst);
    }
}

// Each accelerator kind of the option is built over the frame's primitives by the time the buckets
// render, and answers the render's queries: a ray down the view axis hits the nearest of the
// frame's triangles, as a loop over all of them finds it, on the surface (z between 5 and 5.5).
TEST(QR_RiFrame, EachAcceleratorKindIsBuiltOverThePrimitives)
{
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        std::string built;
        int primitives = -1;
        bool hit = false;
        double t = 0, nearest = 0;
        gAtBucket = [&](QR_World* w) {
            primitives = w->primitiveCount;
            const QRAX_Accelerator* a = w->accelerator;
            if (const auto* grid = dynamic_cast<const QRAX_VoxelScene*>(a)) {
                built = grid->cellCount > 0 ? "grid" : "empty grid";
            } else if (const auto* hierarchy = dynamic_cast<const QRAX_HBVO*>(a)) {
                built = hierarchy->Root() != nullptr &&
                                hierarchy->PrimitiveCount() == static_cast<unsigned>(primitives)
                            ? "hierarchy"
                            : "empty hierarchy";
            } else if (dynamic_cast<const QRAX_KdTree*>(a) != nullptr) {
                built = "kd-tree";
            }
            if (a != nullptr) {
                const QRAX_Ray ray({0, 0, 100}, {0, 0, -1});
                QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                hit = a->rayIntersect(record);
                t = record.t;
                QRAX_RayIntersection each = QRAX_RayIntersection::Start(ray);
                for (int k = 0; k < w->primitiveCount; ++k) {
                    w->primitives[k]->rayIntersect(each);
                }
                nearest = each.t;
            }
        };
        Mesh mesh;
        mesh.options = [kind](QR_World* w) { w->rayAccelerator = kind; };
        RenderSurface(64, 48, 1, 32, {}, mesh);
        gAtBucket = nullptr;
        EXPECT_EQ(built, kind == 1 ? "grid" : kind == 2 ? "hierarchy" : "kd-tree");
        EXPECT_GT(primitives, 0);
        EXPECT_TRUE(hit);
        // The ray meets the surface at a corner several triangles of one object share; after the
        // first hit on an object its other triangles are not tested, so the winner depends on the
        // order of the tests and the distances may differ by rounding.
        EXPECT_NEAR(t, nearest, 1e-6 * nearest);
        EXPECT_GT(100 - t, 5.4);
        EXPECT_LT(100 - t, 5.5);
    }
}

// The patch scene's micropolygon depth and orthographic rays through the kd-tree over its diced
// triangles agree at every covered pixel within the tessellation tolerance of 16 points a patch.
TEST(QR_RiFrame, RaysThroughTheTriangulatedPatchesSeeTheMicropolygonDepth)
{
    double largest = 0;
    int compared = 0;
    gAtBucket = [&](QR_World* w) {
        const auto* depth = static_cast<const float*>(w->extraOutputs[0].buffer);
        ASSERT_NE(depth, nullptr);
        ASSERT_NE(dynamic_cast<const QRAX_KdTree*>(w->accelerator), nullptr);
        const int size = static_cast<int>(w->bucketSize.x);
        for (int j = 0; j < static_cast<int>(w->bucketSize.y); ++j) {
            for (int i = 0; i < size; ++i) {
                const float z = depth[j * size + i];
                const float x = static_cast<float>(w->bucketOrigin[0] + i) + 0.5f;
                const float y = static_cast<float>(w->bucketOrigin[1] + j) + 0.5f;
                if (!(z > 0 && z < 100) || x > static_cast<float>(gReceived->width) ||
                    y > static_cast<float>(gReceived->height)) {
                    continue;
                }
                const QR_point3 near = QR_screenToWorld(w, 0, {x, y, 0});
                const QR_point3 far = QR_screenToWorld(w, 0, {x, y, 10});
                QRAX_Vector3 d = {far.x - near.x, far.y - near.y, far.z - near.z};
                d = d * (1 / std::sqrt(Dot(d, d)));
                const QRAX_Ray ray({near.x, near.y, near.z}, d);  // the record points at it
                QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                if (!w->accelerator->rayIntersect(record)) {
                    continue;  // the frame's edge, outside the patches
                }
                const QR_point3 hit = QR_worldToCamera(
                    w, 0,
                    {near.x + d.x * static_cast<float>(record.t), near.y + d.y * static_cast<float>(record.t),
                     near.z + d.z * static_cast<float>(record.t)});
                largest = std::max(largest, std::fabs(static_cast<double>(hit.z) - z));
                ++compared;
            }
        }
    };
    Mesh mesh;
    mesh.nu = mesh.nv = qrscene::kPoints;
    mesh.points = qrscene::Points();
    mesh.bezier = true;
    mesh.options = [](QR_World* w) { w->rayAccelerator = 3; };
    RenderSurface(640, 480, 4, 32, {"", true}, mesh);
    gAtBucket = nullptr;
    EXPECT_GT(compared, 600 * 440);
    EXPECT_LT(largest, 0.01);
    printf("largest depth difference: %g over %d pixels\n", largest, compared);
}

// Frame end builds the accelerator the "rayaccelerator" option names over the 64-patch scene; orthographic
// rays down through each give depth images that, written as OpenEXR, ImageMagick finds identical, and
// that it tells apart from one with a single pixel moved.
TEST(QR_RiFrame, DepthImagesThroughEachFrameAcceleratorAreIdenticalToImageMagick)
{
    if (!qrtest::MagickReadsExr(CommandOutput("convert -list format 2>/dev/null"))) {
        GTEST_SKIP() << "ImageMagick reads no OpenEXR here (its EXR coder is a separate package)";
    }
    constexpr int kWidth = 80, kHeight = 60;
    const TempFolder scratch("qr_depths");
    ASSERT_TRUE(scratch.Made());
    const std::string dir = scratch.Path();
    std::vector<std::string> files;
    std::vector<float> first;
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        std::vector<float> depth;
        int hits = 0;
        gAtBucket = [&](QR_World* w) {
            if (!depth.empty() || w->accelerator == nullptr) {
                return;
            }
            depth.assign(kWidth * kHeight, 0);
            for (int j = 0; j < kHeight; ++j) {
                for (int i = 0; i < kWidth; ++i) {
                    // Off the triangles' shared edges, where two would tie on t.
                    const float x = -4 + 8.0f * (static_cast<float>(i) + 0.37f) / kWidth;
                    const float y = 3 - 6.0f * (static_cast<float>(j) + 0.41f) / kHeight;
                    const QRAX_Ray ray({x, y, 100}, {0, 0, -1});
                    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                    if (w->accelerator->rayIntersect(record)) {
                        depth[j * kWidth + i] = static_cast<float>(record.t);
                        ++hits;
                    }
                }
            }
        };
        Mesh mesh;
        mesh.nu = mesh.nv = qrscene::kPoints;
        mesh.points = qrscene::Points();
        mesh.bezier = true;
        mesh.options = [kind](QR_World* w) { w->rayAccelerator = kind; };
        RenderSurface(64, 48, 1, 32, {}, mesh);
        gAtBucket = nullptr;
        ASSERT_FALSE(depth.empty());
        EXPECT_GT(hits, kWidth * kHeight * 9 / 10);
        const std::string file = dir + "/" + std::to_string(kind) + ".exr";
        qrtest::WriteDepthExr(file, kWidth, kHeight, depth, 128);
        EXPECT_TRUE(qrtest::ReadDepthExr(file, kWidth, kHeight) == depth);
        files.push_back(file);
        if (first.empty()) {
            first = depth;
        }
    }
    for (size_t k = 1; k < files.size(); ++k) {
        const std::string metric =
            CommandOutput("compare -metric AE '" + files[0] + "' '" + files[k] + "' null: 2>&1");
        EXPECT_EQ(std::atof(metric.c_str()), 0) << files[k] << ": " << metric;
    }
    first[kWidth * 30 + 40] += 1;
    qrtest::WriteDepthExr(dir + "/moved.exr", kWidth, kHeight, first, 128);
    const std::string metric =
        CommandOutput("compare -metric AE '" + files[0] + "' '" + dir + "/moved.exr' null: 2>&1");
    EXPECT_EQ(std::atof(metric.c_str()), 1) << metric;
}

TEST(QR_RiFrame, TheIrradianceCacheIsSavedAfterAPrepassAndLoadedAboveTheErrorFloor)
{
    const TempFolder scratch("qr_cache");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string file = std::string(folder) + "/cache.irr";
    float maxError = -1, accuracy = -1;
    int prepass = -1;
    gAtBucket = [&](QR_World* w) {
        maxError = w->maxError;
        accuracy = w->irradianceCache != nullptr ? w->irradianceCache->k : -1;
        prepass = w->irradianceCache != nullptr ? w->irradianceCache->prepass : -1;
        EXPECT_NE(w->occlusionCache, nullptr);
    };
    auto options = [&](int prepass, float error) {
        return [&file, prepass, error](QR_World* w) {
            w->rayAccelerator = 2;
            w->isPrepass = prepass;
            w->maxError = error;
            snprintf(w->irradianceCacheFile, sizeof w->irradianceCacheFile, "%s", file.c_str());
        };
    };
    Mesh mesh;
    mesh.options = options(1, 0.01f);
    RenderSurface(64, 48, 1, 32, {}, mesh);
    EXPECT_FLOAT_EQ(maxError, 0.007f);
    EXPECT_EQ(prepass, 1);
    // Written before the cache was deleted: the header k and no samples (nothing traced indirect light).
    FILE* saved = fopen(file.c_str(), "rb");
    ASSERT_NE(saved, nullptr);
    float header[2] = {};
    EXPECT_EQ(fread(header, sizeof(float), 2, saved), 1u);
    fclose(saved);
    EXPECT_FLOAT_EQ(header[0], 0.007f);
    // A load that happens must keep the frame's own k; a sample written into the file is placed.
    QR_IrradianceCache* cache = QR_IrradianceCache::QR_CreateIrradianceCache({{0, 0, 0}, {1, 1, 1}}, 0.007f);
    const QR_point3 zero[3] = {};
    cache->AddSample({0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0.25f, 0.5f, 1}, 1, {0, 0, 0}, zero, nullptr, true, 0,
                     false);
    cache->Save(file.c_str());
    QR_IrradianceCache::QR_DeleteIrradianceCache(cache);
    int found = -1;
    gAtBucket = [&](QR_World* w) {
        accuracy = w->irradianceCache != nullptr ? w->irradianceCache->k : -1;
        found = 0;
        if (w->irradianceCache != nullptr) {
            w->irradianceCache->Walk([&found](const QR_IrradianceCacheNode& node, int) {
                node.ForEachSample([&found](const QR_IrradianceSample&) { ++found; });
            });
        }
    };
    for (float error : {0.01f, 0.009f}) {
        mesh.options = options(0, error);
        RenderSurface(64, 48, 1, 32, {}, mesh);
        EXPECT_FLOAT_EQ(accuracy, error) << error;
        EXPECT_EQ(found > 0, error == 0.01f) << error;  // loaded above the floor, made afresh at it
    }
    gAtBucket = nullptr;
}

// A world without a host begun for a 64 x 64 frame, its world block open and empty.
QR_World* EmptyWorldBegun()
{
    QR_World* w = nullptr;
    QR_RiBegin(&w, nullptr);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 64, 64, 1);
    QR_RiWorldBegin(w);
    return w;
}

// A surface whose fifth shading of a frame runs out of memory (gShadings counts them).
std::atomic<int> gShadings{0};
QR_rgbColor OutOfMemoryInTheFifthShading(QR_World*, SMP_node*, int)
{
    if (++gShadings == 5) {
        throw std::bad_alloc();
    }
    return {0.5f, 0.5f, 0.5f};
}

// Memory that runs out while the scene is described, or while the frame shades, once ended the
// frame with 0, as if it had rendered: the caller (a render job, the bridge) took the empty or
// part frame for a whole one. The frame now ends torn down with 2.
TEST(QR_RiFrame, MemoryThatRunsOutFailsTheFrame)
{
    {
        SCOPED_TRACE("before the frame end");
        QR_World* w = EmptyWorldBegun();
        qrtest::PrintCapture messages;
        QR_platform_failAllocationsAfter(1);
        EXPECT_EQ(QR_platform_malloc(w, 64), nullptr);
        QR_platform_failAllocationsAfter(0);
        EXPECT_NE(messages.text().find("Completely out of memory!"), std::string::npos) << messages.text();
        EXPECT_EQ(QR_RiFrameEnd(w), 2);
        EXPECT_EQ(w->bucketGrid, nullptr);  // torn down
        QR_RiEnd(w);
    }
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "while shading, " << threads << " threads");
        Mesh mesh;
        mesh.shader = OutOfMemoryInTheFifthShading;
        mesh.frameEnd = 2;
        gShadings = 0;
        qrtest::PrintCapture messages;
        RenderSurface(64, 48, threads, 32, {}, mesh);
        EXPECT_NE(messages.text().find("Out of Memory"), std::string::npos) << messages.text();
    }
}

TEST(QR_RiFrame, AFrameBufferThatCannotBeHadStopsTheFrameAfterItsTeardown)
{
    // The first platform allocation of the frame end after the bucket grid is the frame buffer.
    bool met = false;
    for (int n = 1; n <= 8 && !met; ++n) {
        QR_World* w = EmptyWorldBegun();
        qrtest::PrintCapture messages;
        QR_platform_failAllocationsAfter(n);
        const int result = QR_RiFrameEnd(w);
        QR_platform_failAllocationsAfter(0);
        if (messages.text().find("Could not allocate frame buffer") != std::string::npos) {
            met = true;
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(w->fatalError);
            EXPECT_EQ(w->bucketGrid, nullptr);  // torn down: nothing is left to leak
            EXPECT_EQ(w->textureCache, nullptr);
        }
        QR_RiEnd(w);
    }
    EXPECT_TRUE(met);
}

// Only an OpenEXR display's image is written: a display of another type is told before the render
// (the warning names the type and what is written instead, the depth file or nothing), and a frame
// that saved nothing ends with 1, as one whose file could not be written.
TEST(QR_RiFrame, ADisplayWhoseImageNoWriterTakesIsToldAndAFrameThatSavedNothingFails)
{
    const TempFolder scratch("qr_display");
    ASSERT_TRUE(scratch.Made());
    const struct {
        const char* type;
        const char* mode;
        const char* instead;  // what the warning says is written instead; null: no warning
        int result;
        bool written;
    } rows[] = {
        {"TIFF", "rgba", "nothing is written to", 1, false},
        {"TIFF", "rgb", "nothing is written to", 1, false},
        {"TIFF", "rgbaz", "only the depth is written to", 0, true},
        {"TIFF", "z", nullptr, 0, true},
        {"OpenEXR", "rgba", nullptr, 0, true},
        {"file", "rgba", nullptr, 0, true},  // the default file format, OpenEXR
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.mode);
        const std::string name = scratch.Path() + "/" + row.type + "-" + row.mode + ".img";
        QR_World* w = nullptr;
        QR_RiBegin(&w, nullptr);
        QR_RiFrameBegin(w, 1);
        QR_RiFormat(w, 16, 8, 1);
        qrtest::PrintCapture messages;
        QR_RiDisplay(w, name.c_str(), row.type, row.mode, nullptr);
        const std::string told = messages.text();  // before anything renders
        if (row.instead) {
            EXPECT_NE(told.find(std::string("Warning: A display \"") + row.type +
                                "\" writes no image, only an \"OpenEXR\" display does: " + row.instead + " " +
                                name),
                      std::string::npos)
                << told;
        } else {
            EXPECT_EQ(told.find("writes no image"), std::string::npos) << told;
        }
        QR_RiWorldBegin(w);
        EXPECT_EQ(QR_RiFrameEnd(w), row.result);
        QR_RiEnd(w);
        EXPECT_EQ(std::filesystem::exists(name), row.written);
    }
}

TEST(QR_RiFrame, ADepthRenderIsWrittenAsARasterFileAndAMissingFolderIsReported)
{
    const TempFolder scratch("qr_frame");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string good = std::string(folder) + "/depth.qrz";
    const std::string bad = std::string(folder) + "/missing/depth.qrz";
    for (const std::string& name : {good, bad}) {
        QR_World* w = nullptr;
        QR_RiBegin(&w, nullptr);
        QR_RiFrameBegin(w, 1);
        QR_RiFormat(w, 16, 8, 1);
        QR_RiPixelSamples(w, 3, 3);
        w->displayType = 2;
        w->displayMode = 2;
        snprintf(w->displayName, sizeof w->displayName, "%s", name.c_str());
        QR_RiWorldBegin(w);
        EXPECT_EQ(w->samplingRate.x, 1);
        EXPECT_EQ(w->samplingRate.y, 1);
        qrtest::PrintCapture messages;
        EXPECT_EQ(QR_RiFrameEnd(w), 0);
        if (name == bad) {
            EXPECT_NE(
                messages.text().find("Output could not be written: " + name + " (No such file or directory)"),
                std::string::npos)
                << messages.text();
            EXPECT_EQ(w->errorCodes[(w->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE], 2);
        }
        QR_RiEnd(w);
    }
    FILE* file = fopen(good.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    QR_pixMap map{};
    QR_World* reader = nullptr;
    QR_RiBegin(&reader, nullptr);
    EXPECT_EQ(QR_pixMap_read(reader, &map, file), 0);
    fclose(file);
    EXPECT_EQ(map.chunkSize, 4);
    EXPECT_EQ(map.bounds.xmax, 16);
    EXPECT_EQ(map.bounds.ymax, 8);
    float depth;
    std::memcpy(&depth, map.pixelData, 4);
    EXPECT_EQ(depth, reader->farClipping);  // nothing in the scene: the far clipping depth
    QR_pixMap_destroyPixMap(&map);
    QR_RiEnd(reader);
}

}  // namespace
