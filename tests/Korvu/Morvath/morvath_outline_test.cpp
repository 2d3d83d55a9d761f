// Outline finding on small pictures whose outlines are known point by point.
#include "Korvu/Morvath/morvath_outline.h"

#include "tests/Korvu/Morvath/morvath_test_support.h"

#include <gtest/gtest.h>

using Points = std::vector<std::pair<int, int>>;

// Points use a y axis that runs up, with the bottom row's lower edge at y = 1, so the single row
// of this picture lies between y = 1 and y = 2. The trace starts at the top left corner (0, 2) and
// goes down, right and up.
TEST(MorvathOutline, OnePixelIsOneCounterclockwiseSquare)
{
    TestBitmap b = TestBitmap::FromRows({"#"});
    Outlines o(b.bitmap);
    ASSERT_EQ(o.list.length, 1u);
    EXPECT_EQ(o.Points(0), (Points{{0, 2}, {0, 1}, {1, 1}, {1, 2}}));
    EXPECT_FALSE(o.list.data[0].clockwise);
    // White with skip-white: nothing.
    TestBitmap white = TestBitmap::FromRows({"."});
    EXPECT_EQ(Outlines(white.bitmap, true).list.length, 0u);
    EXPECT_EQ(Outlines(white.bitmap, false).list.length, 1u);
}

// The hole shows up twice: as the black block's clockwise inner edge, and then as the white
// pixel's own counterclockwise outline, because skip-white is off.
TEST(MorvathOutline, AHoleIsTracedClockwiseAfterItsBlock)
{
    TestBitmap b = TestBitmap::FromRows({"###", "#.#", "###"});
    Outlines o(b.bitmap);
    ASSERT_EQ(o.list.length, 3u);
    // One point for each unit step along the border: a 3 x 3 block has 4 * 3 = 12.
    EXPECT_EQ(o.list.data[0].length, 12u);
    EXPECT_FALSE(o.list.data[0].clockwise);
    EXPECT_EQ(o.Points(1), (Points{{2, 3}, {2, 2}, {1, 2}, {1, 3}}));
    EXPECT_TRUE(o.list.data[1].clockwise);
    EXPECT_EQ(o.list.data[0].color.r, 0);
    EXPECT_EQ(o.list.data[1].color.r, 0);
    EXPECT_EQ(o.list.data[2].length, 4u);
    EXPECT_FALSE(o.list.data[2].clockwise);
    EXPECT_EQ(o.list.data[2].color.r, 255);
}

// Pixels touching only at a corner count as one region in both colours, so each outline has 2 * 4
// = 8 points and passes the centre (1, 2) twice.
TEST(MorvathOutline, ACheckerboardJoinsDiagonalPixelsThroughTheCentre)
{
    TestBitmap b = TestBitmap::FromRows({"#.", ".#"});
    Outlines o(b.bitmap);
    ASSERT_EQ(o.list.length, 2u);
    EXPECT_EQ(o.Points(0), (Points{{0, 3}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}}));
    EXPECT_EQ(o.Points(1), (Points{{1, 3}, {1, 2}, {0, 2}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}}));
    EXPECT_FALSE(o.list.data[0].clockwise);
    EXPECT_FALSE(o.list.data[1].clockwise);
}

TEST(MorvathOutline, EmptyAndOversizedBitmapsGiveNoOutlines)
{
    TestBitmap empty(0, 3);
    EXPECT_EQ(Outlines(empty.bitmap).list.length, 0u);
    // The fields are height, then width: 32767 rows of one pixel.
    bitmap_type huge{32767, 1, nullptr, 1};
    std::vector<uint8_t> pixels(32767, 0);
    huge.data = pixels.data();
    Outlines o(huge);
    EXPECT_EQ(o.list.length, 0u);
    // Outlines starts status at -1, so 0 shows that the call set it and reports no error for the
    // refused size.
    EXPECT_EQ(o.status, 0);
}

// The two pixels differ in their fourth byte alone and still form one 2 x 1 region, whose border
// has 6 unit sides.
TEST(MorvathOutline, OnlyRedGreenAndBlueSeparateRegions)
{
    TestBitmap b(2, 1, 4);
    const uint8_t pixels[] = {10, 20, 30, 0, 10, 20, 30, 255};
    std::memcpy(b.pixels.data(), pixels, sizeof(pixels));
    Outlines o(b.bitmap);
    ASSERT_EQ(o.list.length, 1u);
    EXPECT_EQ(o.list.data[0].length, 6u);
    EXPECT_EQ(o.list.data[0].color.g, 20);
}

TEST(MorvathOutline, EverySideIsTracedOnceOnALargerPicture)
{
    // A disc and a ring: with skip-white, the outline points together cover each black side once.
    const int n = 40;
    TestBitmap b(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int d1 = (x - 12) * (x - 12) + (y - 12) * (y - 12);
            const int d2 = (x - 28) * (x - 28) + (y - 27) * (y - 27);
            // Radius 8 for the disc, 5 to 10 for the ring; the centres are about 22 apart, so the
            // shapes stay separate.
            const bool ink = d1 < 64 || (d2 < 100 && d2 > 25);
            b.pixels[size_t(y) * n + x] = ink ? 0 : 255;
        }
    }
    int sides = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const uint8_t v = b.pixels[size_t(y) * n + x];
            if (v != 0)
                continue;
            // Outside the picture counts as different, so a black pixel on the border would have
            // its outer side counted too.
            auto differs = [&](int xx, int yy) {
                return xx < 0 || yy < 0 || xx >= n || yy >= n || b.pixels[size_t(yy) * n + xx] != v;
            };
            sides += differs(x + 1, y) + differs(x - 1, y) + differs(x, y + 1) + differs(x, y - 1);
        }
    }
    Outlines o(b.bitmap, true);
    uint32_t points = 0;
    int clockwise = 0;
    for (uint32_t i = 0; i < o.list.length; ++i) {
        points += o.list.data[i].length;
        clockwise += o.list.data[i].clockwise;
    }
    EXPECT_EQ(int(points), sides);
    EXPECT_EQ(clockwise, 1);  // the ring's hole
}
