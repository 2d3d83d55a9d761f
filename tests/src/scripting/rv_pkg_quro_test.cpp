/*
 * Tests the non-drawing part of ScriptInterface, first by direct C++ calls and then through the
 * Lua names scripts use. Most tests arrange the fixture's document and the QuroGlobals settings,
 * then construct an interface, because its frame, layer and grid fields are filled at
 * construction. Later changes reach it through SetCurFrame, through direct assignment to its
 * fields, or not at all where a count or list has been cached. The settings and the main window
 * are shared state outside the interface, so tests set the values they depend on, and Sent() shows
 * which messages reached the window.
 */
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "rv_platform/rv_message.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/scripting/script_interface_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ============================================================================================
// Grid
// ============================================================================================

TEST_F(ScriptInterfaceTest, GridSpacingUsesHalfTheHeightHalvedAsAnInteger)
{
    struct Row {
        const char* name;
        int height;
        bool gridOn, snapping;
        int size;
        bool expectOn;
        float expectSize;
    };
    // The height is halved as an integer before the division: 481 / 2 is 240, so 481 and 480 give
    // the same 20 / 240. A height of 1 halves to 0, and the spacing must then be 0 instead of the
    // result of a division by zero. The size is filled in even when the grid counts as off, which
    // needs both the grid and snapping to be on.
    const Row rows[] = {
        {"480 pixels, default grid", 480, true, true, 20, true, 20.0f / 240.0f},
        {"odd height uses 240", 481, true, true, 20, true, 20.0f / 240.0f},
        {"grid shown but no snapping", 480, true, false, 20, false, 20.0f / 240.0f},
        {"snapping without the grid", 480, false, true, 20, false, 20.0f / 240.0f},
        {"coarse grid", 200, true, true, 50, true, 0.5f},
        {"one pixel high: no spacing", 1, true, true, 20, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fDoc.SetShape(640, row.height);
        QuroGlobals::GridOn = row.gridOn;
        QuroGlobals::GridSnapping = row.snapping;
        QuroGlobals::GridSize = row.size;
        // Built inside the loop, after the row's settings, since the spacing and the on flag are
        // worked out at construction.
        ScriptInterface si(&fDoc, nullptr);
        EXPECT_EQ(si.fGridOn, row.expectOn);
        EXPECT_FLOAT_EQ(si.fGridSize, row.expectSize);
    }
    fDoc.SetShape(640, 480);
    QuroGlobals::GridSize = 20;
    // The literal pins 20 / 240 independently of the expression used in the table.
    EXPECT_NEAR(ScriptInterface(&fDoc, nullptr).fGridSize, 0.083333, 1e-6);
}

TEST_F(ScriptInterfaceTest, SnapToGridRoundsHalvesAwayFromZero)
{
    QuroGlobals::GridSize = 20;
    ScriptInterface si(&fDoc, nullptr);
    const float g = si.fGridSize;
    struct Row {
        float x, y, ex, ey;
    };
    // The spacing g is 20 / 240. For 0.05 the ratio is 0.6, which rounds to 1 step; for 0.04 it is
    // 0.48, which rounds to 0. Exactly half a step goes outwards on both sides, and 2.4 and -2.6
    // steps become 2 and -3.
    const Row rows[] = {
        {0.05f, -0.05f, g, -g}, {0.04f, -0.04f, 0, 0},
        {g / 2, -g / 2, g, -g}, {2.4f * g, -2.6f * g, 2 * g, -3 * g},
        {0, 0, 0, 0},           {1e30f, -1e30f, 1e30f, -1e30f},  // far off the grid: no integer overflow
    };
    for (const Row& row : rows) {
        RV_Vector2 v(row.x, row.y);
        si.SnapToGrid(v);
        // The tolerance grows with the expected value because neighbouring floats near 1e30 are
        // far more than 1 apart. The added 1e-7 leaves some room when the expected value is 0.
        EXPECT_NEAR(v.x, row.ex, std::abs(row.ex) * 1e-6 + 1e-7) << row.x;
        EXPECT_NEAR(v.y, row.ey, std::abs(row.ey) * 1e-6 + 1e-7) << row.y;
    }
    RV_Vector2 v(0.05f, -0.05f);
    si.SnapToGrid(v);
    EXPECT_NEAR(v.x, 0.083333, 1e-6);
    EXPECT_NEAR(v.y, -0.083333, 1e-6);

    // Snapping does not depend on the grid being on; a spacing that is not positive keeps the vector.
    si.fGridOn = false;
    // Zero would be a division by zero and a negative spacing has no grid lines to round to, so
    // both must leave the input as it was.
    for (float spacing : {0.0f, -0.1f}) {
        si.fGridSize = spacing;
        RV_Vector2 w(0.05f, -0.05f);
        si.SnapToGrid(w);
        EXPECT_FLOAT_EQ(w.x, 0.05f);
        EXPECT_FLOAT_EQ(w.y, -0.05f);
    }
}

// ============================================================================================
// Frames
// ============================================================================================

TEST_F(ScriptInterfaceTest, LayerFrameAddsTheOffsetsOfTheLayerAndItsGroups)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(group);
    MeshLayer* layer = VectorLayer({false, false});
    group->AddLayer(layer, false);
    // The group's offset is added to the document frame for layers inside it: document frame 3
    // becomes layer frame 3 + 5 = 8.
    group->SetTimingOffset(5);
    fDoc.SetSelLayer(layer);
    fDoc.SetCurFrame(3);

    ScriptInterface si(&fDoc, nullptr);
    EXPECT_EQ(si.fFrame, 3);
    EXPECT_EQ(si.fLayerFrame, 8);
    EXPECT_EQ(si.fLayer, layer);

    // Moves the document as well as the interface's own two fields, so all three must agree
    // afterwards: 12 in the document, 12 + 5 = 17 in the layer.
    si.SetCurFrame(12);
    EXPECT_EQ(si.fFrame, 12);
    EXPECT_EQ(si.fLayerFrame, 17);
    EXPECT_EQ(fDoc.CurFrame(), 12);

    // The layer is read again from the document.
    si.fLayer = nullptr;
    // With fLayer cleared, a layer frame of 9 can only come from fetching the selected layer again
    // and adding its group's offset to 4.
    si.SetCurFrame(4);
    EXPECT_EQ(si.fLayer, layer);
    EXPECT_EQ(si.fLayerFrame, 9);

    // Without a layer the layer frame is the frame.
    QuroDoc empty;
    ScriptInterface bare(&empty, nullptr);
    bare.SetCurFrame(4);
    EXPECT_EQ(bare.fLayer, nullptr);
    EXPECT_EQ(bare.fFrame, 4);
    EXPECT_EQ(bare.fLayerFrame, 4);
}

