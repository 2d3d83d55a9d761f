// The texture rows of the colour-modulated and the texture scanner, byte for byte: the rows as
// data, their golden cases on the members and on the restated reference, and every row against
// that reference on random spans.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pb_texturerows_test {

namespace {

// The row families, each with its own texel fetch and colour stage.
enum EFamily {
    kFamilyDepthOnly,       // depth test and write only
    kFamilyLitBilerp,       // wrapped quarter filter, modulated by the colour planes
    kFamilyLitAlphaBilerp,  // fine filter, modulated, weighed by texel alpha
    kFamilyLitClamp16,      // clamped quarter filter, modulated through the 16-bit tables
    kFamilyLitClamp32,      // clamped quarter filter, modulated through the 32-bit table
    kFamilyCoverage,        // 8-bit coverage texels paint the colour over the blend source
    kFamilyPoint16,         // point sampled into 16-bit pixels
    kFamilyPoint32,         // point sampled into 32-bit pixels
    kFamilyBilerp,          // wrapped quarter filter, unmodulated
};

struct FamilyRow {
    uint8_t pixelClass;
    uint8_t scannerClass;
    uint32_t mask;
    EFamily family;
};

const FamilyRow kRows[] = {
#define PB_FAMILY_ROW(pixelClass, scannerClass, mask, family) {pixelClass, scannerClass, mask, family},
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows17.inc"
#undef PB_FAMILY_ROW
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

bool Is16(uint8_t pixelClass)
{
    return pixelClass == kPB_Pixel16Texel32Env16 || pixelClass == kPB_Pixel16Texel32Env16Bilerp ||
           pixelClass == kPB_Pixel16Texel32Env16BilerpA || pixelClass == kPB_Pixel16Texel32Env16ClampBilerp ||
           pixelClass == kPB_Pixel16Texel8Env16;
}

bool IsCoverage(uint8_t pixelClass)
{
    return pixelClass == kPB_Pixel32Texel8Env32 || pixelClass == kPB_Pixel16Texel8Env16;
}

PB_ScanProc MemberOf(uint8_t pixelClass, uint8_t scannerClass, uint32_t mask)
{
    return PB_FindEdgeScanner(PB_EdgeScanMembers(), kPB_EdgeScanMemberCount, pixelClass, scannerClass, mask);
}

void PrepareTables()
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
}

}  // namespace

TEST(PB_TextureRows, EveryRowIsAMemberOfItsClassesOnce)
{
    std::set<std::tuple<int, int, uint32_t>> keys;
    std::set<uint32_t> masksSeen;
    std::map<EFamily, int> perFamily;
    for (const FamilyRow& row : kRows) {
        EXPECT_TRUE(keys.insert({row.pixelClass, row.scannerClass, row.mask}).second)
            << "twice: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        EXPECT_NE(MemberOf(row.pixelClass, row.scannerClass, row.mask), nullptr)
            << "no member: class " << int(row.pixelClass) << " scanner " << int(row.scannerClass) << std::hex
            << " mask " << row.mask;
        ++perFamily[row.family];
        if (row.family == kFamilyDepthOnly) {
            EXPECT_TRUE(row.mask == 0x4 || row.mask == 0xC);
            continue;
        }
        // The classes the bits stand for.
        EXPECT_EQ((row.mask & 0x80000080u) == 0x80000080u, Is16(row.pixelClass)) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x180200u) == 0x180200u, IsCoverage(row.pixelClass)) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x6001u) == 0x6001u, row.scannerClass == kPB_ScannerTextureRGB)
            << std::hex << row.mask;
        EXPECT_NE(row.mask & 0x10000u, 0u);
        EXPECT_EQ(row.mask & 0xD00u, 0xD00u);
        if (row.mask & 0x200000u) {
            EXPECT_NE(row.mask & 0x20u, 0u) << std::hex << row.mask;
        }
    }
    EXPECT_EQ(kRowCount, 233u);
    EXPECT_EQ(keys.size(), 233u);
    const std::map<EFamily, int> expected = {
        {kFamilyDepthOnly, 18},  {kFamilyLitBilerp, 6},   {kFamilyLitAlphaBilerp, 32},
        {kFamilyLitClamp16, 24}, {kFamilyLitClamp32, 24}, {kFamilyCoverage, 32},
        {kFamilyPoint16, 40},    {kFamilyPoint32, 40},    {kFamilyBilerp, 17}};
    EXPECT_EQ(perFamily, expected);
}

// ---------------------------------------------------------------------------------------------
// Golden cases: one line of an 8 x 4 fixture drawn by a member and by the reference.

