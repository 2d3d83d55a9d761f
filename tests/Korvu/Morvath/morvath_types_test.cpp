// The tracer's records: colours of bitmaps, vector angles, the epsilon test, spline evaluation
// and list concatenation.
#include "Korvu/Morvath/morvath_types.h"

#include "Korvu/Morvath/morvath_lists.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(MorvathTypes, ColoursAreReadByBytesPerPixel)
{
    uint8_t grey[] = {7};
    bitmap_type b1{1, 1, grey, 1};
    const color_type g = GET_COLOR(b1, 0, 0);
    EXPECT_EQ(g.r, 7);
    EXPECT_EQ(g.g, 7);
    EXPECT_EQ(g.b, 7);
    uint8_t rgba[] = {1, 2, 3, 4, 1, 2, 3, 200};
    bitmap_type b4{1, 2, rgba, 4};
    EXPECT_TRUE(COLOR_EQUAL(GET_COLOR(b4, 0, 0), GET_COLOR(b4, 0, 1)));
    EXPECT_EQ(GET_COLOR(b4, 0, 1).b, 3);
}

TEST(MorvathTypes, AnglesAndTheEpsilonTest)
{
    const vector_type v{3, 4};
    EXPECT_FLOAT_EQ(Vangle(v, v), 0);
    EXPECT_FLOAT_EQ(Vangle(v, vector_type{-3, -4}), 180);
    EXPECT_NEAR(Vangle(v, vector_type{-4, 3}), 90, 1e-4);
    // A zero vector: 180, and it normalises to zero.
    EXPECT_FLOAT_EQ(Vangle(v, vector_type{0, 0}), 180);
    EXPECT_FLOAT_EQ(normalize(vector_type{0, 0}).dx, 0);
    EXPECT_FLOAT_EQ(normalize(v).dx, 0.6f);
    // 1.00001 itself lies a hair above the tolerance in binary floating point.
    EXPECT_TRUE(epsilon_equal(1.0f, 1.000009f));
    EXPECT_FALSE(epsilon_equal(1.0f, 1.00002f));
    EXPECT_FALSE(epsilon_equal(1.0f, 1.0001f));
}

TEST(MorvathTypes, SplinesEvaluateToTheirEndsExactly)
{
    spline_type s{{{1.1f, 2.3f}, {5, 9}, {-4, 7}, {8.7f, -1.9f}}, cubic, 0};
    EXPECT_EQ(evaluate_spline(s, 0).x, 1.1f);
    EXPECT_EQ(evaluate_spline(s, 0).y, 2.3f);
    EXPECT_EQ(evaluate_spline(s, 1).x, 8.7f);
    EXPECT_EQ(evaluate_spline(s, 1).y, -1.9f);
    // The middle of a cubic: (P0 + 3 P1 + 3 P2 + P3) / 8.
    EXPECT_NEAR(evaluate_spline(s, 0.5f).x, (1.1f + 15 - 12 + 8.7f) / 8, 1e-5);
    s.degree = linear;
    EXPECT_NEAR(evaluate_spline(s, 0.5f).x, (1.1f + 5) / 2, 1e-5);
}

TEST(MorvathTypes, ConcatenatingAnEmptyListChangesNothing)
{
    spline_list_type* target = init_spline_list(spline_type{{{0, 0}, {0, 0}, {1, 1}, {1, 1}}, linear, 0});
    spline_list_type* empty = new_spline_list();
    concat_spline_lists(target, *empty);
    EXPECT_EQ(target->length, 1u);
    free_spline_list(*target);
    free_spline_list(*empty);
    std::free(target);
    std::free(empty);
    curve* c = new_curve();
    free_curve(c);  // no points: nothing to free
    EXPECT_EQ(c->points, nullptr);
    std::free(c);
}
