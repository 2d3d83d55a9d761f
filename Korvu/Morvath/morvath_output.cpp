/*
 * Turns finished spline lists into the text of vector file formats. output_get_handler maps a
 * format name to a writer through one table, and the writers share a signature, so a caller can
 * use them without knowing the format. The path writers give the start point of a list's first
 * spline and from then on only control and end points, so each spline must begin where the one
 * before it ended. The end of a spline is points[3], for straight pieces as well. Formats whose y
 * axis points down get their y values flipped on the way out.
 */
#include "Korvu/Morvath/morvath_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

const char* const version_string = "Morvath version 0.25";

namespace {

struct Format {
    const char* name;
    const char* description;
    output_write writer;
};

const Format kFormats[] = {
    {"eps", "Encapsulated PostScript", output_eps_writer},
    {"ai", "Adobe Illustrator", output_eps_writer},
    {"sk", "Sketch", output_sk_writer},
    {"svg", "Scalable Vector Graphics", output_svg_writer},
    {"fig", "XFIG 3.2", output_fig_writer},
    {"dxf", "DXF R14", output_dxf_writer},
    {"dxf12", "DXF R12", output_dxf12_writer},
};

// A whole number without decimals, anything else with three; a space after either.
void EpsNumber(FILE* file, float v)
{
    // Writes 12 as "12 " and 2.5 as "2.500 ". The test against zero turns negative zero into plain
    // 0, which would otherwise print as "-0".
    if (v == std::floor(v) && std::fabs(v) < 1e9f)
        std::fprintf(file, "%.0f ", v == 0 ? 0.0 : double(v));
    else
        std::fprintf(file, "%.3f ", double(v));
}

void EpsPoint(FILE* file, real_coordinate_type p)
{
    EpsNumber(file, p.x);
    EpsNumber(file, p.y);
}

bool SameColor(color_type a, color_type b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool HasCubic(const spline_list_type& list)
{
    for (uint32_t i = 0; i < list.length; ++i) {
        if (list.data[i].degree != linear)
            return true;
    }
    return false;
}

}  // namespace

output_write output_get_handler(const char* name)
{
    // Names must match exactly, including case. A null or unknown name gives a null pointer, which
    // the caller has to test before calling it.
    for (const Format& f : kFormats) {
        if (name && std::strcmp(name, f.name) == 0)
            return f.writer;
    }
    return nullptr;
}

int output_eps_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape)
{
    const time_t now = std::time(nullptr);
    // asctime_r needs at least 26 bytes. If either time call fails, the string stays empty and the
    // date comment is written without a value.
    char date[32] = "";
    struct tm local;
    if (localtime_r(&now, &local) && asctime_r(&local, date))
        date[24] = '\0';  // the 24-character form, without its line end
    std::fprintf(file, "%%!PS-Adobe-3.0 EPSF-3.0\n");
    std::fprintf(file, "%%%%Creator: Adobe Illustrator by %s\n", version_string);
    std::fprintf(file, "%%%%Title: %s\n", name ? name : "");
    std::fprintf(file, "%%%%CreationDate: %s\n", date);
    std::fprintf(file, "%%%%BoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    std::fprintf(file, "%%%%DocumentData: Clean7Bit\n");
    std::fprintf(file, "%%%%EndComments\n");
    std::fprintf(file, "%%%%BeginProlog\n");
    static const char* const kProlog[] = {
        "/bd { bind def } bind def",
        "/incompound false def",
        "/m { moveto } bd",
        "/l { lineto } bd",
        "/c { curveto } bd",
        "/F { incompound not {fill} if } bd",
        "/f { closepath F } bd",
        "/*u { /incompound true def } bd",
        "/*U { /incompound false def f} bd",
        "/k { setcmykcolor } bd",
    };
    for (const char* line : kProlog)
        std::fprintf(file, "%s\n", line);
    std::fprintf(file, "%%%%EndProlog\n%%%%BeginSetup\n%%%%EndSetup\n");
    for (uint32_t l = 0; l < shape.length; ++l) {
        const spline_list_type& list = shape.data[l];
        // Neighbouring lists of one colour form a single compound path between *u and *U. While
        // incompound is true, f merely closes a subpath; *U clears the flag and calls f again,
        // which fills everything gathered. Holes come out because their outlines run against the
        // outer ones, so a hole has to follow its outer outline with no other colour between them.
        if (l == 0 || !SameColor(list.color, shape.data[l - 1].color)) {
            if (l != 0)
                std::fprintf(file, "*U\n");
            // RGB becomes CMYK by taking the part common to all three complements as black. Colour
            // (100, 150, 200) has complements 155, 105, 55, so k = 55 and the line starts with
            // 100/255, 50/255, 0 and 55/255.
            const int r = 255 - list.color.r, g = 255 - list.color.g, b = 255 - list.color.b;
            const int k = std::min(r, std::min(g, b));
            std::fprintf(file, "%f %f %f %f k\n", (r - k) / 255.0, (g - k) / 255.0, (b - k) / 255.0,
                         k / 255.0);
            std::fprintf(file, "*u\n");
        }
        // A list without splines has no start: it only closes its (empty) path.
        if (list.length > 0) {
            EpsPoint(file, list.data[0].points[0]);
            std::fprintf(file, "m\n");
        }
        for (uint32_t i = 0; i < list.length; ++i) {
            const spline_type& s = list.data[i];
            if (s.degree == linear) {
                EpsPoint(file, s.points[3]);
                std::fprintf(file, "l\n");
            } else {
                EpsPoint(file, s.points[1]);
                std::fputc(' ', file);
                EpsPoint(file, s.points[2]);
                std::fputc(' ', file);
                EpsPoint(file, s.points[3]);
                std::fprintf(file, " c \n");
            }
        }
        std::fprintf(file, "f\n");
    }
    // Closes and fills the last group, since the loop ends a group only when a new colour starts.
    if (shape.length > 0)
        std::fprintf(file, "*U\n");
    std::fprintf(file, "%%%%Trailer\n%%%%EOF\n");
    return 0;
}

int output_sk_writer(FILE* file, const char*, int, int, int, int, spline_list_array_type shape)
{
    std::fprintf(file, "##Sketch 1 0\ndocument()\nlayer('Layer 1',1,1,0,0)\nguess_cont()\n");
    for (uint32_t l = 0; l < shape.length; ++l) {
        const spline_list_type& list = shape.data[l];
        // An empty list has no data[0], so it has to be skipped before the start point is read.
        if (list.length == 0)
            continue;
        std::fprintf(file, "fp((%g,%g,%g))\n", list.color.r / 255.0, list.color.g / 255.0,
                     list.color.b / 255.0);
        std::fprintf(file, "le()\nb()\n");
        std::fprintf(file, "bs(%g,%g,0)\n", double(list.data[0].points[0].x),
                     double(list.data[0].points[0].y));
        for (uint32_t i = 0; i < list.length; ++i) {
            const spline_type& s = list.data[i];
            // A straight piece needs just its end; a curve gives both control points and then its
            // end. The current point is carried over from the piece before.
            if (s.degree == linear)
                std::fprintf(file, "bs(%g,%g,0)\n", double(s.points[3].x), double(s.points[3].y));
            else
                std::fprintf(file, "bc(%g,%g,%g,%g,%g,%g,0)\n", double(s.points[1].x), double(s.points[1].y),
                             double(s.points[2].x), double(s.points[2].y), double(s.points[3].x),
                             double(s.points[3].y));
        }
        std::fprintf(file, "bC()\n");
    }
    return 0;
}

int output_svg_writer(FILE* file, const char*, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape)
{
    // The box supplies the size alone and the coordinates are not shifted by it, so the drawing
    // fills the image when llx and lly are 0.
    const int width = urx - llx, height = ury - lly;
    std::fprintf(file, "<?xml version=\"1.0\" standalone=\"yes\"?>\n");
    std::fprintf(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", width,
                 height);
    for (uint32_t l = 0; l < shape.length; ++l) {
        const spline_list_type& list = shape.data[l];
        if (list.length == 0)
            continue;
        std::fprintf(file, "<path style=\"fill:#%02x%02x%02x; stroke:none\" d=\"", list.color.r, list.color.g,
                     list.color.b);
        // SVG counts y downwards from the top edge. With height 100, a point at y = 30 is written
        // as 70. Control points need the same flip as the ends, or the curves would bend the wrong
        // way.
        auto Y = [&](float y) { return double(height) - double(y); };
        std::fprintf(file, "M%g %g", double(list.data[0].points[0].x), Y(list.data[0].points[0].y));
        for (uint32_t i = 0; i < list.length; ++i) {
            const spline_type& s = list.data[i];
            if (s.degree == linear)
                std::fprintf(file, "L%g %g", double(s.points[3].x), Y(s.points[3].y));
            else
                std::fprintf(file, "C%g %g %g %g %g %g", double(s.points[1].x), Y(s.points[1].y),
                             double(s.points[2].x), Y(s.points[2].y), double(s.points[3].x),
                             Y(s.points[3].y));
        }
        std::fprintf(file, "z\"/>\n");
    }
    std::fprintf(file, "</svg>\n");
    return 0;
}

int output_fig_writer(FILE* file, const char*, int, int, int, int ury, spline_list_array_type shape)
{
    std::fprintf(file, "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n");
    // User colours 32 and up, one per distinct list colour in order of use.
    std::vector<color_type> colours;
    // Returns the number of a colour and defines it on first use. The vector has already grown
    // when the number is formed, so the first colour gets 31 + 1 = 32, the same value that the
    // search loop returns for index 0 later.
    auto ColourIndex = [&](color_type c) {
        for (size_t i = 0; i < colours.size(); ++i) {
            if (SameColor(colours[i], c))
                return int(32 + i);
        }
        colours.push_back(c);
        std::fprintf(file, "0 %d #%02x%02x%02x\n", int(31 + colours.size()), c.r, c.g, c.b);
        return int(31 + colours.size());
    };
    // One pixel is 15 units, with a margin of 300. x = 10 gives 450; with ury = 100, y = 40 gives
    // 60 * 15 + 300 = 1200, as y runs downwards here.
    auto X = [](float x) { return long(std::lround(double(x) * 15 + 300)); };
    auto Y = [&](float y) { return long(std::lround((double(ury) - double(y)) * 15 + 300)); };
    for (uint32_t l = 0; l < shape.length; ++l) {
        const spline_list_type& list = shape.data[l];
        if (list.length == 0)
            continue;
        // Inner outlines are filled white.
        const int colour = list.clockwise ? 7 : ColourIndex(list.color);
        std::vector<real_coordinate_type> points;
        points.push_back(list.data[0].points[0]);
        for (uint32_t i = 0; i < list.length; ++i) {
            const spline_type& s = list.data[i];
            if (s.degree != linear) {
                // Curves are sampled at four inner parameters and then at their end, so a list of
                // one line and one cubic yields 1 + 1 + 5 = 7 points. t = 0 is left out because
                // that point is already there as the previous end.
                for (float t : {0.2f, 0.4f, 0.6f, 0.8f})
                    points.push_back(evaluate_spline(s, t));
            }
            points.push_back(s.points[3]);
        }
        // One curved piece is enough to write the whole list as a spline record; a list of
        // straight pieces alone becomes a polyline.
        const bool spline = HasCubic(list);
        if (spline)
            std::fprintf(file, "3 5 0 0 %d %d 50 -1 20 0.000 0 0 0 %zu\n", colour, colour, points.size());
        else
            std::fprintf(file, "2 3 0 0 %d %d 50 -1 20 0.000 0 0 -1 0 0 %zu\n", colour, colour,
                         points.size());
        for (const real_coordinate_type& p : points)
            std::fprintf(file, " %ld %ld", X(p.x), Y(p.y));
        std::fprintf(file, "\n");
        if (spline) {
            // A spline record carries one shape factor per point, so this loop has to run over the
            // same points as the count in the record's head. The two ends get 0 and the points
            // between them -1.
            for (size_t i = 0; i < points.size(); ++i)
                std::fprintf(file, " %s", i == 0 || i + 1 == points.size() ? "0.000" : "-1.000");
            std::fprintf(file, "\n");
        }
    }
    return 0;
}

int output_dxf_writer(FILE* file, const char*, int, int, int, int, spline_list_array_type shape)
{
    std::fprintf(file, "  0\nSECTION\n  2\nENTITIES\n");
    for (uint32_t l = 0; l < shape.length; ++l) {
        const spline_list_type& list = shape.data[l];
        if (list.length == 0)
            continue;
        // Each piece as a cubic Bezier: straight ones with their ends as control points.
        std::vector<real_coordinate_type> controls;
        controls.push_back(list.data[0].points[0]);
        for (uint32_t i = 0; i < list.length; ++i) {
            const spline_type& s = list.data[i];
            // Doubling the ends as control points keeps the piece straight while giving it three
            // new points like any other, which the knot formula below relies on.
            const bool straight = s.degree == linear;
            controls.push_back(straight ? s.points[0] : s.points[1]);
            controls.push_back(straight ? s.points[3] : s.points[2]);
            controls.push_back(s.points[3]);
        }
        // A cubic B-spline needs four more knots than control points. Two pieces have 1 + 2 * 3 =
        // 7 control points and so 11 knots.
        const size_t knots = controls.size() + 4;
        std::fprintf(file, "  0\nSPLINE\n  8\n0\n 70\n     8\n 71\n     3\n 72\n%6zu\n 73\n%6zu\n", knots,
                     controls.size());
        for (size_t k = 0; k < knots; ++k) {
            // Clamped ends and triple inner knots: each piece stays the Bezier it was.
            const size_t pieces = (controls.size() - 1) / 3;
            // For two pieces the knots are 0 0 0 0 1 1 1 2 2 2 2: k = 4 to 6 gives 1 + (k - 4) / 3
            // = 1, and k = 7 onwards gives the number of pieces. A single piece has no inner knots
            // and gives 0 0 0 0 1 1 1 1.
            const size_t v = k < 4 ? 0 : (k >= knots - 4 ? pieces : 1 + (k - 4) / 3);
            std::fprintf(file, " 40\n%zu.0\n", v);
        }
        for (const real_coordinate_type& p : controls)
            std::fprintf(file, " 10\n%f\n 20\n%f\n 30\n0.0\n", double(p.x), double(p.y));
    }
    std::fprintf(file, "  0\nENDSEC\n  0\nEOF\n");
    return 0;
}

int output_dxf12_writer(FILE*, const char*, int, int, int, int, spline_list_array_type)
{
    return 0;
}
