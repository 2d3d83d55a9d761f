// QR_Samplers: which sub-pixel samples of one pixel a micropolygon covers, at what depth and where
// inside it, for still, lens-blurred and moving micropolygons and for depth-only renders. Each
// covered sample becomes one A-buffer record of the world; the occlusion buffer is written unless
// the object's attribute asks otherwise. They keep nothing between calls.
//
// Corners are four vertex copies in micropolygon order (i, i + 1, i + uSize + 1, i + uSize); only
// their raster x, y and depth are read. Sample (i, j) of pixel (x, y) sits at (x + i/sx, y + j/sy)
// in raster pixels and fills A-buffer cell ((int)((x - x0) sx) + i, (int)((y - y0) sy) + j), (x0, y0)
// the origin of the A-buffer's bucketRect. Results: 0, or the first non-zero aB_addPixel result.
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;
struct QR_Object;

// Coverage of raster point p by the quad's triangles (q0, q1, q2), then (q2, q3, q0) (or the other
// way round when `firstTriangle` is 1): true with the bilinear (u, v) of p and, in firstTriangle,
// the triangle that held it.
bool QR_render_coverSample(const QR_point3 quad[4], QR_point2 p, int* firstTriangle, float* u, float* v);
// The depth at (u, v): z0 + (z1 - z0) u blended towards z3 + (z2 - z3) u by v.
float QR_render_sampleDepth(const QR_point3 quad[4], float u, float v);
// The time code conversion of the moving sampler: truncation, negatives and NaN 0, saturated at
// 2^32 - 1.
uint32_t QR_render_toUint32(double value);

int QR_render_superSampleMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                      int index, const QR_CV* corners, int x, int y);
// One sample at p, one cell per pixel ((int)(p.x - x0), (int)(p.y - y0)). Always 0.
int QR_render_superSampleZPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object, int index,
                                  const QR_CV* corners, QR_point2 p);
// Each sample looks through its own lens point of the sampling net: corner k shifts by its circle
// of confusion coc[k] (pixels). `bound` is not used.
int QR_render_superSampleBlurredMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                             int index, const QR_CV* corners, int x, int y, QR_Rect bound,
                                             const float coc[4]);
// corners[0] at the first time sample, corners[1] at the second; each sample takes its own time in
// the shutter from the motion numbers scrambled per pixel, the same in every render. coc[0..3] at
// the first time, coc[4..7] at the second, used when `lens`. `bound` is not used.
int QR_render_superSampleMovingMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                            int index, const QR_CV corners[2][4], float shutterStart,
                                            float shutterLength, int x, int y, QR_Rect bound, bool lens,
                                            const float coc[8], float zmin);
