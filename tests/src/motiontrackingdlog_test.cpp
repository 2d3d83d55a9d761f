// The Motion Tracking dialog on the headless backend: its menus, and the keys it writes from the
// tracking points of a movie layer in layer and bone mode, with references worked out from the
// image-to-layer mapping by hand; and the main layer's commands that open it.
#include "src/motiontrackingdlog.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/trackingpoint.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupmenu.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/stub_movie_layer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace trackingtest {

constexpr float kPi = 3.14159265f;

// Maps a pixel of the footage to layer coordinates before any transform: pixel (100, 50) is the
// origin, 50 pixels make one unit, and y flips because image rows run downward. Pixel (150, 25)
// gives (50 / 50, 25 / 50) = (1.0, 0.5). The movie's own translation is left out, so a test that
// sets one adds it to the result itself.
RV_Vector2 LayerPoint(RV_Vector2 pixel)
{
    return RV_Vector2((pixel.x - 100.0f) / 50.0f, (50.0f - pixel.y) / 50.0f);
}

// Whether the bar's item with the code is enabled (false when no menu holds it).
bool ItemEnabled(RV_MenuBar* bar, int code)
{
    // The first menu holding the code decides, and the search goes no further. A false result
    // therefore means either disabled or absent.
    for (int m = 0; m < bar->CountMenus(); ++m) {
        RV_Menu* menu = bar->Menu(m);
        for (int i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) == code)
                return menu->IsEnabled(code);
        }
    }
    return false;
}

// Hands the popup the message that picking the item would send, so no menu has to be opened and
// clicked.
void Choose(RV_PopupMenu* popup, int code)
{
    RV_Message message(code);
    popup->HandleMessage(&message);
}

}  // namespace trackingtest

using namespace trackingtest;

// Each test starts from a document whose only layer is a movie without tracking points or
// transform keys, at frame 0. The test then adds points and a target, opens the dialog on the
// selected target and applies it with UpdateData(true).
class MotionTrackingTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(Doc(), nullptr);
        // Removing layer 0 moves the next one into its place, so the index stays at 0 until none
        // is left. With false as its second argument RemoveLayer leaves the layer alive, so it is
        // deleted here.
        while (Doc()->CountLayers() > 0) {
            QuroLayer* layer = Doc()->Layer(0);
            Doc()->RemoveLayer(layer, false);
            delete layer;
        }
        // Empties the undo history, so that the undo checks in the tests see just what the dialog
        // adds.
        Doc()->PrepUndo(nullptr);
        fMovie = new StubMovie();
        fMovie->SetDoc(Doc());
        fMovie->SetName("Footage");
        Doc()->AddLayer(fMovie, true);
        Doc()->SetCurFrame(0);
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    template <typename Kind>
    Kind* AddTarget(const char* name)
    {
        // The dialog is given no target: it works on the document's selected layer. That is why
        // the new layer is selected here, and why the target added last is the one that gets the
        // keys.
        auto* layer = new Kind();
        layer->SetDoc(Doc());
        layer->SetName(name);
        Doc()->AddLayer(layer, true);
        Doc()->SetSelLayer(layer);
        return layer;
    }
    // A dialog filled as for showing; the test deletes it.
    std::unique_ptr<MotionTrackingDlog> Open(int mode)
    {
        // Mode 0 tracks the selected layer, mode 1 its selected bones. UpdateData(false) fills the
        // menus and boxes from the document; UpdateData(true), which the tests call later, writes
        // the keys.
        auto dialog = std::make_unique<MotionTrackingDlog>(Doc(), fWnd, mode);
        dialog->UpdateData(false);
        return dialog;
    }

    TestQuroWnd* fWnd = nullptr;
    StubMovie* fMovie = nullptr;
};

