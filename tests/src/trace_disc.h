// The black disc on white that the trace dialog's end-to-end tests draw and trace, with the
// distance of a point from its edge as drawn.
#pragma once

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

// The black disc the end-to-end cases trace: centre and radius in pixels (pixel corners), off the
// picture's centre so that a flipped axis shows.
struct Disc {
    float cx = 120.0f, cy = 70.0f, r = 40.0f;
    int width = 200, height = 160;
    bool Inside(int x, int y) const
    {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        return dx * dx + dy * dy < r * r;
    }
    // The distance from a point (pixels, y down) to the nearest pixel side between the disc's
    // pixels and the others.
    float EdgeDistance(float px, float py) const
    {
        auto segment = [&](float x0, float y0, float x1, float y1) {
            const float t = std::clamp((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0), 0.0f, 1.0f);
            return std::hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0)));
        };
        float best = 1e9f;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!Inside(x, y))
                    continue;
                if (!Inside(x - 1, y))
                    best = std::min(best, segment(x, y, x, y + 1));
                if (!Inside(x + 1, y))
                    best = std::min(best, segment(x + 1, y, x + 1, y + 1));
                if (!Inside(x, y - 1))
                    best = std::min(best, segment(x, y, x + 1, y));
                if (!Inside(x, y + 1))
                    best = std::min(best, segment(x, y + 1, x + 1, y + 1));
            }
        }
        return best;
    }
};

// Every point of the traced mesh, mapped back through the layer's shape (width x height) into
// picture pixels (y down), lies within a pixel of the disc's edge as drawn.
inline void ExpectPointsOnDiscEdge(M_Mesh* mesh, float shapeWidth, float shapeHeight, const Disc& d = Disc())
{
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
        const float px = (p.x / shapeWidth + 0.5f) * d.width;
        const float py = (0.5f - p.y / shapeHeight) * d.height;
        EXPECT_LE(d.EdgeDistance(px, py), 1.0f) << i << ": " << px << ", " << py;
    }
}

// The least and greatest distance of the mesh's points from the centre of their bounding box
// (their spacing along a traced circle is uneven, so their mean is no centre).
inline void RadiusRange(M_Mesh* mesh, float* lo, float* hi)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    *lo = 1e9f;
    *hi = 0.0f;
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
        const float r = std::hypot(p.x - cx, p.y - cy);
        *lo = std::min(*lo, r);
        *hi = std::max(*hi, r);
    }
}
