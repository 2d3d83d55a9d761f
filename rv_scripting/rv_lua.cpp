/*
 * Hosts Lua interpreter states: it opens libraries and bindings, runs files freely or in an
 * environment of their own, and calls script functions from C++. A call runs in steps: a prepare
 * method pushes the function, arguments are added, and a completing method runs it and reads the
 * result; a successful prepare keeps the Lua Lock until completion. Methods take that lock again
 * while already holding it, so it must be one that the same thread can take repeatedly. The hosts
 * are listed in one shared list, so a destroyed C++ object can be cut loose in the states that
 * still refer to it. Script output and errors go to a console whose bounded log is guarded by the
 * same lock.
 */
#include "rv_scripting/rv_lua.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend.h"
#include "rv_scripting/rv_lua_budget.h"
#include "rv_scripting/rv_luaconsole.h"
#include "rv_scripting/rv_pkg_rv_gui.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <lua.hpp>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "rv_scripting/pkg_rv.h"
#include "rv_scripting/pkg_rv_gui.h"
// clang-format on

RV_ArrayList RV_Lua::gStateList;
RV_Wnd* RV_Lua::gMainWnd = nullptr;

namespace {

// Used by PrintError; the darker red below marks faults raised by scripts, so the two can be told
// apart in the console.
constexpr rgb_color kErrorRed{255, 0, 0, 255};
constexpr rgb_color kScriptErrorRed{128, 0, 0, 255};

// Made by LuaLock() on first use, not by a static initialiser, because the order of initialisers
// across source files is unspecified and another one may need the lock first.
void* gLuaLock = nullptr;
std::once_flag gLuaLockOnce;
// Atomic because OnInterfaceThread reads it without the Lua Lock. The default id matches no
// running thread, so the answer is false until SetMainWnd has been called.
std::atomic<std::thread::id> gInterfaceThread{};

// The console log: whole lines with their colours, guarded by the Lua Lock.
struct LogLine {
    std::string text;
    rgb_color color;
};
std::deque<LogLine>* gLog = nullptr;  // owns; made with the lock, kept for the process
// Sum over gLog of each line's length plus one for its newline. Whoever adds or removes lines must
// keep it in step, since the trimming in AppendConsoleLog relies on it.
size_t gLogBytes = 0;

// Nearest integer, halves away from zero, clamped to the int range.
int RoundToInt(double value)
{
    // Only NaN differs from itself; it gives 0, as no comparison below would catch it.
    if (!(value == value))
        return 0;
    // The range is tested before rounding, because converting an out-of-range floating value to an
    // integer has no defined result. So 1e12 gives the largest int, while 2.5 gives 3 and -2.5
    // gives -3.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(value));
}

bool IsStringOrNumber(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Appends the text of a string or number without converting it inside the interpreter: a
// conversion allocates, and in the documents' host an allocation can fail with a long jump.
void AppendText(lua_State* L, int index, std::string* text)
{
    // Formatted into a local buffer with the interpreter's own number format, so the text reads as
    // the script would expect: 3 gives "3" and 0.5 gives "0.5". The value on the stack stays a
    // number.
    if (lua_type(L, index) == LUA_TNUMBER) {
        char number[64];
        snprintf(number, sizeof number, LUA_NUMBER_FMT, static_cast<double>(lua_tonumber(L, index)));
        *text += number;
        return;
    }
    size_t length = 0;
    // For a value that is already a string this returns the interpreter's own buffer and allocates
    // nothing. The pointer holds only while the value stays on the stack, so the bytes are copied
    // at once.
    const char* part = lua_tolstring(L, index, &length);
    text->append(part, length);
}

// A plain Lua name: letters, digits and underscores, not starting with a digit, not a keyword.
bool IsPlainName(const char* name)
{
    static const char* const kKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    // Null and empty names fail here. "x1" and "_a" pass; "1x" fails on its first character, "a.b"
    // on the dot and "end" as a keyword.
    if (!name || !*name || (*name >= '0' && *name <= '9'))
        return false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    for (const char* keyword : kKeywords) {
        if (strcmp(name, keyword) == 0)
            return false;
    }
    return true;
}

// print: the string and number arguments joined by tabs (one tab per position after the first).
int RVi_LuaPrint(lua_State* L)
{
    const int n = lua_gettop(L);
    std::string text;
    for (int i = 1; i <= n; ++i) {
        // The tab is added even when the argument itself is skipped, so positions stay visible:
        // print("a", nil, 3) gives "a", two tabs and "3".
        if (i >= 2)
            text += '\t';
        if (IsStringOrNumber(L, i))
            AppendText(L, i, &text);
    }
    RV_Lua::PrintMessage(text.c_str());
    return 0;
}

// _ALERT: each string or number argument as a message of its own, in dark red.
int RVi_LuaError(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (IsStringOrNumber(L, i)) {
            std::string text;
            AppendText(L, i, &text);
            RV_LuaLocker lock;
            RV_LuaConsole::AddMessage(text.c_str(), kScriptErrorRed);
        }
    }
    // BeginPrepare also installs this function as the error handler of calls. Returning nothing
    // leaves nil as the error value, so after an ordinary error the caller has no message to print
    // again.
    return 0;
}

// The document model's reports reach the console once this library is linked into a program: the
// host installs itself as the error sink before main runs.
[[maybe_unused]] const bool gErrorSinkInstalled = [] {
    RV_SetErrorSink(&RV_Lua::PrintError);
    return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// The lock
// ---------------------------------------------------------------------------------------------

void* RV_Lua::LuaLock()
{
    // The lock and the log are made in one step, so code that has taken the lock may use gLog
    // without a null test. Threads arriving together wait until both exist.
    std::call_once(gLuaLockOnce, [] {
        gLuaLock = RV_CreateMutex("Lua Lock");
        gLog = new std::deque<LogLine>();
    });
    return gLuaLock;
}

// fHeld records whether the lock was really obtained, so the destructor releases only what this
// object took.
RV_LuaLocker::RV_LuaLocker() : fHeld(RV_LockMutex(RV_Lua::LuaLock(), -1)) {}

RV_LuaLocker::~RV_LuaLocker()
{
    if (fHeld)
        RV_UnlockMutex(RV_Lua::LuaLock());
}

// ---------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------

RV_Lua::RV_Lua(Role role)
    : fRole(role),
      fLastStop(kNotStopped),
      fRunning(0),
      fState(nullptr),
      fMarkCount(0),
      fArgCount(0),
      fErrorHandler(0),
      fOpenCalls(0),
      fCallFailed(false)
{
    LuaLock();
    // The host is listed before its state exists and stays listed if creating the state fails.
    // Code walking the list must therefore expect a null fState.
    gStateList.Add(this);
    for (int& mark : fMarks)
        mark = 0;
    // Only this role gets a budget. Later code tells the roles apart by whether fBudget is null,
    // not by fRole.
    if (role == kDocuments) {
        fBudget = std::make_unique<RVi_LuaBudget>();
        fState = RVi_NewBoundedState(fBudget.get());
        if (!fState)
            return;
        RVi_OpenDocumentLibraries(fState);
        lua_register(fState, "_ALERT", RVi_LuaError);
        lua_register(fState, "print", RVi_LuaPrint);
        return;
    }
    fState = luaL_newstate();
    if (!fState)
        return;
    luaL_openlibs(fState);
    // Registered after the standard libraries, because opening those defines print as well and
    // would replace this one.
    lua_register(fState, "_ALERT", RVi_LuaError);
    lua_register(fState, "print", RVi_LuaPrint);
    // require finds the application's utility scripts only: never the working folder, never a
    // compiled module.
    std::string path;
    // With a backend and an application folder, require "a" looks for scripts/utility/a.lua below
    // that folder. Without them no search template is added.
    if (RVi_GetBackend()) {
        const RV_Path appDir = RV_App::AppDir();
        if (!appDir.IsEmpty())
            path = std::string(static_cast<const char*>(appDir)) + "/scripts/utility/?.lua";
    }
    lua_getglobal(fState, "package");
    if (lua_istable(fState, -1)) {
        lua_pushstring(fState, path.c_str());
        lua_setfield(fState, -2, "path");
        lua_pushstring(fState, "");
        lua_setfield(fState, -2, "cpath");
    }
    lua_pop(fState, 1);
}

RV_Lua::~RV_Lua()
{
    if (fState) {
        // The finalizers that closing runs are bounded like any run of the documents' host.
        if (fBudget)
            fBudget->Arm(fState, false);
        // Closing runs the remaining finalizers, which can call back into this host. It is taken
        // off the list only afterwards, so FindOwner still answers for its state meanwhile, and
        // the budget the state was made with is a member that outlives the close.
        lua_close(fState);
    }
    gStateList.Remove(this);
}

void RV_Lua::InitRV()
{
    RV_LuaLocker lock;
    tolua_pkg_rv_open(fState);
}

void RV_Lua::InitRV_GUI()
{
    RV_LuaLocker lock;
    tolua_pkg_rv_gui_open(fState);
    rv_gui_register_extras(fState);
}

void RV_Lua::InitAll()
{
    InitRV();
    InitRV_GUI();
}

// The calling thread becomes the interface thread, even when wnd is null or unchanged, so this
// belongs on the thread that runs the windows.
void RV_Lua::SetMainWnd(RV_Wnd* wnd)
{
    // The console is the main window's (its owner): it goes before that window and its backend do.
    if (wnd != gMainWnd)
        RV_LuaConsole::ShutdownConsole();
    gInterfaceThread = std::this_thread::get_id();
    gMainWnd = wnd;
}

bool RV_Lua::OnInterfaceThread()
{
    return std::this_thread::get_id() == gInterfaceThread.load();
}

namespace {

// Registry table of the boxes of callback arguments (weak keys: box -> object pointer).
const char* const kArgumentBoxes = "rv_argument_boxes";

// Cuts the script objects of objects loose in one state. The binding runtime keeps one object per
// pointer in "tolua_ubox" tables (the registry's, and one per class tree in the class metatables)
// and the ownership of collected objects in "tolua_gc".
// Past this many objects a box is walked once against a set: looking every object up in every
// class tree's box costs objects x class trees (a whole mesh destroyed by an undo).
constexpr int kFewObjects = 16;

// Script variables that refer to the objects stay, but their boxes, userdata holding one object
// pointer, are set to null so that a later use finds null and not a destroyed object. The table
// entries go too; otherwise a new object at the same address would be given the old box. The
// addresses in objects are compared and never followed, so the objects may already be gone. The
// caller holds the Lua Lock, and the stack ends at the height it started from.
void ForgetIn(lua_State* state, void* const* objects, int count)
{
    const int top = lua_gettop(state);
    std::unordered_set<void*> many;
    if (count > kFewObjects) {
        many.insert(objects, objects + count);
        many.erase(nullptr);
    }
    // A null target is a box already cut loose; it matches nothing, even when the caller's list
    // contains null entries.
    auto listed = [&](void* target) {
        if (!target)
            return false;
        if (count > kFewObjects)
            return many.count(target) != 0;
        return std::find(objects, objects + count, target) != objects + count;
    };
    // box must be an absolute stack index, since the pushes below would shift a relative one. With
    // 16 objects or fewer each is looked up by its address; from 17 on the table is walked once
    // and every key is tested against the set.
    auto clearBox = [&](int box) {
        if (count > kFewObjects) {
            lua_pushnil(state);
            while (lua_next(state, box) != 0) {
                const bool hit = lua_islightuserdata(state, -2) && listed(lua_touserdata(state, -2));
                // Only a full userdata has a block holding the object pointer. A light userdata is
                // itself a pointer, so writing through it would overwrite the object's memory.
                if (hit && lua_isuserdata(state, -1) && !lua_islightuserdata(state, -1))
                    *static_cast<void**>(lua_touserdata(state, -1)) = nullptr;
                lua_pop(state, 1);
                if (hit) {
                    // The key is duplicated because lua_rawset consumes one copy, while the next
                    // lua_next needs the other to go on from.
                    lua_pushvalue(state, -1);
                    lua_pushnil(state);
                    lua_rawset(state, box);  // clearing a visited field keeps the walk valid
                }
            }
            return;
        }
        for (int i = 0; i < count; i++) {
            if (!objects[i])
                continue;
            lua_pushlightuserdata(state, objects[i]);
            lua_rawget(state, box);
            // Any entry that is not nil is removed, also one whose value was not a full userdata
            // and so had no pointer to clear.
            const bool found = !lua_isnil(state, -1);
            if (lua_isuserdata(state, -1) && !lua_islightuserdata(state, -1))
                *static_cast<void**>(lua_touserdata(state, -1)) = nullptr;
            lua_pop(state, 1);
            if (found) {
                lua_pushlightuserdata(state, objects[i]);
                lua_pushnil(state);
                lua_rawset(state, box);
            }
        }
    };
    lua_pushstring(state, "tolua_ubox");
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
        clearBox(lua_gettop(state));
    lua_pop(state, 1);

    // Class metatables live in the registry, so walking it reaches their box tables. Related
    // classes can share one table, which is then visited again with nothing left to clear. Only
    // the box tables change, never the registry itself, so this outer walk stays valid.
    lua_pushnil(state);
    while (lua_next(state, LUA_REGISTRYINDEX) != 0) {
        if (lua_istable(state, -1)) {
            lua_pushstring(state, "tolua_ubox");
            lua_rawget(state, -2);
            if (lua_istable(state, -1))
                clearBox(lua_gettop(state));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }

    // Objects handed to callbacks as arguments have boxes of their own, listed by box.
    lua_pushstring(state, kArgumentBoxes);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1)) {
        const int boxes = lua_gettop(state);
        lua_pushnil(state);
        while (lua_next(state, boxes) != 0) {
            // Here the box is the key and the pointer the value, the reverse of "tolua_ubox",
            // because one object can have several argument boxes. That is why the whole table is
            // walked even for a single object.
            void* const target = lua_touserdata(state, -1);
            lua_pop(state, 1);
            if (listed(target)) {
                *static_cast<void**>(lua_touserdata(state, -1)) = nullptr;
                lua_pushvalue(state, -1);
                lua_pushnil(state);
                lua_rawset(state, boxes);  // clearing a visited field keeps the walk valid
            }
        }
    }
    lua_settop(state, top);

    // Without this step, collecting the script object later could delete an object that is already
    // destroyed, or a new one that has taken its address.
    lua_pushstring(state, "tolua_gc");
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1)) {
        for (int i = 0; i < count; i++) {
            if (!objects[i])
                continue;
            lua_pushlightuserdata(state, objects[i]);
            lua_pushnil(state);
            lua_rawset(state, -3);
        }
    }
    lua_settop(state, top);
}

