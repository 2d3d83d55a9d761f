/*
 * Exercises a search that turns a QEScene into a tree of QESceneRef nodes, and an enumerator that
 * walks such a tree with begin and end callbacks. RefScene builds a small scene, its Walk helper
 * runs the search and then the walk, and LoggingWalker turns the callbacks into strings to compare
 * with an expected list. Later tests bend the hierarchy with cycles, missing roots and a very long
 * chain. The last one follows the IK chain root kept in a figure's reference and the name tag that
 * finds it again. References point at the scene's own actors, so a tree is usable only while those
 * live.
 */
#include "QEngine/QESceneRef.h"

#include "QEngine/QEInkyChain.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneObjectNameTag.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A reference without an object gives an empty name, which is how the scene's own callbacks end up
// logged as a bare "BeginScene".
std::string NameOf(const QESceneRef* ref)
{
    return ref->mObject ? ref->mObject->GetInternalName() : "";
}

// Logs every callback with the object's name; answers `answer` at the callback named `stopAt`.
class LoggingWalker : public QESceneRefEnumerator {
public:
    long BeginScene(QESceneRef* r) override { return Note("BeginScene", r); }
    long EndScene(QESceneRef* r) override { return Note("EndScene", r); }
    // A figure has no node of its own: the reference to its root actor carries mFigure too. NameOf
    // would therefore give the actor's name, so the figure's name is passed in.
    long BeginFigure(QESceneRef* r) override { return Note("BeginFigure", r, r->mFigure->GetInternalName()); }
    long EndFigure(QESceneRef* r) override { return Note("EndFigure", r, r->mFigure->GetInternalName()); }
    long BeginActor(QESceneRef* r) override { return Note("BeginActor", r); }
    long EndActor(QESceneRef* r) override { return Note("EndActor", r); }
    long BeginParms(QESceneRef* r) override { return Note("BeginParms", r); }
    long Parm(QESceneRef* r) override { return Note("Parm", r); }
    long EndParms(QESceneRef* r) override { return Note("EndParms", r); }

    CallLog log;
    // Compared with the whole entry, callback and name together, as in "BeginActor hip", so one
    // callback of one actor can be picked out.
    std::string stopAt;
    long answer = 0;

private:
    long Note(const char* call, QESceneRef* ref, const std::string& name = "")
    {
        // The separating space is added only when there is a name, from either source; otherwise
        // the entry is the callback's name alone.
        std::string entry = std::string(call) + (name.empty() && NameOf(ref).empty() ? "" : " ") +
                            (name.empty() ? NameOf(ref) : name);
        log.push_back(entry);
        // The entry is logged before the answer is chosen, so the callback that stops the walk is
        // the last one in the log.
        return entry == stopAt ? answer : 0;
    }
};

// The list passed in decides the actor's role: a figure's mActorList makes it a part of that
// figure, the scene's list makes it a free actor.
QEActor3D* AddActor(BDynamicArray<QEActor3D*>& list, const char* name,
                    QESceneObject::ID id = QESceneObject::kBodyPartID)
{
    auto* actor = new RecordingActor(name, nullptr, id);
    list.Append(actor);
    return actor;
}

// The hierarchy is stored in both directions and both must be set. An earlier parent's child list
// is not touched, so call this once for each child.
void Parent(QEActor3D* child, QEActor3D* parent)
{
    child->mParent = parent;
    parent->mChildList->Append(child);
}

// One figure (hip with its child chest) and a free prop "ball" with one channel.
class RefScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        figure = new RecordingFigure("Figure 1", nullptr);
        scene.mFigureList.Append(figure);
        hip = AddActor(figure->mActorList, "hip");
        chest = AddActor(figure->mActorList, "chest");
        Parent(chest, hip);
        figure->mRootActor = hip;
        ball = AddActor(scene.mActorList, "ball", QESceneObject::kPropID);
        xRotate = new QESceneObject(0x80024, &scene, nullptr);  // the ball owns its channels
        ball->mParmList->Append(xRotate);
        xRotate->SetInternalName("xRotate");
    }
    // The reference tree is local and goes when this returns; only the log and, if asked for, the
    // enumerator's answer leave.
    CallLog Walk(LoggingWalker& walker, long* result = nullptr)
    {
        QESceneRef root;
        EXPECT_EQ(QESearch(0x10100E36, 0).PerformSceneSearch(&scene, &root), 0);
        long answer = walker.EnumerateSceneRef(&root);
        if (result)
            *result = answer;
        return walker.log;
    }

    QEScene scene{nullptr, nullptr};
    QESceneObject* xRotate = nullptr;
    RecordingFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *chest = nullptr, *ball = nullptr;
};

