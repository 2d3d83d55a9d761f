#include "raytrace/QR_RibReader.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_rib_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ribreader_test {

using qrtest::BegunWorld;
using qrtest::RibStream;

int Read(QR_World* w, const std::string& text)
{
    RibStream stream(text);
    return QR_parseRIB(w, stream.file);
}

// A world inside a frame and world block, as the lines of a scene file find it.
struct InWorld : ::testing::Test {
    BegunWorld world;
    QR_World* w = world.w;
    void SetUp() override
    {
        QR_RiFrameBegin(w, 1);
        QR_RiWorldBegin(w);
    }
    void TearDown() override { QR_RiFrameEnd(w); }
    QR_Attribute* Record() { return QR_currentAttribute(w); }
};

TEST_F(InWorld, SingleLineRequestsSetTheirOptions)
{
    struct Row {
        const char* line;
        std::function<void(QR_World*)> check;
    } rows[] = {
        {"Option \"limits\" \"gridsize\" [20000]", [](QR_World* w) { EXPECT_EQ(w->gridSize, 16384); }},
        {"Option \"limits\" \"maxraydepth\" [0]", [](QR_World* w) { EXPECT_EQ(w->maxRayDepth, 1); }},
        {"Option \"rayaccelerator\" \"kdtree\"", [](QR_World* w) { EXPECT_EQ(w->rayAccelerator, 0); }},
        {"Option \"rayaccelerator\" \"hbvo\"", [](QR_World* w) { EXPECT_EQ(w->rayAccelerator, 2); }},
        {"Display \"out.tif\" \"TIFF\" \"rgba\"",
         [](QR_World* w) {
             EXPECT_STREQ(w->displayName, "out.tif");
             EXPECT_EQ(w->displayType, 2);
             EXPECT_EQ(w->displayFormat, 2);
             EXPECT_EQ(w->displayMode, 1);
         }},
        {"Display \"x\" \"framebuffer\" \"rgbaz\"",
         [](QR_World* w) {
             EXPECT_EQ(w->displayType, 1);
             EXPECT_EQ(w->displayMode, 4);
         }},
        {"Display \"x.exr\" \"OpenEXR\" \"rgbz\"",
         [](QR_World* w) {
             EXPECT_EQ(w->displayMode, 4);  // kept from the line before
             EXPECT_EQ(w->displayFormat, 1);
         }},
        {"PixelFilter \"gaussian\" 2 2",
         [](QR_World* w) {
             EXPECT_EQ(w->filter, 4);
             EXPECT_EQ(w->filterWidth.x, 2);
             EXPECT_EQ(w->filterWidth.y, 2);
         }},
        {"PixelFilter \"mysinc\" 3 1", [](QR_World* w) { EXPECT_EQ(w->filter, 5); }},
        {"Projection \"perspective\" \"fov\" [45]",
         [](QR_World* w) {
             EXPECT_EQ(w->projection, 1);
             EXPECT_EQ(w->fov, 45);
         }},
        {"Projection \"perspective\"", [](QR_World* w) { EXPECT_EQ(w->fov, 45); }},
        {"Projection \"anything\"", [](QR_World* w) { EXPECT_EQ(w->projection, 2); }},
        {"Format 640 480 1",
         [](QR_World* w) {
             EXPECT_EQ(w->rasterResolution.x, 640);
             EXPECT_EQ(w->rasterResolution.y, 480);
         }},
        {"Option \"limits\" \"bucketsize\" [32 32]",
         [](QR_World* w) {
             EXPECT_EQ(w->bucketsAcross, 20);
             EXPECT_EQ(w->bucketsDown, 15);
             EXPECT_EQ(w->bucketsTotal, 300);
         }},
        {"Format 650 480 1", [](QR_World*) {}},
        {"Option \"limits\" \"bucketsize\" [32 32]", [](QR_World* w) { EXPECT_EQ(w->bucketsAcross, 21); }},
        {"PixelSamples 4 2",
         [](QR_World* w) {
             EXPECT_EQ(w->samplingRate.x, 4);
             EXPECT_EQ(w->samplingRate.y, 2);
         }},
        {"Clipping 0.1 1000",
         [](QR_World* w) {
             EXPECT_FLOAT_EQ(w->nearClipping, 0.1f);
             EXPECT_EQ(w->farClipping, 1000);
         }},
        {"Shutter 0.25 0.75", [](QR_World* w) { EXPECT_EQ(w->shutterClose, 0.75f); }},
        {"DepthOfField 8 0.1 20", [](QR_World* w) { EXPECT_EQ(w->focalDistance, 20); }},
        {"privateGlobals.version 3.03", [](QR_World* w) { EXPECT_FLOAT_EQ(w->ribVersion, 3.03f); }},
        {"Color [1 0 0]", [](QR_World* w) { EXPECT_EQ(QR_currentAttribute(w)->theColor.g, 0); }},
        {"Opacity [0.5 0.5 0.5]", [](QR_World* w) { EXPECT_EQ(QR_currentAttribute(w)->opacity.r, 0.5f); }},
        {"Bound [1 2 3 4 5 6]",
         [](QR_World* w) {
             EXPECT_EQ(QR_currentAttribute(w)->bound0.z, 3);
             EXPECT_EQ(QR_currentAttribute(w)->bound1.x, 4);
         }},
        {"Attribute \"bound\" \"displacement\" [0.5]",
         [](QR_World* w) { EXPECT_EQ(QR_currentAttribute(w)->displacementBounds, 0.5f); }},
        {"ShadingInterpolation \"constant\"",
         [](QR_World* w) { EXPECT_EQ(QR_currentAttribute(w)->shadingInterpolation, 1); }},
        {"Sides 2", [](QR_World* w) { EXPECT_EQ(w->sides, 2); }},
        {"Basis \"bezier\" 3 \"bezier\" 3",
         [](QR_World* w) {
             const QR_Attribute* a = QR_currentAttribute(w);
             EXPECT_EQ(a->uBasis, QR_BASIS_BEZIER);
             EXPECT_EQ(a->vStep, 3);
             EXPECT_EQ(std::memcmp(a->cbMat_v, QR_BasisMatrix_Bezier, sizeof a->cbMat_v), 0);
         }},
        {"Basis \"catmull-rom\" 7 \"b-spline\" 7",
         [](QR_World* w) {
             const QR_Attribute* a = QR_currentAttribute(w);
             EXPECT_EQ(a->uBasis, QR_BASIS_CATMULL_ROM);
             EXPECT_EQ(a->uStep, 1);
             EXPECT_EQ(a->vStep, 1);
             EXPECT_EQ(std::memcmp(a->cbMat_u, QR_BasisMatrix_CatmullRom, sizeof a->cbMat_u), 0);
         }},
        {"Basis [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 2] 5 [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 3] 6",
         [](QR_World* w) {
             const QR_Attribute* a = QR_currentAttribute(w);
             EXPECT_EQ(a->cbMat_u[15], 2);
             EXPECT_EQ(a->cbMat_v[15], 3);
             EXPECT_EQ(a->uStep, 5);
             EXPECT_EQ(a->vStep, 6);
             EXPECT_EQ(a->uBasis, QR_BASIS_CATMULL_ROM);  // the kinds are not changed
         }},
        {"Basis [9 9 9] 5 [9 9", [](QR_World* w) { EXPECT_EQ(QR_currentAttribute(w)->cbMat_u[0], 1); }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Read(w, std::string(row.line) + "\n"), 0) << row.line;
        row.check(w);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "after " << row.line;
            break;
        }
    }
    w->displayType = 1;  // the frame end writes no file
}

