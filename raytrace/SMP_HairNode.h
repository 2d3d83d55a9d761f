// The hair node: strands lit by their tangent, coloured from root to tip and fading in at the root
// and out towards the tip. Owns nothing; writes the calling thread's Oi.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "hair": inputs "Root_Color", "Tip_Color", "Specular_Color", "Roughness", "Root_Transparency",
// "Opaque_In_Shadow". dPdv is the strand's direction and v runs from 0 at the root to 1 at the tip.
// Sets Oi, also for shadow rays, which get black.
QR_rgbColor SMP_shadernode_hair(QR_World* world, SMP_node* node, int32_t output);
