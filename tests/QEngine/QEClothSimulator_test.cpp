// The cloth simulator record: frame range, frame conversion and draping, settings by name and their
// notifications, the cloth settings records by panel name, and the re-sorting of a cloth object's
// vertex groups on props and welded body parts.
#include "QEngine/QEClothSimulator.h"

#include "Base/BVertGroupProperty.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureSubUnimesh.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStitchEngine.h"
#include "QEngine/QEWeldGoals.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qeclothsimulator_test {

namespace {

// Notes the code of each event it is sent, so that a test can count notifications and see their
// order.
struct EventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

// The simulator is declared after the scene, so it is built while the scene is there and destroyed
// before it. Its scene pointer and the scene's handler are set in the constructor body, once all
// members exist.
struct SimulatorTest : ::testing::Test {
    SimulatorTest()
    {
        s.scene.mHandler = &log;
        sim.scene = &s.scene;
    }
    // Builds the entry directly and lists it, without the checks, the channel and the selection
    // that the simulator's own AddClothActor brings. The tests of vertex groups and frames need no
    // more than this.
    QESimObject* AddClothActor(QEActor3D* actor)
    {
        QESimObject* o = new QESimObject();
        o->CreateStichMesh(&sim, actor, 30.48f);
        sim.clothActors.push_back(o);
        return o;
    }
    // A strip of n unit quads along x at height y, from x0.
    static GEOM* Strip(int n, float x0, float y = 0)
    {
        std::vector<VERTEX> v;
        std::vector<std::vector<int32_t>> polys;
        for (int i = 0; i <= n; ++i) {
            v.push_back({x0 + i, y, 0});
            v.push_back({x0 + i, y, 1});
        }
        for (int i = 0; i < n; ++i)
            polys.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
        return MakeMeshFromLists(v, polys);
    }
    // Lists the vertices of the group in rising order. A group that is missing is recorded as a
    // failure and gives an empty list, so the caller goes on without touching a null pointer.
    std::vector<int32_t> Members(QEActor3D* a, const char* group)
    {
        BVertGroupProperty* g = a->FindVertsGroupByName(group);
        EXPECT_NE(g, nullptr) << group;
        std::vector<int32_t> out;
        if (g)
            for (int32_t v = 0; v < g->mVerts.BitCount(); ++v)
                if (g->mVerts.GetBit(v))
                    out.push_back(v);
        return out;
    }

    std::vector<GeomPtr> meshes;  // outlive the scene's actors
    FigureScene s{10};
    EventLog log;
    QEClothSimulator sim{"Cloth 1"};
};

using Ints = std::vector<int32_t>;

}  // namespace

TEST(ClothSimulatorRecord, TheEndFrameFollowsTheMovieUpToTwentyNine)
{
    // The end frame is the movie's last frame, but at most 29: 10 frames give 9, and 100 frames
    // give 29 instead of 99.
    for (const auto& [frames, end] : {std::pair{10, 9}, std::pair{100, 29}}) {
        FigureScene s(frames);
        QEClothSimulator sim("a");
        EXPECT_EQ(sim.startFrame, 0);
        EXPECT_EQ(sim.endFrame, end) << frames << " frames";
        EXPECT_EQ(QEClothSimulationBasicSettings().endFrame, end);
    }
    // The current scene is a static pointer, so it is saved here and put back below. Without a
    // scene there is no movie to ask, and the end frame falls back to 29.
    QEScene* saved = QEScene::msCurrentScene;
    QEScene::msCurrentScene = nullptr;
    QEClothSimulator none(nullptr);
    EXPECT_EQ(none.endFrame, 29);
    EXPECT_STREQ(none.name, "");
    QEScene::msCurrentScene = saved;

    // A name of 300 characters is cut to 255, leaving room for the closing zero.
    std::string longName(300, 'n');
    QEClothSimulator named(longName.c_str());
    EXPECT_EQ(std::strlen(named.name), 255u);
    EXPECT_EQ(named.frameStep, 1.0f);
    EXPECT_TRUE(named.IsFailed());
    EXPECT_FALSE(named.IsNeedDraping());
}

TEST_F(SimulatorTest, TransitionFramesReachEveryClothActorAndShiftTheFrameConversion)
{
    QESimObject* a = AddClothActor(s.FreeActor("shirt"));
    QESimObject* b = AddClothActor(s.FreeActor("skirt"));
    sim.startFrame = 5;
    // Without a transition the start frame is added to the solver frame times the step: 5 + 30 * 1
    // = 35.
    EXPECT_EQ(sim.FrameStichToKorvu(30), 35.0f);
    EXPECT_FALSE(sim.IsNeedDraping());

    log.events.clear();
    // The value arrives as a float and is cut, not rounded: 12.7 is stored as 12, in both cloth
    // actors.
    EXPECT_TRUE(sim.SetSimulatorProperty("TransitonFramesValue", 12.7f));
    EXPECT_EQ(a->transitionFrames, 12);
    EXPECT_EQ(b->transitionFrames, 12);
    EXPECT_TRUE(sim.IsNeedDraping());
    float out = 0;
    EXPECT_TRUE(sim.GetSimulatorProperty("TransitonFramesValue", out));
    EXPECT_EQ(out, 12.0f);
    EXPECT_TRUE(log.events.empty()) << "the transition sends no notification";

    a->transitionFrames = 10;
    EXPECT_EQ(sim.FrameStichToKorvu(30), 20.0f);
    sim.frameStep = 2;
    // Both results fit a count of 15 frames, 5 + 15 * 1 = 20 before and 5 + 15 * 2 = 35 here, so
    // the transition is taken off the solver frame before the step is applied, not after.
    EXPECT_EQ(sim.FrameStichToKorvu(30), 35.0f);
}

