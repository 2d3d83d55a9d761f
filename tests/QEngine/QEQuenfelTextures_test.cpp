// The render bridge's image helpers: pixmaps from pixel buffers, the mip-cache files, float images,
// the auto-exposure curve, coded floats and the render cache's names.
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFIMipMap.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

// A temporary folder as the program's temporary folder while it lives; the old one back after.
struct TempAsKorvuTemp {
    // Both members are set up before this body runs, so saved already holds the old path when the
    // new one is put in.
    TempAsKorvuTemp() { QEUniverse::SetKorvuTempPath(BPath(folder.Path().c_str())); }
    // Runs before folder is destroyed, so the program's path no longer names the folder when it
    // goes.
    ~TempAsKorvuTemp() { QEUniverse::SetKorvuTempPath(saved); }
    TempAsKorvuTemp(const TempAsKorvuTemp&) = delete;
    TempAsKorvuTemp& operator=(const TempAsKorvuTemp&) = delete;
    std::string Path() const { return folder.Path(); }

    TempFolder folder;
    // Declared after folder but still initialised before the constructor body. It is a BPath
    // object of its own, so a later SetKorvuTempPath leaves it alone.
    const BPath saved = QEUniverse::KorvuTempPath();
};

TEST(QEQuenfelTextures, PixelBuffersBecomeRendererPixmapsAndFloats)
{
    // One 32-bit word a pixel with alpha in the top byte, then red, green and blue. Row 0 holds
    // the first two words, row 1 the last two.
    std::vector<uint32_t> pixels = {0xFF804020u, 0x00FFFFFFu, 0x12345678u, 0xFFFF0000u};
    CPB_PixelBucket bucket{};
    bucket.Set(pixels.data(), 2 * 4, 2, 2, 32, true);
    QR_pixMap* map = CreateQuenfelPixMapFromBucket(&bucket);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->flags, static_cast<uint32_t>(QR_PIXMAP_COLOR));
    EXPECT_EQ(map->bounds.xmax, 2.0f);
    EXPECT_EQ(map->bounds.ymax, 2.0f);
    const auto* bytes = static_cast<const uint8_t*>(map->pixelData);
    // Bytes lie in memory from the low end of the word: 0xFF804020 gives 20, 40, 80, FF, that is
    // blue, green, red, alpha.
    EXPECT_EQ(bytes[0], 0x20);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0xFF);
    // The step to the next row is the map's own rowBytes, which need not equal the bucket's 8
    // bytes.
    const uint8_t* second = bytes + map->rowBytes;  // row 1, pixel 0: 0x12345678
    EXPECT_EQ(second[0], 0x78);
    EXPECT_EQ(second[3], 0x12);
    EXPECT_EQ(map->worldToLocal[0], 1.0f);
    EXPECT_EQ(map->worldToLocal[1], 0.0f);
    // Two steps in this order: the first takes down the map's contents and still needs the struct,
    // the second frees the struct itself.
    QR_pixMap_destroyPixMap(map);
    QR_platform_free(nullptr, map);

    // 255 is 255/256 before the curve; contrast 1 and gain 1 keep it.
    float* rgb = CreateFloatArrayFromBucket(&bucket, 1, 1);
    ASSERT_NE(rgb, nullptr);
    // Three floats a pixel without alpha, so pixel n starts at 3 * n. Pixel 1 has alpha 0 and
    // still gives full red: alpha does not scale the colour.
    EXPECT_FLOAT_EQ(rgb[3], 255.0f / 256);  // pixel 1, red
    EXPECT_FLOAT_EQ(rgb[4], 255.0f / 256);
    EXPECT_FLOAT_EQ(rgb[9], 255.0f / 256);  // pixel 3, red
    EXPECT_FLOAT_EQ(rgb[10], 0.0f);
    QR_platform_free(nullptr, rgb);

    // A gain halves the value, hue and saturation stay.
    rgb = CreateFloatArrayFromBucket(&bucket, 1, 0.5f);
    ASSERT_NE(rgb, nullptr);
    // Pixel 3 is pure red: 255/256 * 0.5 = 255/512, about 0.498.
    EXPECT_NEAR(rgb[9], 255.0f / 512, 1e-6);
    QR_platform_free(nullptr, rgb);

    // A cleared bucket and a null one are both answered with null, so callers have to test the
    // result before they use or free it.
    CPB_PixelBucket empty{};
    empty.Clear();
    EXPECT_EQ(CreateQuenfelPixMapFromBucket(nullptr), nullptr);
    EXPECT_EQ(CreateQuenfelPixMapFromBucket(&empty), nullptr);
    EXPECT_EQ(CreateFloatArrayFromBucket(&empty, 1, 1), nullptr);
}

