// The texture and light-mapped spans of the texture scanner, byte for byte: the procedures as data,
// golden cases on the members and on the restated reference, and every procedure against that
// reference on random spans.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_PerspectiveQuad.h"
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
#include <utility>
#include <vector>

namespace pb_texturespans_test {

namespace {

// Each value names a group of procedures whose masks obey the same rules. Only the first test
// reads the family; the drawing code is chosen by pixel class and mask alone.
enum EFamily {
    kFamilyBilerp,           // wrapped quarter filter
    kFamilyDepthOnly,        // depth only
    kFamilyClampBilerp,      // quarter filter held at the last column and row
    kFamilyTexelAlpha,       // fine filter weighed by texel alpha
    kFamilyLightNearest,     // nearest texel lit by the light map
    kFamilyLightUntextured,  // the constant colour lit by the light map
    kFamilyLightBilerpA,     // fine-filtered texel lit by the light map
};

// pixelClass and mask together are the key that MemberOf looks up, so two rows must not share
// both. The family is a label checked against the mask bits.
struct SpanRow {
    uint8_t pixelClass;
    uint32_t mask;
    EFamily family;
};

// The included list is expanded through PB_FAMILY_ROW, one initialiser per procedure. A row's
// position is also its test parameter and part of its random seed, so inserting a row changes the
// random spans of the rows after it.
const SpanRow kRows[] = {
#define PB_FAMILY_ROW(pixelClass, mask, family) {pixelClass, mask, family},
#include "tests/PlatformBasics/PB_3d/PB_FamilyRows18.inc"
#undef PB_FAMILY_ROW
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// Decides the depth of the fixtures, 16 or 32 bits a pixel. The first test also checks it against
// the 0x80000080 bits of the mask.
bool Is16(uint8_t pixelClass)
{
    return pixelClass == kPB_Pixel16Texel32Env16 || pixelClass == kPB_Pixel16Texel32Env16Bilerp ||
           pixelClass == kPB_Pixel16Texel32Env16BilerpA || pixelClass == kPB_Pixel16Texel32Env16ClampBilerp;
}

// True for the three filtering classes of either depth and false for the two nearest ones. At()
// relies on it to decide whether a coordinate needs the half-texel offset.
bool Filtered(uint8_t pixelClass)
{
    return pixelClass != kPB_Pixel32Texel32Env32 && pixelClass != kPB_Pixel16Texel32Env16;
}

// Gives null when no member has this class and mask, so callers check the result before drawing.
// The scanner kind is fixed to the texture scanner.
PB_ScanProc MemberOf(uint8_t pixelClass, uint32_t mask)
{
    return PB_FindEdgeScanner(PB_EdgeScanMembers(), kPB_EdgeScanMemberCount, pixelClass, kPB_ScannerTexture,
                              mask);
}

// Sets the state the golden values assume, so the tests that draw or pick a procedure call it
// first. With five bits a field, 16-bit white is 0x7FFF; another layout would break the 16-bit
// numbers below.
void PrepareTables()
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    ModifyDitherEnv(0);
}

}  // namespace

TEST(PB_TextureSpans, EveryProcedureIsAMemberOnce)
{
    std::set<std::pair<int, uint32_t>> keys;
    std::map<EFamily, int> perFamily;
    for (const SpanRow& row : kRows) {
        // insert reports false in second when the pair is already there, so a duplicate is named
        // at the row that repeats it.
        EXPECT_TRUE(keys.insert({row.pixelClass, row.mask}).second)
            << "twice: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        EXPECT_NE(MemberOf(row.pixelClass, row.mask), nullptr)
            << "no member: class " << int(row.pixelClass) << std::hex << " mask " << row.mask;
        ++perFamily[row.family];
        if (row.family == kFamilyDepthOnly) {
            // Depth-only rows carry none of the texture, light or pixel-format bits, so the checks
            // below do not apply to them and the loop moves on.
            EXPECT_TRUE(row.mask == 0x4 || row.mask == 0xC);
            continue;
        }
        // A 16-bit row must have both bits of 0x80000080. A 32-bit row fails only when it has
        // both.
        EXPECT_EQ((row.mask & 0x80000080u) == 0x80000080u, Is16(row.pixelClass)) << std::hex << row.mask;
        EXPECT_NE(row.mask & 0x10000u, 0u);
        const bool lit = row.family == kFamilyLightNearest || row.family == kFamilyLightUntextured ||
                         row.family == kFamilyLightBilerpA;
        // Compares against the whole group 0x1404001, not just a non-zero result: a light-mapped
        // row lacking one of these bits fails, and so does an unlit row that has them all.
        EXPECT_EQ((row.mask & 0x1404001u) == 0x1404001u, lit) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0xD00u) == 0xD00u, row.family != kFamilyLightUntextured)
            << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x200000u) != 0, row.family == kFamilyTexelAlpha) << std::hex << row.mask;
        if (lit || row.family == kFamilyTexelAlpha) {
            EXPECT_NE(row.mask & 0x20u, 0u) << std::hex << row.mask;
        }
    }
    EXPECT_EQ(keys.size(), kRowCount);
    // The counts add up to 218. A family without rows would have no entry in perFamily, so the map
    // comparison catches that too.
    const std::map<EFamily, int> expected = {{kFamilyBilerp, 31},       {kFamilyDepthOnly, 11},
                                             {kFamilyClampBilerp, 48},  {kFamilyTexelAlpha, 32},
                                             {kFamilyLightNearest, 32}, {kFamilyLightUntextured, 32},
                                             {kFamilyLightBilerpA, 32}};
    EXPECT_EQ(perFamily, expected);
}

// ---------------------------------------------------------------------------------------------
// Golden cases: lines of an 8 x 4 fixture drawn by a member and by the reference.

namespace {

// One golden case: the scanner state, its texture and light map, and two fixtures that start out
// alike. The member draws into f and the reference into ref. The state points at the texture held
// in this same object, so a case is built in place and not copied or moved.
struct Golden {
    uint8_t pixelClass;
    uint32_t mask;
    CPB_ScannerEnv s;
    std::vector<uint32_t> texels, light;
    CPB_PixelBucket texture{}, lightMap{};
    PB_ScanFixture f, ref;

