// The raster image file: a header of keyword lines and the raw pixel bytes.

#include "QFImage/QFIHeaderCheck.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <mutex>
#include <vector>

namespace {
constexpr char kTitle[] = "Quenfel Raster Image Format";
constexpr int kLineSize = 4096;
// A header may claim any size; the storage it asks for is held to what a texture can sensibly be,
// so a stranger's file cannot make the renderer commit all the memory there is.
constexpr double kMaxFilePixelBytes = 1024.0 * 1024.0 * 1024.0;

// Extents no longer than an image side (an extent of 0 or less holds nothing) and, when both hold
// something, no more pixels than the picture readers take.
bool WithinImageLimits(const QR_pixMap& map)
{
    const double width = static_cast<double>(map.bounds.xmax) - map.bounds.xmin;
    const double height = static_cast<double>(map.bounds.ymax) - map.bounds.ymin;
    const auto side = static_cast<double>(kQFI_MaxImageSide);
    if (!(width <= side && height <= side))
        return false;
    return width <= 0 || height <= 0 ||
           QFI_ImageSizeAllowed(static_cast<uint64_t>(std::ceil(width)),
                                static_cast<uint64_t>(std::ceil(height)));
}

// Numbers are written and read in the "C" format whatever the user's locale.
class CNumbers {
public:
    CNumbers()
    {
        static std::once_flag once;
        static locale_t c = static_cast<locale_t>(0);
        std::call_once(once, [] { c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0)); });
        if (c != static_cast<locale_t>(0))
            mSaved = uselocale(c);
    }
    ~CNumbers()
    {
        if (mSaved != static_cast<locale_t>(0))
            uselocale(mSaved);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t mSaved = static_cast<locale_t>(0);
};

void WriteMatrix(FILE* file, const char* name, const float* m)
{
    std::fprintf(file, "%s [ %f", name, m[0]);
    for (int i = 1; i < 16; ++i)
        std::fprintf(file, " %f", m[i]);
    std::fprintf(file, " ]\n");
}

int ParseInt(const char* line, int32_t* field)
{
    CNumbers c;
    int value = 0;
    if (std::sscanf(line, "%*s %d", &value) == 1)
        *field = value;
    return 0;
}

// The pixel bytes a header's bounds and chunk size give: int(width x chunk) x int(height).
double PixelBytes(const QR_pixMap& map)
{
    const double width = static_cast<double>(map.bounds.xmax) - map.bounds.xmin;
    const double height = static_cast<double>(map.bounds.ymax) - map.bounds.ymin;
    const double row = std::trunc(width * map.chunkSize);
    const double rows = std::trunc(height);
    return row > 0 && rows > 0 ? row * rows : 0;
}
// The most bytes the map's pixels can take once made: the file's chunk size, or the largest a map's
// kind gives (float colour, 12 bytes), as the kind its flags name replaces the file's size.
double MostPixelBytes(const QR_pixMap& map)
{
    QR_pixMap widest = map;
    widest.chunkSize = std::max(map.chunkSize, 12);
    return PixelBytes(widest);
}

// The samplers index texels from 0: bounds that start elsewhere, end before they start or are
// not numbers are refused with the reader's message.
bool BoundsUsable(QR_World* world, const QR_pixMap& map)
{
    if (map.bounds.xmin != 0 || map.bounds.ymin != 0) {
        QR_RiErrorPrint(world, kRiFault, kRiError, "The raster image's bounds do not start at 0, 0");
        return false;
    }
    if (!(map.bounds.xmax >= 0 && map.bounds.ymax >= 0)) {
        QR_RiErrorPrint(world, kRiFault, kRiError, "The raster image's bounds end before they start");
        return false;
    }
    return true;
}

// The first word of a header line, cut at 63 characters (so a longer word matches no keyword);
// empty for a blank line.
void FirstWord(const char* line, char (&word)[64])
{
    word[0] = '\0';
    std::sscanf(line, "%63s", word);
}

