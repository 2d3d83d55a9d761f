// The environment-mapped spans of the environment scanner's own families, byte for byte: the
// procedures as data, golden cases on the members and on the restated reference, and every
// procedure against that reference on random spans.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace pb_envspans_test {

namespace {

enum EFamily {
    kFamilyPoint,                    // point-sampled texture, affine
    kFamilyPointPerspective,         // point-sampled texture, perspective runs
    kFamilyBilerp,                   // quarter filter, affine
    kFamilyBilerpPerspective,        // quarter filter, perspective runs
    kFamilyFlat,                     // the constant colour's rows (filtered classes)
    kFamilyTexelAlpha,               // point texel weighed by its alpha, affine
    kFamilyTexelAlphaPerspective,    // the same, perspective runs
    kFamilyFlatAlpha,                // the constant colour weighed by the map's coverage
    kFamilyBilerpA,                  // fine filter with alpha, affine
    kFamilyBilerpAPerspective,       // the same, perspective runs
    kFamilyEnvOnly,                  // the bump group's constant colour (point classes)
    kFamilyBumpAffine,               // point texel, the map moved by the bump texel, affine
    kFamilyBumpPerspective,          // the same, perspective runs
    kFamilyBumpFilteredAffine,       // quarter-filtered texel, the map moved by the filtered bump, affine
    kFamilyBumpFilteredPerspective,  // the same, perspective runs
    kFamilyFilteredFlatAlpha,        // the fine-filter classes' constant colour weighed by coverage
    kFamilyBilerpADoor,              // fine filter with alpha, perspective, through the screen door
};

struct SpanRow {
    uint8_t pixelClass;
    uint32_t mask;
    EFamily family;
};

const SpanRow kRows[] = {
#define PB_FAMILY_ROW(pixelClass, mask, family) {pixelClass, mask, family},
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows19.inc"
#undef PB_FAMILY_ROW
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

const SpanRow kBumpRows[] = {
#define PB_FAMILY_ROW(pixelClass, mask, family) {pixelClass, mask, family},
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows20.inc"
#undef PB_FAMILY_ROW
};
constexpr size_t kBumpRowCount = sizeof kBumpRows / sizeof kBumpRows[0];

bool Is16(uint8_t pixelClass)
{
    return pixelClass == kPB_Pixel16Texel32Env16 || pixelClass == kPB_Pixel16Texel32Env16Bilerp ||
           pixelClass == kPB_Pixel16Texel32Env16BilerpA;
}

EPB_Filter FilterOf(uint8_t pixelClass)
{
    switch (pixelClass) {
        case kPB_Pixel32Texel32Env32Bilerp:
        case kPB_Pixel16Texel32Env16Bilerp:
            return EPB_Filter::kBilerp;
        case kPB_Pixel32Texel32Env32BilerpA:
        case kPB_Pixel16Texel32Env16BilerpA:
            return EPB_Filter::kBilerpAlpha;
        default:
            return EPB_Filter::kPoint;
    }
}

PB_ScanProc MemberOf(uint8_t pixelClass, uint32_t mask)
{
    return PB_FindEdgeScanner(PB_EdgeScanMembers(), kPB_EdgeScanMemberCount, pixelClass, kPB_ScannerTexture,
                              mask);
}

void PrepareTables()
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    ModifyDitherEnv(0);
}

// The screen-door and 16-bit blend terms gPB_QDitherMatrix[y][x] >> 5, restated.
constexpr int kBlendTerm[4][4] = {{0, 5, 3, 6}, {4, 1, 7, 2}, {6, 3, 5, 0}, {2, 7, 1, 4}};
// The screen door's levels: gDitherMatrix[y][x] >> 12, the door open below the opacity.
constexpr int kDoorStep[4][4] = {
    {8, 184, 104, 216}, {152, 40, 248, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};

bool DoorOpen(int x, int y, uint32_t opacity)
{
    return uint32_t(kDoorStep[y][x]) < opacity;
}

// Texel value of column c (below 8192) in the top bits of its red, green and blue bytes.
uint32_t Encoded(int c)
{
    return uint32_t(c >> 8) << 19 | uint32_t((c >> 3) & 31) << 11 | uint32_t(c & 7) << 3;
}

}  // namespace

TEST(PB_EnvSpans, EveryProcedureIsAMemberOnce)
{
    std::set<std::pair<int, uint32_t>> keys, earlier;
#define PB_FAMILY_ROW(pixelClass, scannerClass, mask, family) \
    if (scannerClass == kPB_ScannerTexture)                   \
        earlier.insert({pixelClass, mask});
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows17.inc"
#undef PB_FAMILY_ROW
#define PB_FAMILY_ROW(pixelClass, mask, family) earlier.insert({pixelClass, mask});
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows18.inc"
#undef PB_FAMILY_ROW
    std::map<EFamily, int> perFamily;
    for (const SpanRow& row : kRows) {
        EXPECT_TRUE(keys.insert({row.pixelClass, row.mask}).second)
            << "twice: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        EXPECT_EQ(earlier.count({row.pixelClass, row.mask}), 0u)
            << "in another family list: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        EXPECT_NE(MemberOf(row.pixelClass, row.mask), nullptr)
            << "no member: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        ++perFamily[row.family];
        EXPECT_EQ((row.mask & 0x80000080u) == 0x80000080u, Is16(row.pixelClass)) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0x80000080u, Is16(row.pixelClass) ? 0x80000080u : 0u) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0x414001u, 0x414001u) << std::hex << row.mask;
        const bool alpha = row.family >= kFamilyTexelAlpha;
        const bool flat = row.family == kFamilyFlat || row.family == kFamilyFlatAlpha;
        const bool perspective =
            row.family == kFamilyPointPerspective || row.family == kFamilyBilerpPerspective ||
            row.family == kFamilyTexelAlphaPerspective || row.family == kFamilyBilerpAPerspective;
        EXPECT_EQ((row.mask & 0x200000u) != 0, alpha) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0xD00u, flat ? 0u : 0xD00u) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x8000u) != 0, perspective) << std::hex << row.mask;
        if (alpha) {
            EXPECT_NE(row.mask & 0x20u, 0u) << std::hex << row.mask;
        }
        const uint8_t classes[3][2] = {{kPB_Pixel32Texel32Env32, kPB_Pixel16Texel32Env16},
                                       {kPB_Pixel32Texel32Env32Bilerp, kPB_Pixel16Texel32Env16Bilerp},
                                       {kPB_Pixel32Texel32Env32BilerpA, kPB_Pixel16Texel32Env16BilerpA}};
        const int filter = (row.family >= kFamilyBilerp && row.family <= kFamilyFlat)                  ? 1
                           : (row.family == kFamilyBilerpA || row.family == kFamilyBilerpAPerspective) ? 2
                                                                                                       : 0;
        EXPECT_EQ(row.pixelClass, classes[filter][Is16(row.pixelClass)]) << std::hex << row.mask;
    }
    EXPECT_EQ(keys.size(), kRowCount);
    EXPECT_EQ(kRowCount, 196u);
    const std::map<EFamily, int> expected = {{kFamilyPoint, 24},
                                             {kFamilyPointPerspective, 24},
                                             {kFamilyBilerp, 24},
                                             {kFamilyBilerpPerspective, 24},
                                             {kFamilyFlat, 24},
                                             {kFamilyTexelAlpha, 16},
                                             {kFamilyTexelAlphaPerspective, 16},
                                             {kFamilyFlatAlpha, 16},
                                             {kFamilyBilerpA, 16},
                                             {kFamilyBilerpAPerspective, 12}};
    EXPECT_EQ(perFamily, expected);
    // The 32-bit screen-door members of the alpha-bilinear perspective family belong to another
    // group, yet are keys of the table.
    for (uint32_t low : {0x61u, 0x6Du, 0x69u, 0x65u})
        EXPECT_NE(MemberOf(kPB_Pixel32Texel32Env32BilerpA, 0x61CD00u | low), nullptr) << low;
}

// ---------------------------------------------------------------------------------------------
// Golden cases: lines of an 8 x 4 fixture drawn by a member and by the reference.

namespace {

struct Golden {
    uint8_t pixelClass;
    uint32_t mask;
    CPB_ScannerEnv s;
    std::vector<uint32_t> texels, env;
    CPB_PixelBucket texture{}, envMap{};
    PB_ScanFixture f, ref;

