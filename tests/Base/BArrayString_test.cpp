/*
 * Checks the string array's order, capacity steps, buffer sharing, lookups, sorting and copying.
 * Items turns an array into a vector of std::string, so that one expectation covers contents and
 * order together. The capacities are exact figures, so a change to the growth rule has to be
 * matched here.
 */
#include "Base/BArrayString.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(const BArrayString& a)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < a.Count(); ++i)
        out.push_back(a[i].c_str());
    return out;
}

TEST(BArrayString, SortedAddPlacesBeforeAnEqualString)
{
    BArrayString a(true);
    EXPECT_EQ(a.Add("b"), 0u);
    EXPECT_EQ(a.Add("a"), 0u);
    // The new "b" takes index 1 and pushes the older one to 2. Index then reports the first of the
    // equals.
    EXPECT_EQ(a.Add("b"), 1u);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(a.Index("b"), 1);
    EXPECT_EQ(a.Index("c"), -1);
    EXPECT_EQ(a.Index("B", false), -1);  // a sorted array ignores the case flag
}

TEST(BArrayString, AddSharesTheBuffer)
{
    BString s("shared");
    BArrayString a;
    a.Add(s);
    EXPECT_EQ(a[0].c_str(), s.c_str());
    // Two holders: s and the array's element.
    EXPECT_EQ(s.GetStringData()->mRefCount, 2);
}

TEST(BArrayString, GrowthSteps)
{
    BArrayString a;
    EXPECT_EQ(a.GetCapacity(), 0u);
    struct Step {
        uint32_t adds;
        // From 16 on, a full array grows by half: 16 + 8 = 24, 24 + 12 = 36, 36 + 18 = 54. The
        // 17th, 25th and 37th adds cause it.
        uint32_t capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 36}, {37, 54}};
    uint32_t added = 0;
    for (const Step& s : steps) {
        while (added < s.adds)
            a.Add(BString::Format("%u", added++));
        EXPECT_EQ(a.GetCapacity(), s.capacity) << "after " << s.adds << " adds";
    }
}

TEST(BArrayString, GrowthIsCappedAt4096Slots)
{
    BArrayString a;
    a.Alloc(10000);
    for (int i = 0; i < 10000; ++i)
        a.Add("x");
    EXPECT_EQ(a.GetCapacity(), 10000u);
    a.Add("y");
    // Half of 10000 would be 5000; the cap makes it 10000 + 4096.
    EXPECT_EQ(a.GetCapacity(), 14096u);
}

TEST(BArrayString, ShrinkThenAddAllocatesAgain)
{
    BArrayString a;
    for (int i = 0; i < 5; ++i)
        a.Add("v");
    EXPECT_EQ(a.GetCapacity(), 16u);
    a.Shrink();
    EXPECT_EQ(a.GetCapacity(), 5u);
    a.Add("w");
    // From a capacity of 5 the step is 16 slots, not half: 5 + 16 = 21.
    EXPECT_EQ(a.GetCapacity(), 21u);
    EXPECT_EQ(a.Count(), 6u);
    EXPECT_EQ(a[5], "w");
}

TEST(BArrayString, InsertRemoveAndLookups)
{
    BArrayString a;
    a.Add("one");
    a.Add("three");
    a.Insert("two", 1);
    a.Insert("zero", 0);
    // Position 99 lies past the end, so the insert leaves the array as it was.
    a.Insert("ignored", 99);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"zero", "one", "two", "three"}));
    a.Add("One");
    EXPECT_EQ(a.Index("ONE", false), 1);
    // The third argument makes the search return the last match, "One" at 4, instead of "one" at
    // 1.
    EXPECT_EQ(a.Index("ONE", false, true), 4);
    EXPECT_EQ(a.Index("ONE"), -1);
    EXPECT_EQ(a.SubStrIndex("hre"), 3);
    EXPECT_EQ(a.SubStrIndex("xyz"), -1);
    a.Remove("two");
    a.RemoveAt(0);
    // An index out of range and a string that is not there both leave the array unchanged.
    a.RemoveAt(42);
    a.Remove("absent");
    EXPECT_EQ(Items(a), (std::vector<std::string>{"one", "three", "One"}));
    EXPECT_TRUE(a[7].IsEmpty());  // out of range: reported, reads as empty
}

TEST(BArrayString, SortForms)
{
    BArrayString a;
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        a.Add(s);
    a.Sort();
    EXPECT_EQ(Items(a), (std::vector<std::string>{"Apple", "apple", "fig", "pear"}));
    a.Sort(true);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"pear", "fig", "apple", "Apple"}));
    a.Add("banana");
    a.DoSort();  // keeps the last direction: descending
    EXPECT_EQ(Items(a), (std::vector<std::string>{"pear", "fig", "banana", "apple", "Apple"}));
    // Orders by length: fig 3, pear 4, the two apples 5, banana 6. The apples tie, so only the two
    // ends are checked.
    a.Sort([](const BString& x, const BString& y) {
        return static_cast<int>(x.Length()) - static_cast<int>(y.Length());
    });
    EXPECT_EQ(a[0], "fig");
    EXPECT_EQ(a[4], "banana");
    a.Sort(false);
}

TEST(BArrayString, CopyAndCompare)
{
    BArrayString unsorted;
    for (const char* s : {"c", "a", "b"})
        unsorted.Add(s);
    BArrayString sorted(true);
    sorted = unsorted;  // a sorted destination re-sorts
    EXPECT_EQ(Items(sorted), (std::vector<std::string>{"a", "b", "c"}));
    BArrayString copy(unsorted);
    // The copy takes over the unsorted state, whereas the assignment above kept the destination's
    // sorted one.
    EXPECT_FALSE(copy.IsSorted());
    EXPECT_TRUE(copy == unsorted);
    copy.Add("d");
    EXPECT_TRUE(copy != unsorted);
    copy = copy;
    EXPECT_EQ(copy.Count(), 4u);
}

TEST(BArrayString, EmptyFreeAndClear)
{
    BArrayString a;
    for (int i = 0; i < 3; ++i)
        a.Add("x");
    a.Free();
    // Free blanks the strings but keeps the count; Empty drops the count and leaves 16 slots;
    // Clear gives up the slots too.
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_TRUE(a[0].IsEmpty());
    a.Empty();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.GetCapacity(), 16u);
    a.Add("y");
    a.Clear();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
}

}  // namespace
