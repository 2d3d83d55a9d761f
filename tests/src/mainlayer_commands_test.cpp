// The main layer's command dispatch on the headless backend: copy and paste of points, the menu
// states, the timing offset, the Draw, Bone and View commands, undo through the Edit menu, and the
// commands whose dialogs or playback are not part of this build.
#include "src/mainlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "tests/src/tool_window_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>

// Each test starts with a selected mesh layer at frame 0, sends command codes to the main layer
// and then reads the result from the document, the view or the menus. Menus are addressed by their
// position in the bar: 1 is Edit, 2 Draw, 4 Animation and 6 View.
class MainLayerCommandsTest : public ToolWindowTest {
protected:
    // The base set-up has to come first, since the document is taken from it. A failed assertion
    // here keeps the test body from running, so the tests may use fLayer without a check of their
    // own.
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        fLayer = dynamic_cast<MeshLayer*>(Doc()->SelLayer());
        ASSERT_NE(fLayer, nullptr);
        Doc()->SetCurFrame(0);
    }
    // The mesh is looked up through fLayer on every call, so a test that replaces fLayer gets the
    // new layer's mesh from then on.
    M_Mesh* Mesh() { return fLayer->Mesh(); }
    // An open curve through n points along x, none selected.
    void Curve(int n)
    {
        // The lone point starts the curve and the loop appends the other n - 1 points, 0.1 apart.
        // Curve(4) therefore gives x = 0, 0.1, 0.2 and 0.3, joined by three segments.
        Mesh()->AddLonePoint(RV_Vector2(0, 0), 0);
        for (int i = 1; i < n; ++i)
            Mesh()->AppendPoint(RV_Vector2(0.1f * static_cast<float>(i), 0), 0);
        Mesh()->SelectNone();
    }
    // This adds to the selection and clears nothing: Select({1}) followed by Select({2}) leaves
    // both points selected.
    void Select(std::initializer_list<int> points)
    {
        for (int i : points)
            Mesh()->GetPoint(i)->fSelected = true;
    }
    // Item states are brought up to date only by UpdateMenus, so it runs before every query.
    // Without it the answer would describe the state before the test's last change.
    bool Enabled(int menu, int code)
    {
        fMain->UpdateMenus();
        return fMain->GetMenuBar()->Menu(menu)->IsEnabled(code);
    }
    // The point clipboard read back as a mesh.
    void ReadClipboard(M_Mesh* into)
    {
        // The rewind makes the read start at the beginning wherever the stream stood. The
        // assertions leave only this helper, so after a failure the caller goes on with a mesh
        // that was not loaded.
        RV_MemStream* clipboard = fMain->PointClipboard(false);
        ASSERT_TRUE(clipboard->IsOpen());
        clipboard->Rewind();
        ASSERT_TRUE(into->Load(clipboard, true));
    }

    MeshLayer* fLayer = nullptr;
};

// With one point selected neither Copy (3139) nor Paste (3140) is enabled. Points 1 and 2 of a
// four-point curve then give a copy with a single segment, the one between them, out of the
// original's three.
TEST_F(MainLayerCommandsTest, CopyNeedsTwoSelectedPointsAndTakesTheSelectedSegmentsOnly)
{
    Curve(4);
    Select({1});
    EXPECT_FALSE(fMain->IsCopyable());
    EXPECT_FALSE(Enabled(1, 3139));
    EXPECT_FALSE(Enabled(1, 3140));

    Select({2});
    // The two points get different parents so that the copy can be seen to drop them: both copied
    // points must have -1, while the originals keep theirs.
    Mesh()->GetPoint(1)->fParent = 0;
    Mesh()->GetPoint(2)->fParent = 3;
    EXPECT_TRUE(Enabled(1, 3139));
    fMain->SendMessage(kCopyMsg);
    EXPECT_TRUE(Enabled(1, 3140));

    M_Mesh copied;
    ReadClipboard(&copied);
    ASSERT_EQ(copied.GetNumPoints(), 2);
    ASSERT_EQ(copied.GetNumCurves(), 1);
    EXPECT_EQ(copied.GetCurve(0)->GetNumSegments(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copied.GetPoint(i)->fParent, -1);
        EXPECT_FLOAT_EQ(copied.GetPoint(i)->fPos.x, 0.1f * static_cast<float>(i + 1));
    }
    // The original keeps its points and bindings.
    EXPECT_EQ(Mesh()->GetNumPoints(), 4);
    EXPECT_EQ(Mesh()->GetPoint(2)->fParent, 3);
}

