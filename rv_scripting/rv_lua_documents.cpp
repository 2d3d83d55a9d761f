// The documents' host of RV_Lua: its bounded state (allocator and count hook), the read-only views
// of the modules that documents' scripts get, the protected metatables and the refused members.
// The C functions here can be left by a Lua error (a long jump): they hold no C++ object that
// needs its destructor.
#include "rv_base/rv_math.h"
#include "rv_scripting/rv_lua_budget.h"
#include "rv_scripting/rv_luaconsole.h"

#include <cmath>
#include <cstdlib>
#include <lua.hpp>
#include <new>

namespace {

const char* const kViewTargets = "rv_view_targets";      // view -> its table (weak keys)
const char* const kRefusedFields = "rv_refused_fields";  // table -> {name -> "module.name"}
constexpr int kHookInterval = 1000;                      // instructions between hook calls

// The allocator: counts the state's bytes; while the budget limits memory, growing past the cap
// fails (the interpreter then raises its memory error). Shrinking never fails.
void* BudgetAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* budget = static_cast<RVi_LuaBudget*>(ud);
    if (nsize == 0) {
        free(ptr);
        budget->bytes -= osize;
        return nullptr;
    }
    if (nsize > osize && budget->limitMemory && budget->bytes - osize + nsize > RV_Lua::kMemoryCap) {
        budget->stop = RV_Lua::kStoppedByMemory;
        return nullptr;
    }
    void* block = realloc(ptr, nsize);
    if (block)
        budget->bytes = budget->bytes - osize + nsize;
    return block;
}

// The count hook: spends the run's steps; once they are gone it raises an error at every
// instruction, so that a script catching the error with pcall is stopped right after.
void BudgetHook(lua_State* L, lua_Debug*)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* budget = static_cast<RVi_LuaBudget*>(ud);
    if (!budget || !budget->timed)
        return;
    budget->steps -= budget->interval;
    if (budget->steps > 0)
        return;
    budget->stop = RV_Lua::kStoppedByTime;
    if (budget->interval != 1) {
        budget->interval = 1;
        lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    }
    // Level 0: inside a hook that is the function being run.
    luaL_where(L, 0);
    lua_pushfstring(L, "%s: the script ran past its time budget and was stopped", budget->label.c_str());
    lua_concat(L, 2);
    lua_error(L);
}

