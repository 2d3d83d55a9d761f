// Helpers for the vector layer's 3D form tests: curves and shapes made in a layer's mesh.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"

#include <vector>

namespace vector3dtest {

// The corners of a square of half size h around the origin, counter-clockwise.
inline std::vector<RV_Vector2> Square(float h)
{
    return {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
}

// A curve through the points (peaked: straight segments); returns its index in the mesh.
inline int AddCurve(MeshLayer* layer, const std::vector<RV_Vector2>& points, bool closed, bool peaked)
{
    M_Mesh* mesh = layer->Mesh();
    const int index = mesh->GetNumCurves();
    M_Curve* curve = mesh->AddCurve();
    for (size_t i = 0; i < points.size(); i++) {
        curve->AddPoint(mesh->NewPoint(points[i], 0), static_cast<int>(i), 0);
        if (peaked)
            curve->SetCurvature(static_cast<int>(i), M_Curve::kPeaked, 0);
    }
    curve->fClosed = closed;
    return index;
}

// A shape of every segment of the curve.
inline M_Shape* AddShape(MeshLayer* layer, int curveIndex, bool filled)
{
    M_Mesh* mesh = layer->Mesh();
    M_Shape* shape = new M_Shape(0);
    const int segments = mesh->GetCurve(curveIndex)->GetNumSegments();
    for (int e = 0; e < segments; e++)
        shape->AddEdge(curveIndex, e, 0);
    shape->fHasFill = filled;
    shape->fFillAllowed = filled;
    shape->fHasOutline = true;
    mesh->AddShape(shape);
    return shape;
}

}  // namespace vector3dtest
