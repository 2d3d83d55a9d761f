/*
 * Checks the typed preferences a script stores and the key and mouse events it receives.
 * ScriptPrefs keeps its values as text in an RV_Message, so the tests either read that text back
 * directly after a setter or plant raw text before a getter. The restart test carries the same
 * keys through two application runs, with the settings file as the link between them. The event
 * tests fill an event through its setters and compare the fields a script would see.
 */
#include "src/scripting/rv_pkg_quro.h"

#include "rv_platform/rv_message.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <clocale>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reads the record directly, bypassing the ScriptPrefs getters, so a setter is tested on its own.
// The marker for a missing key keeps it distinct from a key stored with empty text.
std::string Stored(const RV_Message& record, const char* key)
{
    const char* text = nullptr;
    return record.Get(key, &text) ? text : "<absent>";
}

// ============================================================================================
// ScriptPrefs
// ============================================================================================

TEST(ScriptPrefs, WritesTheTextsOfEachType)
{
    RV_Message record;
    ScriptPrefs prefs(&record);
    prefs.SetFloat("f", 0.5f);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    prefs.SetInt("i", -2147483647 - 1);
    prefs.SetBool("t", true);
    prefs.SetBool("n", false);
    // Every double quote is dropped, inner ones included: "a"b" is stored as ab, and a lone pair
    // of quotes leaves an empty text under a key that still exists.
    prefs.SetString("s", "\"a\"b\"");
    prefs.SetString("q", "\"\"");
    prefs.SetString("plain", "x y");
    EXPECT_EQ(Stored(record, "f"), "0.500000");
    EXPECT_EQ(Stored(record, "i"), "-2147483648");
    EXPECT_EQ(Stored(record, "t"), "TRUE");
    EXPECT_EQ(Stored(record, "n"), "FALSE");
    EXPECT_EQ(Stored(record, "s"), "ab");
    EXPECT_EQ(Stored(record, "q"), "");
    EXPECT_EQ(Stored(record, "plain"), "x y");

    // Setting again replaces the value in place.
    prefs.SetInt("f", 3);
    EXPECT_EQ(Stored(record, "f"), "3");
    // Seven different names were set above, so a count of eight would mean the second write to f
    // had added an entry.
    EXPECT_EQ(record.CountKeys(), 7);
}

TEST(ScriptPrefs, FloatsUseThePointUnderAGermanLocale)
{
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string old = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale (tools/install-deps generates it)";
    RV_Message record;
    ScriptPrefs prefs(&record);
    prefs.SetFloat("f", 0.5f);
    prefs.SetFloat("g", -1234.25f);
    const std::string f = Stored(record, "f"), g = Stored(record, "g");
    // Reading back must also happen before the locale is restored; a parser expecting a decimal
    // comma would stop at the point and give 0 instead of 0.5.
    const float back = prefs.GetFloat("f", 0);
    setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(f, "0.500000");
    EXPECT_EQ(g, "-1234.250000");
    EXPECT_FLOAT_EQ(back, 0.5f);
}

TEST(ScriptPrefs, ReadsTheStoredTextOrTheDefault)
{
    RV_Message record;
    ScriptPrefs prefs(&record);
    struct BoolRow {
        const char* text;
        bool expected;
    };
    // Only 1, true, True and TRUE count as true here. Any other stored text in the table, even an
    // empty one, reads as false.
    const BoolRow bools[] = {{"Yes", false}, {"1", true},  {"True", true}, {"TRUE", true},
                             {"true", true}, {"0", false}, {"", false},    {"01", false}};
    for (const BoolRow& row : bools) {
        record.Set("b", row.text);
        // Asking with both defaults shows that the default plays no part once the key exists.
        EXPECT_EQ(prefs.GetBool("b", true), row.expected) << row.text;
        EXPECT_EQ(prefs.GetBool("b", false), row.expected) << row.text;
    }
    EXPECT_TRUE(prefs.GetBool("absent", true));
    EXPECT_FALSE(prefs.GetBool("absent", false));

    struct NumberRow {
        const char* text;
        float asFloat;
        int asInt;
    };
    // Unlike booleans, text that does not start with a number falls back to the default. A leading
    // number is enough, so 12x gives 12, and -0.25 read as an int gives 0, not the default 7.
    const NumberRow numbers[] = {
        {"abc", 7.5f, 7},
        {"", 7.5f, 7},
        {"12x", 12, 12},
        {"-0.25", -0.25f, 0},
    };
    for (const NumberRow& row : numbers) {
        record.Set("n", row.text);
        EXPECT_FLOAT_EQ(prefs.GetFloat("n", 7.5f), row.asFloat) << row.text;
        EXPECT_EQ(prefs.GetInt("n", 7), row.asInt) << row.text;
    }
    EXPECT_FLOAT_EQ(prefs.GetFloat("absent", 1.5f), 1.5f);
    EXPECT_EQ(prefs.GetInt("absent", -3), -3);

    record.Set("s", "stored");
    EXPECT_STREQ(prefs.GetString("s", "def"), "stored");
    const char* def = "def";
    // Compares addresses, not characters: the caller's own default pointer comes back.
    EXPECT_EQ(prefs.GetString("absent", def), def);
}

