// The timeline's key operations over the selected actor, the current figure and the whole scene:
// searches, wrapping, key ranges, layer offsets, key edits, retiming and the events they send.
#include "LayerFixtures.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMovie.h"
#include "SceneFixtures.h"

#include <gtest/gtest.h>

namespace qemoviekeys_test {

namespace {

// Records the events sent for the scene as a whole, in order, so a test can compare the exact
// list. Events about a single object go to the base class and stay out of the list.
class SceneEvents : public QESceneObjectHandler {
public:
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    long HandleEvent(QESceneObject* object, long event, float (*m)[4]) override
    {
        return QESceneObjectHandler::HandleEvent(object, event, m);
    }
    std::vector<long> events;
};

// Gives each test a scene whose actor is selected and has one channel, xTran. Tests that need an
// unselected actor, a figure or a layer change that state themselves.
class MovieKeysTest : public ::testing::Test {
protected:
    // s is declared before selected, so the selection is saved after the scene is built and before
    // the body replaces it.
    explicit MovieKeysTest(int frames = 30) : s(frames), selected(gSelectedActor)
    {
        gSelectedActor = s.actor;
        s.scene.mHandler = &events;
        channel = s.Channel("xTran");
    }
    // events is declared after s and so is destroyed first. Without this line the scene would be
    // torn down while pointing at a handler that is already gone.
    ~MovieKeysTest() override { s.scene.mHandler = nullptr; }
    // Keys each frame f with the value f + 1, so the key at frame 20 holds 21 and can be told
    // apart after a move. It leaves the current frame at the last one keyed, so tests set their
    // own frame afterwards. A channel also has a key at frame 0 even when it isn't listed.
    void Keys(QEParm* p, std::vector<int> frames)
    {
        for (int f : frames) {
            s.Frame(static_cast<float>(f));
            p->SetValue(static_cast<float>(f) + 1.0f);
        }
    }
    QEMovie& Movie() { return *s.scene.mMovie; }

    LayerScene s;
    Restore<QEActor3D*> selected;
    SceneEvents events;
    QEParm* channel = nullptr;
};

struct SearchCase {
    const char* name;
    float current;
    int next, prev;
    int rangePrev, rangeNext;
    // Reading the range leaves the timeline on a whole frame, so 12.5 is expected to become 12.
    float frameAfterRange;
};

class KeySearchCases : public MovieKeysTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(KeySearchCases, NearestKeysAroundTheCurrentFrame)
{
    const SearchCase& c = GetParam();
    Keys(channel, {0, 10, 20});
    s.Frame(c.current);
    EXPECT_EQ(Movie().GetNextKey(0), c.next);
    EXPECT_EQ(Movie().GetPrevKey(0), c.prev);
    // No search can return -7, so an output left untouched would show.
    int prev = -7, next = -7;
    Movie().GetCurrentKeyRange(0, &prev, &next);
    EXPECT_EQ(prev, c.rangePrev);
    EXPECT_EQ(next, c.rangeNext);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), c.frameAfterRange);
}

// With keys at 0, 10 and 20, a range starts at the current key itself, while the previous-key
// search looks strictly before it: at 10 the range is 10 to 20 but the previous key is 0. From the
// last key on, the next key is the current frame and the range shrinks to that one frame.
INSTANTIATE_TEST_SUITE_P(Frames, KeySearchCases,
                         ::testing::Values(SearchCase{"OnAKey", 10, 20, 0, 10, 20, 10},
                                           SearchCase{"BetweenKeys", 12.5f, 20, 10, 10, 20, 12},
                                           SearchCase{"OnTheLastKey", 20, 20, 10, 20, 20, 20},
                                           SearchCase{"AfterTheLastKey", 25, 25, 20, 25, 25, 25},
                                           SearchCase{"OnTheFirstKey", 0, 10, 0, 0, 10, 0}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MovieKeysTest, NextKeyAfterTheLastGoesToFrameZero)
{
    Keys(channel, {0, 10, 20});
    s.Frame(20.0f);
    // GetNextKey would answer 20 here, as there is no later key. NextKey takes that as the end and
    // goes to frame 0.
    Movie().NextKey(0);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 0.0f);
    Movie().NextKey(0);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 10.0f);
    EXPECT_EQ(events.events, (std::vector<long>{1072, 1072}));  // the timeline's frame event
}

TEST_F(MovieKeysTest, PrevKeyAtFrameZeroWrapsToTheLastKey)
{
    // The last key sits on 29, the last frame of a 30-frame timeline, so wrapping must include
    // that frame in its search.
    Keys(channel, {0, 10, 29});
    s.Frame(0.0f);
    Movie().PrevKey(0);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 29.0f);
    Movie().PrevKey(0);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 10.0f);
}

