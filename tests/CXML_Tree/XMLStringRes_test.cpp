/*
 * Exercises XMLStringRes on small tables written to a temporary folder and on the tables that ship
 * with the application. The fixture opens its own table object for each test, and a test that uses
 * the free lookup functions first points gXMLStringRes at that object, since they read whatever
 * table the global names. Tests that need a bad file or the shipped tables build their own object
 * without the fixture. A failed lookup treats its target differently depending on the route: an
 * open table empties it, while an unopened table and the indexed C string lookup leave it alone.
 */
#include "CXML_Tree/XMLStringRes.h"

#include "Base/BFileNameUtils.h"
#include "PlatformBasics/PB_Core/PB_Console.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Deutsch comes first and so has index 0, which means that starting in English cannot come from
// simply taking the first language. The doubled backslashes put a backslash and a letter into the
// file, not a control character. Entities are escaped twice: the XML parser turns &amp;gt; into
// &gt;, and the lookup has to turn that into >. Entry 3 is a single space, which a parser that
// drops blank text would lose.
const char kTables[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<StringTables>\n"
    "  <Language name=\"Deutsch\">\n"
    "    <Table id=\"83\"><String id=\"0\">Haare</String></Table>\n"
    "  </Language>\n"
    "  <Language name=\"English\">\n"
    "    <Table id=\"83\">\n"
    "      <String id=\"0\">Hair</String>\n"
    "      <String id=\"1\">Line\\nTab\\tEnd</String>\n"
    "      <String id=\"2\">a &amp;gt; b &amp;amp; &amp;quot;c&amp;quot; &amp;apos;&amp;lt;</String>\n"
    "      <String id=\"3\"> </String>\n"
    "    </Table>\n"
    "    <Table id=\"1031\"><String id=\"37\">Missing %s</String></Table>\n"
    "  </Language>\n"
    "</StringTables>\n";

class XMLStringResTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = tmp.Write("StringTables.xml", kTables);
        table = std::make_unique<XMLStringRes>(path.c_str(), false);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the table without checking that it opened.
        ASSERT_TRUE(table->IsOpen()) << table->GetLastError();
    }
    // The global may still point at this fixture's table, which is destroyed right after. Clearing
    // it also gives the next test the null global that the lookup tests start from.
    void TearDown() override { gXMLStringRes = nullptr; }

    TempFolder tmp;
    std::string path;
    // Declared after the folder, so it is destroyed before the folder that holds its file.
    std::unique_ptr<XMLStringRes> table;
};

TEST_F(XMLStringResTest, SelectsEnglishAndSwitchesLanguages)
{
    EXPECT_STREQ(table->getLangString(), "English");
    EXPECT_EQ(table->getLang(), 1);
    BString text;
    EXPECT_TRUE(table->GetStringRes(83, 0, text, true, true));
    EXPECT_STREQ(text.c_str(), "Hair");
    EXPECT_TRUE(table->SetLang("Deutsch"));
    EXPECT_TRUE(table->GetStringRes(83, 0, text, true, true));
    EXPECT_STREQ(text.c_str(), "Haare");
    // A refused switch must keep the current language. The file has no such name, and index 2 is
    // one past the last of its two languages.
    EXPECT_FALSE(table->SetLang("Français"));
    EXPECT_FALSE(table->SetLang(2));
    EXPECT_STREQ(table->getLangString(), "Deutsch");
    EXPECT_TRUE(table->SetLang(1));
    EXPECT_EQ(table->GetLangCount(), 2);
}

TEST_F(XMLStringResTest, ExpandsEscapesOnRequestAndEntitiesAlways)
{
    struct Case {
        int minor;
        bool newlines, tabs;
        const char* expected;
    };
    // Entry 1 is read with all four flag combinations, so each flag is shown to act only on its
    // own escape. Entry 2 has both flags off and still comes out decoded, because entities do not
    // depend on the flags.
    const Case cases[] = {
        {1, true, true, "Line\nTab\tEnd"},     {1, true, false, "Line\nTab\\tEnd"},
        {1, false, true, "Line\\nTab\tEnd"},   {1, false, false, "Line\\nTab\\tEnd"},
        {2, false, false, "a > b & \"c\" '<"}, {3, false, false, " "},
    };
    for (const Case& c : cases) {
        BString text;
        EXPECT_TRUE(table->GetStringRes(83, c.minor, text, c.newlines, c.tabs));
        EXPECT_STREQ(text.c_str(), c.expected) << c.minor << c.newlines << c.tabs;
    }
}

