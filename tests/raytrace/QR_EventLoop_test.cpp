#include "raytrace/QR_EventLoop.h"

#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_BucketDriver.h"
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Filters.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_Sampling.h"
#include "tests/common/bounded_child.h"
#include "tests/common/failing_calls.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A W x H frame of b-pixel buckets, one sample a pixel, a one-pixel box filter, colour display.
struct Frame {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());

    Frame(int W, int H, int b, int threads)
    {
        QR_World* w = world.get();
        w->samplingRate = {1, 1};
        w->samplingRateStep = {1, 1};
        w->filter = 1;
        w->filterWidth = {1, 1};
        w->bucketSize = {static_cast<float>(b), static_cast<float>(b)};
        w->rasterResolution = {static_cast<float>(W), static_cast<float>(H)};
        w->rasterBounds = {0, 0, static_cast<float>(W), static_cast<float>(H)};
        w->cropPixels = {0, 0, static_cast<float>(W - 1), static_cast<float>(H - 1)};
        w->cropWindow = {0, 0, 1, 1};
        w->frameBuffer.bounds = {0, 0, static_cast<float>(W), static_cast<float>(H)};
        w->frameBuffer.flags = QR_PIXMAP_COLOR;
        EXPECT_EQ(QR_pixMap_createPixMap(w, &w->frameBuffer, 1), 0);
        std::memset(w->frameBuffer.pixelData, 0, static_cast<size_t>(w->frameBuffer.rowBytes) * H);
        w->displayMode = 1;
        w->exposure.gamma = 1;
        w->colorQuantizer.one = 255;
        w->farClipping = 1e6f;
        w->sides = 2;
        w->aBuffer.owner = w;
        w->aBuffer.bucketRect = {-1, -1, b + 1.0f, b + 1.0f};
        EXPECT_EQ(aB_initABuffer(&w->aBuffer), 0);
        EXPECT_EQ(QR_render_makeFilterTable(w), 0);
        w->bucketsAcross = b > 0 ? (W + b - 1) / b : 0;
        w->bucketsDown = b > 0 ? (H + b - 1) / b : 0;
        w->bucketCount = w->bucketsAcross * w->bucketsDown;
        QR_buckets_makeBuckets(w);
        w->numThreads = threads;
        QR_noise_CreateNet(w);
        QR_noise_createMotionNumbers(w);
    }
    ~Frame()
    {
        QR_pixMap_destroyPixMap(&world->frameBuffer);
        QR_noise_DestroyNet(world.get());
        QR_noise_destroyMotionNumbers(world.get());
    }
    // Objects enter the buckets while the scene is set up; then the render starts.
    int Render()
    {
        world->privateGlobals.renderStarted = true;
        return QR_platform_eventLoop(world.get());
    }
    QR_World* operator->() const { return world.get(); }
    QR_World* get() const { return world.get(); }

    // A pre-shaded, diced and displaced quad over raster [x0, x1] x [y0, y1] at depth z.
    void Quad(float x0, float y0, float x1, float y1, float z, QR_rgbColor c, int32_t objectId = 0)
    {
        QR_Object* o = qrtest::GridObject(world.get(), 1, 2, 2, [&](QR_CV& cv, int i, int j, int) {
            cv.raster[0] = i == 0 ? x0 : x1;
            cv.raster[1] = j == 0 ? y0 : y1;
            cv.raster[2] = z;
            cv.N[2] = -1;
            cv.Ci[0] = c.r, cv.Ci[1] = c.g, cv.Ci[2] = c.b;
            cv.Oi[0] = cv.Oi[1] = cv.Oi[2] = 1;
            cv.shaded = true;
            cv.surfaceTag = objectId;
        });
        o->flags = QR_OBJECT_IS_PIECE | QR_OBJECT_DICED | QR_OBJECT_DISPLACED;
        o->screenRect = {x0, y0, x1, y1};
        o->nearestZ = z;
        QR_objects_addToBuckets(world.get(), o, nullptr);
    }

    std::vector<uint32_t> Pixels() const
    {
        const QR_pixMap& fb = world->frameBuffer;
        const auto* words = static_cast<const uint32_t*>(fb.pixelData);
        return {words, words + static_cast<size_t>(fb.rowBytes / 4) * static_cast<size_t>(fb.bounds.ymax)};
    }
};

