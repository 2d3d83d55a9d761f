/*
 * Turns a scene into Ri calls on one renderer world and holds what that needs: the world, the list
 * of render settings, the background and atmosphere holders and the output paths. A frame needs
 * InitWorld first, then BeginRenderScene, which prepares materials, samples the camera, issues
 * options, lights and objects and closes the world block, then RenderScene, which ends the frame
 * or writes it as an XML job. Between those two calls the file names, the prepared-background flag
 * and the global skipShadowRender carry the state. Settings are read through an index with a
 * fallback set behind it, so a reader gets a usable pointer even from an empty list.
 */
#include "QEngine/QEQuenfelInterface.h"

#include "Base/BDir.h"
#include "Base/BKorvuPath.h"
#include "Base/BLibraryModule.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEPluginShaderNode.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEUniverse.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Units.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const char* const kQEQuenfelInterfaceSrc = "QEngine/QEQuenfelInterface.cpp";

// The clipping planes lie at 0.005 and 1,000 scene units.
constexpr float kNearClip = 0.005f * kRendererUnits;
// With kRendererUnits at 1032 the planes come to about 5.16 and 1,032,000 renderer units. Focus
// distances are scaled by the same factor, so the three stay comparable.
constexpr float kFarClip = 1000.0f * kRendererUnits;

// Whatever stat finds counts as existing, a folder too. An empty path answers false without
// touching the file system.
bool FileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Frames count from 0 here and the cast drops a fraction. File and frame numbers are made from
// this value plus one, so a scene without a movie is rendered as frame 1.
int CurrentFrameOf(const QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame())
                                                        : 0;
}

// The three scene steps that bring a scene to the timeline's frame.
void ComputeSceneAtFrame(QEScene* scene)
{
    scene->ApplySceneParms();
    scene->ComputeScene(gBoxesAlways != 0);
    scene->UpdateDlist(scene->mScreenMatrix, 1);
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool InvertMatrix(const double in[4][4], double out[4][4])
{
    // The left half starts as the input and the right half as the identity. Row steps that turn
    // the left half into the identity turn the right half into the inverse. The output is written
    // at the very end, so it stays untouched when false is returned.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? in[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The limit is absolute and tiny: it catches a column that is zero in the remaining rows,
        // not a badly conditioned matrix. A uniform scale of 1e-6 still inverts.
        if (std::fabs(a[pivot][col]) < 1e-300)
            return false;
        // The whole row of eight is swapped, so the right half records the exchange as well.
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= scale;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            // Copied out before the loop, because the step at c == col sets a[r][col] to zero and
            // the remaining columns still need the old value.
            const double factor = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][c + 4];
    return true;
}

// minsize, maxsize and jitter of a toon outline style.
struct OutlineStyle {
    float minSize, maxSize, jitter;
};
// The table has nine rows, so styles 0 to 8 pick one: style 5 gives sizes 4 to 8 with jitter 0.3.
// A negative or larger style gets the row after the table, 3 to 6 with jitter 0.5.
OutlineStyle OutlineStyleOf(int32_t style)
{
    static const OutlineStyle kStyles[] = {{3, 3, 0},    {3, 3, 1}, {2, 5, 0}, {4, 4, 0},    {5, 5, 1},
                                           {4, 8, 0.3f}, {6, 6, 0}, {7, 7, 1}, {5, 12, 0.3f}};
    if (style >= 0 && style < static_cast<int32_t>(sizeof kStyles / sizeof kStyles[0]))
        return kStyles[style];
    return {3, 6, 0.5f};
}
}  // namespace

// Shared by all bridges, like the module list below. Its items point at descriptors that belong to
// the loaded modules, which is why UnloadShaderPlugins takes the items out before it deletes a
// module.
QEQuenfelNodeCreationTable QEQuenfelInterface::msNodeCreationTable;
BArray<BLibraryModule*> QEQuenfelInterface::msLibModules;
// Set by BeginRenderScene when an existing shadow map is reused. RenderScene then returns at once,
// since no frame was begun that it could end.
bool skipShadowRender = false;

// ==== life ======================================================================================

QEQuenfelInterface::QEQuenfelInterface(QEScene* scene) : mScene(scene)
{
    // The three built-in sets start from their defaults with empty names; the fields' own
    // initialisers hold the rest of the initial state.
    for (QEQuenfelOptions* set : {&mFallbackOptions, &mDefaultDraftOptions, &mDefaultProductionOptions}) {
        set->InitValues();
        set->SetName(nullptr);
        set->notFromFile = true;
    }
    // Gives the bucket callback a value that does nothing, so the check in InstallHostProcs passes
    // for a host that sets none.
    mBucketDrawProc = &KorvuQuenfelDontDrawProc;
    std::memset(&mHostFuncs, 0, sizeof mHostFuncs);
    // InitWorld hands this table to each world it begins. The callback data is this object itself,
    // so the bridge must outlive its world, which the destructor ensures by ending the world.
    mHostFuncs.syncShaders = &SyncLoadedShadersProc;
    mHostFuncs.syncShadersData = this;
    BKorvuPath home("");
    QR_platform_setHomeDir(home.GetFullPath().c_str());
    mLoadingPreset = false;
    // The list starts with one set of plain defaults, selected as current. If the append fails the
    // list is empty and QuenfelOptionsPtr hands out the fallback set.
    if (AddOneQuenfelOptions() != nullptr)
        mOptionsIndex = 0;
}

QEQuenfelInterface::~QEQuenfelInterface()
{
    // Another bridge may have registered itself since, as BeginRenderScene does for each frame;
    // its registration must survive this destructor.
    if (sQuenfelInterface == this)
        sQuenfelInterface = nullptr;
    // The renderer trees were made for this bridge's world; the graphs are the materials' and stay.
    if (mScene != nullptr)
        ReleaseSceneRendererTrees();
    // The holders hang below the scene's "UNIVERSE" actor.
    for (QEActor3D** holder : {&mBackgroundHolder, &mAtmosphereHolder}) {
        if (*holder == nullptr)
            continue;
        // The renderer trees go while the world still exists; ClearWorld ends it further down.
        ReleaseRendererTrees((*holder)->mMaterials);
        (*holder)->DetachFromParent();
        // Deleted after it has been detached, so that the parent is not left holding a freed
        // child.
        delete *holder;
        *holder = nullptr;
    }
    for (int32_t i = 0; i < mOptionsList.Count(); ++i)
        delete mOptionsList[i];
    // The entries are dangling after the loop above, so they are removed without being read, from
    // the end so that nothing has to shift.
    while (mOptionsList.Count() > 0)
        mOptionsList.RemoveAt(mOptionsList.Count() - 1);
    // A minimal scene still open is closed before the world it lives in ends. EndWorld resets the
    // flag, so this has to come before ClearWorld.
    if (mMinimalWorld)
        EndMinimalScene();
    ClearWorld();
    delete mXMLFolder;
    delete mOutputFile;
    // BeginRenderScene may have moved mScene to a scene that has a bridge of its own. The field is
    // cleared just where it names this one.
    if (mScene != nullptr && mScene->mQuenfelInterface == this)
        mScene->mQuenfelInterface = nullptr;
}

