/*
 * Drives an application through its whole life on the fixture's backend and folders: the command
 * line, ReadyToRun, the event loop, OnQuit and the saving of two preference files. TestApp logs
 * its hooks in the order they are called and runs a test's script inside them. A test sets the
 * scripts first, calls Run, and judges the events and files once Run has returned. A script has to
 * call Quit, or post a message that leads to it, for Run to come back.
 */
#include "rv_platform/rv_app.h"

#include "rv_base/rv_imageops.h"
#include "rv_base/rv_stringlist.h"
#include "rv_platform/rv_app_fonts.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// An application whose hooks record what Run does, with a script for ReadyToRun.
class TestApp : public RV_App {
public:
    TestApp(const char* name = "Velmora", const char* version = "8.0.1", bool strings = false)
        : RV_App(name, version, strings)
    {}
    void ReadyToRun(const char* startupFile) override
    {
        events.push_back("ready");
        // Copied, so that a test can still read the path after Run has returned.
        startup = startupFile;
        if (onReady)
            onReady(this);
    }
    void OnQuit() override
    {
        events.push_back("quit");
        if (onQuit)
            onQuit(this);
    }
    void HandleMessage(RV_Message* message) override
    {
        events.push_back("message " + std::to_string(message->what));
        // The message that ends a run in these tests: Quit is called from inside the handler, as a
        // command handler would do it.
        if (message->what == -1008)
            Quit();
    }

    std::vector<std::string> events;
    std::string startup;
    // Scripts are optional and must be set before Run; an empty one is skipped, and the hook is
    // still logged.
    std::function<void(TestApp*)> onReady;
    std::function<void(TestApp*)> onQuit;
};

class RV_AppTest : public RV_PlatformTest {
protected:
    std::string UserFile() const { return ConfigHome() + "/Orvane/Velmora/8.0.1/Velmora8.0.1.user.settings"; }
    // The two files lie in different trees: the user's under the configuration folder with the
    // full version, "8.0.1", the application's under the data folder with just "8".
    std::string AppFolder() const { return DataHome() + "/Orvane/Velmora/8"; }
    std::string AppFile() const { return AppFolder() + "/Velmora8.0.1.app.settings"; }
};