    // Defaults suit most cases: opacity 256, black texels and a light map of 128, the level that
    // neither darkens nor brightens. Width and height must be powers of two because the wrap masks
    // are formed as size minus one; a size of 1 gives mask 0.
    Golden(uint8_t pc, uint32_t m, uint32_t opacity = 256, int texWidth = 4, int texHeight = 4)
        : pixelClass(pc),
          mask(m),
          texels(size_t(texWidth) * texHeight, 0),
          light(256 * 256, 0xFF808080u),
          f(8, 4, Is16(pc) ? 16 : 32),
          ref(8, 4, Is16(pc) ? 16 : 32)
    {
        f.FillPixels(0);
        ref.FillPixels(0);
        f.FillDepth(0);
        ref.FillDepth(0);
        f.Attach(s, 0xE, opacity);
        s.SetAlphaTableInvert(0);  // the identity table unless a case says otherwise
        // The buckets refer to the vectors' storage. That is why Texel and FillLight take effect
        // after construction, and why the vectors must not be resized afterwards.
        texture.Set(texels.data(), texWidth * 4, texWidth, texHeight, 32, true);
        lightMap.Set(light.data(), 256 * 4, 256, 256, 32, true);
        s.mTexture = &texture;
        s.mUMask = uint32_t(texWidth - 1), s.mVMask = uint32_t(texHeight - 1);
        // mEnvBucket is assigned from lightMap, so lightMap has to be set up first. The shift of 8
        // matches its width of 256.
        s.mEnvBucket = lightMap;
        s.mEnvShift = 8;
        // Depth 100 lies in front of the stored zeros, since a span passes where the stored depth
        // is not greater. A divisor of 1 makes u/z equal to u at column 0, so affine and
        // perspective members see the same position there.
        s.mRefZ = 100;
        s.mRefZf = 1.0f;
        At(0, 0);
        Light(0, 0);
    }
    void Texel(int c, int r, uint32_t value) { texels[size_t(r) * texture.width + c] = value; }
    void FillTexels(uint32_t value) { std::fill(texels.begin(), texels.end(), value); }
    void FillLight(uint32_t value) { std::fill(light.begin(), light.end(), value); }
    // u and v at column 0 as the texel fetch sees them (the filtered classes' half texel undone).
    void At(int32_t u, int32_t v, int32_t uStep = 0)
    {
        // A texel is 2^17 units, so 0x10000 is half of one. At(1 << 16, 0) stores 0x20000 for a
        // filtering class and 0x10000 for a nearest one.
        const int32_t half = Filtered(pixelClass) ? 0x10000 : 0;
        s.mRefU = u + half, s.mRefV = v + half, s.mUStepX = uStep;
        // The perspective members start from these floats, the affine ones from the integers
        // above. 1.0 stands for 2^25 units, which is 256 texels, so the two forms have to be set
        // together.
        s.mRefUZ = float(s.mRefU) / 33554432.0f, s.mRefVZ = float(s.mRefV) / 33554432.0f;
        s.mDUDX = float(uStep) / 33554432.0f;
    }
    // The light position at column 0 (light texels of 2^17) and its step along the row.
    void Light(int32_t ls, int32_t lt, int32_t step = 0)
    {
        s.mRefR = ls, s.mRefG = lt, s.mRStepX = step, s.mGStepX = 0;
    }
    void Colour(float r, float g, float b)
    {
        CPB_Point3d c{r, g, b};
        s.SetColor(&c);
    }
    // Both fixtures must get the same background, or the comparison in Draw would fail on pixels
    // neither side wrote.
    void Dest(uint32_t value)
    {
        f.FillPixels(value);
        ref.FillPixels(value);
    }
    // Draws row y with the member and the reference and compares them. Edges are in 1/4096 of a
    // pixel: x0 and x1 place them on column centres with x1 excluded, while a non-negative left or
    // right replaces that with an exact position. a and b choose which edge is passed first. The
    // result is false when there is no such member, so callers assert on it.
    bool Draw(int y = 0, int x0 = 0, int x1 = 8, int32_t left = -1, int32_t right = -1, unsigned a = 0,
              unsigned b = 1)
    {
        s.mEdgeX[0] = left >= 0 ? left : x0 * 4096 + 2048, s.mEdgeStep[0] = 0;
        s.mEdgeX[1] = right >= 0 ? right : (x1 - 1) * 4096 + 2048, s.mEdgeStep[1] = 0;
        const PB_ScanProc proc = MemberOf(pixelClass, mask);
        if (!proc)
            return false;
        std::string where;
        // The copy is taken after the edges are set and before proc runs, because proc advances
        // mEdgeX in s. Redirecting its pixel and depth buffers keeps the reference from drawing
        // into f.
        CPB_ScannerEnv record = s;
        record.mBucket = *ref.Bucket();
        record.mZBuffer = ref.ZBuffer();
        const int row = proc(&s, a, b, y, y + 1);
        PB_RefTextureRowSpan(record, pixelClass, mask, a, b, y, y + 1);
        // Equal pixels are not enough: the returned row and both advanced edges must agree too, as
        // drawing the next rows depends on them.
        const bool same = row == y + 1 && s.mEdgeX[0] == record.mEdgeX[0] &&
                          s.mEdgeX[1] == record.mEdgeX[1] && f.SameAs(ref, &where);
        EXPECT_TRUE(same) << std::hex << "mask " << mask << ": " << where;
        return same;
    }
    uint32_t Px(int x, int y = 0) const { return f.Pixel(x, y); }
};

}  // namespace

TEST(PB_TextureSpans, FrameOrdersRoundsAndBlends)
{
    PrepareTables();
    // Swapped edges draw the same; n rows advance each edge by n steps.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24), h(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        g.FillTexels(0xFFFFFFFF), h.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(0, 2, 6));
        ASSERT_TRUE(h.Draw(0, 2, 6, -1, -1, 1, 0));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x), h.Px(x));
        // Three rows are drawn in one call: edge 0 goes from 0 to 3 * 4096 = 12288 and edge 1 from
        // 16384 to 19384. The edges are passed in the order 1, 0, which must not change which one
        // gets which step.
        g.s.mEdgeX[0] = 0, g.s.mEdgeStep[0] = 4096;
        g.s.mEdgeX[1] = 4 * 4096, g.s.mEdgeStep[1] = 1000;
        const PB_ScanProc proc = MemberOf(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        EXPECT_EQ(proc(&g.s, 1, 0, 0, 3), 3);
        EXPECT_EQ(g.s.mEdgeX[0], 3 * 4096);
        EXPECT_EQ(g.s.mEdgeX[1], 4 * 4096 + 3000);
    }
    // Left edge at 10.5 px starts at 10, one unit more at 11; right at 20.5 ends with 20, one unit
    // less after 19 (here scaled into the fixture: 2.5 and 5.5).
    for (auto [left, right, first, last] :
         {std::tuple{2 * 4096 + 2048, 5 * 4096 + 2048, 2, 5}, {2 * 4096 + 2049, 5 * 4096 + 2047, 3, 4}}) {
        // A column is drawn when its centre, x * 4096 + 2048, lies between the edges, both ends
        // included. Left 10240 is exactly the centre of column 2; 10241 is past it, so drawing
        // starts at 3.
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        g.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 8, left, right));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x) != 0, x >= first && x <= last) << x;
    }
    // 32-bit blend at 128: 0 into 255 bytes and 255 into 0 bytes both give 127.
    for (auto [texel, dest] : {std::pair{0xFFFFFFFFu, 0u}, {0u, 0xFFFFFFFFu}}) {
        // White arrives from the filter as 252, so 252 * 128 >> 8 = 126, or 0x7E. Black over 255
        // adds -255 * 128 / 256, which floors to -128 and leaves 127, or 0x7F.
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, 0x11D20, 128);
        g.FillTexels(texel);
        g.Dest(dest);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), texel ? 0x7E7E7E7Eu : 0x7F7F7F7Fu);  // the filter gives 252 for 255
    }
    // 16-bit opacity 4: unchanged at (0, 0), weight 1 at (2, 1).
    {
        Golden g(kPB_Pixel16Texel32Env16Bilerp, 0x80011DA0, 4);
        g.Dest(0xFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        // Bit 15 is still set, which shows the pixel was left alone. Rewriting it with weight 0
        // would have cleared that bit, as the next case does at weight 1.
        EXPECT_EQ(g.Px(0), 0xFFFFu);
        Golden h(kPB_Pixel16Texel32Env16Bilerp, 0x80011DA0, 4);
        h.Dest(0xFFFF);
        ASSERT_TRUE(h.Draw(1, 2, 3));
        EXPECT_EQ(h.Px(2, 1), 0x7BDEu);  // 31 + floor(-31 / 32) = 30 in every field, bit 15 cleared
    }
    // 16-bit store: white 0x7FFF, the top byte alone 0.
    for (auto [texel, expected] : {std::pair{0x00FFFFFFu, 0x7FFFu}, {0xFF000000u, 0u}}) {
        // The background has only bit 15 set, so both results show that a store replaces the whole
        // pixel. The texel's top byte does not reach bit 15.
        Golden g(kPB_Pixel16Texel32Env16ClampBilerp, 0x80011D80);
        g.FillTexels(texel);
        g.Dest(0x8000);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected);
    }
    // Screen door at 0 / 9 / 128: 0, 1 and 8 cells.
    for (auto [opacity, cells] : {std::pair{0u, 0}, {9u, 1}, {128u, 8}}) {
        // The count runs over four rows of four columns, one full 4 x 4 pattern. Each row gets its
        // own Golden, and the tally is checked after the last.
        int drawn = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D40, opacity);
            g.FillTexels(0xFFFFFFFF);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x)
                drawn += g.Px(x, y) != 0;
        }
        EXPECT_EQ(drawn, cells) << opacity;
    }
}

