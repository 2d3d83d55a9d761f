/*
 * Sets up, switches, copies and releases the surface state of a material. The named mode setters
 * funnel into SetMode, which swaps one group of bits in mMatFlags and picks up colours from the
 * current scene. Material_Clone makes separate copies of what a material owns, because the
 * destructor frees the texts, buffers and placements of each material. While the program starts,
 * the file also hands the geometry code two callbacks for resolving material name clashes.
 */
#include "MEngine/source/MEMaterial.h"

#include "Base/BGeom.h"
#include "Base/BaseEnviorment.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdlib>
#include <cstring>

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
    // The graph is destroyed through the installed hook, so the hook must be in place before a
    // material that holds a graph dies; with no hook the pointer is simply dropped.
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
    // The provider may be an earlier supervisor, since SetSupervisor leaves old links in place.
    // The pointer is therefore cleared only on a match, while the link is removed in either case.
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

// The bits passed in must lie inside kMatModeGroup, or the next mode change would not clear them.
// A new material holds 0x40010; SetFlatLinedMode clears 0x10, ors in 0x1C for 0x4001C and, with a
// current scene, adds kMatBlackLines to reach 0x84001C.
void MEMaterial::SetMode(uint32_t bits, ModeSurface surface, bool blackLines)
{
    mMatFlags = (mMatFlags & ~kMatModeGroup) | bits;
    const MEScene* scene = MEScene::CurrentScene();
    // Without a current scene the new mode bits are already in force, but both mode colours and
    // the black-lines bit keep their earlier values.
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

void MEMaterial::SetWireMode()
{
    SetMode(0x8, kSurfaceBackground, false);
}
void MEMaterial::SetHidLineMode()
{
    SetMode(0x20001E, kSurfaceBackground, false);
}
void MEMaterial::SetLitWireMode()
{
    SetMode(0x20003F, kSurfaceBackground, false);
}
void MEMaterial::SetFlatMode()
{
    SetMode(0x14, kSurfaceBackground, false);
}
void MEMaterial::SetFlatLinedMode()
{
    // 0x1C is the 0x14 of SetFlatMode plus the 0x8 of SetWireMode; 0x1D in SetSmoothLinedMode
    // extends 0x15 in the same way.
    SetMode(0x1C, kSurfaceBackground, true);
}
void MEMaterial::SetSmoothMode()
{
    SetMode(0x15, kSurfaceBackground, false);
}
void MEMaterial::SetSmoothLinedMode()
{
    SetMode(0x1D, kSurfaceBackground, true);
}
void MEMaterial::SetSmoothTexturedMode()
{
    SetMode(0x55, kSurfaceBackground, true);
}
void MEMaterial::SetSmoothOutlinedMode()
{
    SetMode(0x115, kSurfaceBackground, true);
}
void MEMaterial::SetToonShadedMode()
{
    SetMode(0x95, kSurfaceBackground, false);
}
void MEMaterial::SetToonShadedOutlinedMode()
{
    SetMode(0x195, kSurfaceBackground, true);
}
void MEMaterial::SetOutlineMode()
{
    SetMode(0x112, kSurfaceBackground, false);
}
void MEMaterial::SetSilhouetteMode()
{
    // From here on the surface takes the scene's foreground colour, where the modes above take its
    // background colour.
    SetMode(0x200016, kSurfaceForeground, false);
}
void MEMaterial::SetDepthMode()
{
    SetMode(0x1200015, kSurfaceForeground, false);
}
void MEMaterial::SetNormalsMode()
{
    SetMode(0x2200015, kSurfaceForeground, false);
}

// ---- the mesh joiner's material questions ----

namespace {

// A material flagged 0x800 gives up its name to a later slot of the same name.
bool YieldsName(const MEMaterial* mtl)
{
    return (mtl->mMatFlags & 0x800) != 0;
}

void Rename(MEMaterial* mtl, const BString& name)
{
    mtl->SetInternalName(name);
}

constexpr GEOM_MaterialNaming kMaterialNaming{YieldsName, Rename};
// The comma expression runs the registration during static initialization and yields true for the
// constant. The table has static storage, so the address handed over stays valid while the program
// runs.
[[maybe_unused]] const bool kMaterialNamingInstalled = (GEOM_SetMaterialNaming(&kMaterialNaming), true);

}  // namespace

namespace {

// dest's own copy of src's text; dest keeps its text when src has none.
void CopyText(char*& dest, const char* src)
{
    if (!src)
        return;
    // The copy is made before the old text is freed, so a failed allocation leaves dest with the
    // text it had.
    char* copy = strdup(src);
    if (!copy)
        return;
    std::free(dest);
    dest = copy;
}

}  // namespace

// mShaderTree is not copied here: with a shared pointer both destructors would pass the same graph
// to the deleter. A caller that needs the graph supplies its own copying through extra.
void Material_Clone(MEMaterial* dest, MEMaterial* src, void (*extra)(MEMaterial* dest, MEMaterial* src))
{
    if (!dest)
        PB_CallAssert_("Base/BGeom", 7978);
    if (!src)
        PB_CallAssert_("Base/BGeom", 7979);
    if (!dest || !src)
        return;
    dest->SetInternalName(src->mInternalName);
    dest->SetExternalName(src->mExternalName);
    dest->mKd = src->mKd;
    dest->mKs = src->mKs;
    dest->mKa = src->mKa;
    dest->mTextureColor = src->mTextureColor;
    dest->mReflectionColor = src->mReflectionColor;
    dest->mNsExponent = src->mNsExponent;
    dest->mBumpStrength = src->mBumpStrength;
    dest->mReflectionStrength = src->mReflectionStrength;
    if (dest->mCloneCheck != 0)
        PB_CallAssert_("Base/BGeom", 7996);
    dest->mCloneCheck = 0;
    dest->mTMin = src->mTMin;
    dest->mTMax = src->mTMax;
    dest->mTExpo = src->mTExpo;
    // The whole word is copied, display mode included, but mModeSurfaceColor and mModeLineColor
    // stay as dest had them until a mode setter runs with a current scene.
    dest->mMatFlags = src->mMatFlags;
    CopyText(dest->mText1, src->mText1);
    CopyText(dest->mText2, src->mText2);
    // The buffers belong to dest: released rather than dropped.
    std::free(dest->mBuffer1);
    std::free(dest->mBuffer2);
    dest->mBuffer1 = dest->mBuffer2 = nullptr;
    dest->mTextureMap = src->mTextureMap;
    dest->mReflectionMap = src->mReflectionMap;
    dest->mTransparencyMap = src->mTransparencyMap;
    dest->mBumpMap = src->mBumpMap;
    // This runs after the plain fields are in place, so extra can override them. Placements it
    // sets are replaced below when the flag is on.
    if (extra)
        extra(dest, src);
    if (BaseEnviorment::korvuSDKOnly) {
        for (int k = 0; k < 4; ++k) {
            // Each slot gets its own new record because both materials delete theirs; an empty
            // slot in src empties the one in dest.
            delete dest->mMapPlacements[k];
            dest->mMapPlacements[k] =
                src->mMapPlacements[k] ? new MEMaterialTMapInfo(*src->mMapPlacements[k]) : nullptr;
        }
    }
}
