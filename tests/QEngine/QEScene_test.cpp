/*
 * Checks the scene as a whole: its defaults, what its destruction releases and clears, and the
 * settings it keeps for view, background, questions and display style. Most cases build a scene
 * without pixmap or handler, call one operation and read the scene's fields directly. Several
 * operations also touch globals such as gSelectedActor, gBackgroundColor and gCustomRendered, so
 * the cases that change these hold them in a Restore first. Display styles are checked through the
 * mesh-engine scene that each QEScene carries, by comparing material flags.
 */
#include "QEngine/QEScene.h"

#include "MEngine/source/MEScene.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEScenePrepare.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

TEST(QEScene, ConstructionDefaults)
{
    // Only the pointer's value is compared, so the address of an int will do for a pixmap.
    int pixMapStandIn = 0;
    QESceneObjectHandler handler;
    QEScene scene(reinterpret_cast<BPixMap*>(&pixMapStandIn), &handler);
    EXPECT_EQ(scene.mPixMap, reinterpret_cast<BPixMap*>(&pixMapStandIn));
    EXPECT_EQ(scene.mHandler, &handler);
    EXPECT_EQ(scene.mActorList.Count(), 0);
    EXPECT_EQ(scene.mFigureList.Count(), 0);
    EXPECT_EQ(scene.NumLights(), 0);
    EXPECT_EQ(scene.mCurrentFigure, nullptr);
    EXPECT_EQ(scene.mCurrentCamera, nullptr);
    for (QECamera* camera : scene.mCameras)
        EXPECT_EQ(camera, nullptr);
    EXPECT_EQ(scene.mFlags, 0u);
    EXPECT_EQ(scene.mDisplayStyle, QEScene::kTextureShaded);
    EXPECT_EQ(scene.mProductionFrame, 2);
    EXPECT_EQ(scene.mClearKeysFirst, 0);
    EXPECT_EQ(scene.mClearKeysLast, 0);
    EXPECT_FALSE(scene.mValueOpsSuspended);
    EXPECT_EQ(scene.NumDeferredValueOperations(), 0);
    ASSERT_NE(scene.mMEScene, nullptr);
    EXPECT_EQ(scene.mMEScene->mPrepareProc, meScenePrepareProc);
    // The user data leads from the mesh-engine scene back to its QEScene, so a callback that is
    // given only the former can reach the latter.
    EXPECT_EQ(scene.mMEScene->mUserData, &scene);
    EXPECT_EQ(QEScene::msCurrentScene, nullptr);
}

TEST(QEScene, DestructionDeletesEveryActorAndFigureOnceAndForgetsItself)
{
    // The callback is a plain function pointer, so its lambda cannot capture; a static local is
    // reachable without capturing. It is set to zero again because a static keeps its value if the
    // test is run repeatedly in one process.
    static int deletions = 0;
    deletions = 0;
    Restore<QESceneObject::ObjectDeletedFunc> keep(QESceneObject::msObjectDeletedFunc);
    QESceneObject::msObjectDeletedFunc = [](QESceneObject*) { ++deletions; };
    Restore<QEActor3D*> keepSelected(gSelectedActor);

    // On the heap, so that the deletion happens at a chosen point and the globals can be examined
    // after it.
    auto* scene = new QEScene(nullptr, nullptr);
    auto* figure = new RecordingFigure("Figure 1", nullptr);
    auto* hip = new RecordingActor("hip:1", nullptr);
    auto* shared = new RecordingActor("ball", nullptr, QESceneObject::kPropID);
    auto* light = new RecordingActor("light", nullptr, QESceneObject::kLightID);
    figure->mActorList.Append(hip);
    figure->mActorList.Append(shared);
    scene->mFigureList.Append(figure);
    scene->mActorList.Append(shared);  // in both lists: deleted once
    scene->AddActorToEnd(light, 1, 0);
    QEScene::msCurrentScene = scene;
    // hip is reachable only through the figure, so the selection must be cleared for figure actors
    // as well as free ones.
    gSelectedActor = hip;
    delete scene;

    // The figure, hip, light and the shared ball make four. Deleting the ball once per list would
    // give five.
    EXPECT_EQ(deletions, 4);
    EXPECT_EQ(QEScene::msCurrentScene, nullptr);
    EXPECT_EQ(gSelectedActor, nullptr);
}

