// A dialog built from layout views on a real X server (run under xvfb-run): a text field (the wx
// edit field laid over it), a check box, radio buttons and OK and Cancel, run modally while
// synthetic input clicks and types into it.
#include "rv_widgets/rv_dialog.h"

#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_wx.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_widgets/rv_widget_wx_fixture.h"

namespace {

// Initializing this pointer makes the call before main runs the tests, so the system starts once
// for the whole program and shuts down after the last test. GoogleTest owns the environment and
// deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "rv_widgets_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

// The caller's data, which must outlive the dialog. blend is a position in the row of mode
// buttons, from 0 to 2, and loading uses it directly as an array index.
struct Settings {
    RV_String name = "Layer 1";
    bool visible = false;
    int blend = 0;
};

class SettingsDialog : public RV_Dialog {
public:
    explicit SettingsDialog(Settings* settings) : RV_Dialog("Layer Settings", nullptr, 3), fSettings(settings)
    {
        RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
        // Label and edit field share a row of their own, which must be closed with Pop before the
        // check box is added, or the check box would land beside them.
        layout->PushH(ALIGN_LEFT, 8, RV_Point(0, 0), 3);
        layout->AddChild(new RV_StaticText("Name", 0, 3), ALIGN_CENTER, 0);
        fName = new RV_TextControl(200, "", 1, FIELD_TEXT, 3);
        layout->AddChild(fName, ALIGN_CENTER, 0);
        layout->Pop();
        fVisible = new RV_CheckBox("Visible in renders", 2, 3);
        layout->AddChild(fVisible, ALIGN_LEFT, 0);
        // A nested column with spacing 0 keeps the three buttons close together, while the outer
        // column still puts 8 between its own children.
        layout->PushV(ALIGN_LEFT, 0, RV_Point(0, 0), 3);
        const char* modes[3] = {"Normal", "Multiply", "Screen"};
        for (int i = 0; i < 3; ++i) {
            fModes[i] = new RV_RadioButton(modes[i], 10 + i, 3);
            layout->AddChild(fModes[i], ALIGN_LEFT, 0);
        }
        layout->Pop();
        layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
        fCancel = new RV_Button("Cancel", MSG_CANCEL, 70, false, 3);
        fOk = new RV_Button("OK", MSG_OK, 70, true, 3);
        layout->AddChild(fCancel, ALIGN_CENTER, 0);
        layout->AddChild(fOk, ALIGN_CENTER, 0);
        layout->Pop();
        AddChild(layout);
        SetKeyButtons(fOk, fCancel);
    }
    void UpdateData(bool store) override
    {
        if (store) {
            fSettings->name = fName->Value();
            fSettings->visible = fVisible->Value();
            // Stores the index of the last button found on; if none is on, blend keeps its former
            // value.
            for (int i = 0; i < 3; ++i) {
                if (fModes[i]->Value())
                    fSettings->blend = i;
            }
        } else {
            fName->SetValue(fSettings->name);
            fVisible->SetValue(fSettings->visible);
            fModes[fSettings->blend]->SetValue(true);
        }
    }

    Settings* fSettings;
    RV_TextControl* fName;
    RV_CheckBox* fVisible;
    RV_RadioButton* fModes[3];
    RV_Button* fOk;
    RV_Button* fCancel;
};

// The dialog window as the X server shows it, saved as PNG where VELMORA_DIALOG_SCREENSHOT says.
void SaveScreenshot(RV_View* view)
{
    // With the variable unset or empty nothing is captured, so an ordinary run writes no file.
    const char* path = getenv("VELMORA_DIALOG_SCREENSHOT");
    if (!path || !*path)
        return;
    // The view serves only to reach its window, so a child such as the OK button will do. If the
    // screen can't be read, the picture is skipped and the test goes on.
    RV_BaseImage image;
    if (ReadScreen(view->Window()->GlobalContent(), &image))
        RV_ImageIo::SaveImage(path, &image, RV_ImageIo::Format_PNG, 100);
}

using DialogWxTest = WxTest;

}  // namespace