TEST_F(InWorld, ClampedOptionsAreReportedWithCode42)
{
    qrtest::PrintCapture print;
    const int before = w->errorRingNext;
    EXPECT_EQ(Read(w, "Option \"limits\" \"gridsize\" [20000]\nOption \"limits\" \"maxraydepth\" [0]\n"), 0);
    EXPECT_NE(print.text().find("Maximum gridsize exceeded. Clamping value."), std::string::npos);
    EXPECT_NE(print.text().find("Maximum ray depth must be at least one."), std::string::npos);
    // "Rendering began" first, then the two warnings.
    ASSERT_EQ(w->errorRingNext, before + 3);
    EXPECT_EQ(w->errorCodes[before + 1], 42);
    EXPECT_EQ(w->errorSeverities[before + 2], 1);
}

TEST_F(InWorld, PrimitivesAreBuiltAndBadListsStopTheReading)
{
    EXPECT_EQ(Read(w, "Polygon \"P\" [0 0 0 1 0 0 1 1 0] \"N\" [0 0 1 0 0 1 0 0 1] \"st\" [0 0 1 0 1 1]\n"), 0);
    const int32_t afterPolygon = w->objects->count;
    EXPECT_GT(afterPolygon, 0);
    EXPECT_TRUE(w->attributePending);
    EXPECT_EQ(Read(w, "Polygon \"P\" [0 0 0 1 0 0 1 1 0] \"N\" [0 0 1 0 0 1 0 0 1] \"st\" [0 0 1 0 1]\n"), 1);
    EXPECT_EQ(w->objects->count, afterPolygon);
    std::string big = "Polygon \"P\" [";
    for (int i = 0; i < 33; ++i) {
        big += std::to_string(i) + " 0 0 ";
    }
    EXPECT_EQ(Read(w, big + "] x\n"), 1);
    EXPECT_EQ(Read(w, "PatchMesh \"bilinear\" 2 \"nonperiodic\" 2 \"nonperiodic\" \"P\" [0 0 0 1 0 0\n"
                      "0 1 0 1 1 0]\n"),
              0);
    const QR_Object* mesh = w->objects->array.At(static_cast<unsigned long>(w->objects->count - 1));
    EXPECT_EQ(mesh->objectId, w->nextObjectId - 1);
    EXPECT_EQ(Read(w, "PatchMesh \"bicubic\" 4 \"nonperiodic\" 4 \"nonperiodic\" \"P\" [0 0 0]\n"), 1);
    EXPECT_EQ(Read(w, "PatchMesh\n"), 1);
    const int32_t beforeSphere = w->objects->count;
    EXPECT_EQ(Read(w, "Sphere 1 -1 1 360\n"), 0);
    EXPECT_GT(w->objects->count, beforeSphere);
    EXPECT_EQ(Read(w, "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"Pw\" [0 0 0 1 1 0 0 1 0 1 0 1 1 1 0 1]\n"), 0);
    EXPECT_EQ(Read(w, "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"Pw\" [0 0 0 1 1 0 0 1]\n"), 1);
}

