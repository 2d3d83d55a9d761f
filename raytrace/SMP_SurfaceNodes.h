// The lit surface nodes ("surface", "ov3surface", "specular", "velvet", "sphere_map") and the
// lighting building blocks they share with the toon and root surface nodes: the facing normal,
// the diffuse, highlight and ambient light sums over one full light loop each. Everything reads
// and writes only the calling thread's world.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;

// ---- Reading conventions shared by the lit nodes ----

// A float value as an integer: truncated toward zero, pinned to the int32 range, 0 for NaN.
int32_t SMP_integerValue(float value);
// A float value as a boolean: its integer's low 8 bits are not all zero (so 256 is false, -1 true).
bool SMP_booleanValue(float value);
// b^e in double precision; 0 where it is undefined (b = 0 with e <= 0, b < 0 with a fraction).
float SMP_safePow(double b, double e);
// Ng turned to the side of N: the viewer's side test of the illumination nodes.
QR_point3 SMP_facedGeometricNormal(const QR_World* world);

// ---- Lighting building blocks ----

// N (as stored, not normalised), negated when Ng . I > 0, negated again while translucency is on.
QR_point3 SMP_facingNormal(const QR_World* world);
// One light loop: Cl ClVis (n . L) over the lights with n . L > 0.
QR_rgbColor SMP_diffuseSum(QR_World* world, QR_point3 n);
// One light loop: ClSpec ClVis s with H the unit L - I, h = H . n, s = h^e clamped to [0.001, 1],
// over the lights with h > 0.001.
QR_rgbColor SMP_highlightSum(QR_World* world, QR_point3 n, double exponent);
// One light loop: ClAmbient ClVis over every light.
QR_rgbColor SMP_ambientSum(QR_World* world);

// ---- Evaluators ----

// "surface": "Diffuse", "Specular", "Ambient", "Translucence", "Reflection", "Refraction" (all
// colours): lit diffuse and highlight (exponent 40), the ambient colour as it is, translucence lit
// through the reversed normal, reflection and refraction each times its constant again. Sets Ci to
// the sum and returns it; black for a shadow ray, no input read.
QR_rgbColor SMP_shadernode_surface(QR_World* world, SMP_node* node, int32_t output);
// "ov3surface": colour and strength pairs for diffuse, specular, ambient, translucence, reflection
// and refraction; reflection and refraction blend by their constants; the sum is clamped to the
// floor (input 12, absent: 0) and 1, remapped, then biased (13, absent: 0.5) and gained (14,
// absent: 0.5). The specular term is lit while "Specular_Color" is unlinked. Sets Ci.
QR_rgbColor SMP_shadernode_ov3surface(QR_World* world, SMP_node* node, int32_t output);
// "specular": "Specular_Color", "Specular_Value", "Roughness", "Normals_Forward": a highlight of
// exponent 4 / max(Roughness, 0.002). Black for a shadow ray.
QR_rgbColor SMP_shadernode_specular(QR_World* world, SMP_node* node, int32_t output);
// "velvet": "Velvet_Color", "Velvet_Sheen", "Ka", "Kd", "Ks", "Roughness", "Edginess",
// "Normals_Forward": diffuse and ambient (scaled by Kd and Ka) in the velvet colour, plus a sheen
// of back-scatter and bright edges. Black for a shadow ray.
QR_rgbColor SMP_shadernode_velvet(QR_World* world, SMP_node* node, int32_t output);
// "sphere_map": "Color", "Rotation" (degrees about x, y, z): the colour of "Color" read with P, s,
// t and the filter widths moved to where the rotated mirror direction meets a sphere of radius
// 100,000 around the origin; every shading global is put back afterwards. Black without a hit.
QR_rgbColor SMP_shadernode_reflect_spheremap(QR_World* world, SMP_node* node, int32_t output);
