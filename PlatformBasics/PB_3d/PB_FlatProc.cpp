/*
 * Fills flat-coloured spans into the bucket and depth buffer, and picks which span procedure a
 * scanner uses. One template body, Span, is compiled once per combination of depth test, depth
 * write, blend and screen door, and thin named members give each combination a plain function
 * address. UpdateScanner turns the bucket depth, draw flags and opacity into an index into a table
 * of those addresses and stores the result in mScanProc. The procedures then read colour, opacity
 * and depth plane from the scanner at each call, so selection has to come before drawing.
 */
#include "PlatformBasics/PB_3d/PB_FlatProc.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <cstddef>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as little-endian words");

// ---------------------------------------------------------------------------------------------
// The span body: stages chosen at compile time, settings read once per call
// ---------------------------------------------------------------------------------------------

template <class Pixel, class Scanner>
template <unsigned kStages>
int TPB_FlatProc<Pixel, Scanner>::Span(CPB_Scanner* base, unsigned edgeA, unsigned edgeB, int y0, int y1)
{
    typedef typename Pixel::Type T;
    // Decided at compile time, so the stages without depth do no arithmetic on mZBuffer, which may
    // be null for them.
    constexpr bool kDepth = (kStages & (kZRead | kZWrite)) != 0;
    // Unchecked downcast: base must really be a Scanner. With the instantiations below both are
    // CPB_Scanner.
    Scanner* const s = static_cast<Scanner*>(base);
    // Keeps the low bits that fit the pixel: 0x12345 becomes 0x2345 for a 16-bit target.
    const T colour = static_cast<T>(s->mPolyValue);
    uint8_t* const row0 = s->mBucket.row0;
    const ptrdiff_t rowStride = s->mBucket.rowStride;
    int32_t* const zbuf = s->mZBuffer;
    // Depth rows are counted in entries and follow the bucket's width without padding, whereas
    // rowStride above is in bytes.
    const int32_t zRowEntries = s->mBucket.width;
    // Folding the offset into the base once gives the same depths as adding it per pixel, because
    // wrapping addition is associative.
    const int32_t zBase = PB_WrapAdd(s->mZOffset, s->mRefZ);
    const uint32_t zStepX = static_cast<uint32_t>(s->mZStepX);
    const uint32_t opacity = s->mOpacity;
    const uint32_t rbMask = _grbmask16;
    // Screen door: bit j of doorRows[y & 3] is set when column x with x & 3 = j passes.
    uint32_t doorRows[4] = {0, 0, 0, 0};
    if constexpr ((kStages & kDoor) != 0) {
        // Opacity 128 gives level 524288; each matrix entry below it sets its column's bit, so the
        // pixel loop tests a bit instead of reading the matrix.
        const uint32_t level = opacity * 4096u;
        for (int r = 0; r < 4; ++r)
            for (int j = 0; j < 4; ++j)
                doorRows[r] |= static_cast<uint32_t>(gDitherMatrix[r * 4 + j] < level) << j;
    }

    return CPB_Scanner::ForEachSpanRow(s, edgeA, edgeB, y0, y1, [&](int y, int32_t x0, int32_t x1) {
        T* const px = reinterpret_cast<T*>(row0 + static_cast<ptrdiff_t>(y) * rowStride) + x0;
        // x1 is exclusive, and x1 < x0 would wrap to a huge count, so rows must arrive with x0 <=
        // x1.
        const uint32_t count = static_cast<uint32_t>(x1 - x0);
        if constexpr (kStages == 0) {
            Pixel::Fill(px, count, colour);
        } else {
            int32_t* const z = kDepth ? zbuf + static_cast<ptrdiff_t>(y) * zRowEntries + x0 : nullptr;
            // Each row starts afresh from the plane equation, so nothing accumulates between rows.
            // With steps 10 and 100, a start 3 columns and 2 rows from the reference gives 30 +
            // 200 + zBase.
            const uint32_t depth = kDepth ? static_cast<uint32_t>(PB_PlaneAt(x0, y, s->mRefX, s->mRefY,
                                                                             s->mZStepX, s->mZStepY, zBase))
                                          : 0u;
            // Row constants and cursors as locals: the pixel stores cannot alias them.
            const T c = colour;
            const uint32_t a = opacity, rb = rbMask, door = doorRows[y & 3];
            T* p = px;
            int32_t* zp = z;
            uint32_t column = static_cast<uint32_t>(x0);
            CPB_Scanner::ForEachPixel<4>(
                count, depth, zStepX,
                [&](size_t k, uint32_t d) __attribute__((always_inline)) {
                    // The door comes before the depth stages, so a rejected pixel leaves both
                    // colour and depth untouched. With column 5 and k = 2, bit (5 + 2) & 3 = 3 is
                    // tested.
                    if constexpr ((kStages & kDoor) != 0) {
                        if (!((door >> ((column + static_cast<uint32_t>(k)) & 3)) & 1))
                            return;
                    }
                    if constexpr ((kStages & kZRead) != 0) {
                        // Depth is stepped unsigned but compared signed: 0xFFFFFFFF counts as -1
                        // and fails against a stored 0. The return skips this pixel, not the row.
                        if (!(zp[k] < static_cast<int32_t>(d)))
                            return;
                    }
                    // For 8-bit pixels, 100 blended towards 200 at opacity 128 gives 100 + (100 *
                    // 128 >> 8) = 150.
                    if constexpr ((kStages & kBlend) != 0)
                        Pixel::Store(p + k, Pixel::Blend(Pixel::Load(p + k), c, a, rb));
                    else
                        Pixel::Store(p + k, c);
                    if constexpr ((kStages & kZWrite) != 0)
                        zp[k] = static_cast<int32_t>(d);
                },
                [&](uint32_t n) __attribute__((always_inline)) {
                    // k counts from the cursors, so pixel and depth pointers must advance by the
                    // same n.
                    p += n;
                    if constexpr (kDepth)
                        zp += n;
                    // Keeps column + k equal to the real x, which ties the door pattern to the
                    // screen and not to the span's start.
                    column += n;
                });
        }
    });
}

