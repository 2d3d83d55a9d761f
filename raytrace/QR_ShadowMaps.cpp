/*
 * Answers how much of a depth map around a projected point lies nearer than that point.
 * float_shadow looks up the map by id and passes it to QR_shadowMap_coverage, which takes four
 * overlapping windows from float_shadow_getCornerCoverage and blends them by the point's position
 * between texels. No state is kept between calls, so equal arguments over the same map and texture
 * table repeat the same jitter.
 */
#include "raytrace/QR_ShadowMaps.h"

#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Utils.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr float kBiasVariance = 0.5f;  // a sample compares against stored + bias (1 + 0.5 u)

}  // namespace

float float_shadow_getCornerCoverage(int x, int y, float bias, float blur, float depth, const QR_pixMap* map)
{
    // A blur of 1.4 gives r = 1 and 4 texels, 2 gives 16; below 0.5 r is 0 and the point counts as
    // lit.
    const int r = static_cast<int>(static_cast<double>(blur) + 0.5);
    if (r <= 0 || map == nullptr || map->pixelData == nullptr) {
        return 0;
    }
    const float width = map->bounds.xmax, height = map->bounds.ymax;
    int visited = 0, inFront = 0, q = 1;  // the random index restarts for every window
    for (int yy = y - r; yy < y + r; ++yy) {
        const bool rowInside = yy >= 1 && static_cast<float>(yy) < height - 1;
        for (int xx = x - r; xx < x + r; ++xx) {
            // Counted before the border test, so a window hanging over the edge fades towards lit.
            ++visited;
            if (!rowInside || xx < 1 || !(static_cast<float>(xx) < width - 1)) {
                continue;
            }
            const float u = QR_random(q++);
            float stored;
            std::memcpy(&stored, QR_pixMap_texel(map, xx, yy), sizeof stored);
            if (depth > stored + bias + bias * kBiasVariance * u) {
                ++inFront;
            }
        }
    }
    return visited == 0 ? 0.0f : static_cast<float>(inFront) / static_cast<float>(visited);
}

float QR_shadowMap_coverage(const QR_pixMap* map, float s, float t, float depth, float bias, float blur)
{
    // With width 512 and s = 0.5, fx is 255.5: columns 255 and 256, blended half and half.
    const float fx = (map->bounds.xmax - 1) * s, fy = (map->bounds.ymax - 1) * t;
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int px = static_cast<int>(flx), py = static_cast<int>(fly);
    const float c00 = float_shadow_getCornerCoverage(px, py, bias, blur, depth, map);
    const float c10 = float_shadow_getCornerCoverage(px + 1, py, bias, blur, depth, map);
    const float c01 = float_shadow_getCornerCoverage(px, py + 1, bias, blur, depth, map);
    const float c11 = float_shadow_getCornerCoverage(px + 1, py + 1, bias, blur, depth, map);
    const float ax = fx - flx, ay = fy - fly;
    const float a = c00 + (c10 - c00) * ax;
    const float b = c01 + (c11 - c01) * ax;
    return a + (b - a) * ay;
}

float float_shadow(QR_World* world, int id, QR_point3 p, float bias, float blur)
{
    const QR_pixMap* map = QR_pixMap_getTexturePixMap(world, id);
    return map == nullptr ? 0.0f : QR_shadowMap_coverage(map, p.x, p.y, p.z, bias, blur);
}