// Three points are copied, so the mesh grows from 3 to 6 with the abbreviated paste and to 9 with
// the full one. The abbreviated paste also leaves the old points selected, whereas the full one
// deselects them and switches to the translate tool.
TEST_F(MainLayerCommandsTest, PasteMergesTheClipboardAndOnlyTheFullPasteRecordsUndo)
{
    Curve(3);
    Select({0, 1, 2});
    fMain->SendMessage(kCopyMsg);

    // Undo steps are compared with this starting count, so steps recorded earlier do not matter.
    const int steps = Doc()->CountUndoSteps();
    RV_Message abbreviated(kPasteMsg);
    abbreviated.Set("abbreviatedPaste", true);
    fMain->SendMessage(&abbreviated);
    EXPECT_EQ(Mesh()->GetNumPoints(), 6);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps);
    EXPECT_TRUE(Mesh()->GetPoint(0)->fSelected);

    fMain->SendMessage(kPasteMsg);
    EXPECT_EQ(Mesh()->GetNumPoints(), 9);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    EXPECT_FALSE(Mesh()->GetPoint(0)->fSelected);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));

    // Undo through the Edit menu takes the full paste back.
    EXPECT_TRUE(Enabled(1, 3136));
    fMain->SendMessage(kUndoMsg);
    // The layer is fetched from the document again, so the count below is read from the mesh as it
    // stands after the undo and not through a pointer from before it.
    fLayer = dynamic_cast<MeshLayer*>(Doc()->SelLayer());
    ASSERT_NE(fLayer, nullptr);
    EXPECT_EQ(Mesh()->GetNumPoints(), 6);
}

// The expected offsets combine the parent's offset, negated, with the current frame. At frame 0
// only the parent's 5 counts, which gives -5. At frame 12 another 11 is taken off, not 12, which
// gives -16.
TEST_F(MainLayerCommandsTest, SetLayerStartTimeCountsFromTheParentsOffset)
{
    GroupLayer* group = new GroupLayer;
    Doc()->AddLayer(group);
    group->SetTimingOffset(5);
    MeshLayer* child = new MeshLayer;
    group->AddLayer(child, false);
    // The command works on the selected layer, so the child has to be selected after it has joined
    // the group.
    Doc()->SetSelLayer(child);
    struct Case {
        int frame;
        int offset;
    };
    for (const Case& c : {Case{0, -5}, Case{12, -16}}) {
        SCOPED_TRACE(c.frame);
        Doc()->SetCurFrame(c.frame);
        fMain->SendMessage(kSetLayerStartTimeMsg);
        EXPECT_EQ(child->TimingOffset(), c.offset);
    }
}

// Peak sets the curvature of the selected point to 0.001 and Smooth sets it to 0.3. Point 0 is not
// selected and is checked after both commands.
TEST_F(MainLayerCommandsTest, PeakSmoothAndResetPointsWorkOnTheSelectedPoints)
{
    Curve(3);
    Select({1});
    EXPECT_TRUE(Enabled(2, 3154));
    EXPECT_FALSE(Enabled(2, 3163));  // frame 0
    fMain->SendMessage(kPeakMsg);
    M_Curve* curve = Mesh()->GetCurve(0);
    EXPECT_FLOAT_EQ(curve->GetCurvature(1, 0), 0.001f);
    EXPECT_FLOAT_EQ(curve->GetCurvature(0, 0), 0.3f);
    // Point 0 already has the value Smooth would give it, so it is made sharp by hand. Otherwise a
    // Smooth that wrongly touched it would go unnoticed.
    Mesh()->GetPoint(0)->SetCurvature(0.001f, 0);
    fMain->SendMessage(kSmoothMsg);
    EXPECT_FLOAT_EQ(curve->GetCurvature(1, 0), 0.3f);
    EXPECT_FLOAT_EQ(curve->GetCurvature(0, 0), 0.001f);

    Doc()->SetCurFrame(10);
    // The point is moved to (2, 2) at frame 10 only. The reset must bring back its frame 0
    // position, (0.1, 0).
    Mesh()->GetPoint(1)->SetPos(RV_Vector2(2, 2), 10);
    EXPECT_TRUE(Enabled(2, 3163));
    fMain->SendMessage(kResetPointsMsg);
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(1)->fAnimPos.GetValue(10).x, 0.1f);
    EXPECT_FLOAT_EQ(Mesh()->GetPoint(1)->fAnimPos.GetValue(10).y, 0.0f);
}

