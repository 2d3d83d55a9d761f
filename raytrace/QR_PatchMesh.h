// QR_PatchMesh: the patch-mesh object's operations: its motion samples (grids of control
// vertices), copying the first sample into later ones, turning bilinear meshes into Bezier
// blocks, bounding, freeing, the screen lengths and area that split and dice decide on, smoothed
// normals and the scaled Bezier basis. An object owns its samples and their grids.
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Object;

// One motion sample of a patch mesh: nu x nv vertices, rows of u (the grid record of the core:
// nu is uSize, nv vSize).
using QR_patchSample = QR_Grid;

// Later samples become independent copies of sample 0 when the open motion block gives fewer
// samples than the object carries: 0, or 2 when memory runs out.
int QR_patchMesh_copySample(QR_World* world, QR_Object* object);
// Every bilinear cell becomes a 4 x 4 Bezier block in place (P and N at 0, 0.333, 0.667, 1;
// Pref as P), s and t set across the mesh, then the object is bounded: 0, or 2.
int QR_patchMesh_convertBilinearToBezier(QR_World* world, QR_Object* object);
// The projection of the object (QR_objects_projectToScreen).
int QR_patchMesh_bound(QR_World* world, QR_Object* object);
// Releases every sample's grid and the sample array.
void QR_patchMesh_free(QR_World* world, QR_Object* object);
// The longest row times the longest column on screen, in square pixels.
float QR_patchMesh_area(QR_World* world, QR_Object* object);
// Raster lengths of one row or column of one sample (0 under two vertices).
float QR_patchMesh_spanlengthU(QR_World* world, QR_Object* object, int sample, int row);
float QR_patchMesh_spanlengthV(QR_World* world, QR_Object* object, int sample, int column);
float QR_patchMesh_maxSpanlengthU(QR_World* world, QR_Object* object);
float QR_patchMesh_maxSpanlengthV(QR_World* world, QR_Object* object);
// Normals of a grid the size of the first sample, bilinear between the corner normals c00 (0, 0),
// c10 (nu-1, 0), c01 (0, nv-1), c11 (nu-1, nv-1), normalised. Always 0.
int QR_patchMesh_calculateSmoothedNormals(QR_World* world, QR_CV* grid, QR_Object* object, QR_point3 c00,
                                          QR_point3 c10, QR_point3 c01, QR_point3 c11);
// The Bezier basis with its columns times x^3, x^2, x and 1.
void QR_patchMesh_fillBezierMatrix(float x, float* out);
