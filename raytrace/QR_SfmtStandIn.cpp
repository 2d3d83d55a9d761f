// Stand-in for the SIMD-oriented generator over std::mt19937 (same period, same interface).
#include "raytrace/QR_Sfmt.h"

#include <random>

namespace {

struct GeneratorState {
    std::mt19937 engine;
    bool initialised = false;
};

GeneratorState& State()
{
    static GeneratorState state;
    return state;
}

}  // namespace

void init_gen_rand(uint32_t seed)
{
    GeneratorState& state = State();
    state.engine.seed(seed);
    state.initialised = true;
}

uint32_t gen_rand32()
{
    GeneratorState& state = State();
    // Drawing before any seeding behaves as seed 1, the seed the renderer's start-up uses.
    if (!state.initialised) {
        init_gen_rand(1);
    }
    return static_cast<uint32_t>(state.engine());
}

void sfmt_uninitialize()
{
    State().initialised = false;
}
