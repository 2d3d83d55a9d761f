// CPB_LineScanner: lines and points in screen pixels into a 16- or 32-bit bucket: 2D lines (flat
// colour, opacity, dash), depth lines, colour and texture lines, and 13-pixel points, anti-aliased
// per column or row. It borrows the bucket, depth buffer and textures the context points it at.
//
// Fixed point: coordinates 16.16, depth z * 2^27 (larger is nearer), colour channels 1.0 = 2^25,
// texture coordinates texels * 2^17. Clip rectangle right and bottom exclusive. Each primitive is
// also logged to mLog when set (the context's tests count primitives that way).
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_MipMap;
class IPB_Context3d;

// Entry i = 16 / (i - 1023.5): reciprocal of the centre of the 1/16-pixel cell floor((d + 64) * 16).
extern float gDivTable[2048];
// Fills gDivTable (once for the process; later calls find it filled).
void SetupTable();
// Number of significant bits of n: 0 for 0, 1 for 1, 2 for 2..3, 3 for 4..7 ...
unsigned LLameCountBits(unsigned n);
// One-shot switch: the next six- or ten-value clip on this thread keeps the clip box unnarrowed
// by the bucket's one-pixel margin. Set by the colour-line set-ups, cleared by every such clip.
extern thread_local bool gClipOutsideHack;
// Added to depth by the 32-bit depth and colour lines and by points (units of 2^-27).
constexpr int32_t zbiasValue = 600;

class CPB_LineScanner {
public:
    typedef void (*PixelHook)(int x, int y, unsigned weight, uint32_t data);
    typedef void (*PickProc)(int depth, uint32_t id, uint32_t subId, int x, int y, void* context);

