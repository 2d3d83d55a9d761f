/*
 * Checks two jobs of a scene: running a frame's compute steps in order, including value operations
 * deferred in mid-frame, and drawing or updating its display lists. Recording steps, actors and
 * figures append short strings to a log, and the tests compare that log with the sequence they
 * expect. Compute steps are plain functions, so they reach the running test through file-level
 * globals, which the compute fixture sets before each test and clears afterwards. The display list
 * tests do without those globals: they fill the scene's lists by hand and vary the engine's own
 * drawing globals instead.
 */
#include "QEngine/QEScene.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicParent.h"
#include "tests/QEngine/SceneFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each step procedure logs its name; the steps reach the test through these.
CallLog* gLog = nullptr;
// Pairs of operation and owner that the first inky run lists. It points at a vector local to the
// test, so it must not outlive that test.
std::vector<std::pair<QESceneObject*, QEActor3D*>>* gDeferDuringFirstInky = nullptr;
QEActor3D* gDeferDuringSecondInky = nullptr;
// Tells the first inky run of a frame from the second. A test that computes several frames must
// zero it before each one, or the deferrals below do not happen again.
int gInkyCalls = 0;

void Log(const std::string& entry)
{
    if (gLog)
        gLog->push_back(entry);
}

// A template gives each step a function of its own, so a procedure needs no extra argument to know
// its name and tests can compare procedures by address.
template <int Step>
void StepProc(QEScene* scene, bool tracking)
{
    // Indexed by the step's value, so the names must stay in the order of the scene's step
    // constants.
    static const char* const kNames[] = {"inky",   "balance", "pointAt", "dynamicParents", "shaderValues",
                                         "actors", "figures", "lights",  "worldDeformers", "clearSolved"};
    Log(std::string(kNames[Step]) + (tracking ? "+" : ""));
    if (Step != QEScene::kStepInky)
        return;
    // Counted before the checks below, so the first run sees 1 and the second sees 2.
    ++gInkyCalls;
    // Value operations defer themselves while the chains resolve.
    if (gInkyCalls == 1 && gDeferDuringFirstInky) {
        for (auto& entry : *gDeferDuringFirstInky)
            scene->AddDeferredValueOperation(entry.first, entry.second);
    }
    // The scene's first actor stands in as the operation, so a test that sets this pointer must
    // have added an actor.
    if (gInkyCalls == 2 && gDeferDuringSecondInky)
        scene->AddDeferredValueOperation(scene->mActorList.FirstItem(), gDeferDuringSecondInky);
}

// Logs the processing flag while an owner applies its channels.
class OwnerActor : public RecordingActor {
public:
    OwnerActor(const char* name, CallLog* log, QEScene* scene) : RecordingActor(name, log), mSceneSeen(scene)
    {}
    void ApplyParms() override
    {
        // The base class logs "apply:" and the name first, so "processing" follows it in the log.
        RecordingActor::ApplyParms();
        if (mSceneSeen->mProcessingDeferred)
            Log("processing");
    }

private:
    QEScene* mSceneSeen;
};

class ComputeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog = &log;
        gInkyCalls = 0;
        gDeferDuringFirstInky = nullptr;
        gDeferDuringSecondInky = nullptr;
        // The fixture logs the steps itself: the scene's own actor and figure steps stand aside.
        scene.SetComputeStep(QEScene::kStepActors, nullptr);
        // The default steps left in place write nothing to the log, so a test sees only the steps
        // it installs.
        scene.SetComputeStep(QEScene::kStepFigures, nullptr);
    }
    void TearDown() override
    {
        gLog = nullptr;
        gDeferDuringFirstInky = nullptr;
        gDeferDuringSecondInky = nullptr;
    }
    void InstallAllSteps()
    {
        scene.SetComputeStep(QEScene::kStepInky, StepProc<QEScene::kStepInky>);
        scene.SetComputeStep(QEScene::kStepBalance, StepProc<QEScene::kStepBalance>);
        scene.SetComputeStep(QEScene::kStepPointAt, StepProc<QEScene::kStepPointAt>);
        scene.SetComputeStep(QEScene::kStepDynamicParents, StepProc<QEScene::kStepDynamicParents>);
        scene.SetComputeStep(QEScene::kStepShaderValues, StepProc<QEScene::kStepShaderValues>);
        scene.SetComputeStep(QEScene::kStepActors, StepProc<QEScene::kStepActors>);
        scene.SetComputeStep(QEScene::kStepFigures, StepProc<QEScene::kStepFigures>);
        scene.SetComputeStep(QEScene::kStepLights, StepProc<QEScene::kStepLights>);
        scene.SetComputeStep(QEScene::kStepWorldDeformers, StepProc<QEScene::kStepWorldDeformers>);
        scene.SetComputeStep(QEScene::kStepClearSolved, StepProc<QEScene::kStepClearSolved>);
    }
    OwnerActor* AddOwner(const char* name)
    {
        auto* owner = new OwnerActor(name, &log, &scene);
        scene.AddActorToEnd(owner, 1, 0);
        return owner;
    }

    // Declared before the scene so that it is destroyed after it; the actors hold a pointer to
    // this log.
    CallLog log;
    QEScene scene{nullptr, nullptr};
};

