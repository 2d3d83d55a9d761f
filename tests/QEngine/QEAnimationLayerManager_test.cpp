// The layer manager: naming, the ordered list and its edits, channels' interpolators kept in
// layer order, collapsing, duplicates and the figure queries.
#include "QEngine/QEAnimationLayerManager.h"

#include "CXML_Tree/XMLStringRes.h"
#include "LayerFixtures.h"
#include "QEngine/QEFigure.h"
#include "SceneFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Index 0 is the bottom layer, so an expected list reads from the bottom of the stack up: {"A",
// "B"} means B lies on top.
std::vector<std::string> Names(const QEAnimationLayerManager& m)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < m.NumbLayers(); ++i)
        names.push_back(m.GetLayer(i)->GetName());
    return names;
}

// The names are copied into std::string so that EXPECT_EQ can compare and print them, and so that
// the result does not depend on how long the list lives.
std::vector<std::string> Names(const BArrayString& list)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.Count(); ++i)
        names.push_back(list[i].c_str());
    return names;
}

// The layer names of the channel's interpolators, in list order.
std::vector<std::string> InterpOrder(QEParm* p)
{
    std::vector<std::string> names;
    // NthItem counts from 1, hence the inclusive bound. A channel whose interpolator list is still
    // null gives an empty result.
    for (int32_t i = 1; p->mLayerInterps != nullptr && i <= p->mLayerInterps->Count(); ++i)
        names.push_back(p->mLayerInterps->NthItem(i)->mLayer->GetName());
    return names;
}

// Creation puts the layer on top, so the order of the calls fixes the indexes. SetName accepts a
// name already in use; the ForceUniqueName test relies on that to build its clash.
QEKeyFrameLayer* Named(LayerScene& s, const char* name)
{
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetName(name);
    return layer;
}

TEST(LayerManagerTest, NewLayersGetUniqueDefaultNamesAtTheTop)
{
    Restore<XMLStringRes*> table(gXMLStringRes);
    // The expected default names are those given without a string table, so the pointer is cleared
    // before the scene and its layers are made.
    gXMLStringRes = nullptr;
    LayerScene s;
    QEKeyFrameLayer* a = s.Layers().CreateNewLayer();
    QEKeyFrameLayer* b = s.Layers().CreateNewLayer();
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"Layer_1", "Layer_2"}));
    EXPECT_EQ(s.Layers().GetLayerIndex(b), 1);
    // Creating layers selects none of them; tests that need a current layer must set it.
    EXPECT_EQ(s.Layers().GetCurrentLayer(), nullptr);
    EXPECT_EQ(a->mPreBlendType, 1);
    EXPECT_EQ(a->mKind, QEAnimationLayer::kKeyFrameKind);
    EXPECT_EQ(s.Layers().FindLayer("Layer_2"), b);
    EXPECT_EQ(s.Layers().FindLayer("Layer_3"), nullptr);
}

TEST(LayerManagerTest, ForceUniqueNameRenumbersUntilNoClash)
{
    LayerScene s;
    Named(s, "Jump");
    Named(s, "Jump 1");
    // The third layer clashes with the first, and "Jump 1" is taken as well, so the numbering has
    // to go on to 2.
    QEKeyFrameLayer* c = Named(s, "Jump");
    EXPECT_TRUE(s.Layers().ForceUniqueName(c));
    EXPECT_STREQ(c->GetName(), "Jump 2");
    // The result tells whether the name was changed: a name that is already unique gives false,
    // and so does a null layer.
    EXPECT_FALSE(s.Layers().ForceUniqueName(c));
    EXPECT_FALSE(s.Layers().ForceUniqueName(nullptr));
}

