// Straight-edged curves and filled polygons built point by point in a vector layer, for the tests
// of the editing view and of its script bindings.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"

#include <vector>

// A closed polygon of corners (curvature 0) in a vector layer, filled, with no outline.
inline M_Curve* AddPolygon(MeshLayer* layer, const std::vector<RV_Vector2>& corners, rgb_color fill,
                           bool withShape = true)
{
    M_Mesh& mesh = *layer->Mesh();
    const int curveIndex = mesh.GetNumCurves();
    M_Curve* curve = mesh.AddCurve();
    for (size_t k = 0; k < corners.size(); ++k) {
        curve->AddPoint(mesh.NewPoint(corners[k], 0), static_cast<int>(k), 0);
        curve->SetCurvature(static_cast<int>(k), 0.0f, 0);
    }
    curve->fClosed = true;
    if (withShape) {
        auto* shape = new M_Shape(0);
        for (size_t k = 0; k < corners.size(); ++k)
            shape->AddEdge(curveIndex, static_cast<int>(k), 0);
        shape->fHasFill = true;
        shape->fHasOutline = false;
        shape->fMyStyle.fDefineFillCol = true;
        shape->fMyStyle.fFillCol.SetValue(0, fill);
        shape->fMyStyle.fFillCol.value = fill;
        mesh.AddShape(shape);
    }
    return curve;
}

// An open two-point curve (a straight segment).
inline void AddLine(MeshLayer* layer, RV_Vector2 a, RV_Vector2 b)
{
    M_Mesh& mesh = *layer->Mesh();
    M_Curve* curve = mesh.AddCurve();
    curve->AddPoint(mesh.NewPoint(a, 0), 0, 0);
    curve->AddPoint(mesh.NewPoint(b, 0), 1, 0);
    curve->SetCurvature(0, 0.0f, 0);
    curve->SetCurvature(1, 0.0f, 0);
    curve->fClosed = false;
}

// The corners of an axis-aligned square of half side half around (cx, cy), counter-clockwise.
inline std::vector<RV_Vector2> Square(float cx, float cy, float half)
{
    return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}
