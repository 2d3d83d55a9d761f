// Lights given by their results: a host light loop that delivers, call by call, the listed
// direction, colours and visibility, positioned by the world's lightIndex like the renderer's loop
// (so stepping lightIndex back replays a light), and counts its calls. Installs itself on the world
// and takes itself off when it goes.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <cmath>
#include <random>
#include <vector>

namespace qrtest {

struct FakeLight {
    QR_point3 L;
    QR_rgbColor Cl, ClSpec, ClAmbient, ClVis;
};

class FakeLights {
public:
    FakeLights(QR_World* w, std::vector<FakeLight> given) : world(w), lights(std::move(given))
    {
        world->host.illuminance = &FakeLights::Next;
        world->host.illuminanceData = this;
        world->privateGlobals.lightIndex = 0;
    }
    ~FakeLights()
    {
        world->host.illuminance = nullptr;
        world->host.illuminanceData = nullptr;
    }
    FakeLights(const FakeLights&) = delete;
    FakeLights& operator=(const FakeLights&) = delete;

    int calls = 0;      // every call, the false ones too
    int delivered = 0;  // true answers

private:
    static bool Next(void* data)
    {
        FakeLights* self = static_cast<FakeLights*>(data);
        QR_PrivateGlobals& pg = self->world->privateGlobals;
        ++self->calls;
        if (pg.lightIndex < 0 || pg.lightIndex >= static_cast<int32_t>(self->lights.size())) {
            pg.lightIndex = 0;
            pg.lightsDirty = 0;
            return false;
        }
        const FakeLight& l = self->lights[static_cast<size_t>(pg.lightIndex)];
        pg.L = l.L;
        pg.Cl = l.Cl;
        pg.ClSpec = l.ClSpec;
        pg.ClAmbient = l.ClAmbient;
        pg.ClVis = l.ClVis;
        pg.ClShadowed = {l.Cl.r * l.ClVis.r, l.Cl.g * l.ClVis.g, l.Cl.b * l.ClVis.b};
        ++pg.lightIndex;
        ++self->delivered;
        return true;
    }

    QR_World* world;
    std::vector<FakeLight> lights;
};

// A one-node tree of the evaluator with constant inputs (floats as grey colours).
struct OneNode {
    std::vector<SMP_input> inputs;
    SMP_node node{};
    OneNode(SMP_evaluatorFunction evaluator, const std::vector<QR_rgbColor>& values)
    {
        for (const QR_rgbColor& v : values) {
            inputs.push_back({nullptr, SMP_INPUT_COLOR, -1, 0, -1, v, nullptr});
        }
        node.numNodes = 1;
        node.nodes = &node;
        node.evaluator = evaluator;
        node.inputs = inputs.data();
        node.inputSize = static_cast<int32_t>(inputs.size());
    }
    OneNode(const OneNode&) = delete;
    OneNode& operator=(const OneNode&) = delete;
    QR_rgbColor& operator[](int i) { return inputs[static_cast<size_t>(i)].theColor; }
    QR_rgbColor Evaluate(QR_World* world) { return node.evaluator(world, &node, 0); }
};

inline QR_rgbColor Grey(float v)
{
    return {v, v, v};
}

// A random unit direction: a point of the unit ball no nearer its centre than `shortest`, scaled out.
inline QR_point3 RandomDirection(std::mt19937& random, float shortest)
{
    std::uniform_real_distribution<float> spread(-1, 1);
    for (;;) {
        const QR_point3 d = {spread(random), spread(random), spread(random)};
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (l > shortest && l <= 1) {
            return {d.x / l, d.y / l, d.z / l};
        }
    }
}

// A colour of channels in [0, 1).
inline QR_rgbColor RandomColour(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0, 1);
    return {unit(random), unit(random), unit(random)};
}

}  // namespace qrtest
