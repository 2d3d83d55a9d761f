// The general image loader, through the registry as its callers reach it: files no plug-in claims
// (TIFF, whole Photoshop files, WebP, ...) made by ImageMagick, compared with ImageMagick's own
// 8-bit decode; every depth converted; cut and damaged files refused.
#include "QFImage/EzImage.h"

#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"
#include "tiff_test_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

// The words of a text split at single spaces.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t at = 0; at <= text.size();) {
        const size_t stop = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return words;
}

constexpr const char* kConvert = "/usr/bin/convert";

class EzImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        if (access(kConvert, X_OK) != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed (tools/install-deps installs it)";
    }

    std::string File(const std::string& name) const { return fDir.File(name); }

    // Runs convert with the arguments, the last one the output file in the test's folder.
    bool Convert(std::vector<std::string> args)
    {
        args.back() = File(args.back());
        args.insert(args.begin(), kConvert);
        std::string output;
        int status = -1;
        const bool ran = imageio_test::RunProgram(args, &output, &status);
        EXPECT_TRUE(ran && status == 0) << output;
        return ran && status == 0;
    }

    // ImageMagick's 8-bit RGBA decode of the first image of each file, in one run.
    bool References(const std::vector<std::string>& names, int width, int height, std::vector<Rgba>* out)
    {
        std::vector<std::string> args;
        for (const std::string& name : names)
            args.push_back(File(name) + "[0]");
        args.insert(args.end(), {"-depth", "8", "+adjoin", "reference-%d.rgba"});
        if (!Convert(args))
            return false;
        out->assign(names.size(), Rgba());
        for (size_t i = 0; i < names.size(); i++) {
            if (!imageio_test::ReadRawRgba(File("reference-" + std::to_string(i) + ".rgba"), width, height,
                                           &(*out)[i]))
                return false;
        }
        return true;
    }

    bool Reference(const std::string& name, int width, int height, Rgba* out)
    {
        std::vector<Rgba> one;
        if (!References({name}, width, height, &one))
            return false;
        *out = one[0];
        return true;
    }

    static int LargestDifference(const Rgba& a, const Rgba& b)
    {
        int largest = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); i++)
            largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
        return largest;
    }

    TempDir fDir;
};

// Every depth loads and matches the independent decode within one step per channel.
TEST_F(EzImageTest, FilesNoPluginReadsMatchImageMagicksDecode)
{
    // A plasma of fixed seed varies every channel, and at 16 bits every low byte.
    const std::vector<std::string> plasma = {"-size", "13x9", "-seed", "7", "plasma:fractal"};
    const std::vector<std::string> ramp = {"(", "-size", "13x9", "gradient:white-black", ")"};
    struct Case {
        const char* name;
        std::vector<std::string> source;  // convert arguments before the output file
        const char* file;
        uint32_t bitsPerPixel;  // of the loaded bitmap
    };
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"16-bit RGB TIFF", with(plasma, {"-depth", "16"}), "rgb16.tif", 48},
        {"16-bit RGBA TIFF",
         with(with(plasma, ramp), {"-alpha", "off", "-compose", "CopyOpacity", "-composite", "-depth", "16"}),
         "rgba16.tif", 64},
        {"16-bit grey TIFF", with(plasma, {"-colorspace", "gray", "-depth", "16"}), "grey16.tif", 16},
        {"1-bit TIFF", with(plasma, {"-colorspace", "gray", "-threshold", "50%", "-depth", "1"}), "mono.tif",
         1},
        {"4-bit palette TIFF", with(plasma, {"-depth", "8", "+dither", "-colors", "12"}), "palette.tif", 4},
        {"8-bit flattened PSD", with(plasma, {"-depth", "8"}), "flat8.psd", 24},
        {"16-bit flattened PSD", with(plasma, {"-depth", "16"}), "flat16.psd", 48},
        {"lossless WebP", with(plasma, {"-define", "webp:lossless=true"}), "plasma.webp", 24},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        ASSERT_TRUE(Convert(with(c.source, {c.file}))) << c.name;
        files.push_back(c.file);
    }
    std::vector<Rgba> references;
    ASSERT_TRUE(References(files, 13, 9, &references));
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EzImage ez;
        ASSERT_EQ(ez.Load(File(c.file).c_str()), 0);
        EXPECT_EQ(ez.mBitsPerPixel, c.bitsPerPixel);

        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(File(c.file).c_str(), &image, 0, false), RV_OK);
        ASSERT_EQ(image.Width(), 13);
        ASSERT_EQ(image.Height(), 9);
        EXPECT_LE(LargestDifference(ToRgba(image), references[i]), 1);
    }
}

