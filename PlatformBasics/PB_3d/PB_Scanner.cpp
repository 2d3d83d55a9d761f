/*
 * Converts convex polygons to runs of rows between two edges and supplies the span procedures that
 * touch depth alone. There are two ways in: ScanPlane builds the table with SetupEdges, sets the
 * depth plane and walks with mScanProc, while ClipEdges cuts the polygon to the clip columns first
 * and leaves a table for ScanEdges, which calls the virtual ScanTwoEdges. Both fill the same mEdge
 * arrays and mTopEdge, so one polygon must be walked before the next is set up. Bucket and clip
 * rectangle have to be set beforehand, since edge rows are cut to the clip while the table is
 * built.
 */
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <cstring>

namespace {

// Heights are quantised to 1/32 pixel; a height's row takes halves to the larger row.
constexpr double kGridPerPixel = 32.0;
constexpr double kGridStep = 0.03125;
constexpr double kFix12 = 4096.0;
constexpr double kFix27 = 134217728.0;

// Row y has its centre at 32y + 16. Height 48, the centre of row 1, gives (48 + 16) >> 5 = 2: an
// edge starting there begins at row 2 and an edge ending there still covers row 1. Height 47 gives
// 1. The sum is widened so that adding 16 cannot overflow.
int64_t GridRow(int32_t y32)
{
    return (static_cast<int64_t>(y32) + 16) >> 5;
}

// Clamps before narrowing, so a row outside the int range cannot wrap. Callers bound one side only
// and pass INT32_MIN or INT32_MAX for the other.
int32_t ClampRow(int64_t row, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(row < lo ? lo : row > hi ? hi : row);
}

const CPB_Point3d& VertexAt(const CPB_Point3d* points, const unsigned int* indices, unsigned i)
{
    return points[indices ? indices[i] : i];
}

}  // namespace

CPB_Scanner::CPB_Scanner()
{
    // SetupEdges reads _scandivptr, which is null until this has run.
    PB_InitScanTables();
    // The clip rectangle starts empty: nothing is drawn until the owner sets one.
    mAlphaTable = gAlphaTableInv;
}

CPB_Scanner::~CPB_Scanner() = default;

void CPB_Scanner::SetBucket(CPB_PixelBucket* bucket)
{
    if (!bucket) {
        std::memset(static_cast<void*>(&mBucket), 0, sizeof mBucket);
        return;
    }
    mBucket = *bucket;
    // The clip only ever shrinks here: after a change from a small bucket to a larger one it keeps
    // the small size until SetClipRect is called.
    if (mClip.left < 0)
        mClip.left = 0;
    if (mClip.top < 0)
        mClip.top = 0;
    if (mClip.right > mBucket.width)
        mClip.right = mBucket.width;
    if (mClip.bottom > mBucket.height)
        mClip.bottom = mBucket.height;
}

void CPB_Scanner::SetAlphaTableInvert(unsigned char invert)
{
    mAlphaTable = invert ? gAlphaTableInv : gAlphaTable;
}

void CPB_Scanner::SetClipRect(CPB_Rect* rect)
{
    if (!rect) {
        SetClipRect(CPB_Rect{0, 0, mBucket.width, mBucket.height});
        return;
    }
    SetClipRect(*rect);
}

void CPB_Scanner::SetClipRect(CPB_Rect r)
{
    // Left and top are held only from below, right and bottom only from above, so an inverted
    // rectangle stays inverted. With left 10 and right 5 a row's first column is at least 10 and
    // its end at most 5, and no span is drawn.
    mClip.left = r.left > 0 ? r.left : 0;
    mClip.top = r.top > 0 ? r.top : 0;
    mClip.right = r.right < mBucket.width ? r.right : mBucket.width;
    mClip.bottom = r.bottom < mBucket.height ? r.bottom : mBucket.height;
}

CPB_Rect CPB_Scanner::GetClipRect()
{
    return mClip;
}

// The edge walk takes the returned row as the start of its next run, so even a version that draws
// nothing must return endRow.
int CPB_Scanner::ScanTwoEdges(unsigned int, unsigned int, int, int endRow)
{
    return endRow;
}

// ---------------------------------------------------------------------------------------------
// Polygon set-up
// ---------------------------------------------------------------------------------------------

