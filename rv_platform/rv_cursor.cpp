/*
 * Packs the top-left 16 x 16 pixels of an image into a record of image bits, mask bits and hot
 * spot, and reads single pixels and the hot spot back from it. The standard cursors take the same
 * path: a character map is painted into a temporary image, which the constructor then packs. An
 * unsuitable image leaves the record null, and the readers check for that first.
 */
#include "rv_platform/rv_cursor.h"

#include "rv_base/rv_baseimage.h"

#include <cstring>

RV_Cursor* RV_Cursor::waitCursor = nullptr;
RV_Cursor* RV_Cursor::iBeamCursor = nullptr;

namespace {

// Two bytes per row make 32 for each set of rows, and the hot spot adds 4: 64 + 4 = 68, which must
// stay equal to kRecordBytes.
constexpr int kImageRows = 0;  // byte offset of the image rows
constexpr int kMaskRows = 32;  // byte offset of the mask rows
constexpr int kHotSpot = 64;   // byte offset of the hot spot (y, then x)

// "#" black, "o" white, "." transparent; rows from the top.
const char* const kWaitMap[16] = {
    ".....######.....", ".....######.....", ".....######.....", ".....######.....",
    "....#oooooo#....", "...#oooo#ooo#...", "...#oooo#ooo#...", "...#oooo#ooo##..",
    "...#oo###ooo##..", "...#oooooooo#...", "...#oooooooo#...", "....#oooooo#....",
    ".....######.....", ".....######.....", ".....######.....", ".....######.....",
};
const char* const kIBeamMap[16] = {
    "....##...##.....", "......#.#.......", ".......#........", ".......#........",
    ".......#........", ".......#........", ".......#........", ".......#........",
    ".......#........", ".......#........", ".......#........", ".......#........",
    ".......#........", ".......#........", "......#.#.......", "....##...##.....",
};

uint16_t ReadWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void WriteWord(uint8_t* p, uint16_t word)
{
    p[0] = static_cast<uint8_t>(word >> 8);
    p[1] = static_cast<uint8_t>(word);
}

// The image lives only for this call, as the constructor packs its pixels into the record. Returns
// null when the image can't be set up, so a standard cursor may be null.
RV_Cursor* CursorFromMap(const char* const map[16])
{
    RV_BaseImage image;
    if (image.Initialize(16, 16, 32) != 0)
        return nullptr;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = image.PixelPtr(x, y);  // A, R, G, B
            const char c = map[y][x];
            p[0] = c == '.' ? 0 : 255;
            p[1] = p[2] = p[3] = c == 'o' ? 255 : 0;
        }
    }
    return new RV_Cursor(image.Image(), 7, 7);
}

}  // namespace

RV_Cursor::RV_Cursor(const RV_image* image, int hotX, int hotY) : fRecord(nullptr)
{
    if (!image || !image->pixels || image->depth != 32 || image->width < 16 || image->height < 16)
        return;
    fRecord = new uint8_t[kRecordBytes];
    memset(fRecord, 0, kRecordBytes);
    WriteWord(fRecord + kHotSpot, static_cast<uint16_t>(hotY));
    WriteWord(fRecord + kHotSpot + 2, static_cast<uint16_t>(hotX));
    for (int y = 0; y < 16; ++y) {
        const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes;
        uint16_t bits = 0;
        uint16_t mask = 0;
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = row + x * 4;  // A, R, G, B
            if (p[0] == 0)
                continue;
            // The leftmost pixel takes the top bit: x = 0 gives 0x8000. Row 4 of the watch, black
            // at columns 4 and 11 with white between, ends as mask 0x0FF0 and bits 0x0810.
            const uint16_t bit = static_cast<uint16_t>(1u << (15 - x));
            mask |= bit;
            if (p[1] == 0 && p[2] == 0 && p[3] == 0)
                bits |= bit;
        }
        WriteWord(fRecord + kImageRows + 2 * y, bits);
        WriteWord(fRecord + kMaskRows + 2 * y, mask);
    }
}

RV_Cursor::~RV_Cursor()
{
    delete[] fRecord;
}

bool RV_Cursor::IsMasked(int x, int y) const
{
    if (!fRecord || x < 0 || x > 15 || y < 0 || y > 15)
        return false;
    return (ReadWord(fRecord + kMaskRows + 2 * y) >> (15 - x)) & 1;
}

bool RV_Cursor::IsBlack(int x, int y) const
{
    if (!fRecord || x < 0 || x > 15 || y < 0 || y > 15)
        return false;
    return (ReadWord(fRecord + kImageRows + 2 * y) >> (15 - x)) & 1;
}

RV_Point RV_Cursor::HotSpot() const
{
    if (!fRecord)
        return RV_Point(0, 0);
    // The casts to int16_t keep the sign: a hot spot of -1 is stored as 0xFFFF and comes back as
    // -1.
    return RV_Point(static_cast<int16_t>(ReadWord(fRecord + kHotSpot + 2)),
                    static_cast<int16_t>(ReadWord(fRecord + kHotSpot)));
}

void RV_Cursor::InitStandardCursors()
{
    // Frees the earlier pair, so a repeated call doesn't leak; pointers copied from the statics
    // before it dangle afterwards.
    FreeStandardCursors();
    waitCursor = CursorFromMap(kWaitMap);
    iBeamCursor = CursorFromMap(kIBeamMap);
}

void RV_Cursor::FreeStandardCursors()
{
    delete waitCursor;
    delete iBeamCursor;
    waitCursor = nullptr;
    iBeamCursor = nullptr;
}
