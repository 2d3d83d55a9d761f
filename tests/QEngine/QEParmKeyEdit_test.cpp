// Key edits of channels over frame ranges: reduction, interval keys, moves, negation, one value
// at all keys, key searches (with layer offsets) and range deletion order.
#include "Base/BGeom.h"
#include "LayerFixtures.h"
#include "QEngine/QEParm.h"

#include <gtest/gtest.h>

namespace {

// Keys the channel at each (frame, value).
void KeyAt(LayerScene& s, QEParm* p, std::vector<std::pair<int, float>> keys)
{
    // Each pair moves the timeline before setting, because SetValue keys whatever frame is
    // current. The timeline is left on the last pair's frame, so tests that care about the
    // position call s.Frame again afterwards.
    for (const auto& k : keys) {
        s.Frame(static_cast<float>(k.first));
        p->SetValue(k.second);
    }
}

// The keys are set in list order, first and last go to AutoReduceKeys, and expected lists the key
// frames of the whole channel afterwards, including those outside the range.
struct ReduceCase {
    const char* name;
    std::vector<std::pair<int, float>> keys;
    int first, last;
    std::vector<int> expected;
};

class AutoReduceTest : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(AutoReduceTest, KeepsOnlyKeysOffTheLine)
{
    const ReduceCase& c = GetParam();
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, c.keys);
    p->AutoReduceKeys(c.first, c.last);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), c.expected);
}

// Frames 0 to 3 lie on one straight line and frame 4 drops back to 0, so frame 3 is the corner.
// Reducing 0 to 4 can drop 1 and 2 but has to keep 0, 3 and 4.
const std::vector<std::pair<int, float>> kRamp = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}};

// The range 3 to 4 holds two keys with nothing between them, so all five keys stay. A start of 10,
// past the last key at 4, gives the same result as reducing the whole ramp. In WithinTolerance the
// middle key is 0.05 above the line from (0, 0) to (2, 2), and that is close enough to be dropped.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AutoReduceTest,
    ::testing::Values(ReduceCase{"WholeRange", kRamp, 0, 4, {0, 3, 4}},
                      ReduceCase{"TwoKeysInRange", kRamp, 3, 4, {0, 1, 2, 3, 4}},
                      ReduceCase{"StartAfterLastKey", kRamp, 10, 20, {0, 3, 4}},
                      ReduceCase{"TwoBaseKeys", {{0, 0}, {5, 5}}, 0, 5, {0, 5}},
                      ReduceCase{"WithinTolerance", {{0, 0}, {1, 1.05f}, {2, 2}}, 0, 2, {0, 2}}),
    [](const ::testing::TestParamInfo<ReduceCase>& info) { return std::string(info.param.name); });

TEST(ParmKeyEditTest, AutoReduceBreaksSplineKeysAtSteepSegments)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, kRamp);
    p->AutoReduceKeys(0, 4);
    const QEInterp* t = p->GetInterp();
    // The reduced ramp has keys at 0, 3 and 4, so index 1 below is the corner at frame 3. The
    // assertion also keeps the GetKey calls within the list.
    ASSERT_EQ(t->GetNumbKeys(), 3);
    // Masking with both flags and comparing with both demands that the two are set together; other
    // flags on the key are ignored.
    EXPECT_EQ(t->GetKey(0)->flags & (kKeySpline | kKeyBreak), kKeySpline | kKeyBreak);
    EXPECT_EQ(t->GetKey(1)->flags & (kKeySpline | kKeyBreak), kKeySpline | kKeyBreak);
}

// The expected list covers the whole channel, so keys before the range show up in it as well.
struct IntervalCase {
    const char* name;
    int first, last, interval;
    std::vector<int> expected;
};

class IntervalKeysTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalKeysTest, KeysEveryIntervalBelowTheEnd)
{
    const IntervalCase& c = GetParam();
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // Gives the channel a key on each frame from 0 to 10, with the value equal to the frame, so
    // any frame absent afterwards was removed by CreateIntervalKeys.
    for (int f = 0; f <= 10; ++f)
        KeyAt(s, p, {{f, static_cast<float>(f)}});
    p->CreateIntervalKeys(c.first, c.last, c.interval);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), c.expected);
}

