// QR_Lights: the world's light list and the light requests. A light's name picks a built-in kind
// with its parameters and defaults, or names a light shader file; spot-like kinds get a light-space
// frame and shadow matrices, and "skydome" samples an image into a grid of dome lights.
// The world owns the list (platform memory) and each light's shader nodes; a light only points at
// its gel and shadow-map textures by texture slot.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;

enum {
    QR_LIGHT_SLOTS = 32,        // entries of each params_ array
    QR_LIGHT_NAME_SIZE = 1024,  // shadow-map and gel names are cut to 1,023 bytes
    QR_SHADOW_RAYTRACED = -2,   // params_i[2]: shadows are traced
    QR_SHADOW_HOST = -3,        // params_i[2]: the host supplies the shadow
};

// Light kinds in params_i[0].
enum : int32_t {
    QR_LIGHT_POINT = -1,  // "pointlight", and every light shader file
    QR_LIGHT_POINT_NO_FALLOFF = 0,
    QR_LIGHT_SPOT = 1,
    QR_LIGHT_SHADOW_SPOT = 2,
    QR_LIGHT_UBER = 3,
    QR_LIGHT_DOME = 4,
    QR_LIGHT_AREA = 5,
    QR_LIGHT_IMAGE = 6,
    QR_LIGHT_INDIRECT = 7,
};

// One light; the render-job file stores the fields under these names. Spaces: world units.
struct QR_Light {
    int32_t type;                        // carried by the render-job file; 0 from the requests
    QR_shaderTree shader;                // light shader; no nodes for built-in kinds without "shader"
    uint8_t isOn;                        // 1 at creation; QR_RiIlluminate switches it
    uint8_t AO;                          // 1 when "ao" is "on"
    float ao_bias;                       // 0.01
    float ao_max_dist;                   // 4
    float ao_samples;                    // 3
    float ao_strength;                   // 1
    float intensity;                     // carried by the render-job file; 0 from the requests
    float originalIntensity;             // "intensity": the strength the shading side uses; 1
    QR_rgbColor theColor;                // "lightcolor"
    QR_point3 from;                      // position
    QR_point3 to;                        // aim point
    float params_f[QR_LIGHT_SLOTS];      // kind-specific numbers; [3], [4] cone cosines of spot kinds
    QR_point3 params_p[QR_LIGHT_SLOTS];  // [0] unit direction from `to` towards `from`
    QR_rgbColor params_c[QR_LIGHT_SLOTS];
    // [0] kind, [1] gel texture slot, [2] shadow-map slot or QR_SHADOW_*, [3] parallel rays,
    // [4] 1 unless "lighttype" is "spot", [5] "attentype", [6] "shadowsamples"
    int32_t params_i[QR_LIGHT_SLOTS];
    QR_Transform worldToLight;   // spot kinds: world to light space (first matrix only)
    QR_Transform lightToParam;   // light space to shadow-map parameters: the projection
    QR_Transform worldToShadow;  // world to shadow-map space: the map's own matrix when it has one
    QR_Transform shadowToParam;  // shadow-map space to shadow-map parameters
    uintptr_t hostdata;          // "hostdata": the host's pointer, whole on 64-bit
};

// The world's lights, in creation order; a light's handle is its index.
struct QR_Lights {
    int32_t lightCount = 0;
    QR_Light* lights = nullptr;  // lightCount records, owned by the world for the frame
};

// Adds a light (for "skydome" a placeholder and its dome lights) and returns the index of the
// first record added, -1 when the list cannot grow (it keeps its records).
int QR_RiLightSourceV(QR_World* world, const char* name, int n, char** tokens, void** values);
int QR_RiLightSource(QR_World* world, const char* name, ...);
// A light made only of the shader file `name`, its list bound onto the shader's inputs; the
// ambient-occlusion fields stay 0. The index, -1 when the list cannot grow.
int QR_RiAreaLightSourceV(QR_World* world, const char* name, int n, char** tokens, void** values);
int QR_RiAreaLightSource(QR_World* world, const char* name, ...);
// Switches light `handle` on (1) or off (0) by the low byte of `on`; an index outside the list
// does nothing.
void QR_RiIlluminate(QR_World* world, void* handle, int16_t on);

// Direction, cone cosines, projection and light and shadow matrices of light `index` from its
// from, to, cone (params_f[0]), delta (params_f[1]) and shadow map (params_i[2]).
void QR_createSpotLight(QR_World* world, int index);

// The first steps of both light requests: pushes a pending attribute record, then appends a zeroed
// record. Its index, -1 when the list cannot grow.
int QR_lights_add(QR_World* world);
// Loads the shader file into the light's tree (what it held goes first); false when the file
// cannot be used, which leaves the tree without nodes.
bool QR_lights_loadShader(QR_World* world, QR_Light& light, const char* name);

// The frame's end: every light's shadow-map texture goes (slot back to -1), its shader nodes go,
// and the list is freed.
void QR_lights_release(QR_World* world);