TEST(LayerManagerTest, CurrentLayerByName)
{
    LayerScene s;
    QEKeyFrameLayer* a = Named(s, "A");
    Named(s, "B");
    EXPECT_TRUE(s.Layers().SetCurrentLayer("A"));
    EXPECT_EQ(s.scene.CurrentLayer(), a);
    // An unknown name is reported and leaves the current layer as it was.
    EXPECT_FALSE(s.Layers().SetCurrentLayer("C"));
    EXPECT_EQ(s.scene.CurrentLayer(), a);
    // The cast chooses the overload that takes a name, since a layer pointer is accepted too. A
    // null name clears the current layer and counts as success.
    EXPECT_TRUE(s.Layers().SetCurrentLayer(static_cast<const char*>(nullptr)));
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    s.Layers().SetMergeLayerName("merge");
    EXPECT_STREQ(s.Layers().GetMergeLayerName(), "merge");
    s.Layers().SetMergeLayerName(nullptr);
    EXPECT_STREQ(s.Layers().GetMergeLayerName(), "");
}

// One row: visible[i] is the flag of layer i counted from the bottom, index is where the search
// starts, and expectNext is -1 when no layer qualifies.
struct VisibleCase {
    const char* name;
    std::vector<bool> visible;
    int index;
    int expectNext;
};

class NextVisibleTest : public ::testing::TestWithParam<VisibleCase> {};

// The search goes down from index - 1 and stops at 1, then goes up from index + 1. From 1 in a
// full stack of three, layer 0 is not considered and the answer is 2; from 2 it is 1. A start
// index outside the list gives -1 even if visible layers exist.
TEST_P(NextVisibleTest, PrefersBelowDownToOneThenAbove)
{
    const VisibleCase& c = GetParam();
    LayerScene s;
    for (bool v : c.visible)
        s.Layers().CreateNewLayer()->mVisible = v;
    EXPECT_EQ(s.Layers().NextVisibleLayer(c.index), c.expectNext);
}

INSTANTIATE_TEST_SUITE_P(Rows, NextVisibleTest,
                         ::testing::Values(VisibleCase{"MiddleOfThree", {true, true, true}, 1, 2},
                                           VisibleCase{"TopOfThree", {true, true, true}, 2, 1},
                                           VisibleCase{"BelowHidden", {true, false, true, true}, 3, 2},
                                           VisibleCase{"OnlyAbove", {true, false, true, true}, 1, 2},
                                           VisibleCase{"Alone", {true}, 0, -1},
                                           VisibleCase{"PastTheEnd", {true, true}, 2, -1}),
                         [](const ::testing::TestParamInfo<VisibleCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique among the rows and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST(LayerManagerTest, VisibleRowsAndLayerAbove)
{
    LayerScene s;
    QEKeyFrameLayer* l0 = Named(s, "L0");
    QEKeyFrameLayer* l1 = Named(s, "L1");
    QEKeyFrameLayer* l2 = Named(s, "L2");
    l1->mVisible = 0;
    EXPECT_EQ(s.Layers().NumbHiddenLayers(), 1);
    // Rows count visible layers from the top: row 0 is L2 at index 2, row 1 passes over the hidden
    // L1 and lands on L0 at index 0, and row 2 does not exist.
    EXPECT_EQ(s.Layers().IndexFromTopVisibleRows(0), 2);
    EXPECT_EQ(s.Layers().IndexFromTopVisibleRows(1), 0);
    EXPECT_EQ(s.Layers().IndexFromTopVisibleRows(2), -1);
    // The search upwards starts at the given layer itself, so a visible layer is its own answer,
    // while the hidden L1 yields L2.
    EXPECT_EQ(s.Layers().GetLayerAbove(l0), l0);
    EXPECT_EQ(s.Layers().GetLayerAbove(l1), l2);
    l2->mVisible = 0;
    EXPECT_EQ(s.Layers().GetLayerAbove(l1), nullptr);
    EXPECT_EQ(s.Layers().GetLayerAbove(nullptr), nullptr);
    // Precedence is a matter of list position alone here: L2 is hidden by now and still comes
    // after L0.
    EXPECT_TRUE(s.Layers().IsLayerPrecede(l0, l2));
    EXPECT_FALSE(s.Layers().IsLayerPrecede(l2, l0));
}

TEST(LayerManagerTest, InsertLayerChecksItsArguments)
{
    LayerScene s;
    QEKeyFrameLayer* a = Named(s, "A");
    QEKeyFrameLayer* b = new QEKeyFrameLayer("B", &s.scene);
    // Three refusals: a layer already in the list, a null layer, and index 2 in a list that holds
    // one layer. The final list shows that none of them left a trace.
    EXPECT_FALSE(s.Layers().InsertLayer(a, 0));
    EXPECT_FALSE(s.Layers().InsertLayer(nullptr, 0));
    EXPECT_FALSE(s.Layers().InsertLayer(b, 2));
    EXPECT_TRUE(s.Layers().InsertLayer(b, 0));
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"B", "A"}));
}

