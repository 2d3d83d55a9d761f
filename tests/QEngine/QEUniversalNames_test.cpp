#include "QEngine/QEUniversalNames.h"

#include "QEngine/QELocalNames.h"
#include "tests/QEngine/NameFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <locale.h>
#include <string>
#include <unistd.h>

namespace {

std::string Universal(const std::string& name, size_t size = 256)
{
    return TranslatedName(MakeUniversalNameKorvu2, name, size);
}

TEST(QEUniversalNames, ShippedEnglishNamesGoBack)
{
    InstalledStringTable table(ShippedStringTables(), "English");
    ASSERT_TRUE(table.Ready()) << table.Table().GetLastError();
    EXPECT_EQ(Universal("Left Collar"), "lCollar");
    EXPECT_EQ(Universal("Right Leg"), "Right Leg");
    EXPECT_EQ(Universal(gStrArray[5]), "hip");
    EXPECT_EQ(Universal(gStrArray[18]), "MAIN_CAMERA");
    EXPECT_EQ(Universal(gStrArray[35]), "side-side");
    EXPECT_EQ(Universal("Body"), "BODY");
    for (const char* unknown : {"left collar", "Left Collar ", " Left Collar", "Hip ", "", "nobody"})
        EXPECT_EQ(Universal(unknown), unknown) << '"' << unknown << '"';
}

TEST(QEUniversalNames, TheFirstRowInChainOrderDecides)
{
    LanguageTexts texts = TestLanguage();
    texts[{1036, 1}] = "Jambe";   // Right Leg, in the K2 table
    texts[{3025, 68}] = "Jambe";  // RightLeg, in the K4 table
    texts[{1024, 6}] = "Hanche";  // hip, in the base table
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    EXPECT_EQ(Universal("Jambe"), "Right Leg");
    EXPECT_EQ(Universal(TestText({1024, 1})), "BODY");
    EXPECT_EQ(Universal(TestText({3025, 544})), "hither");
    EXPECT_EQ(Universal(TestText({1032, 53})), TestText({1032, 53}));  // no shipped path row

    char entered[64] = "Hanche";
    MakeUniversalName(entered, sizeof entered);
    EXPECT_STREQ(entered, "hip");
}

TEST(QEUniversalNames, ANameMadeUniversalIsNotTranslatedAgain)
{
    // Local texts that are universal names of later rows: each name is translated once.
    LanguageTexts texts = TestLanguage();
    texts[{3020, 21}] = "BRSmall";      // BRLarge's local text is BRSmall's universal name
    texts[{3020, 916}] = "BRLarge";     // mouth_scaleY's is BRLarge's
    texts[{3025, 544}] = "BRLarge";     // and so is hither's, in the K4 table
    texts[{1024, 6}] = "mouth_scaleY";  // and hip's that of the K3 row
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    EXPECT_EQ(Universal("BRSmall"), "BRLarge");
    EXPECT_EQ(Universal("BRLarge"), "mouth_scaleY");
}

TEST(QEUniversalNames, AUniversalNameTooLongForTheBufferLeavesTheName)
{
    LanguageTexts texts = TestLanguage();
    texts[{3020, 916}] = "m";  // mouth_scaleY: 13 bytes with its terminator
    WrittenStringTables files({{"Testish", texts}});
    InstalledStringTable table(files.Path(), "Testish");
    ASSERT_TRUE(table.Ready());
    for (size_t size : {2u, 12u})
        EXPECT_EQ(Universal("m", size), "m") << size;
    EXPECT_EQ(Universal("m", 13), "mouth_scaleY");

    // Bytes after the new terminator keep their content; no byte past it is written.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, TestText({1024, 1}).c_str());
    const size_t before = std::strlen(buffer);
    MakeUniversalName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "BODY");
    EXPECT_EQ(buffer[before + 1], '#');
}

// ---- numbers in the user's format ----------------------------------------------------------------

struct NumberCase {
    const char* text;
    const char* after;  // the text once read
    float value;
};

bool HaveLocale(const char* name)
{
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
}

// The separator is found once per process: each locale is checked in a new one, which exits 0 when
// every case read as expected and says which did not otherwise.
template <size_t N>
void CheckInLocale(const char* locale, const NumberCase (&cases)[N])
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LC_ALL", locale, 1);
            int failures = 0;
            for (const NumberCase& c : cases) {
                char text[64];
                std::snprintf(text, sizeof text, "%s", c.text);
                const float value = InternationalAtoF(text);
                if (std::strcmp(text, c.after) != 0 || value != c.value) {
                    std::fprintf(stderr, "\"%s\": \"%s\" %.9g\n", c.text, text, value);
                    ++failures;
                }
            }
            std::fflush(stderr);
            _exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(QEUniversalNames, NumbersWithADecimalComma)
{
    const char* locale = HaveLocale("de_DE.UTF-8") ? "de_DE.UTF-8" : "de_DE.utf8";
    if (!HaveLocale(locale))
        GTEST_SKIP() << "no de_DE locale (tools/install-deps makes one)";
    static const NumberCase cases[] = {
        {"3,25", "3.25", 3.25f},          {"1.234,5", "1.234.5", 1.234f},
        {"  -2,5e1", "  -2.5e1", -25.0f}, {"7", "7", 7.0f},
        {"Tisch", "Tisch", 0.0f},         {"", "", 0.0f},
        {"1e400", "1e400", HUGE_VALF},
    };
    CheckInLocale(locale, cases);
}

TEST(QEUniversalNames, NumbersInTheCFormat)
{
    static const NumberCase cases[] = {
        {"3,25", "3,25", 3.0f},
        {"1.5", "1.5", 1.5f},
        {"-0.125x", "-0.125x", -0.125f},
        {"-1e400", "-1e400", -HUGE_VALF},
    };
    CheckInLocale("C", cases);
}

TEST(QEUniversalNames, NoTextReadsAsZero)
{
    EXPECT_EQ(InternationalAtoF(nullptr), 0.0f);
}

}  // namespace
