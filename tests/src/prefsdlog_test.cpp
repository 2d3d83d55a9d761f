// The Preferences dialog on the headless backend: options (inverted ones too), the interpolation
// and start-up popups, the account fields, the swatch table, themes, both resets and Cancel
// taking every colour back.
#include "src/prefsdlog.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/quro_messagecodes.h"
#include "src/statusbar.h"
#include "tests/src/app_window_fixture.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Alpha counts as well, so two colours that differ just in opacity are not the same.
bool Same(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The interface colours and BackCol are globals that outlive a test and change while the dialog is
// still open. The fixture therefore copies them before each test and writes them back afterwards.
// Tests that touch other globals set the values they need themselves.
class PrefsDlogTest : public AppWindowTest {
protected:
    // The base fixture is set up first, so the copies hold whatever values it leaves in force.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        for (int i = 0; i < PrefsDlog::kGuiColourCount; ++i)
            fSavedGui[i] = *PrefsDlog::GuiColour(i);
        fSavedBack = QuroGlobals::BackCol;
    }
    // Undoes SetUp in reverse: the colours go back while the base fixture still stands.
    void TearDown() override
    {
        for (int i = 0; i < PrefsDlog::kGuiColourCount; ++i)
            *PrefsDlog::GuiColour(i) = fSavedGui[i];
        QuroGlobals::BackCol = fSavedBack;
        AppWindowTest::TearDown();
    }
    // The dialog is a layer of the window that During hands over. The search runs from the highest
    // index down and tells the dialog by its type, so other layers do not matter; nullptr means
    // the window holds no preferences dialog.
    static PrefsDlog* DialogOf(RV_Wnd* wnd)
    {
        for (int i = wnd->CountLayers() - 1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<PrefsDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    // Opens the dialog, lets work act on it and returns the code that closed it. DoModal returns
    // only once the dialog is answered, so work has to be handed to During beforehand, and work
    // must finish by sending MSG_OK or MSG_CANCEL.
    int Run(std::function<void(PrefsDlog*, RV_Wnd*)> work)
    {
        auto* dialog = new PrefsDlog(nullptr);
        During([work](RV_Wnd* wnd) {
            PrefsDlog* open = DialogOf(wnd);
            ASSERT_NE(open, nullptr);
            work(open, wnd);
        });
        return dialog->DoModal();
    }
    // Popups are compared by the message code of their checked item, which does not depend on the
    // item's label.
    static int Checked(RV_PopupMenu* popup) { return popup->Menu()->FirstCheckedMsg(); }

    rgb_color fSavedGui[PrefsDlog::kGuiColourCount];
    rgb_color fSavedBack;
};

// One round trip: the mode set before the dialog opens, the code of the item it then checks, and
// the mode found after OK.
struct InterpRow {
    int stored;
    int shown;
    int storedBack;
};

// Codes do not follow the modes: mode 0 has 4202 and mode 1 has 4201. Modes 5, 6 and -3 have no
// item of their own, so they show 4201, and OK then stores 1. Mode 7, by contrast, has 4206 and
// comes back as 7.
const InterpRow kInterpRows[] = {
    {0, 4202, 0}, {1, 4201, 1}, {2, 4204, 2}, {3, 4203, 3}, {4, 4205, 4},
    {5, 4201, 1}, {6, 4201, 1}, {7, 4206, 7}, {8, 4207, 8}, {-3, 4201, 1},
};

TEST_F(PrefsDlogTest, InterpolationShowsItsItemAndUnknownModesAsSmooth)
{
    for (const InterpRow& row : kInterpRows) {
        SCOPED_TRACE(row.stored);
        QuroGlobals::DefaultInterp = row.stored;
        const int result = Run([&](PrefsDlog* dialog, RV_Wnd*) {
            // The popup is not touched before OK, so the value stored back comes from the item
            // that loading checked. For stored 5 that is 4201, hence 1.
            EXPECT_EQ(Checked(dialog->InterpPopup()), row.shown);
            dialog->SendMessage(MSG_OK);
        });
        EXPECT_EQ(result, MSG_OK);
        EXPECT_EQ(QuroGlobals::DefaultInterp, row.storedBack);
    }
}

// The check is a function because it has to read the setting after the dialog has closed, not when
// the table is built.
struct OptionCase {
    int index;
    bool checked;
    std::function<bool()> stored;  // the setting as the box should leave it
};

TEST_F(PrefsDlogTest, OptionsStoreTheirSettingsAndInvertedOnesInverted)
{
    // Boxes 15, 16 and 7 are inverted: ticking 15 stores 0 and clearing it stores 1, and ticking 7
    // clears its flag. They appear both on and off, so a box that ignored its value would fail one
    // of the two rows. The remaining boxes store their value as it is.
    const OptionCase cases[] = {
        {15, true, [] { return QuroGlobals::CurveInterpretation == 0; }},
        {15, false, [] { return QuroGlobals::CurveInterpretation == 1; }},
        {16, true, [] { return QuroGlobals::ImageSamplingMode == 0; }},
        {16, false, [] { return QuroGlobals::ImageSamplingMode == 1; }},
        {7, true, [] { return !QuroGlobals::UseKorvuLibrary; }},
        {7, false, [] { return QuroGlobals::UseKorvuLibrary; }},
        {6, false, [] { return !QuroGlobals::TopStatusBar; }},
        {13, true, [] { return RV_App::gDisableCursors; }},
        {17, false, [] { return !QuroGlobals::AutoSave; }},
        {0, false, [] { return !QuroGlobals::AutoLockKeys; }},
    };
    // The cursor flag belongs to RV_App and the fixture does not save it, so this test does.
    const bool savedCursors = RV_App::gDisableCursors;
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.checked ? " on" : " off"));
        Run([&](PrefsDlog* dialog, RV_Wnd*) {
            dialog->Option(c.index)->SetValue(c.checked);
            dialog->SendMessage(MSG_OK);
        });
        EXPECT_TRUE(c.stored());
        // Loading shows the box as it was left.
        Run([&](PrefsDlog* dialog, RV_Wnd*) {
            EXPECT_EQ(dialog->Option(c.index)->Value(), c.checked);
            // Cancel, because this second opening is just for looking at the box.
            dialog->SendMessage(MSG_CANCEL);
        });
    }
    RV_App::gDisableCursors = savedCursors;
}

