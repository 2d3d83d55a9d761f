// The editing dialogs on the headless backend: Grid Settings, Audio Level, Physics Nudge, Blend
// Morphs, Patch Target and Video Upload, opened from the main window's commands where they have one,
// typed into and confirmed, and checked against the settings and documents they change.
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_angleknob.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/audioleveldlog.h"
#include "src/gridsettingsdlog.h"
#include "src/mainlayer.h"
#include "src/nudgedlog.h"
#include "src/patchtarget.h"
#include "src/poseblenddlog.h"
#include "src/quro_messagecodes.h"
#include "src/videouploaddlog.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/modal_dialog_of.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace editdialogs_test {

namespace {

constexpr float kPi = 3.14159265358979f;

// Searches each menu of the bar for the item that sends this code; the first match decides. A code
// found nowhere records a failure of its own, so a test that expects a disabled item can't pass
// merely because the item is gone.
bool MenuEnabled(MainLayer* main, int code)
{
    // Item states are brought up to date first, because the tests change the selection or the
    // document just before asking.
    main->UpdateMenus();
    RV_MenuBar* bar = main->GetMenuBar();
    for (int m = 0; m < bar->CountMenus(); ++m) {
        RV_Menu* menu = bar->Menu(m);
        for (int i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) == code)
                return menu->IsEnabled(code);
        }
    }
    ADD_FAILURE() << "no menu item " << code;
    return false;
}

// The dialogs on their own, without a main window.
class DialogTest : public AppWindowTest {
protected:
    // Puts back the static values that outlive a dialog: the nudge direction and amount, and the
    // movie path. Without this a test would open its dialog with the values an earlier one
    // confirmed. The grid settings aren't reset here, so the grid tests set both before use.
    void TearDown() override
    {
        NudgeDlog::fSavedDirection = 0.0f;
        NudgeDlog::fSavedMagnitude = 2.0f;
        QuroGlobals::PreviousExportedMovie = "";
        AppWindowTest::TearDown();
    }
};

// The dialogs opened by the main window's commands.
class EditDialogsTest : public DialogTest {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use fWnd,
    // fMain and Doc() without checking them for null.
    void SetUp() override
    {
        DialogTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(fMain, nullptr);
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    // Runs one command; inside its dialog the field gets text, then Return, and the dialog's
    // state right after Return is recorded (still open or not, the field's text).
    template <typename T>
    void TypeAndReturn(int code, RV_TextControl* (T::*field)() const, const char* text, bool thenEscape)
    {
        // Cleared on every call, because a dialog that closes writes neither of them; in a loop of
        // cases the result of the previous case would otherwise show through.
        fStillOpen = false;
        fAfterReturn.clear();
        bool seen = false;
        // The handler has to be registered before the command is sent, as it acts while the dialog
        // is open. An ASSERT in it leaves the lambda and not the test, so seen is checked after
        // the command to catch a handler that never ran or found another dialog.
        During([&](RV_Wnd* wnd) {
            T* dialog = ModalDialogOf<T>(wnd);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            (dialog->*field)()->SetValue(text);
            fBackend.KeyDown(wnd, kReturn);
            // True after Return means that the dialog refused the value and is still open. The
            // field is read here, while the dialog exists, since by then it may hold a corrected
            // value.
            if (wnd->ContinueModal()) {
                fStillOpen = true;
                fAfterReturn = (dialog->*field)()->Value();
                if (thenEscape)
                    fBackend.KeyDown(wnd, kEscape);
            }
        });
        fMain->SendMessage(code);
        EXPECT_TRUE(seen);
    }

    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
    // Results of the latest TypeAndReturn. The text stays empty when Return closed the dialog, so
    // it has a meaning only together with fStillOpen.
    bool fStillOpen = false;
    std::string fAfterReturn;
};

}  // namespace

// ===============================================================================================
// Grid Settings
// ===============================================================================================