// Does nothing without a world, so calling it twice is harmless. The texture table is emptied
// before RiEnd, and the flags that describe the world are reset with it.
void QEQuenfelInterface::EndWorld()
{
    if (mRenderWorld == nullptr)
        return;
    // The textures the bridge registered belong to the texture maps, which may have freed them
    // already; those the renderer read itself (shadow maps, cached mip maps) are the world's.
    for (int32_t i = 0; i < mRenderWorld->textureCount && i < QR_MAX_TEXTURES; ++i) {
        // With slots 0 to 2 in use and slot 1 noted by the bridge, 0 and 2 are released here while
        // 1 is merely forgotten and its pixels stay with the map.
        if (mBridgeTextureSlots.test(static_cast<size_t>(i)))
            mRenderWorld->texturePixMaps[i] = nullptr;
        else
            QR_pixMap_releaseTexture(mRenderWorld, i);
    }
    // Slot numbers start again in the next world. A bit left over would make a texture the
    // renderer read there look like one of a map's, and it would not be released.
    mBridgeTextureSlots.reset();
    mRenderWorld->textureCount = 0;
    mRi->RiEnd(mRenderWorld);
    mRenderWorld = nullptr;
    mMinimalWorld = false;
    mMinimalFrameOpen = false;
}

// Marks a slot as holding a map's own pixels, so that EndWorld does not free them. The bits
// describe mRenderWorld alone, so a slot of another world or one out of range is ignored.
void QEQuenfelInterface::NoteMapTextureSlot(const QR_World* world, int slot)
{
    if (world != nullptr && world == mRenderWorld && slot >= 0 && slot < QR_MAX_TEXTURES)
        mBridgeTextureSlots.set(static_cast<size_t>(slot));
}

// Both the mark and the pointer must match, so a texture the renderer read itself is not returned
// as a map's. The lowest matching slot wins; -1 stands for no map, another world or no match.
int QEQuenfelInterface::FindMapTextureSlot(const QR_World* world, const QR_pixMap* map) const
{
    if (world == nullptr || world != mRenderWorld || map == nullptr)
        return -1;
    for (int32_t i = 0; i < world->textureCount && i < QR_MAX_TEXTURES; ++i)
        if (mBridgeTextureSlots.test(static_cast<size_t>(i)) && world->texturePixMaps[i] == map)
            return i;
    return -1;
}

// Replaces the current world with a fresh one, so slot numbers and renderer trees taken from the
// old world must not be used afterwards. On failure mRenderWorld is null and callers must not go
// on to render.
bool QEQuenfelInterface::InitWorld()
{
    ClearWorld();
    QR_World* world = nullptr;
    mRi->RiBegin(&world, &mHostFuncs);
    mRenderWorld = world;
    if (world == nullptr)
        return false;
    world->renderAtFrameEnd = 0;
    world->host.mipCacheFile = &sMipCacheFileProc;
    world->host.mipCacheFileData = nullptr;
    return true;
}

void QEQuenfelInterface::ClearWorld()
{
    // The handler forgets its indexes before the world goes, as they would otherwise be looked up
    // in the next one. This also runs when there is no world to end.
    if (gTextureHandler != nullptr)
        gTextureHandler->ClearQuenfelIndexes();
    EndWorld();
}

// ==== host callbacks, progress, output modes =====================================================

void QEQuenfelInterface::SetBucketDrawCallback(int (*proc)(void*), void* data)
{
    // Kept on the bridge for worlds made later and passed to the current world at once. A null
    // procedure is stored as given and then trips the assertion in InstallHostProcs at the next
    // frame.
    mBucketDrawProc = proc;
    mBucketDrawData = data;
    if (mRenderWorld != nullptr) {
        mRenderWorld->host.bucketDraw = proc;
        mRenderWorld->host.bucketDrawData = data;
    }
}

void QEQuenfelInterface::SetIlluminanceCallback(bool (*proc)(void*), void* data)
{
    mIlluminanceProc = proc;
    mIlluminanceData = data;
    if (mRenderWorld != nullptr) {
        mRenderWorld->host.illuminance = proc;
        mRenderWorld->host.illuminanceData = data;
    }
}

void QEQuenfelInterface::SetRayTraceCallback(RayTraceProc proc, void* data)
{
    mRayTraceProc = proc;
    mRayTraceData = data;
    if (mRenderWorld != nullptr) {
        mRenderWorld->host.rayTrace = proc;
        mRenderWorld->host.rayTraceData = data;
    }
}

void QEQuenfelInterface::SetTextureCallbacks(TextureLoadProc load, TextureLookupProc lookup,
                                             TextureThirdProc third)
{
    mTextureLoadProc = load;
    mTextureLookupProc = lookup;
    mTextureThirdProc = third;
    if (mRenderWorld != nullptr) {
        mRenderWorld->host.textureIndex = load;
        mRenderWorld->host.textureSample = lookup;
        mRenderWorld->host.textureRelease = third;
    }
}

// Shares the lookup and third procedures with SetTextureCallbacks, so whichever of the two is
// called last decides them. The open procedure stays on the bridge and is not entered in the
// world's host table.
void QEQuenfelInterface::SetSDKTextureCallbacks(SDKTextureOpenProc open, TextureLookupProc lookup,
                                                TextureThirdProc third)
{
    mSDKTextureOpenProc = open;
    mTextureLookupProc = lookup;
    mTextureThirdProc = third;
    if (mRenderWorld != nullptr) {
        mRenderWorld->host.textureSample = lookup;
        mRenderWorld->host.textureRelease = third;
    }
}

float QEQuenfelInterface::PercentComplete() const
{
    return mRenderWorld != nullptr ? mRenderWorld->progress : 0.0f;
}

void QEQuenfelInterface::CancelRendering()
{
    if (mRenderWorld == nullptr)
        return;
    // The flag is not reset here. While it is set, AddObjects stops at the next actor,
    // BeginRenderScene refuses a new frame and RenderScene reports -1. Without a world the call
    // returns before setting it.
    CancledRender = true;
    // Every render thread's cancel query answers yes from now on and each clears its own world's
    // rendering flag before its next bucket; outside a render this only clears the main world's.
    QR_platform_stopRendering();
    if (QR_platform_runningThreads() == 0)
        mRenderWorld->privateGlobals.renderStarted = false;
}

// The bridge keeps its own copy, so the caller's path may go away. With a folder set, RenderScene
// writes a job and leaves shadow maps and the irradiance cache on disk. Null switches back to
// rendering.
void QEQuenfelInterface::SetWantXMLFilesOnly(BPath* folder)
{
    if (folder == nullptr) {
        delete mXMLFolder;
        mXMLFolder = nullptr;
        return;
    }
    if (mXMLFolder == nullptr)
        mXMLFolder = new BPath(*folder);
    else
        *mXMLFolder = *folder;
}

// Copied and owned in the same way; null drops the stored path.
void QEQuenfelInterface::SetOutputFile(BPath* file)
{
    if (file == nullptr) {
        delete mOutputFile;
        mOutputFile = nullptr;
        return;
    }
    if (mOutputFile == nullptr)
        mOutputFile = new BPath(*file);
    else
        *mOutputFile = *file;
}

int KorvuQuenfelDontDrawProc(void*)
{
    if (sQuenfelInterface == nullptr)
        PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
    return 0;
}

// ==== file names =================================================================================

BString QECreateTempFileName(BKorvuPath* path, const char* extension)
{
    // The empty result means that no name could be made; SetShadingOptions then sets no cache
    // file.
    if (path == nullptr || path->GetPath().IsEmpty())
        return BString();
    BString name, folder;
    path->GetFileName(&name, false);
    path->GetFolderFullPath(&folder);
    // A file name "shot" in "/work" with the extension "icache" gives "/work/shot.icache". A path
    // without a folder lands in the temporary folder, and a null extension leaves the name ending
    // in a dot.
    std::string result =
        folder.IsEmpty() ? QEUniverse::KorvuTempPath().GetFullPath().c_str() : folder.c_str();
    if (!result.empty() && result.back() != '/')
        result += '/';
    result += name.c_str();
    result += '.';
    result += extension != nullptr ? extension : "";
    return BString(result.c_str());
}

