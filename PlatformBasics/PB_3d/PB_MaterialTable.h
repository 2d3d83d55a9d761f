// CPB_MaterialTable and CPB_MaterialList: the colour ramps of the intensity render mode, one table
// per quantised material colour, kept in 2,048 hash chains for the life of the render context.
// The list owns its tables; a table owns its attachment (nothing sets one; it is only deleted).
#pragma once

#include "PlatformBasics/PB_Core/PB_BaseObject.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_MaterialTable {
public:
    CPB_MaterialTable(int32_t red, int32_t green, int32_t blue);
    ~CPB_MaterialTable();
    CPB_MaterialTable(const CPB_MaterialTable&) = delete;
    CPB_MaterialTable& operator=(const CPB_MaterialTable&) = delete;

    // Shade entry i runs from dark (0) to colour (255): dark + floor(i (colour - dark) / 256) per
    // channel; highlight entry i is colour + floor(floor(i / 2) highlight / 256), saturated, entries
    // 0 and 1 the colour. The 16-bit ramps are the same as 5-5-5 pixels. Colours 0x00RRGGBB.
    void GenerateColorTable(unsigned int dark, unsigned int colour, unsigned int highlight);

    int32_t mRed, mGreen, mBlue;  // 0..255
    uint32_t mKey;                // 0x00RRGGBB
    uint32_t mShade[256];
    uint32_t mHighlight[256];
    uint16_t mShade16[256];
    uint16_t mHighlight16[256];
    CPB_MaterialTable* mNext{};     // owned by the list: the next of the same chain
    CPB_BaseObject* mAttachment{};  // owns
};

class CPB_MaterialList {
public:
    enum : unsigned { kChains = 2048 };
    CPB_MaterialList() = default;
    ~CPB_MaterialList();
    CPB_MaterialList(const CPB_MaterialList&) = delete;
    CPB_MaterialList& operator=(const CPB_MaterialList&) = delete;

    // The table of the colour quantised to R, G, B = floor(255 c) (chain 4 R + 2 G + B), made and
    // filled at the chain's tail when missing; it becomes the current table with `key`. Null only
    // out of memory.
    CPB_MaterialTable* FindMaterialTable(CPB_Point3d* colour, float key);
    // Deletes every table; the chains are empty afterwards.
    void Clear();

    CPB_MaterialTable* mChains[kChains]{};
    CPB_MaterialTable* mCurrent{};  // borrows one of the chains'
    float mCurrentKey{-1.0f};
};
