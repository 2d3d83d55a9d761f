/*
 * Checks the scene that holds objects, lights, cameras and materials, and hands itself to a back
 * end for drawing. The newest state is tracked in mFlags, which the tests zero before a call to
 * see whether it marks a change. Draw runs the prepare callback, clears the changed flags,
 * computes silhouettes if outlines are wanted, calls the back end and then the after callback.
 * Removing an entry only takes it off its list; materials the scene made itself live until the
 * scene is destroyed. Wavefront import, welding, picking and automatic camera placement make up
 * the rest.
 */
#include "MEngine/source/MEScene.h"

#include "Base/BDependentProvider.h"
#include "MEngine/source/MECamera.h"
#include "MEngine/source/MEDrawBackend.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MELight.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QEGlobals.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the scene hands it.
class RecordingBackend : public MEDrawBackend {
public:
    // Flags are copied while drawing is under way, because picking changes the default material
    // only for the length of the call and a later look would miss it.
    void DrawScene(MEScene* scene, float (*m)[4]) override
    {
        ++draws;
        lastScene = scene;
        lastMatrix = m;
        flagsSeen = scene->mFlags;
        materialFlagsSeen = scene->mDefaultMaterial.mMatFlags;
    }
    MEDrawBackendSettings& Settings() override { return settings; }

    int draws = 0;
    MEScene* lastScene = nullptr;
    float (*lastMatrix)[4] = nullptr;
    uint32_t flagsSeen = 0;
    uint32_t materialFlagsSeen = 0;
    MEDrawBackendSettings settings;
};

// A list of names, not counters, so that the order of the callbacks can be checked too.
struct CallLog {
    std::vector<std::string> calls;
};

int LogPrepare(MEScene*, void* data)
{
    static_cast<CallLog*>(data)->calls.push_back("prepare");
    return 0;
}

int LogAfter(MEScene*, void* data)
{
    static_cast<CallLog*>(data)->calls.push_back("after");
    return 0;
}

// An object owning a display mesh of the box lo..hi.
MEObject* BoxObject(VERTEX lo, VERTEX hi)
{
    GeomPtr box(MakeBox(lo, hi));
    MEGeom geom(box.get());
    MEObject* object = new MEObject();
    // The object takes its own copy, so the local mesh and box may go when this function returns.
    // The new object belongs to the caller until a scene takes it.
    object->SetGeom(&geom, true, true);
    return object;
}

void ExpectCameraAt(const MECamera& camera, float x, float y, float z)
{
    // Row vectors are used, so the position stands in row 3 of the transform.
    EXPECT_FLOAT_EQ(camera.mTransform[3][0], x);
    EXPECT_FLOAT_EQ(camera.mTransform[3][1], y);
    EXPECT_FLOAT_EQ(camera.mTransform[3][2], z);
}

}  // namespace

TEST(MEScene, Construction)
{
    // Fails early if an earlier test left a scene behind as the current one.
    ASSERT_EQ(MEScene::CurrentScene(), nullptr);
    {
        MEScene scene;
        EXPECT_EQ(MEScene::CurrentScene(), &scene);
        EXPECT_EQ(scene.mFlags, 0x190u);
        EXPECT_EQ(scene.mRenderer, nullptr);
        EXPECT_EQ(scene.mToonTones, 3);
        EXPECT_FLOAT_EQ(scene.mAspect, 1.33f);
        EXPECT_TRUE(scene.mPrefSwitchA && scene.mPrefSwitchB);
        EXPECT_FLOAT_EQ(scene.mBackgroundColor.r, 0.5f);
        EXPECT_FLOAT_EQ(scene.mShadowColor.g, 0.6f);
        // A new scene starts in smooth mode, 0x15, and its wire material in wire mode, 0x8.
        EXPECT_EQ(scene.mDefaultMaterial.mMatFlags & 0x3FF, 0x15u);
        EXPECT_EQ(scene.mWireMaterial.mMatFlags & 0x3FF, 0x8u);
        // The setters ran while the colours were (0, 0, 0, 1).
        EXPECT_FLOAT_EQ(scene.mDefaultMaterial.mModeSurfaceColor.r, 0.0f);
        EXPECT_FLOAT_EQ(scene.mDefaultMaterial.mModeLineColor.a, 1.0f);
    }
    // The destructor must withdraw the current scene, or later edits would write flags into a dead
    // object.
    EXPECT_EQ(MEScene::CurrentScene(), nullptr);
}

