// Texture lookups on mip-mapped tiled files, our own and exrmaketiled's: exact corner texels, level
// choice of each filter, EWA footprints, reopening closed files and rereading reused tiles.
#include "QFImage/QFIMipMap.h"

#include "tests/QFImage/qfimage_test_support.h"

#include <ImfRgbaFile.h>
#include <ImfTiledRgbaFile.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 128 x 128 texture of 8 levels in 32 x 32 tiles; texel (x, y) of level l holds red l, green
// x / 128, blue y / 128 (all exact in half precision).
std::string WriteLevels(const TempFolder& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    Imf::TiledRgbaOutputFile file(path.c_str(), 128, 128, 32, 32, Imf::MIPMAP_LEVELS, Imf::ROUND_DOWN,
                                  Imf::WRITE_RGBA);
    for (int l = 0; l < file.numLevels(); ++l) {
        const int w = file.levelWidth(l), h = file.levelHeight(l);
        std::vector<Imf::Rgba> pixels(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] = Imf::Rgba(float(l), float(x) / 128, float(y) / 128, 1.0f);
        file.setFrameBuffer(pixels.data(), 1, size_t(w));
        file.writeTiles(0, file.numXTiles(l) - 1, 0, file.numYTiles(l) - 1, l);
    }
    return path;
}

struct Colour {
    float r = -1, g = -1, b = -1;
};

class QFIMipMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.Made());
        mPath = WriteLevels(mFolder, "levels.exr");
        mMap = std::make_unique<QFIMipMap>(mPath.c_str());
    }
    void TearDown() override
    {
        mCache.reset();  // the cache goes before the mip maps whose tables it writes into
        mMap.reset();
    }

    TempFolder mFolder{"qfimage-test"};
    std::string mPath;
    std::unique_ptr<QFITextureCache> mCache = std::make_unique<QFITextureCache>();
    std::unique_ptr<QFIMipMap> mMap;
};

}  // namespace

TEST(QFIMipMapWeights, FallFromOneToEToTheMinusTwo)
{
    ASSERT_EQ(QFIMipMap::CalcWeights(), 0);
    const float* e = QFIMipMap::Weights();
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_FLOAT_EQ(e[127], std::exp(-2.0f));
    EXPECT_FLOAT_EQ(e[64], std::exp(-128.0f / 127));
}

TEST_F(QFIMipMapTest, ReadsTheLayoutAndClosesTheFile)
{
    EXPECT_EQ(mMap->Levels(), 8);
    EXPECT_EQ(mMap->Width(), 128u);
    EXPECT_EQ(mMap->Height(), 128u);
    EXPECT_EQ(mMap->Gamma(), 1.0f);
    EXPECT_FALSE(mMap->FileOpen());
    EXPECT_STREQ(mMap->FileName(), mPath.c_str());
    EXPECT_THROW(QFIMipMap(mFolder.File("missing.exr").c_str()), std::exception);
}

TEST_F(QFIMipMapTest, BilinearCornersAreExactTexels)
{
    Colour c;
    ASSERT_EQ(mMap->Lookup(*mCache, c.r, c.g, c.b, 0.0f, 0.0f, 0), 0);
    EXPECT_TRUE(mMap->FileOpen());
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    ASSERT_EQ(mMap->Lookup(*mCache, c.r, c.g, c.b, 1.0f, 1.0f, 2), 0);
    EXPECT_EQ(c.r, 2.0f);
    EXPECT_EQ(c.g, 31.0f / 128);
    EXPECT_EQ(c.b, 31.0f / 128);
    ASSERT_EQ(mMap->Lookup(*mCache, c.r, c.g, c.b, 1.0f, 0.0f, 40), 0) << "beyond the last level";
    EXPECT_EQ(c.r, 7.0f);
    // Half way between texels 63 and 64 of level 0.
    ASSERT_EQ(mMap->Lookup(*mCache, c.r, c.g, c.b, 63.5f / 127, 0.0f, 0), 0);
    EXPECT_FLOAT_EQ(c.g, 63.5f / 128);
}

TEST_F(QFIMipMapTest, FilterWidthsChooseLevels)
{
    Colour c;
    ASSERT_EQ(mMap->LookupTriLinear(*mCache, c.r, c.g, c.b, 0.5f, 0.5f, 1e-9f), 0);
    EXPECT_EQ(c.r, 0.0f);
    ASSERT_EQ(mMap->LookupTriLinear(*mCache, c.r, c.g, c.b, 0.5f, 0.5f, 1.0f), 0);
    EXPECT_EQ(c.r, 0.0f) << "f = 7 = levels - 1: level 0";
    ASSERT_EQ(mMap->LookupTriLinear(*mCache, c.r, c.g, c.b, 0.5f, 0.5f, std::pow(2.0f, -3.5f)), 0);
    EXPECT_NEAR(c.r, 3.5f, 1e-4) << "half way between levels 3 and 4";
    ASSERT_EQ(mMap->LookupUnfilteredMIP(*mCache, c.r, c.g, c.b, 0.5f, 0.0f, 0.5f), 0);
    EXPECT_EQ(c.r, 6.0f);
    EXPECT_EQ(c.g, 1.0f / 128) << "level 6 is two texels wide: u = 0.5 takes x = 1";
}