TEST(QEScene, DestructionLeavesAForeignSelectedActor)
{
    Restore<QEActor3D*> keepSelected(gSelectedActor);
    // This actor is in none of the scene's lists, so the scene's end must leave the selection
    // alone.
    RecordingActor other("other", nullptr);
    gSelectedActor = &other;
    {
        QEScene scene(nullptr, nullptr);
    }
    EXPECT_EQ(gSelectedActor, &other);
}

// Every scene slot that names an actor forgets it as the actor is deleted, so that saving the
// document never writes through a freed actor.
TEST(QEScene, ADeletedActorLeavesNoSlotNamingIt)
{
    QEScene scene(nullptr, nullptr);
    // These three are tied to the scene through the constructor but are not appended to its lists,
    // so the test deletes them itself.
    auto* camera = new QECamera(QESceneObject::kCameraID, &scene, nullptr);
    auto* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    auto* kept = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    // One actor fills several slots at once; clearing must go on past the first slot that matches.
    scene.mRootActor = scene.mCurrentActor = prop;
    scene.SetSetupActor(prop);
    scene.mEditGroupActor = prop;
    scene.mCameras[QEScene::kLeftCamera] = camera;
    scene.mCurrentCamera = camera;
    delete prop;
    delete camera;
    EXPECT_EQ(scene.mRootActor, nullptr);
    EXPECT_EQ(scene.mCurrentActor, nullptr);
    EXPECT_EQ(scene.mSetupActor, nullptr);
    EXPECT_EQ(scene.mEditGroupActor, nullptr);
    EXPECT_EQ(scene.mCameras[QEScene::kLeftCamera], nullptr);
    EXPECT_EQ(scene.mCurrentCamera, nullptr);
    // Another actor's slots stay.
    scene.mRootActor = kept;
    // Forgetting null must not disturb a filled slot.
    scene.ForgetActor(nullptr);
    EXPECT_EQ(scene.mRootActor, kept);
    delete kept;
}

// A view size and the aspect it must give.
struct AspectCase {
    long width;
    long height;
    float aspect;
};

TEST(QEScene, SetAspectDividesWidthByHeight)
{
    // A height of 0 gives 1.0 instead of a division by zero. Width has no such special case: 0
    // gives 0, and a negative width gives a negative aspect.
    const AspectCase cases[] = {{640, 0, 1.0f},
                                {640, 480, 640.0f / 480.0f},
                                {0, 480, 0.0f},
                                {-640, 480, -640.0f / 480.0f},
                                {1, 3, 1.0f / 3.0f}};
    QEScene scene(nullptr, nullptr);
    for (const AspectCase& c : cases) {
        scene.SetAspect(c.width, c.height);
        EXPECT_FLOAT_EQ(scene.mAspect, c.aspect) << c.width << " x " << c.height;
    }
}

// The render settings and the frame they must give.
struct FrameCase {
    bool useRenderDims;
    int32_t width;
    int32_t height;
    BRect expected;
};

TEST(QEScene, GetViewFrameTakesRenderDimensionsOnlyWhenOnAndPositive)
{
    const BRect view = {10, 20, 330, 260};
    // Both render dimensions must be positive for the switch to count; one zero or negative value
    // brings back the view rectangle whole, not a mix of the two. A render frame starts at 0, 0,
    // whatever the view's origin.
    const FrameCase cases[] = {
        {false, 640, 480, view}, {true, 640, 480, {0, 0, 640, 480}},
        {true, 0, 480, view},    {true, 640, 0, view},
        {true, -5, 480, view},
    };
    QEScene scene(nullptr, nullptr);
    scene.mViewRect = view;
    for (const FrameCase& c : cases) {
        scene.mUseRenderDims = c.useRenderDims;
        scene.mRenderWidth = c.width;
        scene.mRenderHeight = c.height;
        // Filled with values that no case expects, so a field left unwritten shows up.
        BRect frame = {-1, -1, -1, -1};
        scene.GetViewFrame(&frame);
        EXPECT_EQ(frame.left, c.expected.left);
        EXPECT_EQ(frame.top, c.expected.top);
        EXPECT_EQ(frame.right, c.expected.right);
        EXPECT_EQ(frame.bottom, c.expected.bottom);
    }
    // A null frame must be accepted; reaching the end of the test is the check.
    scene.GetViewFrame(nullptr);
}