// Lists the box on top of the stack, so destroying its object can cut it loose.
void ListArgumentBox(lua_State* state, void* object)
{
    lua_pushstring(state, kArgumentBoxes);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_newtable(state);
        // Weak keys keep this list from holding boxes alive: once a script drops a box, it can be
        // collected and its entry disappears.
        lua_newtable(state);
        lua_pushstring(state, "k");
        lua_setfield(state, -2, "__mode");
        lua_setmetatable(state, -2);
        lua_pushstring(state, kArgumentBoxes);
        lua_pushvalue(state, -2);
        lua_rawset(state, LUA_REGISTRYINDEX);
    }
    // The stack is box, table here, so -2 is the box. It is copied as the key, and after the final
    // pop it is on top again, as the caller left it.
    lua_pushvalue(state, -2);
    lua_pushlightuserdata(state, object);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

void ForgetIn(lua_State* state, void* object)
{
    ForgetIn(state, &object, 1);
}

// The object of a binding's delete or collector: the script object at stack position 1 is cut
// loose without scanning the registry.
void ForgetSelf(lua_State* state, void* object)
{
    const int top = lua_gettop(state);
    // Position 1 can hold anything a script passed, so it is read as a box only if it is a full
    // userdata, and below only if it still points to this object.
    void** self = (top >= 1 && lua_type(state, 1) == LUA_TUSERDATA)
                      ? static_cast<void**>(lua_touserdata(state, 1))
                      : nullptr;
    if (self && *self == object) {
        *self = nullptr;
        // The entry is looked up in the class's own box table, or in the registry's when the
        // metatable has none.
        if (lua_getmetatable(state, 1)) {
            lua_pushstring(state, "tolua_ubox");
            lua_rawget(state, -2);
            if (!lua_istable(state, -1)) {
                lua_pop(state, 1);
                lua_pushstring(state, "tolua_ubox");
                lua_rawget(state, LUA_REGISTRYINDEX);
            }
            if (lua_istable(state, -1)) {
                lua_pushlightuserdata(state, object);
                lua_rawget(state, -2);
                // The entry may belong to a different script object that now stands for the same
                // address. Only when it is the very one at position 1 is it removed.
                const bool same = lua_rawequal(state, -1, 1) != 0;
                lua_pop(state, 1);
                if (same) {
                    lua_pushlightuserdata(state, object);
                    lua_pushnil(state);
                    lua_rawset(state, -3);
                }
            }
        }
    }
    lua_settop(state, top);
    // Ownership is dropped even if position 1 did not match, so a later collection does not delete
    // the object a second time.
    lua_pushstring(state, "tolua_gc");
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1)) {
        lua_pushlightuserdata(state, object);
        lua_pushnil(state);
        lua_rawset(state, -3);
    }
    lua_settop(state, top);
}

}  // namespace

