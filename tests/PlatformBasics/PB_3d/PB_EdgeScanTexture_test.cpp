/*
 * Runs the textured edge-scan members and compares the pixels and depths they leave with
 * hand-worked values, with a reference drawer and with ImageMagick. The tests look up a member by
 * pixel class, scanner class and mask, attach a scanner to a fixture, set its texture, planes and
 * edges, and then call the member on a range of rows. The last test goes through ScanPlaneUV
 * instead, which takes the corner points and texture coordinates of a quad. The 16-bit shifts and
 * the multiply tables are shared state, so the tests that depend on them set them before drawing.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_PerspectiveQuad.h"
#include "tests/PlatformBasics/PB_3d/PB_RandomSpans.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pb_edgescantexture_test {

namespace {

bool Is16(const SPB_EdgeScannerRow& row)
{
    return row.pixelClass == kPB_Pixel16Texel32Env16 || row.pixelClass == kPB_Pixel16Texel8Env16;
}

// Edge positions are fixed point with 4096 units to a pixel, and each step is what an edge moves
// per row. Index 0 is edge A and index 1 is edge B, the numbers later passed to the member.
void SetEdges(CPB_Scanner& s, int32_t xa, int32_t stepA, int32_t xb, int32_t stepB)
{
    s.mEdgeX[0] = xa, s.mEdgeStep[0] = stepA;
    s.mEdgeX[1] = xb, s.mEdgeStep[1] = stepB;
}

}  // namespace

TEST(PB_EdgeScanTexture, MemberTableHoldsEachRowOnce)
{
    std::set<std::tuple<int, int, uint32_t>> seen;
    int depthOnly = 0;
    for (const SPB_EdgeScannerRow& row : PB_TextureMembers()) {
        EXPECT_TRUE(seen.insert({row.pixelClass, row.scannerClass, row.mask}).second) << std::hex << row.mask;
        EXPECT_NE(row.proc, nullptr);
        // The masks 0x4 and 0xC are the same for both destination depths, so neither the 16-bit
        // flag check nor the twin lookup below applies to them. They are only counted.
        if (row.mask == 0x4 || row.mask == 0xC) {
            ++depthOnly;
            continue;
        }
        EXPECT_EQ((row.mask & kPB_ES_Dest16) == kPB_ES_Dest16, Is16(row)) << std::hex << row.mask;
        EXPECT_EQ((row.mask & 0x10000) != 0, true) << std::hex << row.mask;
        // Every member has its 16-bit (or 32-bit) twin.
        const uint8_t twin = row.pixelClass ^ 1;  // the classes are numbered in 32/16 pairs
        EXPECT_NE(PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(), twin,
                                     row.scannerClass, row.mask ^ kPB_ES_Dest16),
                  nullptr)
            << std::hex << row.mask;
    }
    // Each of those pairs has both masks, 0x4 and 0xC, so the count is 3 pairs times 2 masks times
    // 2 depths, which is 12.
    EXPECT_EQ(depthOnly, 2 * 6);  // three class and scanner pairs per destination depth
    // The rows the examples name.
    for (uint32_t mask : {0x16D01u, 0x1ED2Du, 0x80016D81u, 0x8001ED81u})
        EXPECT_NE(PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(),
                                     mask & 0x80 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32,
                                     kPB_ScannerTextureRGB, mask),
                  nullptr)
            << std::hex << mask;
    for (uint32_t mask : {0x11D00u, 0x19D4Cu, 0x211D20u, 0x219D6Cu})
        EXPECT_NE(PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(),
                                     kPB_Pixel32Texel32Env32, kPB_ScannerTexture, mask),
                  nullptr)
            << std::hex << mask;
    EXPECT_NE(PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(),
                                 kPB_Pixel16Texel8Env16, kPB_ScannerTexture, 0x80199FE0u),
              nullptr);
}

TEST(PB_EdgeScanTexture, MemberStagesOnOnePixelRow)
{
    // Fix the shared 16-bit layout and fill the multiply tables before a member runs, so the
    // expected values below don't depend on which tests ran earlier.
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    auto member = [](uint8_t pixelClass, uint8_t scannerClass, uint32_t mask) {
        return PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(), pixelClass,
                                  scannerClass, mask);
    };
    // The four columns cover the alpha cases: alpha 0 with a white colour, alpha 128, a word that
    // is wholly zero, and alpha 255. The column field of a case picks one of them.
    uint32_t texels[4] = {0x00FFFFFFu, 0x80FF8040u, 0x00000000u, 0xFF123456u};
    CPB_PixelBucket texture{};
    // The row pitch is 16 bytes, four texels of four bytes. The coverage texture below holds one
    // byte per texel, so its pitch is 4.
    texture.Set(texels, 16, 4, 1, 32, true);
    uint8_t coverage[4] = {0, 255, 0, 255};
    CPB_PixelBucket coverageTexture{};
    coverageTexture.Set(coverage, 4, 4, 1, 8, true);
    // The expected words can be worked out by hand. Texel 0x80FF8040 packs to 31, 16 and 8 in five
    // bits each, which is 0x7E08. Mixed half and half with 0x00102030, its bytes average to 0x40,
    // 0x87, 0x50 and 0x38. The alpha byte is mixed like the colours, hence 0x40875038.
    const struct {
        const char* name;
        int bits;
        uint8_t pixelClass, scannerClass;
        uint32_t mask, opacity;
        int32_t column;      // texel column sampled by the pixel
        int32_t colour;      // accumulator of every channel
        uint32_t expected;   // pixel after the call (before: 0x00102030 / 0x1234)
        int32_t depthAfter;  // stored depth before: -1; the plane's depth is 7
    } cases[] = {
        {"lit 0.5 keeps the top five bits", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTextureRGB, 0x16D01, 256,
         0, 1 << 24, 0x00F8F8F8, -1},
        {"lit 0 is black", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTextureRGB, 0x16D01, 256, 0, 0, 0, -1},
        {"unlit stores the whole word", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x11D00, 256, 1, 0,
         0x80FF8040, -1},
        {"unlit 16-bit packs 5-5-5", 16, kPB_Pixel16Texel32Env16, kPB_ScannerTexture, 0x80011D80, 256, 1, 0,
         0x7E08, -1},
        {"transparent texel writes its depth only", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D2C,
         256, 2, 0, 0x00102030, 7},
        {"opaque texel alpha stores the texel", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D20,
         256, 3, 0, 0xFF123456, -1},
        {"texel alpha 128 mixes half", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D20, 256, 1, 0,
         0x40875038, -1},
        {"coverage 0 copies the background", 32, kPB_Pixel32Texel8Env32, kPB_ScannerTexture, 0x191F20, 256, 0,
         0, 0x00ABCDEF, -1},
        {"coverage 255 paints the flat colour", 32, kPB_Pixel32Texel8Env32, kPB_ScannerTexture, 0x191F20, 256,
         1, 0, 0x00445566, -1},
        {"depth-only member leaves the pixel", 32, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0xC, 256, 3,
         0, 0x00102030, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case keeps one result from leaking into the next. The second
        // fixture has its own fill colour, so a pixel copied from the background can be told from
        // one that was left alone.
        PB_ScanFixture f(4, 4, c.bits), back(4, 4, c.bits);
        f.FillPixels(c.bits == 32 ? 0x00102030u : 0x1234u);
        // A stored depth of -1 lets the plane's depth of 7 pass a depth test, so a depth that is
        // still -1 afterwards means the member did not write it.
        f.FillDepth(-1);
        back.FillPixels(c.bits == 32 ? 0x00ABCDEFu : 0x5678u);
        CPB_ScannerTexture s;
        f.Attach(s, 0xE, c.opacity);
        s.SetAlphaTableInvert(0);  // weights straight from the texel bytes
        // Bit 0x200 marks the masks that sample the 8-bit coverage texture. A mask such as
        // 0x191F20 has it, and 0x211D20 does not.
        s.mTexture = (c.mask & 0x200) ? &coverageTexture : &texture;
        // The masks are the texture's width and height less one, so they fit only sizes that are
        // powers of two. Here 4 gives 3 and 1 gives 0.
        s.mUMask = 3, s.mVMask = 0;
        s.mBackBucket = *back.Bucket();
        s.mPolyValue = 0x00445566;
        s.mRefX = 1, s.mRefY = 1, s.mRefZ = 7;  // the plane values belong to pixel (1, 1)
        // The jittered coverage sample lands within half a texel: aim at the texel centre.
        s.mRefU = (c.column << 17) + ((c.mask & 0x200) ? 0x10000 : 0);
        // An accumulator holds 1 << 17 for one colour level, so the value 1 << 24 of the first
        // case is level 128.
        s.mRefR = s.mRefG = s.mRefB = c.colour;
        // Both edges lie exactly on the centre of column 1, which still counts as inside. That
        // makes the span one pixel wide.
        SetEdges(s, 1 * 4096 + 2048, 0, 1 * 4096 + 2048, 0);  // column 1 only
        const PB_ScanProc proc = member(c.pixelClass, c.scannerClass, c.mask);
        ASSERT_NE(proc, nullptr);
        // The arguments after the scanner are the two edge indices, the first row and the row
        // after the last. The member returns that end row, here 2.
        EXPECT_EQ(proc(&s, 0, 1, 1, 2), 2);
        EXPECT_EQ(f.Pixel(1, 1), c.expected) << std::hex << f.Pixel(1, 1);
        EXPECT_EQ(f.Depth(1, 1), c.depthAfter);
        // The pixels on either side must keep the fill colour, which shows that the span was not
        // drawn too wide.
        EXPECT_EQ(f.Pixel(0, 1), c.bits == 32 ? 0x00102030u : 0x1234u);
        EXPECT_EQ(f.Pixel(2, 1), c.bits == 32 ? 0x00102030u : 0x1234u);
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_EdgeScanTexture, RandomSpansOfEveryMemberMatchTheReference)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const uint32_t seed = 0x7E57148u;
    std::printf("random textured spans: seed %#x\n", seed);
    // One generator feeds all the members in table order, so what a member is tested with depends
    // on the draws made before it. To repeat a failure, run the loop from its start with the
    // printed seed.
    std::mt19937 gen(seed);
    for (const SPB_EdgeScannerRow& row : PB_TextureMembers()) {
        std::string where;
        ASSERT_TRUE(PB_RandomMemberSpansMatch(row, gen, 4, &where))
            << std::hex << "member " << row.mask << " class " << int(row.pixelClass) << ": " << where;
    }
}

TEST(PB_EdgeScanTexture, LongPerspectiveSpansMatchTheReferenceAtEveryRunLength)
{
    // Spans of several hundred pixels: four and more whole runs at every run length, with the
    // texture's rows bottom-up and top-down, planes changing u and v along the row.
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const uint32_t seed = 0x19D00u;
    std::printf("long perspective spans: seed %#x\n", seed);
    std::mt19937 gen(seed);
    std::vector<uint32_t> texels = PB_RandomTexels(gen, 16 * 8);
    for (uint32_t mask : {0x19D00u, 0x80019D80u, 0x19D0Cu})
        for (int32_t zStepX : {5, 100, 5000, 600000, INT32_MIN})
            for (int trial = 0; trial < 6; ++trial) {
                SCOPED_TRACE(testing::Message()
                             << std::hex << mask << std::dec << " zStepX " << zStepX << " trial " << trial);
                // The width is 300 to 499 pixels. Odd trials store both the texture and the
                // targets top-down, and even trials store them bottom-up.
                const int bits = (mask & 0x80) ? 16 : 32, w = 300 + int(gen() % 200);
                const bool topDown = trial & 1;
                CPB_PixelBucket texture{};
                texture.Set(texels.data(), 64, 16, 8, 32, topDown);
                PB_ScanFixture f(w, 2, bits, topDown), ref(w, 2, bits, topDown);
                // Both targets are filled from the same seed, so they start out equal and a later
                // difference can only come from the drawing.
                const uint32_t fill = gen();
                f.FillRandom(fill, -3000, 3000);
                ref.FillRandom(fill, -3000, 3000);
                CPB_ScannerTexture s;
                f.Attach(s);
                s.mTexture = &texture;
                s.mUMask = 15, s.mVMask = 7;
                PB_RandomTexturePlanes(s, gen, w, 2, zStepX);
                s.SetClipRect(CPB_Rect{0, 0, w, 2});
                // This value lies between 0.5 and 1.5, and the step is at most 0.0001 either way.
                // Over 499 columns such steps add up to about 0.05, too little to bring it down to
                // zero.
                s.mRefZf = 0.5f + float(gen() % 1000) / 1000.0f;
                s.mDZDX = float(int(gen() % 2001) - 1000) * 1e-7f;
                // The left edge starts within a pixel of column 0, and the right edge lies between
                // columns w - 1 and w + 1. A span can therefore overrun the target, and the clip
                // has to hold it. At the least it covers columns 1 to w - 2, or 298 pixels when w
                // is 300.
                s.mEdgeX[0] = int32_t(gen() % 8192) - 4096, s.mEdgeStep[0] = 0;
                s.mEdgeX[1] = (w - 1) * 4096 + int32_t(gen() % 8192), s.mEdgeStep[1] = 0;
                const PB_ScanProc proc = PB_FindEdgeScanner(
                    PB_TextureMembers().data(), PB_TextureMembers().size(),
                    bits == 16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32, kPB_ScannerTexture, mask);
                ASSERT_NE(proc, nullptr);
                std::string where;
                // A proc is already tied to one mask, while the reference takes the mask as an
                // argument. The lambda supplies it, so that both can be driven over the same edges
                // and rows.
                EXPECT_TRUE(PB_SpanMatchesReference(
                    s, f, ref, proc,
                    [mask](CPB_ScannerTexture& r, unsigned a, unsigned b, int y0, int y1) {
                        PB_RefTexSpan(r, mask, a, b, y0, y1);
                    },
                    0, 2, &where))
                    << where;
            }
}

namespace {

// A binary PPM (P6, maxval 255) as 0x00RRGGBB words; empty on a read error.
std::vector<uint32_t> ReadPPM(const std::string& path, int& width, int& height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Skip the single whitespace byte that ends the header. The unformatted read below does not
    // skip it, and every colour byte would otherwise be off by one.
    in.get();
    // The size limits are checked before the buffer is allocated, so a damaged header can ask for
    // at most 4096 x 4096 x 3 bytes.
    if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return {};
    std::vector<uint8_t> bytes(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in)
        return {};
    std::vector<uint32_t> out(size_t(width) * height);
    // The three bytes 0x12, 0x34, 0x56 become 0x00123456, the same layout as the pixels of a
    // 32-bit fixture with a zero top byte.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return out;
}

}  // namespace

TEST(PB_EdgeScanTexture, PerspectiveCheckerboardMatchesImageMagick)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    constexpr int kTex = 64, kSize = 256;
    // The texture holds only black and white, so this colour cannot come from a texel and marks
    // the pixels the quad did not reach.
    constexpr uint32_t kUncovered = 0x00FF00FF;
    PB_ScanFixture texture(kTex, kTex, 32), target(kSize, kSize, 32, true, false);
    // The squares are 8 texels wide, 8 to a side. That even number lets the pattern carry on
    // across the texture's edge when it repeats.
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x)
            texture.SetPixel(x, y, ((x / 8 + y / 8) & 1) ? 0x00FFFFFFu : 0x00000000u);
    target.FillPixels(kUncovered);

    PB_PerspectiveQuad quad(kTex);
    CPB_ScannerTexture s;
    target.Attach(s, 0x2);
    s.SetTexture(texture.Bucket(), 0);
    // The correction flag and the member must be in place before ScanPlaneUV, the call that draws
    // the quad.
    s.mPerspectiveCorrect = 1;
    s.mPerspectiveProc = PB_FindEdgeScanner(PB_TextureMembers().data(), PB_TextureMembers().size(),
                                            kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x19D00);
    ASSERT_NE(s.mPerspectiveProc, nullptr);
    s.ScanPlaneUV(quad.pts, quad.uvs, nullptr, nullptr, 4);

    TempFolder dir;
    const std::string src = dir.Path() + "/checker.pam", out = dir.Path() + "/distorted.ppm";
    ASSERT_TRUE(texture.WritePAM(src));
    // The viewport "256x256+0+0" gives the output the size and origin of the target, so both
    // images can be compared at the same coordinates.
    const std::string viewport = std::to_string(kSize) + "x" + std::to_string(kSize) + "+0+0";
    // Point filtering and nearest-neighbour lookup keep ImageMagick from blending texels, so its
    // pixels can be tested for equality. The tile setting repeats the texture outside its bounds.
    testtools::ToolResult res =
        testtools::RunTool({"convert", src, "-virtual-pixel", "tile", "-filter", "point", "-interpolate",
                            "nearest-neighbor", "-define", "distort:viewport=" + viewport, "-distort",
                            "Perspective", quad.controls, "-depth", "8", "ppm:" + out});
    ASSERT_EQ(res.status, 0) << res.out;
    int w = 0, h = 0;
    const std::vector<uint32_t> theirs = ReadPPM(out, w, h);
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
    int covered = 0, differ = 0, differOffBorder = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t ours = target.Pixel(x, y);
            if (ours == kUncovered)
                continue;
            ++covered;
            if (ours == theirs[size_t(y) * kSize + x])
                continue;
            ++differ;
            // A difference must sit on a checker border (or the rim) of either image.
            bool border = false;
            // The neighbourhood is 3 x 3 and is cut off at the image's sides. An uncovered
            // neighbour differs from a drawn pixel, so the rim of the quad counts as a border too.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
                        continue;
                    const uint32_t n = target.Pixel(nx, ny);
                    border = border || n != ours ||
                             theirs[size_t(ny) * kSize + nx] != theirs[size_t(y) * kSize + x];
                }
            differOffBorder += !border;
        }
    std::printf("%d of %d covered pixels differ from ImageMagick's\n", differ, covered);
    // Without this lower bound, a quad that was not drawn at all would pass the two checks that
    // follow.
    EXPECT_GT(covered, 15000);
    // At most one covered pixel in fifty may differ, or 2 percent. With 15001 covered pixels that
    // allows 300.
    EXPECT_LE(differ * 50, covered) << differ << " of " << covered << " pixels differ";
    EXPECT_EQ(differOffBorder, 0);
}

}  // namespace pb_edgescantexture_test
