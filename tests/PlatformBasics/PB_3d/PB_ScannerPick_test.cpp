/*
 * Tests the pick scanner, which records hits instead of drawing colours, and its shadow mode,
 * which stores depths in a separate buffer. A polygon goes through ScanPlane to the span procedure
 * of the current mode, and hits collect in mZIDs or, with mPickXY set, in mZIDXYs. Changing
 * mPickMode takes effect only after UpdateScanner, so the tests call it after each change.
 * PickSetup supplies a target, a pick rectangle and an identifier; the hit lists grow from one
 * polygon to the next and are never cleared here.
 */
#include "PlatformBasics/PB_3d/PB_ScannerPick.h"

#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// 2 to the 27th, the fixed-point value of depth 1.0: depth 0.25 is recorded as 33554432.
constexpr double kFix27 = 134217728.0;

// A pick scanner on a 16 x 12 target with the given pick rectangle and identifier.
struct PickSetup {
    PB_ScanFixture f;
    CPB_ScannerPick s;
    explicit PickSetup(bool withDepth = true, CPB_Rect pick = {0, 0, 16, 12}) : f(16, 12, 32, true, withDepth)
    {
        f.FillDepth(INT32_MIN);
        f.Attach(s);
        s.SetClipRect(pick);
        // The value needs more than 32 bits, so a hit that lost its upper word would not compare
        // equal.
        s.mPickID = CPB_ScannerPick::SPickID::Of(0x123456789ull);
    }
    // Covers the pixels whose centres lie inside, so with whole numbers the right column and
    // bottom row are excluded: 2 to 8 covers columns 2 to 7.
    void Square(float x0, float y0, float x1, float y1, float z)
    {
        CPB_Point3d p[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
        s.ScanPlane(p, nullptr, 4, 0);
    }
};

TEST(PB_ScannerPick, RecordsHaveNoPaddingAndTheModeChoosesTheProcedure)
{
    // Five 4-byte values. Any padding would change the size and the layout of the recorded array.
    static_assert(sizeof(CPB_ScannerPick::sZID) == 20, "two id words, depth, x, y");
    static_assert(sizeof(CPB_ScannerPick::sZIDXY) == 20, "two id words, depth, x, y");
    EXPECT_EQ(CPB_ScannerPick::SPickID::Of(0x100000002ull).low, 2u);
    EXPECT_EQ(CPB_ScannerPick::SPickID::Of(0x100000002ull).high, 1u);
    CPB_ScannerPick s;
    EXPECT_EQ(s.UpdateScanner(), 0);
    EXPECT_EQ(s.mScanProc, &FlatScanProcID);
    s.mPickMode = CPB_ScannerPick::kModeShadow;
    s.UpdateScanner();
    EXPECT_EQ(s.mScanProc, &ShadowScanProc);
    // A nonzero result from the hook is returned at once. The mode set next is therefore ignored
    // and the shadow procedure stays.
    s.mUpdateHook = [](CPB_Scanner*) { return int32_t(7); };
    s.mPickMode = CPB_ScannerPick::kModeID;
    EXPECT_EQ(s.UpdateScanner(), 7);
    EXPECT_EQ(s.mScanProc, &ShadowScanProc);  // a hook's result ends the choice
}

TEST(PB_ScannerPick, ATriangleWithinOneRowIsPickedAtItsFirstVertexInsideThePickRectangle)
{
    // All three vertices lie between y 5.6 and 5.9, where there is no row centre, so no span could
    // report this triangle. The hit comes from the first vertex, rounded from (10.2, 5.6) to (10,
    // 6). The right and bottom sides of the rectangle are exclusive: a right side of 10 or a
    // bottom of 6 already rejects it.
    const struct {
        const char* name;
        float x0, y0;
        CPB_Rect pick;
        uint8_t xy;
        int hits;  // expected at (10, 6)
    } rows[] = {
        {"inside", 10.2f, 5.6f, {8, 4, 12, 8}, 0, 1},
        {"inside, per-pixel array", 10.2f, 5.6f, {8, 4, 12, 8}, 1, 1},
        {"first vertex right of the rectangle", 10.2f, 5.6f, {8, 4, 10, 8}, 0, 0},
        {"first vertex below the rectangle", 10.2f, 5.6f, {8, 4, 12, 6}, 0, 0},
    };
    for (const auto& row : rows) {
        PickSetup p(true, row.pick);
        p.s.mPickXY = row.xy;
        p.s.mZOffset = 1000;
        CPB_Point3d tri[3] = {
            {row.x0, row.y0, 0.25f}, {row.x0 + 3.0f, 5.7f, 0.3f}, {row.x0 - 2.0f, 5.9f, 0.3f}};
        p.s.ScanPlane(tri, nullptr, 3, 0);
        const int plain = p.s.mZIDs.Count(), perPixel = p.s.mZIDXYs.Count();
        EXPECT_EQ(plain + perPixel, row.hits) << row.name;
        // mPickXY decides which array receives the hit, and the other one must stay empty.
        EXPECT_EQ(row.xy ? plain : perPixel, 0) << row.name;
        if (row.hits == 0)
            continue;
        // Copies a hit from either array into one record type, so the same checks serve both.
        const CPB_ScannerPick::sZID h = row.xy
                                            ? CPB_ScannerPick::sZID{p.s.mZIDXYs[0].id, p.s.mZIDXYs[0].depth,
                                                                    p.s.mZIDXYs[0].x, p.s.mZIDXYs[0].y}
                                            : p.s.mZIDs[0];
        EXPECT_EQ(h.id.Value(), 0x123456789ull) << row.name;
        // The depth is the first vertex's 0.25, not the 0.3 of the others and not an interpolated
        // value.
        EXPECT_EQ(h.depth, int32_t(0.25 * kFix27)) << row.name;  // without mZOffset
        EXPECT_EQ(h.x, 10) << row.name;
        EXPECT_EQ(h.y, 6) << row.name;
    }
    // Shadow mode records no vertex hit.
    PickSetup p;
    p.s.mPickMode = CPB_ScannerPick::kModeShadow;
    p.s.UpdateScanner();
    CPB_Point3d tri[3] = {{10.2f, 5.6f, 0.25f}, {13.2f, 5.7f, 0.3f}, {8.2f, 5.9f, 0.3f}};
    p.s.ScanPlane(tri, nullptr, 3, 0);
    EXPECT_EQ(p.s.mZIDs.Count(), 0);
}

TEST(PB_ScannerPick, SingleHitModeRecordsOneHitPerSpanCallAtTheLeftClipColumn)
{
    PickSetup p(true, {10, 10, 16, 12});
    // Replaces the rectangle given to the constructor. The hits at column 3 show that the later
    // call counts.
    p.s.SetClipRect(CPB_Rect{3, 2, 9, 8});
    p.s.mZOffset = 77;
    // A pentagon over the whole rectangle: after the row clip three edges remain, so the walk
    // makes two span calls (rows 2..5 and 5..8).
    CPB_Point3d pent[5] = {{8, -10, 0.5f}, {20, 5, 0.5f}, {15, 20, 0.5f}, {2, 20, 0.5f}, {-4, 2, 0.5f}};
    p.s.ScanPlane(pent, nullptr, 5, 0);
    ASSERT_EQ(p.s.mZIDs.Count(), 2);
    // The pentagon reaches beyond the left side of the rectangle, so both hits sit at column 3, on
    // the first row of each span call.
    const std::pair<int, int> want[2] = {{3, 2}, {3, 5}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.s.mZIDs[i].x, want[i].first) << i;
        EXPECT_EQ(p.s.mZIDs[i].y, want[i].second) << i;
        // Hits from spans include mZOffset, unlike the vertex hits above: 67108864 + 77 =
        // 67108941.
        EXPECT_EQ(p.s.mZIDs[i].depth, int32_t(0.5 * kFix27) + 77) << i;
    }
    EXPECT_EQ(p.s.mZIDXYs.Count(), 0);

