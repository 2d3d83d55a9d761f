// Fuzzes the renderer's raster image file reader: the input read from memory into a fresh
// colour pixmap, which is then converted into a summed-area table as a filtered lookup does.
#include "raytrace/QR_PixMap.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <vector>

extern "C" int VELMORA_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    fuzz::SilenceRenderer();
    std::vector<char> bytes(data, data + size);
    bytes.push_back(0);
    FILE* stream = fmemopen(bytes.data(), size == 0 ? 1 : size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    QR_pixMap map{};
    map.flags = QR_PIXMAP_COLOR;
    if (QR_pixMap_read(nullptr, &map, stream) == 0) {
        QR_pixMap_convertToSummedAreaTable(nullptr, &map);
    }
    QR_pixMap_destroyPixMap(&map);
    std::fclose(stream);
    return 0;
}
