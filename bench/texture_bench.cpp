// Bilinear texture lookups through our tile cache beside OpenImageIO's TextureSystem on the same
// mip-mapped file: hits in a warm cache (which must not allocate) and lookups over the whole
// texture through a 2 MiB budget that keeps reusing tiles.
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"

#include <OpenImageIO/texture.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation of the process is counted, so a hit can be shown to allocate nothing. The
// replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> gAllocations{0};

// Replacing the global operator also catches allocations that libraries make through new; direct
// calls to malloc are not counted.
void* operator new(size_t size)
{
    // Relaxed order is enough because the counter guards no other data.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    // Forwarding counts an array allocation once, in the operator above.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // This form counts for itself because it calls malloc directly, and it reports failure by
    // returning null instead of throwing.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

// Every delete form must end in free, since every new form above takes its memory from malloc. The
// nothrow forms run when a constructor throws during a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

// The size is not needed, as free finds the block from its pointer alone.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr uint32_t kSize = 1024;

// A 1024 x 1024 8-bit texture converted once into a private folder, removed at exit.
struct TextureFolder {
    std::string folder;
    std::string path;
    ~TextureFolder()
    {
        // The file goes first because rmdir removes only an empty folder.
        if (!path.empty())
            std::remove(path.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

const std::string& TextureFile()
{
    // The static lives until normal exit, so the file is made on the first call and shared by all
    // four benchmarks.
    static TextureFolder texture;
    if (texture.path.empty()) {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char folder[] = "/tmp/velmora-texture-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        texture.folder = folder;
        texture.path = texture.folder + "/texture.exr";
        QFImage* image = QFIMemoryBitmap32::Create(kSize, kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                uint8_t* p = image->ScanLine(y) + 4 * x;
                // The casts keep the low eight bits: at x = 200, y = 100 the second byte is 300 -
                // 256 = 44.
                p[0] = uint8_t(x ^ y);
                p[1] = uint8_t(x + y);
                p[2] = uint8_t(x * 3);
                p[3] = 255;
            }
        // Only the file written to the path is wanted, so the returned object is deleted at once.
        delete QFIMipMap::ConvertFromQFImage(&image, texture.path.c_str(), true, 1.0f);
    }
    return texture.path;
}

// Lookup positions: within one 64 x 64 texel corner (warm hits) or over the whole texture.
std::vector<std::pair<float, float>> Positions(bool whole)
{
    // The fixed seed gives both libraries the same positions in the same order.
    std::mt19937 random(11);
    // The narrow range ends at 63 / 1023, about 0.062 of the texture's width.
    std::uniform_real_distribution<float> unit(0.0f, whole ? 1.0f : 63.0f / (kSize - 1));
    std::vector<std::pair<float, float>> at(4096);
    for (auto& p : at)
        p = {unit(random), unit(random)};
    return at;
}

void Ours(benchmark::State& state, uint32_t budget, bool whole)
{
    QFIMipMap map(TextureFile().c_str());
    auto cache = std::make_unique<QFITextureCache>(budget);
    const auto at = Positions(whole);
    float r, g, b, sum = 0;
    // One untimed pass over every position loads tiles before the clock and the allocation count
    // start.
    for (const auto& p : at)
        map.Lookup(*cache, r, g, b, p.first, p.second, 0);
    const uint64_t before = gAllocations.load();
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 4096 is a power of two: lookup 4096 uses position 0
        // again.
        const auto& p = at[i++ & 4095];
        map.Lookup(*cache, r, g, b, p.first, p.second, 0);
        sum += r;
    }
    benchmark::DoNotOptimize(sum);
    // The count since the warm-up is divided by the iterations, so 500 allocations in 1,000
    // lookups show as 0.5.
    state.counters["allocations per lookup"] =
        benchmark::Counter(double(gAllocations.load() - before) / double(state.iterations()));
    cache.reset();
}

void Oiio(benchmark::State& state, float budgetMiB, bool whole)
{
    // Passing false asks for a private system, so no tiles carry over from another run; it is
    // destroyed at the end.
    OIIO::TextureSystem* system = OIIO::TextureSystem::create(false);
    system->attribute("max_memory_MB", budgetMiB);
    system->attribute("autotile", 0);
    OIIO::TextureOpt options;
    options.interpmode = OIIO::TextureOpt::InterpBilinear;
    // With mip-mapping off and zero derivatives, lookups stay on the finest level.
    options.mipmode = OIIO::TextureOpt::MipModeNoMIP;
    const OIIO::ustring name(TextureFile());
    // Fetching the handle once keeps the search by file name out of the timed loop.
    OIIO::TextureSystem::TextureHandle* handle = system->get_texture_handle(name);
    const auto at = Positions(whole);
    float result[3], sum = 0;
    for (const auto& p : at)
        system->texture(handle, nullptr, options, p.first, p.second, 0, 0, 0, 0, 3, result);
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = at[i++ & 4095];
        system->texture(handle, nullptr, options, p.first, p.second, 0, 0, 0, 0, 3, result);
        sum += result[0];
    }
    benchmark::DoNotOptimize(sum);
    OIIO::TextureSystem::destroy(system);
}

void BM_OursBilinearHits(benchmark::State& state)
{
    Ours(state, QFITextureCache::kDefaultBudget, false);
}
void BM_OiioBilinearHits(benchmark::State& state)
{
    Oiio(state, 60.0f, false);
}
void BM_OursBilinearChurn2MiB(benchmark::State& state)
{
    // 2u << 20 is 2,097,152 bytes, the same budget as the 2.0 MiB given to the peer below.
    Ours(state, 2u << 20, true);
}
void BM_OiioBilinearChurn2MiB(benchmark::State& state)
{
    Oiio(state, 2.0f, true);
}

}  // namespace

BENCHMARK(BM_OursBilinearHits);
BENCHMARK(BM_OiioBilinearHits);
BENCHMARK(BM_OursBilinearChurn2MiB);
BENCHMARK(BM_OiioBilinearChurn2MiB);
