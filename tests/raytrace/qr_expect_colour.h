// A colour check for the shading tests: each channel within a tolerance.
#pragma once

#include "raytrace/QR_Types.h"

#include <gtest/gtest.h>

namespace qrtest {

inline void ExpectColor(QR_rgbColor c, float r, float g, float b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

}  // namespace qrtest
