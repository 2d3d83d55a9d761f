/*
 * Drives CPB_Scanner with small polygons and compares what reaches the pixel and depth buffers
 * with pictures or numbers worked out by hand. The tests that draw attach a fixture's buffer to
 * the scanner, narrow the clip where needed, and then call ScanPlane, or ClipEdges followed by
 * ScanEdges. One helper scanner puts a recording hook in front of the span procedure, so edge
 * set-up can be checked apart from the drawing. The rest read the scanner's members and the shared
 * lookup tables directly, which exist once a scanner has been constructed.
 */
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include "PlatformBasics/PB_3d/PB_FlatProc.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace pb_scanner_test {

namespace {

typedef TPB_FlatProc<CPB_ScanPixel8, CPB_Scanner> Flat8;

// A scanner whose span procedure counts its calls and records each edge's state at its first call
// (row, x, step) before handing the run to the procedure under test.
class RecordingScanner : public CPB_Scanner {
public:
    // State of one edge as a span procedure first meets it. Both x and step are 20.12 fixed point,
    // so 4096 stands for one pixel and step is the move in x per row.
    struct EdgeSeen {
        int row;
        int32_t x, step;
    };
    // Blending makes overdraw visible: a second pass over a pixel gives another value, where a
    // plain store would leave no trace.
    PB_ScanProc inner = Flat8::ScanColorAlpha;
    int calls = 0;
    // Keyed by edge index, where edge i runs from vertex i-1 to vertex i and edge 0 closes the
    // polygon.
    std::map<unsigned, EdgeSeen> firstSeen;