// Each Begin is closed by its End, with children and channels in between. The hip and chest were
// given no channels and so get no BeginParms and EndParms pair.
const CallLog kFullWalk = {
    "BeginScene",    "BeginFigure Figure 1", "BeginActor hip",  "BeginActor chest", "EndActor chest",
    "EndActor hip",  "EndFigure Figure 1",   "BeginActor ball", "BeginParms ball",  "Parm xRotate",
    "EndParms ball", "EndActor ball",        "EndScene"};

TEST_F(RefScene, WalksFiguresDepthFirstThenFreeActors)
{
    LoggingWalker walker;
    // A value that no callback here answers, so reading 0 afterwards proves that the answer was
    // stored.
    long result = -7;
    EXPECT_EQ(Walk(walker, &result), kFullWalk);
    EXPECT_EQ(result, 0);
}

TEST_F(RefScene, TheFirstNonZeroAnswerEndsTheWalk)
{
    // Every entry serves once as the stopping point. With i = 2 the log is BeginScene, BeginFigure
    // and BeginActor hip and nothing more: the End callbacks of what was already begun are not
    // sent, so a walker can't count on them for clean-up.
    for (size_t i = 0; i < kFullWalk.size(); ++i) {
        LoggingWalker walker;
        walker.stopAt = kFullWalk[i];
        walker.answer = 3;
        long result = 0;
        CallLog log = Walk(walker, &result);
        EXPECT_EQ(result, 3) << kFullWalk[i];
        EXPECT_EQ(log, CallLog(kFullWalk.begin(), kFullWalk.begin() + i + 1)) << kFullWalk[i];
    }
}

TEST_F(RefScene, DefaultCallbacksAnswerZero)
{
    QESceneRef root;
    QESearch(0, 0).PerformSceneSearch(&scene, &root);
    QESceneRefEnumerator walker;
    EXPECT_EQ(walker.EnumerateSceneRef(&root), 0);
    // A missing tree answers -1, which can be told from the 0 of a finished walk.
    EXPECT_EQ(walker.EnumerateSceneRef(nullptr), -1);
}

TEST_F(RefScene, SearchBuildsTheTreeOfReferences)
{
    // Starts as the wrong kind on purpose, to show that the search sets the kind of the root it is
    // given.
    QESceneRef root(QESceneRef::kActorRef);
    QESearch search(0x10100E36, 5);
    EXPECT_EQ(search.mFlags, 0x10100E36);
    EXPECT_EQ(search.mOption, 5);
    ASSERT_EQ(search.PerformSceneSearch(&scene, &root), 0);
    EXPECT_EQ(root.mKind, QESceneRef::kSceneRef);
    EXPECT_EQ(root.mScene, &scene);
    ASSERT_EQ(root.mChildren.size(), 2u);
    const QESceneRef& hipRef = *root.mChildren[0];
    EXPECT_EQ(hipRef.mObject, hip);
    EXPECT_EQ(hipRef.mFigure, figure);
    ASSERT_EQ(hipRef.mChildren.size(), 1u);
    EXPECT_EQ(hipRef.mChildren[0]->mObject, chest);
    // Only the root actor's reference carries the figure, so the figure callbacks come once for
    // the figure and not once for each part.
    EXPECT_EQ(hipRef.mChildren[0]->mFigure, nullptr);
    const QESceneRef& ballRef = *root.mChildren[1];
    ASSERT_EQ(ballRef.mParms.size(), 1u);
    EXPECT_EQ(ballRef.mParms[0]->mKind, QESceneRef::kParmRef);
    EXPECT_EQ(ballRef.mParms[0]->mObject, xRotate);

    ASSERT_EQ(search.PerformSceneSearch(&scene, &root), 0);  // a second search replaces the tree
    // Two children and not four: the earlier ones are dropped before the new ones are added.
    EXPECT_EQ(root.mChildren.size(), 2u);
    EXPECT_EQ(search.PerformSceneSearch(nullptr, &root), -1);
    EXPECT_EQ(search.PerformSceneSearch(&scene, nullptr), -1);
}

