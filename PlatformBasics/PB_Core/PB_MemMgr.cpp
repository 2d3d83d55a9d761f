/*
 * Hands out equal-sized elements from malloc'd blocks and supplies growing table sizes for hash
 * maps. Free elements are chained through their own first bytes, so the list needs no extra
 * memory. Blocks are released only by the destructor, which does not look at the live count, so
 * elements must not be used after their pool.
 */
#include "PlatformBasics/PB_Core/PB_MemMgr.h"

#include <cstdlib>

namespace pb {

namespace {

// Must stay in ascending order, since the search returns the first value above n.
const int kPrimes[] = {7,        17,       37,       79,        163,       331,      673,
                       1361,     2729,     5471,     10949,     21911,     43853,    87719,
                       175447,   350899,   701819,   1403641,   2807303,   5614657,  11229331,
                       22458671, 44917381, 89834777, 179669557, 359339171, 718678369};

size_t RoundUp(size_t n, size_t to)
{
    // Rounding 20 up to a multiple of 16 gives 35 / 16 * 16 = 32.
    return (n + to - 1) / to * to;
}

}  // namespace

struct MemMgrBase::Block {
    Block* next;
};

MemMgrBase::MemMgrBase(size_t elementSize, int perBlock)
    : mElementSize(
          RoundUp(elementSize < sizeof(void*) ? sizeof(void*) : elementSize, alignof(std::max_align_t))),
      mPerBlock(perBlock < 1 ? 1 : perBlock),
      mFirstBlock(nullptr),
      mFreeList(nullptr),
      mLive(0),
      mBlocks(0)
{}

MemMgrBase::~MemMgrBase()
{
    while (mFirstBlock) {
        Block* next = mFirstBlock->next;
        std::free(mFirstBlock);
        mFirstBlock = next;
    }
}

void* MemMgrBase::Alloc()
{
    if (!mFreeList) {
        // The header is padded so that the first element is aligned as malloc's memory is.
        size_t header = RoundUp(sizeof(Block), alignof(std::max_align_t));
        Block* block = static_cast<Block*>(std::malloc(header + mElementSize * size_t(mPerBlock)));
        if (!block)
            return nullptr;
        block->next = mFirstBlock;
        mFirstBlock = block;
        ++mBlocks;
        char* first = reinterpret_cast<char*>(block) + header;
        // Going backwards leaves the lowest address at the head, so a fresh block is handed out in
        // address order.
        for (int i = mPerBlock - 1; i >= 0; --i) {
            void* element = first + mElementSize * size_t(i);
            *static_cast<void**>(element) = mFreeList;
            mFreeList = element;
        }
    }
    void* element = mFreeList;
    mFreeList = *static_cast<void**>(element);
    ++mLive;
    return element;
}

void MemMgrBase::Free(void* element)
{
    if (!element)
        return;
    *static_cast<void**>(element) = mFreeList;
    mFreeList = element;
    --mLive;
}

// The result is strictly greater than n while the table lasts: 17 gives 37.
int FindNextHashPrime(int n)
{
    for (int prime : kPrimes) {
        if (prime > n)
            return prime;
    }
    return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

}  // namespace pb
