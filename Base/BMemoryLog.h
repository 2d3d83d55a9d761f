// BMemoryLog: the engine's memory log, a text file of entries with the memory figures at the time.
// Written only while logging is on; the file is opened on the first entry, replacing an older one,
// and kept open for the run (later path changes do not reopen it). A file that cannot be opened
// silences the log. Engine thread only.
#pragma once

void MEM_SetLogMemoryPath(const char* path);
void MEM_LogMemory(bool on);
bool MEM_LoggingMemory();
// The available-memory figure, 1,215,752,191 bytes; a non-zero *out is set to 1,410,065,407.
unsigned long MEM_getAvailableMemory(unsigned long* out);
// One entry: a separator and the message (when given), then with withMemory the two memory lines
// and the closing separator. Flushed at once.
void MEM_MemoryLogMessage(const char* message, bool withMemory);
// Opens the log (when on and not open) with its "On Log Open..." entry.
void MEM_OpenLogFile();