// Input components, the 16-bit values kept for them and the packed 24-bit form. Scaling truncates:
// 0.5 * 65535 = 32767.5 is stored as 32767, and the packed byte is the high byte of that, 0x7FFF
// giving 0x7F.
struct ColorCase {
    float r, g, b;
    RGBColor stored;
    uint32_t packed;
};

// Each colour is read back in all its forms: the scene's field, the global copy, the packed value,
// the floats and the raw record.
TEST(QEScene, BackgroundColorStoresSixteenBitComponents)
{
    Restore<RGBColor> keep(gBackgroundColor);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ColorCase cases[] = {
        {1.0f, 0.5f, 0.0f, {65535, 32767, 0}, 0xFF7F00},
        {0.0f, 0.0f, 0.0f, {0, 0, 0}, 0x000000},
        {0.25f, 0.75f, 1.0f, {16383, 49151, 65535}, 0x3FBFFF},
        {2.0f, -1.0f, nan, {65535, 0, 0}, 0xFF0000},  // clamped, NaN as 0
    };
    QEScene scene(nullptr, nullptr);
    for (const ColorCase& c : cases) {
        QE_SetBackgroundColor(&scene, c.r, c.g, c.b);
        EXPECT_EQ(scene.mBackgroundColor.red, c.stored.red);
        EXPECT_EQ(scene.mBackgroundColor.green, c.stored.green);
        EXPECT_EQ(scene.mBackgroundColor.blue, c.stored.blue);
        EXPECT_EQ(gBackgroundColor.green, c.stored.green);
        float r = -1, g = -1, b = -1;
        EXPECT_EQ(QE_GetBackgroundColor(&scene, &r, &g, &b), c.packed);
        // The floats come from the stored integers, not from the input: 0.5 returns as 32767 /
        // 65535, slightly less than 0.5, and 2.0 returns as 1.
        EXPECT_FLOAT_EQ(r, c.stored.red / 65535.0f);
        EXPECT_FLOAT_EQ(g, c.stored.green / 65535.0f);
        EXPECT_FLOAT_EQ(b, c.stored.blue / 65535.0f);
        RGBColor raw = {1, 1, 1};
        QE_GetBackgroundColor(&scene, &raw);
        EXPECT_EQ(raw.green, c.stored.green);
    }
    // Each out pointer may be null, and the packed colour is still returned; here it is the last
    // case's, red clamped to full.
    EXPECT_EQ(QE_GetBackgroundColor(&scene, nullptr, nullptr, nullptr), 0xFF0000u);
}

TEST(QEScene, BackgroundColorWithoutSceneDoesNothing)
{
    Restore<RGBColor> keep(gBackgroundColor);
    // Distinct small values, so that a write to the global by the call without a scene would be
    // seen.
    gBackgroundColor = RGBColor{1, 2, 3};
    QE_SetBackgroundColor(nullptr, 1, 1, 1);
    EXPECT_EQ(gBackgroundColor.red, 1);
    float r = -1;
    // Without a scene the packed result is 0, which is also what black gives, and the out values
    // are left untouched.
    EXPECT_EQ(QE_GetBackgroundColor(nullptr, &r, nullptr, nullptr), 0u);
    EXPECT_EQ(r, -1);
    RGBColor raw = {9, 9, 9};
    QE_GetBackgroundColor(nullptr, &raw);
    EXPECT_EQ(raw.red, 9);
}

// Records what reaches the host. The override would hide the base's other HandleEvent overloads,
// so the using declaration brings them back.
class SceneEvents : public QESceneObjectHandler {
public:
    long HandleEvent(QEScene* scene, long event, float (*m)[4]) override
    {
        seen.push_back(event);
        lastScene = scene;
        lastMatrix = m;
        // Doubling the code gives each event its own answer, so the caller can tell that the
        // host's result was passed through.
        return event * 2;
    }
    using QESceneObjectHandler::HandleEvent;

    std::vector<long> seen;
    QEScene* lastScene = nullptr;
    float (*lastMatrix)[4] = nullptr;
};

