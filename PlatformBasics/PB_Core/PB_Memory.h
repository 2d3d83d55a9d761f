// PB_Memory: the platform heap of the 3D engine's platform core. Blocks carry a hidden size
// prefix so that reallocation can zero-fill the bytes it adds; the caller owns each block.
#pragma once

// A block of `size` bytes (zero-filled when `clear` is non-zero), aligned for any fundamental
// type; null when memory runs out.
void* PB_PtrAlloc(unsigned long size, unsigned char clear);

// Resizes a block from PB_PtrAlloc keeping its contents; the added bytes are zero-filled when
// `clear` is non-zero. Null for a null block or when memory runs out (the old block stays valid).
void* PB_PtrRealloc(void* p, unsigned long size, unsigned char clear);

// Frees a block from PB_PtrAlloc; null is ignored.
void PB_PtrFree(void* p);

// Sets `n` bytes at `p` to 0.
void PB_ZeroMemory(void* p, unsigned long n);

// Sets `n` bytes at `p` to `value`.
void PB_FillMemory(void* p, unsigned long n, unsigned char value);

// Copies `n` bytes; nothing when either address is null. The ranges may overlap (the result is
// that of copying through a temporary buffer): arrays move their elements inside one block.
void PB_CopyMemory(void* dest, const void* src, unsigned long n);

// Observer of every block PB_PtrAlloc and PB_PtrRealloc hand out (its size), for callers that
// check that a piece of work allocates nothing. Null (the default) observes nothing. Setting it
// while another thread allocates is the caller's error. Returns the previous hook.
typedef void (*PB_AllocHook)(unsigned long size);
PB_AllocHook PB_SetAllocHook(PB_AllocHook hook);
