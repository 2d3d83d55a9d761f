/*
 * Runs Lua snippets against curves, points, shapes, styles and groups, and checks their results,
 * their range messages and how long script references stay valid. Each test first calls Build(),
 * which makes a new layer and hands it and its mesh to the scripts. Scripts then change the model
 * through `lua`, while C++ looks at the same objects through Mesh(). Console() returns what was
 * written since it was last read, so an expected message is read right after the calls that cause
 * it.
 */
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quroglobals.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <memory>
#include <string>

namespace {

// A vector layer whose mesh holds one open curve through n points at x = 0.1 i, y = 0, all
// selected, and `shapes` shapes on its first two segments named "s0", "s1", ...; the mesh is the
// script global `mesh`.
class GeometryBindingTest : public QuroBindingTest {
protected:
    // n points make n - 1 segments, numbered from 0. Shapes use segments 0 and 1, so a call that
    // asks for shapes needs n of at least 3. Calling it again deletes the earlier layer together
    // with its mesh.
    void Build(int n, int shapes = 0)
    {
        layer.reset(new MeshLayer);
        M_Mesh* m = layer->Mesh();
        // The lone point has to come first: it starts the curve that the AppendPoint() calls then
        // extend.
        m->AddLonePoint(RV_Vector2(0, 0), 0);
        for (int i = 1; i < n; i++)
            m->AppendPoint(RV_Vector2(0.1f * static_cast<float>(i), 0), 0);
        for (int i = 0; i < shapes; i++) {
            auto* shape = new M_Shape(0);
            shape->AddEdge(0, 0);
            shape->AddEdge(0, 1);
            shape->SetName(("s" + std::to_string(i)).c_str());
            m->AddShape(shape);
        }
        Give("mesh", m, "M_Mesh");
        Give("layer", layer.get(), "MeshLayer");
    }
    // Valid only after Build(), since `layer` is empty until then.
    M_Mesh* Mesh() { return layer->Mesh(); }

    // The fixture owns the layer, and the layer its mesh; scripts only borrow both.
    std::unique_ptr<MeshLayer> layer;
};

TEST_F(GeometryBindingTest, CurvePositionsWrapAndCurvaturesDoNot)
{
    Build(4);
    EXPECT_TRUE(lua.Boolean("mesh:Curve(0):Point(mesh:Curve(0):CountPoints()) == mesh:Point(0)"));
    EXPECT_TRUE(lua.Boolean("mesh:Curve(0):Point(-1) == mesh:Point(3)"));
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("mesh:Curve(0):GetCurvature(-1, 0)")), 0.3f);
    // The single message belongs to GetCurvature(-1, 0); the two wrapped Point() calls before it
    // wrote nothing.
    EXPECT_EQ(Console(), "M_Curve:GetCurvature - out of range\n");
    EXPECT_EQ(lua.Error("c, pos = mesh:Point(2):Curve(-1, 0)"), "");
    EXPECT_TRUE(lua.Boolean("c == mesh:Curve(0) and pos == 2"));
    // The out parameters come back as extra results, and the 7s passed in are overwritten. Point 3
    // ends curve 0 on its last segment, 2, so the next line gets 0 * 10 + 2 = 2.
    EXPECT_EQ(lua.Error("curve, segment = mesh:Point(3):GetEndpointEdge(7, 7)"), "");
    EXPECT_EQ(lua.Number("curve * 10 + segment"), 2);
    EXPECT_EQ(lua.Number("mesh:Curve(0):CountSegments()"), 3);
    EXPECT_EQ(lua.Number("mesh:Curve(0):SegmentLength(3)"), 0);
    EXPECT_EQ(Console(), "M_Curve:SegmentLength - out of range\n");
}

