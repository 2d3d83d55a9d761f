// One pixel of an image file as ImageMagick reads it: the independent reader of what the program
// renders.
#pragma once

#include "tests/rv_imageio/imageio_test_support.h"

#include <string>

namespace legacytest {

constexpr const char* kConvert = "/usr/bin/convert";

// Red, green, blue and alpha (0 ... 255) of one pixel, or "" on failure.
inline std::string PixelByImageMagick(const std::string& png, int x, int y)
{
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    std::string format;
    for (const char* c : {".r", ".g", ".b", ".a"})
        format += std::string(format.empty() ? "" : " ") + "%[fx:int(255*" + at + c + "+0.5)]";
    std::string output;
    int status = -1;
    if (!imageio_test::RunProgram({kConvert, png, "-format", format, "info:"}, &output, &status) ||
        status != 0)
        return "";
    return output;
}

}  // namespace legacytest
