/*
 * Keeps the lists of objects, lights, cameras and materials and drives the passes over them. Draw
 * runs the scene's prepare hook, clears the change marks, brackets the drawing use of the objects,
 * computes outlines where the display flags ask for them, then hands the whole scene to the back
 * end. The adders store the caller's pointer, and the destructor deletes what the object, light
 * and camera lists hold. Meshes refer to materials by name until AttachAllMaterials turns the
 * names into pointers. Edits raise the scene's change flags, and Draw lowers 0x1 just before
 * rendering.
 */
#include "MEngine/source/MEScene.h"

#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MECamera.h"
#include "MEngine/source/MEDrawBackend.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MELight.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Console.h"
#include "QEngine/QEGlobals.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace {
const char kMESceneSrc[] = "MEngine/source/MEScene";

// Compares addresses, not contents, and gives the first match. Index 0 is a hit, so callers must
// test against 0 and not for truth.
template <class T>
int IndexOf(const BArray<T*>& list, const T* item)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i] == item)
            return i;
    return -1;
}

// A polygon of at least two corners: anything less draws nothing.
bool HasDrawablePolygon(const MEGeom& geom)
{
    for (int p = 0; p < geom.NumPolys(); ++p)
        if (geom.Polygon(p)->numCorners >= 2)
            return true;
    return false;
}
}  // namespace

MEScene* MEScene::mCurrentScene = nullptr;

// ==== construction =============================================================================

MEScene::MEScene()
    : mObjects(8, 4),
      mCameras(8, 4),
      mMaterials(8, 4),
      mLights(8, 4),
      mRenderer(nullptr),
      mDefaultMaterial(0, nullptr),
      mWireMaterial(0, nullptr),
      mFlags(0),
      mCurrentCamera(0),
      mUserData(nullptr),
      mPrepareProc(nullptr),
      mAfterDrawProc(nullptr),
      mEditGroupObject(nullptr),
      mCurrentObject(nullptr),
      mMouseoverObject(nullptr),
      mDepthCueNear(0.0f),
      mDepthCueFar(0.0f),
      mToonTones(3),
      mAspectOn(false),
      mAspect(1.33f),
      mPrefSwitchA(true),
      mPrefSwitchB(true)
{
    // Set before the mode setters run, so material code that asks for CurrentScene() meets this
    // scene and not an earlier one.
    mCurrentScene = this;
    // The mode setters copy the scene's colours as they stand now, (0, 0, 0, 1).
    mDefaultMaterial.SetSmoothMode();
    mWireMaterial.SetWireMode();
    // A plain assignment, not an OR: change bits raised while the modes were set are dropped and
    // the scene starts at 0x190 (0x10 + 0x80 + 0x100).
    mFlags = kMEScenePickFill | kMESceneDrawBase | kMESceneDrawSubdiv;
    mBackgroundColor = MEMaterialColor4(0.5f, 0.5f, 0.5f, 1.0f);
    mForegroundColor = MEMaterialColor4(1.0f, 1.0f, 1.0f, 1.0f);
    mShadowColor = MEMaterialColor4(0.6f, 0.6f, 0.6f, 1.0f);
}

MEScene::~MEScene()
{
    ClearObjects();
    ClearLights();
    for (int32_t i = 0; i < mCameras.Count(); ++i)
        delete mCameras[i];
    mCameras.RemoveAll();
    mMaterials.RemoveAll();
    // After the objects, whose meshes may point at them.
    mMadeMaterials.clear();
    FlagChanged();
    mRenderer = nullptr;
    // A scene constructed later may hold the slot by now and must keep it. No earlier scene is put
    // back, so CurrentScene() can be null while another scene still lives.
    if (mCurrentScene == this)
        mCurrentScene = nullptr;
}

// ==== objects, lights, cameras =================================================================

