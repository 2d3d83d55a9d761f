/*
 * Writes small pictures into a temporary folder, loads them back through the static functions of
 * RV_ImageIo, and compares result codes, sizes and pixel bytes. The format registry is shared by
 * the whole process, so the fixture registers the plugins before each test and one test is free to
 * empty it. Pictures are handled as four bytes a pixel in the order alpha, red, green, blue, while
 * Rgba copies put alpha last. Cases that need real files read them from a corpus folder by
 * relative path, so they depend on the working directory. The closing tests load damaged files and
 * run loads and saves on several threads.
 */
#include "rv_imageio/rv_imageio.h"

#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "tests/common/corpus.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// through the folder object of another.
class ImageIoTest : public ::testing::Test {
protected:
    // Registration has to be repeated here because
    // RegistrationIsIdempotentAndExitForgetsEverything leaves the registry empty; when the plugins
    // are still registered, the extra call changes nothing.
    void SetUp() override { RV_ImageIo::InitImageLoader(); }

    // A PNG of the given size filled with one colour (bytes alpha, red, green, blue).
    std::string SolidPng(const std::string& name, int width, int height, const uint8_t argb[4])
    {
        RV_BaseImage image;
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a string.
        EXPECT_EQ(image.Initialize(width, height, 32), RV_OK);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                memcpy(image.PixelPtr(x, y), argb, 4);
        // A name used twice gives the same path, so a later call replaces the earlier picture.
        const std::string path = fDir.File(name);
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);
        return path;
    }

    // Holds every file that these tests write; the corpus is only read.
    TempDir fDir;
};

TEST_F(ImageIoTest, RegistersTheBuiltInFormats)
{
    // Two plugins supply the four write formats. The format numbers run on from one plugin to the
    // next: 0 to 2 are the write types of the JPEG plugin, and 3 is PNG.
    EXPECT_EQ(gNumImgPlugins, 2);
    EXPECT_EQ(RV_ImageIo::Format_JPEG, 0);
    EXPECT_EQ(RV_ImageIo::Format_BMP, 1);
    EXPECT_EQ(RV_ImageIo::Format_TGA, 2);
    EXPECT_EQ(RV_ImageIo::Format_PNG, 3);
    // Far outside the range 0 to 3, so this number cannot collide with a plugin format. The table
    // below expects it to have no name and no extension.
    EXPECT_EQ(RV_ImageIo::Format_PSD, 4096);
    EXPECT_EQ(RV_ImageIo::CountWriteFormats(), 4);
    // This fixed list is wider than the filter built from the plugins: it also names jpeg, psd,
    // tif and tiff.
    EXPECT_STREQ(RV_ImageIo::ReadFormatList, "*.jpg;*.bmp;*.gif;*.tga;*.png;*.jpeg;*.psd;*.tif;*.tiff");

    const struct {
        int format;
        const char* name;
        const char* extension;
    } formats[] = {
        {0, "JPEG", "jpg"}, {1, "BMP", "bmp"}, {2, "Targa", "tga"}, {3, "PNG", "png"},
        {4, "", ""},        {-1, "", ""},      {4096, "", ""},
    };
    // The last three rows lie outside the range: one past the end, negative, and the Photoshop
    // number. They expect an empty string and not a null pointer, and EXPECT_STREQ tells the two
    // apart.
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        EXPECT_STREQ(RV_ImageIo::GetWriteFormatName(f.format), f.name);
        EXPECT_STREQ(RV_ImageIo::GetWriteFormatExtension(f.format), f.extension);
    }
}

