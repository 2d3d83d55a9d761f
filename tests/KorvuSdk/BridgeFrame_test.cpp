// A shipped scene through the render bridge as a figure layer opens it: the figure wears the
// scene's own materials (the skin's and the clothes' colours), not the default grey, casts its
// light's shadow on a ground, and its frame written as a render job and read back renders the same.
#include "CXML_Tree/CXML_Tree.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QEQuenfelRi.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_World.h"
#include "rv_base/rv_process.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/BridgePovray.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bridgeframe_test {

constexpr int kWidth = 320, kHeight = 240;

// The finished buckets, 0xAARRGGBB, rows from the top.
struct Pixels {
    int width = kWidth, height = kHeight;
    std::vector<uint32_t> argb = std::vector<uint32_t>(static_cast<size_t>(width * height), 0);
};

int ReceiveBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    auto* out = static_cast<Pixels*>(world->host.bucketDrawData);
    const QR_pixMap& fb = world->frameBuffer;
    if (out == nullptr || fb.pixelData == nullptr || fb.chunkSize != 4)
        return 0;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < out->height;
         ++y)
        for (int x = world->bucketOrigin[0];
             x < world->bucketOrigin[0] + world->bucketSize.x && x < out->width; ++x)
            std::memcpy(&out->argb[static_cast<size_t>(y * out->width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
    return 0;
}

struct BridgeFrameTest : UniverseTest {
    BridgeFrameTest() { started = universe.BigBang(); }
    // The shipped scene at the given frame.
    void Open(const char* name, int frame)
    {
        ASSERT_EQ(started, 0);
        ASSERT_EQ(
            scene.OpenFile(BPath((ShippedContent() + "/Runtime/scenes/" + name).c_str()), nullptr, false), 0);
        engine = scene.EngineScene();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->mFigureList.Count(), 1);
        engine->mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameMarkChanged, kFrameInterpolate,
                                        kFrameKeepMaterials);
    }
    // A grey square 3 units across at y = 0, where the figure stands, facing up.
    void AddGround()
    {
        ASSERT_NE(
            bridgepov::AddPlainProp(
                *engine, "GROUND",
                MakeMeshFromLists({{-1.5f, 0, 1.5f}, {1.5f, 0, 1.5f}, {1.5f, 0, -1.5f}, {-1.5f, 0, -1.5f}},
                                  {{0, 1, 2, 3}})),
            nullptr);
    }
    // The scene's one light.
    QELight* Light()
    {
        QELight* light = nullptr;
        if (BDynamicArray<QEActor3D*>* all = engine->CreateAllActorList()) {
            for (int32_t i = 1; i <= all->Count(); ++i)
                if (all->NthItem(i)->IsKindOf(QESceneObject::kLightID))
                    light = static_cast<QELight*>(all->NthItem(i));
            delete all;
        }
        return light;
    }
    // The open scene rendered through its bridge into `pixels`.
    void Render(int width = kWidth, int height = kHeight)
    {
        ASSERT_NE(engine, nullptr);
        pixels = Pixels{width, height};
        ASSERT_EQ(engine->InitQuenfelInterface(), 0);
        QEQuenfelInterface* bridge = engine->mQuenfelInterface;
        ASSERT_NE(bridge, nullptr);
        QEQuenfelOptions* o = bridge->QuenfelOptionsPtr();
        if (tracedOcclusion || manualSettings) {
            // The preset row as manual settings, so that the samples below take effect.
            QEQuenfelOptions::AutoData(o->autoValue)->ApplyToQuenfelOptions(o);
            o->autoMode = 1;
        }
        if (tracedOcclusion) {
            // Ray tracing and the presets' cache error.
            o->allowRayTracing = true;
            o->maxError = occlusionError;
        }
        o->pixelSamples = pixelSamples;
        o->bucketSize = 32;
        bridge->SetBucketDrawCallback(&ReceiveBucket, &pixels);
        char saved[4096];
        ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);  // the frame's files land here
        const int begun = bridge->BeginRenderScene(engine, width, height);
        const int rendered = begun == 0 ? bridge->RenderScene(engine, width, height) : -1;
        bridge->SetBucketDrawCallback(nullptr, nullptr);
        ASSERT_EQ(chdir(saved), 0);
        ASSERT_EQ(begun, 0);
        ASSERT_EQ(rendered, 0);
    }
    static void Rgb(uint32_t px, int* r, int* g, int* b)
    {
        *r = static_cast<int>((px >> 16) & 0xff);
        *g = static_cast<int>((px >> 8) & 0xff);
        *b = static_cast<int>(px & 0xff);
    }

    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    long started = -1;
    bool tracedOcclusion = false;  // ray tracing and ambient occlusion through the occlusion cache
    float occlusionError = 0.5f;   // the cache's error; 0 for no cache
    bool manualSettings = false;   // the preset row's settings as manual ones
    int pixelSamples = 3;          // a side, where the settings are manual
    KvrScene scene{&universe};
    QEScene* engine = nullptr;
    TempFolder folder;
    Pixels pixels;
};

