// Shadow-map coverage: the fraction of a depth map's texels around a projected point that lie in
// front of it, percentage-closer filtered with a jittered bias. Only reads the map and the world's
// texture table.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_pixMap;

// Coverage (0 lit, 1 shadowed) at map coordinates (p.x, p.y) in [0, 1] and depth p.z of the map
// with texture id `id`; 0 when the id has no pixmap.
float float_shadow(QR_World* world, int id, QR_point3 p, float bias, float blur);
// Coverage of the window around texel (x, y): 2r x 2r texels, r = int(blur + 0.5), columns x - r to
// x + r - 1. Texels on the map's border and outside it are counted and never occlude.
float float_shadow_getCornerCoverage(int x, int y, float bias, float blur, float depth, const QR_pixMap* map);
// The bilinear blend of the four corner windows around (s, t); the map must not be null.
float QR_shadowMap_coverage(const QR_pixMap* map, float s, float t, float depth, float bias, float blur);