TEST_F(ImageIoTest, RegistrationIsIdempotentAndExitForgetsEverything)
{
    // SetUp has already registered once, so this is the second call. If it added the plugins
    // again, the counts would be 4 and 8 instead of 2 and 4.
    RV_ImageIo::InitImageLoader();
    EXPECT_EQ(gNumImgPlugins, 2);
    EXPECT_EQ(RV_ImageIo::CountWriteFormats(), 4);

    // Unregistering takes the formats away at once: number 3 was PNG a moment ago and is unknown
    // now.
    RV_ImageIo::ExitImageLoader();
    EXPECT_EQ(gNumImgPlugins, 0);
    EXPECT_EQ(RV_ImageIo::CountWriteFormats(), 0);
    RV_BaseImage image;
    // A valid picture, so that the save below can be refused only because of its format number.
    ASSERT_EQ(image.Initialize(2, 2, 32), RV_OK);
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("a.png").c_str(), &image, 3, 0), RV_ERR_UNKNOWN_FORMAT);
    EXPECT_FALSE(RV_ImageIo::CanReadImage("a.png"));
}

TEST_F(ImageIoTest, FiltersListThePluginFormats)
{
    char buffer[256];
    // Each format gives a label and a pattern separated by bars, and a double bar ends the list.
    // GIF is absent because no plugin writes it.
    RV_ImageIo::GetWriteFilter(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "JPG|*.jpg|BMP|*.bmp|TGA|*.tga|PNG|*.png||");
    // For reading, all extensions share one entry, followed by an entry for all files.
    RV_ImageIo::GetReadFilter(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Image Files|*.jpg;*.bmp;*.gif;*.tga;*.png|All Files (*.*)|*.*||");

    // Eight bytes hold seven characters and the terminating zero, so the text is cut after "Image
    // F" and remains a valid string.
    char small[8];
    RV_ImageIo::GetReadFilter(small, sizeof small);
    EXPECT_STREQ(small, "Image F");
}

TEST_F(ImageIoTest, CanReadAndWriteByLowerCasedExtension)
{
    // The extension is compared in lower case and must equal one that a plugin names, so "jpg"
    // matches and "jpeg" does not. In "dir.png/file" the dot belongs to the folder, which leaves
    // the file without an extension.
    const struct {
        const char* path;
        bool read;
        bool write;
    } cases[] = {
        {"a/b.PNG", true, true}, {"x.Jpg", true, true},         {"x.gif", true, false},
        {"x.tga", true, true},   {"x.bmp", true, true},         {"x.jpeg", false, false},
        {"x.psd", false, false}, {"noextension", false, false}, {"dir.png/file", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RV_ImageIo::CanReadImage(c.path), c.read);
        EXPECT_EQ(RV_ImageIo::CanWriteImage(c.path), c.write);
    }
}

TEST_F(ImageIoTest, SaveWithAFormatNoPluginWritesGivesMinus8)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), RV_OK);
    imageio_test::FillPattern(&image);
    const std::string path = fDir.File("out.psd");
    // 4 is the first number after the last write format, and -1 lies below the first; both get the
    // same answer as the Photoshop number.
    for (int format : {RV_ImageIo::Format_PSD, 4, -1}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, format, 90), RV_ERR_UNKNOWN_FORMAT);
    }
    // A refused save must leave no data at the path.
    EXPECT_TRUE(imageio_test::ReadFileBytes(path).empty());
}

TEST_F(ImageIoTest, SaveFailuresGiveMinus7)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), RV_OK);
    // From here on the format number is valid and the write itself fails. In this case the folder
    // "missing" does not exist, so the file cannot be created.
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("missing/a.png").c_str(), &image, 3, 0),
              RV_ERR_FILE_NOT_WRITTEN);
    // A picture that was never initialised has no pixels to write.
    RV_BaseImage empty;
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("b.png").c_str(), &empty, 3, 0), RV_ERR_FILE_NOT_WRITTEN);
    RV_BaseImage grey;
    // One byte a pixel: the BMP writer turns down this depth, with the same code as for a file
    // that cannot be created.
    ASSERT_EQ(grey.Initialize(3, 2, 8), RV_OK);
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("c.bmp").c_str(), &grey, 1, 0), RV_ERR_FILE_NOT_WRITTEN);
}