TEST_F(XMLStringResTest, MissingStringsEmptyTheTargetAndMayLog)
{
    // Starts with text in it, so the empty result at the end proves that a failed lookup cleared
    // it.
    BString text("old");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(table->GetStringRes(83, 99, text, true, true));
    PB_SetLogStringErrors(true);
    EXPECT_FALSE(table->GetStringRes(84, 0, text, true, true));
    EXPECT_FALSE(table->GetStringResNoAssert(84, 1, text, true, true));
    PB_SetLogStringErrors(false);
    // Of the three misses only the second is logged: the first runs before logging is switched on,
    // and the third uses the variant that does not report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to get string (84, 0)\n");
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(XMLStringResTest, IndexedLookupsReadTheGlobalTable)
{
    char out[256] = "untouched";
    // No global table is set yet, so the call reports -1 and must not write to the buffer.
    GetIndStringAsCString(out, 1031, 37);
    EXPECT_EQ(BResError(), -1);
    EXPECT_STREQ(out, "untouched");

    gXMLStringRes = table.get();
    GetIndStringAsCString(out, 1031, 37);
    EXPECT_EQ(BResError(), 0);
    EXPECT_STREQ(out, "Missing %s");
    // The indexed lookup takes no flags and expands both escapes.
    GetIndStringAsCString(out, 83, 1);
    EXPECT_STREQ(out, "Line\nTab\tEnd");

    testing::internal::CaptureStderr();
    PB_SetLogStringErrors(true);
    // A miss keeps the text of the previous successful call, so callers have to check BResError()
    // before they use the buffer.
    GetIndStringAsCString(out, 1031, 38);
    PB_SetLogStringErrors(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to get string (1031, 38)\n");
    EXPECT_EQ(BResError(), -1);
    EXPECT_STREQ(out, "Line\nTab\tEnd");
}

TEST_F(XMLStringResTest, LocalisedStringOrDefault)
{
    // The fallback serves both cases, no global table at all and a table without the entry. A null
    // fallback gives an empty string.
    EXPECT_STREQ(XMLStringResGetLocStr(83, 0, "fallback").c_str(), "fallback");
    gXMLStringRes = table.get();
    EXPECT_STREQ(XMLStringResGetLocStr(83, 0, "fallback").c_str(), "Hair");
    EXPECT_STREQ(XMLStringResGetLocStr(83, 50, "fallback").c_str(), "fallback");
    EXPECT_STREQ(XMLStringResGetLocStr(83, 50, nullptr).c_str(), "");
    // Destroying the object that the global points to must reset the global, or later lookups
    // would follow a dangling pointer.
    table.reset();
    EXPECT_EQ(gXMLStringRes, nullptr);
}

TEST(XMLStringRes, UnreadableFilesOpenNothing)
{
    TempFolder tmp;
    // In order: no file, no content, elements left open, a different root element, and a language
    // without a name. Each must leave the object closed, with an error text and an empty language
    // name.
    const std::string files[] = {
        tmp / "missing.xml",
        tmp.Write("empty.xml", ""),
        tmp.Write("broken.xml", "<StringTables><Language name=\"English\">"),
        tmp.Write("other.xml", "<Other/>"),
        tmp.Write("nolang.xml", "<StringTables><Language/></StringTables>"),
        tmp.Write("deep.xml",
                  [] {
                      // A million nested elements must end in an ordinary error. A parser that
                      // recursed once per level could run out of stack here.
                      std::string text = "<StringTables>";
                      for (int i = 0; i < 1000000; ++i)
                          text += "<Language>";
                      return text;
                  }()),
    };
    for (const std::string& file : files) {
        XMLStringRes table(file.c_str(), false);
        EXPECT_FALSE(table.IsOpen()) << file;
        EXPECT_STRNE(table.GetLastError(), "");
        EXPECT_STREQ(table.getLangString(), "");
        BString text("kept");
        EXPECT_FALSE(table.GetStringRes(83, 0, text, true, true));
        // Unlike a missing entry in an open table, a lookup without a table keeps the old text.
        EXPECT_STREQ(text.c_str(), "kept");
    }
    // Trying to open a missing file must not create it.
    EXPECT_FALSE(TempFolder::Exists(tmp / "missing.xml"));
    XMLStringRes none(nullptr, false);
    EXPECT_FALSE(none.IsOpen());
}

// The tables that ship with the application open from beside the executable and hold the engine's
// named entries: display names, default names and warning formats.
TEST(XMLStringRes, TheShippedTablesHoldTheEngineEntries)
{
    XMLStringRes shipped(XMLStringRes::DefaultFilePath().c_str(), false);
    ASSERT_TRUE(shipped.IsOpen()) << shipped.GetLastError();
    EXPECT_STREQ(shipped.getLangString(), "English");
    // Texts are compared exactly, including case: entries 30 and 31 of table 3025 differ in one
    // capital letter.
    const struct {
        int table, index;
        const char* text;
    } rows[] = {
        {82, 561, "Perspective Camera"},
        {142, 0, "Layer_1"},
        {3012, 97, "Sphere_"},
        {3012, 98, "Null_"},
        {3012, 99, "Capsule_"},
        {3019, 1, "Phase"},
        // Renderer names by renderer number, the split-morph suffixes and the render-setting sets
        // whose names the scene writer recognises.
        {143, 0, "Flarion"},
        {143, 1, "Korvu 4"},
        {143, 2, "Sketch"},
        {143, 3, "Preview"},
        {85, 95, "_l"},
        {85, 96, "_r"},
        {58, 6, "Draft"},
        {58, 9, "Production"},
        {85, 59, "Range"},
        {85, 61, "Spread Angle"},
        {3017, 6, "Point At"},
        {83, 38, "ShaderNode"},
        // Legacy name tables hold the universal names as their English texts.
        {1025, 12, "Face Camera"},
        {3020, 143, "hip type"},
        {3020, 73, "Tail"},
        {3020, 916, "mouth_scaleY"},
        {3025, 534, "tail"},
        {3025, 544, "hither"},
        {3025, 68, "RightLeg"},
        {3025, 30, "Hi-Nipple"},
        {3025, 31, "Hi-nipple"},
        {3021, 8, "eyeBall"},
        {3026, 1, "Default"},
        {1036, 1, "Right Leg"},
        // Library prefixes of the pose, hand and face sets.
        {1032, 47, ":Runtime:libraries:pose:"},
        {1032, 57, ":Runtime:libraries:hand:"},
        {1032, 58, ":Runtime:libraries:face:"},
    };
    for (const auto& row : rows) {
        BString text;
        EXPECT_TRUE(shipped.GetStringResNoAssert(row.table, row.index, text, true, true))
            << row.table << "/" << row.index;
        EXPECT_STREQ(text.c_str(), row.text);
    }
    // Pairs of table and entry whose wording is left open; they only have to exist and hold some
    // text.
    const int named[][2] = {{83, 27},   {83, 32},   {83, 39},   {83, 42},   {85, 50},   {85, 52},  {85, 53},
                            {85, 56},   {1024, 1},  {1024, 20}, {1028, 5},  {1028, 14}, {1029, 4}, {1031, 24},
                            {1031, 26}, {1031, 69}, {1032, 8},  {1032, 48}, {3017, 6},  {83, 0},   {83, 1},
                            {83, 5},    {83, 15},   {83, 24},   {85, 74},   {100, 0},   {141, 7},  {1031, 63},
                            {1032, 41}, {1032, 50}, {1032, 81}};
    for (const auto& entry : named) {
        BString text;
        EXPECT_TRUE(shipped.GetStringResNoAssert(entry[0], entry[1], text, true, true))
            << entry[0] << "/" << entry[1];
        EXPECT_GT(text.Length(), 0u);
    }
    // First and last entry of each run in table 82, both included, so {74, 74} checks one entry
    // and {561, 562} checks two.
    const int kindNames[][2] = {{20, 39}, {42, 70}, {74, 74}, {535, 540}, {544, 549}, {561, 562}};
    for (const auto& run : kindNames) {
        for (int minor = run[0]; minor <= run[1]; ++minor) {
            BString text;
            EXPECT_TRUE(shipped.GetStringResNoAssert(82, minor, text, true, true)) << "82/" << minor;
        }
    }
    BString missing;
    EXPECT_TRUE(shipped.GetStringResNoAssert(1031, 37, missing, true, true));
    EXPECT_NE(std::string(missing.c_str()).find("%s"), std::string::npos);  // a format of the path
}

}  // namespace
