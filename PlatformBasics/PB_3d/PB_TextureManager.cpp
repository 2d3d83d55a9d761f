/*
 * Keeps texture handles in one array ordered by id and finds them by binary search. Add, Delete,
 * Exists and Get go through FindIndex, which tries the index found last before it searches. The
 * order holds because Add inserts at the position BinSearch gives, so handles put into the array
 * by another route must keep it too.
 */
#include "PlatformBasics/PB_3d/PB_TextureManager.h"

CPB_TextureManager::CPB_TextureManager() : mAllocated(0), mSorted(1), mLastIndex(-1), mOwnerCount(0)
{
    SetUp(0, 32);
}

CPB_TextureManager::CPB_TextureManager(int reserve, unsigned increment)
    : mAllocated(0), mSorted(1), mLastIndex(-1), mOwnerCount(0)
{
    SetUp(reserve, increment);
}

CPB_TextureManager::~CPB_TextureManager() = default;

void CPB_TextureManager::SetUp(int reserve, unsigned increment)
{
    mHandles.SetFlags(decltype(mHandles)::kZeroFill | (increment & decltype(mHandles)::kGrowMask));
    // A negative reserve fails here without asking for storage; Alloc passes -1 for a size that
    // does not fit an int.
    mAllocated = reserve >= 0 && mHandles.SetSpace(reserve, 0) ? 1 : 0;
}

bool CPB_TextureManager::Alloc(unsigned reserve, unsigned increment)
{
    mAllocated = 0;
    mOwnerCount = 0;
    mSorted = 1;
    mLastIndex = -1;
    mHandles.SetCount(0);
    SetUp(reserve > static_cast<unsigned>(INT32_MAX) ? -1 : static_cast<int>(reserve), increment);
    return mAllocated != 0;
}

int CPB_TextureManager::BinSearch(unsigned id) const
{
    const int count = mHandles.Count();
    const CPB_TextureHandle* h = mHandles.Data();
    int lo = 0, hi = count;
    auto clamp = [count](int i) { return i < 0 ? 0 : i > count ? count : i; };
    // With ids 10, 20, 30 and id 25, mid goes 1, 2, 1; the last equals lo, so the result is 2, the
    // slot before 30. Without that test lo would stay at mid and the loop would never end. An
    // empty list gives 0.
    for (;;) {
        const int mid = (lo + hi) >> 1;
        if (lo >= hi)
            return clamp(mid);
        if (h[mid].mID == id)
            return clamp(mid);
        if (id < h[mid].mID) {
            hi = mid;
        } else {
            if (mid == lo)
                return clamp(mid + 1);
            lo = mid;
        }
    }
}

unsigned CPB_TextureManager::FindIndex(unsigned id)
{
    const unsigned count = static_cast<unsigned>(mHandles.Count());
    const CPB_TextureHandle* h = mHandles.Data();
    // As unsigned, -1 exceeds any count, so an empty cache fails the range test. Comparing the id
    // as well catches an index left stale by an insertion or removal.
    if (static_cast<unsigned>(mLastIndex) < count && h[mLastIndex].mID == id)
        return static_cast<unsigned>(mLastIndex);
    if (mSorted) {
        const int i = BinSearch(id);
        if (static_cast<unsigned>(i) < count && h[i].mID == id) {
            mLastIndex = i;
            return static_cast<unsigned>(i);
        }
        return kNotFound;
    }
    for (unsigned i = 0; i < count; ++i)
        if (h[i].mID == id) {
            mLastIndex = static_cast<int32_t>(i);
            return i;
        }
    return kNotFound;
}

int CPB_TextureManager::Add(unsigned id, unsigned userData, uintptr_t userObject)
{
    if (FindIndex(id) != kNotFound)
        return 0;
    const int at = BinSearch(id);
    const CPB_TextureHandle handle{0, 1, id, userData, userObject};
    return mHandles.Insert(at < 0 ? 0 : at, &handle, 1) ? 0 : kNoMemory;
}

int CPB_TextureManager::Delete(unsigned id)
{
    const unsigned i = FindIndex(id);
    if (i == kNotFound)
        return kNoTexture;
    CPB_TextureHandle& h = mHandles[static_cast<int>(i)];
    if (h.mUseCount != 1)
        --h.mUseCount;
    else
        mHandles.Remove(static_cast<int>(i), 1);
    return 0;
}

unsigned char CPB_TextureManager::Exists(unsigned id)
{
    return FindIndex(id) != kNotFound ? 1 : 0;
}

CPB_TextureHandle* CPB_TextureManager::Get(unsigned id)
{
    const unsigned i = FindIndex(id);
    return i == kNotFound ? nullptr : &mHandles[static_cast<int>(i)];
}

bool CPB_TextureManager::DeleteAll()
{
    return mHandles.SetCount(0);
}

void CPB_TextureManager::Free()
{
    // A repeated call does nothing until SetUp succeeds again.
    if (!mAllocated)
        return;
    mHandles.SetCount(0);
    if (!(mHandles.Flags() & decltype(mHandles)::kNotOwned))
        mHandles.SetSpace(0, 0);
    mAllocated = 0;
}