namespace {

struct Golden {
    uint8_t pixelClass;
    uint8_t scannerClass;
    uint32_t mask;
    int bits;
    CPB_ScannerTexture s;
    std::vector<uint32_t> texels;
    std::vector<uint8_t> texels8;
    CPB_PixelBucket texture{};
    PB_ScanFixture f, ref, back;

    Golden(uint8_t pc, uint8_t sc, uint32_t m, uint32_t opacity = 256, int texWidth = 4, int texHeight = 4,
           int width = 8)
        : pixelClass(pc),
          scannerClass(sc),
          mask(m),
          bits(Is16(pc) ? 16 : 32),
          texels(size_t(texWidth) * texHeight + 64, 0),
          texels8(size_t(texWidth) * texHeight + 64, 0),
          f(width, 4, Is16(pc) ? 16 : 32),
          ref(width, 4, Is16(pc) ? 16 : 32),
          back(width, 4, Is16(pc) ? 16 : 32)
    {
        f.FillPixels(0);
        ref.FillPixels(0);
        back.FillPixels(0);
        f.FillDepth(0);
        ref.FillDepth(0);
        f.Attach(s, 0xE, opacity);
        if (IsCoverage(pc))
            texture.Set(texels8.data(), texWidth, texWidth, texHeight, 8, true);
        else
            texture.Set(texels.data(), texWidth * 4, texWidth, texHeight, 32, true);
        s.mTexture = &texture;
        s.mUMask = uint32_t(texWidth - 1), s.mVMask = uint32_t(texHeight - 1);
        s.mBackBucket = *f.Bucket();
        s.mRefZ = 100;
        // Colour level 128 everywhere unless a case says otherwise.
        s.mRefR = s.mRefG = s.mRefB = 1 << 24;
    }
    void Texel(int c, int r, uint32_t value) { texels[r * texture.width + c] = value; }
    void Texel8(int c, int r, uint8_t value) { texels8[r * texture.width + c] = value; }
    void FillTexels(uint32_t value)
    {
        for (uint32_t& t : texels)
            t = value;
    }
    // u and v at column 0 as the texel fetch sees them (the filtered classes' half texel undone).
    void At(int32_t u, int32_t v, int32_t uStep = 0)
    {
        const bool filtered =
            pixelClass == kPB_Pixel32Texel32Env32Bilerp || pixelClass == kPB_Pixel16Texel32Env16Bilerp ||
            pixelClass == kPB_Pixel32Texel32Env32BilerpA || pixelClass == kPB_Pixel16Texel32Env16BilerpA ||
            pixelClass == kPB_Pixel32Texel32Env32ClampBilerp ||
            pixelClass == kPB_Pixel16Texel32Env16ClampBilerp;
        s.mRefU = u + (filtered ? 0x10000 : 0);
        s.mRefV = v + (filtered ? 0x10000 : 0);
        s.mUStepX = uStep;
        s.mRefUZ = float(s.mRefU) / 33554432.0f, s.mRefVZ = float(s.mRefV) / 33554432.0f;
        s.mRefZf = 1.0f, s.mDUDX = float(uStep) / 33554432.0f;
    }
    void Dest(uint32_t value)
    {
        f.FillPixels(value);
        ref.FillPixels(value);
    }
    // Draws columns x0..x1-1 of line y with the member and the reference; false when they differ.
    bool Draw(int y = 0, int x0 = 0, int x1 = 8, int32_t left = -1, int32_t right = -1)
    {
        s.mEdgeX[0] = left >= 0 ? left : x0 * 4096 + 2048, s.mEdgeStep[0] = 0;
        s.mEdgeX[1] = right >= 0 ? right : (x1 - 1) * 4096 + 2048, s.mEdgeStep[1] = 0;
        const PB_ScanProc proc = MemberOf(pixelClass, scannerClass, mask);
        if (!proc)
            return false;
        std::string where;
        const bool same = PB_SpanMatchesReference(
            s, f, ref, proc,
            [&](CPB_ScannerTexture& r, unsigned a, unsigned b, int from, int to) {
                r.mBackBucket = s.mBackBucket.row0 == f.Bucket()->row0 ? *ref.Bucket() : s.mBackBucket;
                PB_RefTextureRowSpan(r, pixelClass, mask, a, b, from, to);
            },
            y, y + 1, &where);
        EXPECT_TRUE(same) << std::hex << "mask " << mask << ": " << where;
        return same;
    }
    uint32_t Px(int x, int y = 0) const { return f.Pixel(x, y); }
};

constexpr uint8_t kRGB = kPB_ScannerTextureRGB, kTex = kPB_ScannerTexture;

}  // namespace