TEST_F(BridgeFrameTest, TheFigureWearsItsSkinAndClothes)
{
    Open("Humanoid.ws3", 0);
    Render();
    // Skin (0.93, 0.76, 0.64) lit: red over green over blue; clothes (0.25, 0.42, 0.7): blue well
    // over red. The default grey surface gives neither.
    int skin = 0, clothes = 0, covered = 0;
    for (uint32_t px : pixels.argb) {
        if ((px >> 24) < 255)
            continue;
        ++covered;
        int r, g, b;
        Rgb(px, &r, &g, &b);
        skin += r > 40 && r > g + 8 && g > b + 4 ? 1 : 0;
        clothes += b > 30 && b > r + 30 ? 1 : 0;
    }
    EXPECT_GT(covered, 500);
    EXPECT_GT(skin, covered / 20);
    EXPECT_GT(clothes, covered / 10);
}

// The walking figure's frame, its sleeves and forearms passing through each other, is the same
// on 1, 2, 4 and 8 render threads, render to render in one process and in another process.
// Where the sleeve's hem lies on the forearm the two surfaces meet at equal depths, and the
// pieces that meet there reach a bucket in the order the threads happen to split them: at
// 640 x 480 and up that order decided tens of pixels. With ray tracing and the light's ambient
// occlusion, the occlusion cache must give each point what it gives on one thread. A race that
// one process happens to run alike every time shows only beside a fresh process, so each row
// also renders in a copy of this program started on that row alone.
struct ThreadCase {
    int width, height, frame;
    bool shadows;
    bool occlusion = false;
};

std::string RowName(const ThreadCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "Frame" + std::to_string(c.frame) +
           (c.shadows ? "Shadows" : "NoShadows") + (c.occlusion ? "Occlusion" : "");
}

void PrintTo(const ThreadCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height << ", frame " << c.frame
         << (c.shadows ? ", shadows" : ", no shadows") << (c.occlusion ? ", ambient occlusion" : "");
}

// Both sizes at which the threads once changed the frame, both frames, with and without shadows;
// the map's size; the light's ambient occlusion through the occlusion cache.
const ThreadCase kThreadCases[] = {
    {kWidth, kHeight, 12, true}, {640, 480, 12, true},        {640, 480, 12, false},  {640, 480, 18, true},
    {640, 480, 18, false},       {1280, 960, 12, true},       {1280, 960, 12, false}, {1280, 960, 18, true},
    {1280, 960, 18, false},      {640, 480, 12, false, true},
};

// Set in the copy of this program that a row starts: "THREADS PATH", the one render's pixels to
// be written to PATH.
constexpr char kCopyRender[] = "VELMORA_BRIDGEFRAME_COPY";