// The caller's buffer must hold kShadowMapPathSize bytes; on failure it receives an empty string.
// BeginRenderScene and RenderScene each build the name for the same light and frame, so equal
// inputs must keep giving equal names.
void QECreateShadowMapFileName(BKorvuPath* path, QELight* light, int frame, char* out)
{
    if (out == nullptr)
        return;
    out[0] = '\0';
    if (path == nullptr || path->GetPath().IsEmpty() || light == nullptr)
        return;
    BString scene;
    path->GetFileName(&scene, false);
    // Only ASCII letters and digits of the light's name: no separator or ".." can reach the name.
    std::string lightName;
    for (const char* c = light->GetInternalName(); *c != '\0' && lightName.size() < 511; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
            lightName += *c;
    // Likewise the scene's name keeps no separator.
    std::string sceneName = scene.c_str();
    std::replace(sceneName.begin(), sceneName.end(), '/', '_');
    // Names too long for their buffers are cut: the file name at 1,023 characters, the path too;
    // the cut path still lies in the temporary folder.
    char file[1024];
    // Scene "shot", light "Spot 1" and frame 7 give "shot_Spot1_0007.shm". The number is padded to
    // four digits and grows beyond that, so 12345 is written in full.
    if (std::snprintf(file, sizeof file, "%s_%s_%04d.shm", sceneName.c_str(), lightName.c_str(), frame) < 0)
        return;
    std::string full = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    if (!full.empty() && full.back() != '/')
        full += '/';
    full += file;
    if (full.size() >= kShadowMapPathSize)
        full.resize(kShadowMapPathSize - 1);
    // One byte more than the length copies the terminator too; the cut above leaves room for it.
    std::memcpy(out, full.c_str(), full.size() + 1);
}

// ==== frame rendering ============================================================================

void QEQuenfelInterface::AddObjects(QEScene* scene)
{
    if (scene == nullptr)
        return;
    BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList();
    if (all == nullptr)
        return;
    // Lights are not in this list, as AddSceneLights issues them before the world block opens. The
    // inner loop stops at the first kind that matches, so an actor fitting two of them is added
    // once.
    static const QESceneObject::ID kExported[] = {QESceneObject::kBodyPartID, QESceneObject::kPropID,
                                                  QEConeForceFieldProp::kID, QEUniformFieldProp::kID,
                                                  QESceneObject::kHairPropID};
    for (int32_t i = 1; i <= all->Count(); ++i) {
        // Checked before each actor, so a cancel takes effect between two objects. It breaks
        // rather than returns, because the list belongs to this method and is deleted below; the
        // actors in it do not.
        if (CancledRender || (mRenderWorld != nullptr && mRi->RiCantContinue(mRenderWorld) != 0))
            break;
        QEActor3D* actor = all->NthItem(i);
        if (actor == nullptr)
            continue;
        for (QESceneObject::ID kind : kExported) {
            if (actor->IsKindOf(kind)) {
                AddKorvuActor(actor);
                break;
            }
        }
    }
    delete all;
}

void QEQuenfelInterface::ComputeQuenfelCameraMat(QEScene* scene, float out[4][4])
{
    QECamera* camera = scene != nullptr ? scene->mCurrentCamera : nullptr;
    if (camera == nullptr) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    // Worked in double: positions of thousands of renderer units keep their precision through the
    // inverse. Row vectors, translation in the fourth row.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // With row vectors a point goes through the world matrix first and then through the
            // scale matrix.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(camera->mWorldMatrix[r][k]) * double(camera->mScaleMatrix[k][c]);
            m[r][c] = sum;
        }
    RendererCameraTransform(m, out);
}

void QEQuenfelInterface::RendererCameraTransform(const double cameraMatrix[4][4], float out[4][4])
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = cameraMatrix[r][c];
    // The origin through the matrix is the camera's position; post-translating by 1031 times it
    // scales the position by 1032.
    const double extra = double(kRendererUnits) - 1.0;
    const double position[3] = {m[3][0], m[3][1], m[3][2]};
    // An affine matrix has 0, 0, 0, 1 in its fourth column, so just the last row changes: a camera
    // at x = 2 moves to 2 + 1031 * 2 = 2064 while its rotation stays as it was.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] += m[r][3] * extra * position[c];
    double inverse[4][4];
    // A camera scaled to zero has no inverse. The assertion reports it and the frame goes on with
    // the identity, flipped in z like any other result.
    if (!InvertMatrix(m, inverse)) {
        PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                inverse[r][c] = r == c ? 1.0 : 0.0;
    }
    // Then z flipped: the renderer's camera looks down +z.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = static_cast<float>(c == 2 ? -inverse[r][c] : inverse[r][c]);
}

// Returns the samples per pixel it settled on. SetShadingOptions must use the same number, since
// the bucket size was fitted to it.
float QEQuenfelInterface::IssueBucketsAndCrop(QR_World* w)
{
    const QEQuenfelRi& ri = *mRi;
    const QEQuenfelOptions* o = QuenfelOptionsPtr();
    const QEQuenfelAutoData eff = o->EffectiveValues();
    float samples = static_cast<float>(eff.pixelSamples);
    // Blur and depth of field spread a pixel over time or lens and need more samples: 3 become 6.
    // In auto mode 1 the effective value is used as it stands.
    if (o->autoMode != 1 && (o->motionBlur || o->useDOF))
        samples += 3;
    int32_t bucket = o->bucketSize;
    // A depth render takes one sample per pixel, which also keeps it below the limit: 32 * 1 is
    // far under 512.
    if (gDoingDepthRender) {
        samples = 1.0f;
        bucket = 32;
    }
    // A bucket holds at most 512 samples across.
    if (static_cast<float>(bucket) * samples > 512.0f) {
        if (!gHidLineResolver.renderToNewWindow) {
            // A bucket of 128 at 6 samples would be 768 across, so it becomes 512 / 6, cut to 85.
            bucket = static_cast<int32_t>(512.0f / samples);
        } else {
            // Here the size is halved instead, so a power of two stays one: 128 at 6 samples goes
            // to 64, which is 384 across.
            while (static_cast<float>(bucket) * samples > 512.0f && bucket > 1)
                bucket /= 2;
        }
    }
    // More than 512 samples or a bucket size of zero would otherwise leave a bucket without
    // pixels.
    bucket = std::max(bucket, 1);
    {
        int32_t size[2] = {bucket, bucket};
        QEQuenfelRiParams p;
        p.Add("bucketsize", size);
        ri.RiOptionV(w, "limits", p.n, p.tokens, p.values);
    }

    // The call takes both x bounds before the y bounds, while the rectangle holds them
    // interleaved, hence the order 0, 2, 1, 3. A depth render keeps the options' own crop even
    // while an area render is on.
    if (gAreaRenderOn && !gDoingDepthRender)
        ri.RiCropWindow(w, gAreaRenderRect[0], gAreaRenderRect[2], gAreaRenderRect[1], gAreaRenderRect[3]);
    else
        ri.RiCropWindow(w, o->cropXMin, o->cropXMax, o->cropYMin, o->cropYMax);
    return samples;
}

// ==== render settings sets ======================================================================

