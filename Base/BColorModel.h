// The colour model: RGB and HSV conversions and the packed 0x00RRGGBB colour. Channels are
// floats in [0, 1], hue in degrees in [0, 360) with -1 for the undefined hue of a grey.
#pragma once

void rgbToHsv(float r, float g, float b, float* h, float* s, float* v);
// 0, or -1 (nothing written) for a grey (s = 0) whose hue is not -1.
int hsvToRgb(float h, float s, float v, float* r, float* g, float* b);
// The top byte is ignored; each channel is divided by 255.
void uint32ToRgb(unsigned int c, float* r, float* g, float* b);
// Each channel times 255, truncated towards zero; no clamping.
void rgbToUint32(float r, float g, float b, unsigned int* c);
