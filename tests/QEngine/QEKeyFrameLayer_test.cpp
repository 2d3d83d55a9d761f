// Animation layers and key-frame layers: the range rules, keying into the current layer, edit-type
// conversion, adding and removing channels and the key transfers between interpolators.
#include "QEngine/QEKeyFrameLayer.h"

#include "LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

// Tests the frame range of animation layers and the keys that key-frame layers hold for channels.
// Some tests make a layer current and set a channel's value at a scene frame, which keys the
// layer; others place keys directly with LayerScene::Keyed. Keys in a layer count from the layer's
// start while a channel's own keys are scene frames, so most expected lists are shifted by the
// start. The last groups move keys between interpolators, by the free functions or by absorbing a
// whole layer.
struct RangeCase {
    const char* name;
    int length;  // set first (0: a fresh layer)
    int start;
    int expectStart, expectLength, expectEnd;
};

class LayerRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(LayerRangeTest, StartFrameIsClampedToTheTimeline)
{
    const RangeCase& c = GetParam();
    // 30 frames make 29 the last one, the limit the cases below run into.
    LayerScene s(30);
    QEAnimationLayer layer("range", &s.scene);
    // A length of 0 in the table means that SetLength is not called at all, which leaves the layer
    // as constructed.
    if (c.length != 0)
        layer.SetLength(c.length);
    layer.SetStartFrame(c.start);
    EXPECT_EQ(layer.mStartFrame, c.expectStart);
    EXPECT_EQ(layer.mLength, c.expectLength);
    EXPECT_EQ(layer.mEndFrame, c.expectEnd);
}

// The end is start + length - 1. CutAtTheEnd: 10 frames from 25 would end at 34, so the length
// drops to 30 - 25 = 5 and the end is 29. BeyondTheEnd: 40 is pulled back to 29 and one frame is
// left. FreshAt0 stays empty, with length 0 and end -1, whereas Negative is raised to 0 and does
// get a length of 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LayerRangeTest,
    ::testing::Values(RangeCase{"FreshAt5", 0, 5, 5, 1, 5}, RangeCase{"FreshAt0", 0, 0, 0, 0, -1},
                      RangeCase{"BeyondTheEnd", 0, 40, 29, 1, 29}, RangeCase{"Negative", 0, -4, 0, 1, 0},
                      RangeCase{"CutAtTheEnd", 10, 25, 25, 5, 29}, RangeCase{"Fits", 10, 3, 3, 10, 12}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(AnimationLayerTest, LengthAndEndAndInclusion)
{
    LayerScene s(30);
    // A null name is accepted and reads back as an empty string.
    QEAnimationLayer layer(nullptr, &s.scene);
    EXPECT_STREQ(layer.GetName(), "");
    layer.SetStartFrame(6);
    layer.SetEndFrame(2);  // never before the start
    EXPECT_EQ(layer.mEndFrame, 6);
    EXPECT_EQ(layer.mLength, 1);
    // Both ends belong to the range: 6 to 9 is four frames, and 9.5 is already outside.
    layer.SetEndFrame(9);
    EXPECT_EQ(layer.mLength, 4);
    EXPECT_TRUE(layer.IsFrameIncluded(6.0f));
    EXPECT_TRUE(layer.IsFrameIncluded(9.0f));
    EXPECT_FALSE(layer.IsFrameIncluded(9.5f));
    // Emptying the layer also takes the start from 6 back to 0, and the end reads 0, not the -1 of
    // a fresh layer.
    layer.SetLength(0);
    EXPECT_EQ(layer.mStartFrame, 0);
    EXPECT_EQ(layer.mEndFrame, 0);
    EXPECT_TRUE(layer.IncludeFrame(12.7f));  // empty: the range becomes the frame
    EXPECT_EQ(layer.mStartFrame, 12);
    EXPECT_EQ(layer.mLength, 1);
    // An earlier frame moves the start and leaves the end: 4 to 12 is 9 frames.
    EXPECT_TRUE(layer.IncludeFrame(4.0f));
    EXPECT_EQ(layer.mStartFrame, 4);
    EXPECT_EQ(layer.mLength, 9);
    // The switch is static and so shared by all layers. It is turned on again straight after the
    // check, or later tests would run with it off.
    QEAnimationLayer::msIncludeFrames = false;
    EXPECT_FALSE(layer.IncludeFrame(20.0f));
    QEAnimationLayer::msIncludeFrames = true;
    EXPECT_EQ(layer.mEndFrame, 12);
}

TEST(KeyFrameLayerTest, KeyingBeforeTheStartMovesTheStartAndKeepsSceneFrames)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(8);
    s.Layers().SetCurrentLayer(layer);
    // With the layer current, SetValue keys the layer instead of the channel. Scene frames 8 and
    // 12 become 0 and 4, counted from the start at 8.
    s.Frame(8.0f);
    p->SetValue(5.0f);
    s.Frame(12.0f);
    p->SetValue(6.0f);
    QELayerInterp* li = layer->FindInterp(p);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 4}));
    // Frame 3 lies before the start, so the start moves from 8 to 3 and the older keys are pushed
    // up by 5: 0 and 4 become 5 and 9, which are still scene frames 8 and 12.
    s.Frame(3.0f);
    p->SetValue(1.0f);
    EXPECT_EQ(layer->mStartFrame, 3);
    EXPECT_EQ(layer->mEndFrame, 12);
    EXPECT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 5, 9}));
    const std::vector<std::pair<float, float>> expected = {{3, 1}, {8, 5}, {12, 6}};
    for (const auto& fv : expected) {
        s.Frame(fv.first);
        EXPECT_FLOAT_EQ(p->GetValue(), fv.second) << "frame " << fv.first;
    }
    // The channel's own keys were left alone.
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0}));
}