TEST_F(ImageIoTest, LoadResultCodes)
{
    VELMORA_REQUIRE_CORPUS();
    RV_BaseImage image;
    // The extension decides here: no reader is registered for xyz, and the load must leave the
    // picture without pixels.
    const std::string unknown = fDir.File("notes.xyz");
    ASSERT_TRUE(imageio_test::WriteFileBytes(unknown, {1, 2, 3}));
    EXPECT_EQ(RV_ImageIo::LoadImage(unknown.c_str(), &image, 0, false), RV_ERR_UNKNOWN_FORMAT);
    EXPECT_FALSE(image.IsValid());

    // Without a layer number a Photoshop file goes to the general loader, which reads its composite.
    EXPECT_EQ(RV_ImageIo::LoadImage("../shared/corpora/psd/1layer.psd", &image, 0, false), RV_OK);
    // The number between the stars belongs to the request and not to the file name. With 0 the
    // load gives a picture 101 pixels wide; with 1 the same file is reported as unreadable.
    EXPECT_EQ(RV_ImageIo::LoadImage("../shared/corpora/psd/1layer.psd*0*", &image, 0, false), RV_OK);
    EXPECT_EQ(image.Width(), 101);
    EXPECT_EQ(RV_ImageIo::LoadImage("../shared/corpora/psd/1layer.psd*1*", &image, 0, false),
              RV_ERR_UNREADABLE_FILE);
    // Drops the Photoshop picture so that the failing loads below start from an empty one.
    image.Free();

    // The next three loads separate two stages. A file that is absent, or whose PNG signature is
    // wrong, fails before any pixels are read and counts as not opened. The third file starts
    // correctly but has a bad checksum in its pixel data, so it counts as unreadable.
    EXPECT_EQ(RV_ImageIo::LoadImage(fDir.File("absent.png").c_str(), &image, 0, false),
              RV_ERR_FILE_NOT_OPENED);
    EXPECT_EQ(RV_ImageIo::LoadImage("../shared/corpora/png/xs1n0g01.png", &image, 0, false),
              RV_ERR_FILE_NOT_OPENED);
    EXPECT_EQ(RV_ImageIo::LoadImage("../shared/corpora/png/xcsn0g01.png", &image, 0, false),
              RV_ERR_UNREADABLE_FILE);
    EXPECT_EQ(RV_ImageIo::LoadImage(nullptr, &image, 0, false), RV_ERR_BAD_ARGUMENT);
    // Thumbnails report an unknown extension with the same code as full loads.
    EXPECT_EQ(RV_ImageIo::LoadThumbnail(unknown.c_str(), &image, 10), RV_ERR_UNKNOWN_FORMAT);
}

