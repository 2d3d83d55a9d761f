// The application object: the argument tokenizer, the settings' defaults, reading and writing, and
// the preference housekeeping of a real start (through the built program).
#include "src/quro.h"

#include "lib_quro/quro_scriptmanagerhook.h"
#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "src/scripting/scriptmanager.h"
#include "src/stylewnd.h"
#include "velmora_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;
namespace fs = std::filesystem;

// Settings, the argument string and the installed script manager are static, so a test's changes
// would reach the next one; TearDown puts the arguments and settings back. Tests here construct
// their own Quro where they need one, after SetUp has started the image loader.
class QuroTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    void TearDown() override
    {
        RV_App::fArguments = "";
        // The defaults are restored while the image loader is still up, because PreferredFormat's
        // default is tied to the number of write formats the loader reports.
        Quro::SetDefaultSettings();
        RV_ImageIo::ExitImageLoader();
    }
};

// Quitting destroys the manager: every script's SavePrefs writes into the user preferences, which
// the application saves after the quit hook; the layers no longer see a script host.
TEST_F(QuroTest, QuitLetsTheScriptsSaveTheirPreferencesAndUninstallsTheManager)
{
    Sandbox box;
    // The script does nothing but store one key from SavePrefs, so finding KeeperKey later proves
    // that the hook ran during the quit.
    box.Write("scripts/tool/keeper.lua",
              "ScriptName = \"T_Keeper\"\nT_Keeper = {}\n"
              "function T_Keeper:SavePrefs(prefs) prefs:SetString(\"KeeperKey\", \"kept\") end\n");
    Quro app;
    ScriptManager* manager = Quro::GetScriptManager();
    ASSERT_NE(manager, nullptr);
    // A new manager holds no scripts, so the folder has to be set before the reload that fills
    // fTools.
    manager->SetScriptsFolder(box.File("scripts").c_str());
    manager->ReloadScripts();
    // Stops here if the script did not load; otherwise a missing KeeperKey below would look like a
    // fault of the quit.
    ASSERT_EQ(manager->fTools.Count(), 1);
    // The manager pointer dangles from here on, so the checks below go through the accessors,
    // which must all give null.
    app.OnQuit();
    RV_String value;
    EXPECT_TRUE(app.Prefs()->Get("KeeperKey", &value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(Quro::GetScriptManager(), nullptr);
    EXPECT_EQ(QuroScriptManager(), nullptr);
    EXPECT_EQ(QuroScriptHost(), nullptr);
}

// NextArgument takes one token off the front of RV_App::fArguments at each call and returns an
// empty string when nothing is left.
TEST_F(QuroTest, NextArgumentSplitsTheJoinedCommandLine)
{
    struct Case {
        const char* joined;
        std::vector<std::string> tokens;
    };
    // Quotes group blanks into one token and are dropped, while blanks just inside them are
    // trimmed. Quotes within a quoted token stay, even one followed by a blank: "say "hi" there" x
    // gives say "hi" there, then x. The last case holds a UTF-8 no-break space (C2 A0), which must
    // not split the word.
    const std::vector<Case> cases = {
        {"", {}},
        {"\"-r\" \"/tmp/my scene.vlmr\"", {"-r", "/tmp/my scene.vlmr"}},
        {"\"-R\" \"a.vlmr\"", {"-R", "a.vlmr"}},
        {"  -v\t -o   out.png ", {"-v", "-o", "out.png"}},
        {"\"say \"hi\" there\" x", {"say \"hi\" there", "x"}},
        {"\"  padded  \"", {"padded"}},
        {"caf\xC3\xA9\xC2\xA0x y", {"caf\xC3\xA9\xC2\xA0x", "y"}},  // bytes >= 128 are never blanks
    };
    Quro app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        RV_App::fArguments = c.joined;
        std::vector<std::string> tokens;
        // An empty token is the end mark, so the loop stops at the first one.
        for (RV_String t = app.NextArgument(); !t.IsEmpty(); t = app.NextArgument())
            tokens.push_back(static_cast<const char*>(t));
        EXPECT_EQ(tokens, c.tokens);
        // Trailing blanks must be consumed too: after out.png in the fourth case one blank is
        // left, and the final call that returns empty has to remove it.
        EXPECT_TRUE(RV_App::fArguments.IsEmpty());
    }
}

TEST_F(QuroTest, ConstructionGivesEverySettingItsDefault)
{
    // Each of these is set away from its default first, so the checks below pass only if the
    // constructor itself resets it, not because a static initial value or an earlier TearDown left
    // it right.
    QuroGlobals::QualityFlags = 1;
    QuroGlobals::ProjWidth = 5;
    QuroGlobals::GridOn = true;
    QuroGlobals::StartupFile = "elsewhere";
    gAdvancedStyleWnd = true;
    RV_App::gDisableCursors = true;
    Quro app;
    EXPECT_EQ(Quro::QuroApp(), &app);
    // The manager exists, installed for the layers (which get its documents' host), with its
    // modules and no scripts.
    ASSERT_NE(Quro::GetScriptManager(), nullptr);
    EXPECT_EQ(QuroScriptManager(), Quro::GetScriptManager());
    EXPECT_EQ(QuroScriptHost(), &Quro::GetScriptManager()->fDocumentLua);
    EXPECT_EQ(Quro::GetScriptManager()->fTools.Count(), 0);
    EXPECT_EQ(app.MainWnd(), nullptr);
    EXPECT_STREQ(app.Name(), "Velmora Pro");
    EXPECT_EQ(gQuroAppName, "Velmora Pro");
    // This is the value before any preferences are read; ReadSettings adds bit 0x10 even when
    // nothing is stored, which is why the reading test below expects 0x67E.
    EXPECT_EQ(QuroGlobals::QualityFlags, 0x66E);
    // One past the number of write formats, so the value depends on which formats the loader
    // offers and cannot be a fixed number here.
    EXPECT_EQ(QuroGlobals::PreferredFormat, RV_ImageIo::CountWriteFormats() + 1);
    EXPECT_EQ(QuroGlobals::ProjWidth, 872);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjFPS, 24.0f);
    EXPECT_EQ(QuroGlobals::BackCol.g, 242);
    EXPECT_EQ(QuroGlobals::ProjBackCol.r, 234);
    EXPECT_FALSE(QuroGlobals::GridOn);
    EXPECT_TRUE(QuroGlobals::GridSnapping);
    EXPECT_EQ(QuroGlobals::GridSize, 20);
    EXPECT_EQ(QuroGlobals::StartupFile, "Startup");
    EXPECT_EQ(QuroGlobals::KorvuAppDir, "");
    EXPECT_EQ(QuroGlobals::KorvuUnsupportedEditions[0], "");
    EXPECT_EQ(QuroGlobals::KorvuUnsupportedEditions[1], "");
    EXPECT_FALSE(gAdvancedStyleWnd);
    EXPECT_FALSE(RV_App::gDisableCursors);
    // No window yet: no cursors either.
    EXPECT_EQ(QuroGlobals::Curs_crosshair, nullptr);
}

