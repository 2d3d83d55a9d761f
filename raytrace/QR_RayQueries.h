// Shading built-ins that cast rays while a point is shaded: colour along a ray through transparent
// surfaces, shadow and visibility tests, hit distances and full traces for indirect light. They
// borrow the calling thread's world and park its shading state while a hit is shaded.
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// Colour seen along the ray times the opacity found; *P ends where the ray ended, *opacity (may be
// null) receives the opacity. Black with *opacity untouched when nothing can be traced.
QR_rgbColor trace(QR_World* world, QR_point3* P, QR_point3 dir, QR_point3* hostPoint, QR_rgbColor* opacity);
// The front-to-back compositing of up to 64 segments behind trace.
void private_trace(QR_World* world, QR_point3* P, QR_point3 dir, QR_rgbColor* opacity, QR_rgbColor* colour);
// Forwards to the host tracer when one is installed.
void custom_trace(QR_World* world, int kind, QR_point3* a, QR_point3 dir, QR_point3* b, QR_rgbColor* c1,
                  QR_rgbColor* c2);
// Opacity of the first blocker before the current light, *P moved onto it; (-1, -1, -1) when none.
QR_rgbColor shadowtrace(QR_World* world, QR_point3* P, QR_point3 dir, float distance);
// Accumulated opacity of the blockers between the two points: 0 clear, 1 blocked.
QR_rgbColor visibility(QR_World* world, QR_point3 from, QR_point3 to);
// Distance to the blocking surface (opacity-weighted through transparent ones), its position and
// shading normal; maxDistance when nothing is hit. depth counts the continuation (callers pass 0).
float rayhittest(QR_World* world, QR_point3 P, QR_point3 dir, QR_point3* hitP, QR_point3* hitN,
                 float maxDistance, int depth, bool shadeTransparent);
// Colour, first-hit opacity, coverage-weighted distance, hit point and normal of a ray; 1 when the
// first segment hit, -1 otherwise. The last two pointers are not used.
float fulltrace(QR_World* world, QR_point3 P, QR_point3 dir, QR_rgbColor* colour, QR_rgbColor* opacity,
                float* distance, QR_point3* hitP, QR_point3* hitN, QR_point3*, QR_point3*);
// One ray of unlimited reach from P, skipping the primitive being shaded but no object: true on a
// hit, and with `shade` the hit is shaded for colour at the current ray level (hitPrimitive kept)
// and its colour, opacity, position and normal are written. Outputs untouched on a miss.
bool gathertrace(QR_World* world, QR_point3 P, QR_point3 dir, bool shade, QR_rgbColor* Ci, QR_rgbColor* Oi,
                 QR_point3* hitP, QR_point3* hitN);
// 0 no ray tracing, 1 built-in, 2 host tracer only.
int RayTraceSetting(QR_World* world);
float raylevel(QR_World* world);
float isshadowray(QR_World* world);

// Sets the ray state for a nested shading and puts it back when it goes: attributeIndex, shadowRay
// and nodeCacheEnabled, and with saveGlobals the whole globals block (a copy on the world's heap).
class QR_RayTraceHelper {
public:
    QR_RayTraceHelper(QR_World* world, bool shadowRay, bool saveGlobals);
    ~QR_RayTraceHelper();
    QR_RayTraceHelper(const QR_RayTraceHelper&) = delete;
    QR_RayTraceHelper& operator=(const QR_RayTraceHelper&) = delete;

private:
    QR_ShadingGlobals* savedGlobals;  // owns: the copy on the world's heap; null when not taken
    int32_t attributeIndex;
    uint8_t nodeCacheEnabled;
    uint8_t shadowRay;
    QR_World* world;
};
