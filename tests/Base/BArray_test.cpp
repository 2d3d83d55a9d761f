/*
 * Checks the array template's capacity rules, bounds, copying and both sorts, using int, BString
 * and small structs as elements. The constructor takes the starting capacity and the growth step,
 * and most expected capacities follow from those two numbers. Counted keeps one comparison counter
 * for all its objects, which is how a test sees the sorting method used, so the counter must be
 * zeroed before each sort.
 */
#include "Base/BArray.h"

#include "Base/BString.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

template <class T>
std::vector<T> Items(const BArray<T>& a)
{
    // Also works for an array whose Data is null: with a count of 0 the range is empty.
    return std::vector<T>(a.Data(), a.Data() + a.Count());
}

// Counts comparisons so a test can tell insertion sorting from partitioning.
struct Counted {
    int value = 0;
    static int comparisons;
    // The struct offers no other comparison, so the sort must manage with > alone.
    bool operator>(const Counted& o) const
    {
        ++comparisons;
        return value > o.value;
    }
};
int Counted::comparisons = 0;

TEST(BArray, GrowthIsByStepPlusOne)
{
    BArray<int> a(8, 4);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 8);
    struct Step {
        int appends;
        // Each growth adds 4 + 1 slots: the 9th append gives 13, the 14th 18, the 19th 23.
        int capacity;
    } steps[] = {{8, 8}, {9, 13}, {13, 13}, {14, 18}, {19, 23}};
    int n = 0;
    for (const Step& s : steps) {
        while (n < s.appends)
            EXPECT_TRUE(a.Append(n++));
        EXPECT_EQ(a.Capacity(), s.capacity) << "after " << s.appends;
    }
    for (int i = 0; i < a.Count(); ++i)
        EXPECT_EQ(a[i], i);
}

TEST(BArray, GrowthStepZeroAddsOneSlot)
{
    BArray<int> a(2, 0);
    for (int i = 0; i < 5; ++i)
        a.Append(i);
    // Three growths of 0 + 1 slot each: 2, 3, 4, 5.
    EXPECT_EQ(a.Capacity(), 5);
}

TEST(BArray, InsertBounds)
{
    BArray<int> a(8, 4);
    for (int v : {1, 2, 3})
        a.Append(v);
    EXPECT_FALSE(a.Insert(-1, 9));
    // Position 4 is refused although the capacity is 8: the limit is Count(), here 3.
    EXPECT_FALSE(a.Insert(4, 9));
    EXPECT_TRUE(a.Insert(3, 4));  // at Count(): appends
    EXPECT_TRUE(a.Insert(0, 0));
    EXPECT_TRUE(a.Insert(2, 7));
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 7, 2, 3, 4}));
}

TEST(BArray, InsertIntoFullArrayGrows)
{
    BArray<int> a(3, 4);
    for (int v : {1, 2, 3})
        a.Append(v);
    EXPECT_TRUE(a.Insert(1, 9));
    // The full array grows by the same rule as Append: 3 + 4 + 1.
    EXPECT_EQ(a.Capacity(), 8);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 9, 2, 3}));
}

TEST(BArray, RemoveShrinksBelowHalf)
{
    BArray<int> a(8, 4);
    for (int i = 0; i < 8; ++i)
        a.Append(i);
    struct Step {
        int count;
        // The array shrinks to its exact count once that falls below half the capacity, halved as
        // an integer. Of 8 slots, 4 elements keep all and 3 cut it to 3; of 3 slots the half is 1,
        // so 1 element keeps them and 0 frees the storage.
        int capacity;
    } steps[] = {{7, 8}, {5, 8}, {4, 8}, {3, 3}, {1, 3}, {0, 0}};
    for (const Step& s : steps) {
        while (a.Count() > s.count)
            EXPECT_TRUE(a.RemoveAt(0));
        EXPECT_EQ(a.Capacity(), s.capacity) << "at " << s.count;
    }
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_FALSE(a.RemoveAt(0));
    a.Append(5);
    EXPECT_EQ(a.Capacity(), 5);  // growBy + 1
}

TEST(BArray, RemoveAtKeepsOrderAndChecksRange)
{
    BArray<int> a(8, 4);
    for (int v : {10, 20, 30, 40, 50})
        a.Append(v);
    EXPECT_FALSE(a.RemoveAt(-1));
    // Index 5 is inside the capacity but equals Count(), so it is refused.
    EXPECT_FALSE(a.RemoveAt(5));
    EXPECT_TRUE(a.RemoveAt(1));
    EXPECT_EQ(Items(a), (std::vector<int>{10, 30, 40, 50}));
}

