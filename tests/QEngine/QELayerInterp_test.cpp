// Layer interpolators: composition by edit type, the key span and range rules, linear blends, and
// leaving the layer when the channel goes.
#include "QEngine/QELayerInterp.h"

#include "LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

// A layer over frames [start, end] holding the keys for channel p.
QELayerInterp* LayerOver(LayerScene& s, QEParm* p, int start, int end,
                         std::vector<std::pair<int, float>> keys,
                         QEAnimationLayer::EditType type = QEAnimationLayer::kReplace)
{
    // Every call puts a new layer on top of those made before, so the order of calls is the order
    // of composition. The key frames count from the layer's start.
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(start);
    layer->SetEndFrame(end);
    layer->SetEditType(type);
    return LayerScene::Keyed(layer, p, keys);
}

struct BlendCase {
    const char* name;
    int pre;
    int post;
    std::vector<std::pair<float, float>> frameValue;
};

class BlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTest, LinearWeightOverTheBlendFrames)
{
    const BlendCase& c = GetParam();
    LayerScene s;
    QEParm* p = s.Channel("xTran");  // own value 0 everywhere
    // Both keys are 10 and the value below is 0, so the result is simply 10 times the blend
    // weight.
    QELayerInterp* li = LayerOver(s, p, 0, 20, {{0, 10.0f}, {20, 10.0f}});
    li->mLayer->mPreBlendFrames = c.pre;
    li->mLayer->mPostBlendFrames = c.post;
    for (const auto& fv : c.frameValue)
        EXPECT_FLOAT_EQ(s.ValueAt(p, fv.first), fv.second) << "frame " << fv.first;
}

// With 4 blend frames the weight grows by a quarter per frame from 0 at the layer's first frame:
// frame 1 gives 2.5 and frame 4 the full 10. The other end mirrors it: frame 17 is 3 before the
// end, so 3 / 4 of 10 is 7.5, and frame 20 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Blends, BlendTest,
    ::testing::Values(
        BlendCase{"PreBlend4", 4, 0, {{0, 0}, {1, 2.5f}, {2, 5}, {3, 7.5f}, {4, 10}, {5, 10}, {20, 10}}},
        BlendCase{"PostBlend4", 0, 4, {{0, 10}, {16, 10}, {17, 7.5f}, {18, 5}, {19, 2.5f}, {20, 0}}},
        BlendCase{"Both", 4, 4, {{0, 0}, {2, 5}, {10, 10}, {18, 5}, {20, 0}}},
        BlendCase{"None", 0, 0, {{0, 10}, {10, 10}, {20, 10}}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

struct EditCase {
    const char* name;
    QEAnimationLayer::EditType type;
    float weight;
    float key;
    float below;
    float expected;
};

class EditTypeTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTypeTest, CombinesWithTheValueBelow)
{
    const EditCase& c = GetParam();
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // Equal keys at both ends make the layer's value the same at every frame between them, so the
    // frame used below does not matter.
    QELayerInterp* li = LayerOver(s, p, 0, 29, {{0, c.key}, {29, c.key}}, c.type);
    li->mLayer->mWeight = c.weight;
    // The variable is both input and output: it goes in as the value below the layer and comes
    // back as the combined one.
    float v = c.below;
    li->CompositeValue(12.0f, &v);
    EXPECT_FLOAT_EQ(v, c.expected);
}

// The weight counts for the weighted add: 4 + 0.5 * 10 = 9. Multiply gives 0 here, not the product
// 8.
INSTANTIATE_TEST_SUITE_P(
    EditTypes, EditTypeTest,
    ::testing::Values(EditCase{"AddZeroKeepsTheValue", QEAnimationLayer::kAdd, 1.0f, 0.0f, 4.0f, 4.0f},
                      EditCase{"AddAdds", QEAnimationLayer::kAdd, 1.0f, 3.0f, 4.0f, 7.0f},
                      EditCase{"ReplaceZeroForcesZero", QEAnimationLayer::kReplace, 1.0f, 0.0f, 4.0f, 0.0f},
                      EditCase{"WeightedAdd", QEAnimationLayer::kWeightedAdd, 0.5f, 10.0f, 4.0f, 9.0f},
                      EditCase{"MultiplyIsNotComposed", QEAnimationLayer::kMultiply, 1.0f, 2.0f, 4.0f, 0.0f}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(LayerInterpTest, ActsOnlyBetweenItsFirstAndLastKeyInsideTheLayer)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    p->SetValue(1.0f);  // own value 1 at every frame
    // The layer runs from 10 to 25, but its keys 0 and 5 span only frames 10 to 15. From 16 on the
    // last key is not held, and the channel's own 1 shows again.
    LayerOver(s, p, 10, 25, {{0, 7.0f}, {5, 7.0f}});
    const std::vector<std::pair<float, float>> expected = {{9, 1},  {10, 7}, {12, 7},
                                                           {15, 7}, {16, 1}, {25, 1}};
    for (const auto& fv : expected)
        EXPECT_FLOAT_EQ(s.ValueAt(p, fv.first), fv.second) << "frame " << fv.first;
}

TEST(LayerInterpTest, EmptyOrSwitchedOffLayerChangesNothing)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    p->SetValue(3.0f);
    QELayerInterp* empty = LayerOver(s, p, 0, 29, {});
    QELayerInterp* off = LayerOver(s, p, 0, 29, {{0, 50.0f}, {29, 50.0f}});
    // The 50 would be plain to see in the result if the switched-off layer still acted.
    off->mLayer->mOn = 0;
    for (float f : {0.0f, 14.0f, 29.0f})
        EXPECT_FLOAT_EQ(s.ValueAt(p, f), 3.0f) << "frame " << f;
    EXPECT_EQ(empty->GetNumbKeys(), 0);
    // Frame 0 lies inside the layer's range, but without keys there is no span that could include
    // it.
    EXPECT_FALSE(empty->IsFrameIncluded(0.0f));
}

TEST(LayerInterpTest, LayersComposeBottomToTop)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    p->SetValue(1.0f);
    LayerOver(s, p, 0, 29, {{0, 5.0f}, {29, 5.0f}}, QEAnimationLayer::kReplace);
    LayerOver(s, p, 0, 29, {{0, 2.0f}, {29, 2.0f}}, QEAnimationLayer::kAdd);
    // From the bottom up: replace turns 1 into 5, then add makes 5 + 2 = 7. The other way round
    // the replace layer would win with 5.
    EXPECT_FLOAT_EQ(s.ValueAt(p, 10.0f), 7.0f);
    // The value below the top layer stops before it.
    EXPECT_FLOAT_EQ(p->GetValueBelowLayer(s.Layers().GetLayer(1)), 5.0f);
    EXPECT_FLOAT_EQ(p->GetValueBelowLayer(s.Layers().GetLayer(0)), 1.0f);
}

