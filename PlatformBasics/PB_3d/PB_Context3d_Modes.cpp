// Render modes, draw flags, hints and opacity of the render context, and how its state reaches
// the scanners (by level) and the decoders.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <cmath>

namespace {

bool PowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Pick records of the line scanner, without and with the pixel.
void AddPick(int depth, uint32_t id, uint32_t subId, int x, int y, void* context)
{
    CPB_ScannerPick& pick = static_cast<CPB_Context3d*>(context)->mScannerPick;
    if (pick.mZIDs.SetSpace(pick.mZIDs.Count() + 1, 1))
        pick.mZIDs.Append({{id, subId}, depth, x, y});
}

void AddPickXY(int depth, uint32_t id, uint32_t subId, int x, int y, void* context)
{
    CPB_ScannerPick& pick = static_cast<CPB_Context3d*>(context)->mScannerPick;
    if (pick.mZIDXYs.SetSpace(pick.mZIDXYs.Count() + 1, 1))
        pick.mZIDXYs.Append({{id, subId}, depth, x, y});
}

}  // namespace

void PB_C3D_AddPickProc(int depth, uint32_t id, uint32_t subId, int x, int y, void* context)
{
    AddPick(depth, id, subId, x, y, context);
}

void PB_C3D_AddPickProcXY(int depth, uint32_t id, uint32_t subId, int x, int y, void* context)
{
    AddPickXY(depth, id, subId, x, y, context);
}

// ---------------------------------------------------------------------------------------------
// Decoders

void CPB_Context3d::WireDecoders()
{
    ForEachDecoder([&](Decoder_Base& d) { d.mContext = this; });
    auto pair = [&](Decoder& d, DecoderClipped& c, CPB_Scanner* s, CPB_LineScanner* line) {
        d.mScanner = c.mScanner = s;
        d.mLineScanner = c.mLineScanner = line;
    };
    pair(mDecoderF, mDecoderFC, &mScanner, &mLineScanner);
    pair(mDecoderG, mDecoderGC, &mScannerG, &mLineScanner);
    pair(mDecoderI, mDecoderIC, &mScannerI, &mLineScanner);
    pair(mDecoderS, mDecoderSC, &mScannerS, &mLineScanner);
    pair(mDecoderW, mDecoderWC, nullptr, &mLineScanner);
    pair(mDecoderP, mDecoderPC, nullptr, &mLineScanner);
    pair(mDecoderT, mDecoderTC, &mScannerT, &mLineScanner);
    mDecoderT.mScanner2 = mDecoderTC.mScanner2 = &mScannerTRGB;
    pair(mDecoderE, mDecoderEC, &mScannerE, &mLineScannerEnv);
    pair(mDecoderET, mDecoderETC, &mScannerE, &mLineScannerEnv);
    pair(mDecoderPick, mDecoderPickC, &mScannerPick, &mLineScanner);
    mDecoderPick.mUseFixedValue = mDecoderPickC.mUseFixedValue = 1;
    mDecoderFC.mTwin = &mDecoderF;
    mDecoderGC.mTwin = &mDecoderG;
    mDecoderIC.mTwin = &mDecoderI;
    mDecoderSC.mTwin = &mDecoderS;
    mDecoderWC.mTwin = &mDecoderW;
    mDecoderPC.mTwin = &mDecoderP;
    mDecoderTC.mTwin = &mDecoderT;
    mDecoderEC.mTwin = &mDecoderE;
    mDecoderETC.mTwin = &mDecoderET;
    mDecoderPickC.mTwin = &mDecoderPick;
}

Decoder_Base* CPB_Context3d::GetDecoder(int mode)
{
    switch (mode < 0 ? int(mRenderMode) : mode) {
        case 1:
            return &mDecoderI;
        case 2:
            return &mDecoderS;
        case 3:
            return &mDecoderF;
        case 4:
        case 6:
            return &mDecoderT;
        case 7:
            return &mDecoderW;
        case 8:
            return &mDecoderP;
        case 9:
        case 13:
            return &mDecoderPick;
        case 10:
            return &mDecoderE;
        case 11:
        case 12:
            return &mDecoderET;
        default:
            return &mDecoderG;
    }
}

