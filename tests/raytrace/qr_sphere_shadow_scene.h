// The sphere-shadow scene of the light-loop tests and the shading benchmark: a 10 x 10 floor at
// z = 0 under a sphere of radius 1 at (0, 0, 1.5), lit by one point-type uberlight without
// fall-off with traced shadows, seen from (0, -8, 5) at 640 x 480, and the same scene for povray.
// The view is cast analytically (the true sphere, as povray has it); the shadows go through the
// kernel over a 128 x 64 faceted sphere. Lambert shading: the sum of Cl ClVis (N.L). RenderFrame
// renders the same scene as a frame of the renderer itself.
#pragma once

#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qrsphere {

constexpr int kWidth = 640, kHeight = 480;
constexpr QR_point3 kEye = {0, -8, 5}, kLook = {0, 0, 0.5f}, kLightAt = {2, -2, 6};
constexpr double kFovDegrees = 50;  // horizontal

inline std::vector<QRAX_Triangle> FloorAndSphere()
{
    std::vector<QRAX_Triangle> out;
    const QRAX_Vector2 uv = {0, 0};
    const QRAX_Vector3 up = {0, 0, 1};
    const QRAX_Vector3 f[4] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    out.emplace_back(f[0], f[1], f[2], uv, uv, uv, up, up, up, f[0], f[1], f[2], 0, 1);
    out.emplace_back(f[0], f[2], f[3], uv, uv, uv, up, up, up, f[0], f[2], f[3], 0, 1);
    constexpr int kAround = 128, kDown = 64;
    const auto at = [](int i, int j) {
        const double phi = 2 * M_PI * i / kAround, theta = M_PI * j / kDown;
        return QRAX_Vector3{static_cast<float>(std::sin(theta) * std::cos(phi)),
                            static_cast<float>(std::sin(theta) * std::sin(phi)),
                            static_cast<float>(std::cos(theta))};
    };
    const auto place = [](QRAX_Vector3 n) { return QRAX_Vector3{n.x, n.y, n.z + 1.5f}; };
    for (int j = 0; j < kDown; ++j) {
        for (int i = 0; i < kAround; ++i) {
            const QRAX_Vector3 n[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            const QRAX_Vector3 p[4] = {place(n[0]), place(n[1]), place(n[2]), place(n[3])};
            if (j != kDown - 1) {
                out.emplace_back(p[0], p[2], p[1], uv, uv, uv, n[0], n[2], n[1], p[0], p[2], p[1], 0, 1);
            }
            if (j != 0) {
                out.emplace_back(p[0], p[3], p[2], uv, uv, uv, n[0], n[3], n[2], p[0], p[3], p[2], 0, 1);
            }
        }
    }
    return out;
}

// The nearer of the sphere and the floor along the unit dir from o.
inline bool FirstHit(QR_point3 o, QR_point3 dir, QR_point3* P, QR_point3* N)
{
    const QR_point3 oc = {o.x, o.y, o.z - 1.5f};
    const float b = QR_v3Dot(oc, dir);
    const float disc = b * b - (QR_v3Dot(oc, oc) - 1);
    if (disc >= 0) {
        const float t = -b - std::sqrt(disc);
        if (t > 0) {
            *P = QR_v3Plus(o, QR_v3Scale(dir, t));
            *N = {P->x, P->y, P->z - 1.5f};
            return true;
        }
    }
    if (dir.z < 0) {
        const float t = -o.z / dir.z;
        const QR_point3 p = {o.x + t * dir.x, o.y + t * dir.y, 0};
        if (std::fabs(p.x) <= 5 && std::fabs(p.y) <= 5) {
            *P = p;
            *N = {0, 0, 1};
            return true;
        }
    }
    return false;
}

// The uberlight: a traced shadow from a light of radius `softness` with `samples` rays.
inline QR_Light Light(float softness, int samples)
{
    QR_Light l{};
    l.isOn = 1;
    l.originalIntensity = 1;
    l.theColor = {1, 1, 1};
    l.from = kLightAt;
    l.params_i[0] = QR_LIGHT_UBER;
    l.params_i[1] = -1;
    l.params_i[2] = QR_SHADOW_RAYTRACED;
    l.params_i[4] = 1;  // "lighttype" "point": no cone
    l.params_i[6] = samples;
    float* f = l.params_f;
    f[6] = f[16] = f[17] = 1e9f;  // cut-off and fall-off ramp out of reach; "falloff" 0
    f[10] = f[14] = 1;
    f[12] = 0.003f;  // "shadowbias": shadow rays start 0.001 above the point
    f[13] = softness;
    return l;
}

// povray's scene file: y-up and left-handed, so our (x, y, z) is its <x, z, y>. `lights` are
// povray's light sources; the sphere and the floor take the given textures.
inline bool WritePovrayScene(const std::string& path, const std::string& lights, const char* sphereTexture,
                             const char* floorTexture)
{
    FILE* pov = std::fopen(path.c_str(), "w");
    if (pov == nullptr) {
        return false;
    }
    std::fprintf(
        pov,
        "global_settings { assumed_gamma 1.0 ambient_light 0 }\n"
        "camera { perspective location <0, 5, -8> look_at <0, 0.5, 0> right x * 4 / 3 up y angle 50 }\n"
        "%s\n"
        "sphere { <0, 1.5, 0>, 1 texture { %s } }\n"
        "box { <-5, -0.001, -5>, <5, 0, 5> texture { %s } }\n",
        lights.c_str(), sphereTexture, floorTexture);
    return std::fclose(pov) == 0;
}

// The scene with one white light at kLightAt, `areaLight` added to it, both surfaces white Lambert.
inline bool WritePovray(const std::string& path, const char* areaLight)
{
    const char* white = "pigment { rgb 1 } finish { diffuse 1 ambient 0 }";
    return WritePovrayScene(path, std::string("light_source { <2, 6, -2> color rgb 1 ") + areaLight + " }",
                            white, white);
}

// The unit direction of the camera ray through the centre of pixel (x, y).
inline QR_point3 ViewRay(int x, int y)
{
    const QR_point3 forward = QR_v3Normalised(QR_v3Minus(kLook, kEye));
    const QR_point3 right = QR_v3Normalised({forward.y, -forward.x, 0});  // forward x z
    const QR_point3 upward = QR_v3Cross(right, forward);
    const float half = static_cast<float>(std::tan(kFovDegrees * M_PI / 360));
    const float a = (2 * (x + 0.5f) / kWidth - 1) * half;
    const float b = (1 - 2 * (y + 0.5f) / kHeight) * half * kHeight / kWidth;
    return QR_v3Normalised(QR_v3Plus(forward, QR_v3Plus(QR_v3Scale(right, a), QR_v3Scale(upward, b))));
}

// Rows first, first + step, ... of the view into rgb (kWidth x kHeight RGB bytes): each hit's
// globals P, N (unit), Ng and I are set, the light loop is told the point moved, and
// shade(world, floor) gives its colour, clamped to 0 .. 1.
template <typename Shade>
inline void ShadeRows(QR_World* world, int first, int step, unsigned char* rgb, const Shade& shade)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const auto byte = [](float v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    for (int y = first; y < kHeight; y += step) {
        for (int x = 0; x < kWidth; ++x) {
            const QR_point3 dir = ViewRay(x, y);
            unsigned char* px = &rgb[static_cast<size_t>((y * kWidth + x) * 3)];
            px[0] = px[1] = px[2] = 0;
            QR_point3 hitP, hitN;
            if (!FirstHit(kEye, dir, &hitP, &hitN)) {
                continue;
            }
            pg.globals.P = hitP;
            pg.globals.N = pg.globals.Ng = QR_v3Normalised(hitN);
            pg.globals.I = dir;
            pg.rayDepth = 0;
            pg.lightsDirty = 1;
            const QR_rgbColor c = shade(world, hitP.z == 0);
            px[0] = byte(c.r);
            px[1] = byte(c.g);
            px[2] = byte(c.b);
        }
    }
}

// The view shaded by the light loop alone: Lambert, the sum of Cl ClVis (N.L), grey.
inline void RenderRows(QR_World* world, int first, int step, unsigned char* rgb)
{
    ShadeRows(world, first, step, rgb, [](QR_World* w, bool) {
        QR_PrivateGlobals& pg = w->privateGlobals;
        float sum = 0;
        while (illuminance(w, pg.globals.P)) {
            sum += pg.Cl.g * pg.ClVis.g * std::max(0.0f, QR_v3Dot(pg.globals.N, pg.L));
        }
        return QR_rgbColor{sum, sum, sum};
    });
}

// The scene as a frame through the whole renderer: a sphere request over a polygon floor, an
// uberlight request with traced shadows, Lambert shading by the light loop in the surface tree
// (the shading space is the world's), shadow rays through the frame's kd-tree, 3 x 3 samples.
inline QR_rgbColor FrameLambert(QR_World* world, SMP_node*, int)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    QR_point3 n = QR_v3Normalised(g.N);
    if (QR_v3Dot(n, QR_v3Minus(g.P, kEye)) > 0) {
        n = QR_v3Scale(n, -1);  // faced towards the eye
    }
    float sum = 0;
    while (illuminance(world, g.P)) {
        sum += pg.Cl.g * pg.ClVis.g * std::max(0.0f, QR_v3Dot(n, QR_v3Normalised(pg.L)));
    }
    g.Ci = {sum, sum, sum};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

struct FrameReceiver {
    std::vector<uint32_t>* pixels;
    int width, height;
    int buckets = 0;
};

inline int ReceiveBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    auto* receiver = static_cast<FrameReceiver*>(world->host.bucketDrawData);
    ++receiver->buckets;
    const QR_pixMap& fb = world->frameBuffer;
    const int width = receiver->width, height = receiver->height;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < height;
         ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < width;
             ++x) {
            std::memcpy(&(*receiver->pixels)[static_cast<size_t>(y * width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

// Which rays see the sphere: its "raytracer" attribute values.
struct SphereRays {
    int16_t reflections = 1, shadows = 1;
};

// Renders the frame on `threads` threads into pixels (width x height, 0xAARRGGBB; the view is the
// same for any size of the same 4 : 3 shape); false when the frame did not render.
inline bool RenderFrame(float softness, int samples, int threads, std::vector<uint32_t>* pixels,
                        int width = kWidth, int height = kHeight, SphereRays rays = {})
{
    pixels->assign(static_cast<size_t>(width * height), 0);
    FrameReceiver receiver{pixels, width, height};
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    host.bucketDraw = ReceiveBucket;
    host.bucketDrawData = &receiver;
    QR_RiBegin(&w, &host);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, width, height, 1);
    float fov = static_cast<float>(kFovDegrees);
    QR_RiProjection(w, "perspective", "fov", &fov, static_cast<char*>(nullptr));
    QR_RiScreenWindow(w, 1, -1, -1, 1);  // the field of view across the width
    QR_RiPixelSamples(w, 3, 3);
    // World to camera in the request's row-vector form: camera x to the left of the view, y up,
    // z along it; the mirrored window above puts x back to the right of the raster.
    const QR_point3 f = QR_v3Normalised(QR_v3Minus(kLook, kEye));
    const QR_point3 right = QR_v3Normalised({-f.y, f.x, 0});
    const QR_point3 up = QR_v3Cross(right, f);
    float m[4][4] = {{right.x, up.x, f.x, 0},
                     {right.y, up.y, f.y, 0},
                     {right.z, up.z, f.z, 0},
                     {-QR_v3Dot(kEye, right), -QR_v3Dot(kEye, up), -QR_v3Dot(kEye, f), 1}};
    QR_RiTransform(w, m);
    w->numThreads = threads;
    w->bucketSize = {32, 32};
    QR_RiWorldBegin(w);
    w->rayAccelerator = 3;
    char point[] = "point", raytraced[] = "raytraced";
    QR_point3 from = kLightAt;
    float falloff = 0, bias = 0.003f, soft = softness;
    int32_t shadowSamples = samples;
    QR_RiLightSource(w, "uberlight", "lighttype", point, "falloff", &falloff, "shadowmap", raytraced, "from",
                     &from, "shadowbias", &bias, "shadowsoftness", &soft, "shadowsamples", &shadowSamples,
                     static_cast<char*>(nullptr));
    QR_RiShadingRate(w, 0.25f);
    qrtest::RootedShader shader(FrameLambert);
    w->attributes->array.At(0)->surface = shader.tree();
    QR_RiAttributeBegin(w);
    QR_RiTranslate(w, 0, 0, 1.5f);
    QR_RiAttribute(w, "raytracer", "visibleinreflections", &rays.reflections, "visibleinshadows",
                   &rays.shadows, static_cast<char*>(nullptr));
    QR_RiSphere(w, 1, -1, 1, 360, static_cast<char*>(nullptr));
    QR_RiAttributeEnd(w);
    float floor[12] = {-5, -5, 0, 5, -5, 0, 5, 5, 0, -5, 5, 0};
    float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    QR_RiPolygon(w, 4, "P", floor, "N", normals, static_cast<char*>(nullptr));
    QR_RiWorldEnd(w);
    const int result = QR_RiFrameEnd(w);
    QR_RiEnd(w);
    return result == 0 && receiver.buckets > 0;
}

}  // namespace qrsphere
