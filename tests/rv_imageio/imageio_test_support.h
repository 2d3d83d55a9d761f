// Helpers shared by the image I/O tests: reference decodes of PNG files through libpng's own
// high-level reader, conversion of our 32-bit images to plain RGBA, temporary folders, corpus
// folder listings, tiny images made from formulas, outside programs run without a shell, and the
// largest heap block a read allocates.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "tests/common/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imageio_test {

// 8-bit red, green, blue, alpha rows without padding.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// libpng's decode expanded to 8-bit RGBA (palettes, grey, transparency chunks expanded, 16-bit
// samples stripped, alpha 255 where the file has none). False when libpng refuses the file.
bool DecodeReferencePng(const std::string& path, Rgba* out);

// Raw 8-bit RGBA file of the given size (the GIF corpus's .rgba).
bool ReadRawRgba(const std::string& path, int width, int height, Rgba* out);

// Binary PPM (P6, maxval 255) as RGBA with alpha 255.
bool ReadPpm(const std::string& path, Rgba* out);

// Our 32-bit image (bytes alpha, red, green, blue) as RGBA.
Rgba ToRgba(const RV_BaseImage& image);

// Sorted names of the files in folder whose names end with suffix.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& suffix);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a program from an argument vector (args[0] its full path, no shell), its standard output
// and error both into *output; false when it cannot be started or waited for, else *status is its
// exit status (-1 when it did not exit normally).
bool RunProgram(const std::vector<std::string>& args, std::string* output, int* status);

// A fresh folder under the temporary folder, removed with its contents on destruction.
class TempDir : public TempFolder {
public:
    TempDir() : TempFolder("imageio-test") {}
};

// The largest single heap block allocated while it lives, seen through the sanitizer runtime's
// allocation hooks (installed once per process). One watch at a time.
class LargestAllocation {
public:
    LargestAllocation();
    // False in a build without the sanitizer runtime, where Bytes() stays 0.
    static bool Available();
    size_t Bytes() const;
};

// Fills a 32-bit image with pixel (x, y) = alpha, red, green, blue from a formula of x and y
// that varies every channel.
void FillPattern(RV_BaseImage* image);

}  // namespace imageio_test