// Steps count from the start of the range, and the end keeps its key even when no step lands on
// it. FiveFromTwo keeps 2 and 2 + 5 = 7, the next step of 12 is past the end, 10 stays as the end,
// and 0 and 1 are untouched because they precede the range. A range whose start equals its end
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Intervals, IntervalKeysTest,
    ::testing::Values(IntervalCase{"Three", 0, 10, 3, {0, 3, 6, 9, 10}},
                      IntervalCase{"FiveFromTwo", 2, 10, 5, {0, 1, 2, 7, 10}},
                      IntervalCase{"OneKeepsAll", 0, 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      IntervalCase{"EmptyRange", 4, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

TEST(ParmKeyEditTest, IntervalOneAddsKeysOnEveryFrame)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // With keys just at the two ends, the call has to create the five frames between them; the
    // parameterized cases above start from a full channel and can show removal alone.
    KeyAt(s, p, {{0, 0.0f}, {6, 6.0f}});
    p->CreateIntervalKeys(0, 6, 1);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(ParmKeyEditTest, IsValueAllKeysReturnsTheTimelineToItsFrame)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{0, 2.0f}, {5, 2.0f}, {9, 3.0f}});
    // A fractional frame that holds no key makes a timeline left on a key, or rounded to a whole
    // frame, show up in the check below.
    s.Frame(7.5f);
    EXPECT_FALSE(p->IsValueAllKeys(2.0f));
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 7.5f);
    // Rewrites the key at 9 so that the three values agree. KeyAt also moves the timeline to 9,
    // which is why the frame is set to 7.5 again.
    KeyAt(s, p, {{9, 2.0f}});
    s.Frame(7.5f);
    EXPECT_TRUE(p->IsValueAllKeys(2.0f));
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 7.5f);
    // IParm is not called on this channel, so it has not been given its default key; the answer
    // for such a channel is true.
    QEParm bare(0x80001, &s.scene, nullptr);
    EXPECT_TRUE(bare.IsValueAllKeys(1.0f));
}

TEST(ParmKeyEditTest, SetValueAllKeysWritesTheChannelsOwnKeys)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{0, 1.0f}, {4, 2.0f}, {8, 3.0f}});
    // The layer is made current without including the channel. The call must write the three keys
    // of the channel itself, leave the channel out of the layer, and put back the current layer,
    // the scene flag and the frame.
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    s.Layers().SetCurrentLayer(layer);
    s.Frame(6.0f);
    p->SetValueAllKeys(5.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(p->GetInterp()->GetKey(i)->value, 5.0f);
    EXPECT_EQ(s.scene.CurrentLayer(), layer);
    EXPECT_FALSE(layer->IsObjectIncluded(p));
    EXPECT_EQ(s.scene.mFlags & kSceneCurrentLayerOnly, 0u);
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 6.0f);
}

TEST(ParmKeyEditTest, NegateValueRangeOnlyInsideTheRange)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{0, 1.0f}, {4, 2.0f}, {8, 3.0f}});
    s.Frame(1.0f);
    // Of the keys at 0, 4 and 8, just the one at 4 lies between 2 and 6, so 2 becomes -2 and its
    // neighbours keep their sign.
    p->NegateValueRange(2.0f, 6.0f);
    const QEInterp* t = p->GetInterp();
    EXPECT_FLOAT_EQ(t->GetKey(0)->value, 1.0f);
    EXPECT_FLOAT_EQ(t->GetKey(1)->value, -2.0f);
    EXPECT_FLOAT_EQ(t->GetKey(2)->value, 3.0f);
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 1.0f);
}

// start is the bound the search begins with. The search overwrites it when it finds a nearer key
// and leaves it alone otherwise, so a caller can pass one variable through several channels and
// end with the nearest key.
struct SearchCase {
    const char* name;
    float current;
    int32_t start;
    bool next;
    int32_t expected;
};

class KeySearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(KeySearchTest, NarrowsTheRunningFrame)
{
    const SearchCase& c = GetParam();
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{0, 1.0f}, {10, 2.0f}, {20, 3.0f}});
    s.Frame(c.current);
    int32_t frame = c.start;
    if (c.next)
        p->FindNextKey(&frame);
    else
        p->FindPrevKey(&frame);
    EXPECT_EQ(frame, c.expected);
}

// The keys are at 0, 10 and 20. From 10 with bound 29 the next key is 20, but with bound 15 the
// key at 20 is too far and 15 stays. From 15 with bound 12 the previous key at 10 is not above the
// bound, so 12 stays. A key on the current frame itself does not count: from 0 the bound -1 is
// returned unchanged.
INSTANTIATE_TEST_SUITE_P(Searches, KeySearchTest,
                         ::testing::Values(SearchCase{"NextFound", 10, 29, true, 20},
                                           SearchCase{"NextNotBetween", 10, 15, true, 15},
                                           SearchCase{"NextAfterLast", 20, 29, true, 29},
                                           SearchCase{"PrevFound", 10, -1, false, 0},
                                           SearchCase{"PrevBetween", 15, 0, false, 10},
                                           SearchCase{"PrevNotAbove", 15, 12, false, 12},
                                           SearchCase{"PrevBeforeFirst", 0, -1, false, -1}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             // GoogleTest uses this string in the test's name, so it has to be
                             // unique within the suite and made of letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

TEST(ParmKeyEditTest, KeySearchInTheCurrentLayerReportsSceneFrames)
{
    LayerScene s(200);
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{150, 4.0f}});
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(100);
    layer->SetEndFrame(120);
    // Layer keys are stored relative to the layer's start. With the start at 100, frames 0 and 5
    // stand for scene frames 100 and 105, and the search has to add that offset to its answer.
    LayerScene::Keyed(layer, p, {{0, 1.0f}, {5, 2.0f}});
    s.Layers().SetCurrentLayer(layer);
    s.Frame(100.0f);
    int32_t next = 199;
    p->FindNextKey(&next);
    EXPECT_EQ(next, 105);  // the channel's own key at 150 is not consulted
    s.Frame(110.0f);
    int32_t prev = 0;
    p->FindPrevKey(&prev);
    EXPECT_EQ(prev, 105);
}

