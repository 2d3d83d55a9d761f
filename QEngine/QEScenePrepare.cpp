/*
 * Copies display state one way, from the scene passed as user data and the engine-wide globals
 * into the mesh-engine scene, overwriting earlier values so that repeated calls accumulate
 * nothing.
 */
#include "QEngine/QEScenePrepare.h"

#include "MEngine/source/MEScene.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"

namespace {
// Dividing by a float keeps the fraction: channel 32768 over 65535 gives about 0.5. Alpha is fixed
// at 1.
MEMaterialColor4 ColorOf(const RGBColor& c, float divisor)
{
    return MEMaterialColor4(c.red / divisor, c.green / divisor, c.blue / divisor, 1.0f);
}

void SetFlag(uint32_t& flags, uint32_t bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}
}  // namespace

int meScenePrepareProc(MEScene* me, void* userData)
{
    if (!me || !userData)
        return -1;
    const QEScene& scene = *static_cast<const QEScene*>(userData);

    me->mPrefSwitchA = gKorvuPrefs.meSceneSwitchA != 0;
    me->mPrefSwitchB = gKorvuPrefs.meSceneSwitchB != 0;

    me->mBackgroundColor = ColorOf(scene.mBackgroundColor, 65535.0f);
    // The foreground divides by 65536: full scale lands just below 1.
    const MEMaterialColor4 foreground = ColorOf(gForegroundColor, 65536.0f);
    me->mForegroundColor = foreground;
    // Lines of the default material follow the foreground in every style; under the silhouette
    // style surfaces take it too, so both come out in one flat colour.
    me->mDefaultMaterial.mModeLineColor = foreground;
    if (scene.mDisplayStyle == QEScene::kSilhouette)
        me->mDefaultMaterial.mModeSurfaceColor = foreground;
    me->mShadowColor = ColorOf(gShadowColor, 65535.0f);
    SetFlag(me->mFlags, kMESceneDropShadows, gGroundShadows != 0);

    // The selection is engine-wide and may belong to another scene, in which case this scene's
    // current object is cleared.
    const QEActor3D* selected = gSelectedActor;
    if (selected && selected->mScene == &scene)
        me->SetCurrentObjectByInternalName(selected->GetInternalName());
    else
        me->SetCurrentObject(nullptr);

    SetFlag(me->mFlags, kMESceneDepthCue, gDepthCue != 0);
    // With the cue off, the previous near and far values stay in place.
    if (gDepthCue) {
        me->mDepthCueNear = gZMin;
        me->mDepthCueFar = gZMax;
    }

    // Output frame 3 shows no frame; a height that is not positive gives ratio 1 (SetAspect
    // already gives 1 for height 0, a negative height a negative ratio).
    me->mAspectOn = scene.mProductionFrame != 3;
    me->mAspect = scene.mAspect > 0.0f ? scene.mAspect : 1.0f;
    return 0;
}