    // Without a depth buffer the per-pixel flag still records one hit per call, to its array.
    PickSetup q(false);
    q.s.mPickXY = 1;
    // The square starts inside the rectangle, so the hit takes its own first column, 2, and not
    // the clip side at 0.
    q.Square(2, 2, 8, 6, 0.5f);
    ASSERT_EQ(q.s.mZIDXYs.Count(), 1);
    EXPECT_EQ(q.s.mZIDXYs[0].x, 2);
    EXPECT_EQ(q.s.mZIDXYs[0].y, 2);
    EXPECT_EQ(q.s.mZIDs.Count(), 0);

    // A sliver between two pixel centres reaches its rows with empty spans: still one hit.
    PickSetup r;
    // Its x stays between 3.6 and 3.9, while the nearest centres are 3.5 and 4.5. The hit is still
    // reported, at column 4 and the first row.
    CPB_Point3d sliver[3] = {{3.6f, 1.0f, 0.5f}, {3.9f, 8.0f, 0.5f}, {3.7f, 8.0f, 0.5f}};
    r.s.ScanPlane(sliver, nullptr, 3, 0);
    ASSERT_EQ(r.s.mZIDs.Count(), 1);
    EXPECT_EQ(r.s.mZIDs[0].x, 4);
    EXPECT_EQ(r.s.mZIDs[0].y, 1);
}

