// The legacy vector mesh: the "cMesh" block with its bases, the clean-up of strays at its end and
// before writing, and the version-11 block.
#include "lib_quro_v4/m_mesh.h"

#include "legacy_mesh_text.h"
#include "legacy_text_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace legacytest;

// Feeds hand-built "cMesh" text to the legacy mesh reader, then checks both the mesh in memory and
// the text its writer produces. Load wraps the block in a stream that lives for just that call,
// and Save returns the written block as a string, so output can be compared character by
// character. Both act on the caller's mesh: a second Load appends to it, and Save can drop points
// from it. Bad references fall into two groups: some make Load return false and add nothing,
// others are repaired or dropped while Load still succeeds.
bool Load(quro_v4::M_Mesh& mesh, const std::string& block)
{
    TextStream s(block);
    return mesh.Load(s.get());
}

std::string Save(quro_v4::M_Mesh& mesh)
{
    return Written([&](RV_MemStream* s) { mesh.Save(s, true); });
}

TEST(LegacyMesh, SelectedPointsOnOneCurve)
{
    quro_v4::M_Mesh mesh;
    // The "selection true" line goes with a flag in every point record, so both points pass one
    // here; in blocks without that line the flag argument stays "".
    ASSERT_TRUE(Load(mesh, "cMesh\nselection true\nnum_points 2\n" +
                               Point("-0.5 0.25", {"0 0"}, "true", "0.01") +
                               Point("0.5 0.25", {"0 1"}, "false", "-1", "2") + "num_curves 1\n" +
                               Curve({0, 1}, false) + "end_cMesh\n"));
    EXPECT_EQ(mesh.GetNumPoints(), 2);
    EXPECT_EQ(mesh.GetNumCurves(), 1);
    // A legacy channel "1 0 0 1 v" comes out as "[ keys 1 0 1 -1 -1 v ]". The comparison is exact,
    // so tabs, blank lines and the order points, curves, shapes, groups are all part of what is
    // checked.
    EXPECT_EQ(Save(mesh),
              "[\n\npoints 2\n"
              "\t[ keys 1 0 1 -1 -1 -0.5 0.25 ]\n\t\t0.01\n\t\t-1\n\t\ttrue\n\t\t1\n\t\t0 0\n"
              "\t[ keys 1 0 1 -1 -1 0.5 0.25 ]\n\t\t-1\n\t\t2\n\t\tfalse\n\t\t1\n\t\t0 1\n"
              "\ncurves 1\n\t2 false\n\t\t0 true [ keys 1 0 1 -1 -1 0 ]\n\t\t1 true [ keys 1 0 1 -1 -1 0 ]\n"
              "\nshapes 0\n\ngroups 0\n\n]\n");
}

TEST(LegacyMesh, ShapeRecordWritesTheOwnStyle)
{
    quro_v4::M_Mesh mesh;
    ASSERT_TRUE(Load(mesh, Square("255 0 0 255")));
    const std::string text = Save(mesh);
    // Cuts out the single shape record: 9 is the length of "shapes 1\n", and stopping at
    // "\ngroups" leaves the record its own last line end.
    const std::string shape =
        text.substr(text.find("shapes 1\n") + 9, text.find("\ngroups") - text.find("shapes 1\n") - 9);
    // Colours change from a range of 0 to 255 to one of 0 to 1, so the fill 255 0 0 255 is written
    // as 1 0 0 1. The three -1 lines are the empty effect slots.
    EXPECT_EQ(shape,
              "\t\"Shape\"\n\tfalse \n\ttrue\tfalse\n4\n\t\t0 0\n\t\t0 1\n\t\t0 2\n\t\t0 3\n\n"
              "\"\"\nfalse [ keys 1 0 1 -1 -1 1 0 0 1 ]\nfalse 0\nfalse [ keys 1 0 1 -1 -1 0 0 0 1 ]\n"
              "\"\"\nfalse\n6.283185\n0.25\ntrue\n\t-1\n\t-1\n\t-1\n\n\"\"\n\"\"\n");
}

TEST(LegacyMesh, OutlineFollowsTheLineWidth)
{
    // The legacy record has a fill flag but no outline flag, so the second of the two written
    // flags is derived from the line width: width 0 gives false, width 0.5 gives true.
    for (const auto& row :
         {std::make_pair("0", "\ttrue\tfalse\n"), std::make_pair("0.5", "\ttrue\ttrue\n")}) {
        quro_v4::M_Mesh mesh;
        const std::string block = "cMesh\nnum_points 4\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                                  Point("1 1", {"0 2"}) + Point("0 1", {"0 3"}) + "num_curves 1\n" +
                                  Curve({0, 1, 2, 3}, true) + "num_shapes 1\n" +
                                  Shape({"0 0", "0 1"}, true, "0 0 0 255", row.first) + "end_cMesh";
        ASSERT_TRUE(Load(mesh, block));
        EXPECT_NE(Save(mesh).find(row.second), std::string::npos) << "width " << row.first;
    }
}