TEST_F(ScriptInterfaceTest, DrawingToolsAreRefusedOffFrameZeroOnlyWhenAsked)
{
    struct Row {
        bool setting;
        int frame;
        bool disabled;
    };
    for (const Row& row :
         {Row{false, 5, false}, Row{true, 0, false}, Row{true, 5, true}, Row{true, -1, true}}) {
        QuroGlobals::DisableDrawingToolsNonZero = row.setting;
        ScriptInterface si(&fDoc, nullptr);
        // Assigned on the interface alone, while the document's frame stays put, so the answer has
        // to come from fFrame. The row with -1 shows that frames before zero are refused too, not
        // just those after it.
        si.fFrame = row.frame;
        EXPECT_EQ(si.DisableDrawingTools(), row.disabled) << row.setting << " " << row.frame;
    }
}

// ============================================================================================
// Layers
// ============================================================================================

TEST_F(ScriptInterfaceTest, EachCastAcceptsItsKinds)
{
    // Columns: vector, image, group, bone, switch, particle, 3D, audio, note.
    struct Row {
        const char* kind;
        std::unique_ptr<QuroLayer> layer;
        // One character per cast in the column order above; a dot means that the cast must return
        // null.
        const char* accepted;
    };
    // Row holds a unique_ptr and cannot be copied, so the rows are pushed one at a time; an
    // initializer list would need copies. The rows own their layers, which are never put into a
    // document.
    std::vector<Row> rows;
    rows.push_back({"vector", std::make_unique<MeshLayer>(), "V........"});
    rows.push_back({"image", std::make_unique<ImageLayer>(), ".I......."});
    rows.push_back({"group", std::make_unique<GroupLayer>(), "..G......"});
    // A cast accepts derived kinds as well: a bone layer is also a group, a switch layer is also a
    // bone layer and a group, while a particle layer is a group but not a bone layer.
    rows.push_back({"bone", std::make_unique<BoneLayer>(), "..GB....."});
    rows.push_back({"switch", std::make_unique<SwitchLayer>(), "..GBS...."});
    rows.push_back({"particle", std::make_unique<ParticleLayer>(), "..G..P..."});
    rows.push_back({"3D", std::make_unique<Mesh3DLayer>(), "......3.."});
    rows.push_back({"audio", std::make_unique<AudioLayer>(), ".......A."});
    rows.push_back({"note", std::make_unique<NoteLayer>(), "........N"});
    for (Row& row : rows) {
        QuroLayer* l = row.layer.get();
        const bool got[] = {
            ScriptInterface::LayerAsVector(l) == l, ScriptInterface::LayerAsImage(l) == l,
            ScriptInterface::LayerAsGroup(l) == l,  ScriptInterface::LayerAsBone(l) == l,
            ScriptInterface::LayerAsSwitch(l) == l, ScriptInterface::LayerAsParticle(l) == l,
            ScriptInterface::LayerAs3D(l) == l,     ScriptInterface::LayerAsAudio(l) == l,
            ScriptInterface::LayerAsNote(l) == l,
        };
        // Null is recorded apart from the identity test above. A cast that returned some other
        // non-null pointer would be false in both arrays and fail whether or not the kind is
        // accepted.
        const bool none[] = {
            !ScriptInterface::LayerAsVector(l), !ScriptInterface::LayerAsImage(l),
            !ScriptInterface::LayerAsGroup(l),  !ScriptInterface::LayerAsBone(l),
            !ScriptInterface::LayerAsSwitch(l), !ScriptInterface::LayerAsParticle(l),
            !ScriptInterface::LayerAs3D(l),     !ScriptInterface::LayerAsAudio(l),
            !ScriptInterface::LayerAsNote(l),
        };
        for (int i = 0; i < 9; ++i) {
            const bool accepted = row.accepted[i] != '.';
            EXPECT_EQ(got[i], accepted) << row.kind << " cast " << i;
            EXPECT_EQ(none[i], !accepted) << row.kind << " cast " << i;
        }
    }
    EXPECT_EQ(ScriptInterface::LayerAsVector(nullptr), nullptr);
    EXPECT_EQ(ScriptInterface::LayerAsGroup(nullptr), nullptr);
    EXPECT_EQ(ScriptInterface::LayerAsAudio(nullptr), nullptr);
}

