// A shipped scene through the render bridge as a figure layer opens it: the figure wears the
// scene's own materials (the skin's and the clothes' colours), not the default grey.
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_World.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bridgeframe_test {

constexpr int kWidth = 320, kHeight = 240;

// The finished buckets, 0xAARRGGBB, rows from the top.
struct Pixels {
    std::vector<uint32_t> argb = std::vector<uint32_t>(kWidth * kHeight, 0);
};

int ReceiveBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    auto* out = static_cast<Pixels*>(world->host.bucketDrawData);
    const QR_pixMap& fb = world->frameBuffer;
    if (out == nullptr || fb.pixelData == nullptr || fb.chunkSize != 4)
        return 0;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < kHeight; ++y)
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < kWidth;
             ++x)
            std::memcpy(&out->argb[static_cast<size_t>(y * kWidth + x)],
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
        engine->mMovie->SetCurrentFrame(static_cast<float>(frame), 1, 1, 0);
    }
    // The open scene rendered through its bridge into `pixels`.
    void Render()
    {
        ASSERT_NE(engine, nullptr);
        pixels = Pixels();
        ASSERT_EQ(engine->InitQuenfelInterface(), 0);
        QEQuenfelInterface* bridge = engine->mQuenfelInterface;
        ASSERT_NE(bridge, nullptr);
        QEQuenfelOptions* o = bridge->QuenfelOptionsPtr();
        o->pixelSamples = 3;
        o->bucketSize = 32;
        bridge->SetBucketDrawCallback(&ReceiveBucket, &pixels);
        char saved[4096];
        ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);  // the frame's files land here
        const int begun = bridge->BeginRenderScene(engine, kWidth, kHeight);
        const int rendered = begun == 0 ? bridge->RenderScene(engine, kWidth, kHeight) : -1;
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

// The walking figure's frame, its sleeves and forearms passing through each other and its light's
// shadows traced, is the same on 1, 4 and 8 render threads and from run to run.
TEST_F(BridgeFrameTest, TheWalkFrameIsTheSameOnAnyThreadCount)
{
    Open("HumanoidWalk.ws3", 12);
    const int savedThreads = gKorvuPrefs.renderThreads;
    std::vector<Pixels> frames;
    for (int threads : {1, 4, 8}) {
        for (int run = 0; run < 2; ++run) {
            gKorvuPrefs.renderThreads = threads;
            Render();
            frames.push_back(pixels);
        }
    }
    gKorvuPrefs.renderThreads = savedThreads;
    for (size_t k = 1; k < frames.size(); ++k) {
        int differing = 0, worst = 0;
        for (size_t i = 0; i < frames[0].argb.size(); ++i) {
            const uint32_t a = frames[0].argb[i], b = frames[k].argb[i];
            if (a == b)
                continue;
            ++differing;
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                                 static_cast<int>((b >> shift) & 0xff)));
        }
        EXPECT_EQ(differing, 0) << "render " << k << ", by up to " << worst;
    }
}

}  // namespace bridgeframe_test