bool IsHeaderWord(const char* word)
{
    static const char* const kWords[] = {"imageBounds",  "ImageBounds",  "CompSize",
                                         "CompCount",    "ChunkSize",    "RowBytes",
                                         "WorldToLocal", "LocalToParam", "PixelDataBegin"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* keyword) { return std::strcmp(word, keyword) == 0; });
}

// True when no header line follows: lines the reader ignores may (a stray byte of a file
// written with CR LF ends).
bool NoHeaderLineLeft(FILE* file)
{
    char line[kLineSize];
    char word[64];
    while (QR_platform_fgets(line, sizeof line, file) != nullptr) {
        FirstWord(line, word);
        if (IsHeaderWord(word))
            return false;
    }
    return true;
}

// The pixel block ends the file: a header line after it would describe other pixels than those
// read (new bounds or chunk size over a block of the old size), so the file is damaged.
int ReadPixelBlock(QR_World* world, QR_pixMap* map, FILE* file)
{
    if (!BoundsUsable(world, *map))
        return 1;
    if (map->chunkSize == 4)
        map->flags = QR_PIXMAP_COLOR;
    else if (map->chunkSize == 8)
        map->flags = QR_PIXMAP_COLOR_DEPTH;
    if (MostPixelBytes(*map) > kMaxFilePixelBytes) {
        QR_RiErrorPrint(world, kRiFault, kRiError, "The raster image is too large to read");
        return 2;
    }
    // The storage starts at one texel and doubles with what the file holds: a block the file
    // cannot fill costs what it holds, however long its rows, the rest reading as bytes of 128.
    if (QR_pixMap_createHeld(world, map, 1) != 0 || QR_pixMap_parsePixelData(file, map) != 0)
        return 2;
    if (!NoHeaderLineLeft(file)) {
        QR_RiErrorPrint(world, kRiFault, kRiError, "The raster image goes on after its pixels");
        return 1;
    }
    return 0;
}
}  // namespace

int QR_pixMap_parseBounds(char* line, QR_pixMap* map)
{
    CNumbers c;
    float v[4] = {map->bounds.xmin, map->bounds.ymin, map->bounds.xmax, map->bounds.ymax};
    std::sscanf(line, "%*s [%f %f %f %f]", &v[0], &v[1], &v[2], &v[3]);
    map->bounds = QR_Rect{v[0], v[1], v[2], v[3]};
    return 0;
}

int QR_pixMap_parseCompSize(char* line, QR_pixMap* map)
{
    return ParseInt(line, &map->compSize);
}

int QR_pixMap_parseCompCount(char* line, QR_pixMap* map)
{
    return ParseInt(line, &map->compCount);
}

int QR_pixMap_parseChunkSize(char* line, QR_pixMap* map)
{
    return ParseInt(line, &map->chunkSize);
}

int QR_pixMap_parseRowBytes(char* line, QR_pixMap* map)
{
    return ParseInt(line, &map->rowBytes);
}

int QR_pixMap_parseMatrix(char* line, float* m)
{
    CNumbers c;
    std::sscanf(line, "%*s [ %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f ]", &m[0], &m[1], &m[2], &m[3],
                &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]);
    return 0;
}

int QR_pixMap_parsePixelData(FILE* file, QR_pixMap* map)
{
    if (file == nullptr || map == nullptr || map->pixelData == nullptr)
        return 0;
    // What the file lacks stays at the storage's 128.
    const auto block = static_cast<size_t>(PixelBytes(*map));
    size_t got = 0;
    for (;;) {
        const size_t want = std::min(block, map->pixelBytes) - got;
        const size_t read = std::fread(static_cast<uint8_t*>(map->pixelData) + got, 1, want, file);
        got += read;
        if (read < want || got >= block || map->heldBytes == 0)
            break;
        if (QR_pixMap_resizeHeld(nullptr, map, map->pixelBytes * 2) != 0)
            return 2;
    }
    // Storage for the texels read, the last one's rest at 128; giving back cannot fail harmfully.
    if (map->heldBytes > 0)
        QR_pixMap_resizeHeld(nullptr, map, got);
    return 0;
}

