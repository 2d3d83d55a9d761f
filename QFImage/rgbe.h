// Radiance RGBE picture files: header and pixels, flat or run-length encoded per scan line, read and
// written on a stream the caller opened; pixels are float triples red, green, blue. Every function
// returns 0 or -1, printing one message on standard error for a failure. Owns nothing.
#pragma once

#include <cstdint>
#include <cstdio>

// The optional header information.
struct RgbeHeaderInfo {
    int32_t valid;         // RGBE_VALID_* bits of the fields present
    char programtype[16];  // after "#?" on the first line, at most 15 characters
    float gamma;           // from "GAMMA="; 1.0 when absent
    float exposure;        // from "EXPOSURE="; 1.0 when absent
};

constexpr int32_t RGBE_VALID_PROGRAMTYPE = 0x01;
constexpr int32_t RGBE_VALID_GAMMA = 0x02;
constexpr int32_t RGBE_VALID_EXPOSURE = 0x04;

// The program line, gamma and exposure lines (info may be null), the format line, a blank line and
// the size line "-Y height +X width".
int RGBE_WriteHeader(FILE* fp, int width, int height, const RgbeHeaderInfo* info);
// Reads a header, setting width and height; info (may be null) receives what the header says.
int RGBE_ReadHeader(FILE* fp, int* width, int* height, RgbeHeaderInfo* info);
// numpixels flat pixels from as many float triples.
int RGBE_WritePixels(FILE* fp, const float* data, int numpixels);
int RGBE_ReadPixels(FILE* fp, float* data, int numpixels);
// num_scanlines scan lines of scanline_width pixels, run-length encoded for widths 8 to 32767.
int RGBE_WritePixels_RLE(FILE* fp, const float* data, int scanline_width, int num_scanlines);
// Reads run-length or flat scan lines (a first pixel that is no marker means a flat file).
int RGBE_ReadPixels_RLE(FILE* fp, float* data, int scanline_width, int num_scanlines);
// The same for callers holding unsigned sizes; sizes beyond int fail as a bad width would.
int RGBE_ReadPixels_RLE(FILE* fp, float* data, unsigned scanline_width, unsigned num_scanlines);

// The bytes of one pixel from a float triple, and back.
void float2rgbe(uint8_t rgbe[4], float red, float green, float blue);
void rgbe2float(float* red, float* green, float* blue, const uint8_t rgbe[4]);