    Golden(uint8_t pc, uint32_t m, uint32_t opacity = 256, int texWidth = 4, int texHeight = 4, int width = 8)
        : pixelClass(pc),
          mask(m),
          texels(size_t(texWidth) * texHeight, 0),
          env(256 * 256, 0x00808080u),
          f(width, 4, Is16(pc) ? 16 : 32),
          ref(width, 4, Is16(pc) ? 16 : 32)
    {
        f.FillPixels(0);
        ref.FillPixels(0);
        f.FillDepth(0);
        ref.FillDepth(0);
        f.Attach(s, 0xE, opacity);
        s.SetAlphaTableInvert(0);
        texture.Set(texels.data(), texWidth * 4, texWidth, texHeight, 32, true);
        envMap.Set(env.data(), 256 * 4, 256, 256, 32, true);
        s.mTexture = &texture;
        s.mUMask = uint32_t(texWidth - 1), s.mVMask = uint32_t(texHeight - 1);
        s.mEnvBucket = envMap;
        s.mEnvShift = 8;
        s.mEnvTextureMode = 0;
        s.mRefZ = 100;
        s.mRefZf = 1.0f;
        const int32_t half = FilterOf(pc) != EPB_Filter::kPoint ? 0x10000 : 0;
        s.mRefU = half, s.mRefV = half;
        s.mRefUZ = float(s.mRefU) / 33554432.0f, s.mRefVZ = float(s.mRefV) / 33554432.0f;
        // Environment column and row 0 at every pixel unless a case says otherwise.
        s.mRefR = 0, s.mRefG = 0;
    }
    void FillTexels(uint32_t value) { std::fill(texels.begin(), texels.end(), value); }
    void Texel(int c, int r, uint32_t value) { texels[size_t(r) * texture.width + c] = value; }
    void FillEnv(uint32_t value) { std::fill(env.begin(), env.end(), value); }
    void Colour(float r, float g, float b)
    {
        CPB_Point3d c{r, g, b};
        s.SetColor(&c);
    }
    void Dest(uint32_t value)
    {
        f.FillPixels(value);
        ref.FillPixels(value);
    }
    // Edges on the centres of columns x0 and x1 - 1, or at left and right (20.12), or as set (kKeep).
    static constexpr int32_t kKeep = -2;
    bool Draw(int y = 0, int x0 = 0, int x1 = 8, int32_t left = -1, int32_t right = -1, unsigned a = 0,
              unsigned b = 1, int rows = 1)
    {
        if (left != kKeep)
            s.mEdgeX[a] = left >= 0 ? left : x0 * 4096 + 2048, s.mEdgeStep[a] = 0;
        if (right != kKeep)
            s.mEdgeX[b] = right >= 0 ? right : (x1 - 1) * 4096 + 2048, s.mEdgeStep[b] = 0;
        const PB_ScanProc proc = MemberOf(pixelClass, mask);
        if (!proc)
            return false;
        std::string where;
        CPB_ScannerEnv record = s;
        record.mBucket = *ref.Bucket();
        record.mZBuffer = ref.ZBuffer();
        const int row = proc(&s, a, b, y, y + rows);
        PB_RefTextureRowSpan(record, pixelClass, mask, a, b, y, y + rows);
        const bool same = row == y + rows && s.mEdgeX[0] == record.mEdgeX[0] &&
                          s.mEdgeX[1] == record.mEdgeX[1] && f.SameAs(ref, &where);
        EXPECT_TRUE(same) << std::hex << "mask " << mask << ": " << where;
        return same;
    }
    uint32_t Px(int x, int y = 0) const { return f.Pixel(x, y); }
};

uint32_t Field5(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 31;
}

}  // namespace

TEST(PB_EnvSpans, FrameOrdersBlendsAndDoors)
{
    PrepareTables();
    // Equal x, steps 0x1000 and 0x800: edge B is the left one, so row 1 spans column 1.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.FillTexels(0x00FFFFFF);
        g.s.mEdgeX[0] = g.s.mEdgeX[1] = 2048;
        g.s.mEdgeStep[0] = 0x1000, g.s.mEdgeStep[1] = 0x800;
        ASSERT_TRUE(g.Draw(0, 0, 0, Golden::kKeep, Golden::kKeep, 0, 1, 2));
        EXPECT_NE(g.Px(1, 1), 0u);
        EXPECT_EQ(g.s.mEdgeX[0], 2048 + 2 * 0x1000);
        EXPECT_EQ(g.s.mEdgeX[1], 2048 + 2 * 0x800);
    }
    // Blend with depth write at opacity 0: the depth alone.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D25, 0);
        g.FillTexels(0x00FFFFFF);
        g.Dest(0x123456);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(g.Px(x), 0x123456u);
            EXPECT_NE(g.f.Depth(x, 0), 0);
        }
    }
    // 32-bit, opacity 128: 0x00ff00ff over 0 gives red and blue 127.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D21, 128);
        g.FillTexels(0x00FFFFFF);
        g.FillEnv(0x00FF00FF);  // red and blue 255 from a white texel, green 0
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x007F007Fu);
    }
    // 16-bit, opacity 254: weight 31 where the term is 0 or 1, else 32 (white over 0: 30 or 31).
    // Opacity 7: weight 1 only where the term is 1 or more (black over white: 30, else 31).
    for (auto [opacity, source, dest] : {std::tuple{254u, 0x00FFFFFFu, 0u}, {7u, 0u, 0x7FFFu}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16, 0x80414DA1, opacity);
            g.FillTexels(source);
            g.FillEnv(source ? 0x00808080u : 0u);
            g.Dest(dest);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const int a = (int(opacity) + kBlendTerm[y][x]) >> 3;
                const uint32_t d = dest ? 31 : 0, c = source ? 31 : 0;
                const uint32_t expected = uint32_t(int(d) + ((int(c) - int(d)) * a >> 5));
                EXPECT_EQ(Field5(g.Px(x, y), 10), expected) << opacity << " at " << x << "," << y;
                EXPECT_EQ(Field5(g.Px(x, y), 0), expected) << opacity << " at " << x << "," << y;
            }
        }
    }
    // The screen door with depth write: a rejected pixel keeps its depth (opacity 9: (0, 0) only).
    for (int y = 0; y < 4; ++y) {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D45, 9);
        g.FillTexels(0x00FFFFFF);
        ASSERT_TRUE(g.Draw(y, 0, 4));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(g.Px(x, y) != 0, x == 0 && y == 0) << x << "," << y;
            EXPECT_EQ(g.f.Depth(x, y) != 0, x == 0 && y == 0) << x << "," << y;
        }
    }
    // No x gradient of s: s stays, its fraction bits cleared, so the jitter never reaches column 6.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.FillTexels(0x00FFFFFF);
        g.FillEnv(0);
        for (int r = 0; r < 256; ++r)
            g.env[size_t(r) * 256 + 5] = 0x00808080;
        g.s.mRefR = (5 << 17) + 0x1FFFF, g.s.mRStepX = 0;
        for (int y = 0; y < 4; ++y) {
            ASSERT_TRUE(g.Draw(y, 0, 8));
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(g.Px(x, y), 0x00F8F8F8u) << x << "," << y;
        }
    }
}

TEST(PB_EnvSpans, LookupTintAndTableRows)
{
    PrepareTables();
    // 32-bit, tint off: (texel, environment) -> every channel.
    for (auto [texel, envValue, expected] : {std::tuple{0x00FFFFFFu, 0x00808080u, 0x00F8F8F8u},
                                             {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
                                             {0u, 0x00FFFFFFu, 0x00FEFEFEu},
                                             {0x00FFFFFFu, 0x00404040u, 0x007C7C7Cu},
                                             {0x00808080u, 0x00808080u, 0x00808080u},
                                             {0xFF123456u, 0u, 0u}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.FillTexels(texel);
        g.FillEnv(envValue | 0xFF000000u);  // byte 3 changes nothing
        ASSERT_TRUE(g.Draw(0, 0, 8));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x), expected) << std::hex << texel << " " << envValue;
    }
    // Tint 128 makes red 255 row 15 (120 at 128); tint 255 makes 248 row 30 (240), off row 31 (248).
    for (auto [tint, red, expected] : {std::tuple{128, 0xFFu, 120u}, {255, 0xF8u, 240u}, {-1, 0xF8u, 248u}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.FillTexels(red << 16);
        g.s.mEnvTextureMode = tint >= 0;
        g.s.mEnvColor[0] = g.s.mEnvColor[1] = g.s.mEnvColor[2] = tint >= 0 ? tint : 0;
        ASSERT_TRUE(g.Draw(0, 0, 4));
        EXPECT_EQ(g.Px(0) >> 16, expected) << tint;
    }
    // 16-bit, 5-5-5: white under 128 is 0x7fff everywhere; under 100 each field is 24 or 25, half
    // of a 4 x 4 cell each.
    {
        std::map<uint32_t, int> fields;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16, 0x80414D81), h(kPB_Pixel16Texel32Env16, 0x80414D81);
            g.FillTexels(0x00FFFFFF), h.FillTexels(0x00FFFFFF);
            h.FillEnv(0x00646464);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            ASSERT_TRUE(h.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(g.Px(x, y), 0x7FFFu);
                const uint32_t p = h.Px(x, y);
                EXPECT_TRUE(Field5(p, 10) == Field5(p, 5) && Field5(p, 5) == Field5(p, 0)) << std::hex << p;
                ++fields[Field5(p, 0)];
            }
        }
        EXPECT_EQ(fields, (std::map<uint32_t, int>{{24, 8}, {25, 8}}));
    }
    // A map stored bottom-up is read in memory order from its first texel: row 0 is the first row
    // in memory, and no lookup leaves the buffer.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.FillTexels(0x00FFFFFF);
        g.FillEnv(0);
        g.env[0] = 0x00FFFFFF;
        g.envMap.Set(g.env.data(), 256 * 4, 256, 256, 32, false);
        g.s.mEnvBucket = g.envMap;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00FFFFFFu);
    }
    // u = (mask + 1) << 17 reads column 0 again.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414D01);
        g.texels[0] = 0x00FFFFFF;
        g.s.mRefU = int32_t(g.s.mUMask + 1) << 17;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00F8F8F8u);
    }
}

TEST(PB_EnvSpans, FlatColourRowsUnderTheMap)
{
    PrepareTables();
    // Rows 31, 16 and 25 (255, 128, 200) under the environment value.
    for (auto [envValue, expected] :
         {std::pair{0x00808080u, 0x00F880C8u}, {0u, 0u}, {0x00FFFFFFu, 0x00FFFFFFu}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x414001);
        g.Colour(1.0f, 128.0f / 255.0f, 200.0f / 255.0f);
        g.FillEnv(envValue);
        ASSERT_TRUE(g.Draw(0, 0, 8));
        EXPECT_EQ(g.Px(3), expected) << std::hex << envValue;
        // The tint fields change nothing.
        Golden h(kPB_Pixel32Texel32Env32Bilerp, 0x414001);
        h.Colour(1.0f, 128.0f / 255.0f, 200.0f / 255.0f);
        h.s.mEnvTextureMode = 1, h.s.mEnvColor[0] = 3;
        h.FillEnv(envValue);
        ASSERT_TRUE(h.Draw(0, 0, 8));
        EXPECT_EQ(h.Px(3), expected) << std::hex << envValue;
    }
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x414001);
        g.Colour(0, 0, 0);
        g.FillEnv(0x00FFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00FEFEFEu);
    }
    // 16-bit: (31, 16, 25) at d 0, (31, 17, 26) at (2, 1).
    {
        Golden g(kPB_Pixel16Texel32Env16Bilerp, 0x80414081);
        g.Colour(1.0f, 128.0f / 255.0f, 200.0f / 255.0f);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), (31u << 10) | (16u << 5) | 25u);
        Golden h(kPB_Pixel16Texel32Env16Bilerp, 0x80414081);
        h.Colour(1.0f, 128.0f / 255.0f, 200.0f / 255.0f);
        ASSERT_TRUE(h.Draw(1, 2, 3));
        EXPECT_EQ(h.Px(2, 1), (31u << 10) | (17u << 5) | 26u);
    }
}

