/*
 * Checks how textures set on a CPB_Context3d reach its scanners, mip maps and texture manager, and
 * how they are removed again. SetTexture is driven through the colour, environment and bump
 * channels, with plain and managed flags, and the tests then read the scanner members to see what
 * arrived. Managed textures are followed through replacement, deletion, ageing by frame count and
 * sharing between two contexts. The rest covers values derived from textures: offsets, masks,
 * environment coordinates and embossed bump pixels.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_TextureManager.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace pb_context3dtextures_test {

namespace {

// The bytes all start at 0x40, so an untouched image is flat, which the bump test relies on. depth
// / 8 is a whole number of bytes, so depth must be a multiple of 8.
struct Image {
    std::vector<uint8_t> pixels;
    CPB_PixelBucket bucket{};
    Image(int width, int height, int depth = 32) : pixels(size_t(width) * height * (depth / 8), 0x40)
    {
        bucket.Set(pixels.data(), width * (depth / 8), width, height, depth, true);
    }
};

int gUpdates = 0;
int32_t CountUpdate(CPB_Scanner*)
{
    ++gUpdates;
    return 0;
}

const auto kPlain = IPB_Context3d::ETextureFlag(0);
const auto kManaged = IPB_Context3d::kTextureManaged;

}  // namespace

TEST(PB_Context3dTextures, ColourTexture)
{
    CPB_Context3d c;
    Image colour(16, 16), texture(64, 32);
    c.AttachBucket(colour.bucket);
    c.SetRenderMode(IPB_Context3d::kRenderTexture);  // the line scanners keep textures in this mode
    EXPECT_TRUE(c.SetTexture(nullptr, 0, kPlain, IPB_Context3d::kChannelColor));  // nothing to remove
    EXPECT_EQ(c.GetTexture(), nullptr);
    // Id 0 makes the context use the pixel address as the id. The cast to unsigned long drops the
    // upper half where that type has 32 bits, and the expected value is cut the same way.
    ASSERT_TRUE(c.SetTexture(&texture.bucket, 0, kPlain, IPB_Context3d::kChannelColor));
    EXPECT_EQ(c.GetTextureID(),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(texture.pixels.data())));
    ASSERT_NE(c.GetTexture(), nullptr);
    EXPECT_EQ(c.mScannerT.mTexture, c.GetTexture());
    // The masks are size minus one: 64 wide gives 63 and 32 high gives 31.
    EXPECT_EQ(c.mScannerTRGB.mUMask, 63u);
    EXPECT_EQ(c.mScannerE.mVMask, 31u);
    EXPECT_EQ(c.mLineScannerEnv.mTexture, c.GetTexture());
    EXPECT_EQ(c.mMipMap, nullptr);  // unmanaged: no mip map
    // The same pixels again: nothing is touched.
    c.mScannerT.mUpdateHook = CountUpdate;
    // Cleared by hand: if setting the same pixels again passed the texture on, this pointer would
    // be filled once more.
    c.mScannerT.mTexture = nullptr;
    gUpdates = 0;
    ASSERT_TRUE(c.SetTexture(&texture.bucket, 0, kPlain, IPB_Context3d::kChannelColor));
    EXPECT_EQ(c.mScannerT.mTexture, nullptr);
    EXPECT_EQ(gUpdates, 0);
    // Removing it changes the depth to -1: the scanners re-select.
    ASSERT_TRUE(c.SetTexture(nullptr, 0, kPlain, IPB_Context3d::kChannelColor));
    EXPECT_EQ(c.GetTexture(), nullptr);
    EXPECT_EQ(c.mTextureDepth, -1);
    EXPECT_GT(gUpdates, 0);
    // An unknown channel is refused, and so is selecting a texture by an id that the manager does
    // not hold.
    EXPECT_FALSE(c.SetTexture(&texture.bucket, 1, kPlain, IPB_Context3d::EChannel(3)));
    EXPECT_FALSE(c.SetTexture(1, kPlain, IPB_Context3d::kChannelColor));
}

TEST(PB_Context3dTextures, ManagedTexturesAndPurge)
{
    CPB_Context3d c;
    Image colour(8, 8), a(32, 32), b(16, 16);
    c.AttachBucket(colour.bucket);
    ASSERT_TRUE(c.SetTexture(&a.bucket, 7, kManaged, IPB_Context3d::kChannelColor));
    EXPECT_TRUE(c.IsTextureResident(7));
    ASSERT_NE(c.mMipMap, nullptr);
    EXPECT_EQ(c.mScannerT.mMipMap, c.mMipMap);
    EXPECT_EQ(c.mMipMap->LevelCount(), 4);
    // Another shape under the same id replaces the record.
    ASSERT_TRUE(c.SetTexture(&b.bucket, 7, kManaged, IPB_Context3d::kChannelColor));
    EXPECT_EQ(c.mMipMap->mBase.width, 16);
    ASSERT_TRUE(c.SetTexture(&a.bucket, 8, kManaged, IPB_Context3d::kChannelColor));
    // Ids 7 and 8 make two records; the second texture under id 7 took the place of the first
    // instead of adding one.
    EXPECT_EQ(c.GetTextureManager()->mHandles.Count(), 2);
    EXPECT_TRUE(c.DeleteTexture(8));
    EXPECT_FALSE(c.IsTextureResident(8));
    EXPECT_EQ(c.mMipMap, nullptr);  // the current mip map went with it
    ASSERT_TRUE(c.SetTexture(&a.bucket, 9, kManaged, IPB_Context3d::kChannelColor));

    // Despite its name, this call spares textures that are too recent, so ids 7 and 9 both stay.
    c.DeleteAllTextures();  // frame counter 0: nothing is old enough
    EXPECT_EQ(c.GetTextureManager()->mHandles.Count(), 2);
    for (int i = 0; i < 5; ++i)
        c.ClearBucket(nullptr);
    // ClearBucket advances the frame counter. After five clears the textures are 5 frames old,
    // which is not more than the limit of 5, so none go. The sixth clear makes them 6 frames old
    // and both are removed. The return value is the number removed.
    EXPECT_EQ(c.PurgeTextures(5), 0u);
    c.ClearBucket(nullptr);
    EXPECT_EQ(c.PurgeTextures(5), 2u);
    EXPECT_EQ(c.GetTextureManager()->mHandles.Count(), 0);

    // Sharing a manager: the last user deletes it with whatever it still holds.
    CPB_Context3d d;
    ASSERT_TRUE(d.SetTexture(&a.bucket, 3, kManaged, IPB_Context3d::kChannelColor));
    CPB_TextureManager* shared = d.GetTextureManager();
    // The context takes a share in the manager of d, so the count rises to 2 and it sees texture 3
    // without loading it.
    ASSERT_TRUE(c.AttachTextureManager(shared));
    EXPECT_EQ(shared->mOwnerCount, 2);
    EXPECT_TRUE(c.IsTextureResident(3));
    // Detaching gives back one share. With no manager left, d reports nothing resident and can
    // delete nothing, while the manager lives on until the other context lets go of it; shared
    // must not be used after that.
    d.DetachTextureManager();
    EXPECT_EQ(shared->mOwnerCount, 1);
    EXPECT_FALSE(d.IsTextureResident(3));
    EXPECT_FALSE(d.DeleteTexture(3));
}

TEST(PB_Context3dTextures, ScaleAndTranslation)
{
    CPB_Context3d c;
    // The scanners get translation divided by scale. The scale comes second here, so setting it
    // must work out the offset again: 1 / 2 = 0.5, and later 3 / 2 = 1.5.
    c.SetTextureTranslate(1, 1);
    c.SetTextureScale(2, 2);
    EXPECT_EQ(c.mScannerT.mTexOffsetU, 0.5f);
    EXPECT_EQ(c.mScannerE.mTexOffsetV, 0.5f);
    EXPECT_EQ(c.mLineScanner.mTexOffsetU, 0.5f);
    EXPECT_EQ(c.mLineScannerEnv.mTextureScaleU, 2.0f);
    EXPECT_EQ(c.mScannerTRGB.mTexScaleV, 2.0f);
    c.SetTextureTranslate(3, 1);
    EXPECT_EQ(c.mScannerT.mTexOffsetU, 1.5f);
}

TEST(PB_Context3dTextures, EnvironmentMap)
{
    CPB_Context3d c;
    Image env(256, 256), thin(1, 4);
    ASSERT_TRUE(c.SetTexture(&env.bucket, 0, kPlain, IPB_Context3d::kChannelEnv));
    // The shift is the power of two of the width: 256 is 2^8, so 8. The image one pixel wide gives
    // 0 although it is 4 high.
    EXPECT_EQ(c.mScannerE.mEnvShift, 8);
    // The line scanner keeps a pointer to the caller's bucket, while mScannerE has a bucket of its
    // own that describes the same pixels. The caller's bucket must therefore stay alive while it
    // is set.
    EXPECT_EQ(c.mLineScannerEnv.mEnvTexture, &env.bucket);
    EXPECT_EQ(c.mScannerE.mEnvBucket.pixels, env.pixels.data());
    ASSERT_TRUE(c.SetTexture(&thin.bucket, 0, kPlain, IPB_Context3d::kChannelEnv));
    EXPECT_EQ(c.mScannerE.mEnvShift, 0);
    ASSERT_TRUE(c.SetTexture(nullptr, 0, kPlain, IPB_Context3d::kChannelEnv));
    EXPECT_FALSE(c.mScannerE.mEnvBucket.valid);

    EXPECT_FALSE(c.HasEnvMap());
    ASSERT_TRUE(c.GenerateEnvMap());
    EXPECT_TRUE(c.HasEnvMap());
    ASSERT_NE(c.GetEnvMap(), nullptr);
    EXPECT_EQ(c.GetEnvMap()->width, 256);
    // The light map measures 258, two more than the 256 of the environment map built with it.
    EXPECT_EQ(c.mLightMap.GetSize(), 258);
    EXPECT_EQ(c.mScannerE.mEnvShift, 8);
    c.FreeEnvMap();
    EXPECT_FALSE(c.HasEnvMap());
    EXPECT_EQ(c.mEnvMap, nullptr);

    // Coordinates per normal: uniform scale, then a stretched one.
    CPB_Point3d normals[2] = {{1, 0, 0}, {0, 1, 0}};
    CPB_Point3d vertices[2] = {{0, 0, 1}, {0, 0, 1}};
    c.SetVerticesArray(vertices, 3, 2);
    c.SetNormalsArray(normals, 3, 2);
    CPB_Matrix3d m{};
    // The uniform scale of 3 must not show in the result. Normal (1, 0, 0) gives x = (1 + 1) / 2 =
    // 1 and y = (1 - 0) / 2 = 0.5; normal (0, 1, 0) gives y = (1 - 1) / 2 = 0.
    m.m[0] = m.m[4] = m.m[8] = 3.0f;
    ASSERT_TRUE(c.TransformEnv(&m));
    EXPECT_FLOAT_EQ(c.mEnvCoords[0].x, 1.0f);
    EXPECT_FLOAT_EQ(c.mEnvCoords[0].y, 0.5f);
    EXPECT_FLOAT_EQ(c.mEnvCoords[1].y, 0.0f);
    EXPECT_EQ(c.mDecoderE.mEnvCoords, c.mEnvCoords);
    // The scale is now uneven, but both normals lie along an axis and keep their direction, so the
    // coordinates stay the same within a small tolerance.
    m.m[4] = 1.0f;
    ASSERT_TRUE(c.TransformEnv(&m));
    EXPECT_NEAR(c.mEnvCoords[1].y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.mEnvCoords[0].x, 1.0f, 1e-5f);
    // With environment lighting the decoders make them from the eye's position.
    c.SetRenderHintf(8, 1.0f);
    // In this mode TransformEnv also has to work out the eye's origin, which the valid flag shows.
    ASSERT_TRUE(c.TransformEnv(&m));
    EXPECT_TRUE(c.mEyeOriginValid);
}

TEST(PB_Context3dTextures, BumpEmboss)
{
    Image flat(8, 6, 8);
    // A surface without slope embosses to 0x77.
    CPB_Context3d::BumpEmboss(&flat.bucket, 256);
    for (uint8_t v : flat.pixels)
        EXPECT_EQ(v, 0x77);
    // Rows of the flipped copy grow by 4 each: the bucket's rows fall by 4 going down.
    Image ramp(8, 6, 8);
    // Rows run from 100 down to 80 with no change along x. Only the high digit of the result
    // moves, from 7 to 6; the first row and column keep the flat 0x77.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ramp.pixels[size_t(y) * 8 + x] = uint8_t(100 - 4 * y);
    CPB_Context3d::BumpEmboss(&ramp.bucket, 256);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ramp.pixels[size_t(y) * 8 + x], y == 0 || x == 0 ? 0x77 : 0x67) << x << "," << y;

    // The bump channel: an 8-bit copy, mip-mapped and embossed, reaches the environment scanner.
    CPB_Context3d c;
    Image colour(8, 8), bump(16, 16);
    c.AttachBucket(colour.bucket);
    // Unlike a plain colour texture, a plain bump texture gets a mip map and is stored under its
    // id, so id 5 becomes resident.
    ASSERT_TRUE(c.SetTexture(&bump.bucket, 5, kPlain, IPB_Context3d::kChannelBump));
    ASSERT_NE(c.mScannerE.mMipMap2, nullptr);
    ASSERT_NE(c.mScannerE.mTexture2, nullptr);
    EXPECT_EQ(c.mScannerE.mTexture2->depth, 8);
    // Row 5, column 5 is inside the image, away from the first row and column, which stay at 0x77
    // even on a slope.
    EXPECT_EQ(c.mScannerE.mTexture2->pixels[5 * c.mScannerE.mTexture2->rowBytes + 5], 0x77);  // flat input
    EXPECT_TRUE(c.mBumpMap.valid);
    EXPECT_TRUE(c.IsTextureResident(5));
    ASSERT_TRUE(c.SetTexture(nullptr, 0, kPlain, IPB_Context3d::kChannelBump));
    EXPECT_EQ(c.mScannerE.mTexture2, nullptr);
    EXPECT_FALSE(c.mBumpMap.valid);
}

}  // namespace pb_context3dtextures_test
