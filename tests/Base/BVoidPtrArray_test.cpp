/*
 * Tests an ordered list of untyped pointers, its iterator and a typed list over element pointers.
 * Small integers serve as the untyped pointers: P makes one from a number, List builds a list of
 * them and Items turns the list back into numbers to compare. Positions count from 1, so 0 is free
 * to mean "not found" or "no more". Several tests change the list during a walk, to pin which
 * elements are then visited or skipped.
 */
#include "Base/BVoidPtrArray.h"

#include "Base/BDynamicArray.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace bvoidptrarray_test {

namespace {

// The result is only a number in pointer form: it can be stored and compared but must not be
// dereferenced.
void* P(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

std::vector<uintptr_t> Items(const BVoidPtrArray& a)
{
    std::vector<uintptr_t> out;
    for (int32_t n = 1; n <= a.Count(); ++n)
        out.push_back(reinterpret_cast<uintptr_t>(a.NthItem(n)));
    return out;
}

// The caller owns the list, hence the unique_ptr at the call sites. It starts with room for 8,
// which the capacity tests rely on.
BVoidPtrArray* List(std::initializer_list<uintptr_t> values)
{
    BVoidPtrArray* a = new BVoidPtrArray(8);
    for (uintptr_t v : values)
        a->Append(P(v));
    return a;
}

TEST(BVoidPtrArray, OneBasedPositions)
{
    std::unique_ptr<BVoidPtrArray> a(List({10, 20, 30}));
    EXPECT_EQ(a->NthItem(0), nullptr);
    EXPECT_EQ(a->NthItem(4), nullptr);
    EXPECT_EQ(a->NthItem(1), P(10));
    EXPECT_EQ(a->FindIndex(P(30)), 3);
    EXPECT_EQ(a->FindIndex(P(99)), 0);
    // The two searches report a missing item differently, 0 here above and -1 below, so their
    // results can't be swapped for one another.
    EXPECT_EQ(a->FindItemIndex(P(99)), -1);
    EXPECT_TRUE(a->Includes(P(20)));
    EXPECT_EQ(a->FirstItem(), P(10));
    EXPECT_EQ(a->LastItem(), P(30));
    BVoidPtrArray empty;
    EXPECT_EQ(empty.FirstItem(), nullptr);
    EXPECT_EQ(empty.LastItem(), nullptr);
}

TEST(BVoidPtrArray, FullListGrowsByEight)
{
    // Eight values fill the initial room exactly, so the ninth is the one that forces growth, from
    // 8 to 16.
    std::unique_ptr<BVoidPtrArray> a(List({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(a->GetCapacity(), 8);
    a->Add(P(9));
    EXPECT_EQ(a->GetCapacity(), 16);
    std::unique_ptr<BVoidPtrArray> b(List({1, 2, 3, 4, 5, 6, 7, 8}));
    b->Prepend(P(0));
    EXPECT_EQ(b->GetCapacity(), 16);
    EXPECT_EQ(Items(*b), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BVoidPtrArray, InsertionForms)
{
    BVoidPtrArray a;
    a.Prepend(P(2));
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{2}));
    // The list goes from {2} to {2, 3}, then {1, 2, 3}, and with 25 placed after 2 it is {1, 2,
    // 25, 3}.
    a.InsertAt(P(3), 2);  // count + 1: appends
    a.InsertAt(P(1), 1);
    a.InsertAt(P(9), 9);  // out of range: reported, ignored
    a.InsertAfter(P(25), P(2));
    a.InsertAfter(P(77), P(99));  // absent anchor: nothing
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 2, 25, 3}));
    // Deletes by position, taking out 25; position 3 then holds 3, which the next line overwrites
    // with 4.
    a.DeleteItem(3);
    a.SetArrayItem(P(4), 3);
    EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 2, 4}));
    // Add returns 3 for the fourth element, one less than the position NthItem would take.
    EXPECT_EQ(a.Add(P(5)), 3);
}

