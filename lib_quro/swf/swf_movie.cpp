#include "lib_quro/swf/swf_movie.h"

#include "lib_quro/swf/swf_bits.h"
#include "rv_base/rv_result.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kVersion = 8;
constexpr int kTwips = 20;
enum TagCode { kEnd = 0, kShowFrame = 1, kSetBackgroundColor = 9 };

}  // namespace

struct SWFMovie_s {
    float rate = 12.0f;
    float width = 0.0f, height = 0.0f;   // pixels
    int frameCount = 0;                  // asked for; the header takes at least the frames ended
    int framesEnded = 0;
    unsigned char background[3] = {255, 255, 255};
    SWFi_Bits tags;                      // the frames' tags so far, in order
};

SWFMovie_s* newSWFMovie()
{
    return new SWFMovie_s();
}

void destroySWFMovie(SWFMovie_s* movie)
{
    delete movie;
}

void SWFMovie_setRate(SWFMovie_s* movie, float rate)
{
    if (movie)
        movie->rate = std::isfinite(rate) ? std::clamp(rate, 0.0f, 255.99f) : 12.0f;
}

void SWFMovie_setDimension(SWFMovie_s* movie, float width, float height)
{
    if (!movie)
        return;
    movie->width = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
    movie->height = std::isfinite(height) ? std::max(height, 0.0f) : 0.0f;
}

void SWFMovie_setNumberOfFrames(SWFMovie_s* movie, int frames)
{
    if (movie)
        movie->frameCount = std::max(frames, 0);
}

void SWFMovie_setBackground(SWFMovie_s* movie, unsigned char r, unsigned char g, unsigned char b)
{
    if (!movie)
        return;
    movie->background[0] = r;
    movie->background[1] = g;
    movie->background[2] = b;
}

int SWFMovie_nextFrame(SWFMovie_s* movie)
{
    if (!movie)
        return 0;
    movie->tags.TagHeader(kShowFrame, 0);
    return ++movie->framesEnded;
}

int SWFMovie_save(SWFMovie_s* movie, const char* path, int level)
{
    if (!movie || !path || !*path)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    // The header after its first 8 bytes, then the tags.
    SWFi_Bits body;
    const auto twips = [](float pixels) {
        return static_cast<int32_t>(std::lround(std::min(std::max(pixels, 0.0f), 5.0e7f) * kTwips));
    };
    body.Rect(0, twips(movie->width), 0, twips(movie->height));
    body.U16(static_cast<uint32_t>(std::lround(movie->rate * 256.0f)) & 0xFFFFu);
    body.U16(static_cast<uint32_t>(std::min(std::max(movie->frameCount, movie->framesEnded), 0xFFFF)));
    SWFi_Bits background;
    background.Bytes(movie->background, 3);
    body.Tag(kSetBackgroundColor, background);
    body.Append(movie->tags);
    body.TagHeader(kEnd, 0);

    const uint64_t fileLength = 8 + static_cast<uint64_t>(body.Size());
    if (fileLength > 0xFFFFFFFFu)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    std::vector<uint8_t> payload;
    const bool compressed = level > 0;
    if (compressed) {
        uLongf size = compressBound(static_cast<uLong>(body.Size()));
        payload.resize(size);
        if (compress2(payload.data(), &size, body.Data().data(), static_cast<uLong>(body.Size()),
                      std::min(level, 9)) != Z_OK)
            return RVi_Error(RV_ERR_NO_MEMORY);
        payload.resize(size);
    } else {
        payload = body.Data();
    }
    SWFi_Bits header;
    header.Bytes(compressed ? "CWS" : "FWS", 3);
    header.U8(kVersion);
    header.U32(static_cast<uint32_t>(fileLength));

    FILE* file = std::fopen(path, "wb");
    if (!file)
        return RVi_Error(RV_ERR_FILE_NOT_OPENED);
    const bool written = std::fwrite(header.Data().data(), 1, header.Size(), file) == header.Size() &&
                         std::fwrite(payload.data(), 1, payload.size(), file) == payload.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(path);
        return RVi_Error(RV_ERR_FILE_NOT_WRITTEN);
    }
    return static_cast<int>(std::min<uint64_t>(header.Size() + payload.size(), 0x7FFFFFFF));
}