TEST_F(SimulatorTest, SettingsByNameNotifyOnlyOnChange)
{
    log.events.clear();
    // The start frame is 0 already. The call still answers true, since the name is known, but an
    // unchanged value sends no event.
    EXPECT_TRUE(sim.SetSimulatorProperty("StartFrameValue", 0));
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(sim.SetSimulatorProperty("EndFrameValue", 20.9f));
    EXPECT_EQ(sim.endFrame, 20);
    EXPECT_EQ(log.events, std::vector<long>{1094});
    float out = -1;
    EXPECT_TRUE(sim.GetSimulatorProperty("EndFrameValue", out));
    EXPECT_EQ(out, 20.0f);

    // Without an engine the engine settings answer true and leave out alone.
    for (const char* name :
         {"MaxStepSizeDial", "ClothSelfCollisionChk", "VertexFaceCollisionChk", "EdgeEdgeCollisionChk"}) {
        // The -7 is a marker: it survives the reading call, which shows that true does not mean
        // that a value was delivered. A caller should give its variable a value beforehand.
        out = -7;
        EXPECT_TRUE(sim.SetSimulatorProperty(name, 1));
        EXPECT_TRUE(sim.GetSimulatorProperty(name, out));
        EXPECT_EQ(out, -7.0f) << name;
    }
    // Names are matched with their case, so a small first letter is enough to make the setting
    // unknown.
    EXPECT_FALSE(sim.SetSimulatorProperty("startFrameValue", 3));
    EXPECT_FALSE(sim.GetSimulatorProperty("Gravity", out));

    log.events.clear();
    // Neither the name it already has nor a null name counts as a change, so both calls stay
    // silent.
    sim.SetName("Cloth 1");
    sim.SetName(nullptr);
    EXPECT_TRUE(log.events.empty());
    sim.SetName("Cloth 2");
    EXPECT_STREQ(sim.name, "Cloth 2");
    EXPECT_EQ(log.events, std::vector<long>{1094});

    // Filled with values other than zero, so that four zeros afterwards show that each output was
    // written.
    int32_t st[4] = {1, 2, 3, 4};
    sim.GetMeshStastics(&st[0], &st[1], &st[2], &st[3]);
    EXPECT_EQ(std::vector<int32_t>(st, st + 4), (Ints{0, 0, 0, 0}));
}

