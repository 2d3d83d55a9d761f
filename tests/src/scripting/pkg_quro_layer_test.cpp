/*
 * Checks the base layer as scripts see it: making and deleting layers, reaching channels and
 * transforms, handling actions, and passing tables in and out. Most tests own a layer in C++ and
 * lend it to Lua with Give, then read results from both sides. Error texts are matched by their
 * decisive part and console messages in full.
 */
#include "lib_quro/notelayer.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurolayerchannel.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <memory>
#include <string>

namespace {

using LayerBindingTest = QuroBindingTest;

TEST_F(LayerBindingTest, ScriptsMakeBareBaseLayers)
{
    // A layer made with new belongs to the script until it calls delete, as it does below.
    ASSERT_EQ(lua.Error("l = QURO.QuroLayer:new()"), "");
    EXPECT_EQ(lua.Number("l:LayerType()"), 0);
    EXPECT_FALSE(lua.Boolean("l:IsGroupType()"));
    EXPECT_EQ(lua.Number("l:CountChannels()"), 26);
    EXPECT_EQ(lua.Number("l:LayerDuration()"), -1);
    EXPECT_TRUE(lua.Boolean("l:Parent() == nil"));
    EXPECT_TRUE(lua.Boolean("l:PhysicsParent(0) == nil"));
    // Reading the field twice gives equal values, and channel number 14 leads to the same object.
    EXPECT_TRUE(lua.Boolean("l.fAlpha == l.fAlpha and l:Channel(14, 0, nil) == l.fAlpha"));
    // The sub-channel number, 5 here, makes no difference for a channel without sub-channels.
    EXPECT_TRUE(lua.Boolean("l:Channel(0, 5, nil) == l.fTranslation"));
    // Three ways to get nil: a sub-channel index of 8 on channel 16, channel 21 on a bare layer
    // where index 0 has nothing, and number 26, one past the last of the 26 channels.
    EXPECT_TRUE(
        lua.Boolean("l:Channel(16, 8, nil) == nil and l:Channel(21, 0, nil) == nil and "
                    "l:Channel(26, 0, nil) == nil"));
    ASSERT_EQ(lua.Error("l:SetName('a\"b\"c') l:UpdateCurFrame() l:delete()"), "");
    // After delete the script variable still exists but no longer leads to a layer, so the next
    // call stops at the self check.
    EXPECT_NE(lua.Error("l:LayerType()").find("invalid 'self' in function 'LayerType'"), std::string::npos);

    // Called without new, the layer is left to the garbage collector. The name was already copied
    // into a Lua string, so it outlives the layer. A nil name reads back as an empty text.
    ASSERT_EQ(lua.Error("local k = QURO.QuroLayer() k:SetName(nil) name = k:Name() k = nil collectgarbage()"),
              "");
    EXPECT_EQ(lua.Text("name"), "");
}

TEST_F(LayerBindingTest, ChannelDescriptors)
{
    std::unique_ptr<QuroLayer> layer(new QuroLayer);
    QuroLayerChannel info;
    Give("layer", layer.get(), "QuroLayer");
    Give("info", &info, "QuroLayerChannel");
    // The descriptor is filled in place, so the C++ object lent to the script shows the result
    // directly.
    ASSERT_EQ(lua.Error("layer:GetChannelInfo(25, info)"), "");
    EXPECT_EQ(info.channelID, 10021);
    EXPECT_EQ(info.subChannelCount, 50);
    // A nil destination is accepted by all of these: they must return without error and without
    // writing.
    ASSERT_EQ(lua.Error("layer:GetChannelInfo(3, nil) layer:GetLayerTransform(0, nil, nil) "
                        "layer:GetFullTransform(0, nil, nil) layer:GetParentTransform(0, nil, nil) "
                        "layer:GetParentBoneTransform(0, nil, nil)"),
              "");
    // Moves the layer by 0.5 through the channel's current value, takes its matrix, and sends a
    // fresh vector through it; x comes out as 0.5.
    ASSERT_EQ(lua.Error("m = RV.Matrix() layer.fTranslation.value.x = 0.5 layer:GetLayerTransform(0, m, nil) "
                        "p = RV.Vector2() m:Transform(p)"),
              "");
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("p.x")), 0.5f);
}

// A missing self names the operation, which differs from the script name for these members.
TEST_F(LayerBindingTest, MissingSelfNamesTheOperation)
{
    struct Row {
        const char* call;
        const char* operation;
    };
    // Called with a dot so that nil can stand in for self. The text on the left is appended to the
    // class name.
    const Row rows[] = {
        {"CountChannels(nil)", "NumChannels"},
        {"CountActions(nil)", "CountPoses"},
        {"ActionName(nil, 0)", "PoseName"},
        {"CurrentAction(nil)", "CurrentPose"},
        {"HasAction(nil, 'a')", "HasPose"},
        {"ActivateAction(nil, 'a')", "ActivatePose"},
        {"InsertAction(nil, 'a', 0, false)", "InsertPose"},
        {"RenameAction(nil, 'a', 'b')", "RenamePose"},
        {"DeleteAction(nil, 'a')", "DeletePose"},
        {"ActionDuration(nil, 'a')", "PoseDuration"},
        {"BlendActions(nil, 0, 0, {}, {})", "BlendPoses"},
        {"LayerType(nil)", "LayerType"},
    };
    for (const Row& row : rows) {
        const std::string error = lua.Error(std::string("QURO.QuroLayer.") + row.call);
        EXPECT_NE(error.find(std::string("invalid 'self' in function '") + row.operation + "'"),
                  std::string::npos)
            << row.call << ": " << error;
    }
    // A field read on nil would fail before the binding runs, so the getter is taken from tolua's
    // '.get' table and called directly.
    const std::string field = lua.Error("QURO.QuroLayer['.get'].fAlpha(nil)");
    EXPECT_NE(field.find("invalid 'self' in accessing variable 'fAlpha'"), std::string::npos) << field;
}

