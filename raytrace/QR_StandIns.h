// Services of the shading side until their own parts land: the light loop.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;

// ---- Shading until the node evaluators and the light loop land ----

// One distant light of colour 1 and shadow factor 1 along the thread's distantLightDirection:
// true once with its light globals set, then false, which readies the next loop.
bool illuminance(QR_World* world, QR_point3 P);
