// The morph brush's record: defaults, links that follow deletions, the scene's interaction mode,
// vertex strengths by falloff, side and group, which actors the brush may touch, the records of
// the brushed vertices, the "Custom_Morph" target and the other morphs hidden while sculpting.
#include "QEngine/QEMorphCreationMode.h"

#include "Base/BEdgeList.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/BrushFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class BrushTest : public BrushFixture {};

void ExpectDefaults(const QEMorphCreationModeData& r)
{
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_EQ(r.actor, nullptr);
    EXPECT_EQ(r.edgeList, nullptr);
    EXPECT_EQ(r.geometry, nullptr);
    EXPECT_FALSE(r.modeOn);
    EXPECT_EQ(r.closestVertex, -1);
    EXPECT_EQ(r.magicPoint.x, 0.0f);
    EXPECT_EQ(r.magicPoint.y, 0.0f);
    EXPECT_EQ(r.magicPoint.z, 0.0f);
    EXPECT_EQ(r.setting1, 1);
    EXPECT_EQ(r.falloff, 1);
    EXPECT_EQ(r.setting2, 0);
    EXPECT_FALSE(r.setting3);
    EXPECT_FLOAT_EQ(r.radius, 0.015f);
    EXPECT_FLOAT_EQ(r.radiusSquared, 0.000225f);
    EXPECT_FLOAT_EQ(r.setting4, 0.002f);
    EXPECT_EQ(r.setting5, 50);
    EXPECT_TRUE(r.anySide);
    // The flags are compared through an array so that a failure prints the position of the wrong
    // one; showOtherMorphs is number 5.
    const bool flags[6] = {r.setting6, r.setting7, r.setting8, r.setting9, r.setting10, r.showOtherMorphs};
    const bool expected[6] = {false, true, true, false, true, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
    EXPECT_FALSE(r.restrictToGroup);
    EXPECT_EQ(r.groupActor, nullptr);
    EXPECT_TRUE(r.groupName.empty());
    EXPECT_EQ(r.groupIndex, 0);
    EXPECT_EQ(r.groupBits, 0);
    EXPECT_EQ(r.pinnedActor, nullptr);
}

// A small fan in the xy plane around the origin: 0 (0, 0, 0), 1 (0.0075, 0, 0), 2 (0.0151, 0, 0),
// 3 (0, 0.0075, 0), 4 (-0.0075, 0, 0); polygon 2 (1, 2, 3) is in the group "tip".
GEOM* MakeFan()
{
    // The distances are chosen around the default radius of 0.015: vertices 1, 3 and 4 lie exactly
    // halfway, and vertex 2 lies just outside at 0.0151. The callers hold the mesh in a GeomPtr,
    // and the actors only point to it.
    GEOM* g =
        MakeMeshFromLists({{0, 0, 0}, {0.0075f, 0, 0}, {0.0151f, 0, 0}, {0, 0.0075f, 0}, {-0.0075f, 0, 0}},
                          {{0, 1, 3}, {0, 3, 4}, {1, 2, 3}});
    GEOM_GroupAddElem(g, "tip", 2, nullptr);
    return g;
}

TEST_F(BrushTest, AFreshRecordAndOneAfterInitHoldTheDefaults)
{
    QEMorphCreationModeData fresh;
    ExpectDefaults(fresh);

    FigureScene s;
    GeomPtr fan(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QEMorphCreationModeData& r = Brush();
    // From here on many fields are moved away from their defaults, so Init() has to restore them
    // and cannot pass by leaving them alone.
    r.SetMagicAndClosestVert(a, VERTEX{1, 2, 3}, 4);
    r.SetGroup(a, "tip");
    r.SetRadius(0.5f);
    r.SetModeOn(true);
    r.falloff = 3;
    r.anySide = false;
    r.restrictToGroup = true;
    r.showOtherMorphs = false;
    r.Init();
    ExpectDefaults(r);
    // The dropped links stay harmless: deleting the actor later finds nothing to clear.
    s.scene.mActorList.Remove(a);
    // The actor was taken off the scene's list first, so the scene keeps no pointer to it.
    delete a;
    EXPECT_EQ(r.actor, nullptr);
}

TEST_F(BrushTest, TheRadiusKeepsItsSquare)
{
    QEMorphCreationModeData r;
    // Radius and square are separate fields, and going through SetRadius() keeps them in step.
    // Writing the radius field directly would leave the old square behind.
    r.SetRadius(0.02f);
    EXPECT_FLOAT_EQ(r.radius, 0.02f);
    EXPECT_FLOAT_EQ(r.radiusSquared, 0.0004f);
}

TEST_F(BrushTest, EveryNewSceneAttachesTheRecordAndFollowsItsMode)
{
    auto scene = std::make_unique<QEScene>(nullptr, nullptr);
    // Brush() returns one shared record, and constructing a scene is enough to attach it; no
    // explicit call is made.
    EXPECT_EQ(Brush().scene, scene.get());
    EXPECT_EQ(scene->mInteractionMode, 1);
    EXPECT_EQ(scene->mHandRedirect, 0);
    EXPECT_FALSE(scene->MorphCreationModeOn());

    // The mode can be switched from the scene or from the record, and both routes keep the flag
    // and the scene's interaction mode together: 4 while sculpting, 1 otherwise.
    scene->SetMorphCreationModeOn(true);
    EXPECT_TRUE(Brush().modeOn);
    EXPECT_TRUE(scene->MorphCreationModeOn());
    EXPECT_EQ(scene->mInteractionMode, 4);
    Brush().SetModeOn(false);
    EXPECT_FALSE(scene->MorphCreationModeOn());
    EXPECT_EQ(scene->mInteractionMode, 1);

    // A later scene takes the record over; the earlier one's deletion leaves it alone.
    auto later = std::make_unique<QEScene>(nullptr, nullptr);
    EXPECT_EQ(Brush().scene, later.get());
    // A scene that is being deleted may clear the record's link only if the record still points to
    // it. Without that check, deleting the earlier scene would detach the later one.
    scene.reset();
    EXPECT_EQ(Brush().scene, later.get());
    QEActor3D* a = new QEActor3D(QESceneObject::kPropID, later.get(), nullptr);
    later->AddActorToEnd(a, 0, 0);
    later->SetMorphCreationModeActor(a);
    EXPECT_EQ(later->MorphCreationModeActor(), a);
    // Deleting the attached scene clears the actor link along with the scene link, so the record
    // is not left pointing at an actor of a scene that is gone.
    later.reset();
    EXPECT_EQ(Brush().scene, nullptr);
    EXPECT_EQ(Brush().actor, nullptr);

    // Without a scene only the flag changes.
    QEMorphCreationModeData loose;
    loose.SetModeOn(true);
    EXPECT_TRUE(loose.modeOn);
}

TEST_F(BrushTest, DeletedActorsLeaveTheLinksAndTheGroupRestrictsNothingAfterwards)
{
    FigureScene s;
    GeomPtr fan(MakeFan());
    GeomPtr other(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QEActor3D* owner = ShowMesh(s.FreeActor("owner"), other.get());
    QEMorphCreationModeData& r = Brush();
    r.SetMagicAndClosestVert(a, VERTEX{0, 0, 0}, 0);
    // A radius of 1 covers the whole fan, and falloff 4 gives full strength everywhere inside it,
    // so the group alone decides which strengths become 0.
    r.SetRadius(1.0f);
    r.falloff = 4;
    r.restrictToGroup = true;
    r.SetGroup(owner, "tip");
    EXPECT_EQ(r.GroupActor(), owner);
    EXPECT_STREQ(r.GroupName().c_str(), "tip");

    BArray<QEMorphCreationModeVertData> out;
    r.GetAffectedVerts(out);
    ASSERT_EQ(out.Count(), 5);
    // Polygon 2 uses vertices 1, 2 and 3, so these are in the group; 0 and 4 are not.
    const float inGroup[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].strength, inGroup[i]) << i;

    s.scene.mActorList.Remove(owner);
    delete owner;
    EXPECT_EQ(r.GroupActor(), nullptr);
    EXPECT_TRUE(r.GroupName().empty());
    // The switch stays on after the group's actor is gone, but with no group left to test against
    // it holds nothing back, and all five vertices get full strength.
    EXPECT_TRUE(r.restrictToGroup);
    r.GetAffectedVerts(out);
    ASSERT_EQ(out.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].strength, 1.0f) << i;

    // The group actor may be the current actor: one registration serves both links.
    r.SetGroup(a, "tip");
    // Dropping the group must leave the actor link registered, even though both pointed to the
    // same actor. Otherwise the deletion below would go unnoticed and r.actor would dangle.
    r.SetGroup(nullptr, nullptr);
    s.scene.mActorList.Remove(a);
    delete a;
    EXPECT_EQ(r.actor, nullptr);
    r.GetAffectedVerts(out);
    // With neither a current actor nor a selection the result is emptied, so the five entries of
    // the previous call do not survive.
    EXPECT_EQ(out.Count(), 0);
}

TEST_F(BrushTest, StrengthsFallOffWithDistanceAsEachFalloffSays)
{
    FigureScene s;
    GeomPtr fan(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QEMorphCreationModeData& r = Brush();
    r.SetMagicAndClosestVert(a, VERTEX{0, 0, 0}, 0);
    ASSERT_FLOAT_EQ(r.radius, 0.015f);
    // Halfway to the rim the linear strength is 1 - 0.0075 / 0.015 = 0.5. Falloff 1 uses it as it
    // is, 2 takes its square root (0.7071), 3 its fourth root (0.8409), and 4 gives a flat 1
    // inside the radius. The values outside the known range, 5 and -1, give 0 even at the point
    // itself.
    const struct {
        int falloff;
        float atPoint, halfway, outside;  // vertices 0, 1 (0.0075 away) and 2 (0.0151 away)
    } cases[] = {
        {1, 1.0f, 0.5f, 0.0f}, {2, 1.0f, 0.7071f, 0.0f}, {3, 1.0f, 0.8409f, 0.0f},
        {4, 1.0f, 1.0f, 0.0f}, {5, 0.0f, 0.0f, 0.0f},    {-1, 0.0f, 0.0f, 0.0f},
    };
    BArray<QEMorphCreationModeVertData> out;
    for (const auto& c : cases) {
        r.falloff = c.falloff;
        r.GetAffectedVerts(out);
        ASSERT_EQ(out.Count(), 5) << c.falloff;
        EXPECT_STREQ(out[0].actorName.c_str(), a->GetInternalName());
        EXPECT_NEAR(out[0].strength, c.atPoint, 1e-4) << c.falloff;
        EXPECT_NEAR(out[1].strength, c.halfway, 1e-4) << c.falloff;
        EXPECT_NEAR(out[2].strength, c.outside, 1e-4) << c.falloff;
        // A vertex without strength still has its entry, marked by -1 instead of its index. The
        // entries therefore stay in mesh order, and out[i] belongs to vertex i when one actor is
        // brushed.
        EXPECT_EQ(out[2].vertex, -1) << c.falloff;
        EXPECT_EQ(out[1].vertex, c.halfway != 0.0f ? 1 : -1) << c.falloff;
    }
    // Falloff 0: the closest vertex alone, wherever it lies.
    r.falloff = 0;
    // Vertex 2 lies outside the radius, yet it gets full strength, because falloff 0 compares
    // indices and ignores distance.
    r.closestVertex = 2;
    r.GetAffectedVerts(out);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].strength, i == 2 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(out[i].vertex, i == 2 ? 2 : -1) << i;
    }
    // The working links are gone again, so a strength asked for outside the gathering is 0.
    EXPECT_EQ(r.edgeList, nullptr);
    EXPECT_EQ(r.geometry, nullptr);
    // The strength of a single vertex depends on the mesh and edge list that GetAffectedVerts()
    // sets for the duration of its run. The closest vertex and the actor outlast the call.
    EXPECT_EQ(r.VertActionStrength(2), 0.0f);
    EXPECT_EQ(r.closestVertex, 2);
    EXPECT_EQ(r.actor, a);
}