TEST(BArray, ResizeRules)
{
    BArray<int> a(8, 4);
    for (int v : {1, 2, 3, 4, 5})
        a.Append(v);
    int* before = a.Data();
    EXPECT_TRUE(a.Resize(8, false));
    // The capacity is already 8, so the storage stays where it is. Resize sets slots, not
    // elements: the count remains 5.
    EXPECT_EQ(a.Data(), before);
    EXPECT_EQ(a.Count(), 5);
    // Going below the count cuts off the tail, leaving the first two elements.
    EXPECT_TRUE(a.Resize(2, true));
    EXPECT_EQ(a.Capacity(), 2);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
    EXPECT_TRUE(a.Resize(0, true));
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(BArray, CopyAndAssign)
{
    BArray<BString> a(8, 4);
    for (const char* s : {"x", "y", "z"})
        a.Append(s);
    BArray<BString> copy(a);
    // A copy gets only as many slots as there are elements, 3 rather than the source's 8, but
    // keeps the growth step.
    EXPECT_EQ(copy.Capacity(), 3);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GrowBy(), 4);
    EXPECT_EQ(copy[2], "z");
    EXPECT_EQ(copy[0].c_str(), a[0].c_str());  // elements are copied by value (shared buffers)

    BArray<BString> target(8, 4);
    target.Append("old");
    target = a;
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(target.Capacity(), 3);
    // Assigning an array to itself must not release its elements before they are copied.
    target = target;
    EXPECT_EQ(target.Count(), 3);
    BArray<BString> empty(0, 4);
    target = empty;
    EXPECT_EQ(target.Capacity(), 0);
    EXPECT_EQ(target.Count(), 0);
}

TEST(BArray, RemovedSlotKeepsItsOldValue)
{
    BArray<BString> a(8, 4);
    for (const char* s : {"a", "b", "c", "d", "e"})
        a.Append(s);
    a.RemoveAt(4);
    EXPECT_EQ(a.Count(), 4);
    // Four elements are still half of the 8 slots, so no shrinking takes place and slot 4 remains
    // allocated. With fewer left, the array would be reallocated and this read would be out of
    // bounds.
    EXPECT_EQ(a.Data()[4], "e");
}

TEST(BArray, QuickSortUsesInsertionUpToTenElements)
{
    // 10 is the largest size sorted by insertion alone and 11 the first that is partitioned.
    for (int n : {10, 11, 40}) {
        BArray<Counted> a(n, 4);
        for (int i = 0; i < n; ++i) {
            Counted c;
            c.value = n - i;
            a.Append(c);
        }
        Counted::comparisons = 0;
        // Both bounds are inclusive, hence n - 1.
        a.QuickSort(0, n - 1);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(a[i].value, i + 1) << n;
        // Reversed input: insertion sort compares n(n-1)/2 times; partitioning does fewer.
        if (n == 10) {
            // 10 * 9 / 2 = 45, the count for fully reversed input. The limits for 11 and 40 are 55
            // and 780.
            EXPECT_EQ(Counted::comparisons, 45);
        } else {
            EXPECT_LT(Counted::comparisons, n * (n - 1) / 2) << n;
        }
    }
}

TEST(BArray, QuickSortMatchesAReferenceSort)
{
    const unsigned seed = 12345;
    std::mt19937 rng(seed);
    for (int n : {0, 1, 2, 11, 100, 1000}) {
        BArray<int> a(8, 4);
        std::vector<int> reference;
        for (int i = 0; i < n; ++i) {
            // Only 50 different values, so the larger arrays hold many duplicates.
            int v = static_cast<int>(rng() % 50);
            a.Append(v);
            reference.push_back(v);
        }
        // For an empty array the last index would be -1, so the sort is not called.
        if (n)
            a.QuickSort(0, n - 1);
        std::sort(reference.begin(), reference.end());
        EXPECT_EQ(Items(a), reference) << "seed " << seed << " n " << n;
    }
}

TEST(BArray, InsertionSortIsStable)
{
    struct Keyed {
        int key = 0;
        char tag = 0;
        // Compares the key alone; the tag records the order in which equal keys were appended.
        bool operator>(const Keyed& o) const { return key > o.key; }
    };
    BArray<Keyed> a(8, 4);
    for (Keyed k : {Keyed{2, 'a'}, Keyed{1, 'b'}, Keyed{2, 'c'}, Keyed{1, 'd'}})
        a.Append(k);
    // The second argument is the number of elements here, where QuickSort is given the last index.
    a.InsertionSort(0, 4);
    std::string tags;
    for (int i = 0; i < 4; ++i)
        tags += a[i].tag;
    // Key 1 comes first with b before d, then key 2 with a before c, each pair in its original
    // order.
    EXPECT_EQ(tags, "bdac");
}

}  // namespace
