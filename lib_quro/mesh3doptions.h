// Mesh3DOptions: the 3D drawing settings of a 3D layer, also held by a vector layer for its 3D form
// and copied into that form's 3D layer on every rebuild. A plain record; owns nothing.
#pragma once

#include "rv_base/rv_colorvector.h"

#include <cstdint>

class RV_IoStream;

struct Mesh3DOptions {
    int32_t fShadingMode = 1;      // 0 none, 1 toon, 2 hatched, 3 smooth
    int32_t fShadingDensity = 50;  // hatch density; 50 the reference
    rgb_color fShadingColor = {64, 64, 64, 255};
    bool fSilhouetteEdges = true;     // silhouette and open border edges
    bool fMaterialEdges = true;       // edges between faces of different materials
    bool fCreaseEdges = true;         // edges whose faces meet at a sharp angle
    float fCreaseAngle = 0.5235988f;  // radians (pi / 6)
    float fEdgeExtension = 0.0f;      // overshoot, fraction of the model's largest extent
    bool fBackfaceRemoval = true;
    bool fResetZ = false;  // clear the depth buffer before the layer draws

    // "[", one "keyword value" line per field, "]", at the stream's indentation.
    void Save(RV_IoStream* stream) const;
    // Reads the block; false with the stream's message at the first fault (an unknown keyword, a
    // value that does not read, the end before "]").
    bool Load(RV_IoStream* stream);
};