TEST_F(ScriptInterfaceTest, PartsOfTheCurrentLayerByItsKind)
{
    auto* bones = new BoneLayer;
    fDoc.AddLayer(bones);
    MeshLayer* child = VectorLayer({true, false});
    bones->AddLayer(child, false);
    auto* top = new MeshLayer;
    fDoc.AddLayer(top);

    fDoc.SetSelLayer(child);
    ScriptInterface si(&fDoc, nullptr);
    EXPECT_EQ(si.Mesh(), child->Mesh());
    EXPECT_EQ(si.Skeleton(), nullptr);
    EXPECT_EQ(si.ParentSkeleton(), bones->Skeleton());
    EXPECT_EQ(si.Mesh3D(), nullptr);

    // The accessors look at fLayer when called, so assigning the field is enough to change their
    // answers; no new interface is needed.
    si.fLayer = bones;
    EXPECT_EQ(si.Mesh(), nullptr);
    EXPECT_EQ(si.Skeleton(), bones->Skeleton());
    // A bone layer's own skeleton does not count as its parent's; this one sits at the top level
    // and has none.
    EXPECT_EQ(si.ParentSkeleton(), nullptr);

    si.fLayer = top;  // a parent that is not of a bone kind: none at the top level
    EXPECT_EQ(si.ParentSkeleton(), nullptr);

    auto* model = new Mesh3DLayer;
    fDoc.AddLayer(model);
    si.fLayer = model;
    EXPECT_EQ(si.Mesh3D(), model->Mesh());
    EXPECT_EQ(si.Mesh(), nullptr);
}

TEST_F(ScriptInterfaceTest, CountsAreMadeOnceAndSelectedOnesRecountOnRefresh)
{
    // Four points on one open curve, selected as x x . x. That gives 3 edges, of which only the
    // first has both ends selected, and the curve is not selected because point 2 is missing.
    MeshLayer* layer = VectorLayer({true, true, false, true});
    fDoc.AddLayer(layer);
    fDoc.SetSelLayer(layer);
    M_Mesh* mesh = layer->Mesh();
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    mesh->AddShape(new M_Shape(0));
    mesh->GetShape(0)->fSelected = true;

    ScriptInterface si(&fDoc, nullptr);
    // These first calls fill the caches that the second half of the test relies on; each count
    // keeps its own.
    EXPECT_EQ(si.CountPoints(), 4);
    EXPECT_EQ(si.CountSelectedPoints(false), 3);
    EXPECT_EQ(si.CountCurves(), 1);
    EXPECT_EQ(si.CountSelectedCurves(false), 0);
    EXPECT_EQ(si.CountEdges(), 3);
    EXPECT_EQ(si.CountSelectedEdges(false), 1);
    EXPECT_EQ(si.CountShapes(), 1);
    EXPECT_EQ(si.CountSelectedShapes(false), 1);
    EXPECT_EQ(si.CountBones(), 0);
    EXPECT_EQ(si.CountSelectedBones(false), 0);

    // After the selection changes, the caches answer until a refresh is asked for.
    mesh->GetPoint(2)->fSelected = true;
    // Extends the mesh to five points, so a total that was counted again would no longer be 4.
    mesh->AppendPoint(RV_Vector2(1, 1), 0);
    mesh->GetPoint(4)->fSelected = false;
    EXPECT_EQ(si.CountSelectedPoints(false), 3);
    EXPECT_EQ(si.CountSelectedCurves(false), 0);
    EXPECT_EQ(si.CountSelectedEdges(false), 1);
    EXPECT_EQ(si.CountPoints(), 4);
    EXPECT_EQ(si.CountEdges(), 3);
    // Passing true counts again: points 0 to 3 are now selected, which also makes the three edges
    // between them selected. The totals have no such argument and keep their first value for the
    // life of the interface.
    EXPECT_EQ(si.CountSelectedPoints(true), 4);
    EXPECT_EQ(si.CountSelectedEdges(true), 3);
    EXPECT_EQ(si.CountSelectedCurves(true), 0);  // the new last point is not selected
    mesh->GetPoint(4)->fSelected = true;
    EXPECT_EQ(si.CountSelectedCurves(true), 1);
    EXPECT_EQ(si.fPointCount, 4);
}

