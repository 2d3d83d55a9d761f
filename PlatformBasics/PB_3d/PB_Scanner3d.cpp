/*
 * Rasterises convex polygons with interpolated colour and depth into a 32-bit pixel bucket.
 * ScanPlane has SetupEdges turn the vertices into a table of edges clipped in y, stores one plane
 * for depth and one per colour channel, then ConvexScanEdges hands pairs of edges to ScanTwoEdges,
 * which writes the pixels. Table and planes live in the object, so a scanner works on one polygon
 * at a time and ScanPlaneUV can draw with planes left by an earlier ScanPlane. SetBucket must come
 * before drawing, and draw flags 14 also need a depth buffer, or no pixel is written.
 */
#include "PlatformBasics/PB_3d/PB_Scanner3d.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

namespace {
constexpr float kTextureScale = 0.25f;             // _itexturescale
constexpr double kPBScanner3dGridPerPixel = 32.0;  // heights on a grid of 1/32 pixel
constexpr double kPBScanner3dGridStep = 0.03125;
// Edge x carries 12 fraction bits, colour 25 and depth 27. In a signed 32-bit word that leaves
// depth a range of just under 16.
constexpr double kPBScanner3dFix12 = 4096.0;
constexpr double kPBScanner3dFix25 = 33554432.0;
constexpr double kPBScanner3dFix27 = 134217728.0;
}  // namespace

CPB_Scanner3d scan3d;

CPB_Scanner3d::CPB_Scanner3d()
{
    mBucket.Clear();
    mTextureBucket.Clear();
    // SetupEdges reads reciprocals through _scandivptr, so the table must exist before the first
    // polygon.
    PB_InitScanTables();
}

CPB_Scanner3d::~CPB_Scanner3d() = default;

// ---------------------------------------------------------------------------------------------
// Polygon set-up
// ---------------------------------------------------------------------------------------------

unsigned CPB_Scanner3d::SetupEdges(const CPB_Point3d* points, const unsigned int* indices, unsigned int n)
{
    const float clipL = static_cast<float>(mClip.left);
    const float clipR = static_cast<float>(mClip.right);
    auto vertex = [points, indices](unsigned i) -> const CPB_Point3d& {
        return points[indices ? indices[i] : i];
    };
    mTopEdge = 0;
    unsigned edges = 0;
    const CPB_Point3d* p = &vertex(0);
    int32_t yp = PB_TruncToInt32(p->y * kPBScanner3dGridPerPixel);
    // The polygon is rejected only if every vertex lies strictly beyond the same side; a vertex
    // exactly on the clip line keeps it. The table is filled regardless and the verdict applied in
    // the return, so after a 0 its entries are not to be walked.
    bool allLeft = p->x < clipL;
    bool allRight = p->x > clipR;
    for (unsigned i = 1; i <= n; ++i) {
        const CPB_Point3d* q = &vertex(i == n ? 0 : i);
        if (allLeft || allRight) {
            allLeft = allLeft && q->x < clipL;
            allRight = allRight && q->x > clipR;
        }
        const int32_t yq = PB_TruncToInt32(q->y * kPBScanner3dGridPerPixel);
        const bool downward = yp < yq;
        const CPB_Point3d* top = downward ? p : q;
        const int32_t yTop = downward ? yp : yq;
        // An edge owns the rows whose centres lie in (top, bottom]. From y 1.5 to 4.0 the grid
        // values are 48 and 128, giving rows (48 + 16) >> 5 = 2 up to but excluding (128 + 16) >>
        // 5 = 4. Polygons sharing a vertex height thus neither overlap nor leave a gap there. The
        // sum is 64-bit so that adding 16 cannot overflow.
        const int64_t rowTop = (static_cast<int64_t>(yTop) + 16) >> 5;
        const int64_t rowBottom = (static_cast<int64_t>(downward ? yq : yp) + 16) >> 5;
        const int32_t first = static_cast<int32_t>(rowTop < mClip.top ? mClip.top : rowTop);
        const int32_t end = static_cast<int32_t>(rowBottom > mClip.bottom ? mClip.bottom : rowBottom);
        // Horizontal edges, and edges that cross no row centre inside the clip, get no entry. The
        // table is therefore compact, and an index into it can be lower than the number of the
        // edge's first vertex.
        if (first < end) {
            mEdgeTop[edges] = first;
            mEdgeBottom[edges] = end;
            if (first < mEdgeTop[mTopEdge])
                mTopEdge = edges;
            // The distance keeps its sign. For an upward edge both it and the x difference are
            // negative, so the slope still means x per row going down. Zero never gets here,
            // because such an edge covers no row.
            const int64_t dist = static_cast<int64_t>(yq) - yp;
            const float r = dist >= -1024 && dist <= 1023
                                ? _scandivptr[dist]
                                : static_cast<float>(1.0 / (dist * kPBScanner3dGridStep));
            const int32_t slope = PB_TruncToInt32(static_cast<double>(r * (q->x - p->x)) * kPBScanner3dFix12);
            mEdgeStep[edges] = slope;
            // Distance in 1/32 pixel from the top vertex to the centre of the first row, including
            // rows cut off by the clip. For an edge from (10, 1.5) to (20, 4.0) the slope is 4 x
            // 4096 = 16384 and this is 64 - (48 - 16) = 32, so x starts at 40960 + 16384 = 57344,
            // which is 14.0.
            const int32_t below = PB_WrapSub(PB_WrapMul(first, 32), PB_WrapSub(yTop, 16));
            mEdgeX[edges] =
                PB_WrapAdd(PB_TruncToInt32(top->x * kPBScanner3dFix12), PB_WrapMul(slope, below) >> 5);
            ++edges;
        }
        p = q;
        yp = yq;
    }
    return allLeft || allRight ? 0 : edges;
}

