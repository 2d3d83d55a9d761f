/*
 * Exercises the start of a render, from making a world to the state a begin leaves in it.
 * QR_RiBegin makes a world when the caller's pointer is null and otherwise resets the one it
 * points to, so most tests begin twice on one pointer to see what is reset and what stays. A begin
 * copies the host's table slot by slot under differing rules, restores the option defaults,
 * rewinds the random generator and loads the components, or leaves the loading to the host's
 * syncShaders. A world that cannot be made is reported by a message and a null pointer.
 */
#include "raytrace/QR_RiBegin.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>

namespace {

using qrtest::PrintCapture;

// Distinct non-null values for every slot of a host table.
template <typename T>
T Fake(int n)
{
    // The values lie 16 apart: Fake(5) is 0x1000 + 80 = 0x1050. They may be compared but not
    // called or dereferenced.
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x1000 + 16 * n));
}

// The argument of each Fake is the slot number used in the comments of the tests, so movieFPS is
// 11 and textureSample 18. Slot 7, syncShaders, is the one left null.
QR_HostFuncs FullHost()
{
    QR_HostFuncs h{};
    h.bucketDraw = Fake<decltype(h.bucketDraw)>(0);
    h.bucketDrawData = Fake<void*>(1);
    h.textureIndex = Fake<decltype(h.textureIndex)>(2);
    h.imageLoaded = Fake<decltype(h.imageLoaded)>(3);
    h.spareHook = Fake<void*>(4);
    h.message = Fake<decltype(h.message)>(5);
    h.ribProgress = Fake<decltype(h.ribProgress)>(6);
    h.syncShaders = nullptr;  // called by the begin: tested on its own
    h.syncShadersData = Fake<void*>(8);
    h.lightHook = Fake<void*>(9);
    h.progress = Fake<decltype(h.progress)>(10);
    h.movieFPS = Fake<decltype(h.movieFPS)>(11);
    h.illuminance = Fake<decltype(h.illuminance)>(12);
    h.illuminanceData = Fake<void*>(13);
    h.rayTrace = Fake<decltype(h.rayTrace)>(14);
    h.rayTraceData = Fake<void*>(15);
    h.mipCacheFile = Fake<decltype(h.mipCacheFile)>(16);
    h.mipCacheFileData = Fake<void*>(17);
    h.textureSample = Fake<decltype(h.textureSample)>(18);
    h.textureRelease = Fake<decltype(h.textureRelease)>(19);
    return h;
}

TEST(QR_RiBegin, ANullHostLeavesEverySlotNullAndLoadsTheComponents)
{
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    ASSERT_NE(world, nullptr);
    const QR_HostFuncs empty{};
    // Comparing the bytes of the whole table against a zeroed one also covers slots added later.
    EXPECT_EQ(memcmp(&world->host, &empty, sizeof empty), 0);
    EXPECT_NE(world->componentTable, nullptr);
    EXPECT_EQ(world->componentCount, 0);
    EXPECT_EQ(world->declarationCount, 119);
    EXPECT_EQ(world->sampleNetSize, 128);
    ASSERT_NE(world->sampleNet, nullptr);
    // Entry (a, b) = (a + rev7(b) / 128, b + rev7(a) / 128): rev7(1) = 64, rev7(3) = 96.
    EXPECT_FLOAT_EQ(world->sampleNet[1 * 128 + 3].x, 3.5f);
    // Here a = 3 and b = 1, so the index is b * 128 + a: x = 3 + 64 / 128 = 3.5 and y = 1 + 96 /
    // 128 = 1.75.
    EXPECT_FLOAT_EQ(world->sampleNet[1 * 128 + 3].y, 1.75f);
    EXPECT_EQ(world->rasterResolution.x, 640);
    EXPECT_EQ(world->numThreads, 1);
    EXPECT_EQ(world->sides, 1);
    EXPECT_GT(world->availableMemory, 0u);
    QR_RiEnd(world);
}