TEST_F(ScriptInterfaceTest, CountOfABoneLayerStaysZeroAfterTheLayerChanges)
{
    auto* bones = new BoneLayer;
    fDoc.AddLayer(bones);
    for (bool selected : {true, false, true})
        bones->Skeleton()->AddBone(0)->fSelected = selected;
    MeshLayer* vector = VectorLayer({true, true});
    fDoc.AddLayer(vector);
    fDoc.SetSelLayer(bones);

    ScriptInterface si(&fDoc, nullptr);
    EXPECT_EQ(si.Mesh(), nullptr);
    // Asked while a bone layer is current, so the answer is 0, and that 0 is cached.
    EXPECT_EQ(si.CountPoints(), 0);
    EXPECT_EQ(si.CountBones(), 3);
    EXPECT_EQ(si.CountSelectedBones(false), 2);

    // What selecting the vector layer does to the interface: the cached 0 stays for its life.
    fDoc.SetSelLayer(vector);
    si.fLayer = vector;
    // Zero is a valid cached result and must not be mistaken for "not counted yet", although the
    // current layer now has two points.
    EXPECT_EQ(si.CountPoints(), 0);
    EXPECT_EQ(si.CountSelectedPoints(false), 2);  // never counted before
    // A new interface starts with empty caches and sees the two points of the selected layer.
    EXPECT_EQ(ScriptInterface(&fDoc, nullptr).CountPoints(), 2);
}

TEST_F(ScriptInterfaceTest, BonePointSelectionFollowsTheFirstSelectedBone)
{
    auto* bones = new BoneLayer;
    fDoc.AddLayer(bones);
    M_Skeleton* skeleton = bones->Skeleton();
    for (int i = 0; i < 6; ++i)
        skeleton->AddBone(0);
    MeshLayer* layer = VectorLayer({false, true, false, true, true});
    bones->AddLayer(layer, false);
    M_Mesh* mesh = layer->Mesh();
    // Points 0 and 2 follow bone 2, point 1 follows bone 5, point 4 follows bone 0, and point 3
    // has -1, which is no bone.
    const int parents[] = {2, 5, 2, -1, 0};
    for (int i = 0; i < 5; ++i)
        mesh->GetPoint(i)->fParent = parents[i];
    fDoc.SetSelLayer(layer);

    // Draws the selection as one character per point, read from the mesh at each call, so it can
    // be compared as a string after every step.
    auto selection = [mesh] {
        std::string s;
        for (int i = 0; i < mesh->GetNumPoints(); ++i)
            s += mesh->GetPoint(i)->fSelected ? 'x' : '.';
        return s;
    };

    // With two bones selected the lower index decides: the points of bone 2 become selected, the
    // point of bone 5 does not, and the earlier selection of points 1, 3 and 4 is cleared.
    skeleton->GetBone(2)->fSelected = true;
    skeleton->GetBone(5)->fSelected = true;
    ScriptInterface si(&fDoc, nullptr);
    si.UpdateBonePointSelection();
    EXPECT_EQ(selection(), "x.x..");

    skeleton->GetBone(2)->fSelected = false;
    si.UpdateBonePointSelection();
    EXPECT_EQ(selection(), ".x...");

    // With no bone selected every point is cleared. Point 3, whose parent is -1, must not be
    // matched by the absence of a selected bone.
    skeleton->GetBone(5)->fSelected = false;
    si.UpdateBonePointSelection();
    EXPECT_EQ(selection(), ".....");

    // Without a parent skeleton nothing changes.
    mesh->GetPoint(0)->fSelected = true;
    // The bone layer has no parent skeleton, so the update has to return before it clears
    // anything.
    si.fLayer = bones;
    si.UpdateBonePointSelection();
    EXPECT_EQ(selection(), "x....");
}

TEST_F(ScriptInterfaceTest, SoundLayersAreGatheredOnlyByTheCount)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(group);
    auto* nested = new AudioLayer;
    group->AddLayer(nested, false);
    auto* top = new AudioLayer;
    fDoc.AddLayer(top);
    fDoc.AddLayer(new MeshLayer);

    ScriptInterface si(&fDoc, nullptr);
    // Indexing does not gather the layers by itself, so a caller must count first; until then even
    // index 0 gives null.
    EXPECT_EQ(si.GetAudioLayer(0), nullptr);
    EXPECT_EQ(si.CountAudioLayers(), 2);
    std::vector<AudioLayer*> got = {si.GetAudioLayer(0), si.GetAudioLayer(1)};
    // Either order is accepted: the test requires that the nested and the top-level layer are both
    // found, not which comes first.
    EXPECT_TRUE((got == std::vector<AudioLayer*>{nested, top}) ||
                (got == std::vector<AudioLayer*>{top, nested}));
    EXPECT_EQ(si.GetAudioLayer(2), nullptr);
    EXPECT_EQ(si.GetAudioLayer(-1), nullptr);

    // The list is kept: a layer added later is not seen by this interface.
    fDoc.AddLayer(new AudioLayer);
    // The document now holds three sound layers, but the gathered list is reused instead of being
    // built again.
    EXPECT_EQ(si.CountAudioLayers(), 2);
}

// ============================================================================================
// Lengths and styles
// ============================================================================================

