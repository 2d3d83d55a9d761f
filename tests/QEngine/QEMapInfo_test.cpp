// Texture map records: gamma by file kind, the no-map marker, path resolution and the written path,
// shrinking the preview, loading, the mip-mapped cache's stale rule, and the identifiers.
#include "QEngine/QEMapInfo.h"

#include "Base/BError.h"
#include "Base/BFileSearch.h"
#include "Base/BPixMap.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFIMipMap.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/silent_alert.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Counts the engine messages shown while it is installed.
class CountingAlert : public BAlert {
public:
    // Installs itself as the alert object and remembers the one it replaced, which the destructor
    // puts back. An instance must therefore live no longer than the test that counts with it.
    CountingAlert() : mPrevious(BError::SetAlertObject(this)) {}
    ~CountingAlert() override { BError::SetAlertObject(SilentAlert::Restoring(mPrevious)); }
    int Show(BError::TYPE, long, const char*) override { return ++shown; }
    // Messages given by table and entry are remembered as well as counted, so that a test can tell
    // which message was shown last.
    int Show(BError::TYPE, long, long table, long entry) override
    {
        lastTable = table;
        lastEntry = entry;
        return ++shown;
    }
    // Questions are answered with 0 and, like SimpleOk, are not counted in shown.
    int SimpleYesNo(long, long) override { return 0; }
    int SimpleOkCancel(long, long) override { return 0; }
    void SimpleOk(long, long) override {}

    int shown = 0;
    long lastTable = 0, lastEntry = 0;

private:
    BAlert* mPrevious;
};

// A binary PPM of width x height in a gradient.
std::string WritePpm(const TempFolder& folder, const std::string& name, int width, int height)
{
    // The header gives the format, the size and the largest sample value, 255; three raw bytes per
    // pixel follow, with no padding between rows. Red and green wrap in wider images (x = 7 gives
    // 280, stored as 24), which does not matter because no test here compares pixels.
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data += {static_cast<char>(x * 40), static_cast<char>(y * 60), static_cast<char>(90)};
    return folder.Write(name, data);
}

