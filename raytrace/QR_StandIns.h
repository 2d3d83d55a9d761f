// Services of the shading side until their own parts land: the sphere map, the projective point
// transform, the cubic, the colour-space conversions and the light loop.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct SMP_node;

// The sphere-map coordinates of a direction (normalised first; a zero vector stays zero):
// s = atan2(y, x) / 2 pi, plus 1 when not positive, and t = acos(z) / pi.
void spheremap(QR_point3 d, double* s, double* t);
// (p, 1) times the 4 x 4 matrix m; x and y divided by the resulting w unless it is 0, z never.
QR_point3 NonUniformTransform(QR_point3 p, const float* m);
// The cubic Bezier of c0 .. c3 at t.
float cubic(float t, float c0, float c1, float c2, float c3);

// 1 when x >= edge, else 0.
float step(float edge, float x);
// The Hermite step from 0 at e0 to 1 at e1 (clamped outside); a step at e0 when e0 == e1.
float smoothstep(float e0, float e1, float x);
// Hue in turns [0, 1), saturation (v - smallest) / v (0 when |v| <= 1e-7) and value, the largest
// component; hue 0 when the saturation is 0.
QR_hsvColor rgb2hsv(QR_rgbColor c);
// The inverse, the hue taken modulo one turn; saturation 0 gives (v, v, v).
QR_rgbColor hsv2rgb(QR_hsvColor c);
// Hue (turns, wrapped), saturation and lightness to RGB; black when the largest channel that
// lightness and saturation give is 0 or less.
QR_rgbColor hsl2rgb(QR_hslColor c);
// (f, f, f).
QR_rgbColor promoteFloat_color(float f);

// The irradiance side's caches until they land: records of the scene bounds, the cell size and
// the prepass flag; the flatten pass only asks whether the world has an occlusion cache.
struct QR_OcclusionCache {
    QR_bounds3 bounds;
    float cellSize;
    bool prepass;
    static QR_OcclusionCache* QR_CreateOcclusionCache(const QR_bounds3& bounds, const float& cellSize);
};
void QR_DeleteOcclusionCache(QR_OcclusionCache* cache);

struct QR_IrradianceCache {
    QR_bounds3 bounds;
    float cellSize;
    bool prepass;
    static QR_IrradianceCache* QR_CreateIrradianceCache(const QR_bounds3& bounds, const float& cellSize);
    // The three fields as binary; false when the file cannot be written or read (nothing changed).
    bool Save(const char* file) const;
    bool Load(const char* file);
};
void QR_DeleteIrradianceCache(QR_IrradianceCache* cache);
// The indirect-light prepass: nothing to do yet.
void QR_indirect_prepass(QR_World* world);

// ---- Shading until the node evaluators and the light loop land ----

// The shading normal at P through the node tree: the current shading normal N is returned as given
// (the caller's N), until the tree evaluators land.
QR_point3 calculatenormal(QR_World* world, SMP_node* node, QR_point3 P);
// One distant light of colour 1 and shadow factor 1 along the thread's distantLightDirection:
// true once with its light globals set, then false, which readies the next loop.
bool illuminance(QR_World* world, QR_point3 P);
void enableTranslucency(QR_World* world);
void disableTranslucency(QR_World* world);

// Toon outlines over the finished frame: nothing is drawn until the toon ink lands. 0.
int QR_render_strokeZ(QR_World* world);