TEST_F(ImageIoTest, LayerSuffixOnANonPhotoshopFileReadsTheFileItself)
{
    // Opaque red, alpha first.
    const uint8_t red[4] = {255, 255, 0, 0};
    const std::string path = SolidPng("layered.png", 3, 2, red);
    RV_BaseImage image;
    // The suffix is removed before the extension is looked up, and the layer number has no effect
    // on a PNG. The size 3 × 2 shows that the plain file was read.
    EXPECT_EQ(RV_ImageIo::LoadImage((path + "*2*").c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    // An empty layer number leaves the path as it is: "layered.png**" names no file.
    EXPECT_EQ(RV_ImageIo::LoadImage((path + "**").c_str(), &image, 0, false), RV_ERR_UNKNOWN_FORMAT);
}

TEST_F(ImageIoTest, MaximumSizeShrinksToTheFittedSize)
{
    const uint8_t colour[4] = {200, 10, 120, 250};
    // The longer side becomes maxSize and the other side follows in proportion, rounded to the
    // nearest pixel and at least 1. For 4000 × 1000 with a limit of 500 the height is 1000 × 500 /
    // 4000 = 125. A picture within the limit is not enlarged.
    const struct {
        int width, height, maxSize, wantWidth, wantHeight;
    } cases[] = {
        {4000, 1000, 500, 500, 125}, {400, 1600, 200, 50, 200},
        {300, 300, 100, 100, 100},   {2000, 3, 500, 500, 1},  // round(0.75) = 1
        {3000, 1, 500, 500, 1},                               // round(0.17) = 0, clamped to 1
        {600, 401, 400, 400, 267},                            // 267.33
        {300, 200, 500, 300, 200},                            // fits: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case overwrites the same file, so it has to be loaded before the next case starts.
        const std::string path = SolidPng("big.png", c.width, c.height, colour);
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, c.maxSize, false), RV_OK);
        EXPECT_EQ(image.Width(), c.wantWidth);
        EXPECT_EQ(image.Height(), c.wantHeight);
        // A smooth stretch of one colour stays that colour (its blend may lose 1 to rounding).
        const Rgba got = ToRgba(image);
        // The same colour in the order of Rgba: alpha, first in the source bytes, comes last here.
        const uint8_t want[4] = {10, 120, 250, 200};
        // Looks at the bottom right pixel, where a stretch that stops short would show. Inside
        // this loop c is the channel number and hides the case of the same name.
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(got.At(got.width - 1, got.height - 1)[c], want[c], 1);

        // A thumbnail request follows the same fitting rule, so it must arrive at the same size.
        RV_BaseImage thumb;
        ASSERT_EQ(RV_ImageIo::LoadThumbnail(path.c_str(), &thumb, c.maxSize), RV_OK);
        EXPECT_EQ(thumb.Width(), c.wantWidth);
        EXPECT_EQ(thumb.Height(), c.wantHeight);
    }
}

TEST_F(ImageIoTest, FillTransparentTakesTheNeighboursAverage)
{
    // Row: opaque red, transparent, opaque blue; a second row fully transparent.
    RV_BaseImage source;
    ASSERT_EQ(source.Initialize(3, 2, 32), RV_OK);
    // The transparent pixels carry colours of their own, so a pixel that was left alone can be
    // told from one that was filled.
    const uint8_t pixels[2][3][4] = {
        {{255, 255, 0, 0}, {0, 9, 9, 9}, {255, 0, 0, 255}},
        {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}},
    };
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            memcpy(source.PixelPtr(x, y), pixels[y][x], 4);
    const std::string path = fDir.File("holes.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &source, RV_ImageIo::Format_PNG, 0), RV_OK);

    RV_BaseImage plain;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &plain, 0, false), RV_OK);
    // Without the fill option the hidden colour 9, 9, 9 survives both the save and the load. This
    // shows that the changes checked below come from the fill and not from the PNG writer.
    EXPECT_EQ(memcmp(plain.PixelPtr(1, 0), pixels[0][1], 4), 0);

    RV_BaseImage filled;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &filled, 0, true), RV_OK);
    // Filling changes the colour and leaves alpha at 0. Diagonal neighbours count: the pixel at
    // 1,1 touches red at 0,0 and blue at 2,0, so it gets 128, 0, 128. Transparent neighbours add
    // nothing, otherwise the 9s and the second row would shift these averages.
    const struct {
        int x, y;
        uint8_t argb[4];
    } want[] = {
        {0, 0, {255, 255, 0, 0}},  // opaque pixels keep their colour
        {1, 0, {0, 128, 0, 128}},  // (255 + 0) / 2 = 127.5 rounds up
        {0, 1, {0, 255, 0, 0}},    // only the red neighbour is opaque
        {1, 1, {0, 128, 0, 128}}, {2, 1, {0, 0, 0, 255}},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(std::to_string(w.x) + "," + std::to_string(w.y));
        EXPECT_EQ(memcmp(filled.PixelPtr(w.x, w.y), w.argb, 4), 0);
    }
}

