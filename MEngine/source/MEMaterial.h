// MEMaterial: a material of the mesh engine: the surface values the scene files store, two names
// and the display-mode word the drawing back end reads. Owns its placement records, texts and
// buffers; borrows its supervisor (the actor or figure that owns it, dropped when that is
// deleted) and its shader-tree pointers. MEMaterialColor4 is the engine's four-float colour.
#pragma once

#include "Base/BDependentProvider.h"
#include "Base/BString.h"

#include <cstdint>

struct MEMaterialColor4 {
    MEMaterialColor4() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    MEMaterialColor4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    float r, g, b, a;
};

// Display-mode word bits outside the mode group.
enum : uint32_t {
    kMatKsIgnoreTexture = 0x1000,
    kMatReflectThruLights = 0x2000,
    kMatReflectThruKd = 0x4000,
    kMatConstructed = 0x40000,
    kMatFollowsScene = 0x100000,
    kMatBlackLines = 0x800000,
    // The bits every mode setter replaces: the ten lowest, 0x200000, 0x1000000 and 0x2000000.
    kMatModeGroup = 0x3FF | 0x200000 | 0x1000000 | 0x2000000
};

// The placement of one image map on a material (slots 0 texture, 1 reflection, 2 transparency,
// 3 bump).
struct MEMaterialTMapInfo {
    float uScale = 1.0f;
    float vScale = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    int32_t imageMapped = 0;
    bool mirrorU = false;
    bool mirrorV = false;
    float textureStrength = 1.0f;
};

class MEMaterial : public BDependentProvider {
public:
    // mapDefault non-zero starts the four map handles at 1, zero at -1 (below 2: no map).
    MEMaterial(int mapDefault, BDependentProvider* supervisor);
    ~MEMaterial() override;

    // Destroys a node graph; the engine that makes graphs installs it (MEngine does not know them).
    static void (*msShaderTreeDeleter)(void* graph);

    void DeletingProvider(BDependentProvider* p) override;
    virtual void SetInternalName(const char* name);
    virtual void SetExternalName(const char* name);
    virtual void SetInternalName(const BString& name);
    virtual void SetExternalName(const BString& name);

    // Links the material as p's dependent (when p is set); an earlier supervisor stays linked.
    void SetSupervisor(BDependentProvider* p);
    BDependentProvider* Supervisor() const { return mSupervisor; }

    BString GetVertexShaderSource() const { return BString(); }
    BString GetFragmentShaderSource() const { return BString(); }

    // Each replaces the mode group of mMatFlags by its mode's bits; with a current scene it also
    // takes the mode colours from the scene and sets or clears the black-lines bit.
    void SetWireMode();
    void SetHidLineMode();
    void SetLitWireMode();
    void SetFlatMode();
    void SetFlatLinedMode();
    void SetSmoothMode();
    void SetSmoothLinedMode();
    void SetSmoothTexturedMode();
    void SetSmoothOutlinedMode();
    void SetToonShadedMode();
    void SetToonShadedOutlinedMode();
    void SetOutlineMode();
    void SetSilhouetteMode();
    void SetDepthMode();
    void SetNormalsMode();

    int32_t mOwnerValue;
    void* mOwnerPointer;
    MEMaterialTMapInfo* mMapPlacements[4];  // owns
    void* mShaderTree;                      // owns: the material's node graph, through msShaderTreeDeleter
    char* mText1;                           // owns (malloc)
    void* mBuffer1;                         // owns (malloc)
    void* mBuffer2;                         // owns (malloc)
    char* mText2;                           // owns (malloc)
    int32_t mCloneCheck;
    void* mAuxShaderTree;  // borrows
    BString mNames[2];
    BString mInternalName;
    BString mExternalName;
    uint32_t mMatFlags;
    MEMaterialColor4 mModeSurfaceColor;
    MEMaterialColor4 mKd;
    MEMaterialColor4 mKs;
    MEMaterialColor4 mKa;
    MEMaterialColor4 mTextureColor;
    MEMaterialColor4 mReflectionColor;
    MEMaterialColor4 mModeLineColor;
    MEMaterialColor4 mExtraColor1;
    MEMaterialColor4 mExtraColor2;
    float mNsExponent;
    float mBumpStrength;
    float mReflectionStrength;
    float mTMin;
    float mTMax;
    float mTExpo;
    int32_t mTextureMap;
    int32_t mReflectionMap;
    int32_t mTransparencyMap;
    int32_t mBumpMap;
    BString mMapNames[4];
    // The next material of its owner's list (an actor's or a figure's), null at the end.
    MEMaterial* mNext = nullptr;

private:
    enum ModeSurface { kSurfaceBackground, kSurfaceForeground };
    void SetMode(uint32_t bits, ModeSurface surface, bool blackLines);

    BDependentProvider* mSupervisor;  // borrows
};

// Copies src's names, colours, exponents, flags, texts and map handles onto dest (dest's buffers
// released); extra, when given, copies further state; with BaseEnviorment::korvuSDKOnly the map
// placements too. Nothing for a null dest or src.
void Material_Clone(MEMaterial* dest, MEMaterial* src, void (*extra)(MEMaterial* dest, MEMaterial* src));
