/*
 * Reads PNM images in two stages. The header stage parses the text fields, checks the sizes
 * against the image limits and the file's length, and records where the samples start; the decode
 * stage opens the file again, seeks there and converts row by row into a new FreeImage bitmap.
 * Decoding relies on those checks, notably on a maxval that is not zero, so it must be given only
 * a header that passed them. The source keeps such a header, answers size queries from it alone
 * and decodes anew for every image asked for.
 */
#include "QFImage/QFIPnm.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIFreeImageLibrary.h"
#include "QFImage/QFIHeaderCheck.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Header bytes read at most: comments may fill it, nothing more.
constexpr long kMaxHeaderBytes = 65536;

// A unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

inline bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads to the end of a comment line (the '#' already read); false at the end of the file.
bool SkipComment(FILE* file)
{
    int c;
    // Either line end stops the comment. After a "\r\n" the '\n' is still unread, and the callers
    // that go on to a number or bit skip it as whitespace.
    while ((c = std::fgetc(file)) != EOF)
        if (c == '\n' || c == '\r')
            return true;
    return false;
}

// The first byte after whitespace and comments (EOF at the file's end) in c; false when a comment
// cannot be skipped.
bool NextByteAfterSpace(FILE* file, int& c)
{
    for (;;) {
        c = std::fgetc(file);
        if (c == '#') {
            if (!SkipComment(file))
                return false;
        } else if (!IsSpace(c)) {
            // EOF is not whitespace, so it ends the loop too. The callers refuse it because it is
            // not a digit.
            return true;
        }
    }
}

// The next decimal number, after whitespace and comments, and the byte that ended it in *end (EOF
// at the file's end). False when something else comes first, or the number passes `limit`.
bool NextNumber(FILE* file, uint64_t limit, uint64_t& value, int* end)
{
    int c;
    if (!NextByteAfterSpace(file, c))
        return false;
    if (c < '0' || c > '9')
        return false;
    value = 0;
    do {
        value = value * 10 + uint64_t(c - '0');
        // Checked after every digit, so the value cannot overflow however long the number is: with
        // a limit of 65535, "65536" stops at 6553 x 10 + 6.
        if (value > limit)
            return false;
        // The byte after the number is consumed, so the caller must look at *end to learn whether
        // it was whitespace or the '#' of a comment.
        c = std::fgetc(file);
    } while (c >= '0' && c <= '9');
    *end = c;
    return true;
}

// The next sample of a plain bitmap: one digit 0 or 1, separated or not.
bool NextBit(FILE* file, uint32_t& value)
{
    int c;
    if (!NextByteAfterSpace(file, c))
        return false;
    if (c != '0' && c != '1')
        return false;
    // Only one byte is taken, so "101" supplies three samples.
    value = uint32_t(c - '0');
    return true;
}

// Samples per pixel and bytes per sample of the raw raster.
uint32_t SamplesPerPixel(int kind)
{
    return kind == 3 || kind == 6 ? 3 : 1;
}

// Reads one row's samples (width x samples per pixel) as numbers 0 to maxval. Raw rows of
// bitmaps are not read here.
bool ReadRow(FILE* file, const QFIPnmHeader& header, std::vector<uint8_t>& raw, std::vector<uint32_t>& row,
             const char** why)
{
    const size_t count = size_t(header.width) * SamplesPerPixel(header.kind);
    if (header.kind >= 4) {
        const size_t bytes = header.maxValue > 255 ? 2 : 1;
        // raw must already hold count samples of this size; QFI_DecodePnm sizes it once for all
        // rows.
        if (std::fread(raw.data(), bytes, count, file) != count) {
            *why = "the file ends within its samples";
            return false;
        }
        // Two-byte samples are stored high byte first: 0x12 0x34 reads as 0x1234.
        for (size_t i = 0; i < count; ++i)
            row[i] = bytes == 2 ? (uint32_t(raw[2 * i]) << 8) | raw[2 * i + 1] : raw[i];
    } else {
        for (size_t i = 0; i < count; ++i) {
            uint64_t value = 0;
            int end = 0;
            const bool ok =
                header.kind == 1 ? NextBit(file, row[i]) : NextNumber(file, header.maxValue, value, &end);
            // A number may end only at whitespace, a comment or the file's end, so "12a" is
            // refused and not read as 12. Bits need no separator and skip this test.
            if (!ok || (header.kind != 1 && end != EOF && !IsSpace(end) && end != '#')) {
                *why = "a sample is missing, is not a number or is above the maximum";
                return false;
            }
            if (header.kind != 1) {
                row[i] = uint32_t(value);
                // NextNumber has already taken the '#', so the rest of the comment must be dropped
                // here or its text would be read as the next sample.
                if (end == '#')
                    SkipComment(file);
            }
        }
    }
    // Raw samples can hold more than maxval, such as a byte of 200 with a maxval of 100. Refusing
    // them keeps the scaling in QFI_DecodePnm within its 8 or 16 bits.
    for (size_t i = 0; i < count; ++i)
        if (row[i] > header.maxValue) {
            *why = "a sample is above the maximum";
            return false;
        }
    return true;
}

}  // namespace

