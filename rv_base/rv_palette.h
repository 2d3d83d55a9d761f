// RV_palette: the colour record through which 8-bit images, rasterisers, dithering and glyph blits find
// their colours (borrows its arrays). RV_Palette: builds such a record and owns both of its arrays.
#pragma once

#include <cstdint>

struct RV_image;

// entries holds 256 words (each a 32-bit pixel word, alpha in the low byte; see rv_colorops.h), of which
// the first count are meaningful. lookup, when present, maps every 15-bit colour
// (r >> 3) · 1024 + (g >> 3) · 32 + (b >> 3) to the index of the nearest entry.
struct RV_palette {
    int32_t count = 0;            // 0 means no palette
    uint32_t* entries = nullptr;  // 256 words
    uint8_t* lookup = nullptr;    // 32,768 bytes, or null
};

// A new palette has count 0 and no arrays; each Initialize* first releases what the palette held.
// The object is its record (the record is its only data): Palette() and the conversion hand it out
// read-only, so only the palette itself changes what it owns.
// Results: 0, or RV_ERR_NO_MEMORY, RV_ERR_BAD_ARGUMENT, RV_ERR_NO_PIXELS, RV_ERR_NO_PALETTE (rv_result.h).
class RV_Palette : protected RV_palette {
public:
    RV_Palette() = default;
    ~RV_Palette();  // FreeMe()

    RV_Palette(const RV_Palette&) = delete;  // one owner per pair of arrays
    RV_Palette& operator=(const RV_Palette&) = delete;

    // Count 0; both arrays released.
    void FreeMe();

    // The fixed system palette: 215 colours of the 6-level cube (white first, black left out), ten-step
    // ramps of red, green, blue and grey, and black at 255; count 256.
    int Initialize(bool wantLookup);
    // The generic palette: 32 greys, ramps of blues, reds and greens, and a colour cube; count 256.
    int InitializeGeneric(bool wantLookup);
    // Median cut over the image's pixels into n = clamp(colours, 2, 254) boxes. Entries: 0 black,
    // 1 white, 2 … n + 1 the boxes' mean colours (black for an empty box); count n + 2. Pixels are read
    // at the image's depth (8-bit through the system palette, 24-bit as the bytes red, green, blue);
    // 32-bit pixels with alpha below 13 do not count. A picture of at most n distinct colours gets
    // exactly those colours, one box each; the boxes left over are empty.
    // -3 for a null image, a negative size or an unknown depth, -4 without pixels, -1 out of memory.
    int InitializeAdaptive(const RV_image* image, int colours, bool wantLookup);
    // Builds the lookup when asked, from all 256 entries whatever count says; without the lookup
    // IndexFromColor answers 0. Called by the three above; -1 when the lookup cannot be allocated.
    int FinishInitialize(bool wantLookup);

    bool IsValid() const { return count != 0; }
    const RV_palette* Palette() const { return this; }
    operator const RV_palette*() const { return this; }

    // Copies count, entries and lookup into *p (which then borrows the arrays); -5 when count is 0.
    int FillPalette(RV_palette* p) const;

    // The nearest entry by the lookup; 0 when there is no lookup.
    uint8_t IndexFromColor(unsigned char r, unsigned char g, unsigned char b) const
    {
        return lookup ? lookup[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)] : 0;
    }

    // There is no operating-system palette object: always null.
    void* PlatformPalette() const { return nullptr; }

    // The process-wide system palette with its lookup, built completely on first use (under a one-time
    // guard: render threads may reach it first) and kept until the process ends. Read-only.
    static const RV_Palette* SystemPalette();
};
