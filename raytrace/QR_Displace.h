// QR_Displace: the displacement stage of a diced grid; for now the geometric normals every
// later stage (and the patch-mesh splitter) reads. Writes into the caller's vertices only.
#pragma once

#include "raytrace/QR_Grid.h"

struct QR_World;
struct QR_Object;

// Ng of every vertex of `vertices`, laid out as the object's first grid, in world space (object
// to world of time sample 0): from the quad at the vertex, the last one in the last row and
// column; a degenerate quad repeats the normal before it, (0, 1, 0) at first. Always 0.
int QR_render_calculateGeometricNormals(QR_World* world, QR_PrivateGlobals* globals, QR_Object* object,
                                        QR_CV* vertices);
