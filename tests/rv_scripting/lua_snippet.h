// Runs Lua snippets through a script host and reads their results, for the binding tests.
#pragma once

#include "rv_scripting/rv_lua.h"

#include <cmath>
#include <lua.hpp>
#include <string>

class LuaSnippets {
public:
    explicit LuaSnippets(RV_Lua& host) : fHost(host) {}

    // "" when the chunk runs, else the error message.
    std::string Error(const std::string& code)
    {
        RV_LuaLocker lock;
        lua_State* L = fHost.State();
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_settop(L, top);
        return error;
    }

    // The value of a Lua expression; NaN (number) or "<error: ...>" (text) when it fails.
    double Number(const std::string& expression)
    {
        std::string text;
        return Evaluate(expression, &text) && !mIsText ? mNumber : std::nan("");
    }
    std::string Text(const std::string& expression)
    {
        std::string text;
        if (!Evaluate(expression, &text))
            return "<error: " + text + ">";
        return text;
    }
    bool Boolean(const std::string& expression)
    {
        std::string text;
        return Evaluate(expression, &text) && text == "true";
    }

private:
    bool Evaluate(const std::string& expression, std::string* text)
    {
        RV_LuaLocker lock;
        lua_State* L = fHost.State();
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        bool ok = luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0;
        mIsText = false;
        if (ok && lua_type(L, -1) == LUA_TNUMBER) {
            mNumber = lua_tonumber(L, -1);
        } else if (ok && lua_type(L, -1) == LUA_TBOOLEAN) {
            *text = lua_toboolean(L, -1) ? "true" : "false";
            mIsText = true;
        } else {
            const char* s = lua_tostring(L, -1);
            *text = s ? s : "";
            mIsText = true;
        }
        lua_settop(L, top);
        return ok;
    }

    RV_Lua& fHost;
    double mNumber = 0.0;
    bool mIsText = false;
};
