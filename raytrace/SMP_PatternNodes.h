// Pattern textures: brick walls and tiles over (s, t), spots of solid turbulence, woven threads,
// wood rings around the z axis and concentric sine waves in (s, t) or in space. Each reads its
// inputs by position; "Noise_Type" (a constant, 1 classic, anything else improved noise) picks the
// noise. No state; any render thread.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// "brick": "Brick_Color", "Mortar_Color", "Brick_Width", "Brick_Height", "Mortar_Width",
// "Turbulence", "Softness", "Noise", "U_Offset", "V_Offset", "Noise_Type": running bond, every
// other row shifted by half a brick.
QR_rgbColor SMP_shadernode_brick(QR_World* world, SMP_node* node, int32_t output);
// "tile": "Tile_1", "Tile_Shape_1", "Tile_2", "Tile_Shape_2", "Mortar_Color", "Tile_Width",
// "Tile_Height", "Mortar_Thickness", "Turbulence", "Softness", "Noise", "U_Offset", "V_Offset",
// "Noise_Type": a checkerboard of rectangular (shape 1) or elliptical (shape 2) tiles; only the
// colours the point shows are read.
QR_rgbColor SMP_shadernode_tile(QR_World* world, SMP_node* node, int32_t output);
// "spots": "Base_Color", "Spot_Color", "Spot_Size", "Softness", "Threshold", "Global_Coordinates",
// "Noise_Type": the spot colour where two-octave turbulence exceeds the threshold.
QR_rgbColor SMP_shadernode_spots(QR_World* world, SMP_node* node, int32_t output);
// The brightness of one thread family at thread coordinate a and position c along the thread;
// the second argument is not used.
float weaveWarp(float a, float unused, float c, float biasValue, float gainValue);
// "weave": "Color_1", "Color_2", "Base_Color", "U_Scale", "V_Scale", "Height" (read, not used),
// "Bias", "Gain": warp and woof over a base colour, four samples across the footprint.
QR_rgbColor SMP_shadernode_weave(QR_World* world, SMP_node* node, int32_t output);
// "wood": "Light_Wood", "Dark_Wood", "Scale", "Turbulence" (both counted squared when unlinked),
// "Global_Coordinates", "Noise_Type": rings around the z axis. A Scale of 0 scales the rings by
// 0.0001.
QR_rgbColor SMP_shadernode_wood(QR_World* world, SMP_node* node, int32_t output);
// "wave2d": "u_pos", "v_pos", "frequency", "phase": sin(frequency (phase + distance to the centre
// in (s, t))); 0.5 w + 0.5 when the node has a fifth input whose constant is 2.
QR_rgbColor SMP_shadernode_wave2d(QR_World* world, SMP_node* node, int32_t output);
// "wave3d": "x", "y", "z", "frequency", "phase": the same around a point in space at P; a sixth
// input of constant 2 shifts it into 0 .. 1.
QR_rgbColor SMP_shadernode_wave3d(QR_World* world, SMP_node* node, int32_t output);