int CPB_Scanner3d::ScanPlane(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                             unsigned int n)
{
    // Each vertex can add one edge, so n is held to the size of the edge arrays.
    if (n < 3 || n > kMaxEdges || !points || !colors || !mBucket.row0)
        return 0;
    // Set-up runs before the planes are touched, so a polygon rejected here leaves the previous
    // planes in place.
    const unsigned edges = SetupEdges(points, indices, n);
    if (edges < 2)
        return 0;
    auto at = [indices](unsigned i) { return indices ? indices[i] : i; };
    const CPB_Point3d& p0 = points[at(0)];
    const CPB_Point3d& p1 = points[at(1)];
    const CPB_Point3d& p2 = points[at(2)];
    const float det = (p1.x - p2.x) * (p0.y - p2.y) - (p0.x - p2.x) * (p1.y - p2.y);
    // When the first three vertices are collinear, k is 0 and every gradient becomes 0: the
    // polygon is filled flat with vertex 0's depth and colour.
    const float k = det == 0.0f ? 0.0f : 1.0f / det;
    const float a = (p0.y - p2.y) * k, b = (p1.y - p2.y) * k, e = (p1.x - p2.x) * k, f = (p0.x - p2.x) * k;
    mRefX = PB_TruncToInt32(p0.x + 0.5);
    mRefY = PB_TruncToInt32(p0.y + 0.5);
    // Plane values are anchored at the centre of a pixel near vertex 0, not at the vertex, so
    // spans can step by whole pixels. With p0.x = 10.2, mRefX is 10 and dx is 10.5 - 10.2 = 0.3,
    // the part of a gradient step added to the vertex value.
    const double dx = mRefX + 0.5 - p0.x, dy = mRefY + 0.5 - p0.y;
    // One plane q: dq/dx = (q1 - q2) a - (q0 - q2) b, dq/dy = (q0 - q2) e - (q1 - q2) f.
    auto plane = [&](float q0, float q1, float q2, double scale, float* ddx, float* ddy, int32_t* stepX,
                     int32_t* stepY, int32_t* ref) {
        *ddx = (q1 - q2) * a - (q0 - q2) * b;
        *ddy = (q0 - q2) * e - (q1 - q2) * f;
        *stepX = PB_TruncToInt32(*ddx * scale);
        *stepY = PB_TruncToInt32(*ddy * scale);
        *ref = PB_TruncToInt32((dy * *ddy + q0 + dx * *ddx) * scale);
    };
    const CPB_Point3d& c0 = colors[at(0)];
    const CPB_Point3d& c1 = colors[at(1)];
    const CPB_Point3d& c2 = colors[at(2)];
    plane(p0.z, p1.z, p2.z, kPBScanner3dFix27, &mDZDX, &mDZDY, &mZStepX, &mZStepY, &mRefZ);
    plane(c0.x, c1.x, c2.x, kPBScanner3dFix25, &mDRDX, &mDRDY, &mRStepX, &mRStepY, &mRefR);
    plane(c0.y, c1.y, c2.y, kPBScanner3dFix25, &mDGDX, &mDGDY, &mGStepX, &mGStepY, &mRefG);
    plane(c0.z, c1.z, c2.z, kPBScanner3dFix25, &mDBDX, &mDBDY, &mBStepX, &mBStepY, &mRefB);
    return ConvexScanEdges(edges);
}

int CPB_Scanner3d::ScanPlaneUV(CPB_Point3d* points, CPB_Point3d*, CPB_Point2d*, const unsigned int* indices,
                               const unsigned int*, unsigned int n)
{
    if (n < 3 || n > kMaxEdges || !points || !mBucket.row0)
        return 0;
    // A return of 0 from SetupEdges needs no check here, as ConvexScanEdges refuses fewer than two
    // edges.
    return ConvexScanEdges(SetupEdges(points, indices, n));
}

int CPB_Scanner3d::ConvexScanEdges(unsigned int edgeCount)
{
    if (edgeCount < 2 || edgeCount > kMaxEdges)
        return 0;
    return PB_WalkEdgeTable(*this, edgeCount, [this](unsigned a, unsigned b, int y0, int y1) {
        return ScanTwoEdges(a, b, y0, y1);
    });
}

// ---------------------------------------------------------------------------------------------
// Span
// ---------------------------------------------------------------------------------------------