Decoder_Base* CPB_Context3d::GetDecoderClipped(int mode)
{
    switch (mode < 0 ? int(mRenderMode) : mode) {
        case 1:
            return &mDecoderIC;
        case 2:
            return &mDecoderSC;
        case 3:
            return &mDecoderFC;
        case 4:
        case 6:
            return &mDecoderTC;
        case 7:
            return &mDecoderWC;
        case 8:
            return &mDecoderPC;
        case 9:
        case 13:
            return &mDecoderPickC;
        case 10:
            return &mDecoderEC;
        case 11:
        case 12:
            return &mDecoderETC;
        default:
            return &mDecoderGC;
    }
}

Decoder_Base* CPB_Context3d::GetDecoderBase(int mode)
{
    return mZClipped ? GetDecoderClipped(mode) : GetDecoder(mode);
}

void CPB_Context3d::UpdateDecoders(CPB_Point3d point, unsigned int level)
{
    mProjectOffset = point;
    ForEachDecoder([&](Decoder_Base& d) { d.Update(this, level); });
}

// ---------------------------------------------------------------------------------------------
// Render modes

void CPB_Context3d::SetRenderMode(ERender mode)
{
    if (mode != mRenderMode && (mode == kRenderPick || mode == kRenderShadow)) {
        mScannerPick.mPickMode = mode == kRenderShadow ? 2 : 1;
        mScannerPick.UpdateScanner();
    }
    mRenderMode = mode;
    mDecoder = GetDecoder(-1);
    mDecoderClipped = GetDecoderClipped(-1);
    SetTextureMode();
}

IPB_Context3d::ERender CPB_Context3d::GetRenderMode()
{
    return mRenderMode;
}

void CPB_Context3d::SetTextureMode()
{
    const int mode = mRenderMode;
    mScannerE.mEnvTextureMode = mLineScannerEnv.mEnvTextureMode = mode == kRenderEnvTexture2;
    if (!(mode == kRenderGouraudTexture && mTexturePtr))
        mScannerG.mTexture = nullptr;
    const bool textured = mode == 4 || mode == 5 || mode == 6 || mode == 10 || mode == 11 || mode == 12;
    CPB_LineScanner* lines[] = {&mLineScanner, &mLineScannerEnv};
    for (CPB_LineScanner* l : lines) {
        l->SetTexture(textured ? mTexturePtr : nullptr, 0);
        l->UpdateTextureScale();
    }
}

