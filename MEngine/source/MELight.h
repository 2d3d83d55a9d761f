// MELight: a light of the mesh-engine scene: placement, colour, on and shadow switches and the
// owner's drawing callbacks. Owns its two names; borrows the callback data.
#pragma once

#include "Base/BString.h"
#include "Base/BVec.h"
#include "MEngine/source/MEMaterial.h"

#include <cstdint>

enum : uint32_t { kLightChanged = 0x1, kLightOn = 0x2, kLightHWShadow = 0x4, kLightHWShadowDirty = 0x8 };

class MELight {
public:
    typedef void (*DrawProc)(MELight* light, void* data);

    MELight();
    virtual ~MELight();

    void SetChanged(bool on) { SetFlag(kLightChanged, on); }
    void SetOn(bool on) { SetFlag(kLightOn, on); }
    void SetHWShadow(bool on) { SetFlag(kLightHWShadow, on); }
    void SetHWShadowDirty(bool on) { SetFlag(kLightHWShadowDirty, on); }

    void GetTransform(float out[4][4]) const;
    void SetTransform(const float m[4][4]);
    // The light's origin in world space.
    BVec3 GetPosition() const;
    // The unit world direction of the light's z axis.
    BVec3 GetDirection() const;

    // Call the owner's callbacks, when set, with the light and their data.
    void PrepareForDrawing();
    void EndDrawing();

    float mTransform[4][4];  // worldFromLight, row vectors
    float mOwnerValues[3];
    BString mInternalName;
    BString mExternalName;
    uint32_t mLightFlags;
    DrawProc mPrepareProc;
    void* mPrepareData;  // borrows
    DrawProc mEndProc;
    void* mEndData;  // borrows
    MEMaterialColor4 mColor;
    int32_t mKindParams[4];
    int32_t mShadowKind;
    int32_t mLightKind;

private:
    void SetFlag(uint32_t bit, bool on) { mLightFlags = on ? (mLightFlags | bit) : (mLightFlags & ~bit); }
};
