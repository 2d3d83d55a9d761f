/*
 * Checks how a QEScene finds actors and figures by name and how it builds its actor lists.
 * LookupScene fills the free list and two figures by hand, so the lookup cases know the exact
 * search order, and they steer the search by setting mCurrentFigure. ListScene starts from an
 * empty scene and goes through AddActorToEnd, AddActorToFront and AddLightActor, then reads the
 * outcome back as names in list order. Both fixtures allocate actors and figures with new and
 * leave their deletion to the scene.
 */
#include "QEngine/QEScene.h"

#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a list into its internal names so that a failed comparison prints readable text. Equal
// names cannot be told apart here, so cases with two actors of one name also compare pointers.
std::vector<std::string> Names(const BDynamicArray<QEActor3D*>& list)
{
    std::vector<std::string> names;
    // NthItem counts from 1, so the loop starts at 1 and includes Count(); an empty list gives an
    // empty vector.
    for (int32_t i = 1; i <= list.Count(); ++i)
        names.push_back(list.NthItem(i)->GetInternalName());
    return names;
}

// A scene with free actors "box" and "lamp", figure 1 (hip:1, chest:1, box) and figure 2
// (hip:2, chest:2), figure 2 current. The scene owns everything.
class LookupScene : public ::testing::Test {
public:  // the cases name the actors by member pointer
    void SetUp() override
    {
        // The actors are appended directly instead of through AddActorToEnd, so the order below is
        // exactly the search order and the current figure plays no part. The same internal name
        // "box" is given to a free actor and to one of figure1's, which lets the cases tell the
        // free list from a figure.
        freeBox = Add(scene.mActorList, "box", "Box");
        lamp = Add(scene.mActorList, "lamp", "Lamp");
        figure1 = new RecordingFigure("Figure 1", nullptr);
        figure2 = new RecordingFigure("Figure 2", nullptr);
        scene.mFigureList.Append(figure1);
        scene.mFigureList.Append(figure2);
        hip1 = Add(figure1->mActorList, "hip:1", "Hip:1");
        chest1 = Add(figure1->mActorList, "chest:1", "Chest:1");
        figureBox = Add(figure1->mActorList, "box", "Box");
        hip2 = Add(figure2->mActorList, "hip:2", "Hip:2");
        chest2 = Add(figure2->mActorList, "chest:2", "Chest:2");
    }

    QEActor3D* Add(BDynamicArray<QEActor3D*>& list, const char* internal, const char* display)
    {
        // The list takes the actor as soon as it is appended; callers keep the returned pointer
        // only for comparing.
        auto* actor = new RecordingActor(internal, nullptr);
        actor->SetName(display);
        list.Append(actor);
        return actor;
    }

    QEScene scene{nullptr, nullptr};
    RecordingFigure* figure1 = nullptr;
    RecordingFigure* figure2 = nullptr;
    QEActor3D *freeBox = nullptr, *lamp = nullptr, *hip1 = nullptr, *chest1 = nullptr, *figureBox = nullptr,
              *hip2 = nullptr, *chest2 = nullptr;
};

struct LookupCase {
    const char* name;
    // False stands for no current figure at all, not for figure1; the figures are then searched in
    // list order.
    bool currentIsSecond;
    QEActor3D* LookupScene::*expected;  // null member: not found
};

TEST_F(LookupScene, ByInternalNameSearchesFreeThenCurrentThenAllFigures)
{
    const LookupCase cases[] = {
        {"hip:2", false, &LookupScene::hip1},  // the ":n" part is ignored; figure 1 is first
        {"hip:2", true, &LookupScene::hip2},   // the current figure comes before the others
        {"hip", false, &LookupScene::hip1},
        {"chest:9", true, &LookupScene::chest2},
        {"box", true, &LookupScene::freeBox},  // free actors come first
        {"box:3", false, &LookupScene::freeBox},
        {"lamp", false, &LookupScene::lamp},
        {"hips", false, nullptr},
        {"", false, nullptr},
        {nullptr, false, nullptr},
    };
    for (const LookupCase& c : cases) {
        // With no current figure "hip:2" is cut to "hip" and the first figure answers with hip1;
        // with figure2 current the same text gives hip2.
        scene.mCurrentFigure = c.currentIsSecond ? figure2 : nullptr;
        QEActor3D* expected = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(scene.GetActorByInternalName(c.name), expected) << (c.name ? c.name : "(null)");
    }
}

// The whole text must match here: "hip:2" goes past figure 1's "hip:1" to hip2, and a bare "hip"
// finds nothing although two actors would match without their suffix.
TEST_F(LookupScene, ExactInternalNameKeepsTheSuffix)
{
    EXPECT_EQ(scene.GetActorByExtactInternalName("hip:2"), hip2);
    EXPECT_EQ(scene.GetActorByExtactInternalName("hip:1"), hip1);
    EXPECT_EQ(scene.GetActorByExtactInternalName("hip"), nullptr);
    EXPECT_EQ(scene.GetActorByExtactInternalName(nullptr), nullptr);
}