int MEScene::AddObject(const MEObject* object)
{
    if (!object) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    // The list owns its entries and ClearObjects deletes them one by one, so a second entry for
    // the same object would be deleted twice. The repeat asserts but still returns 0, since the
    // object is in the scene.
    if (IndexOf(mObjects, object) >= 0) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return 0;
    }
    mObjects.Append(const_cast<MEObject*>(object));
    FlagChanged();
    return 0;
}

// Unlists the object without deleting it, so releasing it passes to the caller. Both failures
// return -1, but only a null argument asserts.
int MEScene::RemoveObject(const MEObject* object)
{
    if (!object) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    const int i = IndexOf(mObjects, object);
    if (i < 0)
        return -1;
    mObjects.RemoveAt(i);
    FlagChanged();
    return 0;
}

// The list holds the deleted pointers until RemoveAll, so nothing that runs from an object's
// destructor may walk mObjects.
void MEScene::ClearObjects()
{
    for (int32_t i = 0; i < mObjects.Count(); ++i)
        delete mObjects[i];
    mObjects.RemoveAll();
    FlagChanged();
}

// Takes ownership as AddObject does but looks for no duplicates: the caller must add a light only
// once, because ClearLights deletes every entry.
int MEScene::AddLight(const MELight* light)
{
    if (!light) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    mLights.Append(const_cast<MELight*>(light));
    FlagChanged();
    return 0;
}

int MEScene::RemoveLight(const MELight* light)
{
    if (!light) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    const int i = IndexOf(mLights, light);
    if (i < 0)
        return -1;
    mLights.RemoveAt(i);
    FlagChanged();
    return 0;
}

void MEScene::ClearLights()
{
    for (int32_t i = 0; i < mLights.Count(); ++i)
        delete mLights[i];
    mLights.RemoveAll();
    FlagChanged();
}

// Takes ownership. Unlike a new object or light, a new camera does not flag the scene as changed.
int MEScene::AddCamera(const MECamera* camera)
{
    if (!camera) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    mCameras.Append(const_cast<MECamera*>(camera));
    return 0;
}

void MEScene::InitDefaultCameras()
{
    MECamera* camera = new MECamera();
    camera->SetFocal(1.0f);
    camera->mInternalName = "Perspective Camera";
    camera->mExternalName = "Perspective Camera";
    // Only the display name is replaced by the string resource. The internal name stays fixed, and
    // without the resource the display name keeps the same English text.
    if (gXMLStringRes) {
        BString name;
        if (gXMLStringRes->GetStringRes(82, 561, name, true, true))
            camera->mExternalName = name;
        else
            PB_CallAssert_(kMESceneSrc, __LINE__);
    }
    mCameras.Append(camera);
}

// Cameras survive, and so do the materials FindMaterial made: they only leave the lookup list.
void MEScene::ClearScene()
{
    ClearObjects();
    ClearLights();
    FlagChanged();
    mMaterials.RemoveAll();
}

// The name must not be null, as strcmp reads it; the two setters below test for that first. The
// match is case-sensitive and the earliest object in the list wins.
MEObject* MEScene::ObjectByInternalName(const char* name)
{
    for (int32_t i = 0; i < mObjects.Count(); ++i)
        if (mObjects[i] && std::strcmp(mObjects[i]->mInternalName.c_str(), name) == 0)
            return mObjects[i];
    return nullptr;
}

// A null or unknown name clears the current object; the previous one is not kept.
MEObject* MEScene::SetCurrentObjectByInternalName(const char* name)
{
    mCurrentObject = name ? ObjectByInternalName(name) : nullptr;
    return mCurrentObject;
}

void MEScene::SetEditGroupObject(const char* name)
{
    mEditGroupObject = name ? ObjectByInternalName(name) : nullptr;
}