// Pixels that differ between two frames of one size, and the largest channel difference.
int Differing(const Pixels& a, const Pixels& b, int* worst)
{
    int differing = 0;
    *worst = 0;
    for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i) {
        const uint32_t p = a.argb[i], q = b.argb[i];
        if (p == q)
            continue;
        ++differing;
        for (int shift : {0, 8, 16, 24})
            *worst = std::max(*worst, std::abs(static_cast<int>((p >> shift) & 0xff) -
                                               static_cast<int>((q >> shift) & 0xff)));
    }
    return differing;
}

class BridgeFrameThreadTest : public BridgeFrameTest, public ::testing::WithParamInterface<ThreadCase> {
protected:
    void SetUp() override
    {
        const ThreadCase c = GetParam();
        Open("HumanoidWalk.ws3", c.frame);
        AddGround();
        QELight* light = Light();
        ASSERT_NE(light, nullptr);
        light->mDoShadow = c.shadows ? 1 : 0;
        light->mDoAmbientOc = c.occlusion ? 1 : 0;
        tracedOcclusion = c.occlusion;
        // The rasteriser's samples are most of a frame's time: one a pixel, as the preset row
        // would take three a side, keeps the table cheap, and every row but the first still
        // differed between thread counts when ties went by arrival.
        manualSettings = true;
        pixelSamples = 1;
    }
    void TearDown() override { gKorvuPrefs.renderThreads = savedThreads; }
    void RenderOn(int threads)
    {
        gKorvuPrefs.renderThreads = threads;
        Render(GetParam().width, GetParam().height);
    }
    // Starts this program again on this row alone, to render it once on `threads`.
    void StartCopy(RV_Process& copy, int threads, const std::string& path)
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = '\0';
        RV_ProcessOptions options;
        options.environment = std::vector<std::string>();
        // Without GoogleTest's own settings: a shard of a sharded run might hold no test.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "GTEST_", 6) != 0)
                options.environment->push_back(*e);
        options.environment->push_back(std::string(kCopyRender) + "=" + std::to_string(threads) + " " + path);
        options.output.kind = RV_ProcessOutput::kCapture;
        options.errors.kind = RV_ProcessOutput::kAsOutput;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        ASSERT_TRUE(copy.Start({self, filter}, options)) << copy.Result().Describe(self);
    }

    const int savedThreads = gKorvuPrefs.renderThreads;
};

TEST_P(BridgeFrameThreadTest, TheWalkFrameIsTheSameOnAnyThreadCount)
{
    if (const char* asked = std::getenv(kCopyRender)) {
        // The copy: one render, its pixels to the file.
        int threads = 0;
        char path[4096] = "";
        ASSERT_EQ(std::sscanf(asked, "%d %4095s", &threads, path), 2) << asked;
        RenderOn(threads);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.argb.data()),
                  static_cast<std::streamsize>(pixels.argb.size() * sizeof(uint32_t)));
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    const ThreadCase c = GetParam();
    const std::string copied = folder.Path() + "/copy.argb";
    RV_Process copy;
    StartCopy(copy, 8, copied);
    std::vector<Pixels> frames;
    std::vector<int> threadsOf;
    for (int threads : {1, 2, 4, 8, 8}) {
        RenderOn(threads);
        frames.push_back(pixels);
        threadsOf.push_back(threads);
    }
    int worst = 0;
    for (size_t k = 1; k < frames.size(); ++k)
        EXPECT_EQ(Differing(frames[0], frames[k], &worst), 0)
            << "render " << k << " on " << threadsOf[k] << " threads, by up to " << worst;
    const RV_ProcessResult& ran = copy.Wait(600);  // a hang guard
    ASSERT_TRUE(ran.Succeeded()) << ran.Describe("the copy") << "\n" << ran.output;
    Pixels other{c.width, c.height};
    std::ifstream in(copied, std::ios::binary);
    in.read(reinterpret_cast<char*>(other.argb.data()),
            static_cast<std::streamsize>(other.argb.size() * sizeof(uint32_t)));
    ASSERT_TRUE(in.good() && in.peek() == EOF) << copied;
    EXPECT_EQ(Differing(frames[0], other, &worst), 0) << "another process on 8 threads, by up to " << worst;
    if (c.occlusion) {
        // The cache is used: without it the frame takes other values where it interpolates.
        occlusionError = 0;
        RenderOn(8);
        EXPECT_NE(pixels.argb, frames[0].argb);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BridgeFrameThreadTest, ::testing::ValuesIn(kThreadCases),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) {
                             return RowName(info.param);
                         });

