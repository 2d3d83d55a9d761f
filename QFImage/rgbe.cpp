/*
 * Reads and writes Radiance RGBE pictures: a text header, then pixels of four bytes that share one
 * exponent, flat or run-length coded by scan line. A caller handles the header first and the
 * pixels next on the same FILE, since each call goes on from the current position. float2rgbe and
 * rgbe2float convert single pixels for both layouts, and the RLE functions fall back to the flat
 * ones when the width cannot be coded. Failures go through RgbeFail, which prints a message and
 * gives -1; success is 0.
 */
#include "QFImage/rgbe.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A run packet costs two bytes and may split a literal, whose count byte must then be repeated, so
// shorter runs are normally left inside literals.
constexpr int kMinRunLength = 4;
constexpr int kMinEncodedWidth = 8;
// The largest width whose high byte keeps its top bit clear, which the reader requires of a
// scan-line marker.
constexpr int kMaxEncodedWidth = 0x7fff;

enum RgbeError { kReadError, kWriteError, kFormatError, kMemoryError };

// Prints the one message of a failure and gives the failure result.
int RgbeFail(RgbeError code, const char* text)
{
    // perror describes errno, so the read and write cases must be reported right after the failed
    // call; they ignore text, which may then be null. The other two print text and need it.
    switch (code) {
        case kReadError:
            std::perror("RGBE read error");
            break;
        case kWriteError:
            std::perror("RGBE write error");
            break;
        case kFormatError:
            std::fprintf(stderr, "RGBE bad file format: %s\n", text);
            break;
        case kMemoryError:
            std::fprintf(stderr, "RGBE error: %s\n", text);
            break;
    }
    return -1;
}

// Writes one plane of bytes as runs (a count above 128, then the byte) and literals (a count up to
// 128, then the bytes); a run needs at least four equal bytes unless it stands right before one.
int WriteBytesRle(FILE* fp, const uint8_t* data, int count)
{
    // Each round finds the next long run at beg, writes what lies between cur and beg, then the
    // run itself. For A A B C C C C C the scan stops at beg 3 with run 5, giving the literal 3 A A
    // B and the run 133 C: six bytes for eight.
    int cur = 0;
    while (cur < count) {
        int beg = cur, run = 0, previous = 0;
        while (run < kMinRunLength && beg < count) {
            beg += run;
            previous = run;
            run = 1;
            // The cap of 127 keeps 128 + run within a byte. 200 equal bytes become two packets,
            // with counts 255 (127 bytes) and 201 (73 bytes).
            while (beg + run < count && run < 127 && data[beg + run] == data[beg])
                ++run;
        }
        // Here the whole gap before beg is one short run of 2 or more equal bytes, so a two-byte
        // packet beats a literal: A A A C C C C gives 131 A, 132 C. The same happens to a short
        // run that ends the plane, where beg has reached count.
        if (previous > 1 && previous == beg - cur) {
            const uint8_t packet[2] = {uint8_t(128 + previous), data[cur]};
            if (std::fwrite(packet, 2, 1, fp) < 1)
                return RgbeFail(kWriteError, nullptr);
            cur = beg;
        }
        // A gap of 300 bytes goes out as literals of 128, 128 and 44.
        while (cur < beg) {
            const int literal = beg - cur > 128 ? 128 : beg - cur;
            const uint8_t length = uint8_t(literal);
            if (std::fwrite(&length, 1, 1, fp) < 1 || std::fwrite(data + cur, size_t(literal), 1, fp) < 1)
                return RgbeFail(kWriteError, nullptr);
            cur += literal;
        }
        // When the scan ended because beg reached count, run is 1 and nothing is left; this test
        // then keeps data[beg] from being read past the end.
        if (run >= kMinRunLength) {
            const uint8_t packet[2] = {uint8_t(128 + run), data[beg]};
            if (std::fwrite(packet, 2, 1, fp) < 1)
                return RgbeFail(kWriteError, nullptr);
            cur += run;
        }
    }
    return 0;
}

}  // namespace