TEST_F(SimulatorTest, ClothSettingsRecordsAreSetAndReadByPanelName)
{
    UserProperties u;
    // The three values and the name are moved away from the defaults first, so that the reset has
    // something to undo. The 0 passed with the button's name plays no part in the result.
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "U_BendResistanceDial", 9));
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "V_BendResistanceDial", 8));
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "SpringResistanceDial", 1));
    std::strcpy(u.name, "silk");
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "ResetParmsBtn", 0));
    EXPECT_EQ(u.U_Bend_Resistance, 5.0f);
    EXPECT_EQ(u.V_Bend_Resistance, 5.0f);
    EXPECT_EQ(u.Spring_Resistance, 5000.0f);
    EXPECT_STREQ(u.name, "default");

    float out = -3;
    // The check boxes store a plain yes or no: 0.5 and, below, -2 both read back as 1. Cutting 0.5
    // to a whole number would have given 0 instead.
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "FrictionFromSoildChk", 0.5f));
    EXPECT_TRUE(sim.GetClothProperty(&u, "FrictionFromSoildChk", out));
    EXPECT_EQ(out, 1.0f);
    EXPECT_TRUE(sim.SetClothUserProperty(&u, "UseEdgeSpringsCheckbox", -2));
    EXPECT_EQ(u.Use_Edge_Springs, 1);
    EXPECT_TRUE(sim.GetClothProperty(&u, "UseEdgeSpringsCheckbox", out));
    EXPECT_EQ(out, 1.0f);

    out = -3;
    // The reset can be set but has no value to read, so it answers false and leaves the output
    // alone.
    EXPECT_FALSE(sim.GetClothProperty(&u, "ResetParmsBtn", out));
    EXPECT_EQ(out, -3.0f);
    // The record is compared as a whole with this copy, so a refused name that still wrote to some
    // field would be noticed.
    const UserProperties before = u;
    EXPECT_FALSE(sim.SetClothUserProperty(&u, "densityDial", 1));
    EXPECT_FALSE(sim.GetClothProperty(&u, "DENSITYDIAL", out));
    EXPECT_EQ(std::memcmp(&before, &u, sizeof u), 0);
    EXPECT_FALSE(sim.SetClothUserProperty(nullptr, "DensityDial", 1));
    EXPECT_FALSE(sim.GetClothProperty(nullptr, "DensityDial", out));

    // Each named field is the one the scene block stores under its keyword.
    const struct {
        const char* name;
        // A pointer to member lets one loop reach a different field in each row, as u.*row.field.
        float UserProperties::*field;
    } table[] = {{"U_StretchResistanceDial", &UserProperties::U_Stretch_Resistance},
                 {"ShearResistanceDial", &UserProperties::Shear_Resistance},
                 {"DensityDial", &UserProperties::Density},
                 {"Thickness", &UserProperties::Thickness},
                 {"StaticFrictionDial", &UserProperties::Static_Friction},
                 {"Cloth_Cloth_Force", &UserProperties::Cloth_Cloth_Force},
                 {"ClothFrictionDial", &UserProperties::Cloth_Cloth_Friction},
                 {"DampingStretchDial", &UserProperties::Damping_Stretch}};
    for (const auto& row : table) {
        // The group record is new in each pass while u keeps what earlier rows set. In the
        // Thickness row the group must therefore also receive the density of 0.25 from the row
        // before, which shows that the call copies the settings as a whole and not just the
        // changed one.
        StitchVertsGroupProperties g;
        log.events.clear();
        ASSERT_TRUE(sim.SetClothProperty(&u, &g, row.name, 0.25f)) << row.name;
        EXPECT_EQ(u.*row.field, 0.25f) << row.name;
        EXPECT_EQ(log.events, std::vector<long>{1094});
        EXPECT_EQ(g.U_Bend_Resistance, u.U_Bend_Resistance);
        EXPECT_EQ(g.Shear_Resistance, u.Shear_Resistance);
        EXPECT_EQ(g.Density, u.Density);
        EXPECT_EQ(g.Thickness, u.Thickness);
        EXPECT_EQ(g.Static_Friction, u.Static_Friction);
        EXPECT_EQ(g.Cloth_Cloth_Force, u.Cloth_Cloth_Force);
        EXPECT_EQ(g.Cloth_Cloth_Friction, u.Cloth_Cloth_Friction);
        EXPECT_EQ(g.Damping_Stretch, u.Damping_Stretch);
        EXPECT_EQ(g.V_Bend_Resistance, u.V_Bend_Resistance);
        EXPECT_EQ(g.get_friction_from_solid, u.get_friction_from_solid);
        EXPECT_EQ(g.Use_Edge_Springs, u.Use_Edge_Springs);
    }
    StitchVertsGroupProperties g;
    log.events.clear();
    // A refused name or a missing record stops the work before the copy and before the
    // notification, so the log stays empty until the valid call below, which sends exactly one
    // event.
    EXPECT_FALSE(sim.SetClothProperty(&u, &g, "Nope", 1));
    EXPECT_FALSE(sim.SetClothProperty(&u, nullptr, "DensityDial", 1));
    EXPECT_FALSE(sim.SetStitchDynamicProperty(&g, nullptr));
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(sim.SetStitchDynamicProperty(&g, &u));
    EXPECT_EQ(log.events, std::vector<long>{1094});
}

