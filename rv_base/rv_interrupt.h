// RV_CatchInterrupts: a run without windows that writes files (the command-line render) ends on
// SIGINT or SIGTERM through its writers' own abandon paths instead of dying with their temporaries
// beside its outputs. The handler sets a flag and gives both signals back their default action
// (async-signal-safe calls only); the render loops read the flag, stop, and each writer drops what
// it had not finished; the run then ends with the signal's own status. A second SIGINT or SIGTERM
// ends the process at once: a loop that never reads the flag, or a stop that takes too long, must
// not leave it stoppable only by SIGKILL. The flag is the process's: a signal reaches nothing
// smaller.
#pragma once

// Installs the handlers of SIGINT and SIGTERM; until then, and again once one of them was caught,
// those signals keep their default action.
void RV_CatchInterrupts();
// The signal caught since RV_CatchInterrupts, 0 while none was.
int RV_Interrupted();
// Ends the process as the signal would have: its default action restored, the signal raised.
[[noreturn]] void RV_EndByInterrupt(int signal);
