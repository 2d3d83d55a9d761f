// PB_PerspectiveQuad: the square the perspective span tests draw and hand to ImageMagick's
// Perspective distortion: its screen corners, texture coordinates and the matching control points.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdio>
#include <string>

// The square u, v in 0..1 at P0 + u A + v B in space, seen by a pinhole camera at the origin:
// screen x = 128 + 220 x / z, y = 120 + 220 y / z, wholly inside a 256-pixel view, depth 1 / z.
// `controls` pairs each corner's texel position, in a texture `texels` texels a side, with its
// screen position, as "-distort Perspective" reads them.
struct PB_PerspectiveQuad {
    CPB_Point3d pts[4];
    CPB_Point2d uvs[4];
    std::string controls;

    explicit PB_PerspectiveQuad(int texels)
    {
        const double p0[3] = {-1, -1, 2}, a[3] = {2, 0, 1}, b[3] = {0, 2, 2};
        const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = p0[k] + uv[i][0] * a[k] + uv[i][1] * b[k];
            const double sx = 128 + 220 * p[0] / p[2], sy = 120 + 220 * p[1] / p[2];
            pts[i] = CPB_Point3d{float(sx), float(sy), float(1 / p[2])};
            uvs[i] = CPB_Point2d{float(uv[i][0]), float(uv[i][1])};
            char point[96];
            std::snprintf(point, sizeof point, "%s%g,%g %.6f,%.6f", i ? " " : "", uv[i][0] * texels,
                          uv[i][1] * texels, sx, sy);
            controls += point;
        }
    }
};
