#include "raytrace/QR_PixMap.h"
#include "tests/common/bounded_child.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads `path` into a fresh record (flags as given); the result code.
int ReadInto(const std::string& path, QR_pixMap* map)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    const int result = QR_pixMap_read(nullptr, map, file);
    std::fclose(file);
    return result;
}

// Reads `path` into a colour record and, when it reads, converts it into a summed-area table as a
// filtered lookup does, in a child held to 1 GB of address space; its status is the read's
// result when not 0, else 10 plus the conversion's. Prints the child's time and peak and checks it took less than 64 MB beyond this
// process's own resident memory, which it starts with.
void ReadAndConvertBounded(const std::string& path, const char* name, int status, double hangGuard = 10)
{
    const long before = testtools::ResidentKb();
    const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
        [&] {
            qrtest::PrintCapture quiet;
            QR_pixMap map{};
            map.flags = QR_PIXMAP_COLOR;
            int answer = ReadInto(path, &map);
            if (answer == 0)
                answer = 10 + QR_pixMap_convertToSummedAreaTable(nullptr, &map);
            QR_pixMap_destroyPixMap(&map);
            return answer;
        },
        1ul << 30, hangGuard);
    std::printf("%s: %.3f s, %ld kB at most\n", name, run.seconds, run.peakKb);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, status);
    if (testtools::kAddressLimitApplies) {
        EXPECT_LT(run.peakKb - before, 64 * 1024);
    }
}

// A colour pixmap whose bytes count up from `first`.
QR_pixMap Counting(float width, float height, uint32_t flags = QR_PIXMAP_COLOR, int first = 1)
{
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, width, height};
    map.flags = flags;
    EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    std::memcpy(map.worldToLocal, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
    std::memcpy(map.localToParam, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
    auto* bytes = static_cast<uint8_t*>(map.pixelData);
    for (int i = 0; i < map.rowBytes * static_cast<int>(height); ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return map;
}

void Write(QR_pixMap& map, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_write(&map, file), 0);
    std::fclose(file);
}

// The header up to and with "PixelDataBegin\n".
std::string Header(const std::string& bytes)
{
    const std::string mark = "PixelDataBegin\n";
    return bytes.substr(0, bytes.find(mark) + mark.size());
}

TEST(QR_PixMapFile, AWrittenPixmapReadsBackWithItsLayout)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/four.ttx";
    QR_pixMap map = Counting(4, 2);
    map.sourceGamma = 2.2f;
    map.worldToLocal[3] = 1.5f;
    Write(map, path);
    const std::string bytes = Slurp(path);
    const std::string header = Header(bytes);
    EXPECT_EQ(bytes.size() - header.size(), 32u);
    std::istringstream lines(header);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[0], "Quenfel Raster Image Format");
    EXPECT_EQ(all[2], "Version 1 1 0");
    EXPECT_EQ(all[3].size(), 57u);
    EXPECT_EQ(all[4], "ImageBounds [0.000000 0.000000 4.000000 2.000000]");
    EXPECT_EQ(all[8], "RowBytes 16");
    EXPECT_EQ(all[9], "SourceGamma [ 2.200000 ]");
    EXPECT_EQ(all[10].rfind("WorldToLocal [ 1.000000 0.000000 0.000000 1.500000 ", 0), 0u);

    QR_pixMap back{};
    back.sourceGamma = 5;
    EXPECT_EQ(ReadInto(path, &back), 0);
    EXPECT_EQ(back.flags, QR_PIXMAP_COLOR);
    EXPECT_EQ(back.compCount, 4);
    EXPECT_EQ(back.compSize, 1);
    EXPECT_EQ(back.chunkSize, 4);
    EXPECT_EQ(back.rowBytes, 16);
    EXPECT_FLOAT_EQ(back.sourceGamma, 1.0f);  // not read back
    EXPECT_FLOAT_EQ(back.worldToLocal[3], 1.5f);
    EXPECT_EQ(std::memcmp(back.pixelData, map.pixelData, 32), 0);
    QR_pixMap_destroyPixMap(&back);
    QR_pixMap_destroyPixMap(&map);
}

