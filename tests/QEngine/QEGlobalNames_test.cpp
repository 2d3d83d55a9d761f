/*
 * Fills the engine's global name slots from string tables written for each test, and checks which
 * string lands in which slot. Installing a table loads the slots, and they keep their text after
 * that table is gone, so the tests clear them first when old contents would mislead. The remaining
 * cases cover strings absent from a table, no table at all, and texts too long for a slot.
 */
#include "QEngine/QEGlobalNames.h"

#include "QEngine/QELocalNames.h"
#include "QEngine/QEUniversalNames.h"
#include "tests/QEngine/NameFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The slots are globals shared by all tests in the process, so text from an earlier test could
// otherwise pass for a fresh load. The sizeof calls cover the whole tables only because these are
// true arrays, not pointers.
void ClearSlots()
{
    std::memset(gStrArray, 0, sizeof gStrArray);
    std::memset(gK3StrArray, 0, sizeof gK3StrArray);
    std::memset(gK4StrArray, 0, sizeof gK4StrArray);
    std::memset(K4_LOCAL_STR_BodyPartsTable, 0, sizeof K4_LOCAL_STR_BodyPartsTable);
    gDefaultMaleTextureName[0] = gDefaultFemaleTextureName[0] = '\0';
    gDefaultMaleBumpName[0] = gDefaultFemaleBumpName[0] = '\0';
}

struct SlotCase {
    const char* array;
    int slot;
    int major;
    int minor;
};

// Any array name other than the three tested falls through to the body parts table, so a misspelt
// name in a case would read the wrong table without an error. The slot number isn't range-checked.
char* Slot(const SlotCase& c)
{
    const std::string array = c.array;
    if (array == "general")
        return gStrArray[c.slot];
    if (array == "K3")
        return gK3StrArray[c.slot];
    if (array == "K4")
        return gK4StrArray[c.slot];
    return K4_LOCAL_STR_BodyPartsTable[c.slot];
}

