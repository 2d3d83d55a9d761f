#include "rv_base/rv_palette.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

// Sections: fixed palettes · lookup · adaptive palette (median cut) · system palette.

namespace {

constexpr int kEntryCount = 256;
constexpr int kLookupSize = 32 * 32 * 32;

uint32_t OpaqueWord(int r, int g, int b)
{
    return RV_ColorOps::PackColor32(
        rgb_color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255});
}

uint32_t* AllocEntries()
{
    return static_cast<uint32_t*>(std::malloc(kEntryCount * sizeof(uint32_t)));
}

}  // namespace

RV_Palette::~RV_Palette()
{
    FreeMe();
}

void RV_Palette::FreeMe()
{
    std::free(entries);
    std::free(lookup);
    entries = nullptr;
    lookup = nullptr;
    count = 0;
}

// ---------------------------------------------------------------------------------------------------
// Fixed palettes
// ---------------------------------------------------------------------------------------------------

// 0 … 214 the cube over 255, 204, 153, 102, 51, 0 (red slowest, blue fastest, from white, without
// black); 215 … 254 ten-level ramps of red, green, blue and grey; 255 black.
int RV_Palette::Initialize(bool wantLookup)
{
    FreeMe();
    entries = AllocEntries();
    if (!entries)
        return RVi_Error(RV_ERR_NO_MEMORY);

    static const int kCube[6] = {255, 204, 153, 102, 51, 0};
    static const int kRamp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    int n = 0;
    for (int r : kCube)
        for (int g : kCube)
            for (int b : kCube)
                if (r | g | b)
                    entries[n++] = OpaqueWord(r, g, b);
    for (int v : kRamp)
        entries[n++] = OpaqueWord(v, 0, 0);
    for (int v : kRamp)
        entries[n++] = OpaqueWord(0, v, 0);
    for (int v : kRamp)
        entries[n++] = OpaqueWord(0, 0, v);
    for (int v : kRamp)
        entries[n++] = OpaqueWord(v, v, v);
    entries[n++] = OpaqueWord(0, 0, 0);
    count = n;  // 256
    return FinishInitialize(wantLookup);
}

// 0 … 31 greys 0 … 248 in steps of 8; 32 … 61 ramps of ten blues, reds and greens from 255 down to 30;
// then the cube over 255, 203, 152, 102, 51, 0 (red slowest, from white) without the colours already
// present, until all 256 entries are filled. Entries are pixel words like the system palette's.
int RV_Palette::InitializeGeneric(bool wantLookup)
{
    FreeMe();
    entries = AllocEntries();
    if (!entries)
        return RVi_Error(RV_ERR_NO_MEMORY);

    int n = 0;
    for (int v = 0; v <= 248; v += 8)
        entries[n++] = OpaqueWord(v, v, v);
    for (int v = 255; v >= 30; v -= 25)
        entries[n++] = OpaqueWord(0, 0, v);
    for (int v = 255; v >= 30; v -= 25)
        entries[n++] = OpaqueWord(v, 0, 0);
    for (int v = 255; v >= 30; v -= 25)
        entries[n++] = OpaqueWord(0, v, 0);
    const int ramps = n;

    static const int kCube[6] = {255, 203, 152, 102, 51, 0};
    for (int r : kCube)
        for (int g : kCube)
            for (int b : kCube) {
                if (n == kEntryCount)
                    break;
                const uint32_t word = OpaqueWord(r, g, b);
                bool present = false;
                for (int i = 0; i < ramps && !present; ++i)
                    present = entries[i] == word;
                if (!present)
                    entries[n++] = word;
            }
    count = n;  // 256
    return FinishInitialize(wantLookup);
}

// ---------------------------------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------------------------------

namespace {

// One row of 32 cells along blue: where entry i is strictly closer than the best so far it becomes the
// best, so the lowest index keeps a tie. Branch-free over distinct arrays so the loop vectorises.
void CloserCells(int32_t distanceRG, const int32_t* __restrict distanceB, int32_t i,
                 int32_t* __restrict bestDistance, int32_t* __restrict bestIndex)
{
    for (int B = 0; B < 32; ++B) {
        const int32_t d = distanceRG + distanceB[B];
        const int32_t closer = -static_cast<int32_t>(d < bestDistance[B]);  // all ones or 0
        bestDistance[B] = (d & closer) | (bestDistance[B] & ~closer);
        bestIndex[B] = (i & closer) | (bestIndex[B] & ~closer);
    }
}

}  // namespace

