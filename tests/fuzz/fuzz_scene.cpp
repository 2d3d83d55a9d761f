// Fuzzes the scene-file reader: the input read as a ".ws3" scene into a fresh scene.
#include "QEngine/QEScene.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceEngineAlerts();
    fuzz::InputFile input(data, size, ".ws3");
    if (input.Path().empty()) {
        return 0;
    }
    // Neither the search paths nor a missing-file warning: the input is the only file.
    QEScene scene(nullptr, nullptr);
    scene.ReadScript(input.Path().c_str(), 0, nullptr, 0, 0, 0);
    return 0;
}