TEST_F(SimulatorTest, APropMadeClothHasAFullDefaultGroupAndEmptyReservedGroups)
{
    meshes.emplace_back(Strip(2, 0));
    QEActor3D* prop = s.FreeActor("cape", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    ASSERT_EQ(prop->SetGeom(meshes.back().get(), nullptr, false), 0);
    QESimObject* o = AddClothActor(prop);
    // With nothing in the reserved groups yet, all six vertices of the two-quad strip fall to
    // "_default_".
    sim.SetUpClothVertsGroups(o, prop, true);
    EXPECT_EQ(Members(prop, "_default_"), (Ints{0, 1, 2, 3, 4, 5}));
    // The rigid group's name has no closing underscore, unlike the other three. The lookup goes by
    // the exact name, so it has to be spelled this way.
    for (const char* g : {"_choreographed_", "_constrained_", "_softDecorated_", "_rigidDecorated"})
        EXPECT_TRUE(Members(prop, g).empty()) << g;

    // A listed dynamic group leaves "_default_"; a listed name without a group is ignored.
    prop->AddVertsGroupByName("hem")->mVerts.SetBit(5);
    o->dynamicGroups.Add(BString("missing"));
    o->dynamicGroups.Add(BString("hem"));
    // "_default_" is worked out as what the other groups leave over: of the vertices 0 to 5, hem
    // holds 5, so 0 to 4 remain.
    ClothUpdateDefaultGroup(o);
    EXPECT_EQ(Members(prop, "_default_"), (Ints{0, 1, 2, 3, 4}));

    // Without "_default_" nothing changes.
    prop->RemoveVertsGroupByName("_default_");
    prop->FindVertsGroupByName("_constrained_")->mVerts.SetBit(0);
    // The call does not bring the removed group back, and vertex 0 stays in the constrained group.
    ClothUpdateDefaultGroup(o);
    EXPECT_EQ(prop->FindVertsGroupByName("_default_"), nullptr);
    EXPECT_EQ(Members(prop, "_constrained_"), Ints{0});
}

TEST_F(SimulatorTest, AddingToAGroupTakesTheVerticesFromTheOthersAndRemovingReturnsThem)
{
    meshes.emplace_back(Strip(3, 0));  // vertices 0..7
    QEActor3D* prop = s.FreeActor("cape", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    ASSERT_EQ(prop->SetGeom(meshes.back().get(), nullptr, false), 0);
    QESimObject* o = AddClothActor(prop);
    sim.SetUpClothVertsGroups(o, prop, true);
    prop->AddVertsGroupByName("hem");
    o->dynamicGroups.Add(BString("hem"));
    // The re-sorting takes no actor or group as an argument. It finds the actor here and the group
    // in the scene's current group name, so both have to be set before each call.
    sim.curClothObject = prop;
    const auto set = [&](const char* g, Ints verts) {
        for (int32_t v : verts)
            prop->FindVertsGroupByName(g)->mVerts.SetBit(v);
    };
    set("_choreographed_", {0, 1});
    set("_softDecorated_", {2});
    set("_rigidDecorated", {3});
    set("hem", {4, 5});
    // Of the eight vertices, 0 to 5 are now held by the four groups above, which leaves 6 and 7.
    ClothUpdateDefaultGroup(o);
    EXPECT_EQ(Members(prop, "_default_"), (Ints{6, 7}));

    // The current group gains 1, 2, 3, 4 and 6.
    s.scene.mCurVertsGroupName = "_constrained_";
    set("_constrained_", {1, 2, 3, 4, 6});
    // The caller sets the bits in the current group first; this call then clears them elsewhere.
    // Vertex 1 leaves the choreographed group, 2 the soft one, 3 the rigid one, 4 the hem and 6
    // the default group, so each vertex is again in one group.
    sim.ResortVertsGroups(Ints{1, 2, 3, 4, 6}, true);
    EXPECT_EQ(Members(prop, "_choreographed_"), Ints{0});
    EXPECT_TRUE(Members(prop, "_softDecorated_").empty());
    EXPECT_TRUE(Members(prop, "_rigidDecorated").empty());
    EXPECT_EQ(Members(prop, "hem"), Ints{5});
    EXPECT_EQ(Members(prop, "_default_"), Ints{7});

    s.scene.mCurVertsGroupName = "_rigidDecorated";
    set("_rigidDecorated", {0, 5, 6});
    // Vertex 0 comes from the choreographed group, 5 from the hem and 6 from the constrained group
    // that gained it a moment ago. Vertex 7 was not asked for and stays in the default group.
    sim.ResortVertsGroups(Ints{0, 5, 6}, true);
    EXPECT_TRUE(Members(prop, "_choreographed_").empty());
    EXPECT_EQ(Members(prop, "_constrained_"), (Ints{1, 2, 3, 4}));
    EXPECT_TRUE(Members(prop, "hem").empty());
    EXPECT_EQ(Members(prop, "_default_"), Ints{7});

    // Removing from another group hands the vertices to "_default_" ...
    prop->FindVertsGroupByName("_constrained_")->mVerts.ClearBit(4);
    s.scene.mCurVertsGroupName = "_constrained_";
    // For a removal the order is the same: the bit is cleared in the current group first, and the
    // call then finds the vertex a new home.
    sim.ResortVertsGroups(Ints{4}, false);
    EXPECT_EQ(Members(prop, "_default_"), (Ints{4, 7}));
    // ... and removing from "_default_" hands them to "_choreographed_".
    prop->FindVertsGroupByName("_default_")->mVerts.ClearBit(7);
    s.scene.mCurVertsGroupName = "_default_";
    // Handing the vertex back to "_default_" would undo the removal just made, so this one group
    // needs another receiver.
    sim.ResortVertsGroups(Ints{7}, false);
    EXPECT_EQ(Members(prop, "_choreographed_"), Ints{7});
    EXPECT_EQ(Members(prop, "_default_"), Ints{4});

    // A dynamic group gaining vertices takes them from all five reserved groups.
    s.scene.mCurVertsGroupName = "hem";
    set("hem", {1, 4, 7});
    // Vertex 1 comes from the constrained group, 4 from the default and 7 from the choreographed
    // one, which leaves the latter two empty.
    sim.ResortVertsGroups(Ints{1, 4, 7}, true);
    EXPECT_EQ(Members(prop, "_constrained_"), (Ints{2, 3}));
    EXPECT_TRUE(Members(prop, "_choreographed_").empty());
    EXPECT_TRUE(Members(prop, "_default_").empty());
}

TEST_F(SimulatorTest, ABodyPartMadeClothHasItsWeldSeamChoreographed)
{
    QEFigure* f = s.NewFigure("Figure 1", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1, 0}, {0, 2, 0});
    // hip: x 0..2; chest: x 2..4, sharing the seam at x = 2 (hip vertices 4, 5; chest 0, 1).
    meshes.emplace_back(Strip(2, 0));
    meshes.emplace_back(Strip(2, 2));
    ASSERT_EQ(hip->SetGeom(meshes[0].get(), nullptr, false), 0);
    ASSERT_EQ(chest->SetGeom(meshes[1].get(), nullptr, false), 0);
    ASSERT_EQ(chest->mFigure, f);
    SetActorWeldGoals(chest, hip);  // only the chest knows the seam; the hip finds it through it

    // The call sizes each array to the actor's own vertices, six for the hip, and the bits count
    // in that actor's numbering: the same seam is 4 and 5 on the hip and 0 and 1 on the chest.
    BBitArray hipSeam, chestSeam;
    GetActorsSharedBounrdryVerts(hip, hipSeam);
    GetActorsSharedBounrdryVerts(chest, chestSeam);
    EXPECT_EQ(hipSeam.BitCount(), 6);
    EXPECT_TRUE(hipSeam.GetBit(4) && hipSeam.GetBit(5));
    EXPECT_EQ(hipSeam.CountBits(), 2);
    EXPECT_TRUE(chestSeam.GetBit(0) && chestSeam.GetBit(1));
    EXPECT_EQ(chestSeam.CountBits(), 2);

    QESimObject* o = AddClothActor(hip);
    // Setting up the groups finds the seam by itself and puts it in the choreographed group, so
    // that the default group starts with the four vertices that are not welded to the chest.
    sim.SetUpClothVertsGroups(o, hip, true);
    EXPECT_EQ(Members(hip, "_choreographed_"), (Ints{4, 5}));
    EXPECT_EQ(Members(hip, "_default_"), (Ints{0, 1, 2, 3}));

    // A part switched off shares no seam, from either side.
    hip->mFlags |= kActorOff;
    // The arrays still hold the seams found above. Counts of 0 therefore show that each call
    // clears old bits as well as finding no new ones.
    GetActorsSharedBounrdryVerts(chest, chestSeam);
    GetActorsSharedBounrdryVerts(hip, hipSeam);
    EXPECT_EQ(chestSeam.CountBits(), 0);
    EXPECT_EQ(hipSeam.CountBits(), 0);
}

// ==== objects, selection, caches ================================================================

namespace {

struct ObjectsTest : SimulatorTest {
    // Passing 0 quads leaves the actor without geometry, which the test of refused actors needs.
    // The other cases get a strip of two quads that the fixture keeps alive.
    QEActor3D* MeshActor(const char* name, QESceneObject::ID id = QESceneObject::kPropID, int quads = 2)
    {
        QEActor3D* a = s.FreeActor(name, {0, 0, 0}, {0, 0, 0}, id);
        if (quads > 0) {
            meshes.emplace_back(Strip(quads, 0));
            EXPECT_EQ(a->SetGeom(meshes.back().get(), nullptr, false), 0);
        }
        return a;
    }
    // A bare entry that holds its object and no solver mesh. The tests list such entries
    // themselves to have collision objects to work with.
    static QESimObject* Entry(QESceneObject* object)
    {
        auto* o = new QESimObject();
        o->sceneObject = object;
        return o;
    }
    static std::vector<std::string> Names(const BArrayString& a)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < a.Count(); ++i)
            out.push_back(a[i].c_str());
        return out;
    }
};

