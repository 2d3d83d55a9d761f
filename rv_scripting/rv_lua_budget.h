// RVi_LuaBudget: the bounds of the documents' host, shared by its allocator and its count hook
// (both find it through the state's allocator pointer, so every thread of the state sees it). Owned
// by the host; used only under the Lua Lock.
#pragma once

#include "rv_scripting/rv_lua.h"

#include <cstddef>
#include <string>

struct RVi_LuaBudget {
    size_t bytes = 0;                         // held by the state now
    bool limitMemory = false;                 // allocations past RV_Lua::kMemoryCap fail
    bool timed = false;                       // the count hook spends steps
    long long steps = 0;                      // instructions left to the run
    int interval = 0;                         // instructions between two hook calls
    RV_Lua::Stop stop = RV_Lua::kNotStopped;  // the bound the run met first
    std::string label = "a document's script";

    // A fresh budget for one run: steps, memory cap and the hook.
    void Arm(lua_State* state, bool memory);
    // Ends a run: no cap, no hook.
    void Disarm(lua_State* state);
};

// A state that counts its memory in budget (lua_newstate with the budget's allocator).
lua_State* RVi_NewBoundedState(RVi_LuaBudget* budget);
// The base, string, table and math libraries and os.clock/date/time/difftime; no string.dump.
void RVi_OpenDocumentLibraries(lua_State* state);
// Replaces random and randomseed in the table at index (a sandbox's copy of math) by functions of a
// generator held by that table alone (RVi_PosixRandom, the sequence a script drew before for the
// same seed): a generator the process shares would make a frame depend on the clock, the order the
// render threads ran in and what other scripts seeded.
void RVi_InstallSandboxRandom(lua_State* state, int mathTable);
// Seeds the generator behind the function at index's environment's math.random, when that is still
// the one RVi_InstallSandboxRandom put there; false otherwise.
bool RVi_SeedSandboxRandom(lua_State* state, int function, unsigned int seed);
// Pushes a new read-only view of the table at index for the environment whose view cache is at
// cache (absolute index); name is the table's path in messages ("QURO").
void RVi_PushView(lua_State* state, int index, int cache, const char* name);
