/*
 * Converts colours between RGB, HSV and a packed integer in independent functions without shared
 * state; hsvToRgb accepts the -1 hue that rgbToHsv gives a grey, so greys survive the round trip.
 */
#include "Base/BColorModel.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cmath>

void rgbToHsv(float r, float g, float b, float* h, float* s, float* v)
{
    float max = std::max(r, std::max(g, b));
    float min = std::min(r, std::min(g, b));
    *v = max;
    *s = max != 0.0f ? (max - min) / max : 0.0f;
    // Leaves before the division by delta, which is 0 for a grey.
    if (*s == 0.0f) {
        *h = -1.0f;
        return;
    }
    float delta = max - min;
    float hue;
    if (r == max)
        hue = (g - b) / delta;
    else if (g == max)
        hue = 2.0f + (b - r) / delta;
    else
        hue = 4.0f + (r - g) / delta;
    // The hue so far counts sixths of the circle. For (1, 0, 0.5) it is -0.5, which gives -30 and
    // wraps to 330.
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    *h = hue;
}

int hsvToRgb(float h, float s, float v, float* r, float* g, float* b)
{
    if (s == 0.0f) {
        if (h != -1.0f)
            return -1;
        *r = *g = *b = v;
        return 0;
    }
    // 360 is the same hue as 0; divided by 60 it would give sector 6, which has no case.
    h = h == 360.0f ? 0.0f : h / 60.0f;
    int i = static_cast<int>(std::floor(h));
    float f = h - i;
    // For h = 90 and s = v = 1, i is 1 and f is 0.5, so q = 0.5 and the result is (0.5, 1, 0).
    float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
        case 0:
            *r = v, *g = t, *b = p;
            break;
        case 1:
            *r = q, *g = v, *b = p;
            break;
        case 2:
            *r = p, *g = v, *b = t;
            break;
        case 3:
            *r = p, *g = q, *b = v;
            break;
        case 4:
            *r = t, *g = p, *b = v;
            break;
        case 5:
            *r = v, *g = p, *b = q;
            break;
        default:
            break;  // a hue outside 0 ... 360 writes nothing
    }
    return 0;
}

void uint32ToRgb(unsigned int c, float* r, float* g, float* b)
{
    if (!r || !g || !b) {
        PB_CallAssert_("Base/BColorModel", 123);
        return;
    }
    *r = static_cast<float>(((c >> 16) & 0xFF) / 255.0);
    *g = static_cast<float>(((c >> 8) & 0xFF) / 255.0);
    *b = static_cast<float>((c & 0xFF) / 255.0);
}

void rgbToUint32(float r, float g, float b, unsigned int* c)
{
    // 0.5 becomes 127. Channels must lie in [0, 1], since a larger value would run into the bits
    // of its neighbour.
    unsigned int red = static_cast<unsigned int>(static_cast<int>(r * 255.0f));
    unsigned int green = static_cast<unsigned int>(static_cast<int>(g * 255.0f));
    unsigned int blue = static_cast<unsigned int>(static_cast<int>(b * 255.0f));
    *c = (red << 16) | (green << 8) | blue;
}