TEST_F(ImageIoTest, PixelsWithoutOpaqueNeighboursStayUnchanged)
{
    RV_BaseImage source;
    ASSERT_EQ(source.Initialize(2, 2, 32), RV_OK);
    // The length is given explicitly because the first byte is zero, which a string copy would
    // take as the end.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            memcpy(source.PixelPtr(x, y), "\x00\x11\x22\x33", 4);
    const std::string path = fDir.File("clear.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &source, RV_ImageIo::Format_PNG, 0), RV_OK);
    RV_BaseImage image;
    // All four pixels are transparent, so no pixel has a colour to average, and the fill must keep
    // the stored bytes instead of turning them black.
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, true), RV_OK);
    EXPECT_EQ(memcmp(image.PixelPtr(1, 1), "\x00\x11\x22\x33", 4), 0);
}

TEST_F(ImageIoTest, ReloadingIntoAnImageOfTheSameSizeKeepsItsBuffer)
{
    const uint8_t colour[4] = {255, 1, 2, 3};
    const std::string path = SolidPng("same.png", 5, 4, colour);
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(5, 4, 32), RV_OK);
    // Remembered before the load: pointer equality afterwards proves that the pixels were written
    // into the existing buffer. RV_CachedImage differs, since initialising it to the same size
    // gives it a new buffer.
    uint8_t* bits = image.Bits();
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(image.Bits(), bits);
    EXPECT_EQ(memcmp(image.PixelPtr(4, 3), colour, 4), 0);
}

}  // namespace

namespace {

// Damaged copies of one file of each format (bytes changed at random, then cut at a random
// length): every load ends with 0 or an error code and never touches memory it should not (the
// sanitizer build checks that).
TEST_F(ImageIoTest, DamagedFilesGiveResultCodesNotCrashes)
{
    VELMORA_REQUIRE_CORPUS();
    const struct {
        const char* source;
        const char* extension;
    } sources[] = {
        {"../shared/corpora/png/basi2c08.png", "png"},
        {"../shared/corpora/png/tbbn3p08.png", "png"},
        {"../shared/corpora/jpeg/testorig.jpg", "jpg"},
        {"../shared/corpora/bmp/images/pal8os2-hs.bmp", "bmp"},
        {"../shared/corpora/bmp/images/rgb24.bmp", "bmp"},
        {"../shared/corpora/gif/interlace.gif", "gif"},
        {"../shared/corpora/gif/many-clears.gif", "gif"},
        {"../shared/corpora/tga/images/ctc24.tga", "tga"},
        {"../shared/corpora/tga/images/utc16.tga", "tga"},
    };
    // A fixed seed repeats the same damage on each run, and the trace prints it beside any
    // failure.
    const unsigned seed = 20240611u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const auto& s : sources) {
        SCOPED_TRACE(s.source);
        const std::vector<uint8_t> original = imageio_test::ReadFileBytes(s.source);
        // Also protects the loop below, where the remainder by the size of an empty file would be
        // undefined.
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 40; round++) {
            std::vector<uint8_t> bytes = original;
            // Between 1 and 8 bytes are overwritten. A position may be drawn twice, and a new
            // value may equal the old one.
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; i++)
                bytes[random() % bytes.size()] = uint8_t(random());
            // Rounds 0, 3, 6 and so on up to 39, which is 14 of the 40, are also cut. The new
            // length runs from 0 to one less than the old, so an empty file is possible.
            if (round % 3 == 0)
                bytes.resize(random() % bytes.size());
            // The extension has to match the source because it selects the reader.
            const std::string path = fDir.File(std::string("damaged.") + s.extension);
            ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));
            RV_BaseImage image;
            // A limit of 64 together with the fill option sends whatever was decoded through the
            // shrinking and filling steps as well.
            const int result = RV_ImageIo::LoadImage(path.c_str(), &image, 64, true);
            EXPECT_LE(result, 0);
            // Success must come with pixels; for an error code this line asks nothing of the
            // picture.
            EXPECT_TRUE(result != RV_OK || image.IsValid());
        }
    }
}