int QR_pixMap_writePixelData(QR_pixMap* map, FILE* file)
{
    if (file == nullptr || map == nullptr || map->pixelData == nullptr)
        return 0;
    const auto block = static_cast<size_t>(PixelBytes(*map));
    const size_t held = map->heldBytes > 0 ? std::min(block, map->pixelBytes) : block;
    std::fwrite(map->pixelData, 1, held, file);
    // The texels a short file did not supply, as they sample.
    if (held < block) {
        const std::vector<uint8_t> grey(4096, 128);
        for (size_t left = block - held; left > 0;) {
            const size_t part = std::min(left, grey.size());
            std::fwrite(grey.data(), 1, part, file);
            left -= part;
        }
    }
    return 0;
}

int QR_pixMap_write(QR_pixMap* map, FILE* file)
{
    if (map == nullptr || file == nullptr)
        return 0;
    {
        CNumbers c;
        std::fprintf(file, "%s\n", kTitle);
        std::fprintf(file, "Copyright (c) the Velmora developers\n");
        std::fprintf(file, "Version 1 1 0\n");
        for (int i = 0; i < 29; ++i)
            std::fputs(i == 0 ? "-" : " -", file);
        std::fputc('\n', file);
        std::fprintf(file, "ImageBounds [%f %f %f %f]\n", map->bounds.xmin, map->bounds.ymin,
                     map->bounds.xmax, map->bounds.ymax);
        std::fprintf(file, "CompCount %d\n", map->compCount);
        std::fprintf(file, "CompSize %d\n", map->compSize);
        std::fprintf(file, "ChunkSize %d\n", map->chunkSize);
        std::fprintf(file, "RowBytes %d\n", map->rowBytes);
        std::fprintf(file, "SourceGamma [ %f ]\n", map->sourceGamma);
        WriteMatrix(file, "WorldToLocal", map->worldToLocal);
        WriteMatrix(file, "LocalToParam", map->localToParam);
        std::fprintf(file, "PixelDataBegin\n");
    }
    QR_pixMap_writePixelData(map, file);
    return 0;
}

int QR_pixMap_read(QR_World* world, QR_pixMap* map, FILE* file)
{
    char line[kLineSize];
    if (map == nullptr || file == nullptr || QR_platform_fgets(line, sizeof line, file) == nullptr ||
        std::strstr(line, kTitle) == nullptr)
        return 1;
    std::memcpy(map->worldToLocal, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
    std::memcpy(map->localToParam, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
    while (QR_platform_fgets(line, sizeof line, file) != nullptr) {
        char word[64];
        FirstWord(line, word);
        if (std::strcmp(word, "imageBounds") == 0 || std::strcmp(word, "ImageBounds") == 0) {
            QR_pixMap_parseBounds(line, map);
        } else if (std::strcmp(word, "CompSize") == 0) {
            QR_pixMap_parseCompSize(line, map);
        } else if (std::strcmp(word, "CompCount") == 0) {
            QR_pixMap_parseCompCount(line, map);
        } else if (std::strcmp(word, "ChunkSize") == 0) {
            QR_pixMap_parseChunkSize(line, map);
        } else if (std::strcmp(word, "RowBytes") == 0) {
            QR_pixMap_parseRowBytes(line, map);
        } else if (std::strcmp(word, "WorldToLocal") == 0) {
            QR_pixMap_parseMatrix(line, map->worldToLocal);
        } else if (std::strcmp(word, "LocalToParam") == 0) {
            QR_pixMap_parseMatrix(line, map->localToParam);
        } else if (std::strcmp(word, "PixelDataBegin") == 0) {
            return ReadPixelBlock(world, map, file);
        }
    }
    // A map without pixels samples as black at the size its bounds claim: bounds a sampler cannot
    // index, or of more pixels than any image, are as damaged as they would be with pixels.
    if (!BoundsUsable(world, *map))
        return 1;
    if (!WithinImageLimits(*map)) {
        QR_RiErrorPrint(world, kRiFault, kRiError, "The raster image's bounds are beyond the image limits");
        return 1;
    }
    return 0;
}
