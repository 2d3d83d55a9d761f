/*
 * Runs Lua snippets against animation channels that live in C++ and checks the outcome from both
 * sides, in script expressions and by direct calls on the same object. Each test passes its
 * objects to the script by name with Give, so a write on one side must show on the other. The last
 * test copies a whole channel between two layers and then edits both.
 */
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <memory>

namespace {

using ChannelBindingTest = QuroBindingTest;

TEST_F(ChannelBindingTest, InterpolationQueriesTakeThreePlaceholders)
{
    AnimVal channel;
    Give("c", &channel, "AnimVal");
    ASSERT_EQ(lua.Error("mode, a, b = c:GetKeyInterp(5, 0, 0, 0)"), "");
    EXPECT_EQ(lua.Number("mode"), QuroGlobals::DefaultInterp);
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("a")), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("b")), 0.5f);

    channel.SetValue(5, 2.0f);
    channel.SetKeyInterp(5, INTERP_NOISY, 0.25f, 4.0f);
    ASSERT_EQ(lua.Error("mode, a, b = c:GetKeyInterp(5, 7, 7, 7)"), "");
    EXPECT_EQ(lua.Number("mode"), INTERP_NOISY);
    EXPECT_EQ(lua.Number("a"), 0.25);
    EXPECT_EQ(lua.Number("b"), 4.0);

    const std::string error = lua.Error("c:GetKeyInterp(5)");
    EXPECT_NE(error.find("error in function 'GetKeyInterp'"), std::string::npos) << error;
    // Frame 6 has no key, and setting its interpolation succeeds without creating one. That is why
    // the key at 5 got its value before its mode above.
    EXPECT_EQ(lua.Error("c:SetKeyInterp(6, QURO.INTERP_STEP, 0, 0)"), "");
    EXPECT_FALSE(channel.HasKey(6));
}

TEST_F(ChannelBindingTest, KeyIndicesOutOfRangePrintAndGiveTheirDefaults)
{
    AnimVal channel;
    channel.SetValue(10, 1.0f);
    channel.SetValue(20, 2.0f);
    Give("c", &channel, "AnimVal");

    EXPECT_EQ(lua.Number("c:GetKeyWhen(-1)"), 0);
    // Reading the console also empties it, so the next check sees just what was printed since.
    EXPECT_EQ(Console(), "AnimChannel:GetKeyWhen - out of range\n");
    EXPECT_EQ(lua.Number("c:GetKeyInterpModeByID(99)"), 1);
    EXPECT_EQ(Console(), "AnimChannel:GetKeyInterpModeByID - out of range\n");
    // The placeholders come back unchanged after the message.
    EXPECT_EQ(lua.Error("m, a, b = c:GetKeyInterpByID(3, 4, 5, 6)"), "");
    EXPECT_EQ(lua.Number("m + a + b"), 15);
    EXPECT_EQ(Console(), "AnimChannel:GetKeyInterpByID - out of range\n");

    // The channel also holds a key at frame 0, so indices 0, 1 and 2 stand for frames 0, 10 and
    // 20, and 3 is the first index out of range. This moves index 1 from 10 to 15.
    ASSERT_EQ(lua.Error("c:SetKeyWhen(1, 15)"), "");
    EXPECT_EQ(channel.GetKeyWhen(1), 15);
    // The neighbouring keys hold both targets, index 2 at 20 and index 0 at 0, so the key stays at
    // 15 and nothing is printed.
    ASSERT_EQ(lua.Error("c:SetKeyWhen(1, 20) c:SetKeyWhen(1, 0)"), "");
    EXPECT_EQ(channel.GetKeyWhen(1), 15);
    EXPECT_EQ(Console(), "");
    ASSERT_EQ(lua.Error("c:SetKeyWhen(3, 1)"), "");
    EXPECT_EQ(Console(), "AnimChannel:SetKeyWhen - out of range\n");

    // Frames are truncated: 2.9 is frame 2, and a numeric string passes as a number.
    ASSERT_EQ(lua.Error("c:AddKey(2.9) c:AddKey('3')"), "");
    EXPECT_TRUE(channel.HasKey(2));
    EXPECT_TRUE(channel.HasKey(3));
    // Frames 0, 2, 3, 15 and 20.
    EXPECT_EQ(lua.Number("c:CountKeys()"), 5);
    EXPECT_EQ(lua.Number("c:ChannelType()"), CHANNEL_VAL);
}