TEST(KeyFrameLayerTest, FirstKeyInALayerSeedsItsEndsWithTheValueBelow)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    // Set while no layer is current, so this 2 is the channel's own value, the one found below the
    // layer.
    p->SetValue(2.0f);
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(10);
    layer->SetEndFrame(20);
    layer->SetEditType(QEAnimationLayer::kAdd);
    s.Layers().SetCurrentLayer(layer);
    s.Frame(15.0f);
    // Frame 15 is key 5 of a layer from 10 to 20. As the first key it also brings keys at both
    // ends, 0 and 10, so that the edit does not spread over the whole range as a constant.
    p->SetValue(7.0f);
    QELayerInterp* li = layer->FindInterp(p);
    ASSERT_NE(li, nullptr);
    ASSERT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 5, 10}));
    EXPECT_FLOAT_EQ(li->GetKey(0)->value, 0.0f);  // add: nothing added at the ends
    EXPECT_FLOAT_EQ(li->GetKey(0)->fullValue, 2.0f);
    // An add layer stores the difference: 7 wanted over 2 below gives 5, while fullValue keeps the
    // 7.
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 5.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->fullValue, 7.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->deltaValue, 5.0f);
    // The seeded ends belong to frames 10 and 20, yet the timeline must still stand at 15
    // afterwards.
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 15.0f);
}

TEST(KeyFrameLayerTest, TheFocusDistanceControlPropKeysItsBaseKeysAndJoinsNoLayer)
{
    LayerScene s(30);
    QEActor3D* prop = s.NewActor("FocusDistanceControl");
    QEParm* z = s.Channel("zTran", prop);
    // A channel of the ordinary actor, set at the same frame with the same layer current, shows
    // that the layer does take keys; only the prop's channel stays out.
    QEParm* other = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(10);
    layer->SetEndFrame(20);
    s.Layers().SetCurrentLayer(layer);
    s.Frame(15.0f);
    z->SetValue(-3.0f);
    other->SetValue(4.0f);
    EXPECT_FALSE(layer->IsObjectIncluded(z));
    EXPECT_TRUE(layer->IsObjectIncluded(other));
    // The key is at 15, a scene frame; in the layer it would have been at 5.
    EXPECT_EQ(LayerScene::KeyFrames(z->GetInterp()), (std::vector<int>{0, 15}));
    EXPECT_FLOAT_EQ(z->GetValue(), -3.0f);
}