TEST_F(RefScene, UniverseIsLeftOutAndPropsFollowTheirParents)
{
    QEActor3D* universe = AddActor(scene.mActorList, "UNIVERSE", 0x40000);
    // Lists count from 1, so this puts the universe ahead of the ball. It must still give no
    // entry, and the hip and the ball parented to it must still start at the top level.
    scene.mActorList.MoveToIndex(universe, 1);
    Parent(hip, universe);
    Parent(ball, universe);
    QEActor3D* hat = AddActor(scene.mActorList, "hat", QESceneObject::kPropID);
    scene.mActorList.MoveToIndex(hat, 2);  // listed before the actor it is parented to
    // The hat stays in the scene's free list, yet is expected below the chest inside the figure:
    // the parent decides its place, not the list or the order in it.
    Parent(hat, chest);
    LoggingWalker walker;
    EXPECT_EQ(
        Walk(walker),
        (CallLog{"BeginScene", "BeginFigure Figure 1", "BeginActor hip", "BeginActor chest", "BeginActor hat",
                 "EndActor hat", "EndActor chest", "EndActor hip", "EndFigure Figure 1", "BeginActor ball",
                 "BeginParms ball", "Parm xRotate", "EndParms ball", "EndActor ball", "EndScene"}));
}

TEST_F(RefScene, CyclesAndUnreachedActorsAppearOnce)
{
    // Neither a nor b can be reached from an actor without a parent. The walk is expected to enter
    // the ring at a, the first listed, go down to b and stop there, since a has already been used.
    QEActor3D* a = AddActor(scene.mActorList, "a", QESceneObject::kPropID);
    QEActor3D* b = AddActor(scene.mActorList, "b", QESceneObject::kPropID);
    Parent(a, b);
    Parent(b, a);                                              // a damaged hierarchy: each the other's parent
    QEActor3D* loose = AddActor(figure->mActorList, "loose");  // in the figure, below no one
    LoggingWalker walker;
    // The loose actor has no parent, so it is hung below its figure's root, after the chest, and
    // is not lost.
    EXPECT_EQ(
        Walk(walker),
        (CallLog{"BeginScene", "BeginFigure Figure 1", "BeginActor hip", "BeginActor chest", "EndActor chest",
                 "BeginActor loose", "EndActor loose", "EndActor hip", "EndFigure Figure 1",
                 "BeginActor ball", "BeginParms ball", "Parm xRotate", "EndParms ball", "EndActor ball",
                 "BeginActor a", "BeginActor b", "EndActor b", "EndActor a", "EndScene"}));
    (void)loose;
}

TEST_F(RefScene, AFigureWithoutRootStartsAtItsFirstActor)
{
    figure->mRootActor = nullptr;
    // A figure without actors has nothing to start from and adds no entry, so the expected log
    // stays the full walk, with the hip standing in for the missing root.
    auto* empty = new RecordingFigure("Empty", nullptr);
    scene.mFigureList.Append(empty);
    LoggingWalker walker;
    EXPECT_EQ(Walk(walker), kFullWalk);
}

TEST(QESceneRef, DeepChainsWalkWithoutRecursion)
{
    QEScene scene(nullptr, nullptr);
    QEActor3D* parent = AddActor(scene.mActorList, "top");
    // Deep enough that one call frame for each link could exhaust the stack. The search, the walk
    // and the release of the tree all meet this depth.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) {
        QEActor3D* child = AddActor(scene.mActorList, "link");
        Parent(child, parent);
        parent = child;
    }
    QESceneRef root;
    ASSERT_EQ(QESearch(0, 0).PerformSceneSearch(&scene, &root), 0);
    // Each link hangs below the one before it, so "top" alone is a child of the root although the
    // scene's list holds 20001 actors.
    ASSERT_EQ(root.mChildren.size(), 1u);

    class Counter : public QESceneRefEnumerator {
    public:
        long BeginActor(QESceneRef*) override
        {
            ++begun;
            return 0;
        }
        long EndActor(QESceneRef*) override
        {
            ++ended;
            return 0;
        }
        int begun = 0, ended = 0;
    } counter;
    EXPECT_EQ(counter.EnumerateSceneRef(&root), 0);
    // One more than the links, because "top" is counted too.
    EXPECT_EQ(counter.begun, depth + 1);
    EXPECT_EQ(counter.ended, depth + 1);
}

}  // namespace