bool QFI_ReadPnmHeader(const char* path, QFIPnmHeader& header, const char** why)
{
    *why = "not a PNM file";
    File file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) {
        *why = "the file cannot be opened";
        return false;
    }
    // Braced initialisers run from left to right, so the two reads happen in file order. A file
    // that is too short gives EOF and fails the next test.
    int magic[2] = {std::fgetc(file.get()), std::fgetc(file.get())};
    if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return false;
    const int kind = magic[1] - '0';
    // Bitmaps carry no maxval, so their third value keeps its initial 1.
    const bool bitmap = kind == 1 || kind == 4;
    // Width, height and (but for bitmaps) maxval; the byte after the last one ends the header.
    uint64_t values[3] = {0, 0, 1};
    int end = 0;
    for (int i = 0; i < (bitmap ? 2 : 3); ++i) {
        if (!NextNumber(file.get(), i < 2 ? kQFI_MaxImageSide : 65535, values[i], &end) ||
            std::ftell(file.get()) > kMaxHeaderBytes) {
            *why = "the header is damaged or gives a size beyond the image limits";
            return false;
        }
        // A comment may touch a number, as in "640#width", except after the last one: there a '#'
        // gets through this loop but fails the whitespace test after it.
        if (i < (bitmap ? 1 : 2) && end == '#' && !SkipComment(file.get()))
            return false;
        if (end != '#' && !IsSpace(end)) {
            *why = "the header is damaged";
            return false;
        }
    }
    // Exactly one whitespace byte separates the header from the samples. A maxval of zero must
    // stop here because the decoder divides by it.
    if (!IsSpace(end) || values[2] == 0 || !QFI_ImageSizeAllowed(values[0], values[1])) {
        *why = "the header is damaged or gives a size beyond the image limits";
        return false;
    }
    const long offset = std::ftell(file.get());
    if (offset < 0 || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    // A failed ftell gives -1, which is below the offset and so is refused with the short files.
    const long size = std::ftell(file.get());
    // The fewest bytes the samples take: raw rows whole; plain samples a byte each (bitmap digits
    // need no separator), and a separator between numbers.
    const uint64_t samples = values[0] * values[1] * SamplesPerPixel(kind);
    // A 10 x 3 raw bitmap needs (10 + 7) / 8 x 3 = 6 bytes, since rows start on a whole byte. A
    // plain grey 2 x 2 image needs 2 x 4 - 1 = 7, as in "1 2 3 4".
    uint64_t needed = 0;
    if (kind == 4)
        needed = (values[0] + 7) / 8 * values[1];
    else if (kind >= 5)
        needed = samples * (values[2] > 255 ? 2 : 1);
    else
        needed = kind == 1 ? samples : 2 * samples - 1;
    // The first comparison keeps the unsigned difference from wrapping round.
    if (size < offset || uint64_t(size - offset) < needed) {
        *why = "the file is shorter than its header says";
        return false;
    }
    // The caller's header is written only from here on, so a failure leaves it unchanged.
    header.path = path;
    header.kind = kind;
    header.width = uint32_t(values[0]);
    header.height = uint32_t(values[1]);
    header.maxValue = uint32_t(values[2]);
    header.dataOffset = offset;
    return true;
}

