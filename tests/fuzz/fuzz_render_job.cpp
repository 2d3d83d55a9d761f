// Fuzzes the render-job loader: the input read as a job's XML file into a fresh world. The frame
// it begins is not rendered (a job may ask for a 32768-pixel frame); the world's end frees it.
#include "tests/fuzz/fuzz_support.h"

#include <string>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    fuzz::InputFile input(data, size, ".xml");
    if (input.Path().empty()) {
        return 0;
    }
    // Its side file is absent; the frame it begins is freed unrendered.
    const std::string& path = input.Path();
    fuzz::LoadRenderJob(path, path.substr(0, path.size() - 4) + ".objs", [](float, float) { return false; });
    return 0;
}
