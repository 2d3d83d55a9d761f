// CPB_ScannerGouraud: the polygon scanner for smooth-shaded polygons. It adds colour planes to
// the depth plane of CPB_Scanner and chooses an edge-scanner member to interpolate them per pixel;
// it also carries the texture state of the texture scanners derived from it. It borrows its
// textures, mip maps and the environment and background buckets' pixels; it owns nothing.
//
// Colours: float channels in x, y, z with 1.0 = 256 steps of an 8-bit channel, or packed words
// 0x??RRGGBB. Colour planes hold a level with 17 fraction bits (25 bits for 1.0).
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>

class CPB_MipMap;

class CPB_ScannerGouraud : public CPB_Scanner {
public:
    CPB_ScannerGouraud();
    ~CPB_ScannerGouraud() override;

    using CPB_Scanner::ScanPlane;
    // One polygon with a float colour per vertex: colors[colorIndices[i]], or colors[indices[i]]
    // when colorIndices is null (indices null: the vertex number). n from 3 to 512.
    virtual void ScanPlane(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                           const unsigned int* colorIndices, unsigned int n);
    // The fan (0, 1, 2), (0, 2, 3), ... through the float ScanPlane, each triangle with its own planes.
    virtual void ScanPlane_NP(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                              const unsigned int* colorIndices, unsigned int n);
    // Packed colours colors[indices[i]]; each channel byte goes through gRemapByte first.
    virtual void ScanPlane(CPB_Point3d* points, unsigned int* colors, const unsigned int* indices,
                           unsigned int n);

    // The Gouraud members by draw flags, depth buffer, opacity and bucket depth (16 or 32), else
    // LocalScanTwoEdgesNULL. Returns the update hook's nonzero result, else 0.
    int UpdateScanner() override;
    // which 0: mTexture, else mTexture2; masks and scales then follow the reference texture
    // (mTexture, else mTexture2).
    void SetTexture(CPB_PixelBucket* bucket, unsigned int which);
    void UpdateTextureScale();
    // mBumpOffsets[i] = ((i - 7) * trunc(strength * 1024)) >> 8.
    void SetBumpStrength(float strength);

    uint8_t mPerspectiveCorrect{1};
    uint8_t mTextureFiltering{0};  // mBilinear
    uint8_t mTextureClamping{0};
    CPB_PixelBucket* mTexture{};   // borrows
    CPB_PixelBucket* mTexture2{};  // borrows (mBumpTexture)
    CPB_MipMap* mMipMap{};         // borrows
    CPB_MipMap* mMipMap2{};        // borrows
    int8_t mBumpOffsets[16];       // by a 4-bit texel value; 4 * i - 28 by default
    uint32_t mUMask{}, mUMask0{};  // texture width - 1 (current level, level 0; mTexWidthMask, mTexUMask)
    uint32_t mVMask{}, mVMask0{};  // texture height - 1 (mTexHeightMask, mTexVMask)
    float mTexScaleU{1.0f}, mTexScaleV{1.0f};
    float mUScale{1.0f}, mVScale{1.0f};  // width * mTexScaleU / 256, height * mTexScaleV / 256
    float mTexOffsetU{}, mTexOffsetV{};
    CPB_PixelBucket mEnvBucket{};   // environment or light map (pixels borrowed; mLightMap/mEnvPixels,
                                    // mLightRowBytes/mEnvRowBytes)
    CPB_PixelBucket mBackBucket{};  // background of the 8-bit-texel members (pixels borrowed; mBlendSource)
    uint8_t mLightMapMode{0};

private:
    // The edge table of a polygon that can be drawn (n 3..512, a span procedure chosen), else 0.
    unsigned BeginPolygon(CPB_Point3d* points, const unsigned int* indices, unsigned int n);
    // The walk with mScanProc once the depth and colour planes are set.
    void Walk(unsigned edges);
};

// 32 - log2(size) for the powers of two 2..4096, else 32.
unsigned ShiftDiff(unsigned int size);

// The 28 Gouraud members of the variant table (two point-sampled pixel classes).
extern const SPB_EdgeScannerRow gPB_GouraudMembers[28];