QEQuenfelInterface* QEQuenfelInterface::CreateForScene(QEScene* scene)
{
    auto* bridge = new QEQuenfelInterface(scene);
    if (scene != nullptr)
        scene->mQuenfelInterface = bridge;
    QEQuenfelOptions::InitAutoDataPresets();
    QEQuenfelOptions production;
    production.bucketSize = 64;
    production.hairShadingRate = 8.0f;
    production.minShadingRate = 0.5f;
    production.pixelSamples = 3;
    production.filterSize = 1;
    production.filterType = 0;
    production.smoothPolys = true;
    production.doShadows = true;
    production.maxRayDepth = 4;
    production.minDisplacementBounds = 0;
    production.useSumAreaTables = false;
    production.backfaceCull = false;
    // Copied after the production values are complete, so draft differs just in the lines below:
    // rate 2.0 instead of 0.5, one sample instead of three, no shadows. A production value set
    // after this point would not reach it.
    QEQuenfelOptions draft(production);
    draft.minShadingRate = 2.0f;
    draft.maxTextureRes = 1024;
    draft.pixelSamples = 1;
    draft.smoothPolys = false;
    draft.doShadows = false;
    // Both setters copy, so the local sets may go out of scope. The set already in the list is not
    // touched and keeps its plain defaults until one of the Revert methods is called.
    bridge->SetDefaultProductionOptions(&production);
    bridge->SetDefaultDraftOptions(&draft);
    return bridge;
}

QEQuenfelOptions* QEQuenfelInterface::QuenfelOptionsPtr()
{
    return QuenfelOptionsPtrByIndex(mOptionsIndex);
}

// An index out of range or an empty entry yields the fallback set, so the result is not null.
// Writing through the pointer then changes that shared set, and a pointer into the list dies when
// its set is removed.
QEQuenfelOptions* QEQuenfelInterface::QuenfelOptionsPtrByIndex(long index)
{
    if (index >= 0 && index < mOptionsList.Count() && mOptionsList[static_cast<int32_t>(index)] != nullptr)
        return mOptionsList[static_cast<int32_t>(index)];
    return &mFallbackOptions;
}

// An index past the end is ignored and the old choice stays. A negative one is accepted and
// selects the fallback set.
void QEQuenfelInterface::SetOptionsIndex(long index)
{
    if (index < mOptionsList.Count())
        mOptionsIndex = index;
}

// The comparison is exact and the first of several equal names wins. The index is set to -1 before
// the search, so it is defined for a null name or no match as well.
QEQuenfelOptions* QEQuenfelInterface::FindQuenfelOptionsByName(const char* name, long* index)
{
    if (index != nullptr)
        *index = -1;
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < mOptionsList.Count(); ++i) {
        QEQuenfelOptions* options = mOptionsList[i];
        if (options != nullptr && std::strcmp(options->name, name) == 0) {
            if (index != nullptr)
                *index = i;
            return options;
        }
    }
    return nullptr;
}

// The list owns the new set; the caller gets a pointer to fill in. Null means the list could not
// grow, and the set has then been deleted again.
QEQuenfelOptions* QEQuenfelInterface::AddOneQuenfelOptions()
{
    auto* options = new QEQuenfelOptions();
    if (!mOptionsList.Append(options)) {
        delete options;
        return nullptr;
    }
    return options;
}

// Sets behind the removed one move down by one: without set 1 of three, set 2 becomes set 1. The
// current index is not adjusted here, so a caller must put it right, as LoadPresetFile does.
void QEQuenfelInterface::RemoveOneQuenfelOptions(long index)
{
    if (index < 0 || index >= mOptionsList.Count())
        return;
    delete mOptionsList[static_cast<int32_t>(index)];
    mOptionsList.RemoveAt(static_cast<int32_t>(index));  // shrinks below half its capacity
}

// Null changes nothing and makes this a plain getter, as in the two methods below. The set is
// copied, so the caller keeps its own.
QEQuenfelOptions* QEQuenfelInterface::SetDefaultDraftOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mDefaultDraftOptions = *options;
    return &mDefaultDraftOptions;
}

QEQuenfelOptions* QEQuenfelInterface::SetDefaultProductionOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mDefaultProductionOptions = *options;
    return &mDefaultProductionOptions;
}

// Writes the same set that QuenfelOptionsPtrByIndex falls back to, so the change also shows
// wherever an index selects nothing.
QEQuenfelOptions* QEQuenfelInterface::SetMinimalSceneOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mFallbackOptions = *options;
    return &mFallbackOptions;
}

// Overwrites the current set in place, so pointers to it stay valid. The index is tested here
// instead of going through QuenfelOptionsPtr, which would let the defaults overwrite the fallback
// set.
void QEQuenfelInterface::RevertToDefaultDraftOptions()
{
    if (mOptionsIndex >= 0 && mOptionsIndex < mOptionsList.Count() &&
        mOptionsList[static_cast<int32_t>(mOptionsIndex)] != nullptr)
        *mOptionsList[static_cast<int32_t>(mOptionsIndex)] = mDefaultDraftOptions;
}

void QEQuenfelInterface::RevertToDefaultProductionOptions()
{
    if (mOptionsIndex >= 0 && mOptionsIndex < mOptionsList.Count() &&
        mOptionsList[static_cast<int32_t>(mOptionsIndex)] != nullptr)
        *mOptionsList[static_cast<int32_t>(mOptionsIndex)] = mDefaultProductionOptions;
}

// Returns -1 without a target or a scene and -2 when the file cannot be found. Other outcomes give
// 0, also when no set could be added, in which case the target is unchanged.
int QEQuenfelInterface::LoadPresetFile(QEQuenfelOptions* options, const char* path)
{
    if (options == nullptr || mScene == nullptr)
        return -1;
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0)
        return -2;
    const long remembered = mOptionsIndex;
    mLoadingPreset = true;
    if (AddOneQuenfelOptions() == nullptr) {
        mLoadingPreset = false;
        return 0;
    }
    const long added = mOptionsList.Count() - 1;
    // What the script read sets goes to the current set, so a fresh one is made current for its
    // duration. With two sets and index 1 chosen, the scratch set is number 2 and index 1 comes
    // back afterwards.
    mOptionsIndex = added;
    // The reader's result is not examined: whatever it read is taken.
    mScene->ReadScript(path, 0, nullptr, 0, 0, 0);
    *options = *QuenfelOptionsPtr();
    // Freed after its values were copied out. The sets below it keep their indexes, so the
    // remembered one still names the same set.
    RemoveOneQuenfelOptions(added);
    if (remembered < mOptionsList.Count())
        mOptionsIndex = remembered;
    mLoadingPreset = false;
    return 0;
}

BString QEQuenfelInterface::MakeRenderPresetsSearchPath()
{
    BPath folder = KorvuUserPrefsPath();
    if (folder.GetFullPath().IsEmpty())
        return BString();
    folder.AppendPath("RenderPresets", BPath::kPosixPath, false);
    return folder.GetFullPath();
}

// The buffer must hold 1,024 bytes whatever the length of the path, because strncpy fills the
// unused part with zeros. A longer path is cut at 1,023 characters.
void QEQuenfelInterface::MakeRenderPresetsSearchPath(char* buffer)
{
    if (buffer == nullptr)
        return;
    const BString path = MakeRenderPresetsSearchPath();
    std::strncpy(buffer, path.c_str(), 1023);
    buffer[1023] = '\0';
}

// Called without any data pointer, so it has to find the movie through the current scene. The
// answer is 0 when there is none.
float KorvuQuenfelGetCurrentMovieFPSProc()
{
    const QEScene* scene = QEScene::msCurrentScene;
    return scene != nullptr && scene->mMovie != nullptr ? float(scene->mMovie->GetFramesPerSecond()) : 0.0f;
}

// ---- shader plug-in modules ----

