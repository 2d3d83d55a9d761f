// Fuzzes the morph-file reader: the input opened as a ".wvd" file, its info section indexed.
#include "Base/BRCSmartPtr.h"
#include "QEngine/QEMorphReader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceEngineAlerts();
    fuzz::InputFile input(data, size, ".wvd");
    if (input.Path().empty()) {
        return 0;
    }
    // A reader lives counted, as the engine holds it; the pointer frees it.
    auto* reader = new QEMorphReader();
    reader->MarkCounted();
    BRCSmartPtr<QEMorphReader> held(reader);
    held.Init();
    reader->OpenFile(input.Path().c_str(), false);
    return 0;
}
