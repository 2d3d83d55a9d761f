/*
 * Shades a point in two flat tones by summing diffuse and ambient light with the shared light
 * loops, then mixes in ink by how edge-on the surface is to the eye.
 */
#include "raytrace/SMP_ToonNode.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_SurfaceNodes.h"

float CelOutline(QR_World* world, SMP_node*, float width)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // Uses N as stored, not the turned normal of the shading, so a normal pointing away from the
    // eye gives a negative f and full ink. For width 0.4, f = 0.3 gives e = 0.5 and ink 0.75.
    const float f = -QR_v3Dot(QR_v3Normalised(g.I), QR_v3Normalised(g.N));
    const float e = smoothstep(width / 2, width, f);
    return 1 - e * e;
}

QR_rgbColor SMP_shadernode_toon(QR_World* world, SMP_node* node, int32_t)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    if (g.shadowRay != 0) {
        return {0, 0, 0};
    }
    const bool forward = SMP_booleanValue(SMP_floatInput(world, node, 5));
    QR_point3 n = QR_v3Normalised(g.N);
    if (!world->raytracedNodesOn || forward) {
        if (QR_v3Dot(QR_v3Normalised(g.Ng), g.I) > 0) {
            n = QR_v3Scale(n, -1);
        }
        if (world->translucency) {
            n = QR_v3Scale(n, -1);
        }
    }
    const QR_rgbColor light = SMP_colorInput(world, node, 0);
    const QR_rgbColor dark = SMP_colorInput(world, node, 1);
    const QR_rgbColor ink = SMP_colorInput(world, node, 2);
    const float h = SMP_floatInput(world, node, 3) / 2;
    const float w = SMP_floatInput(world, node, 4);
    const QR_rgbColor diffuse = SMP_diffuseSum(world, n);
    const QR_rgbColor ambient = SMP_ambientSum(world);
    const float intensity = comp({diffuse.r + ambient.r, diffuse.g + ambient.g, diffuse.b + ambient.b}, 1);
    // The band is centred on 0.5: spread 0.2 blends from 0.4 to 0.6, and intensity 0.45 gives
    // 0.156.
    const float b = smoothstep(0.5f - h, 0.5f + h, intensity);
    const QR_rgbColor tone = mixColor(dark, light, b);
    const float k = CelOutline(world, node, w);
    return mixColor(tone, ink, k);
}
