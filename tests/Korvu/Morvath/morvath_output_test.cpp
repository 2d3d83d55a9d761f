// The output writers: the EPS text the artwork importer reads, checked line by line and rendered
// back with Ghostscript against the traced mask; SVG checked with xmllint; the format table.
#include "Korvu/Morvath/morvath_output.h"

#include "tests/Korvu/Morvath/morvath_test_support.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a writer into memory and returns its text. The title and the lower left corner (0, 0) are
// fixed; callers choose only the upper right corner. The shape's lists and splines must stay alive
// until the call returns.
std::string Write(output_write writer, spline_list_array_type shape, int urx = 10, int ury = 10)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    writer(file, "trace.eps", 0, 0, urx, ury, shape);
    // Closing the stream brings text and size up to date, so it must come before they are read.
    // The buffer then belongs to the caller, hence the free after the copy.
    std::fclose(file);
    std::string out(text, size);
    std::free(text);
    return out;
}

// Both ends are doubled to fill the four control points. evaluate_spline runs a linear spline
// between its first two points, which are equal here, so it would stay at the start; these lines
// are meant for the writers.
spline_type Line(float x0, float y0, float x1, float y1)
{
    return spline_type{{{x0, y0}, {x0, y0}, {x1, y1}, {x1, y1}}, linear, 0};
}

std::string ColourLine(uint8_t r, uint8_t g, uint8_t b)
{
    spline_type s = Line(0, 0, 1, 1);
    spline_list_type list{&s, 1, false, {r, g, b}};
    const std::string eps = Write(output_eps_writer, spline_list_array_type{&list, 1});
    // The first line ending in " k" sets the colour. The cut starts after the newline before it
    // and keeps the " k" without its own newline.
    const size_t end = eps.find(" k\n");
    const size_t start = eps.rfind('\n', end) + 1;
    return eps.substr(start, end + 2 - start);
}

// The pixels of a binary PPM (P6, maximum 255) as Ghostscript writes it; empty when it is not one.
std::vector<unsigned char> ReadPpm(const std::string& image, int* width, int* height)
{
    std::istringstream in(image);
    std::string magic;
    int maximum = 0;
    in >> magic;
    // Comment lines are skipped before the width and before the height, but not between the height
    // and the maximum.
    while (in >> std::ws && in.peek() == '#')
        in.ignore(1 << 20, '\n');
    in >> *width;
    while (in >> std::ws && in.peek() == '#')
        in.ignore(1 << 20, '\n');
    in >> *height >> maximum;
    in.get();  // the one blank after the maximum
    if (magic != "P6" || maximum != 255 || *width <= 0 || *height <= 0)
        return {};
    std::vector<unsigned char> pixels(size_t(*width) * *height * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    // Too few pixel bytes also give an empty result, although width and height are already set by
    // then; callers must check the vector before indexing it.
    if (size_t(in.gcount()) != pixels.size())
        return {};
    return pixels;
}

}  // namespace

// Names are case-sensitive, "eps" and "ai" share one writer, and both an unknown name and a null
// one give null.
TEST(MorvathOutput, TheFormatTableFindsWritersByExactName)
{
    EXPECT_EQ(output_get_handler("eps"), &output_eps_writer);
    EXPECT_EQ(output_get_handler("ai"), &output_eps_writer);
    EXPECT_EQ(output_get_handler("svg"), &output_svg_writer);
    EXPECT_EQ(output_get_handler("dxf12"), &output_dxf12_writer);
    EXPECT_EQ(output_get_handler("EPS"), nullptr);
    EXPECT_EQ(output_get_handler("pdf"), nullptr);
    EXPECT_EQ(output_get_handler(nullptr), nullptr);
}