TEST(PB_EnvSpans, PerspectiveRunsFollowTheDepthStep)
{
    PrepareTables();
    // Texel c carries c in its bytes' top bits, which the map value 128 keeps:
    // u = 64 x / (1 + x / 64) texels along the line, strongly curved, so a run start lies within a
    // column of the exact value and a pixel inside the first run far below it. The plain and the
    // bump-moved perspective member alike, the latter over a bump map of 0x77 (no push).
    constexpr int kWidth = 128, kTexWidth = 8192;
    auto exact = [](int x) { return 64.0 * x / (1.0 + x / 64.0); };
    auto column = [](uint32_t p) {
        return double(((p >> 19) & 31) << 8 | ((p >> 11) & 31) << 3 | ((p >> 3) & 7));
    };
    std::vector<uint8_t> bumpTexels(kTexWidth, 0x77);
    CPB_PixelBucket bumps{};
    bumps.Set(bumpTexels.data(), kTexWidth, kTexWidth, 1, 8, true);
    // (depth step, line width, run): a line of 70 at runs of 64 is one run of 64, then one of 6.
    const std::tuple<int32_t, int, int> cases[] = {
        {31, kWidth, 64},    {32, kWidth, 32},     {2047, kWidth, 32},
        {2048, kWidth, 16},  {40000, kWidth, 16},  {524287, kWidth, 16},
        {524288, kWidth, 8}, {-524288, kWidth, 8}, {std::numeric_limits<int32_t>::min(), kWidth, 8},
        {31, 70, 64}};
    for (uint32_t mask : {0x41CD01u, 0x43CD01u}) {
        for (auto [zStep, width, run] : cases) {
            Golden g(kPB_Pixel32Texel32Env32, mask, 256, kTexWidth, 1, width);
            for (int c = 0; c < kTexWidth; ++c)
                g.Texel(c, 0, Encoded(c));
            g.s.mTexture2 = &bumps;
            g.s.mZStepX = zStep;
            g.s.mRefZf = 1.0f, g.s.mDZDX = 1.0f / 64.0f;
            g.s.mRefUZ = 0.0f, g.s.mDUDX = 0.25f;  // 64 texels of 2^17 per pixel at w = 1
            ASSERT_TRUE(g.Draw(0, 0, width));
            for (int start = 0; start < width; start += run) {
                EXPECT_NEAR(column(g.Px(start)), exact(start), 1.0)
                    << std::hex << mask << std::dec << " " << zStep << " run start " << start;
                if (start == 0) {
                    EXPECT_GT(exact(run / 2) - column(g.Px(run / 2)), 4.0)
                        << std::hex << mask << std::dec << " " << zStep << " inside the first run";
                }
            }
        }
        // No depth step: one run over the whole line, stepped toward the point 64 pixels on.
        Golden g(kPB_Pixel32Texel32Env32, mask, 256, kTexWidth, 1, kWidth);
        for (int c = 0; c < kTexWidth; ++c)
            g.Texel(c, 0, Encoded(c));
        g.s.mTexture2 = &bumps;
        g.s.mRefZf = 1.0f, g.s.mDZDX = 1.0f / 64.0f;
        g.s.mRefUZ = 0.0f, g.s.mDUDX = 0.25f;
        ASSERT_TRUE(g.Draw(0, 0, 100));
        const double slope = exact(64) / 64.0;
        for (int x : {16, 64, 96})
            EXPECT_NEAR(column(g.Px(x)), slope * x, 1.0) << std::hex << mask << std::dec << " " << x;
    }
    // A negative coordinate is truncated toward zero before the shift: -(2^17 + 0.5) units read
    // the last column, not the one before it. A w of 0 converts to 0x80000000: column 0.
    for (auto [uw, w, expected] :
         {std::tuple{-131072.5f / 33554432.0f, 1.0f, 7}, {3.0f * 131072.0f / 33554432.0f, 0.0f, 0}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x41CD01, 256, 8, 1);
        for (int c = 0; c < 8; ++c)
            g.Texel(c, 0, uint32_t(c) << 19);
        g.s.mRefZf = w, g.s.mDZDX = 0.0f, g.s.mRefUZ = uw, g.s.mDUDX = 0.0f;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) >> 19, uint32_t(expected)) << uw << " " << w;
    }
    // The filtered perspective member: a quotient of 0 lies half a texel back, an even blend of the
    // last and the first column (fraction 2); the others stay dark.
    for (int lit = 0; lit < 4; ++lit) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x41CD01, 256, 4, 1);
        g.Texel(lit, 0, 0x00FC0000);
        g.s.mRefZf = 1.0f, g.s.mRefUZ = 0.0f, g.s.mRefVZ = 0.5f / 256.0f;  // row fraction 0
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) != 0, lit == 0 || lit == 3) << lit;
    }
}

TEST(PB_EnvSpans, BilinearFiltersAddressAndWeigh)
{
    PrepareTables();
    // Which of a 4 x 4 texture's texels reach the pixel at plane values u, v (mip shift sh): one
    // texel at a time holds 252 (0 elsewhere); at the map value 128 a contribution shows as red.
    auto reached = [](uint8_t pc, uint32_t mask, int32_t u, int32_t v, int sh) {
        std::set<std::pair<int, int>> out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                Golden g(pc, mask);
                g.Texel(c, r, 0xFFFC0000u);
                g.s.mTextureShift = sh;
                g.s.mRefU = u, g.s.mRefV = v;
                g.s.SetAlphaTableInvert(0);
                EXPECT_TRUE(g.Draw(0, 0, 1));
                if (g.Px(0) >> 16)
                    out.insert({c, r});
            }
        return out;
    };
    const int32_t half = 0x10000, mid = 0x10000;  // the offset undone; half a texel on top of it
    for (auto [pc, mask] :
         {std::pair{kPB_Pixel32Texel32Env32Bilerp, 0x414D01u}, {kPB_Pixel32Texel32Env32BilerpA, 0x614D21u}}) {
        const std::set<std::pair<int, int>> corner = {{3, 3}, {0, 3}, {3, 0}, {0, 0}};
        EXPECT_EQ(reached(pc, mask, (3 << 17) + half + mid, (3 << 17) + half + mid, 0), corner);
        // Plane 0 at shift 0: columns 3 and 0 in equal parts (fraction 2), row 0 alone.
        EXPECT_EQ(reached(pc, mask, 0, half, 0), (std::set<std::pair<int, int>>{{3, 0}, {0, 0}}));
        // At shift 1 the offset goes before the shift: 0x10000 is column 0 alone.
        EXPECT_EQ(reached(pc, mask, half, half, 1), (std::set<std::pair<int, int>>{{0, 0}}));
        // c x 2^17 + 0x10000: column c alone.
        EXPECT_EQ(reached(pc, mask, (2 << 17) + half, half, 0), (std::set<std::pair<int, int>>{{2, 0}}));
    }
    // The quarter filter's rows (the map value 128 shows the table row times 8): 0 and 252 at
    // column fraction 1 give 60 (row 7); 0 and 255 at fraction 2 give 124 (row 15); all 255 give
    // 252 (row 31); a top byte changes nothing.
    for (auto [t0, t1, fu, row] : {std::tuple{0u, 252u, 1, 7u}, {0u, 255u, 2, 15u}, {255u, 255u, 3, 31u}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x414D01);
        g.Texel(0, 0, t0 << 16 | 0xAB000000u), g.Texel(1, 0, t1 << 16);
        g.Texel(0, 1, t0 << 16), g.Texel(1, 1, t1 << 16 | 0x12000000u);
        g.s.mRefU = 0x10000 + (fu << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) >> 16, row * 8) << t0 << " " << t1 << " " << fu;
    }
}

