// Fuzzes the RIB reader: the input read from memory into a world begun without a host, which
// renders any frame the input ends.
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RibReader.h"
#include "raytrace/QR_World.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <vector>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    // fmemopen refuses a zero size; an empty input is one zero byte fgets never returns.
    std::vector<char> bytes(data, data + size);
    bytes.push_back(0);
    FILE* stream = fmemopen(bytes.data(), size == 0 ? 1 : size, "r");
    if (stream == nullptr) {
        return 0;
    }
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    if (world != nullptr) {
        QR_parseRIB(world, stream);
        QR_RiEnd(world);
    }
    std::fclose(stream);
    return 0;
}
