// QR_Platform: everything the ray renderer asks of the operating system: memory with one
// out-of-memory report, private heaps, random numbers over a caller's generator, files and paths,
// a memory estimate.
// It owns a few process-wide values (directories, the print sink, the current world pointer).
#pragma once

#include <cstdint>
#include <cstdio>

struct QR_World;
struct QR_PlatformHeap;
class QR_SFMT;

// ---- Memory ----
// Size 0 gives null without a message; a failure reports "Completely out of memory!" (code 1,
// severity 3) on `world` (which may be null) and gives null.
void* QR_platform_malloc(QR_World* world, unsigned long size);
// Zero-filled; count or size 0 gives null; a failure reports as above with code 3.
void* QR_platform_calloc(QR_World* world, unsigned long count, unsigned long size);
void* QR_platform_realloc(QR_World* world, void* block, unsigned long size);
void QR_platform_free(QR_World* world, void* block);
void* QR_platform_memmove(void* dst, void* src, unsigned long n);

// Tests only: the n-th platform allocation from now on fails (once); 0 turns it off. The record
// blocks of the object array and the A-buffer ask QR_platform_injectedFailure too.
void QR_platform_failAllocationsAfter(int n);
bool QR_platform_injectedFailure();
// Tests only: how many QR_platform_malloc and QR_platform_calloc calls succeeded so far on the
// calling thread.
unsigned long QR_platform_allocationCount();

// A private heap: everything allocated in it goes when the heap is destroyed. Thread-safe.
QR_PlatformHeap* QR_PlatformHeapCreate();
void QR_PlatformHeapDestroy(QR_PlatformHeap* heap);
void* QR_HeapAlloc(QR_PlatformHeap* heap, unsigned long size);
void QR_HeapFree(QR_PlatformHeap* heap, void* block);

// ---- Random numbers, from a generator the caller owns: a render's is its world's `random`, a
// table built once per process has a private one. No process-wide generator, so no render draws
// from or reseeds another's, and a render's values are the same on any thread.
void QR_platform_srandom(QR_SFMT& generator, int seed);
// The next 32-bit output divided by 2^32 - 1: 0 and 1 are both possible.
float QR_platform_random(QR_SFMT& generator);

// ---- Files and paths ----
// Null for a null path or mode and for paths of 4,096 bytes or more.
FILE* QR_platform_fopen(const char* path, const char* mode);
// Reads one line ended by LF or CR (not stored), at most n - 1 characters (the rest comes with
// the next call). Null at the end of input, even when characters were read: a last line without
// a line end is not returned. Null for n < 2.
char* QR_platform_fgets(char* buffer, int n, FILE* file);
// 1 when the file was deleted (a final symbolic link is deleted itself, not its target), else 0.
int QR_platform_deleteFile(const char* path);
// Renames `from` to `to`, copying across file systems; 1 on success, 0 when a path is not valid
// UTF-8, `from` does not exist or the move fails.
int QR_platform_moveFile(const char* from, const char* to);
char* QR_platform_pathToPlatformPath(char* path);
// Replaces every ':' by '/' in place.
void QR_platformLib_pathToUniversalPath(char* path);
// Stored directories are cut to 1,023 bytes.
void QR_platform_setHomeDir(const char* dir);
// The renderer's home directory, where shader paths of a RIB file begin; empty until set.
char* QR_platform_getHomeDir();
void QR_platform_setFullPathDir(const char* dir);
char* QR_platform_getFullPathDir();
void QR_platform_setVRefNum(short vRefNum);
void QR_platform_setDirID(long dirID);

// ---- Memory estimate (bytes, 64-bit) ----
struct QR_MemoryFigures {
    uint64_t physical;     // installed memory
    uint64_t logical;      // swap space
    uint64_t inUse;        // bytes allocated by the process's heaps
    uint64_t virtualSize;  // the process's virtual size
};
// Measures the figures now (sysconf, /proc/meminfo, mallinfo2, /proc/self/statm).
QR_MemoryFigures QR_platform_measureMemory();
// Bytes the renderer may still use from the given figures; *physical receives the physical
// estimate. Reports "Less than memAvailMinimum available" (code 1, severity 3) and sets both stop
// flags when the result is below the world's non-zero memAvailMinimum; 0 once memory ran short.
unsigned long QR_platform_availableMemoryFrom(QR_World* world, const QR_MemoryFigures& figures,
                                              unsigned long* physical);
// The same over the figures measured now. `physical` must not be null.
unsigned long QR_platform_getAvailableMemory(QR_World* world, unsigned long* physical);
// Swap space minus the bytes in use, 0 when less is left.
unsigned long QR_platform_getAvailableVirtualMemory();
// Task -1 (the current process): *out = virtual size - 512 MiB (0 when smaller), result 0.
// -1 for a null `out` or another task.
int QR_VirtualMemForProcess(long task, unsigned long* out);

// ---- Messages and requests this platform does nothing for ----
// Where printed renderer messages go; null (the default) prints nothing.
using QR_PrintSink = void (*)(const char* text);
void QR_platform_setPrintSink(QR_PrintSink sink);
void QR_platform_print(const char* text);
int QR_platform_saveFrame(QR_World* world);
void QR_platform_openImageInHelperApp(char* path);
int QR_platform_loadQTImage(void** image, char* path);
int QR_platform_multiTask(QR_World* world);
bool QR_platform_isQuenfelDone();
void QR_platform_setWorldPtr(QR_World* world);
