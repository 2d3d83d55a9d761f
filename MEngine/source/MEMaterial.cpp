#include "MEngine/source/MEMaterial.h"

#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEScene.h"

#include <cstdlib>

MEMaterial::MEMaterial(int mapDefault, BDependentProvider* supervisor)
    : mOwnerValue(0),
      mOwnerPointer(nullptr),
      mMapPlacements{nullptr, nullptr, nullptr, nullptr},
      mShaderTree(nullptr),
      mText1(nullptr),
      mBuffer1(nullptr),
      mBuffer2(nullptr),
      mText2(nullptr),
      mCloneCheck(0),
      mAuxShaderTree(nullptr),
      mInternalName("Default"),
      mMatFlags(0x10 | kMatConstructed),
      mKd(0.5f, 0.5f, 0.5f, 1.0f),
      mKs(0.15f, 0.15f, 0.15f, 0.0f),
      mTextureColor(1.0f, 1.0f, 1.0f, 1.0f),
      mReflectionColor(1.0f, 1.0f, 1.0f, 1.0f),
      mModeLineColor(1.0f, 1.0f, 1.0f, 1.0f),
      mNsExponent(50.0f),
      mBumpStrength(1.0f),
      mReflectionStrength(1.0f),
      mTMin(0.0f),
      mTMax(0.0f),
      mTExpo(0.6f),
      mSupervisor(supervisor)
{
    const int32_t handle = mapDefault ? 1 : -1;
    mTextureMap = mReflectionMap = mTransparencyMap = mBumpMap = handle;
    mExternalName = XMLStringResGetLocStr(3026, 1, "Default");
    if (supervisor)
        supervisor->AddDependent(this);
}

void (*MEMaterial::msShaderTreeDeleter)(void*) = nullptr;

MEMaterial::~MEMaterial()
{
    if (mShaderTree != nullptr && msShaderTreeDeleter != nullptr)
        msShaderTreeDeleter(mShaderTree);
    mShaderTree = nullptr;
    for (MEMaterialTMapInfo*& p : mMapPlacements) {
        delete p;
        p = nullptr;
    }
    std::free(mText1);
    std::free(mText2);
    std::free(mBuffer1);
    std::free(mBuffer2);
    mSupervisor = nullptr;
}

void MEMaterial::DeletingProvider(BDependentProvider* p)
{
    if (p == mSupervisor)
        mSupervisor = nullptr;
    RemoveProvider(p);
}

void MEMaterial::SetInternalName(const char* name)
{
    mInternalName = name;
}

void MEMaterial::SetExternalName(const char* name)
{
    mExternalName = name;
}

void MEMaterial::SetInternalName(const BString& name)
{
    mInternalName = name;
}

void MEMaterial::SetExternalName(const BString& name)
{
    mExternalName = name;
}

void MEMaterial::SetSupervisor(BDependentProvider* p)
{
    if (p)
        p->AddDependent(this);
    mSupervisor = p;
}

void MEMaterial::SetMode(uint32_t bits, ModeSurface surface, bool blackLines)
{
    mMatFlags = (mMatFlags & ~kMatModeGroup) | bits;
    const MEScene* scene = MEScene::CurrentScene();
    if (!scene)
        return;
    const MEMaterialColor4 foreground = scene->mForegroundColor;
    mModeSurfaceColor = surface == kSurfaceBackground ? scene->mBackgroundColor : foreground;
    if (blackLines) {
        mModeLineColor = MEMaterialColor4(0.0f, 0.0f, 0.0f, 1.0f);
        mMatFlags |= kMatBlackLines;
    } else {
        mModeLineColor = foreground;
        mMatFlags &= ~kMatBlackLines;
    }
}

void MEMaterial::SetWireMode() { SetMode(0x8, kSurfaceBackground, false); }
void MEMaterial::SetHidLineMode() { SetMode(0x20001E, kSurfaceBackground, false); }
void MEMaterial::SetLitWireMode() { SetMode(0x20003F, kSurfaceBackground, false); }
void MEMaterial::SetFlatMode() { SetMode(0x14, kSurfaceBackground, false); }
void MEMaterial::SetFlatLinedMode() { SetMode(0x1C, kSurfaceBackground, true); }
void MEMaterial::SetSmoothMode() { SetMode(0x15, kSurfaceBackground, false); }
void MEMaterial::SetSmoothLinedMode() { SetMode(0x1D, kSurfaceBackground, true); }
void MEMaterial::SetSmoothTexturedMode() { SetMode(0x55, kSurfaceBackground, true); }
void MEMaterial::SetSmoothOutlinedMode() { SetMode(0x115, kSurfaceBackground, true); }
void MEMaterial::SetToonShadedMode() { SetMode(0x95, kSurfaceBackground, false); }
void MEMaterial::SetToonShadedOutlinedMode() { SetMode(0x195, kSurfaceBackground, true); }
void MEMaterial::SetOutlineMode() { SetMode(0x112, kSurfaceBackground, false); }
void MEMaterial::SetSilhouetteMode() { SetMode(0x200016, kSurfaceForeground, false); }
void MEMaterial::SetDepthMode() { SetMode(0x1200015, kSurfaceForeground, false); }
void MEMaterial::SetNormalsMode() { SetMode(0x2200015, kSurfaceForeground, false); }
