// The nodes that give a point its finished colour: the air between the point and the eye (depth cue,
// a uniform medium or a marched volume) and the background. Own nothing; they borrow the calling
// thread's world and put back the shading point they move.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "atmosphere": inputs "DepthCue_On", "Volume_On", "DepthCue_Color", "DepthCue_StartDistance",
// "DepthCue_EndDistance", "Volume_Color", "Volume_Density", "Volume_StepSize", "Volume_Noise"
// (distances and step in tenths of world units). Ci with the fog and the volume's light over it.
QR_rgbColor SMP_shadernode_atmosphere(QR_World* world, SMP_node* node, int32_t output);
// "background": inputs "Color", "Diffuse_Color", "Highlight_Color", "Roughness", "Bump" (unused).
// Writes its colour to Ci and full opacity to Oi; white under shadow-only rendering.
QR_rgbColor SMP_shadernode_background(QR_World* world, SMP_node* node, int32_t output);