TEST_F(PrefsDlogTest, PasswordFieldHidesItsCharactersAndOkStoresTheAccount)
{
    // The user name is seeded to show that loading fills the field; the password is typed in the
    // dialog, so finding it in the setting later proves that OK stored it.
    QuroGlobals::YouTubeUsername = "someone";
    QuroGlobals::YouTubePassword = "";
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_STREQ(dialog->UserField()->Value(), "someone");
        EXPECT_EQ(dialog->PasswordField()->Kind(), FIELD_PASSWORD);
        EXPECT_EQ(dialog->UserField()->Kind(), FIELD_TEXT);
        dialog->PasswordField()->SetValue("s3cret");
        dialog->PrivateBox()->SetValue(true);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(QuroGlobals::YouTubePassword, "s3cret");
    EXPECT_TRUE(QuroGlobals::YouTubePrivateUploads);
    // Neither reaches the preferences the application writes.
    RV_Message* prefs = RV_App::gApp->Prefs();
    const char* text = nullptr;
    // Get reports whether the name is present, and that result is the whole check; text is merely
    // the place it would write to.
    EXPECT_FALSE(prefs->Get("YouTubePassword", &text));
    EXPECT_FALSE(prefs->Get("YouTubeUsername", &text));
    // The account settings are globals the fixture does not restore, so they are cleared here for
    // the tests that follow.
    QuroGlobals::YouTubeUsername = "";
    QuroGlobals::YouTubePassword = "";
}

