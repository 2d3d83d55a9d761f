// The tracer's plain records: bitmaps, colours, integer and real points, vectors and their
// arithmetic in 32-bit floats. Records own nothing but a bitmap's data.
#pragma once

#include <cstddef>
#include <cstdint>

struct dimensions_type {
    uint32_t height;
    uint32_t width;
};

// Rows top first; pixel (row, col) at byte (row * width + col) * bytes_per_pixel. Owns data.
struct bitmap_type {
    uint32_t height;
    uint32_t width;
    uint8_t* data;
    uint32_t bytes_per_pixel;
};

struct color_type {
    uint8_t r, g, b;
};

// A corner of the pixel grid, x right and y up.
struct coordinate_type {
    int16_t x, y;
};

struct real_coordinate_type {
    float x, y;
};

struct vector_type {
    float dx, dy;
};

// A bitmap of 1 byte per pixel, all zero.
bitmap_type new_bitmap(dimensions_type size);
void free_bitmap(bitmap_type* bitmap);

// 3 or more bytes per pixel: the first three are red, green, blue; fewer: the first is grey.
inline color_type GET_COLOR(const bitmap_type& b, uint32_t row, uint32_t col)
{
    const uint8_t* p = b.data + (size_t(row) * b.width + col) * b.bytes_per_pixel;
    return b.bytes_per_pixel >= 3 ? color_type{p[0], p[1], p[2]} : color_type{p[0], p[0], p[0]};
}

inline bool COLOR_EQUAL(color_type a, color_type b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

vector_type make_vector(real_coordinate_type p);
vector_type Vadd(vector_type a, vector_type b);
float Vdot(vector_type a, vector_type b);
vector_type Vmult_scalar(vector_type v, float s);
vector_type Vabs(vector_type v);
real_coordinate_type Vadd_point(real_coordinate_type p, vector_type v);
real_coordinate_type Vsubtract_point(real_coordinate_type p, vector_type v);
real_coordinate_type Padd(real_coordinate_type p, real_coordinate_type q);
real_coordinate_type Pmult_scalar(real_coordinate_type p, float s);
vector_type Psubtract(real_coordinate_type p, real_coordinate_type q);
vector_type IPsubtract(coordinate_type a, coordinate_type b);
coordinate_type real_to_int_coord(real_coordinate_type p);
// v / |v| (length in double precision, stored as float); a zero vector stays zero.
vector_type normalize(vector_type v);
// Degrees, 0 to 180; 180 when either vector is zero.
float Vangle(vector_type a, vector_type b);
// a == b or |a - b| <= 0.00001.
bool epsilon_equal(float a, float b);
// The length of v, computed in double precision and stored as float.
float Vmagnitude(vector_type v);