const CallLog kPlainOrder = {"inky",   "balance", "pointAt", "dynamicParents", "shaderValues",
                             "actors", "figures", "lights",  "worldDeformers", "clearSolved"};

TEST_F(ComputeTest, StepsRunInTheirFixedOrder)
{
    InstallAllSteps();
    EXPECT_EQ(scene.ComputeScene(false), 0);
    EXPECT_EQ(log, kPlainOrder);
    log.clear();
    scene.ComputeScene(true);
    // Stops the test on a mismatch, since front() and back() are undefined on an empty log.
    ASSERT_EQ(log.size(), kPlainOrder.size());
    EXPECT_EQ(log.front(), "inky+");
    EXPECT_EQ(log.back(), "clearSolved+");
}

TEST_F(ComputeTest, EmptyStepsAreSkipped)
{
    EXPECT_EQ(scene.ComputeScene(false), 0);
    scene.SetComputeStep(QEScene::kStepPointAt, StepProc<QEScene::kStepPointAt>);
    scene.SetComputeStep(QEScene::kStepLights, StepProc<QEScene::kStepLights>);
    scene.ComputeScene(false);
    EXPECT_EQ(log, (CallLog{"pointAt", "lights"}));
}

TEST_F(ComputeTest, SetComputeStepReturnsThePreviousProcedure)
{
    // A new scene computes its actors and figures, balances, points and solves its dynamic
    // parents; other steps start empty.
    QEScene fresh(nullptr, nullptr);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepActors, nullptr), QEComputeSceneActors);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepFigures, nullptr), QEComputeSceneFigures);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepBalance, nullptr), QEBalanceSceneFigures);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepPointAt, nullptr), QEProcessScenePointAt);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepDynamicParents, nullptr), QESolveSceneDynamicParents);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepClearSolved, nullptr), QEClearSceneDynamicsSolved);
    EXPECT_EQ(fresh.SetComputeStep(QEScene::kStepShaderValues, nullptr), nullptr);
    // Null here because SetUp emptied this slot; the next line gets back the procedure installed
    // by this one.
    EXPECT_EQ(scene.SetComputeStep(QEScene::kStepActors, StepProc<QEScene::kStepActors>), nullptr);
    EXPECT_EQ(scene.SetComputeStep(QEScene::kStepActors, nullptr), StepProc<QEScene::kStepActors>);
    // An index past the last step or below zero is refused: the call returns null and installs
    // nothing, which the empty log after the frame confirms.
    EXPECT_EQ(scene.SetComputeStep(QEScene::kComputeStepCount, StepProc<QEScene::kStepActors>), nullptr);
    EXPECT_EQ(scene.SetComputeStep(static_cast<QEScene::ComputeStep>(-1), StepProc<QEScene::kStepActors>),
              nullptr);
    scene.ComputeScene(false);
    EXPECT_TRUE(log.empty());
}

