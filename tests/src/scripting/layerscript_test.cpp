// Layer scripts on the manager's host: each layer keeps its own function, the call gets a script
// interface for the layer, a document's file runs in a sandbox, and the locks nest one way.
#include "src/scripting/scriptmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "lib_quro/appshell_standin.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_scripting/lua_snippet.h"

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
// clang-format on

namespace {

class LayerScriptTest : public ::testing::Test {
protected:
    LayerScriptTest() : fLuaSnippets(fManager.fLua) {}
    void SetUp() override
    {
        RV_Lua::ClearConsoleLog();
        SetQuroScriptManager(&fManager, &fManager.fLua, ScriptManager::CallLayerScript);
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
    const char* body = "function LayerScript(si)\n"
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
        lua_State* L = fManager.fLua.State();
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
    EXPECT_EQ(Console(), "A ScriptInterface true true MeshLayer\n"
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
            ScriptedLayer(std::string(c.name) + ".lua", "function LayerScript(si)\n  " + c.call + "\n  print(\"after\")\nend\n");
        layer->RunLayerScript();
        const std::string console = Console();
        EXPECT_EQ(Occurrences(console, c.error), 1) << console;
        EXPECT_EQ(Occurrences(console, "after"), 0);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    // The application's own scripts keep the full libraries.
    EXPECT_EQ(fLuaSnippets.Text("type(io.open) .. type(os.execute) .. type(require)"), "functionfunctionfunction");
}

TEST_F(LayerScriptTest, ASandboxedScriptKeepsTheLanguageAndTheModules)
{
    MeshLayer* layer = ScriptedLayer("ok.lua",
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
    MeshLayer* ui = ScriptedLayer("ui.lua", "function LayerScript(si) QURO.UI_RUNS = (QURO.UI_RUNS or 0) + 1 end\n");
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
    EXPECT_EQ(fLuaSnippets.Number("QURO.UI_RUNS"), 201);
}

}  // namespace
