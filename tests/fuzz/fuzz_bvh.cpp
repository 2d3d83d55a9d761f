// Fuzzes the BVH motion reader: the input read as a take into a fresh QEBVHData.
#include "Base/BFile.h"
#include "QEngine/QEBVHData.h"
#include "tests/fuzz/fuzz_support.h"

#include <memory>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceEngineAlerts();
    fuzz::InputFile input(data, size, ".bvh");
    if (input.Path().empty()) {
        return 0;
    }
    std::unique_ptr<BFile> file(BFile::OpenFile(input.Path().c_str(), BFile::kBFileRead, false));
    if (file == nullptr) {
        return 0;
    }
    QEBVHData take;
    take.ReadBVHFile(file.get());
    // What a take is read for: its transforms at every frame it says it holds.
    take.CalcTransforms();
    return 0;
}
