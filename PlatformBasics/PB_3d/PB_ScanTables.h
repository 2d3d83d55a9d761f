// PB_ScanTables: the process-wide tables of the scanline renderer's polygon scanners: alpha and
// byte maps, the reciprocals of vertical distances, and the 4 x 4 dither matrices. Built once for
// the whole process by PB_InitScanTables (every scanner constructor calls it), then only read.
#pragma once

#include <cstdint>

extern uint8_t gAlphaTable[256];     // entry i = i
extern uint8_t gAlphaTableInv[256];  // entry i = 255 - i
// Entry 256 + d = d / 256 for d in -255..255; entry 0 is 0.
extern float gByte2Real[512];
// Entry i = i, except 0 and 1 (both 2) and 255 (254): keeps packed colour levels off the ends.
extern int32_t gRemapByte[256];
// Reciprocals of vertical distances in 1/32 pixel: _scandivptr[d] = 32 / d for d in -1024..1023
// (d != 0), _scandivptr[0] = 0. _scandivptr points at entry 1024 of the table; null until built.
extern float _scandivtable[2048];
extern float* _scandivptr;

// Screen-door thresholds, index (y & 3) * 4 + (x & 3) with the pixel's own column and row; each
// value is a level 0..255 times 4096 (8, 184, 104, 216 / 152, 40, 248, 82 / ...).
extern const uint32_t gDitherMatrix[16];
// Blend-weight jitter of the 16-bit edge scanners, same indexing; levels 0..255 unscaled (240,
// not 248, in the seventh place); only the value >> 5 is used.
extern const uint32_t gPB_QDitherMatrix[16];
// Jitter of the environment coordinates, same indexing; at dither amount 0 it holds the values
// of gDitherMatrix. Rewritten only when the dither amount changes.
extern uint32_t gEnvDitherMatrix[16];
// The dither amount gEnvDitherMatrix was last built from (render hint 9); 0 at start.
extern int32_t gEnvDitherAmt;

// Rebuilds gEnvDitherMatrix as the screen-door levels (8, 184, ... unscaled) shifted left by
// amount + 12 (right, arithmetically, when that is negative); nothing when the amount is the
// stored one. Every context of the process then dithers with it; not locked.
void ModifyDitherEnv(int amount);
// floor(log2 n); 0 for n of 0 or 1.
unsigned LameCountBits(unsigned n);

// Builds the alpha, byte and reciprocal tables once for the process (std::call_once); safe to
// call from any thread, cheap after the first call.
void PB_InitScanTables();
