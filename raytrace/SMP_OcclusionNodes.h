// The material nodes that put ray-traced sampling into a node graph: ambient occlusion as grey and
// the gathered colour of the surfaces around the point, shared through the irradiance cache.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "ambient_occlusion": inputs "Samples", "MaxDist", "RayBias", "Strength", "EvaluateInGI". The
// unoccluded fraction raised to "Strength", as grey; white inside indirect sampling and pre-passes
// unless "EvaluateInGI" is set.
QR_rgbColor SMP_shadernode_ambient_occlusion(QR_World* world, SMP_node* node, int32_t output);
// "gather": inputs "Samples", "MaxDist", "RayBias", "Angle". The mean colour of what the gather rays
// hit, each hit fading out at its brightest channel times "MaxDist"; black inside shadow rays and
// indirect sampling. Results are kept in the irradiance cache at level 1 with the flag set.
QR_rgbColor SMP_shadernode_gather(QR_World* world, SMP_node* node, int32_t output);
