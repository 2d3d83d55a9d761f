/*
 * Checks that settings made on a CPB_Context3d arrive in the decoders and scanners it holds as
 * members. The tests set a mode, flag, hint or opacity through the context's calls, then read the
 * members directly, so they depend on field names as well as on results. Where a setting should
 * cause no work, a marker value or a counting hook on a scanner shows whether it was touched. The
 * update counter and the dither hint are process-wide and have to be reset around the steps that
 * use them.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace pb_context3dmodes_test {

namespace {

// The bucket points into the vector's storage, so an Image must outlive its use by a context, and
// a copied Image would still point at the first one's pixels.
struct Image {
    std::vector<uint32_t> pixels;
    CPB_PixelBucket bucket{};
    Image(int width, int height) : pixels(size_t(width) * height)
    {
        bucket.Set(pixels.data(), width * 4, width, height, 32, true);
    }
};

int gUpdates = 0;
// Installed as a scanner's mUpdateHook to count updates. The total carries over between tests, so
// gUpdates must be zeroed just before the step being measured.
int32_t CountUpdate(CPB_Scanner*)
{
    ++gUpdates;
    return 0;
}

}  // namespace

TEST(PB_Context3dModes, DecodersByMode)
{
    CPB_Context3d c;
    // -1 asks for the current mode, so the same call returns another decoder once the mode
    // changes.
    EXPECT_EQ(c.GetDecoder(-1), &c.mDecoderG);  // mode 0 after construction
    c.SetRenderMode(IPB_Context3d::ERender(12));
    EXPECT_EQ(c.GetDecoder(-1), &c.mDecoderET);
    EXPECT_EQ(c.GetDecoderClipped(-1), &c.mDecoderETC);
    // An explicit mode overrides the current one; 5 and the unknown 42 both end at mDecoderG.
    EXPECT_EQ(c.GetDecoder(5), &c.mDecoderG);
    EXPECT_EQ(c.GetDecoder(42), &c.mDecoderG);
    EXPECT_EQ(c.mScannerE.mEnvTextureMode, 1);
    EXPECT_EQ(c.mLineScannerEnv.mEnvTextureMode, 1);
    // Some modes share a pair: 4 and 6 use mDecoderT, 9 and 13 the pick decoders, and 11 the pair
    // that mode 12 gave above.
    const struct {
        int mode;
        Decoder_Base* plain;
        Decoder_Base* clipped;
    } table[] = {{1, &c.mDecoderI, &c.mDecoderIC},        {2, &c.mDecoderS, &c.mDecoderSC},
                 {3, &c.mDecoderF, &c.mDecoderFC},        {4, &c.mDecoderT, &c.mDecoderTC},
                 {6, &c.mDecoderT, &c.mDecoderTC},        {7, &c.mDecoderW, &c.mDecoderWC},
                 {8, &c.mDecoderP, &c.mDecoderPC},        {9, &c.mDecoderPick, &c.mDecoderPickC},
                 {10, &c.mDecoderE, &c.mDecoderEC},       {11, &c.mDecoderET, &c.mDecoderETC},
                 {13, &c.mDecoderPick, &c.mDecoderPickC}, {0, &c.mDecoderG, &c.mDecoderGC}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.mode);
        EXPECT_EQ(c.GetDecoder(t.mode), t.plain);
        EXPECT_EQ(c.GetDecoderClipped(t.mode), t.clipped);
    }
    // GetDecoderBase takes the clip flag into account: with it set, mode 3 yields the clipped
    // decoder without the caller asking for it.
    c.SetZClipped(1);
    EXPECT_EQ(c.GetDecoderBase(3), &c.mDecoderFC);
    // The pick pair hands the fixed value; each decoder knows its context and scanners.
    EXPECT_EQ(c.mDecoderPick.mUseFixedValue, 1);
    EXPECT_EQ(c.mDecoderF.mUseFixedValue, 0);
    EXPECT_EQ(c.mDecoderPick.mScanner, &c.mScannerPick);
    EXPECT_EQ(c.mDecoderTC.mScanner2, &c.mScannerTRGB);
    EXPECT_EQ(c.mDecoderE.mLineScanner, &c.mLineScannerEnv);
    EXPECT_EQ(c.mDecoderGC.mContext, &c);
}

TEST(PB_Context3dModes, PickScannerChangesOnlyOnAChange)
{
    CPB_Context3d c;
    c.SetRenderMode(IPB_Context3d::kRenderShadow);
    EXPECT_EQ(c.mScannerPick.mPickMode, 2);
    c.SetRenderMode(IPB_Context3d::kRenderPick);
    EXPECT_EQ(c.mScannerPick.mPickMode, 1);
    // 7 is a value that neither pick nor shadow mode writes, so finding it again proves the field
    // was not rewritten.
    c.mScannerPick.mPickMode = 7;  // a second mode 9 leaves the scanner alone
    c.mScannerPick.mUpdateHook = CountUpdate;
    gUpdates = 0;
    c.SetRenderMode(IPB_Context3d::kRenderPick);
    EXPECT_EQ(c.mScannerPick.mPickMode, 7);
    EXPECT_EQ(gUpdates, 0);
    c.SetRenderMode(IPB_Context3d::kRenderFlat);  // leaving does not reset it
    EXPECT_EQ(c.mScannerPick.mPickMode, 7);
}

TEST(PB_Context3dModes, FlagsAndOpacity)
{
    CPB_Context3d c;
    // A new context has flags 14 (8 + 4 + 2); clearing 8 leaves 6, and the scanners receive the
    // same value.
    c.SetDrawFlag(IPB_Context3d::EDrawFlags(8), 0);
    EXPECT_EQ(c.GetDrawFlags(), 6u);
    EXPECT_TRUE(c.GetDrawFlag(IPB_Context3d::EDrawFlags(6)));
    EXPECT_FALSE(c.GetDrawFlag(IPB_Context3d::EDrawFlags(8)));
    EXPECT_EQ(c.mScannerPick.mDrawFlags, 6u);
    EXPECT_EQ(c.mScannerTRGB.mDrawFlags, 6u);

    Image colour(8, 8);
    c.AttachBucket(colour.bucket);
    c.mScanner.mUpdateHook = CountUpdate;
    // Opacity is alpha times 256, held to 0..256: 0.25 gives 64, 1.5 stops at 256, -1 at 0. NaN
    // has to become 0 as well, although it fails ordinary range comparisons.
    const struct {
        float alpha;
        uint32_t opacity;
    } cases[] = {{0.5f, 128}, {1.5f, 256}, {-1.0f, 0}, {std::nanf(""), 0}, {0.25f, 64}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.alpha);
        c.SetOpacity(k.alpha);
        EXPECT_EQ(c.mScanner.mOpacity, k.opacity);
        EXPECT_EQ(c.mScannerE.mOpacity, k.opacity);
        EXPECT_EQ(c.mLineScanner.mOpacity, k.opacity);
        EXPECT_EQ(c.mScannerI.mOpacity, 256u);  // intensity, sketch and pick keep theirs
    }
    gUpdates = 0;
    // The loop ended at 0.25, so the first call is a change and the second is not, which makes one
    // update. If the table ended with 0.5, the count would be 0.
    c.SetOpacity(0.5f);
    c.SetOpacity(0.5f);
    EXPECT_EQ(gUpdates, 1);
    EXPECT_EQ(c.GetAlpha(), 0.5f);

    // Before any bucket the procedures are left alone.
    CPB_Context3d d;
    d.mScanner.mUpdateHook = CountUpdate;
    gUpdates = 0;
    // Alpha really changes here, from the initial 1.0 to 0.5, yet the hook must stay silent
    // because d has no bucket.
    d.SetOpacity(0.5f);
    EXPECT_EQ(gUpdates, 0);
}

TEST(PB_Context3dModes, Hints)
{
    CPB_Context3d c;
    EXPECT_EQ(c.GetRenderHint(15), 1u);
    EXPECT_EQ(c.GetRenderHint(8), 0u);
    // Hint 8 also reaches the decoders: it turns environment lighting on and passes 0.5 as its
    // strength.
    c.SetRenderHintf(8, 0.5f);
    EXPECT_EQ(c.GetRenderHint(8), 0u);  // float hints are not read as integers
    EXPECT_EQ(c.GetRenderHintf(8), 0.5f);
    EXPECT_EQ(c.mDecoderG.mEnvLighting, 1);
    EXPECT_EQ(c.mDecoderG.mEnvLightStrength, 0.5f);
    EXPECT_EQ(c.GetRenderHintf(11), 0.0f);  // no mip map

    // Values set and read back as integers. 0x101 returns as 1, hint 14 keeps its full 99, and the
    // unknown hint 77 reads 0 after being set to 5. Hint 16 comes twice so that it ends switched
    // off.
    const struct {
        unsigned hint, value, back;
    } table[] = {{1, 0x101, 1},           {2, 0, 0},  {3, 1, 1},    {4, 1, 1},  {5, 1, 1},  {6, 1, 1},
                 {7, 0x123456, 0x123456}, {13, 1, 1}, {14, 99, 99}, {16, 1, 1}, {16, 0, 0}, {77, 5, 0}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.hint);
        c.SetRenderHint(t.hint, t.value);
        EXPECT_EQ(c.GetRenderHint(t.hint), t.back);
    }
    // These scanner fields show the state that the whole loop leaves behind, so the order of the
    // table's rows and this position after it both matter.
    EXPECT_EQ(c.mScannerTRGB.mTextureAlpha, 1);
    EXPECT_EQ(c.mScannerE.mTextureFiltering, 1);
    EXPECT_EQ(c.mScannerE.mLightMapMode, 1);

    // Hint 12 inverts the alpha tables only on a change.
    c.SetRenderHint(12, 0);
    EXPECT_EQ(c.GetRenderHint(12), 0u);
    EXPECT_NE(c.mScannerG.mAlphaTable, nullptr);

    // Hint 1000 adds one record unless positioned picking is on.
    c.SetPickID(0);
    // Written directly to the member, so that the record added below can be recognised by its id.
    c.mPickID = 42;
    c.SetRenderHint(16, 0);
    c.SetRenderHint(1000, 0);
    ASSERT_EQ(c.mScannerPick.mZIDs.Count(), 1);
    EXPECT_EQ(c.mScannerPick.mZIDs[0].id.Value(), 42u);
    EXPECT_EQ(c.mScannerPick.mZIDs[0].depth, 134217728);
    // With hint 16 on, hint 1000 adds to neither list: mZIDs stays at one record and mZIDXYs at
    // none. The line scanner now uses the procedure for positioned picks.
    c.SetRenderHint(16, 1);
    c.SetRenderHint(1000, 0);
    EXPECT_EQ(c.mScannerPick.mZIDs.Count(), 1);
    EXPECT_EQ(c.mScannerPick.mZIDXYs.Count(), 0);
    EXPECT_EQ(c.mLineScanner.mPickProc, &PB_C3D_AddPickProcXY);

    // Hint 9 is the process-wide dither amount.
    c.SetRenderHint(9, unsigned(-3));
    // Hints travel as unsigned, so a negative amount survives only through the casts on both
    // sides.
    EXPECT_EQ(int(c.GetRenderHint(9)), -3);
    // Put back to 0, or the amount would carry into tests that run later in the same process.
    c.SetRenderHint(9, 0);
}

TEST(PB_Context3dModes, ValidateSettings)
{
    CPB_Point3d normals[3]{};
    CPB_Point2d uv[3]{};
    std::vector<uint32_t> texels(256 * 256);
    // ValidateSettings succeeds even when it has to lower the mode to one whose data is present.
    // Mode 0 without normals drops to 3, and mode 6 without normals drops to 4. A 100-wide texture
    // sends mode 6 to 3, while 128 x 64, both powers of two, keeps it. No environment texture is
    // set in these cases, and modes 10 to 12 fall back.
    const struct {
        int mode;
        bool normals;
        int texWidth, texHeight;  // 0: no texture
        int want;
    } cases[] = {
        {0, false, 0, 0, 3},   {0, true, 0, 0, 0},     {11, true, 256, 256, 4}, {6, true, 100, 64, 3},
        {6, true, 128, 64, 6}, {6, false, 128, 64, 4}, {10, true, 0, 0, 3},     {4, true, 0, 0, 3},
        {12, false, 0, 0, 3},  {7, false, 0, 0, 7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        // A new context for each case keeps arrays and textures of the previous case from changing
        // the result.
        CPB_Context3d c;
        if (k.normals)
            c.SetNormalsArray(normals, 3, 3);
        if (k.texWidth) {
            // The texture members are filled directly, bypassing SetTexture; texels is sized for
            // the largest case, 256 x 256.
            c.mTexture.Set(texels.data(), k.texWidth * 4, k.texWidth, k.texHeight, 32, true);
            c.mTexturePtr = &c.mTexture;
            c.SetTextureCoordsArray(uv, 2, 3);
        }
        c.SetRenderMode(IPB_Context3d::ERender(k.mode));
        EXPECT_TRUE(c.ValidateSettings());
        EXPECT_EQ(c.GetRenderMode(), k.want);
    }
}

TEST(PB_Context3dModes, ScannerLevelsAndTextureMode)
{
    CPB_Context3d c;
    Image colour(16, 8), blend(16, 8);
    // Set before the bucket is attached, so the attachment already hands the blend source to the
    // scanners as their back bucket.
    c.SetBlendSource(&blend.bucket);
    c.AttachBucket(colour.bucket);
    EXPECT_EQ(c.mScannerT.mBackBucket.pixels, reinterpret_cast<uint8_t*>(blend.pixels.data()));
    c.SetBlendSource(nullptr);
    // Runs the scanner update after the blend source is dropped; the back bucket is then the
    // colour bucket itself.
    c.UpdateScanners(0);
    EXPECT_EQ(c.mScannerT.mBackBucket.pixels, reinterpret_cast<uint8_t*>(colour.pixels.data()));
    c.SetAntiAlias(0);
    EXPECT_EQ(c.mLineScanner.mAntiAlias, 0);
    EXPECT_EQ(c.mLineScannerEnv.mAntiAlias, 0);

    // The line scanners see the texture only in the textured modes; the Gouraud scanner keeps
    // its texture in mode 5 only.
    std::vector<uint32_t> texels(64);
    c.mTexture.Set(texels.data(), 32, 8, 8, 32, true);
    c.mTexturePtr = &c.mTexture;
    // Seeded by hand so that the next two mode changes can be told apart: one keeps the pointer,
    // the other clears it.
    c.mScannerG.mTexture = c.mTexturePtr;
    c.SetRenderMode(IPB_Context3d::kRenderGouraudTexture);
    EXPECT_EQ(c.mScannerG.mTexture, c.mTexturePtr);
    EXPECT_EQ(c.mLineScanner.mTexture, c.mTexturePtr);
    c.SetRenderMode(IPB_Context3d::kRenderFlat);
    EXPECT_EQ(c.mScannerG.mTexture, nullptr);
    EXPECT_EQ(c.mLineScanner.mTexture, nullptr);
    c.SetRenderMode(IPB_Context3d::kRenderEnv);
    EXPECT_EQ(c.mLineScannerEnv.mTexture, c.mTexturePtr);
}

}  // namespace pb_context3dmodes_test
