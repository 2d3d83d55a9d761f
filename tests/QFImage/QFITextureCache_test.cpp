// The texture tile cache: allocation up to the budget then least-recently-used reuse, requests that
// do not fit, the open-file table of 16, flushing, allocation failure and touching.
#include "QFImage/QFITextureCache.h"

#include "QFImage/QFITiledIO.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// 12288 bytes. The default budget of 62914560 is exactly 5120 times this, which is where the first
// test's count comes from.
constexpr uint32_t kTileBytes = 32 * 32 * 12;

// Counts buffer allocations; fails the next `failures` of them.
struct AllocationHook {
    // Static, so the counters carry over from one test to the next; each test that relies on one
    // sets it first.
    static inline int allocations = 0;
    static inline int failures = 0;
    static uint8_t* Allocate(uint32_t bytes)
    {
        ++allocations;
        if (failures > 0) {
            --failures;
            return nullptr;
        }
        // Allocated as an array, to match the delete[] used on a tile's pixels. The nothrow form
        // gives null on a real shortage as well, the same signal as a forced failure.
        return new (std::nothrow) uint8_t[bytes];
    }
};

// The tiles from least to most recently used.
std::vector<QFITile*> Order(const QFITextureCache& cache)
{
    // Follows the next links from the oldest tile, so it also shows that the chain ends in null
    // after the newest.
    std::vector<QFITile*> tiles;
    for (QFITile* t = cache.LeastRecent(); t; t = t->next)
        tiles.push_back(t);
    return tiles;
}

}  // namespace

TEST(QFITextureCache, DefaultBudgetHolds5120TilesThenReusesTheOldest)
{
    // Each tile sits in a table entry of its own, as a mip map's tile table would hold it; the table
    // outlives the cache, whose destruction writes into it.
    std::vector<QFITile*> table(5121, nullptr);
    QFITextureCache cache;
    EXPECT_EQ(cache.Budget(), 62914560u);
    AllocationHook::allocations = 0;
    cache.SetAllocator(AllocationHook::Allocate);
    for (int i = 0; i < 5120; ++i) {
        uint32_t bytes = kTileBytes;
        QFITile* tile = cache.NewTile(bytes);
        ASSERT_NE(tile, nullptr) << i;
        EXPECT_EQ(tile->x, -1);
        table[size_t(i)] = tile;
        // The owner points at the table entry, not at the tile, so the cache can set the entry to
        // null when it takes the tile away.
        tile->owner = &table[size_t(i)];
    }
    EXPECT_EQ(AllocationHook::allocations, 5120);
    EXPECT_EQ(cache.BytesInUse(), 5120u * kTileBytes);
    QFITile* oldest = table[0];
    uint32_t bytes = kTileBytes;
    // The 5121st request would pass the budget, so the oldest tile of the same size is handed out
    // again with its pixels.
    QFITile* reused = cache.NewTile(bytes);
    EXPECT_EQ(reused, oldest);
    EXPECT_EQ(AllocationHook::allocations, 5120) << "a miss at the budget allocates nothing";
    EXPECT_EQ(table[0], nullptr) << "the reused tile's former entry";
    EXPECT_EQ(reused->owner, nullptr);
    EXPECT_EQ(cache.MostRecent(), reused);
    EXPECT_EQ(cache.LeastRecent(), table[1]);
    EXPECT_EQ(cache.BytesInUse(), 5120u * kTileBytes);
}