TEST_F(MotionTrackingTest, MenusListTheMovieLayersBesideTheTargetAndTheirPoints)
{
    fMovie->AddPoint("Nose", 0, {});
    fMovie->AddPoint("Chin", 0, {});
    auto* still = AddTarget<ImageLayer>("Still");
    (void)still;
    // A movie layer without tracking points must not be offered, nor must the still image or the
    // target itself, which leaves one candidate out of four layers.
    auto* noPoints = new StubMovie();
    noPoints->SetDoc(Doc());
    noPoints->SetName("Empty footage");
    Doc()->AddLayer(noPoints, true);
    MeshLayer* target = AddTarget<MeshLayer>("Target");

    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto dialog = Open(mode);
        ASSERT_EQ(dialog->CountCandidates(), 1);
        EXPECT_EQ(dialog->Candidate(0), fMovie);
        RV_Menu* movies = dialog->MoviePopup()->Menu();
        ASSERT_EQ(movies->CountItems(), 1);
        EXPECT_STREQ(movies->ItemLabelByID(0), "Footage");
        EXPECT_TRUE(movies->IsChecked(8950));
        RV_Menu* first = dialog->FirstPointPopup()->Menu();
        RV_Menu* second = dialog->SecondPointPopup()->Menu();
        // "None" heads the first menu in bone mode only, the second always.
        ASSERT_EQ(first->CountItems(), mode == 1 ? 3 : 2);
        ASSERT_EQ(second->CountItems(), 3);
        // Code 8901 is "None" and the points count up from 8910 in the order they were added: Nose
        // is 8910, Chin 8911. Layer mode cannot do without a primary point, so its first menu
        // starts at 8910.
        EXPECT_EQ(first->ItemMessage(0), mode == 1 ? 8901 : 8910);
        EXPECT_EQ(second->ItemMessage(0), 8901);
        EXPECT_STREQ(second->ItemLabelByID(2), "Chin");
        EXPECT_EQ(first->FirstCheckedMsg(), 8910);
        EXPECT_EQ(second->FirstCheckedMsg(), 8901);
        // The angle option is preset on and the scale option off, but both stay disabled while the
        // second menu is at "None".
        EXPECT_TRUE(dialog->AngleBox()->Value());
        EXPECT_FALSE(dialog->AngleBox()->IsEnabled());
        EXPECT_FALSE(dialog->ScaleBox()->Value());
        EXPECT_FALSE(dialog->ScaleBox()->IsEnabled());

        // A secondary point enables the options (in bone mode only with a base point too).
        Choose(dialog->SecondPointPopup(), 8911);
        EXPECT_TRUE(dialog->AngleBox()->IsEnabled());
        EXPECT_TRUE(dialog->ScaleBox()->IsEnabled());
        if (mode == 1) {
            Choose(dialog->FirstPointPopup(), 8901);
            EXPECT_FALSE(dialog->AngleBox()->IsEnabled());
        }
    }
    // Opening the dialog and choosing in its menus must leave the document's selection alone.
    EXPECT_EQ(Doc()->SelLayer(), target);
}

TEST_F(MotionTrackingTest, WithoutSecondaryOnlyTheTranslationIsKeyedWhereThePointHasKeys)
{
    // A movie that is itself moved shows whether its translation is added to the tracked position.
    fMovie->fTranslation.SetValue(0, RV_Vector3(0.5f, 0.25f, 0.0f));
    fMovie->AddPoint("Nose", 0,
                     {{0, RV_Vector2(100, 50)}, {3, RV_Vector2(150, 25)}, {7, RV_Vector2(60, 90)}});
    MeshLayer* target = AddTarget<MeshLayer>("Target");
    // Tracking supplies x and y only; the depth set here has to survive in each new key.
    target->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, -0.5f));
    // Counted before the dialog runs, since a layer may already hold keys in these channels.
    const int rotationKeys = target->fRotationZ.CountKeys();
    const int scaleKeys = target->fScale.CountKeys();

    auto dialog = Open(0);
    dialog->UpdateData(true);
    for (int frame = 0; frame <= 8; ++frame)
        EXPECT_EQ(target->fTranslation.HasKey(frame), frame == 0 || frame == 3 || frame == 7) << frame;
    struct Key {
        int frame;
        RV_Vector2 pixel;
    };
    for (const Key key : {Key{0, {100, 50}}, Key{3, {150, 25}}, Key{7, {60, 90}}}) {
        // For frame 3, pixel (150, 25) is layer point (1.0, 0.5), and the movie's translation
        // makes it (1.5, 0.75). For frame 7, pixel (60, 90) is (-0.8, -0.8), which becomes (-0.3,
        // -0.55).
        const RV_Vector2 at = LayerPoint(key.pixel);
        const RV_Vector3 t = target->fTranslation.GetValue(key.frame);
        EXPECT_NEAR(t.x, at.x + 0.5f, 1e-4f) << key.frame;
        EXPECT_NEAR(t.y, at.y + 0.25f, 1e-4f) << key.frame;
        EXPECT_NEAR(t.z, -0.5f, 1e-6f) << key.frame;
    }
    EXPECT_EQ(target->fRotationZ.CountKeys(), rotationKeys);
    EXPECT_EQ(target->fScale.CountKeys(), scaleKeys);
    // One undo step brings the target back.
    ASSERT_TRUE(Doc()->IsUndoable());
    EXPECT_EQ(Doc()->CountUndoSteps(), 1);
    Doc()->Undo();
    EXPECT_FALSE(target->fTranslation.HasKey(3));
}

