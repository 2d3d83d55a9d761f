// Seeds that a new layer or effect keeps and saves with the document.
#pragma once

#include <cstdint>
#include <random>

// Drawn from the system's entropy source, so no process-wide generator is read or advanced: the
// seed is stored with its owner and renders repeat on any thread.
inline int32_t NewStoredSeed()
{
    std::random_device entropy;
    return static_cast<int32_t>(entropy() & 0x7FFFFFFFu);
}
