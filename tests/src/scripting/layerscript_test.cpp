// Layer scripts on the manager's host: each layer keeps its own function, the call gets a script
// interface for the layer, a document's file runs in a sandbox, and the locks nest one way.
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_scriptmanagerhook.h"
#include "lib_quro/qurodoc.h"
#include "rv_platform/rv_app.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
// clang-format on

namespace {

class LayerScriptTest : public ::testing::Test {
protected:
    LayerScriptTest() : fLuaSnippets(fManager.fDocumentLua) {}
    void SetUp() override
    {
        RV_Lua::ClearConsoleLog();
        SetQuroScriptManager(&fManager, &fManager.fDocumentLua, ScriptManager::CallLayerScript);
    }
    void TearDown() override
    {
        SetQuroScriptManager(nullptr);
        RV_Lua::ClearConsoleLog();
    }
    // A vector layer of the document running the script file with this text.
    MeshLayer* ScriptedLayer(const std::string& file, const std::string& text)
    {
        auto* layer = new MeshLayer;
        fDoc.AddLayer(layer);
        layer->SetLayerScript(fFolder.Write(file, text).c_str());
        return layer;
    }
    static std::string Console() { return static_cast<const char*>(RV_Lua::ConsoleLog()); }
    static int Occurrences(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    TempFolder fFolder;
    ScriptManager fManager;
    LuaSnippets fLuaSnippets;
    QuroDoc fDoc;
};

TEST_F(LayerScriptTest, EachLayerRunsItsOwnFileWithAnInterfaceForItself)
{
    const char* body =
        "function LayerScript(si)\n"
        "  print(\"%s \" .. tolua.type(si) .. \" \" .. tostring(si.layer == QURO.TEST_LAYER_%s) .. \" \" ..\n"
        "        tostring(si.document ~= nil) .. \" \" .. tolua.type(si:LayerAsVector(si.layer)))\n"
        "end\n";
    char text[2][512];
    snprintf(text[0], sizeof text[0], body, "A", "A");
    snprintf(text[1], sizeof text[1], body, "B", "B");
    MeshLayer* a = ScriptedLayer("a.lua", text[0]);
    MeshLayer* b = ScriptedLayer("b.lua", text[1]);
    // The layers as the scripts see them, to compare with si.layer; the sandboxes share QURO.
    {
        RV_LuaLocker lock;
        lua_State* L = fManager.fDocumentLua.State();
        lua_getglobal(L, "QURO");
        tolua_pushusertype(L, a, "MeshLayer");
        lua_setfield(L, -2, "TEST_LAYER_A");
        tolua_pushusertype(L, b, "MeshLayer");
        lua_setfield(L, -2, "TEST_LAYER_B");
        lua_pop(L, 1);
    }
    a->RunLayerScript();
    b->RunLayerScript();
    a->RunLayerScript();
    EXPECT_EQ(Console(),
              "A ScriptInterface true true MeshLayer\n"
              "B ScriptInterface true true MeshLayer\n"
              "A ScriptInterface true true MeshLayer\n");
    // Every layer's copy sits under its own global; "LayerScript" itself stays in the sandboxes.
    EXPECT_EQ(fLuaSnippets.Text("type(LayerScript)"), "nil");
    char name[40];
    snprintf(name, sizeof name, "type(LS_%lu)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)));
    EXPECT_EQ(fLuaSnippets.Text(name), "function");
    EXPECT_EQ(fManager.fLua.MarkCount(), 0);
}

// Names a document's script must not reach: each call raises an error on the console and does
// nothing, and the layer goes on.
TEST_F(LayerScriptTest, ASandboxedScriptReachesNoCommandFileOrLoader)
{
    const std::string marker = fFolder.File("marker");
    struct Case {
        const char* name;
        std::string call;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"os.execute", "os.execute(\"touch '" + marker + "'\")", "attempt to call field 'execute'"},
        {"io.open", "io.open(\"" + marker + "\", \"w\")", "attempt to index global 'io'"},
        {"require", "require(\"io\")", "attempt to call global 'require'"},
        {"loadstring", "loadstring(\"x = 1\")()", "attempt to call global 'loadstring'"},
        {"dofile", "dofile(\"" + marker + "\")", "attempt to call global 'dofile'"},
        {"loadfile", "loadfile(\"" + marker + "\")", "attempt to call global 'loadfile'"},
        {"load", "load(function() return nil end)", "attempt to call global 'load'"},
        {"getfenv", "getfenv(0).x = 1", "attempt to call global 'getfenv'"},
        {"setfenv", "setfenv(1, {})", "attempt to call global 'setfenv'"},
        {"module", "module(\"m\")", "attempt to call global 'module'"},
        {"debug", "debug.getregistry()", "attempt to index global 'debug'"},
        {"package", "package.loadlib(\"libc.so.6\", \"system\")", "attempt to index global 'package'"},
        {"os.remove", "os.remove(\"" + marker + "\")", "attempt to call field 'remove'"},
        {"collectgarbage", "collectgarbage(\"stop\")", "only \"step\" is allowed"},
        {"_G.io", "_G.io.open(\"" + marker + "\", \"w\")", "attempt to index field 'io'"},
        {"tolua.cast", "tolua.cast(si, \"QuroDoc\")", "attempt to call field 'cast'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Lua::ClearConsoleLog();
        MeshLayer* layer =
            ScriptedLayer(std::string(c.name) + ".lua",
                          "function LayerScript(si)\n  " + c.call + "\n  print(\"after\")\nend\n");
        layer->RunLayerScript();
        const std::string console = Console();
        EXPECT_EQ(Occurrences(console, c.error), 1) << console;
        EXPECT_EQ(Occurrences(console, "after"), 0);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    // The application's own scripts keep the full libraries.
    LuaSnippets application(fManager.fLua);
    EXPECT_EQ(application.Text("type(io.open) .. type(os.execute) .. type(require)"),
              "functionfunctionfunction");
}

TEST_F(LayerScriptTest, ASandboxedScriptKeepsTheLanguageAndTheModules)
{
    MeshLayer* layer =
        ScriptedLayer("ok.lua",
                      "local parts = {}\n"
                      "function LayerScript(si)\n"
                      "  table.insert(parts, string.format(\"%03d\", math.floor(7.9)))\n"
                      "  table.insert(parts, type(os.time()) .. type(os.clock()) .. type(os.date(\"%Y\")))\n"
                      "  table.insert(parts, tostring(os.difftime(5, 3)))\n"
                      "  table.insert(parts, tostring(QURO.LT_VECTOR) .. type(RV))\n"
                      "  table.insert(parts, tostring(pcall(error, \"x\")))\n"
                      "  table.insert(parts, tostring(_G == getmetatable(si) or _G.string == string))\n"
                      "  collectgarbage(\"step\")\n"
                      "  string.format = nil\n"
                      "  SANDBOX_GLOBAL = 1\n"
                      "  print(table.concat(parts, \",\"))\n"
                      "end\n");
    layer->RunLayerScript();
    EXPECT_EQ(Console(), "007,numbernumberstring,2,1table,false,true\n");
    // What the script changed stays in its environment.
    EXPECT_EQ(fLuaSnippets.Text("type(string.format) .. type(SANDBOX_GLOBAL)"), "functionnil");
}

// A file that fails runs once per layer; the same fault is printed once, however many layers (the
// render threads' copies of a document) use the file.
TEST_F(LayerScriptTest, AFailingFileIsReportedOnceAndNotRunAgain)
{
    const std::string path = fFolder.Write("broken.lua", "function LayerScript(si) print(\"x\" end\n");
    MeshLayer* first = ScriptedLayer("unused.lua", "");
    MeshLayer* second = ScriptedLayer("unused2.lua", "");
    first->SetLayerScript(path.c_str());
    second->SetLayerScript(path.c_str());
    for (int i = 0; i < 3; ++i) {
        first->RunLayerScript();
        second->RunLayerScript();
    }
    EXPECT_EQ(Occurrences(Console(), "broken.lua:1:"), 1) << Console();

    // No LayerScript in the file: nothing runs, nothing is printed.
    RV_Lua::ClearConsoleLog();
    MeshLayer* plain = ScriptedLayer("plain.lua", "local x = 1\n");
    plain->RunLayerScript();
    EXPECT_EQ(Console(), "");
}

// A tool callback holds the Lua Lock when it changes the frame and so runs layer scripts, while a
// render thread may be running one: the Lua Lock must come first on both, or the two wait for
// each other for ever.
TEST_F(LayerScriptTest, TheLuaLockIsTakenBeforeTheLayerScriptLock)
{
    MeshLayer* ui = ScriptedLayer("ui.lua",
                                  "local runs = 0\n"
                                  "function LayerScript(si) runs = runs + 1 UI_RUNS = runs end\n");
    MeshLayer* worker = ScriptedLayer("worker.lua", "function LayerScript(si) end\n");
    ui->RunLayerScript();
    worker->RunLayerScript();

    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop)
            worker->RunLayerScript();
    });
    auto done = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i) {
            RV_LuaLocker toolCallback;
            std::this_thread::yield();
            ui->RunLayerScript();
        }
    });
    const bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        ADD_FAILURE() << "the locks wait for each other";
        fflush(stdout);
        std::_Exit(1);
    }
    stop = true;
    render.join();
    char function[40];
    snprintf(function, sizeof function, "LS_%lu",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ui)));
    EXPECT_EQ(fLuaSnippets.Number(std::string("getfenv(") + function + ").UI_RUNS"), 201);
}

