/*
 * Runs universal names through the MakeLocalName entry points and compares the text left in the
 * caller's buffer with the expected local name. The entry points take no table argument, so a test
 * has to keep an InstalledStringTable alive while it translates. The shipped English table is
 * checked first against literal texts and then against an outside XML reader. Tables written by
 * the tests then show which string id a name leads to and what happens at the edge of a 32-byte
 * field.
 */
#include "QEngine/QELocalNames.h"

#include "tests/QEngine/NameFixtures.h"
#include "tests/common/run_tool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The entry points share this shape: the name is read from the buffer and its translation written
// back over it, with the buffer's size as the second argument.
typedef void (*Translation)(char*, size_t);

struct LocalCase {
    const char* name;
    Translation entry;
    const char* expected;
};

TEST(QELocalNames, ShippedEnglishNames)
{
    InstalledStringTable table(ShippedStringTables(), "English");
    ASSERT_TRUE(table.Ready()) << table.Table().GetLastError();
    // The same name can give different results by entry point: lCollar is translated by
    // MakeLocalNameKorvu2 but kept by MakeLocalName and MakeLocalNameKorvu3. Matching is exact, so
    // "BODY " with its trailing space stays as it is. An unchanged result does not show whether a
    // row exists: RightLeg has one, as the test with distinct texts proves.
    const LocalCase cases[] = {
        {"lCollar", MakeLocalNameKorvu2, "Left Collar"},
        {"lCollar", MakeLocalName, "lCollar"},
        {"lCollar", MakeLocalNameKorvu3, "lCollar"},
        {"Right Leg", MakeLocalNameKorvu2, "Right Leg"},
        {"rightLeg", MakeLocalNameKorvu2, "Right Leg"},
        {"RightLeg", MakeLocalNameKorvu2, "RightLeg"},
        {"leftLeg", MakeLocalNameKorvu2, "Left Leg"},
        {"BODY", MakeLocalNameKorvu2, "Body"},
        {"BODY", MakeLocalName, "Body"},
        {"MAIN_CAMERA", MakeLocalNameKorvu2, "Main Camera"},
        {"xrot", MakeLocalNameKorvu4, "xRotate"},
        {"Body", MakeLocalNameKorvu2, "Body"},
        {"BODY ", MakeLocalNameKorvu2, "BODY "},
        {"headline", MakeLocalNameKorvu2, "headline"},
        {"", MakeLocalNameKorvu2, ""},
    };
    for (const LocalCase& c : cases)
        EXPECT_EQ(TranslatedName(c.entry, c.name), c.expected) << '"' << c.name << '"';
}

TEST(QELocalNames, ShippedTextsAreWhatAnXmlReaderFinds)
{
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (tools/install-deps)";
    InstalledStringTable table(ShippedStringTables(), "English");
    ASSERT_TRUE(table.Ready());
    // Right Leg and rightLeg lead to the same string, 1036/1, so two universal names may share one
    // local text.
    const struct {
        const char* name;
        int major;
        int minor;
    } cases[] = {{"lCollar", 1024, 19}, {"Right Leg", 1036, 1}, {"rightLeg", 1036, 1}};
    for (const auto& c : cases) {
        // XPath's string() gives an empty text when no node matches. xmllint then prints at most a
        // line feed, which the size check below rejects, so a wrong id cannot pass as an empty
        // name.
        const std::string xpath = "string(/StringTables/Language[@name='English']/Table[@id='" +
                                  std::to_string(c.major) + "']/String[@id='" + std::to_string(c.minor) +
                                  "'])";
        const testtools::ToolResult read =
            testtools::RunTool({"xmllint", "--xpath", xpath, ShippedStringTables()});
        ASSERT_EQ(read.status, 0) << read.out;
        // xmllint ends what it prints with a line feed.
        ASSERT_TRUE(read.out.size() > 1 && read.out.back() == '\n') << read.out;
        EXPECT_EQ(TranslatedName(MakeLocalNameKorvu2, c.name), read.out.substr(0, read.out.size() - 1))
            << c.name;
    }
}

// Rows named by their string ids, in a language where every text is distinct.
TEST(QELocalNames, RowsOfEachTableGiveTheirStringsText)
{
    WrittenStringTables files({{"Testish", TestLanguage()}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    // Some names differ only in case yet have their own strings, such as Tail (3020/73) and tail
    // (3025/534), so a lookup that ignored case would fail here.
    const struct {
        const char* name;
        StringId id;
    } cases[] = {
        {"lCollar", {1024, 19}},      {"fatness", {1028, 47}},     {"UNIVERSE", {1026, 10}},
        {"GROUND", {1026, 9}},        {"Face Camera", {1025, 12}}, {"BRLarge", {3020, 21}},
        {"hip type", {3020, 143}},    {"Tail", {3020, 73}},        {"mouth_scaleY", {3020, 916}},
        {"lEye_scaleY", {3020, 914}}, {"Hi-Nipple", {3025, 30}},   {"Hi-nipple", {3025, 31}},
        {"RightLeg", {3025, 68}},     {"tail", {3025, 534}},       {"tail3:2", {3025, 535}},
        {"hither", {3025, 544}},      {"BODY", {1024, 1}},         {"dollyX", {1028, 25}},
        {"focal", {1028, 15}},        {"front-back", {1028, 24}},  {"No Texture", {1029, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatedName(MakeLocalNameKorvu2, c.name), TestText(c.id)) << c.name;
    // A local text equal to its universal name leaves the bytes as they were.
    LanguageTexts same = TestLanguage();
    same[{1024, 6}] = "hip";
    WrittenStringTables sameFiles({{"Testish", same}});
    InstalledStringTable sameTable(sameFiles.Path(), "Testish");
    EXPECT_EQ(TranslatedName(MakeLocalNameKorvu2, "hip"), "hip");
}

TEST(QELocalNames, ALocalTextTooLongForTheFieldLeavesTheName)
{
    LanguageTexts texts = TestLanguage();
    // 60 characters and a terminator need 61 bytes, well over the 32 of the field.
    texts[{1024, 19}] = std::string(60, 'L');  // lCollar
    texts[{1024, 20}] = std::string(31, 'R');  // rCollar: exactly fills 32 bytes
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());

    // Exactly 32 bytes on the heap, so that a write past them is caught.
    std::unique_ptr<char[]> field(new char[32]);
    // The filler makes stray writes inside the field visible too. lCollar takes bytes 0 to 6 and
    // its terminator byte 7, so byte 8 must still be '#' after the refused translation.
    std::memset(field.get(), '#', 32);
    std::strcpy(field.get(), "lCollar");
    MakeLocalNameKorvu2(field.get(), 32);
    EXPECT_STREQ(field.get(), "lCollar");
    EXPECT_EQ(field[8], '#');

    std::strcpy(field.get(), "rCollar");
    MakeLocalNameKorvu2(field.get(), 32);
    EXPECT_EQ(std::string(field.get()), std::string(31, 'R'));
}

}  // namespace
