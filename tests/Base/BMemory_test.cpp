#include "Base/BMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Allocation functions that count calls and fail on demand; everything else is the standard
// library's.
struct FakeHeap {
    static int mallocs, callocs, reallocs, frees;
    static bool fail;
    static size_t lastSize;
    static void Free(void* p)
    {
        ++frees;
        std::free(p);
    }
    static void* Malloc(size_t n)
    {
        ++mallocs;
        lastSize = n;
        return fail ? nullptr : std::malloc(n);
    }
    static void* Calloc(size_t n, size_t s)
    {
        ++callocs;
        lastSize = n * s;
        return fail ? nullptr : std::calloc(n, s);
    }
    static void* Realloc(void* p, size_t n)
    {
        ++reallocs;
        lastSize = n;
        return fail ? nullptr : std::realloc(p, n);
    }
};
int FakeHeap::mallocs, FakeHeap::callocs, FakeHeap::reallocs, FakeHeap::frees;
bool FakeHeap::fail;
size_t FakeHeap::lastSize;

std::vector<int> gAlerts;
int RecordAlert(int code)
{
    gAlerts.push_back(code);
    return 0;
}

class MemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeHeap::mallocs = FakeHeap::callocs = FakeHeap::reallocs = FakeHeap::frees = 0;
        FakeHeap::fail = false;
        MEM_MallocFuncs fake = {FakeHeap::Free, FakeHeap::Malloc, FakeHeap::Calloc, FakeHeap::Realloc};
        ASSERT_EQ(MEM_SetMallocFuncs(&fake, &saved_), 0);
        gMemAllocFailed = 0;
        gAlerts.clear();
    }
    void TearDown() override
    {
        MEM_SetAlertHandler(nullptr);
        MEM_FreeSafetyBlock();
        MEM_SetMallocFuncs(&saved_, nullptr);
        gMemAllocFailed = 0;
    }
    // The stderr text of running f.
    template <class F>
    static std::string Messages(F f)
    {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }

    MEM_MallocFuncs saved_;
};

uint32_t WordBefore(const void* p, int bytes)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(p) - bytes, sizeof w);
    return w;
}

TEST_F(MemTest, HeaderLayoutAndAlignment)
{
    void* p = MEM_Alloc(3, 8, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FakeHeap::lastSize, 5u * 8u + 36u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(WordBefore(p, 20), 0xF1F2F3F4u);
    EXPECT_EQ(WordBefore(p, 16), 3u);  // used
    EXPECT_EQ(WordBefore(p, 12), 2u);  // spare
    EXPECT_EQ(WordBefore(p, 8), 8u);   // element size
    EXPECT_EQ(WordBefore(p, 4), 2u);   // desired extra
    uint32_t tail;
    std::memcpy(&tail, static_cast<unsigned char*>(p) + 5 * 8, sizeof tail);
    EXPECT_EQ(tail, 0xF4F3F2F1u);
    EXPECT_TRUE(MEM_IsMemBlock(p));
    EXPECT_EQ(MEM_NumbBlocks(p), 3);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(p), 5);
    EXPECT_EQ(MEM_DesiredExtra(p), 2);
    MEM_Free(p);
}

TEST_F(MemTest, EmptyBlockVerifiesCleanly)
{
    void* p = MEM_Alloc(0, 4, 0);
    EXPECT_EQ(FakeHeap::lastSize, 36u);
    EXPECT_EQ(Messages([&] { MEM_Verify(p); }), "");
    MEM_Free(p);
}

TEST_F(MemTest, AppendsUseSpareThenMove)
{
    struct Element {
        char bytes[88];
    };
    void* p = MEM_Alloc(0, sizeof(Element), 5);
    EXPECT_EQ(MEM_NumbBlocks(p), 0);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(p), 5);
    EXPECT_EQ(MEM_DesiredExtra(p), 5);
    Element e;
    for (int i = 0; i < 5; ++i) {
        std::memset(&e, 'a' + i, sizeof e);
        short err = 7;
        void* q = MEM_Append(p, &e, 1, &err);
        EXPECT_EQ(q, p) << i;
        EXPECT_EQ(err, 0);
    }
    std::memset(&e, 'f', sizeof e);
    short err;
    void* q = MEM_Append(p, &e, 1, &err);
    EXPECT_NE(q, p);
    EXPECT_EQ(MEM_NumbBlocks(q), 6);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(q) - MEM_NumbBlocks(q), 5);
    EXPECT_EQ(MEM_DesiredExtra(q), 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<Element*>(q)[i].bytes[0], 'a' + i);
    MEM_Free(q);
}