TEST_F(EditDialogsTest, GridSpacingIsClampedAndOkTurnsTheGridOn)
{
    EXPECT_TRUE(MenuEnabled(fMain, 3189));
    struct Case {
        const char* typed;
        bool staysOpen;
        const char* shown;  // the field after Return, when it stays open
        int size;           // the setting afterwards (20 unchanged)
    };
    // The accepted range is 1 to 1024, both ends tried from outside or on the limit. "2000" is
    // replaced by 1024 in the field and the dialog stays open; the Escape that follows then leaves
    // the setting at 20. "12" lies inside, closes the dialog and becomes the setting.
    const Case cases[] = {
        {"0.5", true, "1", 20}, {"1024", false, "", 1024}, {"2000", true, "1024", 20}, {"12", false, "", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case starts from a spacing that none of them types and from a grid that is off, so
        // both checks below show what this case did.
        QuroGlobals::GridSize = 20;
        QuroGlobals::GridOn = false;
        // The last argument sends Escape to a dialog that refused its value, which makes the
        // refused cases end as cancelled.
        TypeAndReturn<GridSettingsDlog>(3189, &GridSettingsDlog::SpacingField, c.typed, true);
        EXPECT_EQ(fStillOpen, c.staysOpen);
        if (c.staysOpen) {
            EXPECT_EQ(fAfterReturn, c.shown);
        }
        EXPECT_EQ(QuroGlobals::GridSize, c.size);
        // The grid goes on together with an accepted spacing; a refused and cancelled one leaves
        // it off.
        EXPECT_EQ(QuroGlobals::GridOn, !c.staysOpen);
    }
}

TEST_F(EditDialogsTest, GridFieldShowsTheSettingAndCancelKeepsIt)
{
    QuroGlobals::GridSize = 36;
    QuroGlobals::GridOn = false;
    // Built directly and never run: UpdateData(false) copies the setting into the field, which is
    // enough to test the loading apart from the command.
    GridSettingsDlog dialog(nullptr);
    dialog.UpdateData(false);
    EXPECT_STREQ(dialog.SpacingField()->Value(), "36");
    std::string shown;
    During([&](RV_Wnd* wnd) {
        auto* d = ModalDialogOf<GridSettingsDlog>(wnd);
        ASSERT_NE(d, nullptr);
        shown = d->SpacingField()->Value();
        // A valid spacing, so that its absence from the setting afterwards is due to Escape and
        // not to the range check.
        d->SpacingField()->SetValue("8");
        fBackend.KeyDown(wnd, kEscape);
    });
    fMain->SendMessage(kGridSettingsMsg);
    EXPECT_EQ(shown, "36");
    EXPECT_EQ(QuroGlobals::GridSize, 36);
    EXPECT_FALSE(QuroGlobals::GridOn);
}

// ===============================================================================================
// Audio Level
// ===============================================================================================

TEST_F(EditDialogsTest, AudioLevelKeysTheLayersOwnFrameAndClampsAtAThousand)
{
    auto* audio = new AudioLayer();
    audio->SetDoc(Doc());
    Doc()->AddLayer(audio, true);
    Doc()->SetSelLayer(audio);
    // The offset makes the two frame counts differ: document frame 10 is frame 15 of this layer.
    // With no offset the test couldn't tell which of them the dialog keys.
    audio->SetTimingOffset(5);
    Doc()->SetCurFrame(10);
    ASSERT_EQ(audio->CurFrame(), 15);
    audio->fAudioLevel.SetValue(15, 0.75f);
    EXPECT_TRUE(MenuEnabled(fMain, 3215));

    // Loads the level at the layer's own frame, the 0.75 just keyed at 15.
    AudioLevelDlog loaded(Doc(), nullptr);
    loaded.UpdateData(false);
    EXPECT_STREQ(loaded.LevelField()->Value(), "0.75");

    const int steps = Doc()->CountUndoSteps();
    // Just above the upper limit of 1000, so the first Return corrects the field and keeps the
    // dialog open.
    TypeAndReturn<AudioLevelDlog>(3215, &AudioLevelDlog::LevelField, "1000.5", false);
    EXPECT_TRUE(fStillOpen);
    EXPECT_EQ(fAfterReturn, "1000");
    // The clamped value was then confirmed by the same Return: the dialog closed on the second.
    TypeAndReturn<AudioLevelDlog>(3215, &AudioLevelDlog::LevelField, "1000", false);
    EXPECT_FALSE(fStillOpen);
    EXPECT_TRUE(audio->fAudioLevel.HasKey(15));
    EXPECT_FLOAT_EQ(audio->fAudioLevel.GetValue(15), 1000.0f);
    // A key at 10 would mean that the document's frame had been used in place of the layer's.
    EXPECT_FALSE(audio->fAudioLevel.HasKey(10));
    // The count was taken before both runs, so together they may add a single step.
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    Doc()->Undo();
    // The key at 15 existed before the command, so undoing brings back its old value and doesn't
    // remove it.
    EXPECT_FLOAT_EQ(audio->fAudioLevel.GetValue(15), 0.75f);
}

TEST_F(EditDialogsTest, AudioLevelNeedsAnAudioLayer)
{
    // The layer selected in a newly opened window serves as the one that isn't audio.
    QuroLayer* vector = Doc()->SelLayer();
    ASSERT_NE(vector, nullptr);
    EXPECT_FALSE(MenuEnabled(fMain, 3215));
    bool shown = false;
    // Registered to catch a dialog that should not appear: the command is sent although its menu
    // item is disabled, and must do nothing by itself.
    During([&](RV_Wnd*) { shown = true; });
    fMain->SendMessage(kAudioLevelMsg);
    EXPECT_FALSE(shown);
    EXPECT_EQ(AudioLevelDlog::SelectedAudio(Doc()), nullptr);
}

// ===============================================================================================
// Physics Nudge
// ===============================================================================================

TEST_F(EditDialogsTest, NudgeKeysEverySelectedLayerAndIsRememberedForTheNextOpening)
{
    QuroLayer* first = Doc()->SelLayer();
    auto* second = new MeshLayer();
    second->SetDoc(Doc());
    Doc()->AddLayer(second, true);
    // Gives the second layer its own frame count, so document frame 8 is frame 11 there and stays
    // 8 in the first layer.
    second->SetTimingOffset(3);
    first->SetSecondarySelection(true);
    second->SetSecondarySelection(true);
    Doc()->SetSelLayer(first);
    Doc()->SetCurFrame(8);
    // Guards the setup: choosing the main selection after marking both layers must not have
    // dropped either of them.
    ASSERT_EQ(Doc()->CountSelectedLayers(nullptr), 2);

    // Shows the starting values, direction 0 and amount 2, which are the ones TearDown puts back.
    NudgeDlog atStart(Doc(), nullptr);
    atStart.UpdateData(false);
    EXPECT_NEAR(atStart.DirectionWidget()->Value(), 0.0f, 1e-5f);
    EXPECT_STREQ(atStart.AmountField()->Value(), "2");

    const int steps = Doc()->CountUndoSteps();
    bool seen = false;
    During([&](RV_Wnd* wnd) {
        auto* d = ModalDialogOf<NudgeDlog>(wnd);
        ASSERT_NE(d, nullptr);
        seen = true;
        // A quarter turn with amount 2 gives the vector (2 cos 90°, 2 sin 90°) = (0, 2), which is
        // what both layers are checked for below.
        d->DirectionWidget()->SetValue(kPi / 2);
        d->AmountField()->SetValue("2");
        fBackend.KeyDown(wnd, kReturn);
    });
    fMain->SendMessage(kNudgePhysicsObjectMsg);
    ASSERT_TRUE(seen);
    // Two layers are keyed but a single undo step is added, so one Undo must be enough for both.
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    // The cast gives both elements the same type, which a braced list in a range-for needs to be
    // deduced.
    for (QuroLayer* layer : {first, static_cast<QuroLayer*>(second)}) {
        const int frame = 8 + layer->TotalTimingOffset();
        SCOPED_TRACE(frame);
        ASSERT_TRUE(layer->fPhysicsNudge.HasKey(frame));
        const RV_Vector2 push = layer->fPhysicsNudge.GetValue(frame);
        EXPECT_NEAR(push.x, 0.0f, 1e-5f);
        EXPECT_NEAR(push.y, 2.0f, 1e-5f);
    }

    // A new dialog object, so the values it shows can't come from the one just closed. The
    // widget's value is in radians while its text field shows degrees: π/2 appears as 90.
    NudgeDlog again(Doc(), nullptr);
    again.UpdateData(false);
    EXPECT_NEAR(again.DirectionWidget()->Value(), kPi / 2, 1e-5f);
    EXPECT_STREQ(again.DirectionWidget()->Field()->Value(), "90");
    EXPECT_STREQ(again.AmountField()->Value(), "2");
    // One step takes both layers back.
    Doc()->Undo();
    EXPECT_FALSE(first->fPhysicsNudge.HasKey(8));
    EXPECT_FALSE(second->fPhysicsNudge.HasKey(11));
}

TEST_F(DialogTest, NudgeAmountIsClampedIntoItsRange)
{
    // Loading and validating are tried with no document; nothing is confirmed here, so no layer is
    // keyed.
    NudgeDlog dialog(nullptr, nullptr);
    dialog.UpdateData(false);
    struct Case {
        const char* typed;
        bool ok;
        float value;
    };
    // The range is 0.01 to 1000, with both limits valid. Anything outside fails validation and the
    // nearest limit is written to the field, so "-3" becomes 0.01 and isn't taken as a push the
    // other way.
    for (const Case& c : {Case{"0.001", false, 0.01f}, Case{"5000", false, 1000.0f}, Case{"-3", false, 0.01f},
                          Case{"0.01", true, 0.01f}, Case{"1000", true, 1000.0f}}) {
        SCOPED_TRACE(c.typed);
        dialog.AmountField()->SetValue(c.typed);
        EXPECT_EQ(dialog.ValidateData(), c.ok);
        EXPECT_FLOAT_EQ(dialog.AmountField()->FloatValue(), c.value);
    }
}

// ===============================================================================================
// Blend Morphs
// ===============================================================================================

namespace {

// A single-frame action keying rotation z at its frame 1.
void MakePose(QuroLayer* layer, const char* name, float z)
{
    // Keys set while an action is active go into that action. The second ActivatePose, with a null
    // name, returns to the layer's own channels; without it the caller's later keys would land in
    // the pose.
    layer->ActivatePose(name, true);
    layer->fRotationZ.SetValue(1, z);
    layer->ActivatePose(nullptr, false);
}

}  // namespace

TEST_F(DialogTest, BlendMorphsOffersOnlySingleFrameActionsNotTheEditedOne)
{
    QuroDoc doc;
    auto* layer = new MeshLayer();
    doc.AddLayer(layer, true);
    doc.SetSelLayer(layer);
    MakePose(layer, "left", 2.0f);
    layer->ActivatePose("long", true);
    // A key at frame 6 makes this action longer than a single frame, which rules it out as a blend
    // entry.
    layer->fRotationZ.SetValue(6, 1.0f);
    layer->ActivatePose(nullptr, false);
    MakePose(layer, "right", 4.0f);
    MakePose(layer, "edited", 5.0f);
    // "edited" has a single frame like "left" and "right", so being the active action is the one
    // reason for it to be missing from the entries.
    layer->ActivatePose("edited", false);
    PoseBlendDlog dialog(&doc, nullptr);
    // Three entries: the layer's own state, which has an empty name and comes first, then "left"
    // and "right" in the order they were made.
    ASSERT_EQ(dialog.EntryCount(), 3);
    EXPECT_STREQ(dialog.EntryName(0), "");
    EXPECT_STREQ(dialog.EntryName(1), "left");
    EXPECT_STREQ(dialog.EntryName(2), "right");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.Slider(i)->Min(), 0);
        EXPECT_EQ(dialog.Slider(i)->Max(), 100);
        EXPECT_EQ(dialog.Slider(i)->Value(), 0);
    }
}

