// Image maps of scenes: the texture handler's entries, look-ups and resolutions, the slope map, the
// map lines of textureInfo and material blocks, and material maps written back as they were read.
#include "QEngine/QETextureHandler.h"

#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BMemoryLog.h"
#include "Base/BPixMap.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureInfoBlock.h"
#include "QEngine/QEUniverse.h"
#include "raytrace/QR_PixMap.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// The shipped string tables read, and a new handler as the current one.
struct TextureTest : ::testing::Test {
    TextureTest() : shipped(XMLStringRes::DefaultFilePath().c_str(), false), table(gXMLStringRes)
    {
        // The shipped table becomes current before ReadGlobalStrings, so the global strings the
        // tests use, such as gStrArray, come from it.
        gXMLStringRes = &shipped;
        ReadGlobalStrings();
        gTextureHandler = handler = new QETextureHandler(nullptr);
    }
    ~TextureTest() override
    {
        // The handler is deleted while the shipped string table is still current. The members go
        // afterwards.
        delete handler;
        gTextureHandler = previous;
    }
    // Parses text with the given keywords, each handled by handler.
    static void Parse(const std::string& text, const std::vector<const char*>& keywords, QEParserHandler h,
                      void* data = nullptr)
    {
        // The text is wrapped in braces to form one block, and data reaches each handler as its
        // last argument.
        QEParser parser;
        parser.SetData(data);
        for (const char* k : keywords)
            parser.AddCommand(k, h, 0);
        MemoryFile file("{\n" + text + "\n}\n");
        parser.ParseAsciiStream(&file);
    }

    // Members are destroyed in reverse order, so table puts the former gXMLStringRes back before
    // shipped goes away and the global is not left pointing at a destroyed table.
    XMLStringRes shipped;
    Restore<XMLStringRes*> table;
    // This initialiser runs before the constructor body replaces the global, so it records the
    // handler that was current before the test.
    QETextureHandler* previous = gTextureHandler;
    QETextureHandler* handler = nullptr;
};

// A 32-bit map whose pixel (x, y) is the word given.
std::unique_ptr<BPixMap> MakeMap(int w, int h, uint32_t (*pixel)(int, int))
{
    auto map = std::make_unique<BPixMap>();
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(map->IPixMap(static_cast<short>(w), static_cast<short>(h), false, 32), 0);
    // The pixels are written through the view that BeginReading hands out, row by row, since rows
    // need not follow each other without padding. Tests that put the map into an entry call
    // release() on the result, so that the entry is left with the only pointer to it.
    CPB_PixelBucket* view = map->BeginReading();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(view->RowAddress(y))[x] = pixel(x, y);
    map->EndReading();
    return map;
}

uint32_t Word(BPixMap* map, int x, int y)
{
    // The word is copied out before EndReading, after which the row address must not be used.
    const uint32_t w = reinterpret_cast<uint32_t*>(map->BeginReading()->RowAddress(y))[x];
    map->EndReading();
    return w;
}

}  // namespace

TEST_F(TextureTest, ANewHandlerHoldsTheNoMapEntryAndTheFiveToonRamps)
{
    // Indexes count from 1: the no-map entry is 1 and the ramps are 2 to 6. The first map a test
    // adds therefore gets 7, a number many tests below rely on.
    ASSERT_EQ(handler->NumImageMaps(), 6);
    QEMapInfo* none = handler->GetTextureByIndex(1);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->SpecValid());
    EXPECT_STREQ(none->mPath.GetPath().c_str(), "");
    for (int i = 2; i <= 6; ++i) {
        const std::string name = "toon" + std::to_string(i - 1) + ".png";
        EXPECT_STREQ(handler->GetTextureByIndex(i)->mName, name.c_str());
        EXPECT_NE(std::string(handler->GetTextureByIndex(i)->mPath.GetFullPath().c_str())
                      .find("textures/toon/" + name),
                  std::string::npos);
        EXPECT_TRUE(handler->GetTextureByIndex(i)->mPath.FileExists()) << name << " ships";
    }
    // 0 stands for no entry and 7 is one past the last; both give null instead of reading outside
    // the list.
    EXPECT_EQ(handler->GetTextureByIndex(0), nullptr);
    EXPECT_EQ(handler->GetBumpByIndex(7), nullptr);
}

// A new handler's preview size is the engine preferences'; none set (0) is 256.
TEST(TexturePreviewSize, ANewHandlerTakesThePreferredPreviewSize)
{
    Restore<int32_t> saved(gKorvuPrefs.previewTextureSize);
    // A negative preference counts as unset, just like 0.
    for (const auto& c : {std::pair<int32_t, int>{512, 512}, {0, 256}, {-4, 256}}) {
        gKorvuPrefs.previewTextureSize = c.first;
        QETextureHandler maps(nullptr);
        EXPECT_EQ(maps.PreviewRes(), c.second) << c.first;
        EXPECT_EQ(maps.ForceRes(), 256) << "the forced resolution keeps its own default";
    }
}

