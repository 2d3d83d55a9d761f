// Fuzzes a render job as the renderer renders it: the input is the job's XML file and, after its
// first NUL byte, the objects file it names, written beside it under the same stem (where the
// loader looks first). A job of more than 64 x 64 pixels is loaded and freed, not rendered.
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    const auto* nul = size > 0 ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const size_t jobSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    fuzz::InputFile job(data, jobSize, ".xml");
    if (job.Path().empty()) {
        return 0;
    }
    const std::string& path = job.Path();
    const std::string objects = path.substr(0, path.size() - 4) + ".objs";
    if (nul != nullptr) {
        FILE* file = std::fopen(objects.c_str(), "wb");
        if (file == nullptr) {
            return 0;
        }
        const size_t objectsSize = size - jobSize - 1;
        const bool written = std::fwrite(nul + 1, 1, objectsSize, file) == objectsSize;
        if (std::fclose(file) != 0 || !written) {
            unlink(objects.c_str());
            return 0;
        }
    }
    fuzz::LoadRenderJob(path, objects, [](float width, float height) {
        return width > 0 && width <= 64 && height > 0 && height <= 64;
    });
    unlink(objects.c_str());
    return 0;
}