TEST(MorvathOutput, EpsHeaderAndAnEmptyArray)
{
    const std::string eps = Write(output_eps_writer, spline_list_array_type{nullptr, 0}, 400, 300);
    // With start position 0, rfind can match only at the very beginning, which makes this a
    // starts-with test.
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator by Morvath version 0.25\n"
                        "%%Title: trace.eps\n%%CreationDate: ",
                        0),
              0u);
    EXPECT_NE(
        eps.find("\n%%BoundingBox: 0 0 400 300\n%%DocumentData: Clean7Bit\n%%EndComments\n%%BeginProlog\n"
                 "/bd { bind def } bind def\n"),
        std::string::npos);
    EXPECT_NE(eps.find("/k { setcmykcolor } bd\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n%%Trailer\n%%EOF\n"),
              std::string::npos);
    // Cut after the prolog, so that only operators used in the drawing count, not any defined
    // before it.
    const std::string body = eps.substr(eps.find("%%EndSetup"));
    EXPECT_EQ(body.find("*u"), std::string::npos);
    EXPECT_EQ(body.find("*U"), std::string::npos);
    // The date is the 24-character form.
    const size_t date = eps.find("%%CreationDate: ") + 16;
    EXPECT_EQ(eps.find('\n', date) - date, 24u);
}

// Black must come out as black ink alone, not as three full colours. For (255, 127, 0) the largest
// channel is 255, so black is 0, and magenta is (255 - 127) / 255 = 0.501961.
TEST(MorvathOutput, EpsColoursAreCmyk)
{
    EXPECT_EQ(ColourLine(0, 0, 0), "0.000000 0.000000 0.000000 1.000000 k");
    EXPECT_EQ(ColourLine(255, 0, 0), "0.000000 1.000000 1.000000 0.000000 k");
    EXPECT_EQ(ColourLine(255, 255, 255), "0.000000 0.000000 0.000000 0.000000 k");
    EXPECT_EQ(ColourLine(255, 127, 0), "0.000000 0.501961 1.000000 0.000000 k");
}

// Neighbouring lists of one colour share a single *u ... *U group and one colour line, which is
// how a clockwise hole stays with its block; the red list closes that group and opens another.
// Whole coordinates are written without decimals, others with three. A spline's start is written
// only for the first of its list, since later ones continue from the current point.
TEST(MorvathOutput, EpsPathsAndCompoundRuns)
{
    spline_type first[2] = {Line(12, 7.5f, 4, 5), {{{4, 5}, {1, 2}, {3, 4}, {5, 6}}, cubic, 0}};
    spline_type second[1] = {Line(-3, 0, 12, 7.5f)};
    spline_type third[1] = {Line(0, 0, 1, 1)};
    spline_list_type lists[3] = {
        {first, 2, false, {0, 0, 0}}, {second, 1, true, {0, 0, 0}}, {third, 1, false, {255, 0, 0}}};
    const std::string eps = Write(output_eps_writer, spline_list_array_type{lists, 3});
    const std::string body = eps.substr(eps.find("%%EndSetup\n") + 11);
    EXPECT_EQ(body,
              "0.000000 0.000000 0.000000 1.000000 k\n*u\n"
              "12 7.500 m\n4 5 l\n1 2  3 4  5 6  c \nf\n"
              "-3 0 m\n12 7.500 l\nf\n"
              "*U\n0.000000 1.000000 1.000000 0.000000 k\n*u\n"
              "0 0 m\n1 1 l\nf\n*U\n%%Trailer\n%%EOF\n");
}

TEST(MorvathOutput, SvgIsWellFormed)
{
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (tools/install-deps)";
    TestBitmap b = TestBitmap::FromRows({"........", ".####...", ".#..#.##", ".####.##", "........"});
    Outlines outlines(b.bitmap, true);
    Splines splines(outlines.list, DialogOptions());
    TempFolder folder;
    const std::string path = folder.File("trace.svg");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(path) << Write(output_svg_writer, splines.array, 8, 5);
    const testtools::ToolResult result = testtools::RunTool({"xmllint", "--noout", path});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(TempFolder::Read(path).find("fill:#000000"), std::string::npos);
}

