/*
 * Saves meshes as text, reads them back and checks that nothing is lost, and that a read which
 * fails leaves the target mesh as it was. SavedText and LoadText work on strings, while SaveToFile
 * and LoadFromFile go through a temporary file, for which the mesh follows some rules of its own.
 * BuildRich makes the mesh that the round-trip and damage tests share; the damage tests cut or
 * alter its saved text. Several of them search for exact pieces of that text, so a change to the
 * layout or to BuildRich has to be followed there.
 */
#include "lib_quro/m_mesh.h"

#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shapestyles.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_filestream.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using meshtest::Edges;
using meshtest::Entries;
using meshtest::ExpectConsistent;
using meshtest::GeometryTest;
using meshtest::LoadText;
using meshtest::MakeCurve;
using meshtest::MakeCurveThrough;
using meshtest::MakeShape;
using meshtest::Records;
using meshtest::Row;
using meshtest::SavedText;
using meshtest::Square;
using EdgeList = std::vector<std::pair<int, int>>;
using IDs = std::vector<int>;

// Replaces the first occurrence of `from` (which must be there) with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced, so a caller who means a later one has to pass just the
    // part of the text that holds it. A missing `from` is reported with EXPECT, because ASSERT
    // can't be used in a function that returns a value; the text then comes back unchanged.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class MeshIoTest : public GeometryTest {
protected:
    // A mesh of several curves (open, closed, keyed at other frames, a profile link), shapes with
    // styles, effects and shared style names, and groups.
    static void BuildRich(M_Mesh& mesh)
    {
        mesh.SetCurveInterpretation(1);
        MakeCurve(mesh, Square(), true);                       // 0 .. 3
        M_Curve* open = MakeCurve(mesh, Row(4, 2.0f), false);  // 4 .. 7
        open->SetCurvature(1, M_Curve::kPeaked, 0);
        // A key at a frame other than 0, so that a save which kept only the starting values would
        // show up.
        open->SetCurvature(2, 0.6f, 12);
        open->SetSegmentOn(1, false);
        open->fEndPercent.SetValue(20, 0.5f);
        // Curve 2 runs through points that already belong to curves 0 and 1, so points 1 and 5
        // each have two records to save.
        MakeCurveThrough(mesh, {1, 5}, false);                     // joins the two
        M_Curve* profiled = MakeCurve(mesh, Row(3, 4.0f), false);  // 8 .. 10
        // Links curve 3 to curve 1. The link has to be found again after loading, when both curves
        // are new objects.
        profiled->SetProfileCurve(nullptr, open);
        mesh.GetPoint(5)->SetPos(RV_Vector2(1.5f, 2.5f), 8);
        mesh.GetPoint(6)->fWidth.SetValue(3, 0.02f);
        mesh.GetPoint(7)->fParent = 2;

        M_Shape* body = MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, "Body");
        body->fHasOutline = true;
        body->fMyStyle.fDefineFillCol = true;
        body->fMyStyle.fFillCol.SetValue(10, rgb_color{200, 10, 10, 255});
        body->fMyStyle.SetSoftEdge(0.05f);
        body->fInheritedStyleName = "Skin";
        body->fEffectRotation.SetValue(6, 0.75f);
        M_Shape* line = MakeShape(mesh, {{1, 0}, {1, 1}, {1, 2}}, "Line");
        line->fHasFill = false;
        line->fHasOutline = true;
        line->fSelected = true;
        MakeShape(mesh, {{3, 0}, {3, 1}}, "Tail");

        mesh.SelectNone();
        // "Arm" holds points 4 and 6. The selection isn't cleared before the next group, so
        // "Mixed" holds 0, 4 and 6. A damage case below looks for the saved line of "Arm" with
        // exactly these numbers.
        mesh.GetPoint(4)->fSelected = mesh.GetPoint(6)->fSelected = true;
        mesh.AddGroup("Arm");
        mesh.GetPoint(0)->fSelected = true;
        mesh.AddGroup("Mixed");
    }

    static std::string TempPath()
    {
        // mkstemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char path[] = "/tmp/velmora_mesh_XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        // Just the name is needed. The file itself stays on disk, empty, and the caller has to
        // unlink it.
        if (fd >= 0)
            close(fd);
        return path;
    }

    static void SaveToFile(M_Mesh& mesh, const std::string& path)
    {
        // The stream is local, so its lifetime ends before the caller opens the same path for
        // reading. Open returns 0 on success, and its second argument is false for writing and
        // true for reading.
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        out.SetVersion(gProjFileVersion);
        mesh.Save(&out);
    }

    static bool LoadFromFile(M_Mesh& mesh, const std::string& path, std::string* error)
    {
        RV_FileStream in;
        // Returns before `error` is set, so a file that can't be opened gives false with an empty
        // message.
        if (in.Open(path.c_str(), true) != 0)
            return false;
        in.SetVersion(gProjFileVersion);
        const bool ok = mesh.Load(&in, false);
        *error = in.ErrorMessage();
        return ok;
    }

    M_Mesh fMesh;
};