TEST(PB_EnvSpans, TexelAlphaWeighsThePixel)
{
    PrepareTables();
    // Default (reversed) table at opacity 256: alpha 0 is stored, 255 leaves the pixel; the plain
    // table swaps them.
    for (auto [invert, alpha, stored] :
         {std::tuple{1, 0u, true}, {1, 255u, false}, {0, 255u, true}, {0, 0u, false}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x614D21);
        g.s.SetAlphaTableInvert(uint8_t(invert));
        g.FillTexels(alpha << 24 | 0x00FFFFFF);
        g.Dest(0x01020304);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        EXPECT_EQ(g.Px(1), stored ? 0x00F8F8F8u : 0x01020304u) << invert << " " << alpha;
    }
    // Opacity 255, entry 255: factor 254, blended (0 toward 248: 246); 16-bit weight 31 at the four
    // cells whose blend term is 0 or 1, else 32.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x614D21, 255);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x00F6F6F6u);
        int weight31 = 0;
        for (int y = 0; y < 4; ++y) {
            Golden h(kPB_Pixel16Texel32Env16, 0x80614DA1, 255);
            h.FillTexels(0xFFFFFFFF);
            ASSERT_TRUE(h.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x)
                weight31 += Field5(h.Px(x, y), 10) == 30;
        }
        EXPECT_EQ(weight31, 4);
    }
    // Opacity 0: the blend member writes depths only, the door member nothing; a transparent texel
    // writes its depth too.
    for (auto [mask, opacity, alpha, depths] :
         {std::tuple{0x614D25u, 0u, 0u, true}, {0x614D65u, 0u, 0u, false}, {0x614D2Du, 256u, 0u, true}}) {
        Golden g(kPB_Pixel32Texel32Env32, mask, opacity);
        g.FillTexels(alpha << 24 | 0x00FFFFFF);
        g.Dest(0x777777);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(g.Px(x), 0x777777u) << std::hex << mask;
            EXPECT_EQ(g.f.Depth(x, 0) != 0, depths) << std::hex << mask;
        }
    }
    // The fine filter: fraction 0 gives T00 with its alpha (128 of 256: half of 248); entry 255
    // replaces, 254 blends.
    for (auto [alpha, expected] : {std::pair{128u, 0x7Cu}, {255u, 0xF8u}, {254u, 0xF6u}}) {
        Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x614D21);
        g.s.SetAlphaTableInvert(0);
        g.Texel(0, 0, alpha << 24 | 0x00FFFFFF);
        g.Texel(1, 0, 0xFF000000), g.Texel(0, 1, 0xFF000000), g.Texel(1, 1, 0xFF000000);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected * 0x010101u) << alpha;
    }
    // 16-bit fine filter weight: 0 where factor + term < 8 (factor 4: black over white stays
    // white), 32 where it reaches 256 (factor 254: white over black becomes white).
    for (auto [alpha, full] : {std::pair{4u, false}, {254u, true}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16BilerpA, 0x80614DA1);
            g.FillTexels(alpha << 24 | (full ? 0x00FFFFFFu : 0u));
            g.Dest(full ? 0u : 0x7FFFu);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const int f5 = (int(alpha) + kBlendTerm[y][x]) >> 3;
                const uint32_t expected = full ? (f5 == 32 ? 31u : 30u) : (f5 == 0 ? 31u : 30u);
                EXPECT_EQ(Field5(g.Px(x, y), 10), expected) << alpha << " at " << x << "," << y;
            }
        }
    }
}

TEST(PB_EnvSpans, FlatAlphaCoverage)
{
    PrepareTables();
    // Default table, opacity 256: L = 255, as the flat-colour member.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x61402D), h(kPB_Pixel32Texel32Env32Bilerp, 0x41400D);
        g.s.SetAlphaTableInvert(1);
        g.Colour(1.0f, 0.5f, 0.25f), h.Colour(1.0f, 0.5f, 0.25f);
        ASSERT_TRUE(g.Draw(0, 0, 8));
        ASSERT_TRUE(h.Draw(0, 0, 8));
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(g.Px(x), h.Px(x));
            EXPECT_EQ(g.f.Depth(x, 0), h.f.Depth(x, 0));
        }
    }
    // The plain table: no colour, depths written.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x61402D);
        g.Colour(1.0f, 1.0f, 1.0f);
        g.Dest(0x343434);
        ASSERT_TRUE(g.Draw(0, 0, 8));
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(g.Px(x), 0x343434u);
            EXPECT_NE(g.f.Depth(x, 0), 0);
        }
    }
    // 32-bit, opacity 255 (L = 254): 0 toward 255 gives 253, 255 toward 0 gives 1.
    for (auto [white, dest, expected] : {std::tuple{true, 0u, 0xFDu}, {false, 0x00FFFFFFu, 0x01u}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x614021, 255);
        g.s.SetAlphaTableInvert(1);
        g.Colour(white ? 1.0f : 0.0f, white ? 1.0f : 0.0f, white ? 1.0f : 0.0f);
        g.FillEnv(white ? 0x00FFFFFFu : 0u);
        g.Dest(dest);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected * 0x010101u) << white;
    }
    // 16-bit white over black: the weight a shows as the field floor(31 a / 32). Opacity 2: a = 1
    // (field 0) only at [1][2] and [3][1], 0 elsewhere (also 0); so over white: 30 there.
    // Opacity 255: a = 31 at [0][0], [1][1], [2][3], [3][2]; 128: a = 15 at [0][0], [2][3].
    for (auto [opacity, door] : {std::pair{2u, false}, {255u, false}, {128u, false}, {128u, true}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16, door ? 0x806140E1u : 0x806140A1u, opacity);
            g.s.SetAlphaTableInvert(1);
            const bool blackOverWhite = opacity == 2;
            g.Colour(blackOverWhite ? 0.0f : 1.0f, blackOverWhite ? 0.0f : 1.0f,
                     blackOverWhite ? 0.0f : 1.0f);
            g.FillEnv(blackOverWhite ? 0u : 0x00FFFFFFu);
            g.Dest(blackOverWhite ? 0x7FFFu : 0u);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const int L = (255 * int(opacity)) >> 8, a = (L + kBlendTerm[y][x]) >> 3;
                const bool drawn = !door || DoorOpen(x, y, opacity);
                const uint32_t field = Field5(g.Px(x, y), 10);
                if (!drawn) {
                    EXPECT_EQ(field, 0u) << "door at " << x << "," << y;
                } else if (blackOverWhite) {
                    EXPECT_EQ(field, a == 1 ? 30u : 31u) << x << "," << y;
                    EXPECT_EQ(a == 1, (x == 2 && y == 1) || (x == 1 && y == 3)) << x << "," << y;
                } else {
                    EXPECT_EQ(field, uint32_t(31 * a / 32)) << opacity << " at " << x << "," << y;
                    if (opacity == 255) {
                        EXPECT_EQ(a == 31, (x == y && x < 2) || (x == 3 && y == 2) || (x == 2 && y == 3));
                    }
                    if (opacity == 128) {
                        EXPECT_EQ(a == 15, (x == 0 && y == 0) || (x == 3 && y == 2));
                    }
                }
            }
        }
    }
}

TEST(PB_EnvSpans, WhiteUnderTheMapMatchesImageMagick)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    PrepareTables();
    // A 256 x 256 quad whose map coordinates put every pixel at the start of its own map texel (a
    // hundredth of a pixel past it, below every jitter's reach into the next texel), drawn in white
    // through the scanner by its filtered flat member.
    constexpr int kSize = 256;
    std::mt19937 gen(0x19A9u);
    PB_ScanFixture map(kSize, kSize, 32), target(kSize, kSize, 32, true, false);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)  // every byte value on the red and green ramps
            map.SetPixel(x, y, (gen() & 0xFF0000FFu) ^ uint32_t(x) << 16 ^ uint32_t(y) << 8);
    CPB_ScannerEnv s;
    s.mTextureFiltering = 1;
    target.Attach(s, 0x2);
    ASSERT_EQ(s.mScanProc, MemberOf(kPB_Pixel32Texel32Env32Bilerp, 0x414001));
    CPB_Point3d white{1.0f, 1.0f, 1.0f};
    s.SetColor(&white);
    s.mEnvBucket = *map.Bucket();
    s.mEnvShift = 8;
    CPB_Point3d pts[4] = {{0, 0, 0.5f}, {kSize, 0, 0.5f}, {kSize, kSize, 0.5f}, {0, kSize, 0.5f}};
    const float lo = (-0.5f + 0.01f) / kSize, hi = (kSize - 0.5f + 0.01f) / kSize;
    CPB_Point2d env[4] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    s.ScanPlaneEnv(pts, env, nullptr, nullptr, 4);
    TempFolder dir;
    const std::string src = dir.Path() + "/map.pam", ours = dir.Path() + "/ours.pam",
                      theirs = dir.Path() + "/theirs.png";
    ASSERT_TRUE(map.WritePAM(src));
    ASSERT_TRUE(target.WritePAM(ours));
    // Row 31 of the product table: 31 e / 16 up to 127, then 248 + 2 (e - 128) up to 255.
    testtools::ToolResult res = testtools::RunTool(
        {"convert", src, "-fx", "ee=round(u*255); (ee<=127 ? floor(31*ee/16) : min(248+2*(ee-128),255))/255",
         "-depth", "8", theirs});
    ASSERT_EQ(res.status, 0) << res.out;
    res = testtools::RunTool({"compare", "-metric", "AE", ours, theirs, "null:"});
    EXPECT_EQ(res.status, 0) << res.out;
    EXPECT_EQ(std::atoi(res.out.c_str()), 0) << res.out;
}

TEST(PB_EnvSpans, BumpGroupIsInTheTableOnce)
{
    std::set<std::pair<int, uint32_t>> keys, earlier;
#define PB_FAMILY_ROW(pixelClass, scannerClass, mask, family) \
    if (scannerClass == kPB_ScannerTexture)                   \
        earlier.insert({pixelClass, mask});
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows17.inc"
#undef PB_FAMILY_ROW
#define PB_FAMILY_ROW(pixelClass, mask, family) earlier.insert({pixelClass, mask});
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows18.inc"
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows19.inc"
#undef PB_FAMILY_ROW
    std::map<EFamily, int> perFamily;
    for (const SpanRow& row : kBumpRows) {
        EXPECT_TRUE(keys.insert({row.pixelClass, row.mask}).second) << std::hex << row.mask;
        EXPECT_EQ(earlier.count({row.pixelClass, row.mask}), 0u) << std::hex << row.mask;
        EXPECT_NE(MemberOf(row.pixelClass, row.mask), nullptr) << std::hex << row.mask;
        const EFamily f = row.family;
        const bool bump = f == kFamilyBumpAffine || f == kFamilyBumpPerspective ||
                          f == kFamilyBumpFilteredAffine || f == kFamilyBumpFilteredPerspective;
        const bool filteredBump = f == kFamilyBumpFilteredAffine || f == kFamilyBumpFilteredPerspective;
        const bool alpha = f == kFamilyFilteredFlatAlpha || f == kFamilyBilerpADoor;
        const bool perspective =
            f == kFamilyBumpPerspective || f == kFamilyBumpFilteredPerspective || f == kFamilyBilerpADoor;
        const bool is16 = Is16(row.pixelClass);
        const uint8_t expectedClass =
            filteredBump ? (is16 ? kPB_Pixel16Texel32Env16Bilerp : kPB_Pixel32Texel32Env32Bilerp)
            : alpha      ? (is16 ? kPB_Pixel16Texel32Env16BilerpA : kPB_Pixel32Texel32Env32BilerpA)
                         : (is16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32);
        EXPECT_EQ(row.pixelClass, expectedClass) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0x80000080u, is16 ? 0x80000080u : 0u) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0x414001u, 0x414001u) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x20000u) != 0, bump) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x40000u) != 0, filteredBump) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0xD00u, bump || f == kFamilyBilerpADoor ? 0xD00u : 0u) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x200000u) != 0, alpha) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x8000u) != 0, perspective) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0x1000000u, 0u) << std::hex << row.mask;
        if (alpha) {
            EXPECT_NE(row.mask & 0x20u, 0u) << std::hex << row.mask;
        } else {
            EXPECT_NE(row.mask & 0x60u, 0x60u) << std::hex << row.mask;
        }
        ++perFamily[row.family];
    }
    EXPECT_EQ(kBumpRowCount, 140u);
    EXPECT_EQ(perFamily, (std::map<EFamily, int>{{kFamilyEnvOnly, 24},
                                                 {kFamilyBumpAffine, 24},
                                                 {kFamilyBumpPerspective, 24},
                                                 {kFamilyBumpFilteredAffine, 24},
                                                 {kFamilyBumpFilteredPerspective, 24},
                                                 {kFamilyFilteredFlatAlpha, 16},
                                                 {kFamilyBilerpADoor, 4}}));
}