std::vector<std::string> Split(const char* joined)
{
    RV_StringList list;
    RV_App::SplitArguments(joined, &list);
    std::vector<std::string> out;
    // The words are copied out because the list, and the strings it holds, end with this function.
    for (int i = 0; i < list.Count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------------------------

TEST(RV_AppArguments, JoinQuotesEachArgumentAndSplitGivesThemBack)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* joined;
    } cases[] = {
        {"none", {}, ""},
        {"two", {"a", "b"}, "\"a\" \"b\""},
        {"render",
         {"-r", "/home/me/My Films/walk cycle.vlmr"},
         "\"-r\" \"/home/me/My Films/walk cycle.vlmr\""},
        {"empty argument", {"", "x"}, "\"\" \"x\""},
        {"inner quote", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {"backslash kept", {"a\\b"}, "\"a\\b\""},
        {"trailing backslash", {"dir\\"}, "\"dir\\\\\""},
        {"backslash before quote", {"a\\\"b"}, "\"a\\\\\\\"b\""},
        {"outer spaces", {" lead", "trail "}, "\" lead\" \"trail \""},
    };
    for (const Case& c : cases) {
        // JoinArguments leaves out the first entry, the program's name, so argv holds one item
        // more than the expected words. With no arguments the result is an empty string.
        std::vector<const char*> argv{"velmora"};
        for (const std::string& a : c.arguments)
            argv.push_back(a.c_str());
        const RV_String joined = RV_App::JoinArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(std::string(joined), c.joined) << c.name;
        // The round trip is the real rule: whatever the quoting looks like, Split must return the
        // same words, including the empty one and those with outer spaces.
        EXPECT_EQ(Split(joined), c.arguments) << c.name;
    }
}

TEST(RV_AppArguments, SplitTakesUnquotedWordsAtWhiteSpace)
{
    // A run of spaces or a tab separates words just once, and the blanks at either end yield no
    // empty word. Blanks inside quotes stay, as in "out dir/x.png".
    EXPECT_EQ(Split("  -r   file.vlmr\t-o \"out dir/x.png\" "),
              (std::vector<std::string>{"-r", "file.vlmr", "-o", "out dir/x.png"}));
    EXPECT_EQ(Split(""), std::vector<std::string>{});
    // A null command line counts as an empty one.
    EXPECT_EQ(Split(nullptr), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Run and quit
// ---------------------------------------------------------------------------------------------

TEST_F(RV_AppTest, ConstructionSetsTheApplicationObject)
{
    {
        // The inner block ends the object's life before the last check, so that the destructor's
        // clearing of gApp can be seen.
        TestApp app;
        EXPECT_EQ(RV_App::gApp, &app);
        EXPECT_STREQ(app.Name(), "Velmora");
        EXPECT_EQ(app.PlatformApp(), nullptr);
        EXPECT_FALSE(app.IsQuitting());
    }
    EXPECT_EQ(RV_App::gApp, nullptr);
}

TEST_F(RV_AppTest, QuitInsideReadyToRunSkipsTheLoopButStillQuitsAndSaves)
{
    // The application's file is written only if its folder is already there; without this line the
    // last check would find no file.
    std::filesystem::create_directories(AppFolder());
    TestApp app;
    app.Prefs()->Set("UserKey", "1");
    app.AppPrefs()->Set("AppKey", "2");
    bool loopRan = false;
    app.onReady = [&](TestApp* self) {
        // The task would run only if Run entered the loop. It also quits the loop, so a failure
        // shows up as loopRan being true and not as a test that hangs.
        fBackend.Post([&] {
            loopRan = true;
            fBackend.QuitEventLoop();
        });
        self->Quit();
    };
    gStartupFilePath = "/docs/start.vlmr";
    app.Run();
    // The path is a global that outlives this test, so it is emptied again for the tests that
    // follow.
    gStartupFilePath = "";
    EXPECT_FALSE(loopRan);
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_EQ(app.events, (std::vector<std::string>{"ready", "quit"}));
    EXPECT_EQ(app.startup, "/docs/start.vlmr");
    EXPECT_NE(ReadFile(UserFile()).find("\"UserKey\"\t\"1\"\n"), std::string::npos);
    // The entire file is compared: one entry, written as quoted key, tab, quoted value and line
    // feed.
    EXPECT_EQ(ReadFile(AppFile()), "\"AppKey\"\t\"2\"\n");
}

TEST_F(RV_AppTest, EventLoopRunsUntilAMessageQuits)
{
    TestApp app;
    app.onReady = [&](TestApp* self) {
        // All three are queued before the loop starts. The second one makes HandleMessage call
        // Quit, and OnQuit then follows directly, with the third message still waiting.
        fBackend.PostMessage(self, new RV_Message(3111));
        fBackend.PostMessage(self, new RV_Message(-1008));
        fBackend.PostMessage(self, new RV_Message(5));  // after the quit: not delivered
    };
    app.Run();
    EXPECT_EQ(app.events, (std::vector<std::string>{"ready", "message 3111", "message -1008", "quit"}));
}

TEST_F(RV_AppTest, PreferencesRoundTripThroughTheFiles)
{
    std::filesystem::create_directories(AppFolder());
    {
        TestApp first;
        first.onReady = [](TestApp* self) { self->Quit(); };
        // Values set as late as in OnQuit must reach the files, so saving has to come after this
        // hook.
        first.onQuit = [](TestApp* self) {
            self->Prefs()->Set("ProjWidth", 872);
            // The inner quotes would break the line format, so they are stored as apostrophes. The
            // second run therefore reads back a 'b' where a "b" was set.
            self->Prefs()->Set("Recent", "/home/me/My Films/a \"b\".vlmr");
            self->AppPrefs()->Set("Installed", true);
        };
        first.Run();
    }
    // Every line of both files is a quoted key, a tab and a quoted value.
    for (const std::string& file : {UserFile(), AppFile()}) {
        std::istringstream lines(ReadFile(file));
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            EXPECT_EQ(line.front(), '"') << line;
            EXPECT_EQ(line[tab - 1], '"') << line;
            EXPECT_EQ(line[tab + 1], '"') << line;
            EXPECT_EQ(line.back(), '"') << line;
            // Four quotes, two around the key and two around the value, prove that none is left
            // inside either text.
            EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 4) << line;
        }
        // An empty file would pass the loop above without one check, so at least one line is
        // demanded.
        EXPECT_GT(count, 0) << file;
    }

    // A new object that never sets these values; what its script reads can only have come from the
    // files of the first run.
    TestApp second;
    int width = 0;
    RV_String recent;
    bool installed = false;
    second.onReady = [&](TestApp* self) {
        self->Prefs()->Get("ProjWidth", &width);
        self->Prefs()->Get("Recent", &recent);
        self->AppPrefs()->Get("Installed", &installed);
        self->Quit();
    };
    second.Run();
    EXPECT_EQ(width, 872);
    EXPECT_EQ(recent, "/home/me/My Films/a 'b'.vlmr");
    EXPECT_TRUE(installed);
}

TEST_F(RV_AppTest, DefaultsStayWhenNoFileExistsAndTheAppFolderIsNeverCreated)
{
    TestApp app;
    // Set before Run as a program sets its defaults. Run reads the preferences afterwards, and a
    // file that does not exist must leave these values alone.
    app.Prefs()->Set("Default", 3);
    app.AppPrefs()->Set("AppDefault", 4);
    int value = 0;
    app.onReady = [&](TestApp* self) {
        self->Prefs()->Get("Default", &value);
        self->Quit();
    };
    app.Run();
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(Exists(UserFile()));
    EXPECT_FALSE(Exists(AppFolder()));
}

// A run that saves no settings (a command-line render) still reads them where they lie, and makes
// no folder for them in the user's configuration folder, whether that folder is there or not.
TEST_F(RV_AppTest, ARunThatSavesNoSettingsReadsThemAndMakesNoFolder)
{
    auto runWithoutSaving = [](std::string* read) {
        TestApp app;
        app.SetWritesPreferences(false);
        app.onReady = [read](TestApp* self) {
            RV_String value;
            // The target changes only if the key is found, so the two runs before the file exists
            // leave it empty.
            if (self->Prefs()->Get("Kept", &value))
                *read = value;
            self->Quit();
        };
        app.Run();
    };
    std::string read;
    // First run: no configuration folder at all. The second has an empty one and the third a
    // stored file, so reading is tested apart from the making of folders.
    runWithoutSaving(&read);
    EXPECT_FALSE(Exists(ConfigHome())) << "the configuration folder was made";
    std::filesystem::create_directories(ConfigHome());
    runWithoutSaving(&read);
    EXPECT_TRUE(std::filesystem::is_empty(ConfigHome())) << "a folder was made in it";

    const std::string stored = "\"Kept\"\t\"as the window saved it\"\n";
    WriteFile(UserFile(), stored);
    runWithoutSaving(&read);
    EXPECT_EQ(read, "as the window saved it");
    // Compared as a whole, since even rewriting the same settings in another form would count as
    // saving.
    EXPECT_EQ(ReadFile(UserFile()), stored);
}

TEST_F(RV_AppTest, DamagedPreferenceLineCostsOnlyThatLine)
{
    WriteFile(UserFile(), "\"a\"\t\"1\"\nthis line was mangled\n\"b\"\t\"2\"\n");
    TestApp app;
    std::string a, b;
    app.onReady = [&](TestApp* self) {
        RV_String text;
        if (self->Prefs()->Get("a", &text))
            a = text;
        if (self->Prefs()->Get("b", &text))
            b = text;
        self->Quit();
    };
    app.Run();
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "2");
    // The damaged line is skipped on reading and does not come back when Run saves the file at its
    // end.
    EXPECT_EQ(ReadFile(UserFile()).find("mangled"), std::string::npos);
}

