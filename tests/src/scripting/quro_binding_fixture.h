// A script host with RV, RV.GUI and QURO open, for the tests of the QURO class bindings: objects the
// test makes are handed to scripts as globals, and the console lines they print are read back.
#pragma once

#include "rv_scripting/rv_lua.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <gtest/gtest.h>
#include <string>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "src/scripting/pkg_quro.h"
// clang-format on

// The script host itself, for fixtures on any test base: the object hand-over and console reading
// that every binding test needs.
class QuroScriptHost {
protected:
    QuroScriptHost() : lua(host)
    {
        host.InitAll();
        RV_LuaLocker lock;
        tolua_pkg_quro_open(host.State());
    }

    // The object as the script global name, typed as the class; the program keeps ownership.
    void Give(const char* name, void* object, const char* type)
    {
        RV_LuaLocker lock;
        tolua_pushusertype(host.State(), object, type);
        lua_setglobal(host.State(), name);
    }
    // The object a script global holds, or null.
    void* Global(const char* name)
    {
        RV_LuaLocker lock;
        lua_State* L = host.State();
        lua_getglobal(L, name);
        void* p = lua_isuserdata(L, -1) ? *static_cast<void**>(lua_touserdata(L, -1)) : nullptr;
        lua_pop(L, 1);
        return p;
    }
    // What reached the console since the last call, and clears it.
    std::string Console()
    {
        const std::string text = static_cast<const char*>(RV_Lua::ConsoleLog());
        RV_Lua::ClearConsoleLog();
        return text;
    }

    RV_Lua host;
    LuaSnippets lua;
};

class QuroBindingTest : public ::testing::Test, protected QuroScriptHost {
protected:
    void SetUp() override { RV_Lua::ClearConsoleLog(); }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }
};
