/*
 * Exercises RV_ArrayList through its contents, its capacity and the address of its array, then
 * checks the allocator behind DeleteAll. ProbeList opens up the list's protected fields, Filled
 * builds a list of numbered fake pointers, and Contents copies a list out so that a whole sequence
 * is compared at once. The fake pointers must never be freed, so the DeleteAll test fills its list
 * with blocks from RV_Memory::Alloc instead.
 */
#include "rv_base/rv_arraylist.h"

#include "rv_base/rv_memory.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Exposes the capacity, which the list keeps to itself.
class ProbeList : public RV_ArrayList {
public:
    int Capacity() const { return fCapacity; }
    // For comparing addresses: an unchanged result means the list did not move to a new array.
    // Growing may replace the array, so an earlier result must not be read through afterwards.
    void* const* Items() const { return fItems; }
};

// Distinct fake pointers; the list never dereferences its items.
void* P(int i)
{
    // P(0) is 0x1000 and P(9) is 0x1000 + 144 = 0x1090. No index used here gives null, so a null
    // coming back from the list cannot be mistaken for an item.
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + 16 * i));
}

// Takes the base class, so plain lists and ProbeLists can both be compared.
std::vector<void*> Contents(const RV_ArrayList& list)
{
    std::vector<void*> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(list[i]);
    return out;
}

// Adds one item at a time, so the list grows by its own rule: Filled(4) is exactly full, while
// Filled(5) has already gone from 4 slots to 8.
ProbeList Filled(int n)
{
    ProbeList list;
    for (int i = 0; i < n; i++)
        list.Add(P(i));
    return list;
}

}  // namespace

TEST(RV_ArrayList, GrowsByDoublingAndKeepsOrder)
{
    ProbeList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 4);
    for (int i = 0; i < 4; i++)
        list.Add(P(i));
    void* const* before = list.Items();
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.Items(), before);
    // The fifth item finds all four slots taken, which is what triggers the first doubling.
    list.Add(P(4));
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(0), P(1), P(2), P(3), P(4)}));
    for (int i = 5; i < 100; i++)
        list.Add(P(i));
    // Capacity goes 4, 8, 16, 32, 64, 128, and 128 is the first step that holds 100 items.
    EXPECT_EQ(list.Capacity(), 128);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(list[i], P(i));
}

TEST(RV_ArrayList, InsertAtIndex)
{
    struct Case {
        const char* name;
        int index;
        std::vector<void*> expected;
    };
    // The list holds three items, so -1, 3 and 7 all lie outside 0 to 2 and append without leaving
    // a gap. Indexes 0 and 2 push the items from there on one place up.
    const Case cases[] = {
        {"negative appends", -1, {P(0), P(1), P(2), P(9)}},
        {"count appends", 3, {P(0), P(1), P(2), P(9)}},
        {"beyond appends", 7, {P(0), P(1), P(2), P(9)}},
        {"zero is first", 0, {P(9), P(0), P(1), P(2)}},
        {"middle", 2, {P(0), P(1), P(9), P(2)}},
    };
    for (const Case& c : cases) {
        ProbeList list = Filled(3);
        list.Add(P(9), c.index);
        EXPECT_EQ(Contents(list), c.expected) << c.name;
    }

    // A full list has to grow and open a gap in the same call, so the items on both sides of the
    // gap must survive the move to the larger array.
    ProbeList full = Filled(4);
    full.Add(P(9), 1);
    EXPECT_EQ(full.Capacity(), 8);
    EXPECT_EQ(Contents(full), (std::vector<void*>{P(0), P(9), P(1), P(2), P(3)}));
}

TEST(RV_ArrayList, SearchAndRemoveByPointer)
{
    ProbeList list;
    list.Add(P(1));
    list.Add(P(2));
    list.Add(P(1));
    // Null is an ordinary item that takes up a slot, so searching for it gives its index 3 and not
    // the -1 of a failed search.
    list.Add(nullptr);
    EXPECT_EQ(list.IndexOf(P(1)), 0);
    EXPECT_EQ(list.IndexOf(nullptr), 3);
    EXPECT_EQ(list.IndexOf(P(7)), -1);
    EXPECT_TRUE(list.ContainsItem(P(2)));
    EXPECT_FALSE(list.ContainsItem(P(7)));

    // Only the first match goes: P(1) stood at 0 and 2, and the later one stays.
    list.Remove(P(1));
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(2), P(1), nullptr}));
    list.Remove(P(7));
    EXPECT_EQ(list.Count(), 3);

    list.AddIfUnique(P(2));
    EXPECT_EQ(list.Count(), 3);
    list.AddIfUnique(P(3));
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(2), P(1), nullptr, P(3)}));
}