TEST(MEScene, ObjectsAddRemoveAndFind)
{
    MEScene scene;
    MEObject* a = new MEObject();
    a->mInternalName = "arm";
    MEObject* b = new MEObject();
    b->mInternalName = "leg";
    EXPECT_EQ(scene.AddObject(nullptr), -1);
    scene.mFlags = 0;
    EXPECT_EQ(scene.AddObject(a), 0);
    EXPECT_EQ(scene.mFlags, 0x1001u);
    // Adding a listed object again succeeds without a second entry.
    EXPECT_EQ(scene.AddObject(a), 0);
    EXPECT_EQ(scene.mObjects.Count(), 1);
    EXPECT_EQ(scene.AddObject(b), 0);
    EXPECT_EQ(scene.ObjectByInternalName("leg"), b);
    // Names must match in full; a leading part is not enough.
    EXPECT_EQ(scene.ObjectByInternalName("le"), nullptr);
    EXPECT_EQ(scene.SetCurrentObjectByInternalName("arm"), a);
    EXPECT_EQ(scene.SetCurrentObjectByInternalName(nullptr), nullptr);
    scene.SetEditGroupObject("leg");
    EXPECT_EQ(scene.mEditGroupObject, b);
    // Null clears the edit group instead of keeping the last object.
    scene.SetEditGroupObject(nullptr);
    EXPECT_EQ(scene.mEditGroupObject, nullptr);

    MEObject stranger;
    scene.mFlags = 0;
    // An object that is not listed gives -1, and a failed removal must not mark the scene as
    // changed.
    EXPECT_EQ(scene.RemoveObject(&stranger), -1);
    EXPECT_EQ(scene.mFlags, 0u);
    EXPECT_EQ(scene.RemoveObject(nullptr), -1);
    EXPECT_EQ(scene.RemoveObject(a), 0);
    EXPECT_EQ(scene.mFlags, 0x1001u);
    EXPECT_EQ(scene.mObjects.Count(), 1);
    EXPECT_EQ(scene.mObjects[0], b);
    delete a;  // removed objects stay the caller's
}

TEST(MEScene, LightsCamerasAndClearing)
{
    MEScene scene;
    MELight* light = new MELight();
    EXPECT_EQ(scene.AddLight(nullptr), -1);
    EXPECT_EQ(scene.AddLight(light), 0);
    MELight other;
    EXPECT_EQ(scene.RemoveLight(&other), -1);
    EXPECT_EQ(scene.AddCamera(nullptr), -1);
    scene.mFlags = 0;
    // Setting up the default camera does not count as a change to the scene.
    scene.InitDefaultCameras();
    ASSERT_EQ(scene.mCameras.Count(), 1);
    EXPECT_EQ(scene.mFlags, 0u);
    EXPECT_STREQ(scene.mCameras[0]->mInternalName.c_str(), "Perspective Camera");
    EXPECT_STREQ(scene.mCameras[0]->mExternalName.c_str(), "Perspective Camera");
    EXPECT_FLOAT_EQ(scene.mCameras[0]->mFocal, 1.0f);
    scene.AddObject(new MEObject());
    // This material lives on the stack, so ClearScene may drop it from the list but must not
    // delete it.
    MEMaterial outside(0, nullptr);
    scene.AddMaterial(&outside);
    scene.ClearScene();
    EXPECT_EQ(scene.mObjects.Count(), 0);
    EXPECT_EQ(scene.mLights.Count(), 0);
    EXPECT_EQ(scene.mMaterials.Count(), 0);
    // Clearing leaves the cameras in place, so the scene can still be viewed afterwards.
    EXPECT_EQ(scene.mCameras.Count(), 1);
}