TEST_F(LayerBindingTest, Actions)
{
    std::unique_ptr<QuroLayer> layer(new QuroLayer);
    Give("layer", layer.get(), "QuroLayer");
    // A new layer has no actions, so even index 0 is out of range: the result is an empty text and
    // a message.
    EXPECT_EQ(lua.Text("layer:ActionName(0)"), "");
    EXPECT_EQ(Console(), "QuroLayer:ActionName - out of range\n");
    // Activating an unknown name creates the action, which is why 'walk' is then found at index 0.
    ASSERT_EQ(lua.Error("layer:ActivateAction('walk')"), "");
    EXPECT_EQ(lua.Text("layer:CurrentAction()"), "walk");
    EXPECT_EQ(lua.Text("layer:ActionName(0)"), "walk");
    EXPECT_TRUE(lua.Boolean("layer:HasAction('walk')"));
    // nil goes back to no current action.
    ASSERT_EQ(lua.Error("layer:ActivateAction(nil)"), "");
    EXPECT_EQ(lua.Text("layer:CurrentAction()"), "");
    EXPECT_EQ(Console(), "");
}

TEST_F(LayerBindingTest, BlendActionsChecksItsTables)
{
    std::unique_ptr<QuroLayer> layer(new QuroLayer);
    Give("layer", layer.get(), "QuroLayer");
    // `first` keeps the original string object, so a later comparison shows whether the table
    // entry was replaced.
    ASSERT_EQ(lua.Error("names = {RV.String('a'), RV.String('')} first = names[1] weights = {0.1, 0.7}"), "");
    // Nothing happens for these, and the tables keep their entries.
    const char* quiet[] = {
        "layer:BlendActions(0, 0, {}, {})",
        "layer:BlendActions(0, -3, names, weights)",
        "layer:BlendActions(0, 2, {RV.String('a')}, {0.1, 0.2})",
        "layer:BlendActions(0, 2, {RV.String('a'), RV.Vector2()}, weights)",
    };
    // The count is zero, negative, larger than the list of names, or covers an entry of another
    // class. In each case the call returns before writing to the tables.
    for (const char* call : quiet) {
        EXPECT_EQ(lua.Error(call), "") << call;
        EXPECT_TRUE(lua.Boolean("names[1] == first and weights[1] == 0.1")) << call;
    }
    const char* refused[] = {
        "layer:BlendActions(0, 2, 5, weights)",
        "layer:BlendActions(0, 2, {1, 2}, weights)",
        "layer:BlendActions(0, 2, names, {0.5, 'x'})",
        "layer:BlendActions(0, 2, names, weights, 1)",
    };
    // These are errors and not quiet returns: a number in place of the table, plain numbers as
    // names, a text as weight, and one argument too many.
    for (const char* call : refused) {
        const std::string error = lua.Error(call);
        EXPECT_NE(error.find("error in function 'BlendActions'"), std::string::npos) << call << ": " << error;
    }

    ASSERT_EQ(lua.Error("layer:BlendActions(0, 2, names, weights)"), "");
    // A call that goes through writes both lists back. names[1] is a new object with the same
    // text, which is why it differs from `first`.
    EXPECT_TRUE(lua.Boolean("names[1] ~= first and names[1]:Buffer() == 'a' and names[2]:Buffer() == ''"));
    // The weights passed through float, so 0.1 comes back as 0.1f, which is not equal to the
    // double 0.1.
    EXPECT_EQ(lua.Number("weights[1]"), static_cast<double>(0.1f));
    EXPECT_EQ(lua.Number("weights[2]"), static_cast<double>(0.7f));
}

TEST_F(LayerBindingTest, FollowingAndNotes)
{
    std::unique_ptr<QuroLayer> layer(new QuroLayer);
    NoteLayer note;
    Give("layer", layer.get(), "QuroLayer");
    Give("note", &note, "NoteLayer");
    // nil for both the layer and the curve means following nothing, and both getters then give
    // nil.
    ASSERT_EQ(lua.Error("layer:SetFollowingCurve(nil, nil, 0.25, false)"), "");
    EXPECT_TRUE(lua.Boolean("layer:GetFollowingLayer() == nil and layer:GetFollowingCurve() == nil"));

    ASSERT_EQ(lua.Error("note:SetNoteText('say \"hi\"') note:SetName('n\"1')"), "");
    EXPECT_EQ(lua.Text("note:NoteText()"), "say hi");
    EXPECT_EQ(lua.Text("note:Name()"), "n1");
    // A note has the same 26 channels as a bare layer.
    EXPECT_EQ(lua.Number("note:CountChannels()"), 26);
    // NoteText belongs to the note class only; on the base layer the call fails.
    EXPECT_NE(lua.Error("layer:NoteText()"), "");
}

}  // namespace