TEST_F(EditDialogsTest, BlendMorphsWithoutBlendableActionsSaysSoAndShowsNothing)
{
    QuroLayer* layer = Doc()->SelLayer();
    layer->ActivatePose("long", true);
    layer->fRotationZ.SetValue(6, 1.0f);
    layer->ActivatePose(nullptr, false);
    Doc()->SetCurFrame(4);
    // The command stays enabled although nothing can be blended; the alert, not a greyed item,
    // tells the user.
    EXPECT_TRUE(MenuEnabled(fMain, 3208));
    // The answer is queued before the command, because the alert comes up while SendMessage is
    // running.
    AnswerNextAlert(kReturn);
    fMain->SendMessage(kBlendMorphsMsg);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "There are no blendable morphs for this layer."));
}

TEST_F(EditDialogsTest, BlendMorphsPreviewLeavesNoUndoStepAndOkLeavesOne)
{
    QuroLayer* layer = Doc()->SelLayer();
    // A single key at frame 0 makes the layer's own rotation 1 at frame 10 too, which gives the
    // blend a known first part.
    layer->fRotationZ.SetValue(0, 1.0f);
    MakePose(layer, "left", 3.0f);
    Doc()->SetCurFrame(10);
    EXPECT_TRUE(MenuEnabled(fMain, 3208));
    const int steps = Doc()->CountUndoSteps();
    bool redrawn = false;
    // Both start with values that the checks reject, so a handler that never ran can't pass for a
    // clean preview.
    int stepsDuringPreview = -1;
    bool previewKeyed = true;
    During([&](RV_Wnd* wnd) {
        auto* d = ModalDialogOf<PoseBlendDlog>(wnd);
        ASSERT_NE(d, nullptr);
        // Slider 1 belongs to "left"; slider 0 is the layer's own state.
        d->Slider(1)->SetValue(50);
        // The preview keys the blend, asks for a redraw with it, then undoes it.
        fWnd->fSeen.clear();
        RV_Message changed(PoseBlendDlog::kSliderCode);
        d->HandleMessage(&changed);
        redrawn = fWnd->Saw(1001);
        stepsDuringPreview = Doc()->CountUndoSteps();
        // Read after the message was handled, when the preview's key must be gone again and the
        // undo count back where it was.
        previewKeyed = layer->fRotationZ.HasKey(10);
        // Equal weights of 50 and 50, so OK keys 0.5 × 1 + 0.5 × 3 = 2 at frame 10.
        d->Slider(0)->SetValue(50);
        fBackend.KeyDown(wnd, kReturn);
    });
    fMain->SendMessage(kBlendMorphsMsg);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(stepsDuringPreview, steps);
    EXPECT_FALSE(previewKeyed);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps + 1);
    ASSERT_TRUE(layer->fRotationZ.HasKey(10));
    EXPECT_FLOAT_EQ(layer->fRotationZ.GetValue(10), 2.0f);  // half of 1 and half of 3
    Doc()->Undo();
    EXPECT_FALSE(layer->fRotationZ.HasKey(10));
}

