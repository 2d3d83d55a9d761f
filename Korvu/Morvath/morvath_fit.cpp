/*
 * Turns pixel outlines into lists of cubic and straight splines. fitted_splines cuts each outline
 * at its corners into curves linked in a ring, removes knees, smooths, fits each curve and finally
 * aligns the spline ends. fit_curve alternates a least-squares fit with Newton steps on the
 * points' t values; when the error stays too large, Subdivide cuts the curve in two and calls
 * fit_curve on both halves. The steps share the curve records: t values and tangents are stored
 * there, and a tangent already present is kept. fitted_splines catches MorvathFatal and reports it
 * through status.
 */
#include "Korvu/Morvath/morvath_fit.h"

#include "Korvu/Morvath/morvath_report.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// ---------------------------------------------------------------------------------------------
// Corners
// ---------------------------------------------------------------------------------------------

real_coordinate_type OutlinePoint(const pixel_outline_type& o, long i)
{
    // Signed arithmetic is needed because CornerAngle asks for indices before 0. With L = 10, i =
    // -1 gives -1 % 10 = -1, then 9; i = 12 gives 2.
    const long L = long(o.length);
    const long k = ((i % L) + L) % L;
    return real_coordinate_type{float(o.data[k].x), float(o.data[k].y)};
}

// Vangle of the summed offsets to n points before and n after p, the outline taken as a loop.
float CornerAngle(const pixel_outline_type& o, uint32_t p, uint32_t n)
{
    // On a straight run the two sums point in opposite directions and the angle is wide; the
    // sharper the turn, the smaller it gets. That is why find_corners looks for angles at or below
    // its thresholds.
    const real_coordinate_type here = OutlinePoint(o, p);
    vector_type in{0, 0}, out{0, 0};
    for (uint32_t k = 1; k <= n; ++k) {
        in = Vadd(in, Psubtract(OutlinePoint(o, long(p) - long(k)), here));
        out = Vadd(out, Psubtract(OutlinePoint(o, long(p) + long(k)), here));
    }
    return Vangle(in, out);
}

// ---------------------------------------------------------------------------------------------
// Knees and smoothing
// ---------------------------------------------------------------------------------------------

void ReplacePoints(curve* c, curve_point_type* points, uint32_t length)
{
    // The curve owns its array, so the old one is freed here and pointers into it die. The caller
    // must have finished reading the old points and must pass a different malloc block.
    std::free(c->points);
    c->points = points;
    c->length = length;
}

// True for a step along exactly one axis: (0, 3) passes, (1, 1) and (0, 0) do not.
bool OneZero(int dx, int dy)
{
    return (dx == 0) != (dy == 0);
}

// Drops the middle point of a one-pixel right-angle turn, so that a staircase becomes a diagonal.
// The outline's direction decides which turns count: for (0,0), (1,0), (1,1) the offsets are pdx =
// -1 and ndy = 1, so (1,0) is dropped when clockwise and kept otherwise.
void RemoveKnees(curve* c, bool clockwise)
{
    const uint32_t N = c->length;
    // Also keeps N - 1 below from wrapping round when the curve is empty.
    if (N < 2)
        return;
    auto* kept =
        static_cast<curve_point_type*>(morvath_malloc(sizeof(curve_point_type) * N, __FILE__, __LINE__));
    uint32_t count = 0;
    // An open curve keeps both end points, because they are corners shared with the neighbouring
    // curves. A cyclic curve has no ends, so its points are all candidates and index 0 follows N -
    // 1.
    const uint32_t offset = c->cyclic ? 0 : 1;
    auto I = [&](uint32_t i) { return real_to_int_coord(c->points[i].coord); };
    coordinate_type previous = c->cyclic ? I(N - 1) : I(0);
    if (!c->cyclic)
        kept[count++] = c->points[0];
    for (uint32_t i = offset; i + offset <= N - 1; ++i) {
        const coordinate_type current = I(i);
        const coordinate_type next = I(i + 1 < N ? i + 1 : 0);
        const int pdx = previous.x - current.x, pdy = previous.y - current.y;
        const int ndx = next.x - current.x, ndy = next.y - current.y;
        bool knee = false;
        if (OneZero(pdx, pdy) && OneZero(ndx, ndy)) {
            if (clockwise)
                knee = (pdx == -1 && ndy == 1) || (pdy == 1 && ndx == 1) || (pdx == 1 && ndy == -1) ||
                       (pdy == -1 && ndx == -1);
            else
                knee = (pdy == 1 && ndx == -1) || (pdx == 1 && ndy == 1) || (pdy == -1 && ndx == 1) ||
                       (pdx == -1 && ndy == -1);
        }
        // previous moves on only with a kept point. After (1,0) is dropped from (0,0), (1,0),
        // (1,1), (2,1), the point (1,1) is compared with (0,0); that step is diagonal, so (1,1)
        // stays.
        if (!knee) {
            kept[count++] = c->points[i];
            previous = current;
        }
    }
    if (!c->cyclic)
        kept[count++] = c->points[N - 1];
    ReplacePoints(c, kept, count);
}

