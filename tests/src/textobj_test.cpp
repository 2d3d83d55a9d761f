// The outline builder on hand-made FreeType outlines, the font table, and the Illustrator and EPS
// import on small files, on files Debian's potrace and pstoedit write, with its two alerts.
#include "src/textobj.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_string.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Points of the mesh's curve c, in order.
std::vector<RV_Vector2> CurvePoints(const M_Mesh& mesh, int c)
{
    std::vector<RV_Vector2> points;
    // A null curve ends the loop before its first pass, so the caller gets an empty vector. A test
    // that indexes the result has to check its size first.
    const M_Curve* curve = mesh.GetCurve(c);
    for (int i = 0; curve && i < curve->GetNumPoints(); ++i)
        points.push_back(curve->GetPoint(i)->fPos);
    return points;
}

// A point counts as a corner when its curvature at the given frame lies within 1e-6 of 0.001; the
// comparison is added as 0 or 1. A null curve also gives 0, so a test that expects no corners must
// check separately that the curve exists, as the circle test does with its curve count.
int CountCorners(const M_Mesh& mesh, int c, int frame = 0)
{
    const M_Curve* curve = mesh.GetCurve(c);
    int corners = 0;
    for (int i = 0; curve && i < curve->GetNumPoints(); ++i)
        corners += std::fabs(curve->GetCurvature(i, frame) - 0.001f) < 1e-6f;
    return corners;
}