TEST_F(InWorld, MotionBlocksReadOneLinePerSample)
{
    const int32_t before = w->objects->count;
    EXPECT_EQ(Read(w, "MotionBegin [0 1]\n"
                      "Translate 1 0 0\n"
                      "Translate 3 0 0\n"
                      "MotionEnd\n"
                      "MotionBegin [0 1]\n"
                      "Points \"P\" [0 0 0 1 0 0] \"width\" [1 1]\n"
                      "Points \"P\" [0 1 0 1 1 0] \"width\" [1 1]\n"
                      "MotionEnd\n"),
              0);
    // Sample 0 keeps the running sum; each line is one sample, the second not dispatched again.
    EXPECT_EQ(w->translationSum.x, -1);
    BegunWorld reference;
    QR_World* r = reference.w;
    QR_RiFrameBegin(r, 1);
    QR_RiWorldBegin(r);
    QR_RiMotionBegin(r, 2, 0.0, 1.0);
    QR_RiTranslate(r, 1, 0, 0);
    r->motionSampleIndex = 1;
    QR_RiTranslate(r, 3, 0, 0);
    const QR_Transform& expected = QR_currentAttribute(r)->objectToWorld;
    const QR_Transform& read = Record()->objectToWorld;
    EXPECT_EQ(read.samples, 2);
    EXPECT_EQ(std::memcmp(read.matrices, expected.matrices, sizeof read.matrices), 0);
    EXPECT_NE(std::memcmp(read.matrices[0], read.matrices[1], sizeof read.matrices[0]), 0);
    QR_RiMotionEnd(r);
    QR_RiFrameEnd(r);
    EXPECT_GT(w->objects->count, before);
}

TEST_F(InWorld, ShaderLinesNameTheirFilesUnderTheHomeFolder)
{
    char folder[] = "/tmp/qr_rib_home_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    QR_platform_setHomeDir((std::string(folder) + "/").c_str());
    qrtest::PrintCapture print;
    EXPECT_EQ(Read(w, "Declare \"Kd\" \"uniform float\"\nSurface \"plastic\" \"Kd\" [0.5]\n"), 0);
    EXPECT_NE(print.text().find(std::string(folder) + "/plastic"), std::string::npos) << print.text();
    EXPECT_EQ(Read(w, "Surface \"plastic\" \"nosuch\" [1]\n"), 0);
    EXPECT_NE(print.text().find("Undeclared variable"), std::string::npos);
    QR_platform_setHomeDir("");
    rmdir(folder);
}

TEST(QR_RibReader, TheLoopDispatchesByExactKeyword)
{
    BegunWorld world;
    QR_World* w = world.w;
    qrtest::PrintCapture print;
    EXPECT_EQ(Read(w, ""), 0);
    EXPECT_EQ(print.text().find("Rendering began at "), 0u) << print.text();
    EXPECT_EQ(w->errorRingNext, 1);
    EXPECT_EQ(w->errorCodes[0], 2);
    EXPECT_EQ(w->errorSeverities[0], 0);

    w->frameNumber = 0;
    EXPECT_EQ(Read(w, "# FrameBegin 5\nframebegin 3\n\nUnknownRequest 1 2\n"), 0);
    EXPECT_EQ(w->frameNumber, 0);
    EXPECT_EQ(Read(w, "FrameBegin 7\n"), 0);
    EXPECT_EQ(w->frameNumber, 7);
    QR_RiFrameEnd(w);
}

