// The cellular (Voronoi) solid texture: unit cells of a noise-warped texture space, one feature
// point per cell jittered by a byte-table hash, the point coloured from its distances to the
// nearest two feature points. No state; any render thread.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// Three multiples of 1/256 in 0 .. 255/256 hashed from p (four lookups in one 256-byte table).
QR_point3 cellnoise(QR_point3 p);
// The two nearest feature points of the 27 cells around p and their distances; a point never
// replaced keeps what the caller passed in, its distance then sqrt(1000).
void voronoi_f1f2_3d(QR_point3 p, float jitter, float* f1, QR_point3* pos1, float* f2, QR_point3* pos2);
// "cellular": "Color1", "Intensity1", "Color2", "Intensity2", "ScaleX", "ScaleY", "ScaleZ",
// "RandomColor", "cellMode" (1 F2 - F1, 2 borders, 3 F1, 4 F2, 5 flat), "Jitter", "Turbulence",
// "Global_coordinates", "Noise_Type".
QR_rgbColor SMP_shadernode_cellular(QR_World* world, SMP_node* node, int32_t output);
