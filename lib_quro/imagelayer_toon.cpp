// The image layer's toon effect: smoothed, posterised colours under dark outlines, with the two slow
// steps (median filter, edge strengths) kept between applications while a preview runs. Images are
// 32-bit, bytes A, R, G, B.
#include "lib_quro/imagelayer.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as A, R, G, B bytes");

namespace {

constexpr int kMedianRadius = 5;
constexpr int kGrayTone = 192;  // a shaded area darkens the colour to 192 / 255

// The four Sobel kernels: the vertical gradient both ways, the horizontal gradient both ways. Each
// response counts only where positive, so their sum holds both signs of both gradients.
const RV_filterKernel& SobelKernel(int i)
{
    static const struct Kernels {
        RV_filterKernel k[4];
        Kernels()
        {
            static const int w[4][3][3] = {{{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}},
                                           {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}},
                                           {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}},
                                           {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}}};
            for (int n = 0; n < 4; n++) {
                std::memset(&k[n], 0, sizeof k[n]);
                k[n].radius = 1;
                k[n].total = 1;
                for (int r = 0; r < 3; r++)
                    for (int c = 0; c < 3; c++)
                        k[n].weights[r][c] = w[n][r][c];
            }
        }
    } kernels;
    return kernels.k[i];
}

bool SameSize(const RV_BaseImage& a, const RV_BaseImage& b)
{
    return a.IsValid() && b.IsValid() && a.Width() == b.Width() && a.Height() == b.Height() &&
           a.PixelBits() == b.PixelBits();
}

// dst takes src's pixels (same size and depth made when needed); false when dst cannot be had.
bool CopyImage(const RV_BaseImage& src, RV_BaseImage& dst)
{
    if (!src.IsValid() || dst.Initialize(src.Width(), src.Height(), src.PixelBits()) != 0)
        return false;
    RV_ImageOps::Blit(src.Image(), dst.Image(), 0, 0);
    return true;
}

// The edge strengths of the colours W into the red, green and blue of image (its alpha kept). W is
// framed by a copy of its border pixels first, so that a uniform area gives no response at the
// image's border either (the filters leave out taps beyond the image, which would read as an edge).
void EdgeStrengths(const RV_BaseImage& w, RV_BaseImage& image)
{
    const int width = w.Width(), height = w.Height();
    RV_BaseImage framed, edges;
    if (framed.Initialize(width + 2, height + 2, 32) != 0 || edges.Initialize(width + 2, height + 2, 32) != 0)
        return;
    for (int y = 0; y < height + 2; y++) {
        const int sy = std::clamp(y - 1, 0, height - 1);
        const uint32_t* in = reinterpret_cast<const uint32_t*>(w.Bits() + ptrdiff_t(sy) * w.RowBytes());
        uint32_t* out = reinterpret_cast<uint32_t*>(framed.Bits() + ptrdiff_t(y) * framed.RowBytes());
        out[0] = in[0];
        std::memcpy(out + 1, in, size_t(width) * 4);
        out[width + 1] = in[width - 1];
    }
    RV_ImageOps::FilterImage(framed.Image(), edges.Image(), &SobelKernel(0), true, false);
    for (int i = 1; i < 4; i++)
        RV_ImageOps::FilterAddImage(framed.Image(), edges.Image(), &SobelKernel(i));
    for (int y = 0; y < height; y++) {
        const uint8_t* in = edges.Bits() + ptrdiff_t(y + 1) * edges.RowBytes() + 4;
        uint8_t* out = image.Bits() + ptrdiff_t(y) * image.RowBytes();
        for (int x = 0; x < width; x++, in += 4, out += 4) {
            out[1] = in[1];
            out[2] = in[2];
            out[3] = in[3];
        }
    }
}

}  // namespace

void ImageLayer::SetToonEffect(bool on, int minEdge, int maxEdge, int gray, int black, int saturation,
                               int lightness, int quantize)
{
    const int32_t settings[kToonSettings] = {minEdge, maxEdge, gray, black, saturation, lightness, quantize};
    if (on == fToonOn && std::equal(settings, settings + kToonSettings, fToonSettings))
        return;
    fToonOn = on;
    std::copy(settings, settings + kToonSettings, fToonSettings);
    if (fToonPreview && fToonMedianCache.IsValid())
        ApplyToonEffect(&fImage);
    else
        fImage.Free();
}

