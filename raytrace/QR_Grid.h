// QR_Grid: the records that carry a surface through the micropolygon pipeline: the grid vertex
// QR_CV, the grid QR_Grid (which owns its vertex array) and the per-thread state QR_PrivateGlobals.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>
#include <vector>

struct QR_Object;
class QRAX_Primitive;

// One grid vertex, also a control vertex before dicing: 39 four-byte values and a flag.
// A copy copies every field.
struct QR_CV {
    float P[3];              // object space
    float displacement[3];   // world-space offset, undisplaced minus displaced; 0 before displacement
    float Pref[3];           // reference position; equal to P when none was given
    float N[3];              // shading normal, world space
    float Ng[3];             // geometric normal, world space
    float NgUndisplaced[3];  // Ng before displacement or bump
    float raster[3];         // x, y in pixels, z camera depth (z <= 0: at or behind the eye plane)
    float s, t;
    // One slot, two readings: shading writes the surface shader's object identifier, a curve
    // keeps its width in the float.
    union {
        int32_t surfaceTag;
        float objectId;
    };
    float Ci[3];  // shaded colour
    float Oi[3];  // shaded opacity
    // The surface shader's three custom outputs, the A-buffer's layers 0, 1 and 2. Slots of their
    // own, so that shading overwrites none of the positions and normals it reads.
    float customOutputs[3][3];
    bool shaded;  // set once shaded; cleared by dicing and displacement
};

// One motion sample's grid: uSize x vSize vertices, rows of u. Micropolygon i (row r, column c,
// i = r * uSize + c) has the corners i, i + 1, i + uSize + 1, i + uSize.
struct QR_Grid {
    int32_t uSize, vSize;
    QR_CV* cv;  // owned, from the platform allocator
};

// The shading globals of the point being shaded.
struct QR_ShadingGlobals {
    QR_rgbColor Cs, Os;
    QR_point3 P, displacement, screen, PRef, dPdu, dPdv, dScreenDu, dScreenDv, N, Ngref, dNdu, dNdv, Ng,
        tangent;
    float u, v;
    double du, dv;
    double uStep, vStep;  // parametric steps: uStep dPdu and vStep dPdv are the micropolygon's edges
    float s, t;
    double ds, dt;
    QR_point3 I;  // unit view direction
    QR_rgbColor Ci, Oi;
    QR_point3 E;  // eye position
    int32_t frame;
    float motionLength;
    float refractionIndex;  // of the medium around the shading point
    bool rayShading;        // shading on behalf of a ray
    float objectIdOut;
    QR_point3 customOutputs[3];
    int32_t toonId;     // the root surface node's toon identifier; 0 for a node without one
    uint8_t shadowRay;  // 1 while the point is shaded for its opacity only; 0 after every set-up
};

enum { QR_MAX_GRID_VERTICES = 16384 };

// What one light delivered at the current shading point.
struct QR_LightResult {
    QR_point3 P;  // where it was computed: a nested loop at another point leaves its own results
    QR_point3 L;
    QR_rgbColor ClShadowed, Cl, ClSpec, ClAmbient, ClVis;
};

// One hemisphere ray of indirect light: what it brought back and how far it went.
struct QR_HemiSample {
    QR_rgbColor colour;
    float distance;  // opacity-weighted hit distance
};

// Per-thread render state: each render thread's world holds one.
struct QR_PrivateGlobals {
    bool renderStarted;        // the render loop runs while set
    QR_Object* shadingObject;  // borrowed while a grid is shaded
    int32_t micropolygonIndex;
    int32_t frameNumber;
    QR_CV scratchGrid[QR_MAX_GRID_VERTICES];  // the bump pass's vertices
    int32_t currentObjectId;
    float backgroundColour[3];
    float imageScale[2];       // s and t scale of image lookups
    float sampleFootprint[4];  // full width x, y, half width x, y of the micropolygon's samples
    int32_t shadingPass;       // 0 camera, 1 bump, 2 displacement, 3 depth-only
    bool inSurfaceShader;
    uint8_t nodeCacheEnabled;  // 1 while the core evaluates a point's tree: node outputs are cached
    uint8_t lightsDirty;       // the shading point moved: the light loop computes its lights anew
    int32_t rayDepth;
    // Differentials for the next traced ray, valid while the flag is set; the hit set-up keeps the hit's
    // position and the ray's direction differentials here.
    uint8_t rayDifferentialsSet;
    int32_t attributeIndex;  // attribute record of the point being shaded at a ray hit
    // Borrowed: the primitive whose hit is being shaded; null for the camera.
    const QRAX_Primitive* hitPrimitive;
    int32_t lightIndex;      // the light the light loop is on
    uint8_t volumeSampling;  // 1 while an atmosphere samples lights at a march step: fewer shadow samples
    QR_point3 rayDPdx, rayDPdy, rayDDdx, rayDDdy;
    float* floatBucket;  // owned: RGBA floats per bucket pixel (float output only)
    QR_ShadingGlobals globals;
    // The light loop: what the light it delivered last gives the point (L towards the light; Cl and
    // ClSpec unshadowed; ClAmbient without any cosine; ClVis per channel in [0, 1]; ClShadowed =
    // Cl ClVis), one cached result per light for the current point, and per-light occlusion.
    QR_point3 L;
    QR_rgbColor Cl, ClSpec, ClAmbient, ClVis, ClShadowed;
    std::vector<QR_LightResult> lightResultCache;  // grown to the world's light count by the loop
    float lightOcclusion;
    uint8_t lightOcclusionDone;  // lightOcclusion was computed during the open loop
    // Sampling over the hemisphere: rays the open gather loop delivered; the bounce depth and the
    // path weight of indirect light; set while indirect light runs, so lights give no specular part.
    int32_t gatherSampleIndex;
    int32_t giLevel;
    float giWeight;
    uint8_t diffuseOnly;
    // Indirect light's ray records as a stack: a call uses the records above its caller's and drops
    // them on return, so nested calls from its rays keep the caller's intact.
    std::vector<QR_HemiSample> hemiSamples;
    // Set by the grid set-up, zero at ray hits: its length is ambient occlusion's self-hit radius.
    QR_point3 gridVector;
};