// What the host saw, and on which threads.
struct HostLog {
    std::mutex lock;
    std::vector<float> progress;
    std::set<std::thread::id> threads;
    std::set<QR_World*> worlds;
    std::vector<std::string> messages;
    int buckets = 0;
    int running = 0;  // the most threads running seen at a bucket
    int cancelAfter = -1;
};
HostLog* gHost = nullptr;

int HostBucket(void* world)
{
    std::lock_guard<std::mutex> hold(gHost->lock);
    ++gHost->buckets;
    gHost->threads.insert(std::this_thread::get_id());
    gHost->worlds.insert(static_cast<QR_World*>(world));
    gHost->running = std::max(gHost->running, QR_platform_runningThreads());
    return 0;
}

int HostProgress(float value)
{
    std::lock_guard<std::mutex> hold(gHost->lock);
    gHost->threads.insert(std::this_thread::get_id());
    if (gHost->progress.empty() || gHost->progress.back() != value) {
        gHost->progress.push_back(value);
    }
    return gHost->cancelAfter >= 0 && gHost->buckets >= gHost->cancelAfter ? 1 : 0;
}

void HostMessage(char* text)
{
    std::lock_guard<std::mutex> hold(gHost->lock);
    gHost->threads.insert(std::this_thread::get_id());
    gHost->messages.emplace_back(text);
}

struct HostScope {
    HostLog log;
    HostScope() { gHost = &log; }
    ~HostScope() { gHost = nullptr; }
};

TEST(QR_EventLoop, ThreadsShareTheBucketsAndTheHostHearsOnlyOnItsThread)
{
    std::vector<uint32_t> reference;
    for (int threads : {1, 4, 0, 40}) {
        HostScope host;
        Frame f(64, 48, 8, threads);
        f->host.bucketDraw = HostBucket;
        f->host.progress = HostProgress;
        f->textureCache = new QFITextureCache(threads == 4 ? 64u << 20 : 16u << 20);
        for (int k = 0; k < 12; ++k) {
            f.Quad(3.0f * k, 2.0f * k, 3.0f * k + 20, 2.0f * k + 15, 10.0f - k * 0.5f,
                   {k / 12.0f, 1 - k / 12.0f, 0.5f});
        }
        EXPECT_EQ(f.Render(), 0) << threads;
        EXPECT_EQ(host.log.buckets, 48) << threads;
        const size_t expectedWorlds = threads == 4 ? 4 : threads == 40 ? 32 : 1;
        EXPECT_LE(host.log.worlds.size(), expectedWorlds) << threads;
        // On one thread the main world renders every bucket; with more, the render threads may
        // take them all before the main world's turn comes.
        if (expectedWorlds == 1)
            EXPECT_EQ(host.log.worlds.count(f.get()), 1u) << threads;
        else
            EXPECT_LE(host.log.worlds.count(f.get()), 1u) << threads;
        EXPECT_EQ(host.log.threads.size(), 1u) << threads;
        EXPECT_EQ(host.log.threads.count(std::this_thread::get_id()), 1u);
        EXPECT_EQ(host.log.progress.back(), 100);
        EXPECT_EQ(f->numThreads, 1);
        if (threads == 4) {
            EXPECT_EQ(host.log.running, 5);
            EXPECT_EQ(f->textureCache->Budget(), 16u << 20);
        } else if (threads == 1) {
            EXPECT_EQ(host.log.running, 2);
            EXPECT_EQ(f->textureCache->Budget(), 16u << 20);
        } else if (threads == 40) {
            EXPECT_EQ(f->textureCache->Budget(), 10485760u);  // 16 MiB over 32 threads: the 10 MiB floor
        }
        // Whatever the thread count, the same pixels.
        if (reference.empty()) {
            reference = f.Pixels();
        } else {
            EXPECT_EQ(f.Pixels(), reference) << threads;
        }
        // The host's slot keeps the cancel query, which answers 1 now.
        EXPECT_EQ(f->host.progress(0), 1);
    }
    // Something was drawn: the quads' pixels are opaque.
    EXPECT_EQ(reference[static_cast<size_t>(5 * 64 + 5)] >> 24, 255u);
    EXPECT_EQ(reference[static_cast<size_t>(47 * 64 + 0)], 0u);
}