// The calling state has the script object at hand and takes the short way through ForgetSelf. The
// other states have no such hint and are searched in full.
void RV_Lua::ForgetDeleted(lua_State* state, void* object)
{
    if (!object || !state)
        return;
    RV_LuaLocker lock;
    ForgetSelf(state, object);
    for (int i = 0; i < gStateList.Count(); ++i) {
        RV_Lua* host = static_cast<RV_Lua*>(gStateList[i]);
        // The comparison is by pointer: a coroutine has a lua_State of its own, so a delete
        // running in one makes its host go through the full search as well.
        if (host->fState && host->fState != state)
            ForgetIn(host->fState, object);
    }
}

void RV_Lua::ForgetObject(void* object)
{
    ForgetObjects(&object, 1);
}

// Takes a batch so that each state's registry is walked once for all the objects instead of once
// per object. Null entries are skipped, and a null list or a count of zero or less does nothing.
void RV_Lua::ForgetObjects(void* const* objects, int count)
{
    if (!objects || count <= 0)
        return;
    RV_LuaLocker lock;
    for (int i = 0; i < gStateList.Count(); ++i) {
        RV_Lua* host = static_cast<RV_Lua*>(gStateList[i]);
        if (host->fState)
            ForgetIn(host->fState, objects, count);
    }
}

