// QR_Lens: the depth-of-field circle of confusion and the mapping between screen and raster
// (frame) coordinates, read from the world's lens and image fields. Owns nothing.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// The raster offsets that screenToFrame adds, in pixels.
inline constexpr float sXOff = 0.0f;
inline constexpr float sYOff = 0.5f;

// Diameter in pixels of the circle of confusion at camera depth z; 0 without depth of field
// (fStop 100000 or more, or a depth-only render).
float QR_render_calculateCoC(QR_World* world, float z);
// Screen to raster: x mirrored, both axes scaled by rasterScale, the offsets added.
QR_point3 QR_render_screenToFrame(QR_World* world, QR_point3 p);
// Raster to screen: the offsets taken off and the scale undone, x left unmirrored (the callers
// mirror it as their projection needs).
QR_point3 QR_render_frameToScreen(QR_World* world, QR_point3 f);