// ---- Writing and reading back ----------------------------------------------------------------------

TEST_F(MeshIoTest, SectionLayout)
{
    MakeCurve(fMesh, Row(2), false);
    const std::string text = SavedText(fMesh);
    // rfind with start position 0 can match only at the very beginning, so this tests a prefix
    // without searching the rest of the text.
    EXPECT_EQ(text.rfind("[\n\tcurve_interpretation 1\n\tpoints 2\n\t\t[\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n\tcurves 1\n\t\t2 false\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\tshapes 0\n\tgroups 0\n]\n"), std::string::npos) << text;
}

TEST_F(MeshIoTest, SavedLoadedAndSavedAgainGivesTheSameText)
{
    BuildRich(fMesh);
    const std::string text = SavedText(fMesh);
    // The text has to match with clean-up too, which means that BuildRich must not contain strays.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "clean up");
        M_Mesh back;
        const auto r = LoadText(back, text, keep);
        ASSERT_TRUE(r.ok) << r.error;
        // 4 points in the square, 4 in the open curve and 3 in the profiled one; the joining curve
        // adds none of its own.
        ASSERT_EQ(back.GetNumPoints(), 11);
        ASSERT_EQ(back.GetNumCurves(), 4);
        ASSERT_EQ(back.GetNumShapes(), 3);
        ASSERT_EQ(back.GetNumGroups(), 2);
        ExpectConsistent(back);
        // Compares pointers: the link must lead to the loaded mesh's own curve 1.
        EXPECT_EQ(back.GetCurve(3)->GetProfileCurve(nullptr), back.GetCurve(1));
        EXPECT_EQ(SavedText(back), text);
    }
}

TEST_F(MeshIoTest, ACommentLineReadsAsIfAbsent)
{
    BuildRich(fMesh);
    const std::string text = SavedText(fMesh);
    // The inserted line repeats the keyword and a count, so it would upset the reading if the text
    // after # were looked at.
    const std::string commented = Replaced(text, "\tcurves ", "\t# curves follow: 4 of them\n\tcurves ");
    M_Mesh back;
    const auto r = LoadText(back, commented);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(SavedText(back), text);
}

TEST_F(MeshIoTest, AnUnknownWordFailsWithItsLine)
{
    const auto r = LoadText(fMesh, "[\n\tcurve_interpretation 1\n\tpointz 0\n]\n");
    EXPECT_FALSE(r.ok);
    // Lines are counted from 1, with the opening bracket as the first.
    EXPECT_EQ(r.error, "Unknown keyword: pointz at line 3");
}

// ---- Pasting ---------------------------------------------------------------------------------------

