// Removing every entry of one long bucket, as a job that splits one piece into many leaves the
// buckets the pieces no longer touch: the bucket's removal beside its peer, a list searched from its
// start and erased from (how the bucket removed before it kept dropped entries in place).
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Object.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

void BM_BucketRemovals(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<QR_Object> objects(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto bucket = std::make_unique<QR_Bucket>();
        for (QR_Object& o : objects)
            QR_buckets_addObject(nullptr, bucket.get(), &o);
        state.ResumeTiming();
        for (size_t i = n; i-- > 0;)
            QR_buckets_removeObject(nullptr, bucket.get(), &objects[i]);
        benchmark::DoNotOptimize(bucket->held);
        state.PauseTiming();
        bucket.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The peer: each removal finds its entry from the list's start and erases it.
void BM_BucketRemovalsListWalk(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<QR_Object> objects(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QR_Object*> list;
        list.reserve(n);
        for (QR_Object& o : objects)
            list.push_back(&o);
        state.ResumeTiming();
        for (size_t i = n; i-- > 0;) {
            auto found = std::find(list.begin(), list.end(), &objects[i]);
            if (found != list.end())
                list.erase(found);
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

}  // namespace

BENCHMARK(BM_BucketRemovals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BucketRemovalsListWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
