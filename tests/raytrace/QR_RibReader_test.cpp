#include "raytrace/QR_RibReader.h"

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "tests/common/run_tool.h"
#include "tests/common/small_disk.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_rib_support.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qr_ribreader_test {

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
    EXPECT_EQ(Read(w, "Polygon \"P\" [0 0 0 1 0 0 1 1 0] \"N\" [0 0 1 0 0 1 0 0 1] \"st\" [0 0 1 0 1 1]\n"),
              0);
    EXPECT_GT(w->objects->count, 0);
    EXPECT_TRUE(w->attributePending);
    // A list that cannot be read ends the frame: what was read is freed, nothing renders.
    EXPECT_EQ(Read(w, "Polygon \"P\" [0 0 0 1 0 0 1 1 0] \"N\" [0 0 1 0 0 1 0 0 1] \"st\" [0 0 1 0 1]\n"), 1);
    EXPECT_EQ(w->objects->count, 0);
    EXPECT_TRUE(w->fatalError);
    std::string big = "Polygon \"P\" [";
    for (int i = 0; i < 33; ++i) {
        big += std::to_string(i) + " 0 0 ";
    }
    SetUp();
    EXPECT_EQ(Read(w, big + "] x\n"), 1);
    SetUp();
    EXPECT_EQ(Read(w,
                   "PatchMesh \"bilinear\" 2 \"nonperiodic\" 2 \"nonperiodic\" \"P\" [0 0 0 1 0 0\n"
                   "0 1 0 1 1 0]\n"),
              0);
    const QR_Object* mesh = w->objects->array.At(static_cast<unsigned long>(w->objects->count - 1));
    EXPECT_EQ(mesh->objectId, w->nextObjectId - 1);
    EXPECT_EQ(Read(w, "PatchMesh \"bicubic\" 4 \"nonperiodic\" 4 \"nonperiodic\" \"P\" [0 0 0]\n"), 1);
    SetUp();
    EXPECT_EQ(Read(w, "PatchMesh\n"), 1);
    SetUp();
    const int32_t beforeSphere = w->objects->count;
    EXPECT_EQ(Read(w, "Sphere 1 -1 1 360\n"), 0);
    EXPECT_GT(w->objects->count, beforeSphere);
    EXPECT_EQ(
        Read(w, "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"Pw\" [0 0 0 1 1 0 0 1 0 1 0 1 1 1 0 1]\n"), 0);
    EXPECT_EQ(Read(w, "NuPatch 2 2 [0 0 1 1] 0 1 2 2 [0 0 1 1] 0 1 \"Pw\" [0 0 0 1 1 0 0 1]\n"), 1);
    w->fatalError = false;
}

