/*
 * Pins down the platform layer's behaviour on ordinary, empty and refused input, from allocation
 * and random numbers to file handling and the memory estimate. Calls that take a world report
 * trouble through its error ring and fatal flag, so those tests start from a new world and compare
 * the printed text as well. Tests with many cases walk a table of rows and name the current one in
 * failure output. Where the machine lacks what a test needs, such as a second file system, it
 * skips itself.
 */
#include "raytrace/QR_Platform.h"

#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qrtest::NewWorld;
using qrtest::PrintCapture;

// The ull suffix makes all sizes built from this 64 bits wide; 8 * kGiB would not fit in 32.
constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on file when this
    // returns. Binary mode keeps bytes and line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat looks at a link itself and not at its target, so a link counts as present even when
    // what it points to is gone.
    return lstat(path.c_str(), &info) == 0;
}

// ---- Memory ----

TEST(QR_Platform, ZeroSizesGiveNullWithoutMessage)
{
    auto world = NewWorld();
    PrintCapture print;
    EXPECT_EQ(QR_platform_malloc(world.get(), 0), nullptr);
    EXPECT_EQ(QR_platform_calloc(world.get(), 0, 8), nullptr);
    EXPECT_EQ(QR_platform_calloc(world.get(), 8, 0), nullptr);
    // The ring index moves with each recorded error, so 0 means nothing was reported: asking for
    // no bytes is not a failure.
    EXPECT_EQ(world->errorRingNext, 0);
    EXPECT_FALSE(world->fatalError);
    EXPECT_EQ(print.text(), "");
}

TEST(QR_Platform, AllocatorsGiveUsableMemory)
{
    auto world = NewWorld();
    auto* bytes = static_cast<uint8_t*>(QR_platform_calloc(world.get(), 100, 3));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    // The block may move when it grows, so the old pointer is replaced. Writing byte 999 touches
    // the very end of the new size.
    bytes = static_cast<uint8_t*>(QR_platform_realloc(world.get(), bytes, 1000));
    ASSERT_NE(bytes, nullptr);
    bytes[999] = 7;
    QR_platform_free(world.get(), bytes);
    QR_platform_free(world.get(), nullptr);
    char text[] = "abcdef";
    // Source and target overlap by four bytes. A plain forward copy would smear the first letter
    // into "aaaaaa"; a correct move gives "aabcde".
    EXPECT_EQ(QR_platform_memmove(text + 1, text, 5), text + 1);
    EXPECT_STREQ(text, "aabcde");
}

TEST(QR_Platform, FailedAllocationIsSevere)
{
#ifdef VELMORA_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer aborts on impossible allocations instead of failing them";
#else
    // Both failures are the same fault, under one code.
    struct Row {
        bool zeroed;
        int code;
    };
    for (Row row : {Row{false, kRiFault}, Row{true, kRiFault}}) {
        // A new world for each row keeps index 0 of the error arrays for that row's own failure.
        auto world = NewWorld();
        PrintCapture print;
        // UINT64_MAX / 4 * 2 stays just under 2^63 and does not wrap, so the calloc case fails on
        // sheer size like the malloc case, not on an overflowing product.
        void* block = row.zeroed ? QR_platform_calloc(world.get(), UINT64_MAX / 4, 2)
                                 : QR_platform_malloc(world.get(), UINT64_MAX / 2);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(world->errorCodes[0], row.code);
        EXPECT_EQ(world->errorSeverities[0], 3);
        // The call returns null in spite of what the message says; it is the flag that tells the
        // caller to stop.
        EXPECT_TRUE(world->fatalError);
        EXPECT_EQ(print.text(), "SEVERE ERROR: Completely out of memory!\nThe process will now terminate.\n");
    }
#endif
}