TEST_F(LookupScene, ByDisplayNameIgnoresTheSuffixToo)
{
    // No free actor is called "Chest" and no figure is current, so figure 1's "Chest:1" is the
    // first match once ":7" is dropped.
    EXPECT_EQ(scene.GetActorByName("Chest:7"), chest1);
    EXPECT_EQ(scene.GetActorByName("Lamp"), lamp);
    // "lamp" is the actor's internal name, while its display name is "Lamp"; display names are
    // compared with regard to case.
    EXPECT_EQ(scene.GetActorByName("lamp"), nullptr);
    scene.mCurrentFigure = figure2;
    EXPECT_EQ(scene.GetActorByName("Hip"), hip2);
}

TEST_F(LookupScene, FiguresByName)
{
    // Changes the display name alone, which leaves "Figure 2" as the internal name that is looked
    // up further down.
    figure2->SetName("Fig");
    figure1->SetInternalName("Figure 1:1");
    EXPECT_EQ(scene.GetFigureByName("Fig"), figure2);
    // A figure's display name is compared whole, so "Fig:1" misses "Fig". The internal name does
    // ignore the suffix: "Figure 1:4" finds "Figure 1:1".
    EXPECT_EQ(scene.GetFigureByName("Fig:1"), nullptr);
    EXPECT_EQ(scene.GetFigureByName(nullptr), nullptr);
    EXPECT_EQ(scene.GetFigureByInternalName("Figure 1:4"), figure1);
    EXPECT_EQ(scene.GetFigureByInternalName("Figure 2"), figure2);
    EXPECT_EQ(scene.GetFigureByInternalName("Figure 3"), nullptr);
}

TEST_F(LookupScene, AllActorListHoldsFreeThenFigureActorsOnce)
{
    figure2->mActorList.Append(freeBox);  // also a figure's: listed once
    // The caller owns the returned array, but not the actors in it. It comes back as the untyped
    // base, so it is cast back to the actor list before its names are read.
    std::unique_ptr<BVoidPtrArray> all(scene.CreateAllActorList());
    EXPECT_EQ(Names(*static_cast<BDynamicArray<QEActor3D*>*>(all.get())),
              (std::vector<std::string>{"box", "lamp", "hip:1", "chest:1", "box", "hip:2", "chest:2"}));
    // Both boxes share one internal name, so only the pointers prove that position 1 is the free
    // one and position 5 the figure's.
    EXPECT_EQ(all->NthItem(1), freeBox);
    EXPECT_EQ(all->NthItem(5), figureBox);
    // Puts figure2 back to its fixture contents, leaving the free list as the one holder of
    // freeBox when the scene is destroyed.
    figure2->mActorList.Remove(freeBox);
}

TEST_F(LookupScene, ActorIsInSceneComparesWithTheFreeList)
{
    EXPECT_TRUE(scene.ActorIsInScene(lamp));
    // hip1 belongs to a figure of this very scene and still counts as absent, because figure lists
    // are not consulted.
    EXPECT_FALSE(scene.ActorIsInScene(hip1));
    EXPECT_FALSE(scene.ActorIsInScene(nullptr));
}

// ==== list building ============================================================================

class ListScene : public ::testing::Test {
protected:
    QEActor3D* Make(const char* name, QESceneObject::ID id)
    {
        return new RecordingActor(name, nullptr, id);  // the scene takes it once added
    }
    std::vector<std::string> Free() const { return Names(scene.mActorList); }
    std::vector<std::string> Lights() const { return Names(scene.mLightList); }

    QEScene scene{nullptr, nullptr};
};

TEST_F(ListScene, AddActorToEndAppendsOnceAndRegistersLights)
{
    QEActor3D* a = Make("a", QESceneObject::kBodyPartID);
    QEActor3D* light = Make("light", QESceneObject::kLightID);
    scene.AddActorToEnd(a, 1, 0);
    // Compared for equality, so adding a body part raises this one bit and no other.
    EXPECT_EQ(scene.mFlags, static_cast<uint32_t>(kSceneActorListChanged));
    scene.AddActorToEnd(light, 1, 0);
    // Repeats and null must change neither list: "a" and "light" stay single, and the light is
    // registered once.
    scene.AddActorToEnd(a, 1, 0);
    scene.AddActorToEnd(light, 1, 0);
    scene.AddActorToEnd(nullptr, 1, 0);
    EXPECT_EQ(Free(), (std::vector<std::string>{"a", "light"}));
    EXPECT_EQ(Lights(), (std::vector<std::string>{"light"}));
    EXPECT_EQ(scene.GetLight(1), light);
    // Lights count from 1; 0 and anything past the last light give null.
    EXPECT_EQ(scene.GetLight(0), nullptr);
    EXPECT_EQ(scene.GetLight(2), nullptr);
}

