// Support shared by the fuzzing harnesses: each input written to a private temporary file for the
// readers that take a path, and the readers' message hooks pointed at a sink that drops them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Under libFuzzer a harness's entry is LLVMFuzzerTestOneInput; the smoke program links every
// harness into one executable and names each entry apart (tests/fuzz/CMakeLists.txt).
#ifndef VELMORA_FUZZ_ENTRY
#define VELMORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace fuzz {

// A file holding the input, made with mkstemps in a mkdtemp folder made once per process, named
// with `suffix` (".ws3", ".xml", ...) because some readers choose their format by extension. The
// file is removed when the object goes.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size, const char* suffix);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Empty when the file could not be written: the harness then skips the input.
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Loads the render job `xml` (sXmlFilename, its objects file `objects` as the side file's name)
// into a fresh world, renders the frame it begins when `render` says so for the world's raster
// resolution, and frees it all.
void LoadRenderJob(const std::string& xml, const std::string& objects,
                   bool (*render)(float width, float height));

// Drops the renderer's printed messages (QR_platform_setPrintSink); set once, same for every run.
void SilenceRenderer();
// Installs an alert object that shows nothing and answers 0 (BError::SetAlertObject), once.
void SilenceEngineAlerts();

}  // namespace fuzz