TEST(KeyFrameLayerTest, EditTypeSwitchConvertsKeyValues)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    QELayerInterp* li = LayerScene::Keyed(layer, p, {{0, 1.0f}, {4, 2.0f}});
    // The three stored values are made different on purpose, so that each check shows which one
    // was copied into value.
    li->GetKey(0)->fullValue = 11.0f;
    li->GetKey(0)->deltaValue = 21.0f;
    li->GetKey(1)->fullValue = 12.0f;
    li->GetKey(1)->deltaValue = 22.0f;
    // Going to add takes deltaValue (21, 22), going back to replace takes fullValue (11, 12). The
    // original 1 and 2 are not brought back.
    layer->SetEditType(QEAnimationLayer::kAdd);
    EXPECT_FLOAT_EQ(li->GetKey(0)->value, 21.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 22.0f);
    layer->SetEditType(QEAnimationLayer::kReplace);
    EXPECT_FLOAT_EQ(li->GetKey(0)->value, 11.0f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 12.0f);
    layer->SetEditType(QEAnimationLayer::kWeightedAdd);  // other switches leave the values
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 12.0f);
    EXPECT_EQ(layer->mEditType, QEAnimationLayer::kWeightedAdd);
}

TEST(KeyFrameLayerTest, AddParmObjectCopiesTheKeysOfTheRange)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    // Keys the channel itself, no layer being current, with a tenth of the frame as value: 1.4 at
    // frame 14.
    for (int f : {5, 10, 14, 20, 25}) {
        s.Frame(static_cast<float>(f));
        p->SetValue(static_cast<float>(f) / 10.0f);
    }
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    // Both limits are included: 10, 14 and 20 become 0, 4 and 10, while 5 and 25 stay out.
    EXPECT_EQ(layer->AddParmObject(p, 10, 20), 0);
    QELayerInterp* li = layer->FindInterp(p);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 4, 10}));
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 1.4f);
    EXPECT_FLOAT_EQ(li->GetKey(1)->fullValue, 1.4f);
    EXPECT_TRUE(layer->IsObjectIncluded(p));
    // The link runs both ways: the layer lists the channel, and the channel finds its interpolator
    // by the layer.
    EXPECT_EQ(p->FindLayerInterp(layer), li);
    QEParm bare(0x80001, &s.scene, nullptr);  // never given an interpolator
    EXPECT_EQ(layer->AddParmObject(&bare, 0, 5), -1);
}

TEST(KeyFrameLayerTest, RemovingObjectsAndClearing)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEParm* q = s.Channel("yTran");
    QEParm* loose = s.Channel("zTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    LayerScene::Keyed(layer, p, {{0, 1.0f}});
    LayerScene::Keyed(layer, q, {{0, 1.0f}});
    layer->AddObect(loose);                                 // listed without an interpolator
    EXPECT_EQ(layer->RemoveObject(s.Channel("wTran")), 0);  // not in the layer: nothing
    EXPECT_EQ(layer->mObjects.Count(), 3);
    // Clear takes out the objects that have an interpolator and keeps the one that was merely
    // listed. It must also empty the channels' own lists, or they would still refer to
    // interpolators the layer has given up.
    layer->Clear();
    EXPECT_EQ(layer->mInterps.Count(), 0);
    ASSERT_EQ(layer->mObjects.Count(), 1);
    EXPECT_EQ(layer->mObjects[0], loose);
    EXPECT_EQ(p->mLayerInterps->Count(), 0);
    EXPECT_EQ(q->mLayerInterps->Count(), 0);
}

