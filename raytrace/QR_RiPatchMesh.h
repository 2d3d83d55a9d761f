// QR_RiPatchMesh: the patch-mesh requests, which add a mesh of control points as a patch-mesh
// object (one motion sample per call inside a motion block) and turn it into Bezier form. The
// object and its grids belong to the world's object list.
#pragma once

struct QR_World;

// type: "bilinear" when it contains that word, else bicubic; the wrap modes are accepted and the
// mesh is always non-periodic. "P" (nu * nv points, row after row) is required, "PRef" optional.
// 0 when the object is complete, the samples given so far while its motion block waits for more,
// 3 for a missing "P" or too few points, else the failing step's code.
int QR_RiPatchMeshV(QR_World* world, char* type, int nu, char* uwrap, int nv, char* vwrap, int n,
                    char** tokens, void** values);
int QR_RiPatchMesh(QR_World* world, char* type, int nu, char* uwrap, int nv, char* vwrap, ...);