TEST(LayerManagerTest, MoveLayerReordersTheListAndEveryChannel)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // The second channel sits on another actor, so the test also shows that a move reorders
    // interpolators beyond a single actor.
    QEActor3D* other = s.NewActor("head");
    QEParm* q = s.Channel("yRot", other);
    QEKeyFrameLayer* P = Named(s, "P");
    QEKeyFrameLayer* Q = Named(s, "Q");
    QEKeyFrameLayer* R = Named(s, "R");
    for (QEKeyFrameLayer* layer : {R, P, Q}) {  // inserted out of order, listed in layer order
        LayerScene::Keyed(layer, p, {{0, 1.0f}});
        LayerScene::Keyed(layer, q, {{0, 1.0f}});
    }
    EXPECT_EQ(InterpOrder(p), (std::vector<std::string>{"P", "Q", "R"}));
    // The destination comes first: the layer at index 2 goes to index 0, turning P, Q, R into R,
    // P, Q. The opposite reading would give Q, R, P.
    EXPECT_TRUE(s.Layers().MoveLayer(0, 2));
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"R", "P", "Q"}));
    EXPECT_EQ(InterpOrder(p), (std::vector<std::string>{"R", "P", "Q"}));
    EXPECT_EQ(InterpOrder(q), (std::vector<std::string>{"R", "P", "Q"}));
    // An index outside the list is refused and changes nothing, while moving a layer onto its own
    // place succeeds.
    EXPECT_FALSE(s.Layers().MoveLayer(5, 0));
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"R", "P", "Q"}));
    EXPECT_TRUE(s.Layers().MoveLayer(1, 1));
}

TEST(LayerManagerTest, ReplaceLayersComposeInTheMovedOrder)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* a = Named(s, "A");
    QEKeyFrameLayer* b = Named(s, "B");
    a->SetEndFrame(29);
    b->SetEndFrame(29);
    // Both layers hold a constant over 0-29, so the value at frame 5 shows directly which of them
    // was applied last: 2 with B on top, 1 once A is.
    LayerScene::Keyed(a, p, {{0, 1.0f}, {29, 1.0f}});
    LayerScene::Keyed(b, p, {{0, 2.0f}, {29, 2.0f}});
    EXPECT_FLOAT_EQ(s.ValueAt(p, 5.0f), 2.0f);  // the top one replaces last
    s.Layers().MoveLayer(1, 0);
    EXPECT_FLOAT_EQ(s.ValueAt(p, 5.0f), 1.0f);
}

TEST(LayerManagerTest, DeleteCurLayerSelectsTheNextVisible)
{
    LayerScene s;
    QEKeyFrameLayer* a = Named(s, "A");
    QEKeyFrameLayer* b = Named(s, "B");
    Named(s, "C");
    s.Layers().SetCurrentLayer(b);
    // B is at index 1. Below it lies only index 0, which the search does not consider, so the
    // choice falls on C above.
    s.Layers().DeleteCurLayer();
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"A", "C"}));
    EXPECT_STREQ(s.scene.CurrentLayer()->GetName(), "C");
    s.Layers().DeleteCurLayer();
    // Index 0 is left out of the downward search and nothing lies above: none.
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    s.Layers().SetCurrentLayer(a);
    s.Layers().DeleteCurLayer();
    EXPECT_EQ(s.Layers().NumbLayers(), 0);
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    s.Layers().DeleteCurLayer();  // no current layer: nothing
}

