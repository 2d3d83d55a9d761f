/*
 * Checks how the native-to-local and local-to-native name maps are built from a master list of
 * string tables, and how whole and numbered names are translated through them.
 * SetupAllNativeLocalMappings is tried on maps local to a test, while the Build functions fill
 * global maps that the translating functions read. Those globals outlive the test that builds
 * them, so the test expecting null pointers has to run before the ones that build them. The later
 * tests first build from the same texts, so either may run first and leave the same entries.
 */
#include "QEngine/QELocalize.h"

#include "Base/BMapStringToString.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/cpu_time.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Native names in English, local ones in "Testish"; the master lists name tables 5000 to 5004.
const LanguageTexts kEnglish = {
    {{9999, 1}, "5000,5001"}, {{9999, 2}, "5003"},        {{9999, 3}, "5004"},     {{9999, 4}, "5002"},
    {{5000, 0}, "4"},         {{5000, 1}, "Arm"},         {{5000, 2}, "A_B"},      {{5000, 3}, "Left Hand"},
    {{5000, 4}, "hip"},       {{5001, 0}, "3"},           {{5001, 1}, "Figure_7"}, {{5001, 2}, "Head"},
    {{5001, 3}, "Lost"},      {{5002, 0}, "1"},           {{5002, 1}, "Skin"},     {{5003, 0}, "1"},
    {{5003, 1}, "Props"},     {{5004, 0}, "1"},           {{5004, 1}, "xTran"},    {{66, 6}, "Hair"},
    {{82, 325}, "Hair"},      {{85, 74}, "Ground Plane"}, {{83, 16}, "Metal"},     {{3019, 1}, "Phase"},
    {{3019, 2}, "Amplitude"},
};
// The irregular texts are intended. The general list holds a leading space, a non-number, an empty
// item and table 77777, which has no strings, yet 5000 and 5001 must still be read. The count " 3
// names" must be read as 3. Strings 5001/3 and 3019/2 are absent, so the English names Lost and
// Amplitude have no partner.
const LanguageTexts kTestish = {
    {{9999, 1}, " 5000,x,,5001, 77777"},
    {{9999, 2}, "5003"},
    {{9999, 3}, "5004"},
    {{9999, 4}, "5002"},
    {{5000, 0}, "4"},
    {{5000, 1}, "Bras"},
    {{5000, 2}, "A-B local"},
    {{5000, 3}, "Main gauche"},
    {{5000, 4}, "hanche"},
    {{5001, 0}, " 3 names"},
    {{5001, 1}, "Figur 7x"},
    {{5001, 2}, "Tête"},
    {{5002, 0}, "1"},
    {{5002, 1}, "Haut"},
    {{5003, 0}, "1"},
    {{5003, 1}, "Requisiten"},
    {{5004, 0}, "1"},
    {{5004, 1}, "xVerschiebung"},
    {{66, 6}, "Haar"},
    {{82, 325}, "Haare"},
    {{85, 74}, "Boden"},
    {{83, 16}, "Metall"},
    {{3019, 1}, "Phasen"},
};

std::string Value(BMapStringToString* map, const char* key)
{
    BString value;
    if (!map || !map->Lookup(key, value))
        return "<none>";
    return value.c_str();
}

// Holds the addresses of the global pointers, not their values, so that the loops see maps that
// are built later.
BMapStringToString* const* const kMaps[] = {
    &gKorvu5NativeToLocalNames, &gKorvu5LocalToNativeNames,     &gK5ParmNativeToLocalNames,
    &gK5ParmLocalToNativeNames, &gK5MaterialNativeToLocalNames, &gK5MaterialLocalToNativeNames,
    &gLibNativeToLocalNames,    &gLibLocalToNativeNames,
};

void BuildAll()
{
    BuildKorvuNameMaps();
    BuildKorvuParmNameMaps();
    BuildKorvuMaterialNameMaps();
    BuildLibNameMaps();
}