TEST(ScriptPrefs, WithoutARecordReadsDefaultsAndStoresNothing)
{
    // A null record is allowed: setters do nothing and getters return the default they are given.
    ScriptPrefs prefs(nullptr);
    prefs.SetString("s", "x");
    prefs.SetFloat("f", 1);
    prefs.SetInt("i", 1);
    prefs.SetBool("b", true);
    EXPECT_STREQ(prefs.GetString("s", "d"), "d");
    EXPECT_EQ(prefs.GetFloat("f", 2), 2);
    EXPECT_EQ(prefs.GetInt("i", 2), 2);
    EXPECT_FALSE(prefs.GetBool("b", false));
}

// An application whose start-up hook runs a step over the script preferences of its user record and
// quits at once: Run then writes the user preference file.
class PrefsApp : public RV_App {
public:
    // The name and version here recur in the settings path that the restart test reads, so they
    // must change together.
    explicit PrefsApp(std::function<void(ScriptPrefs&)> step) : RV_App("Velmora", "8.0.1", false), fStep(step)
    {}
    void ReadyToRun(const char*) override
    {
        ScriptPrefs prefs(Prefs());
        fStep(prefs);
        Quit();
    }

private:
    std::function<void(ScriptPrefs&)> fStep;
};

class ScriptPrefsRestartTest : public RV_PlatformTest {};

TEST_F(ScriptPrefsRestartTest, KeysSurviveQuitAndRestart)
{
    {
        // The inner block destroys the first application before the second is built, so the values
        // can only travel through the saved file.
        PrefsApp first([](ScriptPrefs& prefs) {
            prefs.SetString("MyTool.name", "say \"hi\"");
            prefs.SetFloat("MyTool.width", 0.25f);
            prefs.SetInt("MyTool.count", 42);
            prefs.SetBool("MyTool.on", true);
        });
        first.Run();
    }
    const std::string file = ConfigHome() + "/Orvane/Velmora/8.0.1/Velmora8.0.1.user.settings";
    // In the file, each entry is a quoted key, a tab and a quoted value.
    EXPECT_NE(ReadFile(file).find("\"MyTool.width\"\t\"0.250000\"\n"), std::string::npos) << ReadFile(file);

    // These starting values, like the defaults passed below, differ from the stored ones, so a
    // hook that never ran or a lost key fails the checks.
    std::string name;
    float width = 0;
    int count = 0;
    bool on = false;
    PrefsApp second([&](ScriptPrefs& prefs) {
        name = prefs.GetString("MyTool.name", "");
        width = prefs.GetFloat("MyTool.width", 0);
        count = prefs.GetInt("MyTool.count", 0);
        on = prefs.GetBool("MyTool.on", false);
    });
    second.Run();
    EXPECT_EQ(name, "say hi");
    EXPECT_FLOAT_EQ(width, 0.25f);
    EXPECT_EQ(count, 42);
    EXPECT_TRUE(on);
}

// ============================================================================================
// Events
// ============================================================================================

