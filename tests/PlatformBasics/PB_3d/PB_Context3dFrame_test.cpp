/*
 * Exercises the per-frame work of a 3D drawing context: depth and colour clearing, visibility
 * queries, accumulation, jitter offsets, pick records, the shadow buffer and blitting. Pixel
 * checks mostly go through a small wrapper that ties a context to a guarded bucket, after which
 * the tests read the bucket, the depth buffer or the context's own fields directly. Steps inside a
 * test build on one another, because the depth band, clear colour, hints and pick arrays persist
 * in the context between calls. Inserting or moving a call therefore shifts later expected values.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_3d/PB_JitterTables.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A context drawing into a fixture (guard bands around the pixels) with its own depth buffer.
struct Framed {
    // Declared before the context so that it is built first and destroyed last; the attached
    // bucket outlives the context that points at it.
    PB_ScanFixture f;
    CPB_Context3d c;
    Framed(int w, int h, int bits) : f(w, h, bits)
    {
        c.AttachBucket(*f.Bucket());
        // Takes no size, so the bucket is attached first; the tests index the result as row *
        // width + column.
        c.AllocInternalZBuffer();
    }
};

}  // namespace

TEST(PB_Context3dFrame, DepthBands)
{
    Framed t(8, 4, 32);
    int32_t* z = t.c.GetInternalZBuffer();
    z[5] = 12345;
    // One band spans depths 0 to 1.0. Larger stored values are nearer, so raising the offset by a
    // step puts a new frame in front of the old one without touching the buffer.
    const int32_t step = 1 << 27;
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(t.c.ClearZBuffer(nullptr));
        // Calls 1 to 7 give 1 to 7 steps, the eighth wraps to 0 and really clears, and the ninth
        // starts again at one step.
        const int32_t want = i < 8 ? i * step : i == 8 ? 0 : step;
        EXPECT_EQ(t.c.GetZTranslation(), want);
        EXPECT_EQ(t.c.mScannerG.mZOffset, want);
        EXPECT_EQ(z[5], i < 8 ? 12345 : 0);  // only the wrap writes the buffer
    }
    t.c.SetLineBias(0.5f);
    // The bias is scaled by 32768, so 0.5 becomes 16384, and it is added on top of whichever band
    // is current.
    EXPECT_EQ(t.c.mLineZOffset, 16384);
    t.c.ClearZBuffer(nullptr);
    EXPECT_EQ(t.c.mLineScanner.mZOffset, 2 * step + 16384);

    // Explicit clearing: a small rectangle takes the band value, the band stays; the whole
    // bucket advances it.
    t.c.SetRenderHint(1, 1);
    // Right and bottom are exclusive: columns 2 and 3 of rows 1 and 2 are written, while column 4
    // keeps the 0 left by the wrap.
    CPB_Rect small{2, 1, 4, 3};
    ASSERT_TRUE(t.c.ClearZBuffer(&small));
    EXPECT_EQ(t.c.GetZTranslation(), 2 * step);
    EXPECT_EQ(z[1 * 8 + 2], 2 * step);
    EXPECT_EQ(z[2 * 8 + 3], 2 * step);
    EXPECT_EQ(z[1 * 8 + 4], 0);
    EXPECT_EQ(z[0], 0);
    CPB_Rect whole{0, 0, 8, 4};
    ASSERT_TRUE(t.c.ClearZBuffer(&whole));
    EXPECT_EQ(t.c.GetZTranslation(), 3 * step);
}

TEST(PB_Context3dFrame, ClearColour)
{
    Framed t32(6, 3, 32), t16(6, 3, 16);
    for (Framed* t : {&t32, &t16}) {
        t->c.SetClearColor(CPB_Point3d{1.0f, 0.5f, 0.0f});
        const uint32_t frames = t->c.mFrameCount;
        ASSERT_TRUE(t->c.ClearBucket(nullptr));
        EXPECT_EQ(t->c.mFrameCount, frames + 1);
    }
    // Levels scale by 256 and stop at 255: 1.0 gives FF and 0.5 gives 80, with alpha set to FF.
    EXPECT_EQ(t32.f.Pixel(0, 0), 0xFFFF8000u);
    EXPECT_EQ(t32.f.Pixel(5, 2), 0xFFFF8000u);
    // In 5-5-5 form this is red 31 << 10 plus green 16 << 5.
    EXPECT_EQ(t16.f.Pixel(3, 1), 0x7E00u);
    EXPECT_TRUE(t32.f.GuardsIntact());
    EXPECT_TRUE(t16.f.GuardsIntact());
    // A rectangle is cut to the clip.
    t32.c.SetClearColor(CPB_Point3d{0, 0, 0.75f});
    // On the 6 by 3 bucket only columns 4 and 5 of rows 1 and 2 remain, so pixel (3, 2) keeps the
    // earlier colour and the guards stay whole.
    CPB_Rect r{4, 1, 40, 40};
    t32.c.ClearBucket(&r);
    EXPECT_EQ(t32.f.Pixel(5, 2), 0xFF0000C0u);
    EXPECT_EQ(t32.f.Pixel(3, 2), 0xFFFF8000u);
    EXPECT_TRUE(t32.f.GuardsIntact());
}

TEST(PB_Context3dFrame, ZVisible)
{
    Framed t(100, 80, 32);
    int32_t* z = t.c.GetInternalZBuffer();
    for (int i = 0; i < 100 * 80; ++i)
        z[i] = 1 << 27;  // everything at depth 1.0
    CPB_Rect r{10, 20, 30, 60};
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 1, 0), 0);  // hidden behind
    z[20 * 100 + 17] = 0;                        // one farther pixel in the top row
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 1, 0), 1);
    // The last argument coarsens the scan: at 7 the pixel in column 17 is stepped over, so the
    // rectangle still counts as hidden.
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 1, 7), 0);
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 0, 7), 1);  // no test: visible without reading
    z[20 * 100 + 17] = 1 << 27;
    z[21 * 100 + 17] = 0;  // an odd row: only the finest pass sees it
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 1, 1), 0);
    EXPECT_EQ(t.c.ZVisible(&r, 0.5f, 1, 0), 1);
    CPB_Rect outside{200, 0, 300, 10};
    EXPECT_EQ(t.c.ZVisible(&outside, 0.5f, 1, 0), 0);
    CPB_Context3d bare;
    // A context with nothing attached answers 2, distinct from hidden (0) and visible (1).
    EXPECT_EQ(bare.ZVisible(nullptr, 0.5f, 1, 0), 2);
}

TEST(PB_Context3dFrame, AccumulationRoundsAndRestores)
{
    Framed t(4, 2, 32);
    t.f.FillPixels(0xFF000000u | 101u << 16 | 7u << 8 | 255u);
    ASSERT_TRUE(t.c.ClearAccum());
    ASSERT_TRUE(t.c.Accum(0.5f));
    ASSERT_TRUE(t.c.Accum(0.5f));
    EXPECT_EQ(t.c.mAccum[1], 102);  // each half rounds up: 51 + 51
    EXPECT_TRUE(t.c.Accum(0.0f));   // nothing added
    ASSERT_TRUE(t.c.AccumToColorBuffer(0.0f));
    // Green 7 becomes 4 + 4 = 8, and blue 255 becomes 128 + 128 = 256, which is held at 255. A
    // scale of 0 returns the sums unchanged rather than black.
    EXPECT_EQ(t.f.Pixel(0, 0), 0xFF000000u | 102u << 16 | 8u << 8 | 255u);

    CPB_Context3d bare;
    EXPECT_FALSE(bare.AccumToColorBuffer(1.0f));
    t.c.FreeAccum();
    EXPECT_FALSE(t.c.AccumToColorBuffer(1.0f));

    // 16-bit: the channels go through the layout's masks, back with the ordered dither.
    Framed s(4, 4, 16);
    // The layout is set by a free function, not through the context, and must be in place before
    // the fill and the accumulation that decode by it.
    PB_Set16BitShifts(5, 5, 5);
    s.f.FillPixels(31u << 10 | 16u << 5 | 1u);
    ASSERT_TRUE(s.c.ClearAccum());
    ASSERT_TRUE(s.c.Accum(1.0f));
    // Five-bit channels are widened by three bits: 31 << 3 is 248 and 16 << 3 is 128. Index 1
    // holds red and index 2 green.
    EXPECT_EQ(s.c.mAccum[1], 248);
    EXPECT_EQ(s.c.mAccum[2], 128);
    ASSERT_TRUE(s.c.AccumToColorBuffer(1.0f));
    EXPECT_EQ(s.f.Pixel(0, 0), 31u << 10 | 16u << 5 | 1u);
}

TEST(PB_Context3dFrame, AccumulatedImageReadBackByImageMagick)
{
    if (!testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    Framed t(64, 48, 32), original(64, 48, 32);
    // A fixed seed makes the same image on every run, so a failure can be repeated.
    std::mt19937 rng(4848);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = 0xFF000000u | (rng() & 0xFFFFFFu);
            t.f.SetPixel(x, y, p);
            original.f.SetPixel(x, y, p);
        }
    ASSERT_TRUE(t.c.ClearAccum());
    ASSERT_TRUE(t.c.Accum(1.0f));
    // Blacks out the bucket so that a match can only come from the accumulation buffer, not from
    // leftover pixels.
    t.f.FillPixels(0xFF000000u);
    ASSERT_TRUE(t.c.AccumToColorBuffer(0.0f));
    TempFolder dir;
    const std::string ours = dir.Path() + "/accumulated.pam", theirs = dir.Path() + "/original.pam";
    ASSERT_TRUE(t.f.WritePAM(ours));
    ASSERT_TRUE(original.f.WritePAM(theirs));
    // AE counts differing pixels, and null: discards the difference image.
    testtools::ToolResult res = testtools::RunTool({"compare", "-metric", "AE", ours, theirs, "null:"});
    EXPECT_EQ(res.status, 0) << res.out;
    // Compares only the leading number, since some versions print more after it; if nothing
    // follows, the whole output is taken.
    EXPECT_EQ(res.out.substr(0, res.out.find_first_not_of("0123456789.")), "0") << res.out;
}

TEST(PB_Context3dFrame, JitterOffsetsAndWeights)
{
    CPB_Context3d c;
    for (unsigned type : {0u, 1u, 3u}) {
        SCOPED_TRACE(type);
        c.SetAccumType(type);
        // A negative index is treated as 0, and sample 0 sits at the centre for each of these
        // types.
        const CPB_Point3d a = c.GetBestOffset(-3), b = c.GetBestOffset(0);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(b.x, 0.0f);
        EXPECT_EQ(b.y, 0.0f);
    }
    c.SetAccumType(1);
    EXPECT_FLOAT_EQ(c.GetBestWeight(0), 0.7978845f);
    // Type 1 stretches the table entry by 1.875, whereas type 3 below uses its entries as they
    // are, with weight 1.
    EXPECT_FLOAT_EQ(c.GetBestOffset(1).x, -0.335645f * 1.875f);
    c.SetAccumType(3);
    EXPECT_FLOAT_EQ(c.GetBestOffset(2).x, -0.376046f);
    EXPECT_FLOAT_EQ(c.GetBestOffset(1).y, -0.495331f);
    EXPECT_EQ(c.GetBestWeight(5), 1.0f);
    // The tables' extents.
    for (int i = 0; i < 206; ++i)
        EXPECT_LE(std::hypot(bestcand[i].x, bestcand[i].y), 0.875f + 1e-6f) << i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(std::hypot(bestcand3[i].x, bestcand3[i].y), 0.875f + 1e-6f) << i;
        EXPECT_LE(std::fabs(bestcandOrig[i].x), 0.5f) << i;
        EXPECT_LE(std::fabs(bestcandOrig[i].y), 0.5f) << i;
    }
}

TEST(PB_Context3dFrame, PickRecordsSortByDepth)
{
    CPB_Context3d c;
    EXPECT_EQ(c.GetPickArray(1), nullptr);
    c.SetPickID(0x100000002ull);
    EXPECT_EQ(c.mScannerPick.mPickID.Value(), 0x100000002ull);
    // The line scanner holds the 64-bit ID as two halves: the low 32 bits here, the high 32 bits
    // in the sub ID.
    EXPECT_EQ(c.mLineScanner.mPickID, 2u);
    EXPECT_EQ(c.mLineScanner.mPickSubID, 1u);
    for (int depth : {30, 10, 20})
        PB_C3D_AddPickProc(depth, 7, 0, 0, 0, &c);
    EXPECT_EQ(c.GetPickCount(), 3u);
    // An argument of 1 asks for depth order. The cast must match hint 16: plain records while it
    // is off, the XY type while it is on.
    auto* picks = static_cast<CPB_ScannerPick::sZID*>(c.GetPickArray(1));
    ASSERT_NE(picks, nullptr);
    EXPECT_EQ(picks[0].depth, 10);
    EXPECT_EQ(picks[1].depth, 20);
    EXPECT_EQ(picks[2].depth, 30);
    c.SetRenderHint(16, 1);  // positioned records are their own array
    EXPECT_EQ(c.GetPickCount(), 0u);
    PB_C3D_AddPickProcXY(5, 1, 0, 3, 4, &c);
    auto* xy = static_cast<CPB_ScannerPick::sZIDXY*>(c.GetPickArray(0));
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(xy[0].x, 3);
    c.ClearPickArray();
    EXPECT_EQ(c.GetPickCount(), 0u);
    c.SetRenderHint(16, 0);
    // The three plain records from before the switch are gone as well.
    EXPECT_EQ(c.GetPickCount(), 0u);
}

TEST(PB_Context3dFrame, ShadowBufferAndBlits)
{
    CPB_Context3d c;
    EXPECT_FALSE(c.AllocShadowBuffer());  // no bucket
    EXPECT_FALSE(c.BlitDC(nullptr));      // no offscreen
    ASSERT_TRUE(c.AllocInternalOffscreen(8, 6, 32, nullptr, 0));
    // Succeeds with no earlier successful allocation, so clearing creates the buffer when needed.
    ASSERT_TRUE(c.ClearShadowBuffer());
    CPB_PixelBucket* shadow = c.GetShadowBucket();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->depth, 64);
    // 8 pixels of 64 bits make 64 bytes a row; the negative sign means rows run bottom up.
    EXPECT_EQ(shadow->rowStride, -64);
    EXPECT_EQ(c.mShadow.Count(), 8 * 6 * 2);
    EXPECT_EQ(c.mScannerPick.mShadowBucket, shadow);
    c.FreeShadowBuffer();
    EXPECT_EQ(c.GetShadowBucket(), nullptr);
    // The pick scanner keeps its own pointer to the shadow bucket, so freeing must reset both or
    // the scanner would be left with a dangling one.
    EXPECT_EQ(c.mScannerPick.mShadowBucket, nullptr);

    EXPECT_TRUE(c.SetDitherBlit(1));
    EXPECT_TRUE(c.GetDitherBlit());
    c.SetDitherBlit(0);
    c.SetClearColor(CPB_Point3d{0, 0.5f, 0});
    c.ClearBucket(nullptr);
    CPB_Offscreen target(20, 20, 32, 0, 0);
    // The 8 by 6 image lands on columns 10 to 17 and rows 5 to 10, so (12, 7) is green and (2, 2)
    // stays untouched.
    c.SetBlitOffset(10, 5);
    ASSERT_TRUE(c.BlitDC(target.BeginPlatformDrawing()));
    target.EndPlatformDrawing();
    PB_Pixel32 p{};
    ASSERT_TRUE(target.GetPixel(12, 7, p));
    EXPECT_EQ(p.green, 128);
    ASSERT_TRUE(target.GetPixel(2, 2, p));
    EXPECT_EQ(p.green, 0);
}