TEST(PB_TextureRows, FrameRoundsClipsAndOrdersWork)
{
    PrepareTables();
    // An edge pair exactly at a column's centre draws that column; one unit off draws nothing.
    for (int32_t off : {0, -1, 1}) {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D00);
        g.FillTexels(0x11223344);
        const int32_t at = 3 * 4096 + 2048 + off;
        ASSERT_TRUE(g.Draw(0, 0, 8, at, at));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x), x == 3 && off == 0 ? 0x11223344u : 0u) << off << " " << x;
    }
    // Constant opacity 0 with the depth write: depths only.
    {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D24, 0);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw());
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(g.Px(x), 0u);
            EXPECT_EQ(g.f.Depth(x, 0), 100);
        }
    }
    // The screen door at 0, 9, 128 and 249 passes 0, 1, 8 and 16 of the 16 cells.
    for (auto [opacity, cells] : {std::pair{0u, 0}, {9u, 1}, {128u, 8}, {249u, 16}}) {
        int drawn = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D40, opacity);
            g.FillTexels(0xFFFFFFFF);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x)
                drawn += g.Px(x, y) != 0;
        }
        EXPECT_EQ(drawn, cells) << opacity;
    }
    // 32-bit blend of 0 at 128 into all ones.
    {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D20, 128);
        g.Dest(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw());
        EXPECT_EQ(g.Px(0), 0x7F7F7F7Fu);
    }
    // 16-bit blend: opacity 254 replaces where the jitter is 2 or more; opacity 1 keeps but where
    // it is 7. Jitters of line 0: 0, 5, 3, 6; line 1: 4, 1, 7, 2.
    for (int y : {0, 1}) {
        Golden g(kPB_Pixel16Texel32Env16, kTex, 0x80011DA0, 254);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(y, 0, 4));
        const int jitter[2][4] = {{0, 5, 3, 6}, {4, 1, 7, 2}};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(g.Px(x, y) == 0x7FFF, jitter[y][x] >= 2) << x << " " << y;
        Golden h(kPB_Pixel16Texel32Env16, kTex, 0x80011DA0, 1);
        h.Dest(0xFFFF);
        ASSERT_TRUE(h.Draw(y, 0, 4));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(h.Px(x, y) == 0xFFFF, jitter[y][x] != 7) << x << " " << y;
    }
}

TEST(PB_TextureRows, LitBilerpFiltersQuartersAndModulates)
{
    PrepareTables();
    // Red 255 in t00, blue 255 in t01, fu 2, fv 1: red 93, blue 93; at colour level 128 the
    // modulated channels are 8 * (93 >> 3) = 88.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, kTex, 0x11D00);
        g.Texel(0, 0, 0x00FF0000);
        g.Texel(1, 0, 0x000000FF);
        g.At(2 << 15, 1 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x005D005Du);
    }
    // All ones: 252 (level 31); colour 128 / 255 / 127: 248 / 255 / 246; texel 0 at 255: 254.
    for (auto [level, expected] : {std::pair{128, 248u}, {255, 255u}, {127, 246u}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, kRGB, 0x1ED49, 255);
        g.FillTexels(0xFFFFFFFF);
        g.At(0, 0);
        g.s.mRefR = g.s.mRefG = g.s.mRefB = level << 17;
        ASSERT_TRUE(g.Draw(2, 0, 8));
        EXPECT_EQ(g.Px(3, 2), expected << 16 | expected << 8 | expected) << level;
    }
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, kRGB, 0x1ED49, 255);
        g.At(0, 0);
        g.s.mRefR = g.s.mRefG = g.s.mRefB = 255 << 17;
        ASSERT_TRUE(g.Draw(2, 0, 8));
        EXPECT_EQ(g.Px(3, 2), 0xFEFEFEu);
    }
    // u = -1: column mUMask with fu 3, paired with column 0.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, kTex, 0x11D00);
        g.Texel(3, 0, 0x000000FF);
        g.At(-1, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x0000003Cu);  // (63 * 1 / 4) * 4 = 60
    }
    // Opacity 0 at 0x1ED25: depths only.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, kRGB, 0x1ED25, 0);
        g.FillTexels(0xFFFFFFFF);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw());
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(g.Px(x), 0u);
            EXPECT_EQ(g.f.Depth(x, 0), 100);
        }
    }
}