TEST(PB_TextureSpans, BilinearAndClampedFilters)
{
    PrepareTables();
    // A uniform texture of 128, 192, 224 and 247 bytes: the low two bits cleared; 16-bit 0x639E.
    {
        // 0xF7 loses its low two bits and becomes 0xF4; the other bytes have none to lose. In 16
        // bits the fields are 0xC0 >> 3 = 24, 0xE0 >> 3 = 28 and 0xF4 >> 3 = 30, which pack to
        // 0x639E.
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        g.FillTexels(0x80C0E0F7);
        g.At(1 << 16, 3 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x80C0E0F4u);
        Golden h(kPB_Pixel16Texel32Env16Bilerp, 0x80011DA4);
        h.FillTexels(0x80C0E0F7);
        h.At(1 << 16, 3 << 15);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0x639Eu);
    }
    // Blue 254 in T00 and T01 (the left column) at fx 2: 124 whatever fy.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        g.Texel(0, 0, 0xFE), g.Texel(0, 1, 0xFE);
        g.At(2 << 15, 3 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 124u);  // 63 * 2 / 4 = 31 in both pairs, times 4
    }
    // Bytes 0x40, 0x80, 0xC0, 0xFC in T00, T10, T01, T11 at fx 1, fy 3: 0xAD.
    {
        // Bytes are filtered as six bits: 16, 32, 48 and 63. At fx 1 the upper pair gives (16 * 3
        // + 32) / 4 = 20 and the lower (48 * 3 + 63) / 4 = 51, rounded down. The rows are weighed
        // without another division: 20 * 1 + 51 * 3 = 173, or 0xAD.
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        g.Texel(0, 0, 0x40), g.Texel(1, 0, 0x80), g.Texel(0, 1, 0xC0), g.Texel(1, 1, 0xFC);
        g.At(1 << 15, 3 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0xADu);
    }
    // One 254 byte per texel (each in its own place), fx = fy = 2: 62 in each; top byte 254 alone at
    // fx = fy = 1: 141.
    {
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        // Giving each texel a different byte shows that the channels do not spill into one
        // another. 254 becomes 63, half of it is 31, and the row weight of 2 makes 62, or 0x3E.
        g.Texel(0, 0, 0xFE), g.Texel(1, 0, 0xFE00), g.Texel(0, 1, 0xFE0000), g.Texel(1, 1, 0xFE000000);
        g.At(2 << 15, 2 << 15);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x3E3E3E3Eu);
        Golden h(kPB_Pixel32Texel32Env32Bilerp, 0x11D24);
        // The top byte is filtered like the colours: 63 * 3 / 4 = 47 after rounding down, times
        // the row weight 3 is 141.
        h.Texel(0, 0, 0xFE000000);
        h.At(1 << 15, 1 << 15);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0) >> 24, 141u);
    }
    // U = -0x10000 after the half texel, W = 8: column 7 with fx 2.
    {
        // Half a texel left of column 0 wraps to column 7. Marking columns 7 and 0 in different
        // channels shows which texels were read and how much each weighs. Height 1 gives a V mask
        // of 0, so both filter rows are row 0.
        Golden g(kPB_Pixel32Texel32Env32Bilerp, 0x11D24, 256, 8, 1);
        g.Texel(7, 0, 0xFF), g.Texel(0, 0, 0xFF00);
        g.At(-0x10000, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x7C7Cu);  // 63 * 2 / 4 = 31, times 4
    }
    // Clamped: fraction 2 between 0 and 8 bytes gives 4; c = mask reads the last column alone; a
    // texture one texel wide; all 255: 252 and 16-bit 0x7FFF.
    {
        // In six bits 8 is 2; half of it is 1, and the row weight of 4 gives 4.
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, 0x11D24);
        g.Texel(1, 0, 0x08080808);
        g.At(2 << 15, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x04040404u);
        // Column 0 is white so that wrapping would show: at fraction 3 it would dominate the
        // result. Held at column 3, the filter returns that texel with only the low two bits of
        // each byte cleared.
        Golden h(kPB_Pixel32Texel32Env32ClampBilerp, 0x11D24);
        h.Texel(3, 0, 0x11223344), h.Texel(0, 0, 0xFFFFFFFF);
        h.At(3 << 17 | 3 << 15, 0);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0x10203044u);
        // With a mask of 0, column 5 is held at column 0, and its fraction has no second column to
        // blend with.
        Golden k(kPB_Pixel32Texel32Env32ClampBilerp, 0x11D24, 256, 1, 4);
        k.Texel(0, 0, 0x11223344);
        k.At(5 << 17 | 1 << 15, 0);
        ASSERT_TRUE(k.Draw(0, 0, 1));
        EXPECT_EQ(k.Px(0), 0x10203044u);
    }
    // A mip level uses its own masks: level 1 of an 8-wide texture holds at column 3.
    {
        // The buffer of 4 x 4 texels stands for the level itself, so the masks of 3 set by the
        // constructor already fit level 1.
        Golden g(kPB_Pixel32Texel32Env32ClampBilerp, 0x11D24);
        g.s.mTextureShift = 1;
        g.Texel(3, 0, 0x40404040);
        g.At(7 << 18, 0);  // column 7 at level 0, beyond the level's last column 3
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x40404040u);
    }
}