TEST_F(MotionTrackingTest, AMovieOffsetMovesTheKeysAndUsesTheMoviesTransformThere)
{
    // Point keys are stored in the movie layer's frames, which run 10 ahead of the document's: the
    // key at 25 belongs at document frame 15.
    fMovie->SetTimingOffset(10);
    ASSERT_EQ(fMovie->TotalTimingOffset(), 10);
    // Movie layer frames 15, 25 and 35; only 25 (document frame 15) may be used.
    fMovie->fTranslation.SetValue(15, RV_Vector3(-1.0f, 0.0f, 0.0f));
    fMovie->fTranslation.SetValue(25, RV_Vector3(1.0f, 0.0f, 0.0f));
    fMovie->fTranslation.SetValue(35, RV_Vector3(3.0f, 0.0f, 0.0f));
    fMovie->AddPoint("Dot", 25, {{25, RV_Vector2(100, 50)}});
    MeshLayer* target = AddTarget<MeshLayer>("Target");

    auto dialog = Open(0);
    dialog->UpdateData(true);
    EXPECT_TRUE(target->fTranslation.HasKey(15));
    EXPECT_FALSE(target->fTranslation.HasKey(25));
    // The pixel maps to the origin, so x is the movie's translation alone. Reading it at layer
    // frame 25 gives 1; applying the offset the wrong way would give -1 (frame 15) or 3 (frame
    // 35).
    EXPECT_NEAR(target->fTranslation.GetValue(15).x, 1.0f, 1e-4f);
}

TEST_F(MotionTrackingTest, TheSecondaryPointTurnsAndScalesTheLayerTheOtherWay)
{
    // The primary point stays put, so only the direction and distance of the secondary change.
    const RV_Vector2 primary(100, 50);
    const float a = 30.0f * kPi / 180.0f;
    fMovie->AddPoint("Primary", 0, {{0, primary}, {4, primary}, {8, primary}});
    // Frame 4: the secondary turned by +30 degrees (image coordinates); frame 8: twice as far.
    fMovie->AddPoint("Secondary", 0,
                     {{0, RV_Vector2(150, 50)},
                      {4, RV_Vector2(100 + 50 * std::cos(a), 50 + 50 * std::sin(a))},
                      {8, RV_Vector2(200, 50)}});
    MeshLayer* target = AddTarget<MeshLayer>("Target");
    // Values other than 0 and 1 show that the tracked turn is added to the target's rotation at
    // frame 0, and the tracked ratio multiplied into its scale, rather than replacing them.
    target->fRotationZ.SetValue(0, 0.2f);
    target->fScale.SetValue(0, RV_Vector3(1.5f, 1.5f, 1.0f));

    auto dialog = Open(0);
    Choose(dialog->SecondPointPopup(), 8911);
    dialog->ScaleBox()->SetValue(true);
    dialog->UpdateData(true);
    EXPECT_NEAR(target->fRotationZ.GetValue(0), 0.2f, 1e-5f);
    // Image y points down, so a positive turn in the image is a negative one in the layer: 0.2 -
    // 0.5236 = -0.3236.
    EXPECT_NEAR(target->fRotationZ.GetValue(4), 0.2f - a, 1e-4f);
    EXPECT_NEAR(target->fScale.GetValue(4).x, 1.5f, 1e-4f);
    // The distance grows from 50 to 100 pixels, a ratio of 2, so x goes from 1.5 to 3.0. The ratio
    // applies to z as well, from 1.0 to 2.0.
    EXPECT_NEAR(target->fScale.GetValue(8).x, 3.0f, 1e-4f);
    EXPECT_NEAR(target->fScale.GetValue(8).z, 2.0f, 1e-4f);
}

