#include "raytrace/QR_Lens.h"

#include "raytrace/QR_World.h"

#include <cmath>

float QR_render_calculateCoC(QR_World* world, float z)
{
    if (world->fStop >= 100000.0f || world->displayMode == 2) {
        return 0;
    }
    const float f = world->focalLength, d = world->focalDistance;
    const float zi = f * z / (z - f);  // image distance of the depth
    const float zf = f * d / (d - f);  // image distance of the focal plane
    return std::fabs((zi - zf) * (f / (world->fStop * zi))) * world->rasterScale * 2;
}

QR_point3 QR_render_screenToFrame(QR_World* world, QR_point3 p)
{
    return {-p.x * world->rasterScale + sXOff + world->xOffset,
            p.y * world->rasterScale + sYOff + world->yOffset, p.z};
}

QR_point3 QR_render_frameToScreen(QR_World* world, QR_point3 f)
{
    // The offsets come off again: a point mapped to the raster and back lands where it started.
    return {(f.x - sXOff - world->xOffset) / world->rasterScale,
            (f.y - sYOff - world->yOffset) / world->rasterScale, f.z};
}