TEST(QEScene, NotifyHandlerForwardsCodesToTheHost)
{
    SceneEvents handler;
    QEScene scene(nullptr, &handler);
    float m[4][4] = {};
    const long codes[] = {1032, 1038, 1072, 1094, 1117, 1119, 1177, 1539, 1540};
    // Only 1072 carries a matrix. The last code, 1540, does not, so lastMatrix must end up null.
    for (long code : codes)
        EXPECT_EQ(scene.NotifyHandler(code, code == 1072 ? m : nullptr), code * 2);
    EXPECT_EQ(handler.seen, std::vector<long>(std::begin(codes), std::end(codes)));
    EXPECT_EQ(handler.lastScene, &scene);
    EXPECT_EQ(handler.lastMatrix, nullptr);
    QEScene quiet(nullptr, nullptr);
    // Without a handler there is nobody to answer, and the result is 0.
    EXPECT_EQ(quiet.NotifyHandler(1072), 0);
}

// SelectActor raises a flag and leaves the global selection as it was, while SelectFigure takes
// effect in the scene at once. The Restore comes first, so it puts the old selection back after
// the actors on the stack are gone.
TEST(QEScene, SelectActorOnlyRaisesTheChangedBit)
{
    Restore<QEActor3D*> keep(gSelectedActor);
    QEScene scene(nullptr, nullptr);
    RecordingActor before("before", nullptr);
    RecordingActor actor("actor", nullptr);
    gSelectedActor = &before;
    scene.SelectActor(&actor, 1);
    EXPECT_EQ(scene.mFlags, static_cast<uint32_t>(kSceneChanged));
    EXPECT_EQ(gSelectedActor, &before);

    RecordingFigure figure("Figure 1", nullptr);
    scene.SelectFigure(&figure, 1);
    EXPECT_EQ(scene.mCurrentFigure, &figure);
}

// The two setters and two getters of one question as member pointers, so one loop can run the same
// steps over all four questions.
struct QuestionCase {
    const char* name;
    bool (QEScene::*setAsk)(bool);
    BError::RESPONSE (QEScene::*setAnswer)(BError::RESPONSE);
    bool (QEScene::*ask)() const;
    BError::RESPONSE (QEScene::*answer)() const;
};

TEST(QEScene, QuestionsKeepTheirOwnSwitchAndAnswer)
{
    const QuestionCase cases[] = {
        {"clear figure keys", &QEScene::SetClearFigKeysAsk, &QEScene::SetClearFigKeysResponse,
         &QEScene::ClearFigKeysAsk, &QEScene::ClearFigKeysResponse},
        {"lengthen timeline", &QEScene::SetLengthenTimelineAsk, &QEScene::SetLengthenTimelineResponse,
         &QEScene::LengthenTimelineAsk, &QEScene::LengthenTimelineResponse},
        {"add new materials", &QEScene::SetAddNewMtlsAsk, &QEScene::SetAddNewMtlsResponse,
         &QEScene::AddNewMtlsAsk, &QEScene::AddNewMtlsResponse},
        {"save as smart prop", &QEScene::SetSaveAsSmartPropAsk, &QEScene::SetSaveAsSmartPropResponse,
         &QEScene::SaveAsSmartPropAsk, &QEScene::SaveAsSmartPropResponse},
    };
    for (const QuestionCase& c : cases) {
        QEScene scene(nullptr, nullptr);
        SCOPED_TRACE(c.name);
        // A fresh scene asks each question, and the stored answer is 0.
        EXPECT_TRUE((scene.*c.ask)());
        EXPECT_EQ((scene.*c.answer)(), 0);
        // The setters return the previous value: the first call gives the initial true and the
        // second the false just set. The answers follow in the same way, 0 and then 1, leaving 2
        // stored.
        EXPECT_TRUE((scene.*c.setAsk)(false));
        EXPECT_FALSE((scene.*c.setAsk)(false));
        EXPECT_EQ((scene.*c.setAnswer)(1), 0);
        EXPECT_EQ((scene.*c.setAnswer)(2), 1);
        EXPECT_FALSE((scene.*c.ask)());
        EXPECT_EQ((scene.*c.answer)(), 2);
        // The other questions are untouched.
        for (const QuestionCase& other : cases) {
            if (&other == &c)
                continue;
            EXPECT_TRUE((scene.*other.ask)()) << other.name;
            EXPECT_EQ((scene.*other.answer)(), 0) << other.name;
        }
    }
}

