/*
 * Finds the function that shades a component, given the component's name, by a linear search
 * through one constant table. Each row pairs a name with an evaluator, and SMP_standardEvaluator
 * walks the rows from the top until a name compares equal. The table never changes at run time, so
 * lookups share no mutable state and may come in any order. A new kind takes a row here plus the
 * include that declares its evaluator. The spelling in a row is the key itself, so changing it
 * unbinds whoever asks by the old name.
 */
#include "raytrace/SMP_Registry.h"

#include "raytrace/SMP_AtmosphereNodes.h"
#include "raytrace/SMP_CellularNode.h"
#include "raytrace/SMP_CombineNodes.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_HairNode.h"
#include "raytrace/SMP_IlluminationNodes.h"
#include "raytrace/SMP_ImageNode.h"
#include "raytrace/SMP_KorvuSurface.h"
#include "raytrace/SMP_LightNodes.h"
#include "raytrace/SMP_NoiseNodes.h"
#include "raytrace/SMP_OcclusionNodes.h"
#include "raytrace/SMP_PatternNodes.h"
#include "raytrace/SMP_RayNodes.h"
#include "raytrace/SMP_ScatterNodes.h"
#include "raytrace/SMP_SurfaceNodes.h"
#include "raytrace/SMP_ToonNode.h"

#include <cstring>

namespace {

// The name is a string literal, so a row owns no memory and the pointer stays valid for the whole
// run. The lookup hands it to strcmp, so it must not be null.
struct Row {
    const char* name;
    SMP_evaluatorFunction evaluator;  // null until the kind's evaluator is built
};

// Every standard component name, in the order the node kinds are listed for registration.
const Row kRows[] = {
    {"object", SMP_shadernode_object},
    {"simple_color", SMP_shadernode_simplecolor},
    {"korvu", SMP_shadernode_korvu},
    {"s", SMP_shadernode_s},
    {"Du", SMP_shadernode_du},
    {"Dv", SMP_shadernode_dv},
    {"dPdu", SMP_shadernode_dPdu},
    {"dPdv", SMP_shadernode_dPdv},
    {"dNdu", SMP_shadernode_dNdu},
    {"dNdv", SMP_shadernode_dNdv},
    {"frame_number", SMP_shadernode_framenumber},
    {"N", SMP_shadernode_N},
    {"P", SMP_shadernode_P},
    {"light", SMP_shadernode_light},
    {"probeLight", SMP_shadernode_probelight},
    {"ambient_occlusion", SMP_shadernode_ambient_occlusion},
    {"gather", SMP_shadernode_gather},
    {"diffuse", SMP_shadernode_diffuse},
    {"blinn", SMP_shadernode_blinn},
    {"phong", SMP_shadernode_phong},
    {"glossy", SMP_shadernode_glossy},
    {"aniso", SMP_shadernode_aniso},
    {"clay", SMP_shadernode_clay},
    {"hair", SMP_shadernode_hair},
    {"atmosphere", SMP_shadernode_atmosphere},
    {"background", SMP_shadernode_background},
    {"reflect", SMP_shadernode_raytrace_reflect},
    {"refract", SMP_shadernode_raytrace_refract},
    {"fresnel", SMP_shadernode_raytrace_fresnel},
    {"scatter", SMP_shadernode_scatter},
    {"skin", SMP_shadernode_skin},
    {"fastscatter", SMP_shadernode_fastscatter},
    {"fbm", SMP_shadernode_fbm},
    {"fractal_sum", SMP_shadernode_fractalsum},
    {"clouds", SMP_shadernode_clouds},
    {"granite", SMP_shadernode_granite},
    {"marble", SMP_shadernode_marble},
    {"cellular", SMP_shadernode_cellular},
    {"brick", SMP_shadernode_brick},
    {"image_map", SMP_shadernode_image},
    {"colorramp", SMP_shadernode_colorramp},
    {"comp", SMP_shadernode_comp},
    {"blender", SMP_shadernode_blender},
    {"edge_blend", SMP_shadernode_edgeblend},
    {"math_functions", SMP_shadernode_mathfunctions},
    {"color_math", SMP_shadernode_mathfunctions_color},
    {"ov3surface", SMP_shadernode_ov3surface},
    {"specular", SMP_shadernode_specular},
    {"sphere_map", SMP_shadernode_reflect_spheremap},
    {"spots", SMP_shadernode_spots},
    {"surface", SMP_shadernode_surface},
    {"t", SMP_shadernode_t},
    {"tile", SMP_shadernode_tile},
    {"toon", SMP_shadernode_toon},
    {"turbulence", SMP_shadernode_turbulence},
    {"noise", SMP_shadernode_noise},
    {"user_defined", SMP_shadernode_usercolor},
    {"velvet", SMP_shadernode_velvet},
    {"weave", SMP_shadernode_weave},
    {"wood", SMP_shadernode_wood},
    {"wave2d", SMP_shadernode_wave2d},
    {"wave3d", SMP_shadernode_wave3d},
    {"hsv", SMP_shadernode_hsv},
};

}  // namespace

SMP_evaluatorFunction SMP_standardEvaluator(const char* name)
{
    // strcmp needs a real string, so a null name is answered here and looks to the caller just
    // like an unknown one.
    if (name == nullptr) {
        return nullptr;
    }
    for (const Row& row : kRows) {
        // The comparison is exact and case-sensitive: "N" finds its row, while "n" runs through
        // the whole table and gives null. The names are unique, so the order of the rows does not
        // affect the result.
        if (std::strcmp(row.name, name) == 0) {
            return row.evaluator;
        }
    }
    return nullptr;
}
