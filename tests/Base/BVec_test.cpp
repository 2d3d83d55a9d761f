/*
 * Checks the two-, three- and four-component vectors: conversions between sizes, products,
 * arithmetic and equality. Expect3 compares component by component with EXPECT_EQ, so results must
 * match exactly, and its text tells which case failed.
 */
#include "Base/BVec.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

void Expect3(const BVec3& v, float x, float y, float z, const char* what)
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

TEST(BVec, ConversionsProjectAndDropComponents)
{
    // Going down a size without an index divides by the last component: (2, 4, 2) becomes (2/2,
    // 4/2) = (1, 2).
    BVec2 p(BVec3(2, 4, 2));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    // The second argument is the index of the component to leave out; an index past the end, such
    // as 9 here or 7 below, leaves out the last one.
    Expect3(BVec3(BVec4(1, 2, 3, 4), 2), 1, 2, 4, "drop z");
    Expect3(BVec3(BVec4(1, 2, 3, 4), 0), 2, 3, 4, "drop x");
    Expect3(BVec3(BVec4(1, 2, 3, 4), 9), 1, 2, 3, "drop w");
    Expect3(BVec3(BVec4(2, 4, 6, 2)), 1, 2, 3, "projection");
    BVec2 dropped(BVec3(1, 2, 3), 7);
    EXPECT_EQ(dropped.x, 1.0f);
    EXPECT_EQ(dropped.y, 2.0f);
    BVec2 noX(BVec3(1, 2, 3), 0);
    EXPECT_EQ(noX.x, 2.0f);
    Expect3(BVec3(BVec2(5, 6)), 5, 6, 1, "lift");
    Expect3(BVec3(BVec2(5, 6), 8), 5, 6, 8, "lift with z");
    BVec4 h(BVec3(1, 2, 3));
    EXPECT_EQ(h.w, 1.0f);
    EXPECT_EQ(BVec4(BVec3(1, 2, 3), 5).w, 5.0f);
    Expect3(BVec3(VERTEX{7, 8, 9}), 7, 8, 9, "from a vertex");
    Expect3(BVec3(3), 3, 3, 3, "splat");
}

TEST(BVec, ProductsAndArithmetic)
{
    Expect3(BVec2(1, 0) ^ BVec2(0, 1), 0, 0, 1, "plane cross");
    Expect3(BVec3(1, 0, 0) ^ BVec3(0, 1, 0), 0, 0, 1, "cross");
    Expect3(BVec3(0, 1, 0) ^ BVec3(1, 0, 0), 0, 0, -1, "cross reversed");
    EXPECT_EQ(BVec3(1, 2, 3) * BVec3(4, 5, 6), 32.0f);
    Expect3(prod(BVec3(1, 2, 3), BVec3(4, 5, 6)), 4, 10, 18, "prod");
    EXPECT_EQ(BVec4(1, 2, 3, 4) * BVec4(1, 1, 1, 1), 10.0f);
    Expect3(BVec3(1, 2, 3) + BVec3(1, 1, 1), 2, 3, 4, "sum");
    Expect3(BVec3(1, 2, 3) - BVec3(1, 1, 1), 0, 1, 2, "difference");
    Expect3(2.0f * BVec3(1, 2, 3), 2, 4, 6, "scalar left");
    Expect3(BVec3(1, 2, 3) * 2.0f, 2, 4, 6, "scalar right");
    Expect3(BVec3(2, 4, 8) / 2.0f, 1, 2, 4, "division");
    BVec3 n = -BVec3(0, 1, -2);
    // EXPECT_EQ takes -0.0f and 0.0f as equal, so only signbit can show that negating 0 flips its
    // sign.
    EXPECT_TRUE(std::signbit(n.x));
    Expect3(n, -0.0f, -1, 2, "negation");
    BVec3 v(3, 0, 4);
    EXPECT_EQ(v.length(), 5.0f);
    EXPECT_EQ(v.length2(), 25.0f);
    Expect3(v.normalize(), 0.6f, 0, 0.8f, "normalised");
    Expect3(BVec3(-1, 4, -9).apply([](float c) { return std::fabs(c); }), 1, 4, 9, "apply");
    BVec2 a(1, 2), b(3, 4);
    // Step by step a is (4, 6), (3, 5), (6, 10) and then (1.5, 2.5), which b holds after the swap.
    a += b;
    a -= BVec2(1, 1);
    a *= 2;
    a /= 4;
    EXPECT_EQ(a.x, 1.5f);
    EXPECT_EQ(a.y, 2.5f);
    swap(a, b);
    EXPECT_EQ(a.x, 3.0f);
    EXPECT_EQ(b.y, 2.5f);
}

TEST(BVec, EqualityHasNoTolerance)
{
    // nextafter gives the closest float above 3, the smallest difference equality can be asked to
    // notice.
    BVec3 a(1, 2, 3), b(1, 2, std::nextafter(3.0f, 4.0f));
    EXPECT_TRUE(a == BVec3(1, 2, 3));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(BVec4(1, 2, 3, 4) != BVec4(1, 2, 3, 5));
    EXPECT_TRUE(BVec2(1, 2) == BVec2(1, 2));
}

}  // namespace
