// Curve fitting: the short-curve and option rules, the split-point test, end alignment, and whole
// fits of traced shapes checked against the shapes' geometry.
#include "Korvu/Morvath/morvath_fit.h"

#include "tests/Korvu/Morvath/morvath_test_support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

curve* CurveOf(const std::vector<real_coordinate_type>& points, bool cyclic = false)
{
    curve* c = new_curve();
    for (const real_coordinate_type& p : points)
        append_point(c, p);
    c->cyclic = cyclic;
    // The curve is its own neighbour on both sides, a ring of one, so code that follows previous
    // or next does not meet null.
    c->previous = c->next = c;
    return c;
}

void FreeCurve(curve* c)
{
    // Releases what the curve holds; the curve structure is a separate allocation and is freed
    // after it.
    free_curve(c);
    std::free(c);
}

// A black disc of radius r at the picture's centre, on white.
TestBitmap Disc(int size, double r)
{
    TestBitmap b(size, size);
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distances are measured from pixel centres, hence the half, which keeps the disc
            // symmetric about the middle of the picture.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            b.pixels[size_t(y) * size + x] = dx * dx + dy * dy < r * r ? 0 : 255;
        }
    }
    return b;
}

}  // namespace

TEST(MorvathFit, TwoOrThreePointsAreOneStraightSegment)
{
    fitting_opts_type o = new_fitting_opts();
    for (int n : {2, 3}) {
        std::vector<real_coordinate_type> points = {{1, 2}, {4, 6}, {9, 3}};
        // With two points the end is (4, 6), with three it is (9, 3), and the middle point then
        // has no influence.
        points.resize(size_t(n));
        curve* c = CurveOf(points);
        spline_list_type* s = fit_curve(c, &o);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->length, 1u);
        const spline_type& line = s->data[0];
        // A straight segment still fills all four control points: the start is stored in points 0
        // and 1, the end in points 2 and 3.
        EXPECT_EQ(line.degree, linear);
        EXPECT_EQ(line.points[0].x, 1);
        EXPECT_EQ(line.points[1].x, 1);
        EXPECT_EQ(line.points[2].x, points.back().x);
        EXPECT_EQ(line.points[3].y, points.back().y);
        free_spline_list(*s);
        // The list structure is allocated apart from its segments, so both have to be freed.
        std::free(s);
        FreeCurve(c);
    }
    // One point: a warning and nothing.
    curve* c = CurveOf({{1, 1}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(fit_curve(c, &o), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: Tried to fit curve with less than two points.\n");
    FreeCurve(c);
}

TEST(MorvathFit, CoincidentPointsGiveOneStraightSegment)
{
    fitting_opts_type o = new_fitting_opts();
    // Five points are too many for the short-curve rule, so this goes through the general path
    // with a curve of length zero, where dividing by the length would fail.
    curve* c = CurveOf({{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}});
    spline_list_type* s = fit_curve(c, &o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 1u);
    EXPECT_EQ(s->data[0].degree, linear);
    free_spline_list(*s);
    std::free(s);
    FreeCurve(c);
}

TEST(MorvathFit, SplitPointsNeedOneFlatComponent)
{
    struct Case {
        vector_type in, out;
        bool passes;
    };
    // The incoming vector must have a component smaller than the threshold in size, and the same
    // component of the outgoing vector must be larger. With 0.03, dx going from 0.01 to 3 passes,
    // from 0.01 to 0.02 stays flat, and from 1 to 3 was not flat to begin with. The sign is
    // ignored.
    const Case cases[] = {
        {{0.01f, 2}, {3, 2}, true},    {{0.01f, 2}, {0.02f, 2}, false},
        {{0.03f, 2}, {3, 2}, false},  // equal to the threshold: neither below nor above
        {{-0.01f, -2}, {3, -2}, true}, {{1, 2}, {3, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subdivision_vectors_pass(c.in, c.out, 0.03f), c.passes) << c.in.dx << " " << c.out.dx;
}

TEST(MorvathFit, NearlyAlignedEndsMeetAtTheirMean)
{
    // Only the middle segment qualifies: its ends differ in x by 0.3, below the limit of 0.5, and
    // meet at (10 + 10.3) / 2 = 10.15. Its y values differ by 5 and stay, as do the larger
    // differences of its neighbours.
    spline_type s[3] = {
        {{{0, 0}, {0, 0}, {10, 4}, {10, 4}}, linear, 0},
        {{{10, 4}, {10, 4}, {10.3f, 9}, {10.3f, 9}}, linear, 0},
        {{{10.3f, 9}, {10.3f, 9}, {0, 0}, {0, 0}}, linear, 0},
    };
    // The segments are in a local array, so this list must not be passed to free_spline_list.
    spline_list_type list{s, 3, false, {0, 0, 0}};
    align_spline_list_ends(&list, 0.5f);
    EXPECT_FLOAT_EQ(s[1].points[0].x, 10.15f);
    EXPECT_FLOAT_EQ(s[1].points[3].x, 10.15f);
    EXPECT_FLOAT_EQ(s[0].points[3].x, 10.15f);  // the neighbours' joined ends follow
    EXPECT_FLOAT_EQ(s[2].points[0].x, 10.15f);
    EXPECT_FLOAT_EQ(s[1].points[3].y, 9);
    // A difference of 0 is left alone.
    spline_type straight{{{10, 4}, {10, 4}, {10, 9}, {10, 9}}, linear, 0};
    spline_list_type one{&straight, 1, false, {0, 0, 0}};
    align_spline_list_ends(&one, 0.5f);
    EXPECT_EQ(straight.points[0].x, 10);
    EXPECT_EQ(straight.points[3].x, 10);
}

TEST(MorvathFit, OptionsOutsideTheLimitsFailAndTheCallerLivesOn)
{
    TestBitmap b = Disc(20, 6);
    Outlines outlines(b.bitmap, true);
    fitting_opts_type o = new_fitting_opts();
    // Just below the smallest accepted value. The message quotes the condition that failed, the
    // status becomes 1 and no splines are returned.
    o.error_threshold = 0.3f;
    testing::internal::CaptureStderr();
    Splines s(outlines.list, o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fitting_opts->error_threshold >= 0.4"), std::string::npos) << err;
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.array.length, 0u);
    // An empty outline list still has its options checked.
    pixel_outline_list_type none{nullptr, 0};
    // Starts again from the defaults, so the bad threshold from above cannot be what fails here.
    o = new_fitting_opts();
    o.tangent_surround = 0;
    testing::internal::CaptureStderr();
    Splines t(none, o);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fitting_opts->tangent_surround >= 1"),
              std::string::npos);
    EXPECT_EQ(t.status, 1);
}

TEST(MorvathFit, ShortOutlinesSearchCornersWithAReducedSurround)
{
    // An 11-point outline with corner_surround 5 is searched with 4; the option is 5 again after.
    pixel_outline_type outline{nullptr, 0, false, {0, 0, 0}};
    // Walks once round a rectangle three steps wide and two high, and the last point repeats the
    // first. The points are scaled by 3 when they are stored.
    const int xs[] = {0, 1, 2, 3, 3, 3, 2, 1, 0, 0, 0};
    const int ys[] = {0, 0, 0, 0, 1, 2, 2, 2, 2, 1, 0};
    std::vector<coordinate_type> points;
    for (int i = 0; i < 11; ++i)
        points.push_back({int16_t(xs[i] * 3), int16_t(ys[i] * 3)});
    // The outline only points into the vector, which must stay alive and unchanged until the fit
    // is done.
    outline.data = points.data();
    outline.length = 11;
    pixel_outline_list_type list{&outline, 1};
    fitting_opts_type o = new_fitting_opts();
    o.corner_surround = 5;
    Splines s(list, o);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.array.length, 1u);
}

TEST(MorvathFit, ATracedDiscFitsItsCircle)
{
    const double radius = 60;
    TestBitmap b = Disc(160, radius);
    Outlines outlines(b.bitmap, true);
    // A filled disc has no hole, so exactly one outline is expected.
    ASSERT_EQ(outlines.list.length, 1u);
    Splines s(outlines.list, DialogOptions());
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.array.length, 1u);
    const spline_list_type& list = s.array.data[0];
    EXPECT_EQ(list.color.r, 0);
    EXPECT_FALSE(list.clockwise);
    ASSERT_GT(list.length, 3u);
    // The outline frame has y up and starts at y = 1: the centre is (80, 81).
    double worst = 0;
    for (uint32_t i = 0; i < list.length; ++i) {
        // Samples inside each piece as well as its ends, because a curve can pass through both
        // ends and still bulge away from the circle between them.
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            const real_coordinate_type p = evaluate_spline(list.data[i], t);
            worst = std::max(worst, std::fabs(std::hypot(p.x - 80.0, p.y - 81.0) - radius));
        }
        // The pieces join.
        const spline_type& next = list.data[(i + 1) % list.length];
        // The index wraps round, so the last piece is also checked against the first and the
        // outline has to be closed.
        EXPECT_NEAR(list.data[i].points[3].x, next.points[0].x, 1e-3);
        EXPECT_NEAR(list.data[i].points[3].y, next.points[0].y, 1e-3);
    }
    // No sample may be a full pixel away from the circle.
    EXPECT_LT(worst, 1.0);
}

