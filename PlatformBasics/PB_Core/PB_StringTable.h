// PB_StringTable: the 3D engine's indexed string tables (lists of numbered texts) and the
// process-wide status of the last lookup. The tables themselves come from a provider that the
// string-table subsystem installs (borrowed function pointer); without one every lookup fails.
// Unsynchronised: the provider is installed before lookups run on other threads.
#pragma once

// Copies entry `index` of list `list` (UTF-8, terminated) into `out`, which holds `size` bytes;
// true when the entry exists.
typedef bool (*PB_StringTableProc)(int list, int index, char* out, int size);

// Installs the provider; the previous one.
PB_StringTableProc PB_SetStringTableProc(PB_StringTableProc proc);

// Copies the entry into `out` (at most 256 bytes with the terminator) and sets the lookup status
// to 0; when there is no table or no such entry the status is -1 and `out` is not written.
void GetIndStringAsCString(void* out, int list, int index);

// The status of the last lookup: 0 found, -1 not.
short PB_LastIndStringStatus();
