// The Timeline palette's small dialogs on the headless backend: the noise and cycle dialogs of the
// key menu, the onion-skin pop-up, and the Timeline Settings dialog with the shown-channel flags
// kept in the preferences when the window closes.
#include "lib_quro/animchannel.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/cycledlog.h"
#include "src/hidechannelsdlog.h"
#include "src/noisedlog.h"
#include "src/onionpopup.h"
#include "tests/src/timeline_panel_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// The tests put a known state into a layer's keys or the palette's globals, act on a dialog, and
// check what was stored. For the modal dialogs a callback is handed to During before Send issues
// the menu code, because the callback has to act while the dialog is open. The onion pop-up needs
// no modal step: its boxes are set directly and its codes go straight to its handler. Channel
// flags and onion slots are globals shared with other tests, so SetUp copies them and TearDown
// puts them back.
class TimelineDialogsTest : public TimelinePanelTest {
protected:
    void SetUp() override
    {
        TimelinePanelTest::SetUp();
        std::copy(std::begin(gChannelOn), std::end(gChannelOn), std::begin(fSavedChannels));
        std::copy(std::begin(gOnionFrame), std::end(gOnionFrame), std::begin(fSavedOnions));
        fSavedEnabled = gOnionsEnabled;
        fTranslationRow = RowOf(10000);
        ASSERT_GE(fTranslationRow, 0);
    }
    void TearDown() override
    {
        std::copy(std::begin(fSavedChannels), std::end(fSavedChannels), std::begin(gChannelOn));
        std::copy(std::begin(fSavedOnions), std::end(fSavedOnions), std::begin(gOnionFrame));
        gOnionsEnabled = fSavedEnabled;
        // These two flags have no saved copy; they go back to false whatever they were before the
        // test.
        gOnionRelative = false;
        gOnionSelLayer = false;
        TimelinePanelTest::TearDown();
    }
    AnimVec3& Translation() const { return Layer()->fTranslation; }
    // Translation keys at 0 and 10, the one at 10 selected in the palette.
    void SelectKeyAtTen(int mode, float p1, float p2)
    {
        Translation().SetValue(10, RV_Vector3(1, 2, 3));
        Translation().SetKeyInterp(10, mode, p1, p2);
        // The refresh comes after the key is written and before the mark is set, so the selection
        // lands on a row that already shows the key.
        fTimeline->UpdatePalette(false);
        fTimeline->SetMarkBits(fTranslationRow, 10, TimelineWnd::kSelectedBit, true);
    }
    InterpSetting InterpAtTen() const
    {
        InterpSetting interp;
        Translation().GetKeyInterp(10, interp);
        return interp;
    }
    // The cast gives null when the button holds another kind of dialog, so callers assert the
    // result before using it.
    OnionPopup* Popup() const { return dynamic_cast<OnionPopup*>(fTimeline->OnionButton()->Dialog()); }
    static void SendTo(RV_Handler* handler, int code)
    {
        // The message lives on the stack and is handled within this call, so the effect can be
        // checked on the next line.
        RV_Message message(code);
        handler->HandleMessage(&message);
    }

    // Must be at least as long as gChannelOn, because SetUp copies the whole of that array into
    // it.
    bool fSavedChannels[150] = {};
    int fSavedOnions[kOnionSlots] = {};
    bool fSavedEnabled = false;
    int fTranslationRow = -1;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Noise
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineDialogsTest, TheNoiseDialogShowsTheInverseOfTheKeysScaleAndOkStoresItBack)
{
    // The key stores the inverse of the scale: 0.5 in val2 is shown as 1 / 0.5 = 2, and OK turns 2
    // back into 0.5. The amplitude 0.25 passes through unchanged.
    SelectKeyAtTen(INTERP_NOISY, 0.25f, 0.5f);
    // A failed ASSERT in the callback leaves only the callback, and a dialog that never opens runs
    // none of its checks. The flag turns both cases into a failure after Send.
    bool seen = false;
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<NoiseDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_FLOAT_EQ(dialog->ScaleField()->FloatValue(), 2.0f);
        EXPECT_FLOAT_EQ(dialog->AmplitudeField()->FloatValue(), 0.25f);
        fBackend.KeyDown(modal, kReturn);
    });
    Send(7028);
    ASSERT_TRUE(seen);
    const InterpSetting interp = InterpAtTen();
    EXPECT_EQ(interp.interpMode, INTERP_NOISY);
    EXPECT_FLOAT_EQ(interp.val1, 0.25f);
    EXPECT_FLOAT_EQ(interp.val2, 0.5f);
}

