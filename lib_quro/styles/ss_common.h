// Helpers the shape effects share: the pixel rounding of effect distances, the alpha level tables
// built once per process, and the alpha pass of raw 32-bit rows. Owns nothing; images are borrowed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib_quro/animchannel.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_imageops.h"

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
            d[4 * x] = table[s[4 * x]];        // byte 0 is alpha
    }
}

// A 32-bit image with pixels, the only kind the effects process.
inline bool Usable(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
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
