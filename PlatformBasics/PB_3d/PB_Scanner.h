// CPB_Scanner: the scanline renderer's polygon scan converter. It turns one convex screen polygon
// into a fixed-point edge table and a depth plane, walks the two edge chains from the top row and
// hands each run of rows between a left and a right edge to the span procedure in mScanProc.
// It owns its edge table; the bucket is a copy of the target's record (the pixels are borrowed),
// and the depth buffer and alpha table are borrowed.
//
//   ScanPlane (one polygon)
//     SetupEdges       quantise y to 1/32 pixel, store the edges that cover a visible row
//     ComputePlaneGradients   depth plane at the reference pixel (first vertex)
//     WalkEdges        mScanProc(scanner, edgeA, edgeB, firstRow, endRow) per run of rows
//       span procedure ForEachSpanRow: column limits per row, clipped; the pixel stages
//
// Coordinates: x and y in pixels (row y's centre at y + 0.5), z the depth (larger is nearer).
// Edge x is 20.12 fixed point (pixels * 4096) at the centre of the current row; depths have 27
// fraction bits. Rows first..end-1 of an edge are those whose centre lies below its upper end and
// at or above its lower end (top-exclusive, bottom-inclusive), so shared edges cover a row once.
//
// Depth tests differ on purpose: the flat span procedures pass a pixel when the stored depth is
// strictly less than the new one (of two coplanar surfaces the first drawn stays); the edge
// scanners pass it also when they are equal.
//
// Field names of other renderer code (aliases) are given beside each field.
#pragma once

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class CPB_Scanner;

// Pixel loops are built from small lambdas; inlined, their constants stay in registers.
#define PB_ALWAYS_INLINE inline __attribute__((always_inline))

// A span procedure fills rows firstRow..endRow-1 between edges edgeA and edgeB and returns
// endRow, leaving each edge's mEdgeX at its own x for row endRow. Members of scanner subclasses
// take CPB_Scanner* and static_cast it once on entry.
typedef int (*PB_ScanProc)(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);

class CPB_Scanner {
public:
    typedef int32_t (*PB_UpdateHook)(CPB_Scanner*);
    enum : uint32_t { kMaxEdges = 512 };
    // Draw flags (mDrawFlags).
    enum : uint32_t { kDrawColor = 0x2, kDepthTest = 0x4, kDepthWrite = 0x8, kScreenDoor = 0x10 };

    CPB_Scanner();

    // Walks an edge table already built (ClipEdges, a subclass's plane set-up) calling the virtual
    // ScanTwoEdges per run of rows; returns the last call's result, 0 for fewer than two edges.
    virtual int ScanEdges(unsigned edgeCount);
    virtual ~CPB_Scanner();
    // Chooses mScanProc from bucket depth, draw flags, depth buffer and opacity (the flat
    // procedures for this class). Returns the update hook's nonzero result, else 0.
    virtual int UpdateScanner();
    // Copies the record (null clears it) and narrows the clip rectangle to the bucket.
    virtual void SetBucket(CPB_PixelBucket* bucket);
    // mAlphaTable = gAlphaTableInv when invert is nonzero, else gAlphaTable.
    virtual void SetAlphaTableInvert(unsigned char invert);
    // Null: the whole bucket.
    virtual void SetClipRect(CPB_Rect* rect);
    // Stored clamped to the bucket; an empty or inverted result draws nothing.
    virtual void SetClipRect(CPB_Rect rect);
    virtual CPB_Rect GetClipRect();
    // Draws the polygon points[indices[0..n-1]] (indices null: points[0..n-1]) with mScanProc;
    // value becomes mPolyValue. The depth plane comes from the first three vertices. n below 3 or
    // above 512 draws nothing; a polygon that is not convex is walked unchecked.
    virtual void ScanPlane(CPB_Point3d* points, const unsigned int* indices, unsigned int n,
                           unsigned int value);
    // The span operation of ScanEdges; the base version draws nothing and returns endRow.
    virtual int ScanTwoEdges(unsigned int edgeA, unsigned int edgeB, int firstRow, int endRow);

    // Depth plane through three points: gradients, reference pixel and its depth (27 bits).
    void ComputePlaneGradients(CPB_Point3d* p0, CPB_Point3d* p1, CPB_Point3d* p2);
    // Clips the polygon to the clip columns (at most six result vertices; a seventh returns 0)
    // and builds the edge table of the result from rows trunc(y + 0.5); returns its edge count.
    int ClipEdges(CPB_Point3d* points, const unsigned int* indices, unsigned int n);

