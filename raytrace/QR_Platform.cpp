/*
 * Serves the renderer's requests through the C library and Linux system calls. QR_platform_malloc
 * and QR_platform_calloc share one pattern: a test countdown may refuse them, and a failure is
 * reported and marks the world memoryExhausted, after which the memory estimate answers 0 for that
 * world. Private heaps stand apart, with their own locked block lists and no reports. The estimate
 * first measures raw figures and then weighs them, so the second step can also run on given
 * figures.
 */
#include "raytrace/QR_Platform.h"

#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(unsigned long) == 8, "memory figures are 64-bit");

namespace {

constexpr size_t kPathBufferSize = 4096;
constexpr size_t kDirectorySize = 1024;
constexpr uint64_t kVirtualReserve = 536870912;  // 512 MiB

// ---- Process-wide values of this layer ----
struct Directories {
    std::mutex lock;
    char home[kDirectorySize] = {};
    char fullPath[kDirectorySize] = {};
};

Directories& Dirs()
{
    static Directories dirs;
    return dirs;
}

std::atomic<QR_World*> sCurrentWorld{nullptr};
std::atomic<short> sVRefNum{0};
std::atomic<long> sDirID{0};
std::atomic<QR_PrintSink> sPrintSink{nullptr};
std::atomic<int> sFailCountdown{0};
// Per thread, so that counting adds no shared write to the render threads' allocations.
thread_local unsigned long tAllocations = 0;

void CopyCut(char* dst, const char* src, size_t room)
{
    if (src == nullptr) {
        dst[0] = 0;
        return;
    }
    // One byte of room is kept for the terminator: with room 1024, a 3000-byte source is cut to
    // 1023 bytes. Room must be at least 1.
    size_t n = strnlen(src, room - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

// ============================================================================================
// Memory
// ============================================================================================

void QR_platform_failAllocationsAfter(int n)
{
    sFailCountdown = n > 0 ? n : 0;
}

unsigned long QR_platform_allocationCount()
{
    return tAllocations;
}

// Takes one step off the countdown and says whether it was the failing one. From 3, successive
// calls see 3, 2 and 1, and the third returns true; the countdown then rests at 0 and later
// allocations proceed.
bool QR_platform_injectedFailure()
{
    int left = sFailCountdown.load(std::memory_order_relaxed);
    while (left > 0) {
        // A failed exchange reloads `left`, so the loop retries with the current value. Just one
        // thread can move 1 to 0.
        if (sFailCountdown.compare_exchange_weak(left, left - 1)) {
            return left == 1;
        }
    }
    return false;
}

void* QR_platform_malloc(QR_World* world, unsigned long size)
{
    // Leaves before the countdown is asked, so an empty request neither uses up a step nor counts
    // as an allocation.
    if (size == 0) {
        return nullptr;
    }
    void* block = QR_platform_injectedFailure() ? nullptr : malloc(size);
    if (block == nullptr) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Completely out of memory!");
        // The frame this world renders is short of what it needed: its end fails with 2.
        if (world != nullptr) {
            world->memoryExhausted = true;
        }
    } else {
        ++tAllocations;
    }
    return block;
}

void* QR_platform_calloc(QR_World* world, unsigned long count, unsigned long size)
{
    if (count == 0 || size == 0) {
        return nullptr;
    }
    void* block = QR_platform_injectedFailure() ? nullptr : calloc(count, size);  // calloc checks the product
    if (block == nullptr) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Completely out of memory!");
        // The frame this world renders is short of what it needed: its end fails with 2.
        if (world != nullptr) {
            world->memoryExhausted = true;
        }
    } else {
        ++tAllocations;
    }
    return block;
}

void* QR_platform_realloc(QR_World*, void* block, unsigned long size)
{
    return realloc(block, size);
}

void QR_platform_free(QR_World*, void* block)
{
    free(block);
}

void* QR_platform_memmove(void* dst, void* src, unsigned long n)
{
    return memmove(dst, src, n);
}

// ---- Private heaps: a locked, doubly linked list of malloc blocks ----

namespace {

// Header in front of each block's data. Its alignment makes its size a multiple of the strictest
// ordinary alignment, so the data right after it is aligned as malloc's own result would be.
struct alignas(std::max_align_t) HeapBlock {
    HeapBlock* prev;
    HeapBlock* next;
};

}  // namespace

struct QR_PlatformHeap {
    std::mutex lock;
    HeapBlock* first = nullptr;
};

QR_PlatformHeap* QR_PlatformHeapCreate()
{
    return new (std::nothrow) QR_PlatformHeap;
}

void QR_PlatformHeapDestroy(QR_PlatformHeap* heap)
{
    if (heap == nullptr) {
        return;
    }
    // The lock is not taken, so no other thread may still use the heap. `next` is read before the
    // block that holds it is freed.
    for (HeapBlock* block = heap->first; block != nullptr;) {
        HeapBlock* next = block->next;
        free(block);
        block = next;
    }
    delete heap;
}

void* QR_HeapAlloc(QR_PlatformHeap* heap, unsigned long size)
{
    // The last test keeps the header's size from wrapping the sum, which would give a tiny block
    // for a huge request.
    if (heap == nullptr || size == 0 || size > SIZE_MAX - sizeof(HeapBlock)) {
        return nullptr;
    }
    auto* block = static_cast<HeapBlock*>(malloc(sizeof(HeapBlock) + size));
    if (block == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(heap->lock);
    block->prev = nullptr;
    block->next = heap->first;
    if (heap->first != nullptr) {
        heap->first->prev = block;
    }
    heap->first = block;
    return block + 1;
}

void QR_HeapFree(QR_PlatformHeap* heap, void* data)
{
    if (heap == nullptr || data == nullptr) {
        return;
    }
    // Steps back over the header, so `data` must come from QR_HeapAlloc on this same heap and must
    // not have been freed yet.
    HeapBlock* block = static_cast<HeapBlock*>(data) - 1;
    {
        std::lock_guard<std::mutex> hold(heap->lock);
        if (block->prev != nullptr) {
            block->prev->next = block->next;
        } else {
            heap->first = block->next;
        }
        if (block->next != nullptr) {
            block->next->prev = block->prev;
        }
    }
    free(block);
}

// ============================================================================================
// Random numbers
// ============================================================================================

void QR_platform_srandom(QR_SFMT& generator, int seed)
{
    generator.init_gen_rand(static_cast<uint32_t>(seed));
}

float QR_platform_random(QR_SFMT& generator)
{
    // The product is formed in double, which holds every 32-bit output exactly, and then rounded
    // to float. Output 2147483648 gives about 0.5, and the few outputs nearest 4294967295 all
    // round to exactly 1.
    return static_cast<float>(generator.gen_rand32() * (1.0 / 4294967295.0));
}

// ============================================================================================
// Files and paths
// ============================================================================================

FILE* QR_platform_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    char buffer[kPathBufferSize];
    // A result equal to the buffer size means no terminator was found, so 4095 bytes is the
    // longest path accepted.
    size_t n = strnlen(path, kPathBufferSize);
    if (n == kPathBufferSize) {
        return nullptr;
    }
    memcpy(buffer, path, n + 1);
    return fopen(buffer, mode);
}

char* QR_platform_fgets(char* buffer, int n, FILE* file)
{
    if (buffer == nullptr || file == nullptr || n < 2) {
        return nullptr;
    }
    int stored = 0;
    char* result = buffer;
    flockfile(file);
    while (stored < n - 1) {
        int c = getc_unlocked(file);
        if (c == EOF) {
            // A last line without a line end is still a line.
            if (stored == 0) {
                result = nullptr;
            }
            break;
        }
        // CR and LF each end a line alone, so a CR LF pair gives the line and then an empty one.
        if (c == '\n' || c == '\r') {
            break;
        }
        buffer[stored++] = static_cast<char>(c);
    }
    funlockfile(file);
    buffer[stored] = 0;
    return result;
}

int QR_platform_deleteFile(const char* path)
{
    if (path == nullptr || path[0] == 0) {
        return 0;
    }
    return unlink(path) == 0 ? 1 : 0;
}

namespace {

// Decodes each sequence and tests its code point. The lead byte gives the number of following
// bytes and the first bits, and each follower adds six. E2 82 AC builds 0x2, 0x82, then 0x20AC,
// which passes.
bool IsUtf8(const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        unsigned c = *p;
        int follow;
        uint32_t code;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // A terminator in the middle of a sequence fails this test too, so the scan does not
            // run past the end of a cut string.
            if ((*p & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (*p & 0x3F);
        }
        // Smallest code point for each number of following bytes; anything lower was written
        // longer than needed. C0 AF decodes to 0x2F, below 0x80, and is refused.
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
    }
    return true;
}

// Copies a regular file to a private temporary beside `to`, then renames it into place, so a
// failed copy never leaves a half-written target.
bool CopyAcross(const char* from, const char* to)
{
    // O_NOFOLLOW makes the open fail on a final symbolic link, so moving a link across file
    // systems fails instead of copying its target.
    int in = open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        return false;
    }
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        return false;
    }
    std::string target(to);
    // Keeps everything up to the last slash: for a/b/c the temporary lies in a/b/, for a bare name
    // in the current directory. Sharing the target's directory lets the final rename avoid EXDEV.
    size_t slash = target.rfind('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".qr-move-XXXXXX";
    int out = mkstemp(&temp[0]);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char chunk[65536];
    for (;;) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, chunk + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) {
            break;
        }
    }
    // mkstemp creates the file for its owner alone. The source's mode bits are set after the
    // writing, since writes can clear the set-user-ID bit.
    fchmod(out, info.st_mode & 07777);
    // close stands first so the descriptor is released even after a failed copy; its result counts
    // because a delayed write error may show up here.
    ok = close(out) == 0 && ok;
    close(in);
    if (ok && rename(temp.c_str(), to) != 0) {
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

int QR_platform_moveFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr || !IsUtf8(from) || !IsUtf8(to)) {
        return 0;
    }
    struct stat info;
    if (lstat(from, &info) != 0) {
        return 0;
    }
    if (rename(from, to) == 0) {
        return 1;
    }
    // Copying is tried only for EXDEV, the sign of two different file systems; any other rename
    // error ends the move.
    if (errno != EXDEV || !CopyAcross(from, to)) {
        return 0;
    }
    unlink(from);
    return 1;
}

