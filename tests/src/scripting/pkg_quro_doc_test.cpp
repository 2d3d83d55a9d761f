// The document and its records as scripts reach them: layers and their range message, the
// selection list, the frame range, the shared styles with their two Style forms, the camera
// matrices, and the render-style, layer-channel and physics records scripts make themselves.
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurolayerchannel.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <cmath>
#include <string>

namespace {

// Two top-level layers, `first` at 0 and `group` at 1, with `inner` inside the group, so that a
// test can tell lookups that stay at the top level from those that go into groups. The fixture
// deletes none of the layers itself; its raw pointers serve to compare with what scripts get back
// and to set flags directly.
class DocBindingTest : public QuroBindingTest {
protected:
    // The base set-up runs first because Give(), Console() and the Lua state come from it. `first`
    // is not given to the scripts, so doc:Layer(0) is the first they see of it and it comes with
    // the base type; giving it here as a MeshLayer would change what tolua.type() answers.
    void SetUp() override
    {
        QuroBindingTest::SetUp();
        fFirst = new MeshLayer;
        fFirst->SetName("first");
        fGroup = new GroupLayer;
        fGroup->SetName("group");
        fInner = new MeshLayer;
        fInner->SetName("inner");
        fGroup->AddLayer(fInner, false);
        fDoc.AddLayer(fFirst);
        fDoc.AddLayer(fGroup);
        // The selection test needs a current layer: while no layer is flagged, this is the one
        // doc:GetSelectedLayer() returns.
        fDoc.SetSelLayer(fFirst);
        Give("doc", &fDoc, "QuroDoc");
        Give("group", fGroup, "GroupLayer");
        Give("inner", fInner, "QuroLayer");
        // Reading the console also empties it, so messages from the set-up cannot reach a test's
        // first comparison.
        Console();
    }