    // Runs the row frame of a span procedure: the entry test, the left edge fixed at firstRow
    // (smaller x; equal x: smaller step, then edgeA), per row the inclusive column rule
    // [(xLeft + 2047) >> 12, (xRight + 2048) >> 12) clipped to mClip.left..right, fn(y, first, end)
    // for every row with first < end, both edges stepped on every row and written back.
    template <class RowFn>
    static int ForEachSpanRow(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int firstRow, int endRow,
                              RowFn&& fn);
    // Runs fn(k, depth) over the `count` pixels of a span, kUnroll a step: k (size_t) is the
    // pixel's offset from the caller's cursor, which advance(n) moves on by n pixels; the depth
    // starts at `depth` and adds `stepX` per pixel (wrapping).
    template <unsigned kUnroll, class PixelFn, class AdvanceFn>
    PB_ALWAYS_INLINE static void ForEachPixel(uint32_t count, uint32_t depth, uint32_t stepX, PixelFn&& fn,
                                              AdvanceFn&& advance);

    // Fields in record order.
    uint32_t mTopEdge{};          // edge with the smallest first row (the first such)
    PB_UpdateHook mUpdateHook{};  // called first by UpdateScanner; nonzero ends it
    PB_ScanProc mScanProc{};      // mSpanProc
    CPB_Rect mClip{};             // columns left..right-1, rows top..bottom-1 (mClipLeft, mClipRight)
    CPB_PixelBucket mBucket{};    // copy of the target (mPixels/mDestPixels = row0, mRowBytes = rowStride,
                                  // mDestWidth/mZRowWords/mZRowPixels = width,
                                  // mDestRowBytes = rowStride, mDestDepth = depth)
    int32_t* mZBuffer{};          // borrows; entry y * mBucket.width + x (mZPixels, mDepthBuffer)
    uint32_t mDrawFlags{kDrawColor | kDepthTest |
                        kDepthWrite};   // kDrawColor | kDepthTest | kDepthWrite | kScreenDoor; 0xE
    int32_t mTextureShift{};            // mTexShift, mMipShift
    int32_t mEnvShift{8};               // log2 of the environment map width (mEnvSizeLog2, mLightShift)
    const uint8_t* mAlphaTable{};       // borrows gAlphaTable or gAlphaTableInv
    int32_t mEdgeX[kMaxEdges]{};        // 20.12 x at the current row's centre (edgeX)
    int32_t mEdgeStep[kMaxEdges]{};     // 20.12 x change per row (mEdgeDX, edgeSlope)
    int32_t mEdgeTop[kMaxEdges]{};      // first row
    int32_t mEdgeBottom[kMaxEdges]{};   // row after the last
    uint32_t mPolyValue{};              // the polygon's pixel value in the target format (mColor)
    int32_t mRefX{}, mRefY{};           // reference pixel (mPlaneX0/Y0, mOriginX/Y, mGradOriginX/Y)
    int32_t mRefZ{};                    // depth at its centre, 27 fraction bits (mZ0)
    int32_t mZOffset{};                 // added to every depth (mZBias)
    int32_t mRefR{}, mRefG{}, mRefB{};  // colour at the reference centre, 25 fraction bits (mR0, mG0, mB0);
                                        // light-mapped: mRefR, mRefG the light position (mLightS0, mLightT0);
                                        // environment-mapped: the map position (mEnvS0, mEnvT0), its
                                        // steps in mRStep*, mGStep* (mEnvSDx, mEnvTDx, mEnvSDy, mEnvTDy)
    int32_t mRefU{}, mRefV{};           // texture coordinates there (mU0, mV0)
    uint32_t mOpacity{256};             // 0..256, 256 opaque
    float mDZDX{}, mDZDY{};             // depth gradient per pixel, per row (float; mZDxF, mZDyF, mWDx, mWDy)
    float mDRDX{}, mDGDX{}, mDBDX{}, mDUDX{}, mDVDX{};  // mDUDX, mDVDX: mUWDx, mVWDx
    float mDRDY{}, mDGDY{}, mDBDY{}, mDUDY{}, mDVDY{};  // mDUDY, mDVDY: mUWDy, mVWDy
    int32_t mZStepX{},
        mZStepY{};  // depth steps, 27 fraction bits (mZDx, mZDy; other code's signed mDZDX, mDZDY)
    int32_t mRStepX{}, mGStepX{}, mBStepX{}, mUStepX{}, mVStepX{};  // (mRDx.., mUDx, mVDx; mDSDX, mDTDX)
    int32_t mRStepY{}, mGStepY{}, mBStepY{}, mUStepY{}, mVStepY{};  // (mRDy.., mUDy, mVDy; mDSDY, mDTDY)
    float mRefZf{}, mRefUZ{}, mRefVZ{};  // perspective planes at the reference centre (mW0, mUW0, mVW0)

protected:
    // The update hook's result, 0 without a hook: a selection stops on nonzero.
    int32_t CallUpdateHook() { return mUpdateHook ? mUpdateHook(this) : 0; }
    template <uint32_t... k, class PixelFn>
    PB_ALWAYS_INLINE static void PixelsUnrolled(std::integer_sequence<uint32_t, k...>, uint32_t depth,
                                                uint32_t stepX, PixelFn& fn)
    {
        (fn(static_cast<size_t>(k), depth + k * stepX), ...);
    }