bool ImageLayer::HasToonEffect(int* minEdge, int* maxEdge, int* gray, int* black, int* saturation,
                               int* lightness, int* quantize) const
{
    int* out[kToonSettings] = {minEdge, maxEdge, gray, black, saturation, lightness, quantize};
    for (int i = 0; i < kToonSettings; i++) {
        if (out[i])
            *out[i] = fToonSettings[i];
    }
    return fToonOn;
}

void ImageLayer::BeginToonPreview()
{
    fToonPreview = true;
    fToonEdgeCache.Free();
    fToonMedianCache.Free();
}

void ImageLayer::EndToonPreview()
{
    fToonPreview = false;
    fToonEdgeCache.Free();
    fToonMedianCache.Free();
}

void ImageLayer::ApplyToonEffect(RV_BaseImage* image)
{
    if (!image || !image->IsValid() || image->PixelBits() != 32 ||
        fToonWork.Initialize(image->Width(), image->Height(), 32) != 0)
        return;
    const int minEdge = fToonSettings[0], maxEdge = fToonSettings[1], gray = fToonSettings[2];
    const int black = fToonSettings[3], saturation = fToonSettings[4], lightness = fToonSettings[5];
    const int quantize = fToonSettings[6];

    // Outline tone by edge index: 0 at or below the minimum, 255 above the maximum, a ramp between.
    uint8_t tone[256];
    for (int i = 0; i < 256; i++) {
        if (minEdge == 0 && maxEdge == 0)
            tone[i] = 255;
        else if (i < minEdge)
            tone[i] = 0;
        else if (i > maxEdge)
            tone[i] = 255;
        else if (minEdge == maxEdge)
            tone[i] = 0;
        else
            tone[i] = uint8_t(std::clamp(
                int(std::lround(double(i - minEdge) / double(maxEdge - minEdge) * 255.0)), 0, 255));
    }

    // The slow steps, kept during a preview: the image holds the toon result after the first
    // application, so later ones must start from the caches.
    const bool haveMedian = fToonPreview && SameSize(fToonMedianCache, *image);
    const bool haveEdges = fToonPreview && SameSize(fToonEdgeCache, *image);
    if (haveMedian) {
        RV_ImageOps::Blit(fToonMedianCache.Image(), fToonWork.Image(), 0, 0);
    } else {
        RV_ImageOps::MedianFilter(image->Image(), fToonWork.Image(), kMedianRadius);
        if (fToonPreview && !CopyImage(fToonWork, fToonMedianCache))
            fToonMedianCache.Free();
    }
    if (haveEdges) {
        RV_ImageOps::Blit(fToonEdgeCache.Image(), image->Image(), 0, 0);
    } else {
        EdgeStrengths(fToonWork, *image);
        if (fToonPreview && !CopyImage(*image, fToonEdgeCache))
            fToonEdgeCache.Free();
    }

    if (quantize > 0) {
        RV_Palette palette;
        RV_BaseImage indexed;
        if (palette.InitializeAdaptive(fToonWork.Image(), quantize + 1, true) == 0 &&
            indexed.Initialize(fToonWork.Width(), fToonWork.Height(), 8) == 0) {
            RV_ImageOps::Dither32To8(fToonWork.Image(), indexed.Image(), false, palette);
            RV_ImageOps::Dither8To32(indexed.Image(), fToonWork.Image(), palette);
        }
    }

    const int width = image->Width(), height = image->Height();
    for (int y = 0; y < height; y++) {
        uint8_t* e = image->Bits() + ptrdiff_t(y) * image->RowBytes();
        uint8_t* k = fToonWork.Bits() + ptrdiff_t(y) * fToonWork.RowBytes();
        for (int x = 0; x < width; x++, e += 4, k += 4) {
            // 0 for strong edges, 255 for none.
            const int index = (40 * (255 - e[1]) + 40 * (255 - e[2]) + 20 * (255 - e[3])) / 100;
            int v = k[1] < black ? 0 : tone[index];
            if (k[1] < gray)
                v = RV_ImageOps::gAlphaMask[v][kGrayTone];
            e[1] = e[2] = e[3] = uint8_t(v);
            uint8_t h, s, l;
            RV_ColorOps::Rgb2Hsv(k[1], k[2], k[3], &h, &s, &l);
            s = uint8_t(std::clamp(int(s) + saturation, 0, 255));
            l = uint8_t(std::clamp(int(l) + lightness, 0, 255));
            RV_ColorOps::Hsv2Rgb(h, s, l, &k[1], &k[2], &k[3]);
        }
    }
    RV_ImageOps::BlitMultiply(fToonWork.Image(), image->Image(), 0, 0, false);
}