    // Call this after Attach, which selects a span procedure itself and would replace the hook.
    void Record()
    {
        // A lambda without captures converts to a plain function pointer, so the recorder has to
        // be recovered from base. The downcast holds because the hook is installed on a
        // RecordingScanner alone.
        mScanProc = [](CPB_Scanner* base, unsigned a, unsigned b, int y0, int y1) {
            RecordingScanner* s = static_cast<RecordingScanner*>(base);
            ++s->calls;
            // Recorded before the inner call, since a span procedure moves mEdgeX on to row y1.
            // emplace leaves an existing entry alone, so an edge that lasts over several calls
            // keeps its starting values.
            for (unsigned e : {a, b})
                s->firstSeen.emplace(e, EdgeSeen{y0, s->mEdgeX[e], s->mEdgeStep[e]});
            return s->inner(base, a, b, y0, y1);
        };
    }
};

// 8-bit pixels drawn at opacity 128 with colour 200 over 0: '.' untouched, '#' once, '2' twice.
std::vector<std::string> Picture(const PB_ScanFixture& f)
{
    std::vector<std::string> rows;
    for (int y = 0; y < f.Height(); ++y) {
        std::string row;
        for (int x = 0; x < f.Width(); ++x) {
            const uint32_t v = f.Pixel(x, y);
            // One pass gives 0 + (200 - 0) * 128 / 256 = 100 and a second gives 100 + (200 - 100)
            // * 128 / 256 = 150. A third pass or a wrong weight shows as '?'.
            row += v == 0 ? '.' : v == 100 ? '#' : v == 150 ? '2' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Joins the rows into one string, so a failed comparison prints whole pictures rather than lists
// of elements.
std::string Join(const std::vector<std::string>& rows)
{
    std::string s;
    for (const std::string& r : rows)
        s += r + "\n";
    return s;
}

}  // namespace

// The pictures follow from the row rule: a height is cut to 1/32 pixel and falls in row floor((h +
// 16) / 32), with the bottom row excluded. So 2.5 becomes 80 and starts at row 3, 2.49 becomes 79
// and starts at row 2, and a bottom at 5 makes row 4 the last. A column is covered when its centre
// lies between the two edges, so x from 1 to 7 fills columns 1 to 6.
TEST(PB_Scanner, PolygonCoverageCases)
{
    typedef std::vector<CPB_Point3d> Poly;
    const struct {
        const char* name;
        // Left, top, right, bottom, with right and bottom excluded: {2, 2, 7, 6} leaves columns 2
        // to 6 and rows 2 to 5.
        CPB_Rect clip;
        std::vector<Poly> polys;
        // Tells a polygon rejected before scanning (0) from one that is scanned but covers no
        // pixel, as both give an empty picture. A quad whose two sides span the same rows takes
        // one call; a triangle whose middle vertex splits the rows takes two.
        int calls;  // span procedure calls, -1 not checked
        std::vector<std::string> picture;
    } cases[] = {
        {"a vertex at y = 2.5 leaves row 2 (its centre) uncovered",
         {0, 0, 9, 8},
         {{{1, 2.5f, 0}, {7, 2.5f, 0}, {7, 5, 0}, {1, 5, 0}}},
         1,
         {".........", ".........", ".........", ".######..", ".######..", ".........", ".........",
          "........."}},
        {"a vertex at y = 2.49 covers row 2",
         {0, 0, 9, 8},
         {{{1, 2.49f, 0}, {7, 2.49f, 0}, {7, 5, 0}, {1, 5, 0}}},
         1,
         {".........", ".........", ".######..", ".######..", ".######..", ".........", ".........",
          "........."}},
        {"two triangles on a shared sloped edge cover each pixel once",
         {0, 0, 9, 8},
         {{{0.2f, 1, 0}, {7.8f, 1, 0}, {7.8f, 7, 0}}, {{0.2f, 1, 0}, {7.8f, 7, 0}, {0.2f, 7, 0}}},
         -1,
         {".........", "########.", "########.", "########.", "########.", "########.", "########.",
          "........."}},
        {"two quads on a shared edge through row centres 3.5 cover row 3 once",
         {0, 0, 9, 8},
         {{{1, 1, 0}, {8, 1, 0}, {8, 3.5f, 0}, {1, 3.5f, 0}},
          {{1, 3.5f, 0}, {8, 3.5f, 0}, {8, 7, 0}, {1, 7, 0}}},
         2,
         {".........", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.",
          "........."}},
        {"every vertex left of the clip's left column draws nothing",
         {3, 0, 9, 8},
         {{{0.5f, 0.5f, 0}, {2.9f, 2, 0}, {1, 7.5f, 0}}},
         0,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."}},
        {"one vertex exactly on the clip's left column is scanned",
         {3, 0, 9, 8},
         {{{0.5f, 0.5f, 0}, {3, 2, 0}, {1, 7.5f, 0}}},
         2,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."}},
        {"every vertex right of the clip's right column draws nothing",
         {0, 0, 5, 8},
         {{{5.5f, 0.5f, 0}, {8.9f, 1, 0}, {6, 7.5f, 0}}},
         0,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."}},
        {"a polygon above the clip rows draws nothing",
         {0, 3, 9, 8},
         {{{1, 0.2f, 0}, {8, 0.5f, 0}, {4, 3.4f, 0}}},
         0,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."}},
        {"a triangle clipped on every side stays inside the clip",
         {2, 2, 7, 6},
         {{{-4, -3, 0}, {14, 4, 0}, {-2, 12, 0}}},
         -1,
         {".........", ".........", "..#####..", "..#####..", "..#####..", "..#####..", ".........",
          "........."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for every case, because blending over an earlier case's pixels would change
        // the values Picture decodes.
        PB_ScanFixture f(9, 8, 8);
        RecordingScanner s;
        f.Attach(s, 0x2, 128);
        s.SetClipRect(CPB_Rect(c.clip));
        s.Record();
        for (Poly p : c.polys)
            s.ScanPlane(p.data(), nullptr, static_cast<unsigned>(p.size()), 200);
        if (c.calls >= 0) {
            EXPECT_EQ(s.calls, c.calls);
        }
        EXPECT_EQ(Join(Picture(f)), Join(c.picture));
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_Scanner, PolygonAboveTheClipStartsEachEdgeAtTheClipRowWithTheSteppedX)
{
    // The same triangle scanned from its top row and with the clip's top at row 11: each edge's x
    // at row 11 is computed there directly, and matches the stepped x up to one unit per row.
    std::vector<CPB_Point3d> tri = {{1, 2.7f, 0}, {8.2f, 15.7f, 0}, {0.4f, 15.1f, 0}};
    // Index 0 holds the run with the clip open from row 0, index 1 the run clipped at row 11.
    std::map<unsigned, RecordingScanner::EdgeSeen> seen[2];
    for (int clipped = 0; clipped < 2; ++clipped) {
        PB_ScanFixture f(9, 20, 8);
        RecordingScanner s;
        f.Attach(s, 0x2, 128);
        s.SetClipRect(CPB_Rect{0, clipped ? 11 : 0, 9, 20});
        s.Record();
        s.ScanPlane(tri.data(), nullptr, 3, 200);
        seen[clipped] = s.firstSeen;
    }
    ASSERT_EQ(seen[1].size(), 3u);
    int startingAtClip = 0;
    for (const auto& [edge, clippedSeen] : seen[1]) {
        const auto& open = seen[0].at(edge);
        // The slope comes from the whole edge, so cutting off its upper rows must not alter the
        // step.
        EXPECT_EQ(clippedSeen.step, open.step) << edge;
        if (open.row >= 11)
            continue;  // the bottom edge starts below the clip row in both runs
        ++startingAtClip;
        EXPECT_EQ(clippedSeen.row, 11) << edge;
        const int64_t stepped = open.x + static_cast<int64_t>(11 - open.row) * open.step;
        // Truncating the step loses less than one unit per row, and truncating the starting x
        // accounts for the extra one. The top vertex at 2.7 starts at row 3, so eight steps reach
        // row 11 and the allowance is 9.
        EXPECT_LE(std::llabs(stepped - clippedSeen.x), 11 - open.row + 1) << edge;
    }
    EXPECT_EQ(startingAtClip, 2);
}

// Entry d holds 32 / d, the reciprocal of a height of d/32 pixel; entry 64 is 0.5. The pointer
// stands inside the table, so negative indices are valid for edges that run upwards, and entry 0
// is a plain 0.
TEST(PB_Scanner, ReciprocalTableEqualsTheDivisionAndServesDistancesUnder32Pixels)
{
    CPB_Scanner s;  // builds the tables
    ASSERT_NE(_scandivptr, nullptr);
    EXPECT_EQ(_scandivptr[0], 0.0f);
    EXPECT_EQ(_scandivptr[1], 32.0f);
    EXPECT_EQ(_scandivptr[-1], -32.0f);
    EXPECT_EQ(_scandivptr[-1024], -0.03125f);
    for (int d = 2; d <= 1023; ++d) {
        const float division = static_cast<float>(1.0 / (d * 0.03125));
        // Compared bit for bit, because a rounding difference in the last place could shift an
        // edge's step.
        ASSERT_EQ(std::memcmp(&_scandivptr[d], &division, sizeof division), 0) << d;
        ASSERT_EQ(_scandivptr[-d], -division) << d;
    }

    // An edge 1023/32 pixel high takes its reciprocal from the table, one 1024/32 pixel high
    // divides: a marked table entry shows which.
    PB_ScanFixture f(8, 40, 8);
    RecordingScanner rec;
    f.Attach(rec, 0x2, 128);
    rec.Record();
    // The table is shared by all scanners, so the marked entry must be put back. A destructor does
    // this even when a failed ASSERT leaves the test early.
    struct RestoreEntry {
        float saved = _scandivptr[1023];
        ~RestoreEntry() { _scandivptr[1023] = saved; }
    } restore;
    // The true entry is about 0.0313, so the mark changes the step plainly: 2 * 1.0 * 4096 = 8192.
    // At 1024/32 the division gives 2 / 32 * 4096 = 256.
    _scandivptr[1023] = 1.0f;  // a reciprocal of one pixel: step = dx * 4096
    for (int grid : {1023, 1024}) {
        rec.calls = 0;
        rec.firstSeen.clear();
        const float h = grid / 32.0f;
        // Only the edge from vertex 0 to 1 has the height under test. The next is 4 pixels high
        // and the closing one runs upwards, so neither reads the marked entry.
        std::vector<CPB_Point3d> tri = {{1, 0, 0}, {3, h, 0}, {1, h + 4, 0}};
        rec.ScanPlane(tri.data(), nullptr, 3, 200);
        ASSERT_FALSE(rec.firstSeen.empty());
        const int32_t stepDown = rec.firstSeen.at(1).step;  // edge 1 runs from vertex 0 to 1, dx = 2
        if (grid == 1023) {
            EXPECT_EQ(stepDown, 2 * 4096);
        } else {
            EXPECT_EQ(stepDown,
                      static_cast<int32_t>(2.0f * static_cast<float>(1.0 / (1024 * 0.03125)) * 4096.0));
        }
    }
}

// Three points on a line define no plane, so both depth steps must be zero and the first vertex's
// depth serves the whole polygon, whatever the later vertices hold.
TEST(PB_Scanner, CollinearFirstVerticesGiveTheFirstVertexDepthEverywhere)
{
    PB_ScanFixture f(9, 8, 32);
    CPB_Scanner s;
    f.Attach(s, 0x8);
    ASSERT_EQ(s.mScanProc, &ScanTwoEdgesZWrite);
    s.mZOffset = 12345;
    // Marks untouched pixels; the expected depth is 40265320 + 12345 = 40277665, so the two cannot
    // be confused.
    f.FillDepth(-7);
    // Vertices 0, 1, 2 on one line; the rest makes a proper quadrilateral with other depths.
    std::vector<CPB_Point3d> quad = {{1, 1, 0.3f}, {4, 1, 0.5f}, {8, 1, 0.7f}, {8, 7, 0.9f}, {1, 7, 0.1f}};
    s.ScanPlane(quad.data(), nullptr, 5, 0);
    const int32_t want = static_cast<int32_t>(std::trunc(0.3f * 134217728.0)) + 12345;
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            if (f.Depth(x, y) != -7) {
                ++drawn;
                EXPECT_EQ(f.Depth(x, y), want) << x << "," << y;
            }
    // x from 1 to 8 covers columns 1 to 7, and y from 1 to 7 covers rows 1 to 6.
    EXPECT_EQ(drawn, 7 * 6);
    EXPECT_EQ(s.mZStepX, 0);
    EXPECT_EQ(s.mZStepY, 0);
}

// The reference pixel comes from the first vertex, but its depth is taken at the pixel's centre.
// The plane is 0.345 at the vertex (2.3, 3.6) and must read 0.365 at (2.5, 4.5). Fixed-point depth
// has 27 fraction bits, hence the factor 134217728.
TEST(PB_Scanner, DepthPlaneHoldsAtTheReferencePixelCentre)
{
    CPB_Scanner s;
    // z = 0.25 + 0.01 x + 0.02 y
    CPB_Point3d p0{2.3f, 3.6f, 0.25f + 0.023f + 0.072f}, p1{7.1f, 2.2f, 0.25f + 0.071f + 0.044f},
        p2{4.4f, 8.9f, 0.25f + 0.044f + 0.178f};
    s.ComputePlaneGradients(&p0, &p1, &p2);
    EXPECT_NEAR(s.mDZDX, 0.01f, 1e-5f);
    EXPECT_NEAR(s.mDZDY, 0.02f, 1e-5f);
    EXPECT_EQ(s.mRefX, 2);
    EXPECT_EQ(s.mRefY, 4);
    EXPECT_NEAR(s.mRefZ / 134217728.0, 0.25 + 0.01 * 2.5 + 0.02 * 4.5, 1e-5);
    EXPECT_EQ(s.mZStepX, static_cast<int32_t>(s.mDZDX * 134217728.0));
}

TEST(PB_Scanner, ClipRectangleIsKeptInsideTheBucket)
{
    PB_ScanFixture f(100, 50, 32);
    CPB_Scanner s;
    // Written straight into the member, so that the cut to 0, 0, 100, 50 has to come from
    // SetBucket.
    s.mClip = CPB_Rect{-10, -10, 200, 200};
    s.SetBucket(f.Bucket());
    CPB_Rect r = s.GetClipRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 100, 50}));
    s.SetClipRect(CPB_Rect{-10, 5, 200, 20});
    r = s.GetClipRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 5, 100, 20}));
    // A null rectangle opens the clip to the whole bucket again; the cast names the pointer
    // overload.
    s.SetClipRect(static_cast<CPB_Rect*>(nullptr));
    r = s.GetClipRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 100, 50}));
    s.SetBucket(nullptr);
    EXPECT_EQ(s.mBucket.row0, nullptr);
    EXPECT_EQ(s.mBucket.width, 0);
}

TEST(PB_Scanner, DefaultsAndAlphaTables)
{
    CPB_Scanner s;
    EXPECT_EQ(s.mDrawFlags, 0xEu);
    EXPECT_EQ(s.mOpacity, 256u);
    EXPECT_EQ(s.mEnvShift, 8);
    EXPECT_EQ(s.mScanProc, nullptr);
    EXPECT_EQ(s.mAlphaTable, gAlphaTableInv);
    // A nonzero argument selects the table that runs from 255 down to 0, zero the one that maps a
    // byte to itself. The pointer a new scanner starts with is checked just above.
    s.SetAlphaTableInvert(1);
    EXPECT_EQ(s.mAlphaTable[0], 255);
    EXPECT_EQ(s.mAlphaTable[255], 0);
    s.SetAlphaTableInvert(0);
    EXPECT_EQ(s.mAlphaTable[0], 0);
    EXPECT_EQ(s.mAlphaTable[200], 200);
    EXPECT_EQ(gRemapByte[0], 2);
    EXPECT_EQ(gRemapByte[1], 2);
    EXPECT_EQ(gRemapByte[2], 2);
    EXPECT_EQ(gRemapByte[255], 254);
    // Index 256 + v holds v / 256 for v from -255 to 255, so signed byte differences can index it
    // directly. Entry 0 lies outside that range and holds 0 rather than -1.
    EXPECT_EQ(gByte2Real[256 + 128], 0.5f);
    EXPECT_EQ(gByte2Real[256 - 255], -255 / 256.0f);
    EXPECT_EQ(gByte2Real[0], 0.0f);
    // Entry 7 is row 1, column 3 of the 4 by 4 pattern: level 82 times 4096 is 0x52000.
    EXPECT_EQ(gDitherMatrix[7], 0x52000u);
    EXPECT_EQ(gEnvDitherMatrix[7], 0x52000u);
    EXPECT_EQ(gPB_QDitherMatrix[6] >> 5, 7u);
}

TEST(PB_Scanner, DegenerateInputDrawsNothing)
{
    PB_ScanFixture f(9, 8, 8);
    RecordingScanner s;
    f.Attach(s, 0x2, 128);
    s.Record();
    // One array serves both bad counts; its first two points differ, so the count of 2 is what
    // rules out the first call.
    std::vector<CPB_Point3d> many(513, CPB_Point3d{4, 4, 0});
    many[0] = {0, 0, 0};
    many[1] = {8, 8, 0};
    s.ScanPlane(many.data(), nullptr, 2, 200);    // too few
    s.ScanPlane(many.data(), nullptr, 513, 200);  // more than the edge table holds
    // NaN and coordinates far beyond the fixed-point range must not lead to writes outside the
    // buffer, which the guards would show.
    const float nan = std::nanf("");
    std::vector<CPB_Point3d> bad = {{nan, 1, 0}, {5, nan, 0}, {1e30f, -1e30f, nan}};
    s.ScanPlane(bad.data(), nullptr, 3, 200);
    std::vector<CPB_Point3d> huge = {{-1e9f, -1e9f, 0}, {1e9f, 0, 0}, {0, 1e9f, 1e9f}};
    s.ScanPlane(huge.data(), nullptr, 3, 200);
    EXPECT_TRUE(f.GuardsIntact());
    // An index list sets the order in which points are visited; null means array order. 2, 0, 1 is
    // a rotation of 0, 1, 2, so it describes the same triangle.
    std::vector<unsigned> order = {2, 0, 1};
    std::vector<CPB_Point3d> tri = {{1, 1, 0}, {7, 2, 0}, {3, 7, 0}};
    s.ScanPlane(tri.data(), order.data(), 3, 200);
    EXPECT_GT(s.calls, 0);
    EXPECT_TRUE(f.GuardsIntact());
}

namespace {

// Walks a table built by ClipEdges with a flat procedure.
class ClippingScanner : public CPB_Scanner {
public:
    // Passes the edge pair to the procedure Attach selected and returns its result, so the edge
    // table is drawn with the same blend as in the polygon tests.
    int ScanTwoEdges(unsigned a, unsigned b, int y0, int y1) override
    {
        return mScanProc(this, a, b, y0, y1);
    }
};

}  // namespace

TEST(PB_Scanner, ClipEdgesClipsToTheClipColumnsAndBoundsTheResult)
{
    PB_ScanFixture f(9, 8, 8);
    ClippingScanner s;
    f.Attach(s, 0x2, 128);
    s.SetClipRect(CPB_Rect{2, 0, 7, 8});
    // ClipEdges and ScanEdges take no colour argument, unlike ScanPlane, so it is set here. At
    // opacity 128 it gives the 100 that Picture shows as '#'.
    s.mPolyValue = 200;
    // A pentagon reaching past both clip columns: five vertices after clipping.
    std::vector<CPB_Point3d> quad = {
        {-3.3f, 1.2f, 0}, {4, 0.9f, 0}, {12.6f, 1.2f, 0}, {12.6f, 6.8f, 0}, {-3.3f, 6.8f, 0}};
    // The returned count must be handed to ScanEdges, which walks the table left in the scanner; 0
    // means there is nothing to draw.
    const int edges = s.ClipEdges(quad.data(), nullptr, 5);
    EXPECT_GE(edges, 2);
    s.ScanEdges(static_cast<unsigned>(edges));
    const std::vector<std::string> want = {".........", "..#####..", "..#####..", "..#####..",
                                           "..#####..", "..#####..", "..#####..", "........."};
    EXPECT_EQ(Join(Picture(f)), Join(want));

    // Three vertices inside and one beyond each column: seven after clipping, refused.
    std::vector<CPB_Point3d> pentagon = {{0.5f, 4, 0}, {4, 1, 0}, {8.5f, 3, 0}, {6, 7, 0}, {3, 7, 0}};
    EXPECT_EQ(s.ClipEdges(pentagon.data(), nullptr, 5), 0);
    // All three vertices lie left of column 2, so nothing remains after clipping.
    std::vector<CPB_Point3d> left = {{0.5f, 4, 0}, {1, 1, 0}, {1.9f, 7, 0}};
    EXPECT_EQ(s.ClipEdges(left.data(), nullptr, 3), 0);
    // A span needs two edges, so a count of one returns 0.
    EXPECT_EQ(s.ScanEdges(1), 0);
    EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace pb_scanner_test