TEST_F(EditDialogsTest, BlendMorphsCancelKeepsTheLayerAsThePreviewLeftIt)
{
    QuroLayer* layer = Doc()->SelLayer();
    MakePose(layer, "left", 3.0f);
    Doc()->SetCurFrame(10);
    const int steps = Doc()->CountUndoSteps();
    During([&](RV_Wnd* wnd) {
        auto* d = ModalDialogOf<PoseBlendDlog>(wnd);
        ASSERT_NE(d, nullptr);
        // Full weight on "left" makes the preview differ clearly from the layer, so a key left
        // behind by it would be found after Escape.
        d->Slider(1)->SetValue(100);
        RV_Message changed(PoseBlendDlog::kSliderCode);
        d->HandleMessage(&changed);
        fBackend.KeyDown(wnd, kEscape);
    });
    fMain->SendMessage(kBlendMorphsMsg);
    EXPECT_EQ(Doc()->CountUndoSteps(), steps);
    EXPECT_FALSE(layer->fRotationZ.HasKey(10));
}

// ===============================================================================================
// Patch Target
// ===============================================================================================

TEST_F(DialogTest, PatchTargetOffersTheVectorSiblingsAndSetsTheFirst)
{
    QuroDoc doc;
    auto* group = new GroupLayer();
    doc.AddLayer(group, true);
    // A mesh layer beside the group, not in it: it has the right type but isn't a sibling of the
    // patch, so it must not be offered.
    auto* outside = new MeshLayer();
    outside->SetName("Outside");
    doc.AddLayer(outside, true);
    auto* arm = new MeshLayer();
    arm->SetName("Arm");
    // A sibling of the wrong type. Standing between Arm and Leg, it also shows that candidates are
    // numbered without gaps: Leg is candidate 1 although it is the third layer added to the group.
    auto* note = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
    auto* leg = new MeshLayer();
    leg->SetName("Leg");
    auto* patch = new PatchLayer();
    for (QuroLayer* layer :
         {static_cast<QuroLayer*>(arm), note, static_cast<QuroLayer*>(leg), static_cast<QuroLayer*>(patch)})
        group->AddLayer(layer, false);

    PatchTarget dialog(&doc, patch, nullptr);
    dialog.UpdateData(false);
    ASSERT_EQ(dialog.CountCandidates(), 2);
    EXPECT_EQ(dialog.Candidate(0), arm);
    EXPECT_EQ(dialog.Candidate(1), leg);
    RV_Menu* menu = dialog.TargetPopup()->Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->Title(), "Siblings");
    ASSERT_EQ(menu->CountItems(), 2);
    EXPECT_STREQ(menu->ItemLabelByID(0), "Arm");
    EXPECT_EQ(menu->ItemMessage(1), PatchTarget::kFirstItemCode + 1);
    // With no target chosen yet the first candidate is checked, so confirming at once targets Arm.
    EXPECT_EQ(menu->FirstCheckedMsg(), PatchTarget::kFirstItemCode);

    const int steps = doc.CountUndoSteps();
    // UpdateData(true) is the OK direction: it takes the checked item as the target and records
    // one undo step.
    dialog.UpdateData(true);
    EXPECT_EQ(patch->TargetLayer(), arm);
    EXPECT_EQ(doc.CountUndoSteps(), steps + 1);
    // Choosing the second item checks it alone; OK then targets it.
    RV_Message chosen(PatchTarget::kFirstItemCode + 1);
    dialog.TargetPopup()->HandleMessage(&chosen);
    dialog.UpdateData(true);
    EXPECT_EQ(patch->TargetLayer(), leg);
}

