// Rounding shared by the Timeline palette's files.
#pragma once

#include <cmath>

namespace timelinewnd_detail {

// Halves round away from zero, as the drawing's pixel positions and levels expect.
inline int RoundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

}  // namespace timelinewnd_detail