TEST_F(TextureTest, FilesRegisterOnceAndLookUpsFollowTheirCaseRules)
{
    const int skin = handler->AddTextureMap("Runtime\\maps\\Skin.jpg", nullptr, false);
    EXPECT_EQ(skin, 7);
    // The second name has no folder and another case, yet it returns the first entry: registration
    // compares file names without regard to case.
    EXPECT_EQ(handler->AddTextureMap("skin.JPG", nullptr, false), skin);
    EXPECT_EQ(handler->NumImageMaps(), 7);
    // FindTextureIndex does respect case, while GetTextureByName below does not. The full path
    // works as a key as well as the bare name.
    EXPECT_EQ(handler->FindTextureIndex("skin.JPG"), 0);
    EXPECT_EQ(handler->FindTextureIndex("Skin.jpg"), skin);
    EXPECT_EQ(handler->FindTextureIndex(handler->GetTextureByIndex(skin)->mPath.GetFullPath().c_str()), skin);
    EXPECT_EQ(handler->GetIndexByMapInfo(handler->GetTextureByName("SKIN.jpg")), skin);
    EXPECT_EQ(handler->GetBumpByName("Skin.jpg"), nullptr);

    // Passing true as the last argument does not make an entry that FindBumpIndex finds; the map
    // is still reached through the texture look-up.
    const int bump = handler->AddTextureMap("maps/ridges.png", nullptr, true);
    EXPECT_EQ(handler->FindTextureIndex("ridges.png"), bump);
    EXPECT_EQ(handler->FindBumpIndex("ridges.png"), 0);
    EXPECT_EQ(handler->AddTextureMap(nullptr, nullptr, false), 0);
    EXPECT_EQ(handler->FindTextureIndex(nullptr), 0);
    EXPECT_EQ(handler->GetIndexByMapInfo(nullptr), 0);

    // The buffer starts as "x" so that a cleared path can be told from an untouched one. An
    // unknown name returns -1 and clears the buffer too.
    char path[1024] = "x";
    EXPECT_EQ(handler->FullPathFromName(gStrArray[58], path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(handler->FullPathFromName("unknown.png", path), -1);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(handler->FullPathFromName("Skin.jpg", path), 0);
    EXPECT_STREQ(path, handler->GetTextureByIndex(skin)->mPath.GetFullPath().c_str());
}

TEST_F(TextureTest, ANewResolutionFreesTheLoadedMaps)
{
    QEMapInfo* ramp = handler->GetTextureByIndex(2);
    // The entry gets a small map and a renderer index by hand, so that each call below shows which
    // of the two it resets.
    ramp->mPreviewPixMap = MakeMap(2, 2, [](int, int) { return 0u; }).release();
    ramp->mRendererTextureIndex = 4;
    // 256 is already the forced resolution, so this call must leave the loaded map alone; the
    // change to 512 frees it.
    handler->SetForceRes(256);
    EXPECT_NE(handler->GetMapPixMap(2), nullptr);
    handler->ClearQuenfelIndexes();
    EXPECT_EQ(ramp->mRendererTextureIndex, -1);
    handler->SetForceRes(512);
    EXPECT_EQ(handler->GetMapPixMap(2), nullptr);
    EXPECT_EQ(handler->ForceRes(), 512);
    EXPECT_EQ(handler->AddTextureMap("later.png", nullptr, false), 7);
    // A new entry takes the forced resolution in effect when it is added.
    EXPECT_EQ(handler->GetTextureByIndex(7)->mResolution, 512);
    // The largest U and V are the size less one: 33 x 17 gives 32 and 16.
    handler->SetRes(7, 33, 17);
    EXPECT_FLOAT_EQ(handler->GetTextureByIndex(7)->mMaxU, 32.0f);
    EXPECT_FLOAT_EQ(handler->GetTextureByIndex(7)->mMaxV, 16.0f);
    handler->SetRes(99, 1, 1);  // no entry: nothing
}

TEST(DisplayMaps, ShrinkToTheResolutionInPowersOfTwo)
{
    QEMapInfo entry;
    // Each side drops to a power of two no larger than the limit of 4: the width 5 becomes 4 and
    // the height 3 becomes 2.
    entry.mPreviewPixMap = MakeMap(5, 3, [](int x, int) { return 0xFF000000u | uint32_t(x); }).release();
    EXPECT_EQ(CompDownTexMap(4, true, &entry), 0);
    CPB_Rect bounds;
    entry.mPreviewPixMap->GetBounds(&bounds);
    EXPECT_EQ(bounds.right - bounds.left, 4);
    EXPECT_EQ(bounds.bottom - bounds.top, 2);
    // A null entry and an entry with no map loaded give the same error, -2.
    EXPECT_EQ(CompDownTexMap(4, true, nullptr), -2);
    entry.FreeTexture();
    EXPECT_EQ(CompDownTexMap(4, true, &entry), -2);  // nothing loaded
}

TEST_F(TextureTest, MapFilesRegisterWithTheCurrentHandlerAndAreFoundOnTheImagePaths)
{
    Restore<uint8_t> good(gGotGoodTexture);
    gGotGoodTexture = 0;
    // An empty or null name returns 0, adds no entry and leaves gGotGoodTexture as it was.
    EXPECT_EQ(AddKorvuMapFile(3, 4, "", false), 0);
    EXPECT_EQ(AddKorvuMapFile(3, 4, nullptr, false), 0);
    EXPECT_EQ(gGotGoodTexture, 0);
    const int skin = AddKorvuMapFile(0, 0, "maps/skin.png", true);
    EXPECT_EQ(skin, 7);
    EXPECT_EQ(gGotGoodTexture, 1);
    EXPECT_EQ(AddKorvuMapFile(0, 0, "other/SKIN.png", false), skin);  // one file name, one map
    // The entry was added with true as the last argument, yet its mBumpMap stays 0.
    EXPECT_EQ(handler->GetTextureByIndex(skin)->mBumpMap, 0);

    TempFolder folder;
    // The content is no image, which does not matter here: files are found by name and not opened
    // as pictures.
    const std::string found = folder.Write("images/ridges.png", "not read");
    BPath images((folder.Path() + "/images").c_str(), BPath::kPosixPath);
    ASSERT_TRUE(BFileSearch::AddSearchPath(images, kFileTypeImage, true, false));
    char path[1024] = "";
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"ridges.png", true},
        {"Runtime:textures:ridges.png", true},  // not below the search path as given: by its file name
        {"Runtime\\textures\\ridges.png", true},
        {"nowhere.png", false},
        {"NO_MAP", false},
        {":NO_MAP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is emptied before each case, so a path left by an earlier hit cannot pass for
        // a new one.
        path[0] = '\0';
        EXPECT_EQ(FindAnyTextureFile(c.name, path), c.found);
        if (c.found) {
            // Canonical paths are compared because the search may return another spelling of the
            // same file, for example through a symbolic link.
            EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(found));
        }
    }
    EXPECT_FALSE(FindAnyTextureFile(nullptr, path));
    EXPECT_FALSE(FindAnyTextureFile("ridges.png", nullptr));
    // Search paths and the lists of found and missing files are shared by the whole process. They
    // are reset here so that later tests do not look in a folder that is deleted when this one
    // ends.
    BFileSearch::RemoveSearchPath(images, kFileTypeImage, false);
    BFileSearch::FlushFilesFound();
    BFileSearch::ResetMissingFileList();
}

TEST_F(TextureTest, DeferredPathsAreResolvedLater)
{
    TempFolder folder;
    const std::string image = folder.Write("maps/late.png", "not read here");
    const int index = handler->AddTextureMap("maps/late.png", folder.Path().c_str(), false);
    QEMapInfo* entry = handler->GetTextureByIndex(index);
    // The state is set by hand to that of a map whose search was put off, which
    // ResolvePendingTextures then takes up.
    entry->mResolveState = QEMapInfo::kNotAtPath;
    // It starts as true, so the false expected below must have been written by the call.
    bool searched = true;
    handler->ResolvePendingTextures(false, &searched);
    EXPECT_EQ(entry->mResolveState, QEMapInfo::kFound);
    EXPECT_FALSE(searched);  // it was at its path
}

TEST(SlopeMap, UniformMapsAreFlatAndARampSlopesInRed)
{
    auto flat = MakeMap(4, 3, [](int, int) { return 0xFF506070u; });
    QETextureHandler::ConvertPixmapToBumpMap(flat.get());
    // A flat map has no slope, which is stored as 127 (0x7F) in red and in green, with blue and
    // alpha 0. The loop stops before the last row, which is checked apart.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Word(flat.get(), x, y), 0x007F7F00u) << x << "," << y;
    EXPECT_EQ(Word(flat.get(), 1, 2), 0xFF506070u);  // the last row stays

    // Heights 0, 40, 80 along x, taken from the largest colour byte.
    auto ramp = MakeMap(3, 3, [](int x, int) {
        // The largest byte of 0x280010 is 0x28 = 40 and that of 0x005000 is 0x50 = 80, so the
        // height comes from red in one pixel and from green in the next.
        return static_cast<uint32_t>(x == 0 ? 0 : x == 1 ? 0x280010 : 0x005000);
    });
    QETextureHandler::ConvertPixmapToBumpMap(ramp.get());
    for (int x = 0; x < 3; ++x) {
        const uint32_t w = Word(ramp.get(), x, 0);
        // 147 is 127 plus 20, half of the step of 40 between neighbours. The last column has no
        // right neighbour but gets the same slope. Green stays at 127 because the heights do not
        // change along y.
        EXPECT_EQ((w >> 16) & 0xFF, 147u) << x;
        EXPECT_EQ((w >> 8) & 0xFF, 127u) << x;
        EXPECT_EQ(w & 0xFF, 0u) << x;
    }

    // With a single row, that row is also the last one and stays unchanged. A null map is accepted
    // and ignored.
    auto row = MakeMap(3, 1, [](int, int) { return 0x123456u; });
    QETextureHandler::ConvertPixmapToBumpMap(row.get());
    EXPECT_EQ(Word(row.get(), 0, 0), 0x123456u);
    QETextureHandler::ConvertPixmapToBumpMap(nullptr);
}

