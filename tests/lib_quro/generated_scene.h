// The benchmarks' generated documents in tests: bench/make_shapes_doc.py run from the repository's
// root into a folder, the document read back through a file stream.
#pragma once

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_imageio/imageio_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace rendertest {

// The document the generator writes to path with the given options, or null with why in *why
// (python3 or the generator missing, or a document that does not read).
inline std::unique_ptr<QuroDoc> GeneratedScene(const std::string& path,
                                               const std::vector<std::string>& options, std::string* why)
{
    std::vector<std::string> args = {"/usr/bin/python3", treepaths::InSource("bench/make_shapes_doc.py"),
                                     path};
    args.insert(args.end(), options.begin(), options.end());
    std::string output;
    int status = -1;
    if (!imageio_test::RunProgram(args, &output, &status) || status != 0) {
        *why = "python3 could not run bench/make_shapes_doc.py: " + output;
        return nullptr;
    }
    RV_FileStream in;
    if (in.Open(path.c_str(), true) != 0) {
        *why = "the generated document does not open";
        return nullptr;
    }
    std::unique_ptr<QuroDoc> doc(new QuroDoc(&in));
    if (doc->IsCorrupt()) {
        *why = std::string("the generated document does not read: ") + in.ErrorMessage();
        return nullptr;
    }
    return doc;
}

}  // namespace rendertest