TEST_F(MotionTrackingTest, NothingIsKeyedWithoutTheRequiredPoints)
{
    fMovie->AddPoint("Nose", 0, {{0, RV_Vector2(100, 50)}, {3, RV_Vector2(150, 25)}});
    MeshLayer* target = AddTarget<MeshLayer>("Target");
    {
        // The same point twice counts as no secondary: no rotation key.
        auto dialog = Open(0);
        // The first menu already stands at 8910, so this picks the same point for both.
        Choose(dialog->SecondPointPopup(), 8910);
        dialog->UpdateData(true);
        EXPECT_TRUE(target->fTranslation.HasKey(3));
        EXPECT_FALSE(target->fRotationZ.HasKey(3));
    }
    BoneLayer* bones = AddTarget<BoneLayer>("Bones");
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fSelected = true;
    // Drops the undo step left by the layer run above; otherwise the check below would find that
    // one.
    Doc()->PrepUndo(nullptr);
    {
        // Bone mode with both menus at "None": no undo step, no key.
        auto dialog = Open(1);
        // The second menu is at "None" by default, so only the first needs changing.
        Choose(dialog->FirstPointPopup(), 8901);
        dialog->UpdateData(true);
        EXPECT_FALSE(Doc()->IsUndoable());
        EXPECT_FALSE(bone->fAnimPos.HasKey(3));
    }
    {
        // No movie beside the target: empty menus, nothing applied.
        fMovie->SetName("Footage");
        Doc()->RemoveLayer(fMovie, false);
        auto dialog = Open(0);
        EXPECT_EQ(dialog->CountCandidates(), 0);
        dialog->UpdateData(true);
        EXPECT_FALSE(Doc()->IsUndoable());
        // The removed movie was kept alive, so it goes back into the document it came from.
        Doc()->AddLayer(fMovie, true);
    }
}

TEST_F(MotionTrackingTest, BoneModeNeverKeysFrameZeroAndFollowsTheBasePoint)
{
    fMovie->AddPoint("Base", 0,
                     {{0, RV_Vector2(100, 50)}, {2, RV_Vector2(150, 50)}, {5, RV_Vector2(100, 0)}});
    BoneLayer* bones = AddTarget<BoneLayer>("Bones");
    M_Skeleton* skeleton = bones->Skeleton();
    M_Bone* bone = skeleton->AddBone(0);
    bone->fLength = 0.5f;
    // The point's key at frame 0 maps to (0, 0). If that frame were keyed, the bone's x would
    // become 0 instead of staying 0.3.
    bone->fAnimPos.SetValue(0, RV_Vector2(0.3f, 0.3f));
    bone->fSelected = true;

    auto dialog = Open(1);
    dialog->UpdateData(true);
    EXPECT_NEAR(bone->fAnimPos.GetValue(0).x, 0.3f, 1e-6f);
    EXPECT_FALSE(bone->fAnimPos.HasKey(1));
    ASSERT_TRUE(bone->fAnimPos.HasKey(2));
    ASSERT_TRUE(bone->fAnimPos.HasKey(5));
    EXPECT_NEAR(bone->fAnimPos.GetValue(2).x, LayerPoint(RV_Vector2(150, 50)).x, 1e-4f);
    EXPECT_NEAR(bone->fAnimPos.GetValue(5).y, LayerPoint(RV_Vector2(100, 0)).y, 1e-4f);
    // A base point alone turns nothing.
    EXPECT_EQ(bone->fAnimAngle.CountKeys(), 1);
}

TEST_F(MotionTrackingTest, ATipPointAloneTurnsTheChainUpToABranchingParent)
{
    BoneLayer* bones = AddTarget<BoneLayer>("Bones");
    M_Skeleton* skeleton = bones->Skeleton();
    // 0 -> 1 -> 2 along x, each 0.5 long; 3 is a second child of 0, so 0 branches.
    M_Bone* b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = skeleton->AddBone(0);
        b[i]->fLength = 0.5f;
    }
    // At rest the chain starts at x = -0.75 and its three bones of 0.5 end at 0.75, which is where
    // pixel 137.5 lies: (137.5 - 100) / 50. The tracked point thus starts exactly on the tip.
    b[0]->fAnimPos.SetValue(0, RV_Vector2(-0.75f, 0.0f));
    b[1]->fParent = 0;
    b[1]->fAnimPos.SetValue(0, RV_Vector2(0.5f, 0.0f));
    b[2]->fParent = 1;
    b[2]->fAnimPos.SetValue(0, RV_Vector2(0.5f, 0.0f));
    b[3]->fParent = 0;
    b[3]->fAnimPos.SetValue(0, RV_Vector2(0.5f, 0.0f));
    b[3]->fAnimAngle.SetValue(0, 1.0f);
    b[2]->fSelected = true;
    // Bone 0 has two free children, so the turning stops below it: turning it would swing bone 3
    // along. Bones 1 and 2 can still reach the goal, as bone 1 starts at (-0.25, 0), about 0.90
    // from (0.5, 0.5), and the two together are 1.0 long.
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(skeleton, 0, true), 2);
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(skeleton, 1, true), 1);
    // Pixel (125, 25) is layer point (0.5, 0.5): the tip has to bend up to it.
    fMovie->AddPoint("Tip", 0, {{0, RV_Vector2(137.5f, 50)}, {3, RV_Vector2(125, 25)}});

    auto dialog = Open(1);
    Choose(dialog->FirstPointPopup(), 8901);
    Choose(dialog->SecondPointPopup(), 8910);
    dialog->UpdateData(true);
    EXPECT_TRUE(b[2]->fAnimAngle.HasKey(3));
    EXPECT_TRUE(b[1]->fAnimAngle.HasKey(3));
    EXPECT_FALSE(b[0]->fAnimAngle.HasKey(3));
    EXPECT_FALSE(b[3]->fAnimAngle.HasKey(3));
    // The chain bent: the keyed angles are not all zero.
    EXPECT_GT(std::fabs(b[1]->fAnimAngle.GetValue(3)) + std::fabs(b[2]->fAnimAngle.GetValue(3)), 0.1f);
}

