// QR_RiSpheres: spheres and particle points as Catmull-Rom patch meshes: a sphere is one object of a
// 12 x 9 control grid, each point its own 4 x 4 square turned towards the camera. The objects and
// their grids belong to the world's object list; every request leaves the current attribute record
// with the Catmull-Rom basis and steps of 1.
#pragma once

#include <cstdint>

struct QR_World;
struct QR_Object;
struct QR_CV;

// A sphere of `radius` between the heights zmin and zmax, swept thetamax degrees about z; the
// list is ignored. 0 when the object is complete, the samples given so far while its motion
// block waits for more, else the failing step's code.
int QR_RiSphereV(QR_World* world, float radius, float zmin, float zmax, float thetamax, int n, char** tokens,
                 void** values);
int QR_RiSphere(QR_World* world, float radius, float zmin, float zmax, float thetamax, ...);
// One camera-facing square per point of "P" (three floats each) of side "width" (one float each,
// default 1). 0 (also without "P"), else the failing step's code.
int QR_RiPointsV(QR_World* world, int npoints, int n, char** tokens, void** values);
int QR_RiPoints(QR_World* world, int npoints, ...);

// Shared by the geometry requests that make Catmull-Rom control grids.
// The object's final sample count: the transform's samples or the motion block's, at least 1.
int32_t QR_ri_finalSamples(QR_World* world);
// A new object with the Catmull-Rom basis set on the current record and room for its samples.
int QR_ri_newObject(QR_World* world, QR_Object** object);
// The object at `index` of the list when it is still open for samples; null otherwise.
QR_Object* QR_ri_openObject(QR_World* world, long index);
// A grid of nu x nv zeroed vertices into sample k; null (after the severe message) without memory.
QR_CV* QR_ri_newGrid(QR_World* world, QR_Object* object, int32_t k, int32_t nu, int32_t nv);