char* QR_platform_pathToPlatformPath(char* path)
{
    return path;
}

void QR_platformLib_pathToUniversalPath(char* path)
{
    if (path == nullptr) {
        return;
    }
    for (char* p = path; *p != 0; ++p) {
        if (*p == ':') {
            *p = '/';
        }
    }
}

void QR_platform_setHomeDir(const char* dir)
{
    Directories& dirs = Dirs();
    std::lock_guard<std::mutex> hold(dirs.lock);
    CopyCut(dirs.home, dir, kDirectorySize);
}

char* QR_platform_getHomeDir()
{
    return Dirs().home;
}

void QR_platform_setFullPathDir(const char* dir)
{
    Directories& dirs = Dirs();
    std::lock_guard<std::mutex> hold(dirs.lock);
    CopyCut(dirs.fullPath, dir, kDirectorySize);
}

char* QR_platform_getFullPathDir()
{
    return Dirs().fullPath;
}

void QR_platform_setVRefNum(short vRefNum)
{
    sVRefNum = vRefNum;
}

void QR_platform_setDirID(long dirID)
{
    sDirID = dirID;
}

// ============================================================================================
// Memory estimate
// ============================================================================================

namespace {

uint64_t PageSize()
{
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

uint64_t SwapTotal()
{
    FILE* file = fopen("/proc/meminfo", "re");
    if (file == nullptr) {
        return 0;
    }
    char line[256];
    uint64_t bytes = 0;
    while (fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kib;
        // The line counts in units of 1024 bytes, so 2048 becomes 2097152. Without the file or the
        // line the result is 0, as on a machine without swap.
        if (sscanf(line, "SwapTotal: %llu kB", &kib) == 1) {
            bytes = static_cast<uint64_t>(kib) * 1024;
            break;
        }
    }
    fclose(file);
    return bytes;
}

uint64_t VirtualSize()
{
    FILE* file = fopen("/proc/self/statm", "re");
    if (file == nullptr) {
        return 0;
    }
    unsigned long long pages = 0;
    // The first field of statm is the total program size in pages: 131072 pages of 4096 bytes make
    // 536870912 bytes.
    if (fscanf(file, "%llu", &pages) != 1) {
        pages = 0;
    }
    fclose(file);
    return static_cast<uint64_t>(pages) * PageSize();
}

}  // namespace

QR_MemoryFigures QR_platform_measureMemory()
{
    QR_MemoryFigures figures{};
    long pages = sysconf(_SC_PHYS_PAGES);
    figures.physical = pages > 0 ? static_cast<uint64_t>(pages) * PageSize() : 0;
    figures.logical = SwapTotal();
    // Private heaps are malloc blocks, so these counts already hold them.
    struct mallinfo2 info = mallinfo2();
    // glibc counts the blocks it maps directly in hblkhd, apart from uordblks, so the sum needs
    // both.
    figures.inUse = static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
    figures.virtualSize = VirtualSize();
    return figures;
}

unsigned long QR_platform_availableMemoryFrom(QR_World* world, const QR_MemoryFigures& figures,
                                              unsigned long* physical)
{
    // Once flagged, the world gets 0 without a new message, and `*physical` stays as the caller
    // left it.
    if (world != nullptr && world->memoryExhausted) {
        return 0;
    }
    uint64_t inUse = figures.inUse;
    if (physical != nullptr) {
        *physical = figures.physical > inUse ? figures.physical - inUse : 1;
    }
    uint64_t total = figures.physical + figures.logical;
    // When nothing is left the figure is 1, so 0 keeps the single meaning that the world's memory
    // already ran short.
    uint64_t result = total > inUse ? total - inUse : 1;
    // Weighs address space instead of heap bytes once the process reaches the reserve. With 8 GiB
    // physical, 2 GiB swap, 1 GiB in use and 3.5 GiB virtual, the first figure is 9 GiB; 3 GiB
    // then count as reserved and the result is 7 GiB. If the reserved part reaches the total, the
    // first figure stands.
    if (figures.virtualSize >= kVirtualReserve) {
        uint64_t reserved = figures.virtualSize - kVirtualReserve;
        if (total > reserved) {
            result = total - reserved;
        }
    }
    // A minimum of 0 switches this check off. The result is still returned this time; later calls
    // stop at the flag and give 0.
    if (world != nullptr && world->memAvailMinimum != 0 && result < world->memAvailMinimum) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Less than memAvailMinimum available");
        world->memoryExhausted = true;
        world->fatalError = true;
    }
    return result;
}