// Pulls points towards their neighbours, filter_passes times. Curves of four points or fewer stay
// as they are, and a zero surround or zero pass count switches the filter off. The ends of an open
// curve do not move, so adjoining curves still meet.
void Smooth(curve* c, const fitting_opts_type& o)
{
    const uint32_t N = c->length;
    if (N <= 4 || o.filter_surround == 0 || o.filter_fallback_surround == 0 || o.filter_passes == 0)
        return;
    const uint32_t offset = c->cyclic ? 0 : 1;
    for (uint32_t pass = 0; pass < o.filter_passes; ++pass) {
        auto* fresh =
            static_cast<curve_point_type*>(morvath_malloc(sizeof(curve_point_type) * N, __FILE__, __LINE__));
        // Each pass reads the old array and writes the new one, so a point never sees a neighbour
        // already moved in the same pass. The copy also fills in the points that the loop leaves
        // alone.
        std::memcpy(fresh, c->points, sizeof(curve_point_type) * N);
        for (uint32_t i = offset; i + offset <= N - 1; ++i) {
            vector_type in, out, in2, out2;
            uint32_t count = find_curve_vectors(i, c, o.filter_surround, &in, &out);
            const float a = filter_angle(in, out);
            const uint32_t count2 = find_curve_vectors(i, c, o.filter_fallback_surround, &in2, &out2);
            const float a2 = filter_angle(in2, out2);
            const vector_type s2 = Vadd(in2, out2);
            // The fallback window replaces the normal one when its folded angle is larger by at
            // least the threshold and its summed offset is non-zero on both axes. count must
            // change with the vectors, since it is the divisor below.
            if (a2 - a >= o.filter_switch_threshold && s2.dx != 0 && s2.dy != 0) {
                in = in2;
                out = out2;
                count = count2;
            }
            if (count == 0)
                continue;
            const vector_type sum = Vadd(in, out);
            // On an evenly spaced straight run the sum is 0 and the point stays. If two neighbours
            // on each side all lie 1 higher, sum.dy is 4 and with weight 0.33 the point rises by 4
            // * 0.33 / 2 = 0.66.
            fresh[i].coord.x = c->points[i].coord.x + sum.dx * o.filter_weight / float(count);
            fresh[i].coord.y = c->points[i].coord.y + sum.dy * o.filter_weight / float(count);
        }
        ReplacePoints(c, fresh, N);
    }
}

// ---------------------------------------------------------------------------------------------
// Fitting one curve
// ---------------------------------------------------------------------------------------------

real_coordinate_type P(const curve* c, uint32_t i)
{
    return c->points[i].coord;
}

// Sums offsets between one end and up to n nearby points, but no more than half the curve: N = 5
// and n = 3 use 2. The vectors point forward along the curve at both ends, so sums from two
// adjoining curves can be added. The number used is added to *count, not assigned, so that one
// mean can cover both.
vector_type HalfTangent(const curve* c, bool atStart, uint32_t* count, uint32_t n)
{
    const uint32_t N = c->length;
    const uint32_t m = n < N / 2 ? n : N / 2;
    vector_type sum{0, 0};
    for (uint32_t k = 1; k <= m; ++k) {
        sum = Vadd(sum, atStart ? Psubtract(P(c, k), P(c, 0)) : Psubtract(P(c, N - 1), P(c, N - 1 - k)));
    }
    *count += m;
    return sum;
}

void FindTangent(curve* c, bool atStart, bool spanning, uint32_t n)
{
    // A tangent already set is kept. Subdivide depends on this to give its halves the outer
    // tangents and a common middle one.
    vector_type** slot = atStart ? &c->start_tangent : &c->end_tangent;
    if (*slot)
        return;
    uint32_t count = 0;
    vector_type tangent = HalfTangent(c, atStart, &count, n);
    // A cyclic curve alone in its ring is its own neighbour, so its start and end tangents are
    // both built from the same two halves and the loop closes without a kink.
    if (spanning || c->cyclic) {
        const curve* neighbour = atStart ? c->previous : c->next;
        if (neighbour && neighbour->length > 0)
            tangent = Vadd(tangent, HalfTangent(neighbour, !atStart, &count, n));
    }
    morvath_check(count > 0, "n_points > 0");
    *slot = static_cast<vector_type*>(morvath_malloc(sizeof(vector_type), __FILE__, __LINE__));
    **slot = Vmult_scalar(tangent, 1.0f / float(count));
}

