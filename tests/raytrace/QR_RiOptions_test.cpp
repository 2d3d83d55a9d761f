/*
 * Checks how an options reset fills a QR_World and how later option requests change it. Each test
 * builds its own world, so no settings carry over from one test to the next, and table-driven
 * tests build a new one per row. Most tests start from a world with tokens and defaults already
 * set up, send requests through the array form or the variadic form, and then read the world's
 * fields directly. Values travel as untyped pointers, so each test must point at the type that the
 * option reads. Many expectations rely on the reset defaults, which the first test pins down.
 */
#include "raytrace/QR_RiOptions.h"

#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qr_rioptions_test {

namespace {

using qrtest::NewWorld;

// Token arrays hold plain char*, so literals need their const removed. This holds only while the
// callee just reads the text, because writing to a string literal is undefined behaviour.
char* Text(const char* s)
{
    return const_cast<char*>(s);
}

// Gives a world with the token setup done first and then the defaults for frame 0. Tests count on
// those defaults to tell a changed field from an untouched one, for example numThreads 1 and
// rayAccelerator 2.
std::unique_ptr<QR_World> ResetWorld()
{
    auto world = NewWorld();
    QR_RiInitTokens(world.get());
    QR_RiInitOptions(world.get(), 0);
    return world;
}

// One option request with a single token and value.
void Option(QR_World* world, const char* group, const char* option, void* value)
{
    // Both arrays live only for the duration of this call, and the count of 1 passed below must
    // match their length. The value may be null for an option that is fully described by its
    // token.
    char* tokens[] = {Text(option)};
    void* values[] = {value};
    QR_RiOptionV(world, group, 1, tokens, values);
}

TEST(QR_RiOptions, ResetGivesTheDefaults)
{
    auto world = NewWorld();
    // These fields are set to values that differ from the expected ones, so the checks pass only
    // if the reset really writes them: 9 must become 0, and the sample count 2 must become 1.
    world->errorRingNext = 9;
    world->fatalError = true;
    world->memoryExhausted = true;
    world->currentAttribute = 4;
    world->motionSampleCount = 2;
    QR_RiInitOptions(world.get(), 3);
    const QR_World& w = *world;
    struct FloatRow {
        const char* name;
        float value, expected;
    };
    // The name in each row is printed on failure, since the shared check below could not otherwise
    // tell which field was wrong. Where a field has two axes, usually just one of them is sampled.
    const FloatRow floats[] = {
        {"samplingRate.x", w.samplingRate.x, 3.0f},
        {"samplingRateStep.y", w.samplingRateStep.y, 0.333f},
        {"samplingRateInset.x", w.samplingRateInset.x, 0.166f},
        {"filterWidth.x", w.filterWidth.x, 2.0f},
        {"exposure.gain", w.exposure.gain, 1.0f},
        {"exposure.gamma", w.exposure.gamma, 1.0f},
        {"bucketSize.x", w.bucketSize.x, 32.0f},
        {"origBucketSize.y", w.origBucketSize.y, 32.0f},
        {"minBucketSize.x", w.minBucketSize.x, 4.0f},
        {"maxBucketSize.y", w.maxBucketSize.y, 128.0f},
        {"rasterResolution.x", w.rasterResolution.x, 640.0f},
        {"rasterResolution.y", w.rasterResolution.y, 480.0f},
        {"pixelAspectRatio", w.pixelAspectRatio, 1.0f},
        {"cropWindow.xmax", w.cropWindow.xmax, 1.0f},
        {"frameAspectRatio", w.frameAspectRatio, 1.3333f},
        {"screenWindow.ymin", w.screenWindow.ymin, -0.666f},
        {"nearClipping", w.nearClipping, 1.0f},
        {"farClipping", w.farClipping, 100000.0f},
        {"fStop", w.fStop, 100000.0f},
        {"focalLength", w.focalLength, 1.0f},
        {"shutterClose", w.shutterClose, 1.0f},
        {"fov", w.fov, 60.0f},
        {"rasterBounds.xmax", w.rasterBounds.xmax, 320.0f},
        {"rasterScale", w.rasterScale, 120.0f},
        {"xOffset", w.xOffset, 160.0f},
        {"yOffset", w.yOffset, 120.0f},
        {"eyeSplit", w.eyeSplit, 10.0f},
        {"bucketResizePct", w.bucketResizePct, 0.375f},
        {"minIrradianceSampleSize", w.minIrradianceSampleSize, 1.5f},
        {"maxIrradianceSampleSize", w.maxIrradianceSampleSize, 15.0f},
        {"maxError", w.maxError, 0.8f},
        {"maxAOError", w.maxAOError, 0.0f},
        {"rayBias", w.rayBias, 0.6f},
        {"shadowBias", w.shadowBias, 0.03f},
    };
    // The comparison allows only a few units in the last place, so rounded defaults count as
    // written: 0.333 passes, while an exact 1/3 would fail.
    for (const FloatRow& row : floats) {
        EXPECT_FLOAT_EQ(row.value, row.expected) << row.name;
    }
    struct IntRow {
        const char* name;
        long value, expected;
    };
    // Flags, enums and counts are all widened to long so that one table can hold them; a flag
    // compares as 0 or 1. The frame number 3 is the argument given to the reset, and the bucket
    // total agrees with its parts, 10 * 8 = 80.
    const IntRow ints[] = {
        {"filter", w.filter, 5},
        {"displayType", w.displayType, 1},
        {"displayMode", w.displayMode, 1},
        {"bucketsAcross", w.bucketsAcross, 10},
        {"bucketsDown", w.bucketsDown, 8},
        {"bucketsTotal", w.bucketsTotal, 80},
        {"projection", w.projection, 1},
        {"gridSize", w.gridSize, 256},
        {"memAvailMinimum", w.memAvailMinimum, 33554432},
        {"maxRayDepth", w.maxRayDepth, 4},
        {"rayAccelerator", w.rayAccelerator, 2},
        {"numThreads", w.numThreads, 1},
        {"frameNumber", w.frameNumber, 3},
        {"colorQuantizer.one", w.colorQuantizer.one, 255},
        {"colorQuantizer.maximum", w.colorQuantizer.maximum, 255},
        {"depthQuantizer.one", w.depthQuantizer.one, 0},
        {"allowDisplacement", w.allowDisplacement, 1},
        {"occlusionCulling", w.occlusionCulling, 1},
        {"superSampleRays", w.superSampleRays, 1},
        {"addOutlines", w.addOutlines, 0},
        {"allowAutoSizeBucket", w.allowAutoSizeBucket, 0},
        {"rayGeometryFlag", w.rayGeometryFlag, 0},
        {"errorRingNext", w.errorRingNext, 0},
        {"fatalError", w.fatalError, 0},
        {"memoryExhausted", w.memoryExhausted, 0},
        {"currentAttribute", w.currentAttribute, 0},
        {"motionSampleCount", w.motionSampleCount, 1},
        {"listGrowth", w.listGrowth, 32768},
        {"renderAtFrameEnd", w.renderAtFrameEnd, 1},
    };
    for (const IntRow& row : ints) {
        EXPECT_EQ(row.value, row.expected) << row.name;
    }
    EXPECT_STREQ(w.displayName, "Untitled");
    EXPECT_STREQ(w.irradianceCacheFile, "");
    EXPECT_EQ(w.imager.nodes, nullptr);
    // All six transforms must be the identity with a single sample. In a flat 4x4 matrix the
    // diagonal sits at indices 0, 5, 10 and 15, which are the multiples of 5.
    for (const QR_Transform* t : {&w.worldToCamera, &w.cameraToWorld, &w.cameraToScreen, &w.screenToCamera,
                                  &w.worldToScreen, &w.screenToWorld}) {
        EXPECT_EQ(t->samples, 1);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(t->matrices[0][i], i % 5 == 0 ? 1.0f : 0.0f);
        }
    }
}