TEST(PB_TextureRows, LitAlphaBilerpWeighsByTexelAlpha)
{
    PrepareTables();
    // fu = fv = 0: t00 exactly (here modulated at level 128: the top five bits).
    {
        Golden g(kPB_Pixel32Texel32Env32BilerpA, kRGB, 0x216D21);
        g.Texel(0, 0, 0x00C08040);
        g.Texel(1, 0, 0xFFFFFFFF), g.Texel(0, 1, 0xFFFFFFFF), g.Texel(1, 1, 0xFFFFFFFF);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00C08040u);
    }
    // Inverted table: alpha 0 stored, alpha 255 writes depth only; opacity 255: weight 254.
    {
        Golden g(kPB_Pixel32Texel32Env32BilerpA, kRGB, 0x216D25);
        g.FillTexels(0xFF808080);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw());
        EXPECT_EQ(g.Px(0), 0u);
        EXPECT_EQ(g.f.Depth(0, 0), 100);
        Golden h(kPB_Pixel32Texel32Env32BilerpA, kRGB, 0x216D21);
        h.FillTexels(0x00808080);
        h.At(0, 0);
        ASSERT_TRUE(h.Draw());
        EXPECT_EQ(h.Px(0), 0x808080u);
        Golden k(kPB_Pixel32Texel32Env32BilerpA, kRGB, 0x216D21, 255);
        k.FillTexels(0x00FFFFFF);
        k.s.mRefR = k.s.mRefG = k.s.mRefB = 255 << 17;
        k.At(0, 0);
        ASSERT_TRUE(k.Draw());
        EXPECT_EQ(k.Px(0), 0x00FDFDFDu);  // 255 * 254 / 256 = 253
    }
    // 16-bit: any blend with f >= 1 clears bit 15.
    {
        Golden g(kPB_Pixel16Texel32Env16BilerpA, kRGB, 0x80216DA1, 128);
        g.Dest(0x8000);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(g.Px(x) & 0x8000, 0u);
    }
}

TEST(PB_TextureRows, LitClampHoldsTheLastTexel)
{
    PrepareTables();
    // Negative u': both texels of the pair from the last column.
    {
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, kRGB, 0x16D01);
        g.Texel(3, 0, 0x00F8F8F8);
        g.Texel(0, 0, 0x00080808);
        g.At(-0x8000, 0);  // fu 3 of column mUMask
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00F8F8F8u);
    }
    // fu = fv = 0: the low two bits cleared (at level 128 the low three).
    {
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, kRGB, 0x16D01);
        g.Texel(1, 1, 0x00FFFFFF);
        g.At(1 << 17, 1 << 17);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00F8F8F8u);
    }
    // 16-bit, plane 2^24: column 32 where the jitter is below 2^19, 33 elsewhere (8 cells).
    {
        int plusOne = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16ClampBilerp, kRGB, 0x80016D81);
            g.FillTexels(0x00808080);  // level 16 in each channel
            g.At(0, 0);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const uint32_t p = g.Px(x, y);
                EXPECT_TRUE(p == 0x4210u || p == 0x4631u) << std::hex << p;
                plusOne += p == 0x4631u;
            }
        }
        EXPECT_EQ(plusOne, 8);
    }
    // 0x20 at opacity 1 leaves a cell whose jitter entry is below 32 unchanged; 254 at 240: s.
    {
        Golden g(kPB_Pixel16Texel32Env16ClampBilerp, kRGB, 0x80016DA1, 1);
        g.Dest(0xFFFF);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));  // cell (0, 0): entry 8
        EXPECT_EQ(g.Px(0), 0xFFFFu);
        Golden h(kPB_Pixel16Texel32Env16ClampBilerp, kRGB, 0x80016DA1, 254);
        h.FillTexels(0x00FFFFFF);
        h.Dest(0xFFFF);
        h.s.mRefR = h.s.mRefG = h.s.mRefB = 0;
        h.At(0, 0);
        ASSERT_TRUE(h.Draw(1, 2, 3));  // cell (2, 1): entry 240
        EXPECT_EQ(h.Px(2, 1), 0u);
    }
    // 32-bit: all ones at 128 / 255 / 0: 248 / 255 / 0; opacity 254 of 255 over 0: 253; opacity
    // 128 over a top byte of 255: 127.
    for (auto [level, expected] : {std::pair{128, 248u}, {255, 255u}, {0, 0u}}) {
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, kRGB, 0x16D01);
        g.FillTexels(0xFFFFFFFF);
        g.s.mRefR = g.s.mRefG = g.s.mRefB = level << 17;
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected << 16 | expected << 8 | expected) << level;
    }
    {
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, kRGB, 0x16D21, 254);
        g.FillTexels(0xFFFFFFFF);
        g.s.mRefR = g.s.mRefG = g.s.mRefB = 255 << 17;
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00FDFDFDu);
        Golden h(kPB_Pixel32Texel32Env32ClampBilerp, kRGB, 0x16D21, 128);
        h.Dest(0xFF000000);
        h.At(0, 0);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0) >> 24, 127u);
    }
}