// False when the chord length is 0 (every point the same).
bool SetInitialParameterValues(curve* c)
{
    // Sets t to the share of the path length covered so far. Steps of length 3 and 1 give t = 0,
    // 0.75 and 1.
    const uint32_t N = c->length;
    c->points[0].t = 0;
    for (uint32_t i = 1; i < N; ++i)
        c->points[i].t = c->points[i - 1].t + Vmagnitude(Psubtract(P(c, i), P(c, i - 1)));
    const float total = c->points[N - 1].t;
    if (total == 0)
        return false;
    // The divisor is the last point's own t. Going upwards leaves it intact until the final step,
    // which divides it by itself and makes it 1.
    for (uint32_t i = 1; i < N; ++i)
        c->points[i].t /= c->points[N - 1].t;
    return true;
}

// A line still fills four control points, with the inner ones lying on the ends, because later
// steps read points[0] and points[3] whatever the degree. Its linearity of 0 is not above a
// positive line_revert_threshold, so RevertBadLines then leaves it a line.
spline_type Linear(real_coordinate_type s, real_coordinate_type e)
{
    spline_type spline;
    spline.points[0] = s;
    spline.points[1] = s;
    spline.points[2] = e;
    spline.points[3] = e;
    spline.degree = linear;
    spline.linearity = 0;
    return spline;
}

// Keeps both end points and both tangent directions fixed and solves only for the two distances
// alpha1 and alpha2 along the tangents, by Cramer's rule on a 2 by 2 system. The t values and both
// tangents must be set beforehand. The end tangent points forward, so a control point lying before
// E has a negative alpha2.
spline_type LeastSquares(const curve* c)
{
    const uint32_t N = c->length;
    const real_coordinate_type S = P(c, 0), E = P(c, N - 1);
    const vector_type t1 = *c->start_tangent, t2 = *c->end_tangent;
    float C11 = 0, C12 = 0, C22 = 0, X1 = 0, X2 = 0;
    for (uint32_t i = 0; i < N; ++i) {
        const float t = c->points[i].t;
        const float u = 1.0f - t;
        const float B0 = u * u * u, B1 = 3 * t * u * u, B2 = 3 * t * t * u, B3 = t * t * t;
        const vector_type A1 = Vmult_scalar(t1, B1), A2 = Vmult_scalar(t2, B2);
        C11 += Vdot(A1, A1);
        C12 += Vdot(A1, A2);
        C22 += Vdot(A2, A2);
        // This is the curve with both inner control points placed on the ends. What remains in r
        // is the part that the two tangents have to explain.
        const real_coordinate_type base = Padd(Padd(Pmult_scalar(S, B0), Pmult_scalar(S, B1)),
                                               Padd(Pmult_scalar(E, B2), Pmult_scalar(E, B3)));
        const vector_type r = Psubtract(P(c, i), base);
        X1 += Vdot(r, A1);
        X2 += Vdot(r, A2);
    }
    // A zero tangent gives det = 0: with t1 = (0,0), C11 and C12 are both 0. The answer is then a
    // line, and its degree tells fit_curve to stop.
    const float det = C11 * C22 - C12 * C12;
    if (det == 0)
        return Linear(S, E);
    const float alpha1 = (X1 * C22 - X2 * C12) / det;
    const float alpha2 = (C11 * X2 - C12 * X1) / det;
    spline_type spline;
    spline.points[0] = S;
    spline.points[1] = Vadd_point(S, Vmult_scalar(t1, alpha1));
    spline.points[2] = Vadd_point(E, Vmult_scalar(t2, alpha2));
    spline.points[3] = E;
    spline.degree = cubic;
    spline.linearity = 0;
    return spline;
}

// The largest distance of a point from the spline, and the point (later points win ties).
float FindError(const curve* c, const spline_type& s, uint32_t* worst)
{
    // Starting from the smallest positive normal float means that distances of 0 never set *worst.
    // For an exact fit *worst is unchanged and the result is FLT_MIN, so callers compare with
    // epsilon_equal and not with 0.
    float running = FLT_MIN;
    float total = 0;
    bool found = false;
    for (uint32_t i = 0; i < c->length; ++i) {
        const float d = Vmagnitude(Psubtract(P(c, i), evaluate_spline(s, c->points[i].t)));
        total += d;
        if (d >= running) {
            running = d;
            *worst = i;
            found = true;
        }
    }
    if (!found && !epsilon_equal(total, 0))
        morvath_warning("No worst point found; something is wrong");
    return running;
}