// The members the model leaves unchecked check their index here: the range text, then false,
// (0, 0), -1, -1 or nothing, and no read outside a list.
TEST_F(GeometryBindingTest, UncheckedIndicesAreChecked)
{
    // One curve with points 0 to 2 and segments 0 and 1, and one shape that uses both segments and
    // so contains all three points.
    Build(3, 1);
    struct Row {
        const char* call;
        const char* result;
        const char* text;
    };
    // Most members have a row with a valid index beside the bad ones, to show that the check does
    // not refuse too much. GetSegmentRange() gives 0.5 to 1 for segment 1, the second half of the
    // curve, and overwrites the 5s even when it fails. The two AddPoint() rows differ in what is
    // wrong: segment 5 is reported by AddPoint itself, curve 4 by the curve lookup. Both leave the
    // count at 3.
    const Row rows[] = {
        {"tostring(mesh:Curve(0):IsSegmentSelected(3))", "false",
         "M_Curve:IsSegmentSelected - out of range\n"},
        {"tostring(mesh:Curve(0):IsSegmentSelected(-1))", "false",
         "M_Curve:IsSegmentSelected - out of range\n"},
        {"tostring(mesh:Curve(0):IsSegmentSelected(1))", "true", ""},
        {"(function() local v = mesh:Curve(0):PointOnSegment(7, 0.5) return v.x .. ',' .. v.y end)()", "0,0",
         "M_Curve:PointOnSegment - out of range\n"},
        {"(function() local v = mesh:Curve(0):PointOnSegment(0, 1) return tostring(v.x) end)()",
         "0.10000000149012", ""},
        {"(function() local p = RV.Vector2() p:Set(1, 1) local v = mesh:Curve(0):ClosestPointOnSegment(-5, "
         "p) "
         "return v.x .. ',' .. v.y end)()",
         "0,0", "M_Curve:ClosestPointOnSegment - out of range\n"},
        {"(function() local a, b = mesh:Curve(0):GetSegmentRange(2, 5, 5) return a .. ',' .. b end)()",
         "-1,-1", "M_Curve:GetSegmentRange - out of range\n"},
        {"(function() local a, b = mesh:Curve(0):GetSegmentRange(1, 5, 5) return a .. ',' .. b end)()",
         "0.5,1", ""},
        {"tostring(mesh:Shape(0):ContainsPoint(3))", "false", "M_Shape:ContainsPoint - out of range\n"},
        {"tostring(mesh:Shape(0):ContainsPoint(2))", "true", ""},
        {"(function() local p = RV.Vector2() mesh:AddPoint(p, 0, 5, 0) return tostring(mesh:CountPoints()) "
         "end)()",
         "3", "M_Mesh:AddPoint - out of range\n"},
        {"(function() local p = RV.Vector2() mesh:AddPoint(p, 4, 0, 0) return tostring(mesh:CountPoints()) "
         "end)()",
         "3", "M_Mesh:Curve - out of range\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(lua.Text(row.call), row.result) << row.call;
        // Read after every row, so that a stray message is blamed on the row that wrote it.
        EXPECT_EQ(Console(), row.text) << row.call;
    }
}

TEST_F(GeometryBindingTest, EdgesStylesAndValueResults)
{
    Build(3, 1);
    M_Shape* shape = Mesh()->GetShape(0);
    // CountEdges() is 2, one past the last edge. Here the out parameters keep what was passed in,
    // unlike those of GetSegmentRange(), so 7 * 10 + 8 = 78.
    ASSERT_EQ(lua.Error("s = mesh:Shape(0) c, g = s:GetEdge(s:CountEdges(), 7, 8)"), "");
    EXPECT_EQ(lua.Number("c * 10 + g"), 78);
    EXPECT_EQ(Console(), "M_Shape::GetEdge - out of range\n");

    // Two fill-effect slots: a third effect adds nothing.
    ASSERT_EQ(lua.Error("local k = RV.rgb_color() local st = s.fMyStyle st:SetShadow(1, 0.1, 0.1, k) "
                        "st:SetShading(1, 0.1, 0.1, k) st:SetShadow(2, 0.1, 0.1, k)"),
              "");
    // Asserted rather than expected because StyleID() is called through both pointers below.
    ASSERT_NE(shape->fMyStyle.fFillEffect1, nullptr);
    ASSERT_NE(shape->fMyStyle.fFillEffect2, nullptr);
    EXPECT_EQ(shape->fMyStyle.fFillEffect1->StyleID(), 11);
    EXPECT_EQ(shape->fMyStyle.fFillEffect2->StyleID(), 0);

    // A reference moves the point; a value result is a copy.
    ASSERT_EQ(lua.Error("mesh:Point(1).fPos.x = 0.5"), "");
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(1)->fPos.x, 0.5f);
    ASSERT_EQ(lua.Error("centre = s:ShapeCenter() before = centre.x centre.x = 9"), "");
    EXPECT_EQ(lua.Number("s:ShapeCenter().x"), lua.Number("before"));
    // The frame may be left out and either corner may be nil; neither is an error.
    EXPECT_EQ(
        lua.Error(
            "local lo, hi = RV.Vector2(), RV.Vector2() s:ShapeBounds(lo, hi, 0) s:ShapeBounds(nil, hi)"),
        "");

    // The own style is assigned as a copy, the name as stored, SetName without quotes.
    M_Shape other(0);
    other.fMyStyle.fLineWidth = 0.25f;
    Give("other", &other, "M_Shape");
    ASSERT_EQ(lua.Error("s.fMyStyle = other.fMyStyle s:SetName('a\"b') other.fName = RV.String('q\"')"), "");
    EXPECT_EQ(shape->fMyStyle.fLineWidth, 0.25f);
    // The assignment replaces the whole style, so the effects set earlier in this test are gone as
    // well.
    EXPECT_EQ(shape->fMyStyle.fFillEffect1, nullptr);
    EXPECT_STREQ(shape->Name(), "ab");
    EXPECT_STREQ(other.fName, "q\"");
}

