/*
 * Reduces a 32-bit image in place to a limited number of colours by cutting the RGB cube into
 * boxes and painting each pixel with its box's mean. Quantize drives it: Hist3d sums the pixels
 * per colour cell, M3d turns those sums into cumulative ones, and Cut then splits the box with the
 * largest variance again and again. Vol, Top and Bottom read box sums from the cumulative tables
 * and so are meaningful only after M3d. The tables are members refilled by each run, so one object
 * cannot serve two runs at once.
 */
#include "PlatformBasics/PB_3d/PB_WuQuantizer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Each axis has 32 levels plus an index 0 that stays zero, so a box whose lower bound is 0 needs
// no special case.
constexpr int kPlane = 33 * 33, kLine = 33;

inline int At(int r, int g, int b)
{
    return r * kPlane + g * kLine + b;
}

// Visits every pixel word row by row from row 0; after each row the walk adds the bucket's row
// skip cut down to whole words, which reaches the next row in either storage order.
template <class Fn>
void ForEachPixel(CPB_PixelBucket& bucket, Fn fn)
{
    uint32_t* p = reinterpret_cast<uint32_t*>(bucket.row0);
    // For width 10 and stride -40 the skip is (-40 - 40) / 4 = -20 words: ten pixels forward, then
    // twenty back, lands on the row stored before.
    const ptrdiff_t skipWords = (static_cast<ptrdiff_t>(bucket.rowStride) - ptrdiff_t(bucket.width) * 4) / 4;
    for (int y = 0; y < bucket.height; ++y) {
        for (int x = 0; x < bucket.width; ++x, ++p)
            fn(*p);
        p += skipWords;
    }
}

// The sum over a box from eight corner reads, by inclusion and exclusion. Lower bounds are
// exclusive and upper bounds inclusive, so r0 = 0, r1 = 32 spans all 32 red levels and
// neighbouring boxes can share a bound without overlapping.
template <class T>
T VolOf(const WuColorQuantization::box* c, const T* m)
{
    return m[At(c->r1, c->g1, c->b1)] - m[At(c->r1, c->g1, c->b0)] - m[At(c->r1, c->g0, c->b1)] +
           m[At(c->r1, c->g0, c->b0)] - m[At(c->r0, c->g1, c->b1)] + m[At(c->r0, c->g1, c->b0)] +
           m[At(c->r0, c->g0, c->b1)] - m[At(c->r0, c->g0, c->b0)];
}

}  // namespace

int WuColorQuantization::Lightness(int r, int g, int b)
{
    return std::max({r, g, b}) + std::min({r, g, b});
}

// Mode 1 takes the darker colours, mode 2 the lighter ones, any other mode all; -1 means the pixel
// is neither counted nor repainted. For (255, 128, 0) the lightness is 255, so mode 1 takes it, in
// cell (32, 17, 1).
int WuColorQuantization::ColorIndex(int r, int g, int b, int mode)
{
    if ((mode == 1 && Lightness(r, g, b) > 255) || (mode == 2 && Lightness(r, g, b) < 256))
        return -1;
    return ((r >> 3) + 1) * kPlane + ((g >> 3) + 1) * kLine + (b >> 3) + 1;
}

void WuColorQuantization::Hist3d(CPB_PixelBucket& bucket, int32_t* w, int32_t* r, int32_t* g, int32_t* b,
                                 float* m, int mode)
{
    std::memset(m, 0, sizeof(float) * kCells);
    for (int32_t* t : {w, r, g, b})
        std::memset(t, 0, sizeof(int32_t) * kCells);
    ForEachPixel(bucket, [&](uint32_t p) {
        const int pr = (p >> 16) & 255, pg = (p >> 8) & 255, pb = p & 255;
        const int i = ColorIndex(pr, pg, pb, mode);
        if (i < 0)
            return;
        ++w[i];
        // The full 8-bit values are summed, not the 5-bit levels, so a box's mean is finer than
        // the cell grid.
        r[i] += pr;
        g[i] += pg;
        b[i] += pb;
        m[i] += static_cast<float>(pr * pr + pg * pg + pb * pb);
    });
}

