/*
 * Scans polygons to record what they cover instead of colouring pixels: either hits with an
 * identifier and depth, or the two nearest depths per shadow texel. ScanPlane sets up edges and
 * the depth plane, then WalkEdges hands each pair of edges to mScanProc, which UpdateScanner
 * chooses from mPickMode. A change of mode therefore needs another UpdateScanner, while mPickXY,
 * mPickID and the buffers are read during the scan itself. Hits pile up in the arrays across
 * polygons.
 */
#include "PlatformBasics/PB_3d/PB_ScannerPick.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"

CPB_ScannerPick::CPB_ScannerPick()
{
    mZIDs.SetFlags(CPB_Array<sZID>::kZeroFill);
    mZIDXYs.SetFlags(CPB_Array<sZIDXY>::kZeroFill);
}

CPB_ScannerPick::~CPB_ScannerPick()
{
    mZIDs.Release();
    mZIDXYs.Release();
}

int CPB_ScannerPick::UpdateScanner()
{
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    mScanProc = mPickMode == kModeShadow ? ShadowScanProc : FlatScanProcID;
    return 0;
}

// Stamps the hit with the current mPickID, so the identifier must be set before its polygon is
// scanned. mPickXY alone picks the array, even when a missing depth buffer limits the span to a
// single hit.
void CPB_ScannerPick::AddHit(int32_t depth, int32_t x, int32_t y)
{
    if (mPickXY)
        mZIDXYs.Append(sZIDXY{mPickID, depth, x, y});
    else
        mZIDs.Append(sZID{mPickID, depth, x, y});
}

void CPB_ScannerPick::ScanPlane(CPB_Point3d* points, const unsigned int* indices, unsigned int n,
                                unsigned int value)
{
    if (mLog)
        mLog->Add("ScanPlanePick", indices, n, value);
    if (n < 3 || n > kMaxEdges || !points)
        return;
    const unsigned edges = SetupEdges(points, indices, n);
    // This fallback precedes the mScanProc check, so it can record a hit even while no procedure
    // is chosen.
    if (edges < 2) {
        if (mPickMode != kModeID)
            return;
        // Polygons smaller than a pixel row can still be picked at their first vertex.
        const CPB_Point3d& v = points[indices ? indices[0] : 0];
        const int32_t x = PB_TruncToInt32(v.x + 0.5), y = PB_TruncToInt32(v.y + 0.5);
        // The right and bottom clip bounds are exclusive: with left 0 and right 640, column 639
        // passes and 640 does not.
        if (x >= mClip.left && x < mClip.right && y >= mClip.top && y < mClip.bottom)
            AddHit(PB_TruncToInt32(v.z * 134217728.0), x, y);
        return;
    }
    if (!mScanProc)
        return;
    mPolyValue = value;
    ComputePlaneGradients(&points[indices ? indices[0] : 0], &points[indices ? indices[1] : 1],
                          &points[indices ? indices[2] : 2]);
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges,
              [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

int FlatScanProcID(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow)
{
    CPB_ScannerPick* s = static_cast<CPB_ScannerPick*>(scanner);
    const int32_t base = PB_WrapAdd(s->mRefZ, s->mZOffset);
    auto depthAt = [s, base](int32_t x, int32_t y) {
        return PB_PlaneAt(x, y, s->mRefX, s->mRefY, s->mZStepX, s->mZStepY, base);
    };
    if (s->mPickXY && s->mZBuffer) {
        int32_t* const zbuffer = s->mZBuffer;
        const int32_t width = s->mBucket.width;
        return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [&](int y, int first, int end) {
            int32_t* z = zbuffer + static_cast<int64_t>(y) * width;
            int32_t depth = depthAt(first, y);
            for (int x = first; x < end; ++x, depth = PB_WrapAdd(depth, s->mZStepX)) {
                // The hit also updates the depth buffer, so results depend on drawing order:
                // depths 100 then 200 at one pixel record two hits, 200 then 100 only the first.
                if (depth > z[x]) {
                    z[x] = depth;
                    s->AddHit(depth, x, y);
                }
            }
            return true;
        });
    }
    return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [&](int y, int first, int) {
        s->AddHit(depthAt(first, y), first, y);
        // False ends the walk at this row, which limits the span call to one hit.
        return false;
    });
}

int ShadowScanProc(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int firstRow, int endRow)
{
    CPB_ScannerPick* s = static_cast<CPB_ScannerPick*>(scanner);
    const CPB_PixelBucket* shadow = s->mShadowBucket;
    // Returns without advancing the edges; the polygon's later span calls stop here too while no
    // bucket is set.
    if (!shadow || !shadow->row0)
        return endRow;
    const int32_t base = PB_WrapAdd(s->mRefZ, s->mZOffset);
    uint8_t* const row0 = static_cast<uint8_t*>(shadow->row0);
    const int32_t stride = shadow->rowStride;
    const uint32_t stepX = static_cast<uint32_t>(s->mZStepX);
    return PB_ForEachHalfOpenRow(s, edgeA, edgeB, firstRow, endRow, [&](int y, int first, int end) {
        // The stride counts bytes, but a texel is two int32_t cells, hence 2 * first after the
        // cast.
        int32_t* texel = reinterpret_cast<int32_t*>(row0 + static_cast<int64_t>(y) * stride) + 2 * first;
        const uint32_t depth0 =
            static_cast<uint32_t>(PB_PlaneAt(first, y, s->mRefX, s->mRefY, s->mZStepX, s->mZStepY, base));
        // Depth is stepped as uint32_t, where overflow wraps by definition, and turned back to
        // signed for the comparisons. The second callback moves texel past each finished group,
        // since k counts from the group's start.
        CPB_Scanner::ForEachPixel<4>(
            static_cast<uint32_t>(end - first), depth0, stepX,
            [&texel](size_t k, uint32_t d) {
                int32_t* cell = texel + 2 * k;
                const int32_t depth = static_cast<int32_t>(d);
                // The old nearest must move to cell[1] before it is overwritten. From (50, 20),
                // depth 70 gives (70, 50) and 30 gives (50, 30); depth 50 fails the first test but
                // passes the second, giving (50, 50).
                if (depth > cell[0]) {
                    cell[1] = cell[0];
                    cell[0] = depth;
                } else if (depth > cell[1]) {
                    cell[1] = depth;
                }
            },
            [&texel](uint32_t n) { texel += 2 * n; });
        return true;
    });
}
