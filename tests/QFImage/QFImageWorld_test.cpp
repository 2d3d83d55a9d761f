// The registry: which format reads which file, in order, and the one destination it gives.
#include "QFImage/QFImageWorld.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIImageIO.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using qfimage_test::MagickTest;

TEST(QFImageWorld, BaseInterfacesGiveTheirDefaults)
{
    QFImageSource source;
    uint32_t width = 9, height = 9, bits = 9;
    EXPECT_EQ(source.Count(), 1);
    EXPECT_STREQ(source.Type(), "");
    EXPECT_EQ(source.Types(), nullptr);
    EXPECT_EQ(source.ImageSize(0, width, height, bits), 1);
    EXPECT_EQ(width, 9u);
    EXPECT_EQ(source.Image(0), nullptr);
    QFImageDestination destination;
    EXPECT_EQ(destination.AppendFrame(nullptr), -1);
    EXPECT_FALSE(destination.CanSaveTiled());
    QFImageFormat format;
    EXPECT_FALSE(format.IsSource());
    EXPECT_FALSE(format.IsDestination());
    EXPECT_EQ(format.SourceFromFile("x"), nullptr);
    EXPECT_EQ(format.DestinationFromFile("x"), nullptr);
}

TEST(QFImageWorld, IsOneRegistry)
{
    EXPECT_EQ(&QFImageWorld::World(), &QFImageWorld::World());
}

TEST(QFImageWorld, DestinationIsAlwaysFreeImagesAndCannotWrite)
{
    TempFolder folder("qfimage-test");
    for (const std::string& path : {folder.File("out.png"), folder.File("out.exr"),
                                    folder.File("no/such/folder/out.tif"), std::string()}) {
        std::unique_ptr<QFImageDestination> destination(
            QFImageWorld::World().DestinationFromFile(path.c_str()));
        ASSERT_NE(destination, nullptr) << path;
        EXPECT_NE(dynamic_cast<QFIFreeImageDestination*>(destination.get()), nullptr) << path;
        EXPECT_EQ(destination->AppendFrame(nullptr), -1) << path;
    }
}

class QFImageWorldTest : public MagickTest {};

TEST_F(QFImageWorldTest, FilesGoToTheFirstFormatThatReadsThem)
{
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 255};
    const std::string png = FromRgba(rgba, 2, 1, "a.png");
    const std::string pam = FromRgba(rgba, 2, 1, "a.pam");
    // An OpenEXR file: FreeImage knows the type, so FreeImage reads it.
    const std::string exr = File("a.exr");
    {
        Imf::Rgba pixels[2];
        Imf::RgbaOutputFile file(exr.c_str(), 2, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels, 1, 2);
        file.writePixels(1);
    }
    struct Case {
        std::string path;
        bool freeImage;
        bool system;
    };
    const Case cases[] = {
        {png, true, false},
        {exr, true, false},
        {pam, false, true},
        {mFolder.Write("words.txt", "no picture here"), false, false},
        {File("missing.png"), false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(c.path.c_str()));
        EXPECT_EQ(source != nullptr, c.freeImage || c.system) << c.path;
        EXPECT_EQ(dynamic_cast<QFIFreeImageSource*>(source.get()) != nullptr, c.freeImage) << c.path;
        EXPECT_EQ(dynamic_cast<QFIImageIOSource*>(source.get()) != nullptr, c.system) << c.path;
        if (!source)
            continue;
        std::unique_ptr<QFImage> image(source->Image(0));
        ASSERT_NE(image, nullptr) << c.path;
        EXPECT_EQ(image->Width(), 2u) << c.path;
    }
    EXPECT_EQ(QFImageWorld::World().SourceFromFile(nullptr), nullptr);
}