TEST_F(TimelineDialogsTest, ANoiseScaleOutsideItsRangeTakesTheNearestBoundAndOkIsRefused)
{
    struct Case {
        const char* entry;
        float shown;
    };
    const Case cases[] = {{"0", NoiseDlog::kMinScale}, {"20000", NoiseDlog::kMaxScale}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        float amplitude = 0.1f, scale = 2.0f;
        // The dialog is built without a parent and works on the two local floats, so no key or
        // palette takes part.
        NoiseDlog dialog(nullptr, &amplitude, &scale);
        // False loads the fields from the variables; true, further down, writes the fields back.
        dialog.UpdateData(false);
        dialog.ScaleField()->SetValue(c.entry);
        // A refused check also rewrites the field with the nearest bound, which is why the same
        // call succeeds the second time.
        EXPECT_FALSE(dialog.ValidateData());
        EXPECT_FLOAT_EQ(dialog.ScaleField()->FloatValue(), c.shown);
        // The corrected entry passes, and its inverse stays finite.
        EXPECT_TRUE(dialog.ValidateData());
        dialog.UpdateData(true);
        EXPECT_FLOAT_EQ(scale, 1.0f / c.shown);
    }
}

TEST_F(TimelineDialogsTest, CancellingTheNoiseDialogLeavesTheKeys)
{
    SelectKeyAtTen(INTERP_LINEAR, -1, -1);
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<NoiseDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        // The changed field must be dropped by Escape; had it been applied, the key would have
        // become a noisy one.
        dialog->AmplitudeField()->SetValue("3");
        fBackend.KeyDown(modal, kEscape);
    });
    Send(7028);
    EXPECT_EQ(InterpAtTen().interpMode, INTERP_LINEAR);
}

// ---------------------------------------------------------------------------------------------
// Cycle
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineDialogsTest, TheCycleDialogChecksRelativeValuesOnly)
{
    struct Case {
        bool relative;
        const char* entry;
        bool valid;
        int shownAfter;
        // A -1 marks the form not in use: relative 5 is stored as (5, -1), absolute 12 as (-1,
        // 12).
        int framesBack, target;  // stored on OK (valid rows only)
    };
    // Zero tells the two forms apart. Zero frames back is refused and becomes 1, while frame 0 is
    // a valid absolute target.
    const Case cases[] = {
        {true, "0", false, 1, 0, 0},
        {true, "5", true, 5, 5, -1},
        {false, "0", true, 0, -1, 0},
        {false, "12", true, 12, -1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relative ? "relative " : "absolute ") + c.entry);
        // No frames back and a target of 1 make the dialog open as absolute, showing 1.
        int framesBack = -1, target = 1;
        CycleDlog dialog(nullptr, &framesBack, &target);
        dialog.UpdateData(false);
        EXPECT_TRUE(dialog.AbsoluteButton()->Value());
        EXPECT_FALSE(dialog.RelativeButton()->Value());
        EXPECT_EQ(dialog.ValueField()->IntValue(), 1);
        (c.relative ? dialog.RelativeButton() : dialog.AbsoluteButton())->SetValue(true);
        // The two buttons exclude each other, so switching one on must have switched the other
        // off.
        EXPECT_NE(dialog.AbsoluteButton()->Value(), c.relative);
        dialog.ValueField()->SetValue(c.entry);
        EXPECT_EQ(dialog.ValidateData(), c.valid);
        EXPECT_EQ(dialog.ValueField()->IntValue(), c.shownAfter);
        if (!c.valid)
            continue;
        dialog.UpdateData(true);
        EXPECT_EQ(framesBack, c.framesBack);
        EXPECT_EQ(target, c.target);
    }
}

TEST_F(TimelineDialogsTest, TheCycleCommandAppliesTheChosenFramesBack)
{
    SelectKeyAtTen(INTERP_LINEAR, -1, -1);
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<CycleDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->RelativeButton()->SetValue(true);
        dialog->ValueField()->SetValue("4");
        fBackend.KeyDown(modal, kReturn);
    });
    Send(7029);
    const InterpSetting interp = InterpAtTen();
    EXPECT_EQ(interp.interpMode, INTERP_CYCLE);
    // Four frames back go into val1, and the -1 in val2 says there is no absolute target.
    EXPECT_FLOAT_EQ(interp.val1, 4.0f);
    EXPECT_FLOAT_EQ(interp.val2, -1.0f);
}