// Wraps one Span instantiation in a named member whose signature fits PB_ScanProc, so that kProcs
// can hold its address.
#define PB_FLAT_MEMBER(name, stages)                                                                       \
    template <class Pixel, class Scanner>                                                                  \
    int TPB_FlatProc<Pixel, Scanner>::name(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1) \
    {                                                                                                      \
        return Span<stages>(s, edgeA, edgeB, y0, y1);                                                      \
    }

PB_FLAT_MEMBER(ScanColor, 0)
PB_FLAT_MEMBER(ScanColorZRead, kZRead)
PB_FLAT_MEMBER(ScanColorZWrite, kZWrite)
PB_FLAT_MEMBER(ScanColorAndZ, kZRead | kZWrite)
PB_FLAT_MEMBER(ScanColorAlpha, kBlend)
PB_FLAT_MEMBER(ScanColorZReadAlpha, kZRead | kBlend)
PB_FLAT_MEMBER(ScanColorZWriteAlpha, kZWrite | kBlend)
PB_FLAT_MEMBER(ScanColorAndZAlpha, kZRead | kZWrite | kBlend)
PB_FLAT_MEMBER(ScanColorAlphaDither, kDoor)
PB_FLAT_MEMBER(ScanColorZReadAlphaDither, kZRead | kDoor)
PB_FLAT_MEMBER(ScanColorZWriteAlphaDither, kZWrite | kDoor)
PB_FLAT_MEMBER(ScanColorAndZAlphaDither, kZRead | kZWrite | kDoor)

#undef PB_FLAT_MEMBER

template class TPB_FlatProc<CPB_ScanPixel8, CPB_Scanner>;
template class TPB_FlatProc<CPB_ScanPixel16, CPB_Scanner>;
template class TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner>;

// ---------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------

