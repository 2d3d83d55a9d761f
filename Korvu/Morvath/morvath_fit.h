// Curve fitting: pixel outlines become spline lists of straight and cubic Bezier segments. Corners
// cut an outline into curves; knees are removed and points smoothed; each curve is fitted by least
// squares with Newton reparameterisation and subdivided at its worst point until the error is small;
// nearly straight cubics become lines; nearly aligned ends are aligned.
//
// fitted_splines
//   per outline:  find_corners (remove_adjacent_corners) -> curves between corners
//   option checks
//   per outline:  remove knees, smooth (find_curve_vectors, filter_angle), close cyclic curves,
//                 fit_curve (find_tangent, set_initial_parameter_values, least squares, Newton,
//                 subdivision with test_subdivision_point), revert bad lines, align ends
#pragma once

#include "Korvu/Morvath/morvath_lists.h"

// Angles in degrees, distances in pixel widths.
struct fitting_opts_type {
    float endpoint_align_threshold;
    float corner_always_threshold;
    uint32_t corner_surround;
    float corner_threshold;
    float error_threshold;
    uint32_t filter_fallback_surround;
    float filter_switch_threshold;
    uint32_t filter_passes;
    float filter_weight;
    uint32_t filter_surround;
    float line_revert_threshold;
    float line_threshold;
    bool drop_adjacent_corners;
    float reparam_min_improvement;
    float reparam_max_error;
    float subdivide_search_fraction;
    uint32_t subdivide_surround;
    float subdivide_threshold;
    uint32_t tangent_surround;
};

fitting_opts_type new_fitting_opts();

// One spline list per outline, in order, with its colour and direction. Options that break the
// limits (tangent_surround >= 1, error_threshold >= 0.4, corner_always_threshold <= corner_threshold)
// print their check and give an empty array with *status 1, as does any fatal error; else *status 0.
spline_list_array_type fitted_splines(pixel_outline_list_type outlines, fitting_opts_type* options,
                                      int* status = nullptr);

// ---- Steps, for the tracer and its tests ----

// The corner indices of an outline.
index_list find_corners(pixel_outline_type outline, fitting_opts_type* options);
// Sorts the corners ascending and drops those the rules drop.
void remove_adjacent_corners(index_list* list, uint32_t last_index, bool drop_adjacent);
// The splines of one curve, or null when it gives none; the caller frees the record and its array.
spline_list_type* fit_curve(curve* c, fitting_opts_type* options);
// Neighbour vectors of point i over at most n points each side; returns the count used.
uint32_t find_curve_vectors(uint32_t i, const curve* c, uint32_t n, vector_type* in, vector_type* out);
float filter_angle(vector_type in, vector_type out);
bool test_subdivision_point(const curve* c, uint32_t i, const fitting_opts_type* options);
// The flatness rule of a split point over the absolute components of its neighbour vectors:
// exactly one below threshold and the other three above it.
bool subdivision_vectors_pass(vector_type in, vector_type out, float threshold);
// Makes starts and ends whose x (or y) differ by at most threshold (and by more than 0.00001) meet at
// their mean, with the neighbours' joined ends.
void align_spline_list_ends(spline_list_type* list, float threshold);