bool CPB_Context3d::ValidateSettings()
{
    const bool texture = mTextureCoords && mTexturePtr && mTexturePtr->valid &&
                         PowerOfTwo(mTexturePtr->width) && PowerOfTwo(mTexturePtr->height);
    const bool env = mEnvMap && mEnvMap->valid && mEnvMap->width == 256 && mEnvMap->height == 256;
    int mode = mRenderMode;
    if ((mode == 4 || mode == 6 || mode == 11 || mode == 12) && !texture)
        mode = 10;
    if (!env && (mode == 10 || mode == 11 || mode == 12))
        mode = texture ? 4 : 3;
    if (!mNormals) {
        if (mode == 0 || mode == 10)
            mode = 3;
        else if (mode == 6 || mode == 11 || mode == 12)
            mode = texture ? 4 : 3;
    }
    if (mBumpMap.valid && mTexturePtr && mTexturePtr->valid &&
        (mBumpMap.width != mTexturePtr->width || mBumpMap.height != mTexturePtr->height)) {
        // A bump map that does not match the texture is dropped; its mip map stays.
        mBumpMap.Clear();
        mScannerE.mTexture2 = nullptr;
        UpdateScanners(3);
    }
    SetRenderMode(ERender(mode));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Flags, opacity and the texture scanners' switches

void CPB_Context3d::SetDrawFlags(EDrawFlags flags)
{
    mDrawFlags = flags;
    ForEachPolygonScanner([&](CPB_Scanner& s) { s.mDrawFlags = flags; });
    UpdateScannerProcs();
}

IPB_Context3d::EDrawFlags CPB_Context3d::GetDrawFlags()
{
    return mDrawFlags;
}

void CPB_Context3d::SetDrawFlag(EDrawFlags bits, unsigned char on)
{
    SetDrawFlags(EDrawFlags(on ? (mDrawFlags | bits) : (mDrawFlags & ~uint32_t(bits))));
}

unsigned char CPB_Context3d::GetDrawFlag(EDrawFlags bits)
{
    return (mDrawFlags & bits) != 0;
}

void CPB_Context3d::SetOpacity(float alpha)
{
    if (alpha == mOpacity)
        return;
    mOpacity = alpha;
    // NaN fails every comparison and counts as transparent.
    const uint32_t opacity = !(alpha > 0.0f) ? 0 : alpha >= 1.0f ? 256 : uint32_t(alpha * 256.0f);
    mScanner.mOpacity = mScannerG.mOpacity = mScannerE.mOpacity = opacity;
    mScannerT.mOpacity = mScannerTRGB.mOpacity = opacity;
    mLineScanner.SetAlpha(opacity);
    mLineScannerEnv.SetAlpha(opacity);
    UpdateScannerProcs();
}

void CPB_Context3d::SetAntiAlias(unsigned char on)
{
    mAntiAlias = on;
    UpdateScanners(4);
}

unsigned char CPB_Context3d::GetAntiAlias()
{
    return mAntiAlias;
}

void CPB_Context3d::SetZBufferActive(unsigned char on)
{
    mZBufferActive = on;
    UpdateScanners(1);
}

unsigned char CPB_Context3d::GetZBufferActive()
{
    return mZBufferActive;
}

void CPB_Context3d::SetPerspectiveCorrect(unsigned char on)
{
    mScannerT.mPerspectiveCorrect = mScannerTRGB.mPerspectiveCorrect = mScannerE.mPerspectiveCorrect = on;
}

unsigned char CPB_Context3d::GetPerspectiveCorrect()
{
    return mScannerT.mPerspectiveCorrect;
}

void CPB_Context3d::SetTextureFiltering(unsigned char on)
{
    mScannerT.mTextureFiltering = mScannerTRGB.mTextureFiltering = mScannerE.mTextureFiltering = on;
    UpdateScannerProcs();
}

unsigned char CPB_Context3d::GetTextureFiltering()
{
    return mScannerT.mTextureFiltering;
}

void CPB_Context3d::SetTextureClamping(unsigned char on)
{
    mScannerT.mTextureClamping = mScannerTRGB.mTextureClamping = mScannerE.mTextureClamping = on;
    UpdateScannerProcs();
}

unsigned char CPB_Context3d::GetTextureClamping()
{
    return mScannerT.mTextureClamping;
}

void CPB_Context3d::SetBlendSource(CPB_PixelBucket* bucket)
{
    if (bucket)
        mBlendSource = *bucket;
    else
        mBlendSource.Clear();
}

// ---------------------------------------------------------------------------------------------
// Hints

void CPB_Context3d::SetRenderHint(unsigned int hint, unsigned int value)
{
    const uint8_t byte = uint8_t(value);
    switch (hint) {
        case 1:
            mHint1 = byte;
            break;
        case 2:
            SetPerspectiveCorrect(byte);
            break;
        case 3:
            SetTextureClamping(byte);
            break;
        case 4:
            SetTextureFiltering(byte);
            break;
        case 5:
            mScannerT.mPlanarPolygons = byte;
            break;
        case 6:
            if (byte != mScannerT.mTextureAlpha) {
                mScannerT.mTextureAlpha = mScannerTRGB.mTextureAlpha = mScannerE.mTextureAlpha = byte;
                UpdateScanners(3);
            }
            break;
        case 7:
            mScannerT.mPlaneColor = value;
            break;
        case 9:
            ModifyDitherEnv(int(value));
            break;
        case 12:
            if (byte != mHint12) {
                mHint12 = byte;
                ForEachPolygonScanner([&](CPB_Scanner& s) { s.SetAlphaTableInvert(byte); });
            }
            break;
        case 13:
            if (byte != mScannerE.mLightMapMode) {
                mScannerE.mLightMapMode = byte;
                UpdateScanners(3);
            }
            break;
        case 14:
            mHint14 = int32_t(value);
            break;
        case 16:
            mLineScanner.mPickProc = byte ? PB_C3D_AddPickProcXY : PB_C3D_AddPickProc;
            mLineScanner.mPickContext = this;
            mScannerPick.mPickXY = byte ? 1 : 0;
            break;
        case 1000:
            if (!mScannerPick.mPickXY && mScannerPick.mZIDs.SetSpace(mScannerPick.mZIDs.Count() + 1, 1))
                mScannerPick.mZIDs.Append(
                    {CPB_ScannerPick::SPickID::Of(mPickID), int32_t(mClipZ * 134217728.0f), 0, 0});
            break;
        case 1002:
            mLineScanner.mZOffset = mLineScannerEnv.mZOffset = mZTranslation + mLineZOffset;
            break;
        default:
            break;
    }
}

unsigned int CPB_Context3d::GetRenderHint(unsigned int hint)
{
    switch (hint) {
        case 1:
            return mHint1;
        case 2:
            return GetPerspectiveCorrect();
        case 3:
            return GetTextureClamping();
        case 4:
            return GetTextureFiltering();
        case 5:
            return mScannerT.mPlanarPolygons;
        case 6:
            return mScannerT.mTextureAlpha;
        case 7:
            return mScannerT.mPlaneColor;
        case 9:
            return unsigned(gEnvDitherAmt);
        case 12:
            return mHint12;
        case 13:
            return mScannerE.mLightMapMode;
        case 14:
            return unsigned(mHint14);
        case 15:
            return 1;
        case 16:
            return mScannerPick.mPickXY;
        default:
            return 0;
    }
}

void CPB_Context3d::SetRenderHintf(unsigned int hint, float value)
{
    switch (hint) {
        case 8:
            if (value != mEnvLightStrength) {
                mEnvLightStrength = value;
                UpdateDecoders(CPB_Point3d{}, 2);
            }
            break;
        case 10:
            mBumpStrength = value;
            mScannerE.SetBumpStrength(value);
            break;
        case 11:
            if (mMipMap) {
                mMipMap->mBias = value;
                mMipMap->mLineScale = value * mMipMap->mLineBase;
            }
            break;
        default:
            break;
    }
}

float CPB_Context3d::GetRenderHintf(unsigned int hint)
{
    switch (hint) {
        case 8:
            return mEnvLightStrength;
        case 10:
            return mBumpStrength;
        case 11:
            return mMipMap ? mMipMap->mBias : 0.0f;
        default:
            return 0.0f;
    }
}

void CPB_Context3d::SetRenderHint2f(unsigned int, CPB_Point2d) {}

CPB_Point2d CPB_Context3d::GetRenderHint2f(unsigned int)
{
    return CPB_Point2d{};
}

void CPB_Context3d::SetRenderHint3f(unsigned int, CPB_Point3d) {}

CPB_Point3d CPB_Context3d::GetRenderHint3f(unsigned int)
{
    return CPB_Point3d{};
}

// ---------------------------------------------------------------------------------------------
// Scanner state by level

void CPB_Context3d::UpdateScanners(unsigned int level)
{
    switch (level) {
        case 0:
            // The scanners keep copies of the descriptor; their clip comes at level 2.
            ForEachPolygonScanner([&](CPB_Scanner& s) {
                const CPB_Rect clip = s.mClip;
                s.SetBucket(&mBucket);
                s.mClip = clip;
            });
            mLineScanner.mBucket = mLineScannerEnv.mBucket = &mBucket;
            mScannerT.mBackBucket = mBlendSource.valid ? mBlendSource : mBucket;
            break;
        case 1: {
            int32_t* depth = mZBufferActive ? mZPixels : nullptr;
            ForEachPolygonScanner([&](CPB_Scanner& s) { s.mZBuffer = depth; });
            mScannerPick.mZBuffer = mZPixels;
            mLineScanner.mZBuffer = mLineScannerEnv.mZBuffer = depth;
            UpdateScannerProcs();
            break;
        }
        case 2:
            ForEachPolygonScanner([&](CPB_Scanner& s) { s.mClip = mClip; });
            mLineScanner.mClip = mLineScannerEnv.mClip = mClip;
            break;
        case 3:
            UpdateScannerProcs();
            break;
        case 4:
            mLineScanner.SetAntiAlias(mAntiAlias);
            mLineScannerEnv.SetAntiAlias(mAntiAlias);
            break;
        default:
            break;
    }
    mLastDepth = mBucket.depth;
}

void CPB_Context3d::UpdateScannerProcs()
{
    if (!mBucket.valid)
        return;
    ForEachPolygonScanner([](CPB_Scanner& s) { s.UpdateScanner(); });
}

int CPB_Context3d::GetScannerLines()
{
    return 0;
}
