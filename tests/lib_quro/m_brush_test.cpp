/*
 * Checks how a brush file becomes a stamp and how styles find their brush by name. Each test
 * writes small images into its own temporary folder, loads them through M_Brush::Load and compares
 * the settings taken from the file name or the pixels of the stamp. The last two tests use the
 * global brush list, which holds pointers to brushes local to the test and therefore has to be
 * emptied afterwards. Lookups there may also run an armed loader, which is tested with several
 * threads at once.
 */
#include "lib_quro/m_brush.h"

#include "lib_quro/m_style.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_imageio/tiff_test_bytes.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The members stand in the byte order of a 32-bit image pixel, alpha first, as WritePng and At use
// it.
struct Pixel {
    uint8_t a, r, g, b;
};

// Brush images written as PNG files into a private temporary folder, removed afterwards.
class BrushTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, as the tests both save and load images.
    static void SetUpTestSuite() { RV_ImageIo::InitImageLoader(); }

    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(fTemp.Made()); }
    // The list outlives the test while the brushes added to it do not, so a leftover pointer would
    // dangle in the next lookup.
    void TearDown() override { QuroGlobals::BrushList.Clear(); }

    // A width x height image, pixels row by row.
    std::string WritePng(const std::string& name, int width, int height, const std::vector<Pixel>& pixels)
    {
        // The checks in this function are EXPECT ones because an ASSERT returns without a value,
        // which a function returning a string cannot do.
        RV_BaseImage image;
        EXPECT_EQ(image.Initialize(width, height, 32), 0);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const Pixel& p = pixels[static_cast<size_t>(y * width + x)];
                uint8_t* out = image.PixelPtr(x, y);
                out[0] = p.a;
                out[1] = p.r;
                out[2] = p.g;
                out[3] = p.b;
            }
        }
        const std::string path = fFolder + "/" + name;
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 100), 0);
        return path;
    }

    // All six pixels are opaque, so the brush does not count as a colour brush even though one
    // pixel is pure red and another slightly tinted.
    std::string WriteGrey(const std::string& name)
    {
        return WritePng(name, 3, 2,
                        {{255, 0, 0, 0},
                         {255, 128, 128, 128},
                         {255, 255, 255, 255},
                         {255, 255, 0, 0},
                         {255, 10, 20, 30},
                         {255, 200, 200, 200}});
    }

    static Pixel At(const RV_BaseImage& image, int x, int y)
    {
        const uint8_t* p = image.PixelPtr(x, y);
        return Pixel{p[0], p[1], p[2], p[3]};
    }

    TempFolder fTemp{"velmora-brush"};
    // Has to stay below fTemp: members are initialised in order of declaration, and this one calls
    // into it.
    const std::string& fFolder = fTemp.Path();
};