TEST_F(InWorld, MotionBlocksReadOneLinePerSample)
{
    const int32_t before = w->objects->count;
    EXPECT_EQ(Read(w,
                   "MotionBegin [0 1]\n"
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
    // The two Points lines are the two samples of one particle object.
    ASSERT_GT(w->objects->count, before);
    const QR_Object* points = w->objects->array.At(static_cast<unsigned long>(w->objects->count - 1));
    EXPECT_EQ(points->motionSamples, 2);
    QR_RiMotionEnd(r);
    QR_RiFrameEnd(r);
    EXPECT_GT(w->objects->count, before);
}

TEST_F(InWorld, ShaderLinesNameTheirFilesUnderTheHomeFolder)
{
    TempFolder home("qr-rib-home");
    // A one-node shader whose float input "Kd" the Surface line's parameter reaches.
    const int32_t kind =
        qrtest::RegisterComponent(w, "kd_node", SMP_shadernode_simplecolor, {SMP_INPUT_FLOAT});
    ASSERT_GE(kind, 0);
    FILE* out = std::fopen((home.Path() + "/plastic").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out,
                 "version 2.1\nshader begin\ncount 1\nnode begin\ncomponent kd_node\ninputs begin\ncount 1\n"
                 "input 1: -1 0 -1 float { 1, 1, 1 } \"Kd\"\ninputs end\nnode end\nshader end\n");
    std::fclose(out);
    QR_platform_setHomeDir((home.Path() + "/").c_str());
    qrtest::PrintCapture print;
    EXPECT_EQ(Read(w, "Declare \"Kd\" \"uniform float\"\nSurface \"plastic\" \"Kd\" [0.5]\n"), 0);
    const QR_shaderTree& surface = Record()->surface;
    ASSERT_EQ(surface.numNodes, 1) << print.text();
    EXPECT_EQ(surface.nodes[0].inputs[0].theColor.r, 0.5f);
    // An undeclared token: reported, and the shader still set with the pairs before it.
    EXPECT_EQ(Read(w, "Surface \"plastic\" \"Kd\" [0.25] \"nosuch\" [1]\n"), 0);
    EXPECT_NE(print.text().find("Undeclared variable"), std::string::npos);
    ASSERT_EQ(Record()->surface.numNodes, 1);
    EXPECT_EQ(Record()->surface.nodes[0].inputs[0].theColor.r, 0.25f);
    // A name with no file under the home folder is reported with its whole path.
    EXPECT_EQ(Read(w, "Surface \"nosuchshader\"\n"), 0);
    EXPECT_NE(print.text().find(home.Path() + "/nosuchshader"), std::string::npos) << print.text();
    QR_platform_setHomeDir("");
}

TEST_F(InWorld, DeclarationsNeedTheirFourQuotes)
{
    const int32_t before = w->declarationCount;
    EXPECT_EQ(Read(w, "Declare \"half\" uniform float\nDeclare \"shine\" \"uniform float\"\n"), 0);
    ASSERT_EQ(w->declarationCount, before + 1);
    EXPECT_STREQ(w->declarations[before].name, "shine");
    EXPECT_EQ(w->declarations[before].type, QR_TYPE_FLOAT);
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
    // A last line without a line end is read too.
    EXPECT_EQ(Read(w, "FrameBegin 9"), 0);
    EXPECT_EQ(w->frameNumber, 9);
    QR_RiFrameEnd(w);
}

// Numbers convert as the C library's reader converts them, in every form it takes: signs, exponents,
// hexadecimal, and a value below the float range.
TEST_F(InWorld, NumbersReadInEveryFormTheCLibraryTakes)
{
    struct Row {
        const char* line;
        float x, y, z;
    };
    const Row rows[] = {
        {"Translate 1 2 3", 1, 2, 3},
        {"Translate +1.5 -2.25e1 .5", 1.5f, -22.5f, 0.5f},
        {"Translate 0x1p2 1E-2 7.", 4, 0.01f, 7},
        {"Translate 1e38 -1e-50 0.1", 1e38f, -0.0f, 0.1f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        QR_RiIdentity(w);
        ASSERT_EQ(Read(w, std::string(row.line) + "\n"), 0);
        const float* m = Record()->objectToWorld.matrices[0];
        EXPECT_EQ(m[3], row.x);
        EXPECT_EQ(m[7], row.y);
        EXPECT_EQ(m[11], row.z);
    }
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
    EXPECT_EQ(Read(w,
                   "FrameBegin 1\nFormat 16 12 1\nWorldBegin\nDeclare \"x\" \"nonsense\"\nColor [1 0 0]\n"
                   "FrameBegin 9\n"),
              0);
    EXPECT_NE(print.text().find("Unknown declaration type"), std::string::npos);
    EXPECT_EQ(w->frameNumber, 1);  // the frame was ended before FrameBegin 9 was read
    EXPECT_EQ(w->bucketGrid, nullptr);
}

TEST(QR_RibReader, TheThreadBodyRendersTheNamedFileOrSaysItCannotOpenIt)
{
    TempFolder folder("qr-rib-thread");
    const std::string path = folder.Path() + "/scene.rib";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n");
    std::fclose(out);
    qrtest::PrintCapture print;
    std::snprintf(gFileName, sizeof gFileName, "%s", path.c_str());
    void* answer = reinterpret_cast<void*>(1);
    std::thread reader([&] { answer = parseRIBThreadEntry(nullptr); });
    reader.join();
    EXPECT_EQ(answer, nullptr);
    EXPECT_NE(print.text().find("Rendering began at"), std::string::npos);
    EXPECT_EQ(print.text().find("Unable to open file"), std::string::npos);
    std::snprintf(gFileName, sizeof gFileName, "%s", (folder.Path() + "/missing.rib").c_str());
    EXPECT_EQ(parseRIBThreadEntry(nullptr), nullptr);
    EXPECT_NE(print.text().find("Unable to open file"), std::string::npos) << print.text();
    gFileName[0] = 0;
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
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < f.height;
         ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < f.width;
             ++x) {
            std::memcpy(&f.pixels[static_cast<size_t>(y * f.width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

// What the frame held when its first bucket was rendered: options, lights and attribute records.
struct State {
    float resolution[2], samples[2];
    int32_t projection = 0, objects = 0, attributes = 0, lights = 0;
    std::vector<float> lightValues, attributeValues;
    bool operator==(const State& o) const
    {
        return std::memcmp(resolution, o.resolution, sizeof resolution) == 0 &&
               std::memcmp(samples, o.samples, sizeof samples) == 0 && projection == o.projection &&
               objects == o.objects && attributes == o.attributes && lights == o.lights &&
               lightValues == o.lightValues && attributeValues == o.attributeValues;
    }
};
State* gState = nullptr;

void TakeState(QR_World* w)
{
    if (gState == nullptr || gState->projection != 0) {
        return;
    }
    State& s = *gState;
    s.resolution[0] = w->rasterResolution.x;
    s.resolution[1] = w->rasterResolution.y;
    s.samples[0] = w->samplingRate.x;
    s.samples[1] = w->samplingRate.y;
    s.projection = w->projection;
    s.objects = w->objects->count;
    s.attributes = static_cast<int32_t>(w->attributes->count);
    s.lights = w->lightCount;
    for (int32_t i = 0; i < w->lightCount; ++i) {
        const QR_Light& l = w->lights[i];
        s.lightValues.insert(s.lightValues.end(), {l.from.x, l.from.y, l.from.z, l.originalIntensity});
    }
    for (uint32_t i = 0; i < w->attributes->count; ++i) {
        const QR_Attribute& a = *w->attributes->array.At(static_cast<unsigned long>(i));
        s.attributeValues.insert(s.attributeValues.end(), {a.theColor.r, a.theColor.g, a.theColor.b});
        s.attributeValues.insert(s.attributeValues.end(), a.objectToWorld.matrices[0],
                                 a.objectToWorld.matrices[0] + 16);
        s.attributeValues.insert(s.attributeValues.end(), a.cbMat_u, a.cbMat_u + 16);
    }
}

int CopyBucketAndState(void* data)
{
    TakeState(static_cast<QR_World*>(data));
    return CopyBucket(data);
}

// Renders with `scene` on a world whose finished buckets land in the returned frame.
Frame RenderWithState(int width, int height, State* state, const std::function<void(QR_World*)>& scene)
{
    Frame f;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<size_t>(width * height), 0xDEADBEEFu);
    gFrame = &f;
    gState = state;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucketAndState;
    BegunWorld world(&host);
    scene(world.w);
    gFrame = nullptr;
    gState = nullptr;
    return f;
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            text.append(chunk, n);
        }
        std::fclose(f);
    }
    return text;
}

// ---- The hand-written scene files and the same scenes made by direct calls ----

void Frame1(QR_World* w, float width, float height, float samples)
{
    QR_RiFrameBegin(w, 1);
    w->rasterResolution = {width, height};
    w->samplingRate = {samples, samples};
}

void Perspective(QR_World* w, float fov)
{
    char fovToken[] = "fov";
    char* tokens[] = {fovToken};
    void* values[] = {&fov};
    QR_RiProjectionV(w, "perspective", 1, tokens, values);
}

void Finish(QR_World* w)
{
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
}

void RedSquareByCalls(QR_World* w)
{
    Frame1(w, 48, 32, 2);
    QR_RiProjectionV(w, "orthographic", 0, nullptr, nullptr);
    QR_RiWorldBegin(w);
    qrtest::RedSquare(w);
    Finish(w);
}

void SphereByCalls(QR_World* w)
{
    Frame1(w, 100, 100, 3);
    Perspective(w, 40);
    QR_RiWorldBegin(w);
    QR_RiTranslate(w, 0, 0, 5);
    QR_RiSphereV(w, 1, -1, 1, 360, 0, nullptr, nullptr);
    Finish(w);
}

void BezierPatchByCalls(QR_World* w)
{
    Frame1(w, 64, 48, 2);
    QR_RiProjectionV(w, "orthographic", 0, nullptr, nullptr);
    QR_RiWorldBegin(w);
    QR_RiSides(w, 2);
    QR_Attribute* a = QR_RiAttributeForChange(w);
    a->uBasis = a->vBasis = QR_BASIS_BEZIER;
    QR_matrix_copy4x4(a->cbMat_u, QR_BasisMatrix_Bezier);
    QR_matrix_copy4x4(a->cbMat_v, QR_BasisMatrix_Bezier);
    a->uStep = a->vStep = 3;
    QR_RiTranslate(w, 0, 0, 5);
    QR_RiScale(w, 0.5f, 0.5f, 0.5f);
    std::vector<float> P;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
            P.insert(P.end(), {-1.5f + i, -1.5f + j, inner ? -1.0f : 0.0f});
        }
    }
    char type[] = "bicubic", wrap[] = "nonperiodic", p[] = "P";
    char* tokens[] = {p};
    void* values[] = {P.data()};
    w->attributePending = true;
    QR_RiPatchMeshV(w, type, 4, wrap, 4, wrap, 1, tokens, values);
    Finish(w);
}

void TwoLightsByCalls(QR_World* w)
{
    Frame1(w, 40, 40, 2);
    Perspective(w, 30);
    QR_RiWorldBegin(w);
    float six = 6, half = 0.5f, from[3] = {2, 2, 2}, colour[3] = {1, 0.8f, 0.6f}, origin[3] = {0, 0, 0},
          to[3] = {0, 0, 1};
    QR_RiLightSource(w, "pointlight", "intensity", &six, "from", from, "lightcolor", colour, nullptr);
    QR_RiLightSource(w, "distantlight", "intensity", &half, "from", origin, "to", to, nullptr);
    QR_RiAttributeBegin(w);
    const float blue[3] = {0.2f, 0.6f, 1};
    QR_RiColor(w, blue);
    QR_RiTranslate(w, 0, 0, 6);
    QR_RiSphereV(w, 1, -1, 1, 360, 0, nullptr, nullptr);
    QR_RiAttributeEnd(w);
    Finish(w);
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

// The frame as an RGBA PAM file for ImageMagick (pixels are alpha << 24 | red << 16 | green << 8 | blue).
bool WritePam(const Frame& f, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", f.width,
                 f.height);
    for (uint32_t px : f.pixels) {
        const unsigned char rgba[4] = {static_cast<unsigned char>(px >> 16),
                                       static_cast<unsigned char>(px >> 8), static_cast<unsigned char>(px),
                                       static_cast<unsigned char>(px >> 24)};
        std::fwrite(rgba, 1, 4, out);
    }
    return std::fclose(out) == 0;
}

TEST(QR_RibReader, HandWrittenScenesRenderAsTheSameDirectCalls)
{
    struct Row {
        const char* file;
        void (*calls)(QR_World*);
        int width, height, lights;
    } rows[] = {
        {"red_square.rib", RedSquareByCalls, 48, 32, 0},
        {"sphere.rib", SphereByCalls, 100, 100, 0},
        {"bezier_patch.rib", BezierPatchByCalls, 64, 48, 0},
        {"two_lights.rib", TwoLightsByCalls, 40, 40, 2},
    };
    const bool magick = testtools::HaveTool("compare");
    TempFolder folder("qr-rib");
    for (const Row& row : rows) {
        const std::string rib = ReadFile(treepaths::InSource("tests/raytrace/data/") + row.file);
        ASSERT_FALSE(rib.empty()) << row.file;
        State fromFileState, fromCallsState;
        const Frame fromFile = RenderWithState(row.width, row.height, &fromFileState,
                                               [&](QR_World* w) { EXPECT_EQ(Read(w, rib), 0); });
        const Frame fromCalls = RenderWithState(row.width, row.height, &fromCallsState, row.calls);
        EXPECT_TRUE(fromFileState == fromCallsState) << row.file;
        EXPECT_EQ(fromFileState.lights, row.lights) << row.file;
        EXPECT_GT(fromFileState.objects, 0) << row.file;
        EXPECT_EQ(Differing(fromFile, fromCalls), 0) << row.file;
        EXPECT_GT(Covered(fromFile), row.width * row.height / 20) << row.file;
        EXPECT_LT(Covered(fromFile), row.width * row.height) << row.file;
        if (magick) {
            const std::string a = folder.Path() + "/file.pam", b = folder.Path() + "/calls.pam";
            ASSERT_TRUE(WritePam(fromFile, a) && WritePam(fromCalls, b));
            const testtools::ToolResult run = testtools::RunTool({"compare", "-metric", "AE", a, b, "null:"});
            EXPECT_EQ(run.status, 0) << row.file << ": " << run.out;
            EXPECT_EQ(std::atof(run.out.c_str()), 0.0) << row.file << ": " << run.out;
        }
    }
}

// A RIB's display of a type no writer takes ("file" reads as TIFF here, as any type but OpenEXR) is
// told with its type as the line is read, before the frame renders, and nothing appears at its
// name; an OpenEXR display is written without a word.
TEST(QR_RibReader, ADisplayWhoseImageNoWriterTakesIsToldWithItsType)
{
    TempFolder folder("qr-rib-display");
    const struct {
        const char* type;
        bool written;
    } rows[] = {{"file", false}, {"TIFF", false}, {"OpenEXR", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string image = folder.Path() + "/" + row.type + ".img";
        const std::string rib = folder.Path() + "/" + row.type + ".rib";
        std::ofstream(rib, std::ios::binary)
            << ("FrameBegin 1\nFormat 8 6 1\nDisplay \"" + image + "\" \"" + row.type +
                "\" \"rgba\"\nWorldBegin\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n");
        qrtest::PrintCapture print;
        std::snprintf(gFileName, sizeof gFileName, "%s", rib.c_str());
        parseRIBThreadEntry(nullptr);
        gFileName[0] = 0;
        const std::string told =
            std::string("Warning: A display \"") + row.type +
            "\" writes no image, only an \"OpenEXR\" display does: nothing is written to " + image + "\n";
        EXPECT_EQ(print.text().find(told) != std::string::npos, !row.written) << print.text();
        EXPECT_EQ(std::filesystem::exists(image), row.written);
    }
}

// The depth file a file display names replaces an older file of that name only once whole: on a
// full disk the render says it could not save and the older file stays, byte for byte, alone.
TEST(QR_RibReader, ADepthFileOnAFullDiskKeepsTheOlderFile)
{
    TempFolder folder("qr-rib-depth");
    struct Case {
        const char* name;
        bool full;
    };
    for (const Case& c : {Case{"room", false}, Case{"full", true}}) {
        SCOPED_TRACE(c.name);
        const std::string disk = folder.Path() + "/" + c.name;
        testtools::SmallDisk small(disk, 64);
        if (!small.Mounted())
            GTEST_SKIP() << small.Why();
        const std::string older = "an older depth file\n";
        const std::string depth = disk + "/out.z";
        std::ofstream(depth, std::ios::binary) << older;
        const std::string rib = folder.Path() + "/" + c.name + ".rib";
        std::ofstream(rib, std::ios::binary)
            << ("FrameBegin 1\nFormat 8 6 1\nDisplay \"" + depth +
                "\" \"file\" \"z\"\nWorldBegin\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n");
        if (c.full)
            testtools::FillDisk(disk + "/filler");
        qrtest::PrintCapture print;
        std::snprintf(gFileName, sizeof gFileName, "%s", rib.c_str());
        parseRIBThreadEntry(nullptr);
        gFileName[0] = 0;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (c.full) {
            EXPECT_NE(
                print.text().find("Output could not be written: " + depth + " (No space left on device)"),
                std::string::npos)
                << print.text();
            EXPECT_EQ(ReadFile(depth), older);
            EXPECT_EQ(names, (std::vector<std::string>{"filler", "out.z"}));
        } else {
            EXPECT_EQ(print.text().find("could not be written"), std::string::npos) << print.text();
            EXPECT_NE(ReadFile(depth), older);
            EXPECT_GT(ReadFile(depth).size(), 8u * 6u * 4u);
            EXPECT_EQ(names, std::vector<std::string>{"out.z"});
        }
    }
}

TEST(QR_RibReader, TheRedSquareFileCoversItsWholeSquare)
{
    // 48 pixels over the screen's 2 units across: the unit square, its corners given round it,
    // covers 24 x 24 pixels' worth; an hourglass between its diagonals would cover half. Its
    // edges fall on sample positions, so a row of samples more or less is allowed.
    const std::string rib = ReadFile(treepaths::InSource("tests/raytrace/data/red_square.rib"));
    ASSERT_FALSE(rib.empty());
    const Frame f = RenderWithState(48, 32, nullptr, [&](QR_World* w) { EXPECT_EQ(Read(w, rib), 0); });
    double area = 0;
    for (uint32_t px : f.pixels) {
        area += (px >> 24) / 255.0;
    }
    EXPECT_NEAR(area, 24 * 24, 24);
    // Columns 12 to 35 and rows 4.5 to 28.5: every pixel wholly inside is wholly covered.
    int open = 0;
    for (int y = 5; y < 28; ++y) {
        for (int x = 12; x < 36; ++x) {
            open += (f.pixels[static_cast<size_t>(y * 48 + x)] >> 24) != 255u;
        }
    }
    EXPECT_EQ(open, 0);
}

TEST(QR_RibReader, TheSphereFileCoversWhatPovraysSphereCovers)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("convert")) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    const std::string rib = ReadFile(treepaths::InSource("tests/raytrace/data/sphere.rib"));
    const Frame ours = RenderWithState(100, 100, nullptr, [&](QR_World* w) { EXPECT_EQ(Read(w, rib), 0); });
    TempFolder folder("qr-rib-povray");
    const std::string pov = folder.Path() + "/sphere.pov", png = folder.Path() + "/sphere.png",
                      gray = folder.Path() + "/sphere.gray";
    FILE* out = std::fopen(pov.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Both cameras look down +z with y up and x to the right; the angle spans the square image.
    std::fprintf(out,
                 "camera { perspective location <0, 0, 0> direction <0, 0, 1> right <1, 0, 0> up <0, 1, 0> "
                 "angle 40 }\n"
                 "background { rgb 0 }\n"
                 "sphere { <0, 0, 5>, 1 pigment { rgb 1 } finish { ambient 1 diffuse 0 } }\n");
    std::fclose(out);
    testtools::ToolResult run = testtools::RunTool({"povray", "+I" + pov, "+O" + png, "+W100", "+H100", "-D",
                                                    "+A0.0", "+AM1", "+R3", "File_Gamma=1.0", "-GA"},
                                                   60);
    ASSERT_EQ(run.status, 0) << run.out;
    run = testtools::RunTool({"convert", png, "-colorspace", "Gray", "-depth", "8", "gray:" + gray});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string mask = ReadFile(gray);
    ASSERT_EQ(mask.size(), 100u * 100u);
    int differing = 0, inside = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const bool peer = static_cast<unsigned char>(mask[i]) >= 128;
        const bool covered = (ours.pixels[i] >> 24) >= 128;
        differing += peer != covered ? 1 : 0;
        inside += peer ? 1 : 0;
    }
    EXPECT_GT(inside, 1000);
    // Only the silhouette's antialiased ring may fall either side of half cover (58 of its ~180
    // pixels here); a hole inside would add to it.
    EXPECT_LE(differing, 70) << "of 10,000 pixels; povray covers " << inside;
    std::printf("sphere mask beside povray: %d of 10000 pixels differ (povray covers %d)\n", differing,
                inside);
}

TEST(QR_RibReader, ASphereHasNoPinholes)
{
    // The unit sphere five units away: every pixel inside its outline, but for the outline's own
    // pixels, is wholly covered, along the seams between its grids and the centre row (where the sphere's
    // first and last columns meet) too, at any size, view and sampling; and on the frame's edge rows
    // where a narrow view makes the sphere overflow the frame.
    struct Sweep {
        std::vector<int> sizes, fovs, samples;
    };
    const Sweep sweeps[] = {{{64, 100, 200, 256, 320}, {30, 40}, {2, 3, 4}}, {{300}, {20}, {4, 5}}};
    for (const Sweep& sweep : sweeps) {
        for (int size : sweep.sizes) {
            for (int fov : sweep.fovs) {
                for (int samples : sweep.samples) {
                    SCOPED_TRACE(testing::Message() << size << " x " << size << ", fov " << fov
                                                    << ", PixelSamples " << samples << " " << samples);
                    const std::string rib =
                        "FrameBegin 1\nFormat " + std::to_string(size) + " " + std::to_string(size) +
                        " 1\nPixelSamples " + std::to_string(samples) + " " + std::to_string(samples) +
                        "\nProjection \"perspective\" \"fov\" [" + std::to_string(fov) +
                        "]\nWorldBegin\nTranslate 0 0 5\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n";
                    const Frame f = RenderWithState(size, size, nullptr,
                                                    [&](QR_World* w) { EXPECT_EQ(Read(w, rib), 0); });
                    // The outline's radius in pixels: tan(asin(1 / 5)) over the half view's tangent.
                    const double radius = size / 2.0 * (0.2 / std::sqrt(0.96)) / std::tan(fov * M_PI / 360);
                    // The Catmull-Rom patches bow in by up to half a percent between their points, and
                    // the pixel filter spreads the outline over a pixel more.
                    const double inner = radius * 0.99 - 2;
                    int open = 0;
                    std::string first;
                    for (int y = 0; y < size; ++y) {
                        for (int x = 0; x < size; ++x) {
                            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
                            if (dx * dx + dy * dy > inner * inner ||
                                (f.pixels[static_cast<size_t>(y * size + x)] >> 24) == 255u) {
                                continue;
                            }
                            if (open++ == 0) {
                                first = std::to_string(x) + ", " + std::to_string(y) + " (alpha " +
                                        std::to_string(f.pixels[static_cast<size_t>(y * size + x)] >> 24) +
                                        ")";
                            }
                        }
                    }
                    EXPECT_EQ(open, 0) << "the first at " << first;
                }
            }
        }
    }
}

// ---- Rotated and cut surfaces against their analytic coverage ----

// Where the eye's ray through raster point (x, y) first meets a unit sphere five units away under
// `Rotate angle` about `axis`, cut to zmin..zmax in its own space: one-sided, so only the nearer
// crossing counts. A 40 degree view, square.
bool RayMeetsCutSphere(double x, double y, int size, char axis, double angle, double zmin, double zmax)
{
    const double t = std::tan(20 * M_PI / 180);
    const double d[3] = {(2 * x / size - 1) * t, (1 - 2 * y / size) * t, 1};
    // |s d - c|^2 = 1 with c = (0, 0, 5).
    const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], b = -2 * 5 * d[2], c = 25 - 1;
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return false;
    }
    const double s = (-b - std::sqrt(disc)) / (2 * a);
    const double w[3] = {s * d[0], s * d[1], s * d[2] - 5};
    // Back to the sphere's own space: the inverse rotation.
    const double r = angle * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
    const double z = axis == 'x' ? w[1] * sn + w[2] * cs : -w[0] * sn + w[2] * cs;
    return z >= zmin && z <= zmax;
}