TEST(MEScene, MaterialsByName)
{
    MEScene scene;
    // An empty or null name never makes a material, even when creation is asked for.
    EXPECT_EQ(scene.FindMaterial("", true), nullptr);
    EXPECT_EQ(scene.FindMaterial(nullptr, true), nullptr);
    EXPECT_EQ(scene.mMaterials.Count(), 0);
    EXPECT_EQ(scene.FindMaterial("skin", false), nullptr);
    MEMaterial* made = scene.FindMaterial("skin", true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->mInternalName.c_str(), "skin");
    EXPECT_STREQ(made->mExternalName.c_str(), "skin");
    // The second request finds the first material, so creating by name is repeatable without
    // duplicates.
    EXPECT_EQ(scene.FindMaterial("skin", true), made);
    EXPECT_EQ(scene.mMaterials.Count(), 1);
    EXPECT_EQ(scene.AddMaterial(nullptr), -1);
    MEMaterial twin(0, nullptr);
    twin.SetInternalName("skin");
    EXPECT_EQ(scene.AddMaterial(&twin), 0);  // a taken name is reported but added
    EXPECT_EQ(scene.mMaterials.Count(), 2);
    scene.mFlags = 0;
    scene.RemoveMaterial(&twin);
    EXPECT_EQ(scene.mFlags, 0x1001u);
    scene.mFlags = 0;
    // The second removal finds nothing and leaves the flags at 0.
    scene.RemoveMaterial(&twin);
    EXPECT_EQ(scene.mFlags, 0u);
    scene.ClearMaterials();
    EXPECT_EQ(scene.mMaterials.Count(), 0);
}

TEST(MEScene, AttachAllMaterialsLinksSlotsByName)
{
    MEScene scene;
    MEObject* object = BoxObject({0, 0, 0}, {1, 1, 1});
    object->mGeom->mGeom->AddMaterialName("skin");
    // An empty slot name must not lead to a material. Of the two slots only "skin" gets one, which
    // is why the count below is 1 and slot 1 stays null.
    object->mGeom->mGeom->AddMaterialName("");
    scene.AddObject(object);
    // Missing materials are made here from the slot names, and the slots are pointed at them.
    scene.AttachAllMaterials();
    ASSERT_EQ(scene.mMaterials.Count(), 1);
    MEMaterial* skin = scene.mMaterials[0];
    EXPECT_EQ(object->mGeom->MaterialPointer(0), skin);
    EXPECT_EQ(object->mGeom->MaterialPointer(1), nullptr);
    object->mGeom->BeginPolyVertexLoop(0);
    EXPECT_EQ(object->mGeom->CurrentPolyMaterial(), skin);
}

TEST(MEScene, MadeMaterialsGoWithTheSceneOthersStay)
{
    // Told when the material it watches is destroyed.
    struct Watcher : BDependentProvider {
        // Notes the event and then calls the base class, so that the provider links are still
        // taken apart.
        void DeletingProvider(BDependentProvider* p) override
        {
            gone = true;
            BDependentProvider::DeletingProvider(p);
        }
        bool gone = false;
    };
    // Declared before the scene so that they are still alive when its destructor deletes the
    // materials they watch.
    Watcher made, cleared, outside;
    MEMaterial own(0, nullptr);
    {
        MEScene scene;
        scene.FindMaterial("made", true)->AddDependent(&made);
        MEMaterial* second = scene.FindMaterial("cleared", true);
        second->AddDependent(&cleared);
        own.AddDependent(&outside);
        scene.AddMaterial(&own);
        // Deleting on removal would break meshes whose slots still point at the material.
        scene.RemoveMaterial(second);  // no longer listed, still the scene's
        EXPECT_FALSE(cleared.gone);
        scene.ClearMaterials();
        EXPECT_FALSE(made.gone);
        // Listing and ownership are separate: the material is alive but can no longer be found by
        // name.
        EXPECT_EQ(scene.FindMaterial("made", false), nullptr);
    }
    EXPECT_TRUE(made.gone);
    EXPECT_TRUE(cleared.gone);
    // The scene did not make this one, so it must outlive the scene.
    EXPECT_FALSE(outside.gone);
    own.RemoveDependent(&outside);
}