// Readers and writers keep their state in their own handles: loads and saves of every format on
// several threads at once give exactly what one thread gets.
TEST_F(ImageIoTest, ThreadsLoadAndSaveAtOnceLikeOneThread)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<std::string> sources = {
        "../shared/corpora/png/basi6a08.png",     "../shared/corpora/png/tbbn3p08.png",
        "../shared/corpora/jpeg/testorig.jpg",    "../shared/corpora/gif/interlace.gif",
        "../shared/corpora/bmp/images/rgb24.bmp", "../shared/corpora/tga/images/ctc24.tga",
    };
    // formats and extensions run in parallel: the entry at f in one belongs to the entry at f in
    // the other.
    const int formats[] = {RV_ImageIo::Format_JPEG, RV_ImageIo::Format_BMP, RV_ImageIo::Format_TGA,
                           RV_ImageIo::Format_PNG};
    const char* extensions[] = {"jpg", "bmp", "tga", "png"};

    // One thread: each source at full size and at 16 pixels, and each full-size decode written in
    // every format and read back.
    struct Expected {
        Rgba full, small;
        std::vector<Rgba> written;
    };
    // A size limit also switches on transparent filling, so the 16 pixel run covers both steps.
    // The output is written only on success.
    auto decode = [](const std::string& path, int maxSize, Rgba* out) {
        RV_BaseImage image;
        const int result = RV_ImageIo::LoadImage(path.c_str(), &image, maxSize, maxSize > 0);
        if (result == RV_OK)
            *out = ToRgba(image);
        return result;
    };
    // Creates four files named after the prefix. Callers that run at the same time need different
    // prefixes, or they would overwrite each other's files.
    auto writeAndRead = [&](const std::string& source, const std::string& prefix, std::vector<Rgba>* out) {
        RV_BaseImage image;
        if (RV_ImageIo::LoadImage(source.c_str(), &image, 0, false) != RV_OK)
            return false;
        for (size_t f = 0; f < 4; f++) {
            const std::string path = fDir.File(prefix + "." + extensions[f]);
            Rgba back;
            // JPEG loses detail, so the result is compared with what a single thread got from the
            // same quality, 80, and not with the source.
            if (RV_ImageIo::SaveImage(path.c_str(), &image, formats[f], 80) != RV_OK ||
                decode(path, 0, &back) != RV_OK)
                return false;
            out->push_back(back);
        }
        return true;
    };
    std::vector<Expected> expected(sources.size());
    // The expected results are complete before the first thread starts. After that they are only
    // read, so the threads need no lock for them.
    for (size_t i = 0; i < sources.size(); i++) {
        SCOPED_TRACE(sources[i]);
        ASSERT_EQ(decode(sources[i], 0, &expected[i].full), RV_OK);
        ASSERT_EQ(decode(sources[i], 16, &expected[i].small), RV_OK);
        ASSERT_TRUE(writeAndRead(sources[i], "single" + std::to_string(i), &expected[i].written));
    }

    constexpr int kThreads = 4;
    // One counter for each thread: no two threads write to the same element.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; round++) {
                for (size_t k = 0; k < sources.size(); k++) {
                    // With six sources, thread 0 starts at source 0 and thread 3 at source 3, so
                    // different formats are decoded side by side.
                    const size_t i = (k + size_t(t)) % sources.size();  // threads start apart
                    Rgba full, small;
                    std::vector<Rgba> written;
                    const std::string prefix = "t" + std::to_string(t) + "_" + std::to_string(i);
                    // Evaluation stops at the first failure. The check for four results comes last
                    // and guards the indexing of written below.
                    if (decode(sources[i], 0, &full) != RV_OK || full.pixels != expected[i].full.pixels ||
                        decode(sources[i], 16, &small) != RV_OK || small.pixels != expected[i].small.pixels ||
                        !writeAndRead(sources[i], prefix, &written) || written.size() != 4) {
                        mismatches[size_t(t)]++;
                        continue;
                    }
                    // Each comparison adds 0 or 1, so the counter tells how many formats differed.
                    for (size_t f = 0; f < 4; f++)
                        mismatches[size_t(t)] += written[f].pixels != expected[i].written[f].pixels;
                }
            }
        });
    }
    // The counters may be read only after all threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

}  // namespace