TEST_F(BrushTest, OneSidedBrushesSkipVerticesFacingAwayFromTheClosestVertex)
{
    FigureScene s;
    GeomPtr fan(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QEMorphCreationModeData& r = Brush();
    // Centre between vertices 1 and 4 (both 0.0075 from the origin); vertex 1 is the closest.
    r.SetMagicAndClosestVert(a, VERTEX{0, 0, 0}, 1);
    // The flat falloff gives each vertex inside the radius strength 1, so any 0 at vertex 4 comes
    // from the side check alone.
    r.falloff = 4;
    BArray<QEMorphCreationModeVertData> out;
    r.GetAffectedVerts(out);
    EXPECT_EQ(out[4].strength, 1.0f);
    // The side is decided by the sign of a dot product with the closest vertex. For vertex 4 it is
    // 0.0075 * -0.0075, which is negative, so it is skipped; for vertex 3 it is 0, which still
    // passes.
    r.anySide = false;
    r.GetAffectedVerts(out);
    EXPECT_EQ(out[4].strength, 0.0f) << "x -0.0075 against the closest vertex's +0.0075";
    EXPECT_EQ(out[1].strength, 1.0f);
    EXPECT_EQ(out[3].strength, 1.0f) << "a zero dot product is not negative";
    // A closest vertex outside the mesh checks no side.
    r.closestVertex = 99;
    // Index 99 is past the fan's five vertices, so there is nothing to compare sides with and
    // vertex 4 counts again.
    r.GetAffectedVerts(out);
    EXPECT_EQ(out[4].strength, 1.0f);
}

TEST_F(BrushTest, TheIgnoreListMatchesFamiliesByTheirBitsAndOthersExactly)
{
    GeomPtr fan(MakeFan());
    QEMorphCreationModeData r;
    // For the 0x4C family the low bits make no difference: 0x4C0000, 0x4C003C and 0x4CFFFF are all
    // refused. Elsewhere the neighbours show where a refusal ends: 0x2C003B is refused but
    // 0x2C003C passes, and 0x20C0089 is refused but 0x20C008A passes.
    const struct {
        uint32_t id;
        bool acceptable;
    } cases[] = {
        {0x4C003C, false}, {0x4CFFFF, false}, {0x4C0000, false},  {0x2C003B, false},  {0x2C003C, true},
        {0x40004, false},  {0x40005, false},  {0x20C007A, false}, {0x20C0089, false}, {0x20C008A, false},
        {0x1C0002, false}, {0x8C003D, false}, {0x3040001, false}, {0xC0006, true},    {0x40003, true},
    };
    for (const auto& c : cases) {
        QEActor3D a(c.id, nullptr, nullptr);
        a.mGeom = fan.get();
        EXPECT_EQ(r.ActorIsAcceptable(&a), c.acceptable) << std::hex << c.id;
        // The mesh belongs to the GeomPtr, so it is unhooked before the actor goes out of scope.
        a.mGeom = nullptr;
    }
    // A body part would pass by its ID, so the refusals below come from the mesh: it must exist
    // and have at least one vertex.
    QEActor3D bare(QESceneObject::kBodyPartID, nullptr, nullptr);
    EXPECT_FALSE(r.ActorIsAcceptable(&bare)) << "no mesh";
    GeomPtr empty(GEOM_Alloc());
    bare.mGeom = empty.get();
    EXPECT_FALSE(r.ActorIsAcceptable(&bare)) << "no vertices";
    bare.mGeom = nullptr;
    EXPECT_FALSE(r.ActorIsAcceptable(nullptr));
}

TEST_F(BrushTest, FigureActorsAreAcceptableWithThePinnedAndTheSelectedActorOfTheirFigure)
{
    GeomPtr fan(MakeFan());
    QEScene scene(nullptr, nullptr);
    QEFigure one(QESceneObject::kFigureID, &scene, nullptr);
    QEFigure two(QESceneObject::kFigureID, &scene, nullptr);
    QEActor3D hip(QESceneObject::kBodyPartID, nullptr, nullptr),
        chest(QESceneObject::kBodyPartID, nullptr, nullptr),
        otherHip(QESceneObject::kBodyPartID, nullptr, nullptr), hat(QESceneObject::kPropID, nullptr, nullptr),
        loose(QESceneObject::kPropID, nullptr, nullptr);
    for (QEActor3D* a : {&hip, &chest, &otherHip, &hat, &loose})
        a->mGeom = fan.get();
    hip.mFigure = chest.mFigure = hat.mFigure = &one;
    otherHip.mFigure = &two;
    QEMorphCreationModeData r;
    // The pinned and the selected actor are two separate conditions, and a candidate in a figure
    // must meet both. A null one sets no condition. A candidate without a figure is not held to
    // either, which is why the loose prop passes while two other actors are pinned and selected.
    const struct {
        const char* name;
        QEActor3D* pinned;
        QEActor3D* selected;
        QEActor3D* candidate;
        bool acceptable;
    } cases[] = {
        {"nothing selected", nullptr, nullptr, &chest, true},
        {"selected itself", nullptr, &chest, &chest, true},
        {"selected in its figure", nullptr, &hip, &chest, true},
        {"selected in another figure", nullptr, &otherHip, &chest, false},
        {"selected prop of its figure", nullptr, &hat, &chest, false},
        {"a figure's prop, body part selected", nullptr, &hip, &hat, false},
        {"an actor of no figure", &otherHip, &hip, &loose, true},
        {"pinned in its figure", &hip, nullptr, &chest, true},
        {"pinned itself", &chest, nullptr, &chest, true},
        {"pinned in another figure", &otherHip, nullptr, &chest, false},
        {"pinned prop of its figure", &hat, nullptr, &chest, false},
        {"pinned ok, selected elsewhere", &hip, &otherHip, &chest, false},
    };
    for (const auto& c : cases) {
        r.pinnedActor = c.pinned;
        gSelectedActor = c.selected;
        EXPECT_EQ(r.ActorIsAcceptable(c.candidate), c.acceptable) << c.name;
    }
    for (QEActor3D* a : {&hip, &chest, &otherHip, &hat, &loose})
        a->mGeom = nullptr;

    // Two actors count as the same object when they are identical, or when both are body parts of
    // one figure. Sharing a figure is not enough for a prop, so hip and hat differ. Two nulls are
    // the same; one null is not.
    const struct {
        QEActor3D* a;
        QEActor3D* b;
        bool same;
    } pairs[] = {
        {nullptr, nullptr, true}, {&hip, &hip, true},    {&hat, &hat, true},       {&hip, nullptr, false},
        {nullptr, &hip, false},   {&hip, &chest, true},  {&hip, &otherHip, false}, {&hip, &hat, false},
        {&loose, &loose, true},   {&loose, &hip, false},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(QEMorphCreationModeData::IsSameMorphEditingObj(p.a, p.b), p.same)
            << (p.a ? p.a->GetType() : 0) << " " << (p.b ? p.b->GetType() : 0);
}

TEST_F(BrushTest, TheBrushListsTheFigureOrOneActor)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 0.1f, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 0.1f, 0}, {0, 0.2f, 0});
    QEActor3D* prop = s.FreeActor("ball", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);

    // The list starts as a pointer that is not null and not valid, so the check for null proves
    // that the function writes it and does not merely leave it untouched.
    BDynamicArray<QEActor3D*>* list = reinterpret_cast<BDynamicArray<QEActor3D*>*>(0x1);
    BDynamicArrayIterator<QEActor3D*>* it = nullptr;
    QEMorphCreationModeData::CreateActorListAndIterActors(chest, list, it);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(it, nullptr);
    std::vector<QEActor3D*> seen;
    for (QEActor3D* a = nullptr; it->Next(a) != 0;)
        seen.push_back(a);
    // The caller frees the iterator. For a figure the list comes back null, so there is nothing
    // else to free.
    delete it;
    EXPECT_EQ(seen, (std::vector<QEActor3D*>{hip, chest}));

    it = nullptr;
    QEMorphCreationModeData::CreateActorListAndIterActors(prop, list, it);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(list->Count(), 1);
    QEActor3D* only = nullptr;
    EXPECT_EQ(it->Next(only), 1);
    EXPECT_EQ(only, prop);
    EXPECT_EQ(it->Next(only), 0);
    // For a single actor the caller owns the list too. The iterator goes first because it walks
    // that list.
    delete it;
    delete list;

    list = nullptr;
    it = nullptr;
    // Without an actor both outputs are null, so a caller has to check the iterator before using
    // it.
    QEMorphCreationModeData::CreateActorListAndIterActors(nullptr, list, it);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(it, nullptr);
}