TEST(KeyFrameLayerTest, UpdateKeysForAllEditTypesFillsTheOtherStoredValue)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    p->SetValue(4.0f);
    QEKeyFrameLayer* add = s.Layers().CreateNewLayer();
    add->SetStartFrame(10);
    add->SetEndFrame(20);
    add->SetEditType(QEAnimationLayer::kAdd);
    QELayerInterp* a = LayerScene::Keyed(add, p, {{0, 2.0f}, {10, 3.0f}});
    QEKeyFrameLayer* rep = s.Layers().CreateNewLayer();
    QELayerInterp* r = LayerScene::Keyed(rep, p, {{0, 9.0f}, {29, 9.0f}});
    rep->SetEndFrame(29);
    // A frame away from every key, so that the last check can tell whether the timeline was put
    // back.
    s.Frame(7.0f);
    add->UpdateKeysForAllEditTypes();
    rep->UpdateKeysForAllEditTypes();
    // The value below is 4, so the added 2 and 3 give full values of 6 and 7.
    EXPECT_FLOAT_EQ(a->GetKey(0)->fullValue, 6.0f);
    EXPECT_FLOAT_EQ(a->GetKey(1)->fullValue, 7.0f);
    // Below the replace layer at frame 0: the channel alone; at 29: outside the add layer too.
    EXPECT_FLOAT_EQ(r->GetKey(0)->deltaValue, 5.0f);
    EXPECT_FLOAT_EQ(r->GetKey(1)->deltaValue, 5.0f);
    EXPECT_FLOAT_EQ(s.TimelineFrame(), 7.0f);
}

TEST(KeyTransferTest, ReplaceRemovesTheDestinationKeysInTheSourceSpan)
{
    LayerScene s(40);
    QEInterp src(true);
    src.SetKeyFrame(0, 1.0f);
    src.SetKeyFrame(10, 2.0f);
    // An interpolator made with false starts with a key at 0, hence the 0 in the result; one made
    // with true starts empty.
    QEInterp dst(false);
    for (int f : {5, 20, 25, 30, 35})
        dst.SetKeyFrame(f, 9.0f);
    // The source counts from scene frame 20, so its keys 0 and 10 land on 20 and 30. The
    // destination's 20, 25 and 30 are removed first; 5 and 35 lie outside the span and stay.
    ReplaceInterpKeys(&src, &dst, 1.0f, 20, 30, 0, 39);
    EXPECT_EQ(LayerScene::KeyFrames(&dst), (std::vector<int>{0, 5, 20, 30, 35}));
    EXPECT_FLOAT_EQ(dst.GetKey(2)->value, 1.0f);
    EXPECT_FLOAT_EQ(dst.GetKey(3)->value, 2.0f);
}

TEST(KeyTransferTest, CopyScalesAndKeepsTheRange)
{
    LayerScene s(40);
    QEInterp src(true);
    src.SetKeyFrame(0, 1.0f);
    src.SetKeyFrame(6, 2.0f);
    src.GetKey(1)->fullValue = 3.0f;
    src.GetKey(1)->deltaValue = 4.0f;
    src.SetKeyFlag(1, kKeyLinear);
    QEInterp dst(true);
    // The other key is at 10 + 6 = 16, and counted from 12 it becomes 4. The factor 0.5 applies to
    // all three stored values, 2, 3 and 4, and the linear flag comes along.
    CopyInterpKeys(&src, &dst, 0.5f, 10, 0, 12, 30);  // the key at scene 10 lies before 12
    ASSERT_EQ(LayerScene::KeyFrames(&dst), (std::vector<int>{4}));
    EXPECT_FLOAT_EQ(dst.GetKey(0)->value, 1.0f);
    EXPECT_FLOAT_EQ(dst.GetKey(0)->fullValue, 1.5f);
    EXPECT_FLOAT_EQ(dst.GetKey(0)->deltaValue, 2.0f);
    EXPECT_TRUE(dst.GetKey(0)->flags & kKeyLinear);
    // A null source or destination does nothing, so the single key is still there.
    CopyInterpKeys(nullptr, &dst, 1.0f, 0, 0, 0, 30);
    ReplaceInterpKeys(&src, nullptr, 1.0f, 0, 0, 0, 30);
    EXPECT_EQ(dst.GetNumbKeys(), 1);
}