TEST_F(ComputeTest, ADeferredOperationReappliesItsOwnerOnceThenInkyRunsAgain)
{
    InstallAllSteps();
    OwnerActor* hip = AddOwner("hip");
    QESceneObject operation(0x4000056, &scene, nullptr);
    // The same pair twice: the expected log still holds a single "apply:hip". The reapply comes
    // after shaderValues, and only inky repeats before the frame goes on to actors.
    std::vector<std::pair<QESceneObject*, QEActor3D*>> defer = {{&operation, hip}, {&operation, hip}};
    gDeferDuringFirstInky = &defer;
    scene.ComputeScene(false);
    EXPECT_EQ(
        log, (CallLog{"inky", "balance", "pointAt", "dynamicParents", "shaderValues", "apply:hip",
                      "processing", "inky", "actors", "figures", "lights", "worldDeformers", "clearSolved"}));
    EXPECT_EQ(scene.NumDeferredValueOperations(), 0);
    EXPECT_FALSE(scene.mProcessingDeferred);
}

struct DeferCase {
    const char* name;
    std::vector<std::pair<int, int>> listed;  // (operation, owner index; -1 none)
    CallLog applies;
};

TEST_F(ComputeTest, EachOwnerOfTheListedOperationsAppliesOnceInListOrder)
{
    // In "two owners" b is listed before a although a joined the scene first, so the expected
    // order can only come from the list.
    const DeferCase cases[] = {
        {"one operation", {{0, 0}}, {"apply:a"}},
        {"two operations of one owner", {{0, 1}, {1, 1}}, {"apply:b"}},
        {"two owners", {{0, 1}, {1, 0}}, {"apply:b", "apply:a"}},
        {"no owner", {{0, -1}}, {}},
        {"nothing listed", {}, {}},
    };
    OwnerActor* owners[] = {AddOwner("a"), AddOwner("b")};
    QESceneObject operations[] = {{0x4000050, &scene, nullptr}, {0x4000051, &scene, nullptr}};
    scene.SetComputeStep(QEScene::kStepInky, StepProc<QEScene::kStepInky>);
    for (const DeferCase& c : cases) {
        std::vector<std::pair<QESceneObject*, QEActor3D*>> defer;
        for (auto [op, owner] : c.listed)
            defer.push_back({&operations[op], owner < 0 ? nullptr : owners[owner]});
        gDeferDuringFirstInky = &defer;
        // Makes this case's first inky run count as 1 again, so that it lists the case's
        // operations.
        gInkyCalls = 0;
        log.clear();
        scene.ComputeScene(false);
        CallLog applies;
        for (const std::string& entry : log) {
            // Keeps only entries that start with "apply:", dropping "inky" and "processing".
            if (entry.rfind("apply:", 0) == 0)
                applies.push_back(entry);
        }
        EXPECT_EQ(applies, c.applies) << c.name;
        const size_t inkyRuns = std::count(log.begin(), log.end(), "inky");
        // A listed operation without an owner still causes the second inky run: "no owner" expects
        // 2 runs and no applies, "nothing listed" expects 1.
        EXPECT_EQ(inkyRuns, c.listed.empty() ? 1u : 2u) << c.name;
        EXPECT_EQ(scene.NumDeferredValueOperations(), 0) << c.name;
    }
}

TEST_F(ComputeTest, OperationsListedBeforeTheFrameOrDuringTheReapplyAreDropped)
{
    InstallAllSteps();
    OwnerActor* hip = AddOwner("hip");
    OwnerActor* late = AddOwner("late");
    QESceneObject early(0x4000056, &scene, nullptr);
    scene.AddDeferredValueOperation(&early, late);
    scene.AddDeferredValueOperation(nullptr, late);
    // One, not two: a null operation is not listed.
    EXPECT_EQ(scene.NumDeferredValueOperations(), 1);

    QESceneObject operation(0x4000056, &scene, nullptr);
    std::vector<std::pair<QESceneObject*, QEActor3D*>> defer = {{&operation, hip}};
    gDeferDuringFirstInky = &defer;
    gDeferDuringSecondInky = late;  // lists itself again while the chains re-resolve
    scene.ComputeScene(false);
    EXPECT_EQ(std::count(log.begin(), log.end(), "apply:hip"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "apply:late"), 0);
    // The listing made by the second run starts no third one, and late is never applied from
    // either of its two listings.
    EXPECT_EQ(std::count(log.begin(), log.end(), "inky"), 2);
    EXPECT_EQ(scene.NumDeferredValueOperations(), 0);
}

