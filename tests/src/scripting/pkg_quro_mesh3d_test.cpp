// The 3D mesh bindings: faces, materials and meshes as scripts reach them, with the guards the
// bindings add to the mesh (the first material's edge flag, copied materials, forgotten objects).
#include "lib_quro/m_mesh3d.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;

// Gives each test a new mesh, reachable in C++ as `mesh` and in scripts as the global of the same
// name. Both lead to one object, so a change made on either side shows on the other.
class Mesh3DBindingTest : public QuroBindingTest {
protected:
    void SetUp() override
    {
        QuroBindingTest::SetUp();
        mesh = std::make_unique<M_Mesh3D>();
        Give("mesh", mesh.get(), "M_Mesh3D");
    }
    void TearDown() override
    {
        // The script objects of the mesh's parts go before the mesh does.
        lua.Error("mesh = nil collectgarbage()");
        // The mesh itself is freed later still, together with the fixture object that owns it.
        QuroBindingTest::TearDown();
    }
    // n points (i, 0, 0) from the script.
    void Points(int n)
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(lua.Error("for i = 0, " + std::to_string(n - 1) +
                            " do local v = RV.Vector3() v:Set(i, 0, 0) mesh:AddPoint(v) end"),
                  "");
    }
    // Describes a face as count:p1,p2,p3,p4/material. A triangle on points 0, 1 and 9 without a
    // material reads 3:0,1,9,-1/-1.
    std::string Corners(int face)
    {
        // lua.Text takes an expression, so the statements are wrapped in a function that is called
        // on the spot.
        return lua.Text("(function() local f = mesh:Face(" + std::to_string(face) +
                        ") return f.numP .. ':' .. f.p1 .. ',' .. f.p2 .. ',' .. f.p3 .. ',' .. f.p4 "
                        ".. '/' .. f.matID end)()");
    }

    // The only owner; scripts hold references that must not outlive it.
    std::unique_ptr<M_Mesh3D> mesh;
};

TEST_F(Mesh3DBindingTest, AddFaceClampsCornersAndNeedsPoints)
{
    // Without points there is nothing to clamp the corners to, so the face is dropped without an
    // error.
    ASSERT_EQ(lua.Error("mesh:AddFace(0, 1, 2)"), "");
    EXPECT_EQ(mesh->CountFaces(), 0);
    Points(10);
    // With ten points the valid corners are 0 to 9: -3 becomes 0 and 99 becomes 9. The unused
    // fourth corner is -1, and so is the material as long as none is current.
    ASSERT_EQ(lua.Error("mesh:AddFace(-3, 1, 99)"), "");
    EXPECT_EQ(Corners(0), "3:0,1,9,-1/-1");
    // The quadrilateral form is tried first; the triangle form takes three numbers.
    ASSERT_EQ(lua.Error("mesh:SetCurMaterial(0) mesh:AddFace(4, 3, 2, 1)"), "");
    EXPECT_EQ(Corners(1), "4:4,3,2,1/0");
    // Two numbers fit neither the four-corner nor the three-corner form.
    EXPECT_THAT(lua.Error("mesh:AddFace(1, 2)"), HasSubstr("error in function 'AddFace'."));
}

TEST_F(Mesh3DBindingTest, RemovingAPointRenumbersTheFacesAndNormalsStayInsideTheLists)
{
    Points(5);
    // Removing point 2 turns the corner that used it into -1 and moves corner 3 down to 2, so the
    // face 1,2,3 becomes 1,-1,2.
    ASSERT_EQ(lua.Error("mesh:AddFace(1, 2, 3) mesh:RemovePoint(2)"), "");
    EXPECT_EQ(Corners(0), "3:1,-1,2,-1/-1");
    // The face with a missing corner gets no normal; nothing is read outside the lists.
    ASSERT_EQ(lua.Error("mesh:AddFace(0, 1, 3) mesh:RebuildNormals(true)"), "");
    // Four points are left, and each has one normal.
    EXPECT_EQ(lua.Number("mesh:CountNormals()"), 4);
    // Face 1 has all its corners, so its normal indices follow its point indices.
    EXPECT_EQ(lua.Text("(function() local f = mesh:Face(1) return f.n1 .. ',' .. f.n2 .. ',' .. f.n3 end)()"),
              "0,1,3");
    // Removing a point that does not exist changes nothing and prints nothing.
    ASSERT_EQ(lua.Error("mesh:RemovePoint(99) mesh:RemovePoint(-1)"), "");
    EXPECT_EQ(mesh->CountPoints(), 4);
    EXPECT_EQ(Console(), "");
}

