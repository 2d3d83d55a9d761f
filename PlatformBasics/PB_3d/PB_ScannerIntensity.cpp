/*
 * Shades polygons from one light value per vertex, interpolated as a fixed-point plane and turned
 * into pixels through a colour table or a few flat tones. ScanPlane builds the edges, the depth
 * plane and the intensity plane, then ScanEdges runs the base's walk, which comes back through the
 * virtual ScanTwoEdges into mTwoEdgesProc. UpdateScanner picks that span together with mScanProc
 * from the bucket depth and the presence of a depth buffer, so it must run again when either
 * changes. One template, IntensitySpan, holds the pixel loop for both scanners.
 */
#include "PlatformBasics/PB_3d/PB_ScannerIntensity.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"

#include <type_traits>

namespace {

constexpr double kPBScannerIntensityFix25 = 33554432.0;
constexpr uint32_t kWhite16 = 0x7FFF;
constexpr uint32_t kWhite32 = 0x00FFFFFF;

// A table index from a 25-bit intensity: intensity * 512, kept inside the table for values the
// plane extrapolates past 0 or 1 at pixel centres beyond a vertex.
PB_ALWAYS_INLINE uint32_t TableIndex(int32_t intensity)
{
    // Dropping 16 of 25 fraction bits leaves 9, hence 512 entries: 0.5 is 16777216 and gives index
    // 256. Exactly 1.0 gives 512 and is held at 511.
    const int32_t i = intensity >> 16;
    return i < 0 ? 0u : i > 511 ? 511u : static_cast<uint32_t>(i);
}

// The sketch tone of a 25-bit intensity: bands of an eighth (I >> 22).
PB_ALWAYS_INLINE uint32_t Tone(const CPB_ScannerSketch* s, int32_t intensity, uint32_t white)
{
    const int32_t band = intensity >> 22;
    if (band >= 0 && band < 2)
        return s->mSketchColorLow;
    if (band >= 2 && band < 4)
        return s->mSketchColorMid;
    // Negative bands fail both tests above and land here too, where they take the high tone. 0.75
    // gives 384 and stays high; 0.8 gives 409 and turns white.
    return (intensity >> 16) > 399 ? white : s->mSketchColorHigh;
}

// The span body of every intensity and sketch procedure: kBits 16 or 32, kDepth depth-tested.
template <int kBits, bool kDepth, bool kSketch>
int IntensitySpan(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow)
{
    // The pixel type sets both the table's element type and the step of px[x], so kBits must match
    // the depth of the bucket being drawn.
    typedef typename std::conditional<kBits == 16, uint16_t, uint32_t>::type Pixel;
    CPB_ScannerIntensity* s = static_cast<CPB_ScannerIntensity*>(scanner);
    // Only sketch procedures are installed on sketch scanners: the intensity ones see no sketch.
    const CPB_ScannerSketch* sketch = nullptr;
    if constexpr (kSketch)
        sketch = static_cast<const CPB_ScannerSketch*>(s);
    const Pixel* table = nullptr;
    if constexpr (!kSketch) {
        if constexpr (kBits == 16)
            table = s->mColorTable16;
        else
            table = s->mColorTable32;
    }
    uint8_t* const row0 = s->mBucket.row0;
    int32_t* const zbuffer = s->mZBuffer;
    // With no target, table or required depth buffer the rows are still walked, because later span
    // calls of the same polygon continue from the advanced edges.
    if (!row0 || (!kSketch && !table) || (kDepth && !zbuffer))
        return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [](int, int, int) { return true; });
    const int32_t stride = s->mBucket.rowStride, width = s->mBucket.width;
    // The offset is folded into the base once, which shifts every depth of the span equally
    // without any cost per pixel.
    const int32_t zBase = PB_WrapAdd(s->mRefZ, s->mZOffset);
    const uint32_t white = kBits == 16 ? kWhite16 : kWhite32;
    return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [&](int y, int first, int end) {
        // The colour stride counts bytes, so the row is found before the cast to Pixel; the depth
        // buffer is indexed in int32_t elements, with bucket width elements to a row. The 64-bit
        // product keeps large offsets from overflowing.
        Pixel* px = reinterpret_cast<Pixel*>(row0 + static_cast<int64_t>(y) * stride);
        int32_t* z = kDepth ? zbuffer + static_cast<int64_t>(y) * width : nullptr;
        // Both planes are evaluated afresh at the first pixel of each row, so the additions along
        // one row do not carry into the next.
        int32_t depth = PB_PlaneAt(first, y, s->mRefX, s->mRefY, s->mZStepX, s->mZStepY, zBase);
        int32_t intensity = PB_PlaneAt(first, y, s->mRefX, s->mRefY, s->mIStepX, s->mIStepY, s->mRefI);
        for (int x = first; x < end; ++x) {
            bool draw = true;
            if constexpr (kDepth) {
                // Larger depths are nearer. The strict test lets the pixel drawn first win a tie.
                draw = z[x] < depth;
                if (draw)
                    z[x] = depth;
            }
            if (draw) {
                if constexpr (kSketch)
                    px[x] = static_cast<Pixel>(Tone(sketch, intensity, white));
                else
                    px[x] = table[TableIndex(intensity)];
            }
            // Both planes step even when the depth test rejects the pixel; otherwise the pixels
            // after it would take the values of a column further left.
            depth = PB_WrapAdd(depth, s->mZStepX);
            intensity = PB_WrapAdd(intensity, s->mIStepX);
        }
        return true;
    });
}

