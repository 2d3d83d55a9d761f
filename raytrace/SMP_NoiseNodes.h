// Solid textures made of noise: fractal noise (fBm, fractal sum, multifractal), clouds, granite,
// marble, the random-cell "noise" and "turbulence". Each reads its inputs by position; "Noise_Type"
// (a constant, 1 classic, anything else improved noise) picks the noise. No state; any render
// thread, except that "noise" and "turbulence" once write 0.001 over an index constant of 0.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// "fbm": "Signed", "Fractal_Increment", "Frequency_Gap", "Octaves", "x_Index", "y_Index",
// "z_Index", "Bottom", "Bias", "Gain", "Noise_Type": grey fBm at PRef / index / 10, one octave
// while gather or indirect shading runs.
QR_rgbColor SMP_shadernode_fbm(QR_World* world, SMP_node* node, int32_t output);
// "fractal_sum": "x_Index", "y_Index", "z_Index", "Octaves", "Bottom", "Bias", "Gain".
QR_rgbColor SMP_shadernode_fractalsum(QR_World* world, SMP_node* node, int32_t output);
// No kind: input 0 as "Signed", 1 .. 4 the multifractal's parameters, 5 .. 7 the index divisors,
// 8 .. 10 "Bottom", "Bias", "Gain". Keeps its octaves under gather.
QR_rgbColor SMP_shadernode_multiFractal(QR_World* world, SMP_node* node, int32_t output);
// "clouds": "Sky_Color", "Cloud_Color", "Scale", "Complexity", "Bottom", "Bias", "Gain",
// "Global_Coordinates", "Noise_Type": the two colours mixed by shaped fBm, always between them.
QR_rgbColor SMP_shadernode_clouds(QR_World* world, SMP_node* node, int32_t output);
// "granite": "Base_Color", "Spot_Color", "Scale", "Shades", "Balance", "Global_Coordinates",
// "Noise_Type": turbulence of turbulence, quantised to multiples of 1 / Shades.
QR_rgbColor SMP_shadernode_granite(QR_World* world, SMP_node* node, int32_t output);
// "marble": "Base_Color", "Veins", "Scale", "Turbulence", "Global_Coordinates", "Noise_Type":
// three bands of the turbulence-warped position.
QR_rgbColor SMP_shadernode_marble(QR_World* world, SMP_node* node, int32_t output);
// "noise": "x_Index", "y_Index", "z_Index", "min", "max": a random grey between min and max per
// cell 0.001 wide of PRef / index.
QR_rgbColor SMP_shadernode_noise(QR_World* world, SMP_node* node, int32_t output);
// "turbulence": "x_Index", "y_Index", "z_Index", "Octaves", "Bottom", "Bias", "Gain",
// "Noise_Type": grey turbulence at PRef / index / 10, Octaves its highest frequency.
QR_rgbColor SMP_shadernode_turbulence(QR_World* world, SMP_node* node, int32_t output);

// The shaping stage of the fractal nodes and clouds: n cut at Bottom and 1, rescaled from Bottom
// when 0 < Bottom < 1, then Perlin's bias and gain where they differ from 0.5.
float SMP_shapeNoise(float n, float bottom, float biasValue, float gainValue);
