// Converting images into mip-mapped tiled files: which variant each image and gamma get (read by
// exrheader), the level sizes of each rounding, the 8-bit filter, texel values, ownership of the
// source, and conversions on two threads at once.
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfStandardAttributes.h>
#include <ImfTiledInputFile.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <half.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A new owned 32-bit bitmap whose pixel (x, y) holds blue x, green y, red 128, alpha 255.
QFImage* Bitmap(uint32_t width, uint32_t height)
{
    // The caller owns the bitmap until ConvertFromQFImage takes it over. Coordinates are stored as
    // bytes and would wrap at 256; the sizes used here stay at 100 or below.
    QFIMemoryBitmap32* bitmap = QFIMemoryBitmap32::Create(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap->ScanLine(y) + 4 * x;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 128;
            p[3] = 255;
        }
    return bitmap;
}

// Reads the sizes through the OpenEXR library rather than QFIMipMap, so a mistake shared by the
// writer and reader under test can't hide. numLevels() suits mip-mapped files; it throws on
// rip-mapped ones.
std::vector<std::pair<int, int>> LevelSizes(const std::string& path)
{
    Imf::TiledInputFile file(path.c_str());
    std::vector<std::pair<int, int>> sizes;
    for (int l = 0; l < file.numLevels(); ++l)
        sizes.emplace_back(file.levelWidth(l), file.levelHeight(l));
    return sizes;
}

}  // namespace

TEST(QFIMipMapConvert, EightBitFilterLines)
{
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // Weights are in eighths: 4, 3, 1 at the start, 1, 3, 3, 1 inside and 1, 3, 4 at the end, and
    // the shift truncates. {10, 30, 90} gives 220 >> 3 = 27. The output count is half the input
    // rounded down but at least 1, so seven bytes give three: 1, 3 and 5.
    const Case cases[] = {
        {{200}, {200}},
        {{10, 30}, {uint8_t((4 * 10 + 4 * 30) >> 3)}},
        {{10, 30, 90}, {uint8_t((4 * 10 + 3 * 30 + 90) >> 3)}},
        {{10, 30, 90, 250}, {uint8_t((4 * 10 + 3 * 30 + 90) >> 3), uint8_t((30 + 3 * 90 + 4 * 250) >> 3)}},
        {{1, 2, 3, 4, 5, 6, 7},
         {uint8_t((4 + 6 + 3) >> 3), uint8_t((2 + 9 + 12 + 5) >> 3), uint8_t((4 + 15 + 24) >> 3)}},
    };
    for (const Case& c : cases) {
        // No case expects 0xEE, so a sample the filter leaves unwritten makes the comparison fail.
        std::vector<uint8_t> out(c.out.size(), 0xEE);
        QFIMipMap::FilterByteLine(c.in.data(), int(c.in.size()), out.data());
        EXPECT_EQ(out, c.out) << c.in.size();
    }
}

TEST(QFIMipMapConvert, VariantsLevelsAndHeaders)
{
    TempFolder folder("qfimage-test");
    struct Case {
        const char* name;
        float gamma;
        bool half;
        std::vector<std::pair<int, int>> levels;
    };
    // Gamma 1 takes the byte variant, which rounds sizes down (25 x 15 -> 12 x 7); other gammas
    // take the half variant, which rounds up (25 x 15 -> 13 x 8) and so ends up with one level
    // more. NaN compares unequal to 1 and is expected in the half variant; its empty list skips
    // the size check.
    const Case cases[] = {
        {"eight.exr", 1.0f, false, {{100, 60}, {50, 30}, {25, 15}, {12, 7}, {6, 3}, {3, 1}, {1, 1}}},
        {"gamma.exr", 2.2f, true, {{100, 60}, {50, 30}, {25, 15}, {13, 8}, {7, 4}, {4, 2}, {2, 1}, {1, 1}}},
        {"nan.exr", NAN, true, {}},
    };
    for (const Case& c : cases) {
        QFImage* image = Bitmap(100, 60);
        const std::string path = folder.File(c.name);
        // The conversion takes the image over and sets the caller's pointer to null, hence the
        // address of the pointer and no delete in this loop.
        std::unique_ptr<QFIMipMap> map(QFIMipMap::ConvertFromQFImage(&image, path.c_str(), true, c.gamma));
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(image, nullptr) << c.name;
        if (!c.levels.empty()) {
            EXPECT_EQ(LevelSizes(path), c.levels) << c.name;
        }
        Imf::TiledInputFile file(path.c_str());
        EXPECT_EQ(file.header().tileDescription().roundingMode, c.half ? Imf::ROUND_UP : Imf::ROUND_DOWN)
            << c.name;
        EXPECT_EQ(file.header().findTypedAttribute<Imf::FloatAttribute>("korvuGamma") != nullptr, c.half)
            << c.name;
        // The bitmap has an alpha byte, but neither variant writes an alpha channel.
        EXPECT_EQ(file.header().channels().findChannel("A"), nullptr) << c.name;
        // Without the tool just the text checks below are skipped; those made through the library
        // have already run.
        if (!testtools::HaveTool("exrheader"))
            continue;
        const testtools::ToolResult header = testtools::RunTool({"exrheader", path});
        ASSERT_EQ(header.status, 0) << header.out;
        EXPECT_NE(header.out.find(c.half ? "level sizes rounded up" : "level sizes rounded down"),
                  std::string::npos)
            << header.out;
        EXPECT_NE(header.out.find("tile size 32 by 32 pixels"), std::string::npos) << header.out;
        // NaN is the one value unequal to itself, so this leaves out the case whose attribute
        // would not print as 2.2.
        if (c.half && c.gamma == c.gamma) {
            EXPECT_NE(header.out.find("korvuGamma (type float): 2.2"), std::string::npos) << header.out;
            EXPECT_NE(header.out.find("wrapmodes (type string): \"clamp,clamp\""), std::string::npos)
                << header.out;
        }
    }
    // A single pixel can't be halved, so the chain ends at level 0.
    QFImage* one = Bitmap(1, 1);
    std::unique_ptr<QFIMipMap> map(
        QFIMipMap::ConvertFromQFImage(&one, folder.File("one.exr").c_str(), false, 1.0f));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Levels(), 1);
}