int CPB_Scanner3d::ScanTwoEdges(unsigned int edgeA, unsigned int edgeB, int firstRow, int endRow)
{
    const bool depthTested = mDrawFlags == 14;
    // Unknown draw flags, or 14 without a depth buffer, still walk the rows with an empty body, so
    // the caller gets its result from the same helper as when drawing.
    if ((!depthTested && mDrawFlags != 2) || (depthTested && !mZBuffer) || !mBucket.row0)
        return PB_ForEachHalfOpenRow(this, edgeA, edgeB, firstRow, endRow,
                                     [](int, int, int) { return true; });
    // The offset is in depth units of 2^-27. Since larger depth wins, a positive offset pulls the
    // polygon in front of a coplanar one.
    const int32_t zBase = PB_WrapAdd(mRefZ, mZOffset);
    return PB_ForEachHalfOpenRow(this, edgeA, edgeB, firstRow, endRow, [&](int y, int first, int end) {
        uint32_t* px =
            reinterpret_cast<uint32_t*>(mBucket.row0 + static_cast<int64_t>(y) * mBucket.rowStride) + first;
        // The depth buffer is addressed by bucket width in 32-bit entries, not by the byte stride
        // of the pixels, so it must be packed with exactly width entries per row.
        int32_t* z = depthTested ? mZBuffer + static_cast<int64_t>(y) * mBucket.width + first : nullptr;
        uint32_t r = static_cast<uint32_t>(PB_PlaneAt(first, y, mRefX, mRefY, mRStepX, mRStepY, mRefR));
        uint32_t g = static_cast<uint32_t>(PB_PlaneAt(first, y, mRefX, mRefY, mGStepX, mGStepY, mRefG));
        uint32_t b = static_cast<uint32_t>(PB_PlaneAt(first, y, mRefX, mRefY, mBStepX, mBStepY, mRefB));
        const uint32_t rs = static_cast<uint32_t>(mRStepX), gs = static_cast<uint32_t>(mGStepX),
                       bs = static_cast<uint32_t>(mBStepX);
        const uint32_t depth0 =
            static_cast<uint32_t>(PB_PlaneAt(first, y, mRefX, mRefY, mZStepX, mZStepY, zBase));
        // Shifting by 17 leaves 8 bits of a 25-bit fraction: 0.5 is 16777216 and gives 128. A
        // channel at 1.0 would give 256 and spill into its neighbour. Unsigned products let the
        // stepping wrap without undefined behaviour.
        auto word = [&](size_t k) {
            const uint32_t kk = static_cast<uint32_t>(k);
            return static_cast<uint32_t>(static_cast<int32_t>(r + kk * rs) >> 17) << 16 |
                   static_cast<uint32_t>(static_cast<int32_t>(g + kk * gs) >> 17) << 8 |
                   static_cast<uint32_t>(static_cast<int32_t>(b + kk * bs) >> 17);
        };
        auto advance = [&](uint32_t n) {
            px += n;
            if (z)
                z += n;
            r += n * rs;
            g += n * gs;
            b += n * bs;
        };
        const uint32_t count = static_cast<uint32_t>(end - first);
        if (depthTested) {
            CPB_Scanner::ForEachPixel<4>(
                count, depth0, static_cast<uint32_t>(mZStepX),
                [&](size_t k, uint32_t d) {
                    // Strictly smaller: at equal depth the pixel drawn first stays.
                    if (z[k] < static_cast<int32_t>(d)) {
                        z[k] = static_cast<int32_t>(d);
                        px[k] = word(k);
                    }
                },
                advance);
        } else {
            // Drawing with flags 2 leaves the depth buffer as it was, so later depth-tested
            // polygons compare against what lay there before.
            CPB_Scanner::ForEachPixel<4>(
                count, depth0, static_cast<uint32_t>(mZStepX), [&](size_t k, uint32_t) { px[k] = word(k); },
                advance);
        }
        return true;
    });
}

void CPB_Scanner3d::SetBucket(CPB_PixelBucket* bucket)
{
    if (!bucket)
        return;
    mBucket = *bucket;
    // The clip becomes the whole bucket, replacing any earlier rectangle, so a narrower one must
    // be set after this call.
    mClip = {0, 0, bucket->width, bucket->height};
}

void CPB_Scanner3d::SetTexture(CPB_PixelBucket* texture)
{
    if (!texture) {
        // Masks and scales keep their last values; only the bucket tells that there is no texture.
        mTextureBucket.Clear();
        return;
    }
    mTextureBucket = *texture;
    UpdateTextureScale();
}

void CPB_Scanner3d::UpdateTextureScale()
{
    if (!mTextureBucket.valid)
        return;
    // Size minus one works as a wrap mask only for powers of two, such as 256 giving 255.
    mUMask = uint32_t(mTextureBucket.width - 1);
    mVMask = uint32_t(mTextureBucket.height - 1);
    // Depends on mTexScaleU and mTexScaleV, so call again after changing them. A width of 256 at
    // scale 1.0 gives 255 x 0.25 = 63.75.
    mUTexScale = float(mTextureBucket.width - 1) * mTexScaleU * kTextureScale;
    mVTexScale = float(mTextureBucket.height - 1) * mTexScaleV * kTextureScale;
}
