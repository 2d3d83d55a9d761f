// A ray-traceable test world: triangles in a kd-tree, their attribute records with materials whose
// colour is the attribute's colour, the ray state set for shading at camera level. The scene owns
// its triangles, tree and shaders; the world points at them until the scene goes.
#pragma once

#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_shader_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace qrtest {

inline thread_local int shaded = 0;  // materials of a RayScene evaluated on this thread

// The surface colour is the attribute's colour, which the hit set-up puts into Cs.
inline QR_rgbColor AttributeColour(QR_World* world, SMP_node*, int32_t)
{
    ++shaded;
    return world->privateGlobals.globals.Cs;
}

struct RaySurface {
    float z;        // a square across x, y in [-10, 10] at this height
    float opacity;  // of its material
    QR_rgbColor colour;
    uint8_t flags;  // QR_ATTRIBUTE_ bits
};

inline constexpr uint8_t kAll =
    QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_CAN_BE_TRANSPARENT | QR_ATTRIBUTE_IN_REFLECTIONS;

// A world whose kd-tree holds one square of two triangles per surface, each its own object and
// attribute record with a material of the surface's colour and opacity.
class RayScene {
public:
    explicit RayScene(const std::vector<RaySurface>& surfaces) : world(std::make_unique<QR_World>())
    {
        const int n = static_cast<int>(surfaces.size());
        EXPECT_EQ(world->attributes->array.Alloc(static_cast<unsigned long>(n + 1)), 0);
        shaders.reserve(surfaces.size());
        for (int i = 0; i < n; ++i) {
            const RaySurface& s = surfaces[static_cast<size_t>(i)];
            Material(i, s.colour, s.opacity, s.flags);
            const QRAX_Vector3 up{0, 0, 1};
            const QRAX_Vector3 p0{-10, -10, s.z}, p1{10, -10, s.z}, p2{10, 10, s.z}, p3{-10, 10, s.z};
            triangles.emplace_back(p0, p1, p2, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{1, 1}, up,
                                   up, up, p0, p1, p2, i, i + 1);
            triangles.emplace_back(p0, p2, p3, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 1}, QRAX_Vector2{0, 1}, up,
                                   up, up, p0, p2, p3, i, i + 1);
        }
        Install();
    }
    // A world over the given triangles, all of attribute 0 (opaque, no material).
    explicit RayScene(std::vector<QRAX_Triangle> given)
        : world(std::make_unique<QR_World>()), triangles(std::move(given))
    {
        EXPECT_EQ(world->attributes->array.Alloc(1), 0);
        world->attributes->array.At(0)->flags = QR_ATTRIBUTE_IN_SHADOWS;
        Install();
    }
    // A world over the given triangles of attribute 0, an opaque material of `colour`.
    RayScene(std::vector<QRAX_Triangle> given, QR_rgbColor colour)
        : RayScene(std::move(given), std::vector<QR_rgbColor>{colour})
    {}
    // A world over the given triangles, attribute i an opaque material of colours[i].
    RayScene(std::vector<QRAX_Triangle> given, const std::vector<QR_rgbColor>& colours)
        : world(std::make_unique<QR_World>()), triangles(std::move(given))
    {
        EXPECT_EQ(world->attributes->array.Alloc(colours.size()), 0);
        shaders.reserve(colours.size());
        for (size_t i = 0; i < colours.size(); ++i) {
            Material(static_cast<int>(i), colours[i], 1,
                     QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_IN_REFLECTIONS);
        }
        Install();
    }
    ~RayScene()
    {
        for (size_t i = 0; i < shaders.size(); ++i) {
            world->attributes->array.At(i)->surface = {};
        }
        world->lights = nullptr;
        world->lightCount = 0;
        world->accelerator = nullptr;
        world->primitives = nullptr;
        world->primitiveCount = 0;
    }
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;
    QR_World* operator->() { return world.get(); }
    QR_World* get() { return world.get(); }

private:
    void Material(int i, QR_rgbColor colour, float opacity, uint8_t flags)
    {
        shaders.push_back(std::make_unique<RootedShader>(AttributeColour));
        shaders.back()->inputs[1].theColor = {opacity, opacity, opacity};
        QR_Attribute* a = world->attributes->array.At(static_cast<unsigned long>(i));
        a->theColor = colour;
        a->flags = flags;
        a->surface = shaders.back()->tree();
    }

    void Install()
    {
        for (QRAX_Triangle& t : triangles) {
            pointers.push_back(&t);
        }
        const QRAX_Primitive** list = const_cast<const QRAX_Primitive**>(pointers.data());
        EXPECT_TRUE(tree.Build(list, static_cast<unsigned>(pointers.size())));
        world->primitives = pointers.data();
        world->primitiveCount = static_cast<int32_t>(pointers.size());
        world->rayAccelerator = 3;
        world->accelerator = &tree;
        world->maxRayDepth = 4;
        world->rayBias = 0.6f;
        world->shadowBias = 0.03f;
        world->raytracedNodesOn = true;
        world->rayQueryMode = 1;
        world->displayMode = 1;
        world->privateGlobals.currentObjectId = -5;  // shading no object of the scene
        world->privateGlobals.globals.Os = {1, 1, 1};
    }

    std::unique_ptr<QR_World> world;
    std::vector<std::unique_ptr<RootedShader>> shaders;
    std::vector<QRAX_Triangle> triangles;
    std::vector<QRAX_Primitive*> pointers;
    QRAX_KdTree tree;
};

// Shading the origin with normal N, the eye on N's side; unit derivatives with steps of 0.01.
inline void ShadeAtOrigin(QR_World* world, QR_point3 N = {0, 0, 1})
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.P = {0, 0, 0};
    g.N = g.Ng = N;
    g.I = {-N.x, -N.y, -N.z};
    g.dPdu = {1, 0, 0};
    g.dPdv = {0, 1, 0};
    g.uStep = g.vStep = 0.01;
}

}  // namespace qrtest
