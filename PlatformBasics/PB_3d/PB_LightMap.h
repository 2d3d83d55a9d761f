// The light map: a short list of directional lights drawn as the image of a lit sphere (each
// pixel the diffuse plus specular colour a surface facing that way receives), which the 3D
// context installs as its environment map. DrawTrackBall runs the whole pipeline: the sphere,
// an optional lens-warped blend image screen-blended on top, a reduction to given numbers of
// darker and brighter colours, an optional clearing of the darkest values and the outside, and
// an optional Gaussian blur. The light map owns its lights; it borrows images and the blend
// bucket. Pixels are 32-bit words 0xAARRGGBB.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class IPB_LightMap_Light {
public:
    virtual void SetColor(int red, int green, int blue) = 0;
    // Stores the trackball point and derives the unit direction x 1024.
    virtual void SetLight(const CPB_Point3d& point) = 0;
    // Stores both and fills the specular table.
    virtual void SetSpec(float shininess, float intensity) = 0;
    virtual CPB_Point3d GetTrackLight() const = 0;
    virtual unsigned Color() const = 0;  // red << 16 | green << 8 | blue
    virtual float GetC() const = 0;      // shininess
    virtual float GetI() const = 0;      // intensity
    virtual bool IsLightOn() const = 0;  // a colour or a highlight
    virtual int Lx() const = 0;
    virtual int Ly() const = 0;
    virtual int Lz() const = 0;
    virtual const uint8_t* SpecTable() const = 0;  // 2,049 entries
    virtual int LightRed() const = 0;
    virtual int LightGreen() const = 0;
    virtual int LightBlue() const = 0;
    // Deletes the light (it must have been made with new).
    virtual void Release() = 0;
    // Copies every field of other through its accessors; nothing is recomputed.
    virtual IPB_LightMap_Light& operator=(const IPB_LightMap_Light& other) = 0;
    virtual ~IPB_LightMap_Light() {}
};

typedef CPB_ArrayBase<CPB_SimpleAlloc<IPB_LightMap_Light*, IPB_LightMap_Light*>> CPB_LightArray;

class IPB_LightMap {
public:
    virtual void DrawTrackBall(CPB_PixelBucket* image, int x, int y) = 0;
    virtual void DrawTrackBallFill(CPB_PixelBucket* image, int x, int y) = 0;
    virtual CPB_Rect GetRect(int x, int y) const = 0;
    virtual void SetSize(int size) = 0;
    virtual int GetSize() const = 0;
    virtual void SetBlur(float blur) = 0;
    virtual float GetBlur() const = 0;
    virtual void SetClampDiffuse(int clamp) = 0;
    virtual int GetClampDiffuse() const = 0;
    virtual void SetNumDiffuseColors(int colours) = 0;
    virtual int GetNumDiffuseColors() const = 0;
    virtual void SetNumSpecularColors(int colours) = 0;
    virtual int GetNumSpecularColors() const = 0;
    virtual void SetForceLowBlack(unsigned char on) = 0;
    virtual unsigned char GetForceLowBlack() const = 0;
    virtual void DeleteAllLights() = 0;
    virtual bool AddLight(unsigned colour, CPB_Point3d point, float shininess, float intensity) = 0;
    virtual void CopyLightMap(const IPB_LightMap& source, unsigned char onlyLit) = 0;
    virtual void SetBlendBucket(CPB_PixelBucket* bucket) = 0;
    virtual CPB_PixelBucket* GetBlendBucket() const = 0;
    virtual void SetLoopCoeff(float coefficient) = 0;
    virtual float GetLoopCoeff() const = 0;
    virtual void LoopDeformation(CPB_PixelBucket* destination, CPB_PixelBucket* source,
                                 float coefficient) = 0;
    virtual void IntensityBlend(CPB_PixelBucket* destination, CPB_PixelBucket* source) = 0;
    virtual void QuantizeColor(CPB_PixelBucket& image, int diffuseColors, int specularColors,
                               unsigned char forceLowBlack) = 0;
    virtual const CPB_LightArray* GetLightsArr() const = 0;
    // Deletes the light map (it must have been made with new); returns 1.
    virtual int Release() = 0;
    virtual ~IPB_LightMap() {}
};