TEST(PB_EnvSpans, BumpNibblesMoveTheMapLookup)
{
    PrepareTables();
    // A map whose texel (c, r) carries c in red and r in green (top five bits kept by level 31 at
    // 128 and below: 31 e / 16); the bump texel 0x9E moves the column by offset 9 and the row by
    // offset 14 of the default offsets 4 i - 28: +8 and +28 texels.
    Golden g(kPB_Pixel32Texel32Env32, 0x434D01);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            g.env[size_t(r) * 256 + c] = uint32_t(c & 0x78) << 16 | uint32_t(r & 0x78) << 8;
    g.FillTexels(0x00FFFFFF);
    std::vector<uint8_t> bumpTexels(16, 0x9E);
    CPB_PixelBucket bumps{};
    bumps.Set(bumpTexels.data(), 4, 4, 4, 8, true);
    g.s.mTexture2 = &bumps;
    g.s.mRefR = 16 << 17, g.s.mRefG = 32 << 17;
    ASSERT_TRUE(g.Draw(0, 0, 1));
    EXPECT_EQ(g.Px(0) >> 16, uint32_t(31 * ((16 + 8) & 0x78) / 16));
    EXPECT_EQ((g.Px(0) >> 8) & 255, uint32_t(31 * ((32 + 28) & 0x78) / 16));
    // Without a texture the bump members light the colour's rows, the lookup still pushed: white
    // (row 31) under the map texel 8 columns and 28 rows on, 32-bit and 16-bit (as the reference).
    for (auto [pixelClass, mask] : {std::pair{kPB_Pixel32Texel32Env32, 0x434D01u},
                                    {kPB_Pixel32Texel32Env32, 0x43CD0Du},
                                    {kPB_Pixel32Texel32Env32Bilerp, 0x474D01u},
                                    {kPB_Pixel16Texel32Env16, 0x80434D81u}}) {
        Golden h(pixelClass, mask);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                h.env[size_t(r) * 256 + c] = uint32_t(c & 0x78) << 16 | uint32_t(r & 0x78) << 8;
        h.Colour(1, 1, 1);
        h.s.mTexture = nullptr;
        h.s.mTexture2 = &bumps;
        h.s.mRefR = 16 << 17, h.s.mRefG = 32 << 17;
        h.s.mRefZf = 1.0f;
        ASSERT_TRUE(h.Draw(0, 0, 1));
        if (pixelClass == kPB_Pixel16Texel32Env16) {
            EXPECT_NE(Field5(h.Px(0), 10), 0u) << std::hex << mask;
        } else {
            EXPECT_EQ(h.Px(0) >> 16, uint32_t(31 * ((16 + 8) & 0x78) / 16)) << std::hex << mask;
            EXPECT_EQ((h.Px(0) >> 8) & 255, uint32_t(31 * ((32 + 28) & 0x78) / 16)) << std::hex << mask;
        }
    }
    // The constant colour's level 16 under map values 100 and 200: 100 and 255.
    for (auto [value, expected] : {std::pair{100u, 100u}, {200u, 255u}}) {
        Golden h(kPB_Pixel32Texel32Env32, 0x414001);
        h.Colour(128.0f / 255.0f, 0, 0);
        h.FillEnv(value << 16);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0) >> 16, expected) << value;
    }
}

TEST(PB_EnvSpans, BumpGroupFrameCases)
{
    PrepareTables();
    // No rows: the row end back, nothing written.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x43CD0D);
        g.s.mEdgeX[0] = 2048, g.s.mEdgeX[1] = 5 * 4096, g.s.mEdgeStep[0] = g.s.mEdgeStep[1] = 4096;
        EXPECT_EQ(MemberOf(kPB_Pixel32Texel32Env32, 0x43CD0D)(&g.s, 0, 1, 2, 2), 2);
        EXPECT_EQ(g.s.mEdgeX[0], 2048);
        EXPECT_EQ(g.s.mEdgeX[1], 5 * 4096);
        EXPECT_EQ(g.f.Mask(), PB_ScanFixture(8, 4, 32).Mask());
    }
    // An edge on a pixel centre: that pixel is the first as the left edge, the last as the right.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414001);
        g.Colour(1, 1, 1);
        ASSERT_TRUE(g.Draw(0, 0, 0, 2 * 4096 + 2048, 5 * 4096 + 2048));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x) != 0, x >= 2 && x <= 5) << x;
    }
    // Equal x and equal slope: edge A taken as the left one, the one pixel under both drawn on each
    // row, both edges stepped.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x434D01);
        std::vector<uint8_t> flat(16, 0x77);
        CPB_PixelBucket bumps{};
        bumps.Set(flat.data(), 4, 4, 4, 8, true);
        g.s.mTexture2 = &bumps;
        g.FillTexels(0x00FFFFFF);
        g.s.mEdgeX[0] = g.s.mEdgeX[1] = 3 * 4096 + 2048, g.s.mEdgeStep[0] = g.s.mEdgeStep[1] = 4096;
        ASSERT_TRUE(g.Draw(0, 0, 0, Golden::kKeep, Golden::kKeep, 0, 1, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(g.Px(x, y) != 0, x == 3 + y) << x << "," << y;
        EXPECT_EQ(g.s.mEdgeX[0], 6 * 4096 + 2048);
        EXPECT_EQ(g.s.mEdgeX[1], 6 * 4096 + 2048);
    }
    // Crossing edges: the rows after the crossing stay empty, both edges still step.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414001);
        g.Colour(1, 1, 1);
        g.s.mEdgeX[0] = 2048, g.s.mEdgeStep[0] = 3 * 4096;
        g.s.mEdgeX[1] = 4 * 4096 + 2048, g.s.mEdgeStep[1] = -3 * 4096;
        ASSERT_TRUE(g.Draw(0, 0, 0, Golden::kKeep, Golden::kKeep, 0, 1, 4));
        for (int y = 1; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(g.Px(x, y), y == 1 ? g.Px(x, y) : 0u) << x << "," << y;
        EXPECT_EQ(g.s.mEdgeX[0], 2048 + 4 * 3 * 4096);
        EXPECT_EQ(g.s.mEdgeX[1], 4 * 4096 + 2048 - 4 * 3 * 4096);
    }
    // A clipped span starts from the planes at its first drawn pixel.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414001), h(kPB_Pixel32Texel32Env32, 0x414001);
        for (Golden* k : {&g, &h}) {
            for (int c = 0; c < 256; ++c)
                for (int r = 0; r < 256; ++r)
                    k->env[size_t(r) * 256 + c] = uint32_t(c) << 16;
            k->Colour(1, 1, 1);
            k->s.mRStepX = 3 << 17;
        }
        g.s.mClip.left = 3;
        ASSERT_TRUE(g.Draw(0, 0, 8));
        ASSERT_TRUE(h.Draw(0, 0, 8));
        EXPECT_EQ(g.Px(2), 0u);
        for (int x = 3; x < 8; ++x)
            EXPECT_EQ(g.Px(x), h.Px(x)) << x;
    }
    // A depth equal to the stored one is drawn; a blend at opacity 0 writes depths only.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x414009), h(kPB_Pixel32Texel32Env32, 0x414025, 0);
        g.Colour(1, 1, 1), h.Colour(1, 1, 1);
        g.f.FillDepth(100), g.ref.FillDepth(100);
        h.Dest(0x00123456);
        ASSERT_TRUE(g.Draw(0, 0, 8));
        ASSERT_TRUE(h.Draw(0, 0, 8));
        for (int x = 0; x < 8; ++x) {
            EXPECT_NE(g.Px(x), 0u);
            EXPECT_EQ(h.Px(x), 0x00123456u);
            EXPECT_EQ(h.f.Depth(x, 0), 100);
        }
    }
    // 16-bit blends: opacity 1 weighs 1 only where gPB_QDitherMatrix is 232 or 240 (black over
    // white: 30); opacity 254 weighs 31 where it is 8, 24, 40 or 56 (white over black: 30).
    const uint32_t q[4][4] = {
        {8, 184, 104, 216}, {152, 40, 240, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};
    for (auto [opacity, white] : {std::pair{1u, false}, {254u, true}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16, 0x804140A1, opacity);
            g.Colour(white, white, white);
            g.FillEnv(white ? 0x00FFFFFFu : 0u);
            g.Dest(white ? 0u : 0x7FFFu);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const bool marked = white ? q[y][x] <= 56 && q[y][x] % 16 == 8 : q[y][x] >= 232;
                EXPECT_EQ(Field5(g.Px(x, y), 10), white ? (marked ? 30u : 31u) : (marked ? 30u : 31u))
                    << opacity << " at " << x << "," << y;
            }
        }
    }
    // 32-bit blend at 128.
    for (auto [red, envValue, dest, expected] :
         {std::tuple{1.0f, 0x00FF0000u, 0x000000FFu, 0x007F007Fu}, {0.0f, 0u, 0xFF808080u, 0x7F404040u}}) {
        Golden g(kPB_Pixel32Texel32Env32, 0x414021, 128);
        g.Colour(red, 0, 0);
        g.FillEnv(envValue);
        g.Dest(dest);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected);
    }
    // The screen door at 82: the cell of level 82 stays, lower ones are drawn; at 0 with depth
    // write nothing changes.
    for (auto [mask, opacity] : {std::pair{0x414041u, 82u}, {0x414045u, 0u}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel32Env32, mask, opacity);
            g.Colour(1, 1, 1);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(g.Px(x, y) != 0, DoorOpen(x, y, opacity)) << opacity << " at " << x << "," << y;
                EXPECT_EQ(g.f.Depth(x, y), 0);
            }
        }
    }
}