TEST_F(TextureTest, MapLinesRegisterTheirFilesAndReportTheIndex)
{
    // The textureInfo block: one file under two keywords is one map.
    Parse(
        "textureInfo\n{\ntextureMap \"maps/Skin.jpg\"\n 0 0\nbumpMap \"maps/Skin.jpg\"\n 0 0\n"
        "reflectionMap \"maps/shine.png\"\n 0 0\n}",
        {"textureInfo"}, tovelDocCmd_textureInfoBlock, this);
    // Six entries of a new handler and one for Skin.jpg make 7.
    EXPECT_EQ(handler->NumImageMaps(), 7);  // the reflection line is not read in this block
    EXPECT_EQ(handler->FindTextureIndex("Skin.jpg"), 7);

    // The index column depends on the order of the cases, since they share one handler: Skin.jpg
    // is already 7, and each new file takes the next number. The no-map spellings report 0 and
    // register nothing.
    struct Case {
        const char* line;
        long index;         // reported
        const char* after;  // the keyword after it must still be read
    } cases[] = {
        {"textureMap \"maps/Skin.jpg\"\n \t\t\t\t0 0 \n", 7, nullptr},
        {"transparencyMap \"maps/alpha.png\"\n 3 4\n", 8, nullptr},
        {"reflectionMap maps/shine.png\n", 9, "next"},  // no number line: "next" is a keyword
        {"textureMap NO_MAP\n", 0, "next"},
        {"bumpMap :NO_MAP\n", 0, "next"},
        {"bumpMap \"\"\n", 0, "next"},
        {"textureMap GetStringRes(1029,5)\n 0 0\n", 10, nullptr},
    };
    for (const Case& c : cases) {
        // The handlers are lambdas without captures, as they have to convert to plain function
        // pointers. What they write must therefore be static, and is reset for each case.
        static long reported;
        static int nexts;
        // No map line reports -5, so a handler that did not write its result would show.
        reported = -5;
        nexts = 0;
        QEParser parser;
        parser.AddCommand(
            "next", [](BFile*, QEParser*, char*, char*, void*) -> long { return ++nexts, 0; }, 0);
        for (const char* k : {"textureMap", "bumpMap", "reflectionMap", "transparencyMap"})
            parser.AddCommand(
                k,
                [](BFile* f, QEParser* p, char* k2, char* t, void*) -> long {
                    return movieInfoCmd_getMap(f, p, k2, t, &reported);
                },
                0);
        // If the reader of a map line took the following keyword for its numbers, "next" would be
        // lost and the count below would be 0.
        MemoryFile file(std::string("{\n") + c.line + (c.after != nullptr ? "next\n" : "") + "}\n");
        parser.ParseAsciiStream(&file);
        EXPECT_EQ(reported, c.index) << c.line;
        EXPECT_EQ(nexts, c.after != nullptr ? 1 : 0) << c.line;
    }
    // The name is looked up in the string table here too, so the test does not depend on what the
    // table says.
    BString maleTexture;
    ASSERT_TRUE(shipped.GetStringRes(1029, 5, maleTexture, false, false));
    EXPECT_STREQ(handler->GetTextureByIndex(10)->mName, maleTexture.c_str());

    // A keyword that is none of the known map lines sets the index to -1 and registers nothing,
    // even though a valid path follows. No parser is needed for this call.
    long index = 3;
    MemoryFile other("\"maps/x.png\"\n 0 0\n");
    movieInfoCmd_getMap(&other, nullptr, const_cast<char*>("specularMap"), nullptr, &index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(handler->NumImageMaps(), 10);
}

TEST(EmptyMapPaths, NoMapTexts)
{
    // A colon followed by a quote, with at most one space between, also counts as no map. Below,
    // two spaces, a trailing space or lower case make it an ordinary path.
    for (const char* text : {"", ":", ":NO_MAP", "NO_MAP", ":\"x", ": \"x"})
        EXPECT_TRUE(EmptyMapFilePath(text)) << text;
    EXPECT_TRUE(EmptyMapFilePath(nullptr));
    for (const char* text : {"NO_MAP ", "no_map", ":a", ":  \"x", "a.png"})
        EXPECT_FALSE(EmptyMapFilePath(text)) << text;
}

TEST_F(TextureTest, AFoundMapUnderItsRootWritesItsColonPath)
{
    TempFolder folder;
    folder.Write("maps/Skin.jpg", "an image");
    QEMapInfo* entry =
        handler->GetTextureByIndex(handler->AddTextureMap("maps/Skin.jpg", folder.Path().c_str(), false));
    // The path has to be resolved first: the text written below is the file's place below its
    // root, with colons for slashes and a leading colon.
    ASSERT_TRUE(entry->ResolvePath(true, nullptr));
    MemoryOutFile out;
    EXPECT_EQ(writeMapInfo(&out, entry, "textureMap"), 0);
    EXPECT_EQ(out.text, "\t\ttextureMap \":maps:Skin.jpg\"\n \t\t\t\t0 0 \n");
    // This stream fails when the given text is written to it, and the failure must come back as
    // -1.
    MemoryOutFile refusing("textureMap");
    EXPECT_EQ(writeMapInfo(&refusing, entry, "textureMap"), -1);
}

TEST_F(TextureTest, MaterialMapsReadAndWriteBackAsTheyWere)
{
    // The block mixes colon paths, a slash path and a bare NO_MAP. Each has to come back exactly
    // as it was spelled, so none of them may be replaced by a resolved path.
    const std::string block =
        "\t\ttextureMap \"Runtime:maps:Skin.jpg\"\n \t\t\t\t0 0 \n"
        "\t\tbumpMap \"maps/ridges.png\"\n \t\t\t\t0 0 \n"
        "\t\treflectionMap NO_MAP\n"
        "\t\ttransparencyMap \"Runtime:maps:Skin.jpg\"\n \t\t\t\t0 0 \n";
    std::string written[2];
    std::string input = "\t\tKdColor 1 0.5 0.25 1 \n" + block;
    // The second round reads what the first one wrote. Equal results show that saving and loading
    // again changes nothing. Both rounds share the handler, so the indexes 7 and 8 hold in each
    // and no entry is added twice.
    for (std::string& text : written) {
        MEMaterial m(1, nullptr);
        QEParser parser;
        parser.SetData(&m);
        addMaterialCommands(&parser);
        MemoryFile file("{\n" + input + "}\n");
        parser.ParseAsciiStream(&file);
        EXPECT_EQ(m.mTextureMap, 7);
        EXPECT_EQ(m.mBumpMap, 8);
        EXPECT_EQ(m.mReflectionMap, 1);    // the no-map entry
        EXPECT_EQ(m.mTransparencyMap, 7);  // one map for both lines
        MemoryOutFile out;
        ASSERT_EQ(writeMaterial(&out, &m), 0);
        text = out.text;
        input = text;
    }
    EXPECT_NE(written[0].find(block), std::string::npos) << written[0];
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(handler->NumImageMaps(), 8);

    // A write that fails on a map line reports it.
    MEMaterial m(1, nullptr);
    // Index 8 is the ridges.png entry registered by the rounds above.
    m.mBumpMap = 8;
    MemoryOutFile refusing("bumpMap \"");
    EXPECT_EQ(writeMaterial(&refusing, &m), -1);
}

TEST_F(TextureTest, TexturedFiguresMarkAndLoadTheirOwnMapsAndTheRestIsFreed)
{
    // The log of alerts is shared between tests, so it is emptied before the alerts are counted
    // below.
    AlertLog::Installed().Clear();
    FigureScene s;
    // Loading needs a handler that belongs to a scene; the fixture's own has none, as the end of
    // this test shows.
    QETextureHandler sceneMaps(&s.scene);
    QEFigure* figure = s.NewFigure("Doll", 1);
    s.Root(figure, "hip", {0, 0, 0}, {0, 0.1f, 0});
    BGeomMaterial slot;
    slot.SetName("skin");
    figure->AddMaterial(&slot);
    MEMaterial* skin = figure->mMaterials;
    ASSERT_NE(skin, nullptr);
    TempFolder folder;
    folder.Write("maps/broken.png", "not an image");
    const int broken = sceneMaps.AddTextureMap("maps/broken.png", folder.Path().c_str(), false);
    skin->mTextureMap = 2;  // toon1.png, 256 x 1
    skin->mTransparencyMap = broken;
    skin->mBumpMap = 4;  // bump maps are not marked

    s.scene.mDisplayStyle = 10;
    figure->mDisplayStyle = 9;  // the scene's style: textured
    for (int i = 2; i <= 4; ++i)
        sceneMaps.GetTextureByIndex(i)->mPreviewPixMap = MakeMap(1, 1, [](int, int) { return 0u; }).release();
    sceneMaps.FreeUnusedTextures();
    // Only entry 2 is used as a texture. Entry 3 is not used at all and entry 4 only as a bump
    // map, so both lose their maps.
    EXPECT_NE(sceneMaps.GetMapPixMap(2), nullptr);
    EXPECT_EQ(sceneMaps.GetMapPixMap(3), nullptr);
    EXPECT_EQ(sceneMaps.GetMapPixMap(4), nullptr);
    EXPECT_EQ(sceneMaps.GetTextureByIndex(broken)->mNeeded, 1);

    // The map put in by hand is freed first, so the width checked below has to come from the file:
    // 256 pixels give 255.
    sceneMaps.GetTextureByIndex(2)->FreeTexture();
    sceneMaps.LoadTextures(true, false, false);
    EXPECT_FLOAT_EQ(sceneMaps.GetTextureByIndex(2)->mMaxU, 255.0f);  // read from the shipped ramp
    EXPECT_FLOAT_EQ(sceneMaps.GetTextureByIndex(3)->mMaxU, 0.0f);    // not used: not loaded
    // The damaged image is reported once and stays registered, so the material keeps it.
    EXPECT_EQ(AlertLog::Installed().alerts.size(), 1u);
    // The damaged map was added last, so the number of entries equals its index if it was not
    // removed.
    EXPECT_EQ(sceneMaps.NumImageMaps(), broken);
    EXPECT_EQ(skin->mTransparencyMap, broken);
    MemoryOutFile out;
    ASSERT_EQ(writeMapInfo(&out, sceneMaps.GetTextureByIndex(broken), "transparencyMap"), 0);
    EXPECT_EQ(out.text, "\t\ttransparencyMap \":maps:broken.png\"\n \t\t\t\t0 0 \n");  // found under its root

    // Shown in another style, the figure's maps are neither marked nor loaded.
    figure->mDisplayStyle = 4;
    // All marks are set beforehand, so a 0 afterwards shows that FreeUnusedTextures clears old
    // marks and does not merely leave them unset.
    for (int i = 1; i <= sceneMaps.NumImageMaps(); ++i)
        sceneMaps.GetTextureByIndex(i)->mNeeded = 1;
    sceneMaps.GetTextureByIndex(2)->mPreviewPixMap = MakeMap(1, 1, [](int, int) { return 0u; }).release();
    sceneMaps.FreeUnusedTextures();
    EXPECT_EQ(sceneMaps.GetMapPixMap(2), nullptr);
    EXPECT_EQ(sceneMaps.GetTextureByIndex(2)->mNeeded, 0);

    // A handler without a scene loads nothing.
    handler->LoadTextureByIndex(2, false, false, false);
    EXPECT_FLOAT_EQ(handler->GetTextureByIndex(2)->mMaxU, 0.0f);
}

namespace {

// Counts the times a file is opened, as the kernel reports them. Closes are watched too: the kernel
// merges an event with an identical one still unread, and a close comes between two opens.
class OpenCounter {
public:
    // The descriptor does not block, so Take() ends with a failed read once the queue is empty
    // instead of waiting for the next event.
    explicit OpenCounter(const std::string& path) : mFd(inotify_init1(IN_NONBLOCK))
    {
        if (mFd >= 0)
            mWatch = inotify_add_watch(mFd, path.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter()
    {
        if (mFd >= 0)
            close(mFd);
    }
    // Both steps can fail, for instance at the system's limit on watches, and Take() would then
    // count 0 without any sign of it. A test must check this first.
    bool Ready() const { return mFd >= 0 && mWatch >= 0; }
    // The opens since the last call.
    int Take()
    {
        int count = 0;
        // The kernel packs several events into one read, and the buffer is aligned because its
        // bytes are read as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(mFd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // Records vary in length: a header followed by len bytes of name. Stepping by the
                // header alone would lose the next record whenever a name is present.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    int mFd;
    int mWatch = -1;
};

}  // namespace

TEST_F(TextureTest, AMapUsedForTextureAndTransparencyLoadsOnce)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string image = folder / "skin.png";
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "8x4", "xc:tan", image}, 60).status, 0);
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    const int skin = maps.AddTextureMap("skin.png", folder.Path().c_str(), false);
    MEMaterial material(0, nullptr);
    auto* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    // The flag and the display style make the prop show its own material with textures; the scene
    // then finds the material through its actor list.
    prop->mFlags |= kActorCustomMaterial;
    prop->mDisplayStyle = 10;
    prop->mMaterials = &material;
    scene.AddActorToEnd(prop, 0, 0);
    OpenCounter opens(image);
    ASSERT_TRUE(opens.Ready());

    // The load option reloads every map asked for, so each load reads the file again.
    auto load = [&](int32_t reflection, int32_t transparency) {
        material.mTextureMap = skin;
        material.mReflectionMap = reflection;
        material.mTransparencyMap = transparency;
        // The events gathered so far are thrown away, so the count returned covers this load
        // alone.
        opens.Take();
        maps.LoadTextures(true, false, true);
        EXPECT_NE(maps.GetTextureByIndex(skin)->mRendererPixMap, nullptr);
        return opens.Take();
    };
    // How often one load opens the file is measured and not assumed, and the other loads are
    // compared with it.
    const int once = load(0, 0);
    ASSERT_GT(once, 0);
    EXPECT_EQ(load(0, skin), once);      // the transparency index equals the texture's: skipped
    EXPECT_EQ(load(skin, 0), 2 * once);  // the reflection index is not skipped: read twice
    // The material is a local that is destroyed before the scene, so the prop must let go of it
    // first.
    prop->mMaterials = nullptr;
}