TEST(QR_PixMapFile, NumbersIgnoreTheUsersLocale)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/de.ttx";
    QR_pixMap map = Counting(2, 1);
    map.localToParam[0] = 0.25f;
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Write(map, path);
    QR_pixMap back{};
    EXPECT_EQ(ReadInto(path, &back), 0);
    std::setlocale(LC_NUMERIC, "C");
    if (german == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (tools/test makes one)";
    EXPECT_NE(Slurp(path).find("LocalToParam [ 0.250000 "), std::string::npos);
    EXPECT_FLOAT_EQ(back.localToParam[0], 0.25f);
    EXPECT_FLOAT_EQ(back.bounds.xmax, 2);
    QR_pixMap_destroyPixMap(&back);
    QR_pixMap_destroyPixMap(&map);
}

// Header lines around raw pixels, as a writer other than ours might make them.
std::string File(const std::string& headerLines, const std::string& pixels, const char* end = "\n")
{
    std::string text = std::string("Quenfel Raster Image Format") + end;
    std::istringstream lines(headerLines);
    std::string line;
    while (std::getline(lines, line))
        text += line + end;
    return text + pixels;
}

TEST(QR_PixMapFile, TheReaderTakesWhatTheHeaderSaysAndNoMore)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const std::string eight(8, '\x07');
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t flags;  // the record's flags before reading
        int result;
        int rowBytes;
        bool pixels;
        int firstByte;  // -1: not checked
        int lastByte;
    };
    const Case cases[] = {
        {"lower-case bounds", File("imageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight), 0, 0, 8,
         true, 7, 7},
        {"row bytes disagree", File("ImageBounds [0 0 2 1]\nChunkSize 4\nRowBytes 99\nPixelDataBegin", eight),
         0, 0, 8, true, 7, 7},
        {"cut five bytes short",
         File("ImageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight.substr(0, 3)), 0, 0, 8, true, 7,
         128},
        {"no pixel data", File("ImageBounds [0 0 2 1]\nChunkSize 4", ""), 0, 0, 0, false, -1, -1},
        {"line ends CR LF", File("ImageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight, "\r\n"), 0, 0,
         8, true, '\n', 7},
        {"a word longer than 63",
         File(std::string(70, 'C') + " 4\nImageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight), 0, 0,
         8, true, 7, 7},
        {"no title", "Some Other Format\nImageBounds [0 0 2 1]\n", 0, 1, 0, false, -1, -1},
        {"a size beyond any texture", File("ImageBounds [0 0 1e9 1e9]\nChunkSize 4\nPixelDataBegin", eight),
         0, 2, 0, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, c.bytes);
        QR_pixMap map{};
        map.flags = c.flags;
        EXPECT_EQ(ReadInto(path, &map), c.result);
        if (c.result == 1) {
            EXPECT_EQ(map.worldToLocal[0], 0.0f);  // untouched
            continue;
        }
        EXPECT_EQ(map.rowBytes, c.rowBytes);
        EXPECT_EQ(map.pixelData != nullptr, c.pixels);
        if (c.pixels) {
            const auto* bytes = static_cast<const uint8_t*>(map.pixelData);
            EXPECT_EQ(bytes[0], c.firstByte);
            EXPECT_EQ(QR_pixMap_texel(&map, 1, 0)[3], c.lastByte);  // the block's byte 7
            EXPECT_EQ(map.flags, QR_PIXMAP_COLOR);
        }
        QR_pixMap_destroyPixMap(&map);
    }

    // Chunk size 12 into a record of flags 0: the header's layout stays and nothing says float.
    Spit(path, File("ImageBounds [0 0 1 1]\nCompCount 3\nCompSize 4\nChunkSize 12\nPixelDataBegin",
                    std::string(12, 0)));
    QR_pixMap twelve{};
    EXPECT_EQ(ReadInto(path, &twelve), 0);
    EXPECT_EQ(twelve.flags, 0u);
    EXPECT_EQ(twelve.compCount, 3);
    EXPECT_EQ(twelve.compSize, 4);
    EXPECT_EQ(twelve.chunkSize, 12);
    QR_rgbColor colour{-1, -1, -1};
    float alpha = -1;
    QR_pixMap_samplePixel(&colour, &alpha, 0, 0, 0, 0, 0, 0, &twelve);
    EXPECT_FLOAT_EQ(colour.r, -1);  // not sampled as float colour
    QR_pixMap_destroyPixMap(&twelve);
}

// The samplers index texels from 0 and a map holds one block: bounds that start elsewhere once
// sent them past the block, inverted ones asked for a negative-by-negative block of gigabytes, and
// a second block leaked the first. The block now ends the file: a header that went on after it
// once gave the block new bounds or a new chunk size, which the summed-area conversion walked
// past the block (a heap over-read under AddressSanitizer, garbage samples, 2.88 GB asked for
// 4 x 30000700 and a crash).
TEST(QR_PixMapFile, OffsetBoundsAndAHeaderAfterThePixelsAreRefused)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const std::string eight(8, '\x07');
    const std::string one = File("ImageBounds [0 0 1 1]\nChunkSize 4\nPixelDataBegin", "\x01\x02\x03\x04");
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"bounds from 8e88, 0 without pixels", File("ImageBounds [8e88 0 1 1]\nChunkSize 4", ""),
         "do not start at 0, 0"},
        {"bounds from 1, 0", File("ImageBounds [1 0 3 1]\nChunkSize 4\nPixelDataBegin", eight),
         "do not start at 0, 0"},
        {"bounds from 0, -2", File("ImageBounds [0 -2 2 -1]\nChunkSize 4\nPixelDataBegin", eight),
         "do not start at 0, 0"},
        {"bounds that end before they start", File("ImageBounds [0 0 -10 -1e9e9\nPixelDataBegin", eight),
         "end before they start"},
        {"width inverted", File("ImageBounds [0 0 -2 1]\nChunkSize 4\nPixelDataBegin", eight),
         "end before they start"},
        {"height not a number", File("ImageBounds [0 0 2 nan]\nChunkSize 4\nPixelDataBegin", eight),
         "end before they start"},
        {"two pixel blocks",
         File("ImageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight + "\nPixelDataBegin\n" + eight),
         "goes on after its pixels"},
        {"a 1 x 1 block, then 64 x 64", one + "\nImageBounds [0 0 64 64]\n", "goes on after its pixels"},
        {"a 1 x 1 block, then 4 x 30000700", one + "\nImageBounds [0 0 4 30000700]\n",
         "goes on after its pixels"},
        {"a 2 x 1 block at chunk 4, then chunk size 12",
         File("ImageBounds [0 0 2 1]\nChunkSize 4\nPixelDataBegin", eight + "\nChunkSize 12\n"),
         "goes on after its pixels"},
        {"a 1 x 1 block, then bounds from 8e88", one + "\nImageBounds [8e88 0 1 1]\n",
         "goes on after its pixels"},
        {"a 1 x 1 block, then row bytes", one + "\n\n  RowBytes 4096\n", "goes on after its pixels"},
    };
    ASSERT_EQ(cases[7].bytes.size(), 106u);  // the file as it was found
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, c.bytes);
        qrtest::PrintCapture print;
        QR_pixMap map{};
        EXPECT_EQ(ReadInto(path, &map), 1);
        EXPECT_NE(print.text().find(c.message), std::string::npos) << print.text();
        QR_pixMap_destroyPixMap(&map);  // a first block stays with the map for its owner to free
        ReadAndConvertBounded(path, c.name, 1);
    }
}

