// Benchmarks of the 3D base library's string and hash map: appending and copying BString
// values, and inserting into and looking up BMapStringToPtr and BMapPtrToPtr.
#include "Base/BMapPtrToPtr.h"
#include "Base/BMapStringToPtr.h"
#include "Base/BString.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

// The keys share their first 13 characters and differ only in the number, so a comparison of two
// different keys has to read well into the text.
std::vector<BString> MakeKeys(int n)
{
    std::vector<BString> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.push_back(BString::Format("figure/actor_%d/channel", i));
    return keys;
}

// Appending single characters: growth is exact at 16-byte granularity, so k appends
// reallocate about k / 16 times.
void BM_BStringAppendChar(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The string starts empty in each iteration, so every reallocation on the way to n
        // characters is timed: about 256 of them for 4096.
        BString s;
        for (int i = 0; i < n; ++i)
            s += 'x';
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BStringAppendChar)->Arg(16)->Arg(256)->Arg(4096);

void BM_BStringAppendText(benchmark::State& state)
{
    // n counts appends of six characters, so 1024 builds a text of 6144; the item rate is per
    // append, not per character.
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BString s;
        for (int i = 0; i < n; ++i)
            s += "token ";
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BStringAppendText)->Arg(16)->Arg(1024);

// A copy shares the buffer: one increment, whatever the length.
void BM_BStringCopy(benchmark::State& state)
{
    // The source outlives the loop and keeps its reference, so destroying a copy only gives up a
    // share and never frees the buffer.
    BString source('s', static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        BString copy(source);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_BStringCopy)->Arg(8)->Arg(4096);

// The first change to a shared buffer copies it.
void BM_BStringCopyOnWrite(benchmark::State& state)
{
    BString source('s', static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        BString copy(source);
        // The source still shares the buffer here, so each iteration pays for a new buffer and a
        // copy of the whole text, which grows with the length.
        copy += '!';
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_BStringCopyOnWrite)->Arg(8)->Arg(4096);

void BM_MapStringToPtrInsert(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Built outside the timed loop. The maps store pointers to these elements, so the vector must
    // not be resized while a map is in use.
    std::vector<BString> keys = MakeKeys(n);
    for (auto _ : state) {
        BMapStringToPtr map(64);
        // The table is sized before the first insertion. With 1021 slots, 1000 keys fill it to
        // about 0.98 entries a slot and 100 keys to about 0.1.
        map.InitHashTable(1021, true);
        for (int i = 0; i < n; ++i)
            map[keys[i].c_str()] = &keys[i];
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapStringToPtrInsert)->Arg(100)->Arg(1000);

void BM_MapStringToPtrLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<BString> keys = MakeKeys(n);
    // Filled once before timing, so only lookups are measured, and all of them find their key.
    BMapStringToPtr map(64);
    map.InitHashTable(1021, true);
    for (int i = 0; i < n; ++i)
        map[keys[i].c_str()] = &keys[i];
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            void* value;
            benchmark::DoNotOptimize(map.Lookup(keys[i].c_str(), value));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapStringToPtrLookup)->Arg(100)->Arg(1000);

void BM_MapPtrToPtrInsertLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<int> objects(n);
    for (auto _ : state) {
        BMapPtrToPtr map(64, 1021);
        // Each address maps to its mirror image: with n = 100, object 0 maps to object 99.
        for (int i = 0; i < n; ++i)
            map[&objects[i]] = &objects[n - 1 - i];
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(map.GetValueAt(&objects[i]));
    }
    // One item is an insertion plus a lookup, since both loops run n times in an iteration.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapPtrToPtrInsertLookup)->Arg(100)->Arg(1000);

}  // namespace