    // Declared in the derived fixture, so it outlives TearDown() and is destroyed before the base
    // fixture's own members.
    QuroDoc fDoc;
    MeshLayer* fFirst = nullptr;
    GroupLayer* fGroup = nullptr;
    MeshLayer* fInner = nullptr;
};

TEST_F(DocBindingTest, LayersByIndexNameAndIdWithTheirRangeMessage)
{
    struct Case {
        const char* expression;
        void* expected;
        const char* console;
    };
    // A fractional index is cut, 1.9 to 1, and CountLayers() is 2, the first index past the end.
    // Absolute IDs go on into groups, so `inner` has 2 and 3 finds nothing. Layer() reports a miss
    // on the console, while the lookups by name and by absolute ID return nil silently.
    const Case cases[] = {
        {"doc:Layer(0)", fFirst, ""},
        {"doc:Layer(1.9)", fGroup, ""},
        {"doc:Layer(-1)", nullptr, "QuroDoc:Layer - out of range\n"},
        {"doc:Layer(doc:CountLayers())", nullptr, "QuroDoc:Layer - out of range\n"},
        {"doc:LayerByName('group')", fGroup, ""},
        {"doc:LayerByName('inner')", nullptr, ""},  // inside a group: not searched
        {"doc:LayerByName(nil)", nullptr, ""},
        {"doc:LayerByAbsoluteID(2)", fInner, ""},
        {"doc:LayerByAbsoluteID(3)", nullptr, ""},
        {"doc:GetSelectedLayer(0)", fFirst, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_EQ(lua.Error(std::string("found = ") + c.expression), "");
        // A nil in the script arrives here as a null pointer, so one comparison covers hits and
        // misses.
        EXPECT_EQ(Global("found"), c.expected);
        EXPECT_EQ(Console(), c.console);
    }
    // Pushed as the layer base, unless the script already knows the layer by its kind.
    EXPECT_EQ(lua.Text("tolua.type(doc:Layer(0))"), "QuroLayer");
    EXPECT_EQ(lua.Text("tolua.type(doc:Layer(1))"), "GroupLayer");
    EXPECT_TRUE(lua.Boolean("doc:Layer(-1) == nil"));
    EXPECT_EQ(lua.Number("doc:CountLayers()"), 2);
    // LayerID() knows top-level layers only: the group has 1 and `inner` gets -1, so 1 * 10 + (-1)
    // = 9.
    EXPECT_EQ(lua.Number("doc:LayerID(doc:Layer(1)) * 10 + doc:LayerID(inner)"), 9);
    EXPECT_EQ(lua.Number("doc:LayerAbsoluteID(inner)"), 2);
    EXPECT_TRUE(lua.Boolean("doc:IsLayerValid(inner) and not doc:IsLayerValid(nil)"));
    EXPECT_EQ(lua.Text("doc:Name()"), "Untitled.vlmr");
    EXPECT_EQ(lua.Text("doc:Path()"), "");
}

// With nothing flagged the current layer answers for any index; with a group the list only grows
// (-1); an index outside a list of several gives nil.
TEST_F(DocBindingTest, TheSelectionList)
{
    EXPECT_EQ(lua.Number("doc:CountSelectedLayers()"), 1);
    EXPECT_TRUE(
        lua.Boolean("doc:GetSelectedLayer(0) == doc:Layer(0) and doc:GetSelectedLayer(5) == doc:Layer(0)"));
    EXPECT_EQ(lua.Number("doc:CountSelectedLayers(group)"), -1);

    fFirst->SetSecondarySelection(true);
    fInner->SetSecondarySelection(true);
    // A count without a group builds the list anew and drops what the group call above had added,
    // leaving `first` at 0 and `inner` at 1.
    EXPECT_EQ(lua.Number("doc:CountSelectedLayers(nil)"), 2);
    EXPECT_TRUE(lua.Boolean("doc:GetSelectedLayer(1) == inner"));
    // Unlike doc:Layer(), an index outside this list writes no message; the empty console at the
    // end of the test depends on that.
    EXPECT_TRUE(lua.Boolean("doc:GetSelectedLayer(2) == nil and doc:GetSelectedLayer(-1) == nil"));
    // The list still holds `first` and `inner` from the count before, so the group's pass puts
    // `inner` in a second time, at index 2. The -1 comes back in place of a count.
    EXPECT_EQ(lua.Number("doc:CountSelectedLayers(group)"), -1);
    EXPECT_TRUE(lua.Boolean("doc:GetSelectedLayer(2) == inner"));  // appended, not cleared
    // With a group, the flags inside it are cleared and those outside stay: `inner` loses its
    // flag, and `first` keeps its own until the call without an argument.
    ASSERT_EQ(lua.Error("doc:ClearSecondarySelection(group)"), "");
    EXPECT_FALSE(fInner->SecondarySelection());
    EXPECT_TRUE(fFirst->SecondarySelection());
    ASSERT_EQ(lua.Error("doc:ClearSecondarySelection()"), "");
    EXPECT_FALSE(fFirst->SecondarySelection());
    EXPECT_EQ(Console(), "");
}

TEST_F(DocBindingTest, FrameRangeSizeAndSettings)
{
    // This key at frame 30 gives the animation its length. An end frame of 0 or below then means
    // "as long as the animation", so EndFrame() answers 30 after both 0 and -4.
    fDoc.fCameraZoom.SetValue(30, 2.0f);
    ASSERT_EQ(lua.Error("doc:SetEndFrame(0)"), "");
    EXPECT_EQ(lua.Number("doc:AnimDuration()"), 30);
    EXPECT_EQ(lua.Number("doc:EndFrame()"), lua.Number("doc:AnimDuration()"));
    ASSERT_EQ(lua.Error("doc:SetEndFrame(-4)"), "");
    EXPECT_EQ(lua.Number("doc:EndFrame()"), 30);
    // Whole-number settings cut fractions, 72.8 to 72, and take numeric strings, '3' as 3. The
    // frame rate and the stereo separation stay fractional; 12.5 and 0.25 have exact binary forms,
    // so they can be compared exactly below.
    ASSERT_EQ(
        lua.Error("doc:SetEndFrame(72.8) doc:SetStartFrame('3') doc:SetShape(640, 480) doc:SetFps(12.5) "
                  "doc:SetNoiseGrain(2) doc:SetAllow3D(true) doc:SetStereoSeparation(0.25) doc:SetDirty()"),
        "");
    // Two settings packed into one number: 72 * 1000 + 3 = 72003. Had the two frames been swapped,
    // the result would be 3072.
    EXPECT_EQ(lua.Number("doc:EndFrame() * 1000 + doc:StartFrame()"), 72003);
    EXPECT_EQ(lua.Number("doc:Width() * 1000 + doc:Height()"), 640480);
    // 640 / 480 has no exact binary form and Lua works in doubles, so the comparison is made with
    // float tolerance.
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("doc:AspectRatio()")), 640.0f / 480.0f);
    EXPECT_EQ(lua.Number("doc:Fps()"), 12.5);
    EXPECT_EQ(lua.Number("doc:NoiseGrain()"), 2);
    EXPECT_TRUE(lua.Boolean("doc:Allow3D()"));
    EXPECT_EQ(lua.Number("doc:StereoSeparation()"), 0.25);
    EXPECT_TRUE(fDoc.IsDirty());
    EXPECT_NE(lua.Error("doc:SetShape(640)").find("error in function 'SetShape'"), std::string::npos);

