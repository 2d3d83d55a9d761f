/*
 * Loads, converts and compares image data for tests, and measures allocations. The decoders and
 * converters end in the same unpadded four-byte-per-pixel buffer, so results from libpng, raw
 * files, PPM files and RV_BaseImage can be compared byte for byte. ReadFileBytes feeds the raw and
 * PPM readers. The allocation watch rests on one process-wide atomic maximum, which the hooks
 * raise and a new LargestAllocation object resets.
 */
#include "imageio_test_support.h"

#include "rv_base/rv_path.h"
#include "tests/common/run_tool.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Provided by the AddressSanitizer runtime; null in a build without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace imageio_test {

namespace {

// Plain C decode: libpng may longjmp out of it, so it holds no object with a destructor.
struct ReferenceDecode {
    FILE* file;
    png_structp png;
    png_infop info;
    int width;
    int height;
    int channels;
    uint8_t* pixels;  // malloc'ed rows of width × channels bytes
};

bool RunReferenceDecode(ReferenceDecode* d)
{
    // A libpng error jumps back here with a nonzero value. Everything obtained so far hangs off d,
    // so the caller can release it after either outcome.
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    png_init_io(d->png, d->file);
    // Palette and grey images come out as three channels, or four when there is transparency,
    // which is why the caller accepts 3 and 4 only.
    png_read_png(d->png, d->info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    d->width = static_cast<int>(png_get_image_width(d->png, d->info));
    d->height = static_cast<int>(png_get_image_height(d->png, d->info));
    d->channels = png_get_channels(d->png, d->info);
    png_bytepp rows = png_get_rows(d->png, d->info);
    const size_t rowBytes = size_t(d->width) * d->channels;
    // The rows belong to libpng and go away with the read struct, so they are copied into a block
    // that outlives it.
    d->pixels = static_cast<uint8_t*>(malloc(rowBytes * d->height));
    if (!d->pixels)
        return false;
    for (int y = 0; y < d->height; y++)
        memcpy(d->pixels + rowBytes * y, rows[y], rowBytes);
    return true;
}

}  // namespace

bool DecodeReferencePng(const std::string& path, Rgba* out)
{
    // Zeroing every field lets the shared cleanup below tell what was created, even when a step in
    // the middle failed.
    ReferenceDecode d = {};
    d.file = fopen(path.c_str(), "rb");
    if (!d.file)
        return false;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    d.info = d.png ? png_create_info_struct(d.png) : nullptr;
    bool ok = d.png && d.info && RunReferenceDecode(&d);
    if (ok && (d.channels == 3 || d.channels == 4)) {
        out->width = d.width;
        out->height = d.height;
        // Filling with 255 first supplies the alpha of three-channel files. With 3 channels, pixel
        // 2 copies source bytes 6 to 8 to output bytes 8 to 10 and leaves byte 11 at 255.
        out->pixels.assign(size_t(d.width) * d.height * 4, 255);
        for (size_t i = 0, n = size_t(d.width) * d.height; i < n; i++)
            memcpy(&out->pixels[i * 4], d.pixels + i * d.channels, size_t(d.channels));
    } else {
        ok = false;
    }
    free(d.pixels);
    if (d.png)
        png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    fclose(d.file);
    return ok;
}

bool ReadRawRgba(const std::string& path, int width, int height, Rgba* out)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // The format has no header, so the exact size is the only check: 4 by 3 needs 48 bytes. An
    // unreadable file arrives here as zero bytes.
    if (bytes.size() != size_t(width) * height * 4)
        return false;
    out->width = width;
    out->height = height;
    out->pixels = std::move(bytes);
    return true;
}