void WuColorQuantization::M3d(int32_t* w, int32_t* r, int32_t* g, int32_t* b, float* m)
{
    // Works in place: line sums along blue, area[ib] adds up those lines over green, and the
    // finished red plane below supplies the rest. Red must therefore ascend, and each cell's own
    // count must be read before it is overwritten. Index 0 is never written and keeps the zeros
    // Hist3d put there.
    for (int ir = 1; ir <= 32; ++ir) {
        int32_t area[33] = {}, areaR[33] = {}, areaG[33] = {}, areaB[33] = {};
        float area2[33] = {};
        for (int ig = 1; ig <= 32; ++ig) {
            int32_t line = 0, lineR = 0, lineG = 0, lineB = 0;
            float line2 = 0.0f;
            for (int ib = 1; ib <= 32; ++ib) {
                const int i = At(ir, ig, ib), below = i - kPlane;
                line += w[i];
                lineR += r[i];
                lineG += g[i];
                lineB += b[i];
                line2 += m[i];
                area[ib] += line;
                areaR[ib] += lineR;
                areaG[ib] += lineG;
                areaB[ib] += lineB;
                area2[ib] += line2;
                w[i] = w[below] + area[ib];
                r[i] = r[below] + areaR[ib];
                g[i] = g[below] + areaG[ib];
                b[i] = b[below] + areaB[ib];
                m[i] = m[below] + area2[ib];
            }
        }
    }
}

int32_t WuColorQuantization::Vol(const box* cube, const int32_t* mmt)
{
    return VolOf(cube, mmt);
}

float WuColorQuantization::Vol(const box* cube, const float* mmt)
{
    return VolOf(cube, mmt);
}

// The four terms of Vol that lie on the axis's lower bound, with their signs. They do not depend
// on where the box is cut, so Maximize computes them once per axis.
int32_t WuColorQuantization::Bottom(const box* c, unsigned char axis, const int32_t* m)
{
    switch (axis) {
        case kRed:
            return -m[At(c->r0, c->g1, c->b1)] + m[At(c->r0, c->g1, c->b0)] + m[At(c->r0, c->g0, c->b1)] -
                   m[At(c->r0, c->g0, c->b0)];
        case kGreen:
            return -m[At(c->r1, c->g0, c->b1)] + m[At(c->r1, c->g0, c->b0)] + m[At(c->r0, c->g0, c->b1)] -
                   m[At(c->r0, c->g0, c->b0)];
        default:
            return -m[At(c->r1, c->g1, c->b0)] + m[At(c->r1, c->g0, c->b0)] + m[At(c->r0, c->g1, c->b0)] -
                   m[At(c->r0, c->g0, c->b0)];
    }
}

// The other four terms, with pos standing in for the upper bound: Bottom plus Top at pos is the
// sum over the part of the box up to and including pos.
int32_t WuColorQuantization::Top(const box* c, unsigned char axis, int pos, const int32_t* m)
{
    switch (axis) {
        case kRed:
            return m[At(pos, c->g1, c->b1)] - m[At(pos, c->g1, c->b0)] - m[At(pos, c->g0, c->b1)] +
                   m[At(pos, c->g0, c->b0)];
        case kGreen:
            return m[At(c->r1, pos, c->b1)] - m[At(c->r1, pos, c->b0)] - m[At(c->r0, pos, c->b1)] +
                   m[At(c->r0, pos, c->b0)];
        default:
            return m[At(c->r1, c->g1, pos)] - m[At(c->r1, c->g0, pos)] - m[At(c->r0, c->g1, pos)] +
                   m[At(c->r0, c->g0, pos)];
    }
}

