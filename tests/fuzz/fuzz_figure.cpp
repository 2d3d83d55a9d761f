// Fuzzes the figure-library reader: the input read as a ".wf2" figure into a fresh scene.
#include "QEngine/QEScene.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceEngineAlerts();
    fuzz::InputFile input(data, size, ".wf2");
    if (input.Path().empty()) {
        return 0;
    }
    QEScene scene(nullptr, nullptr);
    scene.ReadFigureLibraryFile(input.Path().c_str(), false, 0, 1);
    return 0;
}
