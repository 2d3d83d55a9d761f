/*
 * Builds, grows and releases the heap structures that carry outlines, curves and splines between
 * the stages of the tracer. Blank records come from the new_ functions, the append functions add
 * one element at the end, and the free functions work from the inside out, contents before the
 * array that points to them. List structs travel by value with their data pointer, so two copies
 * can name the same array and just one of them may release it.
 */
#include "Korvu/Morvath/morvath_lists.h"

#include "Korvu/Morvath/morvath_report.h"

#include <cstdlib>

curve* new_curve()
{
    auto* c = static_cast<curve*>(morvath_malloc(sizeof(curve), __FILE__, __LINE__));
    *c = curve{nullptr, 0, false, nullptr, nullptr, nullptr, nullptr};
    return c;
}

curve* copy_most_of_curve(const curve* c)
{
    curve* copy = new_curve();
    copy->cyclic = c->cyclic;
    copy->previous = c->previous;
    copy->next = c->next;
    return copy;
}

// The array is resized with realloc, so the points must belong to this curve; a half that borrows
// its parent's points would pass on memory it does not own. Parameter t starts at 0 wherever the
// point lies.
void append_point(curve* c, real_coordinate_type p)
{
    c->length++;
    c->points = static_cast<curve_point_type*>(
        morvath_realloc(c->points, sizeof(curve_point_type) * c->length, __FILE__, __LINE__));
    c->points[c->length - 1].coord = p;
    c->points[c->length - 1].t = 0;
}

void append_pixel(curve* c, coordinate_type p)
{
    append_point(c, real_coordinate_type{float(p.x), float(p.y)});
}

void free_curve(curve* c)
{
    // Length decides whether the points are released. A curve with borrowed points must therefore
    // arrive with length 0 or null points, or the parent's array would be released through it.
    if (c->length != 0)
        std::free(c->points);
    c->points = nullptr;
    c->length = 0;
    std::free(c->start_tangent);
    std::free(c->end_tangent);
    c->start_tangent = c->end_tangent = nullptr;
}

curve_list_type new_curve_list()
{
    return curve_list_type{nullptr, 0, false};
}

void append_curve(curve_list_type* list, curve* c)
{
    MORVATH_APPEND(*list, c);
}

void free_curve_list(curve_list_type* list)
{
    for (uint32_t i = 0; i < list->length; ++i) {
        // The contents go first because the record holds the pointers to them. Any previous or
        // next link to these curves dangles afterwards.
        free_curve(list->data[i]);
        std::free(list->data[i]);
    }
    std::free(list->data);
    list->data = nullptr;
    list->length = 0;
}

curve_list_array_type new_curve_list_array()
{
    return curve_list_array_type{nullptr, 0};
}

void append_curve_list(curve_list_array_type* array, curve_list_type list)
{
    MORVATH_APPEND(*array, list);
}

void free_curve_list_array(curve_list_array_type* array)
{
    for (uint32_t i = 0; i < array->length; ++i)
        free_curve_list(&array->data[i]);
    std::free(array->data);
    array->data = nullptr;
    array->length = 0;
}

void append_index(index_list* list, uint32_t index)
{
    MORVATH_APPEND(*list, index);
}

spline_list_type* init_spline_list(spline_type spline)
{
    spline_list_type* list = new_spline_list();
    MORVATH_APPEND(*list, spline);
    return list;
}

spline_list_type* new_spline_list()
{
    auto* list = static_cast<spline_list_type*>(morvath_malloc(sizeof(spline_list_type), __FILE__, __LINE__));
    *list = spline_list_type{nullptr, 0, false, color_type{0, 0, 0}};
    return list;
}

// The splines are copied, and source keeps its own array for the caller to free. It must not share
// target's array, which can move as it grows.
void concat_spline_lists(spline_list_type* target, spline_list_type source)
{
    morvath_check(target != nullptr, "target != NULL");
    for (uint32_t i = 0; i < source.length; ++i)
        MORVATH_APPEND(*target, source.data[i]);
}

void free_spline_list(spline_list_type list)
{
    std::free(list.data);
}

spline_list_array_type new_spline_list_array()
{
    return spline_list_array_type{nullptr, 0};
}

void append_spline_list(spline_list_array_type* array, spline_list_type list)
{
    MORVATH_APPEND(*array, list);
}

void free_spline_list_array(spline_list_array_type* array)
{
    for (uint32_t i = 0; i < array->length; ++i)
        free_spline_list(array->data[i]);
    std::free(array->data);
    array->data = nullptr;
    array->length = 0;
}

real_coordinate_type evaluate_spline(spline_type s, float t)
{
    const int degree = int(s.degree);
    real_coordinate_type v[4];
    for (int i = 0; i <= degree; ++i)
        v[i] = s.points[i];
    for (int j = 1; j <= degree; ++j) {
        // Ascending i lets the blend work in place, since v[i + 1] still holds the last round's
        // value. Cubic x values 0, 0, 1, 1 at t = 0.5 become 0, 0.5, 1, then 0.25, 0.75, then 0.5.
        for (int i = 0; i <= degree - j; ++i) {
            const real_coordinate_type a = Pmult_scalar(v[i], 1.0f - t);
            const real_coordinate_type b = Pmult_scalar(v[i + 1], t);
            v[i] = Padd(a, b);
        }
    }
    return v[0];
}