int MEScene::AddWavefront(const char* path, bool creases)
{
    // Bad input adds nothing: a missing, unreadable or damaged file (one that yields no polygon
    // of two or more corners) would otherwise leave an object with nothing to draw. The result
    // stays 0 for callers.
    std::string buffer = path ? path : "";
    std::unique_ptr<MEGeom> geom(new MEGeom());
    if (creases)
        geom->mFlags |= kMEGeomCreasing;
    else
        geom->mFlags &= ~kMEGeomCreasing;
    // The order matters: an empty path is refused before the reader runs, and polygons are looked
    // for only after it returned 0. On refusal the unique_ptr still holds the mesh and frees it.
    if (buffer.empty() || geom->ReadWavefront(&buffer[0], nullptr) != 0 || !HasDrawablePolygon(*geom)) {
        ConsoleMessage("MEScene:AddWavefront - no polygons read from \"%s\"; nothing added", buffer.c_str());
        return 0;
    }
    MEObject* object = new MEObject();
    // release() gives up the mesh and SetGeom without copy merely borrows it, so until
    // mGeomNotOwned is cleared below nobody would free it.
    object->SetGeom(geom.release(), false, creases);
    // The object took the display mesh without copying; it is the object's to release.
    object->mGeomNotOwned = false;
    object->RebuildSubDiv();
    AddObject(object);
    FlagChanged();
    return 0;
}

void MEScene::WeldAll()
{
    for (int32_t i = 0; i < mObjects.Count(); ++i) {
        if (!mObjects[i])
            continue;
        mObjects[i]->Weld(0.00001f);
        // Welding alters the mesh, so the silhouette and display lists made from the old one have
        // to be marked stale.
        mObjects[i]->SetChanged(true);
    }
    FlagChanged();
}

void MEScene::Idle()
{
    for (int32_t i = 0; i < mObjects.Count(); ++i)
        if (mObjects[i])
            mObjects[i]->Idle();
}

void MEScene::ResetDisplayLists()
{
    ChangeAllObjects();
}

void MEScene::ChangeAllObjects()
{
    for (int32_t i = 0; i < mObjects.Count(); ++i)
        if (mObjects[i])
            mObjects[i]->SetChanged(true);
}

// ==== materials ================================================================================

MEMaterial* MEScene::FindMaterial(const char* name, bool create)
{
    if (!name || !name[0])
        return nullptr;
    for (int32_t i = 0; i < mMaterials.Count(); ++i)
        if (mMaterials[i] && std::strcmp(mMaterials[i]->mInternalName.c_str(), name) == 0)
            return mMaterials[i];
    if (!create)
        return nullptr;
    // The material is held twice: mMadeMaterials owns it, mMaterials makes it findable. Growth of
    // the vector moves only the unique_ptrs, so pointers already given to meshes stay valid. Once
    // unlisted, it is not found again, and the same name then makes a new material.
    mMadeMaterials.push_back(std::make_unique<MEMaterial>(0, nullptr));
    MEMaterial* material = mMadeMaterials.back().get();
    material->SetInternalName(name);
    material->SetExternalName(name);
    AddMaterial(material);
    return material;
}

int MEScene::AddMaterial(MEMaterial* material)
{
    if (!material) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return -1;
    }
    // A repeated internal name asserts but is still appended; FindMaterial then keeps returning
    // the earlier entry.
    for (int32_t i = 0; i < mMaterials.Count(); ++i)
        if (mMaterials[i] && mMaterials[i]->mInternalName == material->mInternalName)
            PB_CallAssert_(kMESceneSrc, __LINE__);
    mMaterials.Append(material);
    return 0;
}

void MEScene::RemoveMaterial(MEMaterial* material)
{
    const int i = IndexOf(mMaterials, material);
    if (i < 0)
        return;
    mMaterials.RemoveAt(i);
    FlagChanged();
}

void MEScene::ClearMaterials()
{
    FlagChanged();
    mMaterials.RemoveAll();
}