// Records what the solver-side adapter asks.
struct RecordingField : QEIForceField {
    // The three parts of the returned force differ, so a swapped axis or a lost sign in the
    // adapter changes the result. The time starts at -1, a value that no call in the test passes.
    RecordingField() : QEIForceField(kUniform) {}
    VERTEX Force(float t, const VERTEX& p, const VERTEX&) override
    {
        time = t;
        position = p;
        return VERTEX{1.0f, 2.0f, 3.0f};
    }
    float time = -1.0f;
    VERTEX position = {0, 0, 0};
};

}  // namespace

TEST_F(ObjectsTest, AddingClothActorsRefusesRepeatsCollisionActorsLightsAndEmptyProps)
{
    QEActor3D* cape = MeshActor("cape");
    QESimObject* o = sim.AddClothActor(cape);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(sim.clothActors, std::vector<QESimObject*>{o});
    EXPECT_EQ(o->sceneObject, cape);
    EXPECT_EQ(sim.curClothObject, cape);
    EXPECT_TRUE(o->changed);
    EXPECT_TRUE(sim.IsClothActor(cape));
    EXPECT_EQ(sim.SimObjectFromActor(cape), o);
    EXPECT_EQ(sim.GetSceneObject(o), cape);
    // The cloth channel: made at the end of the list, every key 1, pointing back at the simulator.
    auto* channel = dynamic_cast<QEClothDynamicsParm*>(cape->FindParmByCode(91));
    ASSERT_NE(channel, nullptr);
    // These lists count from 1, so the item numbered Count() is the last one.
    EXPECT_EQ(cape->mParmList->NthItem(cape->mParmList->Count()), channel);
    EXPECT_EQ(o->clothChannel, channel);
    EXPECT_EQ(channel->Simulator(), &sim);
    EXPECT_FLOAT_EQ(channel->GetValue(), 1.0f);
    for (const char* g : {"_default_", "_choreographed_", "_constrained_"})
        EXPECT_NE(cape->FindVertsGroupByName(g), nullptr) << g;

    EXPECT_EQ(sim.AddClothActor(cape), nullptr) << "already cloth";
    QEActor3D* body = MeshActor("body");
    // The actor is listed as a collision object before the attempt, since an actor cannot be both
    // cloth and collision object in one simulator.
    sim.collisionActors.push_back(Entry(body));
    EXPECT_TRUE(sim.IsCollisionActor(body));
    EXPECT_EQ(sim.AddClothActor(body), nullptr) << "a collision actor";
    EXPECT_EQ(sim.SimObjectFromActor(body), sim.collisionActors[0]);
    // The light is given a mesh like the props, so it is its kind that gets it refused and not a
    // lack of geometry.
    EXPECT_EQ(sim.AddClothActor(MeshActor("spot", QESceneObject::kLightID)), nullptr) << "a light";
    EXPECT_EQ(sim.AddClothActor(MeshActor("bare", QESceneObject::kPropID, 0)), nullptr) << "no geometry";
    EXPECT_EQ(sim.AddClothActor(nullptr), nullptr);
    EXPECT_EQ(sim.clothActors.size(), 1u);

    // A channel of code 91 the actor already has is taken over.
    QEActor3D* skirt = MeshActor("skirt");
    auto* own = static_cast<QEClothDynamicsParm*>(QEScene::CreateObject(0x80078, &s.scene, nullptr));
    // The channel is on the actor before it becomes cloth. The parameter count is taken after
    // that, so an equal count at the end shows that no second channel was added.
    own->IParm("mine", 1, 91, skirt, 0);
    skirt->AddParm(own);
    const int32_t count = skirt->mParmList->Count();
    QESimObject* second = sim.AddClothActor(skirt);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->clothChannel, own);
    EXPECT_EQ(own->Simulator(), &sim);
    EXPECT_EQ(skirt->mParmList->Count(), count);

    BArrayString names;
    sim.ClothObjectNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"cape", "skirt"}));
    // The same array is used again without being emptied by the test; the list of one name shows
    // that the call replaces the old contents.
    sim.BodyObjectNames(names);
    EXPECT_EQ(Names(names), std::vector<std::string>{"body"});
    BDynamicArray<QEActor3D*> objects;
    sim.ClothObjects(objects);
    ASSERT_EQ(objects.Count(), 2);
    EXPECT_EQ(objects.NthItem(2), skirt);
    o->dynamicGroups.Add(BString("hem"));
    sim.DynamicGroupNames(cape, names);
    EXPECT_EQ(Names(names), std::vector<std::string>{"hem"});

    // A deleted cloth actor takes its entry with it.
    s.scene.mActorList.Remove(skirt);
    // The parameters are deleted from the front until none is left; each deletion shortens the
    // list, so the first item is a new one every time. The actor itself goes last.
    while (skirt->mParmList->Count() > 0)
        skirt->DeleteParm(static_cast<QEParm*>(skirt->mParmList->NthItem(1)));
    // Selected on purpose, so that the deletion has a selection to clear. Both the entry and this
    // pointer must be gone afterwards, or the simulator would keep pointing at a deleted actor.
    sim.curClothObject = skirt;
    delete skirt;
    EXPECT_EQ(sim.clothActors, std::vector<QESimObject*>{o});
    EXPECT_EQ(sim.curClothObject, nullptr);
}