namespace {
int Brightness(uint32_t px)
{
    return static_cast<int>(((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff));
}
// The mean column of a set of pixels, -1 for none.
double MeanColumn(const std::vector<bool>& in)
{
    double sum = 0;
    long n = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i]) {
            sum += static_cast<double>(i % kWidth);
            ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : -1;
}
}  // namespace

// The walking figure on a ground under its shipped distant light (depth-map shadows that no frame
// path renders, ray tracing off in the scene's settings): where the figure stands between the
// light and the ground, the ground is darker than in the same frame without shadows, on the side
// away from the light; the light turned to the other side moves the shadow and the lit side.
TEST_F(BridgeFrameTest, TheFigureShadowsTheGroundAwayFromItsLight)
{
    Open("HumanoidWalk.ws3", 12);
    QELight* light = Light();
    ASSERT_NE(light, nullptr);
    QEParm* yaw = light->FindParmByInternalName("yrot");
    ASSERT_NE(yaw, nullptr);
    // The figure alone gives its mask: the ground is what the other frames cover besides.
    Render();
    std::vector<bool> figure(pixels.argb.size());
    for (size_t i = 0; i < figure.size(); ++i)
        figure[i] = (pixels.argb[i] >> 24) == 255;
    const double figureColumn = MeanColumn(figure);
    ASSERT_GT(figureColumn, 0);
    AddGround();

    // The camera looks down -z from (0, 0.45, 1.1): +x is to the right. The shipped yaw of 30
    // puts the light at +x, above and in front; -30 at -x.
    std::vector<Pixels> lit;  // without shadows, the light at +x, then at -x
    for (float turn : {30.0f, -30.0f}) {
        SCOPED_TRACE(turn);
        yaw->SetValueAllKeys(turn);
        light->mDoShadow = 0;
        Render();
        const Pixels unshadowed = pixels;
        light->mDoShadow = 1;
        Render();
        std::vector<bool> shadow(pixels.argb.size());
        long ground = 0, shadowed = 0;
        for (size_t i = 0; i < shadow.size(); ++i) {
            if (figure[i] || (pixels.argb[i] >> 24) < 255)
                continue;
            ++ground;
            shadow[i] = Brightness(pixels.argb[i]) * 2 < Brightness(unshadowed.argb[i]);
            shadowed += shadow[i] ? 1 : 0;
        }
        EXPECT_GT(ground, 10000);
        EXPECT_GT(shadowed, 400);
        const double shadowColumn = MeanColumn(shadow);
        if (turn > 0)
            EXPECT_LT(shadowColumn, figureColumn - 20);
        else
            EXPECT_GT(shadowColumn, figureColumn + 20);
        lit.push_back(unshadowed);
    }
    // Of the figure, what the light at +x lights more lies to the right of what it lights less.
    std::vector<bool> moreAtRight(figure.size()), moreAtLeft(figure.size());
    for (size_t i = 0; i < figure.size(); ++i) {
        const int change = Brightness(lit[0].argb[i]) - Brightness(lit[1].argb[i]);
        moreAtRight[i] = figure[i] && change > 30;
        moreAtLeft[i] = figure[i] && change < -30;
    }
    EXPECT_GT(MeanColumn(moreAtRight), MeanColumn(moreAtLeft) + 5);
}