// ReadSettings does not take every stored value as it stands: some quality bits are forced, gap
// filling is held off, and a path to a missing movie is dropped.
TEST_F(QuroTest, ReadingAdjustsWhatTheRulesSay)
{
    Sandbox box;
    box.Write("movie.mov", "x");
    // In keys and previousMovie, "@" stands for the path of the sandbox's movie.mov, which is
    // known only at run time.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        int quality;
        const char* previousMovie;
    };
    // The quality results all fit (value & ~0x101) | 0x21E. Stored 0 gives 0x21E; stored 2047
    // (0x7FF) loses 0x101 and gives 0x6FE; with nothing stored the default 0x66E gains 0x10 and
    // gives 0x67E.
    const std::vector<Case> cases = {
        {"nothing stored", {}, 0x67E, ""},
        {"quality 0", {{"QualityFlags", "0"}}, 0x21E, ""},
        {"quality 0x7FF", {{"QualityFlags", "2047"}}, 0x6FE, ""},
        {"gap filling stays off", {{"GapFilling", "TRUE"}}, 0x67E, ""},
        {"a movie that is gone is forgotten", {{"PreviousExportedMovie", "/no/such/movie.mov"}}, 0x67E, ""},
        {"a movie that exists stays", {{"PreviousExportedMovie", "@"}}, 0x67E, "@"},
    };
    Quro app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the static settings, so without this reset the quality stored by one
        // case would still be there for the next case that stores none.
        Quro::SetDefaultSettings();
        RV_Message prefs;
        const std::string movie = box.File("movie.mov");
        for (const auto& key : c.keys)
            prefs.Set(key.first, std::string(key.second) == "@" ? movie.c_str() : key.second);
        Quro::ReadSettings(&prefs);
        EXPECT_EQ(QuroGlobals::QualityFlags, c.quality);
        // Holds for every case, including the one that stores TRUE.
        EXPECT_FALSE(QuroGlobals::GapFilling);
        EXPECT_EQ(std::string(QuroGlobals::PreviousExportedMovie),
                  std::string(c.previousMovie) == "@" ? movie : c.previousMovie);
    }
}