// For every cell (R, G, B) of the 32³ grid the entry nearest to its centre (8R + 4, 8G + 4, 8B + 4) in
// squared distance; the lowest index wins ties. Squared distances along one axis are stepped in
// integers: (8(k + 1) + 4 − c)² − (8k + 4 − c)² = 128 − 16c + 128k.
int RV_Palette::FinishInitialize(bool wantLookup)
{
    if (!wantLookup) {
        std::free(lookup);
        lookup = nullptr;
        return RV_OK;
    }
    if (!entries)
        return RVi_Error(RV_ERR_NO_PALETTE);
    // Per cell: the smallest squared distance so far and its entry index.
    std::unique_ptr<int32_t[]> best(new (std::nothrow) int32_t[2 * kLookupSize]);
    if (!lookup)
        lookup = static_cast<uint8_t*>(std::malloc(kLookupSize));
    if (!best || !lookup) {
        std::free(lookup);
        lookup = nullptr;
        return RVi_Error(RV_ERR_NO_MEMORY);
    }
    int32_t* bestDistance = best.get();
    int32_t* bestIndex = best.get() + kLookupSize;
    for (int cell = 0; cell < kLookupSize; ++cell) {
        bestDistance[cell] = INT32_MAX;
        bestIndex[cell] = 0;
    }

    for (int32_t i = 0; i < kEntryCount; ++i) {
        const rgb_color c = RV_ColorOps::UnpackColor32(entries[i]);
        // Squared distances along each axis for the 32 cell centres, stepped as above.
        int32_t axis[3][32];
        const int32_t component[3] = {c.r, c.g, c.b};
        for (int a = 0; a < 3; ++a) {
            int32_t d = (4 - component[a]) * (4 - component[a]);
            int32_t step = 128 - 16 * component[a];
            for (int k = 0; k < 32; ++k) {
                axis[a][k] = d;
                d += step;
                step += 128;
            }
        }
        for (int R = 0; R < 32; ++R)
            for (int G = 0; G < 32; ++G) {
                const int cell = R * 1024 + G * 32;
                CloserCells(axis[0][R] + axis[1][G], axis[2], i, bestDistance + cell, bestIndex + cell);
            }
    }
    for (int cell = 0; cell < kLookupSize; ++cell)
        lookup[cell] = static_cast<uint8_t>(bestIndex[cell]);
    return RV_OK;
}

int RV_Palette::FillPalette(RV_palette* p) const
{
    if (!p)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    p->count = count;
    p->entries = entries;
    p->lookup = lookup;
    return count == 0 ? RVi_Error(RV_ERR_NO_PALETTE) : RV_OK;
}

// ---------------------------------------------------------------------------------------------------
// Adaptive palette (median cut)
// ---------------------------------------------------------------------------------------------------
//
// InitializeAdaptive
//   gather     every counted pixel as a record (r, g, b, 255) into box 0, rows top to bottom
//   split ≤n−1 the box of largest extent (bounding boxes of changed boxes only are recomputed)
//              along its longest axis, cut beside the median level so that both boxes keep
//              records; records at and above the cut move to the new box. Boxes of one colour are
//              never split: a picture of at most n colours gets each of them exactly
//   average    each box's records, summed in single precision from the last record to the first
//   entries    black, white, the box colours; FinishInitialize
//
// All records live in one array: each box is a range of it. A split keeps the records below the
// cut in place, in their order, and puts the moved ones after them in reverse order: the order
// in which a list walked from its end would have received them, which the float sums depend on.

