// CPB_ScannerPick in least form: the pick fields and hit records the render context reads and
// writes, and a ScanPlane that only logs to mLog. The pick-scanner work replaces it, keeping the
// fields and records.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>

class CPB_ScannerPick : public CPB_Scanner {
public:
    // A hit: identifier, depth (27 fraction bits, larger nearer), pixel column and row.
    struct sZID {
        uint64_t id;
        int32_t depth;
        int32_t x;
        int32_t y;
    };
    struct sZIDXY {
        uint64_t id;
        int32_t depth;
        int32_t x;
        int32_t y;
    };

    CPB_ScannerPick()
    {
        mZIDs.SetFlags(CPB_Array<sZID>::kZeroFill);
        mZIDXYs.SetFlags(CPB_Array<sZIDXY>::kZeroFill);
    }
    void ScanPlane(CPB_Point3d*, const unsigned int* indices, unsigned int n, unsigned int value) override
    {
        if (mLog)
            mLog->Add("ScanPlanePick", indices, n, value);
    }
    int UpdateScanner() override { return CallUpdateHook(); }

    uint8_t mPickMode{1};  // 1 identifier hits, 2 shadow depths
    uint8_t mPickXY{0};    // hits carry their pixels (render hint 16)
    uint64_t mPickID{};
    CPB_Array<sZID> mZIDs;
    CPB_Array<sZIDXY> mZIDXYs;
    CPB_PixelBucket* mShadowBucket{};  // borrows the context's
    CPB_ScanLog* mLog{};               // borrows
};
