/*
 * Draws small 32-bit pictures straight into an image's pixels. A shape function sorts each
 * position around a centre into outside, outline or face, and Stamp runs it over the whole image
 * and writes the result through Put. Clear has to come first, because it sets up the image and
 * makes it transparent; if it fails, its code is returned and nothing is drawn.
 */
#include "src/timeline_keyimages.h"

#include "rv_base/rv_baseimage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are A, R, G, B bytes in memory");

namespace {

struct Ink {
    uint8_t r, g, b;
};

constexpr Ink kOutline = {23, 47, 90};
constexpr Ink kFace = {154, 175, 194};
constexpr Ink kFaceSelected = {255, 0, 0};
constexpr Ink kCycleFace = {120, 200, 120};
constexpr Ink kReferenceFace = {230, 190, 90};

// 0 outside, 1 outline, 2 face; (x, y) relative to the glyph centre, in pixels.
using Shape = int (*)(int x, int y);

// Works on the squared distance, so no root is needed: (1, 2) gives 5 and is face, (3, 1) gives 10
// and is outline, (3, 2) gives 13 and is outside.
int Disc(int x, int y)
{
    const int d = x * x + y * y;
    return d <= 5 ? 2 : d <= 11 ? 1 : 0;
}

int Diamond(int x, int y)
{
    const int d = std::abs(x) + std::abs(y);
    return d <= 2 ? 2 : d == 3 ? 1 : 0;
}

int Square(int x, int y)
{
    const int d = std::max(std::abs(x), std::abs(y));
    return d <= 2 ? 2 : d == 3 ? 1 : 0;
}

// A square with the corners cut: between the circle and the square.
int Rounded(int x, int y)
{
    // Just the four corner pixels are cut: (3, 3) sums to 6 and is outside, (3, 2) is outline and
    // (2, 2) is face.
    const int ax = std::abs(x);
    const int ay = std::abs(y);
    if (ax + ay > 5 || ax > 3 || ay > 3)
        return 0;
    return ax + ay == 5 || ax == 3 || ay == 3 ? 1 : 2;
}

// Half disc, half square: the rounded side eases.
int HalfLeft(int x, int y)
{
    // Disc and square agree along x = 0, so the halves meet without a step.
    return x <= 0 ? Disc(x, y) : Square(x, y);
}

int HalfRight(int x, int y)
{
    return x >= 0 ? Disc(x, y) : Square(x, y);
}

// A four-pointed star.
int Star(int x, int y)
{
    // Arms reach three pixels with outlined tips; the four diagonal neighbours of the centre are
    // outline too.
    const int ax = std::abs(x);
    const int ay = std::abs(y);
    if ((ax == 0 && ay <= 3) || (ay == 0 && ax <= 3))
        return ax + ay == 3 ? 1 : 2;
    if (ax == 1 && ay == 1)
        return 1;
    return 0;
}

uint8_t* Pixel(RV_BaseImage* image, int x, int y)
{
    return image->PixelPtr(x, y);
}

void Put(RV_BaseImage* image, int x, int y, Ink ink)
{
    if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height())
        return;
    uint8_t* p = Pixel(image, x, y);
    // Alpha is the first byte; 255 makes the pixel opaque over the transparent ground.
    p[0] = 255;
    p[1] = ink.r;
    p[2] = ink.g;
    p[3] = ink.b;
}

int Clear(RV_BaseImage* image, int width, int height)
{
    const int result = image->Initialize(width, height, 32);
    if (result != 0)
        return result;
    // Rows are reached through RowPtr, so nothing is assumed about padding between them. Zero
    // alpha is what makes the ground transparent.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->RowPtr(y);
        for (int i = 0; i < width * 4; ++i)
            row[i] = 0;
    }
    return 0;
}

// Shapes reach three pixels from the centre, so one centred at x = 3 fills columns 0 to 6 and
// leaves column 7 of an 8-pixel image clear.
void Stamp(RV_BaseImage* image, Shape shape, int cx, int cy, Ink face)
{
    for (int y = 0; y < image->Height(); ++y) {
        for (int x = 0; x < image->Width(); ++x) {
            const int part = shape(x - cx, y - cy);
            if (part)
                Put(image, x, y, part == 1 ? kOutline : face);
        }
    }
}

}  // namespace

int DrawTimelineKeyImage(RV_BaseImage* image, int kind, bool selected)
{
    const bool tall = kind == kKeyCycle || kind == kKeyReference;
    const int result = Clear(image, 8, tall ? 9 : 8);
    if (result != 0)
        return result;
    const Ink face = selected ? kFaceSelected : kFace;
    switch (kind) {
        case kKeyLinear:
            Stamp(image, Diamond, 3, 3, face);
            break;
        case kKeyEase:
            Stamp(image, Rounded, 3, 3, face);
            break;
        case kKeyStep:
            Stamp(image, Square, 3, 3, face);
            break;
        case kKeyNoisy:
            Stamp(image, Star, 3, 3, face);
            break;
        case kKeyCycle:
            // Selection wins over the kind's own colour.
            Stamp(image, Disc, 3, 4, selected ? face : kCycleFace);
            break;
        case kKeyReference:
            Stamp(image, Square, 3, 4, selected ? face : kReferenceFace);
            break;
        case kKeyEaseIn:
            Stamp(image, HalfLeft, 3, 3, face);
            break;
        case kKeyEaseOut:
            Stamp(image, HalfRight, 3, 3, face);
            break;
        // Takes kKeySmooth and any kind not listed above.
        default:
            Stamp(image, Disc, 3, 3, face);
            break;
    }
    return 0;
}

int DrawTimelineZoomImage(RV_BaseImage* image, bool zoomIn)
{
    const int result = Clear(image, 13, 13);
    if (result != 0)
        return result;
    constexpr Ink kInk = {48, 48, 52};
    // Lens: a ring of radius 4 about (5, 5); handle down to the bottom-right corner.
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            // The band around 4 closes the ring on whole pixels: (2, 2) lies 4.24 from the centre
            // and is drawn, (1, 2) lies 5 away and is not.
            const double d = std::hypot(x - 5.0, y - 5.0);
            if (d >= 3.5 && d <= 4.8)
                Put(image, x, y, kInk);
        }
    }
    // Two pixels per row make the diagonal thick, from (8, 9) to (12, 12).
    for (int i = 0; i < 4; ++i) {
        Put(image, 9 + i, 9 + i, kInk);
        Put(image, 8 + i, 9 + i, kInk);
    }
    for (int x = 3; x <= 7; ++x)
        Put(image, x, 5, kInk);
    if (zoomIn) {
        for (int y = 3; y <= 7; ++y)
            Put(image, 5, y, kInk);
    }
    return 0;
}