TEST_F(ScriptInterfaceTest, LengthsAreInUnitsOfTheHeight)
{
    ScriptInterface si(&fDoc, nullptr);
    // The whole height of 480 pixels is one unit, so 0.5 is 240 pixels, and the next call is the
    // exact inverse.
    EXPECT_FLOAT_EQ(si.DocToPixel(0.5f), 240.0f);
    EXPECT_FLOAT_EQ(si.PixelToDoc(240.0f), 0.5f);
    // Cleared so that the width falls back to one pixel in document units, 1 / 480.
    QuroGlobals::NewShapeProperties = nullptr;
    EXPECT_FLOAT_EQ(si.NewShapeLineWidth(), 1.0f / 480.0f);
}

TEST_F(ScriptInterfaceTest, NewShapeLineWidthComesFromTheFirstStyleThatDefinesIt)
{
    M_Style first(0), second(0);
    first.fLineWidth = 0.02f;
    second.fLineWidth = 0.03f;
    M_Shape shape(0);
    shape.fMyStyle.fLineWidth = 0.01f;
    // The global points at a local shape here, so it has to be cleared before the test returns.
    QuroGlobals::NewShapeProperties = &shape;
    EXPECT_EQ(ScriptInterface::NewShapeProperties(), &shape);

    struct Row {
        const char* name;
        bool own, firstDefines, secondDefines, haveFirst, haveSecond;
        float expected;
    };
    // The search order is the shape's own style, then fInheritedStyle2, then fInheritedStyle, and
    // at last the own width even though it is not marked as defined. In the second row both
    // inherited styles define a width and the second one wins with 0.03.
    const Row rows[] = {
        {"own style defines it", true, true, true, true, true, 0.01f},
        {"second inherited style first", false, true, true, true, true, 0.03f},
        {"first inherited style next", false, true, false, true, true, 0.02f},
        {"no second style", false, true, true, true, false, 0.02f},
        {"nothing defines it: own width", false, false, false, true, true, 0.01f},
        {"no inherited styles", false, true, true, false, false, 0.01f},
    };
    // One interface serves every row, so the width must be looked up at each call and not kept.
    ScriptInterface si(&fDoc, nullptr);
    for (const Row& row : rows) {
        shape.fMyStyle.fDefineLineWidth = row.own;
        first.fDefineLineWidth = row.firstDefines;
        second.fDefineLineWidth = row.secondDefines;
        shape.fInheritedStyle = row.haveFirst ? &first : nullptr;
        shape.fInheritedStyle2 = row.haveSecond ? &second : nullptr;
        EXPECT_FLOAT_EQ(si.NewShapeLineWidth(), row.expected) << row.name;
    }
    shape.fInheritedStyle = nullptr;
    shape.fInheritedStyle2 = nullptr;
    // Leaves no pointer to the local shape behind for a later test to follow.
    QuroGlobals::NewShapeProperties = nullptr;
}

// ============================================================================================
// Files
// ============================================================================================

void MakeFiles(const TempFolder& folder, const std::vector<std::string>& names)
{
    // Each stream is a temporary that is closed at the end of its statement, so the files are
    // complete when the function returns.
    for (const std::string& name : names)
        std::ofstream(folder.Path() + "/" + name) << "x";
}

// Drains the listing under way until null. Names are copied into strings at once, so the result
// does not depend on how long a returned pointer stays valid.
std::vector<std::string> Listed(ScriptInterface& si)
{
    std::vector<std::string> names;
    while (const char* name = si.GetNextFile())
        names.push_back(name);
    return names;
}

TEST_F(ScriptInterfaceTest, FolderListingIsSortedAsSortFoldingCaseWouldSortIt)
{
    // The expected order comes from the real sort program, so the test is skipped where that is
    // not installed.
    SKIP_WITHOUT_TOOL("sort");
    TempFolder first, second;
    MakeFiles(first, {"only-in-first"});
    // Letters of both cases, the characters between the two alphabets, digits and high bytes.
    const std::vector<std::string> names = {
        "b",    "B",     "a",      "A",  "_under", "[open",        "zeta",
        "Zeta", "apple", "Apple2", "10", "9",      "\xc3\xa4rger", "~tilde",
        "a_b",  "aB",    "Ab",     "sub"};
    MakeFiles(second, names);
    std::filesystem::create_directory(second.Path() + "/Subfolder");

    // The input for sort lives in a folder of its own; in the listed folder it would turn up as an
    // extra name.
    TempFolder work;
    std::string listing;
    for (const auto& entry : std::filesystem::directory_iterator(second.Path()))
        listing += entry.path().filename().string() + "\n";
    std::ofstream(work.Path() + "/names") << listing;
    // In the C locale sort compares bytes, and -f folds lower case to upper. So "_under" and
    // "[open" come after every name starting with a plain letter, and names equal after folding
    // fall back to byte order, which puts "A" before "a".
    const mediatest::ToolResult sorted =
        mediatest::RunTool({"env", "LC_ALL=C", "sort", "-f", work.Path() + "/names"});
    ASSERT_EQ(sorted.status, 0) << sorted.out;
    std::vector<std::string> expected;
    std::istringstream lines(sorted.out);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    // The extra entry is Subfolder: folders are expected in the listing along with files.
    ASSERT_EQ(expected.size(), names.size() + 1);

    ScriptInterface si(&fDoc, nullptr);
    // Started and left unread, so that the next call has to replace it; nothing from the first
    // folder may show up.
    si.BeginFileListing(first.Path().c_str());
    si.BeginFileListing(second.Path().c_str());
    EXPECT_EQ(Listed(si), expected);
    // Reading past the end keeps returning null, and the lister is already released by then, which
    // the check of fFileLister confirms.
    EXPECT_EQ(si.GetNextFile(), nullptr);
    EXPECT_EQ(si.GetNextFile(), nullptr);
    EXPECT_EQ(si.fFileLister, nullptr);

    si.BeginFileListing(first.Path().c_str());
    EXPECT_EQ(Listed(si), std::vector<std::string>{"only-in-first"});
}