TEST(MEScene, DrawPreparesObjectsAndHandsOverTheScene)
{
    MEScene scene;
    RecordingBackend backend;
    CallLog log;
    scene.mPrepareProc = LogPrepare;
    scene.mAfterDrawProc = LogAfter;
    scene.mUserData = &log;
    MEObject* object = BoxObject({-1, -1, -1}, {1, 1, 1});
    scene.AddObject(object);
    MELight* light = new MELight();
    scene.AddLight(light);
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}};

    // Without a back end even the prepare callback is skipped.
    scene.Draw(m);  // no back end: nothing
    EXPECT_TRUE(log.calls.empty());
    scene.mRenderer = &backend;
    // This global holds back redraws. The changed flag has to stay set meanwhile, so that the next
    // real draw still knows there is work.
    reDrawOff = 1;
    scene.Draw(m);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(scene.mFlags & kMESceneChanged);
    // Reset here because the variable is shared with other code and later tests.
    reDrawOff = 0;

    object->SetChanged(true);
    scene.SetSmoothOutlinedMode();  // outlines: silhouettes are computed while drawing
    // A marker that a fresh computation must replace; adding to the old list would give five
    // entries instead of four.
    object->mSilhouetteEdges.Append(77);
    scene.mFlags &= ~kMESceneDrawSubdiv;
    scene.Draw(m);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"prepare", "after"}));
    EXPECT_EQ(backend.draws, 1);
    EXPECT_EQ(backend.lastScene, &scene);
    EXPECT_EQ(backend.lastMatrix, m);
    // The changed flag is already cleared when the back end runs, so a change made during the
    // drawing would not be lost by a later reset.
    EXPECT_FALSE(backend.flagsSeen & kMESceneChanged);
    EXPECT_FALSE(object->mObjFlags & kMEObjChanged);
    EXPECT_FALSE(light->mLightFlags & kLightChanged);
    // Zero means that each prepare was matched by an end.
    EXPECT_EQ(object->mDrawNesting, 0);
    // The matrix moves the box to z = -5, so the eye at the origin sees only its near face, and
    // the outline is that face's four edges.
    EXPECT_EQ(object->mSilhouetteEdges.Count(), 4);

    // Without outlines no silhouette is computed.
    scene.SetSmoothMode();
    object->mSilhouetteEdges.RemoveAll();
    scene.Draw(m);
    EXPECT_EQ(object->mSilhouetteEdges.Count(), 0);
}

