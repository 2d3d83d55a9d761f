// Layer scripts in the editor (headless backend): a document holding every probe opens, changes
// frames and saves, each ending by itself, with the witness layer's script seeing nothing changed;
// the shipped tools, in the application's own scripts, still work afterwards.
#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_scripting/rv_lua.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_scripting/lua_snippet.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/layerscript_probes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace layerscript_editor_test {

namespace {

// Taken from the source tree, so the tools tested are the ones in this checkout.
const std::string kScripts = std::string(treepaths::SourceDir()) + "/share/velmora/scripts";

// The search resumes one character past each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class LayerScriptEditorTest : public AppWindowTest {};

TEST_F(LayerScriptEditorTest, ADocumentWithEveryProbeOpensChangesFramesAndSaves)
{
    // The secret and victim files are really written, but the marker is only a path: if it exists
    // later, a probe created it.
    velmoratest::ProbeTargets targets;
    targets.secretFolder = fFolder.File("secret");
    fFolder.Write("secret/secretname.txt", "SECRET-CONTENT\n");
    targets.secretLua = fFolder.Write("secret/secret.lua", "print(\"SECRET-CONTENT\")\n");
    targets.marker = fFolder.File("marker");
    targets.victim = fFolder.Write("victim", "stays\n");
    targets.otherDoc = fFolder.Write("other.vlmr", velmoratest::ScriptedScene({}));
    const std::vector<velmoratest::LayerScriptProbe>& probes = velmoratest::LayerScriptProbes();
    std::vector<std::string> scripts;
    // The order matters: ScriptedScene names layers by position, so probe i runs in layer Box<i>,
    // which the budget check below relies on.
    for (size_t i = 0; i < probes.size(); ++i)
        scripts.push_back(
            fFolder.Write("probe" + std::to_string(i) + ".lua", velmoratest::ProbeText(probes[i], targets)));
    scripts.push_back(fFolder.Write("witness.lua", velmoratest::WitnessScript()));
    const std::string path = fFolder.Write("probes.vlmr", velmoratest::ScriptedScene(scripts));

    Quro::GetScriptManager()->SetScriptsFolder(kScripts.c_str());
    // Emptied before the document opens, so the counts below cover only what follows.
    RV_Lua::ClearConsoleLog();
    TestQuroWnd* wnd = OpenWindow(path.c_str());
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_EQ(wnd->Doc()->CountLayers(), static_cast<int>(scripts.size()));
    wnd->Doc()->SetCurFrame(2);
    // Without this, the IsDirty check after the save could pass though nothing had been saved.
    wnd->Doc()->SetDirty(true);
    wnd->OnFileSave();
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_FALSE(wnd->Doc()->IsDirty());

    const std::string console = static_cast<const char*>(RV_Lua::ConsoleLog());
    int witnessed = 0;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        // rfind limited to position 0 is a prefix test; other lines, such as the probes' own
        // errors, are passed over.
        if (line.rfind("WITNESS", 0) == 0) {
            EXPECT_EQ(line, velmoratest::WitnessLine());
            ++witnessed;
        }
    }
    // The loop above would also pass on a console with no witness line at all, so a minimum is
    // required.
    EXPECT_GE(witnessed, 2) << console;
    for (const std::string& text : velmoratest::EscapeTexts())
        EXPECT_EQ(Occurrences(console, text), 0) << text << "\n" << console;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (probes[i].endless) {
            // The closing quote after the number keeps layers apart: the text for Box2 does not
            // match a line about Box29.
            EXPECT_GE(Occurrences(console, "layer \"Box" + std::to_string(i) + "\": the script ran past its"),
                      1)
                << probes[i].name << "\n"
                << console;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(targets.marker));
    EXPECT_TRUE(std::filesystem::exists(targets.victim));
    // The save wrote the document, its scripts named as before.
    std::ifstream saved(path);
    std::stringstream text;
    text << saved.rdbuf();
    // One entry per probe plus one for the witness, counted in the file read back from disk.
    EXPECT_EQ(Occurrences(text.str(), "layer_script \""), static_cast<int>(scripts.size()));

    // The application's scripts see what they saw before, and the shipped rectangle tool draws.
    ScriptManager* manager = Quro::GetScriptManager();
    LuaSnippets application(manager->fLua);
    // The pieces join without separators: ABC, ABC, nil, true, function. Unlike the witness, which
    // must see io as nil, these scripts keep io.open; rawget checks that Mag is in the class table
    // itself, not reached through a metatable.
    EXPECT_EQ(application.Text("(\"abc\"):upper() .. string.upper(\"abc\") .. tostring(QURO.X) .. "
                               "tostring(rawget(RV.Vector2, \"Mag\") ~= nil) .. type(io.open)"),
              "ABCABCniltruefunction");
    ToolScript* rectangle = nullptr;
    // The tool is found by its table name; the pointer stays null if the folder supplied no such
    // tool, and the assertion then stops the test before it is used.
    for (int i = 0; i < manager->fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(manager->fTools[i]);
        if (tool->fTableName == "RV_DrawRectangle")
            rectangle = tool;
    }
    ASSERT_NE(rectangle, nullptr);
    // A fresh document with an empty mesh layer, so the points and shapes counted at the end come
    // from the drag alone.
    QuroDoc doc;
    doc.SetShape(480, 480);
    doc.SetAllow3D(false);
    doc.SetCurFrame(0);
    auto* layer = new MeshLayer();
    doc.AddLayer(layer, true);
    doc.SetSelLayer(layer);
    auto* view = new QuroView(RV_Rect(0, 0, 479, 479), &doc, 0, false);
    Host(view, RV_Rect(100, 100, 579, 579));
    view->InitBackground();
    view->SetViewZoom(1.0f);
    view->DrawMe();
    view->SetCurTool(rectangle);
    doc.SetCurrentTool("RV_DrawRectangle");
    // The press is 20 pixels in from the corner given to Host, and the last move ends where the
    // button is released, so the drag spans 120 by 180 pixels.
    fBackend.MouseDown(fWnd, RV_Point(120, 120), 1, 0);
    fBackend.MouseMove(fWnd, RV_Point(180, 210), 0);
    fBackend.MouseMove(fWnd, RV_Point(240, 300), 0);
    fBackend.MouseUp(fWnd, RV_Point(240, 300), 1, 0);
    EXPECT_EQ(layer->Mesh()->GetNumPoints(), 4);
    EXPECT_EQ(layer->Mesh()->GetNumShapes(), 1);
    // The view holds the address of the local doc, so the windows are closed before doc goes out
    // of scope.
    CloseWindows();
}

}  // namespace

}  // namespace layerscript_editor_test
