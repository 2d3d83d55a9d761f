#include "rv_base/rv_point.h"

// RV_Point is header-only; this unit keeps the one-pair-per-class layout.