TEST(QEQuenfelTextures, SmallNumbers)
{
    struct Case {
        unsigned char code;
        float value;
    };
    // The three pairs fit (code - 127) * 4 / 255: 255 gives 128 * 4 / 255 = 2.00784 and 0 gives
    // -127 * 4 / 255 = -1.99216. Zero sits exactly on 127, so the positive side reaches one step
    // further.
    for (const Case& c : {Case{127, 0.0f}, Case{255, 2.00784f}, Case{0, -1.99216f}})
        EXPECT_NEAR(uncodeFloat(c.code), c.value, 1e-5) << int(c.code);
    EXPECT_NEAR(GetAutoExposureValue(0), 20.0f, 1e-3);
    EXPECT_NEAR(GetAutoExposureValue(1), 0.575f, 1e-3);
    EXPECT_NEAR(GetAutoExposureValue(0.3f), 3.5f, 1e-3);
    // Between the points the curve falls.
    EXPECT_LT(GetAutoExposureValue(0.25f), 6.0f);
    // With the line above this brackets the value at 0.25: it must stay above the 3.5 reached at
    // 0.3, which a rising or flat stretch would break.
    EXPECT_GT(GetAutoExposureValue(0.25f), 3.5f);
}

TEST(QEQuenfelTextures, RenderCacheNamesTakeTwoCountersInTurn)
{
    TempAsKorvuTemp temp;
    // Three calls with the same word: the third must come back to the first name, so a name is
    // good only until the call after next hands it out again.
    const std::string a = FLRenderCacheFileName("light").c_str();
    const std::string b = FLRenderCacheFileName("light").c_str();
    const std::string c = FLRenderCacheFileName("light").c_str();
    const std::string folder = temp.Path() + "/KorvuFLRenderCache/";
    EXPECT_EQ(a.substr(0, folder.size()), folder);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    // Which of the two numbers comes first depends on calls made earlier in the process, so both
    // are accepted.
    EXPECT_TRUE(a == folder + "light_1" || a == folder + "light_2") << a;
    struct stat info;
    // Asking for a name also creates the folder. The path ends in a slash, so stat succeeds only
    // if it is a directory.
    EXPECT_EQ(stat(folder.c_str(), &info), 0);
    // A name with a parent step in it must not lead out of the cache folder.
    EXPECT_EQ(std::string(FLRenderCacheFileName("../up").c_str()).find("/../"), std::string::npos);
}