TEST_F(RV_AppTest, LocaleOfTheUserReplacesTheStoredOne)
{
    struct Case {
        const char* name;
        const char* lang;
        const char* language;
        std::vector<const char*> files;
        const char* expected;
    } cases[] = {
        {"plain C", "C", nullptr, {"JA"}, "EN"},
        {"Japanese with its file", "ja_JP.UTF-8", nullptr, {"JA"}, "JA"},
        {"Japanese without a file", "ja_JP.UTF-8", nullptr, {"FR"}, "EN"},
        {"traditional Chinese", "zh_TW.UTF-8", nullptr, {"ZH-T", "JA"}, "ZH-T"},
        {"language list", "fr_FR.UTF-8", "de:fr", {"FR", "DE"}, "DE"},
        {"list ignored for C", "C", "fr", {"FR"}, "EN"},
    };
    for (const Case& c : cases) {
        // The files present decide the outcome, so those of the case before must go. Japanese with
        // only a French file, for one, has to end as "EN".
        std::filesystem::remove_all(ShareDir() + "/Strings");
        for (const char* code : c.files)
            WriteFile(ShareDir() + "/Strings/Strings." + code + ".txt", "/Strings/OK=OK\n");
        setenv("LANG", c.lang, 1);
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        else
            unsetenv("LANGUAGE");
        // Written anew for each case because the run before has saved its own locale. "XX" matches
        // no case, so finding it afterwards would mean that the stored value had won.
        WriteFile(UserFile(), "\"Locale\"\t\"XX\"\n");
        TestApp app;
        RV_String locale;
        app.onReady = [&](TestApp* self) {
            self->Prefs()->Get("Locale", &locale);
            self->Quit();
        };
        app.Run();
        EXPECT_EQ(locale, c.expected) << c.name;
    }
}