TEST_F(BrushTest, ABrushOnTwoActorsOfAFigureGivesTheClosestVertexToTheAnchorOnly)
{
    FigureScene s;
    GeomPtr hipMesh(MakeFan());
    GeomPtr chestMesh(MakeFan());
    // This mesh lies around (1, 1, 1), far beyond the radius of 0.015 around the origin, so the
    // whole actor can be passed over by its bounds.
    GeomPtr farMesh(MakeMeshFromLists({{1, 1, 1}, {1.1f, 1, 1}, {1, 1.1f, 1}}, {{0, 1, 2}}));
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* hip = ShowMesh(s.Root(f, "hip", {0, 0, 0}, {0, 0.1f, 0}), hipMesh.get());
    QEActor3D* chest = ShowMesh(s.Part("chest", hip, {0, 0, 0}, {0, 0.2f, 0}), chestMesh.get());
    QEActor3D* head = ShowMesh(s.Part("head", chest, {0, 0, 0}, {0, 0.3f, 0}), farMesh.get());
    ASSERT_EQ(f->mActorList.Count(), 3);
    // Selecting a body part makes the brush cover its figure, while the anchor set below stays on
    // another part, the chest.
    gSelectedActor = hip;
    QEMorphCreationModeData& r = Brush();
    r.SetMagicAndClosestVert(chest, VERTEX{0, 0, 0}, 0);
    r.falloff = 0;

    BArray<QEMorphCreationModeVertData> out;
    r.GetAffectedVerts(out);
    // The entries follow the figure's actor order: 0 to 4 are the hip's vertices, 5 to 9 the
    // chest's.
    ASSERT_EQ(out.Count(), 10) << "the head's box lies outside the brush";
    EXPECT_STREQ(out[0].actorName.c_str(), hip->GetInternalName());
    EXPECT_STREQ(out[5].actorName.c_str(), chest->GetInternalName());
    // The closest vertex 0 is an index into the anchor's mesh. It gives strength to entry 5 + 0,
    // the chest's, and not to the hip's vertex with the same index.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i].strength, i == 5 ? 1.0f : 0.0f) << i;
    // Going through several actors must not move the anchor: actor and closest vertex are as
    // before the call.
    EXPECT_EQ(r.actor, chest);
    EXPECT_EQ(r.closestVertex, 0);

    // Falloff 1: both actors' vertices at the point get full strength.
    r.falloff = 1;
    r.GetAffectedVerts(out);
    ASSERT_EQ(out.Count(), 10);
    EXPECT_EQ(out[0].strength, 1.0f);
    EXPECT_EQ(out[5].strength, 1.0f);

    // A selected prop is brushed alone, and becomes the current actor.
    GeomPtr ballMesh(MakeFan());
    QEActor3D* ball =
        ShowMesh(s.FreeActor("ball", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID), ballMesh.get());
    gSelectedActor = ball;
    r.GetAffectedVerts(out);
    ASSERT_EQ(out.Count(), 5);
    EXPECT_STREQ(out[0].actorName.c_str(), ball->GetInternalName());
    EXPECT_EQ(r.actor, ball);
    // Without a selection the current actor alone.
    gSelectedActor = nullptr;
    r.SetActor(head);
    // The brush point is moved onto the head's vertex 0. Falloff is still 1, so a distance of 0
    // gives full strength.
    r.magicPoint = {1, 1, 1};
    r.GetAffectedVerts(out);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out[0].strength, 1.0f);
    EXPECT_STREQ(out[0].actorName.c_str(), head->GetInternalName());
}

