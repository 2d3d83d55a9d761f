#include "raytrace/QR_StandIns.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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