// A flat square of side 2 at the centre five units away under `Rotate angle` about `axis`: the
// ray meets it inside the square, seen from its front (the side facing the eye unrotated).
bool RayMeetsSquare(double x, double y, int size, char axis, double angle)
{
    const double t = std::tan(20 * M_PI / 180);
    const double d[3] = {(2 * x / size - 1) * t, (1 - 2 * y / size) * t, 1};
    const double r = -angle * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
    // The square's normal and in-plane axes after the rotation.
    const double n[3] = {axis == 'y' ? sn : 0, axis == 'x' ? -sn : 0, cs};
    const double denom = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if (std::fabs(denom) < 1e-9 || denom < 0) {
        return false;  // edge on, or its back to the eye
    }
    const double s = 5 * cs / denom;
    const double w[3] = {s * d[0], s * d[1], s * d[2] - 5};
    // Inverse rotation: the square's own x and y.
    const double ox = axis == 'y' ? w[0] * cs - w[2] * sn : w[0];
    const double oy = axis == 'x' ? w[1] * cs + w[2] * sn : w[1];
    return std::fabs(ox) <= 1 && std::fabs(oy) <= 1;
}

// The covered areas, ours from alpha and the reference's from 4 x 4 rays a pixel, and the pixels
// deep inside or outside the reference's shape (all rays through the pixel and its eight
// neighbours agree) where ours is less or more than half covered: a lost piece or a stray one.
// The pixel filter spreads the outline over its neighbours, so pixels beside it may go either way.
struct Coverage {
    double ours = 0, reference = 0;
    int wrong = 0;
    std::string first;
};

