/*
 * Checks the name tables row by row, and through the functions that translate names with them,
 * against string tables written for the test. Tables() holds the expected figures for the tests
 * that walk whole tables. A test that needs local texts writes a language with
 * WrittenStringTables, installs it with InstalledStringTable and requires Ready() before it reads
 * a slot. Rows refer to slots, not to texts, so what a lookup matches depends on what the
 * installed table put there. ExpectRoundTrips is shared by the test with a complete language and
 * the one with strings left out.
 */
#include "QEngine/QENameTables.h"

#include "QEngine/QELocalNames.h"
#include "QEngine/QEMaterialNames.h"
#include "QEngine/QEUniversalNames.h"
#include "tests/QEngine/NameFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

struct TableCase {
    const char* name;
    const QENameTable* table;
    int rows;
    int named;             // rows with a universal name
    // Both ends of a range count, and ranges need not ascend. For K2, 1024, 19, 21 covers rows 0
    // to 2, 1032, 53, 55 covers rows 3 to 5, and 1026/10 then comes before 1026/9.
    std::vector<int> ids;  // (major, first minor, last minor) triples, in row order
};

const std::vector<TableCase>& Tables()
{
    // The range lengths of an entry must add up to its rows: K2 has 3 + 3 + 1 + 1 + 4 + 6 + 1 =
    // 19. Its 15 named rows leave 4 that have an id and a slot but no universal name.
    static const std::vector<TableCase> tables = {
        {"K2", &kQEK2NameTable, 19, 15, {1024, 19,   21, 1032, 53,   55, 1026, 10,   10, 1026, 9,
                                         9,    1036, 1,  4,    1028, 42, 47,   1032, 43, 43}},
        {"K3", &kQEK3NameTable, 919, 535, {1025, 12, 14, 3020, 1, 916}},
        {"K4", &kQEK4NameTable, 595, 538, {3025, 1, 544, 3027, 1, 43, 3027, 50, 51, 3027, 44, 49}},
        {"base", &kQEBaseNameTable, 60, 60, {1024, 1,  18, 1025, 1, 4, 1027, 1, 3, 1028, 1,  14, 1028, 25, 27,
                                             1028, 15, 22, 1029, 1, 6, 1030, 1, 2, 1028, 23, 24}},
        {"base material", &kQEBaseMaterialTable, 56, 56, {3021, 1, 56}},
        {"K4 material", &kQEK4MaterialTable, 211, 211, {3026, 1, 211}},
    };
    return tables;
}

