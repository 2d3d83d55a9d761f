// CPB_TextureManager: the 3D context's textures by identifier, a list of handles sorted ascending
// by id with a look-up cache. Owns the handle storage; the objects the handles name (the mip
// maps) stay their callers'. Shared between contexts through mOwnerCount (they delete it).
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"

#include <cstdint>

// One texture: mUserObject is a pointer-sized word (the context keeps its mip map there).
struct CPB_TextureHandle {
    uint32_t mStamp;        // 0 when added; the context's purge compares it with its own counter
    uint32_t mUseCount;     // 1 when added; Delete lowers it and removes the handle at 1
    uint32_t mID;           // ascending, unsigned, unique
    uint32_t mUserData;     // the caller's, unchanged
    uintptr_t mUserObject;  // the caller's, unchanged; never freed here
};

class CPB_TextureManager {
public:
    enum : int { kNoMemory = -108, kNoTexture = -109 };
    enum : uint32_t { kNotFound = 0xFFFFFFFFu };

    // Empty, zero-filling, growing by 32.
    CPB_TextureManager();
    // Empty with room for `reserve` handles, growing by increment & 0x1FFFFFFF (0 doubles).
    CPB_TextureManager(int reserve, unsigned increment);
    virtual ~CPB_TextureManager();
    CPB_TextureManager(const CPB_TextureManager&) = delete;
    CPB_TextureManager& operator=(const CPB_TextureManager&) = delete;

    // Resets the manager (owner count 0, cache cleared) and sets the list up as the constructor
    // does; false when the storage cannot be had.
    bool Alloc(unsigned reserve, unsigned increment);
    // Inserts {0, 1, id, userData, userObject} in order: 0, or kNoMemory; an id already there
    // returns 0 and changes nothing.
    int Add(unsigned id, unsigned userData, uintptr_t userObject);
    // kNoTexture for an unknown id; else lowers the use count, removing the handle at 1; 0.
    int Delete(unsigned id);
    unsigned char Exists(unsigned id);
    // The handle or null; valid until the list changes.
    CPB_TextureHandle* Get(unsigned id);
    // Count 0, the storage kept; false for fixed storage.
    bool DeleteAll();
    // Empties the list and releases its storage (unless fixed); mAllocated 0.
    void Free();
    // The handle's index, or kNotFound.
    unsigned FindIndex(unsigned id);
    // The id's index, or where it would be inserted: 0..count.
    int BinSearch(unsigned id) const;

    uint8_t mAllocated;   // the handle storage is set up
    uint8_t mSorted;      // binary search (1) or a linear scan (0)
    int32_t mLastIndex;   // the handle found last, -1 none
    int32_t mOwnerCount;  // contexts holding the manager
    CPB_Array<CPB_TextureHandle> mHandles;

private:
    void SetUp(int reserve, unsigned increment);
};
