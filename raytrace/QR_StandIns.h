// Services of the shading side until their own parts land: the irradiance and occlusion caches
// and the light loop.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// The irradiance side's caches until they land: records of the scene bounds, the cell size and
// the prepass flag; the flatten pass only asks whether the world has an occlusion cache.
struct QR_OcclusionCache {
    QR_bounds3 bounds;
    float cellSize;
    bool prepass;
    static QR_OcclusionCache* QR_CreateOcclusionCache(const QR_bounds3& bounds, const float& cellSize);
};
void QR_DeleteOcclusionCache(QR_OcclusionCache* cache);

struct QR_IrradianceCache {
    QR_bounds3 bounds;
    float cellSize;
    bool prepass;
    static QR_IrradianceCache* QR_CreateIrradianceCache(const QR_bounds3& bounds, const float& cellSize);
    // The three fields as binary; false when the file cannot be written or read (nothing changed).
    bool Save(const char* file) const;
    bool Load(const char* file);
};
void QR_DeleteIrradianceCache(QR_IrradianceCache* cache);
// The indirect-light prepass: nothing to do yet.
void QR_indirect_prepass(QR_World* world);

// ---- Shading until the node evaluators and the light loop land ----

// One distant light of colour 1 and shadow factor 1 along the thread's distantLightDirection:
// true once with its light globals set, then false, which readies the next loop.
bool illuminance(QR_World* world, QR_point3 P);