TEST_F(Mesh3DBindingTest, RebuildNormalsMakesOnePerPointOnlyWhenAskedOrMissing)
{
    // The first SetNormal comes while the list is empty and adds nothing, since the count below is
    // 1. AddNormal then stores a unit vector, and the last SetNormal replaces it with the length 5
    // unchanged.
    ASSERT_EQ(lua.Error("local v = RV.Vector3() "
                        "v:Set(0, 0, 0) mesh:AddPoint(v) v:Set(1, 0, 0) mesh:AddPoint(v) "
                        "v:Set(0, 1, 0) mesh:AddPoint(v) mesh:AddFace(0, 1, 2) "
                        "v:Set(0, 0, 5) mesh:SetNormal(0, v) mesh:AddNormal(v) mesh:SetNormal(0, v)"),
              "");
    // SetNormal stores as given, AddNormal scaled to unit length.
    EXPECT_EQ(lua.Number("mesh:Normal(0).z"), 5);
    // With false, an existing normal is enough and the list stays at one; only true forces a
    // rebuild to one per point.
    EXPECT_EQ(lua.Error("mesh:RebuildNormals(false)"), "");
    EXPECT_EQ(lua.Number("mesh:CountNormals()"), 1);
    EXPECT_EQ(lua.Error("mesh:RebuildNormals(true)"), "");
    EXPECT_EQ(lua.Number("mesh:CountNormals()"), 3);
    // (p3 - p2) x (p1 - p2) = (-1, 1, 0) x (-1, 0, 0) = (0, 0, 1).
    EXPECT_EQ(
        lua.Text("(function() local n = mesh:Face(0).normal return n.x .. ',' .. n.y .. ',' .. n.z end)()"),
        "0,0,1");
    // After the rebuild each corner uses the normal with the same index as its point.
    EXPECT_EQ(lua.Text("(function() local f = mesh:Face(0) return f.n1 .. ',' .. f.n2 .. ',' .. f.n3 end)()"),
              "0,1,2");
}

// One call with the text it should return and the exact console output it should leave.
struct RangeRow {
    const char* call;
    const char* result;
    const char* console;
};

TEST_F(Mesh3DBindingTest, OutOfRangeReadsPrintWithTwoColons)
{
    // Indices 0 to 2 are valid from here on, so the 3 given to SetPoint below is the first one
    // outside.
    Points(3);
    ASSERT_EQ(lua.Error("local v = RV.Vector3() v:Set(1, 2, 3) for i = 1, 3 do mesh:AddNormal(v) end"), "");
    const RangeRow rows[] = {
        {"(function() local v = mesh:Normal(99) return v.x .. ',' .. v.y .. ',' .. v.z end)()", "0,0,0",
         "M_Mesh3D::Normal - out of range\n"},
        {"(function() local v = mesh:Point(-1) return v.x .. ',' .. v.y .. ',' .. v.z end)()", "0,0,0",
         "M_Mesh3D::Point - out of range\n"},
        {"(function() local v = mesh:TexturePoint(99) return v.x .. ',' .. v.y end)()", "0,0", ""},
        {"tostring(mesh:Face(0))", "nil", "M_Mesh3D::Face - out of range\n"},
        {"tostring(mesh:Material(mesh:CountMaterials()))", "nil", "M_Mesh3D::Material - out of range\n"},
        {"(function() mesh:SetPoint(3, RV.Vector3()) return 'done' end)()", "done",
         "M_Mesh3D::SetPoint - out of range\n"},
        {"(function() mesh:SetNormal(-2, RV.Vector3()) return 'done' end)()", "done",
         "M_Mesh3D::SetNormal - out of range\n"},
        {"(function() mesh:RemoveFace(4) mesh:RemoveMaterial(9) mesh:RemoveNormal(7) "
         "mesh:RemoveTexturePoint(0) mesh:SetCurMaterial(5) return 'done' end)()",
         "done", ""},
    };
    // Reads outside the lists give zeros or nil and mostly print; TexturePoint stays quiet. The
    // removals and SetCurMaterial ignore a bad index without a message.
    for (const RangeRow& row : rows) {
        EXPECT_EQ(lua.Text(row.call), row.result) << row.call;
        EXPECT_EQ(Console(), row.console) << row.call;
    }
}

