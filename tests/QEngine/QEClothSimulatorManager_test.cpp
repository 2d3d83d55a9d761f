// The cloth simulator manager: unique names, the current simulator as simulators come and go,
// which simulator holds an actor, the operations over all simulators and the figure sub-meshes
// kept for collision figures.
#include "QEngine/QEClothSimulatorManager.h"

#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureSubUnimesh.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStitchEngine.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qeclothsimulatormanager_test {

namespace {

struct ManagerTest : ::testing::Test {
    // The manager is created by the first call of the accessor, so even a test that merely looks
    // at the list brings it into being.
    QEClothSimulatorManager& M() { return *s.scene.ClothSimulatorManager(); }
    // Pushes the simulator under exactly the given name, without asking for a unique one, so that
    // tests can set up whatever taken names they need.
    QEClothSimulator* Add(const char* name)
    {
        auto* sim = new QEClothSimulator(name);
        sim->scene = &s.scene;
        M().simulators.push_back(sim);
        return sim;
    }
    // The name is taken by value and changed in place by the manager, which lets the tests pass
    // literals and compare the result.
    std::string Unique(std::string name)
    {
        M().GiveUniqueSimulatorName(name);
        return name;
    }
    // A collision-figure entry of the figure without the named parts.
    static QESimObject* CollisionEntry(QEClothSimulator* sim, QEFigure* f, std::vector<const char*> excluded)
    {
        auto* o = new QESimObject();
        o->sceneObject = f;
        for (const char* n : excluded)
            o->excludedNames.Add(BString(n));
        // Marks the entry as waiting for a sub-mesh. SyncFigUnimeshes takes the mark away, and the
        // sharing test checks that it did.
        o->subMeshChanged = true;
        sim->collisionFigures.push_back(o);
        return o;
    }

    std::vector<GeomPtr> meshes;
    FigureScene s{10};
};

}  // namespace

TEST_F(ManagerTest, TheSceneMakesOneManagerOnFirstUse)
{
    // The member is read directly here, because the accessor used on the next line would already
    // create the manager.
    EXPECT_EQ(s.scene.mClothSimulatorManager, nullptr);
    QEClothSimulatorManager* m = s.scene.ClothSimulatorManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(s.scene.ClothSimulatorManager(), m);
    EXPECT_EQ(m->scene, &s.scene);
    EXPECT_EQ(m->curSimulator, nullptr);
}

TEST_F(ManagerTest, NamesAreMadeUniqueFromTheTextBeforeTheLastUnderscore)
{
    // While nothing is taken, an empty name still becomes "Sim_1", but a free name is handed back
    // unchanged.
    EXPECT_EQ(Unique(""), "Sim_1");
    EXPECT_EQ(Unique("Free"), "Free");
    for (const char* taken : {"Sim_1", "Cloth", "a_b_c", "_x"})
        Add(taken);
    struct Case {
        const char* in;
        const char* out;
    };
    // The last underscore splits off what is replaced: "a_b_c" keeps "a_b" and becomes "a_b_1".
    // "Cloth" has no underscore, so nothing is kept and the result is "_1".
    const Case cases[] = {
        {"", "Sim_2"}, {"Sim_1", "Sim_2"}, {"Cloth", "_1"}, {"a_b_c", "a_b_1"}, {"_x", "_1"}};
    for (const Case& c : cases)
        EXPECT_EQ(Unique(c.in), c.out) << c.in;
    Add("_1");
    EXPECT_EQ(Unique("Cloth"), "_2");

    BArrayString names;
    M().SimulatorNames(names);
    ASSERT_EQ(names.Count(), 5u);
    EXPECT_STREQ(names[4].c_str(), "_1");
}

