// The timeline: frame clamping, frame count changes, playback against a manual clock, output
// sizes, time codes and the movie box.
#include "QEngine/QEMovie.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESound.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Keeps the scene events in the order they arrive. The using line brings back the base class's
// other HandleEvent overload, which the override would otherwise hide.
class EventLog : public QESceneObjectHandler {
public:
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

// Building a scene makes its timeline gMovie. TearDown runs after the test's local scenes are
// gone, so restoring the pointer here keeps it from being left on a destroyed timeline.
struct MovieTest : ::testing::Test {
    void SetUp() override { saved = gMovie; }
    void TearDown() override { gMovie = saved; }
    QEMovie* saved = nullptr;
};

// A sound that records the calls the timeline makes.
class RecordingSound : public BSound {
public:
    void Start(int32_t) override { calls.push_back("start"); }
    void Stop() override { calls.push_back("stop"); }
    void PrepareRange(int32_t a, int32_t b) override
    {
        calls.push_back("prepare " + std::to_string(a) + " " + std::to_string(b));
    }
    // Only a reference is held, so the vector has to outlive the sound. The test declares it
    // before the scene for that reason.
    std::vector<std::string>& calls;
    explicit RecordingSound(std::vector<std::string>& log) : calls(log) {}
};

}  // namespace

TEST_F(MovieTest, SceneMakesItsTimelineTheCurrentOne)
{
    // Declared before the scene, so the handler is still there while the scene is destroyed.
    EventLog log;
    QEScene scene(nullptr, &log);
    ASSERT_NE(scene.mMovie, nullptr);
    EXPECT_EQ(gMovie, scene.mMovie);
    // A scene's timeline starts with a single frame, which is why the other tests set a count
    // before they do anything else.
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 1);
    EXPECT_EQ(scene.mMovie->mFrameEventCode, 1072);
    EXPECT_EQ(scene.mMovie->mOutputType, 1);
    EXPECT_EQ(scene.mMovie->GetFramesPerSecond(), 30);
    EXPECT_TRUE(scene.mMovie->mLoopMode);
    EXPECT_TRUE(scene.mMovie->mRealTimePlayback);
    EXPECT_EQ(scene.mMovie->OutputWidthWithoutResolution(), 640);
    EXPECT_EQ(scene.mMovie->OutputHeightWithoutResolution(), 480);
}

