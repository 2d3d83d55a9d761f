// The mirror-sphere scene of the ray-node tests and the shading benchmark: the sphere-shadow
// scene's camera, floor and sphere, the floor a unit checker of two colours that shines by
// itself, the sphere a "reflect" node; no lights. The view is cast analytically (the true
// sphere, as povray has it); the mirror rays go through the kernel, which holds the floor.
#pragma once

#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_RayNodes.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qrmirror {

constexpr QR_rgbColor kEven = {0.9f, 0.6f, 0.2f}, kOdd = {0.1f, 0.3f, 0.7f};

// The floor's colour at (x, y): kEven where floor(x) + floor(y) is even.
inline QR_rgbColor Checker(float x, float y)
{
    const long sum = std::lround(std::floor(x)) + std::lround(std::floor(y));
    return sum % 2 == 0 ? kEven : kOdd;
}

inline QR_rgbColor CheckerMaterial(QR_World* world, SMP_node*, int32_t)
{
    const QR_point3 P = world->privateGlobals.globals.P;
    return Checker(P.x, P.y);
}

// The "reflect" node with "Quality" q, no diffusion, a black background and a small ray bias.
struct ReflectNode {
    SMP_input inputs[4];
    SMP_node node{};
    explicit ReflectNode(float quality)
    {
        const QR_rgbColor values[4] = {
            {0, 0, 0}, {quality, quality, quality}, {0, 0, 0}, {0.01f, 0.01f, 0.01f}};
        for (int i = 0; i < 4; ++i) {
            inputs[i] = {nullptr, SMP_INPUT_COLOR, -1, 0, -1, values[i], nullptr};
        }
        node.numNodes = 1;
        node.nodes = &node;
        node.evaluator = SMP_shadernode_raytrace_reflect;
        node.inputs = inputs;
        node.inputSize = 4;
    }
    ReflectNode(const ReflectNode&) = delete;
    ReflectNode& operator=(const ReflectNode&) = delete;
};

// The floor in a kd-tree with its checker material; worlds made by MakeWorld point at it and must
// go first.
class MirrorScene {
public:
    MirrorScene()
    {
        const QRAX_Vector2 uv = {0, 0};
        const QRAX_Vector3 up = {0, 0, 1};
        const QRAX_Vector3 f[4] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
        triangles.emplace_back(f[0], f[1], f[2], uv, uv, uv, up, up, up, f[0], f[1], f[2], 0, 1);
        triangles.emplace_back(f[0], f[2], f[3], uv, uv, uv, up, up, up, f[0], f[2], f[3], 0, 1);
        for (QRAX_Triangle& t : triangles) {
            pointers.push_back(&t);
        }
        tree.Build(const_cast<const QRAX_Primitive**>(pointers.data()),
                   static_cast<unsigned>(pointers.size()));
    }
    MirrorScene(const MirrorScene&) = delete;
    MirrorScene& operator=(const MirrorScene&) = delete;

    // A render thread's world over the floor, supersampling on or off.
    std::unique_ptr<QR_World> MakeWorld(int thread, bool superSample)
    {
        auto w = std::make_unique<QR_World>();
        w->attributes->array.Alloc(1);
        QR_Attribute* a = w->attributes->array.At(0);
        a->flags = QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_IN_REFLECTIONS;
        a->theColor = {1, 1, 1};
        a->surface = floorShader.tree();
        w->primitives = pointers.data();
        w->primitiveCount = static_cast<int32_t>(pointers.size());
        w->rayAccelerator = 3;
        w->accelerator = &tree;
        w->maxRayDepth = 4;
        w->raytracedNodesOn = true;
        w->rayQueryMode = 1;
        w->displayMode = 1;
        w->threadIndex = thread;
        w->superSampleRays = superSample;
        w->jitterSet = 1;
        w->jitterIndexScale = 2;
        w->privateGlobals.currentObjectId = -5;
        w->privateGlobals.globals.Os = {1, 1, 1};
        return w;
    }
    // Takes the scene's records out of a world before it goes.
    static void Release(QR_World* w)
    {
        w->attributes->array.At(0)->surface = {};
        w->accelerator = nullptr;
        w->primitives = nullptr;
        w->primitiveCount = 0;
    }

private:
    std::vector<QRAX_Triangle> triangles;
    std::vector<QRAX_Primitive*> pointers;
    QRAX_KdTree tree;
    qrtest::RootedShader floorShader{CheckerMaterial};
};

