#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// What the span members saw: calls and the texture shift at the first one.
struct Spans {
    int affine = 0, perspective = 0, flat = 0;
    int32_t firstShift = -1;
} gSpans;

int AffineProc(CPB_Scanner* s, unsigned, unsigned, int, int endRow)
{
    if (gSpans.affine + gSpans.perspective == 0)
        gSpans.firstShift = s->mTextureShift;
    ++gSpans.affine;
    return endRow;
}

int PerspectiveProc(CPB_Scanner* s, unsigned, unsigned, int, int endRow)
{
    if (gSpans.affine + gSpans.perspective == 0)
        gSpans.firstShift = s->mTextureShift;
    ++gSpans.perspective;
    return endRow;
}

int FlatProc(CPB_Scanner*, unsigned, unsigned, int, int endRow)
{
    ++gSpans.flat;
    return endRow;
}

// Records the triangles the fans hand to the three-vertex forms.
struct Recorder : CPB_ScannerTexture {
    std::vector<std::vector<unsigned>> calls, uvCalls;
    using CPB_ScannerTexture::ScanPlaneUV;
    void ScanPlaneUV(CPB_Point3d* pts, CPB_Point2d* uvs, const unsigned* idx, const unsigned* uvIdx,
                     unsigned n) override
    {
        std::vector<unsigned> call(n);
        for (unsigned i = 0; i < n; ++i)
            call[i] = idx ? idx[i] : i;
        calls.push_back(call);
        uvCalls.push_back(uvIdx ? std::vector<unsigned>(uvIdx, uvIdx + n) : std::vector<unsigned>{});
        CPB_ScannerTexture::ScanPlaneUV(pts, uvs, idx, uvIdx, n);
    }
};

struct Textured {
    PB_ScanFixture f{64, 64, 32};
    std::vector<uint32_t> texels = std::vector<uint32_t>(256 * 256, 0xFF808080u);
    CPB_PixelBucket texture{};
    Recorder s;
    Textured()
    {
        texture.Set(texels.data(), 256 * 4, 256, 256, 32, true);
        f.Attach(s);
        s.SetTexture(&texture, 0);
        s.mAffineProc = AffineProc;
        s.mPerspectiveProc = PerspectiveProc;
        gSpans = Spans{};
    }
};

CPB_Point3d kTri[3] = {{2, 2, 0.5f}, {40, 6, 0.5f}, {10, 40, 0.25f}};
CPB_Point2d kUV[3] = {{0, 0}, {1, 0}, {0, 1}};

}  // namespace