TEST(PB_TextureRows, CoveragePaintsTheColourOverTheBlendSource)
{
    PrepareTables();
    // Opacity 256, weight 255 (texel 0, inverted table): the colour; 255: blended with k = 254.
    {
        Golden g(kPB_Pixel32Texel8Env32, kTex, 0x191F20);
        g.s.mPolyValue = 0xFF0000FF;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0xFF0000FFu);
        Golden h(kPB_Pixel32Texel8Env32, kTex, 0x191F20, 255);
        h.s.mPolyValue = 0xFF0000FF;
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0xFD0000FDu);
    }
    // 16-bit, k = 254: factor 31 at the entries 8, 24, 40 and 56, 32 elsewhere.
    {
        int factor31 = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel8Env16, kTex, 0x80191FA0, 255);
            g.s.mPolyValue = 0x7FFF;
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                EXPECT_TRUE(g.Px(x, y) == 0x7FFF || g.Px(x, y) == 0x7BDE) << std::hex << g.Px(x, y);
                factor31 += g.Px(x, y) != 0x7FFF;
            }
        }
        EXPECT_EQ(factor31, 4);
    }
    // Weight 0 writes the blend-source pixel, not the destination's.
    {
        Golden g(kPB_Pixel32Texel8Env32, kTex, 0x191F24);
        g.Dest(0x12345678);
        g.back.FillPixels(0x0BADF00D);
        g.s.mBackBucket = *g.back.Bucket();
        for (int i = 0; i < 16; ++i)
            g.Texel8(i % 4, i / 4, 255);
        ASSERT_TRUE(g.Draw(0, 0, 2));
        EXPECT_EQ(g.Px(0), 0x0BADF00Du);
        EXPECT_EQ(g.f.Depth(0, 0), 100);
    }
    // A sample on the border of columns c - 1 and c takes c - 1 at the eight cells below 128.
    {
        int previous = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel8Env32, kTex, 0x191F20);
            g.s.mPolyValue = 0xFFFFFFFF;
            for (int r = 0; r < 4; ++r)
                g.Texel8(1, r, 255);  // column 1 uncovered, column 2 covered
            g.At(2 << 17, 0);         // the border of columns 1 and 2, v at a texel centre
            g.s.mRefV = 0x10000;
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x)
                previous += g.Px(x, y) == 0;
        }
        EXPECT_EQ(previous, 8);
    }
    // The 16-bit top bit: set when both have it, or f = 0 and the source has it, or f = 32 and
    // the colour has it.
    {
        Golden g(kPB_Pixel16Texel8Env16, kTex, 0x80191FA0, 128);
        g.Dest(0x8000);
        g.s.mPolyValue = 0x8000;
        ASSERT_TRUE(g.Draw(0, 0, 4));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(g.Px(x), 0x8000u);
    }
}

TEST(PB_TextureRows, PointSampledRowsConvertBlendAndWrap)
{
    PrepareTables();
    // 16-bit: all ones 0x7FFF, channels below 8: 0.
    for (auto [texel, expected] : {std::pair{0xFFFFFFFFu, 0x7FFFu}, {0xFF070707u, 0u}}) {
        Golden g(kPB_Pixel16Texel32Env16, kTex, 0x80011D80);
        g.FillTexels(texel);
        g.Dest(0x8000);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected);
    }
    // 16-bit: 254 at entry 240 gives a = 32; 1 below 32 gives a = 0; texel alpha 128: w = 127.
    {
        Golden g(kPB_Pixel16Texel32Env16, kTex, 0x80011DA0, 254);
        g.FillTexels(0x00FFFFFF);
        ASSERT_TRUE(g.Draw(1, 2, 3));
        EXPECT_EQ(g.Px(2, 1), 0x7FFFu);
        Golden h(kPB_Pixel16Texel32Env16, kTex, 0x80011DA0, 1);
        h.FillTexels(0x00FFFFFF);
        h.Dest(0x8000);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0x8000u);
        Golden k(kPB_Pixel32Texel32Env32, kTex, 0x211D20);
        k.FillTexels(0x80FEFEFE);  // inverted table: weight 127
        ASSERT_TRUE(k.Draw(0, 0, 1));
        EXPECT_EQ(k.Px(0), 0x3F7E7E7Eu);  // 128 * 127 / 256 = 63 on top, 254 * 127 / 256 = 126
    }
    // SetAlphaTableInvert(0) swaps alpha 0 and 255.
    {
        Golden g(kPB_Pixel16Texel32Env16, kTex, 0x80211DA0);
        g.s.SetAlphaTableInvert(0);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x7FFFu);
        Golden h(kPB_Pixel16Texel32Env16, kTex, 0x80211DA0);
        h.s.SetAlphaTableInvert(0);
        h.FillTexels(0x00FFFFFF);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0u);
    }
    // 32-bit weight 254: 255 into 0 gives 253, 0 into 255 gives 1; weight 1: 0 and 254.
    for (auto [opacity, up, down] : {std::tuple{254u, 253u, 1u}, {1u, 0u, 254u}}) {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D20, opacity);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), up * 0x01010101u);
        Golden h(kPB_Pixel32Texel32Env32, kTex, 0x11D20, opacity);
        h.Dest(0xFFFFFFFF);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), down * 0x01010101u);
    }
    // u = -1: the last column; 0x20000: column 1; level 2 of a 64-wide texture: 0x100000 is
    // column 2.
    for (auto [u, shift, width, column] :
         {std::tuple{-1, 0, 4, 3}, {0x20000, 0, 4, 1}, {0x100000, 2, 16, 2}}) {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D00, 256, width, 1);
        for (int c = 0; c < width; ++c)
            g.Texel(c, 0, 0xA0000000u | uint32_t(c));
        g.s.mTextureShift = shift;
        g.At(u, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0xA0000000u | uint32_t(column)) << u;  // the top byte kept
    }
    // Row bytes 4w + 2: pitch w.
    {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x11D00);
        g.texture.Set(g.texels.data(), 4 * 4 + 2, 4, 4, 32, true);
        g.texels[4] = 0x55555555;  // texel (0, 1) at pitch 4
        g.At(0, 1 << 17);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x55555555u);
    }
}

