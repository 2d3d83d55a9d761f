/*
 * Tests the 28 Gouraud edge-scan members, first as a table and then by calling them on small
 * fixtures. Member picks a proc, ShadeConstant attaches a scanner with a flat colour and depth,
 * and SetEdges places the two edges, after which the proc draws a range of rows. The hand-made
 * cases cover span limits, depth tests, opacity, blending and dither, and a seeded random run
 * compares each member with the reference drawer. A member moves the scanner's edges as it draws,
 * so the edges are set anew for each call whose pixels are checked.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace pb_edgescanner_test {

namespace {

// Lets a test name a member by the same short mask at both depths. For 16 bits the destination
// flags are added only when one of the two lowest bits is set, so 0x3 gains them while the
// depth-only masks 0x4 and 0xC stay as they are. The result is null when the table has no such
// row.
PB_ScanProc Member(int bits, uint32_t mask)
{
    const uint8_t pixel = bits == 16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32;
    const uint32_t full = (bits == 16 && (mask & 0x3)) ? mask | kPB_ES_Dest16 : mask;
    return PB_FindEdgeScanner(gPB_GouraudMembers, 28, pixel, kPB_ScannerGouraud, full);
}

// A scanner on the fixture with a constant colour plane (levels r, g, b), depth plane z and
// edges A and B set directly.
void ShadeConstant(PB_ScanFixture& f, CPB_ScannerGouraud& s, uint32_t opacity, double r, double g, double b,
                   int32_t z)
{
    // Attach comes first because it ties the scanner to the fixture's buffers and opacity. The
    // plane values are then written directly.
    f.Attach(s, 0xE, opacity);
    s.mRefX = s.mRefY = 0;
    // A colour level is 131072 units, or 1 << 17, so level 200 is stored as 26214400. Fractions of
    // a level survive, which matters to the dither.
    s.mRefR = static_cast<int32_t>(r * 131072);
    s.mRefG = static_cast<int32_t>(g * 131072);
    s.mRefB = static_cast<int32_t>(b * 131072);
    s.mRStepX = s.mGStepX = s.mBStepX = s.mRStepY = s.mGStepY = s.mBStepY = 0;
    s.mRefZ = z;
    // With all steps zero, each pixel has the same depth and colour wherever the reference pixel
    // lies.
    s.mZStepX = s.mZStepY = 0;
    s.mZOffset = 0;
}

// Positions and steps have 4096 units to a pixel. Either edge may be the left one, as the cases
// with equal or crossing edges show.
void SetEdges(CPB_Scanner& s, int32_t xA, int32_t stepA, int32_t xB, int32_t stepB)
{
    s.mEdgeX[0] = xA;
    s.mEdgeStep[0] = stepA;
    s.mEdgeX[1] = xB;
    s.mEdgeStep[1] = stepB;
}

}  // namespace

TEST(PB_EdgeScanner, TheTableHoldsTwentyEightDistinctMembers)
{
    int per[2] = {0, 0};
    for (int i = 0; i < 28; ++i) {
        const SPB_EdgeScannerRow& row = gPB_GouraudMembers[i];
        ASSERT_NE(row.proc, nullptr);
        // The comparison yields 0 or 1 and serves as the index, so per[0] counts the 32-bit
        // members and per[1] the 16-bit ones.
        ++per[row.pixelClass == kPB_Pixel16Texel32Env16];
        EXPECT_EQ(row.scannerClass, kPB_ScannerGouraud);
        // Comparing with the earlier rows only is enough to visit each pair once. The scanner
        // class is left out because the line above holds it to a single value.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(gPB_GouraudMembers[j].pixelClass == row.pixelClass &&
                         gPB_GouraudMembers[j].mask == row.mask)
                << std::hex << row.mask;
        const bool depthOnly = row.mask == 0x4 || row.mask == 0xC;
        EXPECT_EQ((row.mask & kPB_ES_Dest16) == kPB_ES_Dest16,
                  !depthOnly && row.pixelClass == kPB_Pixel16Texel32Env16)
            << std::hex << row.mask;
    }
    EXPECT_EQ(per[0], 14);
    EXPECT_EQ(per[1], 14);
    // This ties mask 0x2F to the eighth row, so reordering the table breaks the test even when the
    // lookup still works.
    EXPECT_EQ(Member(32, 0x2F), gPB_GouraudMembers[7].proc);
    EXPECT_NE(Member(16, 0x8F), nullptr);
    // No row has mask 0x13, and the lookup must report that with null instead of offering a near
    // match.
    EXPECT_EQ(Member(32, 0x13), nullptr);
}

TEST(PB_EdgeScanner, EmptyRowRangeChangesNothing)
{
    for (const SPB_EdgeScannerRow& row : gPB_GouraudMembers) {
        const int bits = row.pixelClass == kPB_Pixel16Texel32Env16 ? 16 : 32;
        PB_ScanFixture f(6, 4, bits), before(6, 4, bits);
        // The same seed gives both fixtures the same contents, so the second one serves as the
        // picture from before the call.
        f.FillRandom(5, -9, 9);
        before.FillRandom(5, -9, 9);
        CPB_ScannerGouraud s;
        ShadeConstant(f, s, 128, 10, 20, 30, 0);
        // Edge A has a step other than zero, so a member that advanced the edges for an empty
        // range would leave it at 4096 and be caught below.
        SetEdges(s, 0, 4096, 6 * 4096, 0);
        // A range is empty when its end equals its start, and also when it lies before it, as in 3
        // to 1. The end row is returned in both cases.
        EXPECT_EQ(row.proc(&s, 0, 1, 2, 2), 2);
        EXPECT_EQ(row.proc(&s, 0, 1, 3, 1), 1);
        EXPECT_EQ(s.mEdgeX[0], 0);
        EXPECT_EQ(s.mEdgeX[1], 6 * 4096);
        std::string where;
        EXPECT_TRUE(f.SameAs(before, &where)) << std::hex << row.mask << ": " << where;
    }
}

TEST(PB_EdgeScanner, ColumnsEdgeOrderAndClippedPlanes)
{
    // A column is drawn when its centre lies between the edges or exactly on one. In the third
    // case both edges start at 0x2800, or 2.5 columns, and move one column apart per row, which
    // gives 1, then 3, then 5 pixels. In the last case they meet at column 3 in the second row,
    // where no centre lies between them.
    const struct {
        const char* name;
        int32_t xA, stepA, xB, stepB;
        int rows;
        const char* picture;
    } cases[] = {
        {"both edges on column 2's centre", 4096 * 2 + 2048, 0, 4096 * 2 + 2048, 0, 1,
         "..#....\n.......\n.......\n"},
        {"left edge a unit past column 2's centre", 4096 * 2 + 2049, 0, 4096 * 5, 0, 1,
         "...##..\n.......\n.......\n"},
        {"equal x: the smaller step is left", 0x2800, 4096, 0x2800, -4096, 3, "..#....\n.###...\n#####..\n"},
        {"crossing edges: later rows empty", 0x1000, 2 * 4096, 0x5000, -2 * 4096, 3,
         ".####..\n.......\n.......\n"},
    };
    for (int bits : {32, 16})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits));
            PB_ScanFixture f(7, 3, bits);
            CPB_ScannerGouraud s;
            ShadeConstant(f, s, 256, 200, 100, 50, 0);
            SetEdges(s, c.xA, c.stepA, c.xB, c.stepB);
            EXPECT_EQ(Member(bits, 0x3)(&s, 0, 1, 0, c.rows), c.rows);
            EXPECT_EQ(f.Mask(), c.picture);
            // The edges advance once per row, even on rows that draw nothing, so a following call
            // can carry on from the end row. In the crossing case edge A goes from 0x1000 to
            // 0x7000 in three rows.
            EXPECT_EQ(s.mEdgeX[0], c.xA + c.rows * c.stepA);
            EXPECT_EQ(s.mEdgeX[1], c.xB + c.rows * c.stepB);
        }

    // A span starting left of the clip: the first written pixel has its own column's colour.
    PB_ScanFixture f(8, 1, 32);
    CPB_ScannerGouraud s;
    ShadeConstant(f, s, 256, 0, 0, 0, 0);
    s.mBStepX = 10 << 17;  // blue = 10 levels per column from column 0
    s.SetClipRect(CPB_Rect{3, 0, 8, 1});
    // The span starts four columns left of the target, so the colour plane has to be advanced to
    // the first column inside the clip.
    SetEdges(s, -4 * 4096, 0, 8 * 4096, 0);
    Member(32, 0x3)(&s, 0, 1, 0, 1);
    // Column 2 lies outside the clip and keeps its zero. Had it been drawn, it would hold level
    // 20.
    EXPECT_EQ(f.Pixel(2, 0), 0u);
    EXPECT_EQ(f.Pixel(3, 0), 30u);
    EXPECT_EQ(f.Pixel(7, 0), 70u);
}

TEST(PB_EdgeScanner, StagesAtChosenOpacities)
{
    // The screen door repeats every four pixels both ways. A pixel passes where its entry is less
    // than the opacity, so an entry equal to the opacity blocks.
    const int kLevel[4][4] = {
        {8, 184, 104, 216}, {152, 40, 248, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};
    // A depth passes when it is not less than the stored one: 500 passes against 500 and fails
    // against 501. Mask 0x4 stores its depth without that test, so 900 becomes 500, while 0xC
    // keeps the 900.
    const struct {
        const char* name;
        uint32_t mask, opacity;
        int32_t stored;      // depth before; the plane's depth is 500
        bool depthWritten;   // every pixel's depth becomes 500
        const char* colour;  // "all", "none" or "door" (where the screen door passes)
        bool mixed;          // the colour is blended over the old pixel
    } cases[] = {
        {"stored depth equal to z passes and is stored again", 0xF, 256, 500, true, "all", false},
        {"nearer stored depth fails", 0xF, 256, 501, false, "none", false},
        {"0x27 at opacity 0: depths only", 0x27, 0, 0, true, "none", false},
        {"0x47 at opacity 0: nothing", 0x47, 0, 0, false, "none", false},
        {"0x23 at opacity 255: stored unmixed", 0x23, 255, 0, false, "all", false},
        {"0x23 at opacity 128: mixed", 0x23, 128, 0, false, "all", true},
        {"0x43 at opacity 8", 0x43, 8, 0, false, "door", false},
        {"0x43 at opacity 9", 0x43, 9, 0, false, "door", false},
        {"0x43 at opacity 128", 0x43, 128, 0, false, "door", false},
        {"0x43 at opacity 249", 0x43, 249, 0, false, "door", false},
        {"0x4F at opacity 128: depths where the door passes", 0x4F, 128, 0, false, "door", false},
        {"0x4 leaves the pixels alone", 0x4, 256, 900, true, "none", false},
        {"0xC keeps a nearer depth", 0xC, 256, 900, false, "none", false},
    };
    for (int bits : {32, 16})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits));
            PB_ScanFixture f(8, 8, bits);
            f.FillPixels(bits == 32 ? 0x00102030 : 0x0421);
            f.FillDepth(c.stored);
            CPB_ScannerGouraud s;
            ShadeConstant(f, s, c.opacity, 200, 100, 40, 500);
            // The edges take in all eight columns, so a pixel that stays unchanged was held back
            // by the member's own stages and not by the span.
            SetEdges(s, 0, 0, 8 * 4096, 0);
            Member(bits, c.mask)(&s, 0, 1, 0, 8);
            const uint32_t old = bits == 32 ? 0x00102030u : 0x0421u;
            int passing = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool door = kLevel[y & 3][x & 3] < static_cast<int>(c.opacity);
                    const std::string mode = c.colour;
                    const bool drawn = mode == "all" || (mode == "door" && door);
                    passing += drawn;
                    // Three strengths of check follow. A pixel that isn't drawn must be untouched,
                    // and a mixed one must equal neither the old colour nor the source. A stored
                    // one must be exact in 32 bits but merely changed in 16 bits, because dither
                    // can move a channel to the next step.
                    const uint32_t px = f.Pixel(x, y);
                    if (!drawn)
                        EXPECT_EQ(px, old) << x << "," << y;
                    else if (c.mixed)
                        EXPECT_TRUE(px != old && px != (bits == 32 ? 0x00C86428u : 0x6585u)) << x << "," << y;
                    else if (bits == 32)
                        EXPECT_EQ(px, 0x00C86428u) << x << "," << y;
                    else
                        EXPECT_NE(px, old) << x << "," << y;
                    // With mask 0x4F the door guards the depth as well as the colour, so only the
                    // passing pixels take the new depth.
                    const bool depthNew = c.depthWritten || (c.mask == 0x4F && door);
                    EXPECT_EQ(f.Depth(x, y), depthNew ? 500 : c.stored) << x << "," << y;
                }
            if (c.mask == 0x43) {
                // The 8 x 8 target holds four copies of the door. Opacity 8 passes no entry, 9
                // passes only the entry 8, giving 4 pixels, 128 passes half of the 16 entries,
                // giving 32, and 249 passes them all.
                const int want = c.opacity == 8 ? 0 : c.opacity == 9 ? 4 : c.opacity == 128 ? 32 : 64;
                EXPECT_EQ(passing, want);
            }
            EXPECT_TRUE(f.GuardsIntact());
        }
}

TEST(PB_EdgeScanner, BlendsAndSixteenBitPacking)
{
    // Weight 16 in 16 bits is opacity 128 plus any jitter of 0..7, so every position of the 4 x 4
    // tables gives the same pixel. Under the 5-6-5 layout the members still pack 5-5-5 but blend
    // with its red-and-blue mask 0xF81F.
    const struct {
        const char* name;
        int bits;
        bool layout565;
        double red;  // level of the source's red; green and blue 0
        uint32_t dest, want;
    } blends[] = {
        {"32-bit: 0x00FF0000 over 0xFF0000FF", 32, false, 255, 0xFF0000FF, 0x7F7F007F},
        {"16-bit: 0x7C00 over 0x001F", 16, false, 248, 0x001F, 0x3C0F},
        {"16-bit 5-6-5 mask: 0x7C00 over 0x001F", 16, true, 248, 0x001F, 0x3A0F},
    };
    // With mask 0xF81F the source 0x7C00 splits into 0x7800 and 0x0400. Half of the first plus
    // half of 0x001F, masked again, is 0x380F, and half of the second is 0x0200, which makes
    // 0x3A0F. In the 5-5-5 layout red and blue each go from 31 to 15, which gives 0x3C0F.
    for (const auto& c : blends) {
        SCOPED_TRACE(c.name);
        // The layout is shared by the whole program. Resetting it in a destructor restores it at
        // the end of each pass, even when the ASSERT below leaves the test early.
        struct Restore555 {
            ~Restore555() { PB_Set16BitShifts(0, 0, 0); }
        } restore;
        if (c.layout565) {
            PB_Set16BitShifts(5, 6, 5);
            ASSERT_EQ(_grbmask16, 0xF81Fu);
        }
        PB_ScanFixture f(4, 4, c.bits);
        f.FillPixels(c.dest);
        CPB_ScannerGouraud s;
        ShadeConstant(f, s, 128, c.red, 0, 0, 0);
        SetEdges(s, 0, 0, 4 * 4096, 0);
        Member(c.bits, 0x23)(&s, 0, 1, 0, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(f.Pixel(x, y), c.want) << x << "," << y;
    }
    // Colour dither: level 100.0 packs to 12 under the entry 0x8000 (column 0, row 0) and to 13
    // under 0xF8000 (column 2, row 1); level 255 saturates at 31 under every entry.
    {
        PB_ScanFixture f(4, 4, 16);
        CPB_ScannerGouraud s;
        // One step of a five-bit channel is 8 levels, so level 100 is 12.5 steps and the dither
        // entry decides between 12 and 13. Level 255 is 31.875 steps, where rounding up must not
        // spill into the next channel.
        ShadeConstant(f, s, 256, 100, 255, 0, 0);
        SetEdges(s, 0, 0, 4 * 4096, 0);
        Member(16, 0x3)(&s, 0, 1, 0, 4);
        // In the packed pixel red sits above bit 10 and green in the five bits above bit 5.
        EXPECT_EQ(f.Pixel(0, 0) >> 10, 12u);
        EXPECT_EQ(f.Pixel(2, 1) >> 10, 13u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ((f.Pixel(x, y) >> 5) & 31, 31u) << x << "," << y;
    }
}

TEST(PB_EdgeScanner, RandomSpansOfEveryMemberMatchTheReference)
{
    const uint32_t seed = 0xED6E146u;
    std::printf("random spans: seed %#x\n", seed);
    // The generator is shared by all members and trials, so adding or removing a draw changes all
    // later cases. The seed is printed to make a run repeatable.
    std::mt19937 gen(seed);
    for (const SPB_EdgeScannerRow& row : gPB_GouraudMembers) {
        const int bits = row.pixelClass == kPB_Pixel16Texel32Env16 ? 16 : 32;
        // The opacities sit on both sides of the limits: 8 and 9 around the door's lowest entry,
        // 249 just above its highest, and 254 to 256 around full opacity.
        for (uint32_t opacity : {0u, 8u, 9u, 128u, 249u, 254u, 255u, 256u})
            for (int trial = 0; trial < 5; ++trial) {
                const int w = 1 + static_cast<int>(gen() % 37), h = 1 + static_cast<int>(gen() % 7);
                const bool topDown = gen() & 1;
                PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown);
                const uint32_t fill = gen();
                f.FillRandom(fill, -3000, 3000);
                ref.FillRandom(fill, -3000, 3000);
                CPB_ScannerGouraud s;
                f.Attach(s, 0xE, opacity);
                // The clip starts inside the target and is at least one column wide, but its right
                // side may lie beyond the target. With w 10 and cl 9 it ends somewhere from 10 to
                // 19.
                const int cl = static_cast<int>(gen() % w);
                s.SetClipRect(CPB_Rect{cl, 0, cl + 1 + static_cast<int>(gen() % w), h});
                // The reference pixel may lie up to four pixels outside the target, which
                // exercises plane steps in both directions.
                s.mRefX = static_cast<int32_t>(gen() % 9) - 4;
                s.mRefY = static_cast<int32_t>(gen() % 9) - 4;
                s.mRefZ = static_cast<int32_t>(gen() % 2001) - 1000;
                s.mZStepX = static_cast<int32_t>(gen() % 401) - 200;
                s.mZStepY = static_cast<int32_t>(gen() % 401) - 200;
                s.mZOffset = static_cast<int32_t>(gen() % 11) - 5;
                // Pointers to the nine colour fields let one loop fill red, green and blue with
                // the same kind of values.
                int32_t* refs[3] = {&s.mRefR, &s.mRefG, &s.mRefB};
                int32_t* stepsX[3] = {&s.mRStepX, &s.mGStepX, &s.mBStepX};
                int32_t* stepsY[3] = {&s.mRStepY, &s.mGStepY, &s.mBStepY};
                for (int ch = 0; ch < 3; ++ch) {
                    // Levels that stay within 0..255 over the bucket.
                    *refs[ch] =
                        static_cast<int32_t>((96 + gen() % 64) << 17) + static_cast<int32_t>(gen() % 131072);
                    *stepsX[ch] = static_cast<int32_t>(gen() % (6 << 17)) - (3 << 17);
                    *stepsY[ch] = static_cast<int32_t>(gen() % (6 << 17)) - (3 << 17);
                }
                int y0, y1;
                // The helper chooses the edges and also sets y0 and y1, which hold no value until
                // then.
                PB_RandomSpanEdges(s, gen, w, h, y0, y1);
                std::string where;
                // The reference is given the row's own mask, so it goes through the same stages as
                // the proc it is compared with.
                auto reference = [&](CPB_ScannerGouraud& r, unsigned a, unsigned b, int from, int to) {
                    PB_RefEdgeSpan(r, row.mask, a, b, from, to);
                };
                ASSERT_TRUE(PB_SpanMatchesReference(s, f, ref, row.proc, reference, y0, y1, &where))
                    << std::hex << "member " << row.mask << std::dec << " opacity " << opacity << ": "
                    << where;
            }
    }
}

}  // namespace pb_edgescanner_test