TEST(QEGlobalNames, EverySlotTakesTheStringItIsFilledFrom)
{
    ClearSlots();
    WrittenStringTables files({{"Testish", TestLanguage()}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());

    // Mostly the two ends of each consecutive run: general slots 55 to 60 take 1029, 1 to 6. Where
    // the order turns, each slot is listed: 26, 27 and 28 take strings 7, 6 and 5, and K3 slots
    // 972 to 974 take 916 down to 914.
    const SlotCase cases[] = {
        {"general", 0, 1024, 1},   {"general", 17, 1024, 18}, {"general", 18, 1025, 1},
        {"general", 21, 1025, 4},  {"general", 22, 1026, 1},  {"general", 25, 1026, 4},
        {"general", 26, 1026, 7},  {"general", 27, 1026, 6},  {"general", 28, 1026, 5},
        {"general", 29, 1026, 8},  {"general", 30, 1027, 1},  {"general", 32, 1027, 3},
        {"general", 33, 1028, 1},  {"general", 54, 1028, 22}, {"general", 55, 1029, 1},
        {"general", 60, 1029, 6},  {"general", 61, 1030, 1},  {"general", 62, 1030, 2},
        {"general", 63, 1028, 23}, {"general", 67, 1028, 27}, {"general", 68, 1030, 3},
        {"general", 71, 1030, 6},  {"general", 72, 1024, 19}, {"general", 74, 1024, 21},
        {"general", 75, 1032, 53}, {"general", 77, 1032, 55}, {"general", 78, 1026, 10},
        {"general", 79, 1026, 9},  {"general", 82, 1036, 1},  {"general", 85, 1036, 4},
        {"general", 86, 1028, 42}, {"general", 91, 1028, 47}, {"general", 92, 1032, 43},
        {"K3", 0, 3020, 1},        {"K3", 912, 3020, 913},    {"K3", 913, 1025, 12},
        {"K3", 915, 1025, 14},     {"K3", 916, 3021, 1},      {"K3", 971, 3021, 56},
        {"K3", 972, 3020, 916},    {"K3", 973, 3020, 915},    {"K3", 974, 3020, 914},
        {"K4", 0, 3025, 1},        {"K4", 543, 3025, 544},    {"K4", 544, 3026, 1},
        {"K4", 754, 3026, 211},    {"K4", 755, 3027, 1},      {"K4", 805, 3027, 51},
        {"body", 0, 1024, 1},      {"body", 20, 1024, 21},    {"body", 104, 1024, 105},
    };
    for (const SlotCase& c : cases)
        EXPECT_EQ(std::string(Slot(c)), TestText({c.major, c.minor})) << c.array << " slot " << c.slot;
    // No string feeds slots 80 and 81, so they're still as ClearSlots left them.
    EXPECT_STREQ(gStrArray[80], "");
    EXPECT_STREQ(gStrArray[81], "");
    EXPECT_EQ(std::string(gDefaultMaleTextureName), TestText({1029, 5}));
    EXPECT_EQ(std::string(gDefaultFemaleTextureName), TestText({1029, 6}));
    EXPECT_EQ(std::string(gDefaultMaleBumpName), TestText({1029, 2}));
    EXPECT_EQ(std::string(gDefaultFemaleBumpName), TestText({1029, 3}));
    // Equals the slot where the strings of 3021 begin, so it counts slots 0 to 915 and not the 59
    // after them.
    EXPECT_EQ(sNumK3Strings, 916);
}

TEST(QEGlobalNames, MissingStringsKeepWhatTheSlotsHeld)
{
    ClearSlots();
    {
        // A complete load first, so each slot holds known text when the incomplete table arrives.
        WrittenStringTables files({{"Testish", TestLanguage()}});
        InstalledStringTable table(files.Path(), "Testish");
        ASSERT_TRUE(table.Ready());
    }
    // The added mark makes this table's texts differ from the first one's. Slot 1 then proves that
    // the second load ran, while slots 0 and 805, whose strings are erased, still show the
    // unmarked text.
    LanguageTexts partial = TestLanguage("Ø");
    partial.erase({1024, 1});
    partial.erase({3027, 51});
    WrittenStringTables files({{"Other", partial}});
    InstalledStringTable other(files.Path(), "Other");
    ASSERT_TRUE(other.Ready());
    EXPECT_EQ(std::string(gStrArray[0]), TestText({1024, 1}));
    EXPECT_EQ(std::string(gK4StrArray[805]), TestText({3027, 51}));
    EXPECT_EQ(std::string(gStrArray[1]), TestText({1024, 2}, "Ø"));
}

TEST(QEGlobalNames, WithoutAStringTableEverySlotStaysEmpty)
{
    ClearSlots();
    XMLStringRes* saved = gXMLStringRes;
    // Loads with no table installed, then puts the pointer back before any check, so later tests
    // find it unchanged.
    gXMLStringRes = nullptr;
    ReadGlobalStrings();
    gXMLStringRes = saved;
    for (int i = 0; i < 93; ++i)
        EXPECT_STREQ(gStrArray[i], "") << i;
    for (int i = 0; i < 975; ++i)
        EXPECT_STREQ(gK3StrArray[i], "") << i;
    for (int i = 0; i < 806; ++i)
        EXPECT_STREQ(gK4StrArray[i], "") << i;
    EXPECT_STREQ(gDefaultMaleTextureName, "");

    // No non-empty name changes, in either direction.
    for (const char* name : {"lCollar", "BODY", "Face Camera", "hither", ""}) {
        char buffer[64];
        std::strcpy(buffer, name);
        // Both conversions rewrite the buffer in place. With empty slots there's nothing to
        // translate to, and an empty slot must not replace a real name.
        MakeLocalNameKorvu2(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, name);
        MakeUniversalNameKorvu2(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, name);
    }
}

struct TextCase {
    const char* name;
    std::string text;
    std::string slot;
};

TEST(QEGlobalNames, LongTextsAreCutAndTheScriptPathLosesOneLineEnd)
{
    // A slot takes 95 bytes of text. The two-byte character after 94 letters would need 96, so
    // it's dropped whole rather than leaving half of it; after 93 letters it ends exactly at 95
    // and stays.
    const std::string a95(95, 'a');
    const TextCase cases[] = {
        {"95 characters fill the slot", a95, a95},
        {"a 96th is cut", a95 + "b", a95},
        {"a character is not split", std::string(94, 'a') + "\xC3\xA9", std::string(94, 'a')},
        {"one that ends at the limit stays", std::string(93, 'a') + "\xC3\xA9",
         std::string(93, 'a') + "\xC3\xA9"},
    };
    for (const TextCase& c : cases) {
        LanguageTexts texts = {{{1024, 1}, c.text}};
        WrittenStringTables files({{"Testish", texts}});
        InstalledStringTable table(files.Path(), "Testish");
        ASSERT_TRUE(table.Ready());
        EXPECT_EQ(std::string(gStrArray[0]), c.slot) << c.name;
    }

    // Exactly one trailing character goes, be it a carriage return or a line feed, so a CR LF pair
    // leaves its carriage return behind.
    const TextCase scripts[] = {
        {"carriage return and line feed", ":Runtime:a.py\r\n", ":Runtime:a.py\r"},
        {"carriage return", ":Runtime:a.py\r", ":Runtime:a.py"},
        {"two line feeds", ":Runtime:a.py\n\n", ":Runtime:a.py\n"},
        {"no line end", ":Runtime:a.py", ":Runtime:a.py"},
        {"empty", "", ""},
    };
    for (const TextCase& c : scripts) {
        // The same text goes to two strings: 43 feeds the script slot 92, and 53 feeds slot 75,
        // which shows the text untrimmed.
        LanguageTexts texts = {{{1032, 43}, c.text}, {{1032, 53}, c.text}};
        WrittenStringTables files({{"Testish", texts}});
        InstalledStringTable table(files.Path(), "Testish");
        ASSERT_TRUE(table.Ready());
        EXPECT_EQ(std::string(gStrArray[92]), c.slot) << c.name;
        // Only the script slot is trimmed.
        EXPECT_EQ(std::string(gStrArray[75]), c.text) << c.name;
    }
}

}  // namespace