// ==== display lists ============================================================================

struct DrawCase {
    const char* name;
    int withLights;
    int customRendered;
    bool weldFigures;
    CallLog expected;
};

class DrawScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        Add(scene.mActorList, "part", QESceneObject::kBodyPartID);
        QEActor3D* light = Add(scene.mActorList, "light", QESceneObject::kLightID);
        // The light sits in both the actor list and the light list, yet it is expected once at
        // most, after the figures.
        scene.mLightList.Append(light);
        Add(scene.mActorList, "curve", 0x1c0036);
        Add(scene.mActorList, "prop", QESceneObject::kPropID);
        shown = new RecordingFigure("shown", &log);
        // A non-zero type makes figure actors stand out in the log: "draw:hip@7" against
        // "draw:part@0" for a free actor.
        shown->mFigureType = 7;
        hidden = new RecordingFigure("hidden", &log);
        // Keeps the figure out of drawing only; its actor hidHip is still expected in the update
        // test.
        hidden->mDisplayOn = false;
        scene.mFigureList.Append(shown);
        scene.mFigureList.Append(hidden);
        Add(shown->mActorList, "hip", QESceneObject::kBodyPartID);
        Add(shown->mActorList, "figCurve", 0x1c0036);
        Add(hidden->mActorList, "hidHip", QESceneObject::kBodyPartID);
    }
    QEActor3D* Add(BDynamicArray<QEActor3D*>& list, const char* name, QESceneObject::ID id)
    {
        auto* actor = new RecordingActor(name, &log, id);
        list.Append(actor);
        return actor;
    }

    CallLog log;
    QEScene scene{nullptr, nullptr};
    RecordingFigure* shown = nullptr;
    RecordingFigure* hidden = nullptr;
};

TEST_F(DrawScene, DrawDListDrawsFreeActorsThenShownFiguresThenLights)
{
    // With the host rendering, both curves drop out and the shown figure is welded even though
    // weldFigures is false.
    const DrawCase cases[] = {
        {"plain",
         0,
         0,
         false,
         {"draw:part@0", "draw:curve@0", "draw:prop@0", "draw:hip@7", "draw:figCurve@7"}},
        {"with lights",
         1,
         0,
         false,
         {"draw:part@0", "draw:curve@0", "draw:prop@0", "draw:hip@7", "draw:figCurve@7", "draw:light@0"}},
        {"welding figures",
         0,
         0,
         true,
         {"draw:part@0", "draw:curve@0", "draw:prop@0", "weld+:shown", "draw:hip@7", "draw:figCurve@7"}},
        {"host renders",
         1,
         1,
         false,
         {"draw:part@0", "draw:prop@0", "weld+:shown", "draw:hip@7", "draw:light@0"}},
    };
    // The loop overwrites both globals, so their values are kept here to spare other tests.
    Restore<int> keep(gCustomRendered);
    Restore<int32_t> keepType(gDatabaseType);
    for (const DrawCase& c : cases) {
        log.clear();
        gCustomRendered = c.customRendered;
        gDatabaseType = 0;
        scene.mWeldFigures = c.weldFigures;
        scene.DrawDList(c.withLights);
        EXPECT_EQ(log, c.expected) << c.name;
        // Drawing the figure of type 7 must leave the global back at the 0 set before the call.
        EXPECT_EQ(gDatabaseType, 0) << c.name;
    }
}

TEST_F(DrawScene, UpdateDlistRefreshesActorsThenFiguresThenLights)
{
    // The contents do not matter; the last check compares the address, so the light must have
    // received this very matrix.
    float view[4][4] = {};
    scene.UpdateDlist(view, 0);
    EXPECT_EQ(log, (CallLog{"update:part", "update:curve", "update:prop", "update:hip", "update:figCurve",
                            "update:hidHip"}));
    log.clear();
    scene.UpdateDlist(view, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "update:light");
    // The cast holds because Add creates every actor in this fixture as a RecordingActor.
    EXPECT_EQ(static_cast<RecordingActor*>(scene.mLightList.FirstItem())->lastView, view);
}

}  // namespace
