// The renderer's objects as ray-tracing primitives: at frame end every ray-visible polygon (also
// those of a shared-vertex mesh) becomes triangles (or one quad), every Bezier patch of a patch
// mesh 18 diced triangles, every curve segment a pipe. Vertices go to world space and through the material's displacement first, so
// rays hit the displaced surface. The world owns the array and the primitives.
//
//   QR_QRAX_createTriangles -> count pass -> one array-new -> making pass
//        polygon: QR_QRAX_triangulatePoly    patch mesh: QR_QRAX_triangulatePatch -> QR_QRAX_dice
//        shared-vertex mesh: a triangle per triangle, two per quad    curve segment: one QRAX_Pipe
#pragma once

#include "raytrace/QRAX_Vector.h"
#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Object;

// While false (the default; nothing in the product sets it) a quadrilateral polygon becomes two
// triangles; while true one QRAX_Quad, or a QRAX_BilinearPatch when it is twisted.
extern bool traceQuads;

// Fills the world's primitive array and count from its object list (the count is what was made;
// no array when nothing is counted) and grows bounds by every polygon and patch vertex placed.
// Always 0. Throws std::bad_alloc when a primitive or the array cannot be had, the primitives made
// so far being in the array and counted.
int QR_QRAX_createTriangles(QR_World* world, QR_bounds3* bounds);
// Deletes the world's primitives, last first, and the array.
void QR_QRAX_deletePrimitives(QR_World* world);
// Widens bounds to hold p.
void QR_QRAX_growBounds(QR_bounds3* bounds, QR_point3 p);

// One polygon object's primitives at world->primitives[*next] onward; advances *next. 0.
int QR_QRAX_triangulatePoly(QR_World* world, QR_Object* object, int* next, QR_bounds3* bounds);
// One patch-mesh object's 18 triangles per Bezier patch, the same way: 0, or 2 when a window or a
// diced grid cannot be allocated (the triangles already made stay).
int QR_QRAX_triangulatePatch(QR_World* world, QR_Object* object, int* next, QR_bounds3* bounds);

// The thirteen inputs of a polygon's triangles: 1 is (CV0, CV1, CV3), 2 is (CV0, CV3, CV2).
struct QR_QRAX_TriangleCorners {
    QRAX_Vector3 P[3];
    QRAX_Vector2 st[3];
    QRAX_Vector3 N[3];
    QRAX_Vector3 PRef[3];
};
QR_QRAX_TriangleCorners QR_QRAX_getPolyTriangle1(const QR_polyCV* cvs);
QR_QRAX_TriangleCorners QR_QRAX_getPolyTriangle2(const QR_polyCV* cvs);
// The two triangles of the cell of a 4 x 4 grid whose first corner is index k: 1 is
// (k, k + 1, k + 4), 2 is (k + 1, k + 5, k + 4).
QR_QRAX_TriangleCorners QR_QRAX_getPatchTriangle1(const QR_CV* grid, int k);
QR_QRAX_TriangleCorners QR_QRAX_getPatchTriangle2(const QR_CV* grid, int k);

// The material's displacement pass at one vertex (world-space P, its Pref, N, s and t) of the
// object: the global P afterwards, which the pass moves only with "allowDisplacement" on.
QR_point3 QR_QRAX_displaceVertex(QR_World* world, QR_Object* object, QR_point3 P, QR_point3 PRef, QR_point3 N,
                                 float s, float t);

// N of the 16 CVs of a 4 x 4 grid from its positions (forward differences, backward on the last
// row and column); a zero vector normalises to (0, 0, 0). 0.
int QR_QRAX_calculateGeometricNormals(QR_World* world, QR_CV* grid);
// N of the 16 CVs bilinear between the corner normals a (u 0, v 0), b (u 1, v 0), c (u 0, v 1),
// d (u 1, v 1), normalised. 0.
int QR_QRAX_calculateSmoothedNormals(QR_World* world, QR_CV* grid, QR_point3 a, QR_point3 b, QR_point3 c,
                                     QR_point3 d);
// A new 4 x 4 diced grid (platform allocator, the caller frees it) at u, v in 0, 1/3, 2/3, 1 of the
// Bezier window, normals smoothed between the window's corner normals: 0, or 2 with *diced null.
int QR_QRAX_dice(QR_World* world, QR_Object* object, const QR_CV* window, QR_CV** diced);
