// The translucent-material nodes: light scattered once under the surface (with hit tests towards the
// lights), a ray-free approximation of it, and a layered skin model. Own nothing; they borrow the
// calling thread's world and its light loop.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "scatter": inputs "Eta", "Color", "Color2", "depth", "Samples", "RayBias". The light of each lamp
// re-evaluated where its ray enters the material, weighted by its transmission along the path.
QR_rgbColor SMP_shadernode_scatter(QR_World* world, SMP_node* node, int32_t output);
// "fastscatter": inputs "Color", "Attenuate" (1 none, 2 light, 3 strong). The lights' sum, each
// weighted by how directly it shines through towards the viewer, plus the ambient sum, tinted.
QR_rgbColor SMP_shadernode_fastscatter(QR_World* world, SMP_node* node, int32_t output);
// "skin": inputs "SkinColor", "SheenColor", "Ka", "Kd", "Ks", "Thickness", "eta".
QR_rgbColor SMP_shadernode_skin(QR_World* world, SMP_node* node, int32_t output);

// Sheen and three subsurface lobes summed over the lights within 90 degrees of the faced unit
// normal Nn; V points towards the viewer.
QR_rgbColor subsurfaceSkin(QR_World* world, QR_point3 V, QR_point3 Nn, QR_rgbColor skinColor,
                           QR_rgbColor sheenColor, float eta, float thickness, float Kd, float Ks);
// One single-scattering lobe of a layer of optical thickness tau entered along A, left along B:
// (1 - g^2) / (1 + g^2 + 2 g A.B)^1.5 k / (cA + cB) (1 - exp(-(1/cA + 1/cB) tau)), cX = |X.Nn|.
float singleScatter(QR_point3 A, QR_point3 B, QR_point3 Nn, float g, float k, float thickness);
