// RV_Lua: the host of one Lua 5.1 interpreter state: standard libraries, the console's print and
// error handler, script files, globals and the typed call protocol, all under the process-wide
// recursive "Lua Lock"; also the list of hosts, the main window scripts notify, and the console
// printers the rest of the program reports through. Owns its state and, for the documents' host,
// its budget; borrows the main window.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct lua_State;
struct RVi_LuaBudget;
class RV_Wnd;

// A call: prepare, arguments, one complete.
//   PrepareToCall...   lock; MarkStack; push _ALERT (the message handler when it is a function);
//                      push the function (and the object, counted as the first argument)
//                      -> 0: the lock stays held until the complete step, so that another
//                         thread's sequence cannot interleave; -3: stack restored, lock released
//   AddArgument ...    pushed straight onto the stack
//   CompleteCall       protected call with _ALERT as handler; typed result; RestoreStack; unlock
// A script error prints through _ALERT (dark red) and leaves the result missing (-10), the output
// unchanged.
//
// Lock order: the Lua Lock is always taken before the "Layer Script Lock".
//
// Two roles. The application's host runs the scripts Velmora ships and the user's scripts folder
// with every library. The documents' host runs the scripts that come with documents: base, string,
// table, math and os.clock/date/time/difftime only; each file in an environment of its own whose
// QURO and RV are read-only views (DoSandboxedFile); the strings' and the bound classes' metatables
// protected (ProtectForDocuments); and every run (a file's first run, a call, a collection step)
// bounded by kInstructionBudget and kMemoryCap: past either it is stopped with an error that names
// the run's label, and the call's result counts as missing.
class RV_Lua {
public:
    enum Role { kApplication, kDocuments };
    // Why the last run of the documents' host ended early.
    enum Stop { kNotStopped, kStoppedByError, kStoppedByTime, kStoppedByMemory };
    // About a second of interpreter work (a layer script usually needs well under a millisecond);
    // counted in instructions, so that a script is stopped at the same point on any machine and
    // thread.
    static constexpr long long kInstructionBudget = 200000000;
    static constexpr size_t kMemoryCap = size_t(256) << 20;  // bytes held by the whole state

    static constexpr int kNotCallable = -3;
    static constexpr int kNoGlobal = -4;
    static constexpr int kScriptFailed = -5;
    static constexpr int kCannotOpen = -6;
    static constexpr int kNoResult = -10;
    static constexpr int kMaxMarks = 64;

    // Creates the lock when it is the first host, joins gStateList, opens the state with the
    // libraries of its role, installs print and _ALERT; the application's keeps require to the
    // utility scripts.
    explicit RV_Lua(Role role = kApplication);
    // Closes the state and leaves gStateList.
    ~RV_Lua();
    RV_Lua(const RV_Lua&) = delete;
    RV_Lua& operator=(const RV_Lua&) = delete;

    // The module registrations: RV; RV.GUI with its hand-written functions; both in that order.
    void InitRV();
    void InitRV_GUI();
    void InitAll();

    lua_State* State() const { return fState; }
    operator lua_State*() const { return fState; }
    // The thread that sets the main window is the user-interface thread. A console the old main
    // window owns closes.
    static void SetMainWnd(RV_Wnd* wnd);
    static RV_Wnd* GetMainWnd() { return gMainWnd; }
    static bool OnInterfaceThread();
    static RV_Lua* FindOwner(lua_State* state);
    // For bound members that destroy an object: its script object in every host is cut loose, so
    // a later use raises "invalid 'self' ..." and the collector does not free it again.
    static void ForgetObject(void* object);
    // The same for many objects at once (null entries are skipped): each state's boxes are looked
    // up once for the whole list.
    static void ForgetObjects(void* const* objects, int count);
    // The same for the generated delete and collectors (rv_tolua_glue.h): state is the calling
    // state, whose object sits at stack position 1.
    static void ForgetDeleted(lua_State* state, void* object);

    // 0, -6 (not a regular file that can be read; nothing printed) or -5 (printed unless quiet).
    int DoFile(const char* path, bool quiet);
    // 0, or -4 when missing or of another kind: the text "" (numbers in their text form), the
    // numbers 0 (numeric strings count; ints rounded half away from zero), the boolean false.
    int GetGlobal(const char* name, RV_String* out);
    int GetGlobal(const char* name, float* out);
    int GetGlobal(const char* name, int* out);
    int GetGlobal(const char* name, bool* out);
    // Runs "newName = oldName": 0, -4 when the old global is nil, -5 when that fails (silent).
    int RenameGlobal(const char* oldName, const char* newName);

    // A file that came with a document (a layer script) runs in an environment of its own: QURO,
    // RV, string (without dump), table, math, tolua.type, os.clock/date/time/difftime and the base
    // functions without dofile, loadfile, loadstring, load, require, module, getfenv, setfenv,
    // newproxy and with collectgarbage limited to "step"; no io, package, debug or other os member.
    // The library tables are copies and QURO and RV read-only views of this environment's own
    // (tables inside them are views too, functions wrappers that pass the real tables on), so the
    // file cannot change what another file's script or the application calls.
    // 0 with *sandbox a reference to that environment (ReleaseSandbox), -6 as DoFile, -5 when it
    // fails: its message is printed once per host for the same file, size, time and text, so the
    // render threads' copies of a document report it once.
    int DoSandboxedFile(const char* path, int* sandbox);
    // Copies the sandbox's oldName into the global newName: 0, -4 when it is nil there, -5 for a
    // name that is not a plain Lua name.
    int RenameGlobal(const char* oldName, const char* newName, int sandbox);
    void ReleaseSandbox(int sandbox);
    // A sandboxed file's math.random and math.randomseed draw from a generator of its environment's
    // own, never the process's: this seeds the one behind the global function name (a function a
    // sandboxed file defined, RenameGlobal), so that a run draws what its seed gives, whichever
    // thread runs it and whatever ran before. False when the function or its generator is not there
    // (the script replaced math.random).
    bool SeedSandboxRandom(const char* name, unsigned int seed);
    // Sets the global to nil and collects the whole state (a documents' script that ran out of
    // memory gives back what its environment held).
    void ReleaseGlobal(const char* name);
    // One incremental collection step, protected (and bounded in the documents' host); 0.
    int CollectGarbage();

