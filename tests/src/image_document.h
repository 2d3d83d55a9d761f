// A document for the command-line tests: one image layer per source (a still, a PSD layer or a
// movie), as saved text.
#pragma once

#include "lib_quro/imagelayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_memstream.h"

#include <string>
#include <vector>

namespace velmoratest {

inline std::string ImageDocument(const std::vector<std::string>& sources)
{
    QuroDoc doc;
    for (const std::string& source : sources) {
        auto* image = new ImageLayer;
        image->SetSourceImage(source.c_str());
        doc.AddLayer(image, true);
    }
    RV_MemStream stream;
    stream.OpenWrite();
    doc.Save(&stream, nullptr);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

}  // namespace velmoratest