TEST_F(BrushTest, ActorsAreFoundByInternalNameAndFingersGoToTheirHand)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 0.1f, 0});
    QEActor3D* hand = s.Part("rHand", hip, {0, 0, 0}, {0, 0.1f, 0});
    QEActor3D* finger = s.Part("rIndex1", hand, {0, 0, 0}, {0, 0.1f, 0});
    QEMorphCreationModeData& r = Brush();
    ASSERT_EQ(r.scene, &s.scene);
    const std::string fingerName = finger->GetInternalName();
    EXPECT_EQ(r.FindActor(fingerName.c_str()), finger);
    EXPECT_EQ(r.FindActor(""), nullptr);
    EXPECT_EQ(r.FindActor(nullptr), nullptr);
    EXPECT_EQ(r.FindActor("rIndex1"), nullptr) << "the exact name only";
    // With the redirect on, the search goes from the found actor up to a hand and returns that. An
    // actor with no hand above it, such as the hip, is returned as it is.
    s.scene.mHandRedirect = 1;
    EXPECT_EQ(r.FindActor(fingerName.c_str()), hand);
    EXPECT_EQ(r.FindActor(hip->GetInternalName()), hip) << "no hand above the hip";

    // Setting the anchor by name uses the same redirect, so the finger's name makes the hand
    // current. Point and vertex index are stored as given.
    r.SetMagicAndClosestVert(fingerName.c_str(), VERTEX{1, 2, 3}, 7);
    EXPECT_EQ(r.actor, hand);
    EXPECT_EQ(r.closestVertex, 7);
    EXPECT_EQ(r.magicPoint.z, 3.0f);
    r.SetMagicAndClosestVert(hand->GetInternalName(), VERTEX{0, 0, 0}, 1);
    EXPECT_EQ(r.actor, hand) << "already current";
    // An empty or unknown name clears the actor instead of keeping the old one, but the new
    // closest vertex is still stored.
    r.SetMagicAndClosestVert("", VERTEX{0, 0, 0}, 2);
    EXPECT_EQ(r.actor, nullptr);
    EXPECT_EQ(r.closestVertex, 2);
    r.SetMagicAndClosestVert("nobody", VERTEX{0, 0, 0}, 3);
    EXPECT_EQ(r.actor, nullptr);
}