TEST(QEQuenfelTextures, MipCacheFilesAreBuiltAndRebuiltWhenStale)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    TempAsKorvuTemp temp;
    const std::string source = temp.Path() + "/skin.png";
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "16x8", "xc:#804020", source}).status, 0);
    // Receives the path of the cache file, which is compared below.
    char out[2048];
    // Captures source and out by reference, so each call overwrites the path left by the one
    // before.
    auto make = [&](float gamma) {
        return static_cast<QR_pixMap*>(sMipCacheFileProc(nullptr, source.c_str(), out, gamma, nullptr));
    };
    auto release = [](QR_pixMap* map) {
        QR_pixMap_destroyPixMap(map);
        QR_platform_free(nullptr, map);
    };
    QR_pixMap* map = make(2.2f);
    ASSERT_NE(map, nullptr);
    // The cache file keeps the source's full name, extension included, and adds .exr, so skin.png
    // becomes skin.png.exr.
    const std::string cache = temp.Path() + "/KorvuTextureCache/skin.png.exr";
    EXPECT_EQ(std::string(out), cache);
    EXPECT_EQ(map->flags, static_cast<uint32_t>(QR_PIXMAP_MIPMAP));
    // The bounds are the size of the source image, 16 by 8.
    EXPECT_EQ(map->bounds.xmax, 16.0f);
    EXPECT_EQ(map->bounds.ymax, 8.0f);
    EXPECT_FLOAT_EQ(map->sourceGamma, 2.2f);
    release(map);
    // Looks into the file with an outside tool, only where that is installed; the remaining checks
    // run either way.
    if (testtools::HaveTool("exrheader")) {
        const testtools::ToolResult header = testtools::RunTool({"exrheader", cache});
        EXPECT_EQ(header.status, 0) << header.out;
        EXPECT_NE(header.out.find("mip-map"), std::string::npos) << header.out;
    }

    // The same second as its source, or another gamma: rebuilt (the file's time moves on).
    auto setTime = [](const std::string& path, time_t when) {
        struct utimbuf times {
            when, when
        };
        utime(path.c_str(), &times);
    };
    auto modified = [](const std::string& path) {
        struct stat info;
        stat(path.c_str(), &info);
        return info.st_mtime;
    };
    // A fixed time long gone: a rebuild stamps the file with the present, so it shows as a later
    // time without any waiting.
    const time_t past = 1000000000;
    setTime(source, past);
    // Equal times count as stale, because a source changed within the same second could not be
    // told from an unchanged one.
    setTime(cache, past);
    release(make(2.2f));
    EXPECT_GT(modified(cache), past);
    setTime(cache, past + 10);  // newer than the source: kept while the gamma matches
    release(make(2.2f));
    // Exactly the time set above, so the file was not written again.
    EXPECT_EQ(modified(cache), past + 10);
    // The file is still newer than its source, so the gamma alone forces this rebuild; a
    // difference of 0.001 is enough.
    release(make(2.201f));
    EXPECT_GT(modified(cache), past + 10);

    // A missing or damaged source: null and no cache file.
    const std::string broken = temp.Path() + "/broken.png";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(broken) << "not an image";
    EXPECT_EQ(sMipCacheFileProc(nullptr, broken.c_str(), out, 1.0f, nullptr), nullptr);
    struct stat info;
    EXPECT_NE(stat((temp.Path() + "/KorvuTextureCache/broken.png.exr").c_str(), &info), 0);
    EXPECT_EQ(sMipCacheFileProc(nullptr, (temp.Path() + "/none.png").c_str(), out, 1.0f, nullptr), nullptr);
    // Without a buffer for the path the call gives null even though the source is good.
    EXPECT_EQ(sMipCacheFileProc(nullptr, source.c_str(), nullptr, 1.0f, nullptr), nullptr);
}

TEST(QEQuenfelTextures, AMipMapCacheThatCannotBeHadIsReportedWithItsReason)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    TempAsKorvuTemp temp;
    const std::string source = temp.Path() + "/skin.png";
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "16x8", "xc:#804020", source}).status, 0);
    char out[2048];
    {
        // A damaged source: the image library names it; the renderer hears nothing more.
        const std::string broken = temp.Path() + "/broken.png";
        std::ofstream(broken) << "not an image";
        // Created after the file is written and just before the call, so it holds only what that
        // call prints.
        qrtest::PrintCapture print;
        EXPECT_EQ(sMipCacheFileProc(nullptr, broken.c_str(), out, 1.0f, nullptr), nullptr);
        EXPECT_EQ(print.text().find("has no mip-mapped cache"), std::string::npos) << print.text();
    }
    {
        // A file where the cache folder should be: the image library's refusal to write is the reason,
        // and nothing is left behind.
        TempFolder blocked;
        // Replaces the path that temp had set; temp's destructor still puts the original back. The
        // source image stays in temp, so only the cache location is blocked.
        QEUniverse::SetKorvuTempPath(BPath(blocked.Path().c_str()));
        // A plain file under the folder's name stops the folder from being made whatever rights
        // the user has, which removing write permission would not do for root.
        std::ofstream(blocked.Path() + "/KorvuTextureCache") << "not a folder";
        qrtest::PrintCapture print;
        EXPECT_EQ(sMipCacheFileProc(nullptr, source.c_str(), out, 1.0f, nullptr), nullptr);
        EXPECT_NE(print.text().find("skin.png has no mip-mapped cache: the cache cannot be written: "),
                  std::string::npos)
            << print.text();
        std::string why;
        EXPECT_EQ(QECachedMipMap(source.c_str(), out, 1.0f, false, false, &why), nullptr);
        // rfind with position 0 tests for a prefix: the reason must begin with these words, and
        // what follows is left open.
        EXPECT_EQ(why.rfind("the cache cannot be written: ", 0), 0u) << why;
        struct stat info;
        EXPECT_NE(stat(out, &info), 0);
    }
}

