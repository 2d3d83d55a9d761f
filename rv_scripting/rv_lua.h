// RV_Lua: the script host's entry points used by the model layers. For now only the error printer:
// it appends to an in-process console log (owned here, guarded by the "Lua Lock" interpreter mutex).
#pragma once

#include "rv_base/rv_string.h"

class RV_Lua {
public:
    // Takes the interpreter lock ("Lua Lock", waiting without time-out), appends the message and a
    // line end to the console log, echoes it to standard error and releases the lock. A null message
    // prints an empty line. Never fails for the caller.
    static void PrintError(const char* message);

    // A copy of the console log, oldest line first; every line ends with a line feed. The log keeps
    // at most the last kMaxConsoleLog bytes (older lines are dropped whole).
    static RV_String ConsoleLog();
    static void ClearConsoleLog();

    static constexpr int kMaxConsoleLog = 256 * 1024;
};