TEST_F(MeshIoTest, ReadingIntoAMeshWithPartsAppendsAfterThem)
{
    MakeCurve(fMesh, Row(3), false);        // points 0 .. 2, curve 0
    MakeCurve(fMesh, Row(2, 1.0f), false);  // points 3, 4, curve 1
    M_Mesh source;
    M_Curve* pasted = MakeCurve(source, Row(3, 5.0f), true);
    // The curve is its own profile, so in the source the link is index 0. After pasting behind two
    // curves it has to be 2; left at 0, it would point to a curve that was there before.
    pasted->SetProfileCurve(nullptr, pasted);
    MakeShape(source, {{0, 0}, {0, 1}, {0, 2}}, "Pasted");
    source.SelectAll();
    source.AddGroup("All");
    const std::string text = SavedText(source);

    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "clean up");
        M_Mesh mesh;
        MakeCurve(mesh, Row(3), false);
        MakeCurve(mesh, Row(2, 1.0f), false);
        const auto r = LoadText(mesh, text, keep);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(mesh.GetNumPoints(), 8);
        ASSERT_EQ(mesh.GetNumCurves(), 3);
        // The mesh already has 3 + 2 points and 2 curves, so pasted point indices go up by 5 and
        // curve indices by 2. Records, shape edges, group members and the profile link need the
        // same shift.
        EXPECT_EQ(Entries(mesh.GetCurve(2)), (IDs{5, 6, 7}));
        for (int i = 5; i < 8; i++)
            EXPECT_EQ(Records(mesh.GetPoint(i)), (EdgeList{{2, i - 5}}));
        ASSERT_EQ(mesh.GetNumShapes(), 1);
        EXPECT_EQ(Edges(mesh.GetShape(0)), (EdgeList{{2, 0}, {2, 1}, {2, 2}}));
        ASSERT_EQ(mesh.GetNumGroups(), 1);
        // fPointIDs is a bare array without a length; 3 is the number of points selected in the
        // source.
        EXPECT_EQ(IDs(mesh.GetGroup(0)->fPointIDs.get(), mesh.GetGroup(0)->fPointIDs.get() + 3),
                  (IDs{5, 6, 7}));
        EXPECT_EQ(mesh.GetCurve(2)->fProfileCurveIndex, 2);
        EXPECT_EQ(Entries(mesh.GetCurve(1)), (IDs{3, 4}));
        ExpectConsistent(mesh);
    }
}

TEST_F(MeshIoTest, PastedShapeNamesAreNumbered)
{
    MakeCurve(fMesh, Row(3), false);
    MakeShape(fMesh, {{0, 0}, {0, 1}}, "Blob");
    const std::string text = SavedText(fMesh);
    // Reads the mesh's own text back into it, so the pasted shape meets its own name. The existing
    // shape keeps "Blob", and the numbering of copies begins at 2.
    ASSERT_TRUE(LoadText(fMesh, text, true).ok);
    ASSERT_EQ(fMesh.GetNumShapes(), 2);
    EXPECT_STREQ(fMesh.GetShape(0)->Name(), "Blob");
    EXPECT_STREQ(fMesh.GetShape(1)->Name(), "Blob 2");
}

// ---- Clean-up around reading and writing -----------------------------------------------------------

TEST_F(MeshIoTest, KeepDecidesWhetherStraysSurviveTheRead)
{
    fMesh.EnableCleanup(false);
    MakeCurve(fMesh, Row(3), false);
    fMesh.NewPoint(RV_Vector2(9, 9), 0);  // lone point, kept by the save
    const std::string text = SavedText(fMesh);

    M_Mesh kept;
    // With keep set the stray stays, and the dead ends aren't worked out either: point 0 is an
    // open end and still not flagged.
    ASSERT_TRUE(LoadText(kept, text, true).ok);
    EXPECT_EQ(kept.GetNumPoints(), 4);
    EXPECT_FALSE(kept.GetPoint(0)->fDeadEnd);

    M_Mesh cleaned;
    // Without keep the stray is removed and the dead ends are evaluated. Point 1 is dead as well,
    // because the ends on both sides of it are.
    ASSERT_TRUE(LoadText(cleaned, text, false).ok);
    EXPECT_EQ(cleaned.GetNumPoints(), 3);
    EXPECT_TRUE(cleaned.GetPoint(0)->fDeadEnd);
    EXPECT_TRUE(cleaned.GetPoint(1)->fDeadEnd);
}

