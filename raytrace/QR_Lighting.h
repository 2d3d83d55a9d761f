// QR_Lighting: shading helpers a shading library offers: direction to latitude-longitude texture
// coordinates (direct, reflected, refracted) and the cel-diffuse and highlight light loops over the
// world's lights (QR_Lights.h): a light's strength, colour and position, or the root of its
// shader. The light records belong to the frame; the helpers only read them, and skip lights
// switched off.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// s in (0, 1] around z (s0 <= 0 moves up by 1), t = 1 - acos(-z) / pi; a zero direction gives s 1, t 0.5.
void QR_render_sphermap(QR_point3 D, float* s, float* t);
// The same mapping about y of 2 (I.N) N - I (neither normalised first).
void QR_render_reflect(QR_point3 I, QR_point3 N, float* s, float* t);
// The mapping about y of the refraction of I at N with e = 1 - eta; s = t = 0 when
// k = 1 - e^2 (1 - (I.N)^2) exceeds 1.
void QR_render_refract(QR_point3 I, QR_point3 N, float eta, float* s, float* t);
// Sum over the lights of colour x (0.5 + 0.5 intensity smoothstep(0, 0.3, L.N)), L from the light
// to P; lights of intensity 0 add nothing.
QR_rgbColor QR_render_celDiffuse(QR_World* world, QR_point3 P, QR_point3 N);
// Sum over the lights of colour x clamp((H.N)^(4 / roughness) intensity, 0.001, 1) where H.N > 0,
// H the half vector of L (light to P) and -V.
QR_rgbColor QR_render_specular(QR_World* world, QR_point3 P, QR_point3 N, QR_point3 V, float roughness);
