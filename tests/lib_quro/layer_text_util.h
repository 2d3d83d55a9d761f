// Helpers for layer section tests: a layer's section as text, and a layer read back from text.
#pragma once

#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_memstream.h"

#include <string>
#include <vector>

namespace layertext {

inline std::string SaveLayer(QuroLayer& layer)
{
    RV_MemStream stream;
    stream.OpenWrite();
    layer.Save(&stream);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

// Reads the section into layer (as a file of that version); the stream's first message goes to error.
inline bool LoadLayer(QuroLayer& layer, const std::string& text, std::string* error = nullptr,
                      int version = gProjFileVersion)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(version);
    const bool ok = layer.Load(&stream);
    if (error)
        *error = stream.ErrorMessage();
    return ok;
}

// Writes counts, in turn, over the "num_particles 100" lines of saved text: the setters would hold
// them to the bound. False when the text has fewer such lines.
inline bool WriteParticleCounts(std::string& text, const std::vector<int>& counts)
{
    size_t at = 0;
    for (int count : counts) {
        at = text.find("num_particles 100", at);
        if (at == std::string::npos)
            return false;
        text.replace(at, 17, "num_particles " + std::to_string(count));
        at += 14;
    }
    return true;
}

}  // namespace layertext
