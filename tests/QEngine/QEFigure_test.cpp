// The figure object: its defaults after IFigure, names, display style, canon codes and the guide
// box, the actor list and its look-ups, removal from IK chains, and locking.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QENameUtils.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

BOUNDING_BOX GuideBox(const QEFigure* f)
{
    // The box starts inside out, so the first vertex sets all six sides. A mesh without vertices
    // would return it in this state, with the minimum above the maximum.
    BOUNDING_BOX b = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < f->mGuideGeom->numbVerts; ++i) {
        const VERTEX& v = f->mGuideGeom->verts[i];
        b.minX = std::min(b.minX, v.x), b.maxX = std::max(b.maxX, v.x);
        b.minY = std::min(b.minY, v.y), b.maxY = std::max(b.maxY, v.y);
        b.minZ = std::min(b.minZ, v.z), b.maxZ = std::max(b.maxZ, v.z);
    }
    return b;
}

}  // namespace

TEST(QEFigure, IFigureSetsTheDefaultsAndTheMergedKeyProp)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("Figure 1", 1);
    EXPECT_EQ(f->mFlags, 0x41u);
    EXPECT_FLOAT_EQ(f->mCanonType, 8.0f);
    EXPECT_EQ(f->mOrigFigureType, 1078);
    EXPECT_EQ(f->mLeftHandType, 1236);
    EXPECT_EQ(f->mRightHandType, 1241);
    EXPECT_EQ(f->mInkyDirty, 1);
    EXPECT_EQ(f->mNumInkyChains, 0);
    EXPECT_TRUE(f->AllowsBending());
    ASSERT_NE(f->mMergedKeyActor, nullptr);
    EXPECT_STREQ(f->mMergedKeyActor->GetInternalName(), "__mergedKeyActor__");
    EXPECT_EQ(f->mMergedKeyActor->mParent, nullptr);
    // The merged-key prop is in neither actor list nor among the universe's children, so a walk
    // over them does not meet it. It is reached through the figure's own pointer.
    EXPECT_FALSE(f->mActorList.Includes(f->mMergedKeyActor));
    EXPECT_FALSE(s.scene.mActorList.Includes(f->mMergedKeyActor));
    EXPECT_FALSE(s.universe->mChildList->Includes(f->mMergedKeyActor));
    EXPECT_EQ(f->mGuideGeom->numbElems, 12);
    EXPECT_NE(f->mGuideEdgeList, nullptr);
}

TEST(QEFigure, NamesAreCutAndMadeUnique)
{
    FigureScene s;
    // Forty characters are cut to 31 in both names. The name of exactly 31 further down is the
    // edge case and has to come through whole.
    const std::string forty(40, 'f');
    QEFigure* a = s.NewFigure(forty.c_str(), 1);
    EXPECT_EQ(std::string(a->GetName()), std::string(31, 'f'));
    EXPECT_EQ(std::string(a->GetInternalName()), std::string(31, 'f'));
    const std::string thirtyOne(31, 'g');
    QEFigure* b = s.NewFigure(thirtyOne.c_str(), 2);
    EXPECT_EQ(std::string(b->GetName()), thirtyOne);
    QEFigure* c = s.NewFigure("Figure", 3);
    QEFigure* d = s.NewFigure("Figure", 4);
    EXPECT_STREQ(c->GetName(), "Figure");
    // The second "Figure" is changed in both its names, while the first keeps the one it has.
    EXPECT_STRNE(d->GetName(), "Figure");
    EXPECT_STRNE(d->GetInternalName(), "Figure");
    EXPECT_NE(s.scene.mFlags & kSceneNamesChanged, 0u);
}

TEST(QEFigure, DisplayStyleFollowsTheScene)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    // With no style of its own the figure reports the scene's 4. Once it has 6 of its own, that
    // wins over the scene's.
    s.scene.mDisplayStyle = 4;
    EXPECT_EQ(f->DisplayStyle(), 4);
    f->mDisplayStyle = 6;
    EXPECT_EQ(f->DisplayStyle(), 6);
    // Without a scene there is nothing to follow, and the answer falls back to 1.
    QEFigure alone(QESceneObject::kFigureID, nullptr, nullptr);
    EXPECT_EQ(alone.DisplayStyle(), 1);
    f->SetDisplay(0);
    EXPECT_FALSE(f->DisplayOn());
}