namespace {

// Values index FlatProcRow::kProcs, so both lists must keep the same order; a new choice needs an
// entry at the same position in each.
enum EFlatChoice : uint8_t {
    kNull,
    kZWriteOnly,
    kZOnly,
    kColor,
    kColorZRead,
    kColorZWrite,
    kColorAndZ,
    kAlpha,
    kZReadAlpha,
    kZWriteAlpha,
    kAndZAlpha,
    kAlphaDither,
    kZReadAlphaDither,
    kZWriteAlphaDither,
    kAndZAlphaDither,
    kChoiceCount
};

// The key is the draw flags without the screen-door bit (depth bits cleared without a depth
// buffer); columns: opaque, translucent, translucent with the screen door. Keys from 16 up (a bit
// from 0x20 on) choose nothing.
constexpr uint8_t kFlatChoice[16][3] = {
    {kNull, kNull, kNull},                             // 0x0
    {kNull, kNull, kNull},                             // 0x1
    {kColor, kAlpha, kAlphaDither},                    // 0x2 colour
    {kNull, kNull, kNull},                             // 0x3
    {kNull, kNull, kNull},                             // 0x4
    {kNull, kNull, kNull},                             // 0x5
    {kColorZRead, kZReadAlpha, kZReadAlphaDither},     // 0x6 colour, depth test
    {kNull, kNull, kNull},                             // 0x7
    {kZWriteOnly, kZWriteOnly, kZWriteOnly},           // 0x8 depth write
    {kNull, kNull, kNull},                             // 0x9
    {kColorZWrite, kZWriteAlpha, kZWriteAlphaDither},  // 0xA colour, depth write
    {kNull, kNull, kNull},                             // 0xB
    {kZOnly, kZOnly, kZOnly},                          // 0xC depth test and write
    {kNull, kNull, kNull},                             // 0xD
    {kColorAndZ, kAndZAlpha, kAndZAlphaDither},        // 0xE colour, depth test and write
    {kNull, kNull, kNull},                             // 0xF
};

// One procedure table per pixel class. The first three entries are not members of P and are shared
// by all three tables; the rest differ by pixel size.
template <class Pixel>
struct FlatProcRow {
    typedef TPB_FlatProc<Pixel, CPB_Scanner> P;
    static constexpr PB_ScanProc kProcs[kChoiceCount] = {
        ScanTwoEdgesNULL,
        ScanTwoEdgesZWrite,
        ScanTwoEdgesZOnly,
        P::ScanColor,
        P::ScanColorZRead,
        P::ScanColorZWrite,
        P::ScanColorAndZ,
        P::ScanColorAlpha,
        P::ScanColorZReadAlpha,
        P::ScanColorZWriteAlpha,
        P::ScanColorAndZAlpha,
        P::ScanColorAlphaDither,
        P::ScanColorZReadAlphaDither,
        P::ScanColorZWriteAlphaDither,
        P::ScanColorAndZAlphaDither,
    };
};

}  // namespace

// Chooses mScanProc from the current bucket depth, flags, depth buffer and opacity. The choice is
// stored, so a change to any of these affects it only at the next call: a scanner set up as opaque
// keeps its opaque procedure after mOpacity drops.
int CPB_Scanner::UpdateScanner()
{
    // A nonzero hook result ends the selection here and is passed on to the caller; zero continues
    // with the choice below.
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    const PB_ScanProc* procs = nullptr;
    switch (mBucket.depth) {
        case 8:
            procs = FlatProcRow<CPB_ScanPixel8>::kProcs;
            break;
        case 16:
            procs = FlatProcRow<CPB_ScanPixel16>::kProcs;
            break;
        case 32:
            procs = FlatProcRow<CPB_ScanPixel32>::kProcs;
            break;
        default:
            // An unsupported depth still gets a callable procedure and returns 0, like a normal
            // selection.
            mScanProc = ScanTwoEdgesNULL;
            return 0;
    }
    // Works on a copy, so mDrawFlags keeps its depth bits for when a depth buffer is set. Without
    // one, 0xE falls to 0x2 and draws plain colour, while 0xC falls to 0 and chooses the null
    // procedure.
    uint32_t flags = mDrawFlags;
    if (!mZBuffer)
        flags &= ~(kDepthTest | kDepthWrite);
    const uint32_t key = flags & ~kScreenDoor;
    // Full opacity wins over the screen door: 256 with the door bit set takes column 0, 128 takes
    // column 2, and 128 without the bit takes column 1.
    const int column = mOpacity >= 256 ? 0 : (flags & kScreenDoor) ? 2 : 1;
    // The bound check keeps unknown flag bits from indexing past the 16 rows; they choose kNull,
    // whose entry is a real function, so mScanProc is not left null.
    mScanProc = procs[key < 16 ? kFlatChoice[key][column] : uint8_t{kNull}];
    return 0;
}