// Links set through the binding are weak like the model's own: the style's end clears them.
TEST_F(GeometryBindingTest, LinkedStyleDeletedLeavesNilLinksAndNames)
{
    Build(3, 2);
    auto* style = new M_Style(0);
    style->fName = "shared";
    Give("style", style, "M_Style");
    ASSERT_EQ(
        lua.Error("mesh:Shape(0).fInheritedStyle = style mesh:Shape(0).fInheritedStyleName = style.fName "
                  "mesh:Shape(1).fInheritedStyle2 = style"),
        "");
    EXPECT_TRUE(lua.Boolean("mesh:Shape(1).fInheritedStyle2 == style"));
    // The test owns this style, since no document or mesh was given it. The name stored in the
    // shape is a copy and therefore outlives it, while both links turn to nil.
    delete style;
    EXPECT_TRUE(
        lua.Boolean("mesh:Shape(0).fInheritedStyle == nil and mesh:Shape(1).fInheritedStyle2 == nil"));
    EXPECT_EQ(lua.Text("mesh:Shape(0).fInheritedStyleName:Buffer()"), "shared");
    ASSERT_EQ(lua.Error("mesh:Shape(0).fInheritedStyle = nil"), "");
}

TEST_F(GeometryBindingTest, DeletingPointsRenumbersAndCutsLooseWhatGoes)
{
    Build(8);
    // The second index counts after the first deletion: once point 3 is gone, 5 is the point that
    // was 6, at x = 0.6. `pos` and `width` refer to members inside the deleted point, so they must
    // become invalid along with `kept`.
    ASSERT_EQ(lua.Error("kept = mesh:Point(3) pos = kept.fPos width = kept.fWidth mesh:DeletePoint(3) "
                        "mesh:DeletePoint(5)"),
              "");
    const float expected[] = {0.0f, 0.1f, 0.2f, 0.4f, 0.5f, 0.7f};
    // The count is asserted first because the loop uses each GetPoint() result without a null
    // check.
    ASSERT_EQ(Mesh()->GetNumPoints(), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(Mesh()->GetPoint(i)->fPos.x, expected[i]) << i;
    const std::string self = lua.Error("kept:IsEndpoint()");
    EXPECT_NE(self.find("invalid 'self' in function 'IsEndpoint'"), std::string::npos) << self;
    EXPECT_NE(lua.Error("return pos.x").find("invalid 'self'"), std::string::npos);
    EXPECT_NE(lua.Error("width:CountKeys()").find("invalid 'self'"), std::string::npos);

    // Clear cuts everything loose and empties the new-shape properties that lay in the mesh.
    auto* shape = new M_Shape(0);
    shape->AddEdge(0, 0);
    shape->AddEdge(0, 1);
    Mesh()->AddShape(shape);
    // The setting is a plain pointer to the shape, so Clear() has to reset it or it would point at
    // a deleted object.
    QuroGlobals::NewShapeProperties = shape;
    ASSERT_EQ(lua.Error("s = mesh:Shape(0) c = mesh:Curve(0) mesh:Clear()"), "");
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    // The error names the bound function, GetNumEdges, not CountEdges, the name the script called
    // it by.
    EXPECT_NE(lua.Error("s:CountEdges()").find("invalid 'self' in function 'GetNumEdges'"),
              std::string::npos);
    EXPECT_NE(lua.Error("c:CountPoints()").find("invalid 'self' in function 'GetNumPoints'"),
              std::string::npos);
}

TEST_F(GeometryBindingTest, DeletingTheNewShapePropertiesShapeClearsTheSetting)
{
    Build(3, 2);
    QuroGlobals::NewShapeProperties = Mesh()->GetShape(1);
    ASSERT_EQ(lua.Error("s = mesh:Shape(1) mesh:DeleteShape(1)"), "");
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    EXPECT_NE(lua.Error("s:Name()").find("invalid 'self'"), std::string::npos);
    // Index 5 does not exist, so the call writes the range text and returns without raising a
    // script error.
    ASSERT_EQ(lua.Error("mesh:DeleteShape(5)"), "");
    EXPECT_EQ(Console(), "M_Mesh:DeleteShape - out of range\n");
}

TEST_F(GeometryBindingTest, EditsOfTheSelection)
{
    Build(6, 3);
    EXPECT_FALSE(lua.Boolean("mesh:WeldPoints(3, 3, 0)"));
    EXPECT_EQ(Console(), "M_Mesh:WeldPoints - can't weld a point to itself\n");

    // Offsets count from the positions PrepMovePoints() stored, so two moves by (0, 1) give y = 1,
    // not 2. Only fPos changes: the key at frame 0 keeps y = 0. Point 0 was deselected and stays
    // where it is.
    ASSERT_EQ(
        lua.Error("mesh:Point(0).fSelected = false mesh:PrepMovePoints() local v = RV.Vector2() v:Set(0, 1) "
                  "mesh:TranslatePoints(v) mesh:TranslatePoints(v)"),
        "");
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(2)->fPos.y, 1.0f);
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(0)->fPos.y, 0.0f);
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(2)->fAnimPos.GetValue(0).y, 0.0f);

    // With true the shape goes all the way to the top: s0, s1, s2 becomes s1, s2, s0.
    ASSERT_EQ(lua.Error("mesh:RaiseShape(0, true)"), "");
    EXPECT_STREQ(Mesh()->GetShape(0)->Name(), "s1");
    EXPECT_STREQ(Mesh()->GetShape(1)->Name(), "s2");
    EXPECT_STREQ(Mesh()->GetShape(2)->Name(), "s0");

    // AddGroup() strips the quotes and stores g, whereas SelectGroup() looks up the name as given.
    // The quoted name therefore finds no group and nothing is selected until the plain name is
    // used.
    ASSERT_EQ(lua.Error("mesh:SelectNone() mesh:Point(1).fSelected = true mesh:Point(4).fSelected = true "
                        "mesh:AddGroup('\"g\"') mesh:SelectNone() mesh:SelectGroup('\"g\"')"),
              "");
    EXPECT_FALSE(Mesh()->GetPoint(1)->fSelected);
    ASSERT_EQ(lua.Error("mesh:SelectGroup('g')"), "");
    EXPECT_TRUE(Mesh()->GetPoint(1)->fSelected && Mesh()->GetPoint(4)->fSelected);
    EXPECT_FALSE(Mesh()->GetPoint(2)->fSelected);
    EXPECT_EQ(lua.Text("mesh:Group(0):Name()"), "g");
    EXPECT_EQ(lua.Number("mesh:Group(0):CountPoints()"), 2);
    EXPECT_EQ(lua.Error("mesh:SelectGroup(nil) mesh:DeleteGroup(nil) mesh:AddGroup(nil)"), "");

    for (int i = 0; i < 6; i++) {
        const std::string call = "(function() local p = RV.Vector2() p:Set(" + std::to_string(0.1 * i) +
                                 ", 0) return mesh:ClosestPoint(p, 4) end)()";
        EXPECT_NE(lua.Number(call), 4) << i;
    }
    // After the move above, point 3 lies exactly at (0.3, 1), yet the third argument makes the
    // answer 2.
    EXPECT_EQ(
        lua.Number(
            "(function() local p = RV.Vector2() p:Set(0.3, 1) return mesh:ClosestPoint(p, -1, 2) end)()"),
        2);
}

TEST_F(GeometryBindingTest, VectorLayerMembers)
{
    Build(3);
    EXPECT_TRUE(lua.Boolean("layer:Mesh() == mesh"));
    ASSERT_EQ(lua.Error("layer.fExtraLines = 3.9 layer.fNoiseAmp = 0.1 layer:SetFillTexture('a.png')"), "");
    EXPECT_EQ(layer->fExtraLines, 3);
    // The field is a float, so the script sees 0.1f widened to a double, which is not equal to the
    // double 0.1.
    EXPECT_EQ(lua.Number("layer.fNoiseAmp"), static_cast<double>(0.1f));
    EXPECT_EQ(lua.Text("layer:FillTexture()"), "a.png");
    EXPECT_EQ(lua.Number("layer:CountChannels()"), 44);
    // The channel returned is the layer's own member, not a copy, so the two compare equal.
    EXPECT_TRUE(lua.Boolean("layer:Channel(18, 0, nil) == layer.fTranslation"));
    EXPECT_EQ(lua.Number("layer:LayerType()"), QuroLayer::LT_VECTOR);
}

}  // namespace
