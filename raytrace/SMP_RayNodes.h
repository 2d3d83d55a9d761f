// The ray-traced material nodes: a mirror ray, a refracted ray and a Fresnel-weighted pair of both,
// each optionally blurred over a grid of rays across the shading point's footprint. Own nothing;
// they borrow the calling thread's world and put back what nested shading would disturb.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "reflect": inputs "Background", "Quality", "Diffusion", "RayBias". What the mirror ray sees over
// "Background"; "Background" alone without traceable geometry; black for shadow rays.
QR_rgbColor SMP_shadernode_raytrace_reflect(QR_World* world, SMP_node* node, int32_t output);
// "refract": inputs "Background", "Index_of_Refraction", "Quality", "Diffusion", "RayBias". What the
// bent ray sees over "Background"; the node's index becomes the medium's while its rays shade.
QR_rgbColor SMP_shadernode_raytrace_refract(QR_World* world, SMP_node* node, int32_t output);
// "fresnel": inputs "Background", "Index_of_Reflection", "Quality", "Diffusion". Kr times the mirror
// ray's colour plus Kt times the refracted one's, each over "Background".
QR_rgbColor SMP_shadernode_raytrace_fresnel(QR_World* world, SMP_node* node, int32_t output);