TEST(BVoidPtrArray, OrderingMoves)
{
    struct Case {
        const char* name;
        void (*move)(BVoidPtrArray&);
        std::vector<uintptr_t> expected;
    } cases[] = {
        {"BringFront", [](BVoidPtrArray& a) { a.BringFront(P(3)); }, {3, 1, 2, 4}},
        {"BringFront of first", [](BVoidPtrArray& a) { a.BringFront(P(1)); }, {1, 2, 3, 4}},
        {"SendBack", [](BVoidPtrArray& a) { a.SendBack(P(2)); }, {1, 3, 4, 2}},
        {"MoveUp", [](BVoidPtrArray& a) { a.MoveUp(P(3)); }, {1, 3, 2, 4}},
        {"MoveUp of first", [](BVoidPtrArray& a) { a.MoveUp(P(1)); }, {1, 2, 3, 4}},
        {"MoveDown", [](BVoidPtrArray& a) { a.MoveDown(P(2)); }, {1, 3, 2, 4}},
        {"MoveDown of last", [](BVoidPtrArray& a) { a.MoveDown(P(4)); }, {1, 2, 3, 4}},
        {"MoveToIndex", [](BVoidPtrArray& a) { a.MoveToIndex(P(1), 3); }, {2, 3, 1, 4}},
        {"MoveToIndex same place", [](BVoidPtrArray& a) { a.MoveToIndex(P(2), 2); }, {1, 2, 3, 4}},
        {"MoveToIndex absent", [](BVoidPtrArray& a) { a.MoveToIndex(P(9), 1); }, {1, 2, 3, 4}},
        {"MoveToIndex beyond count", [](BVoidPtrArray& a) { a.MoveToIndex(P(1), 5); }, {1, 2, 3, 4}},
        {"Remove absent", [](BVoidPtrArray& a) { a.Remove(P(9)); }, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case keeps one move from affecting the next.
        std::unique_ptr<BVoidPtrArray> a(List({1, 2, 3, 4}));
        c.move(*a);
        EXPECT_EQ(Items(*a), c.expected) << c.name;
    }
}

TEST(BVoidPtrArray, DuplicatesActOnTheFirstOccurrence)
{
    std::unique_ptr<BVoidPtrArray> a(List({1, 2, 1, 3}));
    // {1, 2, 1, 3} loses its first 1 and becomes {2, 1, 3}. SendBack gives {2, 3, 1}, Append {2,
    // 3, 1, 2}, and BringFront {3, 2, 1, 2}.
    a->Remove(P(1));
    EXPECT_EQ(Items(*a), (std::vector<uintptr_t>{2, 1, 3}));
    a->SendBack(P(1));
    a->Append(P(2));
    a->BringFront(P(3));
    EXPECT_EQ(Items(*a), (std::vector<uintptr_t>{3, 2, 1, 2}));
}

unsigned char IsEven(void* p)
{
    return (reinterpret_cast<uintptr_t>(p) % 2) == 0;
}
// The search hands its extra argument to the predicate as the second parameter; here that is a
// number from P, not an address to read.
unsigned char Above(void* p, void* limit)
{
    return reinterpret_cast<uintptr_t>(p) > reinterpret_cast<uintptr_t>(limit);
}

TEST(BVoidPtrArray, PredicateSearches)
{
    std::unique_ptr<BVoidPtrArray> a(List({1, 2, 3, 4, 5}));
    EXPECT_EQ(a->FindItem(IsEven), P(2));
    EXPECT_EQ(a->FirstSuccess(IsEven), P(2));
    EXPECT_EQ(a->LastSuccess(IsEven), P(4));
    EXPECT_EQ(a->FindItem1(Above, P(2)), P(3));
    EXPECT_EQ(a->FirstSuccess1(Above, P(2)), P(3));
    EXPECT_EQ(a->LastSuccess1(Above, P(2)), P(5));
    EXPECT_EQ(a->FindItem1(Above, P(5)), nullptr);
}

TEST(BVoidPtrArray, ForEachRereadsTheList)
{
    // Static locals can be used in a lambda without capturing them, which lets it pass as a plain
    // function pointer. They outlive the test body, so seen is cleared before use.
    static BVoidPtrArray* list;
    static std::vector<uintptr_t> seen;
    std::unique_ptr<BVoidPtrArray> a(List({1, 2, 3}));
    list = a.get();
    seen.clear();
    // Visiting 1 makes the list {1, 2, 3, 4}; visiting 2 makes it {1, 3, 4}. The third position
    // now holds 4, so 3 is never seen.
    a->DoForEach([](void* p) {
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        seen.push_back(v);
        if (v == 1)
            list->Append(P(4));  // appended elements are visited
        if (v == 2)
            list->Remove(p);  // removing the visited one skips the next
    });
    EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 4}));
    uintptr_t sum = 0;
    a->DoForEach1(
        [](void* p, void* total) { *static_cast<uintptr_t*>(total) += reinterpret_cast<uintptr_t>(p); },
        &sum);
    // The sum covers what the first walk left behind: {1, 3, 4}.
    EXPECT_EQ(sum, 1u + 3u + 4u);
}

TEST(BVoidPtrArray, CopiesHoldTheSamePointers)
{
    std::unique_ptr<BVoidPtrArray> a(List({5, 6}));
    BVoidPtrArray copy(*a);
    EXPECT_EQ(Items(copy), (std::vector<uintptr_t>{5, 6}));
    EXPECT_EQ(copy.GetGrowBy(), 8);
    // Copy returns a new heap list that the caller must delete.
    std::unique_ptr<BVoidPtrArray> made(a->Copy());
    EXPECT_EQ(Items(*made), (std::vector<uintptr_t>{5, 6}));
    EXPECT_EQ(made->GetCapacity(), 8);
}

// Steps until the returned position is 0. The iterator is taken by reference, so the caller can go
// on to test how it behaves at the end.
std::vector<std::pair<int32_t, uintptr_t>> Walk(BVoidPtrArrayIterator& it, bool prev = false)
{
    std::vector<std::pair<int32_t, uintptr_t>> out;
    void* item = nullptr;
    for (int32_t pos; (pos = prev ? it.Prev(item) : it.Next(item)) != 0;) {
        out.push_back({pos, reinterpret_cast<uintptr_t>(item)});
    }
    return out;
}