    // The colour is a copy until it is set again.
    ASSERT_EQ(lua.Error("c = doc:BackCol() c.r = 7"), "");
    EXPECT_NE(fDoc.BackCol().r, 7);
    ASSERT_EQ(lua.Error("doc:SetBackCol(c)"), "");
    EXPECT_EQ(fDoc.BackCol().r, 7);
    EXPECT_NE(lua.Error("doc:SetBackCol(nil)").find("SetBackCol"), std::string::npos);

    EXPECT_TRUE(lua.Boolean("doc:GlobalRenderStyle() == doc:GlobalRenderStyle()"));
    ASSERT_EQ(lua.Error("rs = doc:GlobalRenderStyle()"), "");
    // The script holds the document's own style, not a copy as with the colour, so an edit through
    // `rs` would reach the document.
    EXPECT_EQ(Global("rs"), static_cast<void*>(fDoc.GlobalRenderStyle()));
    // Reading the field twice must give equal handles; scripts can then use == to ask whether two
    // channels are the same object.
    EXPECT_TRUE(lua.Boolean("doc.fCameraZoom == doc.fCameraZoom"));
    ASSERT_EQ(
        lua.Error("z = doc.fCameraZoom t = doc.fCameraTrack r = doc.fCameraRoll p = doc.fCameraPanTilt"), "");
    EXPECT_EQ(Global("z"), static_cast<void*>(&fDoc.fCameraZoom));
    EXPECT_EQ(Global("p"), static_cast<void*>(&fDoc.fCameraPanTilt));
}

// The matrices are filled in place: the camera's overwrites whatever the matrix held, the outside
// view's is the identity while it is off.
TEST_F(DocBindingTest, CameraMatricesFillTheScriptsMatrix)
{
    // `a` starts as the identity and `b` with a translation, and both must end up the same; a call
    // that multiplied into its argument would leave them different. They are globals, not locals,
    // so the collector cannot free them while C++ reads them through the pointers below.
    ASSERT_EQ(lua.Error("a = RV.Matrix() a:Identity() b = RV.Matrix() b:Identity() b:Translate(5, 6, 7) "
                        "doc:GetCameraMatrix(0, a) doc:GetCameraMatrix(0, b)"),
              "");
    RV_Matrix expected;
    expected.Identity();
    fDoc.GetCameraMatrix(0, &expected);
    const auto* a = static_cast<const RV_Matrix*>(Global("a"));
    const auto* b = static_cast<const RV_Matrix*>(Global("b"));
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(a->m[i], expected.m[i]) << i;
        EXPECT_FLOAT_EQ(b->m[i], expected.m[i]) << i;
    }
    ASSERT_EQ(lua.Error("o = RV.Matrix() o:Translate(1, 2, 3) doc:GetOutsideViewMatrix(o)"), "");
    EXPECT_FALSE(lua.Boolean("doc:IsOutsideViewEnabled()"));
    const auto* o = static_cast<const RV_Matrix*>(Global("o"));
    // The indices divisible by 5, namely 0, 5, 10 and 15, are the diagonal of the 4x4 matrix. The
    // translation by (1, 2, 3) made beforehand must be gone.
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(o->m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_NE(lua.Error("doc:GetCameraMatrix(0, nil)").find("GetCameraMatrix"), std::string::npos);
    EXPECT_NE(lua.Error("doc:GetOutsideViewMatrix()").find("GetOutsideViewMatrix"), std::string::npos);
    // The untouched camera looks along negative z; the tolerance allows for rounding in the
    // direction's calculation.
    EXPECT_NEAR(lua.Number("doc:GetCameraDirection().z"), -1.0, 1e-6);
}