TEST_F(ObjectsTest, TheSelectionNeedsListedObjectsAndPointGroupRecords)
{
    QEActor3D* cape = MeshActor("cape");
    QESimObject* o = sim.AddClothActor(cape);
    ASSERT_NE(o, nullptr);
    o->dynamicGroups.Add(BString("hem"));
    EXPECT_FALSE(sim.SetCurDynamicGroup("hem")) << "no point-group records";
    // The prop can be selected without any point-group record; it then simply has no current
    // group.
    EXPECT_TRUE(sim.SetCurClothProp(cape));
    EXPECT_EQ(sim.curDynamicGroup, nullptr);
    EXPECT_FALSE(sim.SetCurClothProp(MeshActor("other")));
    EXPECT_EQ(sim.curClothObject, cape);
    EXPECT_TRUE(sim.SetCurClothProp("cape"));
    EXPECT_FALSE(sim.SetCurClothProp("nobody"));

    // A dynamic group becomes selectable through a record that ties its name to the actor and the
    // group object. The name in the entry's list, used above, was not enough.
    auto* group = new QEClothDynamicGroup();
    std::strcpy(group->name, "hem");
    QEClothSimulator::PointGroupRecord record{};
    std::strcpy(record.groupName, "hem");
    record.group = group;
    record.actor = cape;
    sim.pointGroups.push_back(record);
    o->curDynamicGroupIndex = 5;  // out of range: back to the first
    EXPECT_TRUE(sim.SetCurClothProp(cape));
    EXPECT_EQ(sim.curDynamicGroup, group);
    EXPECT_EQ(o->curDynamicGroupIndex, 0);
    EXPECT_STREQ(sim.CurDynamicGroupName(), "hem");

    // Settings of the current group reach the vertex group's solver record.
    float density = 0.0f;
    EXPECT_FALSE(sim.SetClothProperty("DensityDial", 0.25f)) << "the actor has no group named hem yet";
    cape->AddVertsGroupByName("hem");
    // The setting travels from the selected group by its name to the actor's vertex group, so it
    // works as soon as that group exists, and the vertex group then has its solver record.
    EXPECT_TRUE(sim.SetClothProperty("DensityDial", 0.25f));
    EXPECT_TRUE(sim.GetClothProperty("DensityDial", density));
    EXPECT_FLOAT_EQ(density, 0.25f);
    ASSERT_NE(cape->FindVertsGroupByName("hem")->mStitchProps, nullptr);
    // Null is a valid request here: it clears the selection and answers true, whereas an actor
    // that is not listed is refused.
    EXPECT_TRUE(sim.SetCurClothProp(static_cast<QEActor3D*>(nullptr)));
    EXPECT_EQ(sim.curClothObject, nullptr);
    EXPECT_FALSE(sim.GetClothProperty("DensityDial", density));

    // Collision objects: an unlisted one is refused and the selection kept.
    QEActor3D* body = MeshActor("body");
    sim.collisionActors.push_back(Entry(body));
    EXPECT_TRUE(sim.SetCurCollisionObject(body));
    EXPECT_STREQ(sim.CurCollisionObjectName(), "body");
    EXPECT_FALSE(sim.SetCurCollisionObject(cape));
    EXPECT_EQ(sim.curCollisionObject, sim.collisionActors[0]);
    // Starts at 5 so that the 0 below is seen to come from the call, which clears the output even
    // when it answers false.
    float depth = 5.0f;
    EXPECT_TRUE(sim.SetBodyProperty("Depth", 1.0f));
    EXPECT_FALSE(sim.GetBodyProperty("Depth", depth)) << "no solver mesh";
    EXPECT_EQ(depth, 0.0f);
    // A collision figure's entry gives up the simulator's name among the figure's attributes.
    QEFigure* f = s.NewFigure("Andy", 1);
    // The first entry equals the name the fixture gives its simulator. It is the one to be taken
    // away, while the other has to survive.
    f->mAttributes = {"Cloth 1", "other"};
    sim.collisionFigures.push_back(Entry(f));
    EXPECT_TRUE(sim.IsCollisionFigure(f));
    EXPECT_TRUE(sim.SetCurCollisionObject(f));
    EXPECT_TRUE(sim.RemoveCurCollisionObject());
    EXPECT_EQ(f->mAttributes, std::vector<std::string>{"other"});
    EXPECT_EQ(sim.collisionFigures.size(), 1u);
    EXPECT_TRUE(sim.SetCurCollisionObject(nullptr));
    EXPECT_FALSE(sim.RemoveCurCollisionObject());
}

