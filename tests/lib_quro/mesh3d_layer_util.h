// Helpers for the 3D layer tests: a cube model written as OBJ, small meshes made in memory, and a
// document that renders one 3D layer.
#pragma once

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace mesh3dlayertest {

// A unit cube centred on the origin, six quads wound counter-clockwise seen from outside.
inline std::string CubeObj()
{
    return "# cube\n"
           "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
           "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
           "f 5 6 7 8\nf 2 1 4 3\nf 1 5 8 4\nf 6 2 3 7\nf 8 7 3 4\nf 1 2 6 5\n";
}

inline std::string WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// One quad facing the viewer, from (x0, y0) to (x1, y1) at depth z, in material `material`.
inline void AddQuad(M_Mesh3D* mesh, float x0, float y0, float x1, float y1, float z, int material)
{
    const int a = mesh->AddPoint(RV_Vector3(x0, y0, z));
    const int b = mesh->AddPoint(RV_Vector3(x1, y0, z));
    const int c = mesh->AddPoint(RV_Vector3(x1, y1, z));
    const int d = mesh->AddPoint(RV_Vector3(x0, y1, z));
    M_Face3D* face = new M_Face3D;
    face->numP = 4;
    face->p1 = a;
    face->p2 = b;
    face->p3 = c;
    face->p4 = d;
    face->matID = material;
    mesh->AddFace(face);
}

// A document of the size with the layer as its only layer (owned by the document).
inline std::unique_ptr<QuroDoc> DocumentWith(Mesh3DLayer* layer, int width, int height)
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(width, height);
    doc->SetBackCol(rgb_color{255, 255, 255, 255});
    doc->AddLayer(layer, true);
    return doc;
}

}  // namespace mesh3dlayertest