void float2rgbe(uint8_t rgbe[4], float red, float green, float blue)
{
    // Negative channels and NaN give 0; infinities are held at the largest float.
    red = red > 0.0f ? std::fmin(red, FLT_MAX) : 0.0f;
    green = green > 0.0f ? std::fmin(green, FLT_MAX) : 0.0f;
    blue = blue > 0.0f ? std::fmin(blue, FLT_MAX) : 0.0f;
    float v = red;
    if (green > v)
        v = green;
    if (blue > v)
        v = blue;
    // Avoids dividing by a zero v below and writes very dark colours as black. A value at the
    // limit still gets exponent byte 22, well clear of the 0 that rgbe2float takes as black.
    if (!(v >= 1e-32f)) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int exponent = 0;
    // frexp gives a mantissa from 0.5 up to but not including 1, so scale is 2 to the power 8 -
    // exponent and the largest channel lands in 128 to 255. For (1, 0.5, 0.25) the exponent is 1
    // and scale 128, giving bytes 128, 64, 32, 129.
    const float mantissa = std::frexp(v, &exponent);
    const float scale = mantissa * 256.0f / v;
    rgbe[0] = uint8_t(red * scale);
    rgbe[1] = uint8_t(green * scale);
    rgbe[2] = uint8_t(blue * scale);
    rgbe[3] = uint8_t(exponent + 128);
}

void rgbe2float(float* red, float* green, float* blue, const uint8_t rgbe[4])
{
    if (rgbe[3] == 0) {
        *red = *green = *blue = 0.0f;
        return;
    }
    // Takes off the bias of 128 and the 8 bits by which the channels were scaled up. Exponent byte
    // 129 gives 1/128, so 128, 64, 32 come back as 1, 0.5, 0.25. Fractions cut off in encoding are
    // not made up for.
    const float f = std::ldexp(1.0f, int(rgbe[3]) - (128 + 8));
    *red = rgbe[0] * f;
    *green = rgbe[1] * f;
    *blue = rgbe[2] * f;
}

int RGBE_WriteHeader(FILE* fp, int width, int height, const RgbeHeaderInfo* info)
{
    const char* program = "RADIANCE";
    if (info && (info->valid & RGBE_VALID_PROGRAMTYPE))
        program = info->programtype;
    if (std::fprintf(fp, "#?%s\n", program) < 0)
        return RgbeFail(kWriteError, nullptr);
    if (info && (info->valid & RGBE_VALID_GAMMA) && std::fprintf(fp, "GAMMA=%g\n", double(info->gamma)) < 0)
        return RgbeFail(kWriteError, nullptr);
    if (info && (info->valid & RGBE_VALID_EXPOSURE) &&
        std::fprintf(fp, "EXPOSURE=%g\n", double(info->exposure)) < 0)
        return RgbeFail(kWriteError, nullptr);
    // FORMAT has to follow GAMMA and EXPOSURE: RGBE_ReadHeader stops looking for settings there
    // and expects the blank line next. The size line puts height before width.
    if (std::fprintf(fp, "FORMAT=32-bit_rle_rgbe\n\n") < 0 ||
        std::fprintf(fp, "-Y %d +X %d\n", height, width) < 0)
        return RgbeFail(kWriteError, nullptr);
    return 0;
}