TEST_F(MovieKeysTest, WithoutASelectedActor)
{
    Keys(channel, {0, 10});
    gSelectedActor = nullptr;
    s.Frame(5.0f);
    // With nothing to search, the next key is the current frame and the previous key is 0.
    EXPECT_EQ(Movie().GetNextKey(0), 5);
    EXPECT_EQ(Movie().GetPrevKey(0), 0);
    EXPECT_EQ(Movie().GetCurrentInterp(), nullptr);
    int prev = -1, next = -1;
    Movie().GetCurrentKeyRange(0, &prev, &next);
    // The outputs keep what the caller put in them, so callers have to initialise both.
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(next, -1);
    // GetPrevKey answers 0 in this state, yet PrevKey must not move the timeline there.
    Movie().PrevKey(0);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 5.0f);
}

TEST_F(MovieKeysTest, TheFiguresActorsComeInWhenAsked)
{
    Keys(channel, {0, 10});
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* arm = s.NewActor("arm");
    figure.mActorList.Append(arm);
    s.scene.mCurrentFigure = &figure;
    // At frame 5 the selected actor has keys at 0 and 10, the arm at 3 and 7. With argument 1 the
    // nearest of both sets wins, giving 7 and 3; with 0 only the selected actor counts, giving 10
    // and 0.
    Keys(s.Channel("xRot", arm), {7, 3});
    s.Frame(5.0f);
    EXPECT_EQ(Movie().GetNextKey(1), 7);
    EXPECT_EQ(Movie().GetNextKey(0), 10);
    EXPECT_EQ(Movie().GetPrevKey(1), 3);
    EXPECT_EQ(Movie().GetPrevKey(0), 0);
    // The figure is a local object and the scene outlives it, so the scene's pointer is cleared.
    // The arm is taken off the list so that the figure is destroyed without it.
    s.scene.mCurrentFigure = nullptr;
    figure.mActorList.RemoveAt(0, figure.mActorList.Count());
}

TEST_F(MovieKeysTest, SceneWideSearchesVisitFiguresAndFreeActors)
{
    QEFigure* figure = new QEFigure(QESceneObject::kFigureID, &s.scene, nullptr);
    s.scene.mFigureList.Append(figure);
    QEActor3D* leg = s.NewActor("leg");
    figure->mActorList.Append(leg);
    Keys(s.Channel("yRot", leg), {14});
    QEActor3D* prop = s.NewActor("box");
    Keys(s.Channel("zTran", prop), {6, 21});
    // Nothing is selected, so the answers can't come from the selection: 14 is found through the
    // figure's list and 6 on an actor that belongs to no figure.
    gSelectedActor = nullptr;
    s.Frame(8.0f);
    EXPECT_EQ(Movie().GetNextKeyAll(), 14);
    EXPECT_EQ(Movie().GetPrevKeyAll(), 6);
    Movie().NextKeyAll();
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 14.0f);
    figure->mActorList.RemoveAt(0, figure->mActorList.Count());
}

class LayerKeysTest : public MovieKeysTest {
protected:
    // The layer tests place keys and layers as far out as frame 150, well past the usual 30
    // frames.
    LayerKeysTest() : MovieKeysTest(200) {}
};

TEST_F(LayerKeysTest, ALayerKeyIsReportedAtItsSceneFrame)
{
    Keys(channel, {0, 150});
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(100);
    layer->SetEndFrame(120);
    // Layer keys count from the layer's start: key 5 in a layer starting at 100 stands at scene
    // frame 105.
    LayerScene::Keyed(layer, channel, {{0, 1.0f}, {5, 2.0f}});
    s.Layers().SetCurrentLayer(layer);
    s.Frame(100.0f);
    EXPECT_EQ(Movie().GetNextKey(0), 105);
    s.Frame(112.0f);
    EXPECT_EQ(Movie().GetPrevKey(0), 105);
    // With no current layer the search is back on the channel's own keys, so from frame 112 the
    // next one is 150.
    s.Layers().SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    EXPECT_EQ(Movie().GetNextKey(0), 150);
}

TEST_F(MovieKeysTest, AddKeyKeysEveryChannelWithoutMovingOrTelling)
{
    QEParm* other = s.Channel("yTran");
    s.Frame(6.0f);
    // Cleared first, as setting up the channels may already have raised the flag; the check below
    // then shows that AddKey raised it.
    s.actor->mFlags &= ~kActorKeysChanged;
    Movie().AddKey(s.actor, 0);
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 6}));
    EXPECT_EQ(LayerScene::KeyFrames(other->GetInterp()), (std::vector<int>{0, 6}));
    EXPECT_TRUE(s.actor->mFlags & kActorKeysChanged);
    EXPECT_TRUE(s.scene.mFlags & kSceneParmsChanged);
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 6.0f);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(MovieKeysTest, DelKeyDeletesAtTheCurrentFrameAndSendsTheEvent)
{
    Keys(channel, {0, 4, 9});
    s.Frame(4.0f);
    Movie().DelKey(0);
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 9}));
    EXPECT_EQ(events.events, (std::vector<long>{1072}));
}