TEST_F(BrushTest, CustomMorphIsMadeFromTheActorsOwnMesh)
{
    FigureScene s;
    SceneEventLog events;
    // The handler is a local declared after the scene and is destroyed before it, so the link is
    // cleared at the end of the test.
    s.scene.mHandler = &events;
    GeomPtr fan(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QETargetParm* morph = CreateTargetParmForMorphCreation(a);
    ASSERT_NE(morph, nullptr);
    EXPECT_STREQ(morph->GetInternalName(), "Custom_Morph");
    EXPECT_EQ(QEMorphCreationModeData::ActorTargetParm(a), morph);
    EXPECT_EQ(morph->GetInitValue(), 0.0f);
    // The target is built from the mesh it will deform, so no vertex differs: it covers all five
    // vertices and holds no deltas until something is sculpted.
    EXPECT_EQ(morph->mTargetVertCount, 5);
    EXPECT_EQ(morph->DeltaCount(), 0);
    ASSERT_NE(morph->GetInterp(), nullptr);
    // The initial value is 0, yet every key holds 1, so the new morph is fully applied at its
    // keys. The count is checked first, since the loop would pass on an empty key list.
    ASSERT_GT(morph->GetInterp()->GetNumbKeys(), 0);
    for (const INTERP_KEY& key : morph->GetInterp()->Keys())
        EXPECT_EQ(key.value, 1.0f) << key.frame;
    EXPECT_TRUE(events.Saw(1037));

    QEActor3D bare(QESceneObject::kBodyPartID, &s.scene, nullptr);
    // Creation needs an actor with both a mesh and a scene; if either is absent it returns null.
    EXPECT_EQ(CreateTargetParmForMorphCreation(&bare), nullptr) << "no mesh";
    QEActor3D unscened(QESceneObject::kBodyPartID, nullptr, nullptr);
    unscened.mGeom = fan.get();
    EXPECT_EQ(CreateTargetParmForMorphCreation(&unscened), nullptr) << "no scene";
    unscened.mGeom = nullptr;
    EXPECT_EQ(CreateTargetParmForMorphCreation(nullptr), nullptr);
    EXPECT_EQ(QEMorphCreationModeData::ActorTargetParm(&bare), nullptr);
    EXPECT_EQ(QEMorphCreationModeData::ActorTargetParm(nullptr), nullptr);
    s.scene.mHandler = nullptr;
}

TEST_F(BrushTest, WhileSculptingTheBrushedActorMayShowItsCustomMorphAlone)
{
    FigureScene s;
    GeomPtr fan(MakeFan());
    GeomPtr otherFan(MakeFan());
    QEActor3D* a = ShowMesh(s.FreeActor("fan"), fan.get());
    QEActor3D* b = ShowMesh(s.FreeActor("other"), otherFan.get());
    // Moves one vertex of a fresh fan and adds the result as a morph target at full value, so the
    // whole offset shows. The shape is freed when the lambda returns.
    auto addMorph = [](QEActor3D* on, const char* name, int vertex, VERTEX by) {
        GeomPtr shape(MakeFan());
        shape->verts[vertex].x += by.x;
        shape->verts[vertex].y += by.y;
        QETargetParm* m = on->AddMorphTargetGeom(shape.get(), name, false, false);
        EXPECT_NE(m, nullptr) << name;
        m->SetValue(1.0f);
        return m;
    };
    addMorph(a, "Custom_Morph", 0, {0, 0.5f, 0});
    addMorph(a, "Smile", 1, {0, 0.25f, 0});
    addMorph(b, "Smile", 1, {0, 0.25f, 0});
    QEMorphCreationModeData& r = Brush();
    r.SetActor(a);
    // Marks the actor as changed before reading, so its vertices are worked out under the current
    // mode and flags and are not left over from the previous case.
    auto shown = [](QEActor3D* on, int vertex) {
        on->SetChanged(true);
        return on->WorldSpaceVerts()[vertex].y;
    };
    // Custom_Morph lifts vertex 0 and Smile lifts vertex 1, so each can be read on its own. Smile
    // disappears only with the mode on and the other morphs hidden, and then only on the brushed
    // actor; the second actor keeps its 0.25 in all four cases.
    const struct {
        bool modeOn, showOthers;
        float custom, smile, otherSmile;
    } cases[] = {
        {false, true, 0.5f, 0.25f, 0.25f},
        {false, false, 0.5f, 0.25f, 0.25f},
        {true, true, 0.5f, 0.25f, 0.25f},
        {true, false, 0.5f, 0.0f, 0.25f},
    };
    for (const auto& c : cases) {
        r.SetModeOn(c.modeOn);
        r.showOtherMorphs = c.showOthers;
        EXPECT_FLOAT_EQ(shown(a, 0), c.custom) << c.modeOn << c.showOthers;
        EXPECT_FLOAT_EQ(shown(a, 1), c.smile) << c.modeOn << c.showOthers;
        EXPECT_FLOAT_EQ(shown(b, 1), c.otherSmile) << c.modeOn << c.showOthers;
    }
}

TEST(QEMorphCreationModeHelpers, SpheresBoxesGroupsAndCorrelation)
{
    const struct {
        VERTEX centre;
        float radius;
        bool touches;
    } spheres[] = {
        {{0.5f, 0.5f, 0.5f}, 0.01f, true},  // inside
        {{1.5f, 0.5f, 0.5f}, 0.5f, true},   // on the face
        {{1.5f, 0.5f, 0.5f}, 0.49f, false},
        {{1.3f, 1.4f, 0.5f}, 0.5f, true},  // corner region: 0.3² + 0.4² = 0.25
        {{1.3f, 1.4f, 0.5f}, 0.49f, false},
        {{-1.0f, -1.0f, -1.0f}, 1.7f, false},
        {{-1.0f, -1.0f, -1.0f}, 1.74f, true},
    };
    // The distance to the nearest point of the box is compared with the radius, and an exact touch
    // counts. From (-1, -1, -1) the nearest point is the corner at the origin, about 1.732 away,
    // so 1.7 misses and 1.74 touches.
    for (const auto& c : spheres)
        EXPECT_EQ(SphereInAxisAlignedBBox(c.centre, c.radius, 0, 1, 0, 1, 0, 1), c.touches)
            << c.centre.x << " " << c.centre.y << " r " << c.radius;

    GeomPtr fan(MakeFan());
    int32_t word = -1;
    // The call returns the group's bit and also fills in the word that holds it; membership needs
    // both. A zero mask, a word out of range or a null mesh means not in the group.
    const uint32_t mask = GEOM_GetGroupBit(fan.get(), "tip", &word);
    ASSERT_NE(mask, 0u);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(VertInGroup(fan.get(), v, mask, word), v >= 1 && v <= 3) << v;
    EXPECT_FALSE(VertInGroup(fan.get(), 1, 0, word));
    EXPECT_FALSE(VertInGroup(fan.get(), 1, mask, 5)) << "a word past the records";
    EXPECT_FALSE(VertInGroup(nullptr, 1, mask, word));

    const VERTEX o = {0, 0, 0};
    // The scale is 1 - distance / radius, and the distance here is 0.5: radius 1 gives 0.5 and
    // radius 0.5 gives 0. Radius 0.49 would go below zero and is held at 0.
    EXPECT_FLOAT_EQ(QEMorphCreationModeData::CorrelationScale(o, VERTEX{0.3f, 0.4f, 0}, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(QEMorphCreationModeData::CorrelationScale(o, VERTEX{0.3f, 0.4f, 0}, 0.5f), 0.0f);
    EXPECT_EQ(QEMorphCreationModeData::CorrelationScale(o, VERTEX{0.3f, 0.4f, 0}, 0.49f), 0.0f);
    // A zero or negative radius gives 0 even at the centre, where the division would otherwise be
    // 0 / 0.
    EXPECT_EQ(QEMorphCreationModeData::CorrelationScale(o, o, 0.0f), 0.0f);
    EXPECT_EQ(QEMorphCreationModeData::CorrelationScale(o, o, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(QEMorphCreationModeData::CorrelationScale(o, o, 2.0f), 1.0f);
}

}  // namespace