TEST(MorvathOutput, GhostscriptRendersTheTracedPictureLikeItsMask)
{
    if (!testtools::HaveTool("gs"))
        GTEST_SKIP() << "Ghostscript is not installed (tools/install-deps)";
    // 400 x 400: a disc, a square with a square hole, and a triangle.
    const int n = 400;
    TestBitmap b(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const bool disc = (x - 110) * (x - 110) + (y - 110) * (y - 110) < 80 * 80;
            // The hole is 60 x 60 = 3600 pixels, more than the 3200 allowed to differ below, so
            // filling it in would fail the test by itself.
            const bool square =
                x >= 220 && x < 360 && y >= 60 && y < 200 && !(x >= 260 && x < 320 && y >= 100 && y < 160);
            const bool triangle = y >= 240 && y < 370 && std::abs(x - 200) < (y - 240);
            b.pixels[size_t(y) * n + x] = disc || square || triangle ? 0 : 255;
        }
    }
    Outlines outlines(b.bitmap, true);
    Splines splines(outlines.list, DialogOptions());
    ASSERT_EQ(splines.status, 0);
    TempFolder folder;
    const std::string eps = folder.File("trace.eps");
    const std::string ppm = folder.File("trace.ppm");
    std::ofstream(eps) << Write(output_eps_writer, splines.array, n, n);
    // At 72 dots per inch one EPS unit is one pixel, and the crop to the bounding box gives an
    // image of exactly n x n to lay over the mask.
    const testtools::ToolResult gs =
        testtools::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                            "-sDEVICE=ppmraw", "-o", ppm, eps},
                           60);
    ASSERT_EQ(gs.status, 0) << gs.out;
    const std::string image = TempFolder::Read(ppm);
    // P6, width, height, maximum, then one blank and the pixels; "#" starts a comment line.
    std::vector<int> header;
    size_t at = 2;
    while (header.size() < 3 && at < image.size()) {
        if (image[at] == '#') {
            at = image.find('\n', at);
        } else if (std::isdigit(static_cast<unsigned char>(image[at]))) {
            size_t used = 0;
            header.push_back(std::stoi(image.substr(at, 12), &used));
            at += used;
            // Skips the step below, so that after the third number the position is on the blank
            // that follows it.
            continue;
        }
        ++at;
    }
    ++at;  // the one blank after the maximum
    ASSERT_EQ(image.compare(0, 2, "P6"), 0);
    ASSERT_EQ(header, (std::vector<int>{n, n, 255}));
    ASSERT_GE(image.size(), at + size_t(n) * n * 3);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(image.data()) + at;
    int differ = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The picture is black on white, so the red channel alone tells ink from paper.
            const bool ink = pixels[(size_t(y) * n + x) * 3] < 128;
            differ += ink != (b.pixels[size_t(y) * n + x] == 0);
        }
    }
    // Only along edges: under 2 % of the pixels.
    EXPECT_LT(differ, n * n / 50) << differ << " pixels differ";
}

TEST(MorvathOutput, GhostscriptReadsThePrologsCmykColour)
{
    if (!testtools::HaveTool("gs"))
        GTEST_SKIP() << "Ghostscript is not installed (tools/install-deps)";
    // A red square, written as "0 1 1 0 k", over the whole 20 x 20 box.
    spline_type sides[4] = {Line(0, 0, 20, 0), Line(20, 0, 20, 20), Line(20, 20, 0, 20), Line(0, 20, 0, 0)};
    spline_list_type list{sides, 4, false, {255, 0, 0}};
    TempFolder folder;
    const std::string eps = folder.File("red.eps");
    const std::string ppm = folder.File("red.ppm");
    std::ofstream(eps) << Write(output_eps_writer, spline_list_array_type{&list, 1}, 20, 20);
    const testtools::ToolResult gs =
        testtools::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                            "-sDEVICE=ppmraw", "-o", ppm, eps},
                           60);
    ASSERT_EQ(gs.status, 0) << gs.out;
    int width = 0, height = 0;
    const std::vector<unsigned char> pixels = ReadPpm(TempFolder::Read(ppm), &width, &height);
    ASSERT_EQ(width, 20);
    ASSERT_EQ(height, 20);
    // Must hold before the centre pixel's address is taken: row 10, column 10 starts at byte (10 *
    // 20 + 10) * 3 = 630.
    ASSERT_FALSE(pixels.empty());
    // Ghostscript's default CMYK conversion gives about (237, 28, 36) for pure magenta and yellow.
    const unsigned char* centre = &pixels[(size_t(10) * width + 10) * 3];
    // The tolerance of 12 still tells the CMYK colour from a plain RGB red: (255, 0, 0) would miss
    // all three ranges, being 18, 28 and 36 away.
    EXPECT_NEAR(centre[0], 237, 12);
    EXPECT_NEAR(centre[1], 28, 12);
    EXPECT_NEAR(centre[2], 36, 12);
}
