// The application-wide settings as scripts see them: class-wide fields of every kind, references to
// the settings themselves, the borrowed new-shape properties, and a launch that reads and writes
// them through the preference file.
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quro_scriptmanagerhook.h"
#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "src/quro.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_platform/rv_headless_fixture.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <cstdlib>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using ::testing::HasSubstr;

class GlobalsBindingTest : public QuroBindingTest {
protected:
    void TearDown() override
    {
        Quro::SetDefaultSettings();
        QuroBindingTest::TearDown();
    }
    std::string Set(const std::string& field, const std::string& value)
    {
        return lua.Error("QURO.QuroGlobals." + field + " = " + value);
    }
};

struct AssignRow {
    const char* field;
    const char* value;
    const char* readBack;  // the field as a script reads it afterwards
};

TEST_F(GlobalsBindingTest, NumbersAndFlagsTakeTheirKind)
{
    const AssignRow rows[] = {
        {"GridSize", "12.9", "12"},
        {"GridSize", "-12.9", "-12"},
        {"GridSize", "'40'", "40"},
        {"QualityFlags", "2", "2"},
        {"ProjFPS", "29.97", "29.969999313354"},
        {"DefaultInterp", "99", "99"},
        {"GridOn", "true", "true"},
        {"GridOn", "nil", "false"},
        {"ZoomBox", "true", "true"},
        {"CharWizLineWidth", "0.5", "0.5"},
    };
    for (const AssignRow& row : rows) {
        ASSERT_EQ(Set(row.field, row.value), "") << row.field << " = " << row.value;
        EXPECT_EQ(lua.Text("tostring(QURO.QuroGlobals." + std::string(row.field) + ")"), row.readBack)
            << row.field << " = " << row.value;
    }
    EXPECT_EQ(QuroGlobals::GridSize, 40);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjFPS, 29.97f);
    EXPECT_NE(static_cast<double>(QuroGlobals::ProjFPS), 29.97);
}

TEST_F(GlobalsBindingTest, AValueOfTheWrongKindIsRefusedAndChangesNothing)
{
    const AssignRow rows[] = {
        {"GridOn", "1", "false"},
        {"GridOn", "'yes'", "false"},
        {"GridSize", "'many'", "20"},
        {"ProjFPS", "true", "24"},
        {"InsertText_Text", "'Hi'", "Text"},
        {"InsertText_Text", "nil", "Text"},
        {"BackCol", "nil", "241"},
        {"BackCol", "RV.Vector2()", "241"},
        {"NewShapeProperties", "RV.String('x')", "nil"},
    };
    for (const AssignRow& row : rows) {
        EXPECT_THAT(Set(row.field, row.value), HasSubstr("invalid type in variable assignment."))
            << row.field << " = " << row.value;
    }
    EXPECT_FALSE(QuroGlobals::GridOn);
    EXPECT_EQ(QuroGlobals::GridSize, 20);
    EXPECT_EQ(QuroGlobals::ProjFPS, 24.0f);
    EXPECT_EQ(QuroGlobals::InsertText_Text, "Text");
    EXPECT_EQ(QuroGlobals::BackCol.r, 241);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
}

TEST_F(GlobalsBindingTest, ColoursAndTextsAreTheSettingsThemselves)
{
    EXPECT_TRUE(lua.Boolean("QURO.QuroGlobals.BackCol == QURO.QuroGlobals.BackCol"));
    ASSERT_EQ(lua.Error("local a, b = QURO.QuroGlobals.BackCol, QURO.QuroGlobals.BackCol a.r = 7 seen = b.r"),
              "");
    EXPECT_EQ(lua.Number("seen"), 7);
    EXPECT_EQ(QuroGlobals::BackCol.r, 7);
    // An assigned colour is copied: the setting outlives the collected object.
    ASSERT_EQ(
        lua.Error("local c = RV.rgb_color() c.r = 1 c.g = 2 c.b = 3 c.a = 4 QURO.QuroGlobals.FillCol = c "
                  "c = nil collectgarbage() collectgarbage()"),
        "");
    EXPECT_EQ(QuroGlobals::FillCol.r, 1);
    EXPECT_EQ(QuroGlobals::FillCol.a, 4);
    EXPECT_EQ(lua.Number("QURO.QuroGlobals.FillCol.b"), 3);
    // Reading never hands the script an object to collect.
    ASSERT_EQ(lua.Error("for i = 1, 10 do local c = QURO.QuroGlobals.ProjBackCol end collectgarbage()"), "");
    EXPECT_EQ(QuroGlobals::ProjBackCol.r, 234);

    ASSERT_EQ(lua.Error("QURO.QuroGlobals.InsertText_Text:Set('Hi')"), "");
    EXPECT_EQ(QuroGlobals::InsertText_Text, "Hi");
    ASSERT_EQ(lua.Error("QURO.QuroGlobals.InsertText_FontName = RV.String('DejaVu Sans')"), "");
    EXPECT_EQ(QuroGlobals::InsertText_FontName, "DejaVu Sans");
    EXPECT_EQ(lua.Text("QURO.QuroGlobals.InsertText_FontName:Buffer()"), "DejaVu Sans");
    // A class-wide field reads the same through any path to the class.
    EXPECT_EQ(lua.Text("QURO.QuroGlobals['InsertText_Text']:Buffer()"), "Hi");
}