// What a document's script cannot reach or change raises a clear error on the console, and the
// next layer's script sees everything as it was.
TEST_F(LayerScriptTest, WhatADocumentsScriptCannotChangeOrCallRaisesAClearError)
{
    struct Case {
        const char* name;
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"string metatable", "getmetatable(\"\").__index.upper = nil", "attempt to index a boolean value"},
        {"protected metatable", "setmetatable(QURO, {})", "cannot change a protected metatable"},
        {"module field", "QURO.X = 1", "QURO.X cannot be changed by a document's script"},
        {"class method", "RV.Vector2.Mag = nil", "RV.Vector2.Mag cannot be changed by a document's script"},
        {"class metatable", "getmetatable(RV.Vector2()).Mag = nil", "attempt to index a boolean value"},
        {"object field", "si.document.Layer = nil",
         "a document's script cannot add the field 'Layer' to a QuroDoc"},
        {"preferences", "QURO.QuroGlobals.BeginnerMode = true",
         "QURO.QuroGlobals is not available to a document's script"},
        {"window", "QURO.Redraw()", "QURO.Redraw is not available to a document's script"},
        {"sleep", "RV.Snooze(100000)", "RV.Snooze is not available to a document's script"},
        {"file", "si:FileOpen(\"x.vlmr\")",
         "ScriptInterface:FileOpen is not available to a document's script"},
        {"folder", "si:BeginFileListing(\"/\")",
         "ScriptInterface:BeginFileListing is not available to a document's script"},
        {"document", "si:LoadDocument(\"x.vlmr\")",
         "ScriptInterface:LoadDocument is not available to a document's script"},
        {"clipboard", "si:Copy()", "ScriptInterface:Copy is not available to a document's script"},
        {"layer tree", "si:DeleteLayer(si.layer)",
         "ScriptInterface:DeleteLayer is not available to a document's script"},
        {"finalizer", "newproxy(true)", "attempt to call global 'newproxy'"},
        {"dump", "string.dump(print)", "attempt to call field 'dump'"},
    };
    const std::string witness =
        "function LayerScript(si)\n"
        "  local v = RV.Vector2()\n"
        "  v.x, v.y = 3, 4\n"
        "  print((\"abc\"):upper() .. \" \" .. tostring(QURO.X) .. \" \" .. v:Mag() .. \" \" ..\n"
        "        tostring(si.document:Layer(0) ~= nil) .. \" \" .. QURO.LT_VECTOR)\n"
        "end\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Lua::ClearConsoleLog();
        MeshLayer* probe =
            ScriptedLayer(std::string("p") + c.name + ".lua", std::string("function LayerScript(si)\n  ") +
                                                                  c.call + "\n  print(\"after\")\nend\n");
        MeshLayer* other = ScriptedLayer(std::string("w") + c.name + ".lua", witness);
        probe->RunLayerScript();
        other->RunLayerScript();
        const std::string console = Console();
        EXPECT_EQ(Occurrences(console, c.error), 1) << console;
        EXPECT_EQ(Occurrences(console, "after"), 0) << console;
        EXPECT_EQ(Occurrences(console, "ABC nil 5 true 1\n"), 1) << console;
    }
    // A layer's own view takes a raw write, which no other layer sees.
    RV_Lua::ClearConsoleLog();
    ScriptedLayer("raw.lua", "function LayerScript(si) rawset(QURO, \"X\", 1) print(QURO.X) end\n")
        ->RunLayerScript();
    ScriptedLayer("raw2.lua", "function LayerScript(si) print(tostring(QURO.X)) end\n")->RunLayerScript();
    EXPECT_EQ(Console(), "1\nnil\n");
}