TEST(MEScene, PrepareForDrawingReportsTheCallback)
{
    MEScene scene;
    // With no callback the answer is true.
    EXPECT_TRUE(scene.PrepareForDrawing());
    CallLog log;
    scene.mPrepareProc = LogPrepare;
    scene.mUserData = &log;
    // A callback that returns 0 gives false. Draw does not stop for this, as the drawing test uses
    // the same callback and still reaches the back end.
    EXPECT_FALSE(scene.PrepareForDrawing());
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST(MEScene, PickingAndShaders)
{
    MEScene scene;
    // With no back end there is nothing to draw, and the result is 0.
    EXPECT_EQ(scene.PickPolygonsAndMore(nullptr), 0);
    RecordingBackend backend;
    scene.mRenderer = &backend;
    const uint32_t before = scene.mDefaultMaterial.mMatFlags;
    float m[4][4] = {};
    scene.PickPolygonsAndMore(m);
    EXPECT_EQ(backend.draws, 1);
    // While picking, the default material carries 0x200 together with 0x10 and 0x4; the next check
    // shows the old flags are back afterwards.
    EXPECT_EQ(backend.materialFlagsSeen & 0x214, 0x214u);
    EXPECT_EQ(scene.mDefaultMaterial.mMatFlags, before);
    scene.mFlags |= kMEScenePickNoFill;
    scene.SetPickMode(true);
    // With the no-fill flag 0x10 is left out, so 0x214 shrinks to 0x204.
    EXPECT_EQ(scene.mDefaultMaterial.mMatFlags & 0x214, 0x204u);
    scene.SetPickMode(false);
    EXPECT_FALSE(scene.mDefaultMaterial.mMatFlags & 0x200);

    scene.mDefaultMaterial.mMatFlags = 0;
    scene.mFlags = 0;
    backend.settings.mShadersOn = 1;
    // The back end's setting alone is not enough; the scene must also have changed at least once.
    EXPECT_FALSE(scene.WantShader());
    scene.mFlags = kMESceneEverChanged;
    EXPECT_TRUE(scene.WantShader());
    backend.settings.mShadersOn = 0;
    EXPECT_FALSE(scene.WantShader());
    // These material bits ask for a shader by themselves, even with the back end's setting off.
    scene.mDefaultMaterial.mMatFlags = 0x41;
    EXPECT_TRUE(scene.WantShader());
    scene.mFlags = kMESceneDropShadows;
    EXPECT_TRUE(scene.DrawDropShadows());
}

TEST(MEScene, AutoScaleCamera)
{
    struct Row {
        const char* name;
        std::vector<std::pair<VERTEX, VERTEX>> visible;
        VERTEX camera;
        float distance;
    };
    // The distance is 1.75 times the largest side, and the camera sits that far along z from the
    // centre. The first box has sides 2, 4 and 1 and its centre at (2, 4, 3.5), so the distance is
    // 7 and the camera's z is 10.5. Two boxes are joined first: x from -1 to 1 and y from 0 to 2
    // give 2 * 1.75 = 3.5.
    const Row rows[] = {
        {"one box", {{{1, 2, 3}, {3, 6, 4}}}, {2, 4, 10.5f}, 7.0f},
        {"negative box", {{{-5, -5, -5}, {-3, -3, -3}}}, {-4, -4, -0.5f}, 3.5f},
        {"two boxes", {{{0, 0, 0}, {1, 1, 1}}, {{-1, 0, 0}, {0, 2, 0.5f}}}, {0, 1, 4.0f}, 3.5f},
        {"nothing visible", {}, {0, 0, 3.5f}, 3.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MEScene scene;
        scene.InitDefaultCameras();
        for (const auto& b : r.visible)
            scene.AddObject(BoxObject(b.first, b.second));
        // Far off and larger than the others, so counting this hidden box would move the camera
        // visibly.
        MEObject* hidden = BoxObject({50, 50, 50}, {60, 60, 60});
        hidden->SetVisible(false);
        scene.AddObject(hidden);
        scene.mFlags = 0;
        scene.AutoScaleCamera(0);
        ExpectCameraAt(*scene.mCameras[0], r.camera.x, r.camera.y, r.camera.z);
        EXPECT_FLOAT_EQ(scene.mCameras[0]->mDistance, r.distance);
        // The aim point is the centre of the visible boxes, one distance behind the camera
        // position along z.
        EXPECT_FLOAT_EQ(scene.mCameras[0]->mAimCenter[2], r.camera.z - r.distance);
        EXPECT_EQ(scene.mFlags, 0x1001u);
        // Out-of-range cameras change nothing.
        scene.mFlags = 0;
        // There is one camera, index 0, so these are the nearest indexes on either side.
        scene.AutoScaleCamera(-1);
        scene.AutoScaleCamera(1);
        EXPECT_EQ(scene.mFlags, 0u);
    }
    // A scene with no objects differs from one whose objects are all hidden: here the camera is
    // not moved, while in the last row it goes to the default distance.
    MEScene empty;
    empty.InitDefaultCameras();
    empty.mFlags = 0;
    empty.AutoScaleCamera(0);
    EXPECT_EQ(empty.mFlags, 0u);  // without objects nothing changes
    ExpectCameraAt(*empty.mCameras[0], 0, 0, 0);
}

TEST(MEScene, DisplayModesChangeEveryObject)
{
    MEScene scene;
    scene.SetWireMode();  // no objects: only the default material
    EXPECT_EQ(scene.mDefaultMaterial.mMatFlags & 0x3FF, 0x8u);
    MEObject* object = new MEObject();
    scene.AddObject(object);
    // Cleared so that the flag can only come from the mode change that follows.
    object->SetChanged(false);
    scene.SetToonShadedMode();
    EXPECT_EQ(scene.mDefaultMaterial.mMatFlags & 0x3FF, 0x95u);
    EXPECT_TRUE(object->mObjFlags & kMEObjChanged);
    object->SetChanged(false);
    // Marking the object as changed is what makes it drop its display lists.
    scene.ResetDisplayLists();
    EXPECT_TRUE(object->mObjFlags & kMEObjChanged);
}

TEST(MEScene, AddWavefrontAndWeld)
{
    TempFolder dir;
    // Two quads with their own copies of the shared edge's vertices.
    const std::string path = dir.Write("pair.obj",
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                       "v 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
                                       "f 1 2 3 4\nf 5 6 7 8\n");
    MEScene scene;
    scene.mFlags = 0;
    EXPECT_EQ(scene.AddWavefront(path.c_str(), false), 0);
    EXPECT_EQ(scene.mFlags, 0x1001u);
    ASSERT_EQ(scene.mObjects.Count(), 1);
    MEObject* object = scene.mObjects[0];
    ASSERT_NE(object->mGeom, nullptr);
    // The second argument decides on creasing, and false keeps it off for this mesh.
    EXPECT_FALSE(object->mGeom->mFlags & kMEGeomCreasing);
    EXPECT_EQ(object->mGeom->NumPolys(), 2);
    // Reading the file does not join vertices, so the two quads keep 8 separate edges. WeldAll
    // merges the shared one, which leaves 7 and marks the object as changed.
    EXPECT_EQ(object->mGeom->mEdgeList.NumEdges(), 8);
    scene.WeldAll();
    EXPECT_EQ(object->mGeom->mEdgeList.NumEdges(), 7);
    EXPECT_TRUE(object->mObjFlags & kMEObjChanged);

    ASSERT_EQ(
        scene.AddWavefront(dir.Write("creased.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str(), true),
        0);
    ASSERT_EQ(scene.mObjects.Count(), 2);
    EXPECT_EQ(scene.mObjects[1]->mGeom->NumPolys(), 1);
    EXPECT_TRUE(scene.mObjects[1]->mGeom->mFlags & kMEGeomCreasing);
    // Idle has to cope with both kinds of mesh, one with creasing and one without.
    scene.Idle();
}

TEST(MEScene, AddWavefrontOfBadInputAddsNothing)
{
    TempFolder dir;
    struct Row {
        const char* name;
        std::string path;  // empty: a null path
    };
    // The garbage row passes its length, 18, because it contains zero bytes and a plain C string
    // would end at the first of them, after 8 bytes.
    const Row rows[] = {
        {"null path", ""},
        {"missing file", dir / "missing.obj"},
        {"folder", dir.Path()},
        {"empty file", dir.Write("empty.obj", "")},
        {"binary garbage",
         dir.Write("garbage.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18))},
        {"faces without vertices", dir.Write("novertices.obj", "f 1 2 3\nf 4 5 6 7\n")},
        {"vertices without faces", dir.Write("nofaces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n")},
        {"cut off in the first face", dir.Write("cut.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MEScene scene;
        scene.mFlags = 0;
        // Capture ends before the checks run, so that the message can be searched and shown if a
        // check fails.
        testing::internal::CaptureStderr();
        // The result is 0 even though nothing was loaded. A caller who needs to know must compare
        // the number of objects or read the message.
        EXPECT_EQ(scene.AddWavefront(r.path.empty() ? nullptr : r.path.c_str(), true), 0);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scene.mObjects.Count(), 0);
        // A failed import must leave the scene untouched, with no change flagged and no empty
        // object added.
        EXPECT_EQ(scene.mFlags, 0u);
        EXPECT_NE(message.find("AddWavefront"), std::string::npos) << message;
        // The path is expected in quotes, so a null path has to appear as an empty pair of quotes.
        EXPECT_NE(message.find("\"" + r.path + "\""), std::string::npos) << message;
    }
}
