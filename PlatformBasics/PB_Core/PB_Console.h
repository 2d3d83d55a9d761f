// PB_Console: the 3D engine's console messages, written to standard error. The string-error
// switch decides whether failed string-table lookups are logged.
#pragma once

// Formats a message as printf does and writes it as one line.
void ConsoleMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Console logging of string-table errors; off by default.
void PB_SetLogStringErrors(bool on);
bool PB_LogStringErrors();
