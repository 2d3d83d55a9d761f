// Solid noise: classic gradient noise over tables drawn from the seeded generator, Perlin's
// improved noise over its published permutation, and fractal sums over either (the `_improved`
// forms over improved noise). The tables are built once per process, whichever thread asks first,
// and only read afterwards.
#pragma once

#include "raytrace/QR_Types.h"

// Builds the classic and improved tables (once per process; QR_init_noise calls it).
void QR_noise_buildNoiseTables();

float QR_noise_noise1(float x);
float QR_noise_noise2(QR_point2 p);
float QR_noise_noise3(QR_point3 p);
float QR_noise_noise1_improved(QR_point2 p);  // at (p.x, 0.5, 0.5)
float QR_noise_noise2_improved(QR_point2 p);  // at (p.x, p.y, 0.5)
float QR_noise_noise3_improved(QR_point3 p);

// Octaves limited to [1, 27]; a fractional count adds a partial octave.
float QR_noise_fBm(QR_point3 p, float H, float lacunarity, float octaves);
float QR_noise_fBm_improved(QR_point3 p, float H, float lacunarity, float octaves);
float QR_noise_multiFractal(QR_point3 p, float H, float lacunarity, float octaves, float offset);
float QR_noise_multiFractal_improved(QR_point3 p, float H, float lacunarity, float octaves, float offset);
// Sum of |noise(p f)| / f for f = frequency, frequency / 2, ... >= 1; 0.05 + 0.9 sum in [0.05, 0.95].
float QR_noise_turbulence(QR_point3 p, float frequency);
float QR_noise_turbulence_improved(QR_point3 p, float frequency);
// The same sum of signed noise, not remapped.
float QR_noise_fractalsum(QR_point3 p, float frequency);
float QR_noise_fractalsum_improved(QR_point3 p, float frequency);
// Band-limited forms: an octave fades out as its filter width goes from 0.2 to 0.6. At most 256
// octaves are summed.
float QR_noise_filteredfBm(QR_point3 p, float width, float octaves, float lacunarity, float gain);
float QR_noise_filteredfBm_improved(QR_point3 p, float width, float octaves, float lacunarity, float gain);
float QR_noise_filteredturbulence(QR_point3 p, float width, float octaves, float lacunarity, float gain);
float QR_noise_filteredturbulence_improved(QR_point3 p, float width, float octaves, float lacunarity,
                                           float gain);
float QR_noise_filteredfractalsum(QR_point3 p, float width, float frequency);
float QR_noise_filteredfractalsum_improved(QR_point3 p, float width, float frequency);
