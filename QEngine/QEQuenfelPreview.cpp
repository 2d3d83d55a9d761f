// Preview scenes: a renderer world for small offscreen images with a fixed camera one unit before
// the origin, the current set's options, the scene's lights or one default spot, and no objects.
#include "Base/BMath.h"
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_World.h"

#include <cstdio>

namespace {
const char* const kQEQuenfelPreviewSrc = "QEngine/QEQuenfelPreview.cpp";

// Where the default spot stands, in renderer units, and its distance squared from the origin.
constexpr float kDefaultLightFrom = 150.0f;
// For the point (150, 150, 150) this is 3 * 22500 = 67500, a distance of about 259.8.
constexpr float kDefaultLightDistanceSquared = 3 * kDefaultLightFrom * kDefaultLightFrom;

// Pixels are square and the frame ratio follows the size: 320 by 240 gives about 1.333. A height
// of zero gives 1 instead of a division by zero.
void IssueFormat(const QEQuenfelRi& ri, QR_World* world, long width, long height)
{
    ri.RiFormat(world, int(width), int(height), 1.0f);
    ri.RiFrameAspectRatio(world, height != 0 ? float(width) / float(height) : 1.0f);
}
}  // namespace

// First step of a preview: replaces the renderer world with a fresh one and sets its size and
// callbacks. BeginMinimalScene then opens the frame in that world and EndMinimalScene closes it.
// Answers -1 when the renderer hands back no world.
int QEQuenfelInterface::InitMinimalScene(long width, long height, QEScene*, bool)
{
    sQuenfelInterface = this;
    // Previews never trace rays: a lasting change of the current set.
    QuenfelOptionsPtr()->allowRayTracing = false;
    // Closes a preview frame that is still open while its world exists, before ClearWorld is
    // called.
    if (mMinimalWorld)
        EndMinimalScene();
    ClearWorld();
    QR_World* world = nullptr;
    mRi->RiBegin(&world, &mHostFuncs);
    mRenderWorld = world;
    if (world == nullptr)
        return -1;
    mMinimalWorld = true;
    world->renderAtFrameEnd = 0;
    world->host.mipCacheFile = &sMipCacheFileProc;
    world->host.mipCacheFileData = nullptr;
    const QEQuenfelRi& ri = *mRi;
    // Gives the renderer the types of these parameter names before a parameter list uses them.
    ri.RiDeclare(world, "shadowfile", "uniform string");
    ri.RiDeclare(world, "Tip_Color", "color");
    ri.RiDeclare(world, "Root_Color", "color");
    ri.RiDeclare(world, "Specular_Color", "color");
    ri.RiDeclare(world, "falloffstart", "uniform float");
    ri.RiDeclare(world, "falloffend", "uniform float");
    IssueFormat(ri, world, width, height);
    world->settingsLocked = true;
    // The world's own bucket callback draws nothing until the preview's frame installs the
    // bridge's; movie textures follow the current scene's timeline rate.
    world->host.bucketDraw = &KorvuQuenfelDontDrawProc;
    world->host.movieFPS = &KorvuQuenfelGetCurrentMovieFPSProc;
    world->host.mipCacheFile = &sMipCacheFileProc;
    world->host.mipCacheFileData = nullptr;
    return 0;
}