TEST_F(MovieTest, SetCurrentFrameClamps)
{
    QEMovie movie(nullptr);
    // With 100 frames the valid range is 0 to 99. Requests outside it are pulled to the nearer
    // end, and a fraction inside it, such as 12.5, is kept.
    movie.IMovie(100, 1072);
    struct Case {
        float asked, stored;
    } cases[] = {{250.0f, 99.0f}, {-3.5f, 0.0f}, {12.5f, 12.5f}, {99.0f, 99.0f}};
    for (const Case& c : cases) {
        movie.SetCurrentFrame(c.asked, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        EXPECT_FLOAT_EQ(movie.GetCurrentFrame(), c.stored) << c.asked;
    }
    // The last case left the timeline on 99, so asking for 99 again is no change even with
    // kFrameMarkChanged. Moving to 4 is one.
    movie.ClearFrameChanged();
    movie.SetCurrentFrame(99.0f, kFrameMarkChanged, kFrameNoInterpolation, kFrameKeepMaterials);
    EXPECT_FALSE(movie.CheckFrameChanged());
    movie.SetCurrentFrame(4.0f, kFrameMarkChanged, kFrameNoInterpolation, kFrameKeepMaterials);
    EXPECT_TRUE(movie.CheckFrameChanged());
    EXPECT_EQ(movie.GetEndFrame(), 99);
}

TEST_F(MovieTest, SetNumbFramesKeepsLoopAndFrameInside)
{
    // The starting loop and frame, the new count, then the expected result and state. Cutting 100
    // to 60 trims a loop end of 99 to 59, but a loop that starts at 70 is reset to 0 to 59. Frame
    // 80 goes to 0, not to the new last frame. An unchanged count returns -1 and a count of 0
    // returns -2, both with nothing altered.
    struct Case {
        int loopStart, loopEnd;
        float frame;
        int count;
        int result, expStart, expEnd;
        float expFrame;
    } cases[] = {
        {0, 99, 80.0f, 60, 0, 0, 59, 0.0f},   {10, 50, 20.0f, 60, 0, 10, 50, 20.0f},
        {70, 90, 20.0f, 60, 0, 0, 59, 20.0f}, {0, 99, 80.0f, 100, -1, 0, 99, 80.0f},
        {0, 99, 80.0f, 0, -2, 0, 99, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EventLog log;
        QEScene scene(nullptr, &log);
        QEMovie& movie = *scene.mMovie;
        movie.SetNumbFrames(100, kFrameCountQuiet);
        movie.SetLoopStart(c.loopStart);
        movie.SetLoopEnd(c.loopEnd);
        movie.SetCurrentFrame(c.frame, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        // The setup sends events of its own, so they are dropped and only those of the call under
        // test are compared.
        log.events.clear();
        EXPECT_EQ(movie.SetNumbFrames(c.count, kFrameCountWarnShrink), c.result);
        EXPECT_EQ(movie.mLoopStart, c.expStart);
        EXPECT_EQ(movie.mLoopEnd, c.expEnd);
        EXPECT_FLOAT_EQ(movie.GetCurrentFrame(), c.expFrame);
        if (c.result == 0) {
            EXPECT_EQ(movie.mOutputEndFrame, c.count - 1);
            // When asked to warn, the shrink sends 1119 first and then 1177 for the new count.
            EXPECT_EQ(log.events, (std::vector<long>{1119, 1177}));
        } else {
            EXPECT_TRUE(log.events.empty());
        }
    }
    // Quiet, a shrink tells only of the new count.
    EventLog log;
    QEScene scene(nullptr, &log);
    scene.mMovie->SetNumbFrames(100, kFrameCountQuiet);
    log.events.clear();
    EXPECT_EQ(scene.mMovie->SetNumbFrames(60, kFrameCountQuiet), 0);
    EXPECT_EQ(log.events, (std::vector<long>{1177}));
}

TEST_F(MovieTest, ShorterTimelineRefitsChannelKeys)
{
    QEScene scene(nullptr, nullptr);
    scene.mMovie->SetNumbFrames(100, kFrameCountQuiet);
    QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(actor, false, false);
    QEParm* parm = new QEParm(0x80001, &scene, nullptr);
    parm->IParm("xRotate", 0, 1, actor, 0);
    actor->AddParm(parm);
    for (int f : {0, 10, 40, 50})
        parm->GetInterp()->SetKeyFrame(f, 1.0f);
    // Frames now run from 0 to 29, so keys 40 and 50 no longer fit. Three keys remain: 0, 10 and
    // one on the new last frame, 29.
    scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
    ASSERT_EQ(parm->GetInterp()->GetNumbKeys(), 3);
    EXPECT_EQ(parm->GetInterp()->GetKey(2)->frame, 29);
    // The channel is removed and destroyed while its actor and scene still exist.
    actor->DeleteParm(parm);
}

TEST_F(MovieTest, RealTimePlaybackSkipsFramesToKeepTime)
{
    struct Case {
        bool realTime;
        // In real time 100 ms at 30 frames per second is 3 frames, so each step jumps by 3. With
        // real time off, each step shows the next frame however long it took.
        std::vector<float> expected;
    } cases[] = {
        // Each displayed frame takes 100 ms at 30 frames per second.
        {true, {3, 6, 9, 12}},
        {false, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realTime);
        QEScene scene(nullptr, nullptr);
        QEMovie& movie = *scene.mMovie;
        movie.SetNumbFrames(100, kFrameCountQuiet);
        movie.SetLoopEnd(99);
        movie.mRealTimePlayback = c.realTime;
        uint32_t now = 10000;
        // The clock reads now by reference, so adding to now is all it takes to let time pass.
        movie.SetClock([&now] { return now; });
        // Called after SetClock, so that playback is timed from the manual clock's 10000 and the
        // first step sees exactly 100 ms.
        movie.PreLoop();
        std::vector<float> shown;
        for (int i = 0; i < 4; ++i) {
            now += 100;
            movie.Step();
            shown.push_back(movie.GetCurrentFrame());
        }
        EXPECT_EQ(shown, c.expected);
    }
}

TEST_F(MovieTest, LoopingWrapCarriesOvershootIntoTheLoop)
{
    QEScene scene(nullptr, nullptr);
    QEMovie& movie = *scene.mMovie;
    movie.SetNumbFrames(100, kFrameCountQuiet);
    movie.SetLoopStart(0);
    movie.SetLoopEnd(9);
    movie.SetCurrentFrame(9.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    uint32_t now = 50000;
    movie.SetClock([&now] { return now; });
    movie.PreLoop();
    ASSERT_TRUE(movie.mLooping);
    // The clock already stands at frame 11.
    now += 2 * 1000 / 30 + 1;
    movie.Step();
    EXPECT_FLOAT_EQ(movie.GetCurrentFrame(), 1.0f);
}

TEST_F(MovieTest, NonLoopingPlaybackStopsAndReturnsToItsStart)
{
    QEScene scene(nullptr, nullptr);
    QEMovie& movie = *scene.mMovie;
    movie.SetNumbFrames(20, kFrameCountQuiet);
    movie.mLoopMode = false;
    movie.SetLoopEnd(5);
    movie.SetCurrentFrame(2.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    uint32_t now = 0;
    // Loop runs until playback ends by itself, so the test can't move the clock between steps.
    // Each reading therefore adds 40 ms, a little over one frame.
    movie.SetClock([&now] { return now += 40; });
    movie.Loop();
    EXPECT_FALSE(movie.mPlaying);
    // Playback began at frame 2 and ran to the loop end at 5. It returns to where it began, not to
    // the loop start.
    EXPECT_FLOAT_EQ(movie.GetCurrentFrame(), 2.0f);
}

TEST_F(MovieTest, SoundIsFittedToTheRateAndDriven)
{
    std::vector<std::string> calls;
    QEScene scene(nullptr, nullptr);
    QEMovie& movie = *scene.mMovie;
    movie.SetNumbFrames(100, kFrameCountQuiet);
    movie.SetLoopEnd(99);
    RecordingSound* sound = new RecordingSound(calls);
    sound->mSampleRate = 44100;
    // Two seconds of samples: 60 frames at 30 per second, ending on frame 59. Changing the rate to
    // 24 refits the sound to 48 frames.
    sound->mSampleCount = 44100 * 2;
    movie.SetSound(sound);
    EXPECT_EQ(sound->mLengthInFrames, 60);
    EXPECT_EQ(sound->mEndTime.frame, 59);
    movie.SetFramesPerSecond(24);
    EXPECT_EQ(sound->mLengthInFrames, 48);
    movie.PreLoop();
    // The range handed to the sound counts from 1, so its 48 frames are 1 to 48 and not 0 to 47.
    EXPECT_EQ(calls.back(), "prepare 1 48");
    movie.Stop(false);
    EXPECT_EQ(calls.back(), "stop");
    movie.ClearSound();
    EXPECT_EQ(movie.GetSound(), nullptr);
}

TEST_F(MovieTest, OutputSizeFollowsResolution)
{
    QEMovie movie(nullptr);
    movie.mViewWidth = 333;
    // The stored size of 640 by 480 is scaled by the resolution to 320 by 240. A resolution of 0
    // means that the view's width is used instead, here 333.
    movie.mResolution = 0.5f;
    EXPECT_EQ(movie.OutputWidth(), 320);
    EXPECT_EQ(movie.OutputHeight(), 240);
    movie.mResolution = 0.0f;
    EXPECT_EQ(movie.OutputWidth(), 333);
}

TEST_F(MovieTest, FlashParmsCopyColoursOnlyWhenRead)
{
    QEMovie movie(nullptr);
    QEFlashExportParms src;
    src.mNumColors = 2;
    src.mColors[0] = 0xff0000;
    src.mColors[1] = 0x00ff00;
    src.mLineWidth = 3.0f;
    // The line width is copied but the colours are not, because a fresh set of parameters has
    // mColorsUnset raised. Clearing it lets the second call copy them.
    movie.SetFlashParms(&src);
    EXPECT_FLOAT_EQ(movie.GetFlashParms(nullptr)->mLineWidth, 3.0f);
    EXPECT_EQ(movie.GetFlashParms(nullptr)->mColors[0], 0u);
    src.mColorsUnset = false;
    movie.SetFlashParms(&src);
    EXPECT_EQ(movie.GetFlashParms(nullptr)->mColors[1], 0x00ff00u);
    QEFlashExportParms out;
    // Given a pointer, GetFlashParms fills that object and returns it. Given null, it returns the
    // timeline's values.
    EXPECT_EQ(movie.GetFlashParms(&out), &out);
    EXPECT_EQ(out.mNumColors, 2);
}

TEST(MovieFunctions, CalcTimeCode)
{
    // 108030 frames at 30 per second are 108000 for one hour plus 30 for one second. 24 * 61 + 5
    // is one minute, one second and 5 frames. A rate of 0 can't be divided by and gives all zeros.
    struct Case {
        int fps, frame;
        long h, m, s, f;
    } cases[] = {
        {30, 108030, 1, 0, 1, 0}, {0, 500, 0, 0, 0, 0}, {24, 24 * 61 + 5, 0, 1, 1, 5}, {25, 24, 0, 0, 0, 24}};
    for (const Case& c : cases) {
        // Starting from -1 shows that all four outputs are written, even when the result is zero.
        long h = -1, m = -1, s = -1, f = -1;
        CalcTimeCode(c.fps, c.frame, &h, &m, &s, &f);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(f, c.f);
    }
}

TEST(MovieFunctions, CalcMovieBoxCentresTheBoxRatio)
{
    // Rect lists top, left, bottom, right. A 4:3 box in a frame 400 wide and 100 high is 133 wide
    // and starts at (400 - 133) / 2, cut to 133, so it ends at 266. In a frame 100 wide and 400
    // high it is 75 high and runs from 162 to 237.
    struct Case {
        Rect frame, box, expected;
    } cases[] = {
        {{0, 0, 100, 400}, {0, 0, 480, 640}, {0, 133, 100, 266}},
        {{0, 0, 400, 100}, {0, 0, 480, 640}, {162, 0, 237, 100}},
    };
    for (const Case& c : cases) {
        // CalcMovieBox takes pointers and writes its result over the box, so it works on copies
        // and the case stays as listed.
        Rect frame = c.frame, box = c.box;
        CalcMovieBox(&frame, &box);
        EXPECT_EQ(box.top, c.expected.top);
        EXPECT_EQ(box.left, c.expected.left);
        EXPECT_EQ(box.bottom, c.expected.bottom);
        EXPECT_EQ(box.right, c.expected.right);
    }
}