TEST_F(PrefsDlogTest, OtherFileCancelledThenOkStoresAnEmptyStartupFile)
{
    // No answer is queued on the backend, which is how the file dialog comes out as cancelled.
    QuroGlobals::StartupFile = "Startup";
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(Checked(dialog->StartupPopup()), PrefsDlog::kStartupDefault);
        // Picking the Other item asks for a file at once. After the cancel the popup moves to the
        // Empty item and does not return to the Default item it showed before.
        dialog->StartupPopup()->SendMessage(PrefsDlog::kStartupOther);
        EXPECT_EQ(Checked(dialog->StartupPopup()), PrefsDlog::kStartupEmpty);
        dialog->SendMessage(MSG_OK);
    });
    // Exactly one request, and of the open-file kind: neither loading the dialog nor OK may ask
    // for a file.
    ASSERT_EQ(fBackend.DialogRequests().size(), 1u);
    EXPECT_EQ(fBackend.DialogRequests()[0].kind, RVi_HeadlessBackend::DialogRequest::kOpenFile);
    EXPECT_EQ(QuroGlobals::StartupFile, "");
    QuroGlobals::StartupFile = "Startup";
}

TEST_F(PrefsDlogTest, OtherFileChosenIsStoredOnOkAndShownAsOther)
{
    const std::string path = fFolder.File("mine.vlmr");
    // The answer has to be queued before the dialog runs, since the request is made as soon as the
    // Other item is picked.
    fBackend.AnswerDialog(path.c_str());
    QuroGlobals::StartupFile = "";
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(Checked(dialog->StartupPopup()), PrefsDlog::kStartupEmpty);
        dialog->StartupPopup()->SendMessage(PrefsDlog::kStartupOther);
        EXPECT_EQ(Checked(dialog->StartupPopup()), PrefsDlog::kStartupOther);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(QuroGlobals::StartupFile, path.c_str());
    // A second opening shows that a stored path is recognised as the Other item on loading, and
    // that picking the Default item replaces the path with the word "Startup".
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(Checked(dialog->StartupPopup()), PrefsDlog::kStartupOther);
        dialog->StartupPopup()->SendMessage(PrefsDlog::kStartupDefault);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(QuroGlobals::StartupFile, "Startup");
}

TEST_F(PrefsDlogTest, TheFolderReachesTheSettingOnlyOnOk)
{
    QuroGlobals::KorvuAppDir = "/old/";
    // Cancel has to come first. Both rounds expect to open with "/old/", which holds just as long
    // as no OK has stored the new folder.
    for (int result : {MSG_CANCEL, MSG_OK}) {
        Run([result](PrefsDlog* dialog, RV_Wnd*) {
            EXPECT_STREQ(dialog->FolderText()->Value(), "/old/");
            // A hand-made message plays the folder chooser's answer. It goes straight to
            // HandleMessage, so the text can be checked on the next line while the setting must
            // still be the old one.
            RV_Message answer(PrefsDlog::kLocation);
            answer.Set("path", "/new/folder");
            dialog->HandleMessage(&answer);
            EXPECT_STREQ(dialog->FolderText()->Value(), "/new/folder");
            EXPECT_EQ(QuroGlobals::KorvuAppDir, "/old/");
            dialog->SendMessage(result);
        });
    }
    EXPECT_EQ(QuroGlobals::KorvuAppDir, "/new/folder");
}

TEST_F(PrefsDlogTest, LargeFontsIsWrittenIntoTheUserPreferences)
{
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_FALSE(dialog->LargeFontsBox()->Value());
        dialog->LargeFontsBox()->SetValue(true);
        dialog->SendMessage(MSG_OK);
    });
    // Starts false, so a true value can come only from the preferences message.
    bool on = false;
    EXPECT_TRUE(RV_App::gApp->Prefs()->Get("UseLargeFonts", &on));
    EXPECT_TRUE(on);
}

TEST_F(PrefsDlogTest, TabsActivateAndClampToTheLast)
{
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->Tabs()->CountTabs(), 4);
        // The interface swatches start at index 6, as the theme test shows, and the table test
        // lists 28 interface colours: 6 + 28 = 34.
        EXPECT_EQ(dialog->CountSwatches(), 34);
        // The last pair asks for tab 9 of four and must land on 3, the highest index. The first
        // pair spells out its type so that the braced list has an element type to deduce.
        for (const auto& row : {std::pair<int, int>{1, 1}, {3, 3}, {0, 0}, {9, 3}}) {
            dialog->ActivateTab(row.first);
            EXPECT_EQ(dialog->Tabs()->ActiveTab(), row.second) << row.first;
        }
        dialog->SendMessage(MSG_CANCEL);
    });
}

