// QR_Displace: the stages a diced grid goes through on the render thread that holds its object:
// displacement and bump before rasterisation, the shading globals of one vertex, geometric
// normals, and lazy shading of one vertex when the A-buffer needs its colour. Writes into the
// object's first grid and the thread's own QR_PrivateGlobals only.
//
//   QR_render_displace: project, Ng, displacement pass (moves P), project, bump pass (bends N)
//   QR_render_shade:    setupGlobals, surface shader or the built-in look, atmosphere
#pragma once

#include "raytrace/QR_Grid.h"

struct QR_World;
struct QR_Object;

// Ng of every vertex of `vertices`, laid out as the object's first grid, in world space (object
// to world of time sample 0): from the quad at the vertex, the last one in the last row and
// column; a degenerate quad repeats the normal before it, (0, 1, 0) at first. Always 0.
int QR_render_calculateGeometricNormals(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                        QR_CV* vertices);
// Displaces the object's first grid through its surface shader's displacement input (when the
// world allows it) and bends its normals through the bump input; faceted normals without one.
// Later motion samples keep their positions; the shader passes stop when the render does
// (renderStarted cleared). Always 0; the object's flags tell whether projection released it.
int QR_render_displace(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object);
// Loads the shading globals for vertex `index` of the object's first grid: world position, view
// direction, normals facing along N, texture coordinates and their steps, derivatives along u
// and v (a mirrored neighbour in the last column and row). Always 0.
int QR_render_setupGlobals(QR_World* world, QR_Object* object, int index);
// Shades vertex `index` of the first grid once: the surface shader, or the built-in plastic look
// under the light loop, then the atmosphere; stores Ci, Oi, surfaceTag and the custom outputs
// and sets `shaded`. A released object shades to black with zero opacity. `layer` is unused.
QR_rgbColor QR_render_shade(QR_World* world, QR_Object* object, int index, int layer);
// Shades vertex `index` as if it lay at `at` (the shading globals come from this copy, the
// neighbours from the grid), so the grid's vertex is never moved while other threads rasterise
// it. Stores Ci, Oi, surfaceTag and the custom outputs into the grid's vertex and sets
// `shaded`; its positions and normals stay its own.
QR_rgbColor QR_render_shadeAt(QR_World* world, QR_Object* object, int index, const QR_CV& at);
// Whether the frame's vertices are to shade a whole grid at a time with caches of its own
// (QR_render_shadeGrid): in a frame that is not a pre-pass, when the occlusion or the irradiance
// cache is on and a light or a shader of the frame may ask it. Read once as the frame is set up
// (the world's gridCaches).
bool QR_render_gridCaches(const QR_World* world);
// Shades every vertex of the object's first grid not yet shaded, in vertex order, with occlusion
// and irradiance caches made for this grid alone (the frame's irradiance cache answers what
// these lack, for what its file gave). What a point finds in a cache thus depends only on its
// grid, never on what other threads shaded first, so the frame is the same on any thread count.
// The caller holds the object's shading lock.
void QR_render_shadeGrid(QR_World* world, QR_Object* object);