TEST_F(Mesh3DBindingTest, MaterialAtOrBelowZeroStopsTheFirstMaterialsEdges)
{
    ASSERT_TRUE(mesh->Material(0)->drawEdges);
    // An index below zero is taken as 0, so both calls give the first material. Asking for it from
    // a script also clears its edge flag.
    EXPECT_TRUE(lua.Boolean("mesh:Material(-5) == mesh:Material(0)"));
    EXPECT_FALSE(mesh->Material(0)->drawEdges);
    // Set back through the C++ accessor, which does not touch the flag, so the next check starts
    // from true.
    mesh->Material(0)->drawEdges = true;
    ASSERT_EQ(lua.Error("mesh:CreateNewMaterial('b')"), "");
    EXPECT_TRUE(lua.Boolean("mesh:Material(1).drawEdges"));
    // Asking for material 1 left the flag of material 0 alone.
    EXPECT_TRUE(mesh->Material(0)->drawEdges);
}

TEST_F(Mesh3DBindingTest, NewMaterialsAreNamedByTheirIndexAndBecomeCurrent)
{
    // DefaultColor gives a copy, so the changed colour has to be set back before the new material
    // is made. 'one' becomes material 1, because a mesh starts with material 0.
    ASSERT_EQ(
        lua.Error(
            "local c = mesh:DefaultColor() c.r = 10 mesh:SetDefaultColor(c) mesh:SetDefaultEdgeWidth(0.5) "
            "mesh:CreateNewMaterial('one')"),
        "");
    // No name is given, so the index, 2, serves as the name. The next call shows that nil counts
    // as no name.
    EXPECT_EQ(lua.Text("mesh:CreateNewMaterial().name:Buffer()"), "2");
    EXPECT_EQ(lua.Text("mesh:CreateNewMaterial(nil).name:Buffer()"), "3");
    EXPECT_EQ(mesh->CurMaterial(), 3);
    // New materials start with the mesh's default colour and edge width set above.
    EXPECT_EQ(lua.Number("mesh:Material(2).color.r"), 10);
    EXPECT_EQ(lua.Number("mesh:Material(2).edgeWidth"), 0.5);
    EXPECT_TRUE(lua.Boolean("mesh:Material(2).drawEdges"));
    // After Clear one material is left; names count from there.
    ASSERT_EQ(lua.Error("mesh:Clear()"), "");
    EXPECT_EQ(lua.Number("mesh:CountMaterials()"), 1);
    EXPECT_EQ(lua.Text("mesh:CreateNewMaterial().name:Buffer()"), "1");
}

TEST_F(Mesh3DBindingTest, AddMaterialStoresACopyAndIgnoresNil)
{
    M_Mesh3D other;
    // "wood" gets index 1 here, since the other mesh already has its first material.
    other.CreateNewMaterial("wood")->color = rgb_color{1, 2, 3, 255};
    other.Material(1)->texturePath = "/tmp/wood.png";
    Give("other", &other, "M_Mesh3D");
    ASSERT_EQ(lua.Error("mesh:AddMaterial(other:Material(1)) mesh:AddMaterial(nil)"), "");
    // The first material and the copy of "wood" make two; nil added nothing.
    ASSERT_EQ(mesh->CountMaterials(), 2);
    // Different addresses: the mesh holds its own copy, so the source can change or go away.
    EXPECT_NE(mesh->Material(1), other.Material(1));
    EXPECT_EQ(mesh->Material(1)->name, "wood");
    EXPECT_EQ(mesh->Material(1)->color.b, 3);
    EXPECT_EQ(mesh->Material(1)->texturePath, "/tmp/wood.png");
    // Path fields pass between materials as handles.
    ASSERT_EQ(lua.Error("mesh:Material(0).opacityPath = other:Material(1).texturePath"), "");
    EXPECT_EQ(mesh->Material(0)->opacityPath, "/tmp/wood.png");
    // A plain Lua string is not a path handle, so the assignment is refused.
    EXPECT_THAT(lua.Error("mesh:Material(0).texturePath = 'x'"),
                HasSubstr("invalid type in variable assignment."));
    // `other` lives on the stack. Its script objects are collected here, while it still exists.
    lua.Error("other = nil collectgarbage()");
}

