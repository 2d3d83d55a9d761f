// CPB_LineScanner in least form: the fields the render context writes, its virtual operations in
// slot order and the setters the context calls. Lines and points are only logged to mLog; the
// line-scanner work replaces the class, keeping the fields.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_MipMap;
class IPB_Context3d;

class CPB_LineScanner {
public:
    typedef void (*PixelHook)(int x, int y, unsigned weight, uint32_t data);
    typedef void (*PickProc)(int depth, uint32_t id, uint32_t subId, int x, int y, void* context);

    CPB_LineScanner() { BuildAlpha(); }
    virtual void UpdateTextureScale()
    {
        mUScale = mTextureScaleU / 256.0f;
        mVScale = mTextureScaleV / 256.0f;
    }
    virtual ~CPB_LineScanner() = default;
    virtual void SetColor(unsigned color) { mColor = color; }
    // Each channel trunc(c * 65536) >> 8, clamped to 0..255, packed 0x00RRGGBB.
    virtual void SetColor(CPB_Point3d* color)
    {
        if (color)
            mColor = Channel(color->x) << 16 | Channel(color->y) << 8 | Channel(color->z);
    }
    virtual void RealLineTo(float, float, float, float) { Log("RealLineTo2D", nullptr, 0); }
    virtual void PlotPoint(float, float) { Log("PlotPoint2D", nullptr, 0); }
    virtual void PlotPoint(CPB_Point3d*, unsigned i) { Log("PlotPoint", &i, 1); }
    virtual void RealLineTo(CPB_Point3d*, unsigned a, unsigned b) { Log2("RealLineTo", a, b); }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point3d*, unsigned a, unsigned b) { Log2("RealLineToC", a, b); }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point2d*, unsigned a, unsigned b)
    {
        Log2("RealLineToUV", a, b);
    }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point3d*, CPB_Point2d*, unsigned a, unsigned b)
    {
        Log2("RealLineToCUV", a, b);
    }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point3d*, unsigned* ia, unsigned*)
    {
        Log("RealLineToC", ia, 2);
    }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point2d*, unsigned* ia, unsigned*)
    {
        Log("RealLineToUV", ia, 2);
    }
    virtual void RealLineTo(CPB_Point3d*, CPB_Point3d*, CPB_Point2d*, unsigned* ia, unsigned*, unsigned*)
    {
        Log("RealLineToCUV", ia, 2);
    }
    virtual void RealLineTo(CPB_Point3d&, CPB_Point3d&) { Log("RealLineToP", nullptr, 0); }
    virtual void PlotPoint(CPB_Point3d&) { Log("PlotPointP", nullptr, 0); }
    virtual void RealLineTo(CPB_Point3d&, CPB_Point3d&, CPB_Point3d&, CPB_Point3d&)
    {
        Log("RealLineToPC", nullptr, 0);
    }
    virtual void RealLineTo(CPB_Point3d&, CPB_Point3d&, CPB_Point2d&, CPB_Point3d&, CPB_Point3d&,
                            CPB_Point2d&)
    {}

    // 0 colour texture, 2 environment map; null detaches.
    void SetTexture(CPB_PixelBucket* texture, unsigned int channel)
    {
        if (channel == 2) {
            mEnvTexture = texture;
            return;
        }
        mTexture = texture;
        mUMask0 = mUMask = texture && texture->width > 0 ? unsigned(texture->width - 1) : 0;
        mVMask0 = mVMask = texture && texture->height > 0 ? unsigned(texture->height - 1) : 0;
    }
    void SetAntiAlias(unsigned char on) { mAntiAlias = on; }
    // Above 256 counts as 256; the weights are rebuilt only when the value changes.
    void SetAlpha(unsigned int alpha)
    {
        alpha = alpha > 256 ? 256 : alpha;
        if (alpha == mOpacity)
            return;
        mOpacity = alpha;
        BuildAlpha();
    }

    uint8_t mAntiAlias{1};
    uint32_t mDashMask{0};
    uint32_t mColor{0};
    uint8_t mCoverageAlpha[257]{};
    uint8_t mCoverageAlpha16[33]{};
    uint8_t mZWrite{0};
    int32_t mHalfWidth{0x8000};
    int32_t mMinorStart{0};
    CPB_Rect mClip{};
    CPB_PixelBucket* mBucket{};  // borrows the context's colour bucket
    int32_t* mZBuffer{};         // borrows
    int32_t mZOffset{0};
    uint32_t mOpacity{256};
    CPB_PixelBucket* mTexture{};     // borrows
    CPB_PixelBucket* mEnvTexture{};  // borrows
    uint32_t mUMask{}, mVMask{};
    PixelHook mPixelHook{};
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
    IPB_Context3d* mOwner{};  // the context that owns this scanner (plain line scanner only)
    CPB_ScanLog* mLog{};      // borrows

protected:
    static unsigned Channel(float c)
    {
        const float s = c * 65536.0f;
        if (!(s > 0.0f))
            return 0;
        if (s >= 65536.0f)
            return 255;
        return unsigned(s) >> 8;
    }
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

private:
    void BuildAlpha()
    {
        for (unsigned c = 0; c <= 256; ++c)
            mCoverageAlpha[c] = uint8_t(((c * mOpacity) >> 8) > 255 ? 255 : (c * mOpacity) >> 8);
        for (unsigned c = 0; c <= 32; ++c)
            mCoverageAlpha16[c] =
                uint8_t(((c * mOpacity) >> 8) > 31 ? 31 : (c * mOpacity) >> 8);  // 5-bit weights
    }
};