TEST(QR_EventLoop, ProgressCountsFinishedBucketsAndACancelStopsAfterTheirBucket)
{
    {
        HostScope host;
        Frame f(16, 16, 8, 1);
        f->host.bucketDraw = HostBucket;
        f->host.progress = HostProgress;
        EXPECT_EQ(f.Render(), 0);
        std::vector<float> seen;
        for (float v : host.log.progress) {
            if (v != 0) {
                seen.push_back(v);
            }
        }
        EXPECT_EQ(seen, std::vector<float>({25, 50, 75, 100}));
    }
    {
        HostScope host;
        host.log.cancelAfter = 0;  // the first query answers 1
        Frame f(64, 64, 8, 2);
        f->host.bucketDraw = HostBucket;
        f->host.progress = HostProgress;
        EXPECT_EQ(f.Render(), 0);
        EXPECT_LE(host.log.buckets, 4);  // each thread ends after the bucket it was on
        EXPECT_EQ(f->host.progress(0), 1);
    }
    {
        // Without a bucket receiver nothing is posted: progress stays.
        HostScope host;
        Frame f(16, 16, 8, 2);
        f->host.progress = HostProgress;
        EXPECT_EQ(f.Render(), 0);
        EXPECT_EQ(host.log.buckets, 0);
        for (float v : host.log.progress) {
            EXPECT_EQ(v, 0);
        }
    }
}

// A frame without buckets ends the loop; the bound only guards against a loop that waits on.
TEST(QR_EventLoop, NoBucketsEndsTheLoop)
{
    HostScope host;
    Frame f(16, 16, 0, 4);
    f->bucketCount = 0;
    f->host.bucketDraw = HostBucket;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Render(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(host.log.buckets, 0);
    EXPECT_EQ(QR_platform_runningThreads(), 0);
    EXPECT_EQ(QR_platform_eventLoop(nullptr), 2);
}

TEST(QR_EventLoop, AMessageKeptOutsideARenderIsCutAndClearedByTheNextLoop)
{
    const std::string text(2000, 'm');
    QR_threadErrorCallback(nullptr, text.c_str());
    char kept[1024];
    ASSERT_TRUE(QR_threadErrorTakeMessage(kept));
    EXPECT_EQ(std::strlen(kept), 1023u);
    QR_threadErrorCallback(nullptr, text.c_str());
    HostScope host;
    Frame f(8, 8, 8, 1);
    f->host.message = HostMessage;
    EXPECT_EQ(f.Render(), 0);
    EXPECT_TRUE(host.log.messages.empty());
    EXPECT_FALSE(QR_threadErrorTakeMessage(kept));
}

QR_rgbColor FailingShader(QR_World* world, SMP_node*, int)
{
    char text[] = "shader failed";
    QR_RiErrorPrint(world, 7, 3, text);
    world->privateGlobals.globals.Oi = {1, 1, 1};
    return {1, 1, 1};
}

TEST(QR_EventLoop, AThreadsFatalMessageStopsTheRenderAndReachesTheHostAfterIt)
{
    HostScope host;
    Frame f(32, 32, 8, 2);
    f->host.bucketDraw = HostBucket;
    f->host.message = HostMessage;
    f->addOutlines = true;
    qrtest::RootedShader shader(FailingShader);
    f->attributes->array.At(0)->surface = shader.tree();
    f.Quad(0, 0, 31, 31, 5, {1, 1, 1});
    for (QR_Object* o = nullptr; o == nullptr;) {
        o = f->objects->array.At(0);
        o->grids[0].cv[0].shaded = false;  // shading it raises the message
    }
    qrtest::PrintCapture quiet;
    EXPECT_EQ(f.Render(), 0);
    ASSERT_EQ(host.log.messages.size(), 1u);
    EXPECT_NE(host.log.messages[0].find("shader failed"), std::string::npos);
    EXPECT_LT(host.log.buckets, 16);  // stopped, and no outline pass sent the buckets again
    EXPECT_EQ(host.log.threads.size(), 1u);
    f->attributes->array.At(0)->surface = {};
}

TEST(QR_EventLoop, AnOutlinedRenderSendsEveryBucketAgain)
{
    HostScope host;
    Frame f(16, 16, 8, 2);
    f->host.bucketDraw = HostBucket;
    f->addOutlines = true;
    EXPECT_EQ(f.Render(), 0);
    EXPECT_EQ(host.log.buckets, 8);
}

TEST(QR_EventLoop, AnOutlinedRenderInksTheEdgesBetweenObjects)
{
    // Ids 1 and 2 side by side over rows 0-7 of a 16 x 12 frame, the rest empty; black blots of size 3.
    const auto scene = [](Frame& f) {
        f.Quad(0, 0, 8, 8, 5, {1, 1, 1}, 1);
        f.Quad(8, 0, 16, 8, 5, {1, 1, 1}, 2);
    };
    Frame plain(16, 12, 8, 1);
    scene(plain);
    ASSERT_EQ(plain.Render(), 0);
    Frame inked(16, 12, 8, 2);
    inked->addOutlines = true;
    inked->minBrushSize = inked->maxBrushSize = 3;
    scene(inked);
    ASSERT_EQ(inked.Render(), 0);
    const auto* ids = static_cast<const float*>(inked->frameBuffer.extraPlane);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(ids[y * 16 + x], y >= 8 ? 0.0f : x < 8 ? 1.0f : 2.0f) << x << " " << y;
        }
    }
    // Right of the shared edge, and under the lower edge's last row (not the top or empty rows).
    std::vector<std::pair<int, int>> centres;
    for (int y = 1; y < 7; ++y) {
        centres.emplace_back(8, y);
    }
    for (int x = 2; x <= 13; ++x) {
        centres.emplace_back(x, 7);
    }
    const std::vector<uint32_t> before = plain.Pixels(), after = inked.Pixels();
    const int stride = inked->frameBuffer.rowBytes / 4;
    int changed = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t was = before[static_cast<size_t>(y * stride + x)];
            uint32_t expected = was & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                int channel = static_cast<int>(was >> shift & 0xFF);
                for (const auto& c : centres) {
                    // Four sub-points, each moving the channel towards black by its coverage.
                    const double sub[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};
                    for (const auto& s : sub) {
                        const double d = std::hypot(x + s[0] - c.first, y + s[1] - c.second) / 1.5;
                        const float w = static_cast<float>(0.25 * (1 - std::fmin(d, 1)));
                        channel = static_cast<int>(channel - channel * w);
                    }
                }
                expected |= static_cast<uint32_t>(channel) << shift;
            }
            const uint32_t got = after[static_cast<size_t>(y * stride + x)];
            EXPECT_EQ(got, expected) << x << " " << y;
            changed += got != was ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 30);
}