// Sets the access and the modification time alike. A failed ASSERT leaves only this helper, not
// the test that called it.
void SetTimes(const std::string& path, time_t when)
{
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Gives 0 when the file cannot be read by stat, a time that none of the tests sets.
time_t Modified(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

TEST(QEMapInfo, GammaFollowsTheFileKind)
{
    struct Case {
        const char* path;
        bool linear;
    };
    // The extension is compared without regard to case. "ex" is shorter than any extension and the
    // empty path has none; both must count as ordinary files with gamma 2.2.
    const Case cases[] = {
        {"maps/sky.EXR", true},   {"maps/sky.exr", true},   {"maps/sky.hdr", true}, {"maps/sky.HdR", true},
        {"maps/skin.tif", false}, {"maps/skin.jpg", false}, {"ex", false},          {"", false}};
    for (const Case& c : cases) {
        QEMapInfo map;
        map.Init(256, c.path, "/content");
        EXPECT_EQ(map.IsLinearFile(), c.linear) << c.path;
        EXPECT_FLOAT_EQ(map.mGamma, c.linear ? 1.0f : 2.2f) << c.path;
        EXPECT_EQ(std::string(map.mPathText.c_str()), c.path);
    }
    QEMapInfo map;
    map.Init(512, "maps/skin.tif", "/content");
    // The name is the last part of the path, with its extension.
    EXPECT_STREQ(map.mName, "skin.tif");
    EXPECT_EQ(map.mResolution, 512);
    EXPECT_EQ(map.mNeeded, 1);
    EXPECT_TRUE(map.SpecValid());
}

TEST(QEMapInfo, TheNoMapMarkerNamesNoFile)
{
    // The marker is read from the shipped table instead of being written out here, so the test
    // follows the table if the text changes.
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    ASSERT_TRUE(shipped.IsOpen());
    BString marker;
    ASSERT_TRUE(shipped.GetStringRes(1029, 4, marker, false, false));
    // Declared after the table it will point to, so the old pointer is restored before that table
    // is destroyed.
    Restore<XMLStringRes*> table(gXMLStringRes);
    gXMLStringRes = &shipped;
    // Run after the table is installed, so that the engine's own copy of the marker comes from the
    // same strings as the one compared here.
    ReadGlobalStrings();
    CountingAlert alert;
    QEMapInfo map;
    map.Init(256, marker.c_str(), nullptr);
    EXPECT_FALSE(map.SpecValid());
    EXPECT_EQ(map.LoadTexture(256, false, false, false, false), -1);
    EXPECT_EQ(alert.shown, 0);  // no message for the marker
}

TEST(QEMapInfo, ResolvingAndTheWrittenPath)
{
    TempFolder folder;
    const std::string image = WritePpm(folder, "maps/skin.ppm", 3, 2);
    QEMapInfo missing;
    missing.Init(256, "maps/gone.ppm", folder.Path().c_str());
    // Starts as true so that the call has to write false for the check to pass.
    bool searched = true;
    // With true as the first argument only the given path is tried. The result is kNotAtPath, and
    // the record stays valid because a search may still find the file. The second call does
    // search, and only then does the record become kMissing and invalid.
    EXPECT_FALSE(missing.ResolvePath(true, &searched));
    EXPECT_FALSE(searched);
    EXPECT_EQ(missing.mResolveState, QEMapInfo::kNotAtPath);
    EXPECT_TRUE(missing.SpecValid());
    EXPECT_FALSE(missing.ResolvePath(false, &searched));  // now searched, and not found
    EXPECT_EQ(missing.mResolveState, QEMapInfo::kMissing);
    EXPECT_FALSE(missing.SpecValid());
    EXPECT_STREQ(missing.FilePathForWrite().c_str(), "maps/gone.ppm");

    QEMapInfo found;
    found.Init(256, "maps/skin.ppm", folder.Path().c_str());
    EXPECT_STREQ(found.FilePathForWrite().c_str(), "maps/skin.ppm");  // never resolved: as given
    // The second argument may be null when the caller does not need to know whether a search was
    // made.
    EXPECT_TRUE(found.ResolvePath(true, nullptr));
    EXPECT_EQ(found.mResolveState, QEMapInfo::kFound);
    EXPECT_STREQ(found.FilePathForWrite().c_str(), ":maps:skin.ppm");  // colon form under its root
    // The switch is static and shared by all records, so its old value has to come back when the
    // test ends.
    Restore<bool> full(QEMapInfo::smForceFullPaths);
    QEMapInfo::smForceFullPaths = true;
    EXPECT_STREQ(found.FilePathForWrite().c_str(), image.c_str());
    EXPECT_STREQ(missing.FilePathForWrite().c_str(), "maps/gone.ppm");  // no made-up full path
    QEMapInfo content;
    content.Init(256, ":maps:skin.ppm", folder.Path().c_str());
    EXPECT_STREQ(content.FilePathForWrite().c_str(), ":maps:skin.ppm");  // resolves on every install
}

TEST(QEMapInfo, ShrinkingThePreview)
{
    struct Case {
        int width, height, maxSize;
        bool powerOfTwo;
        int outWidth, outHeight;
    };
    // Each side is handled alone, so the proportions may change. A limit of zero or below sets no
    // bound of the caller's, but 4096 still holds: 5000 x 300 becomes 4096 x 300. With powers of
    // two a side goes down, never up: under a limit of 1000 both 1500 and 700 end at 512, and 200
    // ends at 128.
    const Case cases[] = {
        {5000, 300, 0, false, 4096, 300}, {1500, 700, 1000, true, 512, 512},
        {300, 200, 256, true, 256, 128},  {1, 3, 0, true, 1, 2},
        {640, 480, -5, false, 640, 480},
    };
    for (const Case& c : cases) {
        QEMapInfo map;
        map.mPreviewPixMap = new BPixMap();
        ASSERT_EQ(
            map.mPreviewPixMap->IPixMap(static_cast<short>(c.width), static_cast<short>(c.height), false, 32),
            0);
        ASSERT_EQ(map.CompDownTexMap(c.maxSize, c.powerOfTwo), 0);
        CPB_Rect r;
        map.mPreviewPixMap->GetBounds(&r);
        EXPECT_EQ(r.right - r.left, c.outWidth) << c.width << " x " << c.height;
        EXPECT_EQ(r.bottom - r.top, c.outHeight) << c.width << " x " << c.height;
    }
    QEMapInfo none;
    // A record without a preview gives -2, which differs from the 0 of a preview that needed no
    // change.
    EXPECT_EQ(none.CompDownTexMap(0, false), -2);
}

TEST(QEMapInfo, LoadingChecksTheImage)
{
    TempFolder folder;
    WritePpm(folder, "skin.ppm", 5, 3);
    folder.Write("broken.png", "not a picture at all");
    CountingAlert alert;
    QEMapInfo map;
    map.Init(256, "skin.ppm", folder.Path().c_str());
    EXPECT_EQ(map.LoadTexture(256, false, false, false, false), 0);
    // The largest coordinates are those of the last pixel, one less than the size: 5 x 3 gives 4
    // and 2.
    EXPECT_FLOAT_EQ(map.mMaxU, 4.0f);
    EXPECT_FLOAT_EQ(map.mMaxV, 2.0f);
    EXPECT_EQ(alert.shown, 0);

    QEMapInfo broken;
    broken.Init(256, "broken.png", folder.Path().c_str());
    // The file exists, so resolving succeeds and it is the decoding that fails. This is the case
    // that shows a message, and it also marks the record invalid, which is why the next call
    // returns early.
    EXPECT_EQ(broken.LoadTexture(256, false, false, false, false), -1);
    EXPECT_EQ(alert.shown, 1);
    EXPECT_EQ(alert.lastTable, 1031);
    EXPECT_FALSE(broken.SpecValid());
    EXPECT_EQ(broken.LoadTexture(256, false, false, false, false), -1);  // at once, no second message
    EXPECT_EQ(alert.shown, 1);

    // A file not found says nothing; it is searched for only while renderer textures are on.
    const uint8_t textures = gHidLineResolver.rendererTextures;
    gHidLineResolver.rendererTextures = 0;
    QEMapInfo absent;
    absent.Init(256, "absent.ppm", folder.Path().c_str());
    EXPECT_EQ(absent.LoadTexture(256, false, false, false, false), -1);
    EXPECT_EQ(alert.shown, 1);
    EXPECT_EQ(absent.mResolveState, QEMapInfo::kNotAtPath);
    gHidLineResolver.rendererTextures = 1;
    // A new record is used so that the search starts from a state no earlier attempt has touched.
    QEMapInfo searched;
    searched.Init(256, "absent.ppm", folder.Path().c_str());
    EXPECT_EQ(searched.LoadTexture(256, false, false, false, false), -1);
    EXPECT_EQ(alert.shown, 1);
    EXPECT_EQ(searched.mResolveState, QEMapInfo::kMissing);
    gHidLineResolver.rendererTextures = textures;
}

// A map moved into an image search folder is searched for only for a renderer: the production
// renderer through the render bridge in the rendered display mode, or the renderer-textures
// switch; never for a preview.
TEST(QEMapInfo, AMovedMapIsSearchedForOnlyForARenderer)
{
    TempFolder folder;
    // The image lies in images, while the records below ask for maps/moved.ppm. The given path
    // therefore always fails, and only a search by file name can load it.
    WritePpm(folder, "images/moved.ppm", 4, 2);
    BPath images((folder.Path() + "/images").c_str(), BPath::kPosixPath);
    ASSERT_TRUE(BFileSearch::AddSearchPath(images, kFileTypeImage, true, false));
    QEScene scene(nullptr, nullptr);
    // These are declared after the scene, so the current scene pointer is restored before the
    // scene it points to is destroyed.
    Restore<QEScene*> current(QEScene::msCurrentScene);
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> production(gHidLineResolver.productionRenderer);
    Restore<uint8_t> textures(gHidLineResolver.rendererTextures);
    QEScene::msCurrentScene = &scene;
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&scene));
    struct Case {
        const char* what;
        int rendered;
        uint8_t production, textures;
        bool previewA;
        int result;
        int state;
    };
    // The first two rows differ only in the preview flag, which alone turns a found file into
    // kNotAtPath. The last two differ only in the renderer-textures switch, which is enough
    // without the rendered mode or the production renderer.
    const Case cases[] = {
        {"rendered, bridge, production", 1, 1, 0, false, 0, QEMapInfo::kFound},
        {"the same for preview A", 1, 1, 0, true, -1, QEMapInfo::kNotAtPath},
        {"neither", 0, 0, 0, false, -1, QEMapInfo::kNotAtPath},
        {"renderer textures only", 0, 0, 1, false, 0, QEMapInfo::kFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gCustomRendered = c.rendered;
        gHidLineResolver.productionRenderer = c.production;
        gHidLineResolver.rendererTextures = c.textures;
        QEMapInfo map;
        map.Init(256, "maps/moved.ppm", folder.Path().c_str());
        map.mNeeded = 1;
        EXPECT_EQ(map.LoadTexture(256, c.previewA, false, false, false), c.result);
        EXPECT_EQ(map.mResolveState, c.state);
        // Cleared after each row, so that a file found or missed in one row cannot decide the
        // result of the next.
        BFileSearch::FlushFilesFound();
        BFileSearch::ResetMissingFileList();
    }
    // Without the bridge the rendered display mode searches nothing.
    bridge.reset();
    // The switches are those of the first row, which found the file, so the missing bridge is the
    // only difference.
    gCustomRendered = 1;
    gHidLineResolver.productionRenderer = 1;
    gHidLineResolver.rendererTextures = 0;
    QEMapInfo unbridged;
    unbridged.Init(256, "maps/moved.ppm", folder.Path().c_str());
    unbridged.mNeeded = 1;
    EXPECT_EQ(unbridged.LoadTexture(256, false, false, false, false), -1);
    EXPECT_EQ(unbridged.mResolveState, QEMapInfo::kNotAtPath);
    // The search path was added for the whole process and would otherwise point later tests to a
    // temporary folder that is gone.
    BFileSearch::RemoveSearchPath(images, kFileTypeImage, false);
    BFileSearch::FlushFilesFound();
    BFileSearch::ResetMissingFileList();
}

TEST(QEMapInfo, TheMipMapCacheIsRebuiltWhenStale)
{
    TempFolder folder, temp;
    // The cache goes below this folder. The setting is global, so it is emptied again at the end.
    QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    const std::string image = WritePpm(folder, "wall.ppm", 8, 8);
    QEMapInfo map;
    map.Init(1024, "wall.ppm", folder.Path().c_str());
    const std::string cache = map.TextureCachePath().c_str();
    // The cache file keeps the image's own extension and adds .exr to it, so wall.ppm gives
    // wall.ppm.exr.
    EXPECT_EQ(cache, temp.Path() + "/KorvuTextureCache/wall.ppm.exr");

    // No cache exists yet, so this call builds it from the image; the later calls start from the
    // file it leaves.
    std::unique_ptr<QFIMipMap> made = map.CachedMipMap(1.0f / 2.2f, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Width(), 8u);
    made.reset();
    // Image older than the cache: the cache is kept.
    SetTimes(image, 1000000000);
    // The cache is 100 seconds newer than the image and the gamma is that of the build above, so
    // nothing calls for a rebuild. The unchanged time proves that the file was not written again.
    SetTimes(cache, 1000000100);
    ASSERT_NE(map.CachedMipMap(1.0f / 2.2f, false, false), nullptr);
    EXPECT_EQ(Modified(cache), 1000000100);
    // Another gamma, the same second, a forced reload: rebuilt each time.
    ASSERT_NE(map.CachedMipMap(1.0f, false, false), nullptr);
    // A rebuilt file carries the present time, so it no longer has the old one set above.
    EXPECT_NE(Modified(cache), 1000000100);
    // Now the cache has exactly the image's time, while the gamma is that of the last build. An
    // equal time must count as stale, since an image saved within the same second could be the
    // later one.
    SetTimes(cache, 1000000000);
    ASSERT_NE(map.CachedMipMap(1.0f, false, false), nullptr);
    EXPECT_NE(Modified(cache), 1000000000);
    // Newer than the image again and with the same gamma, so that only the reload flag in the next
    // call can cause the rebuild.
    SetTimes(cache, 1000000100);
    ASSERT_NE(map.CachedMipMap(1.0f, false, true), nullptr);
    EXPECT_NE(Modified(cache), 1000000100);

    QEMapInfo gone;
    gone.Init(1024, "gone.ppm", folder.Path().c_str());
    // Without an image there is nothing to build from, and the result is null.
    EXPECT_EQ(gone.CachedMipMap(1.0f, false, false), nullptr);
    QEUniverse::SetKorvuTempPath(BPath());
}

TEST(QEMapInfo, IdentifiersAreUpperCaseDceUuids)
{
    // A set keeps each identifier once, so its size of 1000 at the end shows that none was
    // repeated.
    std::set<std::string> seen;
    TempFolder folder;
    std::ofstream list(folder / "ids.txt");
    for (int i = 0; i < 1000; ++i) {
        const std::string id = MakeUuidString().c_str();
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t c = 0; c < id.size(); ++c) {
            // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23
            // and makes 36 characters in all.
            if (c == 8 || c == 13 || c == 18 || c == 23)
                EXPECT_EQ(id[c], '-') << id;
            else
                EXPECT_TRUE((id[c] >= '0' && id[c] <= '9') || (id[c] >= 'A' && id[c] <= 'F')) << id;
        }
        seen.insert(id);
        list << id << "\n";
    }
    // Closed before the command runs, so that buffered lines reach the file and uuidparse sees all
    // of them.
    list.close();
    EXPECT_EQ(seen.size(), 1000u);
    // An independent reader: util-linux's uuidparse reads them back as DCE identifiers.
    const std::string command = "uuidparse -n -o VARIANT < '" + (folder / "ids.txt") + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[128];
    int dce = 0, lines = 0;
    while (fgets(line, sizeof line, out) != nullptr) {
        ++lines;
        // Searching backwards from position 0 can match only at the start, so this adds 1 for a
        // line that begins with DCE and 0 for any other.
        dce += std::string(line).rfind("DCE", 0) == 0;
    }
    // The exit status is checked as well: if the tool is not installed, the shell reports a
    // failure here.
    EXPECT_EQ(pclose(out), 0) << "uuidparse comes with uuid-runtime";
    // Error output is merged into the same stream, so a complaint from the tool would also upset
    // this count.
    EXPECT_EQ(lines, 1000);
    EXPECT_EQ(dce, 1000);
}

}  // namespace