TEST(QENameTables, RowsHoldTheirStringIdsAndReadTheirSlots)
{
    WrittenStringTables files({{"Testish", TestLanguage()}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    for (const TableCase& t : Tables()) {
        ASSERT_EQ(t.table->count, t.rows) << t.name;
        std::vector<StringId> expected;
        // Reads whole triples only, so a leftover number at the end of a list is ignored instead
        // of read past.
        for (size_t i = 0; i + 2 < t.ids.size(); i += 3) {
            for (int minor = t.ids[i + 1]; minor <= t.ids[i + 2]; ++minor)
                expected.emplace_back(t.ids[i], minor);
        }
        // Fatal, because the row loop indexes expected with every row number.
        ASSERT_EQ(expected.size(), static_cast<size_t>(t.rows)) << t.name;
        int named = 0;
        for (int i = 0; i < t.rows; ++i) {
            const QENameRow& row = t.table->rows[i];
            EXPECT_EQ(StringId(row.major, row.minor), expected[static_cast<size_t>(i)])
                << t.name << " row " << i + 1;
            // The slot the row reads is the one filled from its string.
            EXPECT_EQ(std::string(t.table->slots[row.slot]), TestText(expected[static_cast<size_t>(i)]))
                << t.name << " row " << i + 1;
            named += row.universalName != nullptr;
        }
        EXPECT_EQ(named, t.named) << t.name;
    }
}

// A form found in two rows of a chain would make its translation depend on which row is reached
// first, and the other row could not be relied on to round-trip.
TEST(QENameTables, NoUniversalFormOccursTwiceInAChain)
{
    std::set<std::string> names, materials;
    for (const TableCase& t : Tables()) {
        // The two material tables share one set and the other four tables share another, so the
        // same form may be both a name and a material: the chains are translated by separate
        // functions.
        std::set<std::string>& seen =
            t.table == &kQEBaseMaterialTable || t.table == &kQEK4MaterialTable ? materials : names;
        for (int i = 0; i < t.table->count; ++i) {
            const QENameRow& row = t.table->rows[i];
            for (const char* form : {row.universalName, row.furtherForm}) {
                if (form) {
                    EXPECT_TRUE(seen.insert(form).second) << t.name << ": " << form;
                    EXPECT_LT(std::strlen(form), 59u) << form;
                }
            }
        }
    }
    // The four name tables have 15, 535, 538 and 60 universal names; the 2 are further forms. The
    // materials come to 56 + 211 = 267, which leaves no room for a further form there.
    EXPECT_EQ(names.size(), 15u + 2u + 535u + 538u + 60u);
    EXPECT_EQ(materials.size(), 267u);
}

// Every universal name goes to its local text and back, in each of the two chains.
void ExpectRoundTrips(const LanguageTexts& language)
{
    // Each form is translated in place, to local and back in the same buffer, so the second step
    // works on the result of the first.
    for (const TableCase& t : Tables()) {
        const bool material = t.table == &kQEBaseMaterialTable || t.table == &kQEK4MaterialTable;
        for (int i = 0; i < t.table->count; ++i) {
            const QENameRow& row = t.table->rows[i];
            for (const char* form : {row.universalName, row.furtherForm}) {
                if (!form)
                    continue;
                auto text = language.find({row.major, row.minor});
                // With no string for its row a form has nothing to turn into, so it is expected
                // unchanged here and again after the way back.
                const std::string local = text == language.end() ? form : text->second;
                char name[128];
                std::snprintf(name, sizeof name, "%s", form);
                material ? MakeLocalMaterialName(name, sizeof name) : MakeLocalNameKorvu2(name, sizeof name);
                EXPECT_EQ(std::string(name), local) << t.name << " row " << i + 1;
                material ? MakeUniversalMaterialName(name, sizeof name)
                         : MakeUniversalNameKorvu2(name, sizeof name);
                // A further form is accepted on the way to local but does not return as itself:
                // the local text leads back to the row's universalName.
                EXPECT_STREQ(name, text == language.end() ? form : row.universalName)
                    << t.name << " row " << i + 1;
            }
        }
    }
}

TEST(QENameTables, EveryUniversalNameComesBackFromItsLocalText)
{
    const LanguageTexts language = TestLanguage();
    WrittenStringTables files({{"English", TestLanguage("E")}, {"Testish", language}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    ExpectRoundTrips(language);
}

TEST(QENameTables, RowsWithoutTheirStringLeaveNamesAsTheyAre)
{
    LanguageTexts language = TestLanguage();
    int n = 0;
    // Drops the 5th, 10th, 15th entry and so on. erase returns the iterator after the removed
    // entry, which keeps the loop valid.
    for (auto it = language.begin(); it != language.end();)
        it = ++n % 5 == 0 ? language.erase(it) : std::next(it);
    // The fill keeps what the slots held: start from empty ones.
    std::memset(gStrArray, 0, sizeof gStrArray);
    std::memset(gK3StrArray, 0, sizeof gK3StrArray);
    std::memset(gK4StrArray, 0, sizeof gK4StrArray);
    WrittenStringTables files({{"Testish", language}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    ExpectRoundTrips(language);

    // An empty name equals every empty slot, and still matches none.
    for (const TableCase& t : Tables()) {
        EXPECT_EQ(QEFindNameRow(*t.table, "", QENameDirection::kToUniversal), -1) << t.name;
        EXPECT_EQ(QEFindNameRow(*t.table, "", QENameDirection::kToLocal), -1) << t.name;
    }
}

TEST(QENameTables, LookUpMatchesWholeNamesInOneDirection)
{
    WrittenStringTables files({{"Testish", TestLanguage()}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    const std::string hip = TestText({1024, 6});
    // Row 5, counted from zero, because the base table starts with 1024/1 to 1024/18 and hip is
    // 1024/6.
    EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, "hip", QENameDirection::kToLocal), 5);
    EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, "hip", QENameDirection::kToUniversal), -1);
    EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, hip.c_str(), QENameDirection::kToUniversal), 5);
    EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, hip.c_str(), QENameDirection::kToLocal), -1);
    // A prefix, a longer name, another case and a space at either end all have to miss: the
    // comparison takes the whole name exactly.
    for (const char* near : {"hi", "hipp", "Hip", "hip ", " hip"})
        EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, near, QENameDirection::kToLocal), -1) << near;
    EXPECT_EQ(QEFindNameRow(kQEBaseNameTable, nullptr, QENameDirection::kToLocal), -1);
    // A row of legacy content that is not shipped matches not even its own local text.
    const std::string includePath = TestText({1032, 53});
    EXPECT_EQ(QEFindNameRow(kQEK2NameTable, includePath.c_str(), QENameDirection::kToUniversal), -1);

    char name[16] = "hip";
    // A size of 0 leaves no room even for a terminator, so the call reports failure and does not
    // touch the buffer.
    EXPECT_FALSE(QETranslateName(kQEBaseNameTable, name, 0, QENameDirection::kToLocal));
    EXPECT_STREQ(name, "hip");
    EXPECT_FALSE(QETranslateName(kQEBaseNameTable, nullptr, 16, QENameDirection::kToLocal));
}

}  // namespace
