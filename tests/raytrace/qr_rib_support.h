// Test support for the RIB reader: an in-memory stream over a text and a world begun with the
// renderer's own QR_RiBegin, ended when the helper goes.
#pragma once

#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_World.h"

#include <cstdio>
#include <string>

namespace qrtest {

struct RibStream {
    explicit RibStream(const std::string& text) : data(text)
    {
        // fmemopen refuses a zero size; an empty text is one terminator that fgets never returns.
        file = fmemopen(data.data(), data.empty() ? 1 : data.size(), "r");
    }
    ~RibStream()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    RibStream(const RibStream&) = delete;
    RibStream& operator=(const RibStream&) = delete;
    std::string data;
    FILE* file = nullptr;
};

struct BegunWorld {
    explicit BegunWorld(QR_HostFuncs* host = nullptr) { QR_RiBegin(&w, host); }
    ~BegunWorld() { QR_RiEnd(w); }
    BegunWorld(const BegunWorld&) = delete;
    BegunWorld& operator=(const BegunWorld&) = delete;
    QR_World* w = nullptr;
};

}  // namespace qrtest