TEST(QR_RiOptions, LockedSettingsSurviveTheReset)
{
    // Runs the same edits with and without the lock. The unlocked pass shows that the reset would
    // overwrite these fields, so keeping them in the other pass is due to the lock alone.
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        auto world = ResetWorld();
        world->rasterResolution = {320, 240};
        world->samplingRate = {5, 5};
        world->displayMode = 4;
        world->bucketsAcross = 3;
        world->bucketSize = {16, 16};
        // The lock covers resolution, sampling rate, display mode and bucket count, but the frame
        // number still follows the reset argument, so 7 is expected in both passes.
        world->settingsLocked = locked;
        QR_RiInitOptions(world.get(), 7);
        EXPECT_EQ(world->rasterResolution.x, locked ? 320 : 640);
        EXPECT_EQ(world->rasterResolution.y, locked ? 240 : 480);
        EXPECT_EQ(world->samplingRate.x, locked ? 5 : 3);
        EXPECT_EQ(world->displayMode, locked ? 4 : 1);
        EXPECT_EQ(world->bucketsAcross, locked ? 3 : 10);
        EXPECT_EQ(world->bucketSize.x, 32);  // never locked
        EXPECT_EQ(world->frameNumber, 7);
    }
}

TEST(QR_RiOptions, ThreadCountIsCappedAt32)
{
    // Only the upper end is limited: 33 becomes 32, while 0 and -3 are stored as given. Code that
    // reads numThreads therefore can't assume it is positive.
    const std::pair<int, int> rows[] = {{64, 32}, {33, 32}, {32, 32}, {8, 8}, {0, 0}, {-3, -3}};
    for (auto [given, stored] : rows) {
        auto world = ResetWorld();
        int value = given;
        // The variadic form takes token and value pairs and needs a closing nullptr, as the
        // argument list carries no count.
        QR_RiOption(world.get(), "settings", "numThreads", &value, nullptr);
        EXPECT_EQ(world->numThreads, stored) << given;
    }
}