// ---------------------------------------------------------------------------------------------
// Onion skins
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineDialogsTest, SwitchingOnionSkinsOnOrOffClearsEveryOnionFrame)
{
    OnionPopup* popup = Popup();
    ASSERT_NE(popup, nullptr);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // The global starts opposite to the box, so the handler has a real change to make in both
        // rounds.
        gOnionsEnabled = !on;
        // Two slots are filled, one with a negative frame, so that the clearing can be seen.
        gOnionFrame[0] = 5;
        gOnionFrame[3] = -2;
        popup->UpdateData(false);
        popup->EnableBox()->SetValue(on);
        SendTo(popup, OnionPopup::kEnableCode);
        EXPECT_EQ(gOnionsEnabled, on);
        for (int frame : gOnionFrame)
            EXPECT_EQ(frame, -100000);
        EXPECT_EQ(popup->RelativeBox()->IsEnabled(), on);
        EXPECT_EQ(popup->SelLayerBox()->IsEnabled(), on);
        // Clear All is dead even with onion skins on, since the switch has just emptied the slots.
        EXPECT_FALSE(popup->ClearAllButton()->IsEnabled());
    }
}

TEST_F(TimelineDialogsTest, ClearAllIsLiveOnlyWithOnionsOnAndAFrameInUse)
{
    OnionPopup* popup = Popup();
    ASSERT_NE(popup, nullptr);
    struct Case {
        bool enabled;
        int frame;
        bool live;
    };
    // Only -100000 itself marks an empty slot: -99999 already counts as a frame in use. A used
    // slot is not enough while onion skins are off.
    const Case cases[] = {{true, 7, true}, {true, -100000, false}, {false, 7, false}, {true, -99999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        std::fill(std::begin(gOnionFrame), std::end(gOnionFrame), -100000);
        gOnionsEnabled = c.enabled;
        gOnionFrame[2] = c.frame;
        popup->UpdateData(false);
        EXPECT_EQ(popup->ClearAllButton()->IsEnabled(), c.live);
    }
    // The last row left onion skins on and slot 2 in use, so the button is live when its code is
    // sent.
    SendTo(popup, OnionPopup::kClearAllCode);
    EXPECT_EQ(gOnionFrame[2], -100000);
    EXPECT_FALSE(popup->ClearAllButton()->IsEnabled());
}

TEST_F(TimelineDialogsTest, TheOnionOptionsSetTheirGlobalsAndOtherCodesReachThePalette)
{
    OnionPopup* popup = Popup();
    ASSERT_NE(popup, nullptr);
    popup->RelativeBox()->SetValue(true);
    SendTo(popup, OnionPopup::kRelativeCode);
    EXPECT_TRUE(gOnionRelative);
    popup->SelLayerBox()->SetValue(true);
    SendTo(popup, OnionPopup::kSelLayerCode);
    EXPECT_TRUE(gOnionSelLayer);
    // The pop-up has no zoom of its own; the width going from 2 to 4 shows that the code was
    // passed on to the palette.
    fTimeline->SetFrameWidth(2);
    SendTo(popup, TimelineWnd::kZoomInCode);
    EXPECT_EQ(fTimeline->FrameWidth(), 4);
}

// ---------------------------------------------------------------------------------------------
// Timeline settings
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineDialogsTest, TimelineSettingsNoneThenOkHidesTheLayersChannelsAndThePrefsKeepItAtQuit)
{
    // With all flags on at the start, a flag found off afterwards must come from None.
    std::fill(std::begin(gChannelOn), std::end(gChannelOn), true);
    bool seen = false;
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<HideChannelsDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        SendTo(dialog, HideChannelsDlog::kNone);
        fBackend.KeyDown(modal, kReturn);
    });
    Send(7020);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(gChannelOn[0]);   // translation, 10000
    EXPECT_TRUE(gChannelOn[149]);  // no layer has it
    EXPECT_GT(fTimeline->RowCount(), 0);

    // Closing the window at quit destroys the palette, which keeps the flags.
    fTimeline = nullptr;
    // The fixture's pointer was cleared before this call, since it would dangle once the window is
    // gone.
    fBackend.CloseBox(fWnd);
    RV_Message* prefs = fApp->Prefs();
    // The variable starts with the opposite of the expected flag, here and for channel 149, so a
    // Get that writes nothing cannot pass.
    bool on = true;
    ASSERT_TRUE(prefs->Get("channel_on_0", &on));
    EXPECT_FALSE(on);
    on = false;
    ASSERT_TRUE(prefs->Get("channel_on_149", &on));
    EXPECT_TRUE(on);
}

TEST_F(TimelineDialogsTest, TimelineSettingsAllThenCancelChangesNothing)
{
    // All would switch this flag on; it must still be off after Escape, which shows that the
    // dialog works on its own copy until OK.
    gChannelOn[0] = false;
    During([&](RV_Wnd* modal) {
        auto* dialog = ModalDialogOf<HideChannelsDlog>(modal);
        ASSERT_NE(dialog, nullptr);
        SendTo(dialog, HideChannelsDlog::kAll);
        fBackend.KeyDown(modal, kEscape);
    });
    Send(7020);
    EXPECT_FALSE(gChannelOn[0]);
}