TEST(PB_EnvSpans, BumpTexelLevels)
{
    PrepareTables();
    // A texel channel of 255 without the colour scale is level 31: 248 under 128, 255 under 255;
    // 16-bit: field 31 under 128.
    for (auto [pixelClass, mask, envValue, expected] :
         {std::tuple{kPB_Pixel32Texel32Env32, 0x434D01u, 0x808080u, 0xF8F8F8u},
          {kPB_Pixel32Texel32Env32, 0x434D01u, 0xFFFFFFu, 0xFFFFFFu},
          {kPB_Pixel16Texel32Env16, 0x80434D81u, 0x808080u, 0x7FFFu}}) {
        Golden g(pixelClass, mask);
        std::vector<uint8_t> flat(16, 0x77);
        CPB_PixelBucket flatBumps{};
        flatBumps.Set(flat.data(), 4, 4, 4, 8, true);
        g.s.mTexture2 = &flatBumps;
        g.FillTexels(0x00FFFFFF);
        g.FillEnv(envValue);
        ASSERT_TRUE(g.Draw(0, 0, 8));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x), expected) << std::hex << mask << " " << envValue;
    }
}

TEST(PB_EnvSpans, FilteredBumpWeighsNibblesOverClampedNeighbours)
{
    PrepareTables();
    // Halfway (fraction 128) between high nibbles 7 and 15: 11, offset 4 * 11 - 28 = 16 map columns;
    // at the last column the right neighbour is the column itself (7: no offset), not column 0.
    for (auto [column, moved] : {std::pair{1, 16}, {3, 0}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x474D01);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                g.env[size_t(r) * 256 + c] = uint32_t(c & 0x78) << 16;
        g.FillTexels(0x00FFFFFF);
        std::vector<uint8_t> bumpTexels(16, 0x77);
        bumpTexels[2] = bumpTexels[0] = 0xF7;
        CPB_PixelBucket bumps{};
        bumps.Set(bumpTexels.data(), 4, 4, 4, 8, true);
        g.s.mTexture2 = &bumps;
        g.s.mRefU = (column << 17) + 0x10000 + 0x10000;
        g.s.mRefR = 16 << 17;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) >> 16, uint32_t(31 * ((16 + moved) & 0x78) / 16)) << column;
    }
}

TEST(PB_EnvSpans, FilteredBumpGroupCases)
{
    PrepareTables();
    // The filtered bump member 0x474D01 over a constant bump byte: which texels of a 4 x 4 texture
    // (at level shift sh, the masks shrunk with it) reach the pixel at plane values u, v; the lit
    // texel is white, the others black, the map value 128 (a contribution shows as red).
    auto reached = [](int32_t u, int32_t v, int sh) {
        std::set<std::pair<int, int>> out;
        std::vector<uint8_t> flat(16, 0x77);
        CPB_PixelBucket bumps{};
        bumps.Set(flat.data(), 4, 4, 4, 8, true);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x474D01);
                g.s.mTexture2 = &bumps;
                g.Texel(c, r, 0x00FFFFFF);
                g.s.mTextureShift = sh;
                g.s.mUMask = 3, g.s.mVMask = 3;
                g.s.mRefU = u, g.s.mRefV = v;
                EXPECT_TRUE(g.Draw(0, 0, 1));
                if (g.Px(0) >> 16)
                    out.insert({c, r});
            }
        return out;
    };
    using Cells = std::set<std::pair<int, int>>;
    // k x 2^17 + 0x10000 at level 0 is texel k alone; at level sh the same texel of that level is
    // at (k << (17 + sh)) + 0x10000, the centre offset being 0x10000 >> sh in level units.
    EXPECT_EQ(reached((2 << 17) + 0x10000, (1 << 17) + 0x10000, 0), (Cells{{2, 1}}));
    EXPECT_EQ(reached((1 << 18) + 0x10000, (2 << 18) + 0x10000, 1), (Cells{{1, 2}}));
    EXPECT_EQ(reached((3 << 19) + 0x10000, 0x10000, 2), (Cells{{3, 0}}));
    // Half a texel on from the last column and row: the texture wraps to column and row 0.
    EXPECT_EQ(reached((3 << 17) + 0x20000, 0x10000, 0), (Cells{{3, 0}, {0, 0}}));
    EXPECT_EQ(reached(0x10000, (3 << 17) + 0x20000, 0), (Cells{{0, 3}, {0, 0}}));
    // Texel channels give the table row by their filtered value: 0 to 7 row 0, 248 to 252 row 31
    // (white filters to 252); under the map value 255 row 0 gives 254 and row 31 255.
    for (auto [channel, expected] :
         {std::pair{0u, 254u}, {7u, 254u}, {248u, 255u}, {252u, 255u}, {255u, 255u}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x474D01);
        std::vector<uint8_t> flat(16, 0x77);
        CPB_PixelBucket bumps{};
        bumps.Set(flat.data(), 4, 4, 4, 8, true);
        g.s.mTexture2 = &bumps;
        g.FillTexels(channel * 0x010101u);
        g.FillEnv(0x00FFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        EXPECT_EQ(g.Px(1), expected * 0x010101u) << channel;
    }
    // The bump byte moves the map lookup by its filtered nibbles: 0x77 not at all, 0xF0 by
    // offsets[15] = 32 columns and offsets[0] = -28 rows; at the last row the row below is the row
    // itself, not row 0.
    for (auto [top, last, column, row] :
         {std::tuple{0x77, 0x77, 0, 0}, {0xF0, 0xF0, 32, -28}, {0x77, 0x70, 0, -28}}) {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x474D01);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                g.env[size_t(r) * 256 + c] = uint32_t(c & 0x78) << 16 | uint32_t(r & 0x78) << 8;
        g.FillTexels(0x00FFFFFF);
        std::vector<uint8_t> bumpTexels(16, uint8_t(top));
        for (int c = 0; c < 4; ++c)
            bumpTexels[12 + c] = uint8_t(last);
        CPB_PixelBucket bumps{};
        bumps.Set(bumpTexels.data(), 4, 4, 4, 8, true);
        g.s.mTexture2 = &bumps;
        // Half a texel past the last row's start: its 0x70 filtered with itself keeps row nibble 0
        // (-28 rows), where row 0's 0x77 would give nibble 3.
        g.s.mRefV = last == 0x70 ? (3 << 17) + 0x20000 : 0x10000;
        g.s.mRefR = 16 << 17, g.s.mRefG = 40 << 17;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) >> 16, uint32_t(31 * ((16 + column) & 0x78) / 16)) << std::hex << top;
        EXPECT_EQ((g.Px(0) >> 8) & 255, uint32_t(31 * ((40 + row) & 0x78) / 16)) << std::hex << top;
    }
}

namespace {

// A 32-bit fixture's pixels as binary PPM.
bool WritePPM(const PB_ScanFixture& f, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", f.Width(), f.Height());
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
            const uint32_t p = f.Pixel(x, y);
            const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(rgb, 1, 3, out);
        }
    return std::fclose(out) == 0;
}

}  // namespace

