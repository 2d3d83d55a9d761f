// The shipped string tables hold every entry the 3D engine's scene core, channels and mesh engine
// look up, and the default scene entry names the scene that ships beside it.
#include "CXML_Tree/XMLStringRes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Lookups {
    int table;
    std::vector<int> entries;
};

const Lookups kLookups[] = {
    {82, {561}},
    {3026, {1}},
    {83, {27, 28, 29, 30, 31, 32, 39, 40, 41, 42}},
    {85, {50, 51, 52, 53, 56, 95, 96}},
    {142, {0}},
    {143, {0, 1, 2, 3}},
    {1024, {103, 104, 105}},
    {3012, {56, 57, 97, 98, 99}},
    {3019, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {1031, {6, 24, 26, 28, 37, 68, 69}},
    {1032, {8, 41, 48}},
    {1029, {4}},
};

// A colon path relative to the application folder (":Runtime:scenes:x") below that folder.
std::string BelowContent(const std::string& colonPath)
{
    std::string path = std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string();
    for (char c : colonPath)
        path += c == ':' ? '/' : c;
    return path;
}

TEST(XMLStringResEngine, EveryLookedUpEntryHasText)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    ASSERT_TRUE(shipped.IsOpen()) << shipped.GetLastError();
    for (const Lookups& row : kLookups) {
        for (int entry : row.entries) {
            BString text;
            EXPECT_TRUE(shipped.GetStringRes(row.table, entry, text, true, true))
                << row.table << "/" << entry;
            EXPECT_GT(text.Length(), 0u) << row.table << "/" << entry;
        }
    }
    BString renderer;
    ASSERT_TRUE(shipped.GetStringRes(143, 0, renderer, true, true));
    EXPECT_STREQ(renderer.c_str(), "Flarion");
}

TEST(XMLStringResEngine, TheDefaultSceneEntryNamesTheShippedScene)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    ASSERT_TRUE(shipped.IsOpen()) << shipped.GetLastError();
    BString scene;
    ASSERT_TRUE(shipped.GetStringRes(1032, 41, scene, true, true));
    EXPECT_STREQ(scene.c_str(), ":Runtime:scenes:Default.ws3");
    EXPECT_TRUE(std::filesystem::is_regular_file(BelowContent(scene.c_str()))) << BelowContent(scene.c_str());
    // The figure library prefix holds the test figure.
    BString library;
    ASSERT_TRUE(shipped.GetStringRes(1032, 50, library, true, true));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(BelowContent(std::string(library.c_str()) + "TestFigure.wf2")));
}

}  // namespace
