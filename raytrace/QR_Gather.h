// Sampling built-ins that cast many rays from the point being shaded: the gather loop over a cone
// of directions and ambient occlusion over the hemisphere, fed from and into the frame's occlusion
// cache. They change only the calling thread's world (and the shared cache).
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// One ray of a gather loop: 1 with *hit and the outputs set, 0 when the loop is over (which
// rewinds it) or cannot run (inside shadow rays and other indirect samples). The caller repeats the
// call with the same arguments until it returns 0. The variable arguments are up to four output
// pointers, ended by a null: hit colour, hit opacity (QR_rgbColor*), hit position, hit normal
// (QR_point3*). The rays spread over a cone of full apex angle `angle` degrees around dir; the
// category is not used.
int gather(QR_World* world, char* category, QR_point3 P, QR_point3 dir, float angle, int samples,
           unsigned char* hit, ...);

// The unoccluded fraction of the hemisphere above the point, 1 open to 0 closed, over rings of
// rays reaching maxDist from the point moved bias along the geometric normal. 1 when no ray can
// be cast; strength is not used (callers apply it).
float ambient_occlusion(QR_World* world, float samples, float maxDist, float bias, float strength);
