// The standard material's surface node "korvu": diffuse, ambient, highlight, reflection,
// refraction, translucence and two alternate channels combined into the point's colour, an
// edge-falloff transparency, bump and normal maps, shadow catching, a toon identifier and three
// custom outputs. Reads and writes only the calling thread's world.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// Input positions of the node, in order.
enum SMP_KorvuInput : int32_t {
    SMP_KORVU_DIFFUSE_COLOR = 0,
    SMP_KORVU_DIFFUSE_VALUE,
    SMP_KORVU_HIGHLIGHT_COLOR,
    SMP_KORVU_HIGHLIGHT_VALUE,
    SMP_KORVU_ROUGHNESS,
    SMP_KORVU_AMBIENT_COLOR,
    SMP_KORVU_AMBIENT_VALUE,
    SMP_KORVU_TRANSPARENCY_MAX,
    SMP_KORVU_TRANSPARENCY_MIN,
    SMP_KORVU_TRANSPARENCY_FALLOFF,
    SMP_KORVU_TRANSLUCENCE_COLOR,
    SMP_KORVU_TRANSLUCENCE_VALUE,
    SMP_KORVU_REFLECTION_COLOR,
    SMP_KORVU_REFLECTION_VALUE,
    SMP_KORVU_REFRACTION_COLOR,
    SMP_KORVU_REFRACTION_VALUE,
    SMP_KORVU_BUMP,          // carried out by the material root
    SMP_KORVU_DISPLACEMENT,  // likewise
    SMP_KORVU_ALTERNATE_DIFFUSE,
    SMP_KORVU_ALTERNATE_SPECULAR,
    SMP_KORVU_REFLECTION_LITE_MULT,
    SMP_KORVU_REFLECTION_KD_MULT,
    SMP_KORVU_GRADIENT_BUMP,
    SMP_KORVU_SHADOW_CATCH_ONLY,
    SMP_KORVU_TOON_ID,
    SMP_KORVU_NORMALS_FORWARD,
    SMP_KORVU_GRADIENT_MODE,
    SMP_KORVU_CUSTOM_OUTPUT_1,
    SMP_KORVU_CUSTOM_OUTPUT_2,
    SMP_KORVU_CUSTOM_OUTPUT_3,
    SMP_KORVU_INPUT_COUNT,
};

// "korvu": sets N (faced and bumped), Ci, Oi, toonId and the custom outputs (camera shading only)
// and returns Ci; black for a shadow catcher's opacity pass, a gathered point under 0.1 opacity
// and a fully lit shadow-catcher point. A node of 24 inputs or fewer has toon identifier 0.
QR_rgbColor SMP_shadernode_korvu(QR_World* world, SMP_node* node, int32_t output);