int QEQuenfelInterface::LoadShaderPlugins(const char* folder)
{
    // Returns 0 when every module loaded, otherwise the code of the first one that did not: its
    // own load or init code, or 1 or 2 for the two number checks below. Modules before it stay
    // loaded with their node kinds registered.
    BString where;
    BPath given(folder != nullptr ? folder : "", BPath::kPosixPath);
    // A folder that is missing, empty or null falls back to the standard one, and not to an error.
    if (folder != nullptr && *folder != '\0' && given.DirExists()) {
        where = given.GetFullPath();
    } else {
        BKorvuPath standard("Runtime\\Plugins\\ShaderNodes", BPath::kWinPath);
        where = standard.GetFullPath();
    }
    // Listed by name, so that the load order does not depend on the file system's.
    std::vector<std::string> names;
    {
        BDir dir(where);
        BString name;
        for (bool more = dir.GetFirst(&name, "*.korvushader", BDir::kDirFiles | BDir::kDirFolders); more;
             more = dir.GetNext(&name))
            names.emplace_back(name.c_str());
    }
    std::sort(names.begin(), names.end());
    // Modules of earlier calls sit below this index. They are neither loaded nor registered a
    // second time.
    const int32_t first = msLibModules.Count();
    for (const std::string& name : names) {
        const std::string path = std::string(where.c_str()) + "/" + name;
        auto* module = new BLibraryModule(path.c_str());
        module->SetStringTable(gXMLStringRes);
        msLibModules.Append(module);
    }
    for (int32_t i = first; i < msLibModules.Count(); ++i) {
        BLibraryModule* module = msLibModules[i];
        int code = module->LoadLib();
        if (code == 0) {
            module->SetStringTable(gXMLStringRes);
            code = module->InitLib();
        }
        if (code == 0 && module->InfoNumber1() <= 0)
            code = 1;
        if (code == 0 && module->InfoNumber2() < 0)
            code = 2;
        // The failed module is freed and taken out of the list before returning, so
        // UnloadShaderPlugins does not meet a dead pointer.
        if (code != 0) {
            delete module;
            msLibModules.RemoveAt(i);
            return code;
        }
        // A module may hold other plug-ins as well; the cast gives null for those and they are
        // passed over. The descriptor stays the module's, and the table item just refers to it.
        for (long k = 0; k < module->PluginCount(); ++k) {
            auto* descriptor = dynamic_cast<QEPluginShaderNode*>(module->Plugin(k));
            if (descriptor != nullptr && descriptor->mNumber3 == 4 && descriptor->mNumber1 > 0)
                msNodeCreationTable.AddItem(new QEQuenfelNodeCreationTableItem(descriptor));
        }
    }
    return 0;
}

void QEQuenfelInterface::UnloadShaderPlugins()
{
    // Modules go in the reverse of their loading order.
    for (int32_t i = msLibModules.Count() - 1; i >= 0; --i) {
        BLibraryModule* module = msLibModules[i];
        // The registry's entries of the module's kinds go first: their descriptors die with it.
        for (long k = 0; k < module->PluginCount(); ++k) {
            BPlugin* plugin = module->Plugin(k);
            // Walked from the end, because a removal moves later entries down: taking out entry 3
            // leaves 2, 1 and 0 where the loop expects them.
            for (int32_t e = msNodeCreationTable.Count() - 1; e >= 0; --e) {
                QEQuenfelNodeCreationTableItem* item = msNodeCreationTable[e];
                if (item != nullptr && static_cast<BPlugin*>(item->mDescriptor) == plugin) {
                    msNodeCreationTable.RemoveItem(e);
                    delete item;
                }
            }
        }
        delete module;
    }
    while (msLibModules.Count() > 0)
        msLibModules.RemoveAt(msLibModules.Count() - 1);
}

// ==== the frame ==================================================================================

namespace {

// Every material of the scene gets its node graph (made from the material when it has none) and
// its maps, as the texture pass does when the ray renderer is the one chosen: a frame through the
// bridge renders the scene's own materials whichever renderer draws the views.
void PrepareMaterials(QEQuenfelInterface& bridge, MEMaterial* first, QEActor3D* actor)
{
    for (MEMaterial* m = first; m != nullptr; m = m->mNext)
        bridge.UpdateMaterial(m, true, actor);
}

void PrepareSceneMaterials(QEQuenfelInterface& bridge, QEScene* scene)
{
    // These lists count from 1. Parts of figures are reached through each figure's own list, and a
    // figure's own materials are passed without an actor.
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        if (QEActor3D* actor = scene->mActorList.NthItem(i))
            PrepareMaterials(bridge, actor->mMaterials, actor);
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i) {
        QEFigure* figure = scene->mFigureList.NthItem(i);
        if (figure == nullptr)
            continue;
        for (int32_t k = 1; k <= figure->mActorList.Count(); ++k)
            if (QEActor3D* part = figure->mActorList.NthItem(k))
                PrepareMaterials(bridge, part->mMaterials, part);
        PrepareMaterials(bridge, figure->mMaterials, nullptr);
    }
}

// The scene at frame f, its camera in firstSample and cameraMat; under motion blur the camera and
// the world-space points of the next frame (the previous one at the last) come first.
void SampleSceneAndCamera(QEQuenfelInterface& bridge, QEScene* scene, int f, bool motionBlur,
                          float firstSample[4][4], float cameraMat[4][4])
{
    QEMovie* movie = scene->mMovie;
    if (motionBlur && movie != nullptr) {
        // Frame 10 of 30 takes its second sample from 11; frame 29, the last, takes it from 28.
        const int other = f == movie->GetNumbFrames() - 1 ? f - 1 : f + 1;
        movie->SetCurrentFrame(static_cast<float>(other), kFrameUnchanged, kFrameNoInterpolation,
                               kFrameUpdateMaterials);
        // The flag is up just while the scene stands at the other frame and must be down again
        // before frame f is computed.
        scene->mFlags |= kSceneSecondSample;
        ComputeSceneAtFrame(scene);
        // Taken before the timeline moves back, since computing frame f replaces the points.
        // RenderScene drops them again after the frame.
        SavePreviousWorldSpacePts(scene);
        bridge.ComputeQuenfelCameraMat(scene, firstSample);
        movie->SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameNoInterpolation,
                               kFrameUpdateMaterials);
        scene->mFlags &= ~static_cast<uint32_t>(kSceneSecondSample);
    } else {
        // Filled so that the matrix is defined; SetCameraTransform does not read it without blur.
        bridge.ComputeQuenfelCameraMat(scene, firstSample);
    }
    ComputeSceneAtFrame(scene);
    bridge.ComputeQuenfelCameraMat(scene, cameraMat);
}

// Sends an option with a single token. The accelerator option differs from the others: its token
// is the accelerator's name and its value is null.
void Option(QR_World* w, const QEQuenfelRi& ri, const char* name, const char* token, const void* value)
{
    QEQuenfelRiParams p;
    p.Add(token, value);
    ri.RiOptionV(w, name, p.n, p.tokens, p.values);
}

// The host's procedures the renderer calls back while it renders.
void InstallHostProcs(QR_World* w, const QEQuenfelInterface& bridge)
{
    // Runs for each frame, so bucket and illuminance procedures set before the world existed reach
    // it here. The assertion only reports; the null procedure is installed all the same.
    if (bridge.mBucketDrawProc == nullptr)
        PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
    w->host.bucketDraw = bridge.mBucketDrawProc;
    w->host.bucketDrawData = bridge.mBucketDrawData;
    w->host.movieFPS = &KorvuQuenfelGetCurrentMovieFPSProc;
    w->host.illuminance = bridge.mIlluminanceProc;
    w->host.illuminanceData = bridge.mIlluminanceData;
    w->host.mipCacheFile = &sMipCacheFileProc;
    w->host.mipCacheFileData = nullptr;
    w->host.spareHook = nullptr;
    w->host.message = nullptr;
    w->host.lightHook = nullptr;
}

