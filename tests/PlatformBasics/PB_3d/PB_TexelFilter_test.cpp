/*
 * Tests the texel filters on three levels: single fetches, the tables of filtered scanner members,
 * and the spans those members draw. Single fetches on tiny textures are held against literal words
 * and against QuarterByBytes and FineByBytes, which work one byte at a time. AllFilterRows hands
 * the member tables to the tests that walk them, and FindRow picks out one member by its classes
 * and mask. Spans are then compared with the slow reference, with the unfiltered members, and, for
 * a magnified texture, with ImageMagick's bilinear result.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_PixelClasses.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_RandomSpans.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kT = 1 << 17;  // one texel in biased, shifted coordinates

// Texels are stored row by row, so the pitch given to the fetches is width * 4 bytes. Width and
// height must be powers of two, because width - 1 and height - 1 are passed as masks, and the
// vector must hold width * height texels.
struct Texture {
    std::vector<uint32_t> texels;
    int width, height;
    Texture(int w, int h, std::vector<uint32_t> t) : texels(std::move(t)), width(w), height(h) {}
    uint32_t Bilerp(int32_t u, int32_t v) const
    {
        return PB_BilerpFetch(Row0(), width * 4, width - 1, height - 1, u, v);
    }
    uint32_t Clamp(int32_t u, int32_t v) const
    {
        return PB_ClampBilerpFetch(Row0(), width * 4, width - 1, height - 1, u, v);
    }
    uint32_t Fine(int32_t u, int32_t v) const
    {
        return PB_BilerpAFetch(Row0(), width * 4, width - 1, height - 1, u, v);
    }
    const uint8_t* Row0() const { return reinterpret_cast<const uint8_t*>(texels.data()); }
};

// The per-byte formulas, from the text alone.
uint32_t QuarterByBytes(uint32_t a, uint32_t b, uint32_t d, uint32_t e, uint32_t fu, uint32_t fv)
{
    // Each byte is cut to a quarter, 0..63. The row mix is not divided again, so its weights,
    // which sum to 4, bring the result back to byte scale, at most 63 * 4 = 252. With a = 255, b =
    // 0 and fu = 2 the upper row gives 63 * 2 / 4 = 31, and with fv = 0 the byte becomes 31 * 4 =
    // 124 (0x7C).
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto q = [s](uint32_t x) { return ((x >> s) & 255) / 4; };
        const uint32_t top = (q(a) * (4 - fu) + q(b) * fu) / 4, bottom = (q(d) * (4 - fu) + q(e) * fu) / 4;
        out |= (top * (4 - fv) + bottom * fv) << s;
    }
    return out;
}

int FloorDiv256(int v)
{
    // Integer division truncates towards zero, so a negative v is rounded up in size before its
    // sign is put back: -1 gives -1 rather than 0, and -32640 gives -128 rather than -127.
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

uint32_t FineByBytes(uint32_t a, uint32_t b, uint32_t d, uint32_t e, int fu, int fv)
{
    // Mixes along both rows first and then between them, flooring the scaled difference each time.
    // From 255 to 0 at fu 128 the result is 255 - 128 = 127 (0x7F). With weights of 0..255 each
    // step stays between its two ends, so no byte spills into its neighbour.
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto at = [s](uint32_t x) { return int((x >> s) & 255); };
        const int top = at(a) + FloorDiv256((at(b) - at(a)) * fu);
        const int bottom = at(d) + FloorDiv256((at(e) - at(d)) * fu);
        out |= uint32_t(top + FloorDiv256((bottom - top) * fv)) << s;
    }
    return out;
}

}  // namespace

TEST(PB_TexelFilter, FetchEdgeCases)
{
    const Texture white(2, 2, {~0u, ~0u, ~0u, ~0u});
    const Texture redBlack(2, 2, {0x00FF0000, 0, 0x12345678, 0x9ABCDEF0});
    const Texture centre(2, 2, {0x13579BDF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // Red in the first column and blue in the last show in one word which columns were mixed:
    // wrapping past column 3 brings red in, holding the column leaves blue alone.
    const Texture columns(4, 1, {0x00FF0000, 0, 0, 0x000000FF});
    const Texture rows(1, 4, {0x00FF0000, 0, 0, 0x000000FF});
    // Both masks are 0 here, so any position, negative ones included, lands on the one texel.
    // Mixing it with itself returns it, less the two low bits of each byte in the quarter filters.
    const Texture single(1, 1, {0x81FF4123});
    const Texture across(2, 2, {0, 0x00FC0000, 0, 0x00FC0000}), down(2, 2, {0, 0, 0x00FC0000, 0x00FC0000});
    // In the last case the wrapped quarter filter reads column 3 with weight 1 and column 0 with
    // weight 3. Blue gives 63 * 1 / 4 = 15, times 4 is 60 (0x3C); red gives 63 * 3 / 4 = 47, times
    // 4 is 188 (0xBC).
    const struct {
        const char* name;
        const Texture& t;
        int32_t u, v;
        uint32_t bilerp, clamp, fine;
    } cases[] = {
        {"all texels 0xFFFFFFFF", white, kT / 3, kT / 5, 0xFCFCFCFC, 0xFCFCFCFC, 0xFFFFFFFF},
        {"red 255 beside black, half-way, upper row", redBlack, kT / 2, 0, 0x007C0000, 0x007C0000,
         0x007F0000},
        {"a texel centre", centre, 0, 0, 0x13579BDF & 0xFCFCFCFC, 0x13579BDF & 0xFCFCFCFC, 0x13579BDF},
        {"last column: with column 0 / itself", columns, 3 * kT + kT / 2, 0, 0x007C007C, 0x000000FC,
         0x007F007F},
        {"last row: with row 0 / alone", rows, 0, 3 * kT + kT / 2, 0x007E007E, 0x000000FC, 0x007F007F},
        // A quarter step: the column weight rounds the quarters down (60), the row weight not (63).
        {"0 beside 252, a quarter across", across, kT / 4, 0, 0x003C0000, 0x003C0000, 0x003F0000},
        {"0 above 252, a quarter down", down, 0, kT / 4, 0x003F0000, 0x003F0000, 0x003F0000},
        {"width and height 1", single, -5 * kT + 1234, 77 * kT + 999, 0x80FC4020, 0x80FC4020, 0x81FF4123},
        // -0.25 texel: column mUMask with fu 3 on the repeating filters; the clamp holds it too.
        {"u below zero", columns, -kT / 4, 0, 0x00BC003C, 0x000000FC, 0x00BF003F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t.Bilerp(c.u, c.v), c.bilerp) << std::hex << c.t.Bilerp(c.u, c.v);
        EXPECT_EQ(c.t.Clamp(c.u, c.v), c.clamp) << std::hex << c.t.Clamp(c.u, c.v);
        EXPECT_EQ(c.t.Fine(c.u, c.v), c.fine) << std::hex << c.t.Fine(c.u, c.v);
    }
    // The pixel classes carry their filter and the half-texel bias.
    EXPECT_EQ(C_Pixel32Texel32Env32BilerpA::Texel(white.Row0(), 8, 1, 1, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(C_Pixel16Texel32Env16ClampBilerp::kUVBias, 0x10000);
}

// The two nibbles of a byte are mixed separately. 0x0F beside 0xF0 gives 7 in each nibble
// half-way, so 0x77, where mixing the whole bytes would give 15 + 112 = 127 (0x7F).
TEST(PB_TexelFilter, FilteredBumpByte)
{
    const uint8_t bytes[2] = {0x0F, 0xF0};
    EXPECT_EQ(PB_BumpFilterFetch(bytes, 2, 1, 0, kT / 2, 0), 0x77);  // fu8 128, fv8 0
    EXPECT_EQ(PB_BumpFilterFetch(bytes, 2, 1, 0, 0, 0), 0x0F);
    // The last column is held, not repeated.
    EXPECT_EQ(PB_BumpFilterFetch(bytes, 2, 1, 0, kT + kT / 2, 0), 0xF0);
    // Pitch 1, column mask 0 and row mask 1 turn the two bytes into a column, so the same mixing
    // and the held end are checked downwards.
    const uint8_t column[2] = {0x00, 0xFF};  // rows 0 and 1
    EXPECT_EQ(PB_BumpFilterFetch(column, 1, 0, 1, 0, kT / 2), 0x77);
    EXPECT_EQ(PB_BumpFilterFetch(column, 1, 0, 1, 0, kT + kT / 2), 0xFF);
}

TEST(PB_TexelFilter, PackedWordsEqualTheBytes)
{
    const uint32_t seed = 0xB11E4Au;
    std::printf("packed filter words: seed %#x\n", seed);
    std::mt19937 gen(seed);
    // Returns a bool and leaves the assertion to the caller, which can then end the test and print
    // the words and weights that failed.
    auto check = [](const uint32_t(&q)[4], uint32_t fu8, uint32_t fv8) {
        const Texture t(2, 2, {q[0], q[1], q[2], q[3]});
        // A weight of 0..255 shifted by 9 stays below 1 << 17 (255 << 9 is 130560), so the
        // position is inside texel (0, 0) and its neighbours are q[0] to q[3] in order. None of
        // them lies past an edge, which is why the clamped filter must equal the wrapped one here.
        const int32_t u = int32_t(fu8 << 9), v = int32_t(fv8 << 9);
        // The quarter filters use just the top two of the eight weight bits: fu8 200 becomes 3.
        const uint32_t quarter = QuarterByBytes(q[0], q[1], q[2], q[3], fu8 >> 6, fv8 >> 6);
        const uint32_t fine = FineByBytes(q[0], q[1], q[2], q[3], int(fu8), int(fv8));
        return t.Bilerp(u, v) == quarter && t.Clamp(u, v) == quarter && t.Fine(u, v) == fine;
    };
    uint32_t q[4];
    for (int i = 0; i < 1000000; ++i) {
        for (uint32_t& x : q)
            x = gen();
        const uint32_t fu8 = gen() & 255, fv8 = gen() & 255;
        ASSERT_TRUE(check(q, fu8, fv8))
            << std::hex << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << " " << fu8 << " " << fv8;
    }
    // Every weight pair on a few quadruples, the extremes among them.
    const uint32_t extremes[3][4] = {{0, ~0u, ~0u, 0}, {~0u, 0, 0, ~0u}, {0x00FF00FF, 0xFF00FF00, 0, ~0u}};
    // Three fixed and five random quadruples, each with all 65536 weight pairs. Zeros beside full
    // bytes give the largest differences in both directions, where a carry or borrow between
    // packed bytes would show.
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 4; ++j)
            q[j] = k < 3 ? extremes[k][j] : gen();
        for (uint32_t fu8 = 0; fu8 < 256; ++fu8)
            for (uint32_t fv8 = 0; fv8 < 256; ++fv8)
                ASSERT_TRUE(check(q, fu8, fv8)) << k << " " << fu8 << " " << fv8;
    }
}

namespace {

// Walks the four filter tables in turn and returns a pointer into the table that holds the triple,
// or null when none does. MemberTablesHoldTheFilterRows checks that a triple occurs only once, so
// the first match is the only one.
const SPB_EdgeScannerRow* FindRow(uint8_t pixelClass, uint8_t scannerClass, uint32_t mask)
{
    const std::pair<const SPB_EdgeScannerRow*, size_t> units[] = {
        {PB_BilerpMembers32().data(), PB_BilerpMembers32().size()},
        {PB_BilerpMembers16().data(), PB_BilerpMembers16().size()},
        {PB_ClampBilerpMembers().data(), PB_ClampBilerpMembers().size()},
        {PB_BilerpAMembers().data(), PB_BilerpAMembers().size()}};
    for (const auto& [rows, n] : units)
        for (size_t i = 0; i < n; ++i)
            if (rows[i].pixelClass == pixelClass && rows[i].scannerClass == scannerClass &&
                rows[i].mask == mask)
                return &rows[i];
    return nullptr;
}

std::vector<SPB_EdgeScannerRow> AllFilterRows()
{
    std::vector<SPB_EdgeScannerRow> all(PB_BilerpMembers32().begin(), PB_BilerpMembers32().end());
    all.insert(all.end(), PB_BilerpMembers16().begin(), PB_BilerpMembers16().end());
    all.insert(all.end(), PB_ClampBilerpMembers().begin(), PB_ClampBilerpMembers().end());
    all.insert(all.end(), PB_BilerpAMembers().begin(), PB_BilerpAMembers().end());
    return all;
}

}  // namespace

TEST(PB_TexelFilter, MemberTablesHoldTheFilterRows)
{
    std::set<std::tuple<int, int, uint32_t>> keys;
    std::set<PB_ScanProc> procs;
    // Members per destination depth of each (filter, scanner class) group.
    std::array<std::array<int, 3>, 8> perGroup{};
    for (const SPB_EdgeScannerRow& row : AllFilterRows()) {
        EXPECT_TRUE(keys.insert({row.pixelClass, row.scannerClass, row.mask}).second) << std::hex << row.mask;
        // insert reports false for a repeat, so two rows sharing one procedure fail here even when
        // their keys differ.
        EXPECT_TRUE(procs.insert(row.proc).second);
        // Indexed by pixel class and then by scanner class without a bounds check, so the ids in
        // the tables must stay below 8 and 3.
        ++perGroup[row.pixelClass][row.scannerClass];
        if (row.mask & kPB_ES_BumpFilter) {
            EXPECT_NE(row.mask & kPB_ES_Bump, 0u);
        }
        // A textured row of the fine filter has to use an alpha, either the texel's or the
        // environment map's.
        if ((row.mask & kPB_ES_Textured) && (row.pixelClass == kPB_Pixel32Texel32Env32BilerpA ||
                                             row.pixelClass == kPB_Pixel16Texel32Env16BilerpA)) {
            EXPECT_NE(row.mask & (kPB_ES_TexelAlpha | kPB_ES_EnvAlpha), 0u) << std::hex << row.mask;
        }
    }
    // With repeats ruled out above, equality with the declared counts shows that no row is absent
    // or extra.
    EXPECT_EQ(keys.size(), kPB_BilerpMemberCount + kPB_ClampBilerpMemberCount + kPB_BilerpAMemberCount);
    // Adding dest16 relies on each 16-bit pixel class id directly following its 32-bit partner.
    // The six groups come to 248 rows per destination depth, 496 in all.
    for (int dest16 = 0; dest16 < 2; ++dest16) {
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32Bilerp + dest16][kPB_ScannerTextureRGB], 26);
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32ClampBilerp + dest16][kPB_ScannerTextureRGB], 26);
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32BilerpA + dest16][kPB_ScannerTextureRGB], 18);
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32Bilerp + dest16][kPB_ScannerTexture], 86);
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32ClampBilerp + dest16][kPB_ScannerTexture], 26);
        EXPECT_EQ(perGroup[kPB_Pixel32Texel32Env32BilerpA + dest16][kPB_ScannerTexture], 66);
    }
    // Bit 0x80 marks a 16-bit destination, so of these three masks only 0x80474D81 is looked up in
    // the 16-bit class.
    for (uint32_t mask : {0x474D01u, 0x47CD4Du, 0x80474D81u})
        EXPECT_NE(FindRow(mask & 0x80 ? kPB_Pixel16Texel32Env16Bilerp : kPB_Pixel32Texel32Env32Bilerp,
                          kPB_ScannerTexture, mask),
                  nullptr)
            << std::hex << mask;
}

TEST(PB_TexelFilter, FineFilterWeightsByAlpha)
{
    // The layout comes before the tables because the 16-bit tables are built from it. The forced
    // rebuild replaces tables that an earlier test may have left for another layout.
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    // Checks the two ends of the weight: alpha 0 must leave the background as it was, and alpha
    // 255 must store the texel whole, its alpha byte included.
    for (uint32_t alpha : {0u, 255u}) {
        SCOPED_TRACE(alpha);
        const Texture t(1, 1, {alpha << 24 | 0x00406080});
        CPB_PixelBucket texture{};
        texture.Set(const_cast<uint32_t*>(t.texels.data()), 4, 1, 1, 32, true);
        PB_ScanFixture f(4, 1, 32);
        f.FillPixels(0x00102030);
        CPB_ScannerTexture s;
        f.Attach(s, 0xE, 256);
        s.SetAlphaTableInvert(0);
        s.mTexture = &texture;
        // With both masks 0 every position maps to the single texel, so the texture planes need no
        // values.
        s.mUMask = s.mVMask = 0;
        s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
        // Edge x has 12 fractional bits, so this lies just short of column 4 and the span covers
        // columns 0 to 3.
        s.mEdgeX[1] = 4 * 4096 - 1, s.mEdgeStep[1] = 0;
        const SPB_EdgeScannerRow* row = FindRow(kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTexture, 0x211D20);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->proc(&s, 0, 1, 0, 1), 1);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(f.Pixel(x, 0), alpha ? 0xFF406080u : 0x00102030u) << std::hex << f.Pixel(x, 0);
    }
}

TEST(PB_TexelFilter, RandomSpansOfEveryFilteredMemberMatchTheReference)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const uint32_t seed = 0xF117E4u;
    std::printf("random filtered spans: seed %#x\n", seed);
    std::mt19937 gen(seed);
    // All rows share one generator, so what a row is given can depend on the rows before it. To
    // repeat a failure, run the whole loop with the printed seed, not the one row.
    for (const SPB_EdgeScannerRow& row : AllFilterRows()) {
        std::string where;
        ASSERT_TRUE(PB_RandomMemberSpansMatch(row, gen, 3, &where))
            << std::hex << "member " << row.mask << " class " << int(row.pixelClass) << ": " << where;
    }
}

// A row without kPB_ES_Textured samples no texel, so its filter cannot matter: it must draw
// exactly what the point-sampled row with the same scanner class and mask draws.
TEST(PB_TexelFilter, MembersWithoutTexelsEqualTheUnfilteredOnes)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const uint32_t seed = 0x5A3Eu;
    std::printf("texel-free filtered members: seed %#x\n", seed);
    std::mt19937 gen(seed);
    std::vector<uint32_t> mapPixels(256 * 256);
    for (uint32_t& p : mapPixels)
        p = gen();
    CPB_PixelBucket map{};
    map.Set(mapPixels.data(), 1024, 256, 256, 32, true);
    int compared = 0;
    for (const SPB_EdgeScannerRow& row : AllFilterRows()) {
        if (row.mask & kPB_ES_Textured)
            continue;
        // A 16-bit row is recognised by its mask or by an odd pixel class id. The result decides
        // both the partner's class and the pixel depth of the two fixtures.
        const bool dest16 = (row.mask & kPB_ES_Dest16) == kPB_ES_Dest16 || row.pixelClass % 2 == 1;
        const uint8_t pointClass = dest16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32;
        const std::vector<const SPB_EdgeScannerRow*> candidates = [&] {
            std::vector<const SPB_EdgeScannerRow*> found;
            for (const SPB_EdgeScannerRow& r : PB_EnvMembers32())
                found.push_back(&r);
            for (const SPB_EdgeScannerRow& r : PB_EnvMembers16())
                found.push_back(&r);
            for (const SPB_EdgeScannerRow& r : PB_TextureMembers())
                found.push_back(&r);
            return found;
        }();
        PB_ScanProc unfiltered = nullptr;
        for (const SPB_EdgeScannerRow* r : candidates)
            if (r->pixelClass == pointClass && r->scannerClass == row.scannerClass && r->mask == row.mask)
                unfiltered = r->proc;
        // Must come before the trials, which call through this pointer: a row without an
        // unfiltered partner ends the test here.
        ASSERT_NE(unfiltered, nullptr) << std::hex << row.mask;
        for (int trial = 0; trial < 8; ++trial) {
            const int w = 1 + int(gen() % 60), h = 1 + int(gen() % 4);
            const int bits = dest16 ? 16 : 32;
            PB_ScanFixture f(w, h, bits), g(w, h, bits);
            const uint32_t fill = gen();
            f.FillRandom(fill, -3000, 3000);
            // The same fill value gives both fixtures equal contents to start from, so a later
            // difference comes from the procedures.
            g.FillRandom(fill, -3000, 3000);
            CPB_ScannerEnv s;
            f.Attach(s, 0xE, gen() % 257);
            s.mEnvBucket = map;
            CPB_Point3d colour{float(gen() % 256) / 256.0f, float(gen() % 256) / 256.0f,
                               float(gen() % 256) / 256.0f};
            s.SetColor(&colour);
            PB_RandomTexturePlanes(s, gen, w, h, int32_t(gen() % 401) - 200);
            // The red and green planes carry the position in the environment map: any start, with
            // steps from -4 to just under 4 times 1 << 17 per column.
            s.mRefR = int32_t(gen()), s.mRefG = int32_t(gen());
            s.mRStepX = int32_t(gen() % (8 << 17)) - (4 << 17),
            s.mGStepX = int32_t(gen() % (8 << 17)) - (4 << 17);
            int y0, y1;
            PB_RandomSpanEdges(s, gen, w, h, y0, y1);
            // Copied once the record is complete and before either call, because a span procedure
            // writes the edges' x back and a later copy would start from moved edges. Only the
            // pixel and depth buffers are then switched to g.
            CPB_ScannerEnv twin = s;
            twin.mBucket = *g.Bucket();
            twin.mZBuffer = g.ZBuffer();
            EXPECT_EQ(row.proc(&s, 0, 1, y0, y1), unfiltered(&twin, 0, 1, y0, y1));
            std::string where;
            ASSERT_TRUE(f.SameAs(g, &where)) << std::hex << row.mask << ": " << where;
            ++compared;
        }
    }
    // Fails if the loop skipped every row, which would otherwise pass with nothing compared.
    EXPECT_GT(compared, 0);
}

TEST(PB_TexelFilter, MagnifiedTextureMatchesImageMagickBilinear)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    constexpr int kTex = 16, kZoom = 8, kSize = kTex * kZoom;
    PB_ScanFixture texture(kTex, kTex, 32), target(kSize, kSize, 32, true, false);
    std::mt19937 gen(0x16u);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x)
            texture.SetPixel(x, y, 0xFF000000u | (gen() & 0x00FFFFFFu));
    CPB_ScannerTexture s;
    target.Attach(s, 0x2);
    s.SetAlphaTableInvert(0);  // texel alpha 255: every pixel stored
    s.mTexture = texture.Bucket();
    s.mUMask = s.mVMask = kTex - 1;
    // Pixel (x, y) samples the texture at ((x + 0.5) / 8, (y + 0.5) / 8) texels.
    s.mRefX = s.mRefY = 0;
    // The first sample is at 8192, a sixteenth of a texel, and each pixel adds 16384. The filter's
    // half-texel bias puts the first pixels before column 0, so they wrap to column 15; the tile
    // setting in the ImageMagick call has to match that.
    s.mRefU = s.mRefV = (1 << 17) / (2 * kZoom);
    s.mUStepX = s.mVStepY = (1 << 17) / kZoom;
    s.mUStepY = s.mVStepX = 0;
    s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
    s.mEdgeX[1] = kSize * 4096 - 1, s.mEdgeStep[1] = 0;
    const SPB_EdgeScannerRow* row = FindRow(kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTexture, 0x211D20);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->proc(&s, 0, 1, 0, kSize), kSize);

    TempFolder dir;
    const std::string src = dir.Path() + "/texture.pam", ours = dir.Path() + "/ours.pam",
                      theirs = dir.Path() + "/theirs.ppm";
    ASSERT_TRUE(texture.WritePAM(src));
    ASSERT_TRUE(target.WritePAM(ours));
    const std::string viewport = std::to_string(kSize) + "x" + std::to_string(kSize) + "+0+0";
    // The point filter turns off ImageMagick's area resampling, so the bilinear interpolation
    // decides each pixel. The viewport makes the output 128 by 128, where the source is 16 by 16.
    testtools::ToolResult res = testtools::RunTool(
        {"convert", src, "-filter", "point", "-interpolate", "bilinear", "-virtual-pixel", "tile", "-define",
         "distort:viewport=" + viewport, "-distort", "ScaleRotateTranslate",
         "0,0 " + std::to_string(kZoom) + " 0 0,0", "-depth", "8", "ppm:" + theirs});
    ASSERT_EQ(res.status, 0) << res.out;
    res = testtools::RunTool({"compare", "-metric", "PAE", ours, theirs, "null:"});
    // compare prints "absolute (normalised)" and exits 1 when the images differ at all.
    const size_t open = res.out.find('(');
    ASSERT_NE(open, std::string::npos) << res.out;
    // stod stops at the closing bracket. The number is a fraction of full scale, so it is
    // multiplied by 255 to get levels.
    const double normalised = std::stod(res.out.substr(open + 1));
    std::printf("peak difference from ImageMagick: %.2f levels\n", normalised * 255);
    // The small allowance covers the rounded text: a peak of exactly two levels, printed as
    // 0.00784314, comes back as 2.0000007.
    EXPECT_LE(normalised * 255, 2.0 + 1e-6) << res.out;
}
