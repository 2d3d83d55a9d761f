// Helpers the shape effects share: the pixel rounding of effect distances, the alpha level tables
// built once per process, and the alpha pass of raw 32-bit rows. Owns nothing; images are borrowed.
#pragma once

#include "lib_quro/animchannel.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_iostream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ss {

// Half away from zero: x > 0 gives int(x + 0.5), else -int(0.5 - x).
inline int Round(float x)
{
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}
inline int Round(double x)
{
    return x > 0.0 ? static_cast<int>(x + 0.5) : -static_cast<int>(0.5 - x);
}

// table[a] = round((a - low) / span x 255) clamped to 0 ... 255: alpha up to low gives 0, from
// low + span on 255.
inline void BuildLevelTable(uint8_t* table, int low, int span)
{
    for (int a = 0; a < 256; a++) {
        const int v = Round(static_cast<float>(a - low) / static_cast<float>(span) * 255.0f);
        table[a] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// Every alpha of dst becomes table[alpha of src at the same position]; colours of dst stay. Both
// 32-bit; the rows and columns both images have.
inline void MapAlphaFrom(const RV_image* src, const RV_image* dst, const uint8_t* table)
{
    if (!src || !dst || !src->pixels || !dst->pixels || src->pixelBytes != 4 || dst->pixelBytes != 4)
        return;
    const int w = src->width < dst->width ? src->width : dst->width;
    const int h = src->height < dst->height ? src->height : dst->height;
    const ptrdiff_t ss = RVi_RowStride(src), ds = RVi_RowStride(dst);
    for (int y = 0; y < h; y++) {
        const uint8_t* s = src->pixels + ss * y;
        uint8_t* d = dst->pixels + ds * y;
        for (int x = 0; x < w; x++)
            d[4 * x] = table[s[4 * x]];  // byte 0 is alpha
    }
}

// A 32-bit image with pixels, the only kind the effects process.
inline bool Usable(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
}

// bounds clipped to the image's pixels; empty (left > right or top > bottom) when they miss it.
inline RV_Rect ClipToImage(RV_Rect bounds, const RV_image* image)
{
    bounds.left = bounds.left > 0 ? bounds.left : 0;
    bounds.top = bounds.top > 0 ? bounds.top : 0;
    bounds.right = bounds.right < image->width - 1 ? bounds.right : image->width - 1;
    bounds.bottom = bounds.bottom < image->height - 1 ? bounds.bottom : image->height - 1;
    return bounds;
}

// dst, the part of a scratch over r (r inside src), becomes src shifted by (dx, dy):
// dst (x, y) = src (r.left + x - dx, r.top + y - dy), transparent where nothing lands.
inline void CopyShifted(const RV_image* src, const RV_image& dst, RV_Rect r, int dx, int dy)
{
    const ptrdiff_t cs = RVi_RowStride(src), ds = RVi_RowStride(&dst);
    const int x0 = r.left > dx ? r.left : dx;
    const int x1 = r.right < src->width - 1 + dx ? r.right : src->width - 1 + dx;
    for (int y = 0; y < dst.height; y++) {
        uint8_t* row = dst.pixels + ds * y;
        std::memset(row, 0, static_cast<size_t>(dst.width) * 4);
        const int sy = r.top + y - dy;
        if (sy < 0 || sy >= src->height || x0 > x1)
            continue;
        std::memcpy(row + 4 * (x0 - r.left), src->pixels + cs * sy + 4 * (x0 - dx),
                    static_cast<size_t>(x1 - x0 + 1) * 4);
    }
}

// Every pixel of image becomes the colour's r, g, b with alpha 255 - its alpha, then the alphas
// are scaled by the colour's alpha.
inline void PaintInvertedAlpha(const RV_image& image, rgb_color c)
{
    const ptrdiff_t stride = RVi_RowStride(&image);
    const uint32_t colour = (uint32_t(c.b) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.r) << 8);
    for (int y = 0; y < image.height; y++) {
        uint32_t* p = reinterpret_cast<uint32_t*>(image.pixels + stride * y);
        for (int x = 0; x < image.width; x++)
            p[x] = colour | (255u - (p[x] & 0xFFu));
    }
    if (c.a < 255)
        RV_ImageOps::RescaleAlpha(&image, 0, 255, c.a);
}

// Channel i of an effect's channels in their numbered order; null out of range.
template <size_t N>
AnimChannel* ChannelAt(int i, AnimChannel* const (&channels)[N])
{
    return i >= 0 && i < static_cast<int>(N) ? channels[i] : nullptr;
}

// A channel's text block; false, with the stream where it was, when the next word does not open
// one (a channel block reader takes the end of the data as an empty block).
inline bool LoadChannel(RV_IoStream* stream, AnimChannel& channel)
{
    const int start = stream->FilePos();
    const char* word = stream->Read();
    const bool opens = word && word[0] == '[' && word[1] == 0;
    stream->SetFilePos(start);
    return opens && channel.Load(stream, false);
}

// A channel's text block followed by the two tabs every effect writes after one.
inline void SaveChannel(RV_IoStream* stream, AnimChannel& channel)
{
    channel.Save(stream, true);
    stream->WriteString("\t\t");
}

}  // namespace ss