TEST_F(MovieKeysTest, DelFigureKeysCutsTheRangeAtTheLastFrame)
{
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* arm = s.NewActor("arm");
    figure.mActorList.Append(arm);
    s.scene.mCurrentFigure = &figure;
    QEParm* rot = s.Channel("xRot", arm);
    Keys(rot, {3, 5, 12, 29});
    Keys(channel, {12});  // the selected actor is outside the figure: kept
    s.Frame(8.0f);
    // The deletion may switch redrawing while it works, so the state before it is kept to check
    // that it comes back unchanged.
    const unsigned char redraw = reDrawOff;
    // The end is cut from 1000 to 29 and both ends count, so keys 5, 12 and 29 go while 0 and 3
    // stay.
    Movie().DelFigureKeys(5, 1000);
    EXPECT_EQ(LayerScene::KeyFrames(rot->GetInterp()), (std::vector<int>{0, 3}));
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 12}));
    EXPECT_FLOAT_EQ(Movie().GetCurrentFrame(), 8.0f);
    EXPECT_EQ(reDrawOff, redraw);
    EXPECT_EQ(events.events, (std::vector<long>{1072}));
    s.scene.mCurrentFigure = nullptr;
    figure.mActorList.RemoveAt(0, figure.mActorList.Count());
}

TEST_F(MovieKeysTest, RetimeMapsTheKeysAndRejectsReversedRanges)
{
    Keys(channel, {0, 10, 20});
    // The source range is reversed here and the target range in the next call. Either one makes
    // the call do nothing.
    Movie().RetimeFigureRange(10, 5, 0, 10);
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 10, 20}));
    Movie().RetimeFigureRange(0, 10, 10, 5);
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 10, 20}));
    // Frame 20 maps to 10 + (20 - 10) * 18 / 10 = 28, while 10 stays and key 0 lies outside the
    // range. The key takes its value 21 along.
    Movie().RetimeFigureRange(10, 20, 10, 28);
    EXPECT_EQ(LayerScene::KeyFrames(channel->GetInterp()), (std::vector<int>{0, 10, 28}));
    EXPECT_FLOAT_EQ(channel->GetInterp()->GetKey(2)->value, 21.0f);
}

TEST_F(LayerKeysTest, RetimeMovesLayerKeysInLayerFramesAndGrowsTheLayer)
{
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(5);
    layer->SetEndFrame(20);
    QELayerInterp* li = LayerScene::Keyed(layer, channel, {{5, 1.0f}, {15, 2.0f}});
    // The arguments are scene frames. Layer keys 5 and 15 stand at 10 and 20, so 20 moves to 30,
    // which is 25 in the layer. That passes the layer's end of 20, so the end grows to 30.
    Movie().RetimeFigureRange(10, 20, 10, 30);
    EXPECT_GE(li->FindKeyIndex(25), 0);
    EXPECT_LT(li->FindKeyIndex(15), 0);
    EXPECT_EQ(layer->mEndFrame, 30);
}

TEST_F(MovieKeysTest, RangeInterpolationSettings)
{
    Keys(channel, {0, 10, 20});
    Movie().SetRangeInterpParms(0, 0, 20, 1, 0, kKeyLinear, 0.5f);
    const QEInterp* t = channel->GetInterp();
    EXPECT_TRUE(t->GetKey(0)->flags & kKeyLinear);
    EXPECT_TRUE(t->GetKey(1)->flags & kKeyLinear);
    // The break is set on the first key of the range but not on the key at its end, frame 20.
    EXPECT_TRUE(t->GetKey(0)->flags & kKeyBreak);
    EXPECT_FALSE(t->GetKey(2)->flags & kKeyBreak);
    EXPECT_FLOAT_EQ(t->GetKey(0)->slack, 0.5f);
    EXPECT_EQ(Movie().GetCurrentInterp(), channel->GetInterp());
}

TEST_F(MovieKeysTest, InterpolateFigureVisitsTheFigureThenTheSelectedActor)
{
    CallLog log;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    RecordingActor a("a", &log, QESceneObject::kBodyPartID, &s.scene);
    RecordingActor b("b", &log, QESceneObject::kBodyPartID, &s.scene);
    RecordingActor picked("picked", &log, QESceneObject::kBodyPartID, &s.scene);
    figure.mActorList.Append(&a);
    figure.mActorList.Append(&b);
    gSelectedActor = &picked;
    Movie().InterpolateFigure();  // no current figure: nothing
    EXPECT_TRUE(log.empty());
    s.scene.mCurrentFigure = &figure;
    Movie().InterpolateFigure();
    Movie().InterpolateActor();
    EXPECT_EQ(log, (CallLog{"interp:a", "interp:b", "interp:picked", "interp:picked"}));
    // picked is a local object, so the selection goes back to the scene's actor before picked is
    // destroyed.
    s.scene.mCurrentFigure = nullptr;
    gSelectedActor = s.actor;
    figure.mActorList.RemoveAt(0, figure.mActorList.Count());
}

}  // namespace

}  // namespace qemoviekeys_test