TEST_F(MotionTrackingTest, FreeChildrenLeaveOutControlledAndDynamicBones)
{
    BoneLayer* bones = AddTarget<BoneLayer>("Bones");
    M_Skeleton* skeleton = bones->Skeleton();
    M_Bone* root = skeleton->AddBone(0);
    (void)root;
    // A control parent of -1 means none, and 0 ties the bone to the root. Each child that is not
    // free differs from the free ones in one field only, so each reason for leaving a bone out is
    // tested by itself.
    struct Child {
        int angleControl, posControl, scaleControl;
        bool dynamics;
        bool free;
    } children[] = {{-1, -1, -1, false, true}, {0, -1, -1, false, false}, {-1, 0, -1, false, false},
                    {-1, -1, 0, false, false}, {-1, -1, -1, true, false}, {-1, -1, -1, false, true}};
    for (const Child& c : children) {
        M_Bone* bone = skeleton->AddBone(0);
        bone->fParent = 0;
        bone->fAngleControlParent = c.angleControl;
        bone->fPosControlParent = c.posControl;
        bone->fScaleControlParent = c.scaleControl;
        bone->fBoneDynamics.SetValue(0, c.dynamics);
    }
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(skeleton, 0, false), 6);
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(skeleton, 0, true), 2);
    // Bone 3 is one of the children and has none of its own.
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(skeleton, 3, false), 0);
    EXPECT_EQ(MotionTrackingDlog::CountBoneChildren(nullptr, 0, false), 0);
}

TEST_F(MotionTrackingTest, TheMenuCommandsAreOnOnlyBesideATrackedMovieAndOkKeysTheLayer)
{
    MainLayer* main = fWnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    RV_MenuBar* bar = main->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    MeshLayer* target = AddTarget<MeshLayer>("Target");
    main->UpdateMenus();
    EXPECT_FALSE(ItemEnabled(bar, 3209));
    EXPECT_FALSE(ItemEnabled(bar, 3176));

    fMovie->AddPoint("Nose", 0, {{0, RV_Vector2(100, 50)}, {6, RV_Vector2(50, 50)}});
    // The items change state only when the menus are updated, so each change to the document is
    // followed by this call.
    main->UpdateMenus();
    EXPECT_TRUE(ItemEnabled(bar, 3209));
    EXPECT_FALSE(ItemEnabled(bar, 3176));

    // The dialog runs inside SendMessage, which returns once it is closed, so the key press that
    // accepts it has to be arranged beforehand.
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kReturn); });
    main->SendMessage(kTrackLayerToVideoMsg);
    EXPECT_TRUE(target->fTranslation.HasKey(6));
    // Pixel (50, 50) lies 50 pixels left of the origin, which is -1.0.
    EXPECT_NEAR(target->fTranslation.GetValue(6).x, -1.0f, 1e-4f);

    BoneLayer* bones = AddTarget<BoneLayer>("Bones");
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    main->UpdateMenus();
    // A bone layer is not enough for the bone command: one of its bones must be selected too.
    EXPECT_FALSE(ItemEnabled(bar, 3176));
    bone->fSelected = true;
    main->UpdateMenus();
    EXPECT_TRUE(ItemEnabled(bar, 3176));
}
