/*
 * Checks the parallel for-each of BThreadedVoidPtrArray against a plain serial computation.
 * RunOver fills a list with pointers to fresh items, runs Compute over a view of that list and
 * collects in Shared which threads did the work. The tests then compare results, bound the number
 * of threads and check that a view uses the source list's storage without taking it over.
 */
#include "Base/BThreadedVoidPtrArray.h"

#include "Base/BThread.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <vector>

namespace {

struct Item {
    int32_t input;
    double output;
    std::atomic<int> calls{0};
};

struct Shared {
    pthread_t caller;
    std::atomic<int> onCaller{0};
    // Guards threads, since std::set cannot take inserts from several threads at once; the
    // counters are atomic and need no lock.
    std::mutex lock;
    std::set<pthread_t> threads;
};

double Work(int32_t x)
{
    // Depends on x alone, so a later serial call gives the same double and the tests can compare
    // with EXPECT_EQ.
    return std::sqrt(static_cast<double>(x)) * std::sin(x * 0.001) + x % 7;
}

void Compute(void* element, void* data)
{
    Item* item = static_cast<Item*>(element);
    Shared* shared = static_cast<Shared*>(data);
    item->output = Work(item->input);
    ++item->calls;
    if (pthread_equal(pthread_self(), shared->caller))
        ++shared->onCaller;
    std::lock_guard<std::mutex> g(shared->lock);
    shared->threads.insert(pthread_self());
}

// Runs the parallel for-each over n fresh items; checks each was called once, never on the
// calling thread, and returns the number of distinct threads used.
size_t RunOver(int n, int threads, std::vector<Item>& items)
{
    // Built at its final size before addresses are taken: the list keeps pointers into this
    // vector.
    items = std::vector<Item>(n);
    BVoidPtrArray list(8);
    for (int i = 0; i < n; ++i) {
        items[i].input = i;
        list.Append(&items[i]);
    }
    Shared shared;
    shared.caller = pthread_self();
    {
        BThreadedVoidPtrArray view(&list);
        EXPECT_EQ(view.Count(), n);
        view.DoForEach1Parallel(&Compute, &shared, threads);
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(items[i].calls, 1) << i;
    EXPECT_EQ(shared.onCaller, 0);
    return shared.threads.size();
}

TEST(BThreadedVoidPtrArray, TenThousandItemsOnAllCoresMatchAPlainLoop)
{
    std::vector<Item> items;
    RunOver(10000, 0, items);
    for (int32_t i = 0; i < 10000; ++i)
        EXPECT_EQ(items[i].output, Work(i)) << i;
}

TEST(BThreadedVoidPtrArray, NeverMoreThreadsThanElements)
{
    std::vector<Item> items;
    // These are upper bounds because a pthread_t may be reused after its thread ends, so the set
    // can hold fewer ids than threads started.
    EXPECT_LE(RunOver(5, 8, items), 5u);
    EXPECT_LE(RunOver(100, 4, items), 4u);
    EXPECT_EQ(RunOver(1, 8, items), 1u);
}

TEST(BThreadedVoidPtrArray, EmptyListStartsNoThread)
{
    BVoidPtrArray list(8);
    BThreadedVoidPtrArray view(&list);
    Shared shared;
    shared.caller = pthread_self();
    view.DoForEach1Parallel(&Compute, &shared, 4);
    EXPECT_TRUE(shared.threads.empty());
    // A null source behaves like an empty list: Compute is not called.
    BThreadedVoidPtrArray none(nullptr);
    none.DoForEach1Parallel(&Compute, &shared, 4);
    EXPECT_TRUE(shared.threads.empty());
}

TEST(BThreadedVoidPtrArray, ViewSharesTheSourceStorageAndLeavesItIntact)
{
    int a = 1, b = 2, c = 3;
    BVoidPtrArray list(2);
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    {
        BThreadedVoidPtrArray view(&list);
        EXPECT_EQ(view.GetData(), list.GetData());
        // NthItem counts from one, so 3 gives the third pointer.
        EXPECT_EQ(view.NthItem(3), &c);
    }
    // Read after the view is destroyed, to show that its destructor leaves the shared storage to
    // the list.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.NthItem(1), &a);
}

}  // namespace