// A script that runs on is stopped by the instruction budget, with a message that names its layer,
// also when it catches the stop; the next call runs again and other layers are not held up.
TEST_F(LayerScriptTest, ARunawayScriptIsStoppedWithItsLayersName)
{
    MeshLayer* loop = ScriptedLayer("loop.lua",
                                    "function LayerScript(si)\n"
                                    "  while true do pcall(function() while true do end end) end\n"
                                    "end\n");
    loop->SetName("Spinner");
    MeshLayer* other = ScriptedLayer("other.lua", "function LayerScript(si) print(\"other\") end\n");
    loop->RunLayerScript();
    other->RunLayerScript();
    loop->RunLayerScript();
    const std::string console = Console();
    EXPECT_EQ(
        Occurrences(console,
                    "loop.lua:2: layer \"Spinner\": the script ran past its time budget and was stopped"),
        2)
        << console;
    EXPECT_EQ(Occurrences(console, "other\n"), 1) << console;
    EXPECT_FALSE(fManager.fDocumentLua.IsRunning());
    EXPECT_EQ(fManager.fDocumentLua.MarkCount(), 0);
}

// Past the memory cap the call is stopped and the layer's environment given back: its file runs
// afresh at the next call, and the other layers' scripts keep working.
TEST_F(LayerScriptTest, AScriptPastTheMemoryCapGivesBackItsEnvironment)
{
    MeshLayer* hog = ScriptedLayer("hog.lua",
                                   "print(\"loaded\")\n"
                                   "local t = {}\n"
                                   "function LayerScript(si)\n"
                                   "  local s = \"x\"\n"
                                   "  while true do t[#t + 1] = s s = s .. s end\n"
                                   "end\n");
    hog->SetName("Hog");
    MeshLayer* other = ScriptedLayer(
        "other.lua", "function LayerScript(si) print(\"other \" .. #string.rep(\"y\", 1000)) end\n");
    hog->RunLayerScript();
    other->RunLayerScript();
    hog->RunLayerScript();
    other->RunLayerScript();
    const std::string console = Console();
    EXPECT_EQ(Occurrences(console,
                          "layer \"Hog\": the script ran past its memory budget of 256 MB and was stopped"),
              2)
        << console;
    EXPECT_EQ(Occurrences(console, "loaded\n"), 2) << console;
    EXPECT_EQ(Occurrences(console, "other 1000\n"), 2) << console;
    RV_LuaLocker lock;
    EXPECT_LT(lua_gc(fManager.fDocumentLua.State(), LUA_GCCOUNT, 0), 64 * 1024);  // kilobytes
}

