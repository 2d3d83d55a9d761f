// pb::MemMgrBase: a pool of fixed-size elements handed out from blocks of a fixed element
// count; freed elements go to a free list and are reused. Owns its blocks, freed with the pool.
// pb::FindNextHashPrime: the growth steps of the platform core's hash tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pb {

class MemMgrBase {
public:
    // Elements of `elementSize` bytes, `perBlock` (at least 1) to a block.
    MemMgrBase(size_t elementSize, int perBlock);
    MemMgrBase(const MemMgrBase&) = delete;
    MemMgrBase& operator=(const MemMgrBase&) = delete;
    ~MemMgrBase();

    // One element (contents undefined), or null when memory runs out.
    void* Alloc();
    // Returns an element of this pool; null is ignored.
    void Free(void* element);
    int LiveCount() const { return mLive; }
    int BlockCount() const { return mBlocks; }

private:
    struct Block;
    size_t mElementSize;  // rounded up to hold a free-list link, aligned for any type
    int mPerBlock;
    Block* mFirstBlock;  // owns: the chain of blocks
    void* mFreeList;     // borrows: elements inside the blocks
    int mLive;
    int mBlocks;
};

// The first prime of the built-in table above n; the table's last prime for larger n.
int FindNextHashPrime(int n);

}  // namespace pb