int RGBE_ReadHeader(FILE* fp, int* width, int* height, RgbeHeaderInfo* info)
{
    char line[128];
    // Defaults go in first, so after a failure or a header without these lines info still holds
    // gamma and exposure 1 and valid tells which fields were read.
    if (info) {
        info->valid = 0;
        info->programtype[0] = 0;
        info->gamma = info->exposure = 1.0f;
    }
    if (!std::fgets(line, sizeof line, fp))
        return RgbeFail(kReadError, nullptr);
    if (line[0] == '#' && line[1] == '?') {
        if (info) {
            info->valid |= RGBE_VALID_PROGRAMTYPE;
            size_t i = 0;
            // The name ends at the first blank or line end, or when the array is full but for its
            // terminator.
            for (; i + 1 < sizeof info->programtype; ++i) {
                const char c = line[i + 2];
                if (c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                    break;
                info->programtype[i] = c;
            }
            info->programtype[i] = 0;
        }
        // Only a "#?" line is used up here; any other first line is examined by the loop as an
        // ordinary header line.
        if (!std::fgets(line, sizeof line, fp))
            return RgbeFail(kReadError, nullptr);
    }
    for (;;) {
        if (line[0] == 0 || line[0] == '\n')
            return RgbeFail(kFormatError, "no FORMAT specifier found");
        // The match is exact, newline included, so a line with a carriage return or trailing
        // blanks does not count as FORMAT.
        if (std::strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0)
            break;
        float value = 0.0f;
        // Unknown lines are skipped, and a repeated setting replaces the earlier one. Without info
        // these lines are skipped too.
        if (info && std::sscanf(line, "GAMMA=%g", &value) == 1) {
            info->gamma = value;
            info->valid |= RGBE_VALID_GAMMA;
        } else if (info && std::sscanf(line, "EXPOSURE=%g", &value) == 1) {
            info->exposure = value;
            info->valid |= RGBE_VALID_EXPOSURE;
        }
        if (!std::fgets(line, sizeof line, fp))
            return RgbeFail(kReadError, nullptr);
    }
    if (!std::fgets(line, sizeof line, fp))
        return RgbeFail(kReadError, nullptr);
    if (std::strcmp(line, "\n") != 0)
        return RgbeFail(kFormatError, "missing blank line after FORMAT specifier");
    if (!std::fgets(line, sizeof line, fp))
        return RgbeFail(kReadError, nullptr);
    // Only this orientation, -Y before +X, is accepted. The numbers are passed on as parsed, so
    // their range is for the caller to check.
    if (std::sscanf(line, "-Y %d +X %d", height, width) < 2)
        return RgbeFail(kFormatError, "missing image size specifier");
    return 0;
}

int RGBE_WritePixels(FILE* fp, const float* data, int numpixels)
{
    // Three floats in, four bytes out for each pixel; a count of 0 writes nothing and succeeds.
    for (int i = 0; i < numpixels; ++i, data += 3) {
        uint8_t rgbe[4];
        float2rgbe(rgbe, data[0], data[1], data[2]);
        if (std::fwrite(rgbe, 4, 1, fp) < 1)
            return RgbeFail(kWriteError, nullptr);
    }
    return 0;
}

int RGBE_ReadPixels(FILE* fp, float* data, int numpixels)
{
    // On a short read the pixels already decoded stay in data.
    for (int i = 0; i < numpixels; ++i, data += 3) {
        uint8_t rgbe[4];
        if (std::fread(rgbe, 4, 1, fp) < 1)
            return RgbeFail(kReadError, nullptr);
        rgbe2float(&data[0], &data[1], &data[2], rgbe);
    }
    return 0;
}

int RGBE_WritePixels_RLE(FILE* fp, const float* data, int scanline_width, int num_scanlines)
{
    // The reader makes the same width test, so both sides agree that such pictures are flat.
    if (scanline_width < kMinEncodedWidth || scanline_width > kMaxEncodedWidth)
        return RGBE_WritePixels(fp, data, scanline_width * num_scanlines);
    std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[size_t(scanline_width) * 4]);
    // Flat output is still readable without the buffer, because the reader tells the layouts apart
    // by the first four bytes.
    if (!planes)
        return RGBE_WritePixels(fp, data, scanline_width * num_scanlines);
    const size_t width = size_t(scanline_width);
    for (int line = 0; line < num_scanlines; ++line) {
        // Two bytes of 2, then the width with its high byte first: 1920 gives 2, 2, 7, 128.
        const uint8_t marker[4] = {2, 2, uint8_t(scanline_width >> 8), uint8_t(scanline_width & 0xFF)};
        if (std::fwrite(marker, 4, 1, fp) < 1)
            return RgbeFail(kWriteError, nullptr);
        // Splits the pixels into four planes, all reds first and all exponents last, because
        // neighbouring pixels often share an exponent and so form runs.
        for (size_t x = 0; x < width; ++x, data += 3) {
            uint8_t rgbe[4];
            float2rgbe(rgbe, data[0], data[1], data[2]);
            for (size_t plane = 0; plane < 4; ++plane)
                planes[plane * width + x] = rgbe[plane];
        }
        for (size_t plane = 0; plane < 4; ++plane)
            if (WriteBytesRle(fp, &planes[plane * width], scanline_width) != 0)
                return -1;
    }
    return 0;
}