// Walks the rows and advances the edges, drawing nothing.
int AdvanceOnly(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int firstRow, int endRow)
{
    return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [](int, int, int) { return true; });
}

// Returns null for an unsupported depth instead of a fallback, because the caller needs a
// different one for each of its two procedure pointers.
PB_ScanProc IntensityProcFor(const CPB_Scanner& s)
{
    switch (s.mBucket.depth) {
        case 16:
            return s.mZBuffer ? IntensityScanProc16_Z : IntensityScanProc16;
        case 32:
            return s.mZBuffer ? IntensityScanProc32_Z : IntensityScanProc32;
        default:
            return nullptr;
    }
}

}  // namespace

// This and the three functions below give the template instances external names with the
// PB_ScanProc signature, so they can be declared in the header while the template stays local.
int IntensityScanProc16(CPB_Scanner* s, unsigned a, unsigned b, int y0, int y1)
{
    return IntensitySpan<16, false, false>(s, a, b, y0, y1);
}

int IntensityScanProc16_Z(CPB_Scanner* s, unsigned a, unsigned b, int y0, int y1)
{
    return IntensitySpan<16, true, false>(s, a, b, y0, y1);
}

int IntensityScanProc32(CPB_Scanner* s, unsigned a, unsigned b, int y0, int y1)
{
    return IntensitySpan<32, false, false>(s, a, b, y0, y1);
}

int IntensityScanProc32_Z(CPB_Scanner* s, unsigned a, unsigned b, int y0, int y1)
{
    return IntensitySpan<32, true, false>(s, a, b, y0, y1);
}

// ==== CPB_ScannerIntensity ======================================================================

CPB_ScannerIntensity::CPB_ScannerIntensity() : mTwoEdgesProc(AdvanceOnly) {}

CPB_ScannerIntensity::~CPB_ScannerIntensity() = default;

int CPB_ScannerIntensity::UpdateScanner()
{
    // A nonzero hook result returns before either procedure pointer is assigned here.
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    const PB_ScanProc proc = IntensityProcFor(*this);
    mScanProc = proc ? proc : ScanTwoEdgesNULL;
    mTwoEdgesProc = proc ? proc : AdvanceOnly;
    return 0;
}

// Needs no null check: the constructor installs AdvanceOnly and UpdateScanner replaces it only
// with another valid procedure.
int CPB_ScannerIntensity::ScanTwoEdges(unsigned int edgeA, unsigned int edgeB, int firstRow, int endRow)
{
    return mTwoEdgesProc(this, edgeA, edgeB, firstRow, endRow);
}