unsigned CPB_Scanner::SetupEdges(const CPB_Point3d* points, const unsigned int* indices, unsigned int n)
{
    const float clipL = static_cast<float>(mClip.left);
    const float clipR = static_cast<float>(mClip.right);
    mTopEdge = 0;
    unsigned edges = 0;
    // Starting from the last vertex makes the closing edge entry 0. Entries then follow the
    // polygon's order, which the walk relies on when it steps to a neighbouring entry for the next
    // edge of a chain.
    const CPB_Point3d* p = &VertexAt(points, indices, n - 1);
    int32_t yp = PB_TruncToInt32(p->y * kGridPerPixel);
    bool allLeft = p->x < clipL;
    bool allRight = p->x > clipR;
    for (unsigned i = 0; i < n; ++i) {
        const CPB_Point3d* q = &VertexAt(points, indices, i);
        // The flags can only go from true to false, so the tests stop once both are cleared. A
        // vertex exactly on a clip line clears its flag.
        if (allLeft || allRight) {
            allLeft = allLeft && q->x < clipL;
            allRight = allRight && q->x > clipR;
        }
        const int32_t yq = PB_TruncToInt32(q->y * kGridPerPixel);
        const bool downward = yp < yq;
        const CPB_Point3d* top = downward ? p : q;
        const int32_t yTop = downward ? yp : yq;
        const int32_t yBottom = downward ? yq : yp;
        const int32_t first = ClampRow(GridRow(yTop), mClip.top, INT32_MAX);
        const int32_t end = ClampRow(GridRow(yBottom), INT32_MIN, mClip.bottom);
        // Drops horizontal edges, edges that pass no row centre and edges wholly above or below
        // the clip. What remains has two different heights, so dist below is never 0.
        if (first < end) {
            mEdgeTop[edges] = first;
            mEdgeBottom[edges] = end;
            // For the first stored edge this compares the entry with itself; later ones replace it
            // only when strictly higher, so the first of equals stays.
            if (first < mEdgeTop[mTopEdge])
                mTopEdge = edges;
            // The sign follows the direction of travel and cancels against that of q->x - p->x, so
            // the slope is the same whichever way the edge runs. Distances beyond the table are
            // divided out directly.
            const int64_t dist = static_cast<int64_t>(yq) - yp;
            const float r = dist >= -1024 && dist <= 1023 ? _scandivptr[dist]
                                                          : static_cast<float>(1.0 / (dist * kGridStep));
            const float slope = (q->x - p->x) * r;
            mEdgeStep[edges] = PB_TruncToInt32(slope * kFix12);
            // Distance in pixels from the upper end to the centre of the first row. With yTop = 40
            // (1.25 pixels) and first = 1 it is (32 - 40 + 16) / 32 = 0.25. When the clip top has
            // raised first, the same term carries x down to that row.
            const double below =
                static_cast<double>(static_cast<int64_t>(first) * 32 - yTop + 16) * kGridStep;
            mEdgeX[edges] = PB_TruncToInt32((top->x + slope * below) * kFix12);
            ++edges;
        }
        p = q;
        yp = yq;
    }
    // A polygon wholly to one side reports 0 although its edges were stored, and ScanPlane then
    // draws nothing.
    return allLeft || allRight ? 0 : edges;
}

// Solves the plane from two difference vectors taken from p2. When the points lie on one line on
// screen, det is 0 and both gradients become 0, leaving a flat plane at p0's depth instead of a
// division by zero.
void CPB_Scanner::ComputePlaneGradients(CPB_Point3d* p0, CPB_Point3d* p1, CPB_Point3d* p2)
{
    const float dx0 = p0->x - p2->x, dy0 = p0->y - p2->y, dz0 = p0->z - p2->z;
    const float dx1 = p1->x - p2->x, dy1 = p1->y - p2->y, dz1 = p1->z - p2->z;
    const float det = dy0 * dx1 - dx0 * dy1;
    const float k = det == 0.0f ? 0.0f : 1.0f / det;
    mDZDX = (dy0 * dz1 - dy1 * dz0) * k;
    mDZDY = (dz0 * dx1 - dx0 * dz1) * k;
    mZStepX = PB_TruncToInt32(mDZDX * kFix27);
    mZStepY = PB_TruncToInt32(mDZDY * kFix27);
    mRefX = PB_TruncToInt32(p0->x + 0.5);
    mRefY = PB_TruncToInt32(p0->y + 0.5);
    // Moves p0's depth to the centre of the reference pixel. For p0 at (10.3, 4.8) that pixel is
    // (10, 5) with its centre at (10.5, 5.5), so the depth shifts by 0.2 column and 0.7 row
    // gradients.
    mRefZ = PB_TruncToInt32(((mRefY + 0.5 - p0->y) * mDZDY + p0->z + (mRefX + 0.5 - p0->x) * mDZDX) * kFix27);
}

