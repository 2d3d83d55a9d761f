// MEM_: the 3D engine's allocator for flat arrays of fixed-size elements. A block is handed out
// as the address of its first element; a guarded header in front records the used count, the
// spare room, the element size and the spare room to leave when the block grows, and a guard
// word follows the last element. The caller owns each block and frees it with MEM_Free.
//
// One allocation (offsets from its start):
//    0  12 bytes of padding, so the element area is 16-byte aligned
//   12  guard 0xF1F2F3F4          (element address - 20)
//   16  used           int32      (element address - 16)
//   20  spare          int32      (element address - 12)
//   24  element size   int32      (element address - 8)
//   28  desired extra  int32      (element address - 4)
//   32  elements       (used + spare) x element size bytes
//   32 + elements      tail guard 0xF4F3F2F1, at whatever alignment the elements leave
// So an allocation is (used + spare) x element size + 36 bytes.
//
// After the first failed allocation gMemAllocFailed makes every later allocating call fail at
// once (the engine clears it again where it has reported the failure). An alert handler, when
// installed, is called after the reserve block, when held, has been released. The module state
// is unsynchronised: the engine allocates through it from one thread at a time, or relies on
// the installed functions being thread-safe.
#pragma once

#include <cstddef>

// Where every byte of the module comes from, in the order free, malloc, calloc, realloc.
struct MEM_MallocFuncs {
    void (*freeFunc)(void*);
    void* (*mallocFunc)(size_t);
    void* (*callocFunc)(size_t, size_t);
    void* (*reallocFunc)(void*, size_t);
};

typedef int (*MEM_AlertHandler)(int code);

// Set to 1 by the first failed allocation; this module never clears it.
extern unsigned char gMemAllocFailed;

// Size of the reserve block taken by MEM_SetAlertHandler: 300 KiB.
const int kMemSafetyBlockSize = 307200;

// ---- allocation (null when refused or out of memory) ---------------------------------------
void* MEM_Alloc(int count, int elementSize, int extra);
void* MEM_Calloc(int count, int elementSize, int extra);
void* MEM_ReAlloc(void* p, int count, int elementSize, int extra);

// ---- resizing and appending ----------------------------------------------------------------
// Makes n the used count; grows into a zeroed new block beyond the capacity. Null when refused,
// the old block when the allocation fails.
void* MEM_TotalSize(void* p, int n);
// Room for n elements, the used count unchanged.
void* MEM_TotalSizeGrowExtra(void* p, int n);
// Reallocates to exactly n elements (spare and desired extra 0).
void* MEM_TotalSizeRealloc(void* p, int n);
// Appends n elements copied from src; *err is 1 on refusal or failure, else 0.
void* MEM_Append(void* p, const void* src, int n, short* err);
// Empties d, then appends all of s's used elements.
void* MEM_Copy(void* s, void* d);
void MEM_Empty(void* p);
void MEM_Free(void* p);

// ---- checks and readers --------------------------------------------------------------------
// Reports damage on the standard error stream ("MEM_Verify passed NULL", "MEM_Verify header
// wrong", "MEM_Verify footer wrong") and always returns.
void MEM_Verify(void* p);
bool MEM_IsMemBlock(const void* p);
int MEM_NumbBlocks(const void* p);
int MEM_GetTotalNumbBlocks(const void* p);
int MEM_DesiredExtra(const void* p);
void MEM_SetDesiredExtra(void* p, int n);

// ---- process-wide state --------------------------------------------------------------------
int MEM_HeapCompact();
bool MEM_Available(int bytes);
MEM_AlertHandler MEM_SetAlertHandler(MEM_AlertHandler handler);
void MEM_Alert(int code);
void MEM_FreeSafetyBlock();
int MEM_SetMallocFuncs(const MEM_MallocFuncs* funcs, MEM_MallocFuncs* current);