// One key of each kind is stored (colour, int, float, bool, text), along with a text where a
// number is expected.
TEST_F(QuroTest, StoredValuesOfEveryTypeReplaceTheDefaults)
{
    Quro app;
    RV_Message prefs;
    prefs.Set("QuroColBack", rgb_color{1, 2, 3, 4});
    prefs.Set("ProjWidth", 640);
    prefs.Set("ProjFPS", 12.5f);
    prefs.Set("AutoSave", false);
    prefs.Set("InsertTextText", "Hello");
    prefs.Set("DisableCursors", true);
    prefs.Set("AdvancedStyle", true);
    prefs.Set("ProjEnd", "not a number");
    Quro::ReadSettings(&prefs);
    EXPECT_EQ(QuroGlobals::BackCol.r, 1);
    EXPECT_EQ(QuroGlobals::BackCol.a, 4);
    EXPECT_EQ(QuroGlobals::ProjWidth, 640);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjFPS, 12.5f);
    EXPECT_FALSE(QuroGlobals::AutoSave);
    EXPECT_EQ(QuroGlobals::InsertText_Text, "Hello");
    EXPECT_TRUE(RV_App::gDisableCursors);
    EXPECT_TRUE(gAdvancedStyleWnd);
    // "not a number" does not convert, so ProjEnd keeps its default of 240 instead of becoming 0.
    EXPECT_EQ(QuroGlobals::ProjEnd, 240);
}

TEST_F(QuroTest, WritingStoresEveryKeyButNoCredentials)
{
    Quro app;
    // Both credentials are filled in, so their absence from the message is WriteSettings' doing
    // and not the result of empty values.
    QuroGlobals::YouTubeUsername = "someone";
    QuroGlobals::YouTubePassword = "secret";
    QuroGlobals::ProjHeight = 300;
    RV_Message prefs;
    Quro::WriteSettings(&prefs);
    // Must match what WriteSettings stores, key for key and without duplicates: a listed key that
    // is not written fails the loop, and a written key that is not listed fails the count after
    // it.
    const char* keys[] = {
        "QuroColBack",
        "QuroColObj",
        "QuroColSel",
        "QuroColInac",
        "QuroColFill",
        "QuroColLine",
        "QualityFlags",
        "PreferredFormat",
        "AutoLockKeys",
        "ScaleCompensation",
        "GapFilling",
        "CurveInterpretation",
        "ImageSamplingMode",
        "ConstructionCurves",
        "AutoNaming",
        "InlineLayerNaming",
        "ZoomBox",
        "MasterAnimChannel",
        "MarkZero",
        "DisableDrawingToolsNonZero",
        "DisableAudioFeedback",
        "SMPTE",
        "DegreesInTimeline",
        "DisableCursors",
        "InsertTextFont",
        "InsertTextText",
        "InsertTextFill",
        "InsertTextStroke",
        "InsertTextOneFill",
        "InsertText_CenterH",
        "DefaultInterp",
        "StartupFile",
        "AutoSave",
        "ProjWidth",
        "ProjHeight",
        "ProjFPS",
        "ProjStart",
        "ProjEnd",
        "ProjBackCol",
        "ProjDofEnabled",
        "ProjDofDistance",
        "ProjDofRange",
        "ProjDofBlur",
        "ProjEnable3D",
        "ProjDepthSort",
        "ProjDistanceSort",
        "ProjNoise",
        "ProjRenderStyleFill",
        "ProjRenderStyleLine",
        "ProjRenderStyleLayer",
        "CharWizLineWidth",
        "TopStatusBar",
        "BeginnerMode",
        "UseKorvuLibrary",
        "AdvancedStyle",
        "KorvuAppDir",
        "KorvuUnsupportedEdition1",
        "KorvuUnsupportedEdition2",
        "PreviousExportedMovie",
        "YouTubePrivateUploads",
        "WelcomeScreen",
    };
    for (const char* key : keys) {
        // Each value is asked for as text whatever type it was stored with, since only the key's
        // presence matters here.
        const char* text = nullptr;
        EXPECT_TRUE(prefs.Get(key, &text)) << key;
    }
    // The exact count also rules out credentials stored under a key name that the two checks below
    // do not know.
    EXPECT_EQ(prefs.CountKeys(), static_cast<int>(sizeof keys / sizeof keys[0]));
    int height = 0;
    ASSERT_TRUE(prefs.Get("ProjHeight", &height));
    EXPECT_EQ(height, 300);
    const char* text = nullptr;
    EXPECT_FALSE(prefs.Get("YTU", &text));
    EXPECT_FALSE(prefs.Get("YTP", &text));

    // What was written reads back as the same settings.
    Quro::SetDefaultSettings();
    // The settings were reset just before, so the 300 can come only from the message and not from
    // the assignment at the top.
    Quro::ReadSettings(&prefs);
    EXPECT_EQ(QuroGlobals::ProjHeight, 300);
}

