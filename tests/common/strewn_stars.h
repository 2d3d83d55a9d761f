// A busy vector layer: filled, outlined five-point stars (ten sharp points each) strewn over the
// frame as bench/make_shapes_doc.py --stars strews them (centres anywhere in the frame, radii 0.05
// to 0.2, any turn, outlines 0.002 to 0.006 wide), so that they overlap many deep. A fixed
// generator draws the same scene in every run and every build. Star s is curve s and shape s; its
// points are 10 s to 10 s + 9, the first one an outer tip.
#pragma once

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"

#include <cmath>
#include <cstdint>

namespace strewnstars {

inline void Add(M_Mesh* mesh, int count, float aspect)
{
    uint32_t seed = 7;
    auto uniform = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int s = 0; s < count; s++) {
        const float cx = uniform(-aspect, aspect), cy = uniform(-1.0f, 1.0f);
        const float radius = uniform(0.05f, 0.2f), turn = uniform(0.0f, 3.1415927f);
        const int first = mesh->GetNumCurves();
        M_Curve* curve = mesh->AddCurve();
        for (int k = 0; k < 10; k++) {
            const float angle = turn + 3.1415927f * static_cast<float>(k) / 5.0f;
            const float r = (k & 1) ? 0.4f * radius : radius;
            curve->AddPoint(mesh->NewPoint(RV_Vector2(cx + r * std::cos(angle), cy + r * std::sin(angle)), 0),
                            k, 0);
            curve->SetCurvature(k, 0.0f, 0);
        }
        curve->fClosed = true;
        auto* shape = new M_Shape(0);
        for (int k = 0; k < 10; k++)
            shape->AddEdge(first, k, 0);
        shape->fHasFill = true;
        shape->fHasOutline = true;
        M_Style& style = shape->fMyStyle;
        style.fDefineFillCol = true;
        style.fFillCol.SetValue(
            0, rgb_color{static_cast<uint8_t>(uniform(40, 240)), static_cast<uint8_t>(uniform(40, 240)),
                         static_cast<uint8_t>(uniform(40, 240)), 255});
        style.fDefineLineWidth = true;
        style.fLineWidth = 0.002f * static_cast<float>(1 + static_cast<int>(uniform(0.0f, 2.999f)));
        shape->SetCurFrame(0);
        mesh->AddShape(shape);
    }
}

}  // namespace strewnstars