TEST_F(TextureTest, MarkingByNameFollowsTheExtensionRule)
{
    const int skin = handler->AddTextureMap("maps/skin.jpg", nullptr, false);
    QEMapInfo* entry = handler->GetTextureByIndex(skin);
    // The mark is cleared so that the 1 below can only come from the call. The name matches in
    // spite of its case.
    entry->mNeeded = 0;
    EXPECT_EQ(markTextureUsed("SKIN.jpg", handler, 1), 0);
    EXPECT_EQ(entry->mNeeded, 1);
    EXPECT_EQ(markTextureUsed("skin.bum", handler, 1), -1);  // bump names look among bump maps only
    EXPECT_EQ(markTextureUsed("", handler, 1), -1);
    EXPECT_EQ(markTextureUsed(nullptr, handler, 1), -1);
    EXPECT_EQ(markTextureUsed("nowhere-to-be-found.png", handler, 1), -1);
}

TEST(TextureTally, ReductionTargetsAndSizeOrder)
{
    // A target of 0 means no reduction. At 256 the target is 256 even for a 200 x 200 map that is
    // smaller already. At the other sizes a target appears when the longer side is larger: 600 x
    // 300 at 512 gives 512, 300 x 300 gives 0. A forced size of 0 reduces nothing.
    struct Case {
        int32_t width, height, forced, target;
    } cases[] = {
        {200, 200, 256, 256}, {900, 900, 1024, 0}, {5000, 100, 1024, 1024}, {5000, 100, 256, 256},
        {100, 5000, 0, 0},    {300, 300, 512, 0},  {600, 300, 512, 512},    {1200, 800, 1024, 1024},
        {300, 200, 128, 128}, {64, 64, 128, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TallyTargetRes(c.width, c.height, c.forced), c.target)
            << c.width << "x" << c.height << " F=" << c.forced;
    QETextureTallyInfo small{10, 0, 0, 0, 0, 0}, large{300, 0, 0, 0, 0, 0};
    // The comparison puts the larger map first, so a smaller first argument gives 1.
    EXPECT_EQ(compareTextureSizes(small, large), 1);
    EXPECT_EQ(compareTextureSizes(large, small), -1);
    EXPECT_EQ(compareTextureSizes(small, small), 0);
}

TEST_F(TextureTest, TalliedLoadsCountEachMapOnceByItsFileSize)
{
    AlertLog::Installed().Clear();
    FigureScene s;
    QETextureHandler sceneMaps(&s.scene);
    TempFolder folder;
    const std::string image = folder / "wide.png";
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "512x256", "xc:gray", image}, 60).status, 0);
    folder.Write("broken.png", "no image");
    const int wide = sceneMaps.AddTextureMap("wide.png", folder.Path().c_str(), false);
    const int broken = sceneMaps.AddTextureMap("broken.png", folder.Path().c_str(), false);
    // While the tally is on, LoadTextureByIndex records a map instead of loading it.
    sceneMaps.SetTallyingOn(true);
    // The second request for the same map must not add a second record.
    for (int i = 0; i < 2; ++i)
        sceneMaps.LoadTextureByIndex(wide, false, false, false);
    sceneMaps.LoadTextureByIndex(broken, false, false, false);
    ASSERT_EQ(sceneMaps.Tally().size(), 1u);
    // 525312 is 513 x 256 x 4, a little more than the 524288 bytes of the bare pixels.
    EXPECT_EQ(sceneMaps.Tally()[0].size, 525312u);
    EXPECT_EQ(sceneMaps.Tally()[0].width, 512);
    EXPECT_EQ(sceneMaps.Tally()[0].targetRes, 256);
    EXPECT_EQ(AlertLog::Installed().alerts.size(), 1u);  // the damaged file, reported and not counted
    EXPECT_FLOAT_EQ(sceneMaps.GetTextureByIndex(wide)->mMaxU, 0.0f);  // counted, not loaded
    // Switching off keeps the records, so they can still be read or loaded. Switching on again
    // empties the list and clears the entry's flag, so the map can be counted anew.
    sceneMaps.SetTallyingOn(false);
    EXPECT_EQ(sceneMaps.Tally().size(), 1u);
    sceneMaps.SetTallyingOn(true);
    EXPECT_TRUE(sceneMaps.Tally().empty());
    EXPECT_EQ(sceneMaps.GetTextureByIndex(wide)->mHandlerFlags & 1u, 0u);
    sceneMaps.SetTallyingOn(false);
    EXPECT_EQ(sceneMaps.AddTallyInfo(nullptr), 0);
}