unsigned long QR_platform_getAvailableMemory(QR_World* world, unsigned long* physical)
{
    if (world != nullptr && world->memoryExhausted) {
        return 0;
    }
    return QR_platform_availableMemoryFrom(world, QR_platform_measureMemory(), physical);
}

unsigned long QR_platform_getAvailableVirtualMemory()
{
    QR_MemoryFigures figures = QR_platform_measureMemory();
    return figures.logical > figures.inUse ? figures.logical - figures.inUse : 0;
}

int QR_VirtualMemForProcess(long task, unsigned long* out)
{
    if (out == nullptr || task != -1) {
        return -1;
    }
    uint64_t size = VirtualSize();
    *out = size > kVirtualReserve ? size - kVirtualReserve : 0;
    return 0;
}

// ============================================================================================
// Messages and requests this platform does nothing for
// ============================================================================================

void QR_platform_setPrintSink(QR_PrintSink sink)
{
    sPrintSink = sink;
}

void QR_platform_print(const char* text)
{
    // Read once into a local, so the pointer tested is the one called even if another thread
    // changes the sink in between.
    QR_PrintSink sink = sPrintSink;
    if (sink != nullptr && text != nullptr) {
        sink(text);
    }
}

int QR_platform_saveFrame(QR_World*)
{
    return 0;
}

void QR_platform_openImageInHelperApp(char*) {}

int QR_platform_loadQTImage(void**, char*)
{
    return -1;
}

int QR_platform_multiTask(QR_World*)
{
    return 0;
}

bool QR_platform_isQuenfelDone()
{
    return false;
}

void QR_platform_setWorldPtr(QR_World* world)
{
    sCurrentWorld = world;
}
