#include "raytrace/QR_StandIns.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

void spheremap(QR_point3 d, double* s, double* t)
{
    double x = d.x, y = d.y, z = d.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) {
        x /= length, y /= length, z /= length;
    }
    double u = std::atan2(y, x) / 6.283185307076;
    if (u <= 0) {
        u += 1;
    }
    *s = u;
    *t = std::acos(std::max(-1.0, std::min(1.0, z))) / 3.141592653538;
}

QR_point3 NonUniformTransform(QR_point3 p, const float* m)
{
    const float x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const float y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const float z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    if (w == 0) {
        return {x, y, z};
    }
    return {x / w, y / w, z};
}

float cubic(float t, float c0, float c1, float c2, float c3)
{
    return (-c0 + 3 * c1 - 3 * c2 + c3) * t * t * t + (3 * c0 - 6 * c1 + 3 * c2) * t * t + 3 * (c1 - c0) * t +
           c0;
}

bool illuminance(QR_World* world, QR_point3)
{
    QR_PrivateGlobals& g = world->privateGlobals;
    if (!g.illuminanceStart) {
        g.illuminanceStart = true;  // the loop ran through its light
        return false;
    }
    g.illuminanceStart = false;
    QR_point3 d = g.distantLightDirection;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0) {
        d = {d.x / length, d.y / length, d.z / length};
    }
    g.L = d;
    g.Cl = g.ClSpecular = {1, 1, 1};
    g.lightFactor = 1;
    return true;
}

void enableTranslucency(QR_World* world)
{
    world->translucency = true;
}

void disableTranslucency(QR_World* world)
{
    world->translucency = false;
}

float step(float edge, float x)
{
    return x >= edge ? 1.0f : 0.0f;
}

float smoothstep(float e0, float e1, float x)
{
    if (x < e0) {
        return 0;
    }
    if (x >= e1) {
        return 1;
    }
    const float t = (x - e0) / (e1 - e0);
    return t * t * (3 - 2 * t);
}

QR_hsvColor rgb2hsv(QR_rgbColor c)
{
    const float high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    const float range = high - low;
    QR_hsvColor out = {0, std::fabs(high) > 0.0000001f ? range / high : 0, high};
    if (out.s == 0 || range <= 0) {
        return out;
    }
    float h;
    if (c.r == high) {
        h = (c.g - c.b) / range;
    } else if (c.g == high) {
        h = 2 + (c.b - c.r) / range;
    } else {
        h = 4 + (c.r - c.g) / range;
    }
    h /= 6;
    out.h = h < 0 ? h + 1 : h;
    return out;
}

QR_rgbColor hsv2rgb(QR_hsvColor c)
{
    if (c.s == 0) {
        return {c.v, c.v, c.v};
    }
    double degrees = std::fmod(static_cast<double>(c.h) * 360.0, 360.0);
    if (degrees < 0) {
        degrees += 360.0;
    }
    const float h = static_cast<float>(degrees / 60.0);
    const int sector = std::min(static_cast<int>(h), 5);
    const float f = h - sector;
    const float p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    switch (sector) {
        case 0:
            return {c.v, t, p};
        case 1:
            return {q, c.v, p};
        case 2:
            return {p, c.v, t};
        case 3:
            return {p, q, c.v};
        case 4:
            return {t, p, c.v};
        default:
            return {c.v, p, q};
    }
}

namespace {

// One channel of an HSL colour: m1 and m2 the lower and upper level, hue in turns.
float HslChannel(float m1, float m2, float hue)
{
    hue -= std::floor(hue);
    if (hue * 6 < 1) {
        return m1 + (m2 - m1) * hue * 6;
    }
    if (hue * 2 < 1) {
        return m2;
    }
    if (hue * 3 < 2) {
        return m1 + (m2 - m1) * (2.0f / 3 - hue) * 6;
    }
    return m1;
}

}  // namespace

QR_rgbColor hsl2rgb(QR_hslColor c)
{
    const float m2 = c.l <= 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    if (m2 <= 0) {
        return {0, 0, 0};
    }
    const float m1 = 2 * c.l - m2;
    return {HslChannel(m1, m2, c.h + 1.0f / 3), HslChannel(m1, m2, c.h), HslChannel(m1, m2, c.h - 1.0f / 3)};
}

QR_rgbColor promoteFloat_color(float f)
{
    return {f, f, f};
}

QR_point3 calculatenormal(QR_World* world, SMP_node*, QR_point3)
{
    return world->privateGlobals.globals.N;
}

int QR_render_strokeZ(QR_World*)
{
    return 0;
}

QR_OcclusionCache* QR_OcclusionCache::QR_CreateOcclusionCache(const QR_bounds3& bounds, const float& cellSize)
{
    return new QR_OcclusionCache{bounds, cellSize, false};
}

void QR_DeleteOcclusionCache(QR_OcclusionCache* cache)
{
    delete cache;
}

QR_IrradianceCache* QR_IrradianceCache::QR_CreateIrradianceCache(const QR_bounds3& bounds, const float& cellSize)
{
    return new QR_IrradianceCache{bounds, cellSize, false};
}

bool QR_IrradianceCache::Save(const char* file) const
{
    FILE* f = QR_platform_fopen(file, "wb");
    if (f == nullptr) {
        return false;
    }
    const uint8_t flag = prepass ? 1 : 0;
    const bool ok = fwrite(&bounds, sizeof bounds, 1, f) == 1 && fwrite(&cellSize, sizeof cellSize, 1, f) == 1 &&
                    fwrite(&flag, 1, 1, f) == 1;
    return fclose(f) == 0 && ok;
}

bool QR_IrradianceCache::Load(const char* file)
{
    FILE* f = QR_platform_fopen(file, "rb");
    if (f == nullptr) {
        return false;
    }
    QR_bounds3 b;
    float size;
    uint8_t flag;
    const bool ok = fread(&b, sizeof b, 1, f) == 1 && fread(&size, sizeof size, 1, f) == 1 && fread(&flag, 1, 1, f) == 1;
    fclose(f);
    if (ok) {
        bounds = b;
        cellSize = size;
        prepass = flag != 0;
    }
    return ok;
}

void QR_DeleteIrradianceCache(QR_IrradianceCache* cache)
{
    delete cache;
}

void QR_indirect_prepass(QR_World*) {}