TEST_F(ScriptInterfaceTest, FolderThatCannotBeListedEndsAtOnce)
{
    ScriptInterface si(&fDoc, nullptr);
    EXPECT_EQ(si.GetNextFile(), nullptr);  // no listing under way
    TempFolder folder;
    // Three ways to fail: a path that does not exist, an empty path, and a regular file in place
    // of a folder. Each must look like an empty listing to the caller.
    for (std::string path : {folder.Path() + "/missing", std::string(""), folder.Path() + "/file"}) {
        std::ofstream(folder.Path() + "/file") << "x";
        si.BeginFileListing(path.c_str());
        EXPECT_EQ(si.GetNextFile(), nullptr) << path;
    }
    si.BeginFileListing(nullptr);
    EXPECT_EQ(si.GetNextFile(), nullptr);
    // A listing still under way when the interface ends is released with it (checked under ASan).
    ScriptInterface open(&fDoc, nullptr);
    open.BeginFileListing(folder.Path().c_str());
}

TEST_F(ScriptInterfaceTest, AppDirIsTheApplicationFolder)
{
    TempFolder root;
    // The folder is derived from the executable's path: bin/velmora leads to share/velmora beside
    // bin.
    fBackend.SetExecutablePath((root.Path() + "/bin/velmora").c_str());
    ScriptInterface si(&fDoc, nullptr);
    EXPECT_EQ(std::string(si.AppDir()), root.Path() + "/share/velmora");
    ScriptInterface other(&fDoc, nullptr);
    // Changed after si has already answered once, so the next answers show that the path is read
    // at each call and not remembered from the first.
    fBackend.SetExecutablePath("/opt/v/bin/velmora");
    const char* first = si.AppDir();
    EXPECT_STREQ(other.AppDir(), "/opt/v/share/velmora");
    EXPECT_STREQ(first, "/opt/v/share/velmora");  // each interface keeps its own text
    EXPECT_NE(first, other.AppDir());
}

// ============================================================================================
// Notifications
// ============================================================================================

TEST_F(ScriptInterfaceTest, NotificationsReachTheMainWindow)
{
    ScriptInterface si(&fDoc, nullptr);
    RedrawQuro();
    ScriptInterface::UpdateUI();
    // Codes from 10000 to 10103 are passed on, both ends included; 9999, 10104, 0 and -10000 are
    // dropped without a message. The member in the next loop applies the same limits.
    for (int code : {9999, 10000, 10050, 10103, 10104, 0, -10000})
        NewKeyframe(code);
    for (int code : {9999, 10000, 10103, 10104})
        si.NewKeyframe(code);
    ScriptInterface::UpdateSelectedChannels();
    // The list ends with the last accepted key code, so UpdateSelectedChannels sent nothing here.
    EXPECT_EQ(Sent(), (std::vector<int>{1001, 1006, 10000, 10050, 10103, 10000, 10103}));
    // No main layer behind a plain main window: nothing to copy or paste.
    EXPECT_FALSE(ScriptInterface::IsCopyable());
    EXPECT_FALSE(ScriptInterface::IsPasteable());
}

TEST_F(ScriptInterfaceTest, NotificationsDoNothingWithoutAMainWindowOrOffItsThread)
{
    // A layer script on a render worker.
    std::thread worker([this] {
        // The worker builds its own interface over the shared document; only its notifications are
        // dropped, because it is not the main window's thread.
        ScriptInterface si(&fDoc, nullptr);
        RedrawQuro();
        si.UpdateUI();
        NewKeyframe(10000);
    });
    // Joined before Sent() is read, so the worker's calls are over and the list is not read while
    // they run.
    worker.join();
    EXPECT_TRUE(Sent().empty());

    // Back on the main thread, the missing window is now the only reason for the calls to do
    // nothing.
    RV_Lua::SetMainWnd(nullptr);
    RedrawQuro();
    ScriptInterface::UpdateUI();
    NewKeyframe(10000);
    EXPECT_FALSE(ScriptInterface::IsCopyable());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScriptInterfaceTest, LocalizeGivesTheDefaultWithoutATranslation)
{
    // The default is what follows the first equals sign, so a later one belongs to the text:
    // "/A/B=x=y" gives "x=y". Without one, or for null, the result is an empty string and not a
    // null pointer.
    EXPECT_STREQ(Localize("/Windows/Main/Import=Import"), "Import");
    EXPECT_STREQ(Localize("/A/B=x=y"), "x=y");
    EXPECT_STREQ(Localize("/A/NoDefault"), "");
    EXPECT_STREQ(Localize(nullptr), "");
}