    Role GetRole() const { return fRole; }
    // The documents' host: what its stop messages name, as in "layer \"Arm\"".
    void SetRunLabel(const char* label);
    Stop LastStop() const { return fLastStop; }
    // A run (a file or a call) is under way on this host.
    bool IsRunning() const { return fRunning > 0; }
    // The documents' host, after its modules are registered: the strings' metatable and every
    // bound class's metatable get a __metatable (getmetatable gives false and setmetatable
    // refuses), and a bound object takes no field of a script's own: assigning one that is no bound
    // variable raises an error instead of changing what every script sees of that object.
    void ProtectForDocuments();
    // The documents' host: the named methods of the bound class raise "Class:Name is not available
    // to a document's script" (names end with a null).
    void RefuseMethods(const char* className, const char* const* names);
    // The documents' host: reading module.name through a document's view raises "module.name is
    // not available to a document's script" (names end with a null).
    void RefuseModuleFields(const char* module, const char* const* names);

    int PrepareToCallFunction(const char* name);
    int PrepareToCallObject(const char* table, const char* method);
    // On the value the caller left on top of the stack.
    int PrepareToCallObject(const char* method);
    // A pointer as an object of the named script class (its registry metatable when there is
    // one); nil for null.
    void AddArgument(void* object, const char* typeName);
    void AddArgument(const char* text);
    void AddArgument(float value);
    void AddArgument(int value);
    void AddArgument(bool value);
    void CompleteCall();
    int CompleteCall(RV_String* out);  // a string or a number
    int CompleteCall(float* out);      // a number or a numeric string
    int CompleteCall(int* out);        // as float, rounded half away from zero
    int CompleteCall(bool* out);       // a boolean only
    // Up to 64 nested marks are recorded; RestoreStack drops the last one and sets the top to it.
    void MarkStack();
    void RestoreStack();
    int MarkCount() const { return fMarkCount; }

    // To the script console: errors in red (255, 0, 0), messages in the GUI text colour.
    static void PrintError(const char* text);
    static void PrintMessage(const char* text);

    // The lines that reached the console (or, without a main window, standard error), oldest first,
    // each ending with a line feed, at most the last kMaxConsoleLog bytes (whole lines); and their
    // colours, one per line.
    static RV_String ConsoleLog();
    static std::vector<rgb_color> ConsoleColors();
    static void ClearConsoleLog();
    static void AppendConsoleLog(const char* line, rgb_color color);
    static constexpr int kMaxConsoleLog = 256 * 1024;

    // The recursive "Lua Lock", made once for the process.
    static void* LuaLock();

    static RV_ArrayList gStateList;  // borrows every live host, in order of construction
    static RV_Wnd* gMainWnd;         // borrows

private:
    // Takes the interpreter lock, makes room, marks the stack and pushes the error handler; the
    // stack top at entry, or -1 (lock released) when there is no room.
    int BeginPrepare();
    // Leaves the stack and the lock as before a failed prepare.
    int FailPrepare();
    // The protected call of a prepared call with nresults results.
    void RunPrepared(int nresults);
    // Ends a call: RestoreStack and the lock taken by its prepare.
    void EndCall();
    // CompleteCall with one result: 0 and read(state, out) when the call worked and accepts(state)
    // takes the value on top, else kNoResult.
    int CompleteOne(bool (*accepts)(lua_State*), void (*read)(lua_State*, void*), void* out);
    bool CanPush();

    // Pushes a new sandbox environment.
    void PushSandbox();
    // The documents' host: a protected run of the function below nargs arguments, within the
    // budget; records the stop and prints a memory stop (no message handler sees that one).
    int RunBounded(int nargs, int nresults, int handler);
    // A protected collection step (or full collection), bounded in the documents' host.
    void Collect(bool full);

    Role fRole;
    std::unique_ptr<RVi_LuaBudget> fBudget;  // owns; the documents' host only
    Stop fLastStop;
    int fRunning;                           // runs under way (nested through the bindings)
    lua_State* fState;                      // owns
    std::set<std::string> fReportedFaults;  // sandboxed files' faults already printed
    int fMarkCount;                         // 0 .. 64
    int fMarks[kMaxMarks];                  // stack tops, innermost last
    int fArgCount;                          // arguments of the call being prepared (the object counts)
    int fErrorHandler;                      // absolute stack index of the handler, 0 none
    int fOpenCalls;                         // prepared calls not yet completed (each holds the lock once)
    bool fCallFailed;                       // the last protected call raised an error
};

// Holds the Lua Lock for a scope.
class RV_LuaLocker {
public:
    RV_LuaLocker();
    ~RV_LuaLocker();
    RV_LuaLocker(const RV_LuaLocker&) = delete;
    RV_LuaLocker& operator=(const RV_LuaLocker&) = delete;

private:
    bool fHeld;
};