TEST_F(PrefsDlogTest, EditorResetRestoresColoursAndDiscardsUnsavedOptionChanges)
{
    QuroGlobals::ZoomBox = false;
    QuroGlobals::BackCol = {1, 2, 3, 255};
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        // Ticked but not yet stored. The reset loads the boxes from the settings again, so box 4
        // falls back to the false in ZoomBox.
        dialog->Option(4)->SetValue(true);
        dialog->SendMessage(PrefsDlog::kEditorReset);
        EXPECT_FALSE(dialog->Option(4)->Value());
        // The reset writes the settings at once, before OK, and the swatches follow them.
        EXPECT_TRUE(Same(QuroGlobals::BackCol, {241, 242, 228, 255}));
        EXPECT_TRUE(Same(dialog->Swatch(0)->Value(), {241, 242, 228, 255}));
        EXPECT_TRUE(Same(QuroGlobals::ElemCol, {51, 102, 102, 255}));
        EXPECT_TRUE(Same(QuroGlobals::LineCol, {0, 0, 0, 255}));
        dialog->SendMessage(MSG_OK);
    });
    // OK stores the box as the reset left it, not as it was ticked earlier.
    EXPECT_FALSE(QuroGlobals::ZoomBox);
    EXPECT_TRUE(Same(QuroGlobals::BackCol, {241, 242, 228, 255}));
}

TEST_F(PrefsDlogTest, AThemeKeepsUnsavedOptionChangesAndChecksNothing)
{
    QuroGlobals::ZoomBox = false;
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        dialog->Option(4)->SetValue(true);
        // A theme changes colours alone and does not reload the boxes as the editor reset does, so
        // the tick survives.
        dialog->SendMessage(PrefsDlog::kThemeBase + 2);
        EXPECT_TRUE(dialog->Option(4)->Value());
        dialog->SendMessage(MSG_CANCEL);
    });
}

// Each theme is sampled by two colours, the first and the last of the interface table (indexes 0
// and 27), so a table applied only in part would show.
struct ThemeRow {
    int code;
    rgb_color windowBackground;
    rgb_color thumb2;
};

// Code 4261 expects the same two colours as 4250.
const ThemeRow kThemes[] = {
    {4250, {207, 207, 207, 255}, {101, 126, 145, 255}}, {4251, {57, 57, 57, 255}, {255, 205, 5, 255}},
    {4252, {183, 194, 197, 255}, {165, 190, 199, 255}}, {4253, {234, 243, 213, 255}, {48, 52, 40, 255}},
    {4261, {207, 207, 207, 255}, {101, 126, 145, 255}},
};

TEST_F(PrefsDlogTest, ThemesActAtOnceAndCancelRestoresEveryColour)
{
    // No theme row has this background, so both the change and the way back are visible in every
    // round.
    RV_ColorOps::WindowBackground = {10, 20, 30, 255};
    // Copied by value; the themes overwrite the globals themselves.
    const rgb_color before[2] = {RV_ColorOps::WindowBackground, RV_ColorOps::ThumbGradient2};
    for (const ThemeRow& row : kThemes) {
        SCOPED_TRACE(row.code);
        Run([&](PrefsDlog* dialog, RV_Wnd*) {
            dialog->SendMessage(row.code);
            EXPECT_TRUE(Same(RV_ColorOps::WindowBackground, row.windowBackground));
            EXPECT_TRUE(Same(RV_ColorOps::ThumbGradient2, row.thumb2));
            // The first GUI swatch follows its setting.
            EXPECT_TRUE(Same(dialog->Swatch(6)->Value(), row.windowBackground));
            dialog->SendMessage(MSG_CANCEL);
        });
        EXPECT_TRUE(Same(RV_ColorOps::WindowBackground, before[0]));
        EXPECT_TRUE(Same(RV_ColorOps::ThumbGradient2, before[1]));
    }
    // With OK the theme stays after the dialog has closed. TearDown puts the colours back.
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        dialog->SendMessage(4251);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_TRUE(Same(RV_ColorOps::WindowBackground, {57, 57, 57, 255}));
}