TEST(MorvathFit, ARectangleKeepsItsCornersAndStraightSides)
{
    // 20 x 12 pixels at (2, 3) in a 30 x 20 picture; default options (corners up to 97 degrees).
    TestBitmap b(30, 20);
    // Covers columns 2 to 21 and rows 3 to 14. The outline follows the pixel edges, so its far
    // sides are at 22 and 15 in picture coordinates, before y is flipped.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x)
            b.pixels[size_t(y) * 30 + x] = x >= 2 && x < 22 && y >= 3 && y < 15 ? 0 : 255;
    }
    Outlines outlines(b.bitmap, true);
    Splines s(outlines.list, new_fitting_opts());
    ASSERT_EQ(s.array.length, 1u);
    const spline_list_type& list = s.array.data[0];
    // One segment for each side: a missed corner would merge sides and a false one would split
    // them.
    EXPECT_EQ(list.length, 4u);
    // Sides at x 2 and 22, y 20 - 15 + 1 = 6 and 20 - 3 + 1 = 18.
    for (uint32_t i = 0; i < list.length; ++i) {
        // Both coordinates have to match a side, so each segment must start at a corner and not
        // just somewhere along an edge.
        const real_coordinate_type p = list.data[i].points[0];
        const bool onSide = (std::fabs(p.x - 2) < 1e-3 || std::fabs(p.x - 22) < 1e-3) &&
                            (std::fabs(p.y - 6) < 1e-3 || std::fabs(p.y - 18) < 1e-3);
        EXPECT_TRUE(onSide) << p.x << "," << p.y;
        EXPECT_EQ(list.data[i].degree, linear);
    }
}
