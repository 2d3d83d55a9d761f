// A tool callback's round trip (prepare the method call, push the script interface and the mouse
// event, complete, one collection step) beside a bare lua_pcall of the same Lua function.
#include "lib_quro/qurodoc.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <string>

namespace {

constexpr const char* kTool =
    "ScriptName = \"T_Bench\"\n"
    "T_Bench = {}\n"
    "function T_Bench:OnMouseMoved(si, event) self.moves = (self.moves or 0) + 1 end\n";

// One manager with one tool, loaded from a private folder that is removed again at once.
struct Setup {
    Setup()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        const std::filesystem::path folder(pattern);
        std::filesystem::create_directories(folder / "tool");
        std::ofstream(folder / "tool" / "bench.lua") << kTool;
        manager.SetScriptsFolder(folder.c_str());
        manager.ReloadScripts();
        std::filesystem::remove_all(folder);
        if (manager.fTools.Count() != 1)
            std::abort();
        tool = static_cast<ToolScript*>(manager.fTools[0]);
    }
    ScriptManager manager;
    ToolScript* tool = nullptr;
    QuroDoc doc;
    ScriptInterface si{&doc, nullptr};
    MouseEvent event;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_ToolOnMouseMoved(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state)
        s.tool->OnMouseMoved(&s.si, &s.event);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolOnMouseMoved);

// The round trip less its collection step: what the host's call protocol costs on its own.
void BM_ToolCallWithoutCollectionStep(benchmark::State& state)
{
    Setup& s = Shared();
    RV_Lua& lua = s.manager.fLua;
    for (auto _ : state) {
        if (lua.PrepareToCallObject("T_Bench", "OnMouseMoved") != 0)
            std::abort();
        lua.AddArgument(&s.si, "ScriptInterface");
        lua.AddArgument(&s.event, "MouseEvent");
        lua.CompleteCall();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolCallWithoutCollectionStep);

// The same function, its table and two arguments already at hand: only the protected call.
void BM_BareLuaPcall(benchmark::State& state)
{
    Setup& s = Shared();
    RV_LuaLocker lock;
    lua_State* L = s.manager.fLua.State();
    lua_getglobal(L, "T_Bench");
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, table);
    lua_getfield(L, -1, "OnMouseMoved");
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_rawgeti(L, LUA_REGISTRYINDEX, table);
        lua_pushlightuserdata(L, &s.si);
        lua_pushlightuserdata(L, &s.event);
        if (lua_pcall(L, 3, 0, 0) != 0)
            lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, function);
    luaL_unref(L, LUA_REGISTRYINDEX, table);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLuaPcall);

}  // namespace