// An FT_Outline over the given points, tags and contour ends.
struct Outline {
    // The FreeType struct holds raw pointers into the three vectors of the same object. They stay
    // valid while the object lives and the vectors are not resized; a copy would still point into
    // the buffers of the original. The counts are shorts, so a test outline has to stay within
    // 32767 points.
    Outline(std::vector<FT_Vector> p, std::vector<char> t, std::vector<short> c)
        : points(p), tags(t), contours(c)
    {
        outline.n_points = short(points.size());
        outline.n_contours = short(contours.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = contours.data();
        outline.flags = 0;
    }
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    // Holds the index of each contour's last point, not its length: one contour of four points is
    // {3}.
    std::vector<short> contours;
    FT_Outline outline{};
};

// Imports text as an Illustrator file into a fresh mesh at frame 0, scale 1, document height 480.
struct Import {
    // The whole import runs inside the constructor, so text may be a temporary, which lives until
    // the full expression ends. The builder is gone when the constructor returns, and the tests
    // read the result from mesh. With noLimit set, the importer does not stop at the point limit.
    explicit Import(const std::string& text, bool noLimit = false)
    {
        stream.OpenRead(text.data(), int(text.size()));
        TextObj builder(&mesh, 0, 1);
        builder.ImportIllustrator(stream, 480, false, nullptr, noLimit);
    }
    M_Mesh mesh;
    RV_MemStream stream;
};

// Reads the colour at frame 0, the frame at which Import builds its shapes.
rgb_color FillOf(M_Shape* shape)
{
    return shape->fMyStyle.fFillCol.GetValue(0).AsColorStruct();
}

// Four corners with no closing or painting operator. Each test appends its own, so the operator
// after the path decides whether the curve is closed and whether the shape gets a fill or an
// outline.
const char kSquare[] = "0 0 m\n10 0 l\n10 10 l\n0 10 l\n";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------------------------

TEST(TextObjOutline, ASquareHasFourCornersAndACircleNone)
{
    M_Mesh mesh;
    TextObj builder(&mesh, 0, 1);
    // In FreeType tags, 1 marks a point on the curve, 0 a conic control point and 2 a cubic one.
    // Four on-curve points therefore give four straight sides, and every join is a corner.
    Outline square({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {1, 1, 1, 1}, {3});
    builder.Iterate(&square.outline);
    ASSERT_EQ(mesh.GetNumCurves(), 1);
    EXPECT_EQ(mesh.GetCurve(0)->GetNumPoints(), 4);
    EXPECT_TRUE(mesh.GetCurve(0)->fClosed);
    EXPECT_EQ(CountCorners(mesh, 0), 4);

    // A circle of four conic arcs: on-curve points at the axes, controls at the corners of the box.
    M_Mesh round;
    TextObj circleBuilder(&round, 0, 1);
    Outline circle(
        {{100, 0}, {100, 100}, {0, 100}, {-100, 100}, {-100, 0}, {-100, -100}, {0, -100}, {100, -100}},
        {1, 0, 1, 0, 1, 0, 1, 0}, {7});
    circleBuilder.fSimplify = false;
    circleBuilder.Iterate(&circle.outline);
    ASSERT_EQ(round.GetNumCurves(), 1);
    EXPECT_TRUE(round.GetCurve(0)->fClosed);
    // Zero means that none of the joins between the arcs, where the on-curve points lie, was given
    // the corner curvature.
    EXPECT_EQ(CountCorners(round, 0), 0);
}

// The trace should run from (0, 100) along a conic with control (50, 50) to (100, 0), then
// straight to (100, 100) and back to (0, 100). The closing line ends where the curve began, so it
// must close onto the first point and not add another one there.
TEST(TextObjOutline, AContourStartingOffTheCurveStartsAtItsLastPoint)
{
    M_Mesh mesh;
    TextObj builder(&mesh, 0, 1);
    builder.fSimplify = false;
    // Off, on, on, on: the move goes to the last point, and the trace ends welded onto it.
    Outline outline({{50, 50}, {100, 0}, {100, 100}, {0, 100}}, {0, 1, 1, 1}, {3});
    builder.Iterate(&outline.outline);
    ASSERT_EQ(mesh.GetNumCurves(), 1);
    const std::vector<RV_Vector2> points = CurvePoints(mesh, 0);
    ASSERT_FALSE(points.empty());
    // The mesh holds font coordinates multiplied by this factor, so the start (0, 100) is expected
    // at y = 100 * scale.
    const float scale = builder.fOutlineScale;
    EXPECT_FLOAT_EQ(points[0].x, 0);
    EXPECT_FLOAT_EQ(points[0].y, 100 * scale);
    EXPECT_TRUE(mesh.GetCurve(0)->fClosed);
    // No point of the curve lies on the start twice.
    int atStart = 0;
    for (const RV_Vector2& p : points)
        atStart += (p - points[0]).Mag() < 1e-7f;
    // The start matches itself, so the count is at least 1. A count of 2 would mean that the
    // closing line left its own end point on top of the start.
    EXPECT_EQ(atStart, 1);
}

// One builder handles both outlines, so a rejected contour must not leave a half-built curve for
// the next call. The first contour has two points and encloses no area; the second claims to end
// at index 7 although the outline has three points.
TEST(TextObjOutline, ShortAndDamagedContoursAddNothing)
{
    M_Mesh mesh;
    TextObj builder(&mesh, 0, 1);
    Outline two({{0, 0}, {10, 0}}, {1, 1}, {1});
    builder.Iterate(&two.outline);
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    Outline damaged({{0, 0}, {10, 0}, {10, 10}}, {1, 1, 1}, {7});  // a contour end past the points
    builder.Iterate(&damaged.outline);
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    // With no curve under construction there is nothing to close, which the builder reports as -1.
    EXPECT_EQ(builder.IterateCloseCurve(), -1);
}

TEST(TextObjOutline, LongRunsOfControlPointsDoNotOverrun)
{
    // 200 cubic control points between two on-curve points: flushed in runs of 64.
    std::vector<FT_Vector> points = {{0, 0}};
    std::vector<char> tags = {1};
    // The controls advance 10 units in x and alternate between y = 50 and y = 0, so they form a
    // long zigzag. 200 is three full runs of 64 and a rest of 8, which exercises both the full
    // buffer and the partial last run.
    for (int i = 1; i <= 200; ++i) {
        points.push_back({FT_Pos(i * 10), FT_Pos((i % 2) * 50)});
        tags.push_back(2);
    }
    points.push_back({2010, 0});
    tags.push_back(1);
    points.push_back({1000, -500});
    tags.push_back(1);
    Outline outline(points, tags, {short(points.size() - 1)});
    M_Mesh mesh;
    TextObj builder(&mesh, 0, 1);
    builder.Iterate(&outline.outline);
    EXPECT_EQ(mesh.GetNumCurves(), 1);
    // The contour has three on-curve points, at (0, 0), (2010, 0) and (1000, -500). More than
    // three points in the mesh shows that the control points shaped the curve and were not
    // dropped.
    EXPECT_GT(mesh.GetNumPoints(), 3);
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

TEST(TextObjFonts, FontsOpenByTheirExactNameAreListedOnceAndTheTableIsBuiltOnce)
{
    if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed (tools/install-deps)";
    TempFolder data;
    // The variable and the copied font have to be in place before the first BuildFontTables call,
    // because later calls do not scan the folders again.
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    // The application opens FreeType at start-up; this test has no application.
    const bool ownLibrary = gFTLibrary == nullptr;
    if (ownLibrary) {
        ASSERT_EQ(FT_Init_FreeType(&gFTLibrary), 0);
    }
    // A second file of a listed font (here in the user's fonts) adds no second row.
    std::filesystem::create_directories(data.File("fonts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               data.File("fonts/Copy.ttf"));
    TextObj::BuildFontTables();
    const int count = TextObj::gNumFonts;
    EXPECT_GT(count, 0);
    // insert reports false in second when the name is already in the set, so the first repeated
    // row fails with its name.
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(names.insert(static_cast<const char*>(TextObj::gFontNames[i])).second)
            << "listed twice: " << static_cast<const char*>(TextObj::gFontNames[i]);
    // The listed name is the family followed by the style: "DejaVu Sans" and "Book".
    RV_Font* font = TextObj::CreateFontByName("DejaVu Sans Book");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->Name().Buffer(), "DejaVu Sans Book");
    // CreateFontByName hands over a new object, which the caller has to delete.
    delete font;
    // The lookup is case-sensitive: the same name in lower case finds no font and gives null.
    EXPECT_EQ(TextObj::CreateFontByName("dejavu sans book"), nullptr);
    // A font added now is not listed: the folders are not scanned again.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               data.File("fonts/Extra.ttf"));
    TextObj::BuildFontTables();
    EXPECT_EQ(TextObj::gNumFonts, count);
    for (int i = 0; i < TextObj::gNumFonts; ++i)
        EXPECT_STRNE(static_cast<const char*>(TextObj::gFontFileNames[i]), "Extra.ttf");
    // A library opened here is released and the global set back to null. TextTest::SetUp opens
    // FreeType when it finds null, so a stale pointer would make later tests work with a released
    // library.
    if (ownLibrary) {
        FT_Done_FreeType(gFTLibrary);
        gFTLibrary = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType for tests without an application object, released at the end.
class TextTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but gtest still calls TearDown. fOwnLibrary is
    // still false at that point, so TearDown releases nothing.
    void SetUp() override
    {
        if (!std::filesystem::exists(kDejaVu))
            GTEST_SKIP() << "fonts-dejavu-core is not installed (tools/install-deps)";
        fOwnLibrary = gFTLibrary == nullptr;
        if (fOwnLibrary) {
            ASSERT_EQ(FT_Init_FreeType(&gFTLibrary), 0);
        }
    }
    void TearDown() override
    {
        if (fOwnLibrary) {
            FT_Done_FreeType(gFTLibrary);
            gFTLibrary = nullptr;
        }
    }
    // The x extent of points first .. last - 1.
    static std::pair<float, float> XRange(const M_Mesh& mesh, int first, int last)
    {
        // The limits start reversed, so the first point replaces both. An empty range returns them
        // unchanged, with the low end at 1e9 above the high end at -1e9.
        float lo = 1e9f, hi = -1e9f;
        for (int i = first; i < last; ++i) {
            lo = std::min(lo, mesh.GetPoint(i)->fPos.x);
            hi = std::max(hi, mesh.GetPoint(i)->fPos.x);
        }
        return {lo, hi};
    }
    // True when SetUp found no open library and opened one itself. A library that was already open
    // belongs to someone else and is left alone.
    bool fOwnLibrary = false;
};

// Record is a free function with no object to write to, so the progress reports are gathered in
// this list at file level. It keeps its contents between calls, so a test clears it before each
// CreateTextObject whose reports it compares.
std::vector<std::pair<bool, float>> gReports;
void Record(bool done, float fraction)
{
    gReports.emplace_back(done, fraction);
}

}  // namespace

TEST_F(TextTest, EmptyAndIllegalTextsAddNothing)
{
    M_Mesh mesh;
    TextObj builder(&mesh, 0, -1);
    gReports.clear();
    builder.CreateTextObject("DejaVu Sans Book", "", 480, true, false, false, false, 0, &Record);
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    EXPECT_EQ(mesh.GetNumShapes(), 0);
    // Empty text is a valid request: it reports a start at 0 and then the end at 1. The two
    // refusals below report the end alone, so a caller waiting for the end is released in each
    // case.
    EXPECT_EQ(gReports, (std::vector<std::pair<bool, float>>{{false, 0.0f}, {true, 1.0f}}));
    gReports.clear();
    // The byte 0xff cannot occur in UTF-8. The valid A before it adds no points either, so the
    // text is refused as a whole.
    builder.CreateTextObject("DejaVu Sans Book", "A\xff", 480, true, false, false, false, 0, &Record);
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    EXPECT_EQ(gReports, (std::vector<std::pair<bool, float>>{{true, 1.0f}}));
    gReports.clear();
    builder.CreateTextObject("No Such Font", "A", 480, true, false, false, false, 0, &Record);
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    EXPECT_EQ(gReports, (std::vector<std::pair<bool, float>>{{true, 1.0f}}));
}

// The results show what the last three flags do: the second gives the shapes an outline, the third
// joins all letters into one shape, and the fourth centres the text.
TEST_F(TextTest, LettersBecomeShapesAndCentre)
{
    M_Mesh perGlyph;
    TextObj(&perGlyph, 0, -1)
        .CreateTextObject("DejaVu Sans Book", "abc", 480, true, true, false, false, 0, nullptr);
    EXPECT_GT(perGlyph.GetNumPoints(), 10);
    ASSERT_EQ(perGlyph.GetNumShapes(), 3);
    EXPECT_TRUE(perGlyph.GetShape(0)->fHasFill);
    EXPECT_TRUE(perGlyph.GetShape(0)->fHasOutline);
    M_Mesh together;
    TextObj(&together, 0, -1)
        .CreateTextObject("DejaVu Sans Book", "abc", 480, true, false, true, false, 0, nullptr);
    ASSERT_EQ(together.GetNumShapes(), 1);
    EXPECT_FALSE(together.GetShape(0)->fHasOutline);
    M_Mesh centred;
    TextObj(&centred, 0, -1)
        .CreateTextObject("DejaVu Sans Book", "abc", 480, true, false, true, true, 0, nullptr);
    const auto range = XRange(centred, 0, centred.GetNumPoints());
    // For text centred on x = 0 the two ends cancel: an extent from -0.4 to 0.4 sums to 0.
    EXPECT_NEAR(range.first + range.second, 0, 1e-5);
    // A space adds no points but moves the pen.
    M_Mesh spaced;
    TextObj(&spaced, 0, -1)
        .CreateTextObject("DejaVu Sans Book", "a c", 480, true, false, false, false, 0, nullptr);
    // One shape each for a and c; the space between them must not leave an empty third shape.
    EXPECT_EQ(spaced.GetNumShapes(), 2);
}

TEST_F(TextTest, KerningPullsVTowardsA)
{
    // The pairs' kerning read from the font itself, in font units.
    FT_Face face = nullptr;
    // Kerning and advance are both read unscaled, in font units, so a single factor,
    // fOutlineScale, converts them to mesh units below.
    ASSERT_EQ(FT_New_Face(gFTLibrary, kDejaVu, 0, &face), 0);
    const FT_UInt a = FT_Get_Char_Index(face, 'A'), v = FT_Get_Char_Index(face, 'V');
    FT_Vector kern{0, 0};
    ASSERT_EQ(FT_Get_Kerning(face, a, v, FT_KERNING_UNSCALED, &kern), 0);
    ASSERT_EQ(FT_Load_Glyph(face, a, FT_LOAD_NO_SCALE), 0);
    // The glyph slot belongs to the face, so the advance is copied out before FT_Done_Face
    // releases it.
    const long advanceA = face->glyph->advance.x;
    FT_Done_Face(face);
    // Pins the font's own value, which the last check uses as a number. If an installed font has
    // another kerning for this pair, the test fails here, where the cause is visible.
    EXPECT_EQ(kern.x, -131);

    M_Mesh alone;
    // This builder is named, not a temporary like the others, because its fOutlineScale is read
    // after the text is built.
    TextObj loneV(&alone, 0, -1);
    loneV.CreateTextObject("DejaVu Sans Book", "V", 480, true, false, false, false, 0, nullptr);
    M_Mesh pair;
    TextObj(&pair, 0, -1)
        .CreateTextObject("DejaVu Sans Book", "AV", 480, true, false, false, false, 0, nullptr);
    ASSERT_EQ(pair.GetNumShapes(), 2);
    // The letters are added in text order and V has the same points in both meshes, so the points
    // of V are the last ones in the pair. Subtracting the size of the lone V gives the index of
    // its first point.
    const int vFirst = pair.GetNumPoints() - alone.GetNumPoints();
    const float scale = loneV.fOutlineScale;
    // Without kerning, the left edge of V would lie where the lone V has it, moved along by the
    // advance of A. The difference from the measured edge is then the kerning alone.
    const float unkerned = XRange(alone, 0, alone.GetNumPoints()).first + float(advanceA) * scale;
    EXPECT_NEAR(XRange(pair, vFirst, pair.GetNumPoints()).first - unkerned, -131 * scale, 1e-5);
}

// ---------------------------------------------------------------------------------------------
// Illustrator and EPS import
// ---------------------------------------------------------------------------------------------

TEST(TextObjImport, StatementsSplitAtTheirOperator)
{
    // Covers several statements on one line, a string with a space and a letter inside its
    // parentheses, a comment after an operator, and a number with an exponent.
    const std::string text = "0 0 0 1 k 10 20 m\n(a b) Tx %comment here\n1e-05 4 l\n";
    RV_MemStream stream;
    stream.OpenRead(text.data(), int(text.size()));
    std::vector<std::string> statements;
    RV_String s;
    while (TextObj::ReadAILine(stream, s))
        statements.emplace_back(s.Buffer());
    // The string stays whole, and the comment becomes a statement of its own that runs to the end
    // of its line. The letter in 1e-05 ends a statement as an operator would, so the 4 after it
    // starts the next one.
    EXPECT_EQ(statements, (std::vector<std::string>{"0 0 0 1 k", "10 20 m", "(a b) Tx", "%comment here",
                                                    "1e-05", "4 l"}));
}

// The same path is painted in different ways: f closes and fills it, S strokes it and leaves it
// open, s closes it and then strokes it. Between *u and *U the two filled paths stay separate
// curves but share one shape, hence 4 + 4 = 8 edges.
TEST(TextObjImport, PaintOperatorsMakeShapes)
{
    {
        Import f(std::string(kSquare) + "f\n");
        ASSERT_EQ(f.mesh.GetNumCurves(), 1);
        EXPECT_EQ(f.mesh.GetCurve(0)->GetNumPoints(), 4);
        EXPECT_TRUE(f.mesh.GetCurve(0)->fClosed);
        EXPECT_EQ(CountCorners(f.mesh, 0), 4);
        ASSERT_EQ(f.mesh.GetNumShapes(), 1);
        EXPECT_TRUE(f.mesh.GetShape(0)->fHasFill);
        EXPECT_FALSE(f.mesh.GetShape(0)->fHasOutline);
        EXPECT_EQ(f.mesh.GetShape(0)->GetNumEdges(), 4);
    }
    {
        Import open(std::string(kSquare) + "S\n");
        ASSERT_EQ(open.mesh.GetNumCurves(), 1);
        EXPECT_FALSE(open.mesh.GetCurve(0)->fClosed);
        ASSERT_EQ(open.mesh.GetNumShapes(), 1);
        EXPECT_FALSE(open.mesh.GetShape(0)->fHasFill);
        EXPECT_TRUE(open.mesh.GetShape(0)->fHasOutline);
    }
    {
        Import closed(std::string(kSquare) + "s\n");
        EXPECT_TRUE(closed.mesh.GetCurve(0)->fClosed);
        EXPECT_TRUE(closed.mesh.GetShape(0)->fHasOutline);
    }
    {
        Import compound("*u\n" + std::string(kSquare) + "f\n20 0 m\n30 0 l\n30 10 l\n20 10 l\nf\n*U\n");
        EXPECT_EQ(compound.mesh.GetNumCurves(), 2);
        ASSERT_EQ(compound.mesh.GetNumShapes(), 1);
        EXPECT_EQ(compound.mesh.GetShape(0)->GetNumEdges(), 8);
    }
}

TEST(TextObjImport, ColoursWidthsAndSections)
{
    struct Case {
        const char* prefix;
        rgb_color fill;
    };
    // The black part of k counts only when the header announces it, by the procset or the process
    // colours line; without either, 0 0 0 1 k comes out white. Components are cut off, not
    // rounded: 0.5 * 255 = 127.5 gives 127.
    const Case cases[] = {
        {"0 1 1 0 k\n", {255, 0, 0, 255}},
        {"%%+ procset Adobe_cmykcolor\n0 1 1 0 k\n", {255, 0, 0, 255}},
        {"%%+ procset Adobe_cmykcolor\n0 0 0 1 k\n", {0, 0, 0, 255}},
        {"0 0 0 1 k\n", {255, 255, 255, 255}},
        {"%%DocumentProcessColors: Black\n0 0 0 1 k\n", {0, 0, 0, 255}},
        {"0.5 g\n", {127, 127, 127, 255}},
        {"%%BeginProlog\n0 1 1 0 k\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n",
         {0, 0, 0, 255}},  // ignored in the prolog
        {"1 0 0 1 cmyk\n", {0, 0, 0, 255}},
        {"0 0.5 1 Xa\n", {0, 127, 255, 255}},
    };
    for (const Case& c : cases) {
        Import import(std::string(c.prefix) + kSquare + "f\n");
        ASSERT_EQ(import.mesh.GetNumShapes(), 1) << c.prefix;
        const rgb_color fill = FillOf(import.mesh.GetShape(0));
        // Alpha is not compared, so the fourth number in the table has no effect on the result.
        EXPECT_EQ(int(fill.r), c.fill.r) << c.prefix;
        EXPECT_EQ(int(fill.g), c.fill.g) << c.prefix;
        EXPECT_EQ(int(fill.b), c.fill.b) << c.prefix;
    }
    // A bounding box 0 to 50 scales widths by 480 / 51; " w" acts in the prolog too.
    Import widths("%%BoundingBox: 0 0 50 50\n%%BeginProlog\n2 w\n%%EndProlog\n%%EndSetup\n" +
                  std::string(kSquare) + "S\n");
    ASSERT_EQ(widths.mesh.GetNumShapes(), 1);
    // The stored width is a fraction of the document height. The box height counts both ends, 50 -
    // 0 + 1 = 51, so a width of 2 becomes 2 * 480 / 51 units and is stored as 2 / 51, about 0.039.
    EXPECT_NEAR(widths.mesh.GetShape(0)->fMyStyle.fLineWidth, 2 * 480.0f / 51 / 480, 1e-6);
    // A prolog without an end: nothing after it.
    Import endless("%%BeginProlog\n" + std::string(kSquare) + "f\n");
    EXPECT_EQ(endless.mesh.GetNumPoints(), 0);
}

TEST(TextObjImport, BoundingBoxesAtTheIntLimitsScaleWidthsWithoutOverflow)
{
    // The height ury - lly + 1 of these boxes does not fit in an int.
    struct Case {
        const char* box;
        double height;
    };
    // In the second box ury - lly is 2147483647 and still fits; adding 1 takes it over the limit.
    // In the third the difference alone is already too large.
    const Case cases[] = {
        {"0 0 50 2147483647", 2147483648.0},
        {"0 -2147483648 50 -1", 2147483648.0},
        {"0 -2147483648 50 2147483647", 4294967296.0},
    };
    for (const Case& c : cases) {
        Import import("%%BoundingBox: " + std::string(c.box) + "\n2 w\n" + kSquare + "S\n");
        ASSERT_EQ(import.mesh.GetNumShapes(), 1) << c.box;
        // 2 w scaled by 480 / height, then divided by the document height 480.
        const double expected = 2.0 / c.height;
        // The expected widths are below 1e-9, so the tolerance is relative. A fixed one such as
        // 1e-6 would also accept a width of zero.
        EXPECT_NEAR(import.mesh.GetShape(0)->fMyStyle.fLineWidth, expected, expected * 1e-5) << c.box;
    }
}

TEST(TextObjImport, HugeOperandsAreSkippedAndLeaveEveryPointFinite)
{
    // Operands near the float limit, whose sums and midpoints overflow to infinity; the square after
    // them still imports.
    const std::string big = "340282346638528859811704183484516925440";
    const std::string damaged[] = {
        big + " 0 moveto\n" + big + " 0 rlineto\n0 5 rlineto\nfill\n",
        "0 0 moveto\n" + big + " 0 " + big + " 0 " + big + " 0 rcurveto\nfill\n",
        "0 0 m\n" + big + " 0 l\n" + big + " 10 " + big + " 10 v\nf\n",
    };
    for (const std::string& text : damaged) {
        Import import(text + kSquare + "f\n");
        // No damaged path contains (10, 10), so finding that point proves that the square after
        // the damage was imported.
        bool corner = false;
        for (int i = 0; i < import.mesh.GetNumPoints(); ++i) {
            const RV_Vector2 p = import.mesh.GetPoint(i)->fPos;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << text << " point " << i;
            corner = corner || (p.x == 10 && p.y == 10);
        }
        EXPECT_TRUE(corner) << text;
    }
    // A billion points out is still drawn.
    Import far("0 0 m\n1000000000 0 l\n1000000000 -10 l\nf\n");
    ASSERT_EQ(far.mesh.GetNumShapes(), 1);
    bool reached = false;
    // A float holds one billion exactly, so the exact comparison works.
    for (int i = 0; i < far.mesh.GetNumPoints(); ++i)
        reached = reached || far.mesh.GetPoint(i)->fPos.x == 1e9f;
    EXPECT_TRUE(reached);
}

TEST(TextObjImport, PostScriptWordsMoveAndDrawAsPostScriptDoes)
{
    // rlineto adds to the current point, so 5 0 leads from (10, 10) to (15, 10). lineto is
    // absolute: 5 10 means (5, 10), not (20, 20).
    Import import("10 10 moveto\n5 0 rlineto\n5 10 lineto\nfill\n");
    ASSERT_EQ(import.mesh.GetNumCurves(), 1);
    const std::vector<RV_Vector2> points = CurvePoints(import.mesh, 0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[1].x, 15);
    EXPECT_FLOAT_EQ(points[1].y, 10);
    EXPECT_FLOAT_EQ(points[2].x, 5);
    EXPECT_FLOAT_EQ(points[2].y, 10);
}

// A path ended without paint (a clipping path, "W n") is no part of the shape painted after it.
TEST(TextObjImport, AnUnpaintedPathStaysOutOfTheNextShape)
{
    for (const char* end : {"n\n", "N\n"}) {
        // Had the clipping path been kept for the next paint operator, its four corners would join
        // the square's and the shape would have 8 edges.
        Import import("0 0 m\n100 0 l\n100 100 l\n0 100 l\nh W\n" + std::string(end) + kSquare + "f\n");
        ASSERT_EQ(import.mesh.GetNumShapes(), 1) << end;
        EXPECT_EQ(import.mesh.GetShape(0)->GetNumEdges(), 4) << end;
    }
}

TEST(TextObjImport, ATwoPointFillHasNoEdgesAndKeepsOnePoint)
{
    // The shape gets no edge (a filled shape skips curves of two points), so the clean-up at the end
    // takes it; no closed two-point curve is left.
    Import import("0 0 m\n10 0 l\nf\n");
    EXPECT_EQ(import.mesh.GetNumShapes(), 0);
    for (int c = 0; c < import.mesh.GetNumCurves(); ++c)
        EXPECT_FALSE(import.mesh.GetCurve(c)->fClosed && import.mesh.GetCurve(c)->GetNumPoints() == 2);
}

class TextObjAlertTest : public WidgetTest {
protected:
    // Ends the alert the import shows (the window with the focus) and counts it.
    void AnswerAlert()
    {
        // Has to be arranged before the import, since the Import constructor does not return until
        // its alert has been closed. The test calls it once for each alert it expects.
        During([this](RV_Wnd* wnd) {
            ++fAlerts;
            wnd->EndModal(0, true);
        });
    }
    // Adds up over the whole test, so the second alert is expected to bring it to 2.
    int fAlerts = 0;
};

TEST_F(TextObjAlertTest, PdfFilesAndTooManyPointsStopWithAnAlert)
{
    AnswerAlert();
    // The first line decides: the square after it would import on its own, yet no point is added.
    Import pdf("%PDF-1.4\n" + std::string(kSquare) + "f\n");
    EXPECT_EQ(fAlerts, 1);
    EXPECT_EQ(pdf.mesh.GetNumPoints(), 0);

    std::string many;
    for (int i = 0; i < 2600; ++i) {
        // Squares of side 10 on a grid with a step of 20, 50 to a row, so neighbours never touch
        // and cannot share points. 2600 squares of 4 points make 10400.
        const int x = (i % 50) * 20, y = (i / 50) * 20;
        many += std::to_string(x) + " " + std::to_string(y) + " m\n" + std::to_string(x + 10) + " " +
                std::to_string(y) + " l\n" + std::to_string(x + 10) + " " + std::to_string(y + 10) + " l\n" +
                std::to_string(x) + " " + std::to_string(y + 10) + " l\nf\n";
    }
    AnswerAlert();
    Import big(many);
    EXPECT_EQ(fAlerts, 2);
    // The import stops soon after passing 10000 points and keeps what it has so far, so the count
    // lies between the limit and the full 10400.
    EXPECT_GT(big.mesh.GetNumPoints(), 10000);
    EXPECT_LT(big.mesh.GetNumPoints(), 10400);
    // No answer is arranged this time. With the limit lifted no alert may appear, so the counter
    // stays at 2 and all points arrive.
    Import unlimited(many, true);
    EXPECT_EQ(fAlerts, 2);
    EXPECT_EQ(unlimited.mesh.GetNumPoints(), 2600 * 4);
}

TEST(TextObjImport, PotraceOutputImportsOneFilledShapePerPath)
{
    if (!testtools::HaveTool("potrace"))
        GTEST_SKIP() << "potrace is not installed (tools/install-deps)";
    // Two black squares on white, 40 x 20 pixels, as a plain PBM.
    TempFolder folder;
    std::string pbm = "P1\n40 20\n";
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x)
            pbm += ((x >= 4 && x < 14) || (x >= 24 && x < 34)) && y >= 5 && y < 15 ? "1 " : "0 ";
        pbm += "\n";
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before potrace opens it.
    std::ofstream(folder.File("in.pbm")) << pbm;
    // -e asks for EPS, while -c and -q turn off compression and the short coding. Without those
    // two the path would not be written with plain PostScript operators that the importer can
    // read.
    const testtools::ToolResult run = testtools::RunTool(
        {"potrace", "-e", "-c", "-q", "-k", "0.5", "-o", folder.File("out.eps"), folder.File("in.pbm")});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string eps = TempFolder::Read(folder.File("out.eps"));
    // Checks the input before the import: if potrace wrote other operators, the failure shows up
    // here and not as a wrong shape count.
    for (const char* word : {"moveto", "rlineto", "fill", "setgray"})
        EXPECT_NE(eps.find(word), std::string::npos) << word;
    Import import(eps);
    EXPECT_EQ(import.mesh.GetNumShapes(), 2);
    // potrace scales by 10 and draws in pixel units: the squares' corners at 40 .. 140 and 240 .. 340.
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < import.mesh.GetNumPoints(); ++i) {
        minX = std::min(minX, import.mesh.GetPoint(i)->fPos.x);
        maxX = std::max(maxX, import.mesh.GetPoint(i)->fPos.x);
    }
    EXPECT_NEAR(minX, 40, 1.0);
    EXPECT_NEAR(maxX, 340, 1.0);
}

TEST(TextObjImport, PstoeditIllustratorFilesKeepTheirCoordinates)
{
    if (!testtools::HaveTool("pstoedit"))
        GTEST_SKIP() << "pstoedit is not installed (tools/install-deps)";
    TempFolder folder;
    std::ofstream(folder.File("in.ps"))
        << "%!PS\nnewpath 100 200 moveto 300 200 lineto 300 250 lineto 100 250 lineto closepath\n"
           "0 0 1 setrgbcolor fill\n"
           "newpath 50 50 moveto 60 120 140 120 150 50 curveto 2 setlinewidth stroke\nshowpage\n";
    const testtools::ToolResult run = testtools::RunTool(
        {"pstoedit", "-q", "-f", "ps2ai", folder.File("in.ps"), folder.File("out.ai")}, 60);
    ASSERT_EQ(run.status, 0) << run.out;
    Import import(TempFolder::Read(folder.File("out.ai")));
    ASSERT_GE(import.mesh.GetNumShapes(), 1);
    bool corner = false, curveEnd = false;
    for (int i = 0; i < import.mesh.GetNumPoints(); ++i) {
        const RV_Vector2 p = import.mesh.GetPoint(i)->fPos;
        // The corner belongs to the filled rectangle and the end point to the stroked curve, so
        // both paths must arrive at their original page coordinates. The corner may be off by up
        // to 0.001; the curve's end has to match exactly.
        corner = corner || ((p - RV_Vector2(300, 250)).Mag() < 0.001f);
        curveEnd = curveEnd || (p.x == 150 && p.y == 50);
    }
    EXPECT_TRUE(corner);
    EXPECT_TRUE(curveEnd);
}