TEST(QEFigure, CanonCodesAndTheGuideBox)
{
    struct Case {
        float canon;
        int code;
        float height;  // the guide box's, from its head length
    };
    // The height is the canon times a head length. From 4 to 7 that length grows with the canon,
    // and from 7.5 up it stays at 0.0875, so 8 heads give 8 * 0.0875 = 0.7.
    const Case cases[] = {
        {4.0f, 1152, 4 * 0.058333274f}, {5.0f, 1153, 5 * 0.063194424f}, {6.0f, 1154, 6 * 0.068055488f},
        {7.0f, 1155, 7 * 0.072916634f}, {7.5f, 1148, 7.5f * 0.0875f},   {8.0f, 1149, 0.7f},
        {8.5f, 1150, 8.5f * 0.0875f},   {9.0f, 1156, 9 * 0.0875f},
    };
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canon);
        // Writing the field does not rebuild the box, so MakeGeom has to follow before it is
        // measured. GetCanon reads the new value right away.
        f->mCanonType = c.canon;
        EXPECT_EQ(f->GetCanon(), c.code);
        ASSERT_EQ(f->MakeGeom(), 1);
        const BOUNDING_BOX b = GuideBox(f);
        // Width and depth are the same for every canon; the height alone depends on it.
        EXPECT_NEAR(b.maxX - b.minX, 0.2f, 1e-6f);
        EXPECT_NEAR(b.maxZ - b.minZ, 0.3f, 1e-6f);
        EXPECT_NEAR(b.maxY - b.minY, c.height, 1e-6f);
        // Still 12 after eight rebuilds on the same figure, so MakeGeom replaces the old polygons
        // and does not add to them.
        EXPECT_EQ(f->mGuideGeom->numbElems, 12);
    }
}

TEST(QEFigure, ActorListAndLookUps)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 2);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* hand = s.Part("lHand", hip, {0.5f, 1, 0}, {0.6f, 1, 0});
    // The figure was made with number 2, and its parts carry that as the suffix ":2".
    EXPECT_STREQ(hand->GetInternalName(), "lHand:2");
    hand->SetName("lHand:2");
    // Look-ups within the figure take the bare name without the suffix, for internal and external
    // names alike.
    EXPECT_EQ(f->FindBodyPartByInternalName("lHand"), hand);
    EXPECT_EQ(f->FindBodyPartByExternalName("lHand"), hand);
    // The match functions return 0 for a match, like strcmp. This one accepts the bare name for
    // "lHand:2", but the internal-name one does not.
    EXPECT_EQ(figureActorNameMatch(hand, const_cast<char*>("lHand")), 0);
    EXPECT_NE(figureActorInternalNameMatch(hand, const_cast<char*>("lHand")), 0);
    EXPECT_EQ(f->FindBodyPartByInternalName("rHand"), nullptr);
    EXPECT_EQ(f->FindReplaceableHairActor(), nullptr);

    // Cleared so that the flag tested below can only come from AppendActor, which sets it even
    // though the list does not grow.
    s.scene.mFlags = 0;
    const int32_t before = f->mActorList.Count();
    f->AppendActor(hand);
    EXPECT_EQ(f->mActorList.Count(), before) << "already listed";
    EXPECT_NE(s.scene.mFlags & kSceneActorListChanged, 0u);
    QEActor3D* extra = s.FreeActor("figureHair:2");
    f->PrependActor(extra);
    EXPECT_EQ(f->mActorList.NthItem(1), extra);
    // The same look-up gave null before "figureHair:2" was added.
    EXPECT_EQ(f->FindReplaceableHairActor(), extra);
    f->RemoveActor(extra);
}