TEST(QR_PixMapFile, BoundsTooLargeForTheMapsKindAreRefusedBeforeAllocating)
{
    // A map whose kind makes its texels 4 bytes (or 12) whatever chunk size the file gives: the
    // limit counts the bytes the map will take, not the file's chunk size.
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const struct {
        const char* name;
        const char* header;
        uint32_t flags;
    } cases[] = {
        {"no chunk size, colour map", "ImageBounds [0 0 1e8 23]\nPixelDataBegin", QR_PIXMAP_COLOR},
        {"chunk size 1, float map", "ImageBounds [0 0 30000 3000]\nChunkSize 1\nPixelDataBegin",
         QR_PIXMAP_FLOAT_COLOR},
        {"chunk size 4, past 1 GiB", "ImageBounds [0 0 16384 16385]\nChunkSize 4\nPixelDataBegin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, File(c.header, "\x01\x02"));
        qrtest::PrintCapture print;
        QR_pixMap map{};
        map.flags = c.flags;
        EXPECT_EQ(ReadInto(path, &map), 2);
        EXPECT_EQ(map.pixelData, nullptr);
        EXPECT_NE(print.text().find("too large to read"), std::string::npos) << print.text();
    }
}

// A file without a pixel block once gave a black map of whatever size its bounds claimed: a
// width of 1e9 overflowed the summed-area row, 4 x 30000700 made the conversion take 2.88 GB and
// 65535 x 2048 3.16 GB. Bounds beyond the image limits are now refused; the rest still read as an
// empty map, which converts without a table.
TEST(QR_PixMapFile, BoundsWithoutPixelsBeyondTheImageLimitsAreRefused)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const struct {
        const char* name;
        std::string bytes;
        int answer;
    } cases[] = {
        // The 65-byte file found by the fuzzer, as it stands.
        {"a width of 1e9 and a negative height",
         "Quenfel Raster Image Format\nImageBounds [0 0 1e9 -3]\nChunkSize 4\n", 1},
        {"4 x 30000700", File("ImageBounds [0 0 4 30000700]\nChunkSize 4", ""), 1},
        {"16384 x 16384, past the pixel limit", File("ImageBounds [0 0 16384 16384]\nChunkSize 12", ""), 1},
        {"a side of NaN", File("ImageBounds [0 0 nan 4]\nChunkSize 4", ""), 1},
        {"65535 x 2048, just inside the limits", File("ImageBounds [0 0 65535 2048]\nChunkSize 4", ""), 0},
        {"65535 x 4, a side at the limit", File("ImageBounds [0 0 65535 4]\nChunkSize 4", ""), 0},
        {"5 x 3", File("ImageBounds [0 0 5 3]\nChunkSize 4", ""), 0},
        {"no extent", File("ImageBounds [0 0 0 7]\nChunkSize 4", ""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, c.bytes);
        {
            qrtest::PrintCapture print;
            QR_pixMap map{};
            map.flags = QR_PIXMAP_COLOR;
            EXPECT_EQ(ReadInto(path, &map), c.answer);
            EXPECT_EQ(map.pixelData, nullptr);
            EXPECT_EQ(print.text().empty(), c.answer == 0) << print.text();
            QR_pixMap_destroyPixMap(&map);
        }
        ReadAndConvertBounded(path, c.name, c.answer == 1 ? 1 : 10);
    }
}

// A pixel block the file cannot fill reads, the missing bytes 128, but the storage holds only the
// texels the file supplied and the summed-area table only those texels: the 88-byte file below,
// found by a fuzzer (8192 x 8192 texels, 5 bytes), took 1.85 GB and up to 3.8 s; 9400 x 9400,
// 2.43 GB; the 89-byte one of a single row 89,000,000 texels wide, 2.38 GB and 2.6 s (its row
// alone took 356 MB). Each now stays under 64 MB, and 1 s as a hang guard (about 0.01 s here).
TEST(QR_PixMapFile, APixelBlockTheFileCannotFillCostsWhatItHolds)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const std::string found(
        "Quenfel Raster Image Format\nImageBounds [0 0 8192 8192]\nChunkSize 4\n"
        "PixelDataBegin\n\x01\x02\x03\x04\n");
    ASSERT_EQ(found.size(), 88u);
    const std::string wide(
        "Quenfel Raster Image Format\nImageBounds [0 0 89000000 1]\nChunkSize 4\n"
        "PixelDataBegin\n\x01\x01\x01\x01\n");
    ASSERT_EQ(wide.size(), 89u);
    const struct {
        const char* name;
        std::string bytes;
        int lastX, lastY;
    } cases[] = {
        {"the 88 bytes found", found, 8191, 8191},
        {"9400 x 9400, 4 bytes",
         File("ImageBounds [0 0 9400 9400]\nChunkSize 4\nPixelDataBegin", "\x01\x02\x03\x04"), 9399, 9399},
        {"8192 x 8192, no byte", File("ImageBounds [0 0 8192 8192]\nChunkSize 4\nPixelDataBegin", ""), 8191,
         8191},
        {"8192 x 8192, a row and a half",
         File("ImageBounds [0 0 8192 8192]\nChunkSize 4\nPixelDataBegin", std::string(8192 * 6, '\x05')),
         8191, 8191},
        {"the 89 bytes of one wide row", wide, 88999999, 0},
        {"one wide row of float texels, 4 bytes",
         File("ImageBounds [0 0 89000000 1]\nChunkSize 12\nPixelDataBegin", "\x01\x01\x01\x01"), 88999999, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, c.bytes);
        QR_pixMap map{};
        map.flags = QR_PIXMAP_COLOR;
        ASSERT_EQ(ReadInto(path, &map), 0);
        const uint8_t* last = QR_pixMap_texel(&map, c.lastX, c.lastY);
        EXPECT_EQ(std::vector<uint8_t>(last, last + 4), std::vector<uint8_t>(4, 128));
        QR_pixMap_destroyPixMap(&map);
        ReadAndConvertBounded(path, c.name, 10, 1);
    }
}