// Float samples are tone-mapped: the order of brightness survives, alpha is kept.
TEST_F(EzImageTest, FloatImagesAreToneMappedKeepingAlpha)
{
    // Brightness rises to the right, alpha falls; 32-bit float samples with alpha.
    ASSERT_TRUE(
        Convert(Words("-size 3x16 gradient:black-white -rotate -90 ( -size 3x16 gradient:white-black "
                      "-rotate -90 ) -alpha off -compose CopyOpacity -composite -type TrueColorAlpha "
                      "-compress zip -define quantum:format=floating-point -depth 32 float.tif")));
    Rgba reference;
    ASSERT_TRUE(Reference("float.tif", 16, 3, &reference));
    EzImage ez;
    ASSERT_EQ(ez.Load(File("float.tif").c_str()), 0);
    EXPECT_EQ(ez.mBitsPerPixel, 128u);

    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(File("float.tif").c_str(), &image, 0, false), RV_OK);
    const Rgba loaded = ToRgba(image);
    ASSERT_EQ(loaded.width, 16);
    for (int y = 0; y < 3; y++) {
        for (int x = 1; x < 16; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_GE(loaded.At(x, y)[0], loaded.At(x - 1, y)[0]);
            EXPECT_NEAR(loaded.At(x, y)[3], reference.At(x, y)[3], 1);
        }
    }
    EXPECT_LT(loaded.At(0, 0)[0], 16);
    EXPECT_GT(loaded.At(15, 0)[0], 200);
}

// A file's format comes from its bytes: a PNG under a name no plug-in claims still loads.
TEST_F(EzImageTest, TheSignatureNotTheNameChoosesTheFormat)
{
    RV_BaseImage original;
    ASSERT_EQ(original.Initialize(7, 5, 32), RV_OK);
    imageio_test::FillPattern(&original);
    const std::string path = File("picture.img");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &original, RV_ImageIo::Format_PNG, 0), RV_OK);
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(ToRgba(image).pixels, ToRgba(original).pixels);
}

// The image cache and everything that loads through it reach the general loader.
TEST_F(EzImageTest, TheImageCacheLoadsWhatTheGeneralLoaderReads)
{
    ASSERT_TRUE(Convert({"-size", "6x4", "-seed", "2", "plasma:fractal", "-depth", "16", "cached.tif"}));
    Rgba reference;
    ASSERT_TRUE(Reference("cached.tif", 6, 4, &reference));
    {
        RV_CachedImage image;
        ASSERT_EQ(RV_ImageCache::Instance()->LoadImage(File("cached.tif").c_str(), &image, 0, false), RV_OK);
        EXPECT_LE(LargestDifference(ToRgba(image), reference), 1);
    }
    RV_ImageCache::Shutdown();
}

// A file cut short is an error, never a picture with a made-up rest (nor a crash).
TEST_F(EzImageTest, CutFilesGiveANegativeCode)
{
    ASSERT_TRUE(Convert({"-size", "40x30", "-seed", "5", "plasma:fractal", "-depth", "16", "whole.tif"}));
    ASSERT_TRUE(Convert({"-size", "40x30", "-seed", "5", "plasma:fractal", "-depth", "8", "whole.psd"}));
    // Here the directory comes first: cut short, the decoder still finds every strip's place and
    // would fill in what is missing.
    std::vector<uint8_t> rgb(40 * 30 * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = uint8_t(i * 7 % 251);
    ASSERT_TRUE(imageio_test::WriteFileBytes(File("first.tif"), tiff_test::RgbTiff(40, 30, rgb)));
    // A JPEG under a name no plug-in claims: its decoder reads ahead in blocks.
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(40, 30, 32), RV_OK);
    imageio_test::FillPattern(&image);
    ASSERT_EQ(RV_ImageIo::SaveImage(File("whole.jpe").c_str(), &image, RV_ImageIo::Format_JPEG, 90), RV_OK);
    for (const char* name : {"whole.tif", "whole.psd", "first.tif", "whole.jpe"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = imageio_test::ReadFileBytes(File(name));
        ASSERT_FALSE(whole.empty());
        ASSERT_EQ(RV_ImageIo::LoadImage(File(name).c_str(), &image, 0, false), RV_OK);
        for (int percent : {10, 50, 90, 99}) {
            SCOPED_TRACE(percent);
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * percent / 100);
            const std::string path = File(std::string("cut-") + name);
            ASSERT_TRUE(imageio_test::WriteFileBytes(path, cut));
            EXPECT_LT(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), 0);
        }
    }
}

