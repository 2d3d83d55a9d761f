// Soft shadows of spherical lights: shadow rays spread over the disk the light presents to the
// shading point. Borrows the calling thread's world; writes only its ray-differential block.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// The visibility (1 lit, 0 blocked) of a sphere of `radius` at `dist` along the unit direction L from
// P, from `samples` shadow rays over a rotated Halton sequence; the first third decides alone when its
// samples agree.
void QR_areaLights_softShadow(QR_World* world, QR_point3 P, QR_point3 L, float dist, float radius,
                              QR_rgbColor* visibility, int samples);
// Pair i (0 to 1,023) of the Halton table: bases 2 and 3 for indices 1 to 1,023, then (0, 0).
QR_point2 QR_areaLights_halton(int i);
