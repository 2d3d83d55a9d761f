// QFITextureCache: the decoded texture tiles of one render thread under a byte budget, in an
// intrusive least-recently-used list, and the table of at most 16 open texture files. Owns its tiles
// and their buffers; borrows the mip maps' file-handle members and tile-table entries it points at.
#pragma once

#include <ImfTiledInputFile.h>
#include <cstdint>
#include <new>

// One decoded tile: tile width x tile height texels of three floats (red, green, blue).
struct QFITile {
    int32_t x = -1;               // tile column, -1 in a fresh tile; set by the reader
    int32_t y = -1;               // tile row
    uint32_t bytes = 0;           // size of pixels
    uint8_t* pixels = nullptr;    // owned by the cache
    QFITile* next = nullptr;      // towards the most recently used end
    QFITile* previous = nullptr;  // towards the least recently used end
    QFITile** owner = nullptr;    // the mip map's tile-table entry that points here, or null
};

class QFITextureCache {
public:
    static constexpr uint32_t kDefaultBudget = 62914560;  // 60 MiB
    static constexpr int kMaxOpenFiles = 16;

    QFITextureCache();
    explicit QFITextureCache(uint32_t budget);
    QFITextureCache(const QFITextureCache&) = delete;
    QFITextureCache& operator=(const QFITextureCache&) = delete;
    // Frees every tile, nulling the table entries that point at them; closes no file.
    virtual ~QFITextureCache();

    // A tile with a buffer of `bytes`, linked as the most recently used, owner slot null: a reused
    // least recently used tile of the same size once the budget is reached. Null without memory.
    QFITile* NewTile(uint32_t& bytes);
    // Unlinks the least recently used tile, nulls its owner's entry; the tile is not freed.
    QFITile* FlushOneTile();
    // Frees tiles from the least recently used end until bytes in use is at most target (always one
    // when there is any); returns how many.
    uint32_t FlushTiles(uint32_t target);
    // Registers a mip map's file handle right after it opened its file; the 17th closes the oldest.
    void SetNewCurrentFile(Imf::TiledInputFile** handle);
    // Moves a tile found by a lookup to the most recently used end.
    void Touch(QFITile* tile);
    // Unlinks a tile from anywhere in the list and frees it (a tile whose read failed).
    void RemoveTile(QFITile* tile);

    uint32_t Budget() const { return mBudget; }
    // A new budget; tiles beyond it go as later tiles arrive.
    void SetBudget(uint32_t budget) { mBudget = budget; }
    uint32_t BytesInUse() const { return mBytesInUse; }
    int32_t OpenFileCount() const { return mOpenFiles; }
    Imf::TiledInputFile** OpenFile(int32_t index) const { return mFiles[index]; }
    QFITile* MostRecent() const { return mTail; }
    QFITile* LeastRecent() const { return mHead; }

    // The tile buffer allocator, replaceable by tests to make allocation fail; new (nothrow) by default.
    using Allocator = uint8_t* (*)(uint32_t bytes);
    void SetAllocator(Allocator allocator) { mAllocate = allocator; }

private:
    void Link(QFITile* tile);
    void FreeTile(QFITile* tile);

    QFITile* mTail = nullptr;                          // most recently used
    QFITile* mHead = nullptr;                          // least recently used
    Imf::TiledInputFile** mFiles[kMaxOpenFiles] = {};  // borrows; oldest registration first
    int32_t mOpenFiles = 0;
    uint32_t mBudget = kDefaultBudget;
    uint32_t mBytesInUse = 0;
    Allocator mAllocate;
};