// First in its suite: nothing has built a map yet.
TEST(QELocalize, WithoutMapsNothingIsTranslated)
{
    for (BMapStringToString* const* map : kMaps)
        ASSERT_EQ(*map, nullptr);
    // A failed translation must leave the output buffer alone, so the buffer starts with a text
    // that can be recognised afterwards.
    char out[16] = "untouched";
    EXPECT_FALSE(LocalizeKorvu5ActorNames("Arm", out, sizeof out));
    EXPECT_FALSE(DeLocalizeKorvu5ActorNames("Bras_2", out, sizeof out));
    EXPECT_STREQ(out, "untouched");

    // No string table, and an English one, build nothing.
    {
        // The pointer is put back at once, because the table installed below and later tests use
        // the same global.
        XMLStringRes* saved = gXMLStringRes;
        gXMLStringRes = nullptr;
        BuildAll();
        gXMLStringRes = saved;
    }
    WrittenStringTables files({{"English", kEnglish}, {"Testish", kTestish}});
    InstalledStringTable table(files.Path(), "English", false);
    ASSERT_TRUE(table.Ready());
    BuildAll();
    for (BMapStringToString* const* map : kMaps)
        EXPECT_EQ(*map, nullptr);
}

TEST(QELocalize, EveryPairOfTheMasterListIsAdded)
{
    WrittenStringTables files({{"English", kEnglish}, {"Testish", kTestish}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    BMapStringToString toLocal(1021, 17), toNative(1021, 17);
    // Takes no language argument: the native names come from English although Testish is selected,
    // and the local ones from the selected language.
    SetupAllNativeLocalMappings(&toLocal, &toNative, kMasterNames_MajorId, kMasterNames_GeneralMinorId, false,
                                false);
    EXPECT_EQ(Value(&toLocal, "Arm"), "Bras");
    EXPECT_EQ(Value(&toNative, "Bras"), "Arm");
    EXPECT_EQ(Value(&toLocal, "Figure_7"), "Figur 7x");
    EXPECT_EQ(Value(&toNative, "Tête"), "Head");
    // A name missing in either language is left out, never mapped to or from an empty text.
    EXPECT_EQ(Value(&toLocal, "Lost"), "<none>");
    EXPECT_EQ(Value(&toNative, ""), "<none>");
    // Table 5000 gives four pairs (Arm, A_B, Left Hand, hip) and table 5001 two (Figure_7, Head).
    // Lost is dropped, which leaves six in each direction.
    EXPECT_EQ(toLocal.GetCount(), 6);
    EXPECT_EQ(toNative.GetCount(), 6);
    // Reading the English names must not leave English selected for whoever uses the table next.
    EXPECT_STREQ(table.Table().getLangString(), "Testish");

    // Lower-cased keys, values as fetched.
    BMapStringToString lowerNative(1021, 17), lowerLocal(1021, 17);
    // The two flags lower the keys of the first and the second map. The values keep their case, so
    // "left hand" finds "Main gauche" and "main gauche" finds "Left Hand".
    SetupAllNativeLocalMappings(&lowerNative, &lowerLocal, kMasterNames_MajorId, kMasterNames_GeneralMinorId,
                                true, true);
    EXPECT_EQ(Value(&lowerNative, "left hand"), "Main gauche");
    EXPECT_EQ(Value(&lowerNative, "Left Hand"), "<none>");
    EXPECT_EQ(Value(&lowerLocal, "main gauche"), "Left Hand");
    EXPECT_EQ(Value(&lowerLocal, "tête"), "Head");  // only A to Z change

    BMapStringToString none(17, 17), noneBack(17, 17);
    // Entry 9999/7 is in neither language, and a missing list adds nothing.
    SetupAllNativeLocalMappings(&none, &noneBack, 9999, 7, false, false);
    EXPECT_EQ(none.GetCount(), 0);
}

// Numbers past any count in the list are not walked up to: the processor time tells.
TEST(QELocalize, ADamagedMasterListMapsOnlyItsGoodEntries)
{
    // Only table 6000 yields a pair: its count is huge but readable, and string 1 exists. The
    // count of 6001 does not fit an integer, so Two is never reached; -3 and abc give no names
    // either. The last item of the list is itself too large to be a table number.
    LanguageTexts texts = {
        {{9999, 1}, "6000,6001,6002,6003,99999999999999999999"},
        {{6000, 0}, "2147483647"},
        {{6000, 1}, "One"},
        {{6001, 0}, "99999999999999999999"},
        {{6001, 1}, "Two"},
        {{6002, 0}, "-3"},
        {{6003, 0}, "abc"},
    };
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    BMapStringToString toLocal(1021, 17), toNative(1021, 17);
    // Processor time of this thread is measured, not elapsed time, so that a busy machine does not
    // fail the test.
    const double cpuStart = testtools::ThreadCpuSeconds();
    SetupAllNativeLocalMappings(&toLocal, &toNative, 9999, 1, false, false);
    EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 10.0) << "processor seconds";
    // Without English the native text is the selected language's.
    EXPECT_EQ(Value(&toLocal, "One"), "One");
    EXPECT_EQ(Value(&toLocal, "Two"), "<none>");
    EXPECT_EQ(toLocal.GetCount(), 1);
}

TEST(QELocalize, EachFamilyIsBuiltOnceFromTheSelectedLanguage)
{
    WrittenStringTables files({{"English", kEnglish}, {"Testish", kTestish}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    BuildAll();
    for (BMapStringToString* const* map : kMaps)
        ASSERT_NE(*map, nullptr);

    // Hair stands in two strings, 66/6 (Haar) and 82/325 (Haare). Going to local, Haare wins;
    // going back, both lead to Hair. Keys of the material map are lower case on the native side,
    // and those of the library map on the local side. Values fetched from a listed table keep
    // their case, so Haut gives Skin, while the single entry Metall gives metal.
    const struct {
        BMapStringToString* map;
        const char* key;
        const char* value;
    } entries[] = {
        {gKorvu5NativeToLocalNames, "Left Hand", "Main gauche"},
        {gKorvu5NativeToLocalNames, "Hair", "Haare"},
        {gKorvu5LocalToNativeNames, "Haar", "Hair"},
        {gKorvu5LocalToNativeNames, "Haare", "Hair"},
        {gKorvu5NativeToLocalNames, "Ground Plane", "Boden"},
        {gKorvu5NativeToLocalNames, "Other", "<none>"},  // its string is missing
        {gK5ParmNativeToLocalNames, "Phase", "Phasen"},
        {gK5ParmNativeToLocalNames, "Amplitude", "<none>"},
        {gK5ParmNativeToLocalNames, "xTran", "xVerschiebung"},
        {gK5ParmNativeToLocalNames, "Arm", "<none>"},
        {gK5MaterialNativeToLocalNames, "skin", "Haut"},
        {gK5MaterialNativeToLocalNames, "Skin", "<none>"},
        {gK5MaterialLocalToNativeNames, "Haut", "Skin"},
        {gK5MaterialNativeToLocalNames, "metal", "Metall"},
        {gK5MaterialLocalToNativeNames, "Metall", "metal"},
        {gLibNativeToLocalNames, "Props", "Requisiten"},
        {gLibLocalToNativeNames, "requisiten", "Props"},
        {gLibLocalToNativeNames, "Requisiten", "<none>"},
    };
    for (const auto& entry : entries)
        EXPECT_EQ(Value(entry.map, entry.key), entry.value) << entry.key;
    BString found;
    // LookupLowerCase lowers the key before it looks, so Skin is found here although the plain
    // Lookup above misses it.
    EXPECT_TRUE(gK5MaterialNativeToLocalNames->LookupLowerCase("Skin", found));
    EXPECT_STREQ(table.Table().getLangString(), "Testish");

    // A second build, even from another table, leaves the first maps as they are.
    BMapStringToString* first = gKorvu5NativeToLocalNames;
    LanguageTexts other = kTestish;
    // A rebuild would show: Arm would then give Arme instead of Bras.
    other[{5000, 1}] = "Arme";
    WrittenStringTables otherFiles({{"English", kEnglish}, {"Testish", other}});
    InstalledStringTable otherTable(otherFiles.Path(), "Testish", false);
    BuildAll();
    // The pointer shows that the map was not replaced, and the lookup after it that its contents
    // were not refilled either.
    EXPECT_EQ(gKorvu5NativeToLocalNames, first);
    EXPECT_EQ(Value(gKorvu5NativeToLocalNames, "Arm"), "Bras");
}

struct TranslateCase {
    const char* name;
    bool toLocal;
    const char* expected;  // null: no translation
};

TEST(QELocalize, WholeNamesAndNumberedOnesTranslate)
{
    WrittenStringTables files({{"English", kEnglish}, {"Testish", kTestish}});
    InstalledStringTable table(files.Path(), "Testish", false);
    ASSERT_TRUE(table.Ready());
    // Does nothing if an earlier test has built these maps; their entries come from the same
    // texts, so the cases hold either way.
    BuildKorvuNameMaps();
    ASSERT_NE(gKorvu5NativeToLocalNames, nullptr);

    // A number is split off at the last separator, and the separator is kept: A_B_3 becomes A_B
    // and _3, then "A-B local_3". Figure_7 is itself a listed name and is translated whole.
    // Otherwise the suffix must be digits alone, after a space or an underscore, and the rest must
    // be a listed name: "Arm 1_2" fails because "Arm 1" is not one, and _5 because nothing is left
    // before the separator.
    const TranslateCase cases[] = {
        {"Arm", true, "Bras"},         {"Arm_12", true, "Bras_12"},    {"Left Hand_2", true, "Main gauche_2"},
        {"hip 12", true, "hanche 12"}, {"A_B_3", true, "A-B local_3"}, {"Figure_7", true, "Figur 7x"},
        {"Arm_1a", true, nullptr},     {"Arm_", true, nullptr},        {"Arm 1_2", true, nullptr},
        {"_5", true, nullptr},         {"A", true, nullptr},           {"", true, nullptr},
        {"hip:1", true, nullptr},      {"Bras_3", false, "Arm_3"},     {"Main gauche", false, "Left Hand"},
        {"Arm", false, nullptr},
    };
    for (const TranslateCase& c : cases) {
        char out[64] = "untouched";
        const bool done = c.toLocal ? LocalizeKorvu5ActorNames(c.name, out, sizeof out)
                                    : DeLocalizeKorvu5ActorNames(c.name, out, sizeof out);
        // The return value and the buffer are checked together: false must go with an untouched
        // buffer.
        EXPECT_EQ(done, c.expected != nullptr) << '"' << c.name << '"';
        EXPECT_STREQ(out, c.expected ? c.expected : "untouched") << '"' << c.name << '"';
    }

    // The translation must fit the caller's buffer, terminator included.
    char small[8] = "keep";
    // Bras_1234 has 9 characters and needs 10 bytes, two more than the buffer holds. The name
    // itself would nearly fit, but it is the translation's length that counts.
    EXPECT_FALSE(LocalizeKorvu5ActorNames("Arm_1234", small, sizeof small));
    EXPECT_STREQ(small, "keep");
    // Bras_12 has 7 characters and fills the 8 bytes exactly with its terminator.
    EXPECT_TRUE(LocalizeKorvu5ActorNames("Arm_12", small, sizeof small));
    EXPECT_STREQ(small, "Bras_12");
    EXPECT_FALSE(LocalizeKorvu5ActorNames(nullptr, small, sizeof small));
}

}  // namespace