TEST(QFITextureCache, RequestsThatDoNotFit)
{
    // Declared before the cache, so it still exists when the cache is destroyed, in case a tile
    // still refers to it.
    QFITile* entry = nullptr;
    QFITextureCache cache(1000);
    // Four times the budget, which still succeeds because there is no tile yet that could be
    // reused or freed.
    uint32_t big = 4000;
    QFITile* first = cache.NewTile(big);
    ASSERT_NE(first, nullptr) << "an empty list allocates even above the budget";
    EXPECT_EQ(cache.BytesInUse(), 4000u);
    entry = first;
    first->owner = &entry;
    uint32_t other = 600;
    QFITile* second = cache.NewTile(other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(entry, nullptr) << "the oldest tile, of another size, was freed";
    EXPECT_EQ(cache.BytesInUse(), 600u);
    EXPECT_EQ(Order(cache), std::vector<QFITile*>{second});
    uint32_t same = 600;
    // 600 + 600 would pass the budget of 1000, and the only tile has the requested size, so it is
    // given out again instead of being freed.
    EXPECT_EQ(cache.NewTile(same), second) << "over budget, the oldest tile of the same size is reused";
    EXPECT_EQ(cache.BytesInUse(), 600u);
}

TEST(QFITextureCache, SeventeenthFileClosesTheFirst)
{
    TempFolder folder("qfimage-test");
    const std::string path = folder.File("tiled.exr");
    // Deleting the writer at once finishes the file. No tile is written, and none is needed,
    // because the test only opens the file.
    delete QFITiledWriter::CreateWriter("exr", path.c_str(), 8, 8, 8, 8, false, 1.0f, nullptr);
    QFITextureCache cache;
    // The first two handles hold open files; the others stand for mip maps whose files are closed.
    std::vector<Imf::TiledInputFile*> handles(17, nullptr);
    handles[0] = new Imf::TiledInputFile(path.c_str());
    handles[1] = new Imf::TiledInputFile(path.c_str());
    for (int i = 0; i < 16; ++i)
        cache.SetNewCurrentFile(&handles[size_t(i)]);
    EXPECT_EQ(cache.OpenFileCount(), 16);
    EXPECT_EQ(cache.OpenFile(0), &handles[0]);
    // The table is full with 16, so the first entry is closed and the others move down one place:
    // the second handle is now at 0 and the new one at 15.
    cache.SetNewCurrentFile(&handles[16]);
    EXPECT_EQ(cache.OpenFileCount(), 16);
    EXPECT_EQ(handles[0], nullptr) << "closed, to be reopened on the next read";
    EXPECT_NE(handles[1], nullptr);
    EXPECT_EQ(cache.OpenFile(0), &handles[1]);
    EXPECT_EQ(cache.OpenFile(15), &handles[16]);
    delete handles[1];
}

TEST(QFITextureCache, FlushingFreesFromTheOldestEnd)
{
    QFITextureCache cache;
    EXPECT_EQ(cache.FlushTiles(100), 0u);
    EXPECT_EQ(cache.FlushOneTile(), nullptr);
    std::vector<QFITile*> tiles;
    for (int i = 0; i < 4; ++i) {
        uint32_t bytes = 100;
        tiles.push_back(cache.NewTile(bytes));
    }
    // The argument is the number of bytes to free down to: 1000 is above the 400 in use, yet one
    // tile still goes. The next call, with 100, frees two tiles to get from 300 to 100.
    EXPECT_EQ(cache.FlushTiles(1000), 1u) << "one tile even at or above the bytes in use";
    EXPECT_EQ(cache.BytesInUse(), 300u);
    EXPECT_EQ(cache.FlushTiles(100), 2u);
    EXPECT_EQ(Order(cache), std::vector<QFITile*>{tiles[3]});
    EXPECT_EQ(cache.LeastRecent()->previous, nullptr);
    QFITile* alone = cache.FlushOneTile();
    EXPECT_EQ(alone, tiles[3]);
    EXPECT_EQ(cache.LeastRecent(), nullptr);
    EXPECT_EQ(cache.MostRecent(), nullptr);
    EXPECT_EQ(cache.BytesInUse(), 100u) << "a flushed tile still counts until it is freed or reused";
    // FlushOneTile only unlinks the tile and hands it over, so the caller frees the pixels and
    // then the tile.
    delete[] alone->pixels;
    delete alone;
}

TEST(QFITextureCache, FailingAllocationsFlushToHalfThenGiveNull)
{
    QFITextureCache cache;
    cache.SetAllocator(AllocationHook::Allocate);
    AllocationHook::failures = 0;
    std::vector<QFITile*> tiles;
    for (int i = 0; i < 8; ++i) {
        uint32_t bytes = 100;
        tiles.push_back(cache.NewTile(bytes));
    }
    // Two failures cover both the first attempt and the retry. In between, the cache flushes 800
    // bytes to 400, so the newest four tiles remain although the request ends in null.
    AllocationHook::failures = 2;
    uint32_t bytes = 100;
    EXPECT_EQ(cache.NewTile(bytes), nullptr);
    EXPECT_EQ(cache.BytesInUse(), 400u);
    EXPECT_EQ(Order(cache), (std::vector<QFITile*>{tiles[4], tiles[5], tiles[6], tiles[7]}));
    // Only the first attempt fails now. The flush halves 400 to 200, and the retried tile of 100
    // makes 300.
    AllocationHook::failures = 1;
    QFITile* retried = cache.NewTile(bytes);
    ASSERT_NE(retried, nullptr) << "the retry after the flush succeeds";
    EXPECT_EQ(cache.BytesInUse(), 300u);
    // The counter is shared by all tests, so it is left at zero.
    AllocationHook::failures = 0;
}

TEST(QFITextureCache, TouchingMovesATileToTheRecentEnd)
{
    QFITextureCache cache;
    uint32_t bytes = 10;
    QFITile* a = cache.NewTile(bytes);
    QFITile* b = cache.NewTile(bytes);
    cache.Touch(b);
    // Three positions are tried, as each changes other links: the tail, the head and, with a third
    // tile, the middle.
    EXPECT_EQ(Order(cache), (std::vector<QFITile*>{a, b})) << "the tail stays";
    cache.Touch(a);
    EXPECT_EQ(Order(cache), (std::vector<QFITile*>{b, a})) << "the head of two swaps the ends";
    EXPECT_EQ(cache.MostRecent(), a);
    // The new head must not keep a link back to the tile that was moved away from in front of it.
    EXPECT_EQ(b->previous, nullptr);
    QFITile* c = cache.NewTile(bytes);
    cache.Touch(a);
    EXPECT_EQ(Order(cache), (std::vector<QFITile*>{b, c, a})) << "from the middle";
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->next, nullptr);
}

TEST(QFITextureCache, DestructionNullsEveryOwnerEntry)
{
    std::vector<QFITile*> table(3, nullptr);
    {
        QFITextureCache cache;
        for (size_t i = 0; i < 3; ++i) {
            uint32_t bytes = 50;
            table[i] = cache.NewTile(bytes);
            table[i]->owner = &table[i];
        }
    }
    // The inner scope has ended the cache, and its destructor wrote null through each owner, so
    // the table holds no dangling pointers.
    EXPECT_EQ(table, std::vector<QFITile*>(3, nullptr));
}