TEST_F(GlobalsBindingTest, NewShapePropertiesBorrowsTheShapeUntilItIsDeleted)
{
    EXPECT_EQ(lua.Text("tostring(QURO.QuroGlobals.NewShapeProperties)"), "nil");
    M_Mesh mesh;
    mesh.AddShape(new M_Shape(0));
    mesh.AddShape(new M_Shape(0));
    Give("shape", mesh.GetShape(1), "M_Shape");
    ASSERT_EQ(Set("NewShapeProperties", "shape"), "");
    EXPECT_EQ(QuroGlobals::NewShapeProperties, mesh.GetShape(1));
    EXPECT_TRUE(lua.Boolean("QURO.QuroGlobals.NewShapeProperties == shape"));
    ASSERT_EQ(Set("NewShapeProperties", "nil"), "");
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    ASSERT_EQ(Set("NewShapeProperties", "shape"), "");
    mesh.DeleteShape(1);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    EXPECT_EQ(lua.Text("tostring(QURO.QuroGlobals.NewShapeProperties)"), "nil");
    // A mesh that goes with its shape clears the field too.
    {
        M_Mesh owner;
        owner.AddShape(new M_Shape(0));
        QuroGlobals::NewShapeProperties = owner.GetShape(0);
    }
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
}

// ---- A launch of the application object on the headless backend ----

// Starts like a command-line render ("-r" with a missing document, so nothing is rendered) and runs
// a script once the settings are read; the preferences are written back as at every quit.
class ScriptedQuro : public Quro {
public:
    explicit ScriptedQuro(std::function<void()> script) : fScript(std::move(script)) {}
    void ReadyToRun(const char* startup) override
    {
        Quro::ReadyToRun(startup);
        // The launch quits as a window session does, writing the preferences (a render would not).
        SetWritesPreferences(true);
        fScript();
    }

private:
    std::function<void()> fScript;
};

class GlobalsLaunchTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const char* saved = getenv("XDG_CONFIG_HOME");
        fHadConfig = saved != nullptr;
        fSavedConfig = saved ? saved : "";
        setenv("XDG_CONFIG_HOME", fFolder.File("config").c_str(), 1);
        RV_ImageIo::InitImageLoader();
    }
    void TearDown() override
    {
        if (fHadConfig)
            setenv("XDG_CONFIG_HOME", fSavedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        RV_App::fArguments = "";
        Quro::gExitStatus = 0;
        Quro::SetDefaultSettings();
        RV_ImageIo::ExitImageLoader();
        WindowTest::TearDown();
    }
    // One launch; script runs in the application's own script host.
    void Launch(const std::string& script)
    {
        RV_App::fArguments = "\"-r\" \"missing.vlmr\"";
        ScriptedQuro app([this, script] {
            LuaSnippets lua(Quro::GetScriptManager()->fLua);
            fResult = lua.Text(script);
        });
        app.Run();
    }
    std::string PrefsFile() const
    {
        return fFolder.File("config/Orvane/Velmora Pro/8.0.1/Velmora Pro8.0.1.user.settings");
    }

    TempFolder fFolder{"velmora-globals"};
    std::string fResult;
    int fStored = -1;
    bool fHadConfig = false;
    std::string fSavedConfig;
};

TEST_F(GlobalsLaunchTest, StartUpAdjustsTheQualityFlagsAndQuitKeepsWhatScriptsSet)
{
    Launch("tostring(QURO.QuroGlobals.QualityFlags) .. ' ' .. tostring(QURO.QuroGlobals.GapFilling)");
    EXPECT_EQ(fResult, "1662 false");

    // The stored value 0 gains the bits every start sets.
    RV_Message prefs;
    prefs.Load(PrefsFile().c_str());
    ASSERT_TRUE(prefs.Get("QualityFlags", &fStored)) << PrefsFile();
    prefs.Set("QualityFlags", 0);
    prefs.Save(PrefsFile().c_str());
    Launch(
        "(function() QURO.QuroGlobals.InsertText_Text:Set('Hi') "
        "return tostring(QURO.QuroGlobals.QualityFlags) end)()");
    EXPECT_EQ(fResult, "542");

    RV_Message written;
    written.Load(PrefsFile().c_str());
    RV_String text;
    ASSERT_TRUE(written.Get("InsertTextText", &text));
    EXPECT_EQ(text, "Hi");
}

}  // namespace
