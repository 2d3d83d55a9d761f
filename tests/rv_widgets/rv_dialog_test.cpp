/*
 * Drives a small dialog with key, mouse and close-box events sent through the fixture's backend,
 * then checks the end code and the caller's variables. Values travel through UpdateData: from the
 * test's number and flag into the controls, and back only when an accepting close has passed
 * ValidateData. For a modal run the events must be registered with During before DoModal, which
 * returns only after the dialog has ended. Popup and modeless runs return at once, so their events
 * simply follow the call. The list of end codes is shared, so tests that compare it clear it
 * first.
 */
#include "rv_widgets/rv_dialog.h"

#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

namespace rv_dialog_test {

namespace {

constexpr unsigned kReturn = 13;

// A dialog with a number field, a check box and OK and Cancel; its data lives in the test.
class NumberDialog : public RV_Dialog {
public:
    // The dialog keeps both pointers and writes through them when it stores, so the two variables
    // must outlive it. With multiLine the field takes Return as text instead of leaving it to the
    // OK button.
    NumberDialog(int* number, bool* flag, bool multiLine = false)
        : RV_Dialog("Numbers", nullptr, 3), fNumber(number), fFlag(flag)
    {
        RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
        fField = new RV_TextControl(80, "", 1, multiLine ? FIELD_MULTILINE : FIELD_INT, 3);
        fField->SetExemptFromNativeControls(true);
        fCheck = new RV_CheckBox("Flag", 2, 3);
        layout->AddChild(fField, ALIGN_LEFT, 0);
        layout->AddChild(fCheck, ALIGN_LEFT, 0);
        // Until Pop, children added through the root land in this row, so the buttons stand side
        // by side, with Cancel left of OK because it is added first.
        layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
        fOk = new RV_Button("OK", MSG_OK, 60, true, 3);
        fCancel = new RV_Button("Cancel", MSG_CANCEL, 60, false, 3);
        layout->AddChild(fCancel, ALIGN_CENTER, 0);
        layout->AddChild(fOk, ALIGN_CENTER, 0);
        layout->Pop();
        AddChild(layout);
        // Return presses the first of these and Escape the second, unless the focused view takes
        // Return for itself.
        SetKeyButtons(fOk, fCancel);
        // Focus starts in the field, so the tests can type without clicking first.
        SetPreFocusView(fField);
    }
    void UpdateData(bool store) override
    {
        if (store) {
            *fNumber = fField->IntValue();
            *fFlag = fCheck->Value();
        } else {
            fField->SetValue(*fNumber);
            fCheck->SetValue(*fFlag);
        }
    }
    // This corrects as well as checks: a number outside 1 to 1024 is refused, but the nearest
    // bound is left in the field, so a second attempt passes.
    bool ValidateData() override { return ValidateInt(fField, 1, 1024); }
    void OnEndDialog(int code) override { ended.push_back(code); }