TEST(LegacyMesh, StrayPointIsRemovedAndLaterIndicesRenumbered)
{
    quro_v4::M_Mesh mesh;
    // Point 1 lies on no curve, so it is removed when the block ends and old index 2 becomes 1.
    // The curve and the group both name {0, 2} and must both become {0, 1}, or they would point
    // past the two points left.
    ASSERT_TRUE(Load(mesh, "cMesh\nnum_points 3\n" + Point("0 0", {"0 0"}) + Point("9 9", {}) +
                               Point("1 0", {"0 1"}) + "num_curves 1\n" + Curve({0, 2}, false) +
                               "num_groups 1\n" + Group("ends", {0, 2}) + "end_cMesh"));
    ASSERT_EQ(mesh.GetNumPoints(), 2);
    // An x of 1 proves that index 1 now holds the former point 2 and not the stray at (9, 9).
    EXPECT_FLOAT_EQ(mesh.GetPoint(1)->fAnimPos.Get(0).x, 1.0f);
    EXPECT_EQ(mesh.GetCurve(0)->fPointIDs, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(mesh.GetGroup(0)->fPoints, (std::vector<int32_t>{0, 1}));
}

TEST(LegacyMesh, PointOfARemovedCurveStaysUntilSaving)
{
    quro_v4::M_Mesh mesh;
    // Curve 1 has a single point and is removed on loading. Point 2 loses its only curve that way,
    // yet it is still in the mesh after Load, with no curve reference left.
    ASSERT_TRUE(Load(mesh, "cMesh\nnum_points 3\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                               Point("5 5", {"1 0"}) + "num_curves 2\n" + Curve({0, 1}, false) +
                               Curve({2}, false) + "end_cMesh"));
    EXPECT_EQ(mesh.GetNumCurves(), 1);
    EXPECT_EQ(mesh.GetNumPoints(), 3);
    EXPECT_EQ(mesh.GetPoint(2)->NumCurves(), 0);
    // Saving changes the mesh and not just the text: the count falls from 3 to 2, so point indices
    // or pointers taken before Save must not be relied on after it.
    const std::string text = Save(mesh);
    EXPECT_NE(text.find("points 2\n"), std::string::npos);
    EXPECT_EQ(mesh.GetNumPoints(), 2);
}

TEST(LegacyMesh, ShapesWithTooFewEdges)
{
    const std::string corners = "cMesh\nnum_points 4\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                                Point("1 1", {"0 2"}) + Point("0 1", {"0 3"}) + "num_curves 1\n" +
                                Curve({0, 1, 2, 3}, true);
    // Edges that point nowhere are dropped first, then the rest are counted: a filled shape needs
    // two, an unfilled one needs one. The closed curve has segments 0 to 3, so {"0 0", "0 4"} is
    // left with one edge and the filled shape goes, while {"0 0", "0 1", "3 0"} loses just the
    // edge on curve 3 and stays with two.
    const struct {
        const char* name;
        std::string shape;
        // Number of shapes left, 0 or 1. Load must succeed in either case, as too few edges cost
        // the shape and not the block.
        int kept;
        int edges;  // of the kept shape
    } rows[] = {
        {"filled, one edge", Shape({"0 0"}, true), 0, 0},
        {"unfilled, one edge", Shape({"0 0"}, false), 1, 1},
        {"unfilled, no edge", Shape({}, false), 0, 0},
        {"edge beyond the curve's points", Shape({"0 0", "0 4"}, true), 0, 0},
        {"edge beyond the curves", Shape({"0 0", "0 1", "3 0"}, true), 1, 2},
    };
    for (const auto& row : rows) {
        quro_v4::M_Mesh mesh;
        ASSERT_TRUE(Load(mesh, corners + "num_shapes 1\n" + row.shape + "end_cMesh")) << row.name;
        EXPECT_EQ(mesh.GetNumShapes(), row.kept) << row.name;
        if (row.kept) {
            EXPECT_EQ(mesh.GetShape(0)->NumEdges(), row.edges) << row.name;
        }
    }
}

TEST(LegacyMesh, GroupsNamingMissingPointsGo)
{
    const std::string points = "cMesh\nnum_points 3\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                               Point("7 7", {}) + "num_curves 1\n" + Curve({0, 1}, false);
    quro_v4::M_Mesh mesh;
    // "beyond": index 3 becomes 2, the point count, once the stray point 2 is gone; "last" loses its
    // only member; "kept" holds valid points.
    ASSERT_TRUE(Load(mesh, points + "num_groups 3\n" + Group("beyond", {0, 3}) + Group("last", {2}) +
                               Group("kept", {1, 0}) + "end_cMesh"));
    // One bad index removes the whole group, even though "beyond" also names the valid point 0.
    // The check has to follow the renumbering, since the indices are compared with the new point
    // count.
    ASSERT_EQ(mesh.GetNumGroups(), 1);
    EXPECT_STREQ(mesh.GetGroup(0)->fName, "kept");
    const std::string text = Save(mesh);
    // Members are written in the order they were read, 1 before 0, without sorting.
    EXPECT_NE(text.find("groups 1\n\t\"kept\" 2 1 0 \n"), std::string::npos);
}

TEST(LegacyMesh, EffectSlots)
{
    quro_v4::M_Mesh mesh;
    const std::string block = "cMesh\nnum_points 4\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                              Point("1 1", {"0 2"}) + Point("0 1", {"0 3"}) + "num_curves 1\n" +
                              Curve({0, 1, 2, 3}, true) + "num_shapes 1\n";
    // Reads as effect id 5, a one-key channel of 1.5, a white and a black colour channel, the flag
    // true, and then -1 -1 for the two slots left empty.
    const std::string gradient = "5 1 0 0 1 1.5 1 0 0 1 255 255 255 255 1 0 0 1 0 0 0 255 true -1 -1";
    ASSERT_TRUE(
        Load(mesh, block + Shape({"0 0", "0 1", "0 2"}, true, "0 0 255 255", "0", gradient) + "end_cMesh"));
    const std::string text = Save(mesh);
    EXPECT_NE(text.find("\t5\n\t\t[ keys 1 0 1 -1 -1 1.5 ]\n\t\t[ keys 1 0 1 -1 -1 1 1 1 1 ]\n"
                        "\t\t[ keys 1 0 1 -1 -1 0 0 0 1 ]\n\t\ttrue \n\t-1\n\t-1\n"),
              std::string::npos)
        << text;

    quro_v4::M_Mesh bad;
    // Id 9 has no effect, so the number of parameters to read is not known and the block fails.
    // The four points and the curve before it were well formed, but none of them may reach the
    // mesh.
    EXPECT_FALSE(Load(bad, block + Shape({"0 0", "0 1"}, true, "0 0 0 255", "0", "9 -1 -1") + "end_cMesh"));
    EXPECT_EQ(bad.GetNumPoints(), 0);
}

TEST(LegacyMesh, SecondBlockAppendsWithShiftedIndices)
{
    quro_v4::M_Mesh mesh;
    ASSERT_TRUE(Load(mesh, Square("255 0 0 255")));
    // Groups and shapes come before the points and curves they name, so their indices can be
    // checked only once the whole block is read.
    ASSERT_TRUE(Load(mesh, "cMesh\nnum_groups 1\n" + Group("g", {1, 3}) + "num_shapes 1\n" +
                               Shape({"0 0", "0 1", "0 2", "0 3"}, true, "0 255 0 255") + "num_points 4\n" +
                               Point("2 2", {"0 0"}) + Point("3 2", {"0 1"}) + Point("3 3", {"0 2"}) +
                               Point("2 3", {"0 3"}) + "num_curves 1\n" + Curve({0, 1, 2, 3}, true) +
                               "end_cMesh"));
    ASSERT_EQ(mesh.GetNumPoints(), 8);
    ASSERT_EQ(mesh.GetNumCurves(), 2);
    ASSERT_EQ(mesh.GetNumShapes(), 2);
    // The first square left 4 points and 1 curve, so point indices of the second block move up by
    // 4 and curve indices by 1: group {1, 3} becomes {5, 7} and edges on curve 0 move to curve 1.
    EXPECT_EQ(mesh.GetCurve(1)->fPointIDs, (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(mesh.GetPoint(6)->fCurveIDs, (std::vector<int32_t>{1}));
    EXPECT_EQ(mesh.GetShape(1)->fEdgeCurves, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(mesh.GetGroup(0)->fPoints, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(mesh.GetShape(1)->Duration(), 0);
}

TEST(LegacyMesh, InconsistentRecordsFollowTheCurves)
{
    quro_v4::M_Mesh mesh;
    // Point 0 claims position 1 and point 1 position 0; the curve lists 0 then 1.
    ASSERT_TRUE(Load(mesh, "cMesh\nnum_points 2\n" + Point("0 0", {"0 1"}) + Point("1 0", {"0 0"}) +
                               "num_curves 1\n" + Curve({0, 1}, false) + "end_cMesh"));
    // The curve's own point list decides, and the positions held by the points are rebuilt from
    // it. Swapped positions are repaired this way, while a position beyond the curve's end fails
    // the block.
    EXPECT_EQ(mesh.GetPoint(0)->fCurvePositions, (std::vector<int32_t>{0}));
    EXPECT_EQ(mesh.GetPoint(1)->fCurvePositions, (std::vector<int32_t>{1}));
}

TEST(LegacyMesh, DamagedBlocksFailAndAddNothing)
{
    const std::string twoPoints = Point("0 0", {"0 0"}) + Point("1 0", {"0 1"});
    // Each row breaks one rule. A negative edge fails the block, though an edge that is merely too
    // high is just dropped. The shape with the long name has no edges and would be dropped anyway,
    // so its failure can come only from the 255-character name.
    const struct {
        const char* name;
        std::string block;
    } rows[] = {
        {"no cMesh word", "cmesh\nend_cMesh"},
        {"input ends", "cMesh\nnum_points 2\n" + twoPoints},
        {"unknown word", "cMesh\nnum_edges 0\nend_cMesh"},
        {"points twice", "cMesh\nnum_points 0\nnum_points 0\nend_cMesh"},
        {"negative count", "cMesh\nnum_points -1\nend_cMesh"},
        {"count beyond the bytes", "cMesh\nnum_curves 100000\nend_cMesh"},
        {"negative curve of a point", "cMesh\nnum_points 1\n" + Point("0 0", {"-1 0"}) + "end_cMesh"},
        {"curve of a point beyond the curves",
         "cMesh\nnum_points 2\n" + twoPoints + "num_curves 0\nend_cMesh"},
        {"position beyond the curve", "cMesh\nnum_points 2\n" + Point("0 0", {"0 0"}) +
                                          Point("1 0", {"0 5"}) + "num_curves 1\n" + Curve({0, 1}, false) +
                                          "end_cMesh"},
        {"point of a curve beyond the points",
         "cMesh\nnum_points 2\n" + twoPoints + "num_curves 1\n" + Curve({0, 2}, false) + "end_cMesh"},
        {"negative point of a curve",
         "cMesh\nnum_points 2\n" + twoPoints + "num_curves 1\n" + Curve({0, -1}, false) + "end_cMesh"},
        {"negative edge", "cMesh\nnum_points 2\n" + twoPoints + "num_curves 1\n" + Curve({0, 1}, false) +
                              "num_shapes 1\n" + Shape({"0 -1", "0 0"}) + "end_cMesh"},
        {"comment at the end", "cMesh\n# no line end"},
        {"shape name too long", "cMesh\nnum_shapes 1\n" +
                                    Shape({}, true, "0 0 0 255", "0", "-1 -1 -1", "", std::string(255, 'n')) +
                                    "end_cMesh"},
    };
    for (const auto& row : rows) {
        quro_v4::M_Mesh mesh;
        // Starting from a loaded square makes a partial append visible: the counts must still be
        // 4, 1 and 1 after the failed read.
        ASSERT_TRUE(Load(mesh, Square()));
        EXPECT_FALSE(Load(mesh, row.block)) << row.name;
        EXPECT_EQ(mesh.GetNumPoints(), 4) << row.name;
        EXPECT_EQ(mesh.GetNumCurves(), 1) << row.name;
        EXPECT_EQ(mesh.GetNumShapes(), 1) << row.name;
    }
}

TEST(LegacyMesh, CommentsAndEmpty)
{
    quro_v4::M_Mesh mesh;
    // The comment runs from # to the line end, so num_points on the next line is still read.
    ASSERT_TRUE(Load(mesh, "cMesh # the old editor's note\nnum_points 0\nend_cMesh"));
    ASSERT_TRUE(Load(mesh, Square()));
    mesh.Empty();
    EXPECT_EQ(mesh.GetNumPoints(), 0);
    EXPECT_EQ(Save(mesh), "[\n\npoints 0\n\ncurves 0\n\nshapes 0\n\ngroups 0\n\n]\n");
}

}  // namespace