TEST(QR_Platform, PrivateHeapFreesEverythingWithIt)
{
    QR_PlatformHeap* heap = QR_PlatformHeapCreate();
    ASSERT_NE(heap, nullptr);
    std::vector<void*> blocks;
    // Sizes run 1, 38, 75 up to 1999, which makes 55 blocks. Most are no multiple of the
    // alignment, so the heap has to round up by itself to pass the check below.
    for (unsigned long size = 1; size < 2000; size += 37) {
        void* block = QR_HeapAlloc(heap, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        // Filling the whole block would damage a neighbour or the heap's own records if the size
        // given were short.
        memset(block, 0xAB, size);
        blocks.push_back(block);
    }
    // Free the first, a middle and the last block; the heap keeps the rest until it goes.
    QR_HeapFree(heap, blocks.front());
    QR_HeapFree(heap, blocks[blocks.size() / 2]);
    QR_HeapFree(heap, blocks.back());
    QR_HeapFree(heap, nullptr);
    EXPECT_EQ(QR_HeapAlloc(heap, 0), nullptr);
    EXPECT_EQ(QR_HeapAlloc(nullptr, 8), nullptr);
    // The 52 blocks not freed above go with the heap, so no pointer from it may be used after
    // this.
    QR_PlatformHeapDestroy(heap);
    QR_PlatformHeapDestroy(nullptr);
}

// ---- Random numbers ----

TEST(QR_Platform, RandomStaysInUnitRangeAndRepeats)
{
    constexpr int kDraws = 1000000;
    std::vector<float> first(kDraws);
    QR_SFMT generator;
    QR_platform_srandom(generator, 1);
    for (float& value : first) {
        value = QR_platform_random(generator);
    }
    // Each bound starts at the opposite end of the range, so the first draws replace both.
    float low = 1, high = 0;
    double sum = 0;
    for (float value : first) {
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f);
    // The mean of a million even draws strays by about 0.0003, so 0.005 leaves wide room while
    // still catching a skewed generator.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
    // Seeding the same, already used generator must wipe all its state, or the second run would
    // drift from the first.
    QR_platform_srandom(generator, 1);
    for (int i = 0; i < kDraws; ++i) {
        ASSERT_EQ(QR_platform_random(generator), first[i]) << "draw " << i;
    }
    QR_platform_srandom(generator, 2);
    EXPECT_NE(QR_platform_random(generator), first[0]);
}

// ---- Files and paths ----

struct LinesRow {
    const char* name;
    std::string input;
    // The buffer size passed to the call, terminator included.
    int n;
    std::vector<std::string> lines;  // then null
};

TEST(QR_Platform, FgetsEndsLinesAtLineFeedOrReturn)
{
    // Line ends are dropped, and CR LF counts as two of them, hence the empty line between "ab"
    // and "cd". With n = 4 three characters fit: "abcdef\n" gives "abc" and "def", and the line
    // feed still unread then makes an empty line.
    const LinesRow rows[] = {
        {"CR LF gives an empty line; a last line without an end is a line",
         "ab\r\ncd",
         4096,
         {"ab", "", "cd"}},
        {"a full buffer cuts the line", "abcdef\n", 4, {"abc", "def", ""}},
        {"CR alone ends a line", "a\rb\n", 80, {"a", "b"}},
        {"empty input", "", 80, {}},
        {"two characters of room", "xy\n", 2, {"x", "y", ""}},
    };
    for (const LinesRow& row : rows) {
        SCOPED_TRACE(row.name);
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        fwrite(row.input.data(), 1, row.input.size(), file);
        // A stream must be repositioned between writing and reading, and this also puts the reader
        // at the start.
        rewind(file);
        char buffer[4096];
        for (const std::string& line : row.lines) {
            ASSERT_EQ(QR_platform_fgets(buffer, row.n, file), buffer);
            EXPECT_EQ(std::string(buffer), line);
        }
        // A final line end does not open another line: "a\rb\n" stops after "b".
        EXPECT_EQ(QR_platform_fgets(buffer, row.n, file), nullptr);
        fclose(file);
    }
}

TEST(QR_Platform, FgetsRefusesBadArguments)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    fputs("abc\n", file);
    rewind(file);
    char buffer[8];
    // A size of 1 has room for the terminator alone, so no character could ever be read.
    EXPECT_EQ(QR_platform_fgets(buffer, 1, file), nullptr);
    EXPECT_EQ(QR_platform_fgets(buffer, 0, file), nullptr);
    EXPECT_EQ(QR_platform_fgets(nullptr, 8, file), nullptr);
    EXPECT_EQ(QR_platform_fgets(buffer, 8, nullptr), nullptr);
    fclose(file);
}