TEST_F(TextureTest, LoadedMapsAreCountedAgainOnlyWhenTheyMustBeRebuilt)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    TempFolder folder;
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "64x32", "xc:gray", folder / "map.png"}, 60).status, 0);
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    const int index = maps.AddTextureMap("map.png", folder.Path().c_str(), false);
    QEMapInfo* entry = maps.GetTextureByIndex(index);
    // The two globals say which renderer is at work, and both decide how a map is prepared. They
    // are put back when the test ends.
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> ray(gHidLineResolver.rayRenderer);
    struct State {
        int forcedRes, rendered;
        uint8_t ray;
    };
    // Each case loads the map in one state and then counts it in another. It is counted again if
    // the loaded map does not fit the second state, or if its kind is to be rebuilt.
    struct Case {
        const char* what;
        State loaded, counted;
        bool reloadKind, otherResolution, expectCounted;
    } cases[] = {
        {"unchanged", {256, 0, 0}, {256, 0, 0}, false, false, false},
        {"asked to rebuild its kind", {256, 0, 0}, {256, 0, 0}, true, false, true},
        {"loaded at another resolution", {256, 0, 0}, {256, 0, 0}, false, true, true},
        {"for another renderer", {256, 0, 0}, {256, 1, 0}, false, false, true},
        {"rendered by the ray renderer as it was", {256, 1, 1}, {256, 1, 1}, false, false, false},
        {"a plain map the ray renderer wants as a summed-area table",
         {512, 0, 0},
         {512, 0, 1},
         false,
         false,
         true},
        {"a summed-area table kept", {512, 0, 1}, {512, 0, 1}, false, false, false},
        {"a summed-area table no longer wanted", {512, 0, 1}, {512, 0, 0}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tally has to be off here, or the load below would only be recorded. It is still on
        // from the previous case.
        maps.SetTallyingOn(false);
        maps.SetForceRes(c.loaded.forcedRes);
        // SetForceRes frees maps only when the value changes, so the map is freed explicitly to
        // start each case from nothing.
        entry->FreeTexture();
        entry->mNeeded = 1;
        gCustomRendered = c.loaded.rendered;
        gHidLineResolver.rayRenderer = c.loaded.ray;
        maps.LoadTextureByIndex(index, false, false, false);
        ASSERT_NE(entry->mRendererPixMap, nullptr);
        const QR_pixMap* loaded = entry->mRendererPixMap;
        // A summed-area table needs both the ray renderer and, in these cases, the resolution 512;
        // at 256 the same renderer gets a plain map.
        EXPECT_EQ((loaded->flags & QR_PIXMAP_SUMMED_AREA) != 0,
                  c.loaded.forcedRes == 512 && c.loaded.ray != 0);

        gCustomRendered = c.counted.rendered;
        gHidLineResolver.rayRenderer = c.counted.ray;
        // The entry now claims 128 while 256 is forced, so the loaded map no longer fits.
        if (c.otherResolution)
            entry->mResolution = 128;
        maps.SetTallyingOn(true);
        maps.TallyTextureByIndex(index, false, c.reloadKind);
        EXPECT_EQ(maps.Tally().size(), c.expectCounted ? 1u : 0u);
        // A map that is counted again has been freed, so the entry no longer points to it. The old
        // pointer is compared but must not be followed, as its pixmap may be gone.
        EXPECT_EQ(entry->mRendererPixMap == loaded, !c.expectCounted);
    }
    maps.SetTallyingOn(false);
}

