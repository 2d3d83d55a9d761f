// QR_pixMap: the renderer's one image record (frame buffer, textures, shadow maps, host images).
// It owns its pixel storage unless it is of the host kind; for the mip-mapped kind pixelData
// points at a QFIMipMap.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

enum : uint32_t {
    QR_PIXMAP_COLOR = 1,
    QR_PIXMAP_COLOR_DEPTH = 2,
    QR_PIXMAP_DEPTH = 4,
    QR_PIXMAP_SUMMED_AREA = 8,
    QR_PIXMAP_FLOAT_COLOR = 16,
    QR_PIXMAP_MIPMAP = 32,
    QR_PIXMAP_HOST = 64,
};

struct QR_pixMap {
    QR_Rect bounds;  // pixels; x min and y min are 0
    uint32_t flags;  // kind
    int32_t compCount, compSize, chunkSize, rowBytes;
    float sourceGamma;
    void* pixelData;
    void* extraPlane;  // one 32-bit cell per pixel, or null
    float worldToLocal[16];
    float localToParam[16];
    void (*releaseCallback)(void* pixelData);
};