TEST_F(MeshIoTest, ADiskFileDropsShapesWithNeitherFillNorOutline)
{
    MakeCurve(fMesh, Row(3), false);
    MakeShape(fMesh, {{0, 0}, {0, 1}}, "Visible");
    M_Shape* bare = MakeShape(fMesh, {{0, 0}, {0, 1}}, "Bare");
    bare->fHasFill = false;
    bare->fHidden = true;

    M_Mesh copy;
    // Passing the mesh as a string keeps both shapes and the hidden flag; the dropping below
    // belongs to the disk file.
    ASSERT_TRUE(LoadText(copy, SavedText(fMesh)).ok);
    ASSERT_EQ(copy.GetNumShapes(), 2);
    EXPECT_TRUE(copy.GetShape(1)->fHidden);

    const std::string path = TempPath();
    SaveToFile(fMesh, path);
    // Saving to disk changes the mesh being saved: the bare shape is removed from fMesh itself,
    // not just left out of the file.
    EXPECT_EQ(fMesh.GetNumShapes(), 1);
    M_Mesh back;
    std::string error;
    EXPECT_TRUE(LoadFromFile(back, path, &error)) << error;
    // Done before the ASSERT below, which would leave the test early and the file behind.
    unlink(path.c_str());
    ASSERT_EQ(back.GetNumShapes(), 1);
    EXPECT_STREQ(back.GetShape(0)->Name(), "Visible");
    EXPECT_EQ(back.GetNumPoints(), 3);
    // Read from a file the shapes see the dead ends: both ends of the open curve are dead.
    char flags = 0;
    back.GetShape(0)->GetEdge(0, nullptr, nullptr, &flags);
    // Masks and compares with the whole constant, so other flags on the edge don't matter.
    EXPECT_EQ(flags & M_Shape::kEdgeDeadEnd, M_Shape::kEdgeDeadEnd);
}

TEST_F(MeshIoTest, ADiskFileWithoutTheInterpretationReadsAsLegacy)
{
    const std::string path = TempPath();
    {
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        // The section also lacks shapes and groups, and reading it must still succeed.
        out.WriteString("[\n\tpoints 0\n\tcurves 0\n]\n");
    }
    // Set to 1 beforehand, so that the 0 at the end must come from the read.
    fMesh.SetCurveInterpretation(1);
    std::string error;
    EXPECT_TRUE(LoadFromFile(fMesh, path, &error)) << error;
    unlink(path.c_str());
    EXPECT_EQ(fMesh.CurveInterpretation(), 0);
}

// ---- Damaged sections ------------------------------------------------------------------------------

// Every fault leaves one read-error message and the mesh exactly as it was before the read.
TEST_F(MeshIoTest, DamagedSectionsFailAndLeaveTheMeshAsItWas)
{
    M_Mesh source;
    BuildRich(source);
    const std::string good = SavedText(source);
    // Replaced changes the first match only, and the short number patterns used below may occur
    // earlier in the text. The curve and shape cases therefore search just the part from these
    // offsets on.
    const size_t curvesAt = good.find("\tcurves ");
    const size_t shapesAt = good.find("\tshapes ");

    // The section has points 0 to 10 and curves 0 to 3, so point 11 and curve 4 are the first
    // indices past the end, where a check that is off by one would let them through.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no closing bracket", good.substr(0, good.rfind("]"))},
        {"cut inside the points", good.substr(0, curvesAt - 40)},
        {"unreadable interpretation", Replaced(good, "curve_interpretation 1", "curve_interpretation x")},
        {"negative point count", Replaced(good, "points 11", "points -1")},
        {"huge point count", Replaced(good, "points 11", "points 2000000000")},
        {"huge curve count", Replaced(good, "curves 4", "curves 1999999999")},
        {"curve naming a missing point",
         good.substr(0, curvesAt) + Replaced(good.substr(curvesAt), "\t\t\t0 true\n", "\t\t\t11 true\n")},
        {"point naming a missing curve", Replaced(good, "\t\t\t0 0 \n", "\t\t\t7 0 \n")},
        {"point at a position past its curve", Replaced(good, "\t\t\t0 0 \n", "\t\t\t0 9 \n")},
        {"shape naming a missing curve",
         good.substr(0, shapesAt) + Replaced(good.substr(shapesAt), "\t\t\t\t0 0 0\n", "\t\t\t\t4 0 0\n")},
        {"group naming a missing point", Replaced(good, "\"Arm\" 2\n\t\t\t4 6 ", "\"Arm\" 2\n\t\t\t4 16 ")},
    };

    M_Mesh mesh;
    MakeCurve(mesh, Row(5), false);
    MakeShape(mesh, {{0, 0}, {0, 1}}, "Existing");
    mesh.GetPoint(2)->fDeadEnd = true;
    // The damaged sections carry interpretation 1 or an unreadable one. Starting from 0 shows
    // whether a failed read puts the old value back.
    mesh.SetCurveInterpretation(0);
    const std::string before = SavedText(mesh);
    // One mesh goes through all the cases, so anything a failed read left behind would also show
    // in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = LoadText(mesh, c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind("Read error at line ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(". In code file lib_quro/"), std::string::npos) << r.error;
        EXPECT_EQ(mesh.GetNumPoints(), 5);
        EXPECT_EQ(mesh.GetNumCurves(), 1);
        EXPECT_EQ(mesh.GetNumShapes(), 1);
        EXPECT_EQ(mesh.GetNumGroups(), 0);
        EXPECT_EQ(mesh.CurveInterpretation(), 0);
        EXPECT_EQ(SavedText(mesh), before);
    }
    // The same mesh still reads a good section afterwards.
    ASSERT_TRUE(LoadText(mesh, good, true).ok);
    // 5 points from before plus 11 from the section.
    EXPECT_EQ(mesh.GetNumPoints(), 16);
    ExpectConsistent(mesh);
}