TEST_F(QFIMipMapTest, EwaFootprints)
{
    Colour c;
    // du = 1/64, dv = 1: the ratio is held at 4, du becomes 1/16 and chooses level 7 - 4 = 3.
    ASSERT_EQ(mMap->LookupEWA(*mCache, c.r, c.g, c.b, 0.5f, 0.5f, 1.0f / 64, 1.0f), 0);
    EXPECT_NEAR(c.r, 3.0f, 1e-5);
    EXPECT_NEAR(c.g, 0.5f * 15 / 128, 0.5f / 128) << "centred on the level";
    // At the top edge the rows the footprint reaches show dv's adjusted extent: 0.25 of level 3's
    // 16 rows spans rows 0 to 4, where dv = 1 would reach all 16. Reference: the Gaussian weights
    // exp(-2 K) summed over the ellipse K < 1 of texels (x, y) around (7.5, 0).
    double sum = 0, weighted = 0;
    const double X = 1.0 + 1.0, Y = 16.0 * 0.25 * 16.0 * 0.25 + 1.0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double K = (x - 7.5) * (x - 7.5) / X + double(y) * y / Y;
            if (K < 1) {
                sum += std::exp(-2 * K);
                weighted += std::exp(-2 * K) * y / 128.0;
            }
        }
    ASSERT_EQ(mMap->LookupEWA(*mCache, c.r, c.g, c.b, 0.5f, 0.0f, 1.0f / 64, 1.0f), 0);
    EXPECT_NEAR(c.r, 3.0f, 1e-5);
    EXPECT_NEAR(c.b, weighted / sum, 0.05 / 128) << "the reference mean row is " << 128 * weighted / sum;
    c = Colour();
    ASSERT_EQ(mMap->LookupEWA(*mCache, c.r, c.g, c.b, 0.5f, 40.0f, 0.01f, 0.01f, 0), 0);
    EXPECT_EQ(c.r + c.g + c.b, 0.0f) << "a footprint below the last row is black";
    ASSERT_EQ(mMap->LookupEWA(*mCache, c.r, c.g, c.b, 0.25f, 0.75f, 0.0f, 0.0f, 1), 0);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_GT(c.g, 15.0f / 128);
    EXPECT_LT(c.g, 16.0f / 128) << "the texels within one of (15.75, 47.25)";
}

TEST_F(QFIMipMapTest, ClosedFilesReopenAndReusedTilesAreReadAgain)
{
    // Seventeen mip maps on one cache: the first one's file is closed by the seventeenth.
    std::vector<std::unique_ptr<QFIMipMap>> maps;
    Colour c;
    for (int i = 0; i < 17; ++i) {
        maps.push_back(std::make_unique<QFIMipMap>(mPath.c_str()));
        ASSERT_EQ(maps.back()->LookupTexel(*mCache, c.r, c.g, c.b, 0, 0, 0), 0);
    }
    EXPECT_FALSE(maps[0]->FileOpen());
    EXPECT_TRUE(maps[1]->FileOpen());
    ASSERT_EQ(maps[0]->LookupTexel(*mCache, c.r, c.g, c.b, 0, 0, 0), 0) << "a hit needs no file";
    EXPECT_FALSE(maps[0]->FileOpen());
    ASSERT_EQ(maps[0]->LookupTexel(*mCache, c.r, c.g, c.b, 100, 5, 0), 0);
    EXPECT_TRUE(maps[0]->FileOpen()) << "a miss reopens it";
    EXPECT_EQ(c.g, 100.0f / 128);
    EXPECT_FALSE(maps[1]->FileOpen()) << "and registering it again closed the next oldest";
    mCache.reset();

    // A cache of one tile: each miss reuses it, clearing the other tile's table entry.
    mCache = std::make_unique<QFITextureCache>(32 * 32 * 12);
    ASSERT_EQ(mMap->LookupTexel(*mCache, c.r, c.g, c.b, 3, 4, 0), 0);
    ASSERT_EQ(mMap->LookupTexel(*mCache, c.r, c.g, c.b, 40, 4, 0), 0);
    EXPECT_EQ(c.g, 40.0f / 128);
    ASSERT_EQ(mMap->LookupTexel(*mCache, c.r, c.g, c.b, 3, 4, 0), 0);
    EXPECT_EQ(c.g, 3.0f / 128);
    EXPECT_EQ(c.b, 4.0f / 128);
    EXPECT_EQ(mCache->BytesInUse(), 32u * 32 * 12);
    mCache.reset();
    maps.clear();
}

TEST(QFIMipMapTool, ExrMakeTiledFilesAreSampledToo)
{
    if (!testtools::HaveTool("exrmaketiled"))
        GTEST_SKIP() << "exrmaketiled is not installed (tools/install-deps installs openexr)";
    TempFolder folder("qfimage-test");
    const int w = 100, h = 60;
    std::vector<Imf::Rgba> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = Imf::Rgba(float(x) / 128, float(y) / 128, 0.25f, 1.0f);
    const std::string source = folder.File("flat.exr");
    {
        Imf::RgbaOutputFile file(source.c_str(), w, h, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, size_t(w));
        file.writePixels(h);
    }
    const std::string tiled = folder.File("tiled.exr");
    const testtools::ToolResult made =
        testtools::RunTool({"exrmaketiled", "-m", "-t", "32", "32", source, tiled});
    ASSERT_EQ(made.status, 0) << made.out;
    auto cache = std::make_unique<QFITextureCache>();
    QFIMipMap map(tiled.c_str());
    EXPECT_EQ(map.Width(), 100u);
    EXPECT_EQ(map.Levels(), 7) << "100 x 60 rounded down: 100 ... 1";
    Colour c;
    ASSERT_EQ(map.Lookup(*cache, c.r, c.g, c.b, 0.0f, 0.0f, 0), 0);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.25f);
    ASSERT_EQ(map.Lookup(*cache, c.r, c.g, c.b, 1.0f, 1.0f, 0), 0);
    EXPECT_EQ(c.r, float(half(99.0f / 128)));
    EXPECT_EQ(c.g, float(half(59.0f / 128)));
    cache.reset();
}