TEST(QEQuenfelTextures, LargeMapsOfARayRenderUseTheMipMapCache)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    TempAsKorvuTemp temp;
    const std::string file = temp.Path() + "/wall.png";
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "600x20", "xc:#204080", file}).status, 0);
    QEScene scene(nullptr, nullptr);
    // The globals are saved because they are about to point at locals of this test.
    QEScene* savedScene = QEScene::msCurrentScene;
    QEScene::msCurrentScene = &scene;
    QETextureHandler maps(&scene);
    QETextureHandler* savedMaps = gTextureHandler;
    gTextureHandler = &maps;
    const int savedRendered = gCustomRendered;
    gCustomRendered = 1;
    QEQuenfelInterface* bridge = QEQuenfelInterface::CreateForScene(&scene);
    QEQuenfelOptions* options = bridge->QuenfelOptionsPtr();
    options->useTextureCache = true;
    options->useGamma = true;
    options->gamma = 2.0f;
    const int index = maps.AddTextureMap(file.c_str(), nullptr, false);
    QEMapInfo* entry = maps.GetTextureByIndex(index);
    ASSERT_NE(entry, nullptr);
    entry->mNeeded = 1;
    entry->mUseSceneGamma = true;
    // The size limit of 512 is what brings the cache in here; the call with 256 below gets a plain
    // map.
    EXPECT_EQ(entry->LoadTexture(512, false, false, false, false), 0);
    ASSERT_NE(entry->mRendererPixMap, nullptr);
    EXPECT_EQ(entry->mRendererPixMap->flags, static_cast<uint32_t>(QR_PIXMAP_MIPMAP));
    // The full width of 600, not the 512 asked for: the cached map is not scaled down.
    EXPECT_EQ(entry->mRendererPixMap->bounds.xmax, 600.0f);
    EXPECT_FLOAT_EQ(entry->mRendererPixMap->sourceGamma, 0.5f);  // 1 / the scene gamma
    struct stat info;
    EXPECT_EQ(stat((temp.Path() + "/KorvuTextureCache/wall.png.exr").c_str(), &info), 0);
    // Loaded again it stays; at 256 no cache is wanted.
    QR_pixMap* kept = entry->mRendererPixMap;
    EXPECT_EQ(entry->LoadTexture(512, false, false, false, false), 0);
    // The same pointer means the second load kept the map and built no new one. It is compared
    // before the load at 256 replaces the map.
    EXPECT_EQ(entry->mRendererPixMap, kept);
    EXPECT_EQ(entry->LoadTexture(256, false, false, false, false), 0);
    ASSERT_NE(entry->mRendererPixMap, nullptr);
    EXPECT_EQ(entry->mRendererPixMap->flags & QR_PIXMAP_MIPMAP, 0u);
    // The bridge goes first, while its scene lives and the globals still name it. The globals are
    // then put back before maps and scene leave scope.
    delete bridge;
    gCustomRendered = savedRendered;
    gTextureHandler = savedMaps;
    QEScene::msCurrentScene = savedScene;
}

}  // namespace