    // Builds the edge table of the polygon from its 1/32-pixel heights; returns the edge count,
    // 0 when every vertex lies strictly left (or strictly right) of the clip columns.
    unsigned SetupEdges(const CPB_Point3d* points, const unsigned int* indices, unsigned int n);
    // The edge walk over edgeCount (>= 2) stored edges; call(edgeA, edgeB, firstRow, endRow) is
    // the span procedure or ScanTwoEdges. Returns the last call's result.
    template <class Call>
    int WalkEdges(unsigned edgeCount, Call&& call);
};

// Depth-only span procedures (inclusive column rule, depth buffer only): ZOnly stores the new
// depth where the stored one is smaller; ZWrite stores it everywhere.
int ScanTwoEdgesZOnly(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
int ScanTwoEdgesZWrite(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
// Empty span procedures: return endRow, change nothing (the edges are not advanced).
int ScanTwoEdgesNULL(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);
int LocalScanTwoEdgesNULL(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow);

// The row frame of the half-open column rule (pick, shadow, intensity and standalone spans) for
// any scanner with the edge table and clip fields: left edge as in ForEachSpanRow, per row
// first = (xLeft + 2048) >> 12 and end = (xRight + 2048) >> 12, clipped to mClip.left..right;
// fn(y, first, end) runs for every row with first <= end (an empty span is still reached) and
// returns false to end the call at once, edges not written back. Returns endRow.
template <class Scanner, class RowFn>
int PB_ForEachHalfOpenRow(Scanner* s, unsigned edgeA, unsigned edgeB, int firstRow, int endRow, RowFn&& fn)
{
    if (firstRow >= endRow)
        return endRow;
    unsigned left = edgeA, right = edgeB;
    if (s->mEdgeX[edgeB] < s->mEdgeX[edgeA] ||
        (s->mEdgeX[edgeB] == s->mEdgeX[edgeA] && s->mEdgeStep[edgeB] < s->mEdgeStep[edgeA])) {
        left = edgeB;
        right = edgeA;
    }
    uint32_t xl = static_cast<uint32_t>(s->mEdgeX[left]);
    uint32_t xr = static_cast<uint32_t>(s->mEdgeX[right]);
    const uint32_t stepL = static_cast<uint32_t>(s->mEdgeStep[left]);
    const uint32_t stepR = static_cast<uint32_t>(s->mEdgeStep[right]);
    const int32_t clipL = s->mClip.left;
    const int32_t clipR = s->mClip.right;
    for (int y = firstRow; y < endRow; ++y) {
        const int64_t first = (static_cast<int64_t>(static_cast<int32_t>(xl)) + 2048) >> 12;
        const int64_t end = (static_cast<int64_t>(static_cast<int32_t>(xr)) + 2048) >> 12;
        const int32_t a = first > clipL ? static_cast<int32_t>(first) : clipL;
        const int32_t b = end < clipR ? static_cast<int32_t>(end) : clipR;
        if (a <= b && !fn(y, a, b))
            return endRow;
        xl += stepL;
        xr += stepR;
    }
    s->mEdgeX[left] = static_cast<int32_t>(xl);
    s->mEdgeX[right] = static_cast<int32_t>(xr);
    return endRow;
}

// The edge walk over edgeCount (>= 2) stored edges of any scanner with the edge table fields:
// from mTopEdge down both chains, call(edgeA, edgeB, firstRow, endRow) per run of rows (edgeCount
// - 1 calls). Returns the last call's result.
template <class Scanner, class Call>
int PB_WalkEdgeTable(Scanner& s, unsigned edgeCount, Call&& call)
{
    const unsigned last = edgeCount - 1;
    unsigned m = s.mTopEdge;
    const unsigned next = m == last ? 0 : m + 1;
    unsigned o;
    bool forward;  // the o chain runs up the table (m's own chain runs down it), else the reverse
    if (s.mEdgeTop[next] == s.mEdgeTop[m]) {
        o = next;
        forward = true;
    } else {
        o = m == 0 ? last : m - 1;
        forward = false;
    }
    int y0 = s.mEdgeTop[m];
    int y1 = s.mEdgeBottom[m] < s.mEdgeBottom[o] ? s.mEdgeBottom[m] : s.mEdgeBottom[o];
    for (unsigned call_i = 0;; ++call_i) {
        y0 = call(m, o, y0, y1);
        if (call_i + 2 >= edgeCount)
            return y0;
        if (s.mEdgeBottom[m] < s.mEdgeBottom[o])
            m = forward ? (m == 0 ? last : m - 1) : (m == last ? 0 : m + 1);
        else
            o = forward ? (o == last ? 0 : o + 1) : (o == 0 ? last : o - 1);
        y1 = s.mEdgeBottom[m] < s.mEdgeBottom[o] ? s.mEdgeBottom[m] : s.mEdgeBottom[o];
    }
}

template <class RowFn>
int CPB_Scanner::ForEachSpanRow(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int firstRow, int endRow,
                                RowFn&& fn)
{
    if (firstRow >= endRow)
        return endRow;
    unsigned left = edgeA, right = edgeB;
    if (s->mEdgeX[edgeB] < s->mEdgeX[edgeA] ||
        (s->mEdgeX[edgeB] == s->mEdgeX[edgeA] && s->mEdgeStep[edgeB] < s->mEdgeStep[edgeA])) {
        left = edgeB;
        right = edgeA;
    }
    // x is stepped in wrapping 32-bit arithmetic; the column rule runs in 64 bits so that an edge
    // far off the bucket cannot wrap into it.
    uint32_t xl = static_cast<uint32_t>(s->mEdgeX[left]);
    uint32_t xr = static_cast<uint32_t>(s->mEdgeX[right]);
    const uint32_t stepL = static_cast<uint32_t>(s->mEdgeStep[left]);
    const uint32_t stepR = static_cast<uint32_t>(s->mEdgeStep[right]);
    const int32_t clipL = s->mClip.left;
    const int32_t clipR = s->mClip.right;
    for (int y = firstRow; y < endRow; ++y) {
        const int64_t first = (static_cast<int64_t>(static_cast<int32_t>(xl)) + 2047) >> 12;
        const int64_t end = (static_cast<int64_t>(static_cast<int32_t>(xr)) + 2048) >> 12;
        const int32_t a = first > clipL ? static_cast<int32_t>(first) : clipL;
        const int32_t b = end < clipR ? static_cast<int32_t>(end) : clipR;
        if (a < b)
            fn(y, a, b);
        xl += stepL;
        xr += stepR;
    }
    s->mEdgeX[left] = static_cast<int32_t>(xl);
    s->mEdgeX[right] = static_cast<int32_t>(xr);
    return endRow;
}

template <unsigned kUnroll, class PixelFn, class AdvanceFn>
PB_ALWAYS_INLINE void CPB_Scanner::ForEachPixel(uint32_t count, uint32_t depth, uint32_t stepX, PixelFn&& fn,
                                                AdvanceFn&& advance)
{
    for (; count >= kUnroll; count -= kUnroll) {
        PixelsUnrolled(std::make_integer_sequence<uint32_t, kUnroll>(), depth, stepX, fn);
        depth += kUnroll * stepX;
        advance(kUnroll);
    }
    for (; count; --count, depth += stepX) {
        fn(size_t{0}, depth);
        advance(1u);
    }
}

template <class Call>
int CPB_Scanner::WalkEdges(unsigned edgeCount, Call&& call)
{
    return PB_WalkEdgeTable(*this, edgeCount, call);
}