TEST_F(DialogTest, PatchTargetWithoutCandidatesChangesNothing)
{
    QuroDoc doc;
    auto* patch = new PatchLayer();
    doc.AddLayer(patch, true);
    PatchTarget dialog(&doc, patch, nullptr);
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.CountCandidates(), 0);
    // A patch layer without candidates still gets a menu, an empty one; the layer that isn't a
    // patch, further down, gets none. Code that uses the popup has to allow for both.
    EXPECT_EQ(dialog.TargetPopup()->Menu()->CountItems(), 0);
    const int steps = doc.CountUndoSteps();
    dialog.UpdateData(true);
    EXPECT_EQ(doc.CountUndoSteps(), steps);
    // Not a patch layer: no menu at all.
    auto* vector = new MeshLayer();
    doc.AddLayer(vector, true);
    PatchTarget notPatch(&doc, vector, nullptr);
    notPatch.UpdateData(false);
    EXPECT_EQ(notPatch.CountCandidates(), 0);
    EXPECT_EQ(notPatch.TargetPopup()->Menu(), nullptr);
}

// ===============================================================================================
// Video Upload
// ===============================================================================================

TEST_F(DialogTest, UploadPreviewFitsSixHundredFortyKeepingProportions)
{
    struct Case {
        int w, h, pw, ph;
    };
    // The longer side is brought down to 640 and the other scaled with it: 1000 x 999 gives 640 ×
    // 999 / 1000 = 639.36, so 639. For 2000 x 1 the short side would be 0.32 and is held at 1.
    // Sizes that already fit, such as 32 x 32, aren't enlarged.
    const Case cases[] = {{1920, 1080, 640, 360}, {1080, 1920, 360, 640}, {640, 480, 640, 480},
                          {2000, 1, 640, 1},      {1, 2000, 1, 640},      {800, 800, 640, 640},
                          {641, 640, 640, 639},   {1000, 999, 640, 639},  {32, 32, 32, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const RV_Point size = VideoUploadDlog::PreviewSize(c.w, c.h);
        EXPECT_EQ(size.x, c.pw);
        EXPECT_EQ(size.y, c.ph);
    }
    // The preview frame is the frame count divided by four in whole numbers: 7 / 4 gives 1, and
    // clips of fewer than four frames use frame 0.
    for (const auto& frames : std::vector<std::pair<int, int>>{{3, 0}, {100, 25}, {1, 0}, {7, 1}})
        EXPECT_EQ(VideoUploadDlog::PreviewFrame(frames.first), frames.second) << frames.first;
}

TEST_F(DialogTest, UploadPreviewShowsTheFrameAQuarterIn)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    ASSERT_EQ(RV_InitQuickTime(), 0);
    // Frame n is grey 2n: frame 25 of 100 is grey 50.
    const std::string grey = fFolder.File("grey.mov");
    // 25 frames a second for 4 seconds make the 100 frames; PNG in RGB is lossless, so the grey
    // survives encoding closely enough for the tolerance of 2.
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=32x32:r=25:d=4,format=gray,geq=lum='N*2'",
                                   "-pix_fmt", "rgb24", "-c:v", "png", grey}));
    // One frame (0.04 s at 25 a second) of a colour with three different channels, twice the
    // preview's size on each side.
    const std::string wide = fFolder.File("wide.mov");
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x3080c0:s=1280x720:r=25:d=0.04", "-pix_fmt",
                                   "rgb24", "-c:v", "png", wide}));

    // Set before the dialog is built, because the constructor itself reads the path and loads the
    // preview.
    QuroGlobals::PreviousExportedMovie = grey.c_str();
    VideoUploadDlog small(nullptr, 3123);
    ASSERT_NE(small.Picture(), nullptr);
    ASSERT_EQ(small.Preview().Width(), 32);
    ASSERT_EQ(small.Preview().Height(), 32);
    // The pixel in the middle, at row 16 and column 16, with four bytes to a pixel. Bytes 1 to 3
    // hold red, green and blue; byte 0 isn't a colour and isn't checked.
    const uint8_t* p = small.Preview().Image()->pixels + 16 * small.Preview().RowBytes() + 16 * 4;
    EXPECT_NEAR(p[1], 50, 2);
    EXPECT_NEAR(p[2], 50, 2);
    EXPECT_NEAR(p[3], 50, 2);

    QuroGlobals::PreviousExportedMovie = wide.c_str();
    VideoUploadDlog stretched(nullptr, 3124);
    ASSERT_NE(stretched.Picture(), nullptr);
    EXPECT_EQ(stretched.Preview().Width(), 640);
    EXPECT_EQ(stretched.Preview().Height(), 360);
    const uint8_t* q = stretched.Preview().Image()->pixels + 180 * stretched.Preview().RowBytes() + 320 * 4;
    // Unlike the grey clip, these three values differ, so swapped channels would show up here.
    EXPECT_NEAR(q[1], 0x30, 3);
    EXPECT_NEAR(q[2], 0x80, 3);
    EXPECT_NEAR(q[3], 0xc0, 3);
}

