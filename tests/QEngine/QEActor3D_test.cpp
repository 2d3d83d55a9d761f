// The actor object: what construction sets, the link under "UNIVERSE", and what deleting an
// actor takes with it.
#include "QEngine/QEActor3D.h"

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

// A channel that counts its deletions.
class CountedParm : public QEParm {
public:
    // The counter belongs to the test and must outlive the channel, whose destructor writes to it.
    CountedParm(QEScene* scene, int* deleted) : QEParm(0x80001, scene, nullptr), mDeleted(deleted) {}
    // Runs also when the channel is deleted through a base pointer, as the actor's channel list
    // does.
    ~CountedParm() override { ++*mDeleted; }

private:
    int* mDeleted;
};

// A material that counts its deletions.
class CountedMaterial : public MEMaterial {
public:
    // The owner is passed on to the base class, and the name is what material lookups compare.
    CountedMaterial(const char* name, BDependentProvider* owner, int* deleted)
        : MEMaterial(1, owner), mDeleted(deleted)
    {
        SetInternalName(name);
    }
    ~CountedMaterial() override { ++*mDeleted; }

private:
    int* mDeleted;
};

// Links the materials in order through their next pointers; the head.
MEMaterial* Chain(std::initializer_list<MEMaterial*> materials)
{
    // The variable tail points at the link to fill next, first head itself and then each
    // material's mNext, so the first material needs no special case. An empty list returns null,
    // and the last material's mNext stays as its constructor left it.
    MEMaterial* head = nullptr;
    MEMaterial** tail = &head;
    for (MEMaterial* m : materials) {
        *tail = m;
        tail = &m->mNext;
    }
    return head;
}

// The label names the point in the failure text, since several points are checked through this one
// helper.
void ExpectVertex(const VERTEX& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(QEActor3DObject, ConstructionSetsTheDefaults)
{
    // Without a scene the actor is built alone, so only the constructor's own settings show.
    QEActor3D actor(QESceneObject::kBodyPartID, nullptr, nullptr);
    ExpectVertex(actor.mBoundsMin, 0.0f, 0.0f, 0.0f, "bounds min");
    ExpectVertex(actor.mBoundsMax, 0.2f, 0.2f, 0.2f, "bounds max");
    ExpectVertex(actor.mEndPoint, 0.0f, 0.0f, -0.1f, "end point");
    ExpectVertex(actor.mOriginalEndPoint, 0.0f, 0.0f, -0.1f, "original end point");
    ExpectVertex(actor.mSpacePoint, 0.0f, 0.1f, -0.1f, "space point");
    ExpectVertex(actor.mWorldSpacePoint, 0.0f, 0.0f, -0.1f, "world space point");
    ExpectVertex(actor.mOrigin, 0.0f, 0.0f, 0.0f, "origin");
    for (const auto* m : {&actor.mLocalMatrix, &actor.mScaleMatrix, &actor.mWorldMatrix,
                          &actor.mFullWorldMatrix, &actor.mInverseWorldMatrix}) {
        // All five matrices start as the identity: 1 where row equals column, 0 elsewhere.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ((*m)[r][c], r == c ? 1.0f : 0.0f);
        }
    }
    // The whole word is compared, 0x12010, so an extra default flag fails here as well as a
    // missing one.
    EXPECT_EQ(actor.mFlags, static_cast<uint32_t>(0x2010 | 0x10000));
    EXPECT_EQ(actor.mMaxElems, 10);
    actor.SetMaxElems(3);
    EXPECT_EQ(actor.mMaxElems, 3);
    EXPECT_EQ(actor.mDisplayStyle, 9);
    EXPECT_TRUE(actor.Changed());
    EXPECT_EQ(actor.mParent, nullptr);
    ASSERT_NE(actor.mRenderAttrs, nullptr);
    EXPECT_FLOAT_EQ(actor.mRenderAttrs->shadingRate, 0.2f);
    EXPECT_EQ(actor.mRenderAttrs->shadowSamples, 19);
    EXPECT_EQ(actor.mRenderAttrs->visibleInRender, 1);
    // The key count is compared with that of a new interpolator, so the check holds whatever
    // number of keys a new one starts with.
    EXPECT_EQ(actor.mMergedInterp->GetNumbKeys(), QEInterp().GetNumbKeys());  // a fresh key list
    EXPECT_EQ(actor.mMergedInterp->mUseCount, 1);

    Restore<int32_t> quaternions(gQuaternionOn);
    // The constructor reads this global, so it has to be set before the actor is made.
    gQuaternionOn = 1;
    EXPECT_TRUE(QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr).mFlags & kActorQuaternion);
}

TEST(QEActor3DObject, NewActorsGoUnderTheUniverse)
{
    QEScene scene(nullptr, nullptr);
    // Built while the scene is still empty, so there is nothing to link it to and its parent stays
    // null.
    QEActor3D* universe = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    universe->SetInternalName("UNIVERSE");
    scene.AddActorToEnd(universe, false, false);
    EXPECT_EQ(universe->mParent, nullptr);

    QEActor3D* hip = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    hip->SetInternalName("hip");
    scene.AddActorToEnd(hip, false, false);
    EXPECT_EQ(hip->mParent, universe);
    // The count is asserted first, so that item 1 is known to exist when it is read.
    ASSERT_EQ(universe->mChildList->Count(), 1);
    EXPECT_EQ(universe->mChildList->NthItem(1), hip);

    QEActor3D loose(QESceneObject::kBodyPartID, nullptr, nullptr);
    EXPECT_EQ(loose.mParent, nullptr);
    {
        // This actor is not added to the scene's list, yet the universe gains a child:
        // constructing it with the scene makes the link, and leaving the block removes it again.
        QEActor3D passing(QESceneObject::kBodyPartID, &scene, nullptr);
        EXPECT_EQ(universe->mChildList->Count(), 2);
    }
    EXPECT_EQ(universe->mChildList->Count(), 1);
}

