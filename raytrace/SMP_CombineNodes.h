// Nodes that remap or combine other nodes' values: the four-colour ramp, the component picker, the
// two-input blender, the facing-ratio blend and scalar and per-channel arithmetic. No state of their
// own; they run on every render thread at once.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// "colorramp": "Color1" .. "Color4", "Input": Catmull-Rom through the four colours, Color1 at 0 and
// Color4 at 1, the outer knots extrapolated.
QR_rgbColor SMP_shadernode_colorramp(QR_World* world, SMP_node* node, int32_t output);
// "comp": "Component", "Color", "Point": channel 0, 1 or 2 of "Color" (of "Point" when "Color" is
// unlinked, nodeIndex -1) as grey; 0 for any other component.
QR_rgbColor SMP_shadernode_comp(QR_World* world, SMP_node* node, int32_t output);
// "blender": "Input_1", "Input_2", "Blending": the blend clamped to 0 .. 1.
QR_rgbColor SMP_shadernode_blender(QR_World* world, SMP_node* node, int32_t output);
// "edge_blend": "Inner_Color", "Outer_Color", "Attenuation": the outer colour towards the inner one
// by |N.I| to the attenuation.
QR_rgbColor SMP_shadernode_edgeblend(QR_World* world, SMP_node* node, int32_t output);
// "math_functions": "Math_Argument" (operation 1 .. 24, its constant truncated), "Value_1",
// "Value_2": the operation of the two floats as grey; 0 for other operations.
QR_rgbColor SMP_shadernode_mathfunctions(QR_World* world, SMP_node* node, int32_t output);
// "color_math": the same operations channel by channel of two colours; black for other operations.
QR_rgbColor SMP_shadernode_mathfunctions_color(QR_World* world, SMP_node* node, int32_t output);
