#include "rv_base/rv_memory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

void* RV_Memory::Alloc(unsigned long size, const char* /*file*/, int /*line*/)
{
    return std::malloc(size);
}

void RV_Memory::Free(void* block)
{
    std::free(block);
}

void RV_Memory::EnableMemDebug(bool) {}
void RV_Memory::PrintMemoryUsage(bool, const char*, int) {}
void RV_Memory::DumpLeaks() {}
void RV_Memory::DumpLeaks(FILE*) {}
void RV_Memory::AddAllocation(void*, unsigned long, const char*, int) {}
void RV_Memory::RemoveAllocation(void*) {}
void RV_Memory::ClearAllocations() {}

// The base types rely on these sizes; a platform that breaks them fails to build here.
static_assert(sizeof(int) == 4 && CHAR_BIT == 8, "int must be 32 bits");
static_assert(sizeof(void*) == sizeof(intptr_t), "pointers must fit intptr_t");

void RV_VerifyBasics() {}