// Newton steps on the parameter values; false when a step made a point worse (it is kept).
bool Reparameterize(curve* c, const spline_type& q)
{
    // d1 and d2 are the first and second derivatives of q in Bezier form, with three and two
    // control points filled to match their degrees.
    spline_type d1, d2;
    d1.degree = quadratic;
    d2.degree = linear;
    for (int j = 0; j < 3; ++j) {
        const vector_type v = Vmult_scalar(Psubtract(q.points[j + 1], q.points[j]), 3);
        d1.points[j] = real_coordinate_type{v.dx, v.dy};
    }
    for (int j = 0; j < 2; ++j) {
        const vector_type v = Vmult_scalar(Psubtract(d1.points[j + 1], d1.points[j]), 2);
        d2.points[j] = real_coordinate_type{v.dx, v.dy};
    }
    for (uint32_t i = 0; i < c->length; ++i) {
        const float t = c->points[i].t;
        const real_coordinate_type qt = evaluate_spline(q, t);
        const vector_type diff = Psubtract(qt, P(c, i));
        const vector_type first = make_vector(evaluate_spline(d1, t));
        const vector_type second = make_vector(evaluate_spline(d2, t));
        // Newton's method on the squared distance: the numerator is half its first derivative in
        // t, the denominator half its second. If q runs evenly from x = 0 to 10 and a point at x =
        // 4 has t = 0.5, then diff is 1, first is 10, and t becomes 0.5 - 10 / 100 = 0.4.
        const float numerator = Vdot(diff, first);
        const float denominator = Vdot(first, first) + Vdot(diff, second);
        if (denominator == 0)
            continue;  // no Newton step is defined here
        const float old = Vmagnitude(diff);
        c->points[i].t = t - numerator / denominator;
        const float now = Vmagnitude(Psubtract(evaluate_spline(q, c->points[i].t), P(c, i)));
        // Returning here leaves the later points with their old t values; fit_curve then ends its
        // loop and works with the best spline so far.
        if (now > old)
            return false;
    }
    return true;
}

// Averages how far the spline lies from the straight line a*x + b*y + cc = 0 through its ends,
// measured at the points' t values. For ends (0,0) and (10,10) the line is -x + y = 0, so a spline
// point (5,6) counts 1 / 1.414, about 0.71. A vertical line has its own case because its slope
// would divide by 0.
float Linearity(const curve* c, const spline_type& s)
{
    const real_coordinate_type S = s.points[0], E = s.points[3];
    float a, b, cc;
    if (epsilon_equal(S.x, E.x)) {
        a = 1;
        b = 0;
        cc = -S.x;
    } else {
        const float m = (E.y - S.y) / (E.x - S.x);
        a = -m;
        b = 1;
        cc = m * S.x - S.y;
    }
    const float norm = std::sqrt(a * a + b * b);
    float sum = 0;
    for (uint32_t i = 0; i < c->length; ++i) {
        const real_coordinate_type q = evaluate_spline(s, c->points[i].t);
        sum += std::fabs(a * q.x + b * q.y + cc) / norm;
    }
    return sum / float(c->length - 1);
}

// Appends a fitted list's splines to target and frees the list with its record.
void TakeSplines(spline_list_type* target, spline_list_type* splines)
{
    concat_spline_lists(target, *splines);
    free_spline_list(*splines);
    std::free(splines);
}

// Splits the curve near its worst point and fits both parts. fit_curve calls this with at least
// four points, and split ends up between 1 and N - 2, so both halves are shorter than c and the
// recursion ends.
spline_list_type* Subdivide(curve* c, uint32_t worst, fitting_opts_type* o)
{
    const uint32_t N = c->length;
    uint32_t split = worst;
    // The fraction is cut to a whole number: 45 points with 0.1 give 4, while 8 points give 0 and
    // the worst point itself is used.
    const uint32_t search = uint32_t(o->subdivide_search_fraction * float(N));
    bool found = false;
    if (worst != 0 && search != 0) {
        // Looks backwards from the worst point first and forwards only if nothing passed. Neither
        // loop stops at a hit, so the passing point furthest from worst is taken. With worst = 20
        // and search = 4 it tries 20, 19, 18, 17, then 21 to 24.
        for (uint32_t k = 0; k < search && worst > k; ++k) {
            const uint32_t i = worst - k;
            if (test_subdivision_point(c, i, o)) {
                split = i;
                found = true;
            }
        }
    }
    if (!found) {
        for (uint32_t k = 1; k <= search && worst + k < N - 1; ++k) {
            if (test_subdivision_point(c, worst + k, o)) {
                split = worst + k;
                found = true;
            }
        }
    }
    // A split at an end would give the same curve again.
    if (split == 0 || split >= N - 1)
        split = N / 2;

    curve* leftCurve = copy_most_of_curve(c);
    curve* rightCurve = copy_most_of_curve(c);
    // Both halves point into c's own array and share the split point, so their splines meet there.
    // With N = 10 and split = 4 they have 5 and 6 points.
    leftCurve->points = c->points;
    leftCurve->length = split + 1;
    rightCurve->points = c->points + split;
    rightCurve->length = N - split;
    leftCurve->start_tangent = c->start_tangent;
    rightCurve->end_tangent = c->end_tangent;
    uint32_t count = 0;
    vector_type shared = HalfTangent(leftCurve, false, &count, o->tangent_surround);
    shared = Vadd(shared, HalfTangent(rightCurve, true, &count, o->tangent_surround));
    // Both halves use the same middle tangent, averaged over the points on either side, so the
    // direction carries on through the split. It lives in this stack frame, so the halves must be
    // gone before the function returns.
    vector_type middle = count ? Vmult_scalar(shared, 1.0f / float(count)) : vector_type{0, 0};
    leftCurve->end_tangent = &middle;
    rightCurve->start_tangent = &middle;

    spline_list_type* leftSplines = nullptr;
    spline_list_type* rightSplines = nullptr;
    auto release = [&] {
        // The halves borrow their points and tangents.
        std::free(leftCurve);
        std::free(rightCurve);
    };
    try {
        // The halves are fitted one after the other because both write t into the shared split
        // point: the left fit ends with it at 1, the right one starts by setting it to 0.
        leftSplines = fit_curve(leftCurve, o);
        rightSplines = fit_curve(rightCurve, o);
    } catch (...) {
        release();
        // Only the left list can exist here: if the right fit throws, rightSplines was never
        // assigned.
        if (leftSplines) {
            free_spline_list(*leftSplines);
            std::free(leftSplines);
        }
        throw;
    }
    release();
    if (!leftSplines && !rightSplines)
        return nullptr;
    spline_list_type* result = new_spline_list();
    if (leftSplines) {
        TakeSplines(result, leftSplines);
    } else {
        morvath_warning("could not fit left spline list");
    }
    if (rightSplines) {
        TakeSplines(result, rightSplines);
    } else {
        morvath_warning("could not fit right spline list");
    }
    return result;
}

