// Indirect diffuse light: stratified, cosine-distributed rays over the hemisphere above the point
// being shaded, their hits shaded in full, shared between neighbouring points through the frame's
// irradiance cache. Changes only the calling thread's world (and the shared cache).
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// The indirect diffuse irradiance at the current shading point, every channel >= 0. samples is the
// budget of a top-level call; rays start bias off the surface, and bias is added to every hit
// distance. V receives a unit vector: towards the nearest hit among the grazing rays, or the faced
// shading normal when there is none. A call made while another's sample hit is shaded (the ray-traced
// nodes are off) is a nested bounce: fewer rays, limited by giMaxDepth, cut at random from the third.
QR_rgbColor indirectDiffuse(QR_World* world, int samples, float bias, QR_point3& V);