// The sum of squared distances from the box's mean, not divided by the pixel count, so crowded
// boxes rank higher. One channel with values 10, 10, 40 gives 1800 - 60 * 60 / 3 = 600. The box
// must hold pixels, as the weight is the divisor; Cut leaves no empty half.
float WuColorQuantization::WeightedVariance(const box* cube) const
{
    const float dr = static_cast<float>(Vol(cube, mr)), dg = static_cast<float>(Vol(cube, mg)),
                db = static_cast<float>(Vol(cube, mb));
    const float xx = Vol(cube, m2);
    return xx - (dr * dr + dg * dg + db * db) / static_cast<float>(Vol(cube, wt));
}

// The box's sum of squares is the same wherever it is cut, so the least total variance comes from
// the largest sum of |channel sums|² / weight over the two halves. Cut passes the lower bound plus
// one as first and the upper bound as the exclusive last, which leaves each half at least one
// level wide.
float WuColorQuantization::Maximize(const box* cube, unsigned char axis, int first, int last, int* cut,
                                    int32_t wholeR, int32_t wholeG, int32_t wholeB, int32_t wholeW) const
{
    const int32_t baseR = Bottom(cube, axis, mr), baseG = Bottom(cube, axis, mg),
                  baseB = Bottom(cube, axis, mb), baseW = Bottom(cube, axis, wt);
    float best = 0.0f;
    *cut = -1;
    for (int i = first; i < last; ++i) {
        int32_t halfR = baseR + Top(cube, axis, i, mr), halfG = baseG + Top(cube, axis, i, mg),
                halfB = baseB + Top(cube, axis, i, mb), halfW = baseW + Top(cube, axis, i, wt);
        // A cut with no pixels on one side separates nothing and would divide by zero; the same
        // test follows for the other half.
        if (halfW == 0)
            continue;
        float t = (static_cast<float>(halfR) * halfR + static_cast<float>(halfG) * halfG +
                   static_cast<float>(halfB) * halfB) /
                  static_cast<float>(halfW);
        halfR = wholeR - halfR, halfG = wholeG - halfG, halfB = wholeB - halfB, halfW = wholeW - halfW;
        if (halfW == 0)
            continue;
        t += (static_cast<float>(halfR) * halfR + static_cast<float>(halfG) * halfG +
              static_cast<float>(halfB) * halfB) /
             static_cast<float>(halfW);
        // The first of equal scores wins. A score of 0, as when every pixel is black, leaves the
        // cut at -1.
        if (t > best) {
            best = t;
            *cut = i;
        }
    }
    return best;
}

int WuColorQuantization::Cut(box* set1, box* set2) const
{
    const int32_t wholeR = Vol(set1, mr), wholeG = Vol(set1, mg), wholeB = Vol(set1, mb),
                  wholeW = Vol(set1, wt);
    int cutR, cutG, cutB;
    const float maxR = Maximize(set1, kRed, set1->r0 + 1, set1->r1, &cutR, wholeR, wholeG, wholeB, wholeW);
    const float maxG = Maximize(set1, kGreen, set1->g0 + 1, set1->g1, &cutG, wholeR, wholeG, wholeB, wholeW);
    const float maxB = Maximize(set1, kBlue, set1->b0 + 1, set1->b1, &cutB, wholeR, wholeG, wholeB, wholeW);
    unsigned char axis;
    // Only red needs the test for a failed cut: if no axis can be cut all three scores are 0 and
    // this branch is taken, while green or blue is reached only with a score above 0.
    if (maxR >= maxG && maxR >= maxB) {
        axis = kRed;
        if (cutR < 0)
            return 0;
    } else if (maxG >= maxR && maxG >= maxB) {
        axis = kGreen;
    } else {
        axis = kBlue;
    }
    // The second box takes the upper part; the cut level is the first box's inclusive upper bound
    // and the second's exclusive lower one.
    set2->r1 = set1->r1, set2->g1 = set1->g1, set2->b1 = set1->b1;
    switch (axis) {
        case kRed:
            set2->r0 = set1->r1 = cutR;
            set2->g0 = set1->g0, set2->b0 = set1->b0;
            break;
        case kGreen:
            set2->g0 = set1->g1 = cutG;
            set2->r0 = set1->r0, set2->b0 = set1->b0;
            break;
        default:
            set2->b0 = set1->b1 = cutB;
            set2->r0 = set1->r0, set2->g0 = set1->g0;
            break;
    }
    // This counts colour cells, not pixels; a box of one cell cannot be split further.
    set1->vol = (set1->r1 - set1->r0) * (set1->g1 - set1->g0) * (set1->b1 - set1->b0);
    set2->vol = (set2->r1 - set2->r0) * (set2->g1 - set2->g0) * (set2->b1 - set2->b0);
    return 1;
}