// The shipped light casts depth-map shadows whose map no frame renders, so it traces them; its
// map's blur radius softens the traced shadow as it would the map's. On the ground around the
// figure's shadow, the soft light leaves over twice as many part-shadowed pixels as the same light
// with no blur (where only the pixel filter softens the edge), and darkens the ground about as much
// in all.
TEST_F(BridgeFrameTest, TheShippedLightsTracedShadowIsSoft)
{
    Open("HumanoidWalk.ws3", 12);
    QELight* light = Light();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->mRenderAttrs, nullptr);
    ASSERT_EQ(light->mRenderAttrs->shadowBlurRadius, 2);
    constexpr int kW = 640, kH = 480;
    Render(kW, kH);
    std::vector<bool> figure(pixels.argb.size());
    for (size_t i = 0; i < figure.size(); ++i)
        figure[i] = (pixels.argb[i] >> 24) != 0;
    AddGround();
    light->mDoShadow = 0;
    Render(kW, kH);
    const Pixels unshadowed = pixels;
    light->mDoShadow = 1;
    struct Shade {
        long partial = 0;  // ground pixels a fifth to four fifths as bright as unshadowed
        double dark = 0;   // the ground's brightness the shadow takes away, in unshadowed pixels
    };
    const auto measure = [&](int blur) {
        light->mRenderAttrs->shadowBlurRadius = blur;
        Render(kW, kH);
        Shade shade;
        for (size_t i = 0; i < figure.size(); ++i) {
            const int lit = Brightness(unshadowed.argb[i]);
            if (figure[i] || (pixels.argb[i] >> 24) < 255 || lit < 60)
                continue;
            const double ratio = static_cast<double>(Brightness(pixels.argb[i])) / lit;
            shade.partial += ratio > 0.2 && ratio < 0.8 ? 1 : 0;
            shade.dark += std::max(0.0, 1 - ratio);
        }
        return shade;
    };
    const Shade hard = measure(0), soft = measure(2);
    std::printf("part-shadowed ground pixels: %ld hard, %ld soft; shadow %.0f and %.0f pixels\n",
                hard.partial, soft.partial, hard.dark, soft.dark);
    EXPECT_GT(hard.dark, 2000);
    EXPECT_GT(soft.partial, 2 * hard.partial);
    EXPECT_NEAR(soft.dark, hard.dark, 0.25 * hard.dark);
}

namespace {
double Rmse(const Pixels& a, const Pixels& b)
{
    return qrtest::FrameRmse(a.argb, b.argb);
}
int Brightest(const Pixels& p)
{
    return qrtest::FrameBrightest(p.argb);
}
}  // namespace

// The walk frame with a ground and a shiny ball, written as a render job and read back into a
// fresh world that has the bridge's node kinds, renders what the frame rendered: its shadows, its
// highlight (seen from the camera, not from the world's origin) and its materials. A world
// without those kinds says so and shades nothing.
TEST_F(BridgeFrameTest, TheWalkFrameReadBackAsAJobRendersWhatItRendered)
{
    Open("HumanoidWalk.ws3", 12);
    AddGround();
    QEActor3D* ball =
        bridgepov::AddPlainProp(*engine, "BALL", bridgepov::Sphere(0.12f, VERTEX{0.3f, 0.12f, 0.3f}));
    ASSERT_NE(ball, nullptr);
    ball->mMaterials->mKd = MEMaterialColor4(0.8f, 0.1f, 0.1f, 0);
    ball->mMaterials->mKs = MEMaterialColor4(1, 1, 1, 0);
    ball->mMaterials->mNsExponent = 20;
    Render();
    const Pixels direct = pixels;

    QEQuenfelInterface* bridge = engine->mQuenfelInterface;
    BPath jobs(folder.Path().c_str());
    bridge->SetWantXMLFilesOnly(&jobs);
    Render();
    bridge->SetWantXMLFilesOnly(nullptr);
    std::string xml;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".xml")
            xml = entry.path().string();
    ASSERT_FALSE(xml.empty()) << "no job written";

    const auto readBack = [&](bool withKinds, Pixels* out) {
        std::snprintf(sXmlFilename, sizeof sXmlFilename, "%s", xml.c_str());
        QR_HostFuncs host{};
        host.bucketDraw = &ReceiveBucket;
        host.bucketDrawData = out;
        if (withKinds) {
            host.syncShaders = &SyncLoadedShadersProc;
            host.syncShadersData = bridge;
        }
        char saved[4096];
        ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);  // the job's display file lands here
        QR_World* w = nullptr;
        QR_RiBegin(&w, &host);
        CXML_Tree tree;
        QR_XmlLoadFromFile(w, &tree);
        EXPECT_GT(w->objects->count, 0);
        QR_RiWorldEnd(w);
        EXPECT_EQ(QR_RiFrameEnd(w), 0);
        QR_RiEnd(w);
        ASSERT_EQ(chdir(saved), 0);
    };
    Pixels again;
    readBack(true, &again);
    EXPECT_GT(Brightest(direct), 650) << "the ball's highlight";
    EXPECT_NEAR(Brightest(again), Brightest(direct), 12);
    EXPECT_LT(Rmse(direct, again), 0.002);

    Pixels unshaded;
    qrtest::PrintCapture print;
    readBack(false, &unshaded);
    EXPECT_NE(print.text().find("node kinds this renderer does not have"), std::string::npos);
    EXPECT_EQ(Brightest(unshaded), 0);
}

