// One script call as the application makes it: the chunk runs in the application's own interpreter
// with the interface as the global si, which is cleared again after.
#pragma once

#include "rv_scripting/rv_lua.h"
#include "src/quro.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"

#include <lua.hpp>
#include <string>
#include <tolua++.h>

// "" when the chunk ran, else Lua's message (or why it could not run).
inline std::string CallScript(ScriptInterface* si, const std::string& chunk)
{
    ScriptManager* manager = Quro::GetScriptManager();
    if (!manager)
        return "no script manager";
    RV_LuaLocker lock;
    lua_State* L = manager->fLua.State();
    tolua_pushusertype(L, si, "ScriptInterface");
    lua_setglobal(L, "si");
    std::string error;
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        const char* message = lua_tostring(L, -1);
        error = message ? message : "error";
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    lua_setglobal(L, "si");
    return error;
}

// The value of a boolean expression the script computes.
inline bool ScriptAnswer(ScriptInterface* si, const std::string& expression)
{
    if (!CallScript(si, "ANSWER = " + expression).empty())
        return false;
    RV_LuaLocker lock;
    lua_State* L = Quro::GetScriptManager()->fLua.State();
    lua_getglobal(L, "ANSWER");
    const bool answer = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return answer;
}