// The label is kept in one byte per cell, so it has to stay below 256.
void WuColorQuantization::Mark(const box* cube, int label, unsigned char* tag)
{
    for (int r = cube->r0 + 1; r <= cube->r1; ++r)
        for (int g = cube->g0 + 1; g <= cube->g1; ++g)
            for (int b = cube->b0 + 1; b <= cube->b1; ++b)
                tag[At(r, g, b)] = static_cast<unsigned char>(label);
}

int WuColorQuantization::Quantize(CPB_PixelBucket& bucket, int colours, int mode)
{
    // An unusable bucket is left untouched, yet the result is 1 just as after a completed run, so
    // callers cannot tell the two apart.
    if (bucket.depth != 32 || !bucket.row0 || bucket.width <= 0 || bucket.height <= 0)
        return 1;
    const int wanted = std::clamp(colours, 1, kMaxColours);
    Hist3d(bucket, wt, mr, mg, mb, m2, mode);
    M3d(wt, mr, mg, mb, m2);

    box cube[kMaxColours];
    float variance[kMaxColours] = {};
    cube[0] = box{0, 32, 0, 32, 0, 32, 32 * 32 * 32};
    int count = wanted;
    int next = 0;
    for (int i = 1; i < count; ++i) {
        if (Cut(&cube[next], &cube[i])) {
            variance[next] = cube[next].vol > 1 ? WeightedVariance(&cube[next]) : 0.0f;
            variance[i] = cube[i].vol > 1 ? WeightedVariance(&cube[i]) : 0.0f;
        } else {
            // A variance of 0 keeps the uncuttable box from being chosen again.
            variance[next] = 0.0f;
            --i;  // the slot is reused
        }
        next = 0;
        float largest = variance[0];
        for (int k = 1; k <= i; ++k)
            if (variance[k] > largest) {
                largest = variance[k];
                next = k;
            }
        // No box has any spread left, so the palette ends early with the i + 1 boxes made so far.
        if (largest <= 0.0f) {
            count = i + 1;
            break;
        }
    }

    // The tags replace the squared moments, which the boxes no longer need.
    unsigned char* const tag = reinterpret_cast<unsigned char*>(m2);
    uint32_t colour[kMaxColours];
    for (int k = 0; k < count; ++k) {
        const int32_t weight = Vol(&cube[k], wt);
        // The mean is rounded down and its top byte is 0, so repainted pixels lose whatever their
        // top byte held. A weight of 0 arises when the mode selects no pixel at all.
        colour[k] = weight == 0 ? 0u
                                : static_cast<uint32_t>(Vol(&cube[k], mr) / weight) << 16 |
                                      static_cast<uint32_t>(Vol(&cube[k], mg) / weight) << 8 |
                                      static_cast<uint32_t>(Vol(&cube[k], mb) / weight);
    }
    // The boxes together cover every cell from level 1 to 32 without overlap, so no lookup below
    // meets leftover bytes of the moments.
    for (int k = 0; k < count; ++k)
        Mark(&cube[k], k, tag);
    ForEachPixel(bucket, [&](uint32_t& p) {
        // The cell is found from the old colour with the same mode as in the histogram, so pixels
        // that were not counted keep their value.
        const int i = ColorIndex((p >> 16) & 255, (p >> 8) & 255, p & 255, mode);
        if (i >= 0)
            p = colour[tag[i]];
    });
    return 1;
}