bool ReadPpm(const std::string& path, Rgba* out)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    size_t pos = 0;
    // Returns the next header word, skipping white space and # comments up to the end of their
    // line. It stops on the byte after the word without consuming it, and gives an empty string at
    // the end of the data.
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size() && (isspace(bytes[pos]) || bytes[pos] == '#')) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    pos++;
            } else {
                pos++;
            }
        }
        while (pos < bytes.size() && !isspace(bytes[pos]))
            t += char(bytes[pos++]);
        return t;
    };
    if (token() != "P6")
        return false;
    // atoi gives 0 for text that is not a number, which the check on positive sizes then rejects.
    const int width = std::atoi(token().c_str());
    const int height = std::atoi(token().c_str());
    if (token() != "255" || width <= 0 || height <= 0)
        return false;
    pos++;  // the single white-space byte before the samples
    if (bytes.size() - pos < size_t(width) * height * 3)
        return false;
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * height * 4, 255);
    for (size_t i = 0, n = size_t(width) * height; i < n; i++)
        memcpy(&out->pixels[i * 4], &bytes[pos + i * 3], 3);
    return true;
}

Rgba ToRgba(const RV_BaseImage& image)
{
    Rgba out;
    // Any other depth gives an empty result with width and height 0, so a caller can detect it by
    // size.
    if (!image.IsValid() || image.PixelBits() != 32)
        return out;
    out.width = image.Width();
    out.height = image.Height();
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            const uint8_t* p = image.PixelPtr(x, y);
            uint8_t* q = &out.pixels[(size_t(y) * out.width + x) * 4];
            // Alpha moves from first to last: bytes 255, 10, 20, 30 become 10, 20, 30, 255.
            q[0] = p[1];
            q[1] = p[2];
            q[2] = p[3];
            q[3] = p[0];
        }
    }
    return out;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    // Directory order is unspecified, so sorting keeps test runs repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void FillPattern(RV_BaseImage* image)
{
    for (int y = 0; y < image->Height(); y++) {
        for (int x = 0; x < image->Width(); x++) {
            uint8_t* p = image->PixelPtr(x, y);
            // Pixel (1, 2) gets alpha 255 - 13 = 242, red 23, green 37 and blue 31. Four different
            // formulas make swapped channels or shifted rows show up in a comparison.
            p[0] = uint8_t(255 - (x * 7 + y * 3) % 256);
            p[1] = uint8_t((x * 13 + y * 5) % 256);
            p[2] = uint8_t((x * 3 + y * 17) % 256);
            p[3] = uint8_t((x * y + 29) % 256);
        }
    }
}

namespace {

std::atomic<size_t> gLargestAllocation{0};

void NoteAllocation(const volatile void*, size_t size)
{
    // Runs inside the allocator on whichever thread allocates, so it must not allocate itself. A
    // failed exchange reloads seen: if it was 100, size is 300 and another thread stores 400, the
    // loop ends and 400 stays.
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
}

// Frees do not lower the recorded maximum, so there is nothing to do here.
void NoteFree(const volatile void*) {}

// The runtime keeps hooks for the life of the process and has no call to remove them.
bool InstallHooksOnce()
{
    // The weak symbol must be tested before the call, as its address is null without the runtime.
    // The static makes later calls reuse the first result.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
    return installed;
}

}  // namespace

LargestAllocation::LargestAllocation()
{
    InstallHooksOnce();
    // The maximum is shared by the process, so creating a second watch also clears what the first
    // one has seen.
    gLargestAllocation.store(0, std::memory_order_relaxed);
}

bool LargestAllocation::Available()
{
    return InstallHooksOnce();
}

size_t LargestAllocation::Bytes() const
{
    return gLargestAllocation.load(std::memory_order_relaxed);
}

bool RunProgram(const std::vector<std::string>& args, std::string* output, int* status)
{
    // A path in args[0] is taken as it is; a bare name is searched in PATH.
    const testtools::ToolResult result = testtools::RunTool(args, 60);
    // Output is appended, so text already in the caller's string stays in front.
    output->append(result.out);
    *status = result.status;
    return result.status >= 0;
}

}  // namespace imageio_test
