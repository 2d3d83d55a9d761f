// The magnet deformer's base prop: its set-up, its seven channels in order, its marker mesh, its
// place under the parent, its tracking mesh and its block.
#include "QEngine/QEBaseProp.h"

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

// Builds a base prop through the object factory for each test and checks its flags, channels,
// meshes, placement and saved text. SetUp initializes and names the prop, then builds its mesh and
// channels, and adds it to the scene last, so a test starts with a finished prop. The tests then
// give it a parent or a deformer and look at what PositionToParent or DoSave makes of it.
struct BasePropTest : ::testing::Test {
    void SetUp() override
    {
        base = static_cast<QEBaseProp*>(QEScene::CreateObject(QEBaseProp::kID, &fixture.scene, nullptr));
        // A fatal failure in SetUp also keeps gtest from running the test body, so the tests may
        // use base unchecked.
        ASSERT_NE(base, nullptr);
        base->IBaseProp();
        base->SetInternalName("base_1");
        base->BuildGeom();
        base->AddBaseParms();
        fixture.scene.AddActorToEnd(base, false, false);
    }
    float Value(int code) { return base->FindParmByCode(code)->GetValue(); }

    // gtest makes a new fixture for each test, so channel values and parents set in one do not
    // reach the next.
    LayerScene fixture;
    QEBaseProp* base = nullptr;
};

TEST_F(BasePropTest, SetUpMakesAShadowlessPropWithItsOwnMaterialsAndSevenChannels)
{
    EXPECT_EQ(base->mPropFlag, 1);
    EXPECT_EQ(base->mIncludeInDepthCue, 0);
    EXPECT_EQ(base->mDeformerProp, nullptr);
    EXPECT_NE(base->mFlags & kActorCustomMaterial, 0u);
    EXPECT_EQ(base->mFlags & kActorCastsShadow, 0u);
    EXPECT_TRUE(base->RequiresUniverseRecalc());
    // The rows follow the order of the channel list, so a changed order fails as well as a changed
    // value. Code 10 leads and starts at 1; the rotations come as y, x, z and the translations as
    // x, y, z.
    const struct {
        QESceneObject::ID id;
        int code;
        float value;
    } rows[] = {{0x80018, 10, 1.0f}, {0x80025, 2, 0.0f}, {0x80024, 1, 0.0f}, {0x80026, 3, 0.0f},
                {0x8002a, 4, 0.0f},  {0x8002b, 5, 0.0f}, {0x8002c, 6, 0.0f}};
    ASSERT_EQ(base->GetParmList()->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        // The list counts from 1, the rows from 0.
        QEParm* p = static_cast<QEParm*>(base->GetParmList()->NthItem(i + 1));
        EXPECT_EQ(p->GetType(), rows[i].id) << i;
        EXPECT_EQ(p->GetChannelCode(), rows[i].code) << i;
        EXPECT_EQ(p->GetValue(), rows[i].value) << i;
    }
    EXPECT_EQ(base->FindParmByCode(10)->GetMinValue(), 0.001f);
}

TEST_F(BasePropTest, TheMarkerMeshComesFromTheInstallation)
{
    ASSERT_NE(base->mGeom, nullptr);
    EXPECT_GT(base->mGeom->numbVerts, 0);
    EXPECT_EQ(base->mEndPoint.y, 0.1f);
    EXPECT_TRUE(base->MakeTrackingGeom(0, 0, 0, VERTEX{0, 0, 0}));
    ASSERT_NE(base->mTrackingGeom, nullptr);
    // The tracking mesh must be an object of its own, with as many vertices as the marker.
    EXPECT_NE(base->mTrackingGeom, base->mGeom);
    EXPECT_EQ(base->mTrackingGeom->numbVerts, base->mGeom->numbVerts);
    base->BuildGeom();  // again: the old meshes go
    EXPECT_NE(base->mGeom, nullptr);
    // The marker shows in its own yellow.
    MEMaterial* m = base->FindMaterialByInternalName("base");
    ASSERT_NE(m, nullptr);
    const float surface[4] = {0.819989f, 0.792615f, 0.0f, 1.0f};
    const float line[4] = {0.339971f, 0.305959f, 0.0f, 1.0f};
    // Pairing the colours lets one loop compare both; the number in a failure message tells which:
    // 0 for the surface, 1 for the line.
    const MEMaterialColor4* colours[2] = {&m->mModeSurfaceColor, &m->mModeLineColor};
    const float* want[2] = {surface, line};
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(colours[c]->r, want[c][0]) << c;
        EXPECT_FLOAT_EQ(colours[c]->g, want[c][1]) << c;
        EXPECT_FLOAT_EQ(colours[c]->b, want[c][2]) << c;
        EXPECT_FLOAT_EQ(colours[c]->a, want[c][3]) << c;
    }
}