TEST_F(PrefsDlogTest, ASwatchChangeWritesEverySettingAndCancelTakesItBack)
{
    const rgb_color old = QuroGlobals::SelCol;
    Run([](PrefsDlog* dialog, RV_Wnd*) {
        // Compares addresses: the swatch is bound to the global itself, not to a copy of its
        // value.
        ASSERT_EQ(dialog->SwatchSetting(2), &QuroGlobals::SelCol);
        dialog->Swatch(2)->SetValue({7, 8, 9, 255});
        // The test sends the change notice itself after setting the swatch. The setting must
        // follow at once, without OK, and Cancel must then undo it.
        dialog->SendMessage(PrefsDlog::kSwatchChanged);
        EXPECT_TRUE(Same(QuroGlobals::SelCol, {7, 8, 9, 255}));
        dialog->SendMessage(MSG_CANCEL);
    });
    EXPECT_TRUE(Same(QuroGlobals::SelCol, old));
}

// Names, settings and theme colours are all looked up by the same index, so an entry out of place
// would pair a colour with the wrong setting.
TEST_F(PrefsDlogTest, TheThemeTableCoversTheInterfaceColoursInOrder)
{
    const char* names[] = {"WindowBackground",    "Text",
                           "DisabledText",        "SelectedText",
                           "WarningText",         "WidgetOutline",
                           "WidgetFill",          "WidgetHighlight",
                           "WidgetShadow",        "WidgetMark",
                           "ButtonGradient1",     "ButtonGradient2",
                           "TextBackground",      "DisabledTextBackground",
                           "Selection",           "BoxOutline",
                           "BoxGradient1",        "BoxGradient2",
                           "TabBackground",       "TabGradient1",
                           "TabGradient2",        "ToolTipBackground",
                           "ProgressBackground1", "ProgressBackground2",
                           "ProgressGradient1",   "ProgressGradient2",
                           "ThumbGradient1",      "ThumbGradient2"};
    const rgb_color* settings[] = {&RV_ColorOps::WindowBackground, &RV_ColorOps::Text,
                                   &RV_ColorOps::Selection, &RV_ColorOps::ThumbGradient2};
    // Positions in names of the four settings above, spread from the first entry to the last; the
    // addresses must match, not just the colours.
    const int settingIndex[] = {0, 1, 14, 27};
    for (int i = 0; i < PrefsDlog::kGuiColourCount; ++i)
        EXPECT_STREQ(PrefsDlog::GuiColourName(i), names[i]);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(PrefsDlog::GuiColour(settingIndex[k]), settings[k]);
    // Every colour of the four themes must be fully opaque.
    for (int theme = 0; theme < 4; ++theme)
        for (int i = 0; i < PrefsDlog::kGuiColourCount; ++i)
            EXPECT_EQ(PrefsDlog::ThemeColour(theme, i).a, 255);
}

}  // namespace

