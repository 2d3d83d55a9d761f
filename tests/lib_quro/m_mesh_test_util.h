// Builders for the mesh and shape tests: curves through new points, shapes over curve segments, and
// the mesh section through a memory stream.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quroglobals.h"
#include "mesh_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace meshtest {

struct XY {
    float x, y;
};

// A curve through new points at the given positions (all selected, as NewPoint makes them).
inline M_Curve* MakeCurve(M_Mesh& mesh, const std::vector<XY>& points, bool closed, int frame = 0)
{
    M_Curve* curve = mesh.AddCurve();
    for (size_t i = 0; i < points.size(); i++) {
        M_Point* point = mesh.NewPoint(RV_Vector2(points[i].x, points[i].y), frame);
        curve->AddPoint(point, static_cast<int>(i), frame);
    }
    curve->fClosed = closed;
    return curve;
}

// A curve through existing points, in order.
inline M_Curve* MakeCurveThrough(M_Mesh& mesh, const std::vector<int>& ids, bool closed, int frame = 0)
{
    M_Curve* curve = mesh.AddCurve();
    for (size_t i = 0; i < ids.size(); i++)
        curve->AddPoint(mesh.GetPoint(ids[i]), static_cast<int>(i), frame);
    curve->fClosed = closed;
    return curve;
}

// Points along the x axis at 0, 1, 2, ...
inline std::vector<XY> Row(int count, float y = 0.0f)
{
    std::vector<XY> points;
    for (int i = 0; i < count; i++)
        points.push_back({static_cast<float>(i), y});
    return points;
}

inline std::vector<XY> Square(float x = 0.0f, float y = 0.0f)
{
    return {{x, y}, {x + 1.0f, y}, {x + 1.0f, y + 1.0f}, {x, y + 1.0f}};
}

// A shape added to the mesh with edges (curve, segment), all flags 0.
inline M_Shape* MakeShape(M_Mesh& mesh, const std::vector<std::pair<int, int>>& edges, const char* name = "")
{
    M_Shape* shape = new M_Shape(0);
    shape->SetName(name);
    for (const auto& e : edges)
        shape->AddEdge(e.first, e.second, 0);
    mesh.AddShape(shape);
    return shape;
}

inline std::vector<std::pair<int, int>> Edges(const M_Shape* shape)
{
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < shape->GetNumEdges(); i++) {
        int curve = -1;
        int segment = -1;
        shape->GetEdge(i, &curve, &segment, nullptr);
        edges.push_back({curve, segment});
    }
    return edges;
}

// The point indices of a curve, in position order.
inline std::vector<int> Entries(const M_Curve* curve)
{
    return std::vector<int>(curve->fPointIDs.get(), curve->fPointIDs.get() + curve->GetNumPoints());
}

// The records of a point as (curve, position) pairs.
inline std::vector<std::pair<int, int>> Records(const M_Point* point)
{
    std::vector<std::pair<int, int>> records;
    for (int r = 0; r < point->GetNumCurves(); r++)
        records.push_back({point->fCurveIDs[r], point->fCurvePositions[r]});
    return records;
}

// Every record names a curve holding the point at that position, and every curve entry is named
// by a record of its point.
inline void ExpectConsistent(const M_Mesh& mesh)
{
    int records = 0;
    for (int i = 0; i < mesh.GetNumPoints(); i++) {
        const M_Point* point = mesh.GetPoint(i);
        for (const auto& r : Records(point)) {
            ASSERT_GE(r.first, 0);
            ASSERT_LT(r.first, mesh.GetNumCurves()) << "point " << i;
            const M_Curve* curve = mesh.GetCurve(r.first);
            ASSERT_GE(r.second, 0);
            ASSERT_LT(r.second, curve->GetNumPoints()) << "point " << i;
            EXPECT_EQ(curve->fPointIDs[r.second], i) << "point " << i << " curve " << r.first;
            records++;
        }
    }
    int entries = 0;
    for (int c = 0; c < mesh.GetNumCurves(); c++)
        entries += mesh.GetCurve(c)->GetNumPoints();
    EXPECT_EQ(records, entries);
    for (int s = 0; s < mesh.GetNumShapes(); s++) {
        for (const auto& e : Edges(mesh.GetShape(s))) {
            ASSERT_GE(e.first, 0);
            ASSERT_LT(e.first, mesh.GetNumCurves()) << "shape " << s;
            EXPECT_LT(e.second, mesh.GetCurve(e.first)->GetNumPoints()) << "shape " << s;
        }
    }
}

// The mesh section as written to a fresh memory stream.
inline std::string SavedText(M_Mesh& mesh)
{
    return Written([&](RV_IoStream* stream) { mesh.Save(stream); });
}

inline ReadResult LoadText(M_Mesh& mesh, const std::string& text, bool keep = false,
                           int version = gProjFileVersion)
{
    return Read(text, version, [&](RV_IoStream* stream) { return mesh.Load(stream, keep); });
}

}  // namespace meshtest