TEST_F(TextureTest, TheTalliedLoadGoesLargestFirstAndLogsWhatEachNeeds)
{
    FigureScene s;
    QETextureHandler sceneMaps(&s.scene);
    TempFolder folder;
    // The log goes to the temporary path, so that path is pointed at the test's folder and set
    // back before the log is read.
    const BPath temp = QEUniverse::KorvuTempPath();
    QEUniverse::SetKorvuTempPath(BPath(folder.Path().c_str()));
    Restore<QEKorvuPrefs> prefs(gKorvuPrefs);
    const std::string log = folder / "debugMemory.log";
    auto count = [&sceneMaps]() {
        // Toon ramps 1 to 3 (indexes 2 to 4) with sizes 10, 300 and 20, ramp 4 as a 2048 x 1024
        // map reduced to 512, and ramp 5 (index 6) of size 20 again, counted before ramp 3.
        const QETextureTallyInfo records[] = {{10, 1, 1, 2, 0, 0},
                                              {300, 1, 1, 3, 0, 0},
                                              {20, 1, 1, 6, 0, 0},
                                              {20, 1, 1, 4, 0, 0},
                                              {8392704, 2048, 1024, 5, 512, 0}};
        for (const QETextureTallyInfo& r : records)
            EXPECT_EQ(sceneMaps.AddTallyInfo(&r), 1);
    };
    // With logging off the maps are loaded just the same, but no log file may appear.
    gKorvuPrefs.logMemory = 0;
    count();
    sceneMaps.LoadTalliedTextures();
    EXPECT_FALSE(std::filesystem::exists(log));
    for (int i = 2; i <= 6; ++i)
        EXPECT_FLOAT_EQ(sceneMaps.GetTextureByIndex(i)->mMaxU, 255.0f) << i;  // all loaded

    // The list is emptied so that the second count starts from nothing and every record is
    // accepted again.
    sceneMaps.ClearTally();
    gKorvuPrefs.logMemory = 1;
    count();
    sceneMaps.LoadTalliedTextures();
    // The log is ended here, before its text is read below.
    MEM_LogMemory(false);
    QEUniverse::SetKorvuTempPath(temp);
    const std::string text = FileText(log);
    EXPECT_EQ(text.rfind("--------------------------------------------\nOn Log Open...\n", 0), 0u) << text;
    EXPECT_NE(text.find("      physical mem avail.....0.00 meg\n      virtual  mem avail.....1159.43 meg\n"
                        "--------------------------------------------\n\n"),
              std::string::npos);
    size_t at = 0;
    // Each search starts where the last one matched, so the texts must appear in this order:
    // 8392704, 300, 20, 20, 10. Of the two maps of size 20, toon3 comes before toon5 although
    // toon5 was counted first.
    for (const char* loaded :
         {"toon4.png. unfiltered would need 2.00 meg", "toon2.png. unfiltered would need 0.00 meg",
          "toon3.png.", "toon5.png.", "toon1.png.", "TOTAL TEXTURE MEMORY FOR RENDER:  2.00  meg.\n",
          "\nRENDER  END \n"}) {
        at = text.find(loaded, at);
        ASSERT_NE(at, std::string::npos) << loaded << "\n" << text;
    }
    EXPECT_NE(text.find("....done loading texture toon1.png.\n"), std::string::npos);
}

TEST_F(TextureTest, TheWalkersCountAShownPropsMapsAndANewPreviewSizeReloadsThem)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    TempFolder folder;
    ASSERT_EQ(testtools::RunTool({"convert", "-size", "512x256", "xc:gray", folder / "wide.png"}, 60).status,
              0);
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    const int wide = maps.AddTextureMap("wide.png", folder.Path().c_str(), false);
    QEMapInfo* entry = maps.GetTextureByIndex(wide);
    MEMaterial material(0, nullptr);
    // The same map fills three slots of the material, so counting by slot would give three records
    // instead of one.
    material.mTextureMap = material.mReflectionMap = material.mTransparencyMap = wide;
    auto* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    prop->mFlags |= kActorCustomMaterial;
    prop->mDisplayStyle = 10;
    prop->mMaterials = &material;
    scene.AddActorToEnd(prop, 0, 0);

    // Counted once however many of the material's maps name it, and not loaded yet. The walkers
    // follow the last load's requests.
    Restore<uint8_t> textures(DoTexture);
    DoTexture = 1;
    maps.SetTallyingOn(true);
    for (int32_t i = 1; i <= scene.mActorList.Count(); ++i)
        tallyActorTextures(scene.mActorList.NthItem(i), &maps);
    maps.SetTallyingOn(false);
    ASSERT_EQ(maps.Tally().size(), 1u);
    EXPECT_EQ(maps.Tally()[0].index, wide);
    EXPECT_EQ(maps.Tally()[0].size, 525312u);
    EXPECT_EQ(maps.Tally()[0].targetRes, 256);
    // The tally reads the size of the file without leaving a pixmap in the entry.
    EXPECT_EQ(entry->mRendererPixMap, nullptr);
    maps.LoadTalliedTextures();
    ASSERT_NE(entry->mRendererPixMap, nullptr);
    // The pixmap keeps the file's full width of 512, although the tally gave a target of 256.
    EXPECT_EQ(entry->mRendererPixMap->bounds.xmax, 512);

    // Another preview size frees every map and loads again the ones the scene shows.
    QEMapInfo* ramp = maps.GetTextureByIndex(2);
    // No material of the scene uses this ramp. It must be freed by the new size and not come back,
    // unlike the prop's map.
    ramp->mPreviewPixMap = MakeMap(1, 1, [](int, int) { return 0u; }).release();
    // A mark in the loaded pixels shows whether they were read again: the new pixmap may reuse the
    // freed one's address.
    ASSERT_NE(entry->mRendererPixMap->pixelData, nullptr);
    constexpr uint32_t kMark = 0x12345678u;
    *static_cast<uint32_t*>(entry->mRendererPixMap->pixelData) = kMark;
    // This sets the forced resolution as well and does both steps itself, freeing and loading. No
    // separate load call follows.
    maps.SetGLPreviewRes(128);
    EXPECT_EQ(maps.ForceRes(), 128);
    EXPECT_EQ(maps.GetMapPixMap(2), nullptr);
    ASSERT_NE(entry->mRendererPixMap, nullptr);
    EXPECT_EQ(entry->mResolution, 128);
    ASSERT_NE(entry->mRendererPixMap->pixelData, nullptr);
    EXPECT_NE(*static_cast<const uint32_t*>(entry->mRendererPixMap->pixelData), kMark);
    // As the scene outlives the local material, the prop gives it up here.
    prop->mMaterials = nullptr;
}