// A file display gets each bucket as a tile of floats read from its frame-buffer words: the word
// 0xFF804020 becomes red 128 / 255, green 64 / 255, blue 32 / 255 and alpha 1, which ImageMagick reads
// back to the half floats' precision.
TEST(QR_EventLoop, AFileDisplaysTilesHoldTheFrameBuffersColoursAsFloats)
{
    if (system("command -v convert > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const TempFolder scratch("qr_tile");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string name = std::string(folder) + "/frame.exr";
    {
        Frame f(32, 32, 32, 1);
        f->displayType = 2;
        f->displayFormat = 1;
        snprintf(f->displayName, sizeof f->displayName, "%s", name.c_str());
        f->settingsLocked = true;  // buckets are sent without a receiver
        f.Quad(-1, -1, 33, 33, 5, {128 / 255.0f, 64 / 255.0f, 32 / 255.0f});
        EXPECT_EQ(f.Render(), 0);
        ASSERT_EQ(f.Pixels()[static_cast<size_t>(5 * 32 + 7)], 0xFF804020u);
    }
    std::string values;
    if (FILE* pipe = popen(("convert '" + name + "' -format '%[fx:p{7,5}.r] %[fx:p{7,5}.g] %[fx:p{7,5}.b] " +
                            "%[fx:p{7,5}.a]' info: 2>&1")
                               .c_str(),
                           "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            values += buffer;
        }
        pclose(pipe);
    }
    float rgba[4] = {-1, -1, -1, -1};
    ASSERT_EQ(sscanf(values.c_str(), "%f %f %f %f", &rgba[0], &rgba[1], &rgba[2], &rgba[3]), 4) << values;
    const float expected[4] = {0.50196f, 0.25098f, 0.12549f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(rgba[k], expected[k], 2e-4) << k << " " << values;  // the file keeps half floats
    }
}

QR_rgbColor OutOfMemoryShader(QR_World*, SMP_node*, int)
{
    throw std::bad_alloc();
}

// The OpenEXR display was written straight to its name: a render that failed (or hung, its file
// cut at 24,576 of 24,960 bytes) left its part there in place of the older file. The file now
// takes the name only once the render, outlines too, ended whole; an older file stays otherwise,
// and nothing is left beside it.
TEST(QR_EventLoop, AFileDisplayTakesItsNameOnlyOnceTheRenderEndsWhole)
{
    const TempFolder scratch("qr_tile");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string name = folder + "/frame.exr";
    const std::string older = "an older frame\n";
    const struct {
        const char* name;
        bool shortOfMemory;  // the shading of a bucket throws std::bad_alloc
        bool outlines;
    } cases[] = {
        {"whole", false, false},
        {"whole with outlines", false, true},
        {"memory short in a bucket", true, false},
        {"memory short in a bucket, with outlines", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream(name, std::ios::binary) << older;
        }
        int result = -1;
        {
            Frame f(32, 32, 16, 1);
            f->displayType = 2;
            f->displayFormat = 1;
            snprintf(f->displayName, sizeof f->displayName, "%s", name.c_str());
            f->settingsLocked = true;  // buckets are sent without a receiver
            f->addOutlines = c.outlines;
            qrtest::RootedShader shader(OutOfMemoryShader);
            if (c.shortOfMemory)
                f->attributes->array.At(0)->surface = shader.tree();
            f.Quad(-1, -1, 33, 33, 5, {128 / 255.0f, 64 / 255.0f, 32 / 255.0f});
            f->objects->array.At(0)->grids[0].cv[0].shaded = !c.shortOfMemory;
            qrtest::PrintCapture quiet;
            result = f.Render();
            f->attributes->array.At(0)->surface = {};
        }
        std::ifstream in(name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!c.shortOfMemory) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(bytes.compare(0, 4, "\x76\x2f\x31\x01", 4) == 0) << "no OpenEXR file";
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(bytes == older) << "the older file was replaced, by " << bytes.size() << " bytes";
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"frame.exr"});
    }
}