Coverage CompareCoverage(const Frame& f, const std::function<bool(double, double)>& meets)
{
    Coverage c;
    std::vector<int> hits(f.pixels.size());
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            int& h = hits[static_cast<size_t>(y * f.width + x)];
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    h += meets(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
                }
            }
            c.reference += h / 16.0;
        }
    }
    for (int y = 1; y + 1 < f.height; ++y) {
        for (int x = 1; x + 1 < f.width; ++x) {
            int least = 16, most = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    least = std::min(least, hits[static_cast<size_t>((y + j) * f.width + x + i)]);
                    most = std::max(most, hits[static_cast<size_t>((y + j) * f.width + x + i)]);
                }
            }
            const uint32_t alpha = f.pixels[static_cast<size_t>(y * f.width + x)] >> 24;
            if ((least == 16 && alpha < 128) || (most == 0 && alpha >= 128)) {
                if (c.wrong++ == 0) {
                    c.first = std::to_string(x) + ", " + std::to_string(y);
                }
            }
        }
    }
    for (uint32_t px : f.pixels) {
        c.ours += (px >> 24) / 255.0;
    }
    return c;
}

TEST(QR_RibReader, RotatedAndCutSurfacesCoverWhatTheirShapesCover)
{
    // One-sided, as a scene is unless it says otherwise: the split-time test that drops a piece
    // facing away must agree with the micropolygon test, or a rotated surface loses pieces that
    // face the eye.
    constexpr int kSize = 256;
    // A flat square of side 2, one bicubic Bezier patch.
    static const char kSquare[] =
        "Basis \"bezier\" 3 \"bezier\" 3\nPatchMesh \"bicubic\" 4 \"nonperiodic\" 4 \"nonperiodic\" \"P\" "
        "[-1 -1 0 -0.3333 -1 0 0.3333 -1 0 1 -1 0 -1 -0.3333 0 -0.3333 -0.3333 0 0.3333 -0.3333 0 1 -0.3333 "
        "0 -1 0.3333 0 -0.3333 0.3333 0 0.3333 0.3333 0 1 0.3333 0 -1 1 0 -0.3333 1 0 0.3333 1 0 1 1 0]";
    struct Row {
        const char* shape;  // the request, in the shape's own space
        char axis;
        float angle;
        double zmin, zmax;  // the sphere's cut; unused for the square
    } rows[] = {
        {"Sphere 1 -1 1 360", 'x', 0, -1, 1},
        {"Sphere 1 -1 1 360", 'x', 45, -1, 1},
        {"Sphere 1 -1 1 360", 'x', 90, -1, 1},
        {"Sphere 1 -1 1 360", 'x', 180, -1, 1},
        {"Sphere 1 -1 1 360", 'y', 45, -1, 1},
        {"Sphere 1 -1 1 360", 'y', 90, -1, 1},
        {"Sphere 1 -1 1 360", 'y', 180, -1, 1},
        {"Sphere 1 -0.5 0.5 360", 'x', 90, -0.5, 0.5},
        {"Sphere 1 -0.5 0.5 360", 'y', 90, -0.5, 0.5},
        {"Sphere 1 -0.5 0.5 360", 'x', 45, -0.5, 0.5},
        {"Sphere 1 0 1 360", 'x', 90, 0, 1},
        {"Sphere 1 0 1 360", 'y', 45, 0, 1},
        {"Sphere 1 0 1 360", 'y', 180, 0, 1},
        {"Sphere 1 -1 0.3 360", 'x', 45, -1, 0.3},
        {kSquare, 'x', 0, 0, 0},
        {kSquare, 'x', 45, 0, 0},
        {kSquare, 'y', 60, 0, 0},
        {kSquare, 'y', 180, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.shape << " under Rotate " << row.angle << " about " << row.axis);
        const std::string rib = std::string("FrameBegin 1\nFormat 256 256 1\nPixelSamples 3 3\n") +
                                "Projection \"perspective\" \"fov\" [40]\nWorldBegin\nTranslate 0 0 5\n" +
                                "Rotate " + std::to_string(row.angle) +
                                (row.axis == 'x' ? " 1 0 0\n" : " 0 1 0\n") + row.shape +
                                "\nWorldEnd\nFrameEnd\n";
        const Frame f =
            RenderWithState(kSize, kSize, nullptr, [&](QR_World* w) { EXPECT_EQ(Read(w, rib), 0); });
        const bool sphere = row.shape[0] == 'S';
        const Coverage c = CompareCoverage(f, [&](double x, double y) {
            return sphere ? RayMeetsCutSphere(x, y, kSize, row.axis, row.angle, row.zmin, row.zmax)
                          : RayMeetsSquare(x, y, kSize, row.axis, row.angle);
        });
        // The sphere's Catmull-Rom patches lie a little inside the true sphere between their
        // points: the area may fall short by up to a pixel along the outline.
        EXPECT_NEAR(c.ours, c.reference, 0.015 * c.reference + 20);
        EXPECT_EQ(c.wrong, 0) << "the first at " << c.first;
    }
}