TEST(QEActor3DObject, DeletingAnActorDeletesItsChannelsNotItsChildren)
{
    QEScene scene(nullptr, nullptr);
    // Declared ahead of the objects that write to it, so it is still there when they are
    // destroyed.
    int deleted = 0;
    QEActor3D* parent = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    // Three channels are added, and the count of 3 below shows that each is deleted once.
    for (const char* name : {"xrot", "yrot", "zrot"}) {
        CountedParm* parm = new CountedParm(&scene, &deleted);
        parm->IParm(name, 0, 1, parent, 0);
        parent->AddParm(parm);
    }
    // One of the channels is the selected one when the actor goes, so deletion has to cope with
    // that too.
    parent->SelectFirstAvailableParm();
    int materialsDeleted = 0;
    MEMaterial* skin = new CountedMaterial("skin", parent, &materialsDeleted);
    // The selected material is second in the chain, so clearing the scene's selection takes more
    // than a look at the head.
    parent->mMaterials = Chain({new CountedMaterial("hair", parent, &materialsDeleted), skin});
    scene.SelectMaterial(skin);
    // The child lives on the stack. If the parent deleted it, it would be destroyed a second time
    // at the end of the test.
    QEActor3D child(QESceneObject::kBodyPartID, &scene, nullptr);
    // No actor here is called "UNIVERSE", so both directions of the link are made by hand.
    child.mParent = parent;
    parent->mChildList->Append(&child);

    delete parent;
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(materialsDeleted, 2);
    EXPECT_EQ(scene.mSelectedMaterial, nullptr);  // the scene shows none of the gone materials
    EXPECT_EQ(child.mParent, nullptr);
    EXPECT_EQ(child.mChildList->Count(), 0);  // the child lives on
}

TEST(QEActor3DObject, DeletingABodyPartLeavesItsFiguresMaterials)
{
    QEScene scene(nullptr, nullptr);
    int deleted = 0;
    // The figure owns the material, and the actors below only refer to it through mFigure. Each
    // deletion is checked for its effect on the scene's selected material.
    QEFigure figure(QESceneObject::kFigureID, &scene, nullptr);
    MEMaterial* skin = new CountedMaterial("skin", &figure, &deleted);
    figure.mMaterials = skin;
    scene.SelectMaterial(skin);
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    delete prop;  // a free actor does not show the figure's materials
    EXPECT_EQ(scene.mSelectedMaterial, skin);
    QEActor3D* own = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    own->mFigure = &figure;
    // With this flag the actor stands for its own material list, which is empty, so the figure's
    // selected material is not affected by its deletion.
    own->mFlags |= kActorCustomMaterial;  // keeps its own list
    delete own;
    EXPECT_EQ(scene.mSelectedMaterial, skin);
    QEActor3D* hand = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    // Without the flag a body part uses the figure's materials. Deleting it clears the selection
    // although the material itself lives on.
    hand->mFigure = &figure;
    delete hand;
    EXPECT_EQ(scene.mSelectedMaterial, nullptr);
    EXPECT_EQ(deleted, 0);  // the figure owns them
    EXPECT_EQ(figure.mMaterials, skin);
}

TEST(QEActor3DMaterials, FindByInternalName)
{
    int deleted = 0;
    QEActor3D actor(QESceneObject::kPropID, nullptr, nullptr);
    MEMaterial* unnamed = new CountedMaterial("", &actor, &deleted);
    MEMaterial* skin = new CountedMaterial("skin", &actor, &deleted);
    MEMaterial* upper = new CountedMaterial("Skin", &actor, &deleted);
    MEMaterial* second = new CountedMaterial("skin", &actor, &deleted);
    // An unnamed material stands at the head, so a search has to pass over it, and "skin" occurs
    // twice to show that the first one wins.
    actor.mMaterials = Chain({unnamed, skin, upper, second});
    QEFigure figure(QESceneObject::kFigureID, nullptr, nullptr);
    MEMaterial* cloth = new CountedMaterial("cloth", &figure, &deleted);
    MEMaterial* figureSkin = new CountedMaterial("skin", &figure, &deleted);
    figure.mMaterials = Chain({new CountedMaterial("", &figure, &deleted), cloth, figureSkin});
    // The same name is asked of the actor and of the figure, whose lists differ, so an answer
    // taken from the wrong list shows.
    struct Case {
        const char* name;
        MEMaterial* actorAnswer;
        MEMaterial* figureAnswer;
    };
    const Case cases[] = {
        {"skin", skin, figureSkin},  // the first of equal names
        {"Skin", upper, nullptr},    // case counts
        {"SKIN", nullptr, nullptr},  {"cloth", nullptr, cloth},
        {"", nullptr, nullptr},  // an empty name never matches
        {nullptr, nullptr, nullptr}, {"skin ", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A string cannot be built from a null pointer, so the null case gets a label of its own.
        const std::string label = c.name != nullptr ? c.name : "(null)";
        EXPECT_EQ(actor.FindMaterialByInternalName(c.name), c.actorAnswer) << label;
        EXPECT_EQ(figure.FindMaterialByInternalName(c.name), c.figureAnswer) << label;
    }
    // An actor with no materials at all answers null.
    EXPECT_EQ(QEActor3D(QESceneObject::kPropID, nullptr, nullptr).FindMaterialByInternalName("skin"),
              nullptr);
}

}  // namespace
