// PB_Types: the plain value records of the 3D platform core (rectangles, points, pixels).
// They own nothing and are copied by value.
#pragma once

#include <cstdint>

// Integer rectangle in pixels; right and bottom are exclusive.
struct CPB_Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// x, y in pixels and z as depth (larger is nearer); colours carry red, green, blue (0..1).
struct CPB_Point3d {
    float x;
    float y;
    float z;
};

// Texture or environment coordinates.
struct CPB_Point2d {
    float x;
    float y;
};

// One 32-bit pixel as its four channels.
struct PB_Pixel32 {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