// The value at frame 0 is the rest value that a reset goes back to. At frame 0 itself the command
// changes nothing, so 0.25 stays. At frame 8 it replaces 1.5 with 0.25.
TEST_F(MainLayerCommandsTest, ResetBoneActsOnlyAwayFromFrameZero)
{
    BoneLayer* bones = new BoneLayer;
    Doc()->AddLayer(bones);
    Doc()->SetSelLayer(bones);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fSelected = true;
    bone->fAnimAngle.SetValue(0, 0.5f);
    Doc()->SetCurFrame(0);
    bone->fAnimAngle.SetValue(0, 0.25f);
    fMain->SendMessage(kResetBoneMsg);
    EXPECT_FLOAT_EQ(bone->fAnimAngle.GetValue(0), 0.25f);

    Doc()->SetCurFrame(8);
    bone->fAnimAngle.SetValue(8, 1.5f);
    fMain->SendMessage(kResetBoneMsg);
    EXPECT_FLOAT_EQ(bone->fAnimAngle.GetValue(8), 0.25f);
    // The key check tells a reset that writes a value at frame 8 from one that merely removes the
    // key, since the angle read at that frame could be the same in both cases.
    EXPECT_TRUE(bone->fAnimAngle.HasKey(8));
}

TEST_F(MainLayerCommandsTest, CommandsWithoutTheirLayersAreDisabledAndIgnored)
{
    Curve(3);
    Select({0, 1});
    struct Case {
        int code;
        int menu;  // -1: no item (the F5 key sends it)
    };
    const Case cases[] = {{3215, 4}};  // Audio Level without an audio layer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.menu >= 0) {
            EXPECT_FALSE(Enabled(c.menu, c.code));
        }
        // Messages seen earlier are dropped first, so an empty list afterwards means that this
        // command passed nothing on to the window.
        fWnd->fSeen.clear();
        fMain->SendMessage(c.code);
        EXPECT_TRUE(fWnd->fSeen.empty());
    }
    // Mute keeps showing the soundtrack's state.
    QuroGlobals::MuteSoundtrack = true;
    fMain->UpdateMenus();
    EXPECT_TRUE(fMain->GetMenuBar()->Menu(4)->IsChecked(3213));
    // The flag is global and outlives the fixture, so it is put back for the tests that follow.
    // The check above does not stop the test on failure, so this line is reached either way.
    QuroGlobals::MuteSoundtrack = false;
    // Without a document the Edit menu is off.
    fWnd->OnFileClose();
    // After the close only the menus are queried. fLayer came from the closed document and must
    // not be used here.
    for (int code : {3136, 3139, 3142, 3145})
        EXPECT_FALSE(Enabled(1, code)) << code;
}

// The message goes to the window, not to the main layer as in the other tests, and still has to
// fill the main layer's point clipboard.
TEST_F(MainLayerCommandsTest, ScriptsCopyAndPasteThroughTheWindow)
{
    Curve(3);
    Select({0, 1});
    EXPECT_FALSE(fMain->IsPasteable());
    fWnd->SendMessage(kCopyMsg);
    EXPECT_TRUE(fMain->IsPasteable());
    M_Mesh copied;
    ReadClipboard(&copied);
    EXPECT_EQ(copied.GetNumPoints(), 2);
    EXPECT_EQ(copied.GetNumCurves(), 1);
}