TEST(PB_TextureSpans, DepthOnlySpansTouchOnlyDepths)
{
    PrepareTables();
    for (int width : {1, 8, 9, 17}) {
        for (uint32_t mask : {0x4u, 0xCu}) {
            // plain holds the expected depths and is never drawn into. The span covers columns 2
            // to width + 1, at most 18 of 24, so both ends of the row show whether a write ran
            // over.
            PB_ScanFixture f(24, 1, 32), plain(24, 1, 32);
            f.FillPixels(0x12345678);
            CPB_ScannerTexture s;
            f.Attach(s);
            s.mZStepX = 3, s.mRefZ = 10;
            for (int x = 0; x < 24; ++x) {
                // Larger than the span's depth, equal to it, or smaller.
                f.SetDepth(x, 0, x % 3 == 0 ? 1000 : x % 3 == 1 ? 10 + 3 * x : 0);
                plain.SetDepth(x, 0, f.Depth(x, 0));
            }
            s.mEdgeX[0] = 2 * 4096 + 2048, s.mEdgeX[1] = (2 + width - 1) * 4096 + 2048;
            s.mEdgeStep[0] = s.mEdgeStep[1] = 0;
            ASSERT_EQ(MemberOf(kPB_Pixel32Texel32Env32ClampBilerp, mask)(&s, 0, 1, 0, 1), 1);
            for (int x = 2; x < 2 + width; ++x) {
                const int32_t z = 10 + 3 * x;  // mRefX 0: the plane at the column
                // Mask 0x4 writes without a test, while 0xC writes where the stored depth is not
                // greater. At column 4 the stored depth equals the span's 22, so equality counts
                // as passing.
                if (mask == 0x4 || plain.Depth(x, 0) <= z)
                    plain.SetDepth(x, 0, z);
            }
            for (int x = 0; x < 24; ++x) {
                EXPECT_EQ(f.Depth(x, 0), plain.Depth(x, 0)) << width << " " << mask << " " << x;
                EXPECT_EQ(f.Pixel(x, 0), 0x12345678u);
            }
        }
    }
}

TEST(PB_TextureSpans, TexelAlphaFloorsAndWeighs)
{
    PrepareTables();
    // Centre: T00; wu 128 from 0 to 255: 127; wu 255: 254; wu 1 from 255: 254; from 0: 0.
    for (auto [t00, t10, wu, expected] : {std::tuple{0u, 0xFFFFFFFFu, 128, 127u},
                                          {0u, 0xFFFFFFFFu, 255, 254u},
                                          {0xFFFFFFFFu, 0u, 1, 254u},
                                          {0u, 0xFFFFFFFFu, 1, 0u},
                                          {0x00345678u, 0xFFFFFFFFu, 0, 0u}}) {
        Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x211D20);
        g.s.SetAlphaTableInvert(1);
        // Both rows of a column get the same texel, so only the horizontal fraction matters. wu
        // counts in 1/256 of a texel, hence the shift by 9 from 2^17.
        g.Texel(0, 0, t00), g.Texel(1, 0, t10), g.Texel(0, 1, t00), g.Texel(1, 1, t10);
        g.At(wu << 9, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        if (wu == 0) {
            EXPECT_EQ(g.Px(0), 0x00345678u);  // alpha 0 under the inverted table: stored
            continue;
        }
        // The filtered top byte is the alpha: the inverted table turns it into the weight.
        const uint32_t alpha = expected, w = ((255 - alpha) * 256) >> 8;
        const uint32_t k = expected * 0x01010101u;
        uint32_t blended = 0;
        for (int i = 0; i < 4; ++i)
            blended |= (w >= 255 ? (k >> (8 * i)) & 255 : ((((k >> (8 * i)) & 255) * w) >> 8)) << (8 * i);
        EXPECT_EQ(g.Px(0), w == 0 ? 0u : blended) << wu;
    }
    // gAlphaTable, alpha 128 over 0: top 64, channels 127; opacity 255: 253.
    {
        // The alpha weighs its own byte too: 128 * 128 >> 8 = 64, while a channel of 255 gives
        // 127. With opacity 255 the factor is 255 * 255 >> 8 = 254, and 255 * 254 >> 8 = 253.
        Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x211D20);
        g.FillTexels(0x80FFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x407F7F7Fu);
        Golden h(kPB_Pixel32Texel32Env32BilerpA, 0x211D20, 255);
        h.FillTexels(0xFFFFFFFF);
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0xFDFDFDFDu);
    }
    // 16-bit, factor 127: 14 at (0, 0), 15 at (1, 0); factors 1 to 7 at (0, 0): unchanged.
    {
        // The inverted table turns alpha 128 into 127. That is 15 of 32 steps at (0, 0), so 31 *
        // 15 / 32 rounds down to 14; at (1, 0) the dither lifts it to 16 steps and 15.
        Golden g(kPB_Pixel16Texel32Env16BilerpA, 0x80211DA0);
        g.s.SetAlphaTableInvert(1);
        g.FillTexels(0x80FFFFFF);
        ASSERT_TRUE(g.Draw(0, 0, 2));
        EXPECT_EQ(g.Px(0), 14u << 10 | 14u << 5 | 14u);
        EXPECT_EQ(g.Px(1), 15u << 10 | 15u << 5 | 15u);
        for (uint32_t opacity = 1; opacity <= 7; ++opacity) {
            Golden h(kPB_Pixel16Texel32Env16BilerpA, 0x80211DA0, opacity);
            h.FillTexels(0xFFFFFFFF);
            // Bit 15 in the background tells an untouched pixel from one rewritten with the same
            // black, which would read 0.
            h.Dest(0x8000);
            ASSERT_TRUE(h.Draw(0, 0, 1));
            EXPECT_EQ(h.Px(0), 0x8000u) << opacity;
        }
    }
}

