/*
 * Translates material names into the installed language's texts and back, and checks both
 * directions. Each test first builds a string table or takes the shipped one, installs it under a
 * language name and insists that it is ready, because every later lookup reads it. TranslatedName
 * then runs one conversion function on one name and returns the result. A name without a matching
 * row comes back unchanged.
 */
#include "QEngine/QEMaterialNames.h"

#include "QEngine/QELocalNames.h"
#include "tests/QEngine/NameFixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(QEMaterialNames, UniversalMaterialNamesTakeTheirRowsText)
{
    WrittenStringTables files({{"Testish", TestLanguage()}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    // Spelling is matched exactly: "eyeBall" has row 8 of table 3021 while "eyeball" has row 98 of
    // table 3026, and "jacket" and "jaket" are separate rows too.
    const struct {
        const char* name;
        StringId id;
    } cases[] = {
        {"Preview", {3021, 1}},   {"skin", {3021, 47}},   {"whiskers", {3021, 56}}, {"eyeBall", {3021, 8}},
        {"eyeball", {3026, 98}},  {"Default", {3026, 1}}, {"default", {3026, 79}},  {"foreArm", {3026, 111}},
        {"forearm", {3026, 112}}, {"jacket", {3021, 24}}, {"jaket", {3021, 25}},    {"jaw", {3026, 211}},
        {"neck", {3026, 209}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslatedName(MakeLocalMaterialName, c.name), TestText(c.id)) << c.name;
        EXPECT_EQ(TranslatedName(MakeUniversalMaterialName, TestText(c.id)), c.name) << c.name;
    }
    // The material chain and the name chain never meet.
    EXPECT_EQ(TranslatedName(MakeLocalNameKorvu2, "jaw"), TestText({1024, 21}));
    EXPECT_EQ(TranslatedName(MakeLocalMaterialNameK4, "skin"), "skin");
    EXPECT_EQ(TranslatedName(MakeLocalNameKorvu2, "skin"), "skin");
    for (const char* unknown : {"Skin", "skin ", "", "hip"})
        EXPECT_EQ(TranslatedName(MakeLocalMaterialName, unknown), unknown) << '"' << unknown << '"';
}

TEST(QEMaterialNames, ShippedEnglishAndSharedLocalTexts)
{
    {
        InstalledStringTable table(ShippedStringTables(), "English");
        ASSERT_TRUE(table.Ready());
        EXPECT_EQ(TranslatedName(MakeLocalMaterialName, "skin"), "skin");
        EXPECT_EQ(TranslatedName(MakeUniversalMaterialName, gK3StrArray[916 + 46]), "skin");
    }
    // Where two rows share a local text, the first in chain order gives the universal name.
    LanguageTexts texts = TestLanguage();
    texts[{3021, 47}] = "Haut";                               // skin
    texts[{3026, 129}] = "Haut";                              // hardPin
    // This text has 33 characters and needs 34 bytes with its terminator, so it overflows a
    // 32-byte field but fits in 64.
    texts[{3021, 16}] = "a much longer local material text";  // hair
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    EXPECT_EQ(TranslatedName(MakeUniversalMaterialName, "Haut"), "skin");
    // The K4 conversion does not cover the skin row, so the shared text can only lead to hardPin
    // here.
    EXPECT_EQ(TranslatedName(MakeUniversalMaterialNameK4, "Haut"), "hardPin");
    // A text that does not fit leaves the name (a 32-byte material field).
    EXPECT_EQ(TranslatedName(MakeLocalMaterialName, "hair", 32), "hair");
    EXPECT_EQ(TranslatedName(MakeLocalMaterialName, "hair", 64), "a much longer local material text");
}

}  // namespace