TEST_F(RV_AppTest, AppLockIsRecursiveAndExcludesOtherThreads)
{
    TestApp app;
    ASSERT_TRUE(app.Lock(-1));
    // The second lock by the same thread succeeds at once and adds a level, which is why two
    // Unlock calls follow before another thread can get in.
    ASSERT_TRUE(app.Lock(0));
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = app.Lock(0); });
    // Joining before the check makes the plain bool enough: the thread has finished writing it by
    // then.
    other.join();
    EXPECT_FALSE(otherGotIt);
    app.Unlock();
    app.Unlock();
    std::thread again([&] {
        otherGotIt = app.Lock(100);
        // The lock belongs to the thread that took it, so it is given back here and not after the
        // join.
        if (otherGotIt)
            app.Unlock();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

TEST_F(RV_AppTest, LaunchUrlWritesARedirectPageWithEscapedUrl)
{
    TestApp app;
    app.LaunchURL("http://example.com/?q=\"a\"&b=<c>");
    const std::string page = ConfigHome() + "/Orvane/Velmora/8.0.1/.temp.html";
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_EQ(std::string(fBackend.LaunchedFiles()[0]), page);
    // Quotes, angle brackets and the ampersand become entities, each once: the "&" in "&quot;" is
    // not escaped again. The page uses this text in three places, two attributes and the visible
    // link.
    const std::string escaped = "http://example.com/?q=&quot;a&quot;&amp;b=&lt;c&gt;";
    EXPECT_EQ(ReadFile(page),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
              "<html>\n<head>\n<title>Redirect</title>\n"
              "<meta http-equiv=\"REFRESH\" content=\"0;url=" +
                  escaped +
                  "\">\n"
                  "</head>\n<body>\n<a href=\"" +
                  escaped + "\">" + escaped +
                  "</a>\n"
                  "</body>\n</html>\n");
}

TEST_F(RV_AppTest, LaunchFileGoesToTheDesktop)
{
    TestApp app;
    app.LaunchFile("/home/me/Manuals/English/QuickStart.pdf");
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    // A file goes to the desktop under its own path, with no redirect page in between as there is
    // for a URL.
    EXPECT_STREQ(fBackend.LaunchedFiles()[0], "/home/me/Manuals/English/QuickStart.pdf");
}

TEST_F(RV_AppTest, FrameworkStartsAndStopsItsServices)
{
    RV_App::InitRVSystem();
    EXPECT_NE(gFTLibrary, nullptr);
    EXPECT_TRUE(RV_ImageOps::gAlphaInit.load());
    RV_App::ShutdownRVSystem();
    // Shutdown must reset the globals as well as free what they point to, so that a later check
    // for null tells the truth.
    EXPECT_EQ(gFTLibrary, nullptr);
    EXPECT_EQ(RV_App::gRegularFont, nullptr);
}