TEST(KeyTransferTest, MergeAddsTheScaledSourceValue)
{
    LayerScene s(30);
    QEInterp src(true);
    src.SetKeyFrame(0, 5.0f);  // scene frame 12
    QEInterp dst(false);
    dst.SetKeyFrame(0, 3.0f);
    dst.SetKeyFrame(20, 3.0f);
    // The destination has no key at 12, so one is made from its value there, 3, plus the source's
    // 5.
    MergeInterpKeys(&src, &dst, 1.0f, 12, 12, 0, 29);
    EXPECT_EQ(LayerScene::KeyFrames(&dst), (std::vector<int>{0, 12, 20}));
    EXPECT_FLOAT_EQ(dst.GetKey(1)->value, 8.0f);
    // Outside the source's key span the layer adds nothing.
    EXPECT_FLOAT_EQ(dst.GetKey(0)->value, 3.0f);
    EXPECT_FLOAT_EQ(dst.GetKey(2)->value, 3.0f);
    // The range 5 to 4 holds no frame. A second merge that did run would have made the 8 a 13.
    MergeInterpKeys(&src, &dst, 1.0f, 12, 12, 5, 4);  // empty range
    EXPECT_FLOAT_EQ(dst.GetKey(1)->value, 8.0f);
}

TEST(KeyFrameLayerTest, AbsorbLayerMergesAnAddLayerAndAddsNewChannels)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEParm* q = s.Channel("yTran");
    QEKeyFrameLayer* target = s.Layers().CreateNewLayer();
    target->SetEndFrame(29);
    LayerScene::Keyed(target, p, {{0, 1.0f}, {29, 1.0f}});
    QEKeyFrameLayer* other = s.Layers().CreateNewLayer();
    other->SetStartFrame(10);
    other->SetEndFrame(20);
    other->SetEditType(QEAnimationLayer::kAdd);
    LayerScene::Keyed(other, p, {{0, 2.0f}});
    LayerScene::Keyed(other, q, {{5, 4.0f}});
    // The add layer's key 0 is scene frame 10, where the target holds 1, so it becomes 1 + 2 = 3.
    // The target has no keys for q; it gets an interpolator, and key 5 moves to 10 + 5 = 15.
    EXPECT_TRUE(target->AbsorbLayer(other, false));
    QELayerInterp* tp = target->FindInterp(p);
    EXPECT_EQ(LayerScene::KeyFrames(tp), (std::vector<int>{0, 10, 29}));
    EXPECT_FLOAT_EQ(tp->GetKey(1)->value, 3.0f);
    QELayerInterp* tq = target->FindInterp(q);
    ASSERT_NE(tq, nullptr);
    EXPECT_EQ(LayerScene::KeyFrames(tq), (std::vector<int>{15}));
    EXPECT_FALSE(target->AbsorbLayer(nullptr, false));
}

TEST(KeyFrameLayerTest, LayerFindOrCreateInterpNeedsACurrentKeyFrameLayer)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    EXPECT_EQ(LayerFindOrCreateInterp(&s.scene, p), nullptr);
    EXPECT_EQ(LayerFindOrCreateInterp(nullptr, p), nullptr);
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    s.Layers().SetCurrentLayer(layer);
    // The first call creates the interpolator and the second finds it again, so the layer still
    // holds just one.
    QELayerInterp* li = LayerFindOrCreateInterp(&s.scene, p);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(LayerFindOrCreateInterp(&s.scene, p), li);
    EXPECT_EQ(layer->mInterps.Count(), 1);
    QEAnimationLayer plain("plain", &s.scene);
    // A plain animation layer holds no interpolators, so the answer is null even though the
    // key-frame layer has one for p.
    s.Layers().SetCurrentLayer(&plain);
    EXPECT_EQ(LayerFindOrCreateInterp(&s.scene, p), nullptr);
    // The layer is a local declared after the scene and so destroyed before it; clearing the
    // current layer keeps the scene from pointing to a dead object.
    s.Layers().SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
}

}  // namespace