TEST_F(MemTest, AppendOfZeroSkipsVerification)
{
    unsigned char notABlock[64] = {};
    short err = 9;
    void* fake = notABlock + 32;
    EXPECT_EQ(Messages([&] { EXPECT_EQ(MEM_Append(fake, nullptr, 0, &err), fake); }), "");
    EXPECT_EQ(err, 0);
}

TEST_F(MemTest, AppendFromTheBlockItself)
{
    int* p = static_cast<int*>(MEM_Alloc(0, sizeof(int), 0));
    int v[] = {1, 2, 3};
    short err;
    p = static_cast<int*>(MEM_Append(p, v, 3, &err));
    p = static_cast<int*>(MEM_Append(p, p, 3, &err));  // moves: the source is the old block
    ASSERT_EQ(MEM_NumbBlocks(p), 6);
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    MEM_Free(p);
}

TEST_F(MemTest, TotalSizeWithinAndBeyondCapacity)
{
    int* p = static_cast<int*>(MEM_Alloc(4, sizeof(int), 2));
    for (int i = 0; i < 6; ++i)
        p[i] = 100 + i;  // spare elements too
    EXPECT_EQ(MEM_TotalSize(p, 0), p);
    EXPECT_EQ(MEM_NumbBlocks(p), 0);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(p), 6);
    EXPECT_EQ(MEM_TotalSize(p, 6), p);  // grows into the spare room: old values show
    EXPECT_EQ(p[5], 105);
    MEM_TotalSize(p, 2);
    int* q = static_cast<int*>(MEM_TotalSize(p, 9));
    EXPECT_NE(q, p);
    EXPECT_EQ(FakeHeap::callocs, 1);
    EXPECT_EQ(MEM_NumbBlocks(q), 9);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(q), 11);
    EXPECT_EQ(q[0], 100);
    EXPECT_EQ(q[1], 101);
    for (int i = 2; i < 9; ++i)
        EXPECT_EQ(q[i], 0) << i;  // beyond the old used count: zero
    MEM_Free(q);
}

TEST_F(MemTest, GrowExtraKeepsTheUsedCount)
{
    void* p = MEM_Alloc(3, 4, 1);
    void* q = MEM_TotalSizeGrowExtra(p, 10);
    EXPECT_EQ(MEM_NumbBlocks(q), 3);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(q), 11);
    EXPECT_EQ(MEM_DesiredExtra(q), 1);
    MEM_Free(q);
}

TEST_F(MemTest, TotalSizeReallocIsExact)
{
    int* p = static_cast<int*>(MEM_Alloc(3, sizeof(int), 4));
    p[0] = 7;
    p[2] = 9;
    int* q = static_cast<int*>(MEM_TotalSizeRealloc(p, 5));
    EXPECT_EQ(FakeHeap::lastSize, 5 * sizeof(int) + 36);
    EXPECT_EQ(MEM_NumbBlocks(q), 5);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(q), 5);
    EXPECT_EQ(MEM_DesiredExtra(q), 0);
    EXPECT_EQ(q[0], 7);
    EXPECT_EQ(q[2], 9);
    EXPECT_EQ(Messages([&] { MEM_Verify(q); }), "");
    MEM_Free(q);
}

TEST_F(MemTest, ReAllocRewritesTheHeader)
{
    void* p = MEM_Alloc(2, 4, 0);
    void* q = MEM_ReAlloc(p, 6, 4, 3);
    EXPECT_EQ(FakeHeap::lastSize, 9u * 4u + 36u);
    EXPECT_EQ(MEM_NumbBlocks(q), 6);
    EXPECT_EQ(MEM_DesiredExtra(q), 3);
    EXPECT_TRUE(MEM_IsMemBlock(q));
    MEM_Free(q);
}

TEST_F(MemTest, CallocZeroesSpareElements)
{
    int* p = static_cast<int*>(MEM_Calloc(2, sizeof(int), 3));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p[i], 0);
    MEM_Free(p);
}

TEST_F(MemTest, CopyEmptiesThenAppends)
{
    int* s = static_cast<int*>(MEM_Alloc(3, sizeof(int), 0));
    s[0] = 1, s[1] = 2, s[2] = 3;
    int* d = static_cast<int*>(MEM_Alloc(1, sizeof(int), 1));
    d[0] = 99;
    d = static_cast<int*>(MEM_Copy(s, d));
    ASSERT_EQ(MEM_NumbBlocks(d), 3);
    EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{1, 2, 3}));
    MEM_Empty(s);
    EXPECT_EQ(MEM_Copy(s, d), d);
    EXPECT_EQ(MEM_NumbBlocks(d), 0);
    MEM_Free(s);
    MEM_Free(d);
}

