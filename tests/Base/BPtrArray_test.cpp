/*
 * Checks a growing array of raw pointers whose constructor takes a starting capacity and a growth
 * step. Count and capacity are separate: adding raises the count, and room is made only when the
 * capacity is used up. Bad indexes leave the array unchanged, and reading there gives null. The
 * array does not own what its pointers refer to, so the tests use plain numbers as pointers.
 */
#include "Base/BPtrArray.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace bptrarray_test {

namespace {

// These pointers are never followed. The numbers start at 1 because 0 would be null, which GetAt
// also returns for a bad index.
void* P(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

std::vector<uintptr_t> Items(const BPtrArray& a)
{
    std::vector<uintptr_t> out;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        out.push_back(reinterpret_cast<uintptr_t>(a.GetAt(i)));
    return out;
}

TEST(BPtrArray, ZeroBasedAccess)
{
    BPtrArray a(4, 8);
    EXPECT_EQ(a.GetAt(0), nullptr);  // empty
    EXPECT_EQ(a.Add(P(1)), 0);
    EXPECT_EQ(a.Add(P(2)), 1);
    EXPECT_EQ(a.GetAt(1), P(2));
    EXPECT_EQ(a.GetAt(5), nullptr);  // out of range: reported, null
    a.SetAt(0, P(9));
    a.SetAt(7, P(9));  // ignored
    // ElementAt gives the address of the slot, not the item in it.
    EXPECT_EQ(*a.ElementAt(0), P(9));
    EXPECT_EQ(a.ElementAt(-1), nullptr);
    EXPECT_EQ(a.FindItemIndex(P(2)), 1);
    EXPECT_EQ(a.FindItemIndex(P(3)), -1);
}

// The new capacity is the larger of the request and the old capacity plus the step. With a step of
// 0, the step is an eighth of the count, held between 4 and 1024: 8 / 8 = 1 is raised to 4, 80 / 8
// = 10 is kept, and 9000 / 8 = 1125 is cut to 1024.
TEST(BPtrArray, ResizeRules)
{
    struct Case {
        const char* name;
        int32_t growBy;
        int32_t count;
        int32_t request;
        int32_t capacity;
    } cases[] = {
        {"fixed step", 8, 8, 9, 16},
        {"request beyond step", 8, 8, 30, 30},
        {"automatic minimum 4", 0, 8, 9, 12},
        {"automatic count / 8", 0, 80, 81, 90},
        {"automatic maximum 1024", 0, 9000, 9001, 9000 + 1024},
    };
    for (const Case& c : cases) {
        BPtrArray a(c.count, c.growBy);
        for (int32_t i = 0; i < c.count; ++i)
            a.Add(P(i + 1));
        a.Resize(c.request);
        EXPECT_EQ(a.GetCapacity(), c.capacity) << c.name;
        EXPECT_EQ(a.GetCount(), c.count) << c.name;
    }
}

TEST(BPtrArray, GrowthZeroesUpToTheRequestedSize)
{
    BPtrArray a(8, 8);
    for (int i = 0; i < 8; ++i)
        a.Add(P(i + 1));
    a.Add(P(9));
    EXPECT_EQ(a.GetCapacity(), 16);
    // Slot 8 holds the new item. The spare slots after it must be null, not leftover memory.
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(a.GetData()[i], nullptr) << i;
}

TEST(BPtrArray, ResizeDownAndToZero)
{
    BPtrArray a(8, 8);
    for (int i = 0; i < 6; ++i)
        a.Add(P(i + 1));
    // Shrinking below the count drops items but keeps the memory. Only a size of 0 frees it.
    a.Resize(4);
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.GetCapacity(), 8);
    a.Resize(0);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.Add(P(1));
    EXPECT_EQ(a.GetCapacity(), 8);
}

TEST(BPtrArray, AddWithAutomaticStepGrows)
{
    BPtrArray a(2, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.Add(P(i + 1)), i);
    EXPECT_EQ(a.GetCount(), 7);
    // The step is 4 each time, so the capacity goes from 2 to 6 at the third item and to 10 at the
    // seventh.
    EXPECT_EQ(a.GetCapacity(), 10);
}

TEST(BPtrArray, InsertRemoveAndCopies)
{
    BPtrArray a(2, 8);
    a.Add(P(1));
    a.Add(P(4));
    a.InsertAt(1, P(2), 2);
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 2, 2, 4}));
    a.RemoveAt(1, 1);
    a.SetAt(1, P(3));
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 3, 4}));
    a.InsertAt(3, P(5), 1);  // at the end
    a.InsertAt(9, P(6), 1);  // beyond the count: reported, ignored
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 3, 4, 5}));

    BPtrArray b(0, 8);
    b.Add(P(7));
    b.Add(P(8));
    a.InsertAt(0, &b);
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{7, 8, 1, 3, 4, 5}));
    a.InsertAt(0, &a);  // itself: reported, ignored
    // Append returns the index of the first item added, which is the old count.
    EXPECT_EQ(a.Append(b), 6);
    EXPECT_EQ(a.GetCount(), 8);
    // Only the first match goes; the 8 just appended at the end stays.
    EXPECT_TRUE(a.Remove(P(8)));
    EXPECT_FALSE(a.Remove(P(99)));
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{7, 1, 3, 4, 5, 7, 8}));
    // Five items from index 5 would reach 10, past the count of 7. The whole call is refused, not
    // shortened to the two that exist.
    a.RemoveAt(5, 5);  // past the count: reported, ignored
    EXPECT_EQ(a.GetCount(), 7);

    BPtrArray c(1, 8);
    c.Add(P(42));
    c.Copy(b);
    EXPECT_EQ(Items(c), (std::vector<uintptr_t>{7, 8}));
    c.FreeExtra();
    EXPECT_EQ(c.GetCapacity(), 2);
    c.RemoveAt(0, 2);
    c.FreeExtra();
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_EQ(c.GetData(), nullptr);
}

TEST(BPtrArray, SetAtGrow)
{
    BPtrArray a(2, 8);
    a.SetAtGrow(0, P(1));
    EXPECT_EQ(a.GetCount(), 0);  // the count does not change
    a.Add(P(1));
    a.Add(P(2));
    // Index 2 equals the count, the furthest place allowed. The capacity grows from 2 by the step
    // of 8, and the item is read through GetData because GetAt stops at the count.
    a.SetAtGrow(2, P(3));
    EXPECT_EQ(a.GetCapacity(), 10);
    EXPECT_EQ(a.GetData()[2], P(3));
    a.SetAtGrow(5, P(4));  // beyond the count: reported, ignored
    EXPECT_EQ(a.GetCount(), 2);
}

}  // namespace

}  // namespace bptrarray_test