TEST(PB_TextureSpans, LightMapLightsTheTexel)
{
    PrepareTables();
    // White texel at light 128: 248, top byte 0; at 255: 255; black at 255: 254; light 0: 0.
    for (auto [texel, lightByte, expected] : {std::tuple{0xFFFFFFFFu, 128u, 248u},
                                              {0xFFFFFFFFu, 255u, 255u},
                                              {0u, 255u, 254u},
                                              {0xFFFFFFFFu, 0u, 0u}}) {
        // A nearest texel keeps its top five bits, so white is 248 at light 128. Above 128 the
        // light adds twice the excess and saturates: 248 + 2 * 127 is held at 255, and black
        // reaches 254.
        Golden g(kPB_Pixel32Texel32Env32, 0x1414D21);
        g.FillTexels(texel);
        g.FillLight(0xFF000000u | lightByte * 0x010101u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected * 0x010101u) << lightByte;
    }
    // Coverage 128 over a top byte and green of 255: 127, 124, 251, 124.
    {
        // The light map's top byte is the coverage. The lit colour is 0x00F8F8F8: the top byte
        // falls from 255 to 127, red and blue rise to 248 * 128 >> 8 = 124, and green is 255 +
        // floor(-7 * 128 / 256) = 251.
        Golden g(kPB_Pixel32Texel32Env32, 0x1414D21);
        g.FillTexels(0xFFFFFFFF);
        g.FillLight(0x80808080u);
        g.Dest(0xFF00FF00u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x7F7CFB7Cu);
    }
    // 16-bit texel of 128 at light 128: 0x4210 at (0, 0), 0x4631 at (2, 1).
    {
        // 128 >> 3 is 16, and three fields of 16 make 0x4210. At (2, 1) the dither raises each
        // field by one to 17, giving 0x4631.
        Golden g(kPB_Pixel16Texel32Env16, 0x81414DA1);
        g.FillTexels(0x00808080);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x4210u);
        Golden h(kPB_Pixel16Texel32Env16, 0x81414DA1);
        h.FillTexels(0x00808080);
        ASSERT_TRUE(h.Draw(1, 2, 3));
        EXPECT_EQ(h.Px(2, 1), 0x4631u);
    }
    // mDSDX 1 half-way into a light texel: the 8 cells of 128 and more read the next column.
    {
        int next = 0;
        for (int y = 0; y < 4; ++y) {
            Golden g(kPB_Pixel32Texel32Env32, 0x1414D21);
            g.FillTexels(0xFFFFFFFF);
            for (int r = 0; r < 256; ++r)
                g.light[size_t(r) * 256 + 1] = 0xFF000000u;  // column 1 dark, column 0 at 128
            // Position 1 << 16 is the middle of light column 0. A dither cell of 128 out of 256
            // adds the missing half texel and reaches the dark column 1, so half of the 16 cells
            // come out black.
            g.Light(1 << 16, 0, 1);
            ASSERT_TRUE(g.Draw(y, 0, 4));
            for (int x = 0; x < 4; ++x)
                next += g.Px(x, y) == 0;
        }
        EXPECT_EQ(next, 8);
    }
    // A light coordinate of 256 texels reads column 0.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x1414D21);
        g.FillTexels(0xFFFFFFFF);
        for (int r = 0; r < 256; ++r)
            g.light[size_t(r) * 256] = 0xFFFFFFFFu;
        // 1 << 25 is 256 light texels of 2^17, one whole width of the map. Only column 0 is white,
        // so a white pixel proves the wrap.
        g.Light(1 << 25, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0xFFFFFFu);
    }
    // The colour scale with red 0: red is M32[0][L2].
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x1414D21);
        g.FillTexels(0xFFFFFFFF);
        g.Colour(0.0f, 1.0f, 1.0f);
        // The colour takes part only with this mode set. A red of 0 removes the texel's red, and
        // what remains is the light's own share above 128.
        g.s.mEnvTextureMode = 1;
        g.FillLight(0xFFC0C0C0u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0) >> 16, 128u);  // 2 * (192 - 128)
    }
}

TEST(PB_TextureSpans, UntexturedLightMapLightsTheColour)
{
    PrepareTables();
    // Nearest and BilerpA identical with the texture fields null.
    for (uint32_t mask : {0x1414021u, 0x141406Du}) {
        Golden g(kPB_Pixel32Texel32Env32, mask, 200), h(kPB_Pixel32Texel32Env32BilerpA, mask, 200);
        for (Golden* k : {&g, &h}) {
            // The texture pointer is cleared to show that these members draw without a texture,
            // even in the filtering class.
            k->s.mTexture = nullptr;
            k->Colour(1.0f, 0.5f, 0.0f);
            // The multiplier is odd, so all 65536 light texels differ and reading a wrong one
            // shows up. The step of 1 << 14 below is an eighth of a light texel per column.
            for (size_t i = 0; i < k->light.size(); ++i)
                k->light[i] = uint32_t(i * 2654435761u);
            k->Light(12345 << 9, 999 << 12, 1 << 14);
            ASSERT_TRUE(k->Draw(1, 0, 8));
        }
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(g.Px(x, 1), h.Px(x, 1)) << x;
    }
    // Colour (1, 0.5, 0) under l 128 / 64 / 192 / 255 / 0.
    for (auto [l, expected] :
         {std::pair{128u, 0xF88000u}, {64u, 0x7C4000u}, {192u, 0xFFFF80u}, {255u, 0xFFFFFEu}, {0u, 0u}}) {
        // At light 128 the colour is 0xF8, 0x80, 0. Light 64 halves it to 0x7C, 0x40, 0; light 192
        // adds 128 and saturates, giving 0xFF, 0xFF, 0x80.
        Golden g(kPB_Pixel32Texel32Env32, 0x1414021);
        g.Colour(1.0f, 0.5f, 0.0f);
        g.FillLight(0xFF000000u | l * 0x010101u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), expected) << l;
    }
    // 16-bit l 128: (31, 16, 0) where dd is 0..3, (31, 17, 1) where it is 4..7.
    {
        // The added 0x80 completes the pair 0x80000080 that 16-bit rows carry.
        Golden g(kPB_Pixel16Texel32Env16, 0x81414021 | 0x80);
        g.Colour(1.0f, 0.5f, 0.0f);
        g.FillLight(0xFF808080u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 31u << 10 | 16u << 5);
        // The dither step raises even a field of 0 to 1, while red is already 31 and stays there.
        Golden h(kPB_Pixel16Texel32Env16, 0x81414021 | 0x80);
        h.Colour(1.0f, 0.5f, 0.0f);
        h.FillLight(0xFF808080u);
        ASSERT_TRUE(h.Draw(1, 2, 3));
        EXPECT_EQ(h.Px(2, 1), 31u << 10 | 17u << 5 | 1u);
    }
    // A black colour under l 192: 128.
    {
        Golden g(kPB_Pixel32Texel32Env32, 0x1414021);
        g.Colour(0.0f, 0.0f, 0.0f);
        g.FillLight(0xFFC0C0C0u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 0x808080u);
    }
}