TEST_F(MemTest, CopyIntoNoDestinationMakesOne)
{
    int* s = static_cast<int*>(MEM_Alloc(2, sizeof(int), 0));
    s[0] = 5, s[1] = 6;
    int* d = static_cast<int*>(MEM_Copy(s, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(MEM_NumbBlocks(d), 2);
    EXPECT_EQ(d[1], 6);
    MEM_Free(s);
    MEM_Free(d);
}

TEST_F(MemTest, EmptyKeepsValuesAndRoom)
{
    int* p = static_cast<int*>(MEM_Alloc(2, sizeof(int), 1));
    p[0] = 42;
    MEM_Empty(p);
    MEM_Empty(nullptr);
    EXPECT_EQ(MEM_NumbBlocks(p), 0);
    EXPECT_EQ(MEM_GetTotalNumbBlocks(p), 3);
    EXPECT_EQ(p[0], 42);
    MEM_Free(p);
}

TEST_F(MemTest, VerifyReportsDamage)
{
    struct Case {
        const char* name;
        int offsetFromElements;  // the header word to damage, or the tail (>= 0)
        int32_t value;
        const char* messages;
    } cases[] = {
        {"guard", -20, 0, "MEM_Verify header wrong\n"},
        {"desired extra", -4, -1, "MEM_Verify header wrong\n"},
        {"tail", 3 * 4, 0x12345678, "MEM_Verify footer wrong\n"},
    };
    for (const Case& c : cases) {
        void* p = MEM_Alloc(2, 4, 1);
        unsigned char* at = static_cast<unsigned char*>(p) + c.offsetFromElements;
        int32_t saved;
        std::memcpy(&saved, at, sizeof saved);
        std::memcpy(at, &c.value, sizeof c.value);
        EXPECT_EQ(Messages([&] { MEM_Verify(p); }), c.messages) << c.name;
        std::memcpy(at, &saved, sizeof saved);
        MEM_Free(p);
    }
    void* both = MEM_Alloc(1, 4, 0);
    int32_t bad = -3;
    uint32_t guard = 0;
    unsigned char* e = static_cast<unsigned char*>(both);
    std::memcpy(e - 4, &bad, sizeof bad);
    std::memcpy(e - 20, &guard, sizeof guard);
    EXPECT_EQ(Messages([&] { MEM_Verify(both); }), "MEM_Verify header wrong\nMEM_Verify header wrong\n");
    EXPECT_FALSE(MEM_IsMemBlock(both));
    // A damaged block is still released (unfilled: its counts cannot be trusted).
    Messages([&] { MEM_Free(both); });
    EXPECT_EQ(FakeHeap::frees, 4);
    EXPECT_EQ(Messages([] { MEM_Verify(nullptr); }), "MEM_Verify passed NULL\n");
}

TEST_F(MemTest, FreeOfNullOnlyReports)
{
    EXPECT_EQ(Messages([] { MEM_Free(nullptr); }), "MEM_Free passed NULL\n");
    EXPECT_EQ(FakeHeap::frees, 0);
}

TEST_F(MemTest, FreeFillsTheAllocation)
{
    // The fill is watched through a free function that inspects the bytes before releasing.
    static bool allCC;
    struct Inspect {
        static void Free(void* a)
        {
            const unsigned char* b = static_cast<const unsigned char*>(a);
            allCC = true;
            for (size_t i = 0; i < 3 * 2 + 36; ++i)
                allCC = allCC && b[i] == 0xCC;
            std::free(a);
        }
    };
    MEM_MallocFuncs funcs = {Inspect::Free, FakeHeap::Malloc, FakeHeap::Calloc, FakeHeap::Realloc};
    MEM_SetMallocFuncs(&funcs, nullptr);
    MEM_Free(MEM_Alloc(3, 2, 0));
    EXPECT_TRUE(allCC);
}

TEST_F(MemTest, FailureSetsTheFlagAndLaterCallsRefuse)
{
    MEM_SetAlertHandler(RecordAlert);
    EXPECT_EQ(FakeHeap::mallocs, 1);  // the reserve block
    FakeHeap::fail = true;
    EXPECT_EQ(MEM_Alloc(4, 4, 0), nullptr);
    EXPECT_EQ(gMemAllocFailed, 1);
    EXPECT_EQ(gAlerts, (std::vector<int>{1}));
    EXPECT_EQ(FakeHeap::frees, 1);  // the reserve went before the handler was called
    FakeHeap::fail = false;
    int before = FakeHeap::mallocs + FakeHeap::callocs;
    EXPECT_EQ(MEM_Alloc(1, 4, 0), nullptr);
    EXPECT_EQ(MEM_Calloc(1, 4, 0), nullptr);
    EXPECT_FALSE(MEM_Available(100));
    EXPECT_TRUE(MEM_Available(0));
    EXPECT_EQ(FakeHeap::mallocs + FakeHeap::callocs, before);  // refused without touching the heap
    EXPECT_EQ(gAlerts, (std::vector<int>{1, 0, 0, 0}));
    gMemAllocFailed = 0;
    void* p = MEM_Alloc(1, 4, 0);
    EXPECT_NE(p, nullptr);
    MEM_Free(p);
}

TEST_F(MemTest, RefusalResultsPerFunction)
{
    void* p = MEM_Alloc(2, 4, 0);
    gMemAllocFailed = 1;
    short err = 0;
    int v = 1;
    EXPECT_EQ(MEM_Append(p, &v, 1, &err), nullptr);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(MEM_TotalSize(p, 9), nullptr);
    EXPECT_EQ(MEM_TotalSizeGrowExtra(p, 9), p);
    EXPECT_EQ(MEM_TotalSizeRealloc(p, 9), p);
    EXPECT_EQ(MEM_ReAlloc(p, 9, 4, 0), nullptr);
    EXPECT_EQ(MEM_NumbBlocks(p), 2);
    gMemAllocFailed = 0;
    MEM_Free(p);
}

TEST_F(MemTest, FailedGrowthKeepsTheOldBlock)
{
    MEM_SetAlertHandler(RecordAlert);
    int* p = static_cast<int*>(MEM_Alloc(2, sizeof(int), 0));
    p[0] = 11;
    FakeHeap::fail = true;
    short err = 0;
    int v[4] = {};
    EXPECT_EQ(MEM_Append(p, v, 4, &err), p);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(gAlerts, (std::vector<int>{1, 1}));  // alerted twice for the one failure
    gMemAllocFailed = 0;
    EXPECT_EQ(MEM_TotalSize(p, 50), p);
    gMemAllocFailed = 0;
    EXPECT_EQ(MEM_TotalSizeRealloc(p, 50), p);
    EXPECT_EQ(gMemAllocFailed, 1);
    FakeHeap::fail = false;
    gMemAllocFailed = 0;
    EXPECT_EQ(MEM_NumbBlocks(p), 2);
    EXPECT_EQ(p[0], 11);
    MEM_Free(p);
}

TEST_F(MemTest, AvailableProbesWithTheReserveAdded)
{
    EXPECT_TRUE(MEM_Available(1000));
    EXPECT_EQ(FakeHeap::lastSize, 1000u + 307200u);
    FakeHeap::fail = true;
    EXPECT_FALSE(MEM_Available(1000));
    EXPECT_EQ(gMemAllocFailed, 0);  // the probe neither sets the flag nor alerts
}

TEST_F(MemTest, MallocFuncsRecordAndAlert)
{
    MEM_MallocFuncs current{};
    EXPECT_EQ(MEM_SetMallocFuncs(nullptr, &current), -1);
    EXPECT_EQ(current.mallocFunc, &FakeHeap::Malloc);
    MEM_MallocFuncs incomplete = {nullptr, FakeHeap::Malloc, FakeHeap::Calloc, FakeHeap::Realloc};
    EXPECT_EQ(MEM_SetMallocFuncs(&incomplete, nullptr), -1);
    EXPECT_EQ(MEM_SetAlertHandler(RecordAlert), nullptr);
    EXPECT_EQ(MEM_SetAlertHandler(RecordAlert), &RecordAlert);
    MEM_Alert(0x102);
    EXPECT_EQ(gAlerts, (std::vector<int>{2}));
    EXPECT_EQ(MEM_HeapCompact(), 0);
    EXPECT_EQ(MEM_DesiredExtra(nullptr), 0);
}

TEST_F(MemTest, IsMemBlockLooksTwentyBytesBack)
{
    unsigned char buffer[40] = {};
    const uint32_t guard = 0xF1F2F3F4u;
    std::memcpy(buffer + 4, &guard, sizeof guard);
    EXPECT_TRUE(MEM_IsMemBlock(buffer + 24));
    EXPECT_FALSE(MEM_IsMemBlock(buffer + 28));
    EXPECT_FALSE(MEM_IsMemBlock(nullptr));
}

}  // namespace
