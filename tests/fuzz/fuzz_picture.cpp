// Fuzzes the image facade of the 3D half: the input opened as a picture through
// QFImageWorld::SourceFromFile (the reader its bytes name), then its size and first image read.
#include "QFImage/QFImage.h"
#include "QFImage/QFImageWorld.h"
#include "tests/fuzz/fuzz_support.h"

#include <memory>
#include <string>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::InputFile input(data, size, ".img");
    if (input.Path().empty()) {
        return 0;
    }
    std::string why;
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(input.Path().c_str(), &why));
    if (source == nullptr) {
        return 0;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    if (source->ImageSize(0, width, height, bitsPerPixel) == 0) {
        std::unique_ptr<QFImage> image(source->Image(0));
    }
    return 0;
}