TEST(PB_TextureRows, BilerpRowsStoreTheFilteredTexel)
{
    PrepareTables();
    for (auto [pc, mask, expected] : {std::tuple{kPB_Pixel32Texel32Env32Bilerp, 0x11D00u, 0x005D005Du},
                                      {kPB_Pixel16Texel32Env16Bilerp, 0x80011D80u, 0x2C0Bu}}) {
        Golden g(pc, kTex, mask);
        g.Texel(0, 0, 0x00FF0000);
        g.Texel(1, 0, 0x000000FF);
        g.At(2 << 15, 1 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected);
    }
    for (auto [pc, mask, expected] : {std::tuple{kPB_Pixel32Texel32Env32Bilerp, 0x11D00u, 0xFCFCFCFCu},
                                      {kPB_Pixel16Texel32Env16Bilerp, 0x80011D80u, 0x7FFFu}}) {
        Golden g(pc, kTex, mask);
        g.FillTexels(0xFFFFFFFF);
        g.At(0, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected);
    }
    {
        Golden g(kPB_Pixel16Texel32Env16Bilerp, kTex, 0x80011DA4, 0);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw());
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(g.Px(x), 0u);
            EXPECT_EQ(g.f.Depth(x, 0), 100);
        }
    }
}

TEST(PB_TextureRows, ProductTablesKeepTheirGuards)
{
    PrepareTables();
    for (int i = 1; i <= 512; ++i) {
        EXPECT_EQ(bm_32[-i], 0u);
        EXPECT_EQ(bm_32[32 * 256 - 1 + i], 255u);
    }
    for (int i = 1; i <= 256; ++i) {
        EXPECT_EQ(rm_16[-i], 0u);
        EXPECT_EQ(rm_16[32 * 128 - 1 + i], 31u << 10);
        EXPECT_EQ(gm_16[32 * 128 - 1 + i], 31u << 5);
        EXPECT_EQ(bm_16[32 * 128 - 1 + i], 31u);
    }
}

TEST(PB_TextureRows, PerspectiveRunsFollowTheDepthStep)
{
    PrepareTables();
    // u = 64 x / (1 + x / 64) texels along line 0: strongly curved, so a pixel inside a run (on
    // the straight line between exact run ends) lies far from the exact value, a run start within
    // a column of it. Texel c holds c.
    constexpr int kWidth = 128, kTexWidth = 8192;
    auto exact = [](int x) { return 64.0 * x / (1.0 + x / 64.0); };
    const std::pair<int32_t, int> cases[] = {
        {31, 64},    {-31, 64},    {32, 32},
        {2047, 32},  {2048, 16},   {524287, 16},
        {524288, 8}, {-524288, 8}, {std::numeric_limits<int32_t>::min(), 8}};
    for (auto [zStep, run] : cases) {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x19D00, 256, kTexWidth, 1, kWidth);
        for (int c = 0; c < kTexWidth; ++c)
            g.Texel(c, 0, uint32_t(c));
        g.s.mZStepX = zStep;
        g.s.mRefZf = 1.0f, g.s.mDZDX = 1.0f / 64.0f;
        g.s.mRefUZ = 0.0f, g.s.mDUDX = 0.25f;  // 64 texels of 2^17 per pixel at Z = 1
        ASSERT_TRUE(g.Draw(0, 0, kWidth));
        for (int start = 0; start < kWidth; start += run) {
            EXPECT_NEAR(double(g.Px(start)), exact(start), 1.0) << zStep << " run start " << start;
            if (start == 0) {  // the first run's middle, where the curve bends most
                EXPECT_GT(exact(run / 2) - double(g.Px(run / 2)), 4.0) << zStep << " inside the first run";
            }
        }
    }
    // A depth step of 0: one run over the whole line with the steps of the 64-pixel point.
    {
        Golden g(kPB_Pixel32Texel32Env32, kTex, 0x19D00, 256, kTexWidth, 1, kWidth);
        for (int c = 0; c < kTexWidth; ++c)
            g.Texel(c, 0, uint32_t(c));
        g.s.mRefZf = 1.0f, g.s.mDZDX = 1.0f / 64.0f;
        g.s.mRefUZ = 0.0f, g.s.mDUDX = 0.25f;
        ASSERT_TRUE(g.Draw(0, 0, 100));
        const double slope = exact(64) / 64.0;
        for (int x : {16, 64, 96})
            EXPECT_NEAR(double(g.Px(x)), slope * x, 1.0) << x;
        EXPECT_GT(slope * 96 - exact(96), 100.0);
    }
}