TEST(PB_ScannerPick, PerPixelHitsRecordEveryDepthTestWinner)
{
    // Far square over columns 2..7, near one over 5..10, rows 2..5 each (half-open columns).
    const struct {
        const char* name;
        bool farFirst;
        // Each square covers 6 x 4 = 24 pixels and they share 3 x 4 = 12. With the far one first
        // all 48 pass the depth test; with the near one first the far square loses the shared 12,
        // leaving 36.
        int hits, sharedHits;  // in all; per pixel of the shared columns 5..7
    } rows[] = {{"far then near", true, 48, 2}, {"near then far", false, 36, 1}};
    for (const auto& row : rows) {
        PickSetup p;
        p.s.mPickXY = 1;
        const float farZ = 0.25f, nearZ = 0.5f;
        for (int k = 0; k < 2; ++k) {
            // Draws both squares once in either order: with farFirst set, pass 0 is the far one,
            // otherwise pass 1. Identifier 1 always marks the far square.
            const bool drawFar = (k == 0) == row.farFirst;
            p.s.mPickID = CPB_ScannerPick::SPickID::Of(drawFar ? 1 : 2);
            if (drawFar)
                p.Square(2, 2, 8, 6, farZ);
            else
                p.Square(5, 2, 11, 6, nearZ);
        }
        EXPECT_EQ(p.s.mZIDXYs.Count(), row.hits) << row.name;
        // Groups the identifiers by pixel in the order they were recorded, so back() is the last
        // winner of the depth test.
        std::map<std::pair<int, int>, std::vector<uint64_t>> at;
        for (int i = 0; i < p.s.mZIDXYs.Count(); ++i)
            at[{p.s.mZIDXYs[i].x, p.s.mZIDXYs[i].y}].push_back(p.s.mZIDXYs[i].id.Value());
        typedef std::pair<int, int> Pixel;
        const std::vector<uint64_t> farOnly{1}, nearOnly{2};
        EXPECT_EQ(at[Pixel(6, 3)].size(), size_t(row.sharedHits)) << row.name;
        // The near square wins the shared pixel in both orders; only the number of losers recorded
        // before it differs.
        EXPECT_EQ(at[Pixel(6, 3)].back(), 2u) << row.name;
        EXPECT_EQ(at[Pixel(3, 3)], farOnly) << row.name;
        EXPECT_EQ(at[Pixel(9, 5)], nearOnly) << row.name;
        EXPECT_EQ(at.count(Pixel(8, 3)), 1u) << row.name;
        // Uses count because the map's index operator would insert an empty entry for a pixel that
        // was never hit.
        EXPECT_EQ(at.count(Pixel(11, 3)) + at.count(Pixel(3, 6)), 0u) << row.name;  // outside both squares
        EXPECT_EQ(p.f.Depth(6, 3), int32_t(nearZ * kFix27)) << row.name;
        EXPECT_EQ(p.s.mZIDs.Count(), 0) << row.name;
    }
}

TEST(PB_ScannerPick, ShadowTexelsKeepTheTwoNearestDepths)
{
    const int w = 7, h = 5;
    // Each texel holds two 32-bit depths, nearest first, with zero meaning that nothing has been
    // stored yet.
    std::vector<int32_t> storage(size_t(2 * w * h), 0);
    CPB_PixelBucket shadow{};
    shadow.pixels = reinterpret_cast<uint8_t*>(storage.data());
    shadow.width = w;
    shadow.height = h;
    shadow.depth = 64;
    shadow.rowStride = -8 * w;  // bottom-up, as the context stores it
    // Row 0 starts at the last row in memory and the negative stride walks back from there: 4 rows
    // x 56 bytes puts it at byte 224.
    shadow.row0 = shadow.pixels + (h - 1) * 8 * w;
    shadow.valid = 1;
    // The rectangle matches the 7 x 5 shadow buffer, which is smaller than the 16 x 12 target, so
    // spans stay within the buffer.
    PickSetup p(true, {0, 0, w, h});
    p.s.mPickMode = CPB_ScannerPick::kModeShadow;
    p.s.mShadowBucket = &shadow;
    p.s.UpdateScanner();
    auto texel = [&](int x, int y) {
        const int32_t* t = reinterpret_cast<const int32_t*>(shadow.row0 + y * shadow.rowStride) + 2 * x;
        return std::make_pair(t[0], t[1]);
    };
    // The texel goes from (5, 0) to (9, 5) and then to (9, 7): a new nearest depth pushes the old
    // one down, and one in between replaces only the second. Dividing by a power of two keeps
    // these small depths exact.
    for (int depth : {5, 9, 7})
        p.Square(0, 0, 1, 1, float(depth / kFix27));
    EXPECT_EQ(texel(0, 0), std::make_pair(9, 7));
    // Drawing the second depth again changes nothing; an equal value is not inserted twice.
    p.Square(0, 0, 1, 1, float(7 / kFix27));
    EXPECT_EQ(texel(0, 0), std::make_pair(9, 7));
    EXPECT_EQ(texel(1, 0), std::make_pair(0, 0));
    // A whole row of odd length goes through the four-wide loop and its tail.
    p.Square(0, 2, 7, 4, float(3 / kFix27));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows 2 and 3 received a single depth over zeros, so their second value stays 0. The
            // corner texel must survive the later square.
            const std::pair<int32_t, int32_t> want = (y == 2 || y == 3)   ? std::make_pair(3, 0)
                                                     : (x == 0 && y == 0) ? std::make_pair(9, 7)
                                                                          : std::make_pair(0, 0);
            EXPECT_EQ(texel(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(storage[size_t(2 * w * (h - 1))], 9);  // row 0 is the last row in memory
    EXPECT_EQ(p.s.mZIDs.Count(), 0);
    // Without a shadow buffer nothing is written.
    p.s.mShadowBucket = nullptr;
    p.Square(0, 0, 7, 5, 0.9f);
    EXPECT_EQ(texel(0, 0), std::make_pair(9, 7));
}

}  // namespace
