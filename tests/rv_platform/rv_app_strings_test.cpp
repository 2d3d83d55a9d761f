/*
 * Tests the translated texts of an application: LoadAppStrings reads the file of the preferred
 * locale, and AppString then looks up a path, falling back to the default written behind its "=".
 * AppWithStrings does the set-up in the order this needs, with the file and the Locale preference
 * in place before the load. Further tests cover the file's line rules, how long a returned pointer
 * stays valid, and how the locale's code and English name are found.
 */
#include "rv_platform/rv_app.h"

#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class RV_AppStringsTest : public RV_PlatformTest {
protected:
    // Writes the string file of locale and loads it into a new application object.
    std::unique_ptr<RV_App> AppWithStrings(const char* locale, const std::string& file)
    {
        WriteFile(ShareDir() + "/Strings/Strings." + locale + ".txt", file);
        auto app = std::make_unique<RV_App>("Velmora", "8.0.1", true);
        // The preference chooses which file is read, so it has to be set before LoadAppStrings.
        app->Prefs()->Set("Locale", locale);
        app->LoadAppStrings();
        return app;
    }
};

}  // namespace

TEST_F(RV_AppStringsTest, WithoutAStringFileEveryTextIsItsDefault)
{
    RV_App app("Velmora", "8.0.1", true);
    app.LoadAppStrings();
    EXPECT_FALSE(app.StringsLoaded());
    // One argument carries both parts: "/Strings/OK" is the path and "OK" the text returned when
    // no entry is found. A path without "=" gives an empty string, not null.
    EXPECT_STREQ(app.AppString("/Strings/OK=OK"), "OK");
    EXPECT_STREQ(app.AppString("/Menus/File/New=New"), "New");
    EXPECT_STREQ(app.AppString("/Strings/NoDefault"), "");
    EXPECT_STREQ(app.Locale(), "EN");
    EXPECT_STREQ(app.LocaleEnglishName(), "English");
}

TEST_F(RV_AppStringsTest, TheLocaleFileOverridesDefaults)
{
    auto app = AppWithStrings("ES", "/Strings/OK=Aceptar\n/Menus/File/New=Nuevo\n");
    EXPECT_TRUE(app->StringsLoaded());
    EXPECT_STREQ(app->AppString("/Strings/OK=OK"), "Aceptar");
    EXPECT_STREQ(app->AppString("/Menus/File/New=New"), "Nuevo");
    // The fallback works per key: a loaded file that lacks this one still leaves its default in
    // force.
    EXPECT_STREQ(app->AppString("/Strings/Cancel=Cancel"), "Cancel");
}

TEST_F(RV_AppStringsTest, StringFileLines)
{
    const std::string file =
        "/Strings/Empty=\n"  // an empty translation never replaces a default
        "/Strings/NoEquals\n"
        "/Strings/Equation=a=b=c\n"     // everything after the first "="
        "/Strings/Windows=crlf\r\n"     // the empty line between CR and LF is skipped
        "/Strings/Spaces=  padded  \n"  // nothing is trimmed
        "/P/Q/R=deep\n"
        "Flat/Key=flat\n"  // no leading slash: the key lies in the root
        "/Strings/Twice=first\n"
        "/Strings/Twice=second\n"
        "/Strings/Case=lower\n";
    auto app = AppWithStrings("ES", file);
    struct Case {
        const char* lookup;
        const char* expected;
    } cases[] = {
        {"/Strings/Empty=default", "default"},
        {"/Strings/NoEquals=default", "default"},
        {"/Strings/Equation=x", "a=b=c"},
        {"/Strings/Windows=x", "crlf"},
        {"/Strings/Spaces=x", "  padded  "},
        {"/P/Q/R=d", "deep"},
        {"/P/X/R=d", "d"},  // P holds no X
        {"/P/Q/X=d", "d"},
        {"/Q/R=d", "d"},
        {"Flat/Key=d", "flat"},
        {"/Strings/Twice=x", "second"},
        {"/strings/Case=x", "x"},  // components are case-sensitive
    };
    // Each lookup brings a default unlike the file's text, so the result shows which of the two
    // was used. "/P/X/R" and "/Q/R" check that a path matches only as a whole, from the root down.
    for (const Case& c : cases)
        EXPECT_STREQ(app->AppString(c.lookup), c.expected) << c.lookup;
}