TEST_F(QuroTest, LibraryFolderIsMadeUnderTheSharedDocuments)
{
    Sandbox box;
    const char* saved = getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards saved serves
    // only to tell a variable that was set from one that was not.
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", box.File("data").c_str(), 1);
    Quro app;
    // Asked for while XDG_DATA_HOME points into the sandbox; the variable is put back before the
    // checks.
    const RV_Path folder = app.LibraryFolder();
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(std::string(folder), box.File("data/Orvane/Velmora Pro/8/Library"));
    // Nothing in the test makes this folder, so LibraryFolder must create the whole path as well
    // as name it.
    EXPECT_TRUE(fs::is_directory(static_cast<const char*>(folder)));
}

// A real start and quit: the preference file as the program leaves it. A start that hands its
// document to the instance on its display (the test's listener here) ends normally, writing it.
TEST(QuroStart, PreferencesWithoutTheVersionKeyAreCleared)
{
    struct Case {
        const char* name;
        std::string stored;
        bool recentKept;
        int quality;
    };
    // The presence of QuroVersion decides, not its value: 2000 differs from the 2109 written back,
    // yet the recent file stays and the stored quality 0 is read as 0x21E. Without the key the
    // same quality is discarded and the default 0x67E results.
    const std::vector<Case> cases = {
        {"first launch", "", false, 0x67E},
        {"written by a build without the version key",
         "\"RecentFile1\"\t\"/x/a.vlmr\"\n\"QualityFlags\"\t\"0\"\n", false, 0x67E},
        {"current preferences",
         "\"QuroVersion\"\t\"2000\"\n\"RecentFile1\"\t\"/x/a.vlmr\"\n\"QualityFlags\"\t\"0\"\n", true, 0x21E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // Empty text means no preference file at all, as on a first launch.
        if (!c.stored.empty())
            box.Write(box.PrefsFile(), c.stored);
        // A render reads the preferences and writes none, nor does a refused start.
        const Result r = box.RunHandingOver("a.vlmr");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.handedOver, 1);
        RV_Message prefs;
        prefs.Load(box.File(box.PrefsFile()).c_str());
        RV_String version;
        ASSERT_TRUE(prefs.Get("QuroVersion", &version));
        EXPECT_EQ(version, "2109");
        RV_String locale;
        EXPECT_TRUE(prefs.Get("Locale", &locale));
        RV_String recent;
        EXPECT_EQ(prefs.Get("RecentFile1", &recent), c.recentKept);
        // Starts at a value no case expects, so a failed read cannot pass for a stored one;
        // welcome below starts false for the same reason.
        int quality = -1;
        EXPECT_TRUE(prefs.Get("QualityFlags", &quality));
        EXPECT_EQ(quality, c.quality);
        bool welcome = false;
        EXPECT_TRUE(prefs.Get("WelcomeScreen", &welcome));
        EXPECT_TRUE(welcome);
    }
}

// Without a display the window session never starts: one line on standard error, status 1.
TEST(QuroStart, WithoutADisplayTheWindowSaysSoOnOneLine)
{
    // The cast gives both list elements one type; a bare nullptr beside a string literal would
    // leave the list's type undeducible.
    for (const char* display : {static_cast<const char*>(nullptr), ":4242"}) {
        SCOPED_TRACE(display ? display : "unset");
        Sandbox box;
        const Result r = box.Run({}, display);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Must come before the newline check: on empty text find returns npos and size() - 1 wraps
        // round to that same value, so the comparison would pass.
        ASSERT_FALSE(r.err.empty());
        // The first newline is also the last character, which means exactly one complete line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find("the editing window needs a display"), std::string::npos) << r.err;
    }
}

// A start that is refused writes no settings: none where there were none, and stored ones (here
// without the version key, which a start that runs would clear) stay as they were.
TEST(QuroStart, ARefusedStartWritesNoSettings)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* display;
        int status;
    };
    // A display failure ends with status 1, a command line that is not understood with status 2.
    const Case cases[] = {
        {"no display", {}, nullptr, 1},
        {"a display that cannot be opened", {"a.vlmr"}, ":4242", 1},
        {"an unknown option", {"--no-such-option"}, nullptr, 2},
    };
    const std::string stored = "\"RecentFile1\"\t\"/x/a.vlmr\"\n";
    for (const Case& c : cases) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? ", settings stored" : ", none stored"));
            // A fresh sandbox for each combination, so a file stored or written in one run cannot
            // be found by the next.
            Sandbox box;
            if (before)
                box.Write(box.PrefsFile(), stored);
            const Result r = box.Run(c.args, c.display);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (before)
                EXPECT_EQ(box.Read(box.PrefsFile()), stored);
            else
                EXPECT_FALSE(fs::exists(box.File(box.PrefsFile())));
        }
    }
}

}  // namespace
