/*
 * Google Test cases that pin down how a QuroDoc behaves: its defaults, time codes, layer tree,
 * selection, shared styles and media gathering. Most build a small document in memory and compare
 * what its queries return. Two fixtures supply the larger set-ups: one a nested layer tree, the
 * other shapes that refer to styles by name and get their pointers from RelinkStyles. Error
 * reports go to the RV_Lua console log, which outlives a document, so tests that compare its text
 * clear it first. The gathering tests work on real files in temporary folders.
 */
#include "lib_quro/qurodoc.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_path.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Gives the console log as a std::string, so that EXPECT_EQ compares and prints its text. The log
// grows until ClearConsoleLog, so a comparison covers everything reported since the last clear.
std::string Console()
{
    return std::string(RV_Lua::ConsoleLog());
}

GroupLayer* AsGroup(QuroLayer* layer)
{
    // The cast is unchecked: callers must pass a layer created as LT_GROUP or LT_BONE. Bone layers
    // are cast this way too, as they hold children like a group.
    return static_cast<GroupLayer*>(layer);
}

bool Exists(const std::string& path)
{
    // access() follows symbolic links, so a link whose target is missing counts as absent here.
    return access(path.c_str(), F_OK) == 0;
}

// ---------------------------------------------------------------------------------------------------
// New document
// ---------------------------------------------------------------------------------------------------

