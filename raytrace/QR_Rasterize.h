// QR_Rasterize: turns an object's displaced grid into A-buffer samples of the current bucket,
// micropolygon by micropolygon, through the samplers of QR_Samplers.h. Nothing is shaded here.
//
//   QR_render_rasterizePatch          whole-grid occlusion test (still grids), then per micropolygon:
//     QR_render_rasterizeMicroPolygon         still: regular samples, or the lens sampler
//     QR_render_rasterizeMovingMicroPolygon   moving: the motion sampler over the shutter bound
#pragma once

#include "raytrace/QR_Grid.h"

struct QR_World;
struct QR_Object;

// 0 when done, nothing to draw or the render stops (renderStarted cleared); else the first
// non-zero micropolygon result (2: the A-buffer is exhausted).
int QR_render_rasterizePatch(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object);
// corners: four vertex copies in micropolygon order.
int QR_render_rasterizeMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object, int index,
                                    const QR_CV corners[4]);
// corners[0] from the first time sample's grid, corners[1] from the second.
int QR_render_rasterizeMovingMicroPolygon(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                          int index, const QR_CV corners[2][4]);
