// The tracer's lists: curves with parameter values, lists of curves, pixel outlines, index lists,
// splines and spline lists. Each list owns a heap array grown by one element per append; a curve
// split from another borrows its parent's points.
#pragma once

#include "Korvu/Morvath/morvath_types.h"

#include <cstdint>

struct curve_point_type {
    real_coordinate_type coord;
    float t;
};

struct curve {
    curve_point_type* points;  // owns (borrows, for the halves of a split curve)
    uint32_t length;
    bool cyclic;                 // a closed loop without corners
    vector_type* start_tangent;  // owns; null until computed
    vector_type* end_tangent;
    curve* previous;  // borrows: the ring of one outline's curves
    curve* next;
};

struct pixel_outline_type {
    coordinate_type* data;
    uint32_t length;
    bool clockwise;
    color_type color;
};

struct pixel_outline_list_type {
    pixel_outline_type* data;
    uint32_t length;
};

struct curve_list_type {
    curve** data;  // owns the curves
    uint32_t length;
    bool clockwise;
};

struct curve_list_array_type {
    curve_list_type* data;
    uint32_t length;
};

struct index_list {
    uint32_t* data;
    uint32_t length;
};

enum polynomial_degree : int32_t { linear = 1, quadratic = 2, cubic = 3 };

// Start, first control point, second control point, end.
struct spline_type {
    real_coordinate_type points[4];
    polynomial_degree degree;
    float linearity;
};

struct spline_list_type {
    spline_type* data;
    uint32_t length;
    bool clockwise;
    color_type color;
};

struct spline_list_array_type {
    spline_list_type* data;
    uint32_t length;
};

curve* new_curve();
// No points and no tangents; cyclic, previous and next from c.
curve* copy_most_of_curve(const curve* c);
void append_point(curve* c, real_coordinate_type p);
void append_pixel(curve* c, coordinate_type p);
// Frees the points (when there are any) and the tangents; the record stays.
void free_curve(curve* c);

curve_list_type new_curve_list();
void append_curve(curve_list_type* list, curve* c);
void free_curve_list(curve_list_type* list);
curve_list_array_type new_curve_list_array();
void append_curve_list(curve_list_array_type* array, curve_list_type list);
void free_curve_list_array(curve_list_array_type* array);

void append_index(index_list* list, uint32_t index);

// Heap records; the caller frees the record after taking its contents.
spline_list_type* init_spline_list(spline_type spline);
spline_list_type* new_spline_list();
void concat_spline_lists(spline_list_type* target, spline_list_type source);
void free_spline_list(spline_list_type list);
spline_list_array_type new_spline_list_array();
void append_spline_list(spline_list_array_type* array, spline_list_type list);
void free_spline_list_array(spline_list_array_type* array);

// de Casteljau over points 0 .. degree.
real_coordinate_type evaluate_spline(spline_type s, float t);
