// The illumination-model nodes: Lambert ("diffuse"), Oren-Nayar ("clay"), Phong ("phong"),
// Blinn ("blinn"), a thresholded highlight ("glossy") and Ward's anisotropic highlight ("aniso").
// Each returns the light reflected toward the viewer summed over full light loops; black for a
// shadow ray without reading an input. They read and write only the calling thread's world.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

struct QR_World;

// "diffuse": "Diffuse_Color", "Diffuse_Value", "Normals_Forward".
QR_rgbColor SMP_shadernode_diffuse(QR_World* world, SMP_node* node, int32_t output);
// "clay": "Color", "Kd", "Roughness"; lit through N as stored, never faced.
QR_rgbColor SMP_shadernode_clay(QR_World* world, SMP_node* node, int32_t output);
// "phong": "Specular_Color", "Specular_Value", "Size", "Normals_Forward"; exponent 1 / Size.
QR_rgbColor SMP_shadernode_phong(QR_World* world, SMP_node* node, int32_t output);
// "blinn": "Specular_Color", "Eccentricity", "SpecularRollOff", "Reflectivity", "Normals_Forward".
QR_rgbColor SMP_shadernode_blinn(QR_World* world, SMP_node* node, int32_t output);
// "glossy": "Specular_Color", "Ks", "Roughness", "Sharpness", "Normals_Forward".
QR_rgbColor SMP_shadernode_glossy(QR_World* world, SMP_node* node, int32_t output);
// "aniso": "Specular_Color", "Specular_Value", "u_Roughness", "v_Roughness", "xdir_x", "xdir_y",
// "xdir_z" (carried, never read: the x direction comes from the normal), "Normals_Forward".
QR_rgbColor SMP_shadernode_aniso(QR_World* world, SMP_node* node, int32_t output);
// Ward's anisotropic highlight summed over one light loop, for the unit view V and x direction
// xdir; a roughness of exactly 0 counts as 0.001.
QR_rgbColor WardAnisotropic(QR_point3 N, QR_point3 V, QR_point3 xdir, float xroughness, float yroughness,
                            QR_World* world);