TEST(BVoidPtrArrayIterator, ForwardAndBackward)
{
    std::unique_ptr<BVoidPtrArray> a(List({10, 20, 30}));
    // The start argument also sets the direction of Next: 0 walks from the first element up, -1
    // from the last one down.
    BVoidPtrArrayIterator forward(a.get(), 0);
    EXPECT_EQ(Walk(forward), (std::vector<std::pair<int32_t, uintptr_t>>{{1, 10}, {2, 20}, {3, 30}}));
    void* item = P(77);
    EXPECT_EQ(forward.Next(item), 0);  // stays at the end
    // A step that finds nothing leaves the caller's item as it was.
    EXPECT_EQ(item, P(77));
    BVoidPtrArrayIterator backward(a.get(), -1);
    EXPECT_EQ(Walk(backward), (std::vector<std::pair<int32_t, uintptr_t>>{{3, 30}, {2, 20}, {1, 10}}));
    EXPECT_EQ(backward.Next(item), 0);
    BVoidPtrArray empty;
    BVoidPtrArrayIterator none(&empty, 0);
    EXPECT_EQ(none.Next(item), 0);
}

TEST(BVoidPtrArrayIterator, PrevStepsTheOtherWay)
{
    std::unique_ptr<BVoidPtrArray> a(List({10, 20, 30}));
    BVoidPtrArrayIterator forward(a.get(), 0);
    void* item;
    forward.Next(item);
    forward.Next(item);
    EXPECT_EQ(forward.Prev(item), 1);
    // The step before the first element fails and leaves the iterator on position 1, so the Next
    // that follows delivers 2.
    EXPECT_EQ(forward.Prev(item), 0);
    EXPECT_EQ(forward.Next(item), 2);

    BVoidPtrArrayIterator backward(a.get(), -1);
    EXPECT_EQ(backward.Prev(item), 3);  // the first call delivers the start
    EXPECT_EQ(backward.Prev(item), 0);  // beyond the count: parked at count - 1
    // Parked at 2 of 3, the iterator steps up again and delivers 3 a second time.
    EXPECT_EQ(backward.Prev(item), 3);
    EXPECT_EQ(item, P(30));
    // Init starts the walk over, so the next call delivers the last element, as with a new
    // iterator.
    backward.Init(-1);
    EXPECT_EQ(backward.Next(item), 3);
}

TEST(BVoidPtrArrayIterator, RemovingWhileIterating)
{
    std::unique_ptr<BVoidPtrArray> back(List({1, 2, 3, 4}));
    BVoidPtrArrayIterator b(back.get(), -1);
    void* item;
    // Walking down, a removal shifts only positions already passed, so all four elements are
    // reached and the list ends empty.
    while (b.Next(item))
        back->Remove(item);
    EXPECT_EQ(back->Count(), 0);

    std::unique_ptr<BVoidPtrArray> fwd(List({1, 2, 3, 4}));
    BVoidPtrArrayIterator f(fwd.get(), 0);
    // Walking up, removing 1 moves 2 into position 1 while the iterator goes on to position 2,
    // which holds 3. Every second element survives.
    while (f.Next(item))
        fwd->Remove(item);
    EXPECT_EQ(Items(*fwd), (std::vector<uintptr_t>{2, 4}));
}

struct Node {
    int id;
};

TEST(BDynamicArray, TypedList)
{
    // The nodes live on the stack and the list holds their addresses, so they have to outlast it.
    Node a{1}, b{2}, c{3};
    BDynamicArray<Node*> list;
    list.Append(&a);
    list.Add(&c);
    // Placing b after a puts it between the two already there: a, b, c.
    list.InsertAfter(&b, &a);
    EXPECT_EQ(list.NthItem(2), &b);
    EXPECT_EQ(list.FindIndex(&c), 3);
    EXPECT_EQ(list.FirstItem()->id, 1);
    EXPECT_EQ(list.LastItem()->id, 3);
    // The stated return type gives the lambda the same result type as IsEven and Above, where the
    // comparison alone would yield bool.
    EXPECT_EQ(list.FindItem([](Node* n) -> unsigned char { return n->id > 1; }), &b);
    EXPECT_EQ(list.LastSuccess([](Node* n) -> unsigned char { return n->id < 3; }), &b);
    int sum = 0;
    list.DoForEach1([](Node* n, void* s) { *static_cast<int*>(s) += n->id; }, &sum);
    EXPECT_EQ(sum, 6);
    // The order becomes c, a, b, and removing a leaves c and b.
    list.BringFront(&c);
    EXPECT_EQ(list.FirstItem(), &c);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Includes(&a));
    EXPECT_EQ(list.Count(), 2);
}

}  // namespace

}  // namespace bvoidptrarray_test
