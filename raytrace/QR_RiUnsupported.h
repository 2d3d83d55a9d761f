// QR_RiUnsupported: the requests of the interface this renderer accepts and ignores: quadrics,
// general polygons, patches other than patch meshes, NURBS and trim curves, basis changes,
// procedural and special geometry, solids, retained objects and texture making. Each takes its
// arguments and changes nothing: no world state, no message, nothing allocated that outlives it.
#pragma once

// The declarations below use the world only through a pointer, so the incomplete type is enough
// and an includer does not need the world's own header.
struct QR_World;

using QR_RiBasisMatrix = float[4][4];
using QR_RiSubdivideFunction = void (*)(void* data, float detail);
using QR_RiFreeFunction = void (*)(void* data);
using QR_RiTextureFilterFunction = float (*)(float x, float y, float xwidth, float ywidth);

// Always null: the points are not transformed.
float (*RiTransformPoints(QR_World* world, char* fromSpace, char* toSpace, int n, float (*points)[3]))[3];

// Each variadic form below needs a null token behind its last pair, although the pairs are
// dropped, because the list is walked up to that null. A call without pairs still passes one null
// pointer after nverts. It should have pointer type: a plain 0 is passed as an int, which can be
// narrower than the pointer that is read.
void QR_RiGeneralPolygon(QR_World* world, int nloops, int* nverts, ...);
// The V forms look at none of their arguments, so n may be 0 and both arrays null.
void QR_RiGeneralPolygonV(QR_World* world, int nloops, int* nverts, int n, char** tokens, void** values);
void QR_RiPointsGeneralPolygons(QR_World* world, int npolys, int* nloops, int* nverts, int* verts, ...);
// The loop and vertex counts are not compared with each other or with verts, so arrays that
// disagree bring no message.
void QR_RiPointsGeneralPolygonsV(QR_World* world, int npolys, int* nloops, int* nverts, int* verts, int n,
                                 char** tokens, void** values);
// The attribute record's basis is not changed (the RIB reader's Basis line sets it instead).
void QR_RiBasis(QR_World* world, QR_RiBasisMatrix ubasis, int ustep, QR_RiBasisMatrix vbasis, int vstep);
// The type word is not compared with anything, so different kinds of patch are treated alike. The
// reader sends PatchMesh lines to QR_parsePatchMesh instead.
void QR_RiPatch(QR_World* world, char* type, ...);
void QR_RiPatchV(QR_World* world, char* type, int n, char** tokens, void** values);
// The RIB reader's table maps the keyword NuPatch to QR_parseNuPatch, not to this function.
void QR_RiNuPatch(QR_World* world, int nu, int uorder, float* uknot, float umin, float umax, int nv,
                  int vorder, float* vknot, float vmin, float vmax, ...);
void QR_RiNuPatchV(QR_World* world, int nu, int uorder, float* uknot, float umin, float umax, int nv,
                   int vorder, float* vknot, float vmin, float vmax, int n, char** tokens, void** values);
// No curve is remembered, so a trim given before a patch leaves no trace on it. All arguments are
// fixed, so there is no second form.
void QR_RiTrimCurve(QR_World* world, int nloops, int* ncurves, int* order, float* knot, float* min,
                    float* max, int* n, float* u, float* v, float* w);
// The reader's table has no row for the quadrics from here to the torus. A Cone line in a file
// matches no keyword and is passed over without a message, while Sphere has its own row and
// parser.
void QR_RiCone(QR_World* world, float height, float radius, float thetamax, ...);
void QR_RiConeV(QR_World* world, float height, float radius, float thetamax, int n, char** tokens,
                void** values);
void QR_RiCylinder(QR_World* world, float radius, float zmin, float zmax, float thetamax, ...);
void QR_RiCylinderV(QR_World* world, float radius, float zmin, float zmax, float thetamax, int n,
                    char** tokens, void** values);
// The two points are not read, and their arrays remain the caller's.
void QR_RiHyperboloid(QR_World* world, float* point1, float* point2, float thetamax, ...);
void QR_RiHyperboloidV(QR_World* world, float* point1, float* point2, float thetamax, int n, char** tokens,
                       void** values);