TEST_F(BasePropTest, ItSitsCentredUnderItsParentOnThePartsLowestPoint)
{
    QEActor3D* parent = fixture.NewActor("head");
    // This box measures 2 by 2 by 1 and the one further down 1 by 0.5 by 2. The longest side is 2
    // in both, and channel 10 comes out at 3.2 both times.
    parent->mBoundsMin = {-1.0f, 0.0f, -0.5f};
    parent->mBoundsMax = {1.0f, 2.0f, 0.5f};
    base->mParent = parent;
    base->PositionToParent();
    EXPECT_FLOAT_EQ(Value(10), 3.2f);
    // The fitted value also becomes the channel's initial value, not only its current one.
    EXPECT_FLOAT_EQ(base->FindParmByCode(10)->GetInitValue(), 3.2f);
    EXPECT_EQ(Value(4), 0.0f);
    EXPECT_EQ(Value(5), 0.0f);
    EXPECT_EQ(Value(6), 0.0f);

    parent->mBoundsMin = {1.0f, -2.0f, 3.0f};
    parent->mBoundsMax = {2.0f, -1.5f, 5.0f};
    base->PositionToParent();
    EXPECT_FLOAT_EQ(Value(10), 3.2f);
    // The middle in x is (1 + 2) / 2 = 1.5 and in z (3 + 5) / 2 = 4, while y takes the box's lower
    // edge, -2.
    EXPECT_FLOAT_EQ(Value(4), 1.5f);
    EXPECT_FLOAT_EQ(Value(5), -2.0f);
    EXPECT_FLOAT_EQ(Value(6), 4.0f);
    // The parent was put straight into the field, so it is taken out the same way before the scene
    // is torn down.
    base->mParent = nullptr;
}

TEST_F(BasePropTest, TheBlockNamesTheDeformerAndIsLeftOutWhenUnselected)
{
    QEActor3D* magnet = fixture.NewActor("magnet_1");
    base->mDeformerProp = magnet;
    ScratchFile scratch;
    // Header, the actor body, the deformer line, the closing brace.
    const std::string text = scratch.Written([&](BFile* f) { EXPECT_TRUE(base->DoSave(f)); });
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // block begins.
    EXPECT_EQ(text.rfind("\nbaseProp base_1\n\t{\n\tname    ", 0), 0u) << text;
    EXPECT_NE(text.find("\tchannels\n\t\t{\n"), std::string::npos) << text;
    const std::string tail = "\tsmoothPolys 1\n\tdeformerProp magnet_1\n\t}\n";
    // The sizes are unsigned: with a shorter text the subtraction below would wrap round to a huge
    // start position.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const uint32_t saved = gIOFlags;
    // The prop is not selected, so with this bit set DoSave writes nothing yet still returns true:
    // leaving an object out is no failure.
    gIOFlags = 0x21 | kIOSelectedOnly;
    EXPECT_EQ(scratch.Written([&](BFile* f) { EXPECT_TRUE(base->DoSave(f)); }), "");
    // The flags are global, so they get their earlier value back for whatever runs next.
    gIOFlags = saved;
    EXPECT_EQ(base->DoRead(nullptr), 0);
}

}  // namespace