void CPB_Scanner::ScanPlane(CPB_Point3d* points, const unsigned int* indices, unsigned int n,
                            unsigned int value)
{
    if (n < 3 || n > kMaxEdges || !points || !mScanProc)
        return;
    // The walk needs a left and a right edge; leaving here also spares hidden polygons the plane
    // calculation.
    const unsigned edges = SetupEdges(points, indices, n);
    if (edges < 2)
        return;
    mPolyValue = value;
    ComputePlaneGradients(const_cast<CPB_Point3d*>(&VertexAt(points, indices, 0)),
                          const_cast<CPB_Point3d*>(&VertexAt(points, indices, 1)),
                          const_cast<CPB_Point3d*>(&VertexAt(points, indices, 2)));
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges,
              [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

// Uses the table, mTopEdge, plane and mPolyValue as they stand, so the caller must have set
// whatever its ScanTwoEdges reads.
int CPB_Scanner::ScanEdges(unsigned edgeCount)
{
    if (edgeCount < 2 || edgeCount > kMaxEdges)
        return 0;
    return WalkEdges(edgeCount,
                     [this](unsigned a, unsigned b, int y0, int y1) { return ScanTwoEdges(a, b, y0, y1); });
}

// ---------------------------------------------------------------------------------------------
// Clipping to the clip columns
// ---------------------------------------------------------------------------------------------

namespace {

// A convex polygon gains at most one vertex per clip line: a triangle ends with up to 5 and a quad
// with up to 6, while larger polygons may not fit.
constexpr unsigned kMaxClipped = 6;

// The crossing of edge p-q with the vertical line x = lineX, at t = (lineX - p.x) / (q.x - p.x).
CPB_Point3d Crossing(const CPB_Point3d& p, const CPB_Point3d& q, float lineX)
{
    const float t = (lineX - p.x) / (q.x - p.x);
    return CPB_Point3d{lineX, p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
}

bool Crosses(float a, float b, float lineX)
{
    // Strict on both sides: an end lying on the line is kept as a vertex and must not be added
    // again as a crossing. It also keeps the divisor in Crossing from being 0.
    return (a < lineX && b > lineX) || (a > lineX && b < lineX);
}

// One pass over the edges of `count` vertices (vertexAt(i)); false when the result would
// exceed kMaxClipped vertices.
template <class VertexAtFn>
bool ClipPass(VertexAtFn vertexAt, unsigned count, float clipL, float clipR, CPB_Point3d* out,
              unsigned* outCount)
{
    unsigned k = 0;
    auto emit = [&](const CPB_Point3d& v) {
        if (k == kMaxClipped)
            return false;
        out[k++] = v;
        return true;
    };
    for (unsigned i = 0; i < count; ++i) {
        const CPB_Point3d p = vertexAt(i);
        const CPB_Point3d q = vertexAt(i + 1 == count ? 0 : i + 1);
        if (p.x >= clipL && p.x <= clipR && !emit(p))
            return false;
        const bool crossL = Crosses(p.x, q.x, clipL);
        const bool crossR = Crosses(p.x, q.x, clipR);
        // Crossings are emitted in the direction of travel to keep the outline in order. With clip
        // 0..100, an edge from -5 to 110 yields 0 and then 100; the reverse edge yields 100 first.
        const float firstLine = p.x < q.x ? clipL : clipR;
        const float secondLine = p.x < q.x ? clipR : clipL;
        const bool crossFirst = p.x < q.x ? crossL : crossR;
        const bool crossSecond = p.x < q.x ? crossR : crossL;
        if (crossFirst && !emit(Crossing(p, q, firstLine)))
            return false;
        if (crossSecond && !emit(Crossing(p, q, secondLine)))
            return false;
    }
    *outCount = k;
    return true;
}

}  // namespace

int CPB_Scanner::ClipEdges(CPB_Point3d* points, const unsigned int* indices, unsigned int n)
{
    if (!points || n < 3 || n > kMaxEdges)
        return 0;
    const float clipL = static_cast<float>(mClip.left);
    const float clipR = static_cast<float>(mClip.right);
    CPB_Point3d clipped[2][kMaxClipped];
    unsigned count = 0;
    if (!ClipPass([&](unsigned i) { return VertexAt(points, indices, i); }, n, clipL, clipR, clipped[0],
                  &count))
        return 0;
    unsigned cur = 0;
    // With left <= right the first pass leaves no vertex left of clipL and the loop ends at once.
    // An inverted rectangle can leave crossings on clipR that are left of clipL, and the second
    // pass drops them.
    for (int pass = 0;; ++pass) {
        unsigned left = 0;
        for (unsigned i = 0; i < count; ++i)
            left += clipped[cur][i].x < clipL;
        // An empty result has to leave here, because the edge loop below starts at v[count - 1].
        if (count == 0 || left == count)
            return 0;
        if (left == 0 || pass == 1)
            break;
        unsigned again = 0;
        if (!ClipPass([&](unsigned i) { return clipped[cur][i]; }, count, clipL, clipR, clipped[cur ^ 1],
                      &again))
            return 0;
        cur ^= 1;
        count = again;
    }

    const CPB_Point3d* v = clipped[cur];
    mTopEdge = 0;
    int edges = 0;
    const CPB_Point3d* p = &v[count - 1];
    for (unsigned i = 0; i < count; ++i) {
        const CPB_Point3d* q = &v[i];
        const int32_t rowP = PB_TruncToInt32(p->y + 0.5);
        const int32_t rowQ = PB_TruncToInt32(q->y + 0.5);
        const CPB_Point3d* top = rowP < rowQ ? p : q;
        const int32_t first = ClampRow(rowP < rowQ ? rowP : rowQ, mClip.top, INT32_MAX);
        const int32_t end = ClampRow(rowP < rowQ ? rowQ : rowP, INT32_MIN, mClip.bottom);
        if (first < end) {
            // Divided only once the rows are known to differ, which means the heights differ too.
            const double slope = (static_cast<double>(q->x) - p->x) / (static_cast<double>(q->y) - p->y);
            mEdgeTop[edges] = first;
            mEdgeBottom[edges] = end;
            if (first < mEdgeTop[mTopEdge])
                mTopEdge = edges;
            mEdgeStep[edges] = PB_TruncToInt32(slope * kFix12);
            // Measures from the exact height, not the 1/32-pixel one of SetupEdges. A top at (10,
            // 1.25) with slope 2 starts at row 1: 10 + 0.25 * 2 = 10.5, stored as 43008.
            mEdgeX[edges] = PB_TruncToInt32((top->x + (first + 0.5 - top->y) * slope) * kFix12);
            ++edges;
        }
        p = q;
    }
    return edges;
}

// ---------------------------------------------------------------------------------------------
// Depth-only and empty span procedures
// ---------------------------------------------------------------------------------------------

namespace {

// Runs pixel(zEntry, depth) over every covered pixel, eight a step.
template <class PixelFn>
int DepthSpans(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1, PixelFn pixel)
{
    int32_t* const zbuf = s->mZBuffer;
    const int32_t width = s->mBucket.width;
    // The offset joins the reference depth once, so both the comparison and the stored value
    // include it.
    const int32_t base = PB_WrapAdd(s->mZOffset, s->mRefZ);
    return CPB_Scanner::ForEachSpanRow(s, edgeA, edgeB, y0, y1, [&](int y, int32_t x0, int32_t x1) {
        int32_t* z = zbuf + static_cast<ptrdiff_t>(y) * width + x0;
        // Each row's first depth is worked out from the reference pixel, not carried down from the
        // row above, so a clipped or skipped span does not affect later rows.
        const int32_t depth = PB_PlaneAt(x0, y, s->mRefX, s->mRefY, s->mZStepX, s->mZStepY, base);
        // A span of 20 pixels runs as two steps of eight and four single pixels; z moves on after
        // each step, so k stays an offset within the step.
        CPB_Scanner::ForEachPixel<8>(
            static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(depth), static_cast<uint32_t>(s->mZStepX),
            [&](size_t k, uint32_t d)
                __attribute__((always_inline)) { pixel(z[k], static_cast<int32_t>(d)); },
            [&](uint32_t n) __attribute__((always_inline)) { z += n; });
    });
}

}  // namespace

int ScanTwoEdgesZOnly(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1)
{
    // Writes every covered pixel with the larger of the two depths, which leaves equal or nearer
    // stored depths unchanged.
    return DepthSpans(s, edgeA, edgeB, y0, y1,
                      [](int32_t& stored, int32_t z) { stored = stored < z ? z : stored; });
}

int ScanTwoEdgesZWrite(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1)
{
    return DepthSpans(s, edgeA, edgeB, y0, y1, [](int32_t& stored, int32_t z) { stored = z; });
}

int ScanTwoEdgesNULL(CPB_Scanner*, unsigned, unsigned, int, int y1)
{
    return y1;
}

int LocalScanTwoEdgesNULL(CPB_Scanner*, unsigned, unsigned, int, int y1)
{
    return y1;
}