class CPB_LightMap_Light : public IPB_LightMap_Light {
public:
    void SetColor(int red, int green, int blue) override;
    void SetLight(const CPB_Point3d& point) override;
    void SetSpec(float shininess, float intensity) override;
    CPB_Point3d GetTrackLight() const override { return mTrackPoint; }
    unsigned Color() const override
    {
        return static_cast<unsigned>(mRed) << 16 | static_cast<unsigned>(mGreen) << 8 |
               static_cast<unsigned>(mBlue);
    }
    float GetC() const override { return mShininess; }
    float GetI() const override { return mIntensity; }
    bool IsLightOn() const override { return Color() != 0 || mIntensity > 0.0f; }
    int Lx() const override { return mLx; }
    int Ly() const override { return mLy; }
    int Lz() const override { return mLz; }
    const uint8_t* SpecTable() const override { return mSpecTable; }
    int LightRed() const override { return mRed; }
    int LightGreen() const override { return mGreen; }
    int LightBlue() const override { return mBlue; }
    void Release() override { delete this; }
    CPB_LightMap_Light& operator=(const IPB_LightMap_Light& other) override;

    float mShininess{};  // 0..1; the specular exponent is 35 (1 - shininess)
    float mIntensity{};
    CPB_Point3d mTrackPoint{};
    int mRed{}, mGreen{}, mBlue{};  // diffuse colour 0..255
    int mLx{}, mLy{}, mLz{};        // unit vector towards the light x 1024
    uint8_t mSpecTable[2049]{};     // highlight by 2048 x the reflected direction's z
};

// The screen blend of IntensityBlend: d unchanged under a black source, else s's alpha and per
// colour channel s + d - s d / 256, capped at 255.
unsigned PBX_ChopIntensity(unsigned source, unsigned destination);

class CPB_LightMap : public IPB_LightMap {
public:
    // The five default lights.
    CPB_LightMap();
    CPB_LightMap(const CPB_LightMap&) = delete;
    CPB_LightMap& operator=(const CPB_LightMap&) = delete;
    ~CPB_LightMap() override;

    // Nothing for a null image.
    void DrawTrackBall(CPB_PixelBucket* image, int x, int y) override;
    // The sphere of radius x (the centre column) around (x, y), painted over the size x size
    // square there; nothing for a null image, size 0 or a centre column below 1.
    void DrawTrackBallFill(CPB_PixelBucket* image, int x, int y) override;
    CPB_Rect GetRect(int x, int y) const override;
    void SetSize(int size) override { mSize = size; }
    int GetSize() const override { return mSize; }
    void SetBlur(float blur) override { mBlur = blur; }
    float GetBlur() const override { return mBlur; }
    void SetClampDiffuse(int clamp) override { mClampDiffuse = clamp; }
    int GetClampDiffuse() const override { return mClampDiffuse; }
    void SetNumDiffuseColors(int colours) override { mNumDiffuseColors = colours; }
    int GetNumDiffuseColors() const override { return mNumDiffuseColors; }
    void SetNumSpecularColors(int colours) override { mNumSpecularColors = colours; }
    int GetNumSpecularColors() const override { return mNumSpecularColors; }
    void SetForceLowBlack(unsigned char on) override { mForceLowBlack = on; }
    unsigned char GetForceLowBlack() const override { return mForceLowBlack; }
    void DeleteAllLights() override;
    // The colour is scaled by the clamp diffuse value; false (no light kept) out of memory.
    bool AddLight(unsigned colour, CPB_Point3d point, float shininess, float intensity) override;
    void CopyLightMap(const IPB_LightMap& source, unsigned char onlyLit) override;
    void SetBlendBucket(CPB_PixelBucket* bucket) override { mBlendBucket = bucket; }
    CPB_PixelBucket* GetBlendBucket() const override { return mBlendBucket; }
    void SetLoopCoeff(float coefficient) override { mLoopCoeff = coefficient; }
    float GetLoopCoeff() const override { return mLoopCoeff; }
    // Copies source onto destination (resampled), then, for a coefficient above 0 and two 32-bit
    // images of at least 256 x 256, warps the disc of radius 126 around (127, 127) through the
    // radial lens. Nothing for null or empty images.
    void LoopDeformation(CPB_PixelBucket* destination, CPB_PixelBucket* source, float coefficient) override;
    void IntensityBlend(CPB_PixelBucket* destination, CPB_PixelBucket* source) override;
    // Counts of 128 or more leave the darker (brighter) pixels alone; counts below 1 act as 1.
    void QuantizeColor(CPB_PixelBucket& image, int diffuseColors, int specularColors,
                       unsigned char forceLowBlack) override;
    const CPB_LightArray* GetLightsArr() const override { return &mLights; }
    int Release() override
    {
        delete this;
        return 1;
    }

    CPB_LightArray mLights;  // owned, lit in order
    int mSize{0};
    float mBlur{0.0f};
    CPB_PixelBucket* mBlendBucket{};  // borrows
    float mLoopCoeff{0.0f};
    int mClampDiffuse{127};
    int mNumDiffuseColors{128};
    int mNumSpecularColors{128};
    unsigned char mForceLowBlack{0};
};