TEST(LayerManagerTest, CollapseWeightedAddIntoTheChannelsKeys)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // The channel's own value is 4. The layer adds half of its 10 at frame 12, so the collapsed
    // key there is 4 + 0.5 * 10 = 9, while the key at index 0 keeps 4.
    p->SetValue(4.0f);
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetEndFrame(29);
    layer->SetEditType(QEAnimationLayer::kWeightedAdd);
    layer->mWeight = 0.5f;
    LayerScene::Keyed(layer, p, {{12, 10.0f}});
    // A null target means the channel's own keys rather than another layer. Success also removes
    // the layer and leaves none current.
    EXPECT_TRUE(s.Layers().CollapseLayer(layer, nullptr, false));
    EXPECT_EQ(s.Layers().NumbLayers(), 0);
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    QEInterp* base = p->GetInterp();
    const int k = base->FindKeyIndex(12);
    // Stops the test before a negative index could reach GetKey.
    ASSERT_GE(k, 0);
    EXPECT_FLOAT_EQ(base->GetKey(k)->value, 9.0f);
    EXPECT_FLOAT_EQ(base->GetKey(0)->value, 4.0f);
    EXPECT_EQ(p->mLayerInterps->Count(), 0);
}

TEST(LayerManagerTest, CollapseReplaceToBaseKeepsTheLayerWhenAsked)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    // Setting the value at these frames gives the channel base keys at 0, 12, 16 and 25.
    for (int f : {0, 12, 16, 25}) {
        s.Frame(static_cast<float>(f));
        p->SetValue(1.0f);
    }
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(10);
    layer->SetEndFrame(20);
    // Layer keys count from the layer's start frame: 0 and 8 in a layer starting at 10 become 10
    // and 18 in the channel. The base keys 12 and 16 lie within 10-20 and give way; 0 and 25 lie
    // outside and stay.
    LayerScene::Keyed(layer, p, {{0, 7.0f}, {8, 8.0f}});
    s.Layers().SetCurrentLayer(layer);
    EXPECT_TRUE(s.Layers().CollapseLayerToBase(layer, false));
    // Unlike CollapseLayer above, this call leaves the layer in the list, though it is no longer
    // current.
    EXPECT_EQ(s.Layers().NumbLayers(), 1);
    EXPECT_EQ(s.scene.CurrentLayer(), nullptr);
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0, 10, 18, 25}));
    EXPECT_FALSE(s.Layers().CollapseLayerToBase(nullptr, false));
    // A layer of the base class is no key-frame layer, so it is refused just like null.
    QEAnimationLayer plain("plain", &s.scene);
    EXPECT_FALSE(s.Layers().CollapseLayerToBase(&plain, false));
}

TEST(LayerManagerTest, CollapseIntoALayerBelow)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* below = s.Layers().CreateNewLayer();
    below->SetEndFrame(29);
    LayerScene::Keyed(below, p, {{0, 1.0f}, {29, 1.0f}});
    QEKeyFrameLayer* above = s.Layers().CreateNewLayer();
    above->SetEndFrame(29);
    above->SetEditType(QEAnimationLayer::kAdd);
    LayerScene::Keyed(above, p, {{10, 2.0f}});
    EXPECT_FALSE(s.Layers().CollapseLayer(below, above, false));  // the target must lie below
    EXPECT_EQ(s.Layers().NumbLayers(), 2);
    // The upper layer's key joins the lower layer's keys at 0 and 29. At frame 10 the lower layer
    // holds 1 and the upper one adds 2, so the new key, at index 1, is 3. The target then becomes
    // the current layer.
    EXPECT_TRUE(s.Layers().CollapseLayer(above, below, false));
    EXPECT_EQ(s.Layers().NumbLayers(), 1);
    EXPECT_EQ(s.scene.CurrentLayer(), below);
    QELayerInterp* li = below->FindInterp(p);
    EXPECT_EQ(LayerScene::KeyFrames(li), (std::vector<int>{0, 10, 29}));
    EXPECT_FLOAT_EQ(li->GetKey(1)->value, 3.0f);
}