void QR_RiParaboloid(QR_World* world, float rmax, float zmin, float zmax, float thetamax, ...);
void QR_RiParaboloidV(QR_World* world, float rmax, float zmin, float zmax, float thetamax, int n,
                      char** tokens, void** values);
void QR_RiDisk(QR_World* world, float height, float radius, float thetamax, ...);
void QR_RiDiskV(QR_World* world, float height, float radius, float thetamax, int n, char** tokens,
                void** values);
void QR_RiTorus(QR_World* world, float majorradius, float minorradius, float phimin, float phimax,
                float thetamax, ...);
void QR_RiTorusV(QR_World* world, float majorradius, float minorradius, float phimin, float phimax,
                 float thetamax, int n, char** tokens, void** values);
// Neither function is called; the caller keeps its data.
void QR_RiProcedural(QR_World* world, void* data, float* bound, QR_RiSubdivideFunction subdivide,
                     QR_RiFreeFunction freeData);
// No type name is recognised, so an unknown one cannot be told from a known one by calling this.
void QR_RiGeometry(QR_World* world, char* type, ...);
void QR_RiGeometryV(QR_World* world, char* type, int n, char** tokens, void** values);
// The operation word is not read and no nesting is counted, so an end without a begin goes
// unnoticed and the primitives between the two are not combined.
void QR_RiSolidBegin(QR_World* world, char* operation);
void QR_RiSolidEnd(QR_World* world);
// Retained objects have no effect: what a host brackets is rendered directly.
void QR_RiObjectBegin(QR_World* world);
void QR_RiObjectEnd(QR_World* world);
// The handle is only passed along as a value, so null or a number cast to a pointer will do.
void QR_RiObjectInstance(QR_World* world, void* handle);
// No file is read or written.
void QR_RiMakeTexture(QR_World* world, char* picture, char* texture, char* swrap, char* twrap,
                      QR_RiTextureFilterFunction filter, float swidth, float twidth, ...);
void QR_RiMakeTextureV(QR_World* world, char* picture, char* texture, char* swrap, char* twrap,
                       QR_RiTextureFilterFunction filter, float swidth, float twidth, int n, char** tokens,
                       void** values);
// The filter is not called by this or the other texture requests, so a null function pointer has
// no effect either.
void QR_RiMakeBump(QR_World* world, char* picture, char* texture, char* swrap, char* twrap,
                   QR_RiTextureFilterFunction filter, float swidth, float twidth, ...);
void QR_RiMakeBumpV(QR_World* world, char* picture, char* texture, char* swrap, char* twrap,
                    QR_RiTextureFilterFunction filter, float swidth, float twidth, int n, char** tokens,
                    void** values);
void QR_RiMakeLatLongEnvironment(QR_World* world, char* picture, char* texture,
                                 QR_RiTextureFilterFunction filter, float swidth, float twidth, ...);
void QR_RiMakeLatLongEnvironmentV(QR_World* world, char* picture, char* texture,
                                  QR_RiTextureFilterFunction filter, float swidth, float twidth, int n,
                                  char** tokens, void** values);
// The six face names and the texture name share one type, so the compiler does not notice when two
// of them change places.
void QR_RiMakeCubeFaceEnvironment(QR_World* world, char* px, char* nx, char* py, char* ny, char* pz, char* nz,
                                  char* texture, float fov, QR_RiTextureFilterFunction filter, float swidth,
                                  float twidth, ...);
void QR_RiMakeCubeFaceEnvironmentV(QR_World* world, char* px, char* nx, char* py, char* ny, char* pz,
                                   char* nz, char* texture, float fov, QR_RiTextureFilterFunction filter,
                                   float swidth, float twidth, int n, char** tokens, void** values);
// The texture name and the tokens are both character pointers. A call that leaves the name out
// still compiles, and its first token is then taken for the texture.
void QR_RiMakeShadow(QR_World* world, char* picture, char* texture, ...);
void QR_RiMakeShadowV(QR_World* world, char* picture, char* texture, int n, char** tokens, void** values);