// Records each call to the virtual DeleteKey and then forwards it, so the order in which
// DeleteKeyRange works can be read while the keys are really deleted.
class LoggingParm : public QEParm {
public:
    using QEParm::QEParm;
    void DeleteKey(int frame) override
    {
        log.push_back(frame);
        QEParm::DeleteKey(frame);
    }
    std::vector<int> log;
};

TEST(ParmKeyEditTest, DeleteKeyRangeGoesFromLastToFirst)
{
    LayerScene s;
    LoggingParm* p = new LoggingParm(0x80001, &s.scene, nullptr);
    p->IParm("xTran", 0, 1, s.actor, 0);
    s.actor->AddParm(p);
    // Both ends are included. The key at 0 in the list below is the default one that IParm made.
    p->AddKeyRange(3, 6);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 3, 4, 5, 6}));
    p->DeleteKeyRange(4, 6);
    EXPECT_EQ(p->log, (std::vector<int>{6, 5, 4}));
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 3}));
    // Emptied so that the last check sees just the reversed range, which must delete nothing.
    p->log.clear();
    p->DeleteKeyRange(5, 4);
    EXPECT_TRUE(p->log.empty());
}

TEST(ParmKeyEditTest, DeleteLayerKeyRangeEmptiesTheLayerThenLeavesIt)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(10);
    layer->SetEndFrame(20);
    LayerScene::Keyed(layer, p, {{0, 1.0f}, {3, 2.0f}, {6, 3.0f}});
    // The range is given in scene frames and includes both ends: 13 and 16 are layer frames 3 and
    // 6 with the start at 10, so the key at layer frame 0 remains.
    p->DeleteLayerKeyRange(layer, 13, 16);
    EXPECT_EQ(LayerScene::KeyFrames(layer->FindInterp(p)), (std::vector<int>{0}));
    p->DeleteLayerKey(layer, 10);  // the last key takes the channel out of the layer
    EXPECT_FALSE(layer->IsObjectIncluded(p));
    // The link has two sides, the layer's list of channels and the channel's list of layer
    // interpolators; both must drop it.
    EXPECT_EQ(p->mLayerInterps->Count(), 0);
}

TEST(ParmKeyEditTest, OffsetKeysMovesTheRange)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    KeyAt(s, p, {{0, 1.0f}, {5, 2.0f}, {8, 3.0f}});
    s.Frame(2.0f);
    // Adding 10 takes 5 to 15 and 8 to 18, and the values travel with the keys. The last argument
    // false removes the source keys.
    p->OffsetKeys(5, 8, 10, false);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 15, 18}));
    EXPECT_FLOAT_EQ(p->GetInterp()->GetKey(1)->value, 2.0f);
    EXPECT_FLOAT_EQ(p->GetInterp()->GetKey(2)->value, 3.0f);
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 2.0f);
    // The copies land on 15 - 3 = 12 and 18 - 3 = 15. Frame 15 is both a source and a target, so
    // the list grows by one key and not by two.
    p->OffsetKeys(15, 18, -3, true);  // keeping the sources
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 12, 15, 18}));
}

struct DistanceCase {
    const char* name;
    VERTEX p, a, b;
    float expected;
};

class LineDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(LineDistanceTest, SquaredDistanceFromTheLine)
{
    DistanceCase c = GetParam();
    EXPECT_FLOAT_EQ(Vertex2ToLineSquareDistance(c.p, c.a, c.b), c.expected);
}

// Only x and y count: the point with z = 9 on the diagonal gives 0. From (4, 0) to the line x = y
// the distance is 4 / sqrt(2), whose square is 8. A base of length 2 must not scale the result, so
// a height of 2 gives 4. Two equal line points define no line, and the result is then 0.
INSTANTIATE_TEST_SUITE_P(
    Points, LineDistanceTest,
    ::testing::Values(DistanceCase{"UnitAboveXAxis", {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 1.0f},
                      DistanceCase{"OnTheDiagonal", {2, 2, 9}, {0, 0, 0}, {1, 1, 0}, 0.0f},
                      DistanceCase{"TwoAboveLongBase", {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, 4.0f},
                      DistanceCase{"DiagonalDistance", {4, 0, 0}, {0, 0, 0}, {1, 1, 0}, 8.0f},
                      DistanceCase{"SamePoints", {3, 3, 0}, {1, 1, 0}, {1, 1, 0}, 0.0f}),
    [](const ::testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

}  // namespace