namespace {

struct ColorBox {
    size_t begin = 0;  // records [begin, end) of the shared array
    size_t end = 0;
    RV_BBox bounds;     // of the records as (r, g, b); cleared while the box is empty
    bool stale = true;  // bounds must be recomputed
};

void UpdateBounds(ColorBox& box, const rgb_color* records)
{
    box.bounds.Clear();
    box.stale = false;
    if (box.begin == box.end)
        return;
    int loR = 255, loG = 255, loB = 255, hiR = 0, hiG = 0, hiB = 0;
    for (size_t k = box.begin; k < box.end; ++k) {
        const rgb_color c = records[k];
        loR = c.r < loR ? c.r : loR;
        loG = c.g < loG ? c.g : loG;
        loB = c.b < loB ? c.b : loB;
        hiR = c.r > hiR ? c.r : hiR;
        hiG = c.g > hiG ? c.g : hiG;
        hiB = c.b > hiB ? c.b : hiB;
    }
    // The box of two corner points is the box of all the records.
    box.bounds.AccumulatePoint(RV_Vector3(loR, loG, loB));
    box.bounds.AccumulatePoint(RV_Vector3(hiR, hiG, hiB));
}

// The axis along which the box's records spread farthest, and how far (-1 for an empty box).
// MaxAxis is taken when its extent is the largest; its tie rule alone would name blue for a box of
// red and green, which spreads on blue not at all.
int LongestAxis(const ColorBox& box, float* extent)
{
    if (box.begin == box.end) {
        *extent = -1.0f;
        return 0;
    }
    const RV_Vector3 lo = box.bounds.fMin, hi = box.bounds.fMax;
    const float extents[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    int axis = box.bounds.MaxAxis();
    for (int a = 0; a < 3; ++a) {
        if (extents[a] > extents[axis])
            axis = a;
    }
    *extent = extents[axis];
    return axis;
}

// Axis 0, 1, 2 is the byte offset of red, green, blue in a record.
uint8_t Component(const rgb_color& c, int axis)
{
    return reinterpret_cast<const uint8_t*>(&c)[axis];
}

// Moves the records of `from` whose axis component is >= cut into the empty box `to`.
void SplitBox(ColorBox& from, ColorBox& to, rgb_color* records, rgb_color* scratch, int axis, int cut)
{
    size_t kept = from.begin;
    size_t moved = 0;
    for (size_t k = from.begin; k < from.end; ++k) {
        // Branch-free: the record goes to both places, one of the two counters advances.
        const rgb_color c = records[k];
        const size_t moves = Component(c, axis) >= cut;
        records[kept] = c;  // kept <= k: only records already read are overwritten
        scratch[moved] = c;
        kept += 1 - moves;
        moved += moves;
    }
    for (size_t j = 0; j < moved; ++j)
        records[kept + j] = scratch[moved - 1 - j];
    to.begin = kept;
    to.end = from.end;
    from.end = kept;
    from.stale = true;
    to.stale = true;
}

// The cut of a box along an axis on which its records span at least two levels: the records at and
// above the returned level move to the new box, the rest stay, so both keep records and a level
// (a flat colour) is never divided. Of the two cuts beside the median level (the first at which the
// running count exceeds half the records), the one that halves the count more evenly; on a tie,
// the median level's records move.
int CutOf(const ColorBox& box, const rgb_color* records, int axis)
{
    size_t histogram[256] = {};
    for (size_t k = box.begin; k < box.end; ++k)
        ++histogram[Component(records[k], axis)];
    const size_t n = box.end - box.begin;
    size_t running = 0;
    int median = 0;
    for (; median < 255; ++median) {
        if (running + histogram[median] > n / 2)
            break;
        running += histogram[median];
    }
    // running: the records below the median level.
    int above = median + 1;
    while (above < 256 && histogram[above] == 0)
        ++above;
    const size_t belowAbove = running + histogram[median];
    const auto unevenness = [n](size_t below) { return below * 2 > n ? below * 2 - n : n - below * 2; };
    if (running == 0)
        return above;
    if (above > 255)
        return median;
    return unevenness(belowAbove) < unevenness(running) ? above : median;
}

rgb_color MeanColor(const ColorBox& box, const rgb_color* records)
{
    if (box.begin == box.end)
        return rgb_color{0, 0, 0, 255};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (size_t k = box.end; k-- > box.begin;) {
        sum[0] += records[k].r;
        sum[1] += records[k].g;
        sum[2] += records[k].b;
    }
    const float n = static_cast<float>(box.end - box.begin);
    return rgb_color{RVi_ColorByte(sum[0] / n), RVi_ColorByte(sum[1] / n), RVi_ColorByte(sum[2] / n), 255};
}

// Appends the counted pixels of the image as opaque records; returns how many. The depth is settled
// once, outside the row loop.
size_t GatherRecords(const RV_image& image, rgb_color* out)
{
    size_t n = 0;
    const uint8_t* row = image.pixels;
    switch (image.depth) {
        case 32:  // bytes alpha, red, green, blue; nearly transparent pixels do not count
            for (int y = 0; y < image.height; ++y, row += image.rowBytes)
                for (const uint8_t* p = row; p < row + 4 * static_cast<ptrdiff_t>(image.width); p += 4)
                    if (p[0] >= 13)
                        out[n++] = rgb_color{p[1], p[2], p[3], 255};
            break;
        case 24:  // bytes blue, green, red, as RV_ImageOps::Clear writes them
            for (int y = 0; y < image.height; ++y, row += image.rowBytes)
                for (const uint8_t* p = row; p < row + 3 * static_cast<ptrdiff_t>(image.width); p += 3)
                    out[n++] = rgb_color{p[2], p[1], p[0], 255};
            break;
        case 16:    // 5-6-5, each field widened by shifting it to the top of its byte
        case 15: {  // 1-5-5-5
            const bool is565 = image.depth == 16;
            for (int y = 0; y < image.height; ++y, row += image.rowBytes) {
                const uint8_t* p = row;
                for (int x = 0; x < image.width; ++x, p += 2) {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    out[n++] = is565 ? rgb_color{static_cast<uint8_t>((v >> 11) << 3),
                                                 static_cast<uint8_t>(((v >> 5) & 0x3F) << 2),
                                                 static_cast<uint8_t>((v & 0x1F) << 3), 255}
                                     : rgb_color{static_cast<uint8_t>(((v >> 10) & 0x1F) << 3),
                                                 static_cast<uint8_t>(((v >> 5) & 0x1F) << 3),
                                                 static_cast<uint8_t>((v & 0x1F) << 3), 255};
                }
            }
            break;
        }
        case 8: {  // system palette indices
            const RV_palette* system = RV_Palette::SystemPalette()->Palette();
            rgb_color colours[256] = {};
            for (int i = 0; i < 256 && system->entries; ++i) {
                colours[i] = RV_ColorOps::UnpackColor32(system->entries[i]);
                colours[i].a = 255;
            }
            for (int y = 0; y < image.height; ++y, row += image.rowBytes)
                for (int x = 0; x < image.width; ++x)
                    out[n++] = colours[row[x]];
            break;
        }
        default:
            break;
    }
    return n;
}

}  // namespace

int RV_Palette::InitializeAdaptive(const RV_image* image, int colours, bool wantLookup)
{
    FreeMe();
    if (!image || image->width < 0 || image->height < 0)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    const int depth = image->depth;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    if (!image->pixels)
        return RVi_Error(RV_ERR_NO_PIXELS);

    const int boxCount = colours <= 1 ? 2 : (colours < 254 ? colours : 254);

    // Records and scratch: two arrays of width · height records, sized in 64 bits.
    const uint64_t pixelCount = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height);
    if (pixelCount > SIZE_MAX / (2 * sizeof(rgb_color)))
        return RVi_Error(RV_ERR_NO_MEMORY);
    const size_t slots = pixelCount ? static_cast<size_t>(pixelCount) : 1;
    std::unique_ptr<rgb_color[]> records(new (std::nothrow) rgb_color[slots]);
    std::unique_ptr<rgb_color[]> scratch(new (std::nothrow) rgb_color[slots]);
    std::unique_ptr<ColorBox[]> boxes(new (std::nothrow) ColorBox[boxCount]);
    entries = AllocEntries();
    if (!records || !scratch || !boxes || !entries) {
        FreeMe();
        return RVi_Error(RV_ERR_NO_MEMORY);
    }

