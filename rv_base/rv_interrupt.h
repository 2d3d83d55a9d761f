// RV_CatchInterrupts: a run without windows that writes files (the command-line render) ends on
// SIGINT or SIGTERM through its writers' own abandon paths instead of dying with their temporaries
// beside its outputs. The handler only sets a flag (all an async-signal handler may safely do);
// the render loops read it, stop, and each writer drops what it had not finished; the run then
// ends with the signal's own status. The flag is the process's: a signal reaches nothing smaller.
#pragma once

// Installs the handlers of SIGINT and SIGTERM; until then those signals keep their default action.
void RV_CatchInterrupts();
// The signal caught since RV_CatchInterrupts, 0 while none was.
int RV_Interrupted();
// Ends the process as the signal would have: its default action restored, the signal raised.
[[noreturn]] void RV_EndByInterrupt(int signal);
