// Runs Lua snippets through a script host and reads their results, for the binding tests.
#pragma once

#include "rv_scripting/rv_lua.h"

#include <cmath>
#include <lua.hpp>
#include <string>

// Lua source that defines Walk(name) over the classes of a module table (an expression such as
// "QURO"): "<base> <functions> <fields>" (base "" for none; distinct member functions, new, new_local
// and delete included; variables), "missing" or "not the registered type"; and the global
// `classes`, the number of class tables in the module.
inline std::string ClassWalkSource(const std::string& module)
{
    return "local module = " + module + R"(
        function Walk(name)
            local class = module[name]
            if type(class) ~= "table" then return "missing" end
            local reg = debug.getregistry()
            if reg[name] ~= class then return "not the registered type" end
            -- The runtime files each class metatable under its type name and that name under the
            -- metatable; a class without a base sits on the runtime's common class.
            local base = reg[getmetatable(class)]
            if base == "tolua_commonclass" then base = "" end
            local functions, fields = 0, 0
            for k, v in pairs(class) do
                if type(k) == "string" and type(v) == "function" and not k:find("^[_.]") then
                    functions = functions + 1
                end
            end
            for _ in pairs(rawget(class, ".get") or {}) do fields = fields + 1 end
            return base .. " " .. functions .. " " .. fields
        end
        classes = 0
        for name, v in pairs(module) do if type(v) == "table" then classes = classes + 1 end end)";
}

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