    boxes[0].end = GatherRecords(*image, records.get());

    // Only a box of two colours or more is split; once every box holds one colour (or none), the
    // boxes left over stay empty.
    for (int i = 1; i < boxCount; ++i) {
        int split = -1, axis = 0;
        float largest = 0.0f;
        for (int j = 0; j < i; ++j) {
            if (boxes[j].stale)
                UpdateBounds(boxes[j], records.get());
            float extent = 0.0f;
            const int along = LongestAxis(boxes[j], &extent);
            if (extent > largest) {
                largest = extent;
                split = j;
                axis = along;
            }
        }
        if (split < 0)
            break;
        const int cut = CutOf(boxes[split], records.get(), axis);
        SplitBox(boxes[split], boxes[i], records.get(), scratch.get(), axis, cut);
    }

    entries[0] = OpaqueWord(0, 0, 0);
    entries[1] = OpaqueWord(255, 255, 255);
    for (int k = 0; k < boxCount; ++k)
        entries[2 + k] = RV_ColorOps::PackColor32(MeanColor(boxes[k], records.get()));
    for (int k = 2 + boxCount; k < kEntryCount; ++k)
        entries[k] = entries[0];
    count = 2 + boxCount;
    return FinishInitialize(wantLookup);
}

// ---------------------------------------------------------------------------------------------------
// System palette
// ---------------------------------------------------------------------------------------------------

namespace {

// Built in place on first use and never destroyed: render threads may still read it while the
// process exits.
std::once_flag gSystemPaletteOnce;
alignas(RV_Palette) unsigned char gSystemPaletteStorage[sizeof(RV_Palette)];
RV_Palette* gSystemPalette = nullptr;

}  // namespace

const RV_Palette* RV_Palette::SystemPalette()
{
    std::call_once(gSystemPaletteOnce, [] {
        RV_Palette* palette = new (gSystemPaletteStorage) RV_Palette;
        palette->Initialize(true);
        gSystemPalette = palette;
    });
    return gSystemPalette;
}