// Pushes registry[key], made on first use (with weak keys when asked).
void PushRegistryTable(lua_State* L, const char* key, bool weakKeys)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (weakKeys) {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Raises the message on top of the stack at the script's position (level 1: the caller of this C
// function).
int RaiseAtScript(lua_State* L)
{
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

// Replaces every view among the values from first to the top with its table, so that the bound
// functions see the tables they were registered with.
void UnwrapViews(lua_State* L, int first)
{
    const int top = lua_gettop(L);
    bool loaded = false;
    for (int i = first; i <= top; ++i) {
        if (!lua_istable(L, i))
            continue;
        if (!loaded) {
            PushRegistryTable(L, kViewTargets, true);
            loaded = true;
        }
        lua_pushvalue(L, i);
        lua_rawget(L, top + 1);
        if (lua_istable(L, -1))
            lua_replace(L, i);
        else
            lua_pop(L, 1);
    }
    lua_settop(L, top);
}

// A function read through a view: called with its views unwrapped.
int CallWrapped(lua_State* L)
{
    UnwrapViews(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// __call of a view: calls its table (a bound class's constructor call).
int CallView(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_replace(L, 1);
    UnwrapViews(L, 2);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Pushes what a view gives for the value at index: tables as views and functions as wrappers,
// both made once per environment (its cache at cache), other values as they are.
void PushGuarded(lua_State* L, int value, int cache, const char* name)
{
    if (lua_istable(L, value) || lua_isfunction(L, value)) {
        lua_pushvalue(L, value);
        lua_rawget(L, cache);
        if (!lua_isnil(L, -1))
            return;
        lua_pop(L, 1);
    }
    if (lua_istable(L, value)) {
        RVi_PushView(L, value, cache, name);
    } else if (lua_isfunction(L, value)) {
        lua_pushvalue(L, value);
        lua_pushcclosure(L, CallWrapped, 1);
        lua_pushvalue(L, value);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
    } else {
        lua_pushvalue(L, value);
    }
}

// __index of a view (upvalues: the table, the cache, the table's path).
int ViewIndex(lua_State* L)
{
    lua_settop(L, 2);
    const char* name = lua_tostring(L, lua_upvalueindex(3));
    lua_getfield(L, LUA_REGISTRYINDEX, kRefusedFields);
    if (lua_istable(L, 3)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_rawget(L, 3);
        if (lua_istable(L, 4)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, 4);
            if (lua_type(L, -1) == LUA_TSTRING) {
                lua_pushfstring(L, "%s is not available to a document's script", lua_tostring(L, -1));
                return RaiseAtScript(L);
            }
        }
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_gettable(L, 3);
    if (lua_type(L, 2) == LUA_TSTRING)
        lua_pushfstring(L, "%s.%s", name, lua_tostring(L, 2));
    else
        lua_pushfstring(L, "%s[%s]", name, luaL_typename(L, 2));
    PushGuarded(L, 4, lua_upvalueindex(2), lua_tostring(L, 5));
    return 1;
}

// __newindex of a view (upvalue: the table's path).
int ViewNewIndex(lua_State* L)
{
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    if (lua_type(L, 2) == LUA_TSTRING)
        lua_pushfstring(L, "%s.%s cannot be changed by a document's script", name, lua_tostring(L, 2));
    else
        lua_pushfstring(L, "%s cannot be changed by a document's script", name);
    return RaiseAtScript(L);
}

// A refused member (upvalue: its name for the message).
int RefusedCall(lua_State* L)
{
    lua_pushfstring(L, "%s is not available to a document's script", lua_tostring(L, lua_upvalueindex(1)));
    return RaiseAtScript(L);
}

// __newindex of a protected class metatable (upvalues: the binding's own event, the class name).
// On a bound object only bound variables are set (as the binding does); a new field, which the
// binding would keep with the object for every script to see, raises an error instead.
int GuardedNewIndex(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, 0);
        return 0;
    }
    lua_settop(L, 3);
    if (lua_getmetatable(L, 1)) {
        while (lua_istable(L, -1)) {
            if (lua_isnumber(L, 2)) {
                lua_pushstring(L, ".seti");
                lua_rawget(L, -2);
                if (lua_isfunction(L, -1)) {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_pushvalue(L, 3);
                    lua_call(L, 3, 0);
                    return 0;
                }
                lua_pop(L, 1);
            } else {
                lua_pushstring(L, ".set");
                lua_rawget(L, -2);
                if (lua_istable(L, -1)) {
                    lua_pushvalue(L, 2);
                    lua_rawget(L, -2);
                    if (lua_isfunction(L, -1)) {
                        lua_pushvalue(L, 1);
                        lua_pushvalue(L, 3);
                        lua_call(L, 2, 0);
                        return 0;
                    }
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
            if (!lua_getmetatable(L, -1))
                lua_pushnil(L);
            lua_remove(L, -2);
        }
    }
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    lua_pushfstring(L, "a document's script cannot add the field '%s' to a %s", key,
                    lua_tostring(L, lua_upvalueindex(2)));
    return RaiseAtScript(L);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The bounded state
// ---------------------------------------------------------------------------------------------

void RVi_LuaBudget::Arm(lua_State* state, bool memory)
{
    stop = RV_Lua::kNotStopped;
    steps = RV_Lua::kInstructionBudget;
    interval = kHookInterval;
    timed = true;
    limitMemory = memory;
    lua_sethook(state, BudgetHook, LUA_MASKCOUNT, interval);
}

void RVi_LuaBudget::Disarm(lua_State* state)
{
    timed = false;
    limitMemory = false;
    lua_sethook(state, nullptr, 0, 0);
}

lua_State* RVi_NewBoundedState(RVi_LuaBudget* budget)
{
    return lua_newstate(BudgetAlloc, budget);
}

void RVi_OpenDocumentLibraries(lua_State* L)
{
    const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os};
    for (lua_CFunction open : libraries) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    // What no document may reach, even through a table the views pass on: the string methods
    // are the library itself, shared by every string.
    struct Removed {
        const char* library;
        const char* name;
    };
    const Removed removed[] = {{"string", "dump"}, {"os", "execute"},  {"os", "exit"},    {"os", "getenv"},
                               {"os", "remove"},   {"os", "rename"},   {"os", "tmpname"}, {"os", "setlocale"},
                               {"_G", "dofile"},   {"_G", "loadfile"}, {"_G", "newproxy"}};
    for (const Removed& r : removed) {
        lua_getglobal(L, r.library);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            lua_setfield(L, -2, r.name);
        }
        lua_pop(L, 1);
    }
}

namespace {

constexpr double kRandMax = 2147483647.0;  // the largest draw, 2^31 - 1

// Lua 5.1's math.random over the generator in the first upvalue.
int SandboxRandom(lua_State* L)
{
    auto* generator = static_cast<RVi_PosixRandom*>(lua_touserdata(L, lua_upvalueindex(1)));
    const double r = static_cast<double>(generator->Next() % 2147483647) / kRandMax;
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            break;
        case 1: {
            const int upper = luaL_checkint(L, 1);
            luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
            lua_pushnumber(L, std::floor(r * upper) + 1);
            break;
        }
        case 2: {
            const int lower = luaL_checkint(L, 1);
            const int upper = luaL_checkint(L, 2);
            luaL_argcheck(L, lower <= upper, 2, "interval is empty");
            lua_pushnumber(L, std::floor(r * (upper - lower + 1)) + lower);
            break;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int SandboxRandomSeed(lua_State* L)
{
    const unsigned int seed = static_cast<unsigned int>(luaL_checkint(L, 1));
    new (lua_touserdata(L, lua_upvalueindex(1))) RVi_PosixRandom(seed);
    return 0;
}

}  // namespace

void RVi_InstallSandboxRandom(lua_State* L, int mathTable)
{
    if (mathTable < 0 && mathTable > LUA_REGISTRYINDEX)
        mathTable = lua_gettop(L) + mathTable + 1;
    // A script that never seeds draws as from seed 1.
    new (lua_newuserdata(L, sizeof(RVi_PosixRandom))) RVi_PosixRandom(1);
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, SandboxRandom, 1);
    lua_setfield(L, mathTable, "random");
    lua_pushcclosure(L, SandboxRandomSeed, 1);
    lua_setfield(L, mathTable, "randomseed");
}

bool RVi_SeedSandboxRandom(lua_State* L, int function, unsigned int seed)
{
    if (!lua_isfunction(L, function) || lua_iscfunction(L, function))
        return false;
    lua_getfenv(L, function);
    lua_getfield(L, -1, "math");
    bool seeded = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "random");
        if (lua_tocfunction(L, -1) == SandboxRandom && lua_getupvalue(L, -1, 1)) {
            new (lua_touserdata(L, -1)) RVi_PosixRandom(seed);
            seeded = true;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return seeded;
}

void RVi_PushView(lua_State* L, int index, int cache, const char* name)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (cache < 0 && cache > LUA_REGISTRYINDEX)
        cache = lua_gettop(L) + cache + 1;
    lua_newtable(L);
    const int view = lua_gettop(L);
    lua_createtable(L, 0, 4);
    lua_pushvalue(L, index);
    lua_pushvalue(L, cache);
    lua_pushstring(L, name);
    lua_pushcclosure(L, ViewIndex, 3);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name);
    lua_pushcclosure(L, ViewNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, index);
    lua_pushcclosure(L, CallView, 1);
    lua_setfield(L, -2, "__call");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, view);
    PushRegistryTable(L, kViewTargets, true);
    lua_pushvalue(L, view);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, index);
    lua_pushvalue(L, view);
    lua_rawset(L, cache);
}

// ---------------------------------------------------------------------------------------------
// RV_Lua: the documents' host
// ---------------------------------------------------------------------------------------------

int RV_Lua::RunBounded(int nargs, int nresults, int handler)
{
    const bool outer = fRunning == 0;
    ++fRunning;
    if (outer)
        fBudget->Arm(fState, true);
    const int status = lua_pcall(fState, nargs, nresults, handler);
    if (!outer) {
        --fRunning;
        return status;
    }
    const Stop stop = fBudget->stop;
    fBudget->Disarm(fState);
    --fRunning;
    fLastStop = status == 0 ? kNotStopped : stop != kNotStopped ? stop : kStoppedByError;
    // The interpreter calls no message handler for these two: the caller prints the message left.
    if (status == LUA_ERRMEM) {
        fLastStop = kStoppedByMemory;
        lua_pushfstring(fState, "%s: the script ran past its memory budget of %d MB and was stopped",
                        fBudget->label.c_str(), static_cast<int>(kMemoryCap >> 20));
        lua_replace(fState, -2);
    } else if (status == LUA_ERRERR) {
        lua_pushfstring(fState,
                        "%s: the script's error could not be reported (its stack ran out) and it was stopped",
                        fBudget->label.c_str());
        lua_replace(fState, -2);
    }
    return status;
}

void RV_Lua::SetRunLabel(const char* label)
{
    RV_LuaLocker lock;
    if (fBudget)
        fBudget->label = label && *label ? label : "a document's script";
}

void RV_Lua::ProtectForDocuments()
{
    RV_LuaLocker lock;
    lua_State* L = fState;
    if (!L)
        return;
    lua_pushstring(L, "");
    if (lua_getmetatable(L, -1)) {
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The binding files every class metatable under its type name and the name under the table.
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        const int value = lua_gettop(L);
        if (lua_type(L, value - 1) == LUA_TSTRING && lua_istable(L, value)) {
            lua_pushvalue(L, value);
            lua_rawget(L, LUA_REGISTRYINDEX);
            const bool isClass = lua_rawequal(L, -1, value - 1) != 0;
            lua_pop(L, 1);
            // Raw: the class tables have the binding's events of their own.
            if (isClass) {
                lua_pushstring(L, "__metatable");
                lua_pushboolean(L, 0);
                lua_rawset(L, value);
                lua_pushstring(L, "__newindex");
                lua_pushstring(L, "__newindex");
                lua_rawget(L, value);
                if (lua_isfunction(L, -1)) {
                    lua_pushvalue(L, value - 1);
                    lua_pushcclosure(L, GuardedNewIndex, 2);
                    lua_rawset(L, value);
                }
            }
        }
        lua_settop(L, value - 1);
    }
}

void RV_Lua::RefuseMethods(const char* className, const char* const* names)
{
    RV_LuaLocker lock;
    if (!fState || !className || !names)
        return;
    luaL_getmetatable(fState, className);
    if (lua_istable(fState, -1)) {
        for (const char* const* name = names; *name; ++name) {
            lua_pushstring(fState, *name);
            lua_pushfstring(fState, "%s:%s", className, *name);
            lua_pushcclosure(fState, RefusedCall, 1);
            lua_rawset(fState, -3);
        }
    }
    lua_pop(fState, 1);
}

void RV_Lua::RefuseModuleFields(const char* module, const char* const* names)
{
    RV_LuaLocker lock;
    if (!fState || !module || !names)
        return;
    const int top = lua_gettop(fState);
    lua_getglobal(fState, module);
    if (lua_istable(fState, -1)) {
        const int table = lua_gettop(fState);
        PushRegistryTable(fState, kRefusedFields, false);
        lua_pushvalue(fState, table);
        lua_rawget(fState, -2);
        if (!lua_istable(fState, -1)) {
            lua_pop(fState, 1);
            lua_newtable(fState);
            lua_pushvalue(fState, table);
            lua_pushvalue(fState, -2);
            lua_rawset(fState, -4);
        }
        for (const char* const* name = names; *name; ++name) {
            lua_pushfstring(fState, "%s.%s", module, *name);
            lua_setfield(fState, -2, *name);
        }
    }
    lua_settop(fState, top);
}