// A file display takes every bucket as a tile whether or not a host receives the buckets: without
// a receiver (and with the settings unlocked) the file was committed with no tile at all, which a
// reader refuses.
TEST(QR_EventLoop, AFileDisplayWithoutABucketReceiverHoldsEveryTile)
{
    if (!testtools::HaveTool("exrmaketiled") || !testtools::HaveTool("convert")) {
        GTEST_SKIP() << "OpenEXR's tools or ImageMagick are not installed";
    }
    const TempFolder scratch("qr_tile");
    ASSERT_TRUE(scratch.Made());
    const std::string name = scratch.Path() + "/frame.exr";
    {
        Frame f(32, 24, 16, 1);
        f->displayType = 2;
        f->displayFormat = 1;
        snprintf(f->displayName, sizeof f->displayName, "%s", name.c_str());
        f.Quad(-1, -1, 33, 25, 5, {1, 1, 1});
        f->objects->array.At(0)->grids[0].cv[0].shaded = true;
        EXPECT_EQ(f.Render(), 0);
    }
    // OpenEXR's own tool reads every tile, and stops at one that is missing.
    const testtools::ToolResult copied =
        testtools::RunTool({"exrmaketiled", name, scratch.Path() + "/copy.exr"});
    EXPECT_EQ(copied.status, 0) << copied.out;
    const testtools::ToolResult decoded = testtools::RunTool({"convert", name, "-format", "%w %h", "info:"});
    EXPECT_EQ(decoded.out, "32 24");
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every call on the file display's file that fails is told as every writer tells it: the call, its
// reason and the path it was made on. The render ends (a failed write at 640 x 480 left the tiled
// writer waiting on its tile buffer for ever; one in the library's closing writes was swallowed
// and the file committed), the older file keeps its bytes and nothing is left beside it; a
// folder's sync that fails after the rename leaves the new file in place and says so.
TEST(QR_EventLoop, EachFailedCallOfAFileDisplayIsToldAndTheRenderEnds)
{
    const TempFolder scratch("qr_tile_fail");
    ASSERT_TRUE(scratch.Made());
    const std::string folder = scratch.Path();
    const std::string name = folder + "/frame.exr";
    const std::string report = folder + "-report";
    const std::string older = "an older frame\n";
    using testtools::FailingCall;
    struct Row {
        const char* name;
        FailingCall which;
        int n;
        int error;
        const char* call;
        bool inPlace;  // the new file has the name
    };
    const Row rows[] = {
        {"the first write", FailingCall::kWrite, 1, EIO, "write", false},
        {"the second write", FailingCall::kWrite, 2, ENOSPC, "write", false},
        {"the close", FailingCall::kClose, 1, EIO, "close", false},
        {"the file's sync", FailingCall::kFsync, 1, EIO, "fsync", false},
        {"the link", FailingCall::kLink, 1, EROFS, "link", false},
        {"the rename", FailingCall::kRename, 1, EROFS, "rename", false},
        {"the folder's sync", FailingCall::kFsync, 2, EIO, "fsync", true},
    };
    const struct {
        int width, height, bucket;
    } sizes[] = {{32, 24, 16}, {640, 480, 32}};
    for (const auto& size : sizes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            std::ofstream(name, std::ios::binary) << older;
            std::remove(report.c_str());
            const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
                [&] {
                    qrtest::PrintCapture messages;
                    Frame f(size.width, size.height, size.bucket, 2);
                    f->displayType = 2;
                    f->displayFormat = 1;
                    snprintf(f->displayName, sizeof f->displayName, "%s", name.c_str());
                    f.Quad(-1, -1, size.width + 1.0f, size.height + 1.0f, 5, {0.5f, 0.25f, 0.125f});
                    f->objects->array.At(0)->grids[0].cv[0].shaded = true;
                    if (row.which == FailingCall::kWrite)
                        testtools::ArmFailingWrite(folder.c_str(), row.n, row.error);
                    else if (row.which == FailingCall::kClose)
                        testtools::ArmFailingClose(folder.c_str(), row.n, row.error);
                    else
                        testtools::ArmFailingCall(row.which, row.n, row.error);
                    const int result = f.Render();
                    const int calls = testtools::CountedCalls(row.which);
                    testtools::DisarmFailingCalls();
                    std::ofstream(report) << result << " " << calls << "\n" << messages.text();
                    return 0;
                },
                1ul << 40, 60);
            ASSERT_TRUE(run.exited) << (run.timedOut ? "the render did not end" : "the render crashed");
            std::ifstream in(report);
            int result = -1, calls = 0;
            in >> result >> calls;
            const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GE(calls, row.n) << "the failing call was never made";
            EXPECT_EQ(result, 1);
            if (row.inPlace) {
                EXPECT_NE(told.find("Saved, but the folder could not be flushed: " + folder),
                          std::string::npos)
                    << told;
                EXPECT_EQ(FileText(name).compare(0, 4, "\x76\x2f\x31\x01", 4), 0)
                    << "the new file is not in place";
            } else {
                EXPECT_NE(
                    told.find("Output could not be written: " + name + " (" + std::strerror(row.error) + ")"),
                    std::string::npos)
                    << told;
                EXPECT_NE(told.find(std::string("; it failed at ") + row.call), std::string::npos) << told;
                EXPECT_EQ(FileText(name), older) << "the older file was replaced";
            }
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"frame.exr"});
        }
    }
    std::remove(report.c_str());
}