TEST(QFIMipMapConvert, TexelsOfBothVariants)
{
    TempFolder folder("qfimage-test");
    QFImage* image = Bitmap(40, 40);
    std::unique_ptr<QFIMipMap> eight(
        QFIMipMap::ConvertFromQFImage(&image, folder.File("eight.exr").c_str(), false, 1.0f));
    // The first conversion left the pointer null, so assigning a new bitmap here leaks nothing.
    image = Bitmap(40, 40);
    std::unique_ptr<QFIMipMap> gamma(
        QFIMipMap::ConvertFromQFImage(&image, folder.File("gamma.exr").c_str(), true, 2.0f));
    // Float RGB: values above 1 and a power of 1/2.
    std::vector<float> floats(4 * 4 * 3, 4.0f);
    QFImage* fimage = QFIMemoryBitmap96::Create(4, 4);
    // 48 floats of 4 bytes fill the 4 x 4 pixels of 12 bytes each; one copy is enough because the
    // rows are taken to follow each other without padding.
    std::memcpy(fimage->RawData(), floats.data(), floats.size() * 4);
    std::unique_ptr<QFIMipMap> hdr(
        QFIMipMap::ConvertFromQFImage(&fimage, folder.File("hdr.exr").c_str(), true, 2.0f));
    EXPECT_EQ(fimage, nullptr);
    ASSERT_TRUE(eight && gamma && hdr);
    auto cache = std::make_unique<QFITextureCache>();
    float r, g, b;
    ASSERT_EQ(eight->LookupTexel(*cache, r, g, b, 35, 3, 0), 0);
    // 128 / 255 = 0.50196; halves between 0.5 and 1 are 1/2048 apart, and the nearest is 1028 /
    // 2048 = 0.501953125.
    EXPECT_EQ(r, 0.501953125f) << "byte 128";
    EXPECT_EQ(g, float(half(3.0f / 255)));
    EXPECT_EQ(b, float(half(35.0f / 255)));
    // Level 1 is filtered in bytes: along rows blue 1, 2, 3, 4 gives (1 + 6 + 9 + 4) >> 3 = 2.
    ASSERT_EQ(eight->LookupTexel(*cache, r, g, b, 1, 1, 1), 0);
    EXPECT_EQ(b, float(half(2.0f / 255)));
    EXPECT_EQ(g, float(half(2.0f / 255)));
    // Red is 128 in every texel, and (8 * 128) >> 3 is 128 again, so filtering leaves it as it was
    // on level 0.
    EXPECT_EQ(r, 0.501953125f);
    ASSERT_EQ(gamma->LookupTexel(*cache, r, g, b, 35, 3, 0), 0);
    // Colours are raised to 1 / gamma, here a square root, before they are rounded to half.
    EXPECT_EQ(r, float(half(std::pow(128.0f / 255, 0.5f))));
    EXPECT_EQ(gamma->Gamma(), 2.0f);
    ASSERT_EQ(hdr->LookupTexel(*cache, r, g, b, 1, 1, 0), 0);
    // The square root of 4: float input above 1 is neither clamped nor cut to bytes.
    EXPECT_EQ(r, 2.0f);
    // The cache writes into tables of the mip maps it served, so it has to go while they still
    // exist.
    cache.reset();
}

TEST(QFIMipMapConvert, TwoThreadsWriteWhatOneDoes)
{
    TempFolder folder("qfimage-test");
    // Only the file on disk matters here, so the returned map is deleted at once.
    auto convert = [&](const std::string& name, float gamma) {
        QFImage* image = Bitmap(70, 50);
        delete QFIMipMap::ConvertFromQFImage(&image, folder.File(name).c_str(), true, gamma);
    };
    // The files written one after the other are the reference for the pair written at the same
    // time. One thread runs each variant, so state shared between the two paths would show up as
    // differing bytes.
    convert("a1.exr", 2.2f);
    convert("b1.exr", 1.0f);
    std::thread first([&] { convert("a2.exr", 2.2f); });
    std::thread second([&] { convert("b2.exr", 1.0f); });
    // Both threads use the folder by reference and must have finished their files before these are
    // read.
    first.join();
    second.join();
    EXPECT_EQ(TempFolder::Read(folder.File("a1.exr")), TempFolder::Read(folder.File("a2.exr")));
    EXPECT_EQ(TempFolder::Read(folder.File("b1.exr")), TempFolder::Read(folder.File("b2.exr")));
}