namespace {

// A figure with a chain gets the root of its chains in the reference; its tag names the root by
// its figure and finds it again in that figure's tree only.
TEST(QEIkChainsRootRef, EachFigureWithChainsHasARootThatItsTagFinds)
{
    FigureScene s;
    QEFigure* figures[2];
    for (int n = 0; n < 2; ++n) {
        figures[n] = s.NewFigure(n == 0 ? "Figure 1" : "Figure 2", n + 1);
        figures[n]->SetInternalName(n == 0 ? "Figure 1" : "Figure 2");
        // Both figures use the same part names, so their chain roots can be told apart only by the
        // figure.
        QEActor3D* hip = s.Root(figures[n], "hip", {0, 1, 0}, {0, 0.9f, 0});
        QEActor3D* shin = s.Part("lShin", hip, {0.1f, 0.9f, 0}, {0.1f, 0.1f, 0});
        QEActor3D* foot = s.Part("lFoot", shin, {0.1f, 0.1f, 0}, {0.1f, 0.05f, 0.1f});
        QEInkyChain* chain = figures[n]->GetInkyChain(figures[n]->NewInkyChain());
        figures[n]->AddActorToInkyChain(chain, shin, 0);
        figures[n]->AddActorToInkyChain(chain, foot, 1);
    }
    QEFigure* plain = s.NewFigure("Figure 3", 3);
    plain->SetInternalName("Figure 3");
    s.Root(plain, "hip", {0, 1, 0}, {0, 0.9f, 0});

    QESceneRef tree;
    ASSERT_EQ(QESearch(0, 0).PerformSceneSearch(&s.scene, &tree), 0);
    ASSERT_EQ(tree.mChildren.size(), 3u);
    EXPECT_EQ(tree.mChildren[2]->mIkChainsRoot, nullptr) << "no chains, no root";
    // The reference tree holds the root through a smart pointer, so this raw pointer is good only
    // while the tree exists and is not searched anew.
    QEIkChainsRootRef* root = tree.mChildren[0]->mIkChainsRoot.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetType(), 0x800005du);
    EXPECT_STREQ(root->GetInternalName(), "IKChains");
    EXPECT_EQ(root->mFigure, figures[0]);

    // The tag comes back as a new object that the caller owns, here through the unique_ptr.
    std::unique_ptr<QESceneObjectNameTag> tag(s.scene.CreateSceneObjectNameTag(root));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mKind, 3);
    auto* rootTag = dynamic_cast<QEIkChainsRootNameTag*>(tag.get());
    ASSERT_NE(rootTag, nullptr);
    EXPECT_STREQ(rootTag->mName.c_str(), "IKChains");
    EXPECT_STREQ(rootTag->mFigure.mName.c_str(), "Figure 1");
    EXPECT_EQ(rootTag->mFigure.mFigureNum, 1);

    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*tag, &tree), root);
    // The search may start at a figure's own node as well as at the top of the tree.
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*rootTag, tree.mChildren[0].get()), root);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*rootTag, tree.mChildren[1].get()), nullptr)
        << "another figure's tree";
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*tag, nullptr), nullptr);
    // The chain root is reached through a reference tree, so without one even a valid tag finds
    // nothing.
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*tag), nullptr) << "kind 3 needs a tree";
    // Figure 2's root has a tag of its own that finds it, not Figure 1's.
    std::unique_ptr<QESceneObjectNameTag> second(
        s.scene.CreateSceneObjectNameTag(tree.mChildren[1]->mIkChainsRoot.get()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*second, &tree), tree.mChildren[1]->mIkChainsRoot.get());
}

}  // namespace