int RGBE_ReadPixels_RLE(FILE* fp, float* data, int scanline_width, int num_scanlines)
{
    if (scanline_width < kMinEncodedWidth || scanline_width > kMaxEncodedWidth)
        return RGBE_ReadPixels(fp, data, scanline_width * num_scanlines);
    const size_t width = size_t(scanline_width);
    std::unique_ptr<uint8_t[]> planes;
    for (int line = 0; line < num_scanlines; ++line) {
        uint8_t rgbe[4];
        if (std::fread(rgbe, 4, 1, fp) < 1)
            return RgbeFail(kReadError, nullptr);
        // A pixel from float2rgbe cannot pass for a marker: unless it is black, its largest
        // channel byte is at least 128, so with red and green both 2 the blue byte has its top bit
        // set.
        if (rgbe[0] != 2 || rgbe[1] != 2 || (rgbe[2] & 0x80)) {
            // Not a scan-line marker: the whole file is flat, these bytes its first pixel.
            rgbe2float(&data[0], &data[1], &data[2], rgbe);
            return RGBE_ReadPixels(fp, data + 3, scanline_width * num_scanlines - 1);
        }
        if ((int(rgbe[2]) << 8 | rgbe[3]) != scanline_width)
            return RgbeFail(kFormatError, "wrong scanline width");
        // Allocated at the first marker and reused for later lines, so a flat file never needs it.
        if (!planes) {
            planes.reset(new (std::nothrow) uint8_t[width * 4]);
            if (!planes)
                return RgbeFail(kMemoryError, "unable to allocate buffer space");
        }
        for (size_t plane = 0; plane < 4; ++plane) {
            uint8_t* at = &planes[plane * width];
            const uint8_t* end = at + width;
            while (at < end) {
                // Both packet kinds carry a count and at least one data byte, so two bytes can be
                // read at once.
                uint8_t packet[2];
                if (std::fread(packet, 2, 1, fp) < 1)
                    return RgbeFail(kReadError, nullptr);
                // 133 means a run of 5, while 128 is still a literal, matching WriteBytesRle. A
                // packet may not cross the end of its plane; the checks against end - at keep
                // writes inside the buffer.
                if (packet[0] > 128) {
                    const size_t run = packet[0] - 128;
                    if (run == 0 || run > size_t(end - at))
                        return RgbeFail(kFormatError, "bad scanline data");
                    std::memset(at, packet[1], run);
                    at += run;
                } else {
                    const size_t literal = packet[0];
                    if (literal == 0 || literal > size_t(end - at))
                        return RgbeFail(kFormatError, "bad scanline data");
                    *at++ = packet[1];
                    // The first literal byte came with the packet. A literal of 1 must skip the
                    // read, since fread with size 0 returns 0 and would be taken for a failure.
                    if (literal > 1) {
                        if (std::fread(at, literal - 1, 1, fp) < 1)
                            return RgbeFail(kReadError, nullptr);
                        at += literal - 1;
                    }
                }
            }
        }
        // Gathers each pixel's four bytes back from the planes; data runs on from one line to the
        // next.
        for (size_t x = 0; x < width; ++x, data += 3) {
            const uint8_t pixel[4] = {planes[x], planes[width + x], planes[2 * width + x],
                                      planes[3 * width + x]};
            rgbe2float(&data[0], &data[1], &data[2], pixel);
        }
    }
    return 0;
}

int RGBE_ReadPixels_RLE(FILE* fp, float* data, unsigned scanline_width, unsigned num_scanlines)
{
    // Larger values would not survive the conversion to int, so they are refused before the signed
    // overload is called.
    if (scanline_width > unsigned(INT32_MAX) || num_scanlines > unsigned(INT32_MAX))
        return RgbeFail(kFormatError, "wrong scanline width");
    return RGBE_ReadPixels_RLE(fp, data, int(scanline_width), int(num_scanlines));
}