    CPB_LineScanner();
    virtual void UpdateTextureScale();
    virtual ~CPB_LineScanner() = default;
    virtual void SetColor(unsigned color) { mColor = color; }
    // Each channel trunc(c * 65536) >> 8, clamped to 0..255, packed 0x00RRGGBB.
    virtual void SetColor(CPB_Point3d* color);
    // 2D line: flat colour, no depth, opacity and dash pattern.
    virtual void RealLineTo(float x0, float y0, float x1, float y1);
    // A point without depth test or write.
    virtual void PlotPoint(float x, float y);
    virtual void PlotPoint(CPB_Point3d* pts, unsigned i);
    virtual void RealLineTo(CPB_Point3d* pts, unsigned a, unsigned b);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, unsigned a, unsigned b);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point2d* uvs, unsigned a, unsigned b);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, CPB_Point2d* uvs, unsigned a, unsigned b);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, unsigned* ia, unsigned* ib);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point2d* uvs, unsigned* ia, unsigned* ib);
    virtual void RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, CPB_Point2d* uvs, unsigned* ia, unsigned* ib,
                            unsigned* ic);
    // Depth line in mColor (x, y pixels, z depth before scaling).
    virtual void RealLineTo(CPB_Point3d& p0, CPB_Point3d& p1);
    virtual void PlotPoint(CPB_Point3d& p);
    // Colour line: c0, c1 colours (0..1), or texture u, v when mTexture is a 32-bit texture.
    virtual void RealLineTo(CPB_Point3d& p0, CPB_Point3d& c0, CPB_Point3d& p1, CPB_Point3d& c1);
    // Drawn by the environment line scanner only; nothing here.
    virtual void RealLineTo(CPB_Point3d& p0, CPB_Point3d& c0, CPB_Point2d& uv0, CPB_Point3d& p1,
                            CPB_Point3d& c1, CPB_Point2d& uv1);

    // Depth line always through the clipper, with an exact reciprocal.
    void RealLineTo(float x0, float y0, float z0, float x1, float y1, float z1);
    void PlotPoint(float x, float y, float z);

    // 0 colour texture, 2 environment map; a null, empty or not power-of-two bucket leaves none.
    void SetTexture(CPB_PixelBucket* texture, unsigned int channel);
    void RestoreTexture();
    void SetAntiAlias(unsigned char on) { mAntiAlias = on; }
    // Opacity 0..256 (more counts as 256); nothing happens when it equals mOpacity.
    void SetAlpha(unsigned int alpha);
    // table: 256 bytes, the opacity wanted at each coverage; always rebuilds.
    void SetAlpha(const unsigned char* table);

    // Clippers: true when something is left; the ends move in place. Pick mode reports instead.
    bool ClipRealLine(float& x0, float& y0, float& x1, float& y1);
    bool ClipRealLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1);
    bool ClipRealLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1, CPB_Point3d** a0,
                      CPB_Point3d** a1, CPB_Point3d** b0, CPB_Point3d** b1);
    int PickClipRealLine(float x0, float y0, float z0, float x1, float y1, float z1);
    int PickClipRealPoint(float x, float y, float z);

    // Low-level procedures (16.16 arguments; slope = minor change per major pixel; major start <=
    // major end). 2D lines:
    void LowLevelHorizontalLine(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelHorizontalLine16(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelVerticalLine(int32_t s, int32_t x0, int32_t y0, int32_t y1);
    void LowLevelVerticalLine16(int32_t s, int32_t x0, int32_t y0, int32_t y1);
    // Depth lines, z step and z0 in depth units; the set-up keeps them one pixel inside the bucket.
    void LowLevelHorizontalLine(int32_t s, int32_t x0, int32_t y0, int32_t x1, int32_t zStep, int32_t z0);
    void LowLevelHorizontalLine16(int32_t s, int32_t x0, int32_t y0, int32_t x1, int32_t zStep, int32_t z0);
    void LowLevelVerticalLine(int32_t s, int32_t x0, int32_t y0, int32_t y1, int32_t zStep, int32_t z0);
    void LowLevelVerticalLine16(int32_t s, int32_t x0, int32_t y0, int32_t y1, int32_t zStep, int32_t z0);
    // Colour lines: depth and channels from mZStart, mU, mV, mBlue and their steps.
    void LowLevelHorizontalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelHorizontalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t x1);
    void LowLevelVerticalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t y1);
    void LowLevelVerticalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t y1);

    // mHalfWidth and mMinorStart of a line from (x0, y0) (its start) to (x1, y1).
    void SetupAntiAlias(float x0, float y0, float x1, float y1, bool xMajor);

    uint8_t mAntiAlias{1};
    uint32_t mDashMask{0};  // a step whose counter & mask is nonzero draws nothing
    uint32_t mColor{0};     // 0x00RRGGBB
    uint8_t mCoverageAlpha[257]{};
    uint8_t mCoverageAlpha16[33]{};
    uint8_t mZWrite{0};
    int32_t mHalfWidth{0x8000};  // 16.16, half the minor extent of a one-pixel line
    int32_t mMinorStart{0};      // 16.16, minor coordinate at the far edge of the first pixel
    CPB_Rect mClip{};
    CPB_PixelBucket* mBucket{};  // borrows the context's colour bucket
    int32_t* mZBuffer{};         // borrows
    int32_t mZOffset{0};
    uint32_t mOpacity{256};
    CPB_PixelBucket* mTexture{};     // borrows (a mip level while a mip-mapped line draws)
    CPB_PixelBucket* mEnvTexture{};  // borrows
    uint32_t mUMask{}, mVMask{};
    PixelHook mPixelHook{};  // set: pixels go to it instead of the bucket
    uint32_t mPixelHookData{};
    uint8_t mPicking{0};
    uint32_t mPickID{}, mPickSubID{};
    PickProc mPickProc{};
    void* mPickContext{};
    float mUScale{1.0f / 256.0f}, mVScale{1.0f / 256.0f};
    float mTextureScaleU{1.0f}, mTextureScaleV{1.0f};
    float mTexOffsetU{0.0f}, mTexOffsetV{0.0f};
    int32_t mU{}, mV{}, mBlue{};
    int32_t mUStep{}, mVStep{}, mBlueStep{};
    int32_t mZStart{}, mZStep{};
    CPB_MipMap* mMipMap{};  // borrows
    uint32_t mUMask0{}, mVMask0{};
    CPB_PixelBucket* mTexture0{};  // borrows: the texture as SetTexture set it
    IPB_Context3d* mOwner{};       // the context that owns this scanner (plain line scanner only)
    CPB_ScanLog* mLog{};           // borrows

protected:
    void Log(const char* op, const unsigned* idx, unsigned n)
    {
        if (mLog)
            mLog->Add(op, idx, n, mColor);
    }
    void Log2(const char* op, unsigned a, unsigned b)
    {
        const unsigned ab[2] = {a, b};
        Log(op, ab, 2);
    }
    // Runs f with logging off, so a primitive drawn through another form is logged once.
    template <class F>
    void Unlogged(F f)
    {
        CPB_ScanLog* log = mLog;
        mLog = nullptr;
        f();
        mLog = log;
    }
    bool ClipCore(float xmin, float ymin, float xmax, float ymax, float& x0, float& y0, float& z0, float& x1,
                  float& y1, float& z1, CPB_Point3d** a0, CPB_Point3d** a1, CPB_Point3d** b0,
                  CPB_Point3d** b1);

private:
    template <bool k16, bool kVert>
    void Line2D(int32_t s, int32_t minor0, int32_t major0, int32_t major1);
    template <bool k16, bool kVert>
    void LineDepth(int32_t s, int32_t minor0, int32_t major0, int32_t major1, int32_t zStep, int32_t z0);
    template <bool k16, bool kVert>
    void LineColor(int32_t s, int32_t minor0, int32_t major0, int32_t major1);
    void DepthLine(float x0, float y0, float z0, float x1, float y1, float z1, bool exact, bool fast);
};

// The level of a textured line from its steps: shifts the line's coordinates, steps and masks
// and points its texture at the level.
void SelectMIP(CPB_MipMap* map, CPB_LineScanner* line);
