// Seeds for random test inputs: fixed, so that a failure comes back on every run and machine, and
// printed with the variable that tries another.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace testtools {

// The seed in the environment variable when set, else fallback; printed either way.
inline unsigned TestSeed(const char* variable, unsigned fallback)
{
    const char* text = std::getenv(variable);
    const unsigned seed = text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
    std::printf("seed %u (%s=N tries another)\n", seed, variable);
    std::fflush(stdout);
    return seed;
}

}  // namespace testtools