// The file is opened a second time and may have changed since its header was read, so each row is
// still checked for missing samples. *why has a meaning only when the result is null.
FIBITMAP* QFI_DecodePnm(const QFIPnmHeader& header, const char** why)
{
    *why = "the file cannot be opened";
    File file(std::fopen(header.path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), header.dataOffset, SEEK_SET) != 0)
        return nullptr;
    const int kind = header.kind;
    const bool bitmap = kind == 1 || kind == 4;
    const bool deep = header.maxValue > 255;
    const int width = int(header.width), height = int(header.height);
    FIBITMAP* dib = nullptr;
    if (bitmap)
        dib = FreeImage_AllocateT(FIT_BITMAP, width, height, 1, 0, 0, 0);
    else if (SamplesPerPixel(kind) == 1)
        dib = deep ? FreeImage_AllocateT(FIT_UINT16, width, height, 16, 0, 0, 0)
                   : FreeImage_AllocateT(FIT_BITMAP, width, height, 8, 0, 0, 0);
    else
        dib = deep ? FreeImage_AllocateT(FIT_RGB16, width, height, 48, 0, 0, 0)
                   : FreeImage_AllocateT(FIT_BITMAP, width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                         FI_RGBA_BLUE_MASK);
    if (!dib) {
        *why = "out of memory";
        return nullptr;
    }
    // Entry i is grey level i, so the pixel bytes can be written as plain levels.
    if (!deep && !bitmap && SamplesPerPixel(kind) == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    } else if (bitmap) {
        // Bit 1 is white: a PNM bitmap's 0.
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        palette[0].rgbRed = palette[0].rgbGreen = palette[0].rgbBlue = 0;
        palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 255;
    }
    const size_t count = size_t(header.width) * SamplesPerPixel(kind);
    const size_t lineBytes = (size_t(header.width) + 7) / 8;
    std::vector<uint8_t> raw;
    std::vector<uint32_t> row;
    // The bitmap is a bare pointer, so every failure from here on must unload it before returning.
    try {
        raw.resize(kind == 4 ? lineBytes : count * (deep ? 2 : 1));
        row.resize(count);
    } catch (const std::bad_alloc&) {
        FreeImage_Unload(dib);
        *why = "out of memory";
        return nullptr;
    }
    const uint32_t maxValue = header.maxValue;
    for (int y = 0; y < height; ++y) {
        // FreeImage counts scan lines from the bottom: the file's first row goes to line height -
        // 1.
        uint8_t* bits = FreeImage_GetScanLine(dib, height - 1 - y);
        if (kind == 4) {
            if (std::fread(raw.data(), 1, lineBytes, file.get()) != lineBytes) {
                *why = "the file ends within its samples";
                FreeImage_Unload(dib);
                return nullptr;
            }
            // PNM's 1 is black but palette entry 1 is white, so every bit is flipped: 0xA0 becomes
            // 0x5F. The padding bits at the row's end flip too.
            for (size_t i = 0; i < lineBytes; ++i)
                bits[i] = uint8_t(~raw[i]);
            continue;
        }
        if (!ReadRow(file.get(), header, raw, row, why)) {
            FreeImage_Unload(dib);
            return nullptr;
        }
        if (kind == 1) {
            for (size_t i = 0; i < lineBytes; ++i)
                bits[i] = 0;
            // The row was cleared to black, so only white pixels set a bit, leftmost in the
            // highest: x = 10 sets 0x20 in byte 1.
            for (size_t x = 0; x < count; ++x)
                if (row[x] == 0)
                    bits[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else if (deep) {
            // Scaled to 16 bits as FreeImage scales them, truncated.
            uint16_t* words = reinterpret_cast<uint16_t*>(bits);
            // With a maxval of 1023, sample 512 gives 65535 x 512 / 1023 = 32799.5, stored as
            // 32799.
            for (size_t i = 0; i < count; ++i)
                words[i] = uint16_t((65535 * double(row[i])) / maxValue);
        } else if (SamplesPerPixel(kind) == 1) {
            // Integer division cuts the fraction: sample 50 of maxval 100 gives 12750 / 100 = 127.
            for (size_t x = 0; x < count; ++x)
                bits[x] = uint8_t((255 * row[x]) / maxValue);
        } else {
            // The file stores red, green, blue; FreeImage's index constants put each at the place
            // its 24-bit layout expects.
            for (size_t x = 0; x < header.width; ++x, bits += 3) {
                bits[FI_RGBA_RED] = uint8_t((255 * row[3 * x]) / maxValue);
                bits[FI_RGBA_GREEN] = uint8_t((255 * row[3 * x + 1]) / maxValue);
                bits[FI_RGBA_BLUE] = uint8_t((255 * row[3 * x + 2]) / maxValue);
            }
        }
    }
    return dib;
}

// ---- source ----

int32_t QFIPnmSource::ImageSize(int32_t, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel)
{
    const uint32_t samples = SamplesPerPixel(mHeader.kind);
    const bool bitmap = mHeader.kind == 1 || mHeader.kind == 4;
    width = mHeader.width;
    height = mHeader.height;
    // An RGB file with maxval 1023 reports 3 x 16 = 48, matching the bitmap type the decoder
    // picks.
    bitsPerPixel = bitmap ? 1 : samples * (mHeader.maxValue > 255 ? 16 : 8);
    return 0;
}

QFImage* QFIPnmSource::Image(int32_t)
{
    const char* why = nullptr;
    FIBITMAP* bitmap = QFI_DecodePnm(mHeader, &why);
    if (!bitmap) {
        // The reason is kept for Failure even when mQuiet suppresses the message.
        mFailure = why ? why : "";
        if (!mQuiet)
            QFI_ReportUnreadable(mHeader.path.c_str(), why);
        return nullptr;
    }
    QFImage* image = new (std::nothrow) QFIFreeImage(bitmap);
    // No image has taken the bitmap in this case, so it must be freed here.
    if (!image)
        FreeImage_Unload(bitmap);
    return image;
}