inline unsigned char Byte(float v)
{
    return static_cast<unsigned char>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255));
}

// Rows first, first + step, ... of the view into rgb (kWidth x kHeight RGB bytes) and, when given,
// depth (distance along the camera ray, 0 where it meets nothing; -distance on the sphere).
inline void RenderRows(QR_World* world, ReflectNode& reflect, int first, int step, unsigned char* rgb,
                       float* depth = nullptr)
{
    using namespace qrsphere;
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const float pixelAngle = 2 * static_cast<float>(std::tan(kFovDegrees * M_PI / 360)) / kWidth;
    for (int y = first; y < kHeight; y += step) {
        for (int x = 0; x < kWidth; ++x) {
            const QR_point3 dir = ViewRay(x, y);
            const size_t at = static_cast<size_t>(y * kWidth + x);
            unsigned char* px = &rgb[at * 3];
            px[0] = px[1] = px[2] = 0;
            if (depth != nullptr) {
                depth[at] = 0;
            }
            QR_point3 hitP, hitN;
            if (!FirstHit(kEye, dir, &hitP, &hitN)) {
                continue;
            }
            const float distance = QR_v3Length(QR_v3Minus(hitP, kEye));
            QR_rgbColor c;
            if (hitP.z > 1e-4f) {
                const QR_point3 N = QR_v3Normalised(hitN);
                const QR_point3 t1 = QR_v3Normalised(QR_v3Cross(N, {0, 0, 1}));
                const QR_point3 tu = QR_v3Length(t1) > 0 ? t1 : QR_point3{1, 0, 0};
                const QR_point3 tv = QR_v3Cross(N, tu);
                const float footprint = distance * pixelAngle;
                g.P = hitP;
                g.N = g.Ng = N;
                g.I = dir;
                g.E = kEye;
                g.dPdu = QR_v3Scale(tu, footprint);
                g.dPdv = QR_v3Scale(tv, footprint);
                g.dNdu = g.dNdv = {0, 0, 0};
                g.uStep = g.vStep = 1;
                g.screen = {x + 0.5f, y + 0.5f, distance};
                g.refractionIndex = 1;
                g.Oi = {1, 1, 1};
                pg.rayDepth = 0;
                pg.rayDifferentialsSet = 0;
                pg.hitPrimitive = nullptr;
                pg.nodeCacheEnabled = 1;
                c = reflect.node.evaluator(world, &reflect.node, 0);
            } else {
                c = Checker(hitP.x, hitP.y);
            }
            px[0] = Byte(c.r);
            px[1] = Byte(c.g);
            px[2] = Byte(c.b);
            if (depth != nullptr) {
                depth[at] = hitP.z > 1e-4f ? -distance : distance;
            }
        }
    }
}

// povray's scene file (y up, our (x, y, z) its <x, z, y>): the floor shines with its checker
// (shifted half a unit up so that the floor's height never decides a cell; its first colour takes
// the cells our Checker calls odd), the sphere is a black mirror.
inline bool WritePovray(const std::string& path)
{
    char floor[256];
    std::snprintf(floor, sizeof floor,
                  "pigment { checker rgb <%g, %g, %g> rgb <%g, %g, %g> translate <0, 0.5, 0> } "
                  "finish { emission 1 ambient 0 diffuse 0 }",
                  kOdd.r, kOdd.g, kOdd.b, kEven.r, kEven.g, kEven.b);
    return qrsphere::WritePovrayScene(path, "",
                                      "pigment { rgb 0 } finish { reflection 1 ambient 0 diffuse 0 }", floor);
}

}  // namespace qrmirror