TEST_F(RV_AppStringsTest, OverlongLineEndsTheFile)
{
    auto app = AppWithStrings(
        "ES", "/Strings/A=before\n/Strings/Long=" + std::string(5000, 'x') + "\n/Strings/B=after\n");
    // Reading stops at the 5000-character value: the entry before it is kept, while the long one
    // and the sound line after it both fall back to their defaults.
    EXPECT_STREQ(app->AppString("/Strings/A=a"), "before");
    EXPECT_STREQ(app->AppString("/Strings/Long=l"), "l");
    EXPECT_STREQ(app->AppString("/Strings/B=b"), "b");
}

TEST_F(RV_AppStringsTest, ResultsStayValidForThirtyTwoCallsOnTheirThread)
{
    RV_App app("Velmora", "8.0.1", false);
    const char* first = app.AppString("/K=first");
    // Results live in a ring of 32 buffers. The first call took one and these 31 take the rest, so
    // the next call on this thread, the thirty-third, writes over the buffer that first points to.
    for (int i = 2; i <= 32; ++i)
        app.AppString("/K=other");
    EXPECT_STREQ(first, "first");
    std::thread other([&] {
        for (int i = 0; i < 40; ++i)
            app.AppString("/K=from another thread");
    });
    other.join();
    EXPECT_STREQ(first, "first");  // another thread's calls use its own ring
    app.AppString("/K=thirty-third");
    EXPECT_STREQ(first, "thirty-third");
}

TEST_F(RV_AppStringsTest, LocaleComesFromTheFileAndIsFixedByTheFirstCall)
{
    auto app = AppWithStrings("JA", "/Strings/Locale=JA\n");
    EXPECT_STREQ(app->Locale(), "JA");
    EXPECT_STREQ(app->LocaleEnglishName(), "Japanese");
    WriteFile(ShareDir() + "/Strings/Strings.JA.txt", "/Strings/Locale=FR\n");
    // The reload does replace the texts, as the next lookup shows with "FR", but Locale() was
    // already asked above and keeps answering "JA".
    app->LoadAppStrings();
    EXPECT_STREQ(app->AppString("/Strings/Locale=EN"), "FR");
    EXPECT_STREQ(app->Locale(), "JA");
}

TEST_F(RV_AppStringsTest, EnglishNamesOfLocales)
{
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {{"FR", "French"},    {"DE", "German"},  {"JA", "Japanese"},
                 {"ZH-T", "English"}, {"EN", "English"}, {"fr", "English"}};
    for (const Case& c : cases) {
        // "XX" merely names the file here; the name comes from the /Strings/Locale entry inside
        // it. Codes without a name of their own, such as "ZH-T" or the lower-case "fr", give
        // "English".
        auto app = AppWithStrings("XX", std::string("/Strings/Locale=") + c.code + "\n");
        EXPECT_STREQ(app->LocaleEnglishName(), c.name) << c.code;
    }
}

TEST_F(RV_AppStringsTest, ALocaleThatIsNotACodeReadsTheEnglishFile)
{
    WriteFile(fRoot + "/app/share/secret.txt", "/Strings/OK=leaked\n");
    WriteFile(ShareDir() + "/Strings/Strings.EN.txt", "/Strings/OK=English\n");
    RV_App app("Velmora", "8.0.1", true);
    // A value with dots and slashes does not become part of a file name. The English file is read
    // in its place, so OK gives "English" and not the text of secret.txt.
    app.Prefs()->Set("Locale", "../../secret");
    app.LoadAppStrings();
    EXPECT_STREQ(app.AppString("/Strings/OK=OK"), "English");
}

TEST_F(RV_AppStringsTest, RunLoadsTheUsersStringFileBeforeReadyToRun)
{
    WriteFile(ShareDir() + "/Strings/Strings.DE.txt", "/Strings/Locale=DE\n/Strings/OK=Gut\n");
    setenv("LANG", "de_DE.UTF-8", 1);
    class App : public RV_App {
    public:
        App() : RV_App("Velmora", "8.0.1", true) {}
        void ReadyToRun(const char*) override
        {
            // Copied into std::string members because AppString's buffers are reused by later
            // calls, while the checks run after Run has returned.
            ok = AppString("/Strings/OK=OK");
            locale = Locale();
            Quit();
        }
        std::string ok, locale;
    } app;
    app.Run();
    EXPECT_EQ(app.ok, "Gut");
    EXPECT_EQ(app.locale, "DE");
}
