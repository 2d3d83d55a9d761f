// QR_Utils: small geometric tests shared by dicing, rasterising and shading (rectangles, points,
// boxes, triangles, rays against planes), a range mapping, internal error messages, and the
// process-wide table of 49,152 random floats, the same in every run.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

enum { QR_RANDOM_TABLE_SIZE = 49152 };

// Entry n modulo the table size (n = -1 is the last): draw n of a generator seeded with 1. The
// first call makes the table, safely on any thread; it stays for the process.
float QR_random(int n);

float QR_areaRect(const QR_Rect* r);
// Edges count as inside.
int QR_pointInRect(const QR_point2* p, const QR_Rect* r);
int QR_pointInBox(QR_point3 p, QR_point3 boxMin, QR_point3 boxMax);
// 1 when t lies on the segment p q, in integer pixels.
int QR_pointOnLine(int px, int py, int qx, int qy, int tx, int ty);
// In x and y only; out = (weight of V1 + weight of V2, weight of V2).
int QR_pointInTriangle(const QR_point3 triangle[3], const QR_point2* point, QR_param2* out);
// 1 when a corner of either box lies inside the other (limits included).
int QR_boxInBox(QR_point3 min1, QR_point3 max1, QR_point3 min2, QR_point3 max2);
int QR_triangleInBox(const QR_point3 triangle[3], QR_point3 boxMin, QR_point3 boxMax);
// Moves origin to the hit of the plane normal . p + offset = 0 (behind it too); 0 when parallel.
int QR_rayPlaneIntersect(QR_point3* origin, QR_point3 direction, QR_point3 normal, float offset);
// The same plane intersection: the arguments name a plane, not a sphere.
int QR_raySphereIntersect(QR_point3* origin, QR_point3 direction, QR_point3 normal, float offset);
float QR_pointPlaneDistance(QR_point3 p, QR_point3 planePoint, QR_point3 normal);
// 0 when apart; else 1 and, when out is given, the intersection (touching rectangles intersect).
int QR_sectRect(const QR_Rect* a, const QR_Rect* b, QR_Rect* out);
// The length of the x-y part.
float length2(QR_point3 p);
// Spans of 0.0001 or less (or negative) divide by 0.0001.
float fitToRange(float inMin, float inMax, float outMin, float outMax, float value);
// Reports internal error code 1 (file), 2 (memory) or 3 (parameter) as an error; others nothing.
void QR_handleError(QR_World* world, int code);