TEST_F(ScriptInterfaceTest, WithoutDocumentOrLayerEveryMemberAnswersEmpty)
{
    MeshLayer* layer = VectorLayer({true, true});
    fDoc.AddLayer(layer);
    fDoc.AddLayer(new AudioLayer);
    fDoc.SetSelLayer(layer);
    fDoc.SetCurFrame(6);
    ScriptInterface si(&fDoc, nullptr);
    // Cleared after construction, so the interface still carries frame 6 from the document.
    // SetCurFrame(9) must then change neither that field nor the document.
    si.fDoc = nullptr;
    si.fLayer = nullptr;
    si.SetCurFrame(9);
    EXPECT_EQ(si.fFrame, 6);
    EXPECT_EQ(fDoc.CurFrame(), 6);
    EXPECT_EQ(si.CountAudioLayers(), 0);
    EXPECT_EQ(si.GetAudioLayer(0), nullptr);
    EXPECT_EQ(si.DocToPixel(1), 0);
    EXPECT_EQ(si.PixelToDoc(1), 0);
    QuroGlobals::NewShapeProperties = nullptr;
    // The one-pixel fallback needs a document height; without a document the width is 0.
    EXPECT_EQ(si.NewShapeLineWidth(), 0);
    EXPECT_EQ(si.Mesh(), nullptr);
    EXPECT_EQ(si.Skeleton(), nullptr);
    EXPECT_EQ(si.ParentSkeleton(), nullptr);
    EXPECT_EQ(si.CountPoints(), 0);
    EXPECT_EQ(si.CountSelectedPoints(true), 0);
    EXPECT_EQ(si.CountEdges(), 0);
    EXPECT_EQ(si.CountSelectedBones(true), 0);
    si.UpdateBonePointSelection();
    RV_Vector2 v(0.05f, 0.05f);
    si.SnapToGrid(v);

    // Here the constructor itself gets no document and must leave its fields at zero and null.
    ScriptInterface none(nullptr, nullptr);
    EXPECT_EQ(none.fFrame, 0);
    EXPECT_EQ(none.fLayer, nullptr);
    EXPECT_EQ(none.fGridSize, 0);
}

// ============================================================================================
// Through the script members
// ============================================================================================

TEST_F(ScriptInterfaceLuaTest, ScriptsReadAndAssignTheContext)
{
    auto* group = new GroupLayer;
    fDoc.AddLayer(group);
    MeshLayer* layer = VectorLayer({true, false, true});
    group->AddLayer(layer, false);
    group->SetTimingOffset(5);
    fDoc.SetSelLayer(layer);
    QuroGlobals::GridSize = 20;
    ScriptInterface si(&fDoc, nullptr);
    // Makes the C++ object available to scripts as the global si, so the same object can be
    // checked from both sides.
    Push(&si, "ScriptInterface", "si");

    EXPECT_EQ(lua.Error("si:SetCurFrame(12)"), "");
    EXPECT_EQ(lua.Number("si.frame"), 12);
    EXPECT_EQ(lua.Number("si.layerFrame"), 17);
    EXPECT_EQ(lua.Text("tolua.type(si.document)"), "QuroDoc");
    EXPECT_EQ(lua.Text("tolua.type(si:LayerAsVector(si.layer))"), "MeshLayer");
    EXPECT_TRUE(lua.Boolean("si:LayerAsGroup(si.layer) == nil and si:LayerAsBone(nil) == nil"));
    EXPECT_NEAR(lua.Number("si.gridSize"), 0.083333, 1e-6);
    // Left out, the refresh argument defaults to false and the cached count is allowed.
    EXPECT_EQ(lua.Number("si:CountSelectedPoints()"), 2);
    EXPECT_EQ(lua.Number("si:CountSelectedPoints(true)"), 2);
    EXPECT_EQ(lua.Text("tolua.type(si:Mesh())"), "M_Mesh");

    // The script's own vector changes in place; nil is an argument error.
    EXPECT_EQ(lua.Error("v = RV.Vector2() v.x = 0.05 v.y = -0.04 si:SnapToGrid(v)"), "");
    EXPECT_NEAR(lua.Number("v.x"), 0.083333, 1e-6);
    EXPECT_EQ(lua.Number("v.y"), 0);
    EXPECT_NE(lua.Error("si:SnapToGrid(nil)").find("error in function 'SnapToGrid'"), std::string::npos);

    // Both calls return their own object, yet the values agree: the same input gives the same
    // noise.
    EXPECT_EQ(lua.Error("n1 = si:NoiseVector(RV.Vector3(), 1, 1) n2 = si:NoiseVector(RV.Vector3(), 1, 1)"),
              "");
    EXPECT_FALSE(lua.Boolean("rawequal(n1, n2)"));
    EXPECT_TRUE(lua.Boolean("n1.x == n2.x and n1.y == n2.y and n1.z == n2.z"));

    // Assigning si.frame changes only the interface's field, while the document stays at 12.
    // Moving the document takes SetCurFrame, which has no effect once si.document is nil.
    EXPECT_EQ(lua.Error("si.frame = 3 si.layer = nil si.document = nil"), "");
    EXPECT_EQ(si.fFrame, 3);
    EXPECT_EQ(fDoc.CurFrame(), 12);
    EXPECT_TRUE(lua.Boolean("si:Mesh() == nil and si:CountPoints() == 0 and si:CountAudioLayers() == 0"));
    EXPECT_EQ(lua.Error("si:SetCurFrame(20)"), "");
    EXPECT_EQ(fDoc.CurFrame(), 12);
    EXPECT_TRUE(lua.Boolean("si:GetNextFile() == nil"));
    EXPECT_TRUE(lua.Boolean("si:GetAudioLayer(0) == nil"));

    // The fields' self tests name the object's own fields.
    EXPECT_NE(lua.Error("return rawget(QURO.ScriptInterface, '.get').frame(nil)")
                  .find("invalid 'self' in accessing variable 'fFrame'"),
              std::string::npos);
    // The setter is fetched from the class table because an ordinary assignment through an object
    // supplies self by itself and could not pass nil.
    EXPECT_NE(lua.Error("rawget(QURO.ScriptInterface, '.set').gridSize(nil, 1)")
                  .find("invalid 'self' in accessing variable 'fGridSize'"),
              std::string::npos);
}