TEST_F(ObjectsTest, InitListsTheReservedGroupsAndSelectsTheFirstClothActor)
{
    QEActor3D* cape = MeshActor("cape");
    QESimObject* o = sim.AddClothActor(cape);
    ASSERT_NE(o, nullptr);
    // Adding the cape had already selected it, so the selection is cleared to show that Init makes
    // one of its own.
    sim.curClothObject = nullptr;
    sim.Init();
    EXPECT_TRUE(sim.initialized);
    EXPECT_EQ(Names(o->dynamicGroups), std::vector<std::string>{"_default_"});
    EXPECT_EQ(Names(o->choreGraphedGroups), std::vector<std::string>{"_choreographed_"});
    EXPECT_EQ(Names(o->fixOnBodyGroups), std::vector<std::string>{"_constrained_"});
    EXPECT_EQ(sim.curClothObject, cape);
    sim.Init();  // reported, nothing added
    EXPECT_EQ(o->dynamicGroups.Count(), 1u);

    // This simulator holds no cloth, so Init has nothing to select and drops the actor that was
    // set by hand.
    QEClothSimulator empty("none");
    empty.curClothObject = cape;
    empty.Init();
    EXPECT_EQ(empty.curClothObject, nullptr);
}

TEST_F(ObjectsTest, CachesAreTurnedOnSavedAndClearedThroughEveryClothChannel)
{
    QEActor3D* cape = MeshActor("cape");
    QESimObject* o = sim.AddClothActor(cape);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(sim.IsCachesNew());
    sim.TryTurnOnCaches();  // no saved cache: stays off
    EXPECT_FALSE(o->clothChannel->CacheOn());
    EXPECT_FALSE(sim.turningOnCaches);
    // The bit is set by hand on the actor, since no simulation runs here to leave it behind;
    // clearing the dynamics must remove it.
    cape->mFlags |= 0x100000u;
    sim.ClearDynamics();
    EXPECT_EQ(cape->mFlags & 0x100000u, 0u);
    sim.SaveCacheFiles();  // nothing new: nothing saved
    EXPECT_FALSE(sim.IsCachesNew());
}

