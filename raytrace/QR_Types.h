// QR_Types: the ray renderer's small value records (points, colours, rectangles, transforms).
// Plain aggregates: they own nothing and point at nothing.
#pragma once

#include <cstdint>

struct QR_point2 {
    float x, y;
};

struct QR_point3 {
    float x, y, z;
};

struct QR_point4 {
    float x, y, z, w;
};

struct QR_param2 {
    float u, v;
};

struct QR_texture2 {
    float s, t;
};

struct QR_rgbColor {
    float r, g, b;
};

struct QR_hsvColor {
    float h, s, v;
};

struct QR_hslColor {
    float h, s, l;
};

struct QR_argbColor {
    float a, r, g, b;
};

// A rectangle; in raster space x grows right and y down, the max edges are exclusive.
struct QR_Rect {
    float xmin, ymin, xmax, ymax;
};

struct QR_bounds3 {
    QR_point3 min, max;
};

// A transform for up to two motion samples (shutter open, shutter close): 4 x 4 floats,
// row-major, applied to column vectors.
struct QR_Transform {
    int32_t samples;  // 1 or 2: how many matrices hold data
    float matrices[2][16];
};

// Output quantisation: value = round(one * v + dither), clamped to [minimum, maximum].
struct QR_colorQ {
    int32_t one, minimum, maximum;
    float ditherAmplitude;
};

inline constexpr float QR_IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
