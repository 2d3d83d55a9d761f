// RV_Memory: the framework's memory-accounting interface; only plain allocation and release do
// anything here. Blocks it hands out are owned by the caller and go back through Free.
#pragma once

#include <cstdio>

class RV_Memory {
public:
    // A heap block of size bytes (malloc), or null when the heap is exhausted; file and line are
    // accepted for accounting and not used.
    static void* Alloc(unsigned long size, const char* file, int line);
    static void Free(void* block);  // null is ignored

    // Accounting: no effect on this platform.
    static void EnableMemDebug(bool enable);
    static void PrintMemoryUsage(bool detailed, const char* file, int line);
    static void DumpLeaks();
    static void DumpLeaks(FILE* out);
    static void AddAllocation(void* block, unsigned long size, const char* file, int line);
    static void RemoveAllocation(void* block);
    static void ClearAllocations();
};

// Start-up check of the base types, called when the application starts; nothing to check here.
void RV_VerifyBasics();
