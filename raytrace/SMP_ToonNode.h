// The cel-shading node "toon": two flat tones split by the green of the light reaching the point,
// inked toward the silhouette. Reads and writes only the calling thread's world.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// The ink weight for line width w: 1 - e^2, e = smoothstep(w / 2, w, f) of the facing f of the
// unit N toward the unit I; 0 where the surface faces the eye at least w, 1 from f <= w / 2.
float CelOutline(QR_World* world, SMP_node* node, float width);
// "toon": "LightColor", "DarkColor", "InkColor", "Spread", "LineWidth", "Normals_Forward". Black
// for a shadow ray without reading an input.
QR_rgbColor SMP_shadernode_toon(QR_World* world, SMP_node* node, int32_t output);