TEST_F(BrushTest, SettingsComeFromTheFileName)
{
    struct Case {
        const char* file;
        bool align;
        float jitter;
        float spacing;
    };
    // The three values after the name are align (any non-zero number), jitter in degrees and
    // spacing in percent: 1_45_30 gives true, 45 degrees as 0.7853982 and 0.3. What is missing or
    // unreadable keeps its default of false, a full turn (6.2831855) and 0.25. Reading starts at
    // the first underscore, so "Pen" stops it before the 1, 0 and 100.
    const Case cases[] = {
        {"Pencil_1_45_30.png", true, 0.7853982f, 0.3f},
        {"Ink.png", false, 6.2831855f, 0.25f},
        {"Chalk_0_x_25.png", false, 6.2831855f, 0.25f},  // the scan stops after the first value
        {"Soft_0_10_50.png", false, 0.17453294f, 0.5f},
        {"Wide_Pen_1_0_100.png", false, 6.2831855f, 0.25f},  // "Pen" is no number
        {"Odd_.png", false, 6.2831855f, 0.25f},
        {"Dots_7_90.5_12.5.png", true, 1.5795229f, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        M_Brush brush;
        ASSERT_TRUE(brush.Load(WriteGrey(c.file).c_str()));
        EXPECT_STREQ(brush.fName, c.file);
        EXPECT_EQ(brush.fDefaultAlign, c.align);
        EXPECT_FLOAT_EQ(brush.fDefaultJitter, c.jitter);
        EXPECT_FLOAT_EQ(brush.fDefaultSpacing, c.spacing);
    }
}

TEST_F(BrushTest, AnOpaqueImageGivesTheInverseGreyAsCoverage)
{
    M_Brush brush;
    ASSERT_TRUE(brush.Load(WriteGrey("Ink.png").c_str()));
    EXPECT_FALSE(brush.fIsColor);
    ASSERT_EQ(brush.fStamp.Width(), 3);
    ASSERT_EQ(brush.fStamp.Height(), 2);
    ASSERT_EQ(brush.fStampCopy.Width(), 3);

    // Grey of the desaturation: (2 red + 2 green + blue) / 5.
    const uint8_t expectedAlpha[2][3] = {{255, 127, 0}, {153, 255 - (2 * 10 + 2 * 20 + 30) / 5, 55}};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const Pixel p = At(brush.fStamp, x, y);
            // Coverage is 255 minus the grey. Pure red has grey (2 * 255) / 5 = 102 and so gives
            // 153; the pixel 10, 20, 30 has grey 18 and gives 237.
            EXPECT_EQ(p.a, expectedAlpha[y][x]);
            // The stamp's colour is plain white throughout, so the shape lies in the alpha alone.
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 255);
            EXPECT_EQ(p.b, 255);
            EXPECT_EQ(std::memcmp(brush.fStamp.PixelPtr(x, y), brush.fStampCopy.PixelPtr(x, y), 4), 0);
        }
    }
    // The image itself is kept as read.
    EXPECT_EQ(At(brush.fImage, 0, 1).r, 255);
}

// Brush files in formats no plug-in reads come through the general loader: a TIFF of the same
// pixels gives the same stamp as the PNG.
TEST_F(BrushTest, ATiffBrushGivesTheSameStampAsItsPng)
{
    const std::vector<uint8_t> rgb = {0,   0, 0, 128, 128, 128, 255, 255, 255,
                                      255, 0, 0, 10,  20,  30,  200, 200, 200};
    const std::vector<uint8_t> bytes = tiff_test::RgbTiff(3, 2, rgb);
    const std::string tiff = fFolder + "/Ink.tif";
    // The stream is a temporary, destroyed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(tiff, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    M_Brush fromPng;
    M_Brush fromTiff;
    ASSERT_TRUE(fromPng.Load(WriteGrey("Ink.png").c_str()));
    ASSERT_TRUE(fromTiff.Load(tiff.c_str()));
    // The TIFF holds no alpha, so its pixels have to arrive as opaque ones; otherwise it would be
    // taken for a colour brush.
    EXPECT_FALSE(fromTiff.fIsColor);
    ASSERT_EQ(fromTiff.fStamp.Width(), 3);
    ASSERT_EQ(fromTiff.fStamp.Height(), 2);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(std::memcmp(fromTiff.fStamp.PixelPtr(x, y), fromPng.fStamp.PixelPtr(x, y), 4), 0)
                << x << "," << y;
    }
}

TEST_F(BrushTest, TransparencyMakesAColourBrushComposedOverWhite)
{
    M_Brush brush;
    const std::string path =
        WritePng("Splat.png", 2, 2, {{255, 0, 0, 0}, {0, 0, 0, 0}, {128, 0, 0, 0}, {255, 255, 255, 255}});
    ASSERT_TRUE(brush.Load(path.c_str()));
    EXPECT_TRUE(brush.fIsColor);
    EXPECT_EQ(At(brush.fStamp, 0, 0).a, 255);       // black covers
    EXPECT_EQ(At(brush.fStamp, 1, 0).a, 0);         // transparent shows white: no coverage
    // Black at alpha 128 over white leaves a grey of about 127, hence a coverage of about 128; the
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(At(brush.fStamp, 0, 1).a, 128, 1);  // half black over white
    EXPECT_EQ(At(brush.fStamp, 1, 1).a, 0);
    EXPECT_EQ(At(brush.fStamp, 0, 1).r, 255);
}