TEST(LayerManagerTest, DuplicateLayersCopiesOnlyExistingNames)
{
    LayerScene s;
    Named(s, "Jump");
    BArrayString names;
    names.Add(BString("Jump"));
    // No layer has this name, so it must be passed over without making a copy.
    names.Add(BString("Hop"));
    s.Layers().DuplicateLayers(names);
    EXPECT_EQ(Names(s.Layers()), (std::vector<std::string>{"Jump", "Jump 1"}));
    // The copy is looked up by the original's name, not by its own.
    QEKeyFrameLayer* copy = s.Layers().FindDuplicatedLayer("Jump");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Jump 1");
    EXPECT_EQ(s.Layers().FindDuplicatedLayer("Hop"), nullptr);
    EXPECT_EQ(s.Layers().FindDuplicatedLayer(nullptr), nullptr);
}

TEST(LayerManagerTest, InterpolatorsStayInLayerOrderAfterAnyInsertion)
{
    LayerScene s;
    QEParm* p = s.Channel("xTran");
    std::vector<QEKeyFrameLayer*> layers;
    for (const char* name : {"L0", "L1", "L2", "L3", "L4"})
        layers.push_back(Named(s, name));
    // The order covers an insertion into the empty list, at the front, at the end and twice in the
    // middle. The names sort alphabetically in layer order, so is_sorted on the names checks the
    // layer order.
    for (int i : {3, 0, 4, 2, 1}) {
        LayerScene::Keyed(layers[i], p, {{0, 1.0f}});
        std::vector<std::string> order = InterpOrder(p);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "after L" << i;
    }
    EXPECT_EQ(InterpOrder(p).size(), 5u);
}

TEST(LayerManagerTest, FigureLayersSkipExcludedLayers)
{
    LayerScene s;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* arm = s.NewActor("arm");
    QEActor3D* leg = s.NewActor("leg");
    figure.mActorList.Append(arm);
    figure.mActorList.Append(leg);
    QEParm* a = s.Channel("xRot", arm);
    QEParm* l = s.Channel("yRot", leg);
    QEKeyFrameLayer* walk = Named(s, "walk");
    QEKeyFrameLayer* wave = Named(s, "wave");
    Named(s, "unused");
    // wave is keyed before walk, and walk holds two of the figure's channels. The result still
    // follows the layer list and names walk once; "unused" has no key on the figure and is left
    // out.
    LayerScene::Keyed(wave, a, {{0, 1.0f}});
    LayerScene::Keyed(walk, l, {{0, 1.0f}});
    LayerScene::Keyed(walk, a, {{0, 1.0f}});
    EXPECT_EQ(Names(s.Layers().FigureLayers(&figure)), (std::vector<std::string>{"walk", "wave"}));
    wave->mStateFlags |= QEAnimationLayer::kLayerExcluded;
    EXPECT_EQ(Names(s.Layers().FigureSelectedLayers(&figure)), (std::vector<std::string>{"walk"}));
    EXPECT_TRUE(s.Layers().FigureLayers(nullptr).IsEmpty());
    // Empties the list so that the figure's destructor, which runs at the end of the test, finds
    // no actors in it.
    figure.mActorList.RemoveAt(0, figure.mActorList.Count());
}

}  // namespace

namespace {

TEST(LayerManagerTest, SceneDestructionTakesTheLayersOutOfLiveChannels)
{
    // The scene is on the heap so that it can be destroyed while the channel lives on.
    QEScene* scene = new QEScene(nullptr, nullptr);
    QEParm* p = new QEParm(0x80001, scene, nullptr);
    p->IParm("xTran", 0, 1, nullptr, 0);
    QEKeyFrameLayer* layer = scene->mLayerManager->CreateNewLayer();
    QELayerInterp* li = layer->AddObject(p);
    li->SetKeyFrame(0, 1.0f);
    ASSERT_EQ(p->mLayerInterps->Count(), 1);
    delete scene;
    EXPECT_EQ(p->mLayerInterps->Count(), 0);
    // A null list and an empty list both mean that nothing depends on the channel any more.
    EXPECT_EQ(p->Dependents() != nullptr ? p->Dependents()->Count() : 0, 0);
    // The scene is already gone, so the pointer is cleared before the channel's destructor could
    // follow it.
    p->mScene = nullptr;
    delete p;
}

}  // namespace
