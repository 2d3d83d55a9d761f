/*
 * Brings the software render context to its default state, tears it down, and stores the simple
 * settings between. The constructor wires decoders and scanners first, then needs room for one
 * light before it goes on to modes, the texture manager and the reference count. The reference
 * count governs the context's own life, while the texture manager has a separate owner count
 * because several contexts can share it. Many setters only store a field, but texture scale and
 * translation are also copied into the textured and line scanners, which keep their own values.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_TextureManager.h"
#include "PlatformBasics/PB_Core/PB_InvSqrt.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"

#include <new>

// ---------------------------------------------------------------------------------------------
// Construction, destruction, reference counting

CPB_Context3d::CPB_Context3d()
{
    mBucket.Clear();
    mZBucket.Clear();
    mBlendSource.Clear();
    mTexture.Clear();
    mBumpMap.Clear();
    mShadowBucket.Clear();
    mAccum.SetFlags(CPB_Array<short>::kZeroFill);
    mShadow.SetFlags(CPB_Array<int32_t>::kZeroFill);
    mLights.SetFlags(CPB_Array<CPB_Light3d>::kZeroFill);
    mLineScanner.mOwner = this;
    // Gives the decoders their context and scanners, so it comes before the first UpdateDecoders
    // call.
    WireDecoders();
    ModifyDitherEnv(0);

    SetRenderHint(12, 1);
    UpdateDecoders(CPB_Point3d{}, 1);
    SetBackFaceDirection(1);
    UpdateDecoders(CPB_Point3d{}, 1);
    mScannerT.mPerspectiveCorrect = mScannerTRGB.mPerspectiveCorrect = mScannerE.mPerspectiveCorrect = 1;

    // Without room for the default light the context stays unusable: count 0, nothing further.
    if (!SetLightCount(1))
        return;
    // Light 0 exists only because SetLightCount(1) succeeded just above.
    DefaultLight(0);
    // The mode and both procedures are set together and must agree. Strict mode has its own colour
    // procedure but takes the per-vertex one for intensities.
    mLightCache = kLightCacheStrict;
    mLightColorProc = PB_LightVerticesStrict;
    mLightIntensityProc = PB_LightVerticesVertexI;
    // With the member defaults each channel becomes 0.1 x 1.0 + 0.0 = 0.1.
    ComputeBaseColor();

    SetRenderMode(kRenderGouraud);
    mAntiAlias = 1;
    UpdateScanners(4);
    mZBufferActive = 1;
    UpdateScanners(1);

    // A failed allocation is tolerated: the context goes on with a null manager. The increment is
    // this context's share, given back in DetachTextureManager.
    mTextureManager = new (std::nothrow) CPB_TextureManager();
    if (mTextureManager)
        ++mTextureManager->mOwnerCount;
    NV_BuildInvSqrtTable();
    for (unsigned level = 0; level < 4; ++level)
        UpdateScanners(level);
    // Set this late so that a context which returned early above still reports 0 from CountRef.
    mRefCount = 1;
    UpdateZTranslate();
}

CPB_Context3d::~CPB_Context3d()
{
    // Runs while the manager is still attached; the next call drops it.
    PurgeTextures(0);
    DetachTextureManager();
    // Open platform drawing is closed before the internal offscreen is deleted, because
    // mPlatformContext is borrowed from that offscreen. The loop relies on EndPlatformDrawing
    // lowering the nesting count.
    while (mPlatformNesting > 0)
        EndPlatformDrawing();
    // mCache names the embedded buffer, whose own destructor runs later and then finds its array
    // pointers already null.
    mCache->Free();
    FreeInternalZBuffer();
    delete mInternalOffscreen;
    delete mAccumOffscreen;
    delete mEnvOffscreen;
}

IPB_Context3d* CPB_Context3d::AddRef()
{
    ++mRefCount;
    return this;
}

// Returns the count that remains: 2 becomes 1 and returns 1, while 1 deletes the object and
// returns 0. A count already at 0 is left alone, so it cannot go negative or delete twice.
int CPB_Context3d::RemoveRef()
{
    if (mRefCount == 0)
        return 0;
    if (--mRefCount == 0) {
        delete this;
        // A literal 0, because mRefCount no longer exists after the delete.
        return 0;
    }
    return mRefCount;
}

int CPB_Context3d::Release()
{
    return RemoveRef();
}

int CPB_Context3d::CountRef()
{
    return mRefCount;
}

bool CPB_Context3d::IsValid()
{
    return true;
}

uint32_t CPB_Context3d::Type()
{
    return kTypeSoft;
}

bool CPB_Context3d::HWAccelerated()
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// State propagation into the scanners

void CPB_Context3d::UpdateZTranslate()
{
    ForEachPolygonScanner([&](CPB_Scanner& s) { s.mZOffset = mZTranslation; });
    mLineScanner.mZOffset = mLineScannerEnv.mZOffset = mZTranslation + mLineZOffset;
}

// ---------------------------------------------------------------------------------------------
// Modes, flags and hints used by construction and the buffers

// ---------------------------------------------------------------------------------------------
// Lights used by construction

// ---------------------------------------------------------------------------------------------
// Textures: the manager, shared by count

CPB_TextureManager* CPB_Context3d::GetTextureManager()
{
    return mTextureManager;
}

// Gives up this context's share of the manager; the last owner also destroys the mip maps and the
// manager itself. Calling it again is harmless, since the pointer is null by then.
void CPB_Context3d::DetachTextureManager()
{
    if (mTextureManager && --mTextureManager->mOwnerCount <= 0) {
        // The last user: the mip maps the records name go with the manager (a purge of 0 frames
        // keeps textures added since the last clear).
        CPB_Array<CPB_TextureHandle>& records = mTextureManager->mHandles;
        // The records live inside the manager, so their mip maps must be deleted before it is.
        for (int i = 0; i < records.Count(); ++i)
            delete reinterpret_cast<CPB_MipMap*>(records[i].mUserObject);
        delete mTextureManager;
    }
    // Cleared even when other contexts keep the manager alive: these mip maps are borrowed from
    // it, and without a share nothing here keeps them valid.
    mTextureManager = nullptr;
    mMipMap = nullptr;
    mScannerT.mMipMap = mScannerE.mMipMap = mScannerTRGB.mMipMap = nullptr;
    // The environment scanner's second mip map, its texture and the bump descriptor are dropped
    // together; with no second mip map, mBumpMap stays as it is.
    if (mScannerE.mMipMap2) {
        mScannerE.mMipMap2 = nullptr;
        mScannerE.mTexture2 = nullptr;
        mBumpMap.Clear();
    }
}

// ---------------------------------------------------------------------------------------------
// One-field accessors

float CPB_Context3d::GetNearPlane()
{
    return mNearPlane;
}
float CPB_Context3d::GetFarPlane()
{
    return mFarPlane;
}
float CPB_Context3d::GetClipZ()
{
    return mClipZ;
}
// Borrowed from the current cache buffer's work array, so fetch it again after the arrays are
// resized or switched.
CPB_Point3d* CPB_Context3d::TransformedVertices()
{
    return mTransformed;
}
CPB_Point3d* CPB_Context3d::ProjectedVertices()
{
    return mProjected;
}
unsigned char CPB_Context3d::GetOrthographic()
{
    return mOrthographic;
}
CPB_Point3d CPB_Context3d::GetVPScale()
{
    return mVPScale;
}
CPB_Point3d CPB_Context3d::GetVPTranslate()
{
    return mVPTranslate;
}
float CPB_Context3d::GetPortScale()
{
    return mPortScale;
}
CPB_Point3d CPB_Context3d::GetClearColor()
{
    return mClearColor;
}
void CPB_Context3d::SetZTranslation(int translation)
{
    // The scanners hold their own copies, which change only when UpdateZTranslate runs.
    mZTranslation = translation;
}
int CPB_Context3d::GetZTranslation()
{
    return mZTranslation;
}
unsigned char CPB_Context3d::ZClipped()
{
    return mZClipped;
}
void CPB_Context3d::SetZClipped(unsigned char on)
{
    mZClipped = on;
}
void CPB_Context3d::SetViewDirection(CPB_Point3d direction)
{
    mViewDirection = direction;
}
CPB_PixelBucket* CPB_Context3d::GetTexture() const
{
    return mTexturePtr;
}
unsigned long CPB_Context3d::GetTextureID() const
{
    return mTextureID;
}
float CPB_Context3d::GetAlpha()
{
    return mOpacity;
}
unsigned int CPB_Context3d::GetVertexCount()
{
    return mVertexCount;
}
IPB_Context3d::ELightCache CPB_Context3d::GetLightCache()
{
    return mLightCache;
}
unsigned char CPB_Context3d::GetTwoSidedLighting()
{
    return mTwoSided;
}
unsigned char CPB_Context3d::GetBackFaceDirection()
{
    return mBackFaceDirection;
}
unsigned char CPB_Context3d::GetBackFaceCulling()
{
    // The field stores the opposite sense: its default of 0 reads back as culling on.
    return !mDrawBackFaces;
}
float CPB_Context3d::GetLineBias()
{
    return mLineBias;
}
void CPB_Context3d::GetSpecularParams(float& exponent, float& strength)
{
    exponent = mSpecularExponent;
    strength = mSpecularStrength;
}
unsigned char CPB_Context3d::GetFogEnabled()
{
    return mFogEnabled;
}
CPB_Point3d CPB_Context3d::GetFogColor()
{
    return mFogColor;
}
CPB_Point3d CPB_Context3d::GetFogScatter()
{
    return mFogScatter;
}
float CPB_Context3d::GetFogAmount()
{
    return mFogAmount;
}
CPB_Point3d CPB_Context3d::GetAmbientLight()
{
    return mAmbientLight;
}
CPB_Point3d CPB_Context3d::GetAmbientColor()
{
    return mAmbientColor;
}
CPB_Point3d CPB_Context3d::GetEmissiveColor()
{
    return mEmissiveColor;
}
CPB_Point3d CPB_Context3d::GetSpecularColor()
{
    return mSpecularColor;
}
CPB_Point3d CPB_Context3d::GetViewDirection()
{
    return mViewDirection;
}
unsigned long long CPB_Context3d::GetPickID()
{
    return mPickID;
}
CPB_Point3d CPB_Context3d::GetAccumOffset()
{
    return mAccumOffset;
}
void CPB_Context3d::SetAccumOffset(CPB_Point3d const& offset)
{
    mAccumOffset = offset;
}
void CPB_Context3d::SetAccumType(unsigned int type)
{
    mAccumType = type;
}
unsigned int CPB_Context3d::GetAccumType()
{
    return mAccumType;
}
CPB_PixelBucket* CPB_Context3d::GetShadowBucket()
{
    // Null stands for no shadow buffer; otherwise the pointer names a member and lives as long as
    // the context.
    return mShadowBucket.valid ? &mShadowBucket : nullptr;
}
CPB_Offscreen* CPB_Context3d::GetInternalOffscreen()
{
    return mInternalOffscreen;
}
CPB_Point3d* CPB_Context3d::OriginalVertices()
{
    return mVertices;
}
int32_t* CPB_Context3d::GetInternalZBuffer()
{
    return mInternalZBuffer;
}

// ---------------------------------------------------------------------------------------------
// Viewport and texture placement

void CPB_Context3d::SetVPScale(CPB_Point3d scale)
{
    mVPScale = scale;
}
void CPB_Context3d::SetVPTranslate(CPB_Point3d translate)
{
    mVPTranslate = translate;
}

// A call made before a bucket with pixels is attached is dropped, not remembered, and the previous
// scale stays.
void CPB_Context3d::SetPortScale(float scale)
{
    if (mBucket.valid && mBucket.pixels)
        mPortScale = scale;  // without pixels there is nothing to stretch
}

// Keeps one rule in step with SetTextureTranslate: every scanner offset equals translation /
// scale. Either setter may therefore come first. Both factors must be non-zero because they are
// divisors.
void CPB_Context3d::SetTextureScale(float u, float v)
{
    // An exact match skips the scanner updates. The defaults are 1 and 1, so a first call with
    // those values does nothing.
    if (mTextureScale.x == u && mTextureScale.y == v)
        return;
    mTextureScale = {u, v};
    CPB_ScannerGouraud* textured[] = {&mScannerT, &mScannerTRGB, &mScannerE};
    for (CPB_ScannerGouraud* s : textured) {
        s->mTexScaleU = u;
        s->mTexScaleV = v;
        // Follows both scale assignments so that it works from the new pair.
        s->UpdateTextureScale();
        // The offset is held in unscaled units: a translation of 0.5 with scale 2 gives 0.25,
        // which times the scale is 0.5 again.
        s->mTexOffsetU = mTextureTranslate.x / u;
        s->mTexOffsetV = mTextureTranslate.y / v;
    }
    // Line scanners are a separate type with their own field names, hence the second loop.
    CPB_LineScanner* lines[] = {&mLineScanner, &mLineScannerEnv};
    for (CPB_LineScanner* l : lines) {
        l->mTextureScaleU = u;
        l->mTextureScaleV = v;
        l->UpdateTextureScale();
        l->mTexOffsetU = mTextureTranslate.x / u;
        l->mTexOffsetV = mTextureTranslate.y / v;
    }
}

void CPB_Context3d::SetTextureTranslate(float u, float v)
{
    if (mTextureTranslate.x == u && mTextureTranslate.y == v)
        return;
    mTextureTranslate = {u, v};
    // Uses the stored scale, which is unchanged here, so only the offsets are rewritten and
    // UpdateTextureScale is not needed.
    const float ou = u / mTextureScale.x, ov = v / mTextureScale.y;
    CPB_ScannerGouraud* textured[] = {&mScannerT, &mScannerTRGB, &mScannerE};
    for (CPB_ScannerGouraud* s : textured) {
        s->mTexOffsetU = ou;
        s->mTexOffsetV = ov;
    }
    mLineScanner.mTexOffsetU = mLineScannerEnv.mTexOffsetU = ou;
    mLineScanner.mTexOffsetV = mLineScannerEnv.mTexOffsetV = ov;
}
