/*
 * Runs a function over the elements of a borrowed pointer list on several threads. The constructor
 * points the base list at the source's slots, and DoForEach1Parallel starts workers that claim
 * indexes from one shared atomic counter. It joins them all before it returns, since the counter
 * they use lives on its stack.
 */
#include "Base/BThreadedVoidPtrArray.h"

#include "Base/BThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// One worker of a parallel for-each: takes the next unclaimed index from the shared counter
// until none is left. Joinable; ends right after DoBegin.
class DoForEachThread : public BThread {
public:
    DoForEachThread(void (*fn)(void*, void*), int32_t count, std::atomic<int32_t>* counter,
                    void* const* items, void* data, int32_t threads)
        : BThread(false),
          mFn(fn),
          mCount(count),
          mCounter(counter),
          mItems(items),
          mData(data),
          mThreads(threads)
    {}
    ~DoForEachThread() override = default;

    void DoBegin() override
    {
        for (;;) {
            // fetch_add returns the old value, so the first claim turns -1 into index 0 and no
            // index is handed out twice. Relaxed order is enough for that; starting and joining
            // the threads orders the other data.
            int32_t i = mCounter->fetch_add(1, std::memory_order_relaxed) + 1;
            if (i >= mCount)
                return;
            mFn(mItems[i], mData);
        }
    }

private:
    void (*mFn)(void*, void*);
    int32_t mCount;
    std::atomic<int32_t>* mCounter;  // borrows: the counter of the call, starts at -1
    void* const* mItems;             // borrows
    void* mData;
    int32_t mThreads;
};

// The record of one DoForEach1Parallel call, built on the caller's stack.
struct DoForEachThreader {
    void (*fn)(void*, void*);
    int32_t count;
    int32_t index;  // not used
    void* const* items;
    void* data;
    int32_t threads;

    void DoWork() const
    {
        // Eight threads for three elements start three workers; an empty list starts none.
        int32_t n = threads < count ? threads : count;
        if (n <= 0 || !fn)
            return;
        std::unique_ptr<DoForEachThread*[]> table(new (std::nothrow) DoForEachThread*[n]);
        if (!table)
            return;
        std::atomic<int32_t> counter(-1);
        for (int32_t t = 0; t < n; ++t) {
            table[t] = new DoForEachThread(fn, count, &counter, items, data, threads);
        }
        for (int32_t t = 0; t < n; ++t)
            table[t]->Run();
        for (int32_t t = 0; t < n; ++t) {
            // The join must come before the delete, because the BThread destructor does not wait
            // for a running thread.
            table[t]->Join();
            delete table[t];
        }
    }
};

}  // namespace

BThreadedVoidPtrArray::BThreadedVoidPtrArray(BVoidPtrArray* source)
    : BVoidPtrArray(8), mSourceItems(nullptr), mOwnItems(mItems)
{
    if (source)
        mSourceItems = const_cast<void**>(source->GetData());
    // mOwnItems has already saved the base's own slots. The count is copied once here, so later
    // changes of the source's count are not seen.
    mItems = mSourceItems;
    mCount = source ? source->GetCount() : 0;
}

BThreadedVoidPtrArray::~BThreadedVoidPtrArray()
{
    // Gives the base its own slots back before its destructor runs, so that it never gets the
    // borrowed ones.
    mItems = mOwnItems;
    mCount = 0;
}

void BThreadedVoidPtrArray::DoForEach1Parallel(void (*fn)(void*, void*), void* data, int threads)
{
    if (threads <= 0)
        threads = BThread::NumCPUs();
    DoForEachThreader threader{fn, mCount, 0, mItems, data, threads};
    threader.DoWork();
}