// A string names a style, a number is an index (the string form is tried first), anything else is
// the index form's argument error.
TEST_F(DocBindingTest, StylesByIndexOrName)
{
    // The style named "3" has index 2, so the number 3 and the string '3' must lead to different
    // answers.
    for (const char* name : {"Ink", "Paper", "3"}) {
        auto* style = new M_Style(0);
        style->fName = name;
        fDoc.AddStyle(style);
    }
    struct Case {
        const char* call;
        int expected;  // index, -1 for nil
    };
    // With three styles the number 3 is one past the end, while '3' finds index 2 by name. Names
    // must match exactly, so the trailing space in 'Ink ' finds nothing, and nil is accepted but
    // finds nothing. 2^40 does not fit a 32-bit int: its low 32 bits are all zero, so a wrapped
    // value would be 0 and wrongly return the first style.
    const Case cases[] = {{"0", 0},   {"1.7", 1},     {"'Paper'", 1}, {"'3'", 2},   {"3", -1},    {"99", -1},
                          {"-1", -1}, {"'Ink '", -1}, {"nil", -1},    {"2^40", -1}, {"-2^40", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(lua.Error(std::string("found = doc:Style(") + c.call + ")"), "");
        EXPECT_EQ(Global("found"), c.expected < 0 ? nullptr : static_cast<void*>(fDoc.Style(c.expected)));
    }
    // None of the misses above writes a range message, in contrast to doc:Layer().
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(lua.Number("doc:CountStyles()"), 3);
    // No argument, a table, a boolean and one argument too many fit neither form, so each must
    // raise an error instead of returning nil.
    for (const char* call : {"doc:Style()", "doc:Style({})", "doc:Style(true)", "doc:Style(0, 1)"}) {
        const std::string error = lua.Error(call);
        EXPECT_NE(error.find("error in function 'Style'"), std::string::npos) << call << ": " << error;
    }
    // Called through the class with nil as the object, the name form would match, yet the missing
    // document has to be refused before any lookup.
    EXPECT_NE(lua.Error("QURO.QuroDoc.Style(nil, 'Ink')").find("invalid 'self' in function 'Style'"),
              std::string::npos);
}

// A listed style is left alone; a shape's own style is added as a copy, so each style has one owner.
TEST_F(DocBindingTest, AddStyleTakesOnlyCopiesOfOwnedStyles)
{
    auto* listed = new M_Style(0);
    listed->fName = "Ink";
    fDoc.AddStyle(listed);
    // fMyStyle is a member of a shape on the stack. A list that kept its address would point into
    // the shape and be left dangling when the shape goes, hence the copy checked below.
    M_Shape shape(0);
    shape.fMyStyle.fName = "Own";
    shape.fMyStyle.fLineWidth = 0.25f;
    Give("shape", &shape, "M_Shape");
    // Both forms of Style() return the style already in the list, so adding it back must leave the
    // count at 1.
    ASSERT_EQ(lua.Error("doc:AddStyle(doc:Style(0)) doc:AddStyle(doc:Style('Ink'))"), "");
    EXPECT_EQ(fDoc.CountStyles(), 1);
    ASSERT_EQ(lua.Error("doc:AddStyle(shape.fMyStyle)"), "");
    ASSERT_EQ(fDoc.CountStyles(), 2);
    M_Style* added = fDoc.Style(1);
    EXPECT_NE(added, &shape.fMyStyle);
    EXPECT_EQ(added->fName, "Own");
    EXPECT_FLOAT_EQ(added->fLineWidth, 0.25f);
    // Changing the original after the call shows that the added style shares no width with it: it
    // stays at 0.25.
    shape.fMyStyle.fLineWidth = 0.5f;
    EXPECT_FLOAT_EQ(added->fLineWidth, 0.25f);
    EXPECT_TRUE(lua.Boolean("doc:Style('Own') ~= shape.fMyStyle"));
    EXPECT_NE(lua.Error("doc:AddStyle(nil)").find("AddStyle"), std::string::npos);
    EXPECT_EQ(fDoc.CountStyles(), 2);

    // Links, names and use, with the style list unchanged by a layer-limited removal.
    EXPECT_FALSE(lua.Boolean("doc:IsStyleUsed(doc:Style(0))"));
    // Neither 'a' nor 'b' names a style in the list, so the renaming has nothing to match and must
    // still pass without an error.
    ASSERT_EQ(lua.Error("doc:RelinkStyles() doc:RenameStyle('a', 'b') doc:RemoveStyle(doc:Style(0), inner) "
                        "doc:DepthSort()"),
              "");
    EXPECT_EQ(fDoc.CountStyles(), 2);
}

TEST_F(DocBindingTest, UndoRecordsOnlyLayersOfTheDocument)
{
    ASSERT_EQ(lua.Error("doc:PrepUndo(doc:Layer(0))"), "");
    EXPECT_TRUE(lua.Boolean("doc:IsUndoable()"));
    // Passing nil empties the undo history: the step recorded just above is no longer there.
    ASSERT_EQ(lua.Error("doc:PrepUndo(nil)"), "");
    EXPECT_FALSE(lua.Boolean("doc:IsUndoable() or doc:IsRedoable()"));
    // A layer of no document: nothing recorded that could outlive it.
    ASSERT_EQ(lua.Error("loose = QURO.QuroLayer:new() doc:PrepUndo(loose) loose:delete()"), "");
    EXPECT_FALSE(lua.Boolean("doc:IsUndoable()"));
    // `inner` counts as a layer of the document although it sits in a group. Its step and the one
    // from PrepMultiUndo() make 2.
    ASSERT_EQ(lua.Error("doc:PrepUndo(inner) doc:PrepMultiUndo()"), "");
    EXPECT_EQ(fDoc.CountUndoSteps(), 2);
    EXPECT_NE(lua.Error("QURO.QuroDoc.PrepUndo(nil, nil)").find("invalid 'self' in function 'PrepUndo'"),
              std::string::npos);
}

// A new render style has the normal codes; its codes reach scripts only as handles, which a number
// cannot stand in for.
TEST_F(DocBindingTest, RenderStyleCodesAreHandles)
{
    // Scripts cannot build a code from a number, so this C++ record supplies the handles they
    // assign from.
    QuroRenderStyle source;
    source.fFillStyle = QuroRenderStyle::RS_FILL_CRAYON;
    source.fLineStyle = QuroRenderStyle::RS_LINE_PEN;
    source.fLayerStyle = QuroRenderStyle::RS_LAYER_CUTOUT;
    Give("source", &source, "QuroRenderStyle");
    // `h` is read while the fill code is still 0. It is used again further down, after the field
    // has changed, to show that it follows the field.
    ASSERT_EQ(lua.Error("rs = QURO.QuroRenderStyle:new() h = rs.fFillStyle"), "");
    auto* made = static_cast<QuroRenderStyle*>(Global("rs"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fFillStyle, 0);
    EXPECT_EQ(made->fLineStyle, 0);
    EXPECT_EQ(made->fLayerStyle, 0);
    EXPECT_TRUE(made->fMinimizeRandomness);
    EXPECT_EQ(lua.Text("tolua.type(h)"), "QuroFillRenderStyle");

    // Each row is refused: a named constant, which is a plain number, a literal number, nil, and a
    // handle of the wrong kind, a line style offered to the fill style.
    for (const char* assignment : {"rs.fFillStyle = QURO.RS_FILL_CRAYON", "rs.fLineStyle = 3",
                                   "rs.fLayerStyle = nil", "rs.fFillStyle = source.fLineStyle"}) {
        const std::string error = lua.Error(assignment);
        EXPECT_NE(error.find("invalid type in variable assignment"), std::string::npos)
            << assignment << ": " << error;
    }
    EXPECT_EQ(made->fFillStyle, 0);
    ASSERT_EQ(lua.Error("rs.fFillStyle = source.fFillStyle rs.fLineStyle = source.fLineStyle "
                        "rs.fLayerStyle = source.fLayerStyle"),
              "");
    EXPECT_EQ(made->fFillStyle, QuroRenderStyle::RS_FILL_CRAYON);
    EXPECT_EQ(made->fLineStyle, QuroRenderStyle::RS_LINE_PEN);
    EXPECT_EQ(made->fLayerStyle, QuroRenderStyle::RS_LAYER_CUTOUT);
    // A handle read earlier stands for the field's current code.
    ASSERT_EQ(lua.Error("source.fFillStyle = h"), "");
    EXPECT_EQ(source.fFillStyle, QuroRenderStyle::RS_FILL_CRAYON);
    source.fFillStyle = QuroRenderStyle::RS_FILL_PEN;
    ASSERT_EQ(lua.Error("rs.fFillStyle = source.fFillStyle"), "");
    EXPECT_EQ(made->fFillStyle, QuroRenderStyle::RS_FILL_PEN);
    EXPECT_TRUE(lua.Boolean("rs.fFillStyle == rs.fFillStyle"));
    // After delete() the script variable still exists but no longer has an object behind it, so
    // even reading a field must raise an error.
    ASSERT_EQ(lua.Error("rs:delete()"), "");
    EXPECT_NE(lua.Error("local x = rs.fLineStyle").find("invalid 'self' in accessing variable 'fLineStyle'"),
              std::string::npos);
    // Objects made by calling the class or with new_local() belong to Lua and are freed by the
    // collector, so no delete() is needed here as it was for new().
    ASSERT_EQ(
        lua.Error(
            "local a = QURO.QuroRenderStyle() local b = QURO.QuroRenderStyle:new_local() a, b = nil, nil "
            "collectgarbage()"),
        "");
}

TEST_F(DocBindingTest, LayerChannelNamesTakeOnlyStringObjects)
{
    ASSERT_EQ(
        lua.Error("ch = QURO.QuroLayerChannel:new_local() ch.channelID = 10021.9 ch.subChannelCount = 4 "
                  "ch.selectionBased = true"),
        "");
    // This points at the script's own object and may be used only until ch:delete() at the end of
    // the test.
    auto* info = static_cast<QuroLayerChannel*>(Global("ch"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channelID, 10021);
    EXPECT_EQ(info->subChannelCount, 4);
    EXPECT_TRUE(info->selectionBased);
    // A Lua string literal is not an RV_String object. The field takes only such an object, and
    // the record copies its text.
    const std::string error = lua.Error("ch.name = 'Translation'");
    EXPECT_NE(error.find("invalid type in variable assignment"), std::string::npos) << error;
    ASSERT_EQ(lua.Error("s = RV.String() s:Set('Translation') ch.name = s"), "");
    EXPECT_EQ(info->name, "Translation");
    EXPECT_TRUE(lua.Boolean("ch.name ~= s and ch.name == ch.name"));
    // Filled in by a layer.
    ASSERT_EQ(lua.Error("doc:Layer(0):GetChannelInfo(0, ch)"), "");
    EXPECT_NE(info->name, "Translation");
    // Lua owns this record but the script deletes it by hand; the collection afterwards must not
    // free it a second time.
    ASSERT_EQ(lua.Error("ch:delete() ch = nil collectgarbage()"), "");
}

TEST_F(DocBindingTest, NewPhysicsOptionsHoldTheirDefaults)
{
    ASSERT_EQ(lua.Error("po = QURO.QuroPhysicsOptions:new_local()"), "");
    struct Case {
        const char* expression;
        double expected;
        double tolerance;
    };
    const double pi = std::acos(-1.0);
    // A tolerance of 0.0 demands the exact value, which suits 1.0, 0.5 and 10000. 0.3 and pi have
    // no exact binary form: as a float 0.3 is about 0.300000012, which is within 1e-7.
    const Case cases[] = {
        {"po.fDensity", 1.0, 0.0},
        {"po.fFriction", 0.3, 1e-7},
        {"po.fRestitution", 0.5, 0.0},
        {"po.fMotorTorque", 10000.0, 0.0},
        {"po.fMotorSpeed:GetValue(0)", pi, 1e-6},
        {"po.fRespawnInterval", 0.0, 0.0},
        {"po.fInitialVelocity.x + po.fInitialVelocity.y", 0.0, 0.0},
        {"po.fForceVector:GetValue(0).y", 1.0, 0.0},
        {"po.fForceVector:GetValue(0).x", 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(lua.Number(c.expression), c.expected, c.tolerance) << c.expression;
    EXPECT_TRUE(lua.Boolean("po.fPhysicsEnabled"));
    EXPECT_TRUE(
        lua.Boolean("not (po.fStaticBody or po.fSleeping or po.fPivotOnOrigin or po.fEnableMotor or "
                    "po.fForceObject)"));

    // Channels are the record's own; assigning copies.
    ASSERT_EQ(lua.Error("other = QURO.QuroPhysicsOptions() other.fMotorSpeed:SetValue(5, 2) "
                        "po.fMotorSpeed = other.fMotorSpeed other.fMotorSpeed:SetValue(5, 3)"),
              "");
    // The source channel went on to 3 after the assignment; the 2 read here shows that `po` took
    // its own copy of the keys.
    EXPECT_EQ(lua.Number("po.fMotorSpeed:GetValue(5)"), 2.0);
    EXPECT_TRUE(lua.Boolean("po.fMotorSpeed == po.fMotorSpeed and po.fMotorSpeed ~= other.fMotorSpeed"));
    EXPECT_NE(lua.Error("po.fDensity = 'heavy'").find("invalid type in variable assignment"),
              std::string::npos);
    ASSERT_EQ(lua.Error("po:delete() other = nil collectgarbage()"), "");

    // A layer's own record is a reference into the layer.
    ASSERT_EQ(lua.Error("lp = doc:Layer(0):PhysicsOptions() lp.fDensity = 2"), "");
    EXPECT_FLOAT_EQ(fFirst->PhysicsOptions()->fDensity, 2.0f);
}

}  // namespace
