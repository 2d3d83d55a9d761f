// The light loop: an iterator over the world's lights that leaves, call by call, one light's
// direction, colours and visibility at a shading point in the thread's globals, caching them per
// light so later loops at the same point replay them. Reads the shared light records, shadow maps
// and gel textures; writes only the calling thread's world.
//
//   illuminance (one call)
//     host callback? -> its answer        shadow ray? -> false
//     skip disabled lights (and all but "indirect" in GI-only and pre-pass shading)
//     end of list -> rewind, false        clean point -> replay the cache
//     ComputeLight: per-light occlusion, then by kind
//       point / spot / uber: cone, falloff, QR_lightLoop_shadow, gel, QR_lightLoop_shader
//       dome, area, image, indirect: QR_lightKinds_*
//       occlusion factor, ClShadowed, cache
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Light;

// The next light at P: true with L, Cl, ClSpec, ClAmbient, ClVis set; false once the lights are
// exhausted, which rewinds. Lights outside the cone of half-angle *angle (radians; null: pi) around
// *axis (null: every light qualifies) are delivered with zero colours. A caller runs every loop to
// its false result.
bool illuminance(QR_World* world, QR_point3 P, const QR_point3* axis = nullptr, const float* angle = nullptr);
// Sum of ClSpec ClVis (R.-I)^power over the lights, R the mirror of L about N; each term clamped
// to [0.001, 1].
QR_rgbColor phong(QR_World* world, QR_point3 P, QR_point3 N, QR_point3 I, float power);
// Light-statement stubs: no light is ever delivered through them.
bool illuminate(QR_World* world, QR_point3 P, ...);
bool solar(QR_World* world, ...);

// ---- Shared with the special light kinds ----

// base^exponent, 0 where it is undefined: exponent <= 0 at base 0, a negative base with a fraction.
float QR_lightLoop_pow(float base, float exponent);
// Visibility of the light's shadow source (map, "hostshadow", "raytraced") at P towards the unit
// L at distance d; (1, 1, 1) for any other source. `imageLight` offsets the host tracer's point
// along N instead of towards the light.
QR_rgbColor QR_lightLoop_shadow(QR_World* world, const QR_Light& light, QR_point3 P, QR_point3 L, float d,
                                bool imageLight);
// The light shader's root inputs at P, read in a light-shading context (globals saved and
// restored): "Intensity", "Color", "Diffuse", "Specular". Without a shader all are 1.
struct QR_LightShading {
    float intensity;
    QR_rgbColor color, diffuse, specular;
};
QR_LightShading QR_lightLoop_shader(QR_World* world, const QR_Light& light, QR_point3 P);

// The special kinds; each sets L, Cl, ClSpec, ClAmbient and ClVis of the thread's globals.
void QR_lightKinds_dome(QR_World* world, const QR_Light& light, QR_point3 P);
void QR_lightKinds_area(QR_World* world, const QR_Light& light, QR_point3 P);
void QR_lightKinds_image(QR_World* world, const QR_Light& light, QR_point3 P);
void QR_lightKinds_indirect(QR_World* world, const QR_Light& light);
