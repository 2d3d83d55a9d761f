#include "rv_scripting/rv_lua.h"

#include "rv_base/rv_thread.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The interpreter lock and the console text it guards; both live for the whole process.
void* gLuaLock = nullptr;
std::once_flag gLuaLockOnce;
RV_String* gConsoleLog = nullptr;   // owns; made with the lock, never freed (process lifetime)

void* LuaLock()
{
    std::call_once(gLuaLockOnce, [] {
        gLuaLock = RV_CreateMutex("Lua Lock");
        gConsoleLog = new RV_String();
    });
    return gLuaLock;
}

// Holds the interpreter lock for a scope; a lock that could not be created is simply not taken.
class LuaLockScope {
public:
    LuaLockScope() : fHeld(RV_LockMutex(LuaLock(), -1)) {}
    ~LuaLockScope()
    {
        if (fHeld)
            RV_UnlockMutex(gLuaLock);
    }
    LuaLockScope(const LuaLockScope&) = delete;
    LuaLockScope& operator=(const LuaLockScope&) = delete;

private:
    bool fHeld;
};

// Drops whole lines from the front until the log fits its bound again.
void TrimConsoleLog(RV_String& log)
{
    if (log.Length() <= RV_Lua::kMaxConsoleLog)
        return;
    const char* text = log;
    const char* cut = text + (log.Length() - RV_Lua::kMaxConsoleLog);
    const char* lineEnd = std::strchr(cut, '\n');
    RV_String kept(lineEnd ? lineEnd + 1 : "");
    log = kept;
}

}  // namespace

void RV_Lua::PrintError(const char* message)
{
    if (!message)
        message = "";
    LuaLockScope lock;
    *gConsoleLog += message;
    *gConsoleLog += '\n';
    TrimConsoleLog(*gConsoleLog);
    std::fprintf(stderr, "%s\n", message);
}

RV_String RV_Lua::ConsoleLog()
{
    LuaLockScope lock;
    return *gConsoleLog;
}

void RV_Lua::ClearConsoleLog()
{
    LuaLockScope lock;
    *gConsoleLog = "";
}