TEST(PB_TextureSpans, LightMappedBilerpAIgnoresTexelAlpha)
{
    PrepareTables();
    // Top bytes change nothing; black and white half-way: F 127, row 15, pixel 120 (nearest: 0 or
    // 248).
    for (uint32_t top : {0x00000000u, 0xFF000000u}) {
        // Half-way between black and white is 127, and 127 >> 3 = 15 selects a brightness of 15 *
        // 8 = 120. Running it with both top bytes shows that alpha affects neither the filter nor
        // the light.
        Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x1414D21);
        g.Texel(0, 0, top), g.Texel(1, 0, top | 0xFFFFFF), g.Texel(0, 1, top), g.Texel(1, 1, top | 0xFFFFFF);
        g.At(128 << 9, 0);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), 120u * 0x010101u) << top;
        Golden h(kPB_Pixel32Texel32Env32, 0x1414D21);
        h.Texel(0, 0, top), h.Texel(1, 0, top | 0xFFFFFF);
        h.At(1 << 16, 0);  // nearest: column 0
        ASSERT_TRUE(h.Draw(0, 0, 1));
        EXPECT_EQ(h.Px(0), 0u);
    }
    // Channel 8: row 1 without the colour scale, row 0 with a scale of 255.
    for (int scale : {0, 1}) {
        // 8 >> 3 is 1, which gives 8 at light 128. With the scale on, 8 * 255 >> 8 is 7, and 7 >>
        // 3 is 0, so the pixel turns black.
        Golden g(kPB_Pixel32Texel32Env32BilerpA, 0x1414D21);
        g.FillTexels(0x00080808);
        g.Colour(1.0f, 1.0f, 1.0f);
        g.s.mEnvTextureMode = uint8_t(scale);
        g.FillLight(0xFF808080u);
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), scale ? 0u : 0x080808u);
    }
}

TEST(PB_TextureSpans, DepthOnlySpansAreChosenByTheDrawFlags)
{
    PrepareTables();
    std::vector<uint32_t> texels(16, 0);
    CPB_PixelBucket texture{};
    texture.Set(texels.data(), 16, 4, 4, 32, true);
    // A mask of 0 marks flags that must select the procedure that draws nothing. The same is
    // expected when the fixture has no depth buffer, whatever the flags.
    for (auto [flags, mask] : {std::pair{0x18u, 0x4u}, {0x1Cu, 0xCu}, {0x4u, 0u}, {0x0u, 0u}}) {
        for (bool withDepth : {true, false}) {
            PB_ScanFixture f(8, 4, 32, true, withDepth);
            CPB_ScannerTexture s;
            // Filtering and clamping on a 32-bit target lead to the ClampBilerp class, the one
            // MemberOf is asked for below.
            s.mTextureFiltering = 1;
            s.mTextureClamping = 1;
            s.SetTexture(&texture, 0);
            f.Attach(s, flags);
            const PB_ScanProc expected = withDepth && mask
                                             ? MemberOf(kPB_Pixel32Texel32Env32ClampBilerp, mask)
                                             : &LocalScanTwoEdgesNULL;
            EXPECT_EQ(s.mAffineProc, expected) << std::hex << flags << " " << withDepth;
            EXPECT_EQ(s.mPerspectiveProc, expected) << std::hex << flags << " " << withDepth;
        }
    }
}

TEST(PB_TextureSpans, PerspectiveSegmentsStartAtTheFirstVisiblePixel)
{
    PrepareTables();
    // Segments of 16 from column 10 to 44: 10-25, 26-41 and 42-44, the last with the step of a
    // full segment. u = 64 x / (1 + x / 64) texels bends strongly, so a segment start lies within a
    // column of the exact value and a segment's middle far below it. Texel c holds c.
    constexpr int kTexWidth = 8192;
    // The state set in draw gives this curve: mDUDX 0.25 times 256 texels is 64 texels a column,
    // divided by 1 + x / 64. It stays below 2048 inside the fixture, so the texture of 8192 does
    // not wrap.
    auto exact = [](int x) { return 64.0 * x / (1.0 + x / 64.0); };
    // The columns come back through a parameter because ASSERT_EQ inside the lambda returns
    // without a value, so the lambda must return void.
    auto draw = [&](int x0, int x1, int32_t zStep, std::vector<uint32_t>& columns) {
        PB_ScanFixture f(64, 1, 32, true, false);
        f.FillPixels(0);
        std::vector<uint32_t> texels(kTexWidth);
        for (int c = 0; c < kTexWidth; ++c)
            texels[size_t(c)] = uint32_t(c);
        CPB_PixelBucket texture{};
        texture.Set(texels.data(), kTexWidth * 4, kTexWidth, 1, 32, true);
        CPB_ScannerTexture s;
        f.Attach(s, 0x2);
        s.mTexture = &texture;
        s.mUMask = kTexWidth - 1, s.mVMask = 0;
        s.mZStepX = zStep;
        s.mRefZf = 1.0f, s.mDZDX = 1.0f / 64.0f, s.mRefUZ = 0.0f, s.mDUDX = 0.25f;
        s.mEdgeX[0] = x0 * 4096 + 2048, s.mEdgeX[1] = (x1 - 1) * 4096 + 2048;
        s.mEdgeStep[0] = s.mEdgeStep[1] = 0;
        // Copied before the member runs, as in Golden::Draw, so that the reference starts from the
        // same edges.
        CPB_ScannerTexture record = s;
        PB_ScanFixture ref(64, 1, 32, true, false);
        ref.FillPixels(0);
        record.mBucket = *ref.Bucket();
        ASSERT_EQ(MemberOf(kPB_Pixel32Texel32Env32, 0x19D00)(&s, 0, 1, 0, 1), 1);
        PB_RefTextureRowSpan(record, kPB_Pixel32Texel32Env32, 0x19D00, 0, 1, 0, 1);
        std::string where;
        EXPECT_TRUE(f.SameAs(ref, &where)) << where;
        columns.resize(64);
        for (int x = 0; x < 64; ++x)
            columns[size_t(x)] = f.Pixel(x, 0);
    };
    std::vector<uint32_t> c;
    draw(10, 45, 2048, c);
    // At a segment start the coordinate is divided exactly, so only the truncation to a whole
    // texel remains.
    for (int start : {10, 26, 42})
        EXPECT_NEAR(double(c[size_t(start)]), exact(start), 1.0) << start;
    // Inside a segment u runs in a straight line, and the curve bends above that line. At column
    // 18 the exact value is about 899, the line from 10 to 26 about 868. Dividing at each pixel
    // would fail this check.
    for (int middle : {18, 34})
        EXPECT_GT(exact(middle) - double(c[size_t(middle)]), 2.0) << middle;
    // The short last segment keeps the step of a full one: 42 + 2 steps toward the target at 58.
    const double step = (exact(58) - exact(42)) / 16.0;
    EXPECT_NEAR(double(c[44]), exact(42) + 2 * step, 1.5);
    // x1 42: segments 10-25 and 26-41 only.
    std::vector<uint32_t> d;
    // The span ends exactly on a segment boundary, so no short segment follows. Equal columns show
    // that the span's end does not move the segment starts, and the zero at 42 that nothing is
    // drawn past it.
    draw(10, 42, 2048, d);
    for (int x = 10; x < 42; ++x)
        EXPECT_EQ(d[size_t(x)], c[size_t(x)]) << x;
    EXPECT_EQ(d[42], 0u);
}