TEST(KeyEvent, KeysGiveTheirCodeLowByteAndModifiers)
{
    struct Row {
        const char* name;
        int code;
        unsigned modifiers;
        unsigned char byte;
        bool shift, ctrl, alt;
    };
    // The expected byte is the code modulo 256: -31 gives 256 - 31 = 225, and 0x161 gives 0x61,
    // while keyCode keeps the full value.
    const Row rows[] = {
        {"Return", -1, 0, 255, false, false, false},
        {"a with Shift and Ctrl", 97, kShiftModifier | kCommandModifier, 97, true, true, false},
        {"Escape with Alt", -2, kOptionModifier, 254, false, false, true},
        {"F12", -31, 0, 225, false, false, false},
        {"a code above a byte", 0x161, 0, 0x61, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyEvent event;
        auto* view = reinterpret_cast<QuroView*>(&event);  // only compared
        event.SetKey(view, row.code, row.modifiers);
        EXPECT_EQ(event.view, view);
        EXPECT_EQ(event.keyCode, row.code);
        // Without the cast, a signed char would make 255 compare as -1.
        EXPECT_EQ(static_cast<unsigned char>(event.key[0]), row.byte);
        EXPECT_EQ(event.key[1], 0);
        EXPECT_EQ(event.shiftKey, row.shift);
        EXPECT_EQ(event.ctrlKey, row.ctrl);
        EXPECT_EQ(event.altKey, row.alt);
    }
}

TEST(KeyEvent, OwnsItsKeyBufferAndCopiesIt)
{
    KeyEvent fresh;
    EXPECT_EQ(fresh.view, nullptr);
    EXPECT_EQ(fresh.key[0], 0);
    EXPECT_EQ(fresh.key[1], 0);
    EXPECT_EQ(fresh.keyCode, 0);
    EXPECT_FALSE(fresh.shiftKey || fresh.ctrlKey || fresh.altKey);

    KeyEvent a;
    a.SetKey(nullptr, 'q', kShiftModifier);
    KeyEvent copy(a);
    // Each event needs a buffer of its own; with a shared one, changing or destroying one event
    // would affect the other.
    EXPECT_NE(copy.key, a.key);
    EXPECT_STREQ(copy.key, "q");
    EXPECT_TRUE(copy.shiftKey);

    KeyEvent assigned;
    assigned = a;
    a.SetKeyText("longer text");
    EXPECT_STREQ(assigned.key, "q");
    EXPECT_STREQ(a.key, "longer text");
    // Self-assignment must keep the text, which an assignment that freed its buffer before copying
    // would lose.
    assigned = assigned;
    EXPECT_STREQ(assigned.key, "q");

    // An empty or missing text still leaves room for a key and its zero.
    a.SetKeyText(nullptr);
    EXPECT_STREQ(a.key, "");
    a.SetKey(nullptr, 'z', 0);
    EXPECT_STREQ(a.key, "z");
}

TEST(MouseEvent, StartsEmptyAndKeepsTheStartOfADrag)
{
    MouseEvent event;
    EXPECT_EQ(event.view, nullptr);
    EXPECT_EQ(event.pt, RV_Point(0, 0));
    EXPECT_EQ(event.startPt, RV_Point(0, 0));
    EXPECT_EQ(event.vec.x, 0);
    EXPECT_EQ(event.vec.y, 0);
    EXPECT_EQ(event.startVec.x, 0);
    EXPECT_EQ(event.startVec.y, 0);
    EXPECT_FALSE(event.shiftKey || event.ctrlKey || event.altKey);
    EXPECT_EQ(event.penPressure, 0);

    event.Press(RV_Point(10, 20), RV_Vector2(0.1f, 0.2f), kCommandModifier, 0.75f);
    // Each move replaces the position, modifiers and pressure but leaves the start values from
    // Press alone. After the last move only Alt is set, as the earlier Ctrl and Shift do not
    // accumulate.
    event.Move(RV_Point(15, 25), RV_Vector2(0.15f, 0.25f), kShiftModifier, 0.5f);
    event.Move(RV_Point(30, 5), RV_Vector2(0.3f, 0.05f), kOptionModifier, 0);
    EXPECT_EQ(event.startPt, RV_Point(10, 20));
    EXPECT_FLOAT_EQ(event.startVec.x, 0.1f);
    EXPECT_FLOAT_EQ(event.startVec.y, 0.2f);
    EXPECT_EQ(event.pt, RV_Point(30, 5));
    EXPECT_FLOAT_EQ(event.vec.x, 0.3f);
    EXPECT_FALSE(event.shiftKey || event.ctrlKey);
    EXPECT_TRUE(event.altKey);
    EXPECT_EQ(event.penPressure, 0);
}

}  // namespace