TEST_F(ScriptInterfaceLuaTest, ModuleFunctionsAndClassLevelMembersNotifyTheMainWindow)
{
    ScriptInterface si(&fDoc, nullptr);
    Push(&si, "ScriptInterface", "si");
    // Of the four key codes 9999 and 10104 lie just outside the accepted range, so two remain, in
    // call order.
    EXPECT_EQ(lua.Error("QURO.Redraw() si:UpdateUI() QURO.NewKeyframe(9999) QURO.NewKeyframe(10103) "
                        "si:NewKeyframe(10104) si:NewKeyframe(10000)"),
              "");
    EXPECT_EQ(Sent(), (std::vector<int>{1001, 1006, 10103, 10000}));
    EXPECT_EQ(lua.Text("QURO.Localize('/Windows/Main/Import=Import')"), "Import");
    EXPECT_FALSE(lua.Boolean("si:IsCopyable() or si:IsPasteable()"));
    // Class-level members still test their self argument.
    EXPECT_NE(lua.Error("QURO.ScriptInterface.UpdateUI(nil)").find("invalid 'self' in function 'UpdateUI'"),
              std::string::npos);
    // Called with a dot and an explicit nil, since the colon form would pass the object as self.
    EXPECT_NE(
        lua.Error("return QURO.ScriptInterface.AppDir(nil)").find("invalid 'self' in function 'AppDir'"),
        std::string::npos);
}

TEST_F(ScriptInterfaceLuaTest, EventsAndPreferencesAsScriptsSeeThem)
{
    KeyEvent key;
    // With no text, the key becomes a single character made from the code: -1 stored in one byte
    // reads back as 255.
    key.SetKey(nullptr, -1, 0);
    MouseEvent mouse;
    RV_Message record;
    // The preferences work on the record passed by address, so the record is declared first and is
    // destroyed after them.
    ScriptPrefs prefs(&record);
    Push(&key, "KeyEvent", "k");
    Push(&mouse, "MouseEvent", "m");
    Push(&prefs, "ScriptPrefs", "p");

    EXPECT_EQ(lua.Number("k.keyCode"), -1);
    EXPECT_EQ(lua.Number("string.byte(k.key)"), 255);
    EXPECT_EQ(lua.Number("#k.key"), 1);
    EXPECT_TRUE(lua.Boolean("m.view == nil and m.pt.x == 0 and m.startVec.y == 0 and m.penPressure == 0"));
    EXPECT_TRUE(lua.Boolean("not (m.shiftKey or m.ctrlKey or m.altKey)"));
    // Written from the script and read back from the C++ object below, which shows that the script
    // holds the event itself and not a copy.
    EXPECT_EQ(lua.Error("m.shiftKey = true m.penPressure = 0.5"), "");
    EXPECT_TRUE(mouse.shiftKey);
    EXPECT_FLOAT_EQ(mouse.penPressure, 0.5f);

    EXPECT_EQ(
        lua.Error("p:SetFloat('f', 0.5) p:SetBool('b', true) p:SetString('s', '\"a\"b\"') p:SetInt('i', -7)"),
        "");
    // A value stored as a float can be read as text, with six decimals.
    EXPECT_EQ(lua.Text("p:GetString('f', '')"), "0.500000");
    EXPECT_TRUE(lua.Boolean("p:GetBool('b', false)"));
    // Double quotes are taken out of the text: the stored characters "a"b" come back as ab.
    EXPECT_EQ(lua.Text("p:GetString('s', '')"), "ab");
    EXPECT_EQ(lua.Number("p:GetInt('i', 0)"), -7);
    // A missing name gives the caller's default. That default is a required argument, so the call
    // without it below is an error and not a zero.
    EXPECT_EQ(lua.Number("p:GetFloat('missing', 2.5)"), 2.5);
    EXPECT_NE(lua.Error("p:GetInt('i')").find("error in function 'GetInt'"), std::string::npos);
}

}  // namespace