// Size of this process's address space in bytes (VmSize).
unsigned long AddressSpaceBytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    unsigned long kb = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmSize: %lu", &kb) == 1)
            break;
    }
    if (status != nullptr)
        std::fclose(status);
    return kb * 1024;
}

// A render thread that could not start (here: no room for any thread's stack) was ignored, and
// the render waited for it without end. It now fails the render with its message, and the loop
// returns once the threads that did start (none here) have stopped.
TEST(QR_EventLoop, ARenderThreadThatCannotStartFailsTheRenderInsteadOfWaiting)
{
    if (!testtools::kAddressLimitApplies)
        GTEST_SKIP() << "no address limit applies under AddressSanitizer";
    // Stacks of threads that ended are kept for new ones (this process's earlier renders'), and
    // a child inherits them: more threads than they make up (at most 40 MB) are asked for.
    {
        const int threads = 32;
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [threads] {
                qrtest::PrintCapture messages;
                Frame f(64, 64, 16, threads);
                f.Quad(-1, -1, 65, 65, 5, {1, 1, 1});
                // Room for the render's own blocks, none for a new thread's 8 MB stack.
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                const rlimit held{AddressSpaceBytes() + (2ul << 20), limit.rlim_max};
                if (setrlimit(RLIMIT_AS, &held) != 0)
                    return 120;
                const int result = f.Render();
                setrlimit(RLIMIT_AS, &limit);
                // The clones of the threads that started may run short of memory too (2).
                const bool said =
                    messages.text().find("A render thread could not be started") != std::string::npos;
                return !said ? 20 : result == 3 || result == 2 ? 0 : 10 + result;
            },
            1ul << 40, 20);
        EXPECT_TRUE(run.exited) << (run.timedOut ? "it waited" : "it crashed");
        EXPECT_EQ(run.status, 0) << "20: nothing said, 10 + its result: another result";
    }
}