TEST(QR_RiBegin, HostSlotsAreCopiedByTheirRules)
{
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    // What the world held before: slots 11, 18 and 19 are never touched by a begin.
    world->host.movieFPS = Fake<decltype(world->host.movieFPS)>(31);
    // The marks 31, 38 and 39 differ from the 11, 18 and 19 of FullHost, so a kept slot can be
    // told from a copied one.
    world->host.textureSample = Fake<decltype(world->host.textureSample)>(38);
    world->host.textureRelease = Fake<decltype(world->host.textureRelease)>(39);
    // Neither null nor the host's value, so the null found later must have been written by the
    // begin.
    world->host.imageLoaded = Fake<decltype(world->host.imageLoaded)>(33);
    QR_HostFuncs host = FullHost();
    // The begin must get through without calling a fake, since such a call would jump to a made-up
    // address.
    QR_RiBegin(&world, &host);
    const QR_HostFuncs& h = world->host;
    EXPECT_EQ(h.bucketDraw, host.bucketDraw);
    EXPECT_EQ(h.bucketDrawData, host.bucketDrawData);
    EXPECT_EQ(h.textureIndex, host.textureIndex);
    EXPECT_EQ(h.spareHook, host.spareHook);
    EXPECT_EQ(h.message, host.message);
    EXPECT_EQ(h.ribProgress, host.ribProgress);
    EXPECT_EQ(h.syncShadersData, host.syncShadersData);
    EXPECT_EQ(h.progress, host.progress);
    EXPECT_EQ(h.illuminance, host.illuminance);
    EXPECT_EQ(h.illuminanceData, host.illuminanceData);
    EXPECT_EQ(h.rayTrace, host.rayTrace);
    EXPECT_EQ(h.rayTraceData, host.rayTraceData);
    // Never copied; 3, 9, 16 and 17 cleared, 11, 18 and 19 kept.
    EXPECT_EQ(h.imageLoaded, nullptr);
    EXPECT_EQ(h.lightHook, nullptr);
    EXPECT_EQ(h.mipCacheFile, nullptr);
    EXPECT_EQ(h.mipCacheFileData, nullptr);
    EXPECT_EQ(h.movieFPS, Fake<decltype(h.movieFPS)>(31));
    EXPECT_EQ(h.textureSample, Fake<decltype(h.textureSample)>(38));
    EXPECT_EQ(h.textureRelease, Fake<decltype(h.textureRelease)>(39));

    // Null data slots 1, 13, 15 clear the world's copies; other null slots leave them null.
    QR_HostFuncs sparse{};
    // The world still holds the fakes of the full host, so the nulls below come from this begin.
    QR_RiBegin(&world, &sparse);
    EXPECT_EQ(world->host.bucketDrawData, nullptr);
    EXPECT_EQ(world->host.illuminanceData, nullptr);
    EXPECT_EQ(world->host.rayTraceData, nullptr);
    EXPECT_EQ(world->host.bucketDraw, nullptr);
    EXPECT_EQ(world->host.progress, nullptr);
    world->host.message = nullptr;  // the fake must not be called by the end
    QR_RiEnd(world);
}

// The hook is handed nothing but the world, so it records its calls in these two variables. They
// outlive a test, so one that counts calls has to zero sSyncCalls first.
int sSyncCalls = 0;
QR_World* sSyncWorld = nullptr;
int CountSync(void* world)
{
    ++sSyncCalls;
    sSyncWorld = static_cast<QR_World*>(world);
    return 0;
}

TEST(QR_RiBegin, SyncShadersReplacesTheBuiltInLoader)
{
    QR_HostFuncs host{};
    host.syncShaders = &CountSync;
    sSyncCalls = 0;
    QR_World* world = nullptr;
    QR_RiBegin(&world, &host);
    EXPECT_EQ(sSyncCalls, 1);
    // The hook got the same world that the begin hands back to the caller.
    EXPECT_EQ(sSyncWorld, world);
    // The built-in loader did not run as well: without the hook this table is filled.
    EXPECT_EQ(world->componentTable, nullptr);
    QR_RiEnd(world);
}

TEST(QR_RiBegin, CantContinueFollowsTheStopFlags)
{
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    EXPECT_EQ(QR_RiCantContinue(world), 0);
    PrintCapture print;
    // The report is used for its side effect: it raises a stop flag in the world. The capture
    // above takes its text.
    QR_RiErrorPrint(world, 1, 3, "stop");
    EXPECT_EQ(QR_RiCantContinue(world), 1);
    // A new begin on the same world clears the stop.
    QR_RiBegin(&world, nullptr);
    EXPECT_EQ(QR_RiCantContinue(world), 0);
    // Running out of memory is a second cause, enough on its own without any error report.
    world->memoryExhausted = true;
    EXPECT_EQ(QR_RiCantContinue(world), 1);
    // A null world answers 0, the same as a world that may go on.
    EXPECT_EQ(QR_RiCantContinue(nullptr), 0);
    QR_RiEnd(world);
}