// The background's shader, and the atmosphere's outside shadow renders.
void BindBackgroundAndAtmosphere(QR_World* w, const QEQuenfelRi& ri, QEActor3D* background,
                                 QEActor3D* atmosphere, bool shadowRender)
{
    // A holder's graph is that of its first material. A missing holder, material or graph gives
    // null, and the shader is then left unbound.
    auto holderTree = [](QEActor3D* holder) -> QEQuenfelShaderTree* {
        MEMaterial* m = holder != nullptr ? holder->mMaterials : nullptr;
        return m != nullptr ? static_cast<QEQuenfelShaderTree*>(m->mShaderTree) : nullptr;
    };
    if (QEQuenfelShaderTree* tree = holderTree(background)) {
        if (tree->mRendererTree == nullptr)
            PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
        ri.RiBackgroundShader(w, tree->mRendererTree);
    }
    if (QEQuenfelShaderTree* tree = !shadowRender ? holderTree(atmosphere) : nullptr) {
        if (tree->mRendererTree == nullptr)
            PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
        else
            ri.RiAtmosphereShader(w, tree->mRendererTree);
    }
}

// A perspective projection over fov for a camera with a focal length; orthographic without.
void SetProjection(QR_World* w, const QEQuenfelRi& ri, float focal, float* fov)
{
    // A focal length of exactly zero selects the orthographic branch, where the field of view is
    // not used.
    if (focal != 0.0f) {
        ri.RiClipping(w, kNearClip, kFarClip);
        QEQuenfelRiParams p;
        p.Add("fov", fov);
        ri.RiProjectionV(w, "perspective", p.n, p.tokens, p.values);
    } else {
        ri.RiProjectionV(w, "orthographic", 0, nullptr, nullptr);
        // The window is 1032 renderer units on a side, one scene unit.
        ri.RiScreenWindow(w, -516.0f, 516.0f, -516.0f, 516.0f);
    }
}

// A light tracing the shadows of a depth map it has not got needs the accelerator even where the
// options trace nothing else.
bool SceneTracesShadowsForMissingMaps(QEQuenfelInterface& bridge, QEScene* scene)
{
    bool traces = false;
    if (BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList()) {
        // The search stops at the first light that needs tracing, since one is enough to ask for
        // the accelerator.
        for (int32_t i = 1; i <= all->Count() && !traces; ++i) {
            QEActor3D* actor = all->NthItem(i);
            traces = actor != nullptr && actor->IsKindOf(QESceneObject::kLightID) &&
                     bridge.TracesShadowsForMissingMap(static_cast<QELight*>(actor));
        }
        delete all;
    }
    return traces;
}

void SetRayAccelerator(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o,
                       const QEQuenfelAutoData& eff, bool tracedShadows)
{
    auto option = [&](const char* name, const char* token, const void* value) {
        Option(w, ri, name, token, value);
    };
    int32_t one = 1;
    // With ray tracing off but a shadow map missing, the accelerator is still set while
    // superSampleRays is left alone.
    if (eff.allowRayTracing || tracedShadows) {
        if (eff.allowRayTracing)
            option("settings", "superSampleRays", &one);
        static const char* const kAccelerators[] = {"kdtree", "hbvo", "voxel"};
        // Setting 1 gives "hbvo"; a value outside 0 to 2 gives "none" even when rays are traced.
        const char* name =
            o->rayAccelerator >= 0 && o->rayAccelerator < 3 ? kAccelerators[o->rayAccelerator] : "none";
        option("rayaccelerator", name, nullptr);
    } else {
        option("rayaccelerator", "none", nullptr);
    }
}

// Outside shadow renders: the irradiance options with the cache file (named in cacheFile), the
// tone mapper, sides, pixel samples and interpolation.
void SetShadingOptions(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o,
                       const QEQuenfelAutoData& eff, float samples, BKorvuPath& scenePath,
                       std::string& cacheFile)
{
    auto option = [&](const char* name, const char* token, const void* value) {
        Option(w, ri, name, token, value);
    };
    int32_t zero = 0;
    float maxAOError = eff.maxError;
    option("irradiance", "maxAOError", &maxAOError);
    if (o->useGI) {
        // The sample and bounce counts are integers in the settings but passed as floats, like the
        // other irradiance values. The options travel as untyped pointers, so the type here must
        // be the one the renderer reads.
        float giMaxError = o->giMaxError, maxSize = o->maxICSampleSize, strength = o->giIntensity;
        float nSamples = static_cast<float>(o->giNumSamples), depth = static_cast<float>(o->giBounces);
        option("irradiance", "maxError", &giMaxError);
        option("irradiance", "maxSize", &maxSize);
        option("irradiance", "strength", &strength);
        option("irradiance", "nSamples", &nSamples);
        option("irradiance", "depth", &depth);
        ri.RiLightSourceV(w, "indirect", 0, nullptr, nullptr);
        option("irradiance", "prepass", &zero);
        const BString cache = QECreateTempFileName(&scenePath, "icache");
        // A name the renderer would cut names another file: no cache file then.
        if (!cache.IsEmpty() && cache.Length() < QR_PATH_FIELD_SIZE) {
            // The name goes into the bridge's member, which tells RenderScene what to delete after
            // the frame. It stays empty without global illumination, and nothing is deleted then.
            cacheFile = cache.c_str();
            option("irradiance", "cachefile", cacheFile.c_str());
        }
    }
    if (o->toneMapper != 0) {
        int32_t type = o->toneMapper;
        float gain = o->toneGain, exposure = o->toneExposure;
        QEQuenfelRiParams p;
        p.Add("type", &type).Add("gain", &gain).Add("exposure", &exposure);
        ri.RiOptionV(w, "tonemapper", p.n, p.tokens, p.values);
    }
    // One side drops surfaces facing away from the camera, two keeps both.
    ri.RiSides(w, o->backfaceCull ? 1 : 2);
    ri.RiPixelSamples(w, samples, samples);
    ri.RiShadingInterpolation(w, "smooth");
}

// Depth of field and the pixel filter; a box of one pixel for shadow renders.
void SetFocusAndFilter(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o, bool shadowRender,
                       float focal, float focusDistance, float cameraFStop)
{
    if (!shadowRender) {
        // A stored f-stop of 28 becomes 2.8. The huge value makes the lens practically a pinhole,
        // so everything is sharp; it is also used when no focus distance is set.
        const float fstop = o->useDOF && focusDistance != 0.0f ? cameraFStop / 10.0f : 100000.0f;
        ri.RiDepthOfField(w, fstop, focal, focusDistance * kRendererUnits);
        static const int kFilters[] = {1, 4, 5, 3};  // box, gaussian, sinc, catmull-rom
        // The setting is an index into the table, so 2 selects filter 5. A value outside 0 to 3
        // leaves the renderer's filter as it is.
        if (o->filterType >= 0 && o->filterType < 4) {
            const float width = static_cast<float>(o->filterSize);
            ri.RiPixelFilter(w, kFilters[o->filterType], width, width);
        }
    } else {
        // A wider filter would blend the depths of neighbouring pixels into distances at which no
        // surface lies.
        ri.RiPixelFilter(w, 1, 1.0f, 1.0f);
    }
}

