// Legacy "cMesh" and "cSkeleton" texts for the tests: records built from their parts, so a test
// states only what it is about.
#pragma once

#include <string>
#include <vector>

namespace legacytest {

// A number channel holding one key at frame 0.
inline std::string Val(const std::string& v)
{
    return "1 0 0 1 " + v;
}

// A point record: position (x y), width, parent bone, the selected flag ("" when the block has no
// selection) and its curve references as "curve position" pairs.
inline std::string Point(const std::string& xy, const std::vector<std::string>& refs,
                         const std::string& selected = "", const std::string& width = "-1",
                         const std::string& parent = "-1")
{
    std::string text =
        "1 0 0 1 " + xy + " " + width + " " + parent + " " + selected + " " + std::to_string(refs.size());
    for (const std::string& r : refs)
        text += " " + r;
    return text + "\n";
}

// A curve record over the point indices, every curvature 0.
inline std::string Curve(const std::vector<int>& points, bool closed)
{
    std::string text = std::to_string(points.size()) + (closed ? " true" : " false");
    for (int p : points)
        text += " " + std::to_string(p) + " " + Val("0");
    return text + "\n";
}

// A shape record: edges as "curve segment" pairs, fill flag and colour (r g b a), line width and
// the three effect slots (ids with their parameters).
inline std::string Shape(const std::vector<std::string>& edges, bool fill = true,
                         const std::string& fillColor = "255 0 0 255", const std::string& width = "0",
                         const std::string& effects = "-1 -1 -1", const std::string& selected = "",
                         const std::string& name = "Shape")
{
    std::string text = "\"" + name + "\" " + std::to_string(edges.size()) + " " + selected + " " +
                       (fill ? "true " : "false ") + "1 0 0 1 " + fillColor + " " + width +
                       " 1 0 0 1 0 0 0 255 " + effects;
    for (const std::string& e : edges)
        text += " " + e;
    return text + "\n";
}

inline std::string Group(const std::string& name, const std::vector<int>& points)
{
    std::string text = "\"" + name + "\" " + std::to_string(points.size());
    for (int p : points)
        text += " " + std::to_string(p);
    return text + "\n";
}

// A unit square of corners (-0.5, -0.5) ... (0.5, 0.5): four points on one closed curve, one shape.
inline std::string Square(const std::string& fillColor = "255 0 0 255")
{
    return "cMesh\nnum_points 4\n" + Point("-0.5 -0.5", {"0 0"}) + Point("0.5 -0.5", {"0 1"}) +
           Point("0.5 0.5", {"0 2"}) + Point("-0.5 0.5", {"0 3"}) + "num_curves 1\n" +
           Curve({0, 1, 2, 3}, true) + "num_shapes 1\n" +
           Shape({"0 0", "0 1", "0 2", "0 3"}, true, fillColor) + "end_cMesh\n";
}

}  // namespace legacytest

namespace legacytest {

// A bone record of a version 9 or 10 file (scale control and scale channel included), or of
// version 8 (without both); selected "" when the block has no selection.
inline std::string Bone(const std::string& name, int parent, int version = 10,
                        const std::string& selected = "", int angleParent = -1, int posParent = -1,
                        int scaleParent = -1)
{
    std::string text = "\"" + name + "\" " + std::to_string(parent) + " " + std::to_string(angleParent) +
                       " 0.5 " + std::to_string(posParent) + " 1 2 ";
    if (version >= 9)
        text += std::to_string(scaleParent) + " 0.75 ";
    text += selected + " 0.3 true -1 1 ";
    text += "1 0 0 1 0.1 0.2 ";  // position
    text += "1 0 0 1 1 ";        // angle
    if (version >= 9)
        text += "2 0 0 1 2 10 1 3 ";  // scale
    text += "1 0 0 1 true 1 0 0 1 0 0 1 0 0 1 0\n";
    return text;
}

}  // namespace legacytest