TEST(QR_RiBegin, BeginningAgainRestoresTheFullDefaults)
{
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    world->rasterResolution = {320, 240};
    world->bucketsAcross = 3;
    world->numThreads = 8;
    world->settingsLocked = true;  // a begin unlocks before the reset
    world->textureCount = 4;
    // Only the count is raised and no objects stand behind it, so the reset has no real entries to
    // visit here.
    world->objects->count = 7;
    QR_RiBegin(&world, nullptr);
    EXPECT_EQ(world->rasterResolution.x, 640);
    EXPECT_EQ(world->rasterResolution.y, 480);
    EXPECT_EQ(world->bucketsAcross, 10);
    EXPECT_EQ(world->bucketsDown, 8);
    EXPECT_EQ(world->numThreads, 1);
    EXPECT_FALSE(world->settingsLocked);
    EXPECT_EQ(world->textureCount, 0);
    EXPECT_EQ(world->objects->count, 0);
    QR_RiEnd(world);
}

// Each world begins with a generator of its own at the first draw after seed 1: drawing from or
// reseeding one world's leaves another's sequence where it stood, and beginning again rewinds.
TEST(QR_RiBegin, EachWorldBeginsWithItsOwnGeneratorAtSeedOne)
{
    QR_SFMT seedOne;
    // A generator outside any world, seeded alike, supplies the expected first and second draws.
    QR_platform_srandom(seedOne, 1);
    const float first = QR_platform_random(seedOne), second = QR_platform_random(seedOne);
    QR_World* a = nullptr;
    QR_RiBegin(&a, nullptr);
    EXPECT_EQ(QR_platform_random(a->random), first);
    QR_World* b = nullptr;
    QR_RiBegin(&b, nullptr);
    // Reseeding b between the two draws from a is where shared state would show: a must still give
    // its second value.
    QR_platform_srandom(b->random, 1234);
    const float reseeded = QR_platform_random(b->random);
    EXPECT_NE(reseeded, first);
    EXPECT_EQ(QR_platform_random(a->random), second);
    QR_RiBegin(&b, nullptr);
    EXPECT_EQ(QR_platform_random(b->random), first);
    QR_RiEnd(a);
    QR_RiEnd(b);
}

TEST(QR_RiBegin, AWorldThatCannotBeMadeIsReported)
{
    PrintCapture print;
    QR_World* world = nullptr;
    QR_platform_failAllocationsAfter(1);
    QR_RiBegin(&world, nullptr);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(world, nullptr);
    // Allocation works again by now; this time the begin fails because there is nowhere to store
    // the world. The message is the same, so the capture holds it twice.
    QR_RiBegin(nullptr, nullptr);
    // The text announces the end of the process, but the begin returns to its caller, and the
    // checks here depend on that.
    const std::string failed = "SEVERE ERROR: RiBegin failed!\nThe process will now terminate.\n";
    EXPECT_EQ(print.text(), failed + failed);
}

TEST(QR_RiBegin, ResetsFreeNothing)
{
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    // The map lives on the stack, so a reset that freed the entry would pass a stack address to
    // the allocator. The pointer may only be dropped.
    QR_pixMap map{};
    world->texturePixMaps[5] = &map;
    world->textureCount = 6;
    world->lightCount = 2;
    QR_RiInitTextures(world);
    QR_RiInitLights(world);
    EXPECT_EQ(world->texturePixMaps[5], nullptr);
    EXPECT_EQ(world->textureCount, 0);
    EXPECT_EQ(world->lightCount, 0);
    EXPECT_EQ(world->lights, nullptr);
    world->host.movieFPS = Fake<decltype(world->host.movieFPS)>(1);
    world->host.progress = Fake<decltype(world->host.progress)>(2);
    // Follows the same split as a full begin: progress is cleared and movieFPS is kept.
    QR_RiInitHostFunctions(world);
    EXPECT_EQ(world->host.progress, nullptr);
    EXPECT_NE(world->host.movieFPS, nullptr);
    // The fake movieFPS is still in the table, so this relies on the end not calling it.
    QR_RiEnd(world);
}

}  // namespace
