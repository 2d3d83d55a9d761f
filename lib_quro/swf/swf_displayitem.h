// Placements of shapes and clips in a movie's or clip's frames (Ming's names, on an opaque handle).
// SWFMovie_add and SWFMovieClip_add return an item owned by that movie or clip; its position,
// rotation, scale and colour multiplier are written when the frame ends (PlaceObject2), and later
// changes move it in the next frame.
#pragma once

struct SWFDisplayItem_s;

// Pixels, y down.
void SWFDisplayItem_moveTo(SWFDisplayItem_s* item, double x, double y);
// Degrees, counter-clockwise on screen; applied after the scale.
void SWFDisplayItem_rotateTo(SWFDisplayItem_s* item, double degrees);
void SWFDisplayItem_scaleTo(SWFDisplayItem_s* item, double x, double y);
// Multipliers of red, green, blue and alpha (1 keeps them), within ±64.
void SWFDisplayItem_setColorMult(SWFDisplayItem_s* item, float r, float g, float b, float a);