// Issues a whole frame set-up in renderer order: callbacks, frame, options, lights, camera, world.
// It leaves both the frame and the world block open, so EndMinimalScene has to follow.
int QEQuenfelInterface::BeginMinimalScene(long width, long height, QEScene* scene, bool cameraSpaceLights,
                                          bool noLights)
{
    QR_World* world = mRenderWorld;
    if (world == nullptr) {
        // Only after a successful InitMinimalScene.
        PB_CallAssert_(kQEQuenfelPreviewSrc, __LINE__);
        return 0;
    }
    sQuenfelInterface = this;
    QEQuenfelOptions* options = QuenfelOptionsPtr();
    options->allowRayTracing = false;
    const QEQuenfelRi& ri = *mRi;

    world->settingsLocked = true;
    world->host.bucketDraw = mBucketDrawProc;
    world->host.bucketDrawData = mBucketDrawData;
    world->host.illuminance = mIlluminanceProc;
    world->host.illuminanceData = mIlluminanceData;
    world->host.mipCacheFile = &sMipCacheFileProc;
    world->host.mipCacheFileData = nullptr;

    // Frame numbers start at 1 for a scene with a movie: current frame 0 gives 1. Without a scene
    // or movie the number is 0. It also names the framebuffer display below.
    const int n =
        scene != nullptr && scene->mMovie != nullptr ? int(scene->mMovie->GetCurrentFrame() + 1) : 0;
    ri.RiFrameBegin(world, n);
    // Tells EndMinimalScene that there is a world block and a frame to close.
    mMinimalFrameOpen = true;

    // Sends one option with a single token. The value goes as an untyped pointer, so the variable
    // behind it must have the type the option expects: int32_t for the ray settings, float for the
    // irradiance ones.
    auto option = [&](const char* name, const char* token, const void* value) {
        QEQuenfelRiParams p;
        p.Add(token, value);
        ri.RiOptionV(world, name, p.n, p.tokens, p.values);
    };
    int32_t zero = 0;
    option("settings", "superSampleRays", &zero);

    // The lock is lifted only for the format, projection, buckets, accelerator and irradiance
    // options, then set again before the sides and sampling calls. Moving a call past either
    // switch changes the state it runs in.
    world->settingsLocked = false;
    IssueFormat(ri, world, width, height);
    {
        float fov = 45;
        QEQuenfelRiParams p;
        p.Add("fov", &fov);
        ri.RiProjectionV(world, "perspective", p.n, p.tokens, p.values);
    }
    // The returned sample count is kept for RiPixelSamples below, which uses it in both
    // directions: 3 means 3 by 3, or 9 samples per pixel.
    const float samples = IssueBucketsAndCrop(world);

    // The voxel grid of a frame stays out of previews: "hbvo" stands in for it.
    static const char* const kAccelerators[] = {"kdtree", "hbvo", "hbvo"};
    // Here the token itself is the choice, so there is no value to pass. A setting of 0 gives
    // "kdtree", 1 and 2 give "hbvo", and anything outside the table gives "none".
    option("rayaccelerator",
           options->rayAccelerator >= 0 && options->rayAccelerator < 3
               ? kAccelerators[options->rayAccelerator]
               : "none",
           nullptr);
    // Only the error limit and the ray depth are taken from the resolved values here; the sample
    // size and the indirect light settings come from the set itself.
    const QEQuenfelAutoData eff = options->EffectiveValues();
    float maxAOError = eff.maxError, maxSize = options->maxICSampleSize;
    option("irradiance", "maxAOError", &maxAOError);
    option("irradiance", "maxSize", &maxSize);
    if (options->useGI) {
        float giMaxError = options->giMaxError, strength = options->giIntensity;
        // The counts are integers in the set but are sent as floats, hence the copies.
        float nSamples = static_cast<float>(options->giNumSamples),
              depth = static_cast<float>(options->giBounces);
        option("irradiance", "maxError", &giMaxError);
        option("irradiance", "strength", &strength);
        option("irradiance", "nSamples", &nSamples);
        option("irradiance", "depth", &depth);
    }

    world->settingsLocked = true;
    // Surfaces are drawn from both sides, whatever backfaceCull says.
    ri.RiSides(world, 2);
    ri.RiPixelSamples(world, samples, samples);
    ri.RiShadingInterpolation(world, "smooth");
    // Fixed at 1 for previews; the preset's minShadingRate is not passed on here.
    ri.RiShadingRate(world, 1.0f);
    {
        int32_t depth = eff.maxRayDepth;
        option("limits", "maxraydepth", &depth);
    }
    const float filter = static_cast<float>(options->filterSize);
    ri.RiPixelFilter(world, 1, filter, filter);  // box, whatever the set's filter kind
    // A gamma of 1 leaves the colours unchanged, which is how a set with useGamma off is handled.
    ri.RiExposure(world, 1.0f, options->useGamma ? options->gamma : 1.0f);

    const BString output = mOutputFile != nullptr ? mOutputFile->GetFullPath() : BString();
    if (output.IsEmpty()) {
        // "frame." plus the longest int, 11 characters with its sign, and the terminator need 18
        // bytes, so 32 are enough.
        char display[32];
        std::snprintf(display, sizeof display, "frame.%d", n);
        ri.RiDisplayV(world, display, "framebuffer", "rgba", 0, nullptr, nullptr);
    } else {
        ri.RiDisplayV(world, output.c_str(), "OpenEXR", "rgba", 0, nullptr, nullptr);
    }
    // The first form scales colours to whole numbers from 0 to 255; all zeros keeps them as
    // floating point. An area render takes the 0 to 255 form even when hdriOutput is on.
    if (!options->hdriOutput || gAreaRenderOn)
        ri.RiQuantize(world, "rgba", 255, 0, 255, 0.0f);
    else
        ri.RiQuantize(world, "rgba", 0, 0, 0, 0.0f);

    if (!noLights) {
        // The default spot depends on there being no scene at all: a scene whose lights are all
        // off gets no light from here.
        if (scene == nullptr) {
            // Above and to the right, aimed one unit towards the origin.
            float cone = 1.2217305f, blur = 1, beam = 3, colour[3] = {1, 1, 1}, intensity = 1;
            float from[3] = {kDefaultLightFrom, kDefaultLightFrom, kDefaultLightFrom};
            // Moves each coordinate back by 150 / 259.8, about 0.577, giving 149.423. Three such
            // steps make a vector of length 1, pointing at the origin.
            const float step =
                kDefaultLightFrom - kDefaultLightFrom * MATH_FastSqrtInv(kDefaultLightDistanceSquared);
            float to[3] = {step, step, step};
            QEQuenfelRiParams p;
            p.Add("coneangle", &cone)
                .Add("penumbrablur", &blur)
                .Add("beamdistribution", &beam)
                .Add("lightcolor", colour)
                .Add("intensity", &intensity)
                .Add("from", from)
                .Add("to", to);
            ri.RiLightSourceV(world, "uberlight", p.n, p.tokens, p.values);
        } else if (BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList()) {
            // NthItem counts from 1, so the loop runs up to and including Count.
            for (int32_t i = 1; i <= all->Count(); ++i) {
                QEActor3D* actor = all->NthItem(i);
                // The kind test has to come before the cast, since only a light may be treated as
                // a QELight.
                if (actor != nullptr && actor->IsKindOf(QESceneObject::kLightID) &&
                    static_cast<QELight*>(actor)->IsLightOn())
                    AddKorvuLight(static_cast<QELight*>(actor), true, cameraSpaceLights);
            }
            // The list is made for this call and has to be deleted here.
            delete all;
        }
    }

    // The camera one scene unit before the origin, as a scene camera would be turned.
    const double camera[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 1}};
    float transform[4][4];
    RendererCameraTransform(camera, transform);
    // Issued after the lights, so it does not move them, and before RiWorldBegin, which takes the
    // transform current at that moment as the camera's.
    ri.RiTransform(world, transform);
    ri.RiWorldBegin(world);
    ri.RiOrientation(world, "rh");
    // Objects exported into the preview stop at once.
    world->fatalError = true;
    return 0;
}

// Closes the preview's frame but keeps the world and mMinimalWorld as they are; the next
// InitMinimalScene replaces the world.
int QEQuenfelInterface::EndMinimalScene()
{
    if (mRenderWorld == nullptr) {
        PB_CallAssert_(kQEQuenfelPreviewSrc, __LINE__);
        return 0;
    }
    // After InitMinimalScene alone nothing has been opened, and these calls would have no matching
    // begin. The world block closes first because it lies inside the frame.
    if (mMinimalFrameOpen) {
        mRi->RiWorldEnd(mRenderWorld);
        mRi->RiFrameEnd(mRenderWorld);
    }
    // Cleared so that a second call does not close the same frame twice.
    mMinimalFrameOpen = false;
    return 0;
}