TEST(QR_RiOptions, VariadicRequestWithoutAValueChangesNothing)
{
    auto world = ResetWorld();
    // Here the nullptr stands where the value would be, so the token has no partner and is
    // dropped. In the next call the list ends before any token.
    QR_RiOption(world.get(), "settings", "numThreads", nullptr);
    QR_RiOption(world.get(), "settings", nullptr);
    EXPECT_EQ(world->numThreads, 1);
}

TEST(QR_RiOptions, MemoryMinimumIsClampedAndTruncated)
{
    // Converting a float outside the target range to an integer is undefined, so the limits must
    // apply before the cast. 4294967296 is 2^32, one more than a uint32_t can hold, and is stored
    // as 4294967295. NaN gives 0, and 3.5 loses its fraction.
    const std::pair<float, uint32_t> rows[] = {
        {-5.0f, 0}, {3.5f, 3}, {4294967296.0f, 4294967295u}, {1e12f, 4294967295u}, {NAN, 0}, {0.0f, 0},
    };
    for (auto [given, stored] : rows) {
        auto world = ResetWorld();
        float value = given;
        Option(world.get(), "settings", "memAvailMinimum", &value);
        EXPECT_EQ(world->memAvailMinimum, stored) << given;
    }
}

TEST(QR_RiOptions, CacheErrorsBelowAHundredthBecomeZero)
{
    // The threshold itself is kept: 0.01 stays 0.01, while 0.005 and negative input become 0. As
    // maxError starts at 0.8, a 0 there shows that the request was applied.
    const std::pair<float, float> rows[] = {{0.005f, 0}, {0.01f, 0.01f}, {0.5f, 0.5f}, {-1.0f, 0}};
    for (const char* option : {"maxError", "maxAOError"}) {
        for (auto [given, stored] : rows) {
            auto world = ResetWorld();
            float value = given;
            Option(world.get(), "irradiance", option, &value);
            EXPECT_EQ(std::string(option) == "maxError" ? world->maxError : world->maxAOError, stored)
                << option << " " << given;
        }
    }
}

// The accelerator name travels in the token, so the value can be null. Matching is case-sensitive:
// "KDTREE" is treated like any unknown name, which selects accelerator 0 and raises the flag. The
// flag is what separates that result from an explicit "none".
TEST(QR_RiOptions, AcceleratorIsNamedByTheFirstToken)
{
    struct Row {
        const char* name;
        int accelerator;
        bool flag;
    };
    const Row rows[] = {{"none", 0, false},   {"voxel", 1, false}, {"hbvo", 2, false},
                        {"kdtree", 3, false}, {"bogus", 0, true},  {"KDTREE", 0, true}};
    for (const Row& row : rows) {
        auto world = ResetWorld();
        // Starts the flag at the opposite of the expected result, so a request that left it alone
        // would fail for known and unknown names alike.
        world->rayGeometryFlag = !row.flag;
        Option(world.get(), "rayaccelerator", row.name, nullptr);
        EXPECT_EQ(world->rayAccelerator, row.accelerator) << row.name;
        EXPECT_EQ(world->rayGeometryFlag, row.flag) << row.name;
    }
}

