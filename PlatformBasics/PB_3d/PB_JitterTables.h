// The accumulation jitter tables of the render context: best-candidate sample positions about
// the pixel centre, each beginning with (0, 0). Constant data written by tools/make-jitter-tables.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

extern const CPB_Point2d bestcand[206];      // within 0.875 of the centre
extern const CPB_Point2d bestcand3[256];     // within 0.875 of the centre
extern const CPB_Point2d bestcandOrig[256];  // within 0.5 on each axis