void CPB_ScannerIntensity::ScanPlane(CPB_Point3d* points, float* intensities, const unsigned int* indices,
                                     const unsigned int* intensityIndices, unsigned int n)
{
    // Logged before the argument checks, so rejected polygons show up in the log as well.
    if (mLog)
        mLog->Add("ScanPlaneI", indices, n);
    if (n < 3 || n > kMaxEdges || !points || !intensities)
        return;
    const unsigned edges = SetupEdges(points, indices, n);
    if (edges < 2)
        return;
    auto vertex = [indices](unsigned i) { return indices ? indices[i] : i; };
    CPB_Point3d* p[3] = {&points[vertex(0)], &points[vertex(1)], &points[vertex(2)]};
    float in[3];
    for (unsigned i = 0; i < 3; ++i)
        in[i] = intensities[intensityIndices ? intensityIndices[i] : vertex(i)];
    // Only the first three vertices define the depth and intensity planes; the others contribute
    // edges alone.
    ComputePlaneGradients(p[0], p[1], p[2]);
    const float det = (p[1]->x - p[2]->x) * (p[0]->y - p[2]->y) - (p[0]->x - p[2]->x) * (p[1]->y - p[2]->y);
    // A degenerate triangle gets zero gradients and so the constant intensity of vertex 0.
    const float k = det == 0.0f ? 0.0f : 1.0f / det;
    // For (0, 0), (8, 0), (0, 8) with intensities 0.25, 0.75, 0.25, k is -1/64 and mDIDX is -4 * k
    // = 0.0625 per pixel. mIStepX is then 2097152, and mDIDY is 0.
    mDIDX = ((p[0]->y - p[2]->y) * (in[1] - in[2]) - (p[1]->y - p[2]->y) * (in[0] - in[2])) * k;
    mDIDY = ((in[0] - in[2]) * (p[1]->x - p[2]->x) - (in[1] - in[2]) * (p[0]->x - p[2]->x)) * k;
    mIStepX = PB_TruncToInt32(mDIDX * kPBScannerIntensityFix25);
    mIStepY = PB_TruncToInt32(mDIDY * kPBScannerIntensityFix25);
    // The 0.5 moves the reference from the pixel's corner to its centre, where the spans sample
    // the plane.
    const double dx = mRefX + 0.5 - p[0]->x, dy = mRefY + 0.5 - p[0]->y;
    mRefI = PB_TruncToInt32((in[0] + dy * mDIDY + dx * mDIDX) * kPBScannerIntensityFix25);
    ScanEdges(edges);
}

void CPB_ScannerIntensity::ScanPlane_NP(CPB_Point3d* points, float* intensities, const unsigned int* indices,
                                        const unsigned int* intensityIndices, unsigned int n)
{
    if (mLog)
        mLog->Add("ScanPlaneI_NP", indices, n);
    // The log is detached during the loop so that the fan appears as the one entry above and not
    // once more per triangle; it has to be put back afterwards.
    CPB_ScanLog* log = mLog;
    mLog = nullptr;
    // Fewer than three vertices give no iteration. Each call passes three vertices, so n itself is
    // not bound by kMaxEdges.
    for (unsigned i = 2; i < n; ++i) {
        const unsigned fan[3] = {indices ? indices[0] : 0, indices ? indices[i - 1] : i - 1,
                                 indices ? indices[i] : i};
        if (intensityIndices) {
            const unsigned lit[3] = {intensityIndices[0], intensityIndices[i - 1], intensityIndices[i]};
            ScanPlane(points, intensities, fan, lit, 3);
        } else {
            ScanPlane(points, intensities, fan, nullptr, 3);
        }
    }
    mLog = log;
}

// ==== CPB_ScannerSketch =========================================================================

CPB_ScannerSketch::CPB_ScannerSketch() = default;

CPB_ScannerSketch::~CPB_ScannerSketch() = default;

int CPB_ScannerSketch::UpdateScanner()
{
    // The base runs first because it calls the hook and sets both pointers; only mTwoEdgesProc is
    // then replaced, so mScanProc remains an intensity procedure that reads the colour table.
    if (const int32_t hooked = CPB_ScannerIntensity::UpdateScanner())
        return hooked;
    const bool depth = mZBuffer != nullptr;
    mTwoEdgesProc = !depth                ? AdvanceOnly
                    : mBucket.depth == 16 ? IntensitySpan<16, true, true>
                    : mBucket.depth == 32 ? IntensitySpan<32, true, true>
                                          : AdvanceOnly;
    return 0;
}