TEST(PB_TextureSpans, ZeroQuotientLowersFilteredCoordinatesByHalfATexel)
{
    PrepareTables();
    // A numerator of 0: U = -65536 >> shift in the filtering rows (column 7 of 8 with fx 2 at level
    // 0, fx 3 at level 1), 0 in the nearest rows (column 0).
    for (auto [pc, shift, expected] : {std::tuple{kPB_Pixel32Texel32Env32Bilerp, 0, 0x7C7Cu},
                                       {kPB_Pixel32Texel32Env32Bilerp, 1, 0xBC3Cu},
                                       {kPB_Pixel32Texel32Env32, 0, 0xFF00u}}) {
        // Zero at level 0 is half a texel before column 0, so columns 7 and 0 weigh the same. At
        // level 1 it is a quarter texel: column 3 gets 63 / 4 = 15, times 4 is 0x3C, and column 0
        // gets 63 * 3 / 4 = 47, times 4 is 0xBC.
        Golden g(pc, pc == kPB_Pixel32Texel32Env32 ? 0x1414D21u : 0x19D24u, 256, 8, 1);
        g.s.mTextureShift = shift;
        if (shift)
            g.s.mUMask = 3;
        g.Texel(shift ? 3 : 7, 0, 0xFF), g.Texel(0, 0, 0xFF00);
        g.FillLight(0xFF808080u);  // light 128 keeps the nearest texel's top five bits
        // Overrides the floats At() set, which include the half texel, so that the quotient is
        // exactly 0.
        g.s.mRefUZ = 0.0f, g.s.mRefVZ = 0.0f;
        ASSERT_TRUE(g.Draw(0, 0, 1));
        EXPECT_EQ(g.Px(0), pc == kPB_Pixel32Texel32Env32 ? 0xF800u : expected) << shift;
    }
}

TEST(PB_TextureSpans, PerspectiveQuadMatchesImageMagick)
{
    // The test needs outside programs, so without them it is reported as skipped instead of
    // failed.
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    PrepareTables();
    constexpr int kTex = 64, kSize = 256;
    std::vector<uint32_t> texels(kTex * kTex);
    // Red and green rise with x and y and show where a texel came from; blue is a checker of 8 x 8
    // squares, whose sharp edges reveal a shift.
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x)
            texels[size_t(y) * kTex + x] =
                uint32_t((x * 4) << 16 | (y * 4) << 8 | ((x / 8 + y / 8) & 1) * 255);
    PB_ScanFixture texture(kTex, kTex, 32), target(kSize, kSize, 32, true, false);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x)
            texture.SetPixel(x, y, texels[size_t(y) * kTex + x]);
    // Red in the texture goes no higher than 63 * 4 = 252, and filtering cannot exceed that, so a
    // red of 255 marks a pixel the quad did not reach.
    constexpr uint32_t kUncovered = 0x00FF00FF;  // no texel of the texture has this colour
    target.FillPixels(kUncovered);
    PB_PerspectiveQuad quad(kTex);
    CPB_ScannerTexture s;
    target.Attach(s, 0x2);
    s.SetTexture(texture.Bucket(), 0);
    s.mPerspectiveCorrect = 1;
    // Set after Attach and SetTexture so that the procedure under test is the one ScanPlaneUV
    // finds, not one chosen during setup.
    s.mPerspectiveProc = MemberOf(kPB_Pixel32Texel32Env32Bilerp, 0x19D00);
    ASSERT_NE(s.mPerspectiveProc, nullptr);
    s.ScanPlaneUV(quad.pts, quad.uvs, nullptr, nullptr, 4);
    // Only the pixels the quad covers are compared: both images are black elsewhere.
    std::vector<uint8_t> covered(size_t(kSize) * kSize, 0);
    int coveredCount = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Uncovered pixels turn black here, and the mask written below makes the other image
            // black in the same places when it is multiplied in. Pixels outside the quad therefore
            // add nothing to the error.
            if (target.Pixel(x, y) == kUncovered) {
                target.SetPixel(x, y, 0);
            } else {
                covered[size_t(y) * kSize + x] = 255;
                ++coveredCount;
            }
        }
    // Guards against an empty comparison: if the quad were not drawn, both images would be black
    // and the error would be 0.
    ASSERT_GT(coveredCount, 15000);
    TempFolder dir;
    const std::string src = dir.Path() + "/texture.pam", ours = dir.Path() + "/ours.pam",
                      theirs = dir.Path() + "/theirs.png", mask = dir.Path() + "/covered.pgm";
    ASSERT_TRUE(PB_WritePGM(mask, kSize, kSize, covered));
    ASSERT_TRUE(texture.WritePAM(src));
    ASSERT_TRUE(target.WritePAM(ours));
    const std::string viewport = std::to_string(kSize) + "x" + std::to_string(kSize) + "+0+0";
    // Tiling matches the wrapped texture fetch, and the point filter with bilinear interpolation
    // takes one bilinear sample per pixel instead of averaging an area. The viewport keeps the
    // result at the target's 256 x 256, aligned with the mask.
    testtools::ToolResult res = testtools::RunTool({"convert",
                                                    src,
                                                    "-virtual-pixel",
                                                    "tile",
                                                    "-filter",
                                                    "point",
                                                    "-interpolate",
                                                    "bilinear",
                                                    "-define",
                                                    "distort:viewport=" + viewport,
                                                    "-distort",
                                                    "Perspective",
                                                    quad.controls,
                                                    mask,
                                                    "-compose",
                                                    "multiply",
                                                    "-composite",
                                                    "-depth",
                                                    "8",
                                                    theirs});
    ASSERT_EQ(res.status, 0) << res.out;
    // Both reduced 4 times by box averaging.
    const std::string oursSmall = dir.Path() + "/ours4.png", theirsSmall = dir.Path() + "/theirs4.png";
    // Averaging blocks of 4 x 4 pixels evens out the coarse quarter-texel steps of the scanner's
    // filter, while a real displacement of the image remains.
    for (auto [from, to] : {std::pair{ours, oursSmall}, {theirs, theirsSmall}}) {
        res = testtools::RunTool({"convert", from, "-filter", "box", "-resize", "25%", to});
        ASSERT_EQ(res.status, 0) << res.out;
    }
    res = testtools::RunTool({"compare", "-metric", "RMSE", oursSmall, theirsSmall, "null:"});
    // compare exits with 0 for similar images and 1 for different ones; both carry a usable
    // metric. Other codes mean it failed.
    ASSERT_TRUE(res.status == 0 || res.status == 1) << res.out;
    // The metric is printed as an absolute value followed by the normalised one in brackets. atof
    // reads from just after the bracket and stops at the closing one, so the limit of 0.02 means
    // two per cent of full range.
    const size_t open = res.out.find('(');
    ASSERT_NE(open, std::string::npos) << res.out;
    const double rmse = std::atof(res.out.c_str() + open + 1);
    std::printf("RMSE against ImageMagick: %s\n", res.out.c_str());
    EXPECT_LT(rmse, 0.02) << res.out;
}

// ---------------------------------------------------------------------------------------------
// Every procedure against the reference on random spans.

