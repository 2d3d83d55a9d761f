// Reading back a document a test wrote, the way the application opens a saved file.
#pragma once

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"

#include <memory>
#include <string>

namespace velmoratest {

// The document at path with its path set; null when the file cannot be opened or is corrupt.
inline std::unique_ptr<QuroDoc> ReadSceneDoc(const std::string& path)
{
    RV_FileStream stream;
    if (stream.Open(path.c_str(), true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&stream);
    if (doc->IsCorrupt())
        return nullptr;
    doc->SetPath(path.c_str());
    return doc;
}

}  // namespace velmoratest