// The frame's image and its passes, or the shadow map's depth file, with their quantisation.
void SetDisplays(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o, int n, bool shadowRender,
                 const std::string& shadowMapFile)
{
    if (!shadowRender) {
        char display[64];
        std::snprintf(display, sizeof display, "frame.%d.exr", n);
        ri.RiDisplayV(w, display, "OpenEXR", "rgba", 0, nullptr, nullptr);
        // The leading plus adds a display to the main image instead of replacing it.
        const struct {
            bool on;
            const char* name;
            const char* mode;
        } passes[] = {{o->passTextureCoordinates, "+UV", "rgb"},
                      {o->passZDepth, "+Z", "z"},
                      {o->passToonID, "+objectID", "rgb"},
                      {o->passNormal, "+N", "rgb"},
                      {o->passPoint, "+P", "rgb"},
                      {o->passCustom1, "+custom1", "rgb"},
                      {o->passCustom2, "+custom2", "rgb"},
                      {o->passCustom3, "+custom3", "rgb"}};
        for (const auto& pass : passes)
            if (pass.on)
                ri.RiDisplayV(w, pass.name, "OpenEXR", pass.mode, 0, nullptr, nullptr);
        // The 255 limits give eight-bit values and the zeros leave floating point. An area render
        // is quantised even when HDR output is chosen.
        if (!o->hdriOutput || gAreaRenderOn)
            ri.RiQuantize(w, "rgba", 255, 0, 255, 0.0f);
        else
            ri.RiQuantize(w, "rgba", 0, 0, 0, 0.0f);
        ri.RiExposure(w, 1.0f, o->useGamma ? o->gamma : 1.0f);
    } else {
        ri.RiDisplayV(w, shadowMapFile.c_str(), "file", "z", 0, nullptr, nullptr);
        ri.RiQuantize(w, "z", 0, 0, 0, 0.0f);
    }
}

// The camera's transform, as a motion pair from the first sample under motion blur.
void SetCameraTransform(QR_World* w, const QEQuenfelRi& ri, bool motionBlur, float firstSample[4][4],
                        float cameraMat[4][4])
{
    ri.RiTransform(w, cameraMat);
    // Two times are announced, so exactly two transforms must follow: the neighbouring frame's
    // camera at time 0 and this frame's at time 1.
    if (motionBlur) {
        float times[2] = {0.0f, 1.0f};
        ri.RiMotionBeginV(w, 2, times);
        ri.RiTransform(w, firstSample);
        ri.RiTransform(w, cameraMat);
        ri.RiMotionEnd(w);
    }
}

void AddSceneLights(QEQuenfelInterface& bridge, QEScene* scene)
{
    if (BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList()) {
        for (int32_t i = 1; i <= all->Count(); ++i) {
            QEActor3D* actor = all->NthItem(i);
            // The kind is tested before the cast, so IsLightOn is called on lights alone.
            if (actor != nullptr && actor->IsKindOf(QESceneObject::kLightID) &&
                static_cast<QELight*>(actor)->IsLightOn())
                bridge.AddKorvuLight(static_cast<QELight*>(actor), false, false);
        }
        delete all;
    }
}

// The world's render settings from the options and the preferences.
void SetWorldSettings(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o, bool shadowRender)
{
    auto option = [&](const char* name, const char* token, const void* value) {
        Option(w, ri, name, token, value);
    };
    int32_t zero = 0;
    // Copied into 32-bit integers because the option call takes addresses; the address of a
    // narrower flag would be read past its end.
    int32_t allowDisplacement = o->allowDisplacement, addOutlines = o->drawToonOutline;
    int32_t shadowOnly = o->shadowOnlyRender, giOnly = o->giOnlyRender, occlusion = o->occlusionCulling;
    int32_t threads = std::max(gKorvuPrefs.renderThreads, 1);
    float memory = gKorvuPrefs.minFreeMemory, resize = gKorvuPrefs.bucketResizePct;
    option("settings", "allowDisplacement", &allowDisplacement);
    option("settings", "addOutlines", &addOutlines);
    option("settings", "shadowOnlyRender", &shadowOnly);
    option("settings", "giOnlyRender", &giOnly);
    option("settings", "allowAutoSizeBucket", &zero);
    option("settings", "memAvailMinimum", &memory);
    option("settings", "bucketSizePct", &resize);
    // Issued after the value from the options, so it overrides it: a depth map gets no outlines.
    if (shadowRender)
        option("settings", "addOutlines", &zero);
    option("settings", "occlusionCulling", &occlusion);
    option("settings", "numThreads", &threads);
}

// The toon outlines' sizes, variance, jitter and colour from the options' outline style.
void SetOutlineOptions(QR_World* w, const QEQuenfelRi& ri, const QEQuenfelOptions* o)
{
    // Style 2 gives widths from 2 to 5 without jitter. The variance scale and the black colour are
    // the same for each style.
    const OutlineStyle style = OutlineStyleOf(o->toonOutlineStyle);
    float minSize = style.minSize, maxSize = style.maxSize, variance = 8.0f, jitter = style.jitter;
    float black[3] = {0, 0, 0};
    QEQuenfelRiParams p;
    p.Add("minsize", &minSize)
        .Add("maxsize", &maxSize)
        .Add("variancescale", &variance)
        .Add("jitter", &jitter)
        .Add("color", black);
    ri.RiOptionV(w, "outlines", p.n, p.tokens, p.values);
}

}  // namespace