TEST(QuroDoc, NewDocumentDefaults)
{
    QuroDoc doc;
    EXPECT_EQ(doc.Width(), 872);
    EXPECT_EQ(doc.Height(), 486);
    EXPECT_FLOAT_EQ(doc.AspectRatio(), 872.0f / 486.0f);
    // The frame range starts at 1, yet a new document stands at frame 0, as checked further down.
    EXPECT_EQ(doc.StartFrame(), 1);
    EXPECT_EQ(doc.EndFrameValue(), 240);
    EXPECT_EQ(doc.EndFrame(), 240);
    EXPECT_FLOAT_EQ(doc.Fps(), 24.0f);
    const rgb_color back = doc.BackCol();
    EXPECT_EQ(back.r, 255);
    EXPECT_EQ(back.g, 255);
    EXPECT_EQ(back.b, 255);
    EXPECT_EQ(back.a, 255);
    const RV_Vector3 camera = doc.fCameraTrack.GetValue(0);
    EXPECT_FLOAT_EQ(camera.x, 0.0f);
    EXPECT_FLOAT_EQ(camera.y, 0.0f);
    EXPECT_FLOAT_EQ(camera.z, 1.7321f);
    EXPECT_FLOAT_EQ(doc.fCameraZoom.GetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(doc.fCameraRoll.GetValue(0), 0.0f);
    // An unanimated track still holds one key, which carries its default value. ClearAnimation
    // brings tracks back to this count of 1, not to 0.
    EXPECT_EQ(doc.fCameraTrack.CountKeys(), 1);
    EXPECT_STREQ(doc.Name(), "Untitled.vlmr");
    EXPECT_FALSE(doc.HasPath());
    // This number belongs to the document and differs from gProjFileVersion, which the last test
    // expects to be 32.
    EXPECT_EQ(doc.Version(), 31);
    EXPECT_FALSE(doc.IsCorrupt());
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_EQ(doc.CurFrame(), 0);
    EXPECT_TRUE(doc.Allow3D());
    EXPECT_FALSE(doc.IsDepthSorted());
    EXPECT_EQ(doc.NoiseGrain(), 0);
    EXPECT_EQ(doc.StereoMode(), STEREO_NONE);
    EXPECT_FLOAT_EQ(doc.StereoSeparation(), -1.0f);
    // The outputs start at zero to show that GetDepthOfField fills in its settings even when it
    // returns false for a disabled effect.
    float distance = 0, range = 0, blur = 0;
    EXPECT_FALSE(doc.GetDepthOfField(&distance, &range, &blur));
    EXPECT_FLOAT_EQ(distance, 2.0f);
    EXPECT_FLOAT_EQ(range, 1.0f);
    EXPECT_FLOAT_EQ(blur, 0.05f);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(doc.GlobalRenderStyle(), nullptr);
    EXPECT_TRUE(doc.GlobalRenderStyle()->fMinimizeRandomness);
    EXPECT_EQ(doc.SelLayer(), nullptr);
    EXPECT_EQ(doc.CountLayers(), 0);
    EXPECT_EQ(doc.CountStyles(), 0);
    EXPECT_STREQ(doc.CurrentTool(), "");
}

TEST(QuroDoc, PathNamesTheDocument)
{
    QuroDoc doc;
    doc.SetPath("/home/ann/films/walk cycle.vlmr");
    EXPECT_TRUE(doc.HasPath());
    // The name is the part after the last slash, with its extension and inner spaces kept.
    EXPECT_STREQ(doc.Name(), "walk cycle.vlmr");
}

TEST(QuroDoc, EndFrameZeroMeansLastKey)
{
    // A stored end frame of 0 makes EndFrame work out the last key instead. It gives 0 while
    // nothing is animated, 48 once a layer has a key there, and 60 after the camera zoom gets a
    // later key, so layers and camera tracks both count.
    QuroDoc doc;
    doc.SetEndFrame(0);
    EXPECT_EQ(doc.EndFrame(), 0);
    auto* layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(layer);
    layer->fTranslation.SetValue(48, RV_Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(doc.EndFrame(), 48);
    doc.fCameraZoom.SetValue(60, 2.0f);
    EXPECT_EQ(doc.EndFrame(), 60);
}

// ---------------------------------------------------------------------------------------------------
// Time codes
// ---------------------------------------------------------------------------------------------------

TEST(QuroDoc, FrameToTimeCode)
{
    // One conversion: a rate, a frame and the expected hours:minutes:seconds:frames text.
    struct Row {
        float fps;
        int frame;
        const char* text;
    };
    // Frame 49 at 24 fps is 2 * 24 + 1, hence 2 seconds and 1 frame. Hours do not wrap at 24 and
    // widen past two digits: INT_MAX is 89478485 seconds and 7 frames, which makes 24855 hours, 8
    // minutes and 5 seconds.
    const Row rows[] = {
        {24, 0, "00:00:00:00"},           {24, 49, "00:00:02:01"}, {24, 47, "00:00:01:23"},
        {24, 24 * 61 + 3, "00:01:01:03"}, {30, 15, "00:00:00:15"}, {24, 24 * 3600 * 2, "02:00:00:00"},
        {24, INT_MAX, "24855:08:05:07"},
    };
    for (const Row& row : rows) {
        QuroDoc doc;
        doc.SetFps(row.fps);
        RV_String text;
        doc.FrameToSMPTE(row.frame, text);
        EXPECT_STREQ(text, row.text) << row.frame << " at " << row.fps;
    }
}

// Frames at the int limits at slow rates step past the int range inside the conversion.
TEST(QuroDoc, TimeCodeOfExtremeFramesIsMadeWithoutOverflow)
{
    // At 0.25 fps a frame lasts 4 seconds, so INT_MAX frames are about 8.6 billion seconds, beyond
    // a 32-bit int. INT_MIN adds a second trap, as its negation does not fit an int either. Just
    // the presence of text is checked here, not its digits.
    for (float fps : {0.5f, 0.25f, 24.0f, 1e-5f}) {
        for (int frame : {INT_MIN, INT_MIN + 1, INT_MAX}) {
            QuroDoc doc;
            doc.SetFps(fps);
            RV_String text;
            doc.FrameToSMPTE(frame, text);
            EXPECT_FALSE(text.IsEmpty()) << frame << " at " << fps;
        }
    }
}

TEST(QuroDoc, TimeCodeToFrame)
{
    struct Row {
        const char* text;
        int frame;
    };
    // Fields are read from the right: a lone number is frames, two are seconds and frames, and so
    // on. At the default 24 fps "2:3:4" is (2 * 60 + 3) * 24 + 4 = 2956. Leading zeros are
    // optional, a negative frame field is accepted, and text without a number gives -1.
    const Row rows[] = {
        {"00:00:02:01", 49}, {"1:00", 24},   {"5", 5},          {"2:3:4", (2 * 60 + 3) * 24 + 4},
        {"1:0:0:0", 86400},  {"0:0:-3", -3}, {"no number", -1}, {"", -1},
    };
    QuroDoc doc;
    for (const Row& row : rows) {
        // A start value that no row expects shows that the output is written even when the text
        // cannot be read.
        int frame = 1234;
        doc.SMPTEToFrame(row.text, frame);
        EXPECT_EQ(frame, row.frame) << '"' << row.text << '"';
    }
    int frame = 7;
    doc.SMPTEToFrame(nullptr, frame);
    EXPECT_EQ(frame, -1);
}

TEST(QuroDoc, TimeCodeRoundTripAtOddRate)
{
    QuroDoc doc;
    doc.SetFps(25.0f);
    // The frames sit around the carries at 25 fps: 24 is the last frame of second 0 and 25 the
    // first of second 1, 1499 reads 00:00:59:24, and 90001 is one frame past the hour,
    // 01:00:00:01.
    for (int frame : {0, 1, 24, 25, 26, 1499, 90001}) {
        RV_String text;
        doc.FrameToSMPTE(frame, text);
        int back = -2;
        doc.SMPTEToFrame(text, back);
        EXPECT_EQ(back, frame) << text;
    }
}

TEST(QuroDoc, CmykToRgb)
{
    // Each channel is (1 - ink) * (1 - black), with black as the fourth input. Red is 0.75 * 0.8 =
    // 0.6, green 0.5 * 0.8 = 0.4, and full yellow takes blue to 0.
    const float cmyk[4] = {0.25f, 0.5f, 1.0f, 0.2f};
    float rgb[3] = {};
    QuroDoc::AICmykToRgb(cmyk, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.75f * 0.8f);
    EXPECT_FLOAT_EQ(rgb[1], 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// The layer tree
// ---------------------------------------------------------------------------------------------------

// Document:            absolute id
//   vector a           0
//   group g            1
//     vector b         2
//     bone k           3
//       vector c       4
//     image d          5
//   note               6
//   vector e           7
struct DocFixture : ::testing::Test {
    void SetUp() override
    {
        // The log is shared by the whole test program, so messages left by earlier tests must go
        // before a test compares its text.
        RV_Lua::ClearConsoleLog();
        a = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        g = AsGroup(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        b = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        k = AsGroup(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
        c = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        d = QuroLayer::CreateLayer(QuroLayer::LT_IMAGE);
        note = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
        e = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        // The groups are filled before they join the document, so adding a top-level group must
        // bring its whole subtree under the document. Later tests rely on this when they look up
        // nested layers.
        g->AddLayer(b, true);
        g->AddLayer(k, true);
        k->AddLayer(c, true);
        g->AddLayer(d, true);
        for (QuroLayer* top : {a, static_cast<QuroLayer*>(g), note, e})
            doc.AddLayer(top, true);
    }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }

    QuroDoc doc;
    // Plain pointers for the tests to use. Once added, the layers are left to the document, so a
    // test that removes one has to delete it itself.
    QuroLayer *a, *b, *c, *d, *note, *e;
    GroupLayer *g, *k;
};

TEST_F(DocFixture, AbsoluteIdsNumberDepthFirst)
{
    // Depth-first order puts a group before its children and finishes a subtree before the next
    // sibling. So the bone layer at 3 is followed by its child at 4, and the image layer comes at
    // 5.
    const std::vector<QuroLayer*> order = {a, g, b, k, c, d, note, e};
    for (int id = 0; id < static_cast<int>(order.size()); id++) {
        EXPECT_EQ(doc.LayerByAbsoluteID(id), order[id]) << id;
        EXPECT_EQ(doc.LayerAbsoluteID(order[id]), id) << id;
    }
    // Out-of-range ids, and layers that are foreign or null, are answered quietly here. The empty
    // log at the end confirms it, in contrast to Layer().
    EXPECT_EQ(doc.LayerByAbsoluteID(8), nullptr);
    EXPECT_EQ(doc.LayerByAbsoluteID(-1), nullptr);
    MeshLayer stranger;
    EXPECT_EQ(doc.LayerAbsoluteID(&stranger), -1);
    EXPECT_EQ(doc.LayerAbsoluteID(nullptr), -1);
    EXPECT_EQ(Console(), "");
}

TEST_F(DocFixture, ValidLayersAreThoseOfTheTree)
{
    for (QuroLayer* layer : std::vector<QuroLayer*>{a, g, b, k, c, d, note, e})
        EXPECT_TRUE(doc.IsLayerValid(layer));
    // A live layer that was not added to the document. It shows that validity means membership of
    // the tree, not just a usable pointer.
    MeshLayer stranger;
    EXPECT_FALSE(doc.IsLayerValid(&stranger));
    EXPECT_FALSE(doc.IsLayerValid(nullptr));
}

TEST_F(DocFixture, TopLevelAccess)
{
    EXPECT_EQ(doc.CountLayers(), 4);
    EXPECT_EQ(doc.Layer(1), g);
    EXPECT_EQ(doc.LayerID(note), 2);
    // These ids count top-level layers, so a nested layer has none and gives -1, without a console
    // message.
    EXPECT_EQ(doc.LayerID(b), -1);
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(doc.Layer(4), nullptr);
    EXPECT_EQ(doc.Layer(-1), nullptr);
    EXPECT_EQ(Console(), "QuroDoc:Layer - out of range\nQuroDoc:Layer - out of range\n");
    // Messages pile up, as the two lines just compared show, so the log is emptied before the next
    // accessor is tried.
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(doc.LayerByDepth(3), e);
    EXPECT_EQ(doc.LayerByDepth(4), nullptr);
    EXPECT_EQ(Console(), "QuroDoc:LayerByDepth - out of range\n");
}

TEST_F(DocFixture, LayersKnowTheirDocumentAndParents)
{
    EXPECT_EQ(b->Parent(), g);
    EXPECT_EQ(c->Parent(), k);
    EXPECT_EQ(g->Parent(), nullptr);
    // The later layer is named first, to show that the match follows list order and not the order
    // of naming. The lookup also respects case.
    e->SetName("Arm");
    a->SetName("Arm");
    EXPECT_EQ(doc.LayerByName("Arm"), a);
    EXPECT_EQ(doc.LayerByName("arm"), nullptr);
    b->SetName("Leg");
    EXPECT_EQ(doc.LayerByName("Leg"), nullptr);  // nested layers are not searched
}

TEST_F(DocFixture, RemovedLayerLeavesListAndDrawingOrder)
{
    doc.RemoveLayer(note, false);
    // After removal the layer belongs to the caller. It stays alive until the end of the test, so
    // the pointer can still be passed to IsLayerValid and to the second RemoveLayer.
    std::unique_ptr<QuroLayer> owned(note);
    EXPECT_EQ(doc.CountLayers(), 3);
    // The layer above closes the gap, moving from depth 3 to 2, so the drawing order shrinks along
    // with the list.
    EXPECT_EQ(doc.LayerByDepth(2), e);
    EXPECT_FALSE(doc.IsLayerValid(note));
    doc.RemoveLayer(note, true);  // not there any more: nothing happens
    EXPECT_EQ(doc.CountLayers(), 3);
}

TEST_F(DocFixture, SelectionSwitchesActionsOnlyWhenTheyDiffer)
{
    // Both layers start in the same action, so the steps below can tell a switch that resets
    // actions from one that leaves them alone. ActivatePose sets the name that CurrentPose
    // returns.
    a->ActivatePose("wave", true);
    e->ActivatePose("wave", true);
    doc.SetSelLayer(a);
    // No layer was selected: the new one leaves its action.
    EXPECT_STREQ(a->CurrentPose(), "");
    a->ActivatePose("wave", true);
    doc.SetSelLayer(e);  // same action name: both keep it
    EXPECT_STREQ(a->CurrentPose(), "wave");
    EXPECT_STREQ(e->CurrentPose(), "wave");
    // Selecting a hidden layer also makes it visible, which is checked below.
    b->SetVisible(false);
    doc.SetSelLayer(b);  // different action: both return to the main timeline
    EXPECT_STREQ(e->CurrentPose(), "");
    EXPECT_STREQ(b->CurrentPose(), "");
    EXPECT_EQ(doc.SelLayer(), b);
    EXPECT_TRUE(b->IsVisible());
    EXPECT_STREQ(a->CurrentPose(), "wave");  // not involved
    // Passing null does not clear the selection; the previous layer stays selected.
    doc.SetSelLayer(nullptr);
    EXPECT_EQ(doc.SelLayer(), b);
}

TEST_F(DocFixture, SelectedLayerReplacedAfterItWasRemoved)
{
    doc.SetSelLayer(note);
    doc.RemoveLayer(note, true);
    // The layer is freed before the next selection on purpose. SetSelLayer normally compares the
    // old layer's action with the new one's, which here would read freed memory.
    delete note;
    doc.SetSelLayer(a);  // the old selection is gone and must not be touched
    EXPECT_EQ(doc.SelLayer(), a);
}

TEST_F(DocFixture, TopmostAncestorOfSelection)
{
    EXPECT_EQ(doc.SelLayerTopmostAncestor(), nullptr);
    doc.SetSelLayer(c);
    // The climb goes through the bone layer up to the top-level group, while a top-level layer is
    // its own topmost ancestor.
    EXPECT_EQ(doc.SelLayerTopmostAncestor(), g);
    doc.SetSelLayer(e);
    EXPECT_EQ(doc.SelLayerTopmostAncestor(), e);
}

TEST_F(DocFixture, SecondarySelection)
{
    EXPECT_EQ(doc.CountSelectedLayers(), 0);
    doc.SetSelLayer(a);
    EXPECT_EQ(doc.CountSelectedLayers(), 1);
    // With a single secondary layer the primary selection stands in for it: the count is 1, and
    // GetSelectedLayer returns the primary even for index 3.
    c->SetSecondarySelection(true);
    EXPECT_EQ(doc.CountSelectedLayers(), 1);  // one secondary layer counts as the selection
    EXPECT_EQ(doc.GetSelectedLayer(3), a);
    e->SetSecondarySelection(true);
    g->SetSecondarySelection(true);
    // Now the three secondary layers make up the selection, and the primary one, which is not
    // flagged, is not among them.
    EXPECT_EQ(doc.CountSelectedLayers(), 3);
    EXPECT_EQ(doc.GetSelectedLayer(0), g);  // tree order: a group before its children
    EXPECT_EQ(doc.GetSelectedLayer(1), c);
    EXPECT_EQ(doc.GetSelectedLayer(2), e);
    // Given a subtree, the call does not start a new list or return a count: it gives -1 and adds
    // what it finds to the list that GetSelectedLayer reads. The nested vector layer therefore
    // appears twice, at 1 and at 3.
    EXPECT_EQ(doc.CountSelectedLayers(k), -1);  // appends c again
    EXPECT_EQ(doc.GetSelectedLayer(3), c);
    // Limited to a subtree, clearing reaches the nested layer but leaves the flag on the top-level
    // one outside it.
    doc.ClearSecondarySelection(g);
    EXPECT_FALSE(c->SecondarySelection());
    EXPECT_TRUE(e->SecondarySelection());
    doc.ClearSecondarySelection();
    EXPECT_FALSE(e->SecondarySelection());
    EXPECT_EQ(doc.CountSelectedLayers(), 1);
}

TEST_F(DocFixture, FrameReachesVisibleLayersOnly)
{
    // Hidden and render-only layers are both skipped by SetCurFrame, so they keep frame 0 while
    // the rest move to 12.
    note->SetVisible(false);
    e->SetRenderOnly(true);
    doc.SetCurFrame(12);
    EXPECT_EQ(doc.CurFrame(), 12);
    EXPECT_EQ(a->CurFrame(), 12);
    EXPECT_EQ(c->CurFrame(), 12);  // through the groups
    EXPECT_EQ(note->CurFrame(), 0);
    EXPECT_EQ(e->CurFrame(), 0);
    EXPECT_EQ(doc.fCameraTrack.CurFrame(), 12);
    // A layer added later takes over the document's current frame at once, without another
    // SetCurFrame.
    auto* late = QuroLayer::CreateLayer(QuroLayer::LT_AUDIO);
    doc.AddLayer(late, false);
    EXPECT_EQ(late->CurFrame(), 12);
}

TEST_F(DocFixture, TreeQueries)
{
    EXPECT_FALSE(doc.UsesEmbeddedScripts());
    c->SetLayerScript("/scripts/wiggle.lua");
    EXPECT_TRUE(doc.UsesEmbeddedScripts());
    EXPECT_TRUE(doc.UsesEmbeddedScripts(k));
    // An empty path removes the script. The script set next lies outside the group, so the subtree
    // query is false while the one for the whole document is true.
    c->SetLayerScript("");
    e->SetLayerScript("/scripts/e.lua");
    EXPECT_FALSE(doc.UsesEmbeddedScripts(g));
    EXPECT_TRUE(doc.UsesEmbeddedScripts());

    EXPECT_FALSE(doc.UsesPhysics(0));
    // The key at frame 10 leaves frame 0 without physics. Frame -1 asks about no particular frame
    // and is true as soon as physics is switched on somewhere in the track.
    g->fEnablePhysics.SetValue(10, true);
    EXPECT_FALSE(doc.UsesPhysics(0));
    EXPECT_TRUE(doc.UsesPhysics(10));
    EXPECT_TRUE(doc.UsesPhysics(-1));
    // The switch passes down to the nested bone layer. Once baked results are in use, UsesPhysics
    // is false even at the keyed frame.
    doc.UseBakedPhysics(true);
    EXPECT_TRUE(g->UsingBakedPhysics());
    EXPECT_TRUE(k->UsingBakedPhysics());
    EXPECT_FALSE(doc.UsesPhysics(10));
    EXPECT_FALSE(doc.UsesKorvu());

    auto* model = QuroLayer::CreateLayer(QuroLayer::LT_3D);
    k->AddLayer(model, false);
    // A vector layer with a 3D mode set is gathered just like a real 3D layer.
    static_cast<MeshLayer*>(e)->f3DMode = 2;
    RV_ArrayList found;
    // An unrelated entry, put in to show that gathering over the whole document empties the list
    // first. A call with a subtree appends instead, so the model is listed again and the count
    // goes from 2 to 3.
    found.Add(a);
    doc.Gather3DLayers(found);
    // A wrong count must stop the test here, since the next lines index into the list.
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0], model);
    EXPECT_EQ(found[1], e);
    doc.Gather3DLayers(found, k);  // appends
    EXPECT_EQ(found.Count(), 3);
    auto* sound = QuroLayer::CreateLayer(QuroLayer::LT_AUDIO);
    doc.AddLayer(sound, false);
    doc.GatherAudioLayers(found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0], sound);
    doc.GatherVideoLayers(found);
    EXPECT_EQ(found.Count(), 0);
}

TEST_F(DocFixture, ClearAnimationClearsLayersAndCamera)
{
    c->fTranslation.SetValue(20, RV_Vector3(1.0f, 2.0f, 0.0f));
    doc.fCameraRoll.SetValue(30, 0.5f);
    // The duration is the latest key among layers and camera: 30 from the roll, not 20 from the
    // layer.
    EXPECT_EQ(doc.AnimDuration(), 30);
    doc.ClearAnimation();
    EXPECT_EQ(c->fTranslation.CountKeys(), 1);
    EXPECT_EQ(doc.fCameraRoll.CountKeys(), 1);
    EXPECT_EQ(doc.AnimDuration(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Adding and inserting
// ---------------------------------------------------------------------------------------------------

TEST(QuroDoc, IndexPastTheOnlyLayerIsReportedOnTheConsole)
{
    QuroDoc doc;
    auto* only = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(only, true);
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(doc.Layer(0), only);
    // An index past the end gives null and a message, even when there is just one layer that could
    // be meant.
    EXPECT_EQ(doc.Layer(5), nullptr);
    EXPECT_EQ(Console(), "QuroDoc:Layer - out of range\n");
    RV_Lua::ClearConsoleLog();
}

TEST(QuroDoc, InsertLayerAtReference)
{
    QuroDoc doc;
    auto* bottom = QuroLayer::CreateLayer(1);
    auto* top = QuroLayer::CreateLayer(1);
    doc.AddLayer(bottom, true);
    doc.AddLayer(top, true);

    // The list starts as bottom, top. Inserting above the reference gives bottom, above, top;
    // inserting below it then gives below, bottom, above, top.
    auto* above = QuroLayer::CreateLayer(1);
    doc.InsertLayer(above, bottom, true, true);
    EXPECT_EQ(doc.LayerID(above), 1);
    auto* below = QuroLayer::CreateLayer(1);
    doc.InsertLayer(below, bottom, false, true);
    EXPECT_EQ(doc.LayerID(below), 0);

    // With a reference that is not in the document the flag picks an end of the list, the other
    // way round from what it suggests: false appends at the end and true puts the layer first, at
    // index 0 and depth 0.
    MeshLayer stranger;
    auto* appended = QuroLayer::CreateLayer(1);
    doc.InsertLayer(appended, &stranger, false, true);
    EXPECT_EQ(doc.LayerID(appended), doc.CountLayers() - 1);
    auto* first = QuroLayer::CreateLayer(1);
    doc.InsertLayer(first, &stranger, true, true);
    EXPECT_EQ(doc.LayerID(first), 0);
    EXPECT_EQ(doc.LayerByDepth(0), first);
    EXPECT_EQ(doc.CountLayers(), 6);
}

TEST(QuroDoc, DocumentLockExcludesOtherThreads)
{
    QuroDoc doc;
    ASSERT_TRUE(doc.Lock(-1));
    // Starts as true, so that the false expected below can only come from a refused Lock. A
    // timeout of 0 must return at once, or join() would hang while this thread holds the lock.
    std::atomic<bool> gotIt{true};
    std::thread other([&] { gotIt = doc.Lock(0); });
    other.join();
    EXPECT_FALSE(gotIt);
    doc.Unlock();
    // The thread that took the lock releases it before it ends, so the document is not destroyed
    // while locked.
    std::thread later([&] {
        gotIt = doc.Lock(0);
        if (gotIt)
            doc.Unlock();
    });
    later.join();
    EXPECT_TRUE(gotIt);
}

// ---------------------------------------------------------------------------------------------------
// Shared styles
// ---------------------------------------------------------------------------------------------------

TEST(QuroDoc, SharedStyleList)
{
    QuroDoc doc;
    auto* skin = new M_Style(0);
    skin->fName = "Skin";
    auto* hair = new M_Style(0);
    hair->fName = "Hair";
    doc.AddStyle(skin);
    doc.AddStyle(hair);
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(doc.CountStyles(), 2);
    EXPECT_EQ(doc.Style(1), hair);
    EXPECT_EQ(doc.Style(2), nullptr);
    EXPECT_EQ(doc.Style(-1), nullptr);
    EXPECT_EQ(Console(), "");  // silently
    EXPECT_EQ(doc.Style("Skin"), skin);
    EXPECT_EQ(doc.Style("skin"), nullptr);
    EXPECT_FALSE(doc.IsStyleUsed(skin));
    // RemoveStyle takes the style off the list but does not delete it, so the test takes
    // ownership.
    doc.RemoveStyle(skin);
    std::unique_ptr<M_Style> removed(skin);
    EXPECT_EQ(doc.CountStyles(), 1);
    EXPECT_EQ(doc.Style("Skin"), nullptr);
    doc.SetCurFrame(5);  // styles follow the document frame
    EXPECT_EQ(hair->fFillCol.CurFrame(), 5);
}

// Two styles and two shapes: cheek, in a layer nested in the group, uses Skin and Hair; arm, in a
// top-level layer, uses Skin alone. This lets tests compare calls on a subtree with calls on the
// whole document.
struct StyledShapes : ::testing::Test {
    void SetUp() override
    {
        RV_Lua::ClearConsoleLog();
        skin = new M_Style(0);
        skin->fName = "Skin";
        hair = new M_Style(0);
        hair->fName = "Hair";
        doc.AddStyle(skin);
        doc.AddStyle(hair);
        group = AsGroup(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        face = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
        body = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
        doc.AddLayer(group, true);
        group->AddLayer(face, true);
        doc.AddLayer(body, true);
        cheek = AddShape(face, "Skin", "Hair");
        arm = AddShape(body, "Skin", "");
        // Must come after the styles and shapes are in place: until then the shapes hold style
        // names, and this call looks the names up and sets the pointers.
        doc.RelinkStyles();
    }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }

    // Sets the two style names and leaves the pointers to RelinkStyles. An empty second name means
    // no second style.
    static M_Shape* AddShape(MeshLayer* layer, const char* first, const char* second)
    {
        auto* shape = new M_Shape(0);
        shape->fInheritedStyleName = first;
        shape->fInheritedStyleName2 = second;
        layer->Mesh()->AddShape(shape);
        return shape;
    }

    QuroDoc doc;
    M_Style *skin = nullptr, *hair = nullptr;
    GroupLayer* group = nullptr;
    MeshLayer *face = nullptr, *body = nullptr;
    M_Shape *cheek = nullptr, *arm = nullptr;
};

TEST_F(StyledShapes, RelinkResolvesNames)
{
    EXPECT_EQ(cheek->fInheritedStyle, skin);
    EXPECT_EQ(cheek->fInheritedStyle2, hair);
    EXPECT_EQ(arm->fInheritedStyle, skin);
    EXPECT_EQ(arm->fInheritedStyle2, nullptr);
    // A name that matches no style gives a null pointer, but the name itself is kept.
    arm->fInheritedStyleName2 = "Fur";  // no such style
    doc.RelinkStyles(body);
    EXPECT_EQ(arm->fInheritedStyle2, nullptr);
    EXPECT_STREQ(arm->fInheritedStyleName2, "Fur");
}

TEST_F(StyledShapes, UsedStylesPerSubtree)
{
    EXPECT_TRUE(doc.IsStyleUsed(hair));
    EXPECT_TRUE(doc.IsStyleUsed(hair, group));
    EXPECT_FALSE(doc.IsStyleUsed(hair, body));
    EXPECT_TRUE(doc.IsStyleUsed(skin, body));
    // The arm shape has a null second style, so a null argument must be turned away rather than
    // matched against it.
    EXPECT_FALSE(doc.IsStyleUsed(nullptr));
}

TEST_F(StyledShapes, RenamingChangesStoredNamesThenRelinks)
{
    // The style must carry its new name before RenameStyle is called. The relinking that follows
    // searches by name, and would find no "Mane" if the object were still called "Hair".
    hair->fName = "Mane";  // the style object is renamed by its editor
    doc.RenameStyle("Hair", "Mane");
    EXPECT_STREQ(cheek->fInheritedStyleName2, "Mane");
    EXPECT_EQ(cheek->fInheritedStyle2, hair);
    doc.RenameStyle("Skin", "Hide", face);  // a subtree: names only, no relinking
    EXPECT_STREQ(cheek->fInheritedStyleName, "Hide");
    EXPECT_STREQ(arm->fInheritedStyleName, "Skin");
    // No style is called "Hide", so relinking would have cleared this pointer. That it still
    // refers to the old style shows that the names alone were changed.
    EXPECT_EQ(cheek->fInheritedStyle, skin);
}

TEST_F(StyledShapes, RemovingASecondStyleKeepsItsName)
{
    // The two style slots differ on removal: the second loses its pointer but keeps its name,
    // while the first, tested below, loses both.
    doc.RemoveStyle(hair);
    std::unique_ptr<M_Style> removed(hair);
    EXPECT_EQ(doc.CountStyles(), 1);
    EXPECT_STREQ(cheek->fInheritedStyleName2, "Hair");
    EXPECT_EQ(cheek->fInheritedStyle2, nullptr);
    EXPECT_EQ(cheek->fInheritedStyle, skin);

    doc.RemoveStyle(skin, face);  // a subtree: references cleared, the style stays listed
    EXPECT_EQ(cheek->fInheritedStyle, nullptr);
    EXPECT_STREQ(cheek->fInheritedStyleName, "");
    EXPECT_EQ(arm->fInheritedStyle, skin);
    EXPECT_EQ(doc.CountStyles(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Gathering media files
// ---------------------------------------------------------------------------------------------------

TEST(QuroDoc, GatheredNamesAreUniquePerSource)
{
    TempFolder folder;
    TempFolder sources;
    QuroDoc doc;
    const std::string first = sources.Write("tree.png");
    RV_String name;
    // The document remembers which name it gave to each source path, and also avoids names already
    // present in the folder. The source itself need not exist, as the later calls show.
    doc.MakeUniqueGatheredName(first.c_str(), folder.Path().c_str(), name);
    EXPECT_STREQ(name, "tree.png");
    folder.Write("tree.png");  // the first copy has been made
    doc.MakeUniqueGatheredName(first.c_str(), folder.Path().c_str(), name);
    EXPECT_STREQ(name, "tree.png");  // the same source keeps its name
    const std::string other = sources.Path() + "/more/tree.png";
    doc.MakeUniqueGatheredName(other.c_str(), folder.Path().c_str(), name);
    // The number goes before the extension and rises until a name is free, starting at 2. A name
    // without an extension gets it at the end, as README_2 does below.
    EXPECT_STREQ(name, "tree_2.png");
    folder.Write("tree_2.png");
    doc.MakeUniqueGatheredName("/elsewhere/tree.png", folder.Path().c_str(), name);
    EXPECT_STREQ(name, "tree_3.png");
    folder.Write("README");
    doc.MakeUniqueGatheredName("/a/README", folder.Path().c_str(), name);
    EXPECT_STREQ(name, "README_2");
    // A link that leads nowhere, or to a file we may not read, takes its name all the same: the
    // copy would be written through it.
    ASSERT_EQ(symlink((sources.Path() + "/planted.png").c_str(), (folder.Path() + "/leaf.png").c_str()), 0);
    doc.MakeUniqueGatheredName("/a/leaf.png", folder.Path().c_str(), name);
    EXPECT_STREQ(name, "leaf_2.png");
}

TEST(QuroDoc, GatherMediaFilesCopiesIntoLocalisedFolders)
{
    TempFolder folder;
    TempFolder sources;
    const std::string image = sources.Write("colours.png", "pixels");
    const std::string script = sources.Write("bounce.lua", "-- script");
    QuroDoc doc;
    auto* group = AsGroup(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    auto* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    // Two layers share one image, so gathering must make one copy and point both layers at it.
    auto* twin = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(group, true);
    group->AddLayer(child, true);
    doc.AddLayer(twin, true);
    child->SetHsvImage(image.c_str());
    child->SetLayerScript(script.c_str());
    twin->SetHsvImage(image.c_str());
    auto* missing = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(missing, true);
    // This source was not created, so copying it has to fail.
    missing->SetHsvImage((sources.Path() + "/gone.png").c_str());

    doc.GatherMediaFiles(folder.Path().c_str());
    // Each names its copy, which a save into the folder names from there.
    EXPECT_EQ(std::string(child->HsvImage()), folder.Path() + "/Images/colours.png");
    EXPECT_EQ(std::string(child->LayerScript()), folder.Path() + "/Scripts/bounce.lua");
    EXPECT_EQ(std::string(twin->HsvImage()),
              folder.Path() + "/Images/colours.png");  // same source, same copy
    EXPECT_TRUE(Exists(folder.Path() + "/Images/colours.png"));
    // A second copy would have taken this name, so its absence shows that the shared image was
    // copied once.
    EXPECT_FALSE(Exists(folder.Path() + "/Images/colours_2.png"));
    EXPECT_TRUE(Exists(folder.Path() + "/Scripts/bounce.lua"));
    // A file that cannot be copied keeps its path.
    EXPECT_EQ(std::string(missing->HsvImage()), sources.Path() + "/gone.png");
}

// A gathered folder others may fill: a link planted at the copy's name, leading nowhere yet, is
// neither followed nor replaced; the copy takes the next name.
TEST(QuroDoc, GatherMediaFilesWritesNothingThroughAPlantedLink)
{
    TempFolder folder;
    TempFolder sources;
    TempFolder elsewhere;
    const std::string image = sources.Write("colours.png", "pixels");
    const std::string planted = elsewhere.Path() + "/planted.png";
    // The subfolder is made in advance so that a link can already stand where the copy would go.
    // Gathering must therefore also accept an Images folder that exists.
    ASSERT_EQ(mkdir((folder.Path() + "/Images").c_str(), 0700), 0);
    ASSERT_EQ(symlink(planted.c_str(), (folder.Path() + "/Images/colours.png").c_str()), 0);
    QuroDoc doc;
    auto* layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(layer, true);
    layer->SetHsvImage(image.c_str());

    doc.GatherMediaFiles(folder.Path().c_str());
    // Writing through the link would have created this file in the other folder.
    EXPECT_FALSE(Exists(planted));
    EXPECT_EQ(std::string(layer->HsvImage()), folder.Path() + "/Images/colours_2.png");
    // Reads the whole copy back. A missing file would give an empty string and fail the comparison
    // as well.
    std::ifstream copy(folder.Path() + "/Images/colours_2.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "pixels");
}

TEST(QuroGlobals, Defaults)
{
    // These are program-wide variables, so the test holds only as long as no earlier test in the
    // same process leaves one changed.
    EXPECT_EQ(gProjFileVersion, 32);
    EXPECT_EQ(gFileSaveDoc, nullptr);
    EXPECT_EQ(QuroGlobals::CurveInterpretation, 1);
    EXPECT_FALSE(QuroGlobals::AutoNaming);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
    EXPECT_EQ(QuroGlobals::FillCol.r, 255);
    EXPECT_EQ(QuroGlobals::LineCol.r, 0);
    EXPECT_EQ(QuroGlobals::LineCol.a, 255);
    EXPECT_EQ(QuroGlobals::BrushList.Count(), 0);
    EXPECT_EQ(QuroGlobals::QualityFlags, 0x66E);
}

}  // namespace