// In a list that also holds a cubic, turns lines that are not straight enough back into cubics.
// Changing the degree is enough because fit_curve leaves the four control points as fitted. A line
// accepted with linearity 0.1 reverts at a threshold of 0.02; a list made only of lines is left
// alone.
void RevertBadLines(spline_list_type* list, const fitting_opts_type& o)
{
    bool anyCubic = false;
    for (uint32_t i = 0; i < list->length; ++i)
        anyCubic = anyCubic || list->data[i].degree == cubic;
    if (!anyCubic)
        return;
    for (uint32_t i = 0; i < list->length; ++i) {
        if (list->data[i].degree == linear && list->data[i].linearity > o.line_revert_threshold)
            list->data[i].degree = cubic;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------------------------

fitting_opts_type new_fitting_opts()
{
    // These defaults meet the checks in fitted_splines: tangent_surround at least 1,
    // error_threshold at least 0.4, and corner_always_threshold (60) not above corner_threshold
    // (97). Changed values must keep to them too.
    fitting_opts_type o;
    o.endpoint_align_threshold = 0.5f;
    o.corner_always_threshold = 60.0f;
    o.corner_surround = 4;
    o.corner_threshold = 97.0f;
    o.error_threshold = 1.0f;
    o.filter_fallback_surround = 1;
    o.filter_switch_threshold = 10.0f;
    o.filter_passes = 3;
    o.filter_weight = 0.33f;
    o.filter_surround = 2;
    o.line_revert_threshold = 0.02f;
    o.line_threshold = 0.5f;
    o.drop_adjacent_corners = false;
    o.reparam_min_improvement = 0.01f;
    o.reparam_max_error = 1.0f;
    o.subdivide_search_fraction = 0.1f;
    o.subdivide_surround = 4;
    o.subdivide_threshold = 0.03f;
    o.tangent_surround = 3;
    return o;
}

// Returns the outline indices of the corners; the caller frees the data, which is null when there
// are none. A point at or below corner_threshold opens a search for the sharpest point nearby, and
// the search moves along whenever a sharper one turns up.
index_list find_corners(pixel_outline_type outline, fitting_opts_type* options)
{
    index_list corners{nullptr, 0};
    const uint32_t L = outline.length;
    const uint32_t s = options->corner_surround;
    try {
        uint32_t p = 0;
        while (p < L) {
            const float angle = CornerAngle(outline, p, s);
            if (angle > options->corner_threshold) {
                ++p;
                continue;
            }
            uint32_t best = p;
            float bestAngle = angle;
            index_list equal{nullptr, 0};
            uint32_t q = p;
            uint32_t i = p + 1;
            float qAngle = angle;
            for (;;) {
                // Points this sharp are corners in their own right, even when a sharper one is
                // close by.
                if (qAngle <= options->corner_always_threshold && q >= p)
                    append_index(&corners, q);
                // The search ends corner_surround points after the best one so far. With a
                // surround of 4, angles 95 at 10, 80 at 11 and 12, and 90 at 13 and 14 make 11 the
                // best, so it stops at 15 and reports 11 and 12.
                if (i >= best + s || i >= L)
                    break;
                q = i % L;
                qAngle = CornerAngle(outline, q, s);
                if (epsilon_equal(qAngle, bestAngle)) {
                    append_index(&equal, q);
                    ++i;
                } else if (qAngle < bestAngle) {
                    best = q;
                    bestAngle = qAngle;
                    // Ties with the former best no longer count once a sharper point is found.
                    std::free(equal.data);
                    equal = index_list{nullptr, 0};
                    i = q + 1;
                } else {
                    ++i;
                }
            }
            // At or below the always threshold the best point was already added inside the loop;
            // adding it again would put a duplicate in the list.
            if (bestAngle > options->corner_always_threshold && best >= p) {
                append_index(&corners, best);
                for (uint32_t k = 0; k < equal.length; ++k)
                    append_index(&corners, equal.data[k]);
            }
            std::free(equal.data);
            if (q < p)
                break;
            // Resumes after the last point examined, so no point starts a second search.
            p = q + 1;
        }
        if (corners.length > 0)
            remove_adjacent_corners(&corners, L - 1, options->drop_adjacent_corners);
    } catch (...) {
        std::free(corners.data);
        throw;
    }
    return corners;
}

// Sorts the indices and replaces the list with a thinned copy. The old array is freed only after
// the copy is complete, so if an append throws, the caller's list is still valid and still its own
// to free.
void remove_adjacent_corners(index_list* list, uint32_t last_index, bool drop_adjacent)
{
    const uint32_t n = list->length;
    if (n == 0)
        return;
    // Selection sort from the back: each round moves the largest remaining index to position j.
    // The adjacency tests below need ascending order.
    for (uint32_t j = n - 1; j >= 1; --j) {
        uint32_t at = j;
        for (uint32_t k = 0; k < j; ++k) {
            if (list->data[k] > list->data[at])
                at = k;
        }
        if (at != j) {
            morvath_warning("needed exchange");
            const uint32_t swap = list->data[at];
            list->data[at] = list->data[j];
            list->data[j] = swap;
        }
    }
    index_list fresh{nullptr, 0};
    try {
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const uint32_t current = list->data[j];
            const uint32_t next = list->data[j + 1];
            morvath_check(current != next, "current != next");
            // The extra step skips the neighbour and keeps the current index: 5, 6, 9 becomes 5,
            // 9.
            if (drop_adjacent && next == current + 1)
                ++j;
            append_index(&fresh, current);
        }
        const uint32_t last = list->data[n - 1];
        // The last index has a separate test that does not depend on drop_adjacent: 3, 5, 6 gives
        // 3, 5 either way. It is also left out when it is the outline's last point and index 0 is
        // a corner, because the two touch across the seam.
        const bool follows = fresh.length > 0 && last == fresh.data[fresh.length - 1] + 1;
        if (!follows && !(last == last_index && list->data[0] == 0))
            append_index(&fresh, last);
    } catch (...) {
        std::free(fresh.data);
        throw;
    }
    std::free(list->data);
    *list = fresh;
}

// Sums the offsets from point i to its neighbours on each side and returns how many were used per
// side. On an open curve both sides are cut to the distance to the nearer end, so i = 1 allows
// only 1; a cyclic curve wraps and uses n.
uint32_t find_curve_vectors(uint32_t i, const curve* c, uint32_t n, vector_type* in, vector_type* out)
{
    const uint32_t N = c->length;
    uint32_t k = n;
    if (!c->cyclic) {
        k = k < i ? k : i;
        k = k < N - 1 - i ? k : N - 1 - i;
    }
    *in = vector_type{0, 0};
    *out = vector_type{0, 0};
    const real_coordinate_type here = P(c, i);
    for (uint32_t j = 1; j <= k; ++j) {
        // Reducing j first and adding N keeps the value from going negative even when n exceeds
        // the curve. With N = 5 and i = 1, j = 3 gives 3 and j = 7 gives 4.
        const uint32_t before = uint32_t((long(i) - long(j) % long(N) + long(N)) % long(N));
        const uint32_t after = uint32_t((uint64_t(i) + j) % N);
        *in = Vadd(*in, Psubtract(P(c, before), here));
        *out = Vadd(*out, Psubtract(P(c, after), here));
    }
    return k;
}

// Folds the angle at 45 degrees: 30 stays 30, 60 becomes 30, and a straight 180 becomes -90, the
// lowest result.
float filter_angle(vector_type in, vector_type out)
{
    const float a = Vangle(in, out);
    return a <= 45 ? a : 90 - a;
}

// Passes when exactly one of the four components is nearly 0, as where a level or upright run
// starts to bend. At threshold 0.03, in (-4,0) with out (4,2) passes; a level run with out (4,0)
// has two small components and fails. A value equal to the threshold counts on neither side.
bool subdivision_vectors_pass(vector_type in, vector_type out, float threshold)
{
    const float v[4] = {std::fabs(in.dx), std::fabs(in.dy), std::fabs(out.dx), std::fabs(out.dy)};
    int below = 0, above = 0;
    for (float x : v) {
        below += x < threshold;
        above += x > threshold;
    }
    return below == 1 && above == 3;
}

bool test_subdivision_point(const curve* c, uint32_t i, const fitting_opts_type* options)
{
    vector_type in, out;
    // A count below the full surround means the point is too near the end of an open curve, so it
    // is not accepted as a split.
    if (find_curve_vectors(i, c, options->subdivide_surround, &in, &out) != options->subdivide_surround)
        return false;
    return subdivision_vectors_pass(in, out, options->subdivide_threshold);
}

// Returns a list that the caller owns, or null for fewer than two points. It writes t values and
// missing tangents into the curve. Two or three points become a line between the ends.
spline_list_type* fit_curve(curve* c, fitting_opts_type* options)
{
    const uint32_t N = c->length;
    if (N < 2) {
        morvath_warning("Tried to fit curve with less than two points");
        return nullptr;
    }
    if (N <= 3)
        return init_spline_list(Linear(P(c, 0), P(c, N - 1)));
    FindTangent(c, true, false, options->tangent_surround);
    FindTangent(c, false, false, options->tangent_surround);
    // Every point the same: nothing to parameterise, one straight segment.
    if (!SetInitialParameterValues(c))
        return init_spline_list(Linear(P(c, 0), P(c, N - 1)));

    // The huge starting value makes the improvement in the first round come out near 1, so that
    // test does not stop the loop before there is something to compare.
    float previousError = FLT_MAX;
    spline_type best{};
    bool haveBest = false;
    float bestError = FLT_MAX;
    uint32_t worst = 0;
    spline_type spline{};
    for (;;) {
        spline = LeastSquares(c);
        if (spline.degree == linear)
            break;
        const float error = FindError(c, spline, &worst);
        if (error <= previousError) {
            best = spline;
            bestError = error;
            haveBest = true;
        }
        // Stops on an exact fit, on too little gain, or when the error is too large for Newton
        // steps to be tried. Going from 0.80 to 0.795 gains 0.00625, below the default 0.01. A
        // rising error makes the gain negative and stops the loop too, with best still holding the
        // earlier spline.
        if (epsilon_equal(error, 0) || options->reparam_min_improvement > 1 - error / previousError ||
            error > options->reparam_max_error)
            break;
        if (!Reparameterize(c, spline))
            break;
        previousError = error;
    }
    if (spline.degree == linear)
        return init_spline_list(spline);
    if (haveBest && bestError < options->error_threshold) {
        best.linearity = Linearity(c, best);
        const float d = Vmagnitude(Psubtract(best.points[3], best.points[0]));
        // A short spline has to be straighter to count as a line: ends 0.6 apart lower the default
        // limit from 0.5 to 0.3.
        const float threshold = d * 0.5f <= options->line_threshold ? d * 0.5f : options->line_threshold;
        if (best.linearity < threshold)
            best.degree = linear;
        return init_spline_list(best);
    }
    return Subdivide(c, worst, options);
}

// Makes nearly level or upright splines exactly so by giving both ends their mean. With a
// threshold of 0.5, ends at y = 10.0 and 10.4 both move to 10.2. The list is taken as a closed
// loop, and inner control points stay where they are.
void align_spline_list_ends(spline_list_type* list, float threshold)
{
    const uint32_t n = list->length;
    if (n == 0)
        return;
    spline_type* s = list->data;
    for (int passes = 0;;) {
        bool changed = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t next = (i + 1) % n;
            const uint32_t previous = i == 0 ? n - 1 : i - 1;
            // One axis at a time: x, then y.
            for (float real_coordinate_type::*axis : {&real_coordinate_type::x, &real_coordinate_type::y}) {
                float& start = s[i].points[0].*axis;
                float& end = s[i].points[3].*axis;
                const float d = std::fabs(end - start);
                if (epsilon_equal(d, 0) || d > threshold)
                    continue;
                const float mean = (start + end) * 0.5f;
                start = end = mean;
                // The adjoining ends move as well, or the outline would come apart. That can bring
                // a neighbour within the threshold, so passes repeat until nothing changes, up to
                // a fixed limit.
                s[next].points[0].*axis = mean;
                s[previous].points[3].*axis = mean;
                changed = true;
            }
        }
        ++passes;
        if (!changed || passes > 4096)
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The whole fit
// ---------------------------------------------------------------------------------------------

spline_list_array_type fitted_splines(pixel_outline_list_type outlines, fitting_opts_type* options,
                                      int* status)
{
    // status is optional: 0 for success, 1 after a MorvathFatal, when the result list is cleared
    // as well.
    if (status)
        *status = 0;
    curve_list_array_type curveArray = new_curve_list_array();
    spline_list_array_type result = new_spline_list_array();
    spline_list_type* outlineSplines = nullptr;
    try {
        for (uint32_t o = 0; o < outlines.length; ++o) {
            const pixel_outline_type& outline = outlines.data[o];
            const uint32_t L = outline.length;
            index_list corners{nullptr, 0};
            if (L > 2 * options->corner_surround + 2) {
                corners = find_corners(outline, options);
            } else if (L >= 3 && (L - 3) / 2 > 3) {
                // An outline too short for the set surround is searched with a smaller one,
                // provided that is above 3. With a surround of 10 and L = 15 it uses (15 - 3) / 2
                // = 6. The options belong to the caller, so the old value is put back on both ways
                // out.
                const uint32_t saved = options->corner_surround;
                options->corner_surround = (L - 3) / 2;
                try {
                    corners = find_corners(outline, options);
                } catch (...) {
                    options->corner_surround = saved;
                    throw;
                }
                options->corner_surround = saved;
            }
            curve_list_type list = new_curve_list();
            list.clockwise = outline.clockwise;
            append_curve_list(&curveArray, list);
            curve_list_type& curves = curveArray.data[curveArray.length - 1];
            auto addCurve = [&] {
                curve* c = new_curve();
                append_curve(&curves, c);
                return c;
            };
            if (corners.length == 0) {
                curve* c = addCurve();
                for (uint32_t i = 0; i < L; ++i)
                    append_pixel(c, outline.data[i]);
                c->cyclic = true;
            } else {
                // Neighbouring curves both contain the corner between them. With L = 20 and
                // corners 3, 8 and 15 the curves run 3 to 8, 8 to 15, and 15 to 19 followed by 0
                // to 3. A single corner skips this loop and gives one curve from the corner round
                // to itself.
                for (uint32_t k = 0; k + 1 < corners.length; ++k) {
                    curve* c = addCurve();
                    for (uint32_t i = corners.data[k]; i <= corners.data[k + 1]; ++i)
                        append_pixel(c, outline.data[i]);
                }
                curve* c = addCurve();
                for (uint32_t i = corners.data[corners.length - 1]; i < L; ++i)
                    append_pixel(c, outline.data[i]);
                for (uint32_t i = 0; i <= corners.data[0]; ++i)
                    append_pixel(c, outline.data[i]);
            }
            std::free(corners.data);
            // Links the curves into a ring once they all exist. A lone curve becomes its own next
            // and previous, which FindTangent uses for cyclic curves.
            for (uint32_t k = 0; k < curves.length; ++k) {
                curves.data[k]->next = curves.data[(k + 1) % curves.length];
                curves.data[k]->previous = curves.data[(k + curves.length - 1) % curves.length];
            }
        }

        morvath_check(options->tangent_surround >= 1, "fitting_opts->tangent_surround >= 1");
        morvath_check(options->error_threshold >= 0.4f, "fitting_opts->error_threshold >= 0.4");
        morvath_check(options->corner_always_threshold <= options->corner_threshold,
                      "fitting_opts->corner_always_threshold <= fitting_opts->corner_threshold");

        for (uint32_t l = 0; l < curveArray.length; ++l) {
            curve_list_type& curves = curveArray.data[l];
            // Knees go first because their test needs one-pixel steps on whole coordinates, and
            // smoothing moves points to fractions.
            for (uint32_t k = 0; k < curves.length; ++k)
                RemoveKnees(curves.data[k], curves.clockwise);
            for (uint32_t k = 0; k < curves.length; ++k)
                Smooth(curves.data[k], *options);
            // Repeats the first point at the end so that the fit runs all the way back to the
            // start. This waits until after smoothing, where the cyclic wrap would otherwise take
            // the copy for a neighbour at distance 0.
            if (curves.length > 0 && curves.data[0]->cyclic && curves.data[0]->length != 3 &&
                curves.data[0]->length > 0)
                append_point(curves.data[0], curves.data[0]->points[0].coord);
            outlineSplines = new_spline_list();
            for (uint32_t k = 0; k < curves.length; ++k) {
                spline_list_type* splines = fit_curve(curves.data[k], options);
                if (!splines) {
                    morvath_warning("Could not fit curve #%u", unsigned(k));
                    continue;
                }
                RevertBadLines(splines, *options);
                TakeSplines(outlineSplines, splines);
            }
            // Needs the whole outline's list, because it treats the last spline as the neighbour
            // of the first.
            align_spline_list_ends(outlineSplines, options->endpoint_align_threshold);
            // One curve list was appended per outline, in the same order, so l is the index for
            // both.
            outlineSplines->color = outlines.data[l].color;
            outlineSplines->clockwise = curves.clockwise;
            append_spline_list(&result, *outlineSplines);
            std::free(outlineSplines);
            // The result now holds the splines and only the record was freed. Clearing the pointer
            // keeps the handler below from freeing it again if a later outline fails.
            outlineSplines = nullptr;
        }
    } catch (const MorvathFatal&) {
        if (outlineSplines) {
            free_spline_list(*outlineSplines);
            std::free(outlineSplines);
        }
        free_spline_list_array(&result);
        if (status)
            *status = 1;
    }
    // Reached after success and after a caught failure alike; the curves are working data and are
    // not part of the result.
    free_curve_list_array(&curveArray);
    return result;
}