// Needs a world from InitWorld. Returns -1 without a scene, camera or world or after a cancel, and
// 0 when the frame is ready for RenderScene, also when a shadow map is reused and nothing was
// issued.
int QEQuenfelInterface::BeginRenderScene(QEScene* scene, int width, int height)
{
    if (scene == nullptr || scene->mCurrentCamera == nullptr)
        return -1;
    QECamera* camera = scene->mCurrentCamera;
    const int f = CurrentFrameOf(scene);

    // What the last frame left is cleared first. A stale cache name would make RenderScene delete
    // the wrong file, and a stale skip flag would drop a shadow render.
    skipShadowRender = false;
    mShadowMapFile.clear();
    mIrradianceCacheFile.clear();
    BKorvuPath scenePath(gCurrentScenePath);
    const bool reuseShadowMaps = scene->mRenderOptions != nullptr && scene->mRenderOptions->mReuseShadowMaps;
    if (mShadowRender) {
        char name[kShadowMapPathSize];
        QECreateShadowMapFileName(&scenePath, mShadowLight, f + 1, name);
        mShadowMapFile = name;
        // Reuse needs both the scene's option and the file on disk; a missing map is rendered even
        // with reuse switched on.
        if (reuseShadowMaps && FileExists(mShadowMapFile))
            skipShadowRender = true;
    }
    if (CancledRender)
        return -1;

    mScene = scene;
    // Callbacks that get no bridge passed to them look it up here, so the bridge that renders
    // registers itself for each frame.
    sQuenfelInterface = this;
    PrepareSceneMaterials(*this, scene);
    PrepareBackgroundNodesForRender();
    // Tells RenderScene that the background has to be put back afterwards.
    mBackgroundPrepared = true;
    CalculateAutoDisplacement();

    // Shutter times that are equal (NaN is never equal) give no blur.
    const bool motionBlur =
        QuenfelOptionsPtr()->motionBlur && !(camera->mShutterOpen == camera->mShutterClose) && !mShadowRender;
    float cameraMat[4][4], firstSample[4][4];
    // This moves the timeline and recomputes the scene. The field of view, focus distance and
    // f-stop are read further down, when the camera stands at frame f again.
    SampleSceneAndCamera(*this, scene, f, motionBlur, firstSample, cameraMat);

    QR_World* w = mRenderWorld;
    if (w == nullptr)
        return -1;
    const QEQuenfelRi& ri = *mRi;
    w->host.imageLoaded = nullptr;
    ri.RiDeclare(w, "shadowfile", "uniform string");
    ri.RiDeclare(w, "Tip_Color", "color");
    ri.RiDeclare(w, "Root_Color", "color");
    ri.RiDeclare(w, "Specular_Color", "color");

    float fov = camera->GetFieldOfView();
    const float focusDistance = camera->mFocusDistance;
    const float cameraFStop = camera->mFStop;
    // A shadow map is square. For an image, 640 by 480 gives 1.333, and a height of zero gives 1
    // instead of a division by zero.
    const float aspect =
        mShadowRender ? 1.0f : (height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f);
    const int n = f + 1;

    if (mShadowRender)
        ri.RiFormat(w, mShadowMapSize, mShadowMapSize, 1.0f);
    else
        ri.RiFormat(w, width, height, 1.0f);
    ri.RiClipping(w, kNearClip, kFarClip);
    ri.RiFrameAspectRatio(w, aspect);

    w->settingsLocked = true;
    w->renderAtFrameEnd = 0;
    InstallHostProcs(w, *this);

    // Leaves before RiFrameBegin, so no frame is open that RenderScene would have to end.
    if (skipShadowRender)
        return 0;

    ri.RiFrameBegin(w, n);
    float focal = 0;
    camera->GetFocalLength(&focal);
    UpdateBGShaderFromKorvu();

    BindBackgroundAndAtmosphere(w, ri, mBackgroundHolder, mAtmosphereHolder, mShadowRender);

    w->settingsLocked = false;
    ri.RiFormat(w, width, height, 1.0f);
    ri.RiFrameAspectRatio(w, aspect);
    ri.RiClipping(w, kNearClip, kFarClip);

    SetProjection(w, ri, focal, &fov);

    auto option = [&](const char* name, const char* token, const void* value) {
        Option(w, ri, name, token, value);
    };
    QEQuenfelOptions* o = QuenfelOptionsPtr();
    const QEQuenfelAutoData eff = o->EffectiveValues();
    const float samples = IssueBucketsAndCrop(w);

    SetRayAccelerator(w, ri, o, eff, !mShadowRender && SceneTracesShadowsForMissingMaps(*this, scene));

    if (!mShadowRender) {
        SetShadingOptions(w, ri, o, eff, samples, scenePath, mIrradianceCacheFile);
    } else {
        // Both sides count in a depth map, so an open surface casts its shadow whichever way it
        // faces.
        ri.RiSides(w, 2);
        ri.RiPixelSamples(w, 1.0f, 1.0f);
        ri.RiShadingInterpolation(w, "smooth");
    }

    w->settingsLocked = true;
    {
        int32_t depth = eff.maxRayDepth;
        option("limits", "maxraydepth", &depth);
    }
    if (motionBlur)
        ri.RiShutter(w, camera->mShutterOpen, camera->mShutterClose);
    camera->GetFocalLength(&focal);

    SetFocusAndFilter(w, ri, o, mShadowRender, focal, focusDistance, cameraFStop);

    SetDisplays(w, ri, o, n, mShadowRender, mShadowMapFile);

    // A depth map stores distances and needs no lighting.
    if (!mShadowRender)
        AddSceneLights(*this, scene);

    // Must come right before RiWorldBegin, which takes the transform current at that moment as the
    // one from world to camera.
    SetCameraTransform(w, ri, motionBlur, firstSample, cameraMat);

    BString status;
    if (gXMLStringRes == nullptr || !gXMLStringRes->GetStringRes(83, 24, status, false, false))
        PB_CallAssert_(kQEQuenfelInterfaceSrc, __LINE__);
    QESetStatusMessageNotQuicktime(status.c_str(), false);

    ri.RiWorldBegin(w);
    ri.RiOrientation(w, "rh");

    SetWorldSettings(w, ri, o, mShadowRender);

    // Asked of the world and not of the options, because SetWorldSettings has just switched
    // outlines off again for a shadow render.
    if (w->addOutlines)
        SetOutlineOptions(w, ri, o);

    // May stop early on a cancel. RiWorldEnd still follows, so the world block is closed in either
    // case.
    AddObjects(scene);
    ri.RiWorldEnd(w);
    return 0;
}

int QEQuenfelInterface::RenderScene(QEScene* scene, int, int)
{
    if (mShadowRender && skipShadowRender)
        return 0;
    // Without a scene the current one still gets its timeline restored, while the recomputing and
    // the removal of files below are skipped.
    QEScene* timelineScene = scene != nullptr ? scene : QEScene::msCurrentScene;
    const int f = CurrentFrameOf(timelineScene);
    QR_World* w = mRenderWorld;
    int result = -1;
    // Stays at -1 unless RiFrameEnd runs, so a missing world or a refused job is reported as a
    // failure.
    if (w != nullptr && mXMLFolder == nullptr) {
        result = mRi->RiFrameEnd(w);
    } else if (w != nullptr) {
        std::string name;
        if (mShadowRender) {
            char map[kShadowMapPathSize];
            BKorvuPath scenePath(gCurrentScenePath);
            QECreateShadowMapFileName(&scenePath, mShadowLight, f + 1, map);
            name = map;
            // "/tmp/shot_Spot1_0007.shm" is reduced to "shot_Spot1_0007". The search runs from the
            // end, so a dot inside the scene's name survives and just the extension goes.
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos)
                name.erase(0, slash + 1);
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name.erase(dot);
        } else if (scene != nullptr && scene->mCurrentCamera != nullptr) {
            name = scene->mCurrentCamera->GetName();
        }
        // No separator survives, so the job stays inside its folder.
        for (char& c : name)
            if (c == ':' || c == '/' || c == '\\')
                c = '_';
        std::string file = mXMLFolder->GetFullPath().c_str();
        if (!file.empty() && file.back() != '/')
            file += '/';
        file += name + ".xml";
        mRi->XmlInitTree(w, file.c_str());
        // A job the renderer refused (a name too long for it) must not turn into a render.
        if (w->xmlJob != nullptr) {
            result = mRi->RiFrameEnd(w);
            mRi->XmlFreeTree(w);
        }
    }

    // Ending the frame may have moved the timeline; f was read beforehand and is set again.
    if (timelineScene != nullptr && timelineScene->mMovie != nullptr)
        timelineScene->mMovie->SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameNoInterpolation,
                                               kFrameUpdateMaterials);
    if (scene != nullptr) {
        scene->ComputeScene(false);
        ClearPreviousWorldSpacePts(scene);
    }
    if (mBackgroundPrepared) {
        if (mBGSavedForRender)
            RestoreBackgroundNodesFromRender();
        mBackgroundPrepared = false;
    }
    // Temporary files go after a finished image. A shadow render must keep the map it has just
    // written for the image that follows, and an XML job keeps the files it names.
    if (mXMLFolder == nullptr && scene != nullptr && !mShadowRender) {
        if (scene->mRenderOptions == nullptr || !scene->mRenderOptions->mReuseShadowMaps)
            ClearShadowMaps(scene, f);
        if (!mIrradianceCacheFile.empty())
            unlink(mIrradianceCacheFile.c_str());
        mIrradianceCacheFile.clear();
    }
    if (w != nullptr)
        w->renderAtFrameEnd = 0;
    // The condition covers both parts: a cancelled frame gives -1 even when RiFrameEnd returned 0.
    return CancledRender || result != 0 ? -1 : 0;
}
