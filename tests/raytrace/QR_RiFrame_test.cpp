#include "raytrace/QR_RiFrame.h"

#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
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

int CopyBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    Received& r = *gReceived;
    ++r.buckets;
    const QR_pixMap& fb = world->frameBuffer;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < r.height; ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < r.width; ++x) {
            std::memcpy(&r.pixels[static_cast<size_t>(y * r.width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

char kBicubic[] = "bicubic";
char kNonPeriodic[] = "nonperiodic";
char kP[] = "P";

struct Display {
    std::string name;  // empty: the frame buffer only
    bool depthOutput = false;
};

// A W x H orthographic frame over -4..4 x -3..3 of one bicubic mesh of 8 x 6 patches of
// z = 5 + 0.5 cos(1.3x) cos(1.1y), rendered on `threads` threads.
Received RenderSurface(int W, int H, int threads, float bucket = 32, const Display& display = {})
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
    QR_RiScreenWindow(w, -4, 4, -3, 3);
    w->numThreads = threads;
    w->bucketSize = {bucket, bucket};
    if (!display.name.empty()) {
        w->displayType = 2;
        w->displayFormat = 1;
        snprintf(w->displayName, sizeof w->displayName, "%s", display.name.c_str());
    }
    if (display.depthOutput) {
        snprintf(w->extraOutputs[0].name, sizeof w->extraOutputs[0].name, "+Z");
    }
    QR_RiWorldBegin(w);
    const int nu = 25, nv = 19;
    std::vector<float> p;
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const float x = -4 + 8.0f * i / (nu - 1), y = -3 + 6.0f * j / (nv - 1);
            p.insert(p.end(), {x, y, 5 + 0.5f * std::cos(1.3f * x) * std::cos(1.1f * y)});
        }
    }
    char* tokens[] = {kP};
    void* values[] = {p.data()};
    EXPECT_EQ(QR_RiPatchMeshV(w, kBicubic, nu, kNonPeriodic, nv, kNonPeriodic, 1, tokens, values), 0);
    QR_RiWorldEnd(w);  // inside a frame block: renders nothing
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    EXPECT_EQ(w->bucketGrid, nullptr);
    EXPECT_EQ(w->frameBuffer.pixelData, nullptr);
    EXPECT_EQ(w->objects->count, 0);
    QR_RiEnd(w);
    gReceived = nullptr;
    return r;
}

TEST(QR_RiFrame, APatchMeshFrameRendersTheSameOnOneToThirtyTwoThreads)
{
    const Received one = RenderSurface(160, 120, 1);
    EXPECT_EQ(one.buckets, 20);
    int covered = 0;
    for (uint32_t p : one.pixels) {
        ASSERT_NE(p, 0xDEADBEEFu);  // every pixel was delivered
        covered += (p >> 24) == 255 ? 1 : 0;
    }
    EXPECT_GT(covered, 160 * 120 * 8 / 10);  // the surface covers most of the frame
    EXPECT_EQ(one.pixels[static_cast<size_t>(60 * 160 + 80)] >> 24, 255u);
    for (int threads : {4, 32}) {
        const Received many = RenderSurface(160, 120, threads);
        EXPECT_EQ(many.pixels, one.pixels) << threads;
    }
}

std::string Output(const std::string& command)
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
    char folder[] = "/tmp/qr_exr_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/frame.exr";
    RenderSurface(96, 64, 2, 32, {name, true});
    const std::string header = Output("exrheader '" + name + "' 2>&1");
    EXPECT_NE(header.find("tiles (type tiledesc)"), std::string::npos) << header;
    EXPECT_NE(header.find("tile size 32 by 32"), std::string::npos) << header;
    EXPECT_NE(header.find("single level"), std::string::npos) << header;  // ONE_LEVEL
    EXPECT_NE(header.find("zip"), std::string::npos) << header;
    for (const char* channel : {"A,", "B,", "G,", "R,", "+Z,"}) {
        EXPECT_NE(header.find(std::string("\n    ") + channel), std::string::npos) << channel << header;
    }
    EXPECT_NE(header.find("(0 0) - (95 63)"), std::string::npos) << header;
    unlink(name.c_str());
    rmdir(folder);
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
            const float expected[4][3] = {{0.7071f, 0, 0.7071f}, {-0.7071f, 0, 0.7071f}, {0, -0.8f, 0.6f}, {0, 0.8f, 0.6f}};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(w->frustrum[k].N.x, expected[k][0], 1e-4) << k;
                EXPECT_NEAR(w->frustrum[k].N.y, expected[k][1], 1e-4) << k;
                EXPECT_NEAR(w->frustrum[k].N.z, expected[k][2], 1e-4) << k;
            }
        }
        QR_RiEnd(w);
    }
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
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    EXPECT_EQ(r.buckets, 0);
    QR_RiEnd(w);
    gReceived = nullptr;
}

TEST(QR_RiFrame, ADepthRenderIsWrittenAsARasterFileAndAMissingFolderIsReported)
{
    char folder[] = "/tmp/qr_frame_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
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
            EXPECT_NE(messages.text().find("Could not save file"), std::string::npos);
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
    unlink(good.c_str());
    rmdir(folder);
}

}  // namespace