// ---- The bucket driver on its own ----

TEST(QR_BucketDriver, StopsAndEmptyQueues)
{
    Frame f(16, 16, 8, 1);
    f->privateGlobals.renderStarted = true;
    f->fatalError = true;
    EXPECT_EQ(QR_render_handleNullEvent(f.get()), -1);
    EXPECT_FALSE(f->privateGlobals.renderStarted);
    f->fatalError = false;
    EXPECT_EQ(QR_render_handleNullEvent(f.get()), 0);  // not rendering: no bucket taken
    EXPECT_EQ(f->nextBucket->load(), 0);
    f->privateGlobals.renderStarted = true;
    f->nextBucket->store(4);
    EXPECT_EQ(QR_render_handleNullEvent(f.get()), -1);
    EXPECT_FALSE(f->privateGlobals.renderStarted);
    // Without a receiver an empty bucket is resolved and ended in place; the thread body runs to
    // the end of the queue.
    f->nextBucket->store(0);
    f->privateGlobals.renderStarted = true;
    EXPECT_EQ(QR_render_handleNullEvent(f.get()), 0);
    EXPECT_EQ(QR_render_thread(f.get()), 0);
    EXPECT_EQ(f->nextBucket->load(), 5);
}

TEST(QR_BucketDriver, AFullABufferInAWideBucketAbandonsItAndObjectsAreReleasedWhenDone)
{
    Frame f(16, 16, 8, 1);
    f.Quad(0, 0, 15, 15, 5, {1, 0, 0});  // touches all four buckets
    QR_Object* o = f->objects->array.At(0);
    EXPECT_EQ(o->bucketRefs, 4);
    f->privateGlobals.renderStarted = true;
    f->aBuffer.blockUsed = QR_ABUFFER_BLOCK_RECORDS;
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(QR_render_handleNullEvent(f.get()), -1);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(o->owner, -1);
    EXPECT_EQ(o->bucketRefs, 4);  // the abandoned bucket still holds it
    aB_disposeABufferPixels(&f->aBuffer);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(QR_render_handleNullEvent(f.get()), 0);
    }
    EXPECT_EQ(o->bucketRefs, 1);
    EXPECT_EQ(f.Pixels()[static_cast<size_t>(12 * 16 + 12)], 0xFFFF0000u);
    EXPECT_EQ(f.Pixels()[static_cast<size_t>(2 * 16 + 2)], 0u);  // the abandoned bucket stays zero
}

// A piece met by several buckets is diced by the first, held by that bucket's thread while it dices,
// and only rasterised by the others; after each bucket no thread holds it.
int gDiceCalls = 0;
int32_t gOwnerWhileDicing = -2;
int DiceHeld(QR_World*, QR_Object* object)
{
    ++gDiceCalls;
    gOwnerWhileDicing = object->owner;
    return 0;  // the grid is already there
}
float SmallArea(QR_World*, QR_Object*)
{
    return 1;
}

