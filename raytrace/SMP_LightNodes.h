// The light node, root of a light's shader tree, and the probe-light surface node, which lights a
// point from a fixed spherical-harmonic environment without visiting any light. Read only the
// tree and the calling thread's shading globals.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "light": inputs "Color", "Intensity", "AngleStart", "AngleEnd", "AngleExpo", "Diffuse",
// "Specular", "ImageResolution", "ImageContrast". "Color" times "Intensity".
QR_rgbColor SMP_shadernode_light(QR_World* world, SMP_node* node, int32_t output);
// "probeLight": inputs "Exposure", "Saturation", "SurfaceColor" and the nine coefficients "L00",
// "L1_1", "L10", "L11", "L2_2", "L2_1", "L2_0", "L21", "L22" (red, green, blue each). The
// irradiance at N with its z mirrored, exposed, its saturation scaled, times "SurfaceColor"; black
// while a point is shaded for its opacity.
QR_rgbColor SMP_shadernode_probelight(QR_World* world, SMP_node* node, int32_t output);
