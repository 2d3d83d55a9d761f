// Read by every generated binding before the binding runtime's header (velmora_tolua adds it).
// The runtime's delete leaves a script-owned object to its collector, which frees it a second
// time, and leaves the script object pointing at freed memory. Here the generated delete and
// collectors first cut the script object loose in every host, then destroy the object.
#pragma once

#include "rv_scripting/rv_lua.h"

#define Mtolua_delete(EXP) (RV_Lua::ForgetDeleted(tolua_S, (EXP)), delete (EXP))