TEST_F(BrushTest, UnreadableFilesFail)
{
    M_Brush brush;
    EXPECT_FALSE(brush.Load((fFolder + "/Missing_1_2_3.png").c_str()));
    // The name is set even though the load failed.
    EXPECT_STREQ(brush.fName, "Missing_1_2_3.png");
    EXPECT_FALSE(brush.fImage.IsValid());

    const std::string junk = fFolder + "/Junk.png";
    std::ofstream(junk) << "not an image at all";
    EXPECT_FALSE(brush.Load(junk.c_str()));
    EXPECT_FALSE(brush.fStamp.IsValid());
    // A null path is refused with false, like a file that cannot be read.
    EXPECT_FALSE(brush.Load(nullptr));
}

TEST_F(BrushTest, StylesFindTheirBrushInTheList)
{
    M_Brush ink;
    ASSERT_TRUE(ink.Load(WriteGrey("Ink.png").c_str()));
    M_Brush pencil;
    ASSERT_TRUE(pencil.Load(WriteGrey("Pencil_1_45_30.png").c_str()));

    // Declared after both brushes, so it is destroyed before the brush its pointers refer to.
    M_Style style(0);
    style.fBrushName = "Pencil_1_45_30.png";
    style.UpdateBrush();
    EXPECT_EQ(style.fBrush, nullptr);  // not listed yet: tried again next time
    EXPECT_EQ(style.fBrushStamp, nullptr);

    QuroGlobals::BrushList.Add(&ink);
    // Added second, so finding it shows that the name is compared and not just the first entry
    // taken.
    QuroGlobals::BrushList.Add(&pencil);
    EXPECT_EQ(M_Brush::FindBrush("Ink.png"), &ink);
    // The lookup tells upper from lower case.
    EXPECT_EQ(M_Brush::FindBrush("ink.png"), nullptr);
    style.UpdateBrush();
    EXPECT_EQ(style.fBrush, &pencil);
    EXPECT_EQ(style.fBrushStamp, &pencil.fStamp);
    EXPECT_EQ(style.fBrushStampCopy, &pencil.fStampCopy);
    EXPECT_FALSE(style.fBrushIsColor);
}

// The brushes folder is read when a brush is first looked up, not when the loader is armed: once
// for threads that ask together, again only after arming anew.
M_Brush* gLazyBrush = nullptr;
// Atomic, so that the count would still be right if several threads did run the loader at the same
// time.
std::atomic<int> gLoads{0};

TEST_F(BrushTest, TheListLoadsWhenABrushIsFirstLookedUp)
{
    M_Brush ink;
    ASSERT_TRUE(ink.Load(WriteGrey("Ink.png").c_str()));
    gLazyBrush = &ink;
    gLoads = 0;
    // The loader captures nothing; it reaches the brush and the counter through the globals.
    auto loader = [] {
        gLoads++;
        QuroGlobals::BrushList.Add(gLazyBrush);
    };
    QuroGlobals::SetBrushLoader(loader);
    EXPECT_EQ(gLoads, 0);
    // Arming alone runs nothing: the list is still empty.
    EXPECT_EQ(QuroGlobals::BrushList.Count(), 0);

    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // slot without a lock.
    std::vector<M_Brush*> found(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < found.size(); t++)
        threads.emplace_back([&found, t] { found[t] = M_Brush::FindBrush("Ink.png"); });
    for (std::thread& thread : threads)
        thread.join();
    for (M_Brush* brush : found)
        EXPECT_EQ(brush, &ink);
    // Four lookups, one load: threads that arrive during the load must wait for it, since all of
    // them got the brush.
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(QuroGlobals::Brushes().Count(), 1);

    // Emptied first, so that the brush can be found again only if the newly armed loader runs.
    QuroGlobals::BrushList.Clear();
    QuroGlobals::SetBrushLoader(loader);
    EXPECT_EQ(M_Brush::FindBrush("Ink.png"), &ink);
    EXPECT_EQ(gLoads, 2);

    QuroGlobals::BrushList.Clear();
    // With no loader armed the empty list stays empty, the lookup gives null and the count remains
    // 2.
    QuroGlobals::SetBrushLoader(nullptr);
    EXPECT_EQ(M_Brush::FindBrush("Ink.png"), nullptr);
    EXPECT_EQ(gLoads, 2);
}

}  // namespace
