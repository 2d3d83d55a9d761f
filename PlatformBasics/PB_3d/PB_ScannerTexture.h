// CPB_ScannerTextureRGB and CPB_ScannerTexture in least form: the fields the render context sets
// and the plane operations its decoders call, which only log to mLog and draw nothing. The
// texture-scanner work replaces them, keeping the fields.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"

#include <cstdint>

class CPB_ScannerTextureRGB : public CPB_ScannerGouraud {
public:
    using CPB_ScannerGouraud::ScanPlane;
    virtual void ScanPlaneUV(CPB_Point3d*, CPB_Point3d*, CPB_Point2d*, const unsigned* idx, const unsigned*,
                             const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneUV_RGB", idx, n);
    }
    virtual void ScanPlaneUV_NP(CPB_Point3d*, CPB_Point3d*, CPB_Point2d*, const unsigned* idx,
                                const unsigned*, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneUV_RGB_NP", idx, n);
    }
    int UpdateScanner() override { return CallUpdateHook(); }

    PB_ScanProc mAffineProc{LocalScanTwoEdgesNULL};
    PB_ScanProc mPerspectiveProc{LocalScanTwoEdgesNULL};
    uint8_t mTextureAlpha{0};    // render hint 6
    uint8_t mPlanarPolygons{0};  // render hint 5
    CPB_ScanLog* mLog{};         // borrows
};

class CPB_ScannerTexture : public CPB_ScannerTextureRGB {
public:
    using CPB_ScannerTextureRGB::ScanPlaneUV;
    using CPB_ScannerTextureRGB::ScanPlaneUV_NP;
    virtual void ScanPlaneUV(CPB_Point3d*, CPB_Point2d*, const unsigned* idx, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneUV", idx, n);
    }
    virtual void ScanPlaneUV_NP(CPB_Point3d*, CPB_Point2d*, const unsigned* idx, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneUV_NP", idx, n);
    }

    uint32_t mPlaneColor{};  // render hint 7
};
