// The black disc on white that the trace dialog's end-to-end tests draw and trace, with the
// distance of a point from its edge as drawn.
#pragma once

#include <algorithm>
#include <cmath>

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