// Damaged bytes give a result code: success with a valid image, or a negative code.
TEST_F(EzImageTest, DamagedFilesGiveResultCodesNotCrashes)
{
    ASSERT_TRUE(Convert({"-size", "24x16", "-seed", "9", "plasma:fractal", "-depth", "16", "base.tif"}));
    ASSERT_TRUE(Convert({"-size", "24x16", "-seed", "9", "plasma:fractal", "-depth", "8", "base.psd"}));
    const unsigned seed = 20261217u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const char* name : {"base.tif", "base.psd"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original = imageio_test::ReadFileBytes(File(name));
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 40; round++) {
            std::vector<uint8_t> bytes = original;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; i++)
                bytes[random() % bytes.size()] = uint8_t(random());
            const std::string path = File(std::string("damaged-") + name);
            ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));
            RV_BaseImage image;
            const int result = RV_ImageIo::LoadImage(path.c_str(), &image, 0, true);
            EXPECT_LE(result, 0);
            EXPECT_TRUE(result != RV_OK || image.IsValid());
        }
    }
}

// Each load keeps what its decoder ran into to itself: loads of whole and cut files on several
// threads at once give what one thread gets.
TEST_F(EzImageTest, ThreadsLoadAtOnceLikeOneThread)
{
    ASSERT_TRUE(Convert({"-size", "31x17", "-seed", "4", "plasma:fractal", "-depth", "16", "shared.tif"}));
    ASSERT_TRUE(Convert({"-size", "31x17", "-seed", "4", "plasma:fractal", "-depth", "8", "shared.psd"}));
    std::vector<std::string> paths = {File("shared.tif"), File("shared.psd")};
    const std::vector<uint8_t> psd = imageio_test::ReadFileBytes(File("shared.psd"));
    ASSERT_TRUE(imageio_test::WriteFileBytes(File("cut.psd"), {psd.begin(), psd.begin() + psd.size() / 2}));
    paths.push_back(File("cut.psd"));

    struct Outcome {
        int result = 1;
        std::vector<uint8_t> pixels;
    };
    auto load = [](const std::string& path) {
        Outcome outcome;
        RV_BaseImage image;
        outcome.result = RV_ImageIo::LoadImage(path.c_str(), &image, 0, false);
        if (outcome.result == RV_OK)
            outcome.pixels = ToRgba(image).pixels;
        return outcome;
    };
    std::vector<Outcome> expected;
    for (const std::string& path : paths)
        expected.push_back(load(path));
    EXPECT_EQ(expected[0].result, RV_OK);
    EXPECT_EQ(expected[1].result, RV_OK);
    EXPECT_LT(expected[2].result, 0);

    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    std::vector<std::vector<Outcome>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; round++)
                got[t].push_back(load(paths[(t + round) % paths.size()]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++) {
        for (int round = 0; round < kRounds; round++) {
            const Outcome& want = expected[(t + round) % paths.size()];
            EXPECT_EQ(got[t][round].result, want.result) << t << " " << round;
            EXPECT_EQ(got[t][round].pixels, want.pixels) << t << " " << round;
        }
    }
}

// Unreadable input leaves the facade empty and copies nothing.
TEST_F(EzImageTest, NothingLoadedMeansNothingCopied)
{
    EzImage ez;
    EXPECT_NE(ez.Load(File("absent.tif").c_str()), 0);
    EXPECT_NE(ez.Load(nullptr), 0);
    ASSERT_TRUE(imageio_test::WriteFileBytes(File("text.tif"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}));
    EXPECT_NE(ez.Load(File("text.tif").c_str()), 0);
    EXPECT_EQ(ez.mWidth, 0u);
    uint32_t word = 0x12345678;
    EXPECT_NE(ez.CopyToARGB32(reinterpret_cast<char*>(&word), 4, false), 0);
    EXPECT_EQ(word, 0x12345678u);
}

// Rows keep their order, or come bottom first; the words are ARGB with alpha in the high byte.
TEST_F(EzImageTest, CopyWritesNativeArgbWordsInEitherRowOrder)
{
    ASSERT_TRUE(Convert({"-size", "3x2", "xc:rgba(10,20,30,1)", "-fill", "rgba(200,100,50,1)", "-draw",
                         "point 0,0", "-depth", "8", "corner.tif"}));
    EzImage ez;
    ASSERT_EQ(ez.Load(File("corner.tif").c_str()), 0);
    ASSERT_EQ(ez.mWidth, 3u);
    ASSERT_EQ(ez.mHeight, 2u);
    for (bool bottomFirst : {false, true}) {
        SCOPED_TRACE(bottomFirst);
        uint32_t words[2][4] = {};  // a row of 16 bytes: the stride is kept
        ASSERT_EQ(ez.CopyToARGB32(reinterpret_cast<char*>(words), 16, bottomFirst), 0);
        const int top = bottomFirst ? 1 : 0;
        EXPECT_EQ(words[top][0], 0xFFC86432u);
        EXPECT_EQ(words[top][1], 0xFF0A141Eu);
        EXPECT_EQ(words[1 - top][0], 0xFF0A141Eu);
        EXPECT_EQ(words[top][3], 0u);
    }
}

}  // namespace
