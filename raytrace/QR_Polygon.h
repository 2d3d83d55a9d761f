// QR_Polygon: the polygon object, a four-corner bilinear patch with per-corner values, and its
// operations: bound (cull and screen rectangle), split in halves, dice into QR_CV grids at the
// shading rate, area. An object owns its corner block (primitiveData) until dicing replaces it by
// grids. The smooth-polygon and points-polygons kinds (QR_SmoothPolygon.h, QR_PointsPolygons.h)
// keep their corners in the same record.
//
//   request (QR_RiPolygons.h) -> corners per motion sample -> QR_polygon_bound
//   bucket driver -> area too large -> QR_polygon_split (one-sided cull, halve along u or v)
//                 -> small enough   -> QR_polygon_dice  (2 x 2 grid, projected, nu x nv lerp)
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Object;

// One polygon corner. Corners are in patch order: 0 (u 0, v 0), 1 (u 1, v 0), 2 (u 0, v 1),
// 3 (u 1, v 1); the perimeter runs 0, 1, 3, 2. An object holds four per motion sample.
struct QR_polyCV {
    QR_point3 P;       // object space
    QR_point3 raster;  // x, y in pixels, z camera depth; written by the bound
    QR_point3 Pref;    // reference position (P when none was given)
    QR_point3 N;       // shading normal, world space
    float s, t;
};
static_assert(sizeof(QR_polyCV) == 56, "a corner is 14 floats: the render job stores it so");

// Object flag values of the polygon kinds.
enum : uint32_t {
    QR_OBJECT_FROM_TRIANGLE = 0x20,    // corners 2 and 3 nearly equal: traced as one triangle
    QR_OBJECT_POLYGON_SAMPLES = 0x40,  // primitiveData holds QR_polyCV corners
    QR_OBJECT_POINTS_POLYGONS = 0x80,
};

// Culls the object (bounding sphere outside a view plane, depth range outside the clipping range)
// or sets screenRect, nearestZ and every corner's raster. Always 0.
int QR_polygon_bound(QR_World* world, QR_Object* object);
// Culls a one-sided polygon facing away (both results null), or halves it across its longer
// object-space direction of sample 0: *first is the object, *second a new object. 0, 2 when the
// second half's corners cannot be had (it stays registered without data), or a failed add's code.
int QR_polygon_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// One QR_CV grid per motion sample at the shading rate (at most gridSize vertices), projected to
// raster; the corner block is freed. A polygon reaching the eye plane is removed. 0, or 2.
int QR_polygon_dice(QR_World* world, QR_Object* object);
// Twice the screen area of sample 0 in square pixels (triangles 0 1 2 and 1 2 3); 0 without data.
float QR_polygon_area(QR_World* world, QR_Object* object);

// a + (b - a) t for each of the 14 floats.
QR_polyCV QR_polyCV_lerp(float t, QR_polyCV a, QR_polyCV b);
// Twice the area of the triangle's x-y projection.
float QR_calcTriangle2Area(QR_point3 a, QR_point3 b, QR_point3 c);
// Unit Newell normal of the loop through the P of vertices 0, 1, 2, 3; (0, 1, 0) for null,
// (0, 0, 0) when the loop has no area.
QR_point3 QR_polygon_getNormal(QR_CV* cvs);
