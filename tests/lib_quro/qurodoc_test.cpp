#include "lib_quro/qurodoc.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_scripting/rv_lua.h"

namespace {

// A layer of a given type; group kinds own their children.
class TestLayer : public QuroLayer {
public:
    explicit TestLayer(int type) : fType(type) {}
    ~TestLayer() override
    {
        for (QuroLayer* child : fChildren)
            delete child;
    }
    int LayerType() const override { return fType; }
    int CountLayers() const override { return static_cast<int>(fChildren.size()); }
    QuroLayer* Layer(int i) const override { return fChildren[i]; }
    TestLayer* Add(TestLayer* child)
    {
        fChildren.push_back(child);
        return child;
    }

private:
    int fType;
    std::vector<QuroLayer*> fChildren;
};

// Document:            absolute id
//   vector a           0
//   group g            1
//     vector b         2
//     bone k           3
//       vector c       4
//     image d          5
//   note (with a child it does not show: not a group kind)   6
//   vector e           7
struct DocFixture : ::testing::Test {
    void SetUp() override
    {
        a = new TestLayer(QuroLayer::LT_VECTOR);
        g = new TestLayer(QuroLayer::LT_GROUP);
        b = g->Add(new TestLayer(QuroLayer::LT_VECTOR));
        k = g->Add(new TestLayer(QuroLayer::LT_BONE));
        c = k->Add(new TestLayer(QuroLayer::LT_VECTOR));
        d = g->Add(new TestLayer(QuroLayer::LT_IMAGE));
        note = new TestLayer(QuroLayer::LT_NOTE);
        hidden = note->Add(new TestLayer(QuroLayer::LT_VECTOR));
        e = new TestLayer(QuroLayer::LT_VECTOR);
        for (TestLayer* top : {a, g, note, e})
            doc.AddLayer(top, true);
    }
    QuroDoc doc;
    TestLayer *a, *g, *b, *k, *c, *d, *note, *hidden, *e;
};

TEST_F(DocFixture, AbsoluteIdsNumberDepthFirst)
{
    const std::vector<QuroLayer*> order = {a, g, b, k, c, d, note, e};
    for (int id = 0; id < static_cast<int>(order.size()); id++) {
        EXPECT_EQ(doc.LayerByAbsoluteID(id), order[id]) << id;
        EXPECT_EQ(doc.LayerAbsoluteID(order[id]), id) << id;
    }
    EXPECT_EQ(doc.LayerByAbsoluteID(8), nullptr);
    EXPECT_EQ(doc.LayerByAbsoluteID(-1), nullptr);
    EXPECT_EQ(doc.LayerAbsoluteID(hidden), -1);
    EXPECT_EQ(doc.LayerAbsoluteID(nullptr), -1);
}

TEST_F(DocFixture, ValidLayersAreThoseOfTheTree)
{
    for (QuroLayer* layer : std::vector<QuroLayer*>{a, g, b, k, c, d, note, e})
        EXPECT_TRUE(doc.IsLayerValid(layer));
    TestLayer stranger(QuroLayer::LT_VECTOR);
    EXPECT_FALSE(doc.IsLayerValid(&stranger));
    EXPECT_FALSE(doc.IsLayerValid(hidden));
    EXPECT_FALSE(doc.IsLayerValid(nullptr));
}

TEST_F(DocFixture, TopLevelAccess)
{
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(doc.CountLayers(), 4);
    EXPECT_EQ(doc.Layer(1), g);
    EXPECT_EQ(doc.Layer(4), nullptr);
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()), "QuroDoc:Layer - out of range\n");
    RV_Lua::ClearConsoleLog();
    EXPECT_TRUE(g->IsGroupType());
    EXPECT_TRUE(k->IsGroupType());
    EXPECT_FALSE(note->IsGroupType());
}

TEST(QuroGlobals, Defaults)
{
    EXPECT_EQ(gProjFileVersion, 31);
    EXPECT_EQ(gFileSaveDoc, nullptr);
    EXPECT_EQ(QuroGlobals::CurveInterpretation, 1);
    EXPECT_FALSE(QuroGlobals::AutoNaming);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    EXPECT_EQ(QuroGlobals::FillCol.r, 255);
    EXPECT_EQ(QuroGlobals::LineCol.r, 0);
    EXPECT_EQ(QuroGlobals::LineCol.a, 255);
    EXPECT_EQ(QuroGlobals::BrushList.Count(), 0);
}

}  // namespace