TEST(PB_ScannerTexture, PolygonScan)
{
    Textured t;
    // All vertices left of the clip: nothing, and the procedure stays.
    t.s.mScanProc = LocalScanTwoEdgesNULL;
    CPB_Point3d left[3] = {{-20, 2, 0.5f}, {-10, 6, 0.5f}, {-15, 30, 0.5f}};
    t.s.ScanPlaneUV(left, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(t.s.mScanProc, &LocalScanTwoEdgesNULL);
    EXPECT_EQ(gSpans.affine + gSpans.perspective, 0);

    // Perspective by default; switching the flag between polygons switches the member. A level
    // shift left by an earlier polygon is cleared before the first span (no mip map here).
    t.s.mTextureShift = 3;
    t.s.ScanPlaneUV(kTri, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(gSpans.firstShift, 0);
    EXPECT_GT(gSpans.perspective, 0);
    EXPECT_EQ(gSpans.affine, 0);
    t.s.mPerspectiveCorrect = 0;
    t.s.ScanPlaneUV(kTri, kUV, nullptr, nullptr, 3);
    EXPECT_GT(gSpans.affine, 0);
    EXPECT_EQ(t.s.mScanProc, &AffineProc);

    // Null index lists use the vertex indices: the same planes as explicit ones.
    const unsigned idx[3] = {0, 1, 2};
    t.s.ScanPlaneUV(kTri, kUV, idx, idx, 3);
    const int32_t refU = t.s.mRefU, stepU = t.s.mUStepX;
    t.s.ScanPlaneUV(kTri, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(t.s.mRefU, refU);
    EXPECT_EQ(t.s.mUStepX, stepU);
    // u 0..1 across about 38 pixels; U counts texels / 256 (mUScale 1 for 256 texels).
    EXPECT_NEAR(t.s.mDUDX, 0.0263f, 0.002f);

    // An offset moves only the reference, by offset x mUScale.
    t.s.mTexOffsetU = 0.5f;
    t.s.ScanPlaneUV(kTri, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(t.s.mUStepX, stepU);
    EXPECT_NEAR(t.s.mRefUZ - float(refU) / 33554432.0f, 0.5f * t.s.mUScale, 1e-3f);
    t.s.mTexOffsetU = 0.0f;

    // Without a texture the procedure the selection left in mScanProc (the flat one) draws.
    t.s.mTexture = nullptr;
    t.s.mScanProc = FlatProc;
    const Spans before = gSpans;
    t.s.ScanPlaneUV(kTri, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(t.s.mScanProc, &FlatProc);
    EXPECT_GT(gSpans.flat, 0);
    EXPECT_EQ(gSpans.affine, before.affine);
    EXPECT_EQ(gSpans.perspective, before.perspective);
    t.s.SetTexture(&t.texture, 0);

    // A zero-area triangle: flat planes.
    CPB_Point3d flat[3] = {{2, 2, 0.5f}, {20, 20, 0.4f}, {40, 40, 0.3f}};
    t.s.ScanPlaneUV(flat, kUV, nullptr, nullptr, 3);
    EXPECT_EQ(t.s.mDUDX, 0.0f);
    EXPECT_EQ(t.s.mDVDY, 0.0f);
    EXPECT_EQ(t.s.mZStepX, 0);
}

TEST(PB_ScannerTexture, FansAndPlanarPolygons)
{
    Textured t;
    CPB_Point3d five[5] = {{10, 2, 0.5f}, {30, 6, 0.5f}, {40, 30, 0.5f}, {20, 50, 0.5f}, {4, 30, 0.5f}};
    CPB_Point2d uv[5] = {};
    const unsigned idx[5] = {0, 1, 2, 3, 4};
    const unsigned uvIdx[5] = {4, 3, 2, 1, 0};
    t.s.ScanPlaneUV_NP(five, uv, idx, uvIdx, 3);
    EXPECT_EQ(t.s.calls.size(), 1u);
    t.s.calls.clear();
    t.s.uvCalls.clear();
    t.s.ScanPlaneUV_NP(five, uv, idx, uvIdx, 5);
    ASSERT_EQ(t.s.calls.size(), 3u);
    EXPECT_EQ(t.s.calls[0], (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(t.s.calls[1], (std::vector<unsigned>{0, 2, 3}));
    EXPECT_EQ(t.s.calls[2], (std::vector<unsigned>{0, 3, 4}));
    EXPECT_EQ(t.s.uvCalls[2], (std::vector<unsigned>{4, 1, 0}));
    t.s.calls.clear();
    t.s.mPlanarPolygons = 1;
    t.s.ScanPlaneUV_NP(five, uv, idx, nullptr, 5);
    ASSERT_EQ(t.s.calls.size(), 1u);
    EXPECT_EQ(t.s.calls[0].size(), 5u);
}

TEST(PB_ScannerTexture, MipLevelBeforeTheFirstSpan)
{
    Textured t;
    CPB_MipMap mip(&t.texture);
    t.s.mMipMap = &mip;
    t.s.mTextureShift = 5;
    // A large texture squeezed onto a small triangle: a smaller level.
    CPB_Point3d small[3] = {{2, 2, 0.5f}, {10, 2, 0.5f}, {2, 10, 0.5f}};
    t.s.ScanPlaneUV(small, kUV, nullptr, nullptr, 3);
    EXPECT_GT(gSpans.firstShift, 0);
    EXPECT_EQ(gSpans.firstShift, t.s.mTextureShift);
    EXPECT_EQ(t.s.mTexture, mip.mCurrent);
    t.s.mMipMap = nullptr;
}

TEST(PB_ScannerTexture, RgbPlanes)
{
    PB_ScanFixture f(64, 64, 32);
    CPB_ScannerTextureRGB s;
    f.Attach(s);
    std::vector<uint32_t> texels(64 * 64);
    CPB_PixelBucket texture;
    texture.Set(texels.data(), 64 * 4, 64, 64, 32, true);
    s.SetTexture(&texture, 0);
    s.mAffineProc = s.mPerspectiveProc = AffineProc;
    CPB_Point3d grey[3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    s.ScanPlaneUV(kTri, grey, kUV, nullptr, nullptr, nullptr, 3);
    EXPECT_EQ(s.mRStepX, 0);
    EXPECT_EQ(s.mRefG, 1 << 24);  // 0.5 x 2^25
    s.mLog = nullptr;
}

TEST(PB_ScannerTexture, HeightScanClearsAboveTheLowestRow)
{
    PB_ScanFixture f(32, 32, 32);
    CPB_ScannerTexture s;
    f.Attach(s);
    f.FillPixels(0xFFFFFFFFu);
    for (int32_t& h : gmax_height)
        h = 32;
    // Two vertical edges at x 4 and 8, covering rows 10 to 19.
    s.mEdgeX[0] = 4 << 12;
    s.mEdgeX[1] = 8 << 12;
    s.mEdgeStep[0] = s.mEdgeStep[1] = 0;
    s.ScanTwoEdgesHeight(0, 1, 10, 20);
    EXPECT_EQ(f.Pixel(5, 19), 0u);
    EXPECT_EQ(f.Pixel(5, 10), 0u);
    EXPECT_EQ(f.Pixel(5, 9), 0xFFFFFFFFu);
    EXPECT_EQ(f.Pixel(9, 15), 0xFFFFFFFFu);
    EXPECT_EQ(gmax_height[5], 10);
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(PB_ScannerTexture, PointSampledFetch)
{
    Textured t;
    t.texels[7 * 256 + 5] = 0x11223344u;
    t.s.mUMask = t.s.mVMask = 255;
    EXPECT_EQ(C_Pixel32Texel32Env32::Fetch(t.s, 5 << 17 | 99, 7 << 17), 0x11223344u);
    EXPECT_EQ(C_Pixel16Texel32Env16::Fetch(t.s, -251 * (1 << 17), (7 + 512) << 17), 0x11223344u);  // repeats
    EXPECT_EQ(C_Pixel32Texel32Env32::kUVBias, 0);
    EXPECT_EQ(C_Pixel32Texel32Env32Bilerp::kUVBias, 0x10000);
}