namespace {

// The main layer's preferences command: the tab asked for, then the status bar where the setting
// says, whatever the result.
TEST_F(PrefsDlogTest, TheCommandOpensTheAskedTabAndMovesTheStatusBar)
{
    QuroGlobals::TopStatusBar = true;
    TestQuroWnd* wnd = OpenWindow();
    MainLayer* main = wnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    // Taken while the bar is still at the top. Vertical positions grow downwards, so a larger
    // value later means the bar has moved down.
    const int topBefore = main->GetStatusBar()->Frame().top;
    // No tab has index -1, so the check below also fails if the dialog never opened.
    int shownTab = -1;
    // Run is not used here, because the command creates the dialog itself; During just supplies
    // the steps to take once it is open.
    During([&](RV_Wnd* dialogWnd) {
        PrefsDlog* dialog = DialogOf(dialogWnd);
        ASSERT_NE(dialog, nullptr);
        shownTab = dialog->Tabs()->ActiveTab();
        dialog->Option(6)->SetValue(false);
        dialog->SendMessage(MSG_OK);
    });
    RV_Message command(kPreferencesMsg);
    command.Set("ActivateTab", 1);
    // The checks below count on the dialog having been opened and answered by the time this call
    // returns.
    wnd->SendMessage(&command);
    EXPECT_EQ(shownTab, 1);
    EXPECT_FALSE(QuroGlobals::TopStatusBar);
    EXPECT_GT(main->GetStatusBar()->Frame().top, topBefore);
    QuroGlobals::TopStatusBar = true;
}

// "Use old library" changed on OK: an open library window is closed and opened again through the
// main window's command, now of the other kind; unchanged, or with no window open, nothing happens.
// The steps run in one main window, each from the setting the one before left (native at first),
// so that only one web library window is made and its server stopped.
struct LibraryStep {
    const char* name;
    bool open;     // the library window open when the dialog opens
    bool toggled;  // the box changed before OK
};

TEST_F(PrefsDlogTest, ChangingTheLibraryReopensAnOpenLibraryWindow)
{
    // The setting goes native, native, web, native over the starts of the four steps, so the order
    // matters: each name holds only after the step before it. The last step changes the box with
    // no window open.
    const LibraryStep steps[] = {
        {"unchanged", true, false},
        {"native to web", true, true},
        {"web to native", true, true},
        {"closed", false, true},
    };
    QuroGlobals::UseKorvuLibrary = false;
    TestQuroWnd* wnd = OpenWindow();
    for (const LibraryStep& step : steps) {
        SCOPED_TRACE(step.name);
        // The kind in force before the dialog opens; every expectation below is relative to it.
        const bool web = QuroGlobals::UseKorvuLibrary;
        // The command toggles the library window, so it is sent only when the state differs. In
        // the "closed" step it shuts the window that the step before left open.
        if ((wnd->LibraryWindow() != nullptr) != step.open)
            wnd->SendMessage(kLibraryWindowMsg);
        auto* before = dynamic_cast<LibraryWnd*>(wnd->LibraryWindow());
        ASSERT_EQ(before != nullptr, step.open);
        if (before) {
            ASSERT_EQ(before->WebLayer() != nullptr, web);
        }
        // The serial is kept besides the pointer because a closed window's address may be used
        // again by the new one, while its serial tells the two apart.
        const uint64_t serial = before ? before->Serial() : 0;
        auto* dialog = new PrefsDlog(wnd);
        During([&step, web](RV_Wnd* dialogWnd) {
            PrefsDlog* open = DialogOf(dialogWnd);
            ASSERT_NE(open, nullptr);
            // The box means the old library, so it shows the opposite of web. Setting it to web
            // flips it: from native, web is false, the box goes from true to false and the setting
            // becomes true.
            ASSERT_EQ(open->Option(7)->Value(), !web);
            if (step.toggled)
                open->Option(7)->SetValue(web);
            open->SendMessage(MSG_OK);
        });
        // As from the main window's menu: its handler holds the window lock, which the modal run
        // lets go of while it lasts.
        ASSERT_TRUE(wnd->Lock(-1));
        const int answer = dialog->DoModal();
        wnd->Unlock();
        ASSERT_EQ(answer, MSG_OK);
        // Acts as an exclusive or: a toggled step ends with the opposite of web, an untouched one
        // with web itself.
        ASSERT_EQ(QuroGlobals::UseKorvuLibrary, step.toggled != web);
        auto* after = dynamic_cast<LibraryWnd*>(wnd->LibraryWindow());
        if (!step.open) {
            EXPECT_EQ(after, nullptr);
        } else if (!step.toggled) {
            EXPECT_EQ(after, before);
            // The old serial still finds the same window, so it was not closed and reopened.
            EXPECT_EQ(RV_Wnd::FromSerial(serial), before);
        } else {
            // The old window must be gone and the new one have another serial; the two layer
            // checks then make sure it holds the new kind's layer and not the other.
            EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
            ASSERT_NE(after, nullptr);
            EXPECT_NE(after->Serial(), serial);
            EXPECT_EQ(after->WebLayer() != nullptr, !web);
            EXPECT_EQ(after->NativeLayer() != nullptr, web);
        }
    }
}

}  // namespace
