// Movies the tests write through RV_MovieWriter: flat-colour frames, one colour per frame.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace mediatest {

constexpr uint32_t FourCC(const char code[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Frame i's colour: far apart for neighbouring frames, away from the ends of the range.
inline rgb_color FrameColour(int i)
{
    return rgb_color{uint8_t(40 + (i * 53) % 180), uint8_t(200 - (i * 29) % 160),
                     uint8_t(30 + (i * 71) % 200), 255};
}

// Writes frames flat-colour frames of width x height at fps with the given compression.
inline bool WriteFlatMovie(const std::string& path, int frames, float fps, int width, int height,
                           QTCompression settings = QTCompression{FourCC("mp4v"), 24, 3})
{
    QTWriter::KeepSettings(settings);
    RV_BaseImage frame;
    if (frame.Initialize(width, height, 32) != 0)
        return false;
    RV_MovieWriter writer;
    if (writer.Open(path.c_str(), fps, frames, &frame, 0, nullptr, true) != 0)
        return false;
    for (int i = 0; i < frames; i++) {
        RV_ImageOps::Clear(frame.Image(), FrameColour(i));
        writer.AddFrame(frame.Image());
    }
    writer.Close();
    return true;
}

// The colour channels of a 32-bit pixel (A, R, G, B bytes) within tolerance of c.
inline ::testing::AssertionResult NearColour(const uint8_t* pixel, rgb_color c, int tolerance)
{
    const int d[3] = {pixel[1] - c.r, pixel[2] - c.g, pixel[3] - c.b};
    for (int v : d) {
        if (v > tolerance || v < -tolerance)
            return ::testing::AssertionFailure()
                   << "pixel " << int(pixel[1]) << "," << int(pixel[2]) << "," << int(pixel[3])
                   << " expected " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    return ::testing::AssertionSuccess();
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RV_InitQuickTime() != 0)
            GTEST_SKIP() << "the movie library lacks the mov format or MPEG-4";
    }
};

}  // namespace mediatest