TEST(QR_RibReader, LockedSettingsSkipTheImageRequests)
{
    BegunWorld world;
    QR_World* w = world.w;
    QR_RiFrameBegin(w, 1);
    w->settingsLocked = true;
    w->rasterResolution = {64, 48};
    EXPECT_EQ(Read(w, "Format 640 480 1\nClipping 0.1 1000\nPixelSamples 7 7\n"), 0);
    EXPECT_EQ(w->rasterResolution.x, 64);
    EXPECT_EQ(w->farClipping, 1000);
    EXPECT_NE(w->samplingRate.x, 7);
    w->settingsLocked = false;
    QR_RiFrameEnd(w);
}

TEST(QR_RibReader, ASevereMessageEndsTheFrameAtTheNextLine)
{
    BegunWorld world;
    QR_World* w = world.w;
    qrtest::PrintCapture print;
    EXPECT_EQ(Read(w, "FrameBegin 1\nFormat 16 12 1\nWorldBegin\nDeclare \"x\" \"nonsense\"\nColor [1 0 0]\n"
                      "FrameBegin 9\n"),
              0);
    EXPECT_NE(print.text().find("Unknown declaration type"), std::string::npos);
    EXPECT_EQ(w->frameNumber, 1);  // the frame was ended before FrameBegin 9 was read
    EXPECT_EQ(w->bucketGrid, nullptr);
}

std::vector<int> gProgress;
void Progress(int percent)
{
    gProgress.push_back(percent);
}

TEST(QR_RibReader, ProgressIsReportedOncePerLineRisingTo100)
{
    QR_HostFuncs host{};
    host.ribProgress = Progress;
    BegunWorld world(&host);
    gProgress.clear();
    EXPECT_EQ(Read(world.w, "# one\n# two\n# three\n# four\n"), 0);
    ASSERT_EQ(gProgress.size(), 4u);
    for (size_t i = 1; i < gProgress.size(); ++i) {
        EXPECT_GT(gProgress[i], gProgress[i - 1]);
    }
    EXPECT_EQ(gProgress.back(), 100);
}

// ---- Rendering: what the host receives, bucket by bucket ----

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
Frame* gFrame = nullptr;

int CopyBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    Frame& f = *gFrame;
    const QR_pixMap& fb = world->frameBuffer;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < f.height; ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < f.width;
             ++x) {
            std::memcpy(&f.pixels[static_cast<size_t>(y * f.width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

// Renders with `scene` on a world whose finished buckets land in the returned frame.
Frame Render(int width, int height, const std::function<void(QR_World*)>& scene)
{
    Frame f;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<size_t>(width * height), 0xDEADBEEFu);
    gFrame = &f;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucket;
    BegunWorld world(&host);
    scene(world.w);
    gFrame = nullptr;
    return f;
}

const char kRedSquare[] =
    "FrameBegin 1\n"
    "Format 48 32 1\n"
    "PixelSamples 2 2\n"
    "Projection \"orthographic\"\n"
    "WorldBegin\n"
    "Color [1 0 0]\n"
    "Translate 0 0 5\n"
    "Polygon \"P\" [-0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0] \"N\" [0 0 -1 0 0 -1 0 0 -1 0 0 -1]"
    " \"st\" [0 0 1 0 1 1 0 1]\n"
    "WorldEnd\n"
    "FrameEnd\n";

void RedSquareByCalls(QR_World* w)
{
    QR_RiFrameBegin(w, 1);
    w->rasterResolution = {48, 32};
    w->samplingRate = {2, 2};
    QR_RiProjectionV(w, "orthographic", 0, nullptr, nullptr);
    QR_RiWorldBegin(w);
    const float red[3] = {1, 0, 0};
    QR_RiColor(w, red);
    QR_RiTranslate(w, 0, 0, 5);
    float P[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    float N[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    float st[] = {0, 0, 1, 0, 1, 1, 0, 1};
    char p[] = "P", n[] = "N", s[] = "st";
    char* tokens[] = {p, n, s};
    void* values[] = {P, N, st};
    w->attributePending = true;
    QR_RiPolygonV(w, 4, 3, tokens, values);
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
}

const char kSphere[] =
    "FrameBegin 1\n"
    "Format 40 40 1\n"
    "PixelSamples 3 3\n"
    "Projection \"perspective\" \"fov\" [40]\n"
    "WorldBegin\n"
    "Translate 0 0 5\n"
    "Sphere 1 -1 1 360\n"
    "WorldEnd\n"
    "FrameEnd\n";

void SphereByCalls(QR_World* w)
{
    QR_RiFrameBegin(w, 1);
    w->rasterResolution = {40, 40};
    w->samplingRate = {3, 3};
    float fov = 40;
    char fovToken[] = "fov";
    char* tokens[] = {fovToken};
    void* values[] = {&fov};
    QR_RiProjectionV(w, "perspective", 1, tokens, values);
    QR_RiWorldBegin(w);
    QR_RiTranslate(w, 0, 0, 5);
    QR_RiSphereV(w, 1, -1, 1, 360, 0, nullptr, nullptr);
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
}

int Differing(const Frame& a, const Frame& b)
{
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return differing;
}

int Covered(const Frame& f)
{
    int covered = 0;
    for (uint32_t px : f.pixels) {
        covered += px != 0 ? 1 : 0;  // the background is zero in every byte
    }
    return covered;
}

TEST(QR_RibReader, HandWrittenScenesRenderAsTheSameDirectCalls)
{
    struct Row {
        const char* name;
        const char* rib;
        void (*calls)(QR_World*);
        int width, height;
    } rows[] = {
        {"red square", kRedSquare, RedSquareByCalls, 48, 32},
        {"sphere", kSphere, SphereByCalls, 40, 40},
    };
    for (const Row& row : rows) {
        const Frame fromFile = Render(row.width, row.height, [&](QR_World* w) { EXPECT_EQ(Read(w, row.rib), 0); });
        const Frame fromCalls = Render(row.width, row.height, row.calls);
        EXPECT_EQ(Differing(fromFile, fromCalls), 0) << row.name;
        EXPECT_GT(Covered(fromFile), row.width * row.height / 20) << row.name;
        EXPECT_LT(Covered(fromFile), row.width * row.height) << row.name;
    }
}

TEST(QR_RibReader, APreviewRendersAtTheGivenSizeAndSampling)
{
    const std::string rib = "FrameBegin 1\nFormat 300 200 1\nPixelSamples 9 9\nProjection \"orthographic\"\n"
                            "WorldBegin\nTranslate 0 0 5\nSphere 0.5 -0.5 0.5 360\nWorldEnd\nFrameEnd\n";
    Frame f;
    f.width = 24;
    f.height = 16;
    f.pixels.assign(24 * 16, 0xDEADBEEFu);
    gFrame = &f;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucket;
    {
        BegunWorld world(&host);
        RibStream stream(rib);
        FILE* file = stream.file;
        EXPECT_EQ(QR_platform_SMP_previewRenderFile(file, 0, 24, 0, 16, 0, 2, 4, 0, world.w, nullptr), 0);
        stream.file = nullptr;  // closed by the preview
        EXPECT_EQ(world.w->rasterResolution.x, 24);
        EXPECT_EQ(world.w->samplingRate.x, 2);
        EXPECT_TRUE(world.w->previewFromFile);
        EXPECT_EQ(world.w->previewShadingRate, 2);
    }
    gFrame = nullptr;
    int untouched = 0;
    for (uint32_t px : f.pixels) {
        untouched += px == 0xDEADBEEFu ? 1 : 0;
    }
    EXPECT_EQ(untouched, 0);  // every pixel of the 24 x 16 image came back
    EXPECT_GT(Covered(f), 0);

    // A null world: one is made and ended here; the caller's pointer stays null.
    QR_World* none = nullptr;
    RibStream empty("# nothing\n");
    EXPECT_EQ(QR_platform_SMP_previewRenderFile(empty.file, 0, 8, 0, 8, 0, 1, 1, 0, none, nullptr), 0);
    empty.file = nullptr;
    EXPECT_EQ(none, nullptr);

    // The reader's failure is passed on and the stream stays open.
    BegunWorld world;
    RibStream bad("Polygon \"P\" [0 0 0]\n");
    EXPECT_EQ(QR_platform_SMP_previewRenderFile(bad.file, 0, 8, 0, 8, 0, 1, 1, 0, world.w, nullptr), 1);
    EXPECT_EQ(std::fgetc(bad.file), EOF);  // still open: readable (at its end)
    world.w->settingsLocked = false;
}

}  // namespace ribreader_test
