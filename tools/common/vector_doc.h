// Building blocks of the content generators in tools/: closed filled shapes with black outlines in
// a vector layer, point rings, folders, and documents written the same on every run.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vectordoc {

using Points = std::vector<RV_Vector2>;

// A closed outline of the points, filled, with an outline of the line colour; curvature 0 keeps
// corners.
inline void AddShape(MeshLayer* layer, const Points& points, rgb_color fill, float curvature,
                     rgb_color line = rgb_color{0, 0, 0, 255}, bool outline = true)
{
    M_Mesh& mesh = *layer->Mesh();
    const int curveIndex = mesh.GetNumCurves();
    M_Curve* curve = mesh.AddCurve();
    for (size_t k = 0; k < points.size(); ++k) {
        curve->AddPoint(mesh.NewPoint(points[k], 0), static_cast<int>(k), 0);
        curve->SetCurvature(static_cast<int>(k), curvature, 0);
    }
    curve->fClosed = true;
    auto* shape = new M_Shape(0);
    for (size_t k = 0; k < points.size(); ++k)
        shape->AddEdge(curveIndex, static_cast<int>(k), 0);
    shape->fHasFill = true;
    shape->fHasOutline = outline;
    shape->fMyStyle.fDefineFillCol = true;
    shape->fMyStyle.fFillCol.SetValue(0, fill);
    shape->fMyStyle.fFillCol.value = fill;
    shape->fMyStyle.fDefineLineCol = true;
    shape->fMyStyle.fLineCol.SetValue(0, line);
    shape->fMyStyle.fLineCol.value = line;
    mesh.AddShape(shape);
}

// n points on the ellipse about (cx, cy), starting on its right.
inline Points Ellipse(float cx, float cy, float rx, float ry, int n = 8)
{
    Points points;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        points.push_back(
            RV_Vector2(static_cast<float>(cx + rx * std::cos(a)), static_cast<float>(cy + ry * std::sin(a))));
    }
    return points;
}

// The document text without its layers' "random_num" lines: each new layer draws that number
// from the system, and a layer read without one takes it from its place in the text, so the
// files come out the same on every run. tool names the program in its messages.
inline bool Write(QuroDoc& doc, const std::string& path, const char* tool)
{
    // A disk stream: documents in memory carry fields a file does not.
    const std::string draft = path + ".draft";
    RV_FileStream stream;
    if (stream.Open(draft.c_str(), false) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, draft.c_str());
        return false;
    }
    doc.Save(&stream, nullptr);
    stream.Close();
    std::ifstream lines(draft, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of('\t');
        if (start != std::string::npos && line.compare(start, 11, "random_num ") == 0)
            continue;
        out << line << '\n';
    }
    lines.close();
    std::remove(draft.c_str());
    if (!out)
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return static_cast<bool>(out);
}

// root/name, made when missing.
inline std::string Folder(const std::string& root, const char* name)
{
    const std::string dir = root + "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace vectordoc