void MEScene::AttachAllMaterials()
{
    for (int32_t i = 0; i < mObjects.Count(); ++i) {
        MEObject* object = mObjects[i];
        if (!object)
            continue;
        // Base and subdivided meshes carry separate material tables, so both are resolved. Equal
        // names in different meshes end up sharing one material, and a name not yet listed creates
        // one.
        for (MEGeom* geom : {object->mGeom, object->mSubdivGeom}) {
            if (!geom)
                continue;
            for (int j = 0; j < geom->NumGeomMaterials(); ++j) {
                const char* name = geom->MaterialName(j);
                if (!name || !name[0])
                    continue;
                MEMaterial* material = FindMaterial(name, true);
                if (!material)
                    PB_CallAssert_(kMESceneSrc, __LINE__);
                geom->SetMaterialPointer(j, material);
            }
        }
    }
}

// ==== drawing ==================================================================================

bool MEScene::PrepareForDrawing()
{
    // Having no hook counts as ready. A nonzero result means ready here, the reverse of
    // MEObject::PrepareForDrawing, where 0 does.
    if (!mPrepareProc)
        return true;
    return mPrepareProc(this, mUserData) != 0;
}

void MEScene::Draw(float (*m)[4])
{
    if (reDrawOff || !mRenderer)
        return;
    if (mPrepareProc)
        mPrepareProc(this, mUserData);
    for (int32_t i = 0; i < mLights.Count(); ++i) {
        if (!mLights[i]) {
            PB_CallAssert_(kMESceneSrc, __LINE__);
            continue;
        }
        mLights[i]->SetChanged(false);
    }
    // Read after the prepare hook, so a display mode the hook sets already counts in this pass.
    const uint32_t sceneFlags = mDefaultMaterial.mMatFlags;
    for (int32_t i = 0; i < mObjects.Count(); ++i) {
        MEObject* object = mObjects[i];
        if (!object) {
            PB_CallAssert_(kMESceneSrc, __LINE__);
            continue;
        }
        object->SetChanged(false);
        // Hidden objects are prepared too, since visibility is tested second; a hook may therefore
        // show or hide its object in time for this draw.
        if (object->PrepareForDrawing() == 0 && object->IsVisible()) {
            const uint32_t own = object->mMaterial.mMatFlags;
            // 0x100 asks for outlines. An object's own bit is enough; the scene's bit counts only
            // for an object whose material follows the scene.
            const bool outlines = (own & 0x100) || ((own & kMatFollowsScene) && (sceneFlags & 0x100));
            if (outlines)
                object->ComputeSilhouette(m);
        }
        // Runs even when preparing failed or the object is hidden, because each PrepareForDrawing
        // must be matched for the nesting to return to 0.
        object->EndDrawing();
    }
    // Cleared after the hooks, whose changes this pass draws anyway, but before DrawScene, so a
    // change flagged during rendering still asks for another redraw.
    mFlags &= ~kMESceneChanged;
    mRenderer->DrawScene(this, m);
    if (mAfterDrawProc)
        mAfterDrawProc(this, mUserData);
}

void MEScene::ComputeBackfacing(float (*m)[4])
{
    for (int32_t i = 0; i < mObjects.Count(); ++i) {
        if (!mObjects[i]) {
            PB_CallAssert_(kMESceneSrc, __LINE__);
            continue;
        }
        mObjects[i]->ComputeSilhouette(m);
    }
}

// Switching off removes only 0x200; 0x4, and 0x10 when filling, are set in either direction. With
// filling on, flags 0 become 0x214 on entry and 0x14 after leaving.
void MEScene::SetPickMode(bool on)
{
    uint32_t& f = mDefaultMaterial.mMatFlags;
    f = on ? (f | 0x200) : (f & ~0x200u);
    f |= 0x4;
    if ((mFlags & kMEScenePickFill) && !(mFlags & kMEScenePickNoFill))
        f |= 0x14;
    else
        f &= ~0x10u;
}

int MEScene::PickPolygonsAndMore(float (*m)[4])
{
    if (!mRenderer)
        return 0;
    // SetPickMode(false) does not undo everything, so the flags are put back from this copy. With
    // filling on, 0x100 becomes 0x314 for the pass, 0x114 after switching off, and 0x100 again
    // here.
    const uint32_t saved = mDefaultMaterial.mMatFlags;
    SetPickMode(true);
    mRenderer->DrawScene(this, m);
    SetPickMode(false);
    mDefaultMaterial.mMatFlags = saved;
    return 0;
}

