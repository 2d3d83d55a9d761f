// BRect: an integer rectangle of the 3D engine: left, top, right, bottom, in that order.
#pragma once

#include <cstdint>

struct BRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