TEST_F(ObjectsTest, ClothFiguresTakeTheirRootActorAndASubMeshOfTheWholeFigure)
{
    QEFigure* f = s.NewFigure("Andy", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    meshes.emplace_back(Strip(2, 0));
    ASSERT_EQ(hip->SetGeom(meshes.back().get(), nullptr, false), 0);
    sim.scene = &s.scene;
    QESimObject* o = sim.AddClothFigure(f);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(sim.clothFigures, std::vector<QESimObject*>{o});
    EXPECT_EQ(o->sceneObject, f);
    EXPECT_EQ(sim.curClothObject, hip);
    EXPECT_TRUE(sim.IsClothFigure(f));
    // On a figure the channel goes to the front of the root actor's list, while on a prop it is
    // added at the end.
    EXPECT_EQ(hip->mParmList->NthItem(1), o->clothChannel) << "the channel goes first";
    ASSERT_EQ(s.scene.ClothSimulatorManager()->subMeshes.size(), 1u);
    // No excluded names means that the sub-mesh covers the whole figure.
    EXPECT_EQ(s.scene.ClothSimulatorManager()->subMeshes[0]->mActorNames.Count(), 0u);
    EXPECT_EQ(sim.AddClothFigure(f), nullptr);
    // This figure has no root actor to carry the channel, so it is refused, as are a repeat and
    // null.
    EXPECT_EQ(sim.AddClothFigure(s.NewFigure("Rootless", 2)), nullptr);
    EXPECT_EQ(sim.AddClothFigure(nullptr), nullptr);
}

TEST_F(ObjectsTest, SolverFieldsConvertStepsPositionsAndForces)
{
    s.scene.mMovie->SetFramesPerSecond(30);
    RecordingField field;
    SEConeForceField cone(&field, &sim);
    const float k = 2.54f * gKorvuToFeetScale;
    // The step and the position are converted on the way in. At 30 frames a second 4800 steps come
    // to frame 30, and (12, 24, 36) times k becomes (1, 3, -2): divided by 12, with y taken from z
    // and z from minus y.
    const Myfloat3 f = cone.Force(4800, Myfloat3{12.0f * k, 24.0f * k, 36.0f * k}, Myfloat3{0, 0, 0});
    EXPECT_FLOAT_EQ(field.time, sim.FrameStichToKorvu(30.0f));
    EXPECT_FLOAT_EQ(field.time, 30.0f);
    EXPECT_FLOAT_EQ(field.position.x, 1.0f);
    EXPECT_FLOAT_EQ(field.position.y, 3.0f);
    EXPECT_FLOAT_EQ(field.position.z, -2.0f);
    // The force goes back through the opposite turn and is multiplied by 300: (1, 2, 3) becomes
    // (1, -3, 2) and then (300, -900, 600).
    EXPECT_FLOAT_EQ(f.x, 300.0f);
    EXPECT_FLOAT_EQ(f.y, -900.0f);
    EXPECT_FLOAT_EQ(f.z, 600.0f);
    sim.startFrame = 4;
    sim.frameStep = 2.0f;
    // Half as many steps make 15 frames, which then pass through the simulator's own conversion: 4
    // + 15 * 2 = 34.
    cone.Force(2400, Myfloat3{0, 0, 0}, Myfloat3{0, 0, 0});
    EXPECT_FLOAT_EQ(field.time, 4.0f + 15.0f * 2.0f);

    // Without a simulator there is nothing to convert the time with, and the adapter answers with
    // no force at all.
    SEConeForceField alone(&field, nullptr);
    const Myfloat3 none = alone.Force(4800, Myfloat3{1, 1, 1}, Myfloat3{0, 0, 0});
    EXPECT_EQ(none.x + none.y + none.z, 0.0f);
    SEUniformField uniform(Myfloat3{1.5f, -2.0f, 0.25f});
    // A uniform field gives back its own vector whatever the step, position and velocity are.
    EXPECT_EQ(uniform.Force(99, Myfloat3{7, 7, 7}, Myfloat3{1, 1, 1}).y, -2.0f);

    // The solver stubs' fixed answers.
    EXPECT_TRUE(sim.CreateStitchEngine());
    EXPECT_FALSE(sim.RunSimulation());
    EXPECT_TRUE(sim.SimulateOneFrame());
    EXPECT_TRUE(sim.PrepareTransition());
    EXPECT_FALSE(sim.SimulateTransitionFrame());
    QESimObject* untouched = nullptr;
    EXPECT_TRUE(sim.CreateFigureMesh(nullptr, &untouched, false));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(sim.AddCollisionActor(MeshActor("body")), nullptr);
    EXPECT_FALSE(sim.RemoveClothActor(nullptr));
}

}  // namespace qeclothsimulator_test