TEST_F(TextureTest, APngLoadsItsPixelsIntoTheRendererPixmap)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    TempFolder folder;
    // Four columns and three rows of distinct colours with partial alpha, as raw RGBA bytes.
    constexpr int kW = 4, kH = 3;
    // Red grows with the column and green with the row, while blue and alpha fall with both, so
    // swapped channels or flipped rows give other words. All values fit a byte: the last pixel (3,
    // 2) is 170, 170, 30, 105.
    std::string raw;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            raw += {char(20 + 50 * x), char(10 + 80 * y), char(200 - 30 * x - 40 * y),
                    char(255 - 60 * y - 10 * x)};
    folder.Write("raw.rgba", raw);
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    maps.SetForceRes(256);
    // ImageMagick writes so few colours as a colour map with a transparency table; PNG32 forces
    // plain RGBA.
    for (const char* kind : {"", "PNG32:"}) {
        SCOPED_TRACE(*kind != 0 ? "RGBA" : "colour map");
        const std::string png = folder.Path() + (*kind != 0 ? "/map32.png" : "/map.png");
        ASSERT_EQ(testtools::RunTool({"convert", "-size", "4x3", "-depth", "8",
                                      "rgba:" + folder.Path() + "/raw.rgba", kind + png})
                      .status,
                  0);
        // ImageMagick's own reading of the PNG is the reference, so any change it made while
        // writing the file does not count against the loader.
        const testtools::ToolResult bytes = testtools::RunTool({"convert", png, "-depth", "8", "rgba:-"});
        ASSERT_EQ(bytes.status, 0);
        ASSERT_EQ(bytes.out.size(), size_t(kW * kH * 4));

        const int index = maps.AddTextureMap(png.c_str(), nullptr, false);
        maps.LoadTextureByIndex(index, false, false, false);
        QEMapInfo* entry = maps.GetTextureByIndex(index);
        ASSERT_NE(entry->mRendererPixMap, nullptr);
        const QR_pixMap& pix = *entry->mRendererPixMap;
        // At the forced resolution of 256 the map is a plain colour map, with no other flag set.
        EXPECT_EQ(pix.flags, uint32_t(QR_PIXMAP_COLOR));
        EXPECT_EQ(pix.bounds.xmax, kW);
        EXPECT_EQ(pix.bounds.ymax, kH);
        EXPECT_FLOAT_EQ(entry->mMaxU, kW - 1);
        EXPECT_FLOAT_EQ(entry->mMaxV, kH - 1);
        // ImageMagick's R, G, B, A of each pixel as the word A, R, G, B; the top row lies last in memory.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(bytes.out.data()) + 4 * (y * kW + x);
                const uint32_t want =
                    uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                // File row y lies at row kH - 1 - y in memory: the top row 0 is row 2 here. The
                // step is rowBytes and not the width, because rows may be padded. A pixel of R 20,
                // G 10, B 200 and A 255 is expected as 0xFF140AC8.
                const auto* row =
                    static_cast<const uint8_t*>(pix.pixelData) + size_t(kH - 1 - y) * size_t(pix.rowBytes);
                EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[x], want) << "pixel " << x << ", " << y;
            }
        // Loaded once: a second request keeps the pixmap, a freed map releases it.
        const QR_pixMap* first = entry->mRendererPixMap;
        maps.LoadTextureByIndex(index, false, false, false);
        EXPECT_EQ(entry->mRendererPixMap, first);
        entry->FreeTexture();
        EXPECT_EQ(entry->mRendererPixMap, nullptr);
    }

    // At another resolution the production renderer gets a summed-area table.
    const int index = maps.AddTextureMap((folder.Path() + "/map.png").c_str(), nullptr, false);
    QEMapInfo* entry = maps.GetTextureByIndex(index);
    // The resolution is changed before the load, since it decides the kind of map that is built.
    maps.SetForceRes(512);
    maps.LoadTextureByIndex(index, false, false, false);
    ASSERT_NE(entry->mRendererPixMap, nullptr);
    EXPECT_NE(entry->mRendererPixMap->flags & QR_PIXMAP_SUMMED_AREA, 0u);
}

namespace {

// A node of its own kind with an "Image_Source" input and one colour input to link.
class MapNode : public QEQuenfelShaderNode {
public:
    MapNode(const char* name, const char* file)
    {
        SetComponentName("test_map");
        SetInternalName(name);
        QEQuenfelInput* source = CreateInput("Image_Source", kSMPString, -1, 0, 0, nullptr);
        source->mText = file;
        // A node without a file, such as Middle below, has a source input that must not be looked
        // up.
        source->mTextUsable = *file != '\0';
        // The order of the two calls fixes the numbers the tests use: Input(0) is the file name
        // and Input(1) the colour that can be linked.
        CreateInput("Color", kSMPColor, 1, 1, 1, nullptr);
    }
    QEQuenfelShaderNode* Clone() override { return nullptr; }
};

}  // namespace

TEST_F(TextureTest, NodeMaterialsMarkOnlyTheMapsThatReachTheRoot)
{
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&scene));
    Restore<QEScene*> current(QEScene::msCurrentScene);
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> ray(gHidLineResolver.rayRenderer);
    // The node rendering under test depends on global state, so the scene is made current and the
    // earlier one is put back by the Restore above.
    QEScene::msCurrentScene = &scene;
    TempFolder folder;
    // None of the three files exists in the folder. Marking goes by the registered name, so no
    // image is needed.
    const int feeding = maps.AddTextureMap("feeds.png", folder.Path().c_str(), false);
    const int loose = maps.AddTextureMap("loose.png", folder.Path().c_str(), false);
    const int rootMap = maps.AddTextureMap("root.png", folder.Path().c_str(), false);

    MEMaterial material(0, nullptr);
    QEQuenfelShaderTree graph(&material);
    // The tree is a local and the material only points to it. The pointer is cleared at the end,
    // before either is destroyed.
    material.mShaderTree = &graph;
    auto* root = new MapNode("Root", "root.png");
    auto* middle = new MapNode("Middle", "");
    auto* feeds = new MapNode("Feeds", "feeds.png");
    auto* alone = new MapNode("Alone", "loose.png");
    graph.AddNode(root);
    graph.AddNode(middle);
    graph.AddNode(feeds);
    graph.AddNode(alone);
    root->Input(1)->mLinkedNode = middle;  // root <- middle <- feeds; alone feeds nothing
    middle->Input(1)->mLinkedNode = feeds;
    auto* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    prop->mFlags |= kActorCustomMaterial;
    prop->mMaterials = &material;
    scene.AddActorToEnd(prop, 0, 0);

    struct Case {
        int rendered;
        uint8_t ray;
        bool feedingKept, looseKept, rootKept;
    };
    // Only both values together turn node rendering on. In the other two cases the graph is
    // ignored, and the material has no maps of its own, so all three entries are freed.
    const Case cases[] = {
        {1, 1, true, false, true},    // rendered from node graphs
        {0, 1, false, false, false},  // shown in the viewport: the material's own (no) maps
        {1, 0, false, false, false},  // another renderer: the material's own maps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rendered " + std::to_string(c.rendered) + " ray " + std::to_string(c.ray));
        gCustomRendered = c.rendered;
        gHidLineResolver.rayRenderer = c.ray;
        EXPECT_EQ(NodeMaterialRendering(), c.rendered != 0 && c.ray != 0);
        // Each entry gets a map, so whether it survives FreeUnusedTextures tells whether it was
        // marked.
        for (int index : {feeding, loose, rootMap})
            maps.GetTextureByIndex(index)->mPreviewPixMap =
                MakeMap(1, 1, [](int, int) { return 0u; }).release();
        maps.FreeUnusedTextures();
        EXPECT_EQ(maps.GetMapPixMap(feeding) != nullptr, c.feedingKept);
        EXPECT_EQ(maps.GetMapPixMap(loose) != nullptr, c.looseKept);
        EXPECT_EQ(maps.GetMapPixMap(rootMap) != nullptr, c.rootKept);
        // Maps that were kept are freed here, since the next round overwrites the pointers and
        // would lose them.
        for (int index : {feeding, loose, rootMap})
            maps.GetTextureByIndex(index)->FreeTexture();
    }

    // A file the bridge could not load is no longer usable and is not marked.
    gCustomRendered = 1;
    gHidLineResolver.rayRenderer = 1;
    feeds->Input(0)->mTextUsable = false;
    maps.GetTextureByIndex(feeding)->mPreviewPixMap = MakeMap(1, 1, [](int, int) { return 0u; }).release();
    maps.FreeUnusedTextures();
    EXPECT_EQ(maps.GetMapPixMap(feeding), nullptr);

    // Both links to locals are cut, because the prop stays in the scene until the scene itself
    // goes.
    prop->mMaterials = nullptr;
    material.mShaderTree = nullptr;
}

