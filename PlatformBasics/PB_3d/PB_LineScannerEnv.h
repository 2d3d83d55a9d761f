// CPB_LineScannerEnv in least form: the line scanner of the environment modes with its mode-12
// switch; its environment lines are only logged. The environment line work replaces it.
#pragma once

#include "PlatformBasics/PB_3d/PB_LineScanner.h"

class CPB_LineScannerEnv : public CPB_LineScanner {
public:
    using CPB_LineScanner::RealLineTo;
    void SetColor(CPB_Point3d* color) override { CPB_LineScanner::SetColor(color); }
    void RealLineTo(CPB_Point3d&, CPB_Point3d&, CPB_Point3d&, CPB_Point3d&) override
    {
        Log("RealLineToEnv", nullptr, 0);
    }
    void RealLineTo(CPB_Point3d&, CPB_Point3d&, CPB_Point2d&, CPB_Point3d&, CPB_Point3d&,
                    CPB_Point2d&) override
    {
        Log("RealLineToEnvUV", nullptr, 0);
    }

    uint8_t mEnvTextureMode{0};  // render mode 12
};
