// CPB_ScannerIntensity and CPB_ScannerSketch in least form: the fields the render context sets
// and the plane operations its decoders call, which only log to mLog and draw nothing. The
// intensity-scanner work replaces them, keeping the fields.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>

class CPB_ScannerIntensity : public CPB_Scanner {
public:
    using CPB_Scanner::ScanPlane;
    virtual void ScanPlane(CPB_Point3d*, float*, const unsigned int* indices, const unsigned int*,
                           unsigned int n)
    {
        if (mLog)
            mLog->Add("ScanPlaneI", indices, n);
    }
    virtual void ScanPlane_NP(CPB_Point3d*, float*, const unsigned int* indices, const unsigned int*,
                              unsigned int n)
    {
        if (mLog)
            mLog->Add("ScanPlaneI_NP", indices, n);
    }
    int UpdateScanner() override { return CallUpdateHook(); }

    const uint32_t* mColorTable32{};  // borrows 512 pixels
    const uint16_t* mColorTable16{};  // borrows 512 pixels
    float mDIDX{}, mDIDY{};
    int32_t mIStepX{}, mIStepY{};
    int32_t mRefI{};
    CPB_ScanLog* mLog{};  // borrows
};

class CPB_ScannerSketch : public CPB_ScannerIntensity {
public:
    uint32_t mSketchColorLow{};
    uint32_t mSketchColorMid{};
    uint32_t mSketchColorHigh{};
};
