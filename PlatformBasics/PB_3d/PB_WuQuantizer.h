// WuColorQuantization: Wu's colour quantiser over a 33 x 33 x 33 histogram of 5-bit colour cells,
// reducing the 32-bit pixels of a bucket in place, optionally only the darker or the brighter
// ones. The work object is one block of the five moment tables (about 700 KB): the caller
// allocates it (zero-filled or not) and may run Quantize any number of times; Quantize clears the
// tables itself. Tables hold signed 32-bit sums; the cell tags reuse the squared-moment table.
#pragma once

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"

#include <cstdint>

class WuColorQuantization {
public:
    static constexpr int kCells = 33 * 33 * 33;
    static constexpr int kMaxColours = 256;
    // Axis codes of Bottom, Top, Maximize.
    enum : unsigned char { kBlue = 0, kGreen = 1, kRed = 2 };

    // The cells r0 < r <= r1, g0 < g <= g1, b0 < b <= b1; vol the number of cells.
    struct box {
        int32_t r0, r1, g0, g1, b0, b1, vol;
    };

    // Reduces the pixels that mode selects (1: lightness up to 255; 2: 256 and above; else all)
    // to at most `colours` colours (clamped to 1..256); replaced pixels get alpha 0, the others
    // are left alone. A bucket that is not 32-bit or holds no pixels is left alone. Returns 1.
    int Quantize(CPB_PixelBucket& bucket, int colours, int mode);

    void Hist3d(CPB_PixelBucket& bucket, int32_t* wt, int32_t* mr, int32_t* mg, int32_t* mb, float* m2,
                int mode);
    // The histogram into cumulative moments: every cell the sum over cells 1..r, 1..g, 1..b.
    void M3d(int32_t* wt, int32_t* mr, int32_t* mg, int32_t* mb, float* m2);
    static int32_t Vol(const box* cube, const int32_t* mmt);
    static float Vol(const box* cube, const float* mmt);
    // The part of Vol along an axis that does not depend on the cut position, and the part at
    // position pos.
    static int32_t Bottom(const box* cube, unsigned char axis, const int32_t* mmt);
    static int32_t Top(const box* cube, unsigned char axis, int pos, const int32_t* mmt);
    float WeightedVariance(const box* cube) const;
    // The best cut of the box along axis at positions first..last-1 (into *cut, -1 when none)
    // and its between-part variance (0 when none).
    float Maximize(const box* cube, unsigned char axis, int first, int last, int* cut, int32_t wholeR,
                   int32_t wholeG, int32_t wholeB, int32_t wholeW) const;
    // Splits set1 at its best plane, the upper part into set2; 0 when set1 cannot be split.
    int Cut(box* set1, box* set2) const;
    static void Mark(const box* cube, int label, unsigned char* tag);
    // The cell of a colour, -1 when mode excludes it.
    static int ColorIndex(int r, int g, int b, int mode);
    static int Lightness(int r, int g, int b);

    // The five tables in one block, in this order.
    float m2[kCells];
    int32_t wt[kCells];
    int32_t mr[kCells];
    int32_t mg[kCells];
    int32_t mb[kCells];
};