TEST_F(ManagerTest, RemovingASimulatorMakesItsFollowerOrTheFirstCurrent)
{
    QEClothSimulator* a = Add("a");
    QEClothSimulator* b = Add("b");
    QEClothSimulator* c = Add("c");
    EXPECT_EQ(M().FindSimulator("b"), b);
    EXPECT_EQ(M().FindSimulator("B"), nullptr);
    EXPECT_TRUE(M().SetCurSimulator("c"));
    EXPECT_FALSE(M().SetCurSimulator("none"));
    EXPECT_EQ(M().curSimulator, c);
    // This simulator is not in the manager's list, so selecting it by pointer is refused and the
    // current one stays, just as with null.
    QEClothSimulator stranger("x");
    EXPECT_FALSE(M().SetCurSimulator(&stranger));
    EXPECT_FALSE(M().SetCurSimulator(static_cast<QEClothSimulator*>(nullptr)));
    EXPECT_EQ(M().curSimulator, c);

    EXPECT_TRUE(M().RemoveSimulator(c));
    EXPECT_EQ(M().curSimulator, a) << "the last removed: the first";
    // Puts c back at the end, so the list is a, b, c with a current. Removing b then makes c
    // current although b was not the selected one.
    M().simulators.push_back(c);
    EXPECT_TRUE(M().RemoveSimulator(b));
    EXPECT_EQ(M().curSimulator, c) << "the middle removed: its follower";
    EXPECT_FALSE(M().RemoveSimulator(b));
    EXPECT_TRUE(M().RemoveSimulator(a));
    EXPECT_TRUE(M().RemoveSimulator(c));
    EXPECT_EQ(M().curSimulator, nullptr);
    EXPECT_TRUE(M().simulators.empty());
    for (QEClothSimulator* gone : {a, b, c})
        delete gone;  // removing does not destroy
}

TEST_F(ManagerTest, ItsSimulatorIsTheFirstHoldingTheActorAsCloth)
{
    QEActor3D* cape = s.FreeActor("cape", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    meshes.emplace_back(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(cape->SetGeom(meshes.back().get(), nullptr, false), 0);
    Add("first");
    QEClothSimulator* second = Add("second");
    QEClothSimulator* third = Add("third");
    EXPECT_EQ(M().ItsSimulator(cape), nullptr);
    // One actor may be cloth in two simulators at once, so list order decides which of them
    // ItsSimulator reports.
    ASSERT_NE(second->AddClothActor(cape), nullptr);
    ASSERT_NE(third->AddClothActor(cape), nullptr);
    EXPECT_EQ(M().ItsSimulator(cape), second);
    EXPECT_FALSE(M().IsCachesNew());
    M().SaveCacheFiles();

    // Every simulator's block, in list order.
    MemoryOutFile out;
    M().WriteSimulators(&out);
    const size_t a = out.text.find("clothSimulator first"), b = out.text.find("clothSimulator second"),
                 c = out.text.find("clothSimulator third");
    EXPECT_TRUE(a < b && b < c) << out.text;
}

TEST_F(ManagerTest, SubMeshesAreSharedByEqualExcludedSetsAndDroppedWhenUnneeded)
{
    QEFigure* f = s.NewFigure("Andy", 1);
    s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    QEClothSimulator* one = Add("one");
    QEClothSimulator* two = Add("two");

    // Made for a cloth figure: no collision figure needs it.
    QEFigureSubUnimesh* whole = M().FindOrCreateSubUnimesh(f, BArrayString(true));
    ASSERT_EQ(M().subMeshes.size(), 1u);
    EXPECT_EQ(M().FindOrCreateSubUnimesh(f, BArrayString(true)), whole);
    EXPECT_EQ(M().subMeshes.size(), 1u);

    // The two entries name the same parts in opposite order and sit in different simulators.
    // Ending up with one sub-mesh shows that the lists are compared as sets and across simulators.
    QESimObject* e1 = CollisionEntry(one, f, {"head", "lHand"});
    QESimObject* e2 = CollisionEntry(two, f, {"lHand", "head"});
    M().SyncFigUnimeshes();
    ASSERT_EQ(M().subMeshes.size(), 1u) << "equal sets share one";
    EXPECT_NE(M().subMeshes[0], whole) << "the cloth figure's one is gone";
    EXPECT_EQ(M().subMeshes[0]->mActorNames.Count(), 2u);
    EXPECT_FALSE(e1->subMeshChanged);
    EXPECT_FALSE(e2->subMeshChanged);

    // A third entry with another set needs its own sub-mesh, while the first is still used by two
    // entries and stays.
    CollisionEntry(two, f, {"rFoot"});
    M().SyncFigUnimeshes();
    EXPECT_EQ(M().subMeshes.size(), 2u) << "different sets";

    // The entries are deleted and their lists emptied before the next sync, which walks these
    // lists and must not meet a deleted entry. After this loop e1 and e2 are no longer valid.
    for (QEClothSimulator* sim : {one, two}) {
        for (QESimObject* o : sim->collisionFigures)
            delete o;
        sim->collisionFigures.clear();
    }
    M().SyncFigUnimeshes();
    EXPECT_TRUE(M().subMeshes.empty());
    M().UpdateSubUniMeshData(f, BArrayString(true));  // none to refresh
}

}  // namespace qeclothsimulatormanager_test