// The mode each style gives, by calling the mesh-engine setter the style stands for.
struct StyleCase {
    int32_t style;
    void (MEScene::*mode)();
};

TEST(QEScene, SetDisplayStyleSetsTheMeshEngineMode)
{
    const StyleCase cases[] = {
        {1, &MEScene::SetWireMode},
        {2, &MEScene::SetOutlineMode},
        {3, &MEScene::SetSilhouetteMode},
        {4, &MEScene::SetHidLineMode},
        {5, &MEScene::SetSmoothMode},
        {6, &MEScene::SetLitWireMode},
        {7, &MEScene::SetToonShadedOutlinedMode},
        {8, &MEScene::SetFlatMode},
        {10, &MEScene::SetSmoothTexturedMode},
        {14, &MEScene::SetSmoothLinedMode},
        {15, &MEScene::SetFlatLinedMode},
        {16, &MEScene::SetToonShadedMode},
    };
    for (const StyleCase& c : cases) {
        // The expected flags come from a second mesh-engine scene put into the mode directly, so
        // the test holds no flag values of its own.
        MEScene reference;
        (reference.*c.mode)();
        QEScene scene(nullptr, nullptr);
        scene.mMEScene->SetDepthMode();  // a mode no style gives, so every change shows
        scene.SetDisplayStyle(c.style);
        EXPECT_EQ(scene.mDisplayStyle, c.style);
        // Only the mode bits are compared; other material flags may differ between the two scenes.
        EXPECT_EQ(scene.mMEScene->mDefaultMaterial.mMatFlags & kMatModeGroup,
                  reference.mDefaultMaterial.mMatFlags & kMatModeGroup)
            << "style " << c.style;
    }
}

// The number is stored even when no mode belongs to it, including 0 and 99. The flags are compared
// whole, so no bit may move.
TEST(QEScene, StylesWithoutAMeshEngineModeKeepIt)
{
    for (int32_t style : {9, 11, 12, 13, 0, 99}) {
        QEScene scene(nullptr, nullptr);
        scene.mMEScene->SetFlatMode();
        const uint32_t before = scene.mMEScene->mDefaultMaterial.mMatFlags;
        scene.SetDisplayStyle(style);
        EXPECT_EQ(scene.mDisplayStyle, style);
        EXPECT_EQ(scene.mMEScene->mDefaultMaterial.mMatFlags, before) << "style " << style;
    }
}

TEST(QEScene, AllDisplayModesFalseClearsTheCustomRenderedFlags)
{
    Restore<int> keep(gCustomRendered);
    QEScene scene(nullptr, nullptr);
    // The global and the scene's own flag are both raised first; clearing just one of them would
    // fail.
    gCustomRendered = 1;
    scene.mCustomRendered = true;
    scene.AllDisplayModesFalse();
    EXPECT_EQ(gCustomRendered, 0);
    EXPECT_FALSE(scene.mCustomRendered);
}

// These calls must have no effect on an empty scene: no actor is added and no change flag is
// raised.
TEST(QEScene, EmptyOperationsAnswerZero)
{
    QEScene scene(nullptr, nullptr);
    EXPECT_EQ(scene.AllowViewUpdates(2, 1), 0);
    EXPECT_EQ(scene.AllowViewUpdates(2, 0), 0);
    EXPECT_EQ(scene.InvalidateView(2, 0), 0);
    EXPECT_EQ(scene.ReadParmFile("/nonexistent"), 0);
    scene.DoPythonStartupScript();
    scene.LoadPaperIndex(3);
    scene.AddActorToMenu("x", nullptr);
    QESetStatusMessageNotQuicktime("status", true);
    EXPECT_EQ(scene.mActorList.Count(), 0);
    EXPECT_EQ(scene.mFlags, 0u);
}

TEST(QEScene, SceneBoundBoxStartsEmpty)
{
    // A minimum above the maximum describes a box that holds no point. The global is read as it
    // stands, so this needs nothing earlier in the process to have grown it.
    EXPECT_GT(gSceneBoundBox.minX, gSceneBoundBox.maxX);
}

}  // namespace
