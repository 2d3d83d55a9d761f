// QR_SmoothPolygon: the smooth-polygon object, a polygon whose corners carry normals. Its first
// split or dice turns every motion sample into a 4 x 4 Bezier patch whose tangent plane at each
// corner is square to that corner's normal; from then on it is a patch-mesh object. The object
// owns its corners (QR_polyCV, QR_Polygon.h) until the conversion, its grids afterwards.
//
//   request -> corners, these operations -> first split or dice -> convertBilinearToBezier
//           -> patch-mesh operations (QR_PatchMesh.h), kind bit 4
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Object;

// The polygon bound widened on every side, and nearestZ lowered, by a third (0.333) of the larger
// screen extent. Always 0.
int QR_smoothPolygon_bound(QR_World* world, QR_Object* object);
// Triangles (0, 1, 2) and (3, 1, 2) of sample 0's raster, each twice its area; 0 without samples.
float QR_smoothPolygon_area(QR_World* world, QR_Object* object);
// Converts, then splits as a patch mesh. A failed conversion is reported ("Out of memory!" for 2),
// the object removed and the code answered; 4 passes on; other split failures are reported and
// remove the object.
int QR_smoothPolygon_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// Converts, then dices as a patch mesh. A failed conversion is reported, the object removed: 0.
// Otherwise the dice's 4 or 2, else 0.
int QR_smoothPolygon_dice(QR_World* world, QR_Object* object);
// Every sample's four corners become 16 Bezier control vertices: the bilinear patch at 0, 0.3333,
// 0.6666, 1 in u and v, each corner's three neighbours projected along its normal onto its tangent
// plane (normals back in object space through time sample 0). Installs the patch-mesh operations
// and sets kind bit 4. 0, or 2 when memory runs out.
int QR_smoothPolygon_convertBilinearToBezier(QR_World* world, QR_Object* object);
// The same from bilinear 2 x 2 grids the object already holds, each neighbour moved by the weight
// of its corner (corner order 0, 3, 12, 15; at least 0.00001); then bounded. 0, or 2.
int QR_smoothPolygon_convertBilinearToBezier_w(QR_World* world, QR_Object* object, const float* weights);
// a + (projection of b along n onto n . x + d = 0 - a) * max(w, 0.00001).
QR_point3 QR_smoothPolygon_computeTangents(QR_point3 a, QR_point3 b, QR_point3 n, float d, float w);