// A frame change from inside a layer script evaluates the layers without their scripts: the
// script is not re-entered.
TEST_F(LayerScriptTest, AFrameChangeFromAScriptRunsNoScriptInside)
{
    MeshLayer* layer = ScriptedLayer("frames.lua",
                                     "function LayerScript(si)\n"
                                     "  print(\"in \" .. si.frame)\n"
                                     "  if si.frame == 0 then si:SetCurFrame(5) end\n"
                                     "end\n");
    fDoc.SetCurFrame(0);
    EXPECT_EQ(Occurrences(Console(), "in 0\n"), 1) << Console();
    EXPECT_EQ(Occurrences(Console(), "in 5\n"), 0) << Console();
    EXPECT_EQ(fDoc.CurFrame(), 5);
    layer->RunLayerScript();
    EXPECT_EQ(Occurrences(Console(), "in 5\n"), 1) << Console();
}

// A figure layer's script that finds a part by its name and keys one of its parameters poses the
// frame being shown, without asking for the parameters to be applied again: the chest leans as
// far as in a layer given the same key from outside.
TEST_F(LayerScriptTest, AFigureLayersScriptPosesTheFrameItRunsAt)
{
    const std::string scene =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3";
    auto points = [](Mesh3DLayer* layer) {
        std::vector<RV_Vector3> p;
        for (int i = 0; i < layer->Mesh()->CountPoints(); ++i)
            p.push_back(layer->Mesh()->Point(i));
        return p;
    };
    auto largestMove = [](const std::vector<RV_Vector3>& a, const std::vector<RV_Vector3>& b) {
        float most = a.size() == b.size() ? 0.0f : 1e9f;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            most = std::max(
                {most, std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y), std::fabs(a[i].z - b[i].z)});
        return most;
    };
    auto* plain = new Mesh3DLayer;
    fDoc.AddLayer(plain);
    plain->SetSourceMesh(scene.c_str());
    ASSERT_TRUE(plain->IsKorvuLayer()) << scene;
    auto* scripted = new Mesh3DLayer;
    fDoc.AddLayer(scripted);
    scripted->SetSourceMesh(scene.c_str());
    scripted->SetLayerScript(fFolder
                                 .Write("lean.lua",
                                        "function LayerScript(si)\n"
                                        "  local layer = si:LayerAs3D(si.layer)\n"
                                        "  for i = 0, layer:CountKorvuActorGroups() - 1 do\n"
                                        "    local part = layer:GetKorvuActorGroup(i)\n"
                                        "    if part.fInternalName == 'chest:1' then\n"
                                        "      part:Parameter(1, true):SetValue(si.frame, 40)\n"
                                        "      print('leaned ' .. part.fExternalName)\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n")
                                 .c_str());
    fDoc.SetCurFrame(0);
    ASSERT_NE(Console().find("leaned Chest"), std::string::npos) << Console();
    const std::vector<RV_Vector3> upright = points(plain);
    const std::vector<RV_Vector3> leaning = points(scripted);
    EXPECT_GT(largestMove(upright, leaning), 0.05f) << "the script's key did not pose the frame";

    // The same key set from outside, applied as the layer applies its channels.
    int chest = -1;
    for (int g = 0; g < plain->CountKorvuActorGroups(); ++g) {
        if (std::string(plain->GetKorvuActorGroup(g)->fInternalName) == "chest:1")
            chest = g;
    }
    ASSERT_GE(chest, 0);
    plain->GetKorvuActorGroup(chest)->Parameter(1, true)->SetValue(0, 40.0f);
    plain->UpdateKorvuParameters(false);
    EXPECT_LT(largestMove(points(plain), leaning), 1e-5f);
}

}  // namespace
