/*
 * Sorts arrays with CPB_ArraySorter and checks the resulting order, the keys and the comparisons
 * made. SortArray takes a comparison, a context handed on to it and a mode: 0 moves the elements
 * themselves, 1 leaves them in place and puts the sorted order into Keys() as indices. The logging
 * comparison reports back through the context, while the allocation hook has none and counts in a
 * global, which is reset before the measured sort.
 */
#include "PlatformBasics/PB_3d/PB_ArraySorter.h"

#include "PlatformBasics/PB_3d/PB_ScannerPick.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pb_arraysorter_test {

namespace {

typedef CPB_Array<int32_t> Ints;

// Ascending keys: second minus first (positive when first belongs before).
int Ascending(const int32_t& a, const int32_t& b, void*)
{
    return b > a ? 1 : b < a ? -1 : 0;
}

// Records every compared pair by element address offset.
struct Logged {
    // Start of the sorted array's storage; an offset from it is an index only for an element that
    // lies in that storage.
    const int32_t* base;
    std::vector<std::pair<long, long>> pairs;
};
int LoggingAscending(const int32_t& a, const int32_t& b, void* context)
{
    Logged* log = static_cast<Logged*>(context);
    log->pairs.push_back({&a - log->base, &b - log->base});
    return Ascending(a, b, nullptr);
}

int Equal(const int32_t&, const int32_t&, void*)
{
    return 0;
}

// A fatal assertion returns only from this helper, so after a failed resize the calling test is
// marked failed but runs on.
void Fill(Ints& a, const std::vector<int32_t>& v)
{
    ASSERT_TRUE(a.SetCount(int(v.size())));
    for (size_t i = 0; i < v.size(); ++i)
        a[int(i)] = v[i];
}

std::vector<int32_t> Items(const Ints& a)
{
    return std::vector<int32_t>(a.Data(), a.Data() + a.Count());
}

int gAllocations = 0;
void CountAllocation(unsigned long)
{
    ++gAllocations;
}

}  // namespace

TEST(PB_ArraySorter, FifteenByInsertionSixteenByOnePartition)
{
    for (int n : {15, 16}) {
        SCOPED_TRACE(n);
        Ints a;
        std::vector<int32_t> v;
        // 7 shares no factor with 15 or 16, so each key from 0 to n - 1 comes up once; for 16 the
        // keys begin 0, 7, 14, 5.
        for (int i = 0; i < n; ++i)
            v.push_back((i * 7) % n);
        Fill(a, v);
        Logged log{a.Data(), {}};
        CPB_ArraySorter<int32_t> sorter;
        ASSERT_TRUE(sorter.SortArray(&a, LoggingAscending, &log, 0));
        ASSERT_FALSE(log.pairs.empty());
        // Insertion starts with neighbours 0 and 1; a partition first compares the element after
        // the pivot with the last one.
        if (n == 15)
            EXPECT_EQ(log.pairs.front(), (std::pair<long, long>{0, 1}));
        else
            EXPECT_EQ(log.pairs.front(), (std::pair<long, long>{1, n - 1}));
        std::vector<int32_t> want = v;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Items(a), want);
    }
}

TEST(PB_ArraySorter, ElementAndKeyModes)
{
    std::mt19937 rng(7);
    std::vector<int32_t> v(1000);
    // 1000 draws from 500 values must repeat some, so the order checks below also meet ties.
    for (auto& x : v)
        x = int32_t(rng() % 500);
    Ints a;
    Fill(a, v);
    CPB_ArraySorter<int32_t> sorter;
    ASSERT_TRUE(sorter.SortArray(&a, Ascending, nullptr, 1));
    EXPECT_EQ(Items(a), v);  // key mode leaves the array
    ASSERT_EQ(sorter.Keys().Count(), 1000);
    for (int i = 1; i < 1000; ++i)
        EXPECT_LE(v[sorter.Keys()[i - 1]], v[sorter.Keys()[i]]);
    ASSERT_TRUE(sorter.SortArray(&a, Ascending, nullptr, 0));
    std::vector<int32_t> want = v;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Items(a), want);

    // Null comparison: ascending bytes from the lowest address.
    Ints b;
    // On a little-endian machine 0x0201 is stored as 01 02 and 0x0102 as 02 01, so 0x0201 sorts
    // first although it is the larger number.
    Fill(b, {0x0201, 0x0102, 0x0101});
    ASSERT_TRUE(sorter.SortArray(&b, nullptr, nullptr, 0));
    EXPECT_EQ(Items(b), (std::vector<int32_t>{0x0101, 0x0201, 0x0102}));

    EXPECT_FALSE(sorter.SortArray(nullptr, Ascending, nullptr, 0));
}

