// Jitter tables and sampling sequences over the process-wide generator: three jitter tables built
// once per process from seed 1 (read-only afterwards, so render threads look them up without a
// lock), radical inverses, Latin hypercube and Hammersley point sets, and the world's sampling net
// and motion numbers (owned by the world; made and released by the calls below).
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;

// Builds the noise tables and then the jitter tables (once per process; later calls do nothing).
void QR_init_noise();

// Entry (|a| mod 256, |b| mod 256) of the 256 x 256 float table, in [0, 1]. Builds the tables when
// they are missing.
float QR_noise_jitter1D(int a, int b);
// Entry (|a| mod 256, |b| mod 256) of the 256 x 256 pair table. Every mode reads the one table of
// mode 1 (two plain draws per pair), so a lookup never rebuilds a table under other threads.
QR_point2 QR_noise_jitter2D(int mode, int a, int b);
// Entry (|a|, |b|, |c| mod 64) of the 64 x 64 x 64 pair table.
QR_point2 QR_noise_jitter3D(int a, int b, int c);

// The Larcher-Pillichshammer radical inverse of i in [0, 1) (0, .5, .75, .25, ...), and its 32-bit
// pattern.
float QR_noise_LarchPil_RI(uint32_t i);
uint32_t QR_noise_LarchPil_bits(uint32_t i);
// The base-2 radical inverse in single precision (0, .5, .25, .75, ...).
float QR_noise_RI_Base_2(uint32_t i);
// n x n points, pair e n + g = ((e + g / n) / n, (g + e / n) / n); new[], the caller's.
QR_point2* QR_noise_latinHyperCube(uint32_t n);
// n x n points, pair i + n j = (k / n^2, rev(k)) with k = floor((i + rev(j)) n); new[], the caller's.
QR_point2* QR_noise_Hammersley2(int n);

// The world's 128 x 128 net: pair j + 128 k = (e / 128, 128 rev(e)) with e = floor((j + rev(k)) 128),
// so entry (j, k) lies in the unit cell (j, k).
void QR_noise_CreateNet(QR_World* world);
void QR_noise_DestroyNet(QR_World* world);
// The motion-blur time codes: 2 entries below 2 pixel samples, else the smallest power of two above
// samplesX x samplesY - 1; entry i the Larcher-Pillichshammer pattern of i; mask = count - 1.
void QR_noise_createMotionNumbers(QR_World* world);
void QR_noise_destroyMotionNumbers(QR_World* world);
