// The vector layer the render benchmarks draw: 200 filled, outlined shapes (smooth closed curves of
// six points) in a 20 x 10 grid over a 1920 x 1080 document, neighbours overlapping.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"

#include <cmath>
#include <cstdint>

namespace benchgrid {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kPointsPerShape = 6;

// A new layer of the grid's shapes for a kWidth x kHeight document; the caller adds it to one.
// More shapes than the grid's cells go round the cells again, over the shapes before them.
inline MeshLayer* NewGridLayer(int shapes = kColumns * kRows)
{
    auto* layer = new MeshLayer();
    M_Mesh& mesh = *layer->Mesh();
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    for (int s = 0; s < shapes; s++) {
        const int cell = s % (kColumns * kRows);
        const float cx = -aspect + (static_cast<float>(cell % kColumns) + 0.5f) * 2.0f * aspect / kColumns;
        const float cy = -1.0f + (static_cast<float>(cell / kColumns) + 0.5f) * 2.0f / kRows;
        const float radius = 0.11f + 0.02f * static_cast<float>(s % 3);
        M_Curve* curve = mesh.AddCurve();
        for (int k = 0; k < kPointsPerShape; k++) {
            const float angle =
                6.2831855f * static_cast<float>(k) / kPointsPerShape + 0.1f * static_cast<float>(s);
            M_Point* point =
                mesh.NewPoint(RV_Vector2(cx + radius * std::cos(angle), cy + radius * std::sin(angle)), 0);
            curve->AddPoint(point, k, 0);
        }
        curve->fClosed = true;
        auto* shape = new M_Shape(0);
        for (int k = 0; k < kPointsPerShape; k++)
            shape->AddEdge(s, k, 0);
        shape->fHasOutline = true;
        shape->fMyStyle.fFillCol.SetValue(0, rgb_color{static_cast<uint8_t>(40 + 9 * (s % 24)),
                                                       static_cast<uint8_t>(200 - 7 * (s % 20)), 120, 255});
        mesh.AddShape(shape);
    }
    mesh.SelectNone();
    return layer;
}

}  // namespace benchgrid
