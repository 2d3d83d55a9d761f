// Test scenes of the ray kernel: triangles the scene owns, seeded random clouds of them, and their
// copy in Embree as the outside reference.
#pragma once

#include "raytrace/QRAX_Triangle.h"
#include "tests/raytrace/qrax_embree.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace qrtest {

// Builds the geometry of ray kernel tests in two matching forms: primitives for the kernel and a
// flat corner array that EmbreeScene copies into Embree. Scene::Add appends to both in step, so
// Embree's primID i means triangles[i], which carries object number i + 1. RandomScene fills a
// Scene from a seed, while Slab replaces real geometry where a test needs a chosen box, a chosen
// hit plane and a count of intersection calls.
inline const QRAX_Vector3 kUp{0, 0, 1};

// Triangle i belongs to object i + 1.
struct Scene {
    std::vector<std::unique_ptr<QRAX_Triangle>> triangles;
    // Not owned. Each triangle sits in its own heap allocation, so these pointers stay good when
    // the vectors grow or the Scene is moved.
    std::vector<const QRAX_Primitive*> pointers;
    std::vector<float> vertices;  // three corners per triangle, for the outside reference

    void Add(const QRAX_Vector3& a, const QRAX_Vector3& b, const QRAX_Vector3& c)
    {
        // Taken before the push, so the first triangle gets 1 and numbers follow insertion order.
        const int number = static_cast<int>(triangles.size()) + 1;
        triangles.push_back(std::make_unique<QRAX_Triangle>(a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0},
                                                            QRAX_Vector2{0, 1}, kUp, kUp, kUp, a, b, c, 0,
                                                            number));
        pointers.push_back(triangles.back().get());
        for (const QRAX_Vector3& p : {a, b, c}) {
            vertices.insert(vertices.end(), {p.x, p.y, p.z});
        }
    }
    unsigned Count() const { return static_cast<unsigned>(pointers.size()); }
    // Points into the vector, so a later Add may invalidate it. The array is writable: reordering
    // it breaks the match between pointers[i] and triangle i, but not the order of triangles or
    // vertices.
    const QRAX_Primitive** Data() { return pointers.data(); }
    // The box of all corners.
    QRAX_AABox Box() const
    {
        // Starts inside out so that the first corner replaces both ends; an empty scene returns
        // this inverted box. Coordinates repeat x, y, z, so i % 3 picks the axis: vertices[4] is
        // the y of the second corner.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (size_t i = 0; i < vertices.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], vertices[i]);
            hi[i % 3] = std::max(hi[i % 3], vertices[i]);
        }
        return QRAX_AABox(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
    }
};

// Small triangles scattered through [-range, range]^3.
inline Scene RandomScene(unsigned count, unsigned seed, float range, float size)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-range, range), offset(-size, size);
    Scene scene;
    for (unsigned i = 0; i < count; ++i) {
        // The centre stays within range but the corners may pass it by up to size: range 10 and
        // size 0.5 allow coordinates up to 10.5.
        const QRAX_Vector3 c{position(random), position(random), position(random)};
        scene.Add(c + QRAX_Vector3{offset(random), offset(random), offset(random)},
                  c + QRAX_Vector3{offset(random), offset(random), offset(random)},
                  c + QRAX_Vector3{offset(random), offset(random), offset(random)});
    }
    return scene;
}

// A primitive that is only a box for the accelerators, hit wherever the ray crosses the plane x = `at`;
// counts the intersection calls.
class Slab : public QRAX_Primitive {
public:
    Slab(const QRAX_AABox& box, float at, int object) : QRAX_Primitive(0, object), box(box), at(at) {}
    QRAX_Vector3 surfacePoint(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 surfaceNormal(const QRAX_Vector2&) const override { return {1, 0, 0}; }
    QRAX_Vector2 st(const QRAX_Vector2& uv) const override { return uv; }
    QRAX_Vector3 dPdu(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 dPdv(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 PRef(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_AABox boundingBox() const override { return box; }
    bool rayIntersect(QRAX_RayIntersection& record) const override
    {
        // Counted before any rejection, so excluded rays and rays parallel to the plane count too.
        ++tests;
        const QRAX_Ray& ray = *record.ray;
        if (excluded(record) || ray.direction.x == 0) {
            return false;
        }
        // A plane at 5, an origin x of 1 and a direction x of 2 give t = 2. The box is not
        // consulted here, so a crossing outside it is still a hit.
        const double t = (at - ray.origin.x) / ray.direction.x;
        // Both ends are open, so a crossing level with the recorded hit leaves the earlier one in
        // place. The negated form also refuses a NaN t.
        if (!(t > record.epsilon && t < record.t)) {
            return false;
        }
        accept(record, static_cast<float>(t), {0, 0});
        return true;
    }

    QRAX_AABox box;
    float at;
    mutable int tests = 0;
};

// The scene's triangles in an Embree scene; primID is the triangle's index.
class EmbreeScene {
public:
    explicit EmbreeScene(const Scene& scene)
    {
        const unsigned count = scene.Count();
        device = rtcNewDevice(nullptr);
        handle = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns both buffers; the scene's corners are copied in, so the Scene
        // need not outlive this object.
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * count));
        auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
        std::copy(scene.vertices.begin(), scene.vertices.end(), v);
        // Triangles share no corners, so the index list simply counts up: triangle 1 uses corners
        // 3, 4 and 5.
        for (unsigned i = 0; i < 3 * count; ++i) {
            idx[i] = i;
        }
        // The geometry is committed before the scene, whose commit builds what rays are traced
        // against. Attaching gives the scene its own reference, so the local one can be dropped.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(handle, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(handle);
        rtcInitIntersectContext(&context);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(handle);
        rtcReleaseDevice(device);
    }
    // A copy would release the same handles twice.
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    bool Valid() const { return device != nullptr; }
    // The nearest hit from o along d before `limit`.
    RTCRayHit Intersect(const QRAX_Vector3& o, const QRAX_Vector3& d, float limit)
    {
        RTCRayHit hit = EmbreeRay(o, d);
        // Embree shortens tfar to the hit distance; on a miss it stays at limit and geomID stays
        // RTC_INVALID_GEOMETRY_ID.
        hit.ray.tfar = limit;
        rtcIntersect1(handle, &context, &hit);
        return hit;
    }

private:
    RTCDevice device = nullptr;
    RTCScene handle = nullptr;
    RTCIntersectContext context;
};

}  // namespace qrtest