TEST_F(ListScene, AddActorToEndIntoTheCurrentFigureTakesPropsOutOfTheFreeList)
{
    auto* figure = new RecordingFigure("Figure 1", nullptr);
    scene.mFigureList.Append(figure);
    QEActor3D* prop = Make("ball", QESceneObject::kPropID);
    QEActor3D* part = Make("hip", QESceneObject::kBodyPartID);
    QEActor3D* camera = Make("cam", QESceneObject::kCameraID);
    scene.AddActorToEnd(prop, 1, 0);
    scene.AddActorToEnd(camera, 1, 0);
    // The last argument asks for the current figure; without one the actor falls back to the free
    // list.
    scene.AddActorToEnd(part, 1, 1);  // no current figure: a free actor
    EXPECT_EQ(Free(), (std::vector<std::string>{"ball", "cam", "hip"}));

    scene.mCurrentFigure = figure;
    // The prop moves: it leaves the free list and joins the figure. The second call with the same
    // prop finds it there and adds nothing.
    scene.AddActorToEnd(prop, 1, 1);
    scene.AddActorToEnd(camera, 1, 1);  // not a prop: stays free as well
    scene.AddActorToEnd(prop, 1, 1);
    EXPECT_EQ(Free(), (std::vector<std::string>{"cam", "hip"}));
    EXPECT_EQ(Names(figure->mActorList), (std::vector<std::string>{"ball", "cam"}));
}

// One starting list, the actor put into it and the place it must take, counted from 1 as FindIndex
// does.
struct FrontCase {
    std::vector<QESceneObject::ID> before;  // named a, b, c, ...
    QESceneObject::ID added;
    bool light;  // through AddLightActor
    int32_t position;
};

// AddActorToFront goes behind the last body part: in {part, prop, part, prop} that is item 3, so
// the new actor becomes item 4, and without a body part it becomes item 1. AddLightActor goes
// behind the last light: in {light, part, prop, light, prop} that is item 4, so the new light
// becomes item 5.
TEST_F(ListScene, FrontAndLightInsertionFollowTheLastBodyPartOrLight)
{
    const QESceneObject::ID part = QESceneObject::kBodyPartID, prop = QESceneObject::kPropID,
                            light = QESceneObject::kLightID, camera = QESceneObject::kCameraID;
    const FrontCase cases[] = {
        {{}, prop, false, 1},
        {{prop, camera}, prop, false, 1},
        {{part, prop, part, prop}, prop, false, 4},
        {{part, light, prop}, camera, false, 2},  // a light is not a body part
        {{part, light, prop}, light, true, 3},
        {{prop, prop}, light, true, 1},
        {{light, part, prop, light, prop}, light, true, 5},
    };
    for (const FrontCase& c : cases) {
        // Each case gets its own scene, so lists and flags carry nothing over from the case
        // before.
        QEScene local(nullptr, nullptr);
        char name[2] = "a";
        for (QESceneObject::ID id : c.before) {
            local.mActorList.Append(Make(name, id));
            ++name[0];
        }
        QEActor3D* added = Make("new", c.added);
        if (c.light)
            local.AddLightActor(added, 1);
        else
            local.AddActorToFront(added, 1, 0);
        EXPECT_EQ(local.mActorList.FindIndex(added), c.position)
            << "case with " << c.before.size() << " actors";
        EXPECT_EQ(local.mActorList.Count(), static_cast<int32_t>(c.before.size()) + 1);
        // The light list must gain the actor exactly when it is a light, whichever of the two
        // calls inserted it.
        EXPECT_EQ(local.mLightList.Includes(added), c.added == light);
        EXPECT_NE(local.mFlags & kSceneActorListChanged, 0u);
    }
}

TEST_F(ListScene, AddActorToFrontKeepsAnActorOnceAndFillsTheCurrentFigureFirst)
{
    QEActor3D* a = Make("a", QESceneObject::kPropID);
    scene.AddActorToFront(a, 1, 0);
    scene.AddActorToFront(a, 1, 0);
    EXPECT_EQ(Free(), (std::vector<std::string>{"a"}));
    auto* figure = new RecordingFigure("Figure 1", nullptr);
    scene.mFigureList.Append(figure);
    scene.mCurrentFigure = figure;
    QEActor3D* hip = Make("hip", QESceneObject::kBodyPartID);
    scene.AddActorToEnd(hip, 1, 1);
    // "a" leaves the free list and becomes the figure's first item, ahead of the body part "hip";
    // the rule of following the last body part does not hold inside a figure.
    scene.AddActorToFront(a, 1, 1);
    EXPECT_EQ(Names(figure->mActorList), (std::vector<std::string>{"a", "hip"}));
    EXPECT_TRUE(Free().empty());
}

}  // namespace
