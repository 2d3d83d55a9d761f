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
// A bicubic mesh of the attribute record's bases and steps becomes a Bezier mesh (a new object)
// cut into 4 x 4 pieces; the mesh and the input are retired. 0, 2 when memory runs out, 3 when a
// sample has fewer than 4 points in u or v (nothing changed), or the code of a failed object add.
int QR_patchMesh_convertBicubicToBezier(QR_World* world, QR_Object* object);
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

// ---- Splitting and dicing (QR_PatchMeshSplit.cpp) ----
//   core submits a mesh -> splitBezier: 4 x 4 pieces, smooth normals, bounded
//   piece too large     -> split: back-face cull, or halve in u or v (findSplit)
//   piece small enough  -> dice: micropolygon grid of at most gridSize vertices

// The mesh's depth-of-field factor (cocFactor) from the largest circle of confusion of sample 0's
// vertices on screen: 1 / largest within 0.01 to 1, 1 at 0.1 pixel or less; unchanged without
// depth of field.
void QR_patchMesh_setDofRateFactor(QR_World* world, QR_Object* mesh);
// Cuts a Bezier mesh into 4 x 4 pieces (windows every 3 vertices) with normals bilinear between
// their corners' geometric normals, bounds them and retires the mesh: 0, 2, or an add's code.
int QR_patchMesh_splitBezier(QR_World* world, QR_Object* mesh);
// The same cut; the pieces keep the mesh's normals.
int QR_patchMesh_splitBezier_keepNormals(QR_World* world, QR_Object* mesh);
// True when the next split halves the piece in v: by the longer screen direction, or by the
// parity of splitCount when a vertex lies at or behind the eye plane.
bool QR_patchMesh_findSplit(QR_World* world, QR_Object* object);
// Culls a back-facing piece (both results null) or halves it: the object keeps the half nearer
// parameter 0, *second is a new object. A culled object is both results. 0, 2 or an add's code.
int QR_patchMesh_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// Replaces every sample by a grid of about one vertex per shading-rate step, at most gridSize
// vertices, projected to raster; a piece reaching the eye plane is retired. 0, or 2 when memory
// runs out.
int QR_patchMesh_dice(QR_World* world, QR_Object* object);
