// CPB_ScannerEnv in least form: the fields the render context sets and the environment plane
// operations its decoders call, which only log to mLog and draw nothing. The environment-scanner
// work replaces it, keeping the fields.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include <cstdint>

class CPB_ScannerEnv : public CPB_ScannerTexture {
public:
    virtual void SetColor(CPB_Point3d* colour)
    {
        if (!colour)
            return;
        const float c[3] = {colour->x, colour->y, colour->z};
        for (int i = 0; i < 3; ++i) {
            const float s = c[i] * 65536.0f;
            int v = s >= 16777216.0f ? 255 : s > 0.0f ? int(s) >> 8 : 0;
            v = v > 255 ? 255 : v;
            mEnvColor[i] = v;
            mEnvColorRow[i] = (v >> 3) << 8;
            mEnvColorRowHalf[i] = mEnvColorRow[i] >> 1;
        }
    }
    virtual void ScanPlaneEnv(CPB_Point3d*, CPB_Point2d*, const unsigned* idx, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneEnv", idx, n);
    }
    virtual void ScanPlaneEnv_NP(CPB_Point3d*, CPB_Point2d*, const unsigned* idx, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneEnv_NP", idx, n);
    }
    virtual void ScanPlaneEnvUV(CPB_Point3d*, CPB_Point2d*, CPB_Point2d*, const unsigned* idx,
                                const unsigned*, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneEnvUV", idx, n);
    }
    virtual void ScanPlaneEnvUV_NP(CPB_Point3d*, CPB_Point2d*, CPB_Point2d*, const unsigned* idx,
                                   const unsigned*, const unsigned*, unsigned n)
    {
        if (mLog)
            mLog->Add("ScanPlaneEnvUV_NP", idx, n);
    }

    int32_t mEnvColor[3]{};
    int32_t mEnvColorRow[3]{};
    int32_t mEnvColorRowHalf[3]{};
    uint8_t mEnvTextureMode{0};  // render mode 12
};
