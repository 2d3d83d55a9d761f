// CPB_ScannerEnv: the polygon scanner of environment-mapped polygons. Every vertex carries two
// environment coordinates (nominally 0..1 over the environment map), which the scanner sets up as
// screen-linear planes in the red and green colour slots (x 2^25, never perspective-corrected nor
// scaled by the texture); with texture coordinates as well it sets up the texture planes of the
// texture scanners. It borrows the environment map, textures and mip maps; it owns nothing.
//
// Field names of other renderer code (aliases) are given beside each field; mEnvShift
// (CPB_Scanner) is mEnvSizeLog2 and mLightShift.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include <cstdint>
#include <vector>

class CPB_ScannerEnv : public CPB_ScannerTexture {
public:
    // Perspective correction on, planar polygons and texel alpha off, colour (1.0, 0.5, 0.8).
    CPB_ScannerEnv();

    // Builds the multiply tables, runs the hook, then chooses the members: mScanProc without
    // texture coordinates, mAffineProc and mPerspectiveProc with them, by bump texture, texel
    // alpha, light-map mode (LightMapFunc) and filtering.
    int UpdateScanner() override;

    // The material colour, each channel trunc(c x 65536) >> 8 clamped to 0..255, with its
    // multiply-table rows; null changes nothing.
    virtual void SetColor(CPB_Point3d* colour);
    // The convex polygon pts[idx[i]] with environment coordinates env[envIdx[i]] (null envIdx:
    // idx) through the environment-only member in mScanProc; planes from the first three
    // vertices; no mip level is selected.
    virtual void ScanPlaneEnv(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx,
                              unsigned n);
    // The fan (0, 1, 2), (0, 2, 3), ... through ScanPlaneEnv, each triangle with its own planes.
    virtual void ScanPlaneEnv_NP(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx,
                                 const unsigned* envIdx, unsigned n);
    // The same with texture coordinates uvs[uvIdx[i]] (a null index list: idx), drawn with
    // mPerspectiveProc or mAffineProc; mScanProc is restored afterwards. Without a texture the
    // polygon is drawn with the environment-only member.
    virtual void ScanPlaneEnvUV(CPB_Point3d* pts, CPB_Point2d* env, CPB_Point2d* uvs, const unsigned* idx,
                                const unsigned* envIdx, const unsigned* uvIdx, unsigned n);
    virtual void ScanPlaneEnvUV_NP(CPB_Point3d* pts, CPB_Point2d* env, CPB_Point2d* uvs, const unsigned* idx,
                                   const unsigned* envIdx, const unsigned* uvIdx, unsigned n);

    int32_t mEnvColor[3]{};     // material R, G, B 0..255 (mColorR, mColorG, mColorB; the tint mTintR..B)
    int32_t mEnvColorRow[3]{};  // (channel >> 3) << 8: 32-bit multiply-table rows (mFlatRow32R, mColorRowR32)
    int32_t mEnvColorRowHalf[3]{};  // mEnvColorRow >> 1: 16-bit table rows (mFlatRow16R, mColorRowR16)
    uint8_t mEnvTextureMode{0};     // render mode 12: texel channels scaled by mEnvColor (mUseColor, mTintOn)

private:
    // The environment coordinates of the first three vertices as colour planes' input.
    void FirstThree(CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx, CPB_Point3d out[3]) const;
};

// The environment scanner's selection in light-map mode: the map-alpha members, fine bilinear
// when filtering.
void LightMapFunc(CPB_ScannerEnv* scanner);

// The point-sampled members of the environment scanner, rows of the variant table: environment
// only, environment and texture, pushed by the second texture, with texel alpha and with the
// map's alpha, per destination depth (their depth-only members are among PB_TextureMembers()),
// gathered from their units.
constexpr size_t kPB_EnvMemberCount = 216;
const std::vector<SPB_EdgeScannerRow>& PB_EnvMembers32();
const std::vector<SPB_EdgeScannerRow>& PB_EnvMembers16();
