// QR_RiPolygons: the polygon, smooth-polygon, points-polygons and bounding-box requests, which
// turn polygon data into renderer objects (one sample per request inside a motion block). The
// objects belong to the world's object list. Failures are severe messages; nothing is returned.
#pragma once

struct QR_World;
struct QR_Object;

// Three or four vertices (a triangle becomes a quad whose fourth corner lies a hair from the
// third); "P" and "N" required, "st" and "PRef" optional. Four vertices go round the quad, as a
// scene file and a mesh give them; they are rotated so the vertex of least st key comes first and
// stored in patch order (vertices 0, 1, 3, 2 as the corners (0, 0), (1, 0), (0, 1), (1, 1)).
void QR_RiPolygonV(QR_World* world, int nverts, int n, char** tokens, void** values);
void QR_RiPolygon(QR_World* world, int nverts, ...);
// The same input as a smooth polygon (QR_SmoothPolygon.h).
void QR_RiSmoothPolygonV(QR_World* world, int nverts, int n, char** tokens, void** values);
void QR_RiSmoothPolygon(QR_World* world, int nverts, ...);
// A shared-vertex mesh of npolys polygons: nverts[i] vertices each, their indices in verts.
void QR_RiPointsPolygonsV(QR_World* world, int npolys, int* nverts, int* verts, int n, char** tokens,
                          void** values);
void QR_RiPointsPolygons(QR_World* world, int npolys, int* nverts, int* verts, ...);
// Eight points "P" (required) and "PRef" as an 8 x 1 grid.
void QR_RiBoundingBoxV(QR_World* world, int n, char** tokens, void** values);
void QR_RiBoundingBox(QR_World* world, ...);

// One still polygon of a mesh's attribute record and id, made while the frame renders; the
// complete, bounded object through *made, or null when it was refused. Counts it among the
// mesh's derived objects.
void QR_RiPolygonOfMesh(QR_World* world, QR_Object* mesh, int nverts, int n, char** tokens, void** values,
                        QR_Object** made);