TEST_F(Mesh3DBindingTest, RemovedFacesAndMaterialsCutTheirScriptObjectsLoose)
{
    Points(3);
    // References to a face, a material and the parts inside them are taken first, then both owners
    // are removed.
    ASSERT_EQ(lua.Error("mesh:AddFace(0, 1, 2) face = mesh:Face(0) normal = face.normal "
                        "mat = mesh:CreateNewMaterial('x') colour = mat.color "
                        "mesh:RemoveFace(0) mesh:RemoveMaterial(1)"),
              "");
    EXPECT_THAT(lua.Error("return face.p1"), HasSubstr("invalid 'self' in accessing variable 'p1'"));
    // The normal is part of the face, so its script object has to be cut as well; the same goes
    // for the colour inside the material.
    EXPECT_THAT(lua.Error("return normal.x"), HasSubstr("invalid 'self' in accessing variable 'x'"));
    EXPECT_THAT(lua.Error("return mat.name"), HasSubstr("invalid 'self' in accessing variable 'name'"));
    EXPECT_THAT(lua.Error("return colour.r"), HasSubstr("invalid 'self' in accessing variable 'r'"));
    // The last material stays, and so does its script object.
    ASSERT_EQ(lua.Error("first = mesh:Material(0) mesh:RemoveMaterial(0)"), "");
    EXPECT_EQ(lua.Error("return first.selected"), "");
    // Clear leaves one material in the mesh, but the old reference does not carry over to it and
    // is cut.
    ASSERT_EQ(lua.Error("mesh:Clear()"), "");
    EXPECT_THAT(lua.Error("return first.selected"),
                HasSubstr("invalid 'self' in accessing variable 'selected'"));
}

TEST_F(Mesh3DBindingTest, UniquePointsMatchWithinAMillionth)
{
    Points(5);
    // Each coordinate is within 0.000001 of point 4, which is (4, 0, 0), so index 4 comes back and
    // no point is added.
    EXPECT_EQ(lua.Number("(function() local v = RV.Vector3() v:Set(4.0000005, 0.0000005, -0.0000005) "
                         "return mesh:AddUniquePoint(v) end)()"),
              4);
    EXPECT_EQ(mesh->CountPoints(), 5);
    // y is off by 0.00001, ten times the limit, so this is a new point with index 5.
    EXPECT_EQ(lua.Number("(function() local v = RV.Vector3() v:Set(4, 0.00001, 0) "
                         "return mesh:AddUniquePoint(v) end)()"),
              5);
    EXPECT_EQ(mesh->CountPoints(), 6);
}