// Records that name existing curves but disagree with the curve entries are made again from the
// entries, which are what is drawn.
TEST_F(MeshIoTest, RecordsThatDisagreeWithTheCurvesAreMadeFromThem)
{
    M_Mesh source;
    MakeCurve(source, Row(3), false);
    const std::string good = SavedText(source);
    // The first point's record count and records, as written.
    const std::string firstRecords = "\t\t1\n\t\t\t0 0 \n";
    struct Case {
        const char* name;
        const char* records;
    } cases[] = {
        {"wrong position", "\t\t1\n\t\t\t0 1 \n"},
        {"missing record", "\t\t0\n\t\t\t\n"},
        {"extra record", "\t\t2\n\t\t\t0 0 0 2 \n"},
    };
    // The altered records still name an existing curve and a position within it, so they are
    // corrected and not treated as damage. The first case, for example, gives point 0 position 1,
    // which the curve assigns to point 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Mesh mesh;
        // Two points and one curve are there already, so the section's point 0 becomes point 2 and
        // its curve 0 becomes curve 1. The repair has to work with the shifted numbers.
        MakeCurve(mesh, Row(2), false);
        const auto r = LoadText(mesh, Replaced(good, firstRecords, c.records), true);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(mesh.GetNumPoints(), 5);
        EXPECT_EQ(Records(mesh.GetPoint(2)), (EdgeList{{1, 0}}));
        EXPECT_EQ(Records(mesh.GetPoint(3)), (EdgeList{{1, 1}}));
        ExpectConsistent(mesh);
    }
}

// Every 7th prefix of a good section, and every digit replaced by "9", "-" or "99999": the read
// either succeeds with a consistent mesh or fails with the mesh as it was, and never crashes.
TEST_F(MeshIoTest, CutAndAlteredSectionsNeverBreakTheMesh)
{
    M_Mesh source;
    BuildRich(source);
    const std::string good = SavedText(source);

    std::vector<std::string> damaged;
    // Starts with a cut at 0, so empty text is among the cases.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        damaged.push_back(good.substr(0, cut));
    for (size_t at = 0; at < good.size(); at++) {
        if (good[at] >= '0' && good[at] <= '9') {
            // Each stands for a different kind of damage. The first digit of "11" gives "91",
            // still a number but too large; "-1", a negative count; and "999991", far beyond what
            // the section holds.
            for (const char* to : {"9", "-", "99999"}) {
                std::string text = good;
                text.replace(at, 1, to);
                damaged.push_back(text);
            }
        }
    }

    // Used for the reference and for each target, so that their saved texts can be compared
    // directly.
    auto withExistingParts = [](M_Mesh& mesh) {
        MakeCurve(mesh, Row(3), false);
        MakeShape(mesh, {{0, 0}, {0, 1}}, "Existing");
    };
    M_Mesh reference;
    withExistingParts(reference);
    const std::string before = SavedText(reference);
    for (const std::string& text : damaged) {
        // A new target each time, because a successful read adds parts that would make the
        // comparison with `before` fail for the next text.
        M_Mesh target;
        withExistingParts(target);
        const auto r = LoadText(target, text);
        // Success is allowed: many digits belong to plain values such as coordinates, where a
        // different number is just as readable.
        if (r.ok) {
            ExpectConsistent(target);
        } else {
            EXPECT_FALSE(r.error.empty());
            ASSERT_EQ(SavedText(target), before) << text;
        }
    }
}

}  // namespace
