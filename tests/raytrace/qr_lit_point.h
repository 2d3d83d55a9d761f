// Shading-point fixtures for the lit node tests: a world whose light loop delivers a fixed list
// of lights (through the fake light loop), a node tree built from a list of inputs, and a
// probe node that counts its evaluations (to see which inputs a node read).
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_KorvuSurface.h"
#include "tests/raytrace/qr_fake_lights.h"
#include "tests/raytrace/qr_shader_support.h"

#include <memory>
#include <vector>

namespace qrtest {

// A white unshadowed light from direction L (not normalised here).
inline FakeLight WhiteLight(QR_point3 L)
{
    return {L, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}};
}

// A world at a shading point: P at the origin, N = Ng = +z, the eye straight above (I = -z),
// camera shading with ray-traced nodes on. Ready() hands out the world with `lights` delivered by
// every light loop from then on.
struct LitPoint {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    std::vector<FakeLight> lights;
    std::unique_ptr<FakeLights> fake;

    LitPoint()
    {
        QR_ShadingGlobals& g = world->privateGlobals.globals;
        g.P = {0, 0, 0};
        g.N = g.Ng = {0, 0, 1};
        g.I = {0, 0, -1};
        g.Oi = g.Os = {1, 1, 1};
        world->raytracedNodesOn = true;
    }
    LitPoint(const LitPoint&) = delete;
    LitPoint& operator=(const LitPoint&) = delete;

    QR_ShadingGlobals& g() { return world->privateGlobals.globals; }
    QR_World* Ready()
    {
        fake.reset();
        fake = std::make_unique<FakeLights>(world.get(), lights);
        return world.get();
    }
    // Light loops run to their end since Ready(): each ends on one false answer.
    int Loops() const { return fake != nullptr ? fake->calls - fake->delivered : 0; }
};

// An input as a table row: a constant, or a link to node `link` (scale 1 unless given).
struct In {
    int32_t type;
    QR_rgbColor value;
    int32_t link = -1;
    int32_t channel = -1;
};

inline In Float(float v)
{
    return {SMP_INPUT_FLOAT, {v, 0, 0}};
}
inline In Colour(float r, float g, float b)
{
    return {SMP_INPUT_COLOR, {r, g, b}};
}
// A colour input linked to node `node` (scale 1).
inline In LinkedColour(int32_t node)
{
    return {SMP_INPUT_COLOR, {1, 1, 1}, node};
}
// A float input linked to node `node`'s red channel times `scale`.
inline In LinkedFloat(int32_t node, float scale = 1)
{
    return {SMP_INPUT_FLOAT, {scale, 0, 0}, node, 0};
}

// A probe node's evaluations on this thread and the colour it returns (per node slot 1, 2, ...).
inline thread_local int probeCalls = 0;
inline thread_local QR_rgbColor probeColours[4] = {};
inline QR_rgbColor Probe(QR_World*, SMP_node* node, int32_t)
{
    ++probeCalls;
    const long slot = node - node->nodes;
    return slot >= 0 && slot < 4 ? probeColours[slot] : QR_rgbColor{0, 0, 0};
}

// Node 0 runs `evaluator` with `inputs`; further nodes are given by AddNode.
struct NodeTree : TestTree {
    NodeTree(SMP_evaluatorFunction evaluator, const std::vector<In>& inputs, int count = 3) : TestTree(count)
    {
        nodes[0].evaluator = evaluator;
        for (int i = 1; i < count; ++i) {
            nodes[static_cast<size_t>(i)].evaluator = Probe;
        }
        probeCalls = 0;
        for (const In& in : inputs) {
            Add(0, in.type, in.link, in.channel, in.value);
        }
    }
    QR_rgbColor Eval(QR_World* world) { return nodes[0].evaluator(world, &nodes[0], 0); }
    SMP_input& At(int i) { return inputs[0][static_cast<size_t>(i)]; }
};

// The thirty inputs as the materials subsystem makes them, toon identifier 7.
inline std::vector<In> KorvuInputs(int count = SMP_KORVU_INPUT_COUNT)
{
    std::vector<In> in = {
        Colour(0.35f, 0.5f, 0.75f),
        Float(1),
        Colour(1, 1, 1),
        Float(1),
        Float(0.1f),
        Colour(0, 0, 0),
        Float(0),
        Float(0),
        Float(0),
        Float(0.6f),
        Colour(0, 0, 0),
        Float(0),
        Colour(1, 1, 1),
        Float(1),
        Colour(1, 1, 1),
        Float(1),
        Float(1),
        Float(1),
        Colour(1, 1, 1),
        Colour(1, 1, 1),
        Float(0),
        Float(0),
        Float(1),
        Float(0),
        {SMP_INPUT_LONG, {7, 0, 0}},
        {SMP_INPUT_BOOLEAN, {0, 0, 0}},
        {SMP_INPUT_MENU, {1, 0, 0}},
        {SMP_INPUT_VECTOR, {1, 1, 1}},
        {SMP_INPUT_VECTOR, {1, 1, 1}},
        {SMP_INPUT_VECTOR, {1, 1, 1}},
    };
    in.resize(static_cast<size_t>(count));
    return in;
}

// A material as the materials subsystem emits it: node 0 the root "object", its "Color" linked to
// node 1, the surface node under test with `inputs`; opacity white, no bump or displacement.
struct Material : TestTree {
    Material(SMP_evaluatorFunction evaluator, const std::vector<In>& surfaceInputs) : TestTree(2)
    {
        nodes[0].evaluator = SMP_shadernode_object;
        Add(0, SMP_INPUT_COLOR, 1, -1, {1, 1, 1});
        Add(0, SMP_INPUT_COLOR, -1, -1, {1, 1, 1});
        Add(0, SMP_INPUT_FLOAT, -1, 0, {1, 0, 0});
        Add(0, SMP_INPUT_FLOAT, -1, 0, {1, 0, 0});
        nodes[1].evaluator = evaluator;
        for (const In& in : surfaceInputs) {
            Add(1, in.type, in.link, in.channel, in.value);
        }
    }
    // The camera pass at the world's current point, opacity from white: the Ci it leaves.
    QR_rgbColor Shade(QR_World* world)
    {
        QR_PrivateGlobals& pg = world->privateGlobals;
        pg.shadingPass = 0;
        pg.globals.Os = pg.globals.Oi = {1, 1, 1};
        nodes[0].evaluator(world, &nodes[0], 0);
        return pg.globals.Ci;
    }
};

}  // namespace qrtest