TEST(QEFigure, RemoveActorLeavesTheChainsFirstAndKeepsTheActor)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* thigh = s.Part("lThigh", hip, {0.1f, 0.9f, 0}, {0.1f, 0.5f, 0});
    QEActor3D* shin = s.Part("lShin", thigh, {0.1f, 0.5f, 0}, {0.1f, 0.1f, 0});
    QEInkyChain* chain = f->GetInkyChain(f->NewInkyChain());
    // The links keep the order in which they are added: thigh at index 0, shin at index 1.
    f->AddActorToInkyChain(chain, thigh, 0);
    f->AddActorToInkyChain(chain, shin, 0);
    ASSERT_EQ(chain->GetNumberLinks(), 2);
    f->RemoveActor(thigh);
    EXPECT_EQ(chain->GetNumberLinks(), 1);
    // The shin moves up from index 1 to 0, so link indices are not stable across a removal.
    EXPECT_EQ(chain->GetLinkData(0), shin);
    // The actor's pointer back to the chain is cleared too; otherwise a removed part would still
    // seem to belong to it.
    EXPECT_EQ(thigh->mInkyChain, nullptr);
    EXPECT_FALSE(f->mActorList.Includes(thigh));
    EXPECT_STREQ(thigh->GetInternalName(), "lThigh:1") << "still alive, untouched";
    // Back in the figure so that the scene deletes it with the others.
    f->AppendActor(thigh);
}

TEST(QEFigure, LockingReachesTheActorsAndHoldsThem)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    f->SetLocked(1);
    EXPECT_TRUE(f->Locked());
    EXPECT_TRUE(hip->Locked());
    QEParm* x = hip->FindParmByCode(1);
    // The lock goes down to the interpolators of the actor's parameters, not just to the actor's
    // own state.
    EXPECT_NE(x->GetInterp()->mFlags & kInterpLocked, 0u);
    // Cleared to show that the refused unlock below does not mark the scene as changed.
    s.scene.mFlags = 0;
    hip->SetLocked(false);
    EXPECT_TRUE(hip->Locked()) << "an actor of a locked figure stays locked";
    EXPECT_EQ(s.scene.mFlags & kSceneChanged, 0u);
    // Unlocking the figure also releases its actors and their interpolators, with no call on the
    // hip itself.
    f->SetLocked(0);
    EXPECT_FALSE(hip->Locked());
    EXPECT_EQ(x->GetInterp()->mFlags & kInterpLocked, 0u);
    f->KeysChanged();
    EXPECT_TRUE(f->CheckKeysChanged());
}

TEST(QEFigure, RunningOutOfMemoryGivesNoFigure)
{
    FigureScene s;
    // The switch is global and hits all engine allocations, so it surrounds just the one call and
    // is reset before any check runs.
    gMemAllocFailed = 1;  // every engine allocation fails from here on
    QEFigure* f = QECreateFigure(&s.scene, nullptr, "Starved");
    gMemAllocFailed = 0;
    EXPECT_EQ(f, nullptr) << "the host goes on; the half-made figure is freed";
    // A second try with memory available must succeed, which shows that the failed one left
    // nothing behind that blocks creation.
    QEFigure* fed = QECreateFigure(&s.scene, nullptr, "Fed");
    ASSERT_NE(fed, nullptr);
    // The new figure is put in the scene's list here by the test itself; the failed one had
    // nothing to add.
    s.scene.mFigureList.Append(fed);
}

TEST(QEFigure, StartupScriptSettings)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    const BKorvuPath path("/scripts/startup.py");
    f->SetPythonStartupScript(0, nullptr, &path, "-v fast");
    ASSERT_NE(f->mStartupScriptPath, nullptr);
    EXPECT_STREQ(f->mStartupScriptPath->GetPath().c_str(), path.GetPath().c_str());
    EXPECT_STREQ(f->mStartupScriptArgs.c_str(), "-v fast");
    // A marker that lets the next call show whether it writes to the text buffer.
    std::strcpy(f->mStartupScriptText, "x");
    // Index 2 is taken over although the text is not. Passing null for path and arguments clears
    // those from the first call, so settings do not carry over from one call to the next.
    f->SetPythonStartupScript(2, "print(1)", nullptr, nullptr);
    EXPECT_STREQ(f->mStartupScriptText, "x") << "inline text is refused";
    EXPECT_EQ(f->mStartupScriptIndex, 2);
    EXPECT_EQ(f->mStartupScriptPath, nullptr);
    EXPECT_STREQ(f->mStartupScriptArgs.c_str(), "");
}