TEST(PB_EnvSpans, FilteredBumpQuadMatchesTheUnfilteredOneUnderImageMagick)
{
    if (!testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    PrepareTables();
    // A 64 x 64 quad of a constant texture whose channels are multiples of 4 (the quarter filter
    // keeps them) under a constant bump byte 0x77 (no push), over a random map: the filtered
    // affine bump member, the reference and the unfiltered member 0x434D01 draw the same image.
    constexpr int kSize = 64;
    std::vector<uint32_t> texels(16, 0x00C08040u), env(256 * 256);
    std::vector<uint8_t> bumpTexels(16, 0x77);
    std::mt19937 gen(0x172u);
    for (uint32_t& e : env)
        e = gen();
    CPB_PixelBucket texture{}, envMap{}, bumps{};
    texture.Set(texels.data(), 16, 4, 4, 32, true);
    envMap.Set(env.data(), 1024, 256, 256, 32, true);
    bumps.Set(bumpTexels.data(), 4, 4, 4, 8, true);
    auto draw = [&](PB_ScanFixture& f, uint8_t pixelClass, uint32_t mask, bool reference) {
        CPB_ScannerEnv s;
        f.FillPixels(0);
        f.Attach(s, 0x2);
        s.mTexture = &texture, s.mTexture2 = &bumps;
        s.mUMask = s.mVMask = 3;
        s.mEnvBucket = envMap, s.mEnvShift = 8;
        s.mRefR = 3 << 20, s.mRStepX = (3 << 25) / 256, s.mRStepY = (1 << 25) / 512;
        s.mRefG = 5 << 20, s.mGStepX = (1 << 25) / 700, s.mGStepY = (2 << 25) / 256;
        s.mUStepX = 0x9000, s.mVStepY = 0x7000;
        s.mEdgeX[0] = 2048, s.mEdgeX[1] = (kSize - 1) * 4096 + 2048;
        if (reference)
            return PB_RefTextureRowSpan(s, pixelClass, mask, 0, 1, 0, kSize) == kSize;
        return MemberOf(pixelClass, mask)(&s, 0, 1, 0, kSize) == kSize;
    };
    PB_ScanFixture filtered(kSize, kSize, 32), reference(kSize, kSize, 32), unfiltered(kSize, kSize, 32);
    ASSERT_TRUE(draw(filtered, kPB_Pixel32Texel32Env32Bilerp, 0x474D01, false));
    ASSERT_TRUE(draw(reference, kPB_Pixel32Texel32Env32Bilerp, 0x474D01, true));
    ASSERT_TRUE(draw(unfiltered, kPB_Pixel32Texel32Env32, 0x434D01, false));
    TempFolder dir;
    const std::string paths[3] = {dir.Path() + "/filtered.ppm", dir.Path() + "/reference.ppm",
                                  dir.Path() + "/unfiltered.ppm"};
    ASSERT_TRUE(WritePPM(filtered, paths[0]));
    ASSERT_TRUE(WritePPM(reference, paths[1]));
    ASSERT_TRUE(WritePPM(unfiltered, paths[2]));
    for (int other : {1, 2}) {
        const testtools::ToolResult res =
            testtools::RunTool({"compare", "-metric", "AE", paths[0], paths[other], "null:"});
        EXPECT_EQ(res.status, 0) << res.out;
        EXPECT_EQ(std::atoi(res.out.c_str()), 0) << paths[other] << ": " << res.out;
    }
    // Not an empty picture: the map shows through.
    std::set<uint32_t> colours;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            colours.insert(filtered.Pixel(x, y));
    EXPECT_GT(colours.size(), 100u);
}

TEST(PB_EnvSpans, FilteredAlphaGroupsWeighTheColour)
{
    PrepareTables();
    // 32-bit flat alpha (0x614021): the weight is alphaTable[0] x opacity >> 8. Default table at
    // 256: stored; at 255: 254, mixed (0 toward 255: 253); the plain table: depth only.
    for (auto [invert, opacity, mask, expected, depths] : {std::tuple{1, 256u, 0x614025u, 0xFFu, true},
                                                           {1, 255u, 0x614025u, 0xFDu, true},
                                                           {0, 256u, 0x614025u, 0x00u, true},
                                                           {0, 256u, 0x614021u, 0x00u, false}}) {
        Golden g(kPB_Pixel32Texel32Env32BilerpA, mask, opacity);
        g.s.SetAlphaTableInvert(uint8_t(invert));
        g.Colour(1, 1, 1);
        g.FillEnv(0x00FFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 4));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(g.Px(x), expected * 0x010101u) << invert << " " << opacity;
            EXPECT_EQ(g.f.Depth(x, 0) != 0, depths) << invert << " " << opacity;
        }
    }
    // Screen door and blend at 128: 8 of 16 cells drawn, each mixed with a weight of at most 127.
    {
        int drawn = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x614061, 128);
            g.s.SetAlphaTableInvert(1);
            g.Colour(1, 1, 1);
            g.FillEnv(0x00FFFFFF);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const uint32_t p = g.Px(x, y) & 255;
                EXPECT_EQ(p != 0, DoorOpen(x, y, 128)) << x << "," << y;
                EXPECT_LE(p, 127u) << x << "," << y;
                drawn += p != 0;
            }
        }
        EXPECT_EQ(drawn, 8);
    }
    // 16-bit (0x806140A5 and the door 0x806140E1): default table at 256 stored, at 255 the weight
    // 254 blends with a5 = (254 + term) >> 3, 31 or 32 by cell (white over black: 30 or 31); the
    // plain table writes depths only; the door at 128 draws exactly the cells below 0x80000.
    for (auto [invert, opacity, mask] : {std::tuple{1, 256u, 0x806140A5u},
                                         {1, 255u, 0x806140A5u},
                                         {0, 256u, 0x806140A5u},
                                         {1, 128u, 0x806140E1u}}) {
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel16Texel32Env16BilerpA, mask, opacity);
            g.s.SetAlphaTableInvert(uint8_t(invert));
            g.Colour(1, 1, 1);
            g.FillEnv(0x00FFFFFF);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x) {
                const uint32_t field = Field5(g.Px(x, y), 10);
                if (mask == 0x806140E1u) {
                    const bool open = uint32_t(kDoorStep[y][x]) * 4096u < 0x80000u;
                    EXPECT_EQ(field != 0, open) << x << "," << y;
                    continue;
                }
                EXPECT_NE(g.f.Depth(x, y), 0) << x << "," << y;
                const int a5 = (254 + kBlendTerm[y][x]) >> 3;
                const uint32_t expected = !invert ? 0u : opacity == 256 ? 31u : a5 == 32 ? 31u : 30u;
                EXPECT_EQ(field, expected) << invert << " " << opacity << " at " << x << "," << y;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every procedure against the reference on random spans.

namespace {

struct RandomData {
    std::vector<uint32_t> texels = std::vector<uint32_t>(16 * 8);
    std::vector<uint8_t> bumps = std::vector<uint8_t>(16 * 8);
    std::vector<uint32_t> env = std::vector<uint32_t>(256 * 256);
    RandomData()
    {
        std::mt19937 gen(0x19E4u);
        // Alpha bytes often 0 or 255, so the store and skip paths are met as well as the mix.
        auto word = [&gen] {
            const uint32_t w = gen();
            return gen() % 4 == 0 ? (w & 0x00FFFFFF) | (gen() & 1 ? 0xFF000000u : 0u) : w;
        };
        for (uint32_t& t : texels)
            t = word();
        for (uint32_t& e : env)
            e = word();
        for (uint8_t& b : bumps)
            b = static_cast<uint8_t>(gen());
    }
};

bool RandomTrial(const SpanRow& row, PB_ScanProc proc, std::mt19937& gen, uint32_t opacity, int32_t zStepX,
                 int32_t envShift, bool invert, bool tint, std::string* where, int minWidth = 1,
                 int maxWidth = 90, bool wholeRows = false)
{
    static const RandomData kData;
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    const int w = minWidth + static_cast<int>(gen() % uint32_t(maxWidth - minWidth + 1)),
              h = 1 + static_cast<int>(gen() % 4);
    const bool topDown = gen() & 1;
    CPB_PixelBucket texture{}, envMap{}, bumps{};
    texture.Set(const_cast<uint32_t*>(kData.texels.data()), 64, 16, 8, 32, topDown);
    bumps.Set(const_cast<uint8_t*>(kData.bumps.data()), 16, 16, 8, 8, topDown);
    envMap.Set(const_cast<uint32_t*>(kData.env.data()), 1024, 256, 256, 32, true);
    PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
    const uint32_t fill = gen();
    f.FillRandom(fill, -3000, 3000);
    ref.FillRandom(fill, -3000, 3000);
    CPB_ScannerEnv s;
    f.Attach(s, 0xE, opacity);
    s.SetAlphaTableInvert(invert);
    s.mTexture = &texture;
    s.mTexture2 = &bumps;
    s.SetBumpStrength(gen() % 4 == 0 ? 1.0f : float(gen() % 2000) / 100.0f - 10.0f);
    s.mTextureShift = static_cast<int32_t>(gen() % 4) | (gen() & 1 ? 32 : 0);
    s.mUMask = 15u >> (s.mTextureShift & 31), s.mVMask = 7u >> (s.mTextureShift & 31);
    PB_RandomTexturePlanes(s, gen, w, h, zStepX);
    CPB_Point3d colour{float(gen() % 1000) / 999.0f, float(gen() % 1000) / 999.0f,
                       float(gen() % 1000) / 999.0f};
    s.SetColor(&colour);
    s.mEnvTextureMode = tint;
    s.mEnvBucket = envMap;
    s.mEnvShift = envShift;
    // Environment coordinates anywhere, steps up to a few map texels, often zero.
    int32_t* refs[2] = {&s.mRefR, &s.mRefG};
    int32_t* stepsX[2] = {&s.mRStepX, &s.mGStepX};
    int32_t* stepsY[2] = {&s.mRStepY, &s.mGStepY};
    const int32_t texel = 1 << (25 - envShift);
    for (int c = 0; c < 2; ++c) {
        *refs[c] = static_cast<int32_t>(gen());
        *stepsX[c] = gen() % 3 == 0 ? 0 : static_cast<int32_t>(gen() % uint32_t(8 * texel)) - 4 * texel;
        *stepsY[c] = static_cast<int32_t>(gen() % uint32_t(8 * texel)) - 4 * texel;
    }
    int y0 = 0, y1 = h;
    if (wholeRows) {  // edges on the bucket's first and last columns
        s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
        s.mEdgeX[1] = w * 4096 - 1, s.mEdgeStep[1] = 0;
    } else {
        PB_RandomSpanEdges(s, gen, w, h, y0, y1);
    }
    return PB_SpanMatchesReference(
        s, f, ref, proc,
        [&](CPB_ScannerEnv& r, unsigned a, unsigned b, int from, int to) {
            PB_RefTextureRowSpan(r, row.pixelClass, row.mask, a, b, from, to);
        },
        y0, y1, where);
}

class PB_EnvSpansAll : public testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(PB_EnvSpansAll, ProcedureMatchesTheReference)
{
    PrepareTables();
    const SpanRow& row = kRows[GetParam()];
    const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
    ASSERT_NE(proc, nullptr);
    const uint32_t seed = 0x19u * 7919u + static_cast<uint32_t>(GetParam());
    std::mt19937 gen(seed);
    const int32_t zSteps[] = {0,     31,   -31,    32,     2047,
                              -2048, 2048, 524287, 524288, std::numeric_limits<int32_t>::min()};
    int threshold = 0, variant = 0;
    for (uint32_t opacity : {0u, 1u, 7u, 9u, 128u, 254u, 255u, 256u})
        for (int trial = 0; trial < 4; ++trial, ++variant) {
            const int32_t zStepX =
                trial % 2 == 0 ? zSteps[threshold++ % 10] : static_cast<int32_t>(gen() % 401) - 200;
            // Map sizes 2^8 and 2^13, both alpha tables, tint on and off, in every combination.
            const int32_t envShift = variant & 1 ? 13 : 8;
            const bool invert = (variant >> 1) & 1, tint = (variant >> 2) & 1;
            std::string where;
            ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, zStepX, envShift, invert, tint, &where))
                << "seed " << seed << " opacity " << opacity << " trial " << trial << " map 2^" << envShift
                << " inverted table " << invert << " tint " << tint << std::hex << " class "
                << int(row.pixelClass) << " mask " << row.mask << ": " << where;
        }
}