bool MEScene::WantShader()
{
    // Both bits are needed: 0x40 or 0x1 alone falls through to the back end's setting, which is
    // asked only once the scene has ever been flagged changed.
    if ((mDefaultMaterial.mMatFlags & 0x41) == 0x41)
        return true;
    if ((mFlags & kMESceneEverChanged) && mRenderer)
        return mRenderer->Settings().mShadersOn != 0;
    return false;
}

void MEScene::AutoScaleCamera(int camera)
{
    if (camera < 0 || camera >= mCameras.Count()) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return;
    }
    if (mObjects.Count() == 0)
        return;
    // Inverted limits, so the first bounds found replace them; a value still at FLT_MAX below
    // means no visible object gave any.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < mObjects.Count(); ++i) {
        MEObject* object = mObjects[i];
        if (!object || !object->IsVisible())
            continue;
        // Filled as minimum (0 to 2), maximum (3 to 5) and centre (6 to 8); the centre is not
        // used, as it is taken from the merged box.
        float b[9];
        if (!object->GetBounds(b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8))
            continue;
        for (int a = 0; a < 3; ++a) {
            if (b[a] < lo[a])
                lo[a] = b[a];
            if (b[3 + a] > hi[a])
                hi[a] = b[3 + a];
        }
    }
    // With nothing to frame, a box from -1 to 1 stands in, giving an extent of 2 and a distance of
    // 3.5.
    if (lo[0] == FLT_MAX || lo[1] == FLT_MAX || lo[2] == FLT_MAX) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = -1.0f;
            hi[a] = 1.0f;
        }
    }
    float c[3];
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
        c[a] = (lo[a] + hi[a]) * 0.5f;
        if (a == 0 || hi[a] - lo[a] > extent)
            extent = hi[a] - lo[a];
    }
    // The longest side sets the distance. A box of x -2..2, y 0..1, z -1..1 has extent 4, so d is
    // 7 and the camera goes to (0, 0.5, 7).
    const float d = 1.75f * extent;
    MECamera* cam = mCameras[camera];
    if (!cam) {
        PB_CallAssert_(kMESceneSrc, __LINE__);
        return;
    }
    // Starting from identity discards any earlier rotation; the camera ends up d along +Z from the
    // centre, and aim and distance are stored to agree with that.
    MAT_Identity(cam->mTransform);
    MAT_Translate(c[0], c[1], c[2] + d, cam->mTransform);
    for (int a = 0; a < 3; ++a)
        cam->mAimCenter[a] = c[a];
    cam->mDistance = d;
    FlagChanged();
}

// ==== display modes ============================================================================

#define ME_SCENE_MODE(name)      \
    void MEScene::name()         \
    {                            \
        mDefaultMaterial.name(); \
        ChangeAllObjects();      \
    }

// Every object is marked changed after the switch because its display lists were made under the
// previous mode.
ME_SCENE_MODE(SetWireMode)
ME_SCENE_MODE(SetHidLineMode)
ME_SCENE_MODE(SetLitWireMode)
ME_SCENE_MODE(SetFlatMode)
ME_SCENE_MODE(SetFlatLinedMode)
ME_SCENE_MODE(SetSmoothMode)
ME_SCENE_MODE(SetSmoothLinedMode)
ME_SCENE_MODE(SetSmoothOutlinedMode)
ME_SCENE_MODE(SetSmoothTexturedMode)
ME_SCENE_MODE(SetToonShadedMode)
ME_SCENE_MODE(SetToonShadedOutlinedMode)
ME_SCENE_MODE(SetOutlineMode)
ME_SCENE_MODE(SetSilhouetteMode)
ME_SCENE_MODE(SetDepthMode)
ME_SCENE_MODE(SetNormalsMode)

#undef ME_SCENE_MODE