    int* fNumber;
    bool* fFlag;
    RV_TextControl* fField;
    RV_CheckBox* fCheck;
    RV_Button* fOk;
    RV_Button* fCancel;
    // Static, so the codes can be read without touching a dialog that has already ended.
    static std::vector<int> ended;
};
std::vector<int> NumberDialog::ended;

}  // namespace

using RV_DialogTest = WidgetTest;

TEST_F(RV_DialogTest, ValidateIntAndFloatClampToTheNearestBound)
{
    RV_Dialog dialog("check", nullptr, 3);
    RV_TextControl field(0, "", 1, FIELD_INT, 3);
    struct IntCase {
        const char* text;
        bool valid;
        const char* after;
    };
    // Both bounds belong to the range. 0 becomes 1 and 5000 becomes 1024, and the call still
    // returns false although the field now holds a valid number.
    for (const IntCase& c : {IntCase{"0", false, "1"}, IntCase{"5000", false, "1024"},
                             IntCase{"1", true, "1"}, IntCase{"1024", true, "1024"}}) {
        SCOPED_TRACE(c.text);
        field.SetValue(c.text);
        EXPECT_EQ(dialog.ValidateInt(&field, 1, 1024), c.valid);
        EXPECT_STREQ(field.Value(), c.after);
    }
    // 0.1 is below 0.5, so it is raised to the bound and written back with two decimals; 2 equals
    // the upper bound and passes.
    RV_TextControl number(0, "0.1", 1, FIELD_FLOAT, 3);
    EXPECT_FALSE(dialog.ValidateFloat(&number, 0.5f, 2));
    EXPECT_STREQ(number.Value(), "0.50");
    number.SetValue("2");
    EXPECT_TRUE(dialog.ValidateFloat(&number, 0.5f, 2));
}

TEST_F(RV_DialogTest, TypedTextAndClicksReachAModalDialogAndOkStoresThem)
{
    int number = 7;
    bool flag = false;
    NumberDialog::ended.clear();
    NumberDialog* dialog = new NumberDialog(&number, &flag);
    During([this, dialog](RV_Wnd* wnd) {
        EXPECT_TRUE(dialog->fField->IsFocused());
        EXPECT_STREQ(dialog->fField->Value(), "7");
        // Selecting everything first makes the digits replace the loaded 7; otherwise they would
        // be added to it and the result would not be 42.
        fBackend.KeyDown(wnd, 'a', kCommand);
        fBackend.KeyDown(wnd, '4');
        fBackend.KeyDown(wnd, '2');
        // Frame is relative to the parent view, so the click points are taken from LayerFrame.
        const RV_Rect check = dialog->fCheck->LayerFrame();
        fBackend.MouseDown(wnd, RV_Point(check.left + 4, check.top + 8));
        fBackend.MouseUp(wnd, RV_Point(check.left + 4, check.top + 8));
        const RV_Rect ok = dialog->fOk->LayerFrame();
        fBackend.MouseDown(wnd, RV_Point(ok.left + 5, ok.top + 5));
        fBackend.MouseUp(wnd, RV_Point(ok.left + 5, ok.top + 5));
    });
    EXPECT_EQ(dialog->DoModal(), MSG_OK);
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(flag);
    EXPECT_EQ(NumberDialog::ended, std::vector<int>{MSG_OK});
}

TEST_F(RV_DialogTest, EscapeCancelsWithoutStoringAndReturnPressesOk)
{
    int number = 7;
    bool flag = false;
    NumberDialog* cancelled = new NumberDialog(&number, &flag);
    During([this](RV_Wnd* wnd) {
        fBackend.KeyDown(wnd, 'a', kCommand);
        fBackend.KeyDown(wnd, '9');
        fBackend.KeyDown(wnd, kEscape);
    });
    EXPECT_EQ(cancelled->DoModal(), MSG_CANCEL);
    EXPECT_EQ(number, 7);

    // The cancelled run left number at 7, so this dialog starts from the same value and differs
    // only in the closing key.
    NumberDialog* accepted = new NumberDialog(&number, &flag);
    During([this](RV_Wnd* wnd) {
        fBackend.KeyDown(wnd, 'a', kCommand);
        fBackend.KeyDown(wnd, '9');
        fBackend.KeyDown(wnd, kReturn);
    });
    EXPECT_EQ(accepted->DoModal(), MSG_OK);
    EXPECT_EQ(number, 9);
}

TEST_F(RV_DialogTest, InvalidDataKeepsTheDialogOpenUntilASecondOk)
{
    int number = 7;
    bool flag = false;
    NumberDialog* dialog = new NumberDialog(&number, &flag);
    During([this, dialog](RV_Wnd* wnd) {
        fBackend.KeyDown(wnd, 'a', kCommand);
        fBackend.KeyDown(wnd, '0');  // out of range
        fBackend.KeyDown(wnd, kReturn);
        // The first Return pressed OK, but 0 failed validation, so the modal run goes on with the
        // field corrected to 1. The next Return finds 1 valid and ends it.
        EXPECT_TRUE(wnd->IsRunningModal());
        EXPECT_STREQ(dialog->fField->Value(), "1");
        fBackend.KeyDown(wnd, kReturn);
    });
    EXPECT_EQ(dialog->DoModal(), MSG_OK);
    EXPECT_EQ(number, 1);
}

TEST_F(RV_DialogTest, ReturnGoesToAFocusedViewThatTakesIt)
{
    int number = 7;
    bool flag = false;
    NumberDialog* dialog = new NumberDialog(&number, &flag, true);
    During([this, dialog](RV_Wnd* wnd) {
        fBackend.KeyDown(wnd, kReturn);
        EXPECT_TRUE(wnd->IsRunningModal());
        // The key went into the text as a carriage return after the loaded 7, so OK was not
        // pressed. Escape still reaches Cancel.
        EXPECT_STREQ(dialog->fField->Value(), "7\r");
        fBackend.KeyDown(wnd, kEscape);
    });
    EXPECT_EQ(dialog->DoModal(), MSG_CANCEL);
}

TEST_F(RV_DialogTest, APopupIsKeptInsideItsWindowAndEscapeRemovesIt)
{
    // Right and bottom edges are inclusive, so this area is 400 by 300 and its last column is 399.
    RecordingLayer* base = Host(nullptr, RV_Rect(0, 0, 399, 299));
    (void)base;
    int number = 7;
    bool flag = false;
    NumberDialog dialog(&number, &flag);
    dialog.DoPopup(fWnd, RV_Point(380, 10), true);
    ASSERT_EQ(dialog.Window(), fWnd);
    // Starting at 380 the popup would run past the edge, so it is moved left until it ends at 399.
    EXPECT_EQ(dialog.Frame().right, 399);
    EXPECT_TRUE(dialog.HasOwner());
    EXPECT_FALSE(dialog.IsModal());
    dialog.DoPopup(fWnd, RV_Point(0, 0), true);  // shown already: nothing
    EXPECT_EQ(dialog.Frame().right, 399);
    Key(kEscape);
    EXPECT_EQ(dialog.Window(), nullptr);
    EXPECT_EQ(number, 7);
    dialog.DoPopup(fWnd, RV_Point(5, 5), false);
    EXPECT_EQ(dialog.Frame().left, 5);
    // No select-all comes first, yet the stored result is 3 and not 73: the digit replaces the
    // loaded 7.
    Key('3');
    fBackend.MouseDown(fWnd, RV_Point(390, 290));  // outside: stores and closes
    fBackend.MouseUp(fWnd, RV_Point(390, 290));
    EXPECT_EQ(dialog.Window(), nullptr);
    EXPECT_EQ(number, 3);
}

TEST_F(RV_DialogTest, AModelessDialogClosesOnlyWithValidDataAndKeepsItsValues)
{
    int number = 7;
    bool flag = false;
    NumberDialog::ended.clear();
    NumberDialog* dialog = new NumberDialog(&number, &flag);
    dialog->DoModeless();
    RV_Wnd* wnd = dialog->Window();
    ASSERT_NE(wnd, nullptr);
    fWindows.push_back(wnd->Serial());
    EXPECT_EQ(wnd->WindowType(), 5u);
    EXPECT_TRUE(fBackend.WindowOf(wnd)->IsVisible());
    dialog->fField->SetValue("0");
    // An accepted close destroys the window, so its serial is noted beforehand and looked up
    // afterwards instead of using the pointer.
    const uint64_t serial = wnd->Serial();
    fBackend.CloseBox(wnd);
    ASSERT_EQ(RV_Wnd::FromSerial(serial), wnd);  // refused: out of range (now clamped to 1)
    dialog->fField->SetValue("12");
    fBackend.CloseBox(wnd);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    EXPECT_EQ(number, 12);
    // A single entry shows that the refused close did not reach OnEndDialog, and that the close
    // box ends with the same code as OK.
    EXPECT_EQ(NumberDialog::ended, std::vector<int>{MSG_OK});
}

}  // namespace rv_dialog_test