TEST_F(EditDialogsTest, UploadOfAMissingMovieShowsOnlyItsNameAndOkStillConfirms)
{
    // The path is never written to, so the dialog gets a name with no file behind it.
    const std::string missing = fFolder.File("gone.mov");
    QuroGlobals::PreviousExportedMovie = missing.c_str();
    VideoUploadDlog dialog(nullptr, 3123);
    EXPECT_EQ(dialog.Picture(), nullptr);
    EXPECT_FALSE(dialog.Preview().IsValid());

    // Through the command: OK goes on to the upload, which says no uploader exists.
    int result = 0;
    During([&](RV_Wnd* wnd) {
        ASSERT_NE(ModalDialogOf<VideoUploadDlog>(wnd), nullptr);
        result = 1;
        fBackend.KeyDown(wnd, kReturn);
    });
    // Queued ahead of the command, since the alert follows the dialog's OK within the same
    // SendMessage.
    AnswerNextAlert(kReturn);
    fWnd->SendMessage(kUploadYouTubeMsg);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Video upload is not available on this system."));
}

TEST_F(EditDialogsTest, ChangeMovieCancelsAndAsksForAnotherMovie)
{
    const std::string missing = fFolder.File("old.mov");
    QuroGlobals::PreviousExportedMovie = missing.c_str();
    // Prepares a cancelled answer for the file chooser that the change request opens once the
    // dialog has ended.
    fBackend.CancelDialog();
    During([&](RV_Wnd* wnd) {
        auto* d = ModalDialogOf<VideoUploadDlog>(wnd);
        ASSERT_NE(d, nullptr);
        RV_Message change(VideoUploadDlog::kChangeMovie);
        d->HandleMessage(&change);
    });
    fWnd->SendMessage(kUploadFacebookMsg);
    // The old path is dropped even though the chooser was cancelled, so no previous movie remains
    // set.
    EXPECT_TRUE(QuroGlobals::PreviousExportedMovie.IsEmpty());
    ASSERT_EQ(fBackend.DialogRequests().size(), 1u);
    EXPECT_EQ(fBackend.DialogRequests()[0].prompt, "Select Movie");
    // The cancel ends it: no upload message.
    EXPECT_TRUE(fAlerts.empty());
}

}  // namespace editdialogs_test