TEST(QR_RibReader, APreviewRendersAtTheGivenSizeAndSampling)
{
    const std::string rib =
        "FrameBegin 1\nFormat 300 200 1\nPixelSamples 9 9\nProjection \"orthographic\"\n"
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

namespace ribreader_test {

// Damaged copies of the scene files: random bytes overwritten, or the file cut short. What is
// checked is the reading: the copies leave out the lines that render (a damaged scene may well
// be slow to render), and the frame a copy leaves open is torn down unrendered. Settings are
// locked so that no damaged Format or Display line makes a huge frame or writes a file.
TEST(QR_RibReader, DamagedScenesAnswerZeroOneOrTwoAndNeverFault)
{
    std::vector<std::string> bases;
    for (const char* file : {"red_square.rib", "sphere.rib", "bezier_patch.rib", "two_lights.rib"}) {
        std::string text = ReadFile(treepaths::InSource("tests/raytrace/data/") + file);
        ASSERT_FALSE(text.empty()) << file;
        for (const char* render : {"WorldEnd\n", "FrameEnd\n"}) {
            text.erase(text.find(render), std::strlen(render));
        }
        bases.push_back(text);
    }
    // A fixed seed, so that a failure repeats; VELMORA_RIB_SEED tries others.
    const char* seedText = std::getenv("VELMORA_RIB_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 851u;
    std::printf("damaged scenes: seed %u\n", seed);
    std::fflush(stdout);
    std::mt19937 random(seed);
    // The same copies on any machine, in the seed's order; the clock is only a hang guard, ten
    // times what they take in the sanitizer build on a loaded machine.
    constexpr int kCopies = 3000;
    std::printf("damaged scenes: %d copies\n", kCopies);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    for (int copies = 0; copies < kCopies; ++copies) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(600))
            << "seed " << seed << ": a hang before copy " << copies;
        std::string text = bases[random() % bases.size()];
        if (random() % 4 == 0) {
            text.resize(random() % text.size());
        } else {
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                text[random() % text.size()] = static_cast<char>(random() % 256);
            }
        }
        BegunWorld world;
        QR_World* w = world.w;
        w->settingsLocked = true;
        w->rasterResolution = {8, 6};
        w->samplingRate = {1, 1};
        const int answer = Read(w, text);
        ASSERT_TRUE(answer == 0 || answer == 1 || answer == 2)
            << "seed " << seed << " copy " << copies << ":\n"
            << text;
        w->fatalError = true;  // the open frame is torn down without rendering
        QR_RiFrameEnd(w);
        w->settingsLocked = false;
    }
}

}  // namespace ribreader_test

