// QR_ABufferComposite: the front-to-back compositing of an A-buffer's cells once a bucket is
// rasterised, shading each fragment's micropolygon vertices the first time a cell needs them, and
// the depth resolve of depth renders. Writes the buffer's `results` (alpha, red, green, blue a
// cell) and, for depths, the head fragment's `z`; shades on the buffer owner's thread.
//
//   aB_flattenPixels -> (sparse lattice) aB_indexSumPixels -> aB_getPixelColor / opacity -> QR_render_shade
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct aBuffer;
struct aB_pixel;

// Added to a lone fragment's depth by the depth resolve, where no fragment behind it gives a midpoint.
extern const float singlePolyOffset;

// The fragment's value of a layer: -1 the colour Ci, 0 to 2 the surface shader's custom outputs.
// Smooth interpolation shades the four corners and interpolates; any other takes the first
// corner's (shaded at the fragment's position under the irradiance pre-pass). Black for a missing,
// finished or grid-less object and for other layers.
QR_rgbColor aB_getPixelColor(QR_World* world, aB_pixel* fragment, int layer);
// The bilinear opacity of the four corners, shaded as for a ray when not yet shaded.
QR_rgbColor aB_getPixelOpacity(QR_World* world, aB_pixel* fragment);
// Composites one cell front to back over `background` into results[cell]: premultiplied colour,
// alpha the mean of the three channel coverages. Stops once every channel is past 0.995; a moving
// object's fragments that face the other way than the one before of the same object are skipped.
// An empty cell keeps its record. Always 0.
int aB_indexSumPixels(int cell, QR_rgbColor background, aBuffer* buffer, int layer);
int aB_sumPixels(int x, int y, QR_rgbColor background, aBuffer* buffer, int layer);
// Every cell over black, a coarse lattice of one cell in 25 first while an irradiance estimate is
// being built (maxError > 0, an occlusion cache and no cache file); stops when the render does.
// Always 0.
int aB_flattenPixels(aBuffer* buffer, int layer);
// The depth where the coverage passes half: the midpoint to the next fragment, or the lone last
// fragment's depth + singlePolyOffset, or 1e10; into the head fragment's z (once a cell, until the
// buffer empties), with the coverage as results[cell]'s alpha. `farDepth` is unused. Always 0.
int aB_indexSumZPixels(int cell, float farDepth, aBuffer* buffer);
