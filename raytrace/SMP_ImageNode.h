// The image-map node: maps the shading point to image coordinates by one of six projections, scales
// or fits them, tiles, mirrors or clamps them, samples the world's texture table (or the host's
// lookup for host images), composites partial coverage over "Background" and fades towards white
// by "Texture_Strength". No state; any render thread.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// "image_map": "Image_Source" (the texture id in its constant), "Auto_Fit", "U_Scale", "V_Scale",
// "U_Offset", "V_Offset", "Texture_Coords", "Image_Mapped", "Background", "Global_Coordinates" (not
// read), "Mirror_U", "Mirror_V", "Texture_Strength", "Filtering". White for an id outside the table,
// "Background" for an empty entry.
QR_rgbColor SMP_shadernode_image(QR_World* world, SMP_node* node, int32_t output);
