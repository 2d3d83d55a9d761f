/*
 * Checks a depth pyramid that answers whether a rectangle is hidden behind depths already entered.
 * The tests enter depths with SetZDepth, query with IsOccluded and read the stored levels directly
 * to see how a change travels upwards. Init has to succeed before depths can be entered. The
 * random test allows an answer of "not hidden" to be too cautious, but an answer of "hidden" must
 * hold for the cells of level 0.
 */
#include "raytrace/QR_HierarchicalZBuffer.h"

#include "tests/common/test_seed.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Cells are stored row by row. Nothing here checks the range, so the caller keeps x and y inside
// the level's width and height.
float Cell(const QR_HierarchicalZBuffer& z, int level, int x, int y)
{
    return z.levels[level].depths[x + z.levels[level].width * y];
}

TEST(QR_HierarchicalZBuffer, LevelsAndMargins)
{
    // The side is the larger dimension rounded up to a power of two, and the levels halve it down
    // to one cell: 33 x 10 gives 64, then 32, 16, 8, 4, 2, 1, which is 7 levels.
    const struct {
        int width, height, levels, side;
    } cases[] = {{32, 32, 6, 32}, {33, 10, 7, 64}, {640, 480, 11, 1024}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QR_HierarchicalZBuffer z;
        ASSERT_EQ(z.Init(c.width, c.height), 0);
        ASSERT_EQ(z.levelCount, c.levels);
        for (int i = 0; i < c.levels; ++i) {
            EXPECT_EQ(z.levels[i].width, c.side >> i);
            EXPECT_EQ(z.levels[i].height, c.side >> i);
        }
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                // Cells outside the requested area hold 0, nearer than the depths entered in these
                // tests, so they cannot keep a coarse cell far once the real cells beneath it are
                // covered.
                const bool margin = x >= c.width || y >= c.height;
                ASSERT_EQ(Cell(z, 0, x, y), margin ? 0.0f : QR_HierarchicalZBuffer::kFar) << x << ", " << y;
            }
        }
        // The top cell is far even where margin cells of 0 lie below it, so a coarse cell takes
        // the farthest depth beneath it, not the nearest.
        EXPECT_EQ(Cell(z, c.levels - 1, 0, 0), QR_HierarchicalZBuffer::kFar);
    }
    uint32_t bits;
    std::memcpy(&bits, &QR_HierarchicalZBuffer::kFar, 4);
    EXPECT_EQ(bits, 0x7E967699u);

    // After a failed Init there are no levels, and later calls must still return: nothing is
    // hidden and nothing is entered.
    QR_HierarchicalZBuffer none;
    EXPECT_EQ(none.Init(0, 5), 2);
    EXPECT_EQ(none.levelCount, 0);
    EXPECT_FALSE(none.IsOccluded(0, 4, 0, 4, 1));
    EXPECT_EQ(none.SetZDepth(0, 0, 1), 0);
}

TEST(QR_HierarchicalZBuffer, EnteringAndTestingDepths)
{
    QR_HierarchicalZBuffer z;
    ASSERT_EQ(z.Init(2, 2), 0);
    EXPECT_FALSE(z.IsOccluded(0, 2, 0, 2, 1e30f));  // cleared: nothing is nearer
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(z.SetZDepth(x, y, 5), 1);
        }
    }
    // Once all four cells hold 5, the cell above them drops from kFar to 5.
    EXPECT_EQ(Cell(z, 1, 0, 0), 5);
    EXPECT_TRUE(z.IsOccluded(0, 2, 0, 2, 6));
    EXPECT_FALSE(z.IsOccluded(0, 2, 0, 2, 5));  // strict
    EXPECT_FALSE(z.IsOccluded(0, 2, 1, 1, 6));  // xMin = xMax: empty
    EXPECT_EQ(z.SetZDepth(1, 1, 5), 0);         // equal depths are not entered
    EXPECT_EQ(z.SetZDepth(1, 1, 7), 0);
    EXPECT_EQ(z.SetZDepth(-1, 0, 1), 0);  // negative cells touch nothing
    EXPECT_EQ(z.SetZDepth(0, -3, 1), 0);
    // Only a nearer depth replaces the stored one: 2 is less than 5, so it is entered and the call
    // returns 1.
    EXPECT_EQ(z.SetZDepth(1, 1, 2), 1);
    EXPECT_EQ(Cell(z, 0, 1, 1), 2);
    z.Clear();
    EXPECT_EQ(Cell(z, 0, 1, 1), QR_HierarchicalZBuffer::kFar);
    EXPECT_FALSE(z.IsOccluded(0, 2, 0, 2, 6));
    EXPECT_FALSE(z.IsOccluded(5, 9, 5, 9, 6));  // outside: clamped to nothing
}

// Against a brute force over level 0: an occluded answer needs every cell of the rectangle nearer.
TEST(QR_HierarchicalZBuffer, NeverOccludedWhereACellIsNotNearer)
{
    const unsigned seed = testtools::TestSeed("VELMORA_HZBUFFER_SEED", 20261230u);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const int width = 37, height = 29;
    QR_HierarchicalZBuffer z;
    ASSERT_EQ(z.Init(width, height), 0);
    std::uniform_int_distribution<int> x(-3, width + 3), y(-3, height + 3), coin(0, 2);
    std::uniform_real_distribution<float> depth(0, 100);
    int occluded = 0;
    for (int call = 0; call < 10000; ++call) {
        // Two calls in three enter a depth and the rest query, so the queries meet the buffer at
        // many stages of filling.
        if (coin(random) != 0) {
            int cx = std::max(0, x(random)), cy = std::max(0, y(random));
            z.SetZDepth(cx, cy, depth(random));
            continue;
        }
        int x0 = x(random), x1 = x(random), y0 = y(random), y1 = y(random);
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        // Query depths run from 50 to 150 while entered depths stay within 100, which makes hidden
        // answers more likely.
        const float d = depth(random) + 50;
        const bool answer = z.IsOccluded(y0, y1, x0, x1, d);
        if (!answer) {
            continue;
        }
        ++occluded;
        const int cx0 = std::clamp(x0, 0, width), cx1 = std::clamp(x1, 0, width);
        const int cy0 = std::clamp(y0, 0, height), cy1 = std::clamp(y1, 0, height);
        float largest = 0;
        // The end row and column are included where they exist, which demands more than a
        // half-open rectangle would.
        for (int cy = cy0; cy <= std::min(cy1, height - 1); ++cy) {
            for (int cx = cx0; cx <= std::min(cx1, width - 1); ++cx) {
                largest = std::max(largest, Cell(z, 0, cx, cy));
            }
        }
        ASSERT_LT(largest, d) << "call " << call << ": " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
    }
    // Filling everything near makes the whole area hidden.
    for (int cy = 0; cy < height; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            // Cells already nearer than 1 keep their depth, so afterwards no cell in the area is
            // farther than 1.
            z.SetZDepth(cx, cy, 1);
        }
    }
    EXPECT_TRUE(z.IsOccluded(0, height, 0, width, 2));
    EXPECT_TRUE(z.IsOccluded(3, 20, 5, 30, 2));
    EXPECT_FALSE(z.IsOccluded(3, 20, 5, 30, 1));
}

}  // namespace
