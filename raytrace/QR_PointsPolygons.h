// QR_PointsPolygons: the points-polygons object, a shared-vertex polygon mesh kept as arrays
// that its first split or dice hands polygon by polygon to the polygon request, and the
// bounding-box object, eight points per motion sample as an 8 x 1 control-vertex grid. A mesh
// owns its sample block (records and arrays in one allocation); a box owns its grids.
//
//   request -> mesh object -> bound (its P arrays) -> first split or dice:
//     each polygon -> polygon object (mesh's attribute and id) -> bound, blur rate, buckets
//     mesh released
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;
struct QR_Object;

// One motion sample of a mesh. The arrays point into the object's sample block.
struct QR_pointsPolygonsSample {
    int32_t numPolygons;
    int32_t numIndices;   // sum of the vertex counts
    int32_t numVertices;  // largest vertex index + 1
    int32_t* nverts;      // numPolygons vertex counts
    int32_t* verts;       // numIndices vertex indices, polygon after polygon
    QR_point3* P;         // numVertices positions, object space
    QR_point3* N;         // normals as given
    float* st;            // s, t per vertex
    QR_point3* Pref;      // reference positions (P when none was given)
};

// The sample block of `samples` records for meshes of these counts, zero-filled, the arrays
// wired; null when it cannot be had. Freed with QR_platform_free.
QR_pointsPolygonsSample* QR_pointsPolygons_newSamples(QR_World* world, int32_t samples, int32_t polygons,
                                                      int32_t indices, int32_t vertices);

// Always 1,000,000: a mesh is always split.
float QR_pointsPolygons_area(QR_World* world, QR_Object* object);
// Screen rectangle and nearestZ from every sample's points (with the displacement bound's eight
// offsets); culls a mesh outside the clipping depths. Always 0.
int QR_pointsPolygons_bound(QR_World* world, QR_Object* object);
// Hands every polygon of sample 0 to the polygon request and enters the polygons into the
// buckets; the mesh is released. No pieces; 0, or 2 when the render must stop.
int QR_pointsPolygons_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
int QR_pointsPolygons_dice(QR_World* world, QR_Object* object);
// Frees the sample block and marks the object for culling.
void QR_pointsPolygons_free(QR_World* world, QR_Object* object);

// Later grids become copies of grid 0 when the motion block gave fewer samples than the object
// carries: 0, or 2 when memory runs out (earlier copies stay).
int QR_boundingBox_copySample(QR_World* world, QR_Object* object);
// The projection of the box's grids (QR_objects_projectToScreen). Always 0.
int QR_boundingBox_bound(QR_World* world, QR_Object* object);
// Releases every grid and the grid list.
void QR_boundingBox_free(QR_World* world, QR_Object* object);
// Releases the geometry as free does: no pieces. Always 0.
int QR_boundingBox_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// A box is never diced: 0.
float QR_boundingBox_area(QR_World* world, QR_Object* object);
