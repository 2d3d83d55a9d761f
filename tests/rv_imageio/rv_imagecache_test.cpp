#include "rv_imageio/rv_imagecache.h"

#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using imageio_test::TempDir;

namespace {

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(40, 30, 32), RV_OK);
        imageio_test::FillPattern(&image);
        fPath = fDir.File("picture.png");
        ASSERT_EQ(RV_ImageIo::SaveImage(fPath.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);
    }
    void TearDown() override { RV_ImageCache::Shutdown(); }

    RV_ImageCache* Cache() { return RV_ImageCache::Instance(); }

    TempDir fDir;
    std::string fPath;
};

TEST_F(ImageCacheTest, InstanceIsOneObjectUntilShutdown)
{
    RV_ImageCache* first = RV_ImageCache::Instance();
    EXPECT_EQ(RV_ImageCache::Instance(), first);
    EXPECT_EQ(RV_ImageCache::gImageCache, first);
    RV_ImageCache::Shutdown();
    EXPECT_EQ(RV_ImageCache::gImageCache, nullptr);
}

TEST_F(ImageCacheTest, OnePathIsReadOnceSharedAndLeavesWithItsLastUser)
{
    auto a = std::make_unique<RV_CachedImage>();
    auto b = std::make_unique<RV_CachedImage>();
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), a.get(), 0, false), RV_OK);
    ASSERT_TRUE(a->IsValid());

    // The file is gone, yet the second request succeeds: it shares what was read the first time.
    ASSERT_EQ(std::remove(fPath.c_str()), 0);
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), b.get(), 0, false), RV_OK);
    EXPECT_EQ(b->Bits(), a->Bits());
    EXPECT_EQ(b->Width(), 40);
    EXPECT_EQ(b->RowBytes(), a->RowBytes());

    // Deleting one sharer keeps the pixels for the other.
    a.reset();
    ASSERT_TRUE(b->IsValid());
    EXPECT_EQ(b->PixelPtr(39, 29)[0], uint8_t(255 - (39 * 7 + 29 * 3) % 256));

    // With the last sharer gone the path leaves the cache: loading it again reads the file,
    // which no longer exists.
    b.reset();
    RV_CachedImage c;
    EXPECT_EQ(Cache()->LoadImage(fPath.c_str(), &c, 0, false), RV_ERR_FILE_NOT_OPENED);
    EXPECT_FALSE(c.IsValid());
}

TEST_F(ImageCacheTest, TheKeyIsThePathAlone)
{
    RV_CachedImage full;
    RV_CachedImage small;
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &full, 0, false), RV_OK);
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &small, 10, true), RV_OK);
    EXPECT_EQ(small.Bits(), full.Bits());
    EXPECT_EQ(small.Width(), 40);
}

TEST_F(ImageCacheTest, ReinitialisingASharerGivesItPrivatePixels)
{
    VELMORA_REQUIRE_CORPUS();
    RV_CachedImage a;
    RV_CachedImage b;
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &a, 0, false), RV_OK);
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &b, 0, false), RV_OK);
    ASSERT_EQ(b.Initialize(40, 30, 32), RV_OK);  // same size, still a new private buffer
    EXPECT_NE(b.Bits(), a.Bits());
    memset(b.Bits(), 0, size_t(b.RowBytes()) * 30);
    EXPECT_EQ(a.PixelPtr(1, 1)[1], uint8_t((13 + 5) % 256));

    // Loading into the cached image through the registry directly does not write into the master.
    RV_CachedImage c;
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &c, 0, false), RV_OK);
    ASSERT_EQ(RV_ImageIo::LoadImage("../shared/corpora/png/basn2c08.png", &c, 0, false), RV_OK);
    EXPECT_NE(c.Bits(), a.Bits());
    EXPECT_EQ(a.PixelPtr(1, 1)[1], uint8_t((13 + 5) % 256));
}

TEST_F(ImageCacheTest, FailedLoadCachesNothing)
{
    const std::string unknown = fDir.File("data.xyz");
    ASSERT_TRUE(imageio_test::WriteFileBytes(unknown, {1, 2, 3}));
    RV_CachedImage image;
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(Cache()->LoadImage(unknown.c_str(), &image, 0, false), RV_ERR_UNKNOWN_FORMAT);
    EXPECT_FALSE(image.IsValid());

    // A later request tries the file again.
    ASSERT_EQ(std::rename(fPath.c_str(), unknown.c_str()), 0);
    const std::string png = fDir.File("later.png");
    EXPECT_EQ(Cache()->LoadImage(png.c_str(), &image, 0, false), RV_ERR_FILE_NOT_OPENED);
    ASSERT_EQ(std::rename(unknown.c_str(), png.c_str()), 0);
    EXPECT_EQ(Cache()->LoadImage(png.c_str(), &image, 0, false), RV_OK);
    EXPECT_TRUE(image.IsValid());
}

TEST_F(ImageCacheTest, PrivateImageBehavesLikeABaseImage)
{
    RV_CachedImage image;
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.Initialize(0, 5, 32), RV_ERR_BAD_ARGUMENT);
    ASSERT_EQ(image.Initialize(6, 5, 32), RV_OK);
    EXPECT_EQ(image.RowBytes(), 24);
    image.Free();
    EXPECT_FALSE(image.IsValid());
}

TEST_F(ImageCacheTest, SharersOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    RV_CachedImage keep;
    ASSERT_EQ(Cache()->LoadImage(fPath.c_str(), &keep, 0, false), RV_OK);
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                RV_CachedImage image;
                if (Cache()->LoadImage(fPath.c_str(), &image, 0, false) != RV_OK ||
                    image.Bits() != keep.Bits())
                    failures[t]++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(failures[t], 0);
}

// One image loaded on some threads while others free it: the locks are always taken in the same
// order (the image's, then the cache's), so nothing deadlocks, and the master's count ends right.
TEST_F(ImageCacheTest, OneImageLoadedAndFreedOnSeveralThreadsAtOnce)
{
    constexpr int kRounds = 10000;  // enough for the opposite lock order to deadlock most runs
    RV_CachedImage shared;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                if (t % 2 == 0) {
                    if (Cache()->LoadImage(fPath.c_str(), &shared, 0, false) != RV_OK)
                        failures[t]++;
                } else {
                    shared.Free();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(failures[t], 0) << "thread " << t;

    // Once the image lets go, no share is left: the path leaves the cache and a new request has to
    // read the file, which is gone.
    shared.Free();
    ASSERT_EQ(std::remove(fPath.c_str()), 0);
    RV_CachedImage again;
    EXPECT_EQ(Cache()->LoadImage(fPath.c_str(), &again, 0, false), RV_ERR_FILE_NOT_OPENED);
}

}  // namespace