// With two pairs sent to "settings", addOutlines takes effect and numThreads keeps its default of
// 1. Setting several options of this group takes one request for each.
TEST(QR_RiOptions, FirstTokenGroupsSetOnlyTheFirstOption)
{
    auto world = ResetWorld();
    int on = 1, threads = 8;
    char* tokens[] = {Text("addOutlines"), Text("numThreads")};
    void* values[] = {&on, &threads};
    QR_RiOptionV(world.get(), "settings", 2, tokens, values);
    EXPECT_TRUE(world->addOutlines);
    EXPECT_EQ(world->numThreads, 1);
    // An empty list changes nothing, not even the accelerator's flag.
    QR_RiOptionV(world.get(), "settings", 0, tokens, values);
    // With a count of 0 the null arrays must not be read. An unknown accelerator name would have
    // given 0 and a raised flag, so the 2 and the false below show that an empty list isn't
    // handled as one.
    QR_RiOptionV(world.get(), "rayaccelerator", 0, nullptr, nullptr);
    QR_RiOptionV(world.get(), "limits", 0, nullptr, nullptr);
    EXPECT_EQ(world->rayAccelerator, 2);
    EXPECT_FALSE(world->rayGeometryFlag);
    // An unknown group and a null group name are both ignored, even though the token and value
    // lists are filled.
    QR_RiOptionV(world.get(), "no such group", 2, tokens, values);
    QR_RiOptionV(world.get(), nullptr, 2, tokens, values);
    EXPECT_EQ(world->numThreads, 1);
}

TEST(QR_RiOptions, BooleanSettingsReadTheLowestByte)
{
    // 256 is 0x100, whose lowest byte is 0, so it reads as false although the int is nonzero. 257
    // is 0x101 and reads as true, as does -1 with all its bits set.
    const std::pair<int, bool> rows[] = {{1, true}, {0, false}, {256, false}, {257, true}, {-1, true}};
    for (auto [given, stored] : rows) {
        auto world = ResetWorld();
        int value = given;
        Option(world.get(), "settings", "allowDisplacement", &value);
        Option(world.get(), "settings", "giOnlyRender", &value);
        EXPECT_EQ(world->allowDisplacement, stored) << given;
        EXPECT_EQ(world->giOnlyRender, stored) << given;
    }
    auto world = ResetWorld();
    // As an IEEE float, 1.0 has the bits 0x3F800000. Culling is on after the reset, so the false
    // below comes from this request.
    float asFloat = 1.0f;  // lowest byte 0: reads as false
    Option(world.get(), "settings", "occlusionCulling", &asFloat);
    EXPECT_FALSE(world->occlusionCulling);
}