TEST_F(MainLayerCommandsTest, TheViewMenuFitsTheCurrentViewAndTurnsItToEachDirection)
{
    constexpr float kPi = 3.14159265358979f;
    // The direction commands are tested with 3D allowed in the document, so this comes before the
    // menu update below.
    Doc()->SetAllow3D(true);
    QuroView* view = fMain->CurView();
    ASSERT_NE(view, nullptr);
    RV_Menu* direction = fMain->GetMenuBar()->Menu(6)->FindSubMenu("Direction");
    ASSERT_NE(direction, nullptr);
    fMain->UpdateMenus();
    EXPECT_TRUE(fMain->GetMenuBar()->Menu(6)->IsEnabled(3180));

    struct Case {
        int code;
        float angle1;
        float angle2;
    };
    const Case cases[] = {{3182, 0, 0},   {3183, -kPi / 2, kPi}, {3184, 0, kPi / 2},
                          {3185, 0, kPi}, {3186, kPi / 2, kPi},  {3187, 0, -kPi / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(direction->IsEnabled(c.code));
        fMain->SendMessage(c.code);
        // No case expects -9, so an angle that the call leaves unwritten fails the comparison.
        float angle1 = -9;
        float angle2 = -9;
        EXPECT_TRUE(Doc()->GetOutsideView(&angle1, &angle2, nullptr, nullptr));
        EXPECT_NEAR(angle1, c.angle1, 1e-5f);
        EXPECT_NEAR(angle2, c.angle2, 1e-5f);
        EXPECT_FLOAT_EQ(view->ViewZoom(), 1.0f);
    }

    // Reset and Camera leave the outside view and fit the document frame.
    const float viewAspect = static_cast<float>(view->Shape().x) / static_cast<float>(view->Shape().y);
    // The frame fills nine tenths of the view in the tighter direction. A square view and a 16:9
    // document give 0.9 * 0.5625, about 0.506. A view wider than the document is capped at 0.9.
    const float fitted = 0.9f * std::min(viewAspect / Doc()->AspectRatio(), 1.0f);
    for (int code : {3180, 3181}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(code == 3180 ? fMain->GetMenuBar()->Menu(6)->IsEnabled(code)
                                 : direction->IsEnabled(code));
        // Each round first turns the view outside, shifts it and rotates it, so that the command
        // has all of these to undo and the zero checks cannot pass by default.
        fMain->SendMessage(3185);
        view->SetViewOffset(0.5f, 0.25f);
        view->SetViewRotation(1.0f);
        fMain->SendMessage(code);
        EXPECT_FALSE(Doc()->IsOutsideViewEnabled());
        EXPECT_FLOAT_EQ(view->ViewOffset().x, 0.0f);
        EXPECT_FLOAT_EQ(view->ViewOffset().y, 0.0f);
        EXPECT_FLOAT_EQ(view->ViewRotation(), 0.0f);
        EXPECT_NEAR(view->ViewZoom(), fitted, 1e-5f);
    }
}

TEST_F(MainLayerCommandsTest, TracingAndStereoItemsFollowTheCurrentView)
{
    QuroView* view = fMain->CurView();
    ASSERT_NE(view, nullptr);
    RV_Menu* viewMenu = fMain->GetMenuBar()->Menu(6);
    // Both flags are read after a fresh menu update, so a call shows the effect of whatever the
    // test did just before it.
    auto state = [&](int code) {
        fMain->UpdateMenus();
        return std::make_pair(viewMenu->IsEnabled(code), viewMenu->IsChecked(code));
    };
    using State = std::pair<bool, bool>;  // enabled, checked

    // Tracing: enabled once an image is loaded, checked while it shows.
    EXPECT_EQ(state(3194), State(false, false));
    view->SetTracingImage(fFolder.File("missing.png").c_str());
    // The checkmark follows the switch for showing the image, not the presence of one. A file that
    // is missing turns the mark on while the item stays disabled.
    EXPECT_EQ(state(3194), State(false, true));
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(6, 4, 32), 0);
    // Each row is filled on its own with 6 pixels of 4 bytes, so nothing is assumed about padding
    // between rows.
    for (int y = 0; y < 4; ++y)
        std::fill_n(picture.PixelPtr(0, y), 6 * 4, uint8_t(0x80));
    const std::string png = fFolder.File("tracing.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100), 0);
    view->SetTracingImage(png.c_str());
    ASSERT_TRUE(view->IsTracingEnabled());
    EXPECT_EQ(state(3194), State(true, true));
    fMain->SendMessage(kShowTracingImageMsg);
    EXPECT_FALSE(view->IsTracingOn());
    EXPECT_EQ(state(3194), State(true, false));
    fMain->SendMessage(kShowTracingImageMsg);
    EXPECT_TRUE(view->IsTracingOn());

    // Stereo: possible only with an eye separation.
    Doc()->SetStereoSeparation(0);
    EXPECT_EQ(state(3195), State(false, false));
    // With a separation of 0 the command itself must do nothing, not only its menu item, because a
    // message can arrive without the menu.
    fMain->SendMessage(kStereoMsg);
    EXPECT_FALSE(view->IsStereoOn());
    Doc()->SetStereoSeparation(0.1f);
    EXPECT_EQ(state(3195), State(true, false));
    fMain->SendMessage(kStereoMsg);
    EXPECT_TRUE(view->IsStereoOn());
    EXPECT_EQ(state(3195), State(true, true));
    fMain->SendMessage(kStereoMsg);
    EXPECT_FALSE(view->IsStereoOn());

    // Without a document both are off.
    fWnd->OnFileClose();
    EXPECT_EQ(state(3194), State(false, false));
    EXPECT_EQ(state(3195), State(false, false));
}