TEST(PB_TextureRows, ClampedAndWrappedMagnificationDifferOnlyAtTheLastTexel)
{
    if (!testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    PrepareTables();
    // An 8 x 8 texture magnified 8 times with u' = x / 8 texels: the wrapped row pairs the last
    // column (row) with the first, the clamped one with itself.
    constexpr int kTexels = 8, kScale = 8, kSize = kTexels * kScale;
    std::mt19937 gen(0x5EED);
    std::vector<uint32_t> texels(kTexels * kTexels);
    for (uint32_t& t : texels)
        t = gen() & 0x00FFFFFF;
    CPB_PixelBucket texture{};
    texture.Set(texels.data(), kTexels * 4, kTexels, kTexels, 32, true);
    TempFolder dir;
    std::string paths[2];
    const uint8_t classes[2] = {kPB_Pixel32Texel32Env32Bilerp, kPB_Pixel32Texel32Env32ClampBilerp};
    for (int i = 0; i < 2; ++i) {
        PB_ScanFixture target(kSize, kSize, 32, true, false);
        target.FillPixels(0);
        CPB_ScannerTexture s;
        target.Attach(s, 0x2);
        s.mTexture = &texture;
        s.mUMask = s.mVMask = kTexels - 1;
        s.mRefU = s.mRefV = 0x10000;  // the pixel at the origin samples u' = v' = 0
        s.mUStepX = s.mVStepY = (1 << 17) / kScale;
        s.mEdgeX[0] = 2048, s.mEdgeStep[0] = 0;
        s.mEdgeX[1] = (kSize - 1) * 4096 + 2048, s.mEdgeStep[1] = 0;
        const PB_ScanProc proc = MemberOf(classes[i], kTex, 0x11D00);
        ASSERT_NE(proc, nullptr);
        ASSERT_EQ(proc(&s, 0, 1, 0, kSize), kSize);
        paths[i] = dir.Path() + (i ? "/clamped.pam" : "/wrapped.pam");
        ASSERT_TRUE(target.WritePAM(paths[i]));
    }
    // compare -metric AE writes the number of differing pixels to standard error.
    auto differing = [&](const std::string& crop) {
        std::vector<std::string> argv = {"compare", "-metric", "AE"};
        for (const std::string& p : paths) {
            argv.push_back(p);
            if (!crop.empty())
                argv.insert(argv.end(), {"-crop", crop, "+repage"});
        }
        argv.push_back("null:");
        const testtools::ToolResult res = testtools::RunTool(argv);
        EXPECT_TRUE(res.status == 0 || res.status == 1) << res.out;
        return std::atof(res.out.c_str());
    };
    const int inner = kSize - kScale + 1;  // pixels 57..63 sample the last texel with a fraction
    EXPECT_EQ(differing(std::to_string(inner) + "x" + std::to_string(inner) + "+0+0"), 0.0);
    const double all = differing("");
    EXPECT_GT(all, 0.0);
    EXPECT_LE(all, double(kSize * kSize - inner * inner));
}

// ---------------------------------------------------------------------------------------------
// Every row against the reference on random spans.

namespace {

struct RandomTexels {
    std::vector<uint32_t> texels = std::vector<uint32_t>(16 * 8);
    std::vector<uint8_t> coverage = std::vector<uint8_t>(16 * 8);
    RandomTexels()
    {
        std::mt19937 gen(0x1717u);
        for (uint32_t& t : texels) {
            const uint32_t w = gen();
            t = gen() % 4 == 0 ? (w & 0x00FFFFFF) | (gen() & 1 ? 0xFF000000u : 0u) : w;
        }
        for (uint8_t& c : coverage)
            c = static_cast<uint8_t>(gen() % 3 == 0 ? (gen() & 1) * 255 : gen());
    }
};

// Whether a row may run at this opacity: the screen door and the plain constant opacity only up
// to 255.
bool RunsAt(uint32_t mask, uint32_t opacity)
{
    const bool weighs = (mask & 0x200200u) != 0;
    return opacity <= 255 || !((mask & 0x40u) || ((mask & 0x20u) && !weighs));
}

bool RandomTrial(const FamilyRow& row, PB_ScanProc proc, std::mt19937& gen, uint32_t opacity, int32_t zStepX,
                 std::string* where)
{
    static const RandomTexels kTexels;
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    const int w = 1 + static_cast<int>(gen() % 90), h = 1 + static_cast<int>(gen() % 4);
    const bool topDown = gen() & 1;
    CPB_PixelBucket texture{};
    if (IsCoverage(row.pixelClass))
        texture.Set(const_cast<uint8_t*>(kTexels.coverage.data()), 16, 16, 8, 8, topDown);
    else
        texture.Set(const_cast<uint32_t*>(kTexels.texels.data()), 64, 16, 8, 32, topDown);
    PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown), back(w, h, bits, topDown);
    const uint32_t fill = gen();
    f.FillRandom(fill, -3000, 3000);
    ref.FillRandom(fill, -3000, 3000);
    back.FillRandom(gen(), 0, 0);
    CPB_ScannerTexture s;
    f.Attach(s, 0xE, opacity);
    s.SetAlphaTableInvert(gen() & 1);
    s.mBackBucket = *back.Bucket();
    s.mPolyValue = gen();
    s.mTexture = &texture;
    s.mTextureShift = static_cast<int32_t>(gen() % 3) | (gen() & 1 ? 32 : 0);
    s.mUMask = 15u >> (s.mTextureShift & 31), s.mVMask = 7u >> (s.mTextureShift & 31);
    PB_RandomTexturePlanes(s, gen, w, h, zStepX);
    // Colour planes whose levels stay within 0..255 over the fixture.
    int32_t* refs[3] = {&s.mRefR, &s.mRefG, &s.mRefB};
    int32_t* stepsX[3] = {&s.mRStepX, &s.mGStepX, &s.mBStepX};
    int32_t* stepsY[3] = {&s.mRStepY, &s.mGStepY, &s.mBStepY};
    for (int ch = 0; ch < 3; ++ch) {
        *refs[ch] = static_cast<int32_t>(gen() % (1u << 24)) + (1 << 23);
        *stepsX[ch] = static_cast<int32_t>(gen() % 160001) - 80000;
        *stepsY[ch] = static_cast<int32_t>(gen() % 160001) - 80000;
    }
    int y0, y1;
    PB_RandomSpanEdges(s, gen, w, h, y0, y1);
    return PB_SpanMatchesReference(
        s, f, ref, proc,
        [&](CPB_ScannerTexture& r, unsigned a, unsigned b, int from, int to) {
            PB_RefTextureRowSpan(r, row.pixelClass, row.mask, a, b, from, to);
        },
        y0, y1, where);
}

class PB_TextureRowsAll : public testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(PB_TextureRowsAll, RowMatchesTheReference)
{
    PrepareTables();
    const FamilyRow& row = kRows[GetParam()];
    const PB_ScanProc proc = MemberOf(row.pixelClass, row.scannerClass, row.mask);
    ASSERT_NE(proc, nullptr);
    const uint32_t seed = 0x17u * 7919u + static_cast<uint32_t>(GetParam());
    std::mt19937 gen(seed);
    const int32_t zSteps[] = {0,     31,   -31,    32,     2047,
                              -2048, 2048, 524287, 524288, std::numeric_limits<int32_t>::min()};
    int threshold = 0;
    for (uint32_t opacity : {0u, 1u, 4u, 8u, 9u, 128u, 249u, 254u, 255u, 256u}) {
        if (!RunsAt(row.mask, opacity))
            continue;
        for (int trial = 0; trial < 3; ++trial) {
            const int32_t zStepX =
                trial != 2 ? zSteps[threshold++ % 10] : static_cast<int32_t>(gen() % 401) - 200;
            std::string where;
            ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, zStepX, &where))
                << "seed " << seed << " opacity " << opacity << " trial " << trial << std::hex << " class "
                << int(row.pixelClass) << " mask " << row.mask << ": " << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PB_TextureRowsAll, testing::Range<size_t>(0, kRowCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const FamilyRow& r = kRows[info.param];
                             char name[48];
                             std::snprintf(name, sizeof name, "c%d_s%d_m%08X", r.pixelClass, r.scannerClass,
                                           r.mask);
                             return std::string(name);
                         });

}  // namespace pb_texturerows_test