TEST(PB_ArraySorter, SmallArrays)
{
    CPB_ArraySorter<int32_t> sorter;
    Ints two;
    Fill(two, {5, 5});
    // For two tied elements key mode gives the later one first, while element mode, further down,
    // leaves both where they are.
    ASSERT_TRUE(sorter.SortArray(&two, Equal, nullptr, 1));
    EXPECT_EQ(sorter.Keys()[0], 1u);
    EXPECT_EQ(sorter.Keys()[1], 0u);
    two[0] = 1;  // tells the two apart
    two[1] = 2;
    ASSERT_TRUE(sorter.SortArray(&two, Equal, nullptr, 0));
    EXPECT_EQ(Items(two), (std::vector<int32_t>{1, 2}));
    Fill(two, {9, 3});
    ASSERT_TRUE(sorter.SortArray(&two, Ascending, nullptr, 0));
    EXPECT_EQ(Items(two), (std::vector<int32_t>{3, 9}));

    Ints one;
    Fill(one, {4});
    ASSERT_TRUE(sorter.SortArray(&one, Ascending, nullptr, 1));
    ASSERT_EQ(sorter.Keys().Count(), 1);
    EXPECT_EQ(sorter.Keys()[0], 0u);
    Ints none;
    // An empty array sorts successfully, and the one key left by the sort before it must be gone.
    ASSERT_TRUE(sorter.SortArray(&none, Ascending, nullptr, 1));
    EXPECT_EQ(sorter.Keys().Count(), 0);
}

TEST(PB_ArraySorter, PickDepthsSortLikeSortN)
{
    // 100,000 pick records by ascending depth, in element mode without one allocation, against
    // sort -n of the same depths.
    std::mt19937 rng(20261219);
    CPB_Array<CPB_ScannerPick::sZIDXY> picks;
    ASSERT_TRUE(picks.SetCount(100000));
    std::ostringstream text;
    for (int i = 0; i < 100000; ++i) {
        // The cast comes before the subtraction, which is then done in signed numbers: a remainder
        // of 0 gives -1000000, the largest one 999999.
        const int32_t depth = int32_t(rng() % 2000000) - 1000000;
        picks[i] = {CPB_ScannerPick::SPickID::Of(uint64_t(i)), depth, i % 640, i / 640};
        text << depth << '\n';
    }
    TempFolder temp("pb_sort");
    ASSERT_TRUE(temp.Made());
    const std::string path = temp.Write("depths", text.str());
    // The path reaches the shell as a variable, never as command text.
    setenv("VELMORA_SORT_INPUT", path.c_str(), 1);
    FILE* pipe = popen("sort -n -- \"$VELMORA_SORT_INPUT\"", "r");
    // The shell got its copy of the environment when popen started it, so the variable is no
    // longer needed here.
    unsetenv("VELMORA_SORT_INPUT");
    ASSERT_NE(pipe, nullptr);
    std::vector<int32_t> want;
    long value;
    while (std::fscanf(pipe, "%ld", &value) == 1)
        want.push_back(int32_t(value));
    pclose(pipe);
    ASSERT_EQ(want.size(), 100000u);

    CPB_ArraySorter<CPB_ScannerPick::sZIDXY> sorter;
    gAllocations = 0;
    const PB_AllocHook old = PB_SetAllocHook(CountAllocation);
    const bool sorted = sorter.SortArray(
        &picks,
        [](const CPB_ScannerPick::sZIDXY& a, const CPB_ScannerPick::sZIDXY& b, void*) {
            return b.depth > a.depth ? 1 : b.depth < a.depth ? -1 : 0;
        },
        nullptr, 0);
    // The old hook goes back before any assertion on the result, since a failing ASSERT returns at
    // once and would leave the counter installed for later tests.
    PB_SetAllocHook(old);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(gAllocations, 0);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(picks[i].depth, want[size_t(i)]) << i;
}

}  // namespace pb_arraysorter_test