TEST(LayerInterpTest, DeletingTheChannelRemovesItsInterpolatorFromTheLayer)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    QEParm* q = s.Channel("yTran");
    QELayerInterp* li = LayerOver(s, p, 0, 29, {{0, 1.0f}});
    QEKeyFrameLayer* layer = li->mLayer;
    LayerScene::Keyed(layer, q, {{0, 2.0f}});
    ASSERT_EQ(layer->mInterps.Count(), 2);
    // From here on p serves only as an address to look up. The layer must have let go of its
    // interpolator by now, or it would keep one for a channel that is gone.
    s.actor->DeleteParm(p);
    ASSERT_EQ(layer->mInterps.Count(), 1);
    EXPECT_EQ(layer->mInterps[0]->mChannel, q);
    // The other channel's interpolator in the same layer has to stay, so both lookups are checked.
    EXPECT_FALSE(layer->IsObjectIncluded(p));
    EXPECT_TRUE(layer->IsObjectIncluded(q));
}

TEST(LayerInterpTest, DeletingTheLayerEmptiesTheChannelsList)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    QELayerInterp* li = LayerOver(s, p, 0, 29, {{0, 1.0f}});
    // The interpolator can be reached from the channel as well as from the layer, so removing a
    // layer has to clean up the channel's list too.
    ASSERT_EQ(p->FindLayerInterp(li->mLayer), li);
    // The deletion works on the current layer, so the layer has to be selected first.
    s.Layers().SetCurrentLayer(li->mLayer);
    s.Layers().DeleteCurLayer();
    EXPECT_EQ(p->mLayerInterps->Count(), 0);
    // Without the layer's 1 the channel is back at its own 0.
    EXPECT_FLOAT_EQ(s.ValueAt(p, 3.0f), 0.0f);
}

}  // namespace