namespace {

// Texels of 16 x 8 and light of 256 x 256, the same in each run because the seed is fixed.
struct RandomData {
    std::vector<uint32_t> texels = std::vector<uint32_t>(16 * 8);
    std::vector<uint32_t> light = std::vector<uint32_t>(256 * 256);
    RandomData()
    {
        std::mt19937 gen(0x1818u);
        // About a quarter of the words get a top byte of exactly 0 or 255. These ends of the alpha
        // range have their own results, such as a plain store, and would be rare among uniform
        // bytes.
        auto word = [&gen] {
            const uint32_t w = gen();
            return gen() % 4 == 0 ? (w & 0x00FFFFFF) | (gen() & 1 ? 0xFF000000u : 0u) : w;
        };
        for (uint32_t& t : texels)
            t = word();
        for (uint32_t& l : light)
            l = word();
    }
};

// Leaves out opacity 256 for rows with bit 0x40, and for rows with 0x20 that have neither the
// texel-alpha bit 0x200000 nor the light bit 0x1000000. So 0x11D20 stops at 255, while 0x211D20 is
// also run at 256.
bool RunsAt(uint32_t mask, uint32_t opacity)
{
    const bool weighs = (mask & 0x1200000u) != 0;
    return opacity <= 255 || !((mask & 0x40u) || ((mask & 0x20u) && !weighs));
}

// One random span by the member and by the reference. The draws from gen follow a fixed order, so
// adding or moving one changes the later cases of the same seed.
bool RandomTrial(const SpanRow& row, PB_ScanProc proc, std::mt19937& gen, uint32_t opacity, int32_t zStepX,
                 std::string* where)
{
    // Built once and shared by the trials. The casts below only satisfy Set, which takes a
    // non-const pointer; the texels must stay unwritten, or later trials would depend on earlier
    // ones.
    static const RandomData kData;
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    const int w = 1 + static_cast<int>(gen() % 90), h = 1 + static_cast<int>(gen() % 4);
    const bool topDown = gen() & 1;
    CPB_PixelBucket texture{}, lightMap{};
    texture.Set(const_cast<uint32_t*>(kData.texels.data()), 64, 16, 8, 32, topDown);
    lightMap.Set(const_cast<uint32_t*>(kData.light.data()), 1024, 256, 256, 32, true);
    PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
    const uint32_t fill = gen();
    // The same fill value gives both fixtures the same pixels and depths, including the ones a
    // span must leave alone.
    f.FillRandom(fill, -3000, 3000);
    ref.FillRandom(fill, -3000, 3000);
    CPB_ScannerEnv s;
    f.Attach(s, 0xE, opacity);
    s.SetAlphaTableInvert(gen() & 1);
    s.mTexture = &texture;
    // The level is in the low five bits; adding 32 must not change it. A shift of 33 is level 1,
    // with masks 15 >> 1 = 7 and 7 >> 1 = 3.
    s.mTextureShift = static_cast<int32_t>(gen() % 3) | (gen() & 1 ? 32 : 0);
    s.mUMask = 15u >> (s.mTextureShift & 31), s.mVMask = 7u >> (s.mTextureShift & 31);
    PB_RandomTexturePlanes(s, gen, w, h, zStepX);
    CPB_Point3d colour{float(gen() % 1000) / 999.0f, float(gen() % 1000) / 999.0f,
                       float(gen() % 1000) / 999.0f};
    s.SetColor(&colour);
    s.mEnvTextureMode = gen() & 1;
    s.mEnvBucket = lightMap;
    s.mEnvShift = 7 + static_cast<int32_t>(gen() % 3);
    // Light positions anywhere, steps up to a few light texels, often zero.
    int32_t* refs[2] = {&s.mRefR, &s.mRefG};
    int32_t* stepsX[2] = {&s.mRStepX, &s.mGStepX};
    int32_t* stepsY[2] = {&s.mRStepY, &s.mGStepY};
    // The steps range from -4 up to just under 4 light texels. About a third of the steps along
    // the row are 0, the value that leaves the light position constant across it.
    for (int c = 0; c < 2; ++c) {
        *refs[c] = static_cast<int32_t>(gen());
        *stepsX[c] = gen() % 3 == 0 ? 0 : static_cast<int32_t>(gen() % (8 << 17)) - (4 << 17);
        *stepsY[c] = static_cast<int32_t>(gen() % (8 << 17)) - (4 << 17);
    }
    int y0, y1;
    PB_RandomSpanEdges(s, gen, w, h, y0, y1);
    // The lambda ties this row's class and mask to the reference, so the shared comparison needs
    // to know only the edges and the rows to draw.
    return PB_SpanMatchesReference(
        s, f, ref, proc,
        [&](CPB_ScannerEnv& r, unsigned a, unsigned b, int from, int to) {
            PB_RefTextureRowSpan(r, row.pixelClass, row.mask, a, b, from, to);
        },
        y0, y1, where);
}

// The parameter is an index into kRows rather than the row itself, because the seed is formed from
// it too.
class PB_TextureSpansAll : public testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(PB_TextureSpansAll, ProcedureMatchesTheReference)
{
    PrepareTables();
    const SpanRow& row = kRows[GetParam()];
    const PB_ScanProc proc = MemberOf(row.pixelClass, row.mask);
    ASSERT_NE(proc, nullptr);
    // Each row has its own generator, so a failing row run alone repeats the same spans. The
    // message prints the seed, opacity and trial.
    const uint32_t seed = 0x18u * 7919u + static_cast<uint32_t>(GetParam());
    std::mt19937 gen(seed);
    // Values on either side of 32, 2048 and 524288, of both signs for the smaller two. The minimum
    // has no positive counterpart in 32 bits, so code that takes the magnitude of the step meets
    // its edge case here.
    const int32_t zSteps[] = {0,     31,   -31,    32,     2047,
                              -2048, 2048, 524287, 524288, std::numeric_limits<int32_t>::min()};
    int threshold = 0;
    for (uint32_t opacity : {0u, 1u, 4u, 128u, 254u, 255u, 256u}) {
        if (!RunsAt(row.mask, opacity))
            continue;
        for (int trial = 0; trial < 3; ++trial) {
            // Two trials of each opacity walk through the ten steps, and the third draws one from
            // -200 to 200. Even a row that skips opacity 256 uses 6 * 2 = 12 steps, so all ten
            // occur.
            const int32_t zStepX =
                trial != 2 ? zSteps[threshold++ % 10] : static_cast<int32_t>(gen() % 401) - 200;
            std::string where;
            ASSERT_TRUE(RandomTrial(row, proc, gen, opacity, zStepX, &where))
                << "seed " << seed << " opacity " << opacity << " trial " << trial << std::hex << " class "
                << int(row.pixelClass) << " mask " << row.mask << ": " << where;
        }
    }
}

// The names come from class and mask, which the first test keeps unique; GoogleTest needs distinct
// names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Procedures, PB_TextureSpansAll, testing::Range<size_t>(0, kRowCount),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const SpanRow& r = kRows[info.param];
                             char name[40];
                             std::snprintf(name, sizeof name, "c%d_m%08X", r.pixelClass, r.mask);
                             return std::string(name);
                         });

}  // namespace pb_texturespans_test
