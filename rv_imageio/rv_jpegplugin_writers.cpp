// The BMP and Targa writers: uncompressed 24-bit bottom-up BMP and 32-bit top-left Targa, written
// one converted row at a time (the caller's image is only read).
#include "rv_imageio/rv_jpegplugin_internal.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Put2(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put4(uint8_t* p, uint32_t v)
{
    Put2(p, v);
    Put2(p + 2, v >> 16);
}

bool Writable(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
}

// Closes the file; false when the header, a row or the close failed, *error naming the call.
bool Finish(FILE* file, const char* path, bool written, RV_WriteError* error)
{
    if (!written)
        error->Take("write", path);
    return RV_CloseWrittenStream(file, path, error) && written;
}

}  // namespace

// Little-endian header of 54 bytes (file header and 40-byte info header), then the rows from the
// last image row to the first as blue, green, red, each padded to a multiple of 4 bytes.
bool WriteBMP(long, const char* path, RV_image* image, bool, RV_WriteError* error)
{
    if (!path || !Writable(image))
        return error->Set(EINVAL, "write", path ? path : "");
    const int64_t rowSize = (int64_t(image->width) * 3 + 3) & ~int64_t(3);
    const int64_t fileSize = 54 + rowSize * image->height;
    if (fileSize > UINT32_MAX)  // the size field has 32 bits
        return error->Set(EFBIG, "write", path);
    FILE* file = fopen(path, "wb");
    if (!file)
        return error->Take("open", path);

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put4(header + 2, static_cast<uint32_t>(fileSize));
    Put4(header + 10, 54);
    Put4(header + 14, 40);
    Put4(header + 18, static_cast<uint32_t>(image->width));
    Put4(header + 22, static_cast<uint32_t>(image->height));
    Put2(header + 26, 1);
    Put2(header + 28, 24);
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;

    uint8_t* row = static_cast<uint8_t*>(calloc(static_cast<size_t>(rowSize), 1));  // padding stays 0
    if (!row)
        ok = false;
    for (int32_t y = image->height - 1; ok && y >= 0; y--) {
        const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        uint8_t* out = row;
        for (int32_t x = 0; x < image->width; x++, in += 4, out += 3) {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
        }
        ok = fwrite(row, 1, static_cast<size_t>(rowSize), file) == static_cast<size_t>(rowSize);
    }
    free(row);
    return Finish(file, path, ok, error);
}

// 18-byte header (uncompressed true colour, 32 bits, descriptor 0x20: top-left origin), then the
// rows top to bottom as blue, green, red, alpha.
bool WriteTGA(long, const char* path, RV_image* image, bool, RV_WriteError* error)
{
    if (!path || !Writable(image) || image->width > 65535 || image->height > 65535)
        return error->Set(EINVAL, "write", path ? path : "");  // the size fields have 16 bits
    FILE* file = fopen(path, "wb");
    if (!file)
        return error->Take("open", path);

    uint8_t header[18] = {};
    header[2] = 2;
    Put2(header + 12, static_cast<uint32_t>(image->width));
    Put2(header + 14, static_cast<uint32_t>(image->height));
    header[16] = 32;
    header[17] = 0x20;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;

    const size_t rowSize = static_cast<size_t>(image->width) * 4;
    uint8_t* row = static_cast<uint8_t*>(malloc(rowSize));
    if (!row)
        ok = false;
    for (int32_t y = 0; ok && y < image->height; y++) {
        const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        uint8_t* out = row;
        for (int32_t x = 0; x < image->width; x++, in += 4, out += 4) {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        }
        ok = fwrite(row, 1, rowSize, file) == rowSize;
    }
    free(row);
    return Finish(file, path, ok, error);
}