// A short block samples, converts and writes as the whole block of bytes 128 it once was: the
// reference is that block made by the record's creation, the file's bytes copied over its start.
TEST(QR_PixMapFile, AShortBlockReadsAsTheGreyBlockItStandsFor)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    const int w = 5, h = 7;
    std::mt19937 random(248);
    const struct {
        uint32_t flags;
        int chunk;
    } kinds[] = {{QR_PIXMAP_COLOR, 4}, {QR_PIXMAP_FLOAT_COLOR, 12}};
    for (const auto& kind : kinds) {
        const int whole = w * h * kind.chunk;
        for (const int held : {0, 3, kind.chunk, w * kind.chunk, 2 * w * kind.chunk + 1,
                               2 * w * kind.chunk + 3 * kind.chunk, whole - 1, whole}) {
            SCOPED_TRACE(testing::Message() << "chunk " << kind.chunk << ", " << held << " of " << whole);
            // Bytes below 64 keep every float finite.
            std::string bytes(static_cast<size_t>(held), '\0');
            for (char& b : bytes)
                b = static_cast<char>(random() % 64);
            Spit(path,
                 File("ImageBounds [0 0 5 7]\nChunkSize " + std::to_string(kind.chunk) + "\nPixelDataBegin",
                      bytes));
            QR_pixMap map{};
            map.flags = kind.flags;
            ASSERT_EQ(ReadInto(path, &map), 0);
            QR_pixMap reference{};
            reference.bounds = QR_Rect{0, 0, w, h};
            reference.flags = kind.flags;
            ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &reference, 0), 0);
            std::memcpy(reference.pixelData, bytes.data(), bytes.size());
            std::memcpy(reference.worldToLocal, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
            std::memcpy(reference.localToParam, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
            // Whole texels, the last one's rest 128.
            EXPECT_EQ(map.pixelBytes,
                      static_cast<size_t>(std::max(1, (held + kind.chunk - 1) / kind.chunk) * kind.chunk));

            for (int i = 0; i <= 16; ++i) {
                const float u = i / 16.0f, v = (16 - i) / 16.0f * 0.9f;
                const int x = static_cast<int>((w - 1) * u), y = static_cast<int>((h - 1) * v);
                QR_rgbColor ours{}, theirs{};
                float ourAlpha = 0, theirAlpha = 0;
                QR_pixMap_samplePixel(&ours, &ourAlpha, 0, 0, u, v, x, y, &map);
                QR_pixMap_samplePixel(&theirs, &theirAlpha, 0, 0, u, v, x, y, &reference);
                EXPECT_EQ(std::vector<float>({ours.r, ours.g, ours.b, ourAlpha}),
                          std::vector<float>({theirs.r, theirs.g, theirs.b, theirAlpha}))
                    << u << ", " << v;
            }
            const std::string ourFile = folder.Path() + "/ours.ttx",
                              theirFile = folder.Path() + "/theirs.ttx";
            Write(map, ourFile);
            Write(reference, theirFile);
            EXPECT_EQ(Slurp(ourFile), Slurp(theirFile));

            ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &map), 0);
            ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &reference), 0);
            for (int top = -1; top < h; ++top) {
                for (int left = -1; left < w; left += 2) {
                    for (const int size : {1, 2, 4, 9}) {
                        const QR_Rect box{static_cast<float>(left), static_cast<float>(top),
                                          static_cast<float>(left + size), static_cast<float>(top + size)};
                        QR_argbColor ours{}, theirs{};
                        QR_pixMap_getSummedAreaTableSample(&map, box, &ours);
                        QR_pixMap_getSummedAreaTableSample(&reference, box, &theirs);
                        EXPECT_EQ(std::vector<float>({ours.r, ours.g, ours.b}),
                                  std::vector<float>({theirs.r, theirs.g, theirs.b}))
                            << left << ", " << top << " size " << size;
                    }
                }
            }
            QR_pixMap_destroyPixMap(&map);
            QR_pixMap_destroyPixMap(&reference);
        }
    }
}

