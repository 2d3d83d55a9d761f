// The patch scene the frame tests and raytrace_frame_bench render, and povray's copy of it: one
// bicubic Bezier mesh of 16 x 16 patches of z = 5 + 0.5 cos(1.3x) cos(1.1y) over -4..4 x -3..3,
// seen orthographically down +z, shaded |N.L| under one distant light along the view. Plain data.
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qrscene {

constexpr int kPatches = 16;  // a side
constexpr int kPoints = 3 * kPatches + 1;

inline float X(int i)
{
    return -4 + 8.0f * static_cast<float>(i) / (kPoints - 1);
}
inline float Y(int j)
{
    return -3 + 6.0f * static_cast<float>(j) / (kPoints - 1);
}
inline float Z(float x, float y)
{
    return 5 + 0.5f * std::cos(1.3f * x) * std::cos(1.1f * y);
}

// kPoints x kPoints control points, rows of x.
inline std::vector<float> Points()
{
    std::vector<float> p;
    for (int j = 0; j < kPoints; ++j) {
        for (int i = 0; i < kPoints; ++i) {
            p.insert(p.end(), {X(i), Y(j), Z(X(i), Y(j))});
        }
    }
    return p;
}

// The root attribute's patches become Bezier patches (step 3), as povray's bicubic_patch type 1.
inline void UseBezier(QR_World* world)
{
    QR_Attribute* a = world->attributes->array.At(0);
    a->uBasis = a->vBasis = QR_BASIS_BEZIER;
    QR_matrix_copy4x4(a->cbMat_u, QR_BasisMatrix_Bezier);
    QR_matrix_copy4x4(a->cbMat_v, QR_BasisMatrix_Bezier);
    a->uStep = a->vStep = 3;
}

// The orthographic view of -4..4 x -3..3 on a 4:3 image: the renderer scales both raster axes by
// half the image width, so the screen window is as tall as it is wide.
inline void View(QR_World* world)
{
    QR_RiProjection(world, "orthographic", nullptr);
    QR_RiScreenWindow(world, -4, 4, -4, 4);
}

// |N.L| with the light straight along the view direction.
inline QR_rgbColor Lambert(QR_World* world, SMP_node*, int)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    const float length = std::sqrt(g.N.x * g.N.x + g.N.y * g.N.y + g.N.z * g.N.z);
    const float c = length > 0 ? std::fabs(g.N.z) / length : 0;
    g.Ci = {c, c, c};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

// The same patches for povray (bicubic_patch type 1, linear colour); false when it cannot be written.
inline bool WritePovray(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    fprintf(f, "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n");
    fprintf(f,
            "camera { orthographic location <0, 0, 0> direction <0, 0, 1> right <8, 0, 0> up <0, 6, 0> }\n");
    fprintf(f, "light_source { <0, 0, -1000> color rgb 1 parallel point_at <0, 0, 0> }\n");
    for (int pj = 0; pj < kPatches; ++pj) {
        for (int pi = 0; pi < kPatches; ++pi) {
            fprintf(f, "bicubic_patch { type 1 flatness 0.01 u_steps 3 v_steps 3\n");
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const float x = X(3 * pi + i), y = Y(3 * pj + j);
                    fprintf(f, " <%.6f, %.6f, %.6f>%s", x, y, Z(x, y), (i == 3 && j == 3) ? "\n" : ",");
                }
            }
            fprintf(f, " texture { pigment { color rgb 1 } finish { ambient 0 diffuse 1 } } }\n");
        }
    }
    fclose(f);
    return true;
}

// povray's command for the scene at 640 x 480 with 3 x 3 supersampling on `threads` threads.
inline std::string PovrayCommand(const std::string& scene, const std::string& png, int threads)
{
    return "povray +I" + scene + " +O" + png + " +W640 +H480 +WT" + std::to_string(threads) +
           " -D +A0.0 +AM1 +R3 File_Gamma=1.0 -GA > /dev/null 2>&1";
}

}  // namespace qrscene