TEST_F(TextureTest, NodeMaterialsAreCountedThroughTheBridge)
{
    QEScene scene(nullptr, nullptr);
    QETextureHandler maps(&scene);
    // This Restore is declared after maps and so runs before maps is destroyed; the global goes
    // back to the fixture's handler in time.
    Restore<QETextureHandler*> scenes(gTextureHandler);
    gTextureHandler = &maps;  // the bridge marks through the current handler
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&scene));
    ASSERT_TRUE(bridge->InitWorld());  // the bridge prepares materials only for a world
    Restore<QEScene*> current(QEScene::msCurrentScene);
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> ray(gHidLineResolver.rayRenderer);
    QEScene::msCurrentScene = &scene;
    gCustomRendered = 1;
    gHidLineResolver.rayRenderer = 1;
    TempFolder folder;
    const int rootMap = maps.AddTextureMap("root.png", folder.Path().c_str(), false);
    const int loose = maps.AddTextureMap("loose.png", folder.Path().c_str(), false);
    MEMaterial material(0, nullptr);
    material.mTextureMap = loose;  // the material's own map does not count here
    QEQuenfelShaderTree graph(&material);
    material.mShaderTree = &graph;
    graph.AddNode(new MapNode("Root", "root.png"));
    auto* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    prop->mFlags |= kActorCustomMaterial;
    prop->mMaterials = &material;
    scene.AddActorToEnd(prop, 0, 0);
    // All marks are cleared, so those found below were made by the walk.
    for (int i = 1; i <= maps.NumImageMaps(); ++i)
        maps.GetTextureByIndex(i)->mNeeded = 0;

    // Walking the actors while the tally is on is what prepares the materials through the bridge.
    // The marks checked afterwards are a result of that walk; the files themselves are missing.
    maps.SetTallyingOn(true);
    for (int32_t i = 1; i <= scene.mActorList.Count(); ++i)
        tallyActorTextures(scene.mActorList.NthItem(i), &maps);
    maps.SetTallyingOn(false);
    EXPECT_EQ(maps.GetTextureByIndex(rootMap)->mNeeded, 1);  // the bridge marked the graph's map
    EXPECT_EQ(maps.GetTextureByIndex(loose)->mNeeded, 0);

    prop->mMaterials = nullptr;
    material.mShaderTree = nullptr;
}

TEST_F(TextureTest, BendablesShowTheirMapsAndAFiguresGraphFindsMapsByFileName)
{
    FigureScene s;
    QETextureHandler sceneMaps(&s.scene);
    QEFigure* figure = s.NewFigure("Doll", 1);
    s.Root(figure, "hip", {0, 0, 0}, {0, 0.1f, 0});
    figure->mDisplayStyle = 4;  // not textured
    // The prop stands on its own and becomes part of the figure through AddBendable, so its maps
    // are reached by way of the figure.
    QEActor3D* bend = s.FreeActor("bend", {0, 0, 0}, {0, 0.1f, 0}, QESceneObject::kPropID);
    ASSERT_EQ(figure->AddBendable(bend), 0);
    bend->mFlags |= kActorCustomMaterial;
    MEMaterial bendMaterial(0, nullptr);
    bendMaterial.mTextureMap = 3;  // toon2.png
    bend->mMaterials = &bendMaterial;
    // A one-pixel map makes the entry look loaded, so a later null shows that it was freed.
    auto loaded = [&sceneMaps](int index) {
        sceneMaps.GetTextureByIndex(index)->mPreviewPixMap =
            MakeMap(1, 1, [](int, int) { return 0u; }).release();
    };

    // The figure is shown plainly, yet its bendables count as textured while they are marked.
    loaded(3);
    sceneMaps.FreeUnusedTextures();
    EXPECT_NE(sceneMaps.GetMapPixMap(3), nullptr);
    // Marking changes the bendable's style for a moment. It must be back at the parent's style, or
    // the prop would go on being shown as textured.
    EXPECT_EQ(bend->mDisplayStyle, QEScene::kUseParent);  // given back
    sceneMaps.GetTextureByIndex(3)->FreeTexture();
    sceneMaps.LoadTextures(true, false, false);
    EXPECT_NE(sceneMaps.GetTextureByIndex(3)->mRendererPixMap, nullptr);  // and loaded the same way
    sceneMaps.GetTextureByIndex(3)->FreeTexture();

    // Rendered from node graphs, the figure's own graph names a file whose name only a POSIX
    // reading of the text finds.
    std::unique_ptr<QEQuenfelInterface> bridge(QEQuenfelInterface::CreateForScene(&s.scene));
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> ray(gHidLineResolver.rayRenderer);
    gCustomRendered = 1;
    gHidLineResolver.rayRenderer = 1;
    // Adding the name directly would not do, since a backslash in a path counts as a separator.
    // The entry gets a plain name and is renamed in place.
    const int odd = sceneMaps.AddTextureMap("weird.png", nullptr, false);
    std::snprintf(sceneMaps.GetTextureByIndex(odd)->mName, 256, "%s", "we\\ird.png");
    BGeomMaterial slot;
    slot.SetName("skin");
    figure->AddMaterial(&slot);
    MEMaterial* skin = figure->mMaterials;
    ASSERT_NE(skin, nullptr);
    QEQuenfelShaderTree graph(skin);
    skin->mShaderTree = &graph;
    // With the backslash as a separator the file name would be ird.png, which matches no entry.
    // Read as a POSIX path it is we\ird.png, the name set above.
    graph.AddNode(new MapNode("Root", "maps/we\\ird.png"));
    loaded(odd);
    sceneMaps.FreeUnusedTextures();
    EXPECT_NE(sceneMaps.GetMapPixMap(odd), nullptr);
    EXPECT_EQ(sceneMaps.GetMapPixMap(3), nullptr);  // the bendable's material has no graph

    skin->mShaderTree = nullptr;
    // The bendable gives up the local material before DeleteBendables runs, so nothing reaches the
    // material through it afterwards.
    bend->mMaterials = nullptr;
    figure->DeleteBendables();
}

TEST(MapFreeRendering, NeedsTheRenderedModeAnotherRendererAndNoMaps)
{
    Restore<int> rendered(gCustomRendered);
    Restore<uint8_t> ray(gHidLineResolver.rayRenderer);
    Restore<uint8_t> texture(gHidLineResolver.mUseTexture);
    Restore<uint8_t> bump(gHidLineResolver.mUseBump);
    QETextureHandler maps(nullptr);
    gCustomRendered = 1;
    gHidLineResolver.rayRenderer = 0;
    gHidLineResolver.mUseTexture = 0;
    gHidLineResolver.mUseBump = 0;
    EXPECT_TRUE(MapFreeRendering());
    // Nothing is needed, so nothing is marked, not even an unknown name.
    maps.GetTextureByIndex(2)->mNeeded = 0;
    // The call returns 0, as for a map that was marked, but the entry's mark stays 0. With maps in
    // use, the unknown name below would give -1.
    EXPECT_EQ(markTextureUsed("toon1.png", &maps, 1), 0);
    EXPECT_EQ(maps.GetTextureByIndex(2)->mNeeded, 0);
    EXPECT_EQ(markTextureUsed("nowhere.png", &maps, 1), 0);
    // One byte at a time is set and then cleared again, which shows that each of the three is
    // enough on its own to bring maps back.
    for (uint8_t* byte :
         {&gHidLineResolver.rayRenderer, &gHidLineResolver.mUseTexture, &gHidLineResolver.mUseBump}) {
        *byte = 1;
        EXPECT_FALSE(MapFreeRendering());
        *byte = 0;
    }
    // The three bytes are 0 again at this point, so the result now depends on the rendered mode
    // alone.
    gCustomRendered = 0;
    EXPECT_FALSE(MapFreeRendering());
    EXPECT_EQ(markTextureUsed("nowhere.png", &maps, 1), -1);
}