TEST_F(DialogWxTest, TypedTextAndClicksReachTheModalDialogAndOkReturnsThem)
{
    Settings settings;
    SettingsDialog* dialog = new SettingsDialog(&settings);
    wxUIActionSimulator input;
    bool nativeSeen = false;
    // The steps must be set up before DoModal, which does not return until one of them ends the
    // dialog. They capture locals by reference, which holds because those locals outlive the modal
    // run.
    Script script({
        [&] { ClickAt(input, ScreenPoint(dialog->fName, 20, 10)); },
        [&] {
            // Read while the dialog is still up and checked after DoModal, so the test need not
            // touch the dialog once it has ended.
            nativeSeen = dialog->fName->NativeControl() != nullptr;
            input.Char('a', wxMOD_CONTROL);  // the toolkit's own select-all in its edit field
        },
        [&] { input.Text("Clouds"); },
        [&] { ClickAt(input, ScreenPoint(dialog->fVisible, 5, 10)); },
        [&] { ClickAt(input, ScreenPoint(dialog->fModes[2], 5, 10)); },
        [&] { SaveScreenshot(dialog->fOk); },
        [&] { ClickAt(input, ScreenPoint(dialog->fOk, 20, 10)); },
    });
    // The click on OK in the last step is what ends the modal run; without it this call would keep
    // waiting.
    EXPECT_EQ(dialog->DoModal(), MSG_OK);
    EXPECT_TRUE(nativeSeen);
    EXPECT_STREQ(settings.name, "Clouds");
    EXPECT_TRUE(settings.visible);
    EXPECT_EQ(settings.blend, 2);
}

TEST_F(DialogWxTest, CancelChangesNothing)
{
    Settings settings;
    settings.name = "Keep";
    // The start value 1 differs from the button clicked below, index 0, so a choice stored by
    // mistake would show. The typed name and the toggled check box differ from their start values
    // too.
    settings.blend = 1;
    SettingsDialog* dialog = new SettingsDialog(&settings);
    wxUIActionSimulator input;
    Script script({
        [&] { ClickAt(input, ScreenPoint(dialog->fName, 20, 10)); },
        [&] { input.Text("xyz"); },
        [&] { ClickAt(input, ScreenPoint(dialog->fVisible, 5, 10)); },
        [&] { ClickAt(input, ScreenPoint(dialog->fModes[0], 5, 10)); },
        [&] { ClickAt(input, ScreenPoint(dialog->fCancel, 20, 10)); },
    });
    EXPECT_EQ(dialog->DoModal(), MSG_CANCEL);
    EXPECT_STREQ(settings.name, "Keep");
    EXPECT_FALSE(settings.visible);
    EXPECT_EQ(settings.blend, 1);
}

TEST_F(DialogWxTest, ReturnInTheEditFieldPressesTheDefaultButton)
{
    Settings settings;
    SettingsDialog* dialog = new SettingsDialog(&settings);
    wxUIActionSimulator input;
    // No step clicks OK, so Return alone can end the dialog. It is typed while the edit field has
    // the focus and must get from there to the default button.
    Script script({
        [&] { ClickAt(input, ScreenPoint(dialog->fName, 20, 10)); },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("Sky"); },
        [&] { input.Char(WXK_RETURN); },
    });
    EXPECT_EQ(dialog->DoModal(), MSG_OK);
    EXPECT_STREQ(settings.name, "Sky");
}

// The edit field made while its window was still hidden has the keyboard focus once it shows.
TEST_F(DialogWxTest, TheTextEntryAlertTakesTypingAtOnce)
{
    // Passed to the alert as the initial text and overwritten with the entry when the alert is
    // accepted.
    RV_String text = "Old";
    wxUIActionSimulator input;
    // There is neither a click nor a select-all, so this step depends on the field having the
    // focus already. The result is Renamed and not OldRenamed, so the typed text replaces the
    // initial one.
    Script script({
        [&] { input.Text("Renamed"); },
        [&] { input.Char(WXK_RETURN); },
    });
    EXPECT_TRUE(RV_TextEntryAlert(nullptr, "New name:", text));
    EXPECT_STREQ(text, "Renamed");
}
