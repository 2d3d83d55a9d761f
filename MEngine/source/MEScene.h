// MEScene: the container of the mesh engine's drawable world: objects, cameras, lights and
// named materials, the built-in display-mode material, the display colours, the current,
// mouse-over and group-edit objects and the hooks through which the engine prepares the scene
// and a back end draws it. Owns its objects, cameras and lights and the materials FindMaterial
// makes (released with the scene); borrows the other materials of mMaterials, the back end, the
// user data and the three object pointers.
//
// Draw(m)
//   reDrawOff set or no back end -> nothing
//   mPrepareProc(scene, mUserData)
//   lights: SetChanged(false)
//   objects: SetChanged(false); PrepareForDrawing(); [visible, outlines] ComputeSilhouette(m);
//            EndDrawing()
//   clear 0x1; back end DrawScene(scene, m); mAfterDrawProc(scene, mUserData)
//
// The scene constructed last is the current scene (process-wide, engine thread only): display
// meshes, objects and materials flag their changes on it.
#pragma once

#include "Base/BArray.h"
#include "MEngine/source/MEMaterial.h"

#include <cstdint>
#include <memory>
#include <vector>

class MECamera;
class MEDrawBackend;
class MELight;
class MEObject;

enum : uint32_t {
    kMESceneChanged = 0x1,       // changed since last drawn; Draw clears it
    kMEScenePickFill = 0x10,     // pick mode also sets the default material's flags 0x14
    kMESceneDrawBase = 0x80,     // base display meshes are drawn and give silhouettes
    kMESceneDrawSubdiv = 0x100,  // subdivided display meshes are drawn
    kMESceneDropShadows = 0x200,
    kMESceneDepthCue = 0x400,      // mDepthCueNear / mDepthCueFar hold the range
    kMESceneEverChanged = 0x1000,  // set with 0x1, never cleared; WantShader asks the back end
    kMEScenePickNoFill = 0x2000
};

class MEScene {
public:
    typedef int (*SceneProc)(MEScene* scene, void* userData);

    // Becomes the current scene.
    MEScene();
    // Deletes objects, lights and cameras; stops being the current scene when it is.
    virtual ~MEScene();
    MEScene(const MEScene&) = delete;
    MEScene& operator=(const MEScene&) = delete;

    // The scene constructed last and not yet destroyed; null when none.
    static MEScene* CurrentScene() { return mCurrentScene; }
    // Every change sets 0x1 with 0x1000.
    void FlagChanged() { mFlags |= kMESceneChanged | kMESceneEverChanged; }

    // ---- objects, lights, cameras ----
    int AddObject(const MEObject* object);
    int RemoveObject(const MEObject* object);
    void ClearObjects();
    int AddLight(const MELight* light);
    int RemoveLight(const MELight* light);
    void ClearLights();
    int AddCamera(const MECamera* camera);
    void InitDefaultCameras();
    void ClearScene();
    MEObject* ObjectByInternalName(const char* name);
    void SetCurrentObject(MEObject* object) { mCurrentObject = object; }
    void SetMouseoverObject(MEObject* object) { mMouseoverObject = object; }
    MEObject* SetCurrentObjectByInternalName(const char* name);
    void SetEditGroupObject(const char* name);
    // An object read from the OBJ file at path; a file that gives no polygon (missing, unreadable,
    // damaged) adds nothing and says so on the console. Always 0.
    int AddWavefront(const char* path, bool creases);
    void WeldAll();
    void Idle();
    void ResetDisplayLists();

    // ---- materials ----
    // A material that create makes belongs to the scene: removing or clearing it from
    // mMaterials leaves it alive until the scene goes, so no mesh is left pointing at nothing.
    MEMaterial* FindMaterial(const char* name, bool create);
    int AddMaterial(MEMaterial* material);
    void RemoveMaterial(MEMaterial* material);
    void ClearMaterials();
    void AttachAllMaterials();

    // ---- drawing, picking, facing ----
    bool PrepareForDrawing();
    void Draw(float (*m)[4]);
    void ComputeBackfacing(float (*m)[4]);
    void SetPickMode(bool on);
    int PickPolygonsAndMore(float (*m)[4]);
    bool WantShader();
    bool DrawDropShadows() const { return (mFlags & kMESceneDropShadows) != 0; }
    void AutoScaleCamera(int camera);

    // ---- display modes: the default material's setter, then every object changed ----
    void SetWireMode();
    void SetHidLineMode();
    void SetLitWireMode();
    void SetFlatMode();
    void SetFlatLinedMode();
    void SetSmoothMode();
    void SetSmoothLinedMode();
    void SetSmoothOutlinedMode();
    void SetSmoothTexturedMode();
    void SetToonShadedMode();
    void SetToonShadedOutlinedMode();
    void SetOutlineMode();
    void SetSilhouetteMode();
    void SetDepthMode();
    void SetNormalsMode();

    BArray<MEObject*> mObjects;      // owns
    BArray<MECamera*> mCameras;      // owns
    BArray<MEMaterial*> mMaterials;  // borrows, except those in mMadeMaterials
    BArray<MELight*> mLights;        // owns
    MEDrawBackend* mRenderer;        // borrows; null until the drawing layer attaches one
    MEMaterial mDefaultMaterial;     // the scene's display mode
    MEMaterial mWireMaterial;
    MEMaterialColor4 mBackgroundColor;
    MEMaterialColor4 mForegroundColor;
    MEMaterialColor4 mShadowColor;
    uint32_t mFlags;
    int32_t mCurrentCamera;  // index into mCameras
    void* mUserData;         // borrows; given to both callbacks
    SceneProc mPrepareProc;
    SceneProc mAfterDrawProc;
    MEObject* mEditGroupObject;  // borrows
    MEObject* mCurrentObject;    // borrows
    MEObject* mMouseoverObject;  // borrows
    float mDepthCueNear;
    float mDepthCueFar;
    int32_t mToonTones;  // 1 .. 5
    bool mAspectOn;
    float mAspect;  // output width / height
    bool mPrefSwitchA;
    bool mPrefSwitchB;

private:
    void ChangeAllObjects();

    std::vector<std::unique_ptr<MEMaterial>> mMadeMaterials;  // what FindMaterial made, listed or not
    static MEScene* mCurrentScene;  // borrows; one scene at a time, used on one thread
};