TEST_F(ChannelBindingTest, ColourValuesTakeBothColourFormsAndNothingElse)
{
    AnimColor colour;
    Give("c", &colour, "AnimColor");
    ASSERT_EQ(lua.Error("local b = RV.rgb_color() b.r = 255 b.a = 255 c:SetValue(0, b)"), "");
    EXPECT_EQ(colour.value.r, 255);
    ASSERT_EQ(lua.Error("local f = RV.ColorVector() f:Set(0, 0.5, 0) c:SetValue(4, f)"), "");
    // 0.5 lies between 127/255 and 128/255, so this tolerance holds only if the key keeps the
    // float unrounded.
    EXPECT_NEAR(colour.GetValue(4).g, 0.5f, 1e-6);
    const std::string error = lua.Error("c:SetValue(4, 3)");
    EXPECT_NE(error.find("error in function 'SetValue'"), std::string::npos) << error;
    EXPECT_EQ(lua.Text("tolua.type(c:GetValue(4))"), "RV_ColorVector");
}

TEST_F(ChannelBindingTest, StringValuesTakeOnlyStringObjects)
{
    AnimString text;
    Give("c", &text, "AnimString");
    const std::string error = lua.Error("c.value = 's'");
    EXPECT_NE(error.find("invalid type in variable assignment."), std::string::npos) << error;
    ASSERT_EQ(lua.Error("c.value = RV.String('kept')"), "");
    EXPECT_STREQ(text.value, "kept");
    // Unlike the value field, SetValue accepts a plain Lua string.
    ASSERT_EQ(lua.Error("c:SetValue(3, 'three')"), "");
    EXPECT_EQ(lua.Text("c:GetValue(3)"), "three");
}

TEST_F(ChannelBindingTest, VectorValueIsAReferenceAndGetValueACopy)
{
    AnimVec2 position;
    Give("c", &position, "AnimVec2");
    ASSERT_EQ(lua.Error("c.value.x = 0.75"), "");
    EXPECT_FLOAT_EQ(position.value.x, 0.75f);
    ASSERT_EQ(lua.Error("local v = c:GetValue(0) v.y = 9"), "");
    EXPECT_EQ(position.GetValue(0).y, 0.0f);
    EXPECT_TRUE(lua.Boolean("c.value == c.value"));
}

// A channel field assigned from another layer's becomes a copy: keys added to either later stay
// with it.
TEST_F(ChannelBindingTest, AssigningAChannelFieldCopiesTheChannel)
{
    std::unique_ptr<QuroLayer> a(new QuroLayer), b(new QuroLayer);
    Give("a", a.get(), "QuroLayer");
    Give("b", b.get(), "QuroLayer");
    b->fTranslation.SetValue(10, RV_Vector3(1, 2, 3));
    // While a pose is active, SetValue writes to that pose's own keys; null returns to the main
    // ones. The key at 4 is therefore not in the count of 2 below, which is frames 0 and 10.
    b->fTranslation.SetActivePose("wave");
    b->fTranslation.SetValue(4, RV_Vector3(4, 4, 4));
    b->fTranslation.SetActivePose(nullptr);

    ASSERT_EQ(lua.Error("a.fTranslation = b.fTranslation"), "");
    EXPECT_EQ(a->fTranslation.CountKeys(), 2);
    EXPECT_EQ(a->fTranslation.GetValue(10).y, 2.0f);
    ASSERT_EQ(a->fTranslation.PoseCount(), 1);
    // Different pointers show that the pose was duplicated too, not shared between the layers.
    EXPECT_NE(a->fTranslation.Pose(0), b->fTranslation.Pose(0));
    EXPECT_STREQ(a->fTranslation.PoseName(0), "wave");

    ASSERT_EQ(lua.Error("local v = RV.Vector3() v:Set(5, 5, 5) b.fTranslation:SetValue(20, v)"), "");
    EXPECT_EQ(b->fTranslation.CountKeys(), 3);
    EXPECT_EQ(a->fTranslation.CountKeys(), 2);
    a->fTranslation.SetValue(30, RV_Vector3(0, 0, 0));
    EXPECT_EQ(b->fTranslation.CountKeys(), 3);

    const std::string error = lua.Error("a.fTranslation = b.fAlpha");
    EXPECT_NE(error.find("invalid type in variable assignment."), std::string::npos) << error;
    // The refused assignment leaves the target's keys as they were, at 0, 10 and 30.
    EXPECT_EQ(a->fTranslation.CountKeys(), 3);
    EXPECT_EQ(lua.Number("b.fAlpha.value"), 1);
}

}  // namespace
