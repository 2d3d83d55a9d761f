// The nodes that only produce values: "t", "hsv", "user_defined" and the geometric variables, which
// expose the shading globals of the current point (a scalar as grey, a vector as x, y, z in r, g, b).
#include "raytrace/QR_Builtins.h"
#include "raytrace/SMP_Evaluate.h"

#include <cmath>

namespace {

QR_rgbColor Grey(float v)
{
    return {v, v, v};
}

QR_rgbColor Vector(QR_point3 v)
{
    return {v.x, v.y, v.z};
}

const QR_ShadingGlobals& Globals(const QR_World* world)
{
    return world->privateGlobals.globals;
}

// The vector with its axes scaled by the float inputs "x", "y", "z", read in that order.
QR_rgbColor Scaled(QR_World* world, SMP_node* node, QR_point3 v)
{
    const float x = SMP_floatInput(world, node, 0);
    const float y = SMP_floatInput(world, node, 1);
    const float z = SMP_floatInput(world, node, 2);
    return {x * v.x, y * v.y, z * v.z};
}

}  // namespace

QR_rgbColor SMP_shadernode_t(QR_World* world, SMP_node*, int32_t)
{
    return Grey(Globals(world).t);
}

QR_rgbColor SMP_shadernode_hsv(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor c = SMP_colorInput(world, node, 0);
    const float hue = SMP_floatInput(world, node, 1);
    const float saturation = SMP_floatInput(world, node, 2);
    const float value = SMP_floatInput(world, node, 3);
    const QR_hsvColor hsv = rgb2hsv(c);
    return hsv2rgb({hsv.h * hue, hsv.s * saturation, hsv.v * value});
}

QR_rgbColor SMP_shadernode_usercolor(QR_World* world, SMP_node* node, int32_t)
{
    if (node->inputs == nullptr || node->inputSize < 4) {
        return {0, 0, 0};
    }
    // A menu is read as its constant only; truncated toward zero, modulo 2^16.
    const float constant = node->inputs[3].theColor.r;
    const int64_t whole =
        std::isfinite(constant) && std::fabs(constant) < 9.0e18f ? static_cast<int64_t>(constant) : 0;
    const uint16_t mode = static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xffffu);
    if (mode < 1 || mode > 3) {
        return {0, 0, 0};
    }
    const float r = SMP_floatInput(world, node, 0);
    const float g = SMP_floatInput(world, node, 1);
    const float b = SMP_floatInput(world, node, 2);
    if (mode == 1) {
        return {r, g, b};
    }
    if (mode == 2) {
        return hsl2rgb({std::fabs(r), std::fabs(g), std::fabs(b)});
    }
    return hsv2rgb({std::fabs(r), std::fabs(g), std::fabs(b)});
}

QR_rgbColor SMP_shadernode_s(QR_World* world, SMP_node*, int32_t)
{
    return Grey(Globals(world).s);
}

QR_rgbColor SMP_shadernode_du(QR_World* world, SMP_node*, int32_t)
{
    return Grey(static_cast<float>(Globals(world).du));
}

QR_rgbColor SMP_shadernode_dv(QR_World* world, SMP_node*, int32_t)
{
    return Grey(static_cast<float>(Globals(world).dv));
}

QR_rgbColor SMP_shadernode_dPdu(QR_World* world, SMP_node*, int32_t)
{
    return Vector(Globals(world).dPdu);
}

QR_rgbColor SMP_shadernode_dPdv(QR_World* world, SMP_node*, int32_t)
{
    return Vector(Globals(world).dPdv);
}

QR_rgbColor SMP_shadernode_dNdu(QR_World* world, SMP_node*, int32_t)
{
    return Vector(Globals(world).dNdu);
}

QR_rgbColor SMP_shadernode_dNdv(QR_World* world, SMP_node*, int32_t)
{
    return Vector(Globals(world).dNdv);
}

QR_rgbColor SMP_shadernode_framenumber(QR_World* world, SMP_node*, int32_t)
{
    return promoteFloat_color(static_cast<float>(Globals(world).frame));
}

QR_rgbColor SMP_shadernode_N(QR_World* world, SMP_node* node, int32_t)
{
    return Scaled(world, node, Globals(world).N);
}

QR_rgbColor SMP_shadernode_P(QR_World* world, SMP_node* node, int32_t)
{
    return Scaled(world, node, Globals(world).P);
}
