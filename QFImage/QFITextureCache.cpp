/*
 * Hands out texel buffers under a byte budget by keeping tiles in a doubly linked list, least
 * recently used at the head. NewTile recycles the head tile or allocates one, and both paths end
 * in Link; a lookup hit goes to the tail through Touch. A tile leaving the list for good clears
 * the table entry in owner, so no mip map keeps a pointer to freed texels.
 */
#include "QFImage/QFITextureCache.h"

namespace {

uint8_t* AllocateBuffer(uint32_t bytes)
{
    return new (std::nothrow) uint8_t[bytes];
}

}  // namespace

QFITextureCache::QFITextureCache() : QFITextureCache(kDefaultBudget) {}

QFITextureCache::QFITextureCache(uint32_t budget) : mBudget(budget), mAllocate(AllocateBuffer) {}

QFITextureCache::~QFITextureCache()
{
    while (mHead)
        FlushTiles(0);
}

void QFITextureCache::FreeTile(QFITile* tile)
{
    if (tile->owner)
        *tile->owner = nullptr;
    delete[] tile->pixels;
    delete tile;
}

void QFITextureCache::Link(QFITile* tile)
{
    tile->next = nullptr;
    tile->previous = mTail;
    if (mTail)
        mTail->next = tile;
    mTail = tile;
    if (!mHead)
        mHead = tile;
}

// Leaves mBytesInUse alone: the caller either links the tile again or subtracts its bytes and
// frees it, as NewTile does.
QFITile* QFITextureCache::FlushOneTile()
{
    QFITile* tile = mHead;
    if (!tile)
        return nullptr;
    mHead = tile->next;
    if (mHead)
        mHead->previous = nullptr;
    else
        mTail = nullptr;
    if (tile->owner)
        *tile->owner = nullptr;
    tile->owner = nullptr;
    tile->next = tile->previous = nullptr;
    return tile;
}

QFITile* QFITextureCache::NewTile(uint32_t& bytes)
{
    if (mBytesInUse + bytes > mBudget) {
        if (QFITile* oldest = FlushOneTile()) {
            // With equal sizes the buffer is kept, so mBytesInUse is already right. The old x, y
            // and texels stay until they are overwritten.
            if (oldest->bytes == bytes) {
                Link(oldest);
                return oldest;
            }
            mBytesInUse -= oldest->bytes;
            FreeTile(oldest);
        }
    }
    QFITile* tile = new (std::nothrow) QFITile;
    if (!tile)
        return nullptr;
    tile->pixels = mAllocate(bytes);
    // When memory runs out, half of the bytes in use are given up and the allocation is tried once
    // more.
    if (!tile->pixels) {
        const uint32_t half = mBytesInUse / 2;
        while (mHead && mBytesInUse > half)
            FlushTiles(half);
        tile->pixels = mAllocate(bytes);
        if (!tile->pixels) {
            delete tile;
            return nullptr;
        }
    }
    tile->bytes = bytes;
    mBytesInUse += bytes;
    Link(tile);
    return tile;
}

uint32_t QFITextureCache::FlushTiles(uint32_t target)
{
    if (!mHead)
        return 0;
    uint32_t freed = 0;
    QFITile* tile = mHead;
    while (tile) {
        QFITile* next = tile->next;
        mBytesInUse -= tile->bytes;
        FreeTile(tile);
        ++freed;
        tile = next;
        // Tested after the free, so one tile goes even when usage is already at or below target.
        if (mBytesInUse <= target)
            break;
    }
    mHead = tile;
    if (tile)
        tile->previous = nullptr;
    else
        mTail = nullptr;
    return freed;
}

void QFITextureCache::SetNewCurrentFile(Imf::TiledInputFile** handle)
{
    if (mOpenFiles < kMaxOpenFiles) {
        mFiles[mOpenFiles++] = handle;
        return;
    }
    Imf::TiledInputFile** oldest = mFiles[0];
    // Clearing the handle tells its mip map that the file is closed; the shift below keeps the
    // oldest registration at index 0.
    if (oldest) {
        delete *oldest;
        *oldest = nullptr;
    }
    for (int i = 1; i < kMaxOpenFiles; ++i)
        mFiles[i - 1] = mFiles[i];
    mFiles[kMaxOpenFiles - 1] = handle;
}

void QFITextureCache::Touch(QFITile* tile)
{
    if (!tile || tile == mTail)
        return;
    if (tile == mHead)
        mHead = tile->next;
    if (tile->previous)
        tile->previous->next = tile->next;
    if (tile->next)
        tile->next->previous = tile->previous;
    tile->next = nullptr;
    tile->previous = mTail;
    mTail->next = tile;
    mTail = tile;
}

void QFITextureCache::RemoveTile(QFITile* tile)
{
    if (!tile)
        return;
    if (tile->previous)
        tile->previous->next = tile->next;
    else
        mHead = tile->next;
    if (tile->next)
        tile->next->previous = tile->previous;
    else
        mTail = tile->previous;
    mBytesInUse -= tile->bytes;
    FreeTile(tile);
}
