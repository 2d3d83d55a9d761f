// BRungeKutta4: one classical fourth-order Runge-Kutta step over an array of points with its
// first-derivative array and a second rate array carried along (for hair: positions, velocities
// and forces). The physics comes from the callbacks; nothing is kept between calls.
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

// Updates both working rate arrays in place for the given stage state.
typedef void (*BRungeKutta4Derivs)(VERTEX* state, VERTEX* rates1, VERTEX* rates2, int32_t n, void* user);
// May correct the candidate state and the rates in place.
typedef void (*BRungeKutta4Constrain)(VERTEX* start, VERTEX* candidate, VERTEX* rates1, VERTEX* rates2,
                                      int32_t n, void* user, float step, bool finalStep);

// result = start advanced by h; rates1 and rates2 come back as the weighted averages of their
// four stage values. When the working storage cannot be had the step is skipped, all arrays
// unchanged, and the result is false.
bool BRungeKutta4(VERTEX* start, VERTEX* result, VERTEX* rates1, VERTEX* rates2, int32_t n, float h,
                  BRungeKutta4Derivs derivs, BRungeKutta4Constrain constrain, void* user, bool finalStep);

void BRungeKutta4CopyDerivs(const VERTEX* src, VERTEX* dst, int n);
void BRungeKutta4ClearDerivs(VERTEX* a, int n);
// out = base + h·rates; `extra` is not read.
void BRungeKutta4ApplyDerivs(const VERTEX* base, VERTEX* out, const VERTEX* rates, const VERTEX* extra, int n,
                             float h);
// acc += h·rates.
void BRungeKutta4CombineDerivs(VERTEX* acc, const VERTEX* rates, int n, float h);