TEST_F(Mesh3DBindingTest, ScaleToRadiusCentresAndFitsTheLargestExtent)
{
    // The extents are 4, 1 and 2 and the centre is (4, 0.5, 1). The largest extent, 4, has to
    // become twice the radius, 2, so the factor is 0.5. For the first point that gives (2 - 4) *
    // 0.5 = -1, then -0.25 and -0.5.
    ASSERT_EQ(
        lua.Error("local v = RV.Vector3() v:Set(2, 0, 0) mesh:AddPoint(v) v:Set(6, 1, 2) mesh:AddPoint(v) "
                  "mesh:ScaleToRadius(1)"),
        "");
    EXPECT_EQ(
        lua.Text("(function() local a, b = mesh:Point(0), mesh:Point(1) "
                 "return a.x .. ',' .. a.y .. ',' .. a.z .. ' ' .. b.x .. ',' .. b.y .. ',' .. b.z end)()"),
        "-1,-0.25,-0.5 1,0.25,0.5");
    // All points equal: nothing changes.
    ASSERT_EQ(
        lua.Error("mesh:Clear() local v = RV.Vector3() v:Set(3, 3, 3) mesh:AddPoint(v) mesh:AddPoint(v) "
                  "mesh:ScaleToRadius(1)"),
        "");
    // The largest extent is 0, which gives no usable factor. The centring is left out too, or this
    // would read 0,0,0.
    EXPECT_EQ(lua.Text("(function() local a = mesh:Point(1) return a.x .. ',' .. a.y .. ',' .. a.z end)()"),
              "3,3,3");
}

TEST_F(Mesh3DBindingTest, DefaultsAndFieldsReadAndWrite)
{
    // The mesh's defaults are kept in its first material: the default edge colour shows up there,
    // and the width written to that material is read back as the default below. The name is edited
    // in place through its handle.
    ASSERT_EQ(
        lua.Error(
            "mesh:SetClockwise(true) local c = mesh:DefaultEdgeColor() c.g = 77 mesh:SetDefaultEdgeColor(c) "
            "local m = mesh:Material(1 - 1) m.edgeWidth = 0.25 m.selected = true "
            "local n = m.name n:Set('base')"),
        "");
    EXPECT_TRUE(mesh->Clockwise());
    EXPECT_EQ(mesh->Material(0)->edgeColor.g, 77);
    EXPECT_EQ(mesh->Material(0)->edgeWidth, 0.25f);
    EXPECT_EQ(mesh->Material(0)->name, "base");
    EXPECT_TRUE(mesh->Material(0)->selected);
    EXPECT_EQ(lua.Number("mesh:DefaultEdgeWidth()"), 0.25);
    // Copies: changing a returned colour leaves the mesh alone.
    ASSERT_EQ(lua.Error("local c = mesh:DefaultColor() c.r = 1"), "");
    EXPECT_EQ(mesh->Material(0)->color.r, 255);
    // Texture points are a list of their own, so one can be added without any mesh points.
    ASSERT_EQ(lua.Error("local t = RV.Vector2() t:Set(0.5, 0.25) mesh:AddTexturePoint(t)"), "");
    EXPECT_EQ(lua.Text("(function() local t = mesh:TexturePoint(0) return t.x .. ',' .. t.y end)()"),
              "0.5,0.25");
    // The three points share one place but have separate indices. Assigning the normal copies its
    // values into the face, and n4 is stored as given.
    ASSERT_EQ(
        lua.Error("local v = RV.Vector3() v:Set(0, 0, 0) mesh:AddPoint(v) mesh:AddPoint(v) mesh:AddPoint(v) "
                  "mesh:AddFace(0, 1, 2) local f = mesh:Face(0) f.groupTag = 4 f.matID = 0 f.n4 = 7 "
                  "local n = RV.Vector3() n:Set(0, 1, 0) f.normal = n mesh:RebuildEdgeList()"),
        "");
    EXPECT_EQ(mesh->Face(0)->groupTag, 4);
    EXPECT_EQ(mesh->Face(0)->n4, 7);
    EXPECT_EQ(mesh->Face(0)->normal.y, 1.0f);
    // Edges follow point indices, not positions, so the triangle still has three.
    EXPECT_EQ(mesh->CountEdges(), 3);
    // A colour argument cannot be nil, while a nil self is reported with a different text that
    // names the function.
    EXPECT_THAT(lua.Error("mesh:SetDefaultColor(nil)"), HasSubstr("error in function 'SetDefaultColor'."));
    EXPECT_THAT(lua.Error("QURO.M_Mesh3D.Clear(nil)"), HasSubstr("invalid 'self' in function 'Clear'"));
    EXPECT_THAT(lua.Error("QURO.M_Mesh3D.Material(nil, 0)"),
                HasSubstr("invalid 'self' in function 'Material'"));
}

}  // namespace