TEST(QR_Platform, UniversalPathTurnsColonsIntoSlashes)
{
    const std::pair<std::string, std::string> rows[] = {
        {"Disk:Folder:file", "Disk/Folder/file"},
        {"plain", "plain"},
        {"::", "//"},
        {"", ""},
    };
    for (const auto& [input, expected] : rows) {
        // The conversion works in place and the rows are const, so it gets a copy. For the empty
        // string &path[0] is the terminator, which is still a valid address. Length never changes,
        // as one character replaces another.
        std::string path = input;
        QR_platformLib_pathToUniversalPath(&path[0]);
        EXPECT_EQ(path, expected);
    }
    QR_platformLib_pathToUniversalPath(nullptr);
    char path[] = "a:b";
    // The same pointer comes back, so there is no second string to free.
    EXPECT_EQ(QR_platform_pathToPlatformPath(path), path);
}

TEST(QR_Platform, FopenChecksItsArguments)
{
    TempFolder dir{"qr-platform"};
    WriteFile(dir / "in.txt", "line\n");
    FILE* file = QR_platform_fopen((dir / "in.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(QR_platform_fopen((dir / "in.txt").c_str(), nullptr), nullptr);
    EXPECT_EQ(QR_platform_fopen(nullptr, "rb"), nullptr);
    // Linux allows a path 4096 bytes with its terminator, so this one is a byte too long.
    std::string longPath(4096, 'a');
    EXPECT_EQ(QR_platform_fopen(longPath.c_str(), "rb"), nullptr);
}

TEST(QR_Platform, DeleteFileRemovesALinkNotItsTarget)
{
    TempFolder dir{"qr-platform"};
    WriteFile(dir / "target", "kept");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    // This call and the move below return 1 for success and 0 for failure, the reverse of the
    // pixmap calls' convention.
    EXPECT_EQ(QR_platform_deleteFile((dir / "link").c_str()), 1);
    EXPECT_FALSE(Exists(dir / "link"));
    EXPECT_EQ(ReadFile(dir / "target"), "kept");
    EXPECT_EQ(QR_platform_deleteFile((dir / "target").c_str()), 1);
    EXPECT_FALSE(Exists(dir / "target"));
    EXPECT_EQ(QR_platform_deleteFile((dir / "target").c_str()), 0);
    // An empty folder is refused too, although the C library's remove would delete it.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    EXPECT_EQ(QR_platform_deleteFile((dir / "folder").c_str()), 0);
    EXPECT_EQ(QR_platform_deleteFile(nullptr), 0);
}

TEST(QR_Platform, MoveFileRenamesAndRefusesBadPaths)
{
    TempFolder dir{"qr-platform"};
    WriteFile(dir / "from", "payload");
    // The target already exists, so the move has to replace its content.
    WriteFile(dir / "to", "old");
    EXPECT_EQ(QR_platform_moveFile((dir / "from").c_str(), (dir / "to").c_str()), 1);
    EXPECT_FALSE(Exists(dir / "from"));
    EXPECT_EQ(ReadFile(dir / "to"), "payload");
    EXPECT_EQ(QR_platform_moveFile((dir / "missing").c_str(), (dir / "x").c_str()), 0);
    // The byte 0xff never occurs in UTF-8, yet Linux accepts it in a file name. The file really
    // exists, so the refusal is due to the name and not to a missing source.
    WriteFile(dir / "bad\xff", "x");
    EXPECT_EQ(QR_platform_moveFile((dir / "bad\xff").c_str(), (dir / "y").c_str()), 0);
    EXPECT_TRUE(Exists(dir / "bad\xff"));
    // The bytes c0 af are an overlong form of the slash, which strict UTF-8 forbids. As with each
    // refused move here, the source must remain.
    EXPECT_EQ(QR_platform_moveFile((dir / "to").c_str(), (dir / "over\xc0\xaf").c_str()), 0);
    EXPECT_TRUE(Exists(dir / "to"));
    EXPECT_EQ(QR_platform_moveFile((dir / "to").c_str(), (dir / "no-folder/x").c_str()), 0);
    EXPECT_TRUE(Exists(dir / "to"));
}

TEST(QR_Platform, MoveFileCopiesAcrossFileSystems)
{
    struct stat tmp, shm;
    // A rename can't cross file systems, so only two different device numbers force the path that
    // copies and then deletes the source.
    if (stat("/tmp", &tmp) != 0 || stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev) {
        GTEST_SKIP() << "/tmp and /dev/shm are not two file systems here";
    }
    TempFolder dir{"qr-platform"};
    // mkstemp writes the chosen name over the X characters, so this must be a writable array; it
    // then serves as the source path.
    char pattern[] = "/dev/shm/qr-move-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // At 200000 bytes, a copy that stops after one small chunk would show up in the comparison.
    std::string payload(200000, 'q');
    ASSERT_EQ(write(fd, payload.data(), payload.size()), static_cast<ssize_t>(payload.size()));
    close(fd);
    EXPECT_EQ(QR_platform_moveFile(pattern, (dir / "moved").c_str()), 1);
    EXPECT_FALSE(Exists(pattern));
    EXPECT_EQ(ReadFile(dir / "moved"), payload);
}

TEST(QR_Platform, StoredDirectoriesAreCut)
{
    std::string longDir(2000, 'd');
    QR_platform_setFullPathDir(longDir.c_str());
    // 1023 characters are kept, what 1024 bytes hold with a terminator. The directory is set
    // without a world or handle, so it is shared by the process and the last value outlives this
    // test.
    EXPECT_EQ(std::string(QR_platform_getFullPathDir()), longDir.substr(0, 1023));
    QR_platform_setFullPathDir("/some/dir");
    EXPECT_STREQ(QR_platform_getFullPathDir(), "/some/dir");
    // Nothing is read back for the home directory; the calls show that an overlong and a null path
    // are both accepted.
    QR_platform_setHomeDir(longDir.c_str());
    QR_platform_setHomeDir(nullptr);
}

// ---- Memory estimate ----

struct EstimateRow {
    const char* name;
    QR_MemoryFigures figures;
    // Expected value of the out parameter, physical memory less what is in use.
    uint64_t physical;
    uint64_t result;
};

TEST(QR_Platform, AvailableMemoryFollowsTheFormula)
{
    // In the first row physical is 8 - 1 = 7 GiB and the result 8 + 2 - 1 = 9. In the second, 1 -
    // 2 would wrap, so both become 1. In the third, 4.5 GiB of virtual size less a 512 MiB reserve
    // leaves 4, and 8 - 4 = 4 is below the physical 7. In the last, 3 GiB less the reserve is 2.5,
    // more than the total of 2, so the result falls back to 2 - 1 = 1.
    const EstimateRow rows[] = {
        {"small process: the virtual size is not subtracted",
         {8 * kGiB, 2 * kGiB, 1 * kGiB, 100 * kMiB},
         7 * kGiB,
         9 * kGiB},
        {"more in use than there is", {1 * kGiB, 0, 2 * kGiB, 0}, 1, 1},
        {"virtual size beyond the reserve",
         {8 * kGiB, 0, 1 * kGiB, 4 * kGiB + 512 * kMiB},
         7 * kGiB,
         4 * kGiB},
        {"virtual size above the total", {2 * kGiB, 0, 1 * kGiB, 3 * kGiB}, 1 * kGiB, 1 * kGiB},
    };
    for (const EstimateRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto world = NewWorld();
        unsigned long physical = 0;
        EXPECT_EQ(QR_platform_availableMemoryFrom(world.get(), row.figures, &physical), row.result);
        EXPECT_EQ(physical, row.physical);
        EXPECT_FALSE(world->fatalError);
    }
}

TEST(QR_Platform, MemoryBelowTheMinimumStopsTheWorld)
{
    const QR_MemoryFigures figures{2 * kGiB, 0, 1 * kGiB, 0};
    auto world = NewWorld();
    PrintCapture print;
    unsigned long physical = 0;
    // No amount is below a minimum of 0, so this call sets the undisturbed result to compare with.
    world->memAvailMinimum = 0;
    EXPECT_EQ(QR_platform_availableMemoryFrom(world.get(), figures, &physical), 1 * kGiB);
    EXPECT_EQ(world->errorRingNext, 0);
    EXPECT_FALSE(world->fatalError);

    // Even counted in bytes this is almost 4 GiB, well above the 1 GiB available.
    world->memAvailMinimum = UINT32_MAX;
    // The call that finds the shortage still returns its figure; only later calls on the stopped
    // world give 0.
    EXPECT_EQ(QR_platform_availableMemoryFrom(world.get(), figures, &physical), 1 * kGiB);
    EXPECT_TRUE(world->memoryExhausted);
    EXPECT_TRUE(world->fatalError);
    EXPECT_EQ(world->errorCodes[0], 1);
    EXPECT_EQ(world->errorSeverities[0], 3);
    EXPECT_EQ(print.text(),
              "SEVERE ERROR: Less than memAvailMinimum available\nThe process will now terminate.\n");
    EXPECT_EQ(QR_platform_availableMemoryFrom(world.get(), figures, &physical), 0u);
    EXPECT_EQ(QR_platform_getAvailableMemory(world.get(), &physical), 0u);
    // One entry for three calls: a stopped world does not report the shortage again.
    EXPECT_EQ(world->errorRingNext, 1);
}

TEST(QR_Platform, MeasuredPhysicalMemoryMatchesFree)
{
    if (!testtools::HaveTool("free")) {
        GTEST_SKIP() << "free (procps) is not installed";
    }
    testtools::ToolResult run = testtools::RunTool({"free", "-b"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    unsigned long long total = 0;
    while (std::getline(lines, line)) {
        // The first number after "Mem:" is the total, in bytes because of the -b option. A search
        // pinned to position 0 is a test for the line's beginning.
        if (line.rfind("Mem:", 0) == 0) {
            std::istringstream(line.substr(4)) >> total;
        }
    }
    ASSERT_GT(total, 0u) << run.out;
    QR_MemoryFigures figures = QR_platform_measureMemory();
    // Installed memory holds still between the two readings, so they can be compared exactly,
    // unlike the amounts in use.
    EXPECT_EQ(figures.physical, total);
#ifndef VELMORA_ADDRESS_SANITIZER
    EXPECT_GT(figures.inUse, 0u);  // the sanitizer's allocator keeps no malloc statistics
#endif
    EXPECT_GT(figures.virtualSize, figures.inUse);

    auto world = NewWorld();
    // Without a minimum, a busy machine can't stop the world and fail the test.
    world->memAvailMinimum = 0;
    PrintCapture print;
    unsigned long physical = 0;
    EXPECT_GT(QR_platform_getAvailableMemory(world.get(), &physical), 0u);
    EXPECT_GT(physical, 0u);
    EXPECT_LE(physical, figures.physical);
    EXPECT_EQ(print.text(), "");
}

TEST(QR_Platform, VirtualMemoryOfTheProcess)
{
    unsigned long out = 7;
    // Only -1, the calling process, is accepted, and it needs a place for the answer. Any other id
    // is refused, and the 7 shows that the output stays untouched.
    EXPECT_EQ(QR_VirtualMemForProcess(-1, nullptr), -1);
    EXPECT_EQ(QR_VirtualMemForProcess(12345, &out), -1);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(QR_VirtualMemForProcess(-1, &out), 0);
    uint64_t size = QR_platform_measureMemory().virtualSize;
    // The same 512 MiB reserve as in the estimate is taken off, with 0 as the floor since the
    // values are unsigned.
    uint64_t expected = size > 512 * kMiB ? size - 512 * kMiB : 0;
    // The two sizes are measured at different moments and the process may grow in between, so 64
    // MiB of difference is allowed.
    EXPECT_NEAR(static_cast<double>(out), static_cast<double>(expected), 64.0 * kMiB);
    QR_MemoryFigures figures = QR_platform_measureMemory();
    uint64_t left = figures.logical > figures.inUse ? figures.logical - figures.inUse : 0;
    EXPECT_NEAR(static_cast<double>(QR_platform_getAvailableVirtualMemory()), static_cast<double>(left),
                64.0 * kMiB);
}

TEST(QR_Platform, RequestsThatDoNothing)
{
    PrintCapture print;
    // With a null sink the printed text is dropped, as the empty capture at the end confirms.
    QR_platform_setPrintSink(nullptr);
    QR_platform_print("lost");
    auto world = NewWorld();
    void* image = nullptr;
    char path[] = "/no/such/image.png";
    EXPECT_EQ(QR_platform_saveFrame(world.get()), 0);
    EXPECT_EQ(QR_platform_loadQTImage(&image, path), -1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(QR_platform_multiTask(world.get()), 0);
    EXPECT_FALSE(QR_platform_isQuenfelDone());
    QR_platform_openImageInHelperApp(path);
    QR_platform_setWorldPtr(world.get());
    // Clearing the pointer before the world goes out of scope leaves no stale address behind.
    QR_platform_setWorldPtr(nullptr);
    QR_platform_setVRefNum(-1);
    QR_platform_setDirID(2);
    EXPECT_EQ(print.text(), "");
}

// ---- Threads (run under ThreadSanitizer too) ----

// Each thread draws from a generator of its own while all share one heap: every thread's values
// are in range and the same sequence as one thread alone draws.
TEST(QR_PlatformThreads, RandomAndOneHeapFromEightThreads)
{
    constexpr int kThreads = 8;
    constexpr int kDraws = 100000;
    QR_SFMT alone;
    QR_platform_srandom(alone, 1);
    std::vector<float> expected(kDraws);
    for (float& value : expected) {
        value = QR_platform_random(alone);
    }
    QR_PlatformHeap* heap = QR_PlatformHeapCreate();
    ASSERT_NE(heap, nullptr);
    // Each thread writes only its own element, so the counters need no lock. They are checked
    // after the join, which keeps assertions on the main thread.
    std::vector<int> outOfRange(kThreads, 0), differing(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it. All else is shared by
        // reference and outlives the threads, since they are joined before it goes.
        threads.emplace_back([&, t] {
            QR_SFMT generator;
            QR_platform_srandom(generator, 1);
            std::vector<void*> kept;
            for (int i = 0; i < kDraws; ++i) {
                float value = QR_platform_random(generator);
                // Written as a negated range so that a NaN, which fails every comparison, is
                // counted too.
                if (!(value >= 0.0f && value <= 1.0f)) {
                    ++outOfRange[t];
                }
                if (value != expected[i]) {
                    ++differing[t];
                }
                if (i % 10 == 0) {
                    // Every tenth draw takes a block, so i % 200 runs from 0 to 190 and sizes from
                    // 16 to 206. The smallest still holds the 16 bytes set next.
                    void* block = QR_HeapAlloc(heap, 16 + i % 200);
                    memset(block, t, 16);
                    kept.push_back(block);
                    if (kept.size() > 50) {
                        // At 51 blocks the one at index 25 is freed, so frees hit neither the
                        // newest nor the oldest while other threads allocate. The erase uses the
                        // same index because the size has not changed yet.
                        QR_HeapFree(heap, kept[kept.size() / 2]);
                        kept.erase(kept.begin() + static_cast<long>(kept.size() / 2));
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(outOfRange[t], 0) << "thread " << t;
        EXPECT_EQ(differing[t], 0) << "thread " << t;
    }
    // Each thread leaves 50 blocks behind, 400 in all, for the heap to free. This must follow the
    // joins, as the threads use the heap until they end.
    QR_PlatformHeapDestroy(heap);
}

}  // namespace