// Blank lines and bytes of no header word after the pixel block are no header: such a file reads.
TEST(QR_PixMapFile, WhatIsNoHeaderMayFollowThePixels)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.ttx";
    Spit(path, File("ImageBounds [0 0 1 1]\nChunkSize 4\nPixelDataBegin", "\x01\x02\x03\x04\n\n \x01x\n"));
    QR_pixMap map{};
    EXPECT_EQ(ReadInto(path, &map), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(map.pixelData)[3], 4);
    QR_pixMap_destroyPixMap(&map);
}

TEST(QR_PixMapFile, ImageMagickReadsThePixelsAfterTheHeader)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    const std::string path = folder.Path() + "/five.ttx";
    QR_pixMap map = Counting(5, 3, QR_PIXMAP_COLOR, 11);
    Write(map, path);
    const size_t offset = Header(Slurp(path)).size();
    const testtools::ToolResult out = testtools::RunTool(
        {"convert", "-size", "5x3+" + std::to_string(offset), "-depth", "8", "bgra:" + path, "txt:-"});
    ASSERT_EQ(out.status, 0) << out.out;
    // "x,y: (r,g,b,a)" lines: blue, green, red, alpha in memory.
    const auto* bytes = static_cast<const uint8_t*>(map.pixelData);
    int seen = 0;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0, r = 0, g = 0, b = 0, a = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &r, &g, &b, &a) != 6)
            continue;
        const uint8_t* p = bytes + y * 20 + x * 4;
        EXPECT_EQ(b, p[0]) << line;
        EXPECT_EQ(g, p[1]) << line;
        EXPECT_EQ(r, p[2]) << line;
        EXPECT_EQ(a, p[3]) << line;
        ++seen;
    }
    EXPECT_EQ(seen, 15);
    QR_pixMap_destroyPixMap(&map);

    // Float colour: three little-endian floats a pixel.
    QR_pixMap floats{};
    floats.bounds = QR_Rect{0, 0, 2, 2};
    floats.flags = QR_PIXMAP_FLOAT_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &floats, 0), 0);
    auto* f = static_cast<float*>(floats.pixelData);
    for (int i = 0; i < 12; ++i)
        f[i] = (i + 1) / 16.0f;
    const std::string floatPath = folder.Path() + "/floats.ttx";
    Write(floats, floatPath);
    const size_t floatOffset = Header(Slurp(floatPath)).size();
    const testtools::ToolResult fout =
        testtools::RunTool({"convert", "-size", "2x2+" + std::to_string(floatOffset), "-define",
                            "quantum:format=floating-point", "-depth", "32", "rgb:" + floatPath, "txt:-"});
    ASSERT_EQ(fout.status, 0) << fout.out;
    // ImageMagick lists each channel on its quantum scale: compare as fractions.
    std::istringstream flines(fout.out);
    int fseen = 0;
    double scale = 65535;
    for (std::string line; std::getline(flines, line);) {
        if (line.rfind("# ImageMagick pixel enumeration:", 0) == 0) {
            double q = 0;
            if (std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %*d,%*d,%lf", &q) == 1)
                scale = q;
            continue;
        }
        int x = 0, y = 0;
        double r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%lf,%lf,%lf", &x, &y, &r, &g, &b) != 5)
            continue;
        const float* p = f + (y * 2 + x) * 3;
        EXPECT_NEAR(r / scale, p[0], 1e-3) << line;
        EXPECT_NEAR(g / scale, p[1], 1e-3) << line;
        EXPECT_NEAR(b / scale, p[2], 1e-3) << line;
        ++fseen;
    }
    EXPECT_EQ(fseen, 4) << fout.out;
    QR_pixMap_destroyPixMap(&floats);
}

}  // namespace