TEST(QR_BucketDriver, APieceIsDicedOnceAndOnlyRasterisedByTheOtherBuckets)
{
    Frame f(16, 16, 8, 1);
    // A green square over all four buckets, shaded in place, not diced yet. Dicing bounds the piece by
    // its vertices short of the last row and column: those repeat the ones before them.
    QR_Object* o = qrtest::GridObject(f.get(), 1, 3, 3, [](QR_CV& cv, int i, int j, int) {
        cv.raster[0] = i == 0 ? 0.0f : 15.0f;
        cv.raster[1] = j == 0 ? 0.0f : 15.0f;
        cv.raster[2] = 5;
        cv.N[2] = -1;
        cv.Ci[1] = 1;
        cv.Oi[0] = cv.Oi[1] = cv.Oi[2] = 1;
        cv.shaded = true;
    });
    o->flags = QR_OBJECT_IS_PIECE | QR_OBJECT_DISPLACED;
    o->screenRect = {0, 0, 15, 15};
    o->nearestZ = 5;
    QR_objects_addToBuckets(f.get(), o, nullptr);
    o->dice = DiceHeld;
    o->area = SmallArea;
    f->attributes->array.At(o->attribute)->shadingRate = 1;
    f->gridSize = 256;  // an area of 1 is diced, not split
    gDiceCalls = 0;
    gOwnerWhileDicing = -2;
    f->privateGlobals.renderStarted = true;
    for (int bucket = 0; bucket < 4; ++bucket) {
        EXPECT_EQ(QR_render_handleNullEvent(f.get()), 0) << bucket;
        EXPECT_EQ(o->owner, -1) << bucket;
    }
    EXPECT_EQ(gDiceCalls, 1);
    EXPECT_EQ(gOwnerWhileDicing, f->threadIndex);
    const std::vector<uint32_t> pixels = f.Pixels();
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{12, 2}, std::pair{2, 12}, std::pair{12, 12}}) {
        EXPECT_EQ(pixels[static_cast<size_t>(y * 16 + x)], 0xFF00FF00u) << x << " " << y;
    }
}

// A split that keeps the object's record in the bucket has the record worked on again at once: it is
// diced before the bucket hands out its next object, and it is not entered into the bucket again.
std::vector<std::string> gWork;
QR_Object* gSplitting = nullptr;
bool gSplitDone = false;
int SplitKeepingTheRecord(QR_World*, QR_Object* object, QR_Object** first, QR_Object** second)
{
    gWork.push_back(object == gSplitting ? "split A" : "split B");
    gSplitDone = true;
    *first = object;
    *second = nullptr;
    return 0;
}
int BoundInPlace(QR_World*, QR_Object*)
{
    return 0;
}
float AreaUntilSplit(QR_World*, QR_Object* object)
{
    return object == gSplitting && !gSplitDone ? 1000.0f : 1.0f;
}
int DiceLogged(QR_World*, QR_Object* object)
{
    gWork.push_back(object == gSplitting ? "dice A" : "dice B");
    return 0;
}

TEST(QR_BucketDriver, ASplitThatKeepsItsRecordIsWorkedOnAtOnce)
{
    struct Case {
        float depthA, depthB;  // either object may be the first the bucket hands out
    };
    for (const Case& c : {Case{5, 6}, Case{6, 5}}) {
        SCOPED_TRACE(c.depthA);
        Frame f(8, 8, 8, 1);
        QR_Object* pieces[2];
        for (int k = 0; k < 2; ++k) {
            pieces[k] = qrtest::GridObject(f.get(), 1, 2, 2, [&](QR_CV& cv, int i, int j, int) {
                cv.raster[0] = i == 0 ? 0.0f : 7.0f;
                cv.raster[1] = j == 0 ? 0.0f : 7.0f;
                cv.raster[2] = k == 0 ? c.depthA : c.depthB;
                cv.N[2] = -1;
                cv.Oi[0] = cv.Oi[1] = cv.Oi[2] = 1;
                cv.shaded = true;
            });
            QR_Object* o = pieces[k];
            o->flags = QR_OBJECT_IS_PIECE | QR_OBJECT_DISPLACED;
            o->screenRect = {0, 0, 7, 7};
            o->nearestZ = k == 0 ? c.depthA : c.depthB;
            o->split = SplitKeepingTheRecord;
            o->bound = BoundInPlace;
            o->area = AreaUntilSplit;
            o->dice = DiceLogged;
            QR_objects_addToBuckets(f.get(), o, nullptr);
        }
        f->attributes->array.At(0)->shadingRate = 1;
        f->gridSize = 256;
        gWork.clear();
        gSplitting = pieces[0];
        gSplitDone = false;
        f->privateGlobals.renderStarted = true;
        EXPECT_EQ(QR_render_handleNullEvent(f.get()), 0);
        // Wherever A comes in the bucket's order, its dice follows its split.
        const std::vector<std::string> expected =
            gWork.front() == "split A" ? std::vector<std::string>{"split A", "dice A", "dice B"}
                                       : std::vector<std::string>{"dice B", "split A", "dice A"};
        EXPECT_EQ(gWork, expected);
        EXPECT_EQ(pieces[0]->splitCount, 1);
        gSplitting = nullptr;
    }
}

}  // namespace