// The 16-bit members of both lists under the 5-6-5 layout: the tables and the blend follow it.
TEST(PB_EnvSpans, SixteenBitMembersFollowTheFiveSixFiveLayout)
{
    struct Restore555 {
        ~Restore555() { PrepareTables(); }
    } restore;
    PB_Set16BitShifts(5, 6, 5);
    InitMultiplyTables(1);
    ModifyDitherEnv(0);
    ASSERT_EQ(_grbmask16, 0xF81Fu);
    const uint32_t seed = 0x565u;
    std::mt19937 gen(seed);
    std::vector<SpanRow> rows(std::begin(kRows), std::end(kRows));
    rows.insert(rows.end(), std::begin(kBumpRows), std::end(kBumpRows));
    for (const SpanRow& row : rows) {
        if (!Is16(row.pixelClass))
            continue;
        const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
        for (uint32_t opacity : {128u, 254u, 256u}) {
            std::string where;
            ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, 2048, 8, opacity == 128, false, &where))
                << "seed " << seed << " opacity " << opacity << std::hex << " class " << int(row.pixelClass)
                << " mask " << row.mask << ": " << where;
        }
    }
}

// Whole rows of several hundred pixels, where the 16-bit environment-only members compute their colour
// rows' entries instead of reading them: both 16-bit layouts, both map sizes (the larger one with
// a light dither), opaque and mixed.
TEST(PB_EnvSpans, LongSixteenBitEnvironmentRowsMatchTheReference)
{
    struct Restore555 {
        ~Restore555() { PrepareTables(); }
    } restore;
    const uint32_t seed = 0x171Bu;
    std::mt19937 gen(seed);
    for (int green : {5, 6}) {
        PB_Set16BitShifts(5, green, 5);
        InitMultiplyTables(1);
        ModifyDitherEnv(0);
        for (const SpanRow& row : kRows) {
            if (!Is16(row.pixelClass) || (row.mask & kPB_ES_Textured) != 0)
                continue;
            const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
            for (uint32_t opacity : {128u, 256u})
                for (int32_t envShift : {8, 13})
                    for (int trial = 0; trial < 3; ++trial) {
                        std::string where;
                        ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, 2048, envShift, false, false, &where,
                                                256, 700, true))
                            << "seed " << seed << " green bits " << green << " opacity " << opacity
                            << " map 2^" << envShift << std::hex << " class " << int(row.pixelClass)
                            << " mask " << row.mask << ": " << where;
                    }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, PB_EnvSpansAll, testing::Range<size_t>(0, kRowCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const SpanRow& r = kRows[info.param];
                             char name[40];
                             std::snprintf(name, sizeof name, "c%d_m%08X", r.pixelClass, r.mask);
                             return std::string(name);
                         });

class PB_EnvBumpSpansAll : public testing::TestWithParam<size_t> {};

TEST_P(PB_EnvBumpSpansAll, ProcedureMatchesTheReference)
{
    PrepareTables();
    const SpanRow& row = kBumpRows[GetParam()];
    const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
    ASSERT_NE(proc, nullptr);
    const uint32_t seed = 0x20u * 7919u + static_cast<uint32_t>(GetParam());
    std::mt19937 gen(seed);
    const int32_t zSteps[] = {0, 31, -32, 2047, 2048, 40000, 524288};
    int variant = 0;
    for (uint32_t opacity : {0u, 1u, 8u, 82u, 128u, 249u, 254u, 255u})
        for (int trial = 0; trial < 5; ++trial, ++variant) {
            const bool invert = variant & 1, tint = (variant >> 1) & 1;
            std::string where;
            ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, zSteps[variant % 7], 8, invert, tint, &where))
                << "seed " << seed << " opacity " << opacity << " trial " << trial << std::hex << " class "
                << int(row.pixelClass) << " mask " << row.mask << ": " << where;
        }
}

INSTANTIATE_TEST_SUITE_P(Procedures, PB_EnvBumpSpansAll, testing::Range<size_t>(0, kBumpRowCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const SpanRow& r = kBumpRows[info.param];
                             char name[40];
                             std::snprintf(name, sizeof name, "c%d_m%08X", r.pixelClass, r.mask);
                             return std::string(name);
                         });

// Slow texture steps over a 256 x 256 texture and second texture, where eight neighbouring pixels
// fall within sixteen columns of one or two texel rows: every member of the group against the
// reference, affine and perspective, opaque and mixed, tinted or not, some rows running into the
// last columns.
TEST(PB_EnvSpans, SlowStepsOverLargeTexturesMatchTheReference)
{
    PrepareTables();
    constexpr int kSide = 256;
    std::vector<uint32_t> texels(kSide * kSide), env(kSide * kSide);
    std::vector<uint8_t> bumps(kSide * kSide);
    const uint32_t seed = 0x5105u;
    std::printf("slow steps: seed %#x\n", seed);
    std::mt19937 gen(seed);
    for (uint32_t& t : texels)
        t = gen();
    for (uint32_t& e : env)
        e = gen() % 4 == 0 ? gen() | 0xFF000000u : gen();
    for (uint8_t& b : bumps)
        b = static_cast<uint8_t>(gen());
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(gen() % 100001) / 100000.0f;
    };
    for (const SpanRow& row : kBumpRows) {
        const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
        ASSERT_NE(proc, nullptr);
        for (int trial = 0; trial < 4; ++trial) {
            const int w = 150 + static_cast<int>(gen() % 100), h = 2;
            const bool topDown = gen() & 1;
            CPB_PixelBucket texture{}, envMap{}, bumpTexture{};
            texture.Set(texels.data(), kSide * 4, kSide, kSide, 32, topDown);
            bumpTexture.Set(bumps.data(), kSide, kSide, kSide, 8, topDown);
            envMap.Set(env.data(), kSide * 4, kSide, kSide, 32, true);
            const int bits = Is16(row.pixelClass) ? 16 : 32;
            PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
            const uint32_t fill = gen();
            f.FillRandom(fill, -3000, 3000);
            ref.FillRandom(fill, -3000, 3000);
            CPB_ScannerEnv s;
            f.Attach(s, 0xE, trial & 1 ? 128 : 256);
            s.mTexture = &texture;
            s.mTexture2 = &bumpTexture;
            s.SetBumpStrength(float(gen() % 2000) / 100.0f - 10.0f);
            s.mTextureShift = trial == 3 ? 1 : 0;
            s.mUMask = s.mVMask = uint32_t(kSide - 1) >> s.mTextureShift;
            // Up to about 1.5 texels a pixel across, a fifth down; a third of the rows start
            // within a few texels of the last column.
            const int32_t texel = 1 << 17;
            s.mRefU =
                gen() % 3 == 0 ? int32_t(s.mUMask - 3) * texel : static_cast<int32_t>(gen() % (200u << 17));
            s.mRefV = static_cast<int32_t>(gen() % (200u << 17));
            s.mUStepX = static_cast<int32_t>(gen() % uint32_t(3 * texel)) - 3 * texel / 2;
            s.mVStepX = static_cast<int32_t>(gen() % uint32_t(texel / 5)) - texel / 10;
            s.mUStepY = s.mVStepY = texel / 3;
            s.mRefZ = 0, s.mZStepX = 2048, s.mZStepY = 0;
            s.mRefZf = uniform(0.4f, 0.8f), s.mDZDX = uniform(-0.0005f, 0.0005f), s.mDZDY = 0;
            s.mRefUZ = uniform(0.0f, 0.4f), s.mRefVZ = uniform(0.0f, 0.4f);
            s.mDUDX = uniform(-0.003f, 0.003f), s.mDVDX = uniform(-0.0004f, 0.0004f);
            s.mDUDY = s.mDVDY = 0.001f;
            CPB_Point3d colour{uniform(0, 1), uniform(0, 1), uniform(0, 1)};
            s.SetColor(&colour);
            s.mEnvTextureMode = gen() & 1;
            s.mEnvBucket = envMap;
            s.mEnvShift = 8;
            s.mRefR = static_cast<int32_t>(gen()), s.mRefG = static_cast<int32_t>(gen());
            s.mRStepX = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
            s.mGStepX = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
            s.mRStepY = s.mGStepY = 1 << 17;
            s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
            s.mEdgeX[1] = w * 4096 - 1, s.mEdgeStep[1] = 0;
            std::string where;
            ASSERT_TRUE(PB_SpanMatchesReference(
                s, f, ref, proc,
                [&](CPB_ScannerEnv& r, unsigned a, unsigned b, int from, int to) {
                    PB_RefTextureRowSpan(r, row.pixelClass, row.mask, a, b, from, to);
                },
                0, h, &where))
                << "seed " << seed << " trial " << trial << std::hex << " class " << int(row.pixelClass)
                << " mask " << row.mask << ": " << where;
        }
    }
}

}  // namespace pb_envspans_test