TEST(RV_ArrayList, RemoveAtReplaceAtAndRanges)
{
    ProbeList list = Filled(5);
    EXPECT_EQ(list.RemoveAt(1), P(1));
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(0), P(2), P(3), P(4)}));
    list.ReplaceAt(0, P(8));
    EXPECT_EQ(list[0], P(8));

    struct Case {
        const char* name;
        int start, n;
        std::vector<void*> expected;
    };
    // Each case starts from P(0) to P(4). Asking for 10 items from index 3 removes the two that
    // exist, and a start equal to the count removes nothing.
    const Case cases[] = {
        {"middle", 1, 2, {P(0), P(3), P(4)}},
        {"to the end", 3, 2, {P(0), P(1), P(2)}},
        {"clipped at the end", 3, 10, {P(0), P(1), P(2)}},
        {"nothing", 2, 0, {P(0), P(1), P(2), P(3), P(4)}},
        {"start outside", 5, 1, {P(0), P(1), P(2), P(3), P(4)}},
    };
    for (const Case& c : cases) {
        ProbeList five = Filled(5);
        five.RemoveRange(c.start, c.n);
        EXPECT_EQ(Contents(five), c.expected) << c.name;
        // Removing items never gives memory back here: the five items had grown the array to 8
        // slots, and it stays at 8.
        EXPECT_EQ(five.Capacity(), 8) << c.name;
    }
}

TEST(RV_ArrayList, PositionsOutsideTheListTouchNothing)
{
    // Two items in four slots: index 2 is inside the allocated array but past the last item, so
    // the bounds check has to use the count and not the capacity.
    ProbeList list = Filled(2);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list.RemoveAt(2), nullptr);
    EXPECT_EQ(list.RemoveAt(-1), nullptr);
    list.ReplaceAt(2, P(9));
    list.ReplaceAt(-1, P(9));
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(0), P(1)}));
}

TEST(RV_ArrayList, ClearKeepsTheArray)
{
    ProbeList list = Filled(6);
    void* const* items = list.Items();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 8);
    // Eight items fit the kept slots exactly, so the array address must still match the one taken
    // before Clear. The ninth item below then doubles 8 to 16.
    for (int i = 0; i < 8; i++)
        list.Add(P(i));
    EXPECT_EQ(list.Items(), items);
    list.Add(P(8));
    EXPECT_EQ(list.Capacity(), 16);
}

TEST(RV_ArrayList, ExpandListKeepsItemsAndNeverDropsThem)
{
    ProbeList list = Filled(3);
    list.ExpandList(50);
    EXPECT_EQ(list.Capacity(), 50);
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(0), P(1), P(2)}));
    // A request below the item count is raised to the count, so asking for 1 trims the 50 slots to
    // 3 and loses no item.
    list.ExpandList(1);
    EXPECT_EQ(list.Capacity(), 3);
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(0), P(1), P(2)}));

    // Doubling a capacity of zero would give zero again, so Add must still find room after a
    // request for no slots at all.
    ProbeList empty;
    empty.ExpandList(0);
    empty.Add(P(0));
    empty.Add(P(1));
    EXPECT_EQ(Contents(empty), (std::vector<void*>{P(0), P(1)}));
}

TEST(RV_ArrayList, CopiesShareItemsNotArrays)
{
    ProbeList list = Filled(5);
    RV_ArrayList copy(list);
    RV_ArrayList assigned;
    // Gives the target an item of its own, to show that assignment replaces the old contents and
    // does not append to them.
    assigned.Add(P(9));
    assigned = list;
    // If a copy shared the array or the count with its source, clearing the source would show in
    // it.
    list.Clear();
    EXPECT_EQ(Contents(copy), (std::vector<void*>{P(0), P(1), P(2), P(3), P(4)}));
    EXPECT_EQ(Contents(assigned), Contents(copy));
}

TEST(RV_ArrayList, DeleteAllFreesPlainBlocks)
{
    RV_ArrayList list;
    for (int i = 0; i < 10; i++)
        list.Add(RV_Memory::Alloc(32, __FILE__, __LINE__));
    // A null item among the blocks must not upset DeleteAll.
    list.Add(nullptr);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
}

TEST(RV_Memory, AllocAndFree)
{
    // Two live blocks are whole, apart and aligned for any type.
    auto* first = static_cast<unsigned char*>(RV_Memory::Alloc(100, __FILE__, __LINE__));
    auto* second = static_cast<unsigned char*>(RV_Memory::Alloc(100, __FILE__, __LINE__));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(std::max_align_t), 0u);
    // Either block may come first in memory, so both orders are accepted.
    EXPECT_TRUE(first + 100 <= second || second + 100 <= first);
    // Both blocks are filled before either is read back, so an overlap would show. The patterns
    // differ at every index, since i = 255 - i has no whole solution.
    for (int i = 0; i < 100; ++i) {
        first[i] = static_cast<unsigned char>(i);
        second[i] = static_cast<unsigned char>(255 - i);
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(first[i], i);
        ASSERT_EQ(second[i], 255 - i);
    }
    RV_Memory::Free(first);
    RV_Memory::Free(second);
    RV_Memory::Free(nullptr);
}
