// The environment-mapped spans of the environment scanner's own families, byte for byte: the
// procedures as data, golden cases on the members and on the per-pixel reference, and every
// procedure against that reference on random spans.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

enum EFamily {
    kFamilyPoint,                  // point-sampled texture, affine
    kFamilyPointPerspective,       // point-sampled texture, perspective runs
    kFamilyBilerp,                 // quarter filter, affine
    kFamilyBilerpPerspective,      // quarter filter, perspective runs
    kFamilyFlat,                   // the constant colour's rows (filtered classes)
    kFamilyTexelAlpha,             // point texel weighed by its alpha, affine
    kFamilyTexelAlphaPerspective,  // the same, perspective runs
    kFamilyFlatAlpha,              // the constant colour weighed by the map's coverage
    kFamilyBilerpA,                // fine filter with alpha, affine
    kFamilyBilerpAPerspective,     // the same, perspective runs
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
        const bool perspective = row.family == kFamilyPointPerspective || row.family == kFamilyBilerpPerspective ||
                                 row.family == kFamilyTexelAlphaPerspective ||
                                 row.family == kFamilyBilerpAPerspective;
        EXPECT_EQ((row.mask & 0x200000u) != 0, alpha) << std::hex << row.mask;
        EXPECT_EQ(row.mask & 0xD00u, flat ? 0u : 0xD00u) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x8000u) != 0, perspective) << std::hex << row.mask;
        if (alpha) {
            EXPECT_NE(row.mask & 0x20u, 0u) << std::hex << row.mask;
        }
        const uint8_t classes[3][2] = {{kPB_Pixel32Texel32Env32, kPB_Pixel16Texel32Env16},
                                       {kPB_Pixel32Texel32Env32Bilerp, kPB_Pixel16Texel32Env16Bilerp},
                                       {kPB_Pixel32Texel32Env32BilerpA, kPB_Pixel16Texel32Env16BilerpA}};
        const int filter = (row.family >= kFamilyBilerp && row.family <= kFamilyFlat)     ? 1
                           : (row.family == kFamilyBilerpA || row.family == kFamilyBilerpAPerspective) ? 2
                                                                                                       : 0;
        EXPECT_EQ(row.pixelClass, classes[filter][Is16(row.pixelClass)]) << std::hex << row.mask;
    }
    EXPECT_EQ(keys.size(), kRowCount);
    EXPECT_EQ(kRowCount, 196u);
    const std::map<EFamily, int> expected = {
        {kFamilyPoint, 24},      {kFamilyPointPerspective, 24},      {kFamilyBilerp, 24},
        {kFamilyBilerpPerspective, 24}, {kFamilyFlat, 24},           {kFamilyTexelAlpha, 16},
        {kFamilyTexelAlphaPerspective, 16}, {kFamilyFlatAlpha, 16},  {kFamilyBilerpA, 16},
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

    Golden(uint8_t pc, uint32_t m, uint32_t opacity = 256, int texWidth = 4, int texHeight = 4)
        : pixelClass(pc),
          mask(m),
          texels(size_t(texWidth) * texHeight, 0),
          env(256 * 256, 0x00808080u),
          f(8, 4, Is16(pc) ? 16 : 32),
          ref(8, 4, Is16(pc) ? 16 : 32)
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
    bool Draw(int y = 0, int x0 = 0, int x1 = 8, int32_t left = -1, int32_t right = -1, unsigned a = 0,
              unsigned b = 1, int rows = 1)
    {
        if (left < 0)
            s.mEdgeX[a] = x0 * 4096 + 2048, s.mEdgeStep[a] = 0;
        if (right < 0)
            s.mEdgeX[b] = (x1 - 1) * 4096 + 2048, s.mEdgeStep[b] = 0;
        const PB_ScanProc proc = MemberOf(pixelClass, mask);
        if (!proc)
            return false;
        std::string where;
        CPB_ScannerEnv record = s;
        record.mBucket = *ref.Bucket();
        record.mZBuffer = ref.ZBuffer();
        const int row = proc(&s, a, b, y, y + rows);
        PB_RefEnvSpan(record, mask, a, b, y, y + rows, FilterOf(pixelClass));
        const bool same = row == y + rows && s.mEdgeX[0] == record.mEdgeX[0] &&
                          s.mEdgeX[1] == record.mEdgeX[1] && f.SameAs(ref, &where);
        EXPECT_TRUE(same) << std::hex << "mask " << mask << ": " << where;
        return same;
    }
    uint32_t Px(int x, int y = 0) const { return f.Pixel(x, y); }
};

uint32_t Field5(uint32_t pixel, int shift) { return (pixel >> shift) & 31; }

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
        ASSERT_TRUE(g.Draw(0, 0, 0, 0, 0, 0, 1, 2));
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
    for (auto [texel, envValue, expected] :
         {std::tuple{0x00FFFFFFu, 0x00808080u, 0x00F8F8F8u}, {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
          {0u, 0x00FFFFFFu, 0x00FEFEFEu}, {0x00FFFFFFu, 0x00404040u, 0x007C7C7Cu},
          {0x00808080u, 0x00808080u, 0x00808080u}, {0xFF123456u, 0u, 0u}}) {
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
    for (auto [envValue, expected] : {std::pair{0x00808080u, 0x00F880C8u}, {0u, 0u}, {0x00FFFFFFu, 0x00FFFFFFu}}) {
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

// ---------------------------------------------------------------------------------------------
// Every procedure against the reference on random spans.

namespace {

struct RandomData {
    std::vector<uint32_t> texels = std::vector<uint32_t>(16 * 8);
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
    }
};

bool RandomTrial(const SpanRow& row, PB_ScanProc proc, std::mt19937& gen, uint32_t opacity, int32_t zStepX,
                 int32_t envShift, bool invert, bool tint, std::string* where)
{
    static const RandomData kData;
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    const int w = 1 + static_cast<int>(gen() % 90), h = 1 + static_cast<int>(gen() % 4);
    const bool topDown = gen() & 1;
    CPB_PixelBucket texture{}, envMap{};
    texture.Set(const_cast<uint32_t*>(kData.texels.data()), 64, 16, 8, 32, topDown);
    envMap.Set(const_cast<uint32_t*>(kData.env.data()), 1024, 256, 256, 32, true);
    PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
    const uint32_t fill = gen();
    f.FillRandom(fill, -3000, 3000);
    ref.FillRandom(fill, -3000, 3000);
    CPB_ScannerEnv s;
    f.Attach(s, 0xE, opacity);
    s.SetAlphaTableInvert(invert);
    s.mTexture = &texture;
    s.mTextureShift = static_cast<int32_t>(gen() % 3) | (gen() & 1 ? 32 : 0);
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
    int y0, y1;
    PB_RandomSpanEdges(s, gen, w, h, y0, y1);
    return PB_SpanMatchesReference(
        s, f, ref, proc,
        [&](CPB_ScannerEnv& r, unsigned a, unsigned b, int from, int to) {
            PB_RefEnvSpan(r, row.mask, a, b, from, to, FilterOf(row.pixelClass));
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

INSTANTIATE_TEST_SUITE_P(Procedures, PB_EnvSpansAll, testing::Range<size_t>(0, kRowCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const SpanRow& r = kRows[info.param];
                             char name[40];
                             std::snprintf(name, sizeof name, "c%d_m%08X", r.pixelClass, r.mask);
                             return std::string(name);
                         });
