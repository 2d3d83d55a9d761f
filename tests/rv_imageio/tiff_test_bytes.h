// A hand-made baseline TIFF for tests that need one without an outside program: 8-bit RGB,
// uncompressed, one row per strip, the directory right after the header and the pixels last, so
// that a file cut short still names every strip's place. Header only.
#pragma once

#include <cstdint>
#include <vector>

namespace tiff_test {

// rgb: width × height × 3 bytes, rows top first.
inline std::vector<uint8_t> RgbTiff(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t rows = uint32_t(height);
    const uint32_t rowBytes = uint32_t(width) * 3;
    const uint32_t kEntries = 10;
    const uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;  // three shorts after the directory
    const uint32_t offsetsAt = bitsAt + 6;              // then the strip offsets and sizes
    const uint32_t sizesAt = offsetsAt + 4 * rows;
    const uint32_t pixelsAt = sizesAt + 4 * rows;
    // A single strip's offset and size are stored in the entry itself.
    const bool oneStrip = rows == 1;
    struct Entry {
        uint16_t tag, type;  // type 3 short, 4 long
        uint32_t count, value;
    };
    const Entry entries[kEntries] = {
        {256, 3, 1, uint32_t(width)},
        {257, 3, 1, rows},
        {258, 3, 3, bitsAt},
        {259, 3, 1, 1},
        {262, 3, 1, 2},
        {273, 4, rows, oneStrip ? pixelsAt : offsetsAt},
        {277, 3, 1, 3},
        {278, 3, 1, 1},
        {279, 4, rows, oneStrip ? rowBytes : sizesAt},
        {284, 3, 1, 1},
    };
    u16(kEntries);
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == 3 && e.count == 1) {
            u16(e.value);
            u16(0);
        } else {
            u32(e.value);
        }
    }
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    for (uint32_t y = 0; y < rows; y++)
        u32(pixelsAt + y * rowBytes);
    for (uint32_t y = 0; y < rows; y++)
        u32(rowBytes);
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    return bytes;
}

}  // namespace tiff_test