TEST(QR_RiOptions, LimitsAndIrradianceValues)
{
    auto world = ResetWorld();
    // The bucket sizes are read as two ints from one pointer, and maxraydepth as an int, whereas
    // gridsize and the irradiance numbers are floats, even those stored as integers. Passing the
    // wrong type would reinterpret the bits, not convert the number.
    int bucket[2] = {16, 24}, minimum[2] = {2, 3}, depth = 7;
    float grid = 100.7f, samples = 12.9f, huge = 1e20f, strength = 0.25f;
    Option(world.get(), "limits", "bucketsize", bucket);
    Option(world.get(), "limits", "minbucketsize", minimum);
    Option(world.get(), "limits", "gridsize", &grid);
    Option(world.get(), "limits", "maxraydepth", &depth);
    Option(world.get(), "irradiance", "nSamples", &samples);
    Option(world.get(), "irradiance", "depth", &huge);
    Option(world.get(), "irradiance", "strength", &strength);
    EXPECT_EQ(world->bucketSize.x, 16);
    EXPECT_EQ(world->bucketSize.y, 24);
    // Setting bucketsize also updates the original size, while the maximum keeps its default of
    // 128.
    EXPECT_EQ(world->origBucketSize.y, 24);
    EXPECT_EQ(world->minBucketSize.y, 3);
    EXPECT_EQ(world->maxBucketSize.x, 128);
    EXPECT_EQ(world->gridSize, 100);
    EXPECT_EQ(world->maxRayDepth, 7);
    // Fractions are cut off, not rounded: 12.9 gives 12 and 100.7 gives 100. A value too big for
    // an int, such as 1e20, stops at INT32_MAX.
    EXPECT_EQ(world->giSamples, 12);
    EXPECT_EQ(world->giMaxDepth, INT32_MAX);
    EXPECT_EQ(world->giStrength, 0.25f);

    // Capture begins just before the oversized request, so the text compared below holds that one
    // warning. 20000 is cut to 16384, and code 42 lands in slot 0 because the reset put the ring
    // index at 0.
    qrtest::PrintCapture print;
    float tooLarge = 20000;
    Option(world.get(), "limits", "gridsize", &tooLarge);
    EXPECT_EQ(world->gridSize, 16384);
    EXPECT_EQ(print.text(), "Warning: Maximum gridsize exceeded. Clamping value.\n");
    EXPECT_EQ(world->errorCodes[0], 42);

    std::string file = "/tmp/cache.irr";
    Option(world.get(), "irradiance", "cachefile", &file[0]);
    EXPECT_STREQ(world->irradianceCacheFile, "/tmp/cache.irr");
    // A name that is too long is cut to 1023 characters and still terminated, which the conversion
    // back to a string below depends on.
    std::string longFile(3000, 'f');
    Option(world.get(), "irradiance", "cachefile", &longFile[0]);
    EXPECT_EQ(std::string(world->irradianceCacheFile), longFile.substr(0, 1023));
}

TEST(QR_RiOptions, ToneMapperSetsWhatIsGiven)
{
    auto world = ResetWorld();
    int type = 2;
    float gain = 1.5f;
    // Unlike "settings", this group applies every pair given here, and type need not come first.
    // The exposure isn't named, so it stays at 0.
    char* tokens[] = {Text("gain"), Text("type")};
    void* values[] = {&gain, &type};
    QR_RiOptionV(world.get(), "tonemapper", 2, tokens, values);
    EXPECT_EQ(world->toneMapper, 2);
    EXPECT_EQ(world->toneGain, 1.5f);
    EXPECT_EQ(world->toneExposure, 0.0f);
}

TEST(QR_RiOptions, OutlinesResetTheBrushThenApplyWhatIsGiven)
{
    auto world = ResetWorld();
    // Leftover brush values show the reset at work: the request names only a colour, yet the
    // minimum size goes from 9 back to 2.
    world->minBrushSize = 9;
    world->brushColor[2] = 99;
    // Components are scaled by 255 and truncated, so 0.5 gives 127.5 and is stored as 127.
    float color[3] = {1, 0.5f, 0};
    QR_RiOption(world.get(), "outlines", "color", color, nullptr);
    EXPECT_TRUE(world->addOutlines);
    EXPECT_EQ(world->minBrushSize, 2);
    EXPECT_EQ(world->maxBrushSize, 6);
    EXPECT_EQ(world->brushVarianceScale, 8);
    EXPECT_EQ(world->brushJitter, 0.5f);
    EXPECT_EQ(world->brushColor[0], 255);
    EXPECT_EQ(world->brushColor[1], 127);
    EXPECT_EQ(world->brushColor[2], 0);

    // Out-of-range components are limited before they become bytes: 2.0 gives 255, while -1.0 and
    // NaN give 0. The named size and jitter replace the brush defaults, and the unnamed maximum
    // size is still 6.
    float minSize = 1, jitter = 0.1f, outside[3] = {2.0f, -1.0f, NAN};
    QR_RiOption(world.get(), "outlines", "minsize", &minSize, "jitter", &jitter, "color", outside, nullptr);
    EXPECT_EQ(world->minBrushSize, 1);
    EXPECT_EQ(world->maxBrushSize, 6);
    EXPECT_EQ(world->brushJitter, 0.1f);
    EXPECT_EQ(world->brushColor[0], 255);
    EXPECT_EQ(world->brushColor[1], 0);
    EXPECT_EQ(world->brushColor[2], 0);
}

}  // namespace

}  // namespace qr_rioptions_test
