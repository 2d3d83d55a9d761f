// CPB_LineScannerEnv: the line scanner of the environment render modes: lines lit per pixel by the
// environment map (256 x 256, 32-bit) through the texture multiply tables, with the material
// colour or a texel times it. Borrows the map and texture like its base.
#pragma once

#include "PlatformBasics/PB_3d/PB_LineScanner.h"

class CPB_LineScannerEnv : public CPB_LineScanner {
public:
    using CPB_LineScanner::RealLineTo;
    CPB_LineScannerEnv();
    ~CPB_LineScannerEnv() override = default;
    // The material colour: its multiply-table rows, and with mEnvTextureMode the texel scales.
    void SetColor(CPB_Point3d* color) override;
    // Lit line: e0, e1 environment coordinates (0..1) of the ends. Needs the environment map.
    void RealLineTo(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point3d& p1, CPB_Point3d& e1) override;
    // Lit textured line; also needs a 32-bit texture.
    void RealLineTo(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point2d& uv0, CPB_Point3d& p1, CPB_Point3d& e1,
                    CPB_Point2d& uv1) override;

    void LowLevelHorizontalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelHorizontalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelVerticalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t y1);
    void LowLevelVerticalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t y1);

    uint8_t mEnvTextureMode{0};     // render mode 12: texel times material colour
    int32_t mEnvColorRow[3]{};      // R, G, B: (c8 >> 3) << 8, a row of a 32-bit multiply table
    int32_t mEnvColorRowHalf[3]{};  // the same in a 16-bit table (128 entries a row)
    int32_t mU2{}, mV2{};           // texture u, v at the start, texels * 2^17
    int32_t mUStep2{}, mVStep2{};
    int32_t mEnvColorScale[3]{256, 256, 256};  // 1..256, applied to texel channels

private:
    void LitLine(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point2d* uv0, CPB_Point3d& p1, CPB_Point3d& e1,
                 CPB_Point2d* uv1);
    template <bool k16, bool kVert>
    void LitColor(int32_t s, int32_t minor0, int32_t major0, int32_t major1);
    bool mTextured{false};  // the line being drawn is the lit textured one
};

// SelectMIP for the lit textured line: the level from mUStep2, mVStep2, which it shifts with mU2, mV2.
void SelectMIPLight(CPB_MipMap* map, CPB_LineScannerEnv* line);