namespace ribreader_test {

// Scenes a stranger's file may hold. Each must end its frame with a clear message or none, free
// what it read (the sanitizer build checks leaks and writes) and finish in well under 10 s.
TEST(QR_RibReader, HostileScenesEndTheirFrameCleanly)
{
    const std::string kPatch =
        "PatchMesh \"bilinear\" 2 \"nonperiodic\" 2 \"nonperiodic\" \"P\" [-1 1 0 1 1 0 -1 -1 0 1 -1 0]\n";
    struct Case {
        const char* name;
        std::string rib;
        int answer;
        const char* message;  // a part of what is printed; null: nothing is checked
    };
    const Case cases[] = {
        // The frame begin inside the world was once taken and reset the resolution alone.
        {"a frame begun inside a world", "WorldBegin\nFrameBegin 1\nFrameEnd\n", 0,
         "FrameBegin inside a world block is ignored"},
        {"a resolution changed inside the world",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nFormat 40 30 1\nFrameEnd\n", 0, nullptr},
        {"a resolution beyond any image", "FrameBegin 1\nFormat 1e30 8 1\nWorldBegin\nFrameEnd\n", 0,
         "outside 0 to 32768"},
        {"a fractional resolution", "FrameBegin 1\nFormat 10.5 7.5 1\nWorldBegin\nFrameEnd\n", 0, nullptr},
        {"a patch mesh outside any frame", kPatch, 0, nullptr},
        {"a polygon without normals and texture pairs",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\n" + kPatch +
             "Polygon \"P\" [0 0 1 1 0 1 1 1 1]\nFrameEnd\n",
         1, "RIB line 5: the Polygon request cannot be read"},
        {"a string declared without its storage class",
         "FrameBegin 1\nFormat 8 6 1\nDeclare \"mapname\" \"string\"\nWorldBegin\nFrameEnd\n", 0, nullptr},
        // A frame end after a world of no frame once rendered objects whose attributes were gone.
        {"a frame ended that never began",
         "WorldBegin\nPolygon \"P\" [0 0 1 1 0 1 1 1 1 0 1 1] \"N\" [0 0 -1 0 0 -1 0 0 -1 0 0 -1] "
         "\"st\" [0 0 1 0 1 1 0 1]\nWorldEnd\nFrameEnd\n",
         0, "FrameEnd without its FrameBegin is ignored"},
        {"a world ended twice",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nSphere 1 -1 1 360\nWorldEnd\nWorldEnd\nFrameEnd\n", 0,
         "WorldEnd without its WorldBegin is ignored"},
        {"an attribute block ended at the world's top",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nAttributeBegin\nAttributeEnd\nAttributeEnd\n"
         "Sphere 1 -1 1 360\nWorldEnd\nFrameEnd\n",
         0, "AttributeEnd without its AttributeBegin is ignored"},
        {"a transform block ended at the world's top",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nTransformEnd\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n", 0,
         "TransformEnd without its TransformBegin is ignored"},
        {"a motion block ended that never began",
         "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nMotionEnd\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n", 0,
         "MotionEnd without its MotionBegin is ignored"},
        // A shading rate of 0 once split a patch until memory ran out.
        {"a shading rate of 0",
         "FrameBegin 1\nFormat 16 12 1\nProjection \"perspective\"\nWorldBegin\nShadingRate 0\n"
         "Translate 0 0 3\n" +
             kPatch + "FrameEnd\n",
         0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        BegunWorld world;
        QR_World* w = world.w;
        qrtest::PrintCapture print;
        EXPECT_EQ(Read(w, c.rib), c.answer);
        if (c.message != nullptr) {
            EXPECT_NE(print.text().find(c.message), std::string::npos) << print.text();
        }
        EXPECT_EQ(print.text().find("Unknown declaration type"), std::string::npos);
        EXPECT_EQ(w->bucketGrid, nullptr);  // the frame ended, or never began
        EXPECT_FALSE(w->worldOpen && c.answer != 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST(QR_RibReader, AFrameBegunInsideAWorldKeepsTheWorldsRaster)
{
    BegunWorld world;
    QR_World* w = world.w;
    qrtest::PrintCapture print;
    EXPECT_EQ(Read(w, "FrameBegin 3\nFormat 40 30 1\nWorldBegin\nFrameBegin 4\n"), 0);
    EXPECT_EQ(w->frameNumber, 3);
    EXPECT_EQ(w->rasterResolution.x, 40);
    EXPECT_EQ(w->rasterBounds.xmax, 40);
    EXPECT_EQ(w->rasterBounds.ymax, 30);
    EXPECT_NE(print.text().find("ERROR: FrameBegin inside a world block is ignored"), std::string::npos);
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    // Once the world has ended, a frame begins again.
    EXPECT_EQ(Read(w, "FrameBegin 5\n"), 0);
    EXPECT_EQ(w->frameNumber, 5);
    QR_RiFrameEnd(w);
}

TEST(QR_RibReader, TheFrameBufferAndThePixelWalkShareTheResolution)
{
    // Drawn buckets are copied into a frame of the size the walk reports; a walk beyond the frame
    // buffer would be caught by the sanitizer build and by the size check here.
    for (const char* rib : {"WorldBegin\nFrameBegin 1\nFrameEnd\n",
                            "FrameBegin 1\nFormat 8 6 1\nWorldBegin\nFormat 20 10 1\nFrameEnd\n"}) {
        SCOPED_TRACE(rib);
        BegunWorld world;
        QR_World* w = world.w;
        qrtest::PrintCapture print;
        EXPECT_EQ(Read(w, rib), 0);
        EXPECT_EQ(w->frameBuffer.pixelData, nullptr);  // freed by the frame end
        EXPECT_EQ(w->rasterBounds.xmax, w->rasterResolution.x);
        EXPECT_EQ(w->rasterBounds.ymax, w->rasterResolution.y);
    }
}

// An output's name is read whole between its quotes: a path longer than a word, with a blank in
// it, is where the render writes, never a cut name or nothing.
TEST(QR_RibReader, ADisplayNameIsReadWholeHoweverLongAndWithBlanks)
{
    TempFolder folder("qr-rib-display-name");
    const std::string deep =
        folder.Path() + "/a folder whose name is longer than any one word of a line/" + std::string(90, 'x');
    std::filesystem::create_directories(deep);
    for (const std::string& depth : {deep + "/out.z", deep + "/with a blank.z"}) {
        SCOPED_TRACE(depth);
        const std::string rib = folder.Path() + "/long.rib";
        std::ofstream(rib, std::ios::binary)
            << ("FrameBegin 1\nFormat 8 6 1\nDisplay \"" + depth +
                "\" \"file\" \"z\"\nWorldBegin\nSphere 1 -1 1 360\nWorldEnd\nFrameEnd\n");
        qrtest::PrintCapture print;
        std::snprintf(gFileName, sizeof gFileName, "%s", rib.c_str());
        parseRIBThreadEntry(nullptr);
        gFileName[0] = 0;
        EXPECT_GT(ReadFile(depth).size(), 8u * 6u * 4u) << print.text();
    }
}

}  // namespace ribreader_test

}  // namespace qr_ribreader_test