// Matches a host's main state only; the lua_State of a coroutine is a different pointer and gives
// null.
RV_Lua* RV_Lua::FindOwner(lua_State* state)
{
    for (int i = 0; i < gStateList.Count(); ++i) {
        RV_Lua* host = static_cast<RV_Lua*>(gStateList[i]);
        if (host->fState == state)
            return host;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Files and globals
// ---------------------------------------------------------------------------------------------

int RV_Lua::DoFile(const char* path, bool quiet)
{
    RV_LuaLocker lock;
    if (!fState || !path)
        return kCannotOpen;
    // Only a regular file: a FIFO or a device named by a document must not block a render thread.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return kCannotOpen;
    // Opened only to see whether it can be read, so that an unreadable file is reported as
    // kCannotOpen and not as a fault of the script.
    FILE* file = fopen(path, "rb");
    if (!file)
        return kCannotOpen;
    fclose(file);
    const int top = lua_gettop(fState);
    int status = luaL_loadfile(fState, path);
    if (status == 0)
        status = lua_pcall(fState, 0, LUA_MULTRET, 0);
    // Loading and running both leave one error value on top when they fail. A script may raise a
    // table or nil, which has no text to show and is passed over.
    if (status != 0 && !quiet && IsStringOrNumber(fState, -1))
        RV_LuaConsole::AddMessage(lua_tostring(fState, -1), kScriptErrorRed);
    // The number of results is open, so the saved height is restored instead of popping a count.
    // This drops the results as well as an error value.
    lua_settop(fState, top);
    return status == 0 ? 0 : kScriptFailed;
}

// The global through the type test and conversion; kNoGlobal, *out left at empty, when the
// state or name is missing or the value fails the test.
namespace {
// Shared by the GetGlobal overloads: test decides whether the value on top of the stack is
// acceptable, convert reads it. *out is written in either case, so a caller that ignores the
// return code still gets a defined value.
template <class T, class Test, class Convert>
int ReadGlobal(lua_State* state, const char* name, T* out, T empty, Test test, Convert convert)
{
    RV_LuaLocker lock;
    *out = empty;
    if (!state || !name)
        return RV_Lua::kNoGlobal;
    lua_getglobal(state, name);
    const bool ok = test(state, -1);
    if (ok)
        *out = convert(state, -1);
    // The conversion has to be finished before this pop, since the characters of a string belong
    // to the interpreter and may go once nothing refers to them.
    lua_pop(state, 1);
    return ok ? 0 : RV_Lua::kNoGlobal;
}
}  // namespace

int RV_Lua::GetGlobal(const char* name, RV_String* out)
{
    return ReadGlobal(
        fState, name, out, RV_String(""), [](lua_State* L, int i) { return IsStringOrNumber(L, i); },
        [](lua_State* L, int i) { return RV_String(lua_tostring(L, i)); });
}

// lua_isnumber also accepts strings that read as numbers, so a global holding "12" gives 12 here
// and in the int overload.
int RV_Lua::GetGlobal(const char* name, float* out)
{
    return ReadGlobal(
        fState, name, out, 0.0f, [](lua_State* L, int i) { return lua_isnumber(L, i) != 0; },
        [](lua_State* L, int i) { return static_cast<float>(lua_tonumber(L, i)); });
}

// Rounds to the nearest int and does not truncate: 2.7 gives 3, and 1e12 is clamped to the largest
// int.
int RV_Lua::GetGlobal(const char* name, int* out)
{
    return ReadGlobal(
        fState, name, out, 0, [](lua_State* L, int i) { return lua_isnumber(L, i) != 0; },
        [](lua_State* L, int i) { return RoundToInt(lua_tonumber(L, i)); });
}

// Accepts true and false only. A global holding 0 or 1 returns kNoGlobal with *out false.
int RV_Lua::GetGlobal(const char* name, bool* out)
{
    return ReadGlobal(
        fState, name, out, false, [](lua_State* L, int i) { return lua_isboolean(L, i); },
        [](lua_State* L, int i) { return lua_toboolean(L, i) != 0; });
}

// The old global is not removed; afterwards both names refer to the same value. Existence is
// tested before spelling, so an undefined "a-b" gives kNoGlobal and a defined one kScriptFailed.
int RV_Lua::RenameGlobal(const char* oldName, const char* newName)
{
    RV_LuaLocker lock;
    if (!fState || !oldName)
        return kNoGlobal;
    lua_getglobal(fState, oldName);
    const bool missing = lua_isnil(fState, -1);
    lua_pop(fState, 1);
    if (missing)
        return kNoGlobal;
    // The names are copied through the interface, never compiled as code; a name that the
    // assignment "new = old" could not compile fails as that would.
    if (!IsPlainName(oldName) || !IsPlainName(newName))
        return kScriptFailed;
    lua_getglobal(fState, oldName);
    lua_setglobal(fState, newName);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sandboxed files
// ---------------------------------------------------------------------------------------------

namespace {

// collectgarbage of a sandbox: an incremental step only; every other option would let a document
// stop or retune the collector that the application's scripts share.
int RVi_SandboxCollectGarbage(lua_State* L)
{
    // The default matches the standard function, so calling it without arguments asks for a full
    // collection and raises the error below.
    const char* option = luaL_optstring(L, 1, "collect");
    if (strcmp(option, "step") != 0)
        return luaL_error(L, "collectgarbage: only \"step\" is allowed here");
    const int size = static_cast<int>(luaL_optinteger(L, 2, 0));
    // The script receives true when this step finished a collection cycle.
    lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, size));
    return 1;
}

// Copies the named fields of the table on top of the stack into the table at index target
// (absolute); missing fields are skipped.
void CopyFields(lua_State* L, int target, const char* const* names)
{
    // names ends with a null pointer. A missing field reads as nil, and storing nil adds nothing.
    // Each round pops its value, which leaves the source table on top again for the next one.
    for (const char* const* name = names; *name; ++name) {
        lua_getfield(L, -1, *name);
        lua_setfield(L, target, *name);
    }
}

// Copies every field of the table on top of the stack into a new table stored as target[name].
void CopyTable(lua_State* L, int target, const char* name)
{
    // The source is the global called name, fetched here, and nothing is stored if it is not a
    // table. The copy is shallow: replacing a field in the sandbox leaves the original library
    // alone, but nested tables are shared.
    lua_getglobal(L, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        // The stack is source, copy, key, value. Duplicating the key and moving it under the value
        // lets lua_rawset consume one pair while a key remains for lua_next.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_setfield(L, target, name);
    lua_pop(L, 1);
}

}  // namespace

// Builds a fresh environment and leaves it on top of the stack. It works by listing what is
// allowed: a global not named here, such as io, require or dofile, reads as nil in the new table.
// The caller holds the lock and has made stack room.
void RV_Lua::PushSandbox()
{
    static const char* const kBase[] = {
        "assert", "error",  "ipairs", "next",         "pairs",        "pcall",    "print",    "rawequal",
        "rawget", "rawset", "select", "getmetatable", "setmetatable", "tonumber", "tostring", "type",
        "unpack", "xpcall", "gcinfo", "_VERSION",     "_ALERT",       nullptr};
    static const char* const kOs[] = {"clock", "date", "time", "difftime", nullptr};
    static const char* const kTolua[] = {"type", nullptr};

    lua_newtable(fState);
    const int env = lua_gettop(fState);
    lua_pushvalue(fState, LUA_GLOBALSINDEX);
    CopyFields(fState, env, kBase);
    lua_pop(fState, 1);
    lua_pushcfunction(fState, RVi_SandboxCollectGarbage);
    lua_setfield(fState, env, "collectgarbage");
    // _G is the environment itself, so a script that writes _G.x sets its own x and not a global
    // shared by the state.
    lua_pushvalue(fState, env);
    lua_setfield(fState, env, "_G");
    for (const char* library : {"string", "table", "math"})
        CopyTable(fState, env, library);
    // Works on this environment's own copy of math, made by the loop above.
    lua_getfield(fState, env, "math");
    if (lua_istable(fState, -1))
        RVi_InstallSandboxRandom(fState, -1);
    lua_pop(fState, 1);
    lua_getfield(fState, env, "string");
    if (lua_istable(fState, -1)) {
        lua_pushnil(fState);
        lua_setfield(fState, -2, "dump");
    }
    lua_pop(fState, 1);
    struct Subset {
        const char* library;
        const char* const* names;
    };
    for (const Subset& subset : {Subset{"os", kOs}, Subset{"tolua", kTolua}}) {
        lua_getglobal(fState, subset.library);
        if (lua_istable(fState, -1)) {
            lua_newtable(fState);
            const int table = lua_gettop(fState);
            // CopyFields reads from the top of the stack, so the original library is pushed once
            // more above the new table.
            lua_pushvalue(fState, -2);
            CopyFields(fState, table, subset.names);
            lua_pop(fState, 1);
            lua_setfield(fState, env, subset.library);
        }
        lua_pop(fState, 1);
    }
    // The modules through views of this environment's own; the cache lives as long as they do.
    lua_newtable(fState);
    const int cache = lua_gettop(fState);
    for (const char* module : {"QURO", "RV"}) {
        lua_getglobal(fState, module);
        if (lua_istable(fState, -1)) {
            RVi_PushView(fState, -1, cache, module);
            lua_setfield(fState, env, module);
        }
        lua_pop(fState, 1);
    }
    // Drops the cache table, leaving the environment on top for the caller.
    lua_pop(fState, 1);
}

// On success *sandbox is a registry reference to the environment, which the caller gives back with
// ReleaseSandbox. On any failure it is LUA_NOREF and nothing has to be released.
int RV_Lua::DoSandboxedFile(const char* path, int* sandbox)
{
    RV_LuaLocker lock;
    *sandbox = LUA_NOREF;
    if (!fState || !path)
        return kCannotOpen;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return kCannotOpen;
    FILE* file = fopen(path, "rb");
    if (!file)
        return kCannotOpen;
    fclose(file);
    if (!lua_checkstack(fState, 8))
        return kScriptFailed;
    const int top = lua_gettop(fState);
    // Loading gets a budgeted span of its own, because compiling a file already uses memory before
    // any of its code runs.
    if (fBudget)
        fBudget->Arm(fState, true);
    int status = luaL_loadfile(fState, path);
    if (fBudget)
        fBudget->Disarm(fState);
    // The interpreter's own out-of-memory text does not say which script was at fault. The
    // replacement takes its place, so there is still exactly one error value on top.
    if (status == LUA_ERRMEM) {
        lua_pushfstring(fState, "%s: the script is larger than its memory budget",
                        fBudget ? fBudget->label.c_str() : path);
        lua_replace(fState, -2);
    }
    if (status == 0) {
        PushSandbox();
        // From chunk, environment the stack becomes environment, chunk: one copy is bound to the
        // chunk by lua_setfenv, and the other is moved beneath it. The run consumes the chunk and
        // leaves the environment on top, where luaL_ref takes it.
        lua_pushvalue(fState, -1);
        lua_setfenv(fState, -3);
        lua_insert(fState, -2);
        status = fBudget ? RunBounded(0, 0, 0) : lua_pcall(fState, 0, 0, 0);
        if (status == 0)
            *sandbox = luaL_ref(fState, LUA_REGISTRYINDEX);
    }
    if (status != 0 && IsStringOrNumber(fState, -1)) {
        const std::string message = lua_tostring(fState, -1);
        // The same fault in an unchanged file is shown once per host, however often the file is
        // run. Editing the file changes its size or time and so the key, and the fault is shown
        // again.
        const std::string key = std::string(path) + '\n' + std::to_string(info.st_size) + '\n' +
                                std::to_string(info.st_mtime) + '\n' + message;
        if (fReportedFaults.insert(key).second)
            RV_LuaConsole::AddMessage(message.c_str(), kScriptErrorRed);
    }
    lua_settop(fState, top);
    return status == 0 ? 0 : kScriptFailed;
}

// name is looked up among the state's own globals, not inside a sandbox.
bool RV_Lua::SeedSandboxRandom(const char* name, unsigned int seed)
{
    RV_LuaLocker lock;
    if (!fState || !name || !lua_checkstack(fState, 6))
        return false;
    lua_getglobal(fState, name);
    const bool seeded = RVi_SeedSandboxRandom(fState, -1, seed);
    lua_pop(fState, 1);
    return seeded;
}

// Publishes a value of a sandbox as a global of the state, while the sandbox keeps its own entry.
// A function published this way still runs with the sandbox as its environment, so it goes on
// seeing the names its file defined.
int RV_Lua::RenameGlobal(const char* oldName, const char* newName, int sandbox)
{
    RV_LuaLocker lock;
    // LUA_NOREF is what DoSandboxedFile leaves after a failure, so its result can be passed on
    // unchecked and ends as kNoGlobal.
    if (!fState || !oldName || sandbox == LUA_NOREF || sandbox == LUA_REFNIL)
        return kNoGlobal;
    lua_rawgeti(fState, LUA_REGISTRYINDEX, sandbox);
    if (!lua_istable(fState, -1)) {
        lua_pop(fState, 1);
        return kNoGlobal;
    }
    lua_getfield(fState, -1, oldName);
    if (lua_isnil(fState, -1)) {
        lua_pop(fState, 2);
        return kNoGlobal;
    }
    if (!IsPlainName(oldName) || !IsPlainName(newName)) {
        lua_pop(fState, 2);
        return kScriptFailed;
    }
    lua_setglobal(fState, newName);
    lua_pop(fState, 1);
    return 0;
}

// Drops only the host's reference. Functions published by RenameGlobal keep their environment
// alive as long as they exist. luaL_unref ignores negative references such as LUA_NOREF.
void RV_Lua::ReleaseSandbox(int sandbox)
{
    RV_LuaLocker lock;
    if (fState)
        luaL_unref(fState, LUA_REGISTRYINDEX, sandbox);
}

namespace {

// A collection step or a full collection (the light userdata's value), run protected: a failing
// finalizer ends the step, not the process.
int RVi_Collect(lua_State* L)
{
    lua_gc(L, lua_touserdata(L, 1) ? LUA_GCCOLLECT : LUA_GCSTEP, 0);
    return 0;
}

}  // namespace

// Takes no lock, so callers must already hold it.
void RV_Lua::Collect(bool full)
{
    if (!fState)
        return;
    // Only the outermost run arms and disarms the budget. A collection requested while a script is
    // running, or by a finalizer during a collection, must not reset or end the limits already in
    // force.
    const bool outer = fBudget && fRunning == 0;
    if (outer)
        fBudget->Arm(fState, false);
    ++fRunning;
    // this serves only as a non-null marker for a full collection; RVi_Collect never follows it. A
    // failure leaves one error value, which is popped, and success leaves nothing.
    if (lua_cpcall(fState, RVi_Collect, full ? this : nullptr) != 0)
        lua_pop(fState, 1);
    --fRunning;
    if (outer)
        fBudget->Disarm(fState);
}

int RV_Lua::CollectGarbage()
{
    RV_LuaLocker lock;
    Collect(false);
    return 0;
}

// A full collection follows at once, so whatever only this global kept alive is freed now and not
// at some later step.
void RV_Lua::ReleaseGlobal(const char* name)
{
    RV_LuaLocker lock;
    if (!fState || !name)
        return;
    lua_pushnil(fState);
    lua_setglobal(fState, name);
    Collect(true);
}

// ---------------------------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------------------------

void RV_Lua::MarkStack()
{
    RV_LuaLocker lock;
    // Marks nest: after marks at heights 3 and 7, the first RestoreStack cuts the stack back to 7
    // and the second to 3.
    if (fState && fMarkCount < kMaxMarks)
        fMarks[fMarkCount++] = lua_gettop(fState);
}

void RV_Lua::RestoreStack()
{
    RV_LuaLocker lock;
    if (fState && fMarkCount > 0)
        lua_settop(fState, fMarks[--fMarkCount]);
}

// Undoes a successful BeginPrepare, stack first and lock last. After a failed prepare nothing is
// held.
int RV_Lua::FailPrepare()
{
    RestoreStack();
    RV_UnlockMutex(LuaLock());
    return kNotCallable;
}

// On success the lock stays held past the return, until EndCall or FailPrepare releases it, which
// is why no RV_LuaLocker is used. The result is the stack height before anything was pushed, or -1
// with the lock released when there is no stack room.
int RV_Lua::BeginPrepare()
{
    RV_LockMutex(LuaLock(), -1);
    if (!lua_checkstack(fState, 8)) {
        RV_UnlockMutex(LuaLock());
        return -1;
    }
    // One set of these fields serves all calls, so finish one preparation before starting another.
    // A call made from inside a running script may reuse them, because RunPrepared has handed them
    // on by then.
    fArgCount = 0;
    fErrorHandler = 0;
    const int top = lua_gettop(fState);
    MarkStack();
    // The handler has to lie below the function and is remembered by absolute index, which later
    // pushes do not shift. If _ALERT is no function the index stays 0, which means no handler to
    // lua_pcall, and the value is left for RestoreStack to remove.
    lua_getglobal(fState, "_ALERT");
    if (lua_isfunction(fState, -1))
        fErrorHandler = lua_gettop(fState);
    return top;
}

// Success obliges the caller to finish with one of the CompleteCall methods, since the lock and
// the stack mark stay taken until then.
int RV_Lua::PrepareToCallFunction(const char* name)
{
    if (!fState || !name)
        return kNotCallable;
    if (BeginPrepare() < 0)
        return kNotCallable;
    lua_getglobal(fState, name);
    if (!lua_isfunction(fState, -1))
        return FailPrepare();
    ++fOpenCalls;
    return 0;
}

int RV_Lua::PrepareToCallObject(const char* table, const char* method)
{
    if (!fState || !table || !method)
        return kNotCallable;
    if (BeginPrepare() < 0)
        return kNotCallable;
    lua_getglobal(fState, table);
    if (!lua_istable(fState, -1) && !lua_isuserdata(fState, -1))
        return FailPrepare();
    lua_getfield(fState, -1, method);
    if (!lua_isfunction(fState, -1))
        return FailPrepare();
    // The object goes in as the first argument, as table:method() would pass it. The stack is now
    // handler, object, function, object; with two more arguments fArgCount reaches 3, and the
    // lower copy goes with RestoreStack.
    lua_pushvalue(fState, -2);
    fArgCount = 1;
    ++fOpenCalls;
    return 0;
}

// The object is the value the caller left on top of the stack. The mark is taken above it, so it
// is still there after the call and can be used again.
int RV_Lua::PrepareToCallObject(const char* method)
{
    if (!fState || !method || lua_gettop(fState) < 1)
        return kNotCallable;
    const int object = BeginPrepare();
    if (object < 0)
        return kNotCallable;
    if (!lua_istable(fState, object) && !lua_isuserdata(fState, object))
        return FailPrepare();
    lua_getfield(fState, object, method);
    if (!lua_isfunction(fState, -1))
        return FailPrepare();
    lua_pushvalue(fState, object);
    fArgCount = 1;
    ++fOpenCalls;
    return 0;
}

// Room for one more value; a call with more arguments than the interpreter's stack can take loses
// the ones that do not fit.
bool RV_Lua::CanPush()
{
    return fOpenCalls > 0 && lua_checkstack(fState, 2) != 0;
}

void RV_Lua::AddArgument(void* object, const char* typeName)
{
    if (!CanPush())
        return;
    if (!object) {
        // Null is passed as nil and still counted; otherwise the arguments after it would move up
        // one position.
        lua_pushnil(fState);
    } else {
        // Makes a new box for each argument, so the same object passed twice gives two script
        // objects that are not rawequal.
        void** box = static_cast<void**>(lua_newuserdata(fState, sizeof(void*)));
        *box = object;
        if (typeName) {
            // If no metatable is registered under typeName, the script receives a plain userdata
            // without methods.
            luaL_getmetatable(fState, typeName);
            if (lua_istable(fState, -1))
                lua_setmetatable(fState, -2);
            else
                lua_pop(fState, 1);
        }
        // Needed because this box is not in the "tolua_ubox" tables; without the listing ForgetIn
        // would miss it and a script could keep a pointer to a destroyed object.
        ListArgumentBox(fState, object);
    }
    ++fArgCount;
}

void RV_Lua::AddArgument(const char* text)
{
    if (!CanPush())
        return;
    lua_pushstring(fState, text ? text : "");
    ++fArgCount;
}

void RV_Lua::AddArgument(float value)
{
    if (!CanPush())
        return;
    lua_pushnumber(fState, static_cast<lua_Number>(value));
    ++fArgCount;
}

void RV_Lua::AddArgument(int value)
{
    if (!CanPush())
        return;
    lua_pushnumber(fState, static_cast<lua_Number>(value));
    ++fArgCount;
}

void RV_Lua::AddArgument(bool value)
{
    if (!CanPush())
        return;
    lua_pushboolean(fState, value ? 1 : 0);
    ++fArgCount;
}

// Consumes the function and its arguments and leaves nresults values, or one error value.
// fCallFailed has to be read before another call overwrites it.
void RV_Lua::RunPrepared(int nresults)
{
    RV_LuaLocker lock;
    if (!fBudget) {
        fCallFailed = lua_pcall(fState, fArgCount, nresults, fErrorHandler) != 0;
        return;
    }
    const int status = RunBounded(fArgCount, nresults, fErrorHandler);
    fCallFailed = status != 0;
    // An ordinary error has already been shown by the handler. Lua does not run the handler when
    // memory runs out, and LUA_ERRERR means the handler itself failed, so these two are reported
    // here.
    if ((status == LUA_ERRMEM || status == LUA_ERRERR) && lua_isstring(fState, -1))
        RV_LuaConsole::AddMessage(lua_tostring(fState, -1), kScriptErrorRed);
}

// Releases the lock taken in BeginPrepare. The stack and the counter are put right first, while
// other threads are still kept out.
void RV_Lua::EndCall()
{
    RestoreStack();
    --fOpenCalls;
    RV_UnlockMutex(LuaLock());
}

void RV_Lua::CompleteCall()
{
    // With no open call, as after a failed prepare, there is nothing to run and no lock to
    // release.
    if (!fOpenCalls)
        return;
    RunPrepared(0);
    EndCall();
}

// A call that raised an error gives no result, whatever the handler left in the result slot.
int RV_Lua::CompleteOne(bool (*accepts)(lua_State*), void (*read)(lua_State*, void*), void* out)
{
    if (!fOpenCalls)
        return kNoResult;
    RunPrepared(1);
    // Exactly one result was requested, so the slot exists even if the function returned nothing;
    // it then holds nil, which the accepts tests used below reject.
    const bool ok = !fCallFailed && accepts(fState);
    // The value is read before EndCall removes it from the stack. When it is not accepted *out
    // keeps its former content, unlike GetGlobal, which resets it.
    if (ok)
        read(fState, out);
    EndCall();
    return ok ? 0 : kNoResult;
}

int RV_Lua::CompleteCall(RV_String* out)
{
    return CompleteOne([](lua_State* L) { return IsStringOrNumber(L, -1); },
                       [](lua_State* L, void* to) { *static_cast<RV_String*>(to) = lua_tostring(L, -1); },
                       out);
}

int RV_Lua::CompleteCall(float* out)
{
    return CompleteOne(
        [](lua_State* L) { return lua_isnumber(L, -1) != 0; },
        [](lua_State* L, void* to) { *static_cast<float*>(to) = static_cast<float>(lua_tonumber(L, -1)); },
        out);
}

int RV_Lua::CompleteCall(int* out)
{
    // Converts like the int GetGlobal: a result of 2.5 gives 3, and the string "7" gives 7.
    return CompleteOne(
        [](lua_State* L) { return lua_isnumber(L, -1) != 0; },
        [](lua_State* L, void* to) { *static_cast<int*>(to) = RoundToInt(lua_tonumber(L, -1)); }, out);
}

int RV_Lua::CompleteCall(bool* out)
{
    // A function that returns 1 or 0 instead of true or false gives kNoResult.
    return CompleteOne([](lua_State* L) { return lua_isboolean(L, -1); },
                       [](lua_State* L, void* to) { *static_cast<bool*>(to) = lua_toboolean(L, -1) != 0; },
                       out);
}

// ---------------------------------------------------------------------------------------------
// Console printers and the log
// ---------------------------------------------------------------------------------------------

void RV_Lua::PrintError(const char* text)
{
    RV_LuaLocker lock;
    RV_LuaConsole::AddMessage(text ? text : "", kErrorRed);
}

void RV_Lua::PrintMessage(const char* text)
{
    RV_LuaLocker lock;
    RV_LuaConsole::AddMessage(text ? text : "", RV_ColorOps::Text);
}

void RV_Lua::AppendConsoleLog(const char* line, rgb_color color)
{
    RV_LuaLocker lock;
    gLog->push_back(LogLine{line ? line : "", color});
    gLogBytes += gLog->back().text.size() + 1;
    // Drops whole lines from the oldest end. With a limit of 10, "abcd" and "efgh" count 5 each
    // and stay; adding "x" makes 12, so "abcd" goes and 7 remain. A single line over the limit is
    // removed as well, leaving the log empty.
    while (gLogBytes > static_cast<size_t>(kMaxConsoleLog) && !gLog->empty()) {
        gLogBytes -= gLog->front().text.size() + 1;
        gLog->pop_front();
    }
}

RV_String RV_Lua::ConsoleLog()
{
    RV_LuaLocker lock;
    std::string text;
    // gLogBytes already counts one newline per line, so this is the exact final size.
    text.reserve(gLogBytes);
    for (const LogLine& line : *gLog) {
        text += line.text;
        text += '\n';
    }
    return RV_String(text.c_str());
}

// One colour per logged line, in the order of ConsoleLog. Another thread may log between the two
// calls, so a caller that needs them to match holds an RV_LuaLocker around both.
std::vector<rgb_color> RV_Lua::ConsoleColors()
{
    RV_LuaLocker lock;
    std::vector<rgb_color> colors;
    for (const LogLine& line : *gLog)
        colors.push_back(line.color);
    return colors;
}

void RV_Lua::ClearConsoleLog()
{
    RV_LuaLocker lock;
    gLog->clear();
    // Reset together with the lines; a leftover count would make the next append drop lines too
    // early.
    gLogBytes = 0;
}
