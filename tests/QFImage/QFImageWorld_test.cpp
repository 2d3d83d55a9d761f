// The registry: which format reads which file (by its magic bytes, then in order), and the one
// destination it gives.
#include "QFImage/QFImageWorld.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIImageIO.h"
#include "QFImage/QFIOpenEXR.h"
#include "QFImage/QFIPnm.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using qfimage_test::MagickTest;

TEST(QFImageWorld, BaseInterfacesGiveTheirDefaults)
{
    QFImageSource source;
    // The 9s are markers. The base ImageSize returns 1 and must leave its outputs alone, so width
    // still has to be 9 after the call.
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
    // Comparing addresses, not contents, shows that both calls return the same object.
    EXPECT_EQ(&QFImageWorld::World(), &QFImageWorld::World());
}

TEST(QFImageWorld, DestinationIsAlwaysFreeImagesAndCannotWrite)
{
    TempFolder folder("qfimage-test");
    // An ordinary name, an EXR name, a folder that was not made and an empty path all get a
    // destination. A caller therefore cannot take a non-null result as a sign that the path can be
    // written; here the refusal comes from AppendFrame, as -1.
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

TEST_F(QFImageWorldTest, FilesGoToTheReaderTheirBytesNameElseTheFirstFormatThatReadsThem)
{
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 255};
    const std::string png = FromRgba(rgba, 2, 1, "a.png");
    const std::string pam = FromRgba(rgba, 2, 1, "a.pam");
    // An OpenEXR file goes to the OpenEXR reader even though FreeImage knows the type; so does one
    // named like a PNG.
    const std::string exr = File("a.exr");
    {
        // The block ends the life of the output file before its bytes are copied below. The
        // destructor of RgbaOutputFile closes the file, so reading it earlier could give an
        // incomplete one. The strides are counted in pixels: 1 to the next column, 2 to the next
        // row.
        Imf::Rgba pixels[2];
        Imf::RgbaOutputFile file(exr.c_str(), 2, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels, 1, 2);
        file.writePixels(1);
    }
    const std::string exrNamedPng = mFolder.Write("exr.png", TempFolder::Read(exr));
    // PNM files go to our reader, whatever their name; FreeImage knows these types too.
    const std::string ppm =
        mFolder.Write("a.ppm", std::string("P6\n2 1\n255\n") + "\x0a\x14\x1e\x28\x32\x3c");
    // A text PGM, 2 x 1 with maximum 255 and samples 10 and 40. Its first bytes, P2, contradict
    // the .tif extension, and the bytes must win.
    const std::string pgmNamedTif = mFolder.Write("pgm.tif", "P2 2 1 255 10 40\n");
    // kSystem stands for QFIImageIOSource, and kNone for a null result from SourceFromFile.
    enum Reader { kNone, kFreeImage, kOpenExr, kPnm, kSystem };
    struct Case {
        std::string path;
        Reader reader;
    };
    const Case cases[] = {
        {png, kFreeImage},
        {exr, kOpenExr},
        {exrNamedPng, kOpenExr},
        {ppm, kPnm},
        {pgmNamedTif, kPnm},
        {pam, kSystem},
        {mFolder.Write("words.txt", "no picture here"), kNone},
        {File("missing.png"), kNone},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(c.path.c_str()));
        // These five checks together pin down the one reader expected. dynamic_cast of a null
        // pointer gives null, so a kNone case passes the four casts below without a separate
        // branch.
        EXPECT_EQ(source != nullptr, c.reader != kNone) << c.path;
        EXPECT_EQ(dynamic_cast<QFIFreeImageSource*>(source.get()) != nullptr, c.reader == kFreeImage)
            << c.path;
        EXPECT_EQ(dynamic_cast<QFIOpenEXRSource*>(source.get()) != nullptr, c.reader == kOpenExr) << c.path;
        EXPECT_EQ(dynamic_cast<QFIPnmSource*>(source.get()) != nullptr, c.reader == kPnm) << c.path;
        EXPECT_EQ(dynamic_cast<QFIImageIOSource*>(source.get()) != nullptr, c.reader == kSystem) << c.path;
        // Files without a reader end here. The others must also decode: all of them were made 2
        // pixels wide, which is the width checked below.
        if (!source)
            continue;
        std::unique_ptr<QFImage> image(source->Image(0));
        ASSERT_NE(image, nullptr) << c.path;
        EXPECT_EQ(image->Width(), 2u) << c.path;
    }
    EXPECT_EQ(QFImageWorld::World().SourceFromFile(nullptr), nullptr);
}