// The walk frame on a ground as shipped (ray tracing off, the light's depth map missing, so its
// shadows traced) beside povray's render of the same requests, recorded as the frame makes them
// with a Lambert test shader over each surface's image map: the figure, its shadow on the ground
// and on itself agree.
TEST_F(BridgeFrameTest, TheWalkFrameMatchesPovray)
{
    for (const char* tool : {"povray", "compare", "python3"})
        if (!testtools::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed (tools/install-deps)";
    Open("HumanoidWalk.ws3", 12);
    AddGround();
    QE_SetBackgroundColor(engine, 0, 0, 0);  // povray's
    ASSERT_EQ(engine->InitQuenfelInterface(), 0);
    QEQuenfelInterface* bridge = engine->mQuenfelInterface;
    QEQuenfelOptions* o = bridge->QuenfelOptionsPtr();
    ASSERT_FALSE(o->EffectiveValues().allowRayTracing);
    bridgepov::ComparableOptions(o);
    bridgepov::Recording recording;
    recording.shading = bridgepov::Shading::kAbsLambertTimesTexture;
    bridgepov::gRecording = &recording;
    bridge->SetRiTable(&bridgepov::RecordingTable());
    bridgepov::Pixels ours;
    ours.width = kWidth;
    ours.height = kHeight;
    ours.argb.assign(static_cast<size_t>(kWidth * kHeight), 0);
    bridge->SetBucketDrawCallback(&bridgepov::ReceiveBucket, &ours);
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    const int begun = bridge->BeginRenderScene(engine, kWidth, kHeight);
    const int rendered = begun == 0 ? bridge->RenderScene(engine, kWidth, kHeight) : -1;
    ASSERT_EQ(chdir(saved), 0);
    bridge->SetBucketDrawCallback(nullptr, nullptr);
    bridge->SetRiTable(&QEQuenfelRendererRi());
    bridgepov::gRecording = nullptr;
    ASSERT_EQ(begun, 0);
    ASSERT_EQ(rendered, 0);

    const std::string base = folder.Path() + "/walk";
    std::ofstream(base + ".jsonl") << recording.lines;
    ASSERT_TRUE(bridgepov::WritePpm(base + "-ours.ppm", ours));
    ASSERT_EQ(bridgepov::ToPovray(base + ".jsonl", base + ".pov"), "");
    const testtools::ToolResult peer =
        testtools::RunTool(bridgepov::PovrayArgs(base + ".pov", base + "-povray.ppm", kWidth, kHeight), 300);
    ASSERT_EQ(peer.status, 0) << peer.out;
    std::string text;
    const double rmse = bridgepov::Rmse(base + "-ours.ppm", base + "-povray.ppm", &text);
    std::printf("walk frame beside povray: RMSE %s\n", text.c_str());
    EXPECT_GE(rmse, 0);
    EXPECT_LT(rmse, 0.04);
}

}  // namespace bridgeframe_test
