// The Project Settings dialog on the headless backend: the preset menu follows the size, the
// constrained and free size edits, the stereo menu, validation on OK, the two project-default
// buttons, Cancel and the style preview resource.
#include "src/projdlog.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/scene_text.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Each test drives a real modal dialog over a document of its own. The test hands Run a piece of
// work, which runs while the dialog is open and acts on the controls and messages. The test then
// checks the document or the project defaults once Run has returned.
class ProjDlogTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the backend and the folder used below belong
        // to it.
        AppWindowTest::SetUp();
        // Resources come from a folder of the test's own, empty unless a test writes one.
        fBackend.SetExecutablePath(fFolder.File("app/bin/velmora").c_str());
        fDoc = std::make_unique<QuroDoc>();
        // Many expected values rest on this size. It is the preset with code 4303, its ratio is
        // 872 / 486 = 1.794, and a blur of 12 pixels is stored as 12 / 486.
        fDoc->SetShape(872, 486);
    }
    void TearDown() override
    {
        // The document goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        fDoc.reset();
        AppWindowTest::TearDown();
    }
    // Searches the window's layers from the highest index down, so with several dialogs open the
    // one added at the highest index wins. Returns null when no layer is a ProjDlog.
    static ProjDlog* DialogOf(RV_Wnd* wnd)
    {
        for (int i = wnd->CountLayers() - 1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<ProjDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    // Runs the dialog over the document; work sees it open. -99 when work left it open.
    int Run(std::function<void(ProjDlog*, RV_Wnd*)> work)
    {
        auto* dialog = new ProjDlog(fDoc.get(), nullptr);
        // The work is handed over before DoModal, since DoModal comes back only when the dialog
        // has ended or the work is over. The lambda holds its own copy of the work.
        During([work](RV_Wnd* wnd) {
            ProjDlog* open = DialogOf(wnd);
            // A failed ASSERT leaves only this lambda: the work is skipped, but Run still carries
            // on and returns what DoModal gives.
            ASSERT_NE(open, nullptr);
            work(open, wnd);
        });
        return dialog->DoModal();
    }
    // Reports the first checked item alone. A test that must rule out a second check mark has to
    // ask IsChecked for that item.
    static int CheckedCode(RV_PopupMenu* popup) { return popup->Menu()->FirstCheckedMsg(); }
    // Stands in for a user's edit. The value goes into the field first and the message second,
    // because the dialog works out the other side from what the field then holds. A plain
    // SetValue, as other tests use, leaves the message out.
    static void Edit(ProjDlog* dialog, RV_TextControl* field, int value, int code)
    {
        field->SetValue(value);
        dialog->SendMessage(code);
    }
    // Gives the document's saved form as one string, so a test can compare it from before and
    // after a dialog and notice a change in anything that is saved.
    static std::string DocText(QuroDoc* doc)
    {
        RV_MemStream stream;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(stream.OpenWrite(), 0);
        doc->Save(&stream, nullptr);  // no header: its time stamp would differ
        return std::string(stream.RawData(), stream.FileSize());
    }

    std::unique_ptr<QuroDoc> fDoc;
};

// One document size and the menu item that must be checked when the dialog opens on it.
struct PresetRow {
    int width;
    int height;
    int checked;  // message code of the checked preset
};

// Equal pairs show the earlier item; an unlisted size shows "Custom".
const PresetRow kPresetRows[] = {
    {640, 480, 4309}, {1280, 720, 4306}, {872, 486, 4303}, {720, 534, 4302},
    {854, 480, 4316}, {1024, 768, 4315}, {100, 100, 4301},
};

// An item's code is 4301 plus its index in gPresetDimensions. For example, 854 x 480 is entry 15
// and so 4316, while 640 x 480 is at entries 8 and 11, of which the earlier gives 4309. A size
// found nowhere, such as 100 x 100, falls back to entry 0, code 4301.
TEST_F(ProjDlogTest, OpeningChecksTheFirstPresetOfTheDocumentSize)
{
    for (const PresetRow& row : kPresetRows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        // The shape is set before Run, because each row opens a new dialog that takes its size
        // from the document.
        fDoc->SetShape(row.width, row.height);
        Run([&](ProjDlog* dialog, RV_Wnd*) {
            RV_Menu* menu = dialog->PresetPopup()->Menu();
            EXPECT_EQ(CheckedCode(dialog->PresetPopup()), row.checked);
            EXPECT_FALSE(menu->IsChecked(4312));  // YouTube shares VGA's size
            EXPECT_FALSE(menu->IsChecked(4313));  // YouTube HD shares 720p's
            EXPECT_EQ(dialog->WidthField()->IntValue(), row.width);
            EXPECT_TRUE(dialog->WidthField()->IsFocused());
        });
    }
}

// The order matters as much as the sizes, since the menu codes count along this table. Entry 0 is
// the Custom slot and holds no size. Moving or inserting a pair would shift the code of each entry
// after it.
TEST_F(ProjDlogTest, PresetTableHoldsSixteenPairs)
{
    EXPECT_EQ(gNumPresets, 16);
    const int32_t expected[16][2] = {
        {0, 0},     {720, 534}, {872, 486}, {788, 576}, {1050, 576}, {1280, 720}, {1440, 1080}, {1920, 1080},
        {640, 480}, {320, 240}, {426, 240}, {640, 480}, {1280, 720}, {480, 320},  {1024, 768},  {854, 480}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(gPresetDimensions[i][0], expected[i][0]) << i;
        EXPECT_EQ(gPresetDimensions[i][1], expected[i][1]) << i;
    }
}

// Constrained, an edit of one side derives the other from the kept ratio and rounds it. 1000 x 557
// matches no preset, so the check mark moves to Custom.
TEST_F(ProjDlogTest, ConstrainedWidthSetsTheRoundedHeightAndChecksCustom)
{
    Run([](ProjDlog* dialog, RV_Wnd*) {
        // The box is already on when the dialog opens; the expected heights below depend on that.
        ASSERT_TRUE(dialog->ConstrainBox()->Value());
        Edit(dialog, dialog->WidthField(), 1000, ProjDlog::kWidthChanged);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 557);  // 1000 / 1.7942387 = 557.3
        EXPECT_EQ(CheckedCode(dialog->PresetPopup()), 4301);
        // Back to the preset's width: the preset is checked again, alone.
        Edit(dialog, dialog->WidthField(), 872, ProjDlog::kWidthChanged);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 486);
        EXPECT_EQ(CheckedCode(dialog->PresetPopup()), 4303);
        // CheckedCode stops at the first check mark, so Custom is asked for separately.
        EXPECT_FALSE(dialog->PresetPopup()->Menu()->IsChecked(4301));
    });
}

// With the box off, an edit changes one side and takes the new ratio from both: 800 / 480 = 1.667.
// Once the box is on again that ratio rules, so height 600 gives width 1000, and width 401 gives
// 240.6, shown as 241.
TEST_F(ProjDlogTest, FreeEditKeepsTheOtherSideAndSetsTheRatioForLaterConstrainedEdits)
{
    fDoc->SetShape(640, 480);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->ConstrainBox()->SetValue(false);
        Edit(dialog, dialog->WidthField(), 800, ProjDlog::kWidthChanged);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 480);
        EXPECT_FLOAT_EQ(dialog->AspectRatio(), 800.0f / 480.0f);
        dialog->ConstrainBox()->SetValue(true);
        Edit(dialog, dialog->HeightField(), 600, ProjDlog::kHeightChanged);
        EXPECT_EQ(dialog->WidthField()->IntValue(), 1000);
        Edit(dialog, dialog->WidthField(), 401, ProjDlog::kWidthChanged);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 241);  // 240.6
    });
}

// With a height of 0 the ratio would be 872 / 0, and with both sides 0 it would be 0 / 0. Either
// would spoil the next constrained edit, so the ratio must stay finite and above zero through both
// steps.
TEST_F(ProjDlogTest, AZeroSideKeepsTheRatioFinite)
{
    Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->ConstrainBox()->SetValue(false);
        Edit(dialog, dialog->HeightField(), 0, ProjDlog::kHeightChanged);
        Edit(dialog, dialog->WidthField(), 0, ProjDlog::kWidthChanged);
        EXPECT_TRUE(std::isfinite(dialog->AspectRatio()));
        EXPECT_GT(dialog->AspectRatio(), 0.0f);
        dialog->ConstrainBox()->SetValue(true);
        // Width 872 leads back to height 486, so the ratio from before the zeros is still the one
        // in use.
        Edit(dialog, dialog->WidthField(), 872, ProjDlog::kWidthChanged);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 486);
    });
}

TEST_F(ProjDlogTest, PresetsSetBothSidesAndTheRatioAndCustomDoesNothing)
{
    Run([](ProjDlog* dialog, RV_Wnd*) {
        // With the box off, the ratio checked below comes from the preset and not from a
        // constrained edit.
        dialog->ConstrainBox()->SetValue(false);
        dialog->PresetPopup()->SendMessage(4307);
        EXPECT_EQ(dialog->WidthField()->IntValue(), 1440);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 1080);
        EXPECT_FLOAT_EQ(dialog->AspectRatio(), 1440.0f / 1080.0f);
        EXPECT_EQ(CheckedCode(dialog->PresetPopup()), 4307);
        // Custom stands for the {0, 0} entry of the table. Applying it like the other presets
        // would wipe both sides, so it has to leave the sides and the ratio as they are.
        dialog->PresetPopup()->SendMessage(4301);
        EXPECT_EQ(dialog->WidthField()->IntValue(), 1440);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 1080);
        EXPECT_FLOAT_EQ(dialog->AspectRatio(), 1440.0f / 1080.0f);
    });
}

// Choosing a mode fills in the separation 0.02 and enables its field, while None, code 4360,
// empties and disables it. The last two codes go from None back to a mode, so the field has to
// come alive again.
TEST_F(ProjDlogTest, EveryStereoModeWritesTheStandardSeparation)
{
    // Without 3D the stereo menu is disabled, so it is allowed before the dialog opens.
    fDoc->SetAllow3D(true);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        for (int code : {4361, 4362, 4363, 4360, 4362}) {
            SCOPED_TRACE(code);
            // A value that neither branch expects goes in first, so the check can't pass on what
            // the previous round left in the field.
            dialog->SeparationField()->SetValue("0.5");
            dialog->StereoPopup()->SendMessage(code);
            const bool none = code == 4360;
            EXPECT_EQ(dialog->SeparationField()->IsEnabled(), !none);
            EXPECT_STREQ(dialog->SeparationField()->Value(), none ? "" : "0.02");
        }
    });
}

// Stereo settings stored in a document before the dialog opens on it.
struct StereoRow {
    const char* name;
    int mode;
    float separation;
    bool allow3D;
};

// Each row stores a mode other than 0, so None can only come from the separation or the missing
// 3D. The last row has a usable separation, 0.05, and fails on 3D alone.
const StereoRow kStereoNone[] = {
    {"zero separation", 1, 0.0f, true},
    {"negative separation", 2, -1.0f, true},
    {"no 3D", 3, 0.05f, false},
};

// The dialog shows such settings as None, and OK then writes None out in full: mode 0 and
// separation -1, whatever separation was stored before.
TEST_F(ProjDlogTest, StoredStereoWithoutSeparationOr3DOpensAsNoneAndStoresNone)
{
    for (const StereoRow& row : kStereoNone) {
        SCOPED_TRACE(row.name);
        fDoc->SetAllow3D(row.allow3D);
        fDoc->SetStereoMode(static_cast<QuroStereoMode>(row.mode));
        fDoc->SetStereoSeparation(row.separation);
        // A blur of 12 pixels at height 486 lies within the field's range, so OK is not refused on
        // its account.
        fDoc->SetDepthOfField(false, 2, 1, 12.0f / 486.0f);
        const int result = Run([&](ProjDlog* dialog, RV_Wnd*) {
            EXPECT_EQ(CheckedCode(dialog->StereoPopup()), 4360);
            EXPECT_FALSE(dialog->SeparationField()->IsEnabled());
            EXPECT_STREQ(dialog->SeparationField()->Value(), "");
            EXPECT_EQ(dialog->StereoPopup()->IsEnabled(), row.allow3D);
            dialog->SendMessage(MSG_OK);
        });
        EXPECT_EQ(result, MSG_OK);
        EXPECT_EQ(fDoc->StereoMode(), 0);
        EXPECT_FLOAT_EQ(fDoc->StereoSeparation(), -1.0f);
    }
}

// The menu codes are 4360 plus the stored mode, so mode 2 opens as 4362. Opening keeps the stored
// separation of 0.05; the standard 0.02 is written only when a mode is picked from the menu. OK
// takes what the field holds, here 0.03.
TEST_F(ProjDlogTest, StoredStereoOpensItsModeAndOkKeepsTheField)
{
    fDoc->SetAllow3D(true);
    fDoc->SetStereoMode(static_cast<QuroStereoMode>(2));
    fDoc->SetStereoSeparation(0.05f);
    fDoc->SetDepthOfField(false, 2, 1, 12.0f / 486.0f);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(CheckedCode(dialog->StereoPopup()), 4362);
        EXPECT_TRUE(dialog->SeparationField()->IsEnabled());
        EXPECT_FLOAT_EQ(dialog->SeparationField()->FloatValue(), 0.05f);
        dialog->SeparationField()->SetValue("0.03");
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(fDoc->StereoMode(), 2);
    EXPECT_FLOAT_EQ(fDoc->StereoSeparation(), 0.03f);
}

// An end frame of 0 is a value of its own and is not raised to the start frame, unlike other ends
// before the start.
TEST_F(ProjDlogTest, EndFrameZeroPassesAndIsStored)
{
    fDoc->SetEndFrame(0);
    fDoc->SetDepthOfField(true, 3, 0.5f, 12.0f / 486.0f);
    const int result = Run([](ProjDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->EndField()->IntValue(), 0);
        // The document keeps the blur as a fraction of the height and the field shows pixels: 12 /
        // 486 times 486 is 12.
        EXPECT_EQ(dialog->BlurField()->IntValue(), 12);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(result, MSG_OK);
    EXPECT_EQ(fDoc->EndFrameValue(), 0);
    float distance = 0, range = 0, blur = 0;
    EXPECT_TRUE(fDoc->GetDepthOfField(&distance, &range, &blur));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_FLOAT_EQ(range, 0.5f);
    EXPECT_FLOAT_EQ(blur, 12.0f / 486.0f);
}

TEST_F(ProjDlogTest, BlurRoundingToZeroOpensAsZeroAndTheFirstOkClampsItToOne)
{
    fDoc->SetDepthOfField(false, 2, 1, 0.0005f);  // 0.24 pixels
    // The first OK is refused (a later Cancel still ends the dialog), the second accepted.
    int result = Run([](ProjDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->BlurField()->IntValue(), 0);
        // Depth of field is off, so the field is disabled, yet OK still checks its value and
        // clamps it.
        EXPECT_FALSE(dialog->BlurField()->IsEnabled());
        dialog->SendMessage(MSG_OK);
        EXPECT_EQ(dialog->BlurField()->IntValue(), 1);
        dialog->SendMessage(MSG_CANCEL);
    });
    EXPECT_EQ(result, MSG_CANCEL);
    // Cancel stored nothing, so this dialog opens with a blur of 0 again. The first OK raises it
    // to 1 and is refused, and the second finds it in range and ends the dialog.
    result = Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->SendMessage(MSG_OK);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(result, MSG_OK);
    float blur = 0;
    fDoc->GetDepthOfField(nullptr, nullptr, &blur);
    EXPECT_FLOAT_EQ(blur, 1.0f / 486.0f);
}

// One value typed into one field, and what that field must show after OK.
struct ClampRow {
    const char* field;
    const char* typed;
    int shown;
};

// Each field alone out of range: OK refuses and shows the nearest bound.
const ClampRow kClampRows[] = {
    {"width", "7", 8},        {"width", "9001", 9000}, {"height", "3", 8},
    {"height", "9001", 9000}, {"end", "0", 0},         {"fps", "0", 1},
    {"fps", "121", 120},      {"noise", "129", 128},   {"blur", "300", 256},
};

TEST_F(ProjDlogTest, OutOfRangeFieldsAreClampedAndOkRefused)
{
    // The start is 5 so that the row with end 0 lies before it and passes only because 0 is
    // exempt. That row's OK stores end 0 in the document, which the rows after it then open with
    // and which passes there too.
    fDoc->SetStartFrame(5);
    fDoc->SetEndFrame(20);
    fDoc->SetDepthOfField(true, 2, 1, 12.0f / 486.0f);
    for (const ClampRow& row : kClampRows) {
        SCOPED_TRACE(std::string(row.field) + " " + row.typed);
        const int result = Run([&](ProjDlog* dialog, RV_Wnd*) {
            // A name that matches none of the others means the blur field, so a row for a further
            // field needs a branch of its own here.
            const std::string name = row.field;
            RV_TextControl* field = name == "width"    ? dialog->WidthField()
                                    : name == "height" ? dialog->HeightField()
                                    : name == "end"    ? dialog->EndField()
                                    : name == "fps"    ? dialog->FpsField()
                                    : name == "noise"  ? dialog->NoiseField()
                                                       : dialog->BlurField();
            // No change message is sent, so a width of 7 does not pull the height along and just
            // the one field is out of range.
            field->SetValue(row.typed);
            dialog->SendMessage(MSG_OK);
            EXPECT_EQ(field->IntValue(), row.shown);
        });
        // -99: the work ended and the dialog was still open.
        EXPECT_EQ(result, std::string(row.field) == "end" ? MSG_OK : -99);
    }
}

// The start frame is the lower bound for an end other than 0: 10 is raised to 30.
TEST_F(ProjDlogTest, AnEndBeforeTheStartIsRaisedToTheStart)
{
    fDoc->SetStartFrame(30);
    fDoc->SetEndFrame(40);
    fDoc->SetDepthOfField(false, 2, 1, 12.0f / 486.0f);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->EndField()->SetValue(10);
        dialog->SendMessage(MSG_OK);
        EXPECT_EQ(dialog->EndField()->IntValue(), 30);
    });
}

// The order of clamping and dividing shows in the blur. Height 5 is first raised to 8, and 16 / 8
// gives 2.0; dividing by the typed height would give 3.2.
TEST_F(ProjDlogTest, SaveAsDefaultsClampsFirstAndDividesTheBlurByTheStoredHeight)
{
    fDoc->SetDepthOfField(true, 4, 2, 12.0f / 486.0f);
    fDoc->SetBackCol({10, 20, 30, 255});
    fDoc->SetNoiseGrain(7);
    // Taken after the document is set up, so that any difference later comes from the dialog.
    const std::string before = DocText(fDoc.get());
    Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->ConstrainBox()->SetValue(false);
        dialog->WidthField()->SetValue(640);
        dialog->HeightField()->SetValue(5);
        dialog->BlurField()->SetValue(16);
        dialog->StylePopup(1)->SendMessage(ProjDlog::kStyleBase + 3);
        dialog->SendMessage(ProjDlog::kSaveDefaults);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 8);
        // The defaults are written as soon as the button's message is handled, so Cancel does not
        // take them back. The document itself stays as it was.
        dialog->SendMessage(MSG_CANCEL);
    });
    EXPECT_EQ(QuroGlobals::ProjWidth, 640);
    EXPECT_EQ(QuroGlobals::ProjHeight, 8);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjDofBlur, 2.0f);
    EXPECT_TRUE(QuroGlobals::ProjDofEnabled);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjDofDistance, 4.0f);
    EXPECT_FLOAT_EQ(QuroGlobals::ProjDofRange, 2.0f);
    EXPECT_EQ(QuroGlobals::ProjNoise, 7);
    EXPECT_EQ(QuroGlobals::ProjBackCol.r, 10);
    EXPECT_EQ(QuroGlobals::ProjRenderStyleLine, 3);
    EXPECT_EQ(DocText(fDoc.get()), before);
}

TEST_F(ProjDlogTest, RestoreDefaultsWritesTheFactoryValuesAndShowsThem)
{
    // These defaults are moved off their factory values first, so the checks at the end show that
    // the button wrote them.
    QuroGlobals::ProjWidth = 100;
    QuroGlobals::ProjEnable3D = false;
    QuroGlobals::ProjRenderStyleFill = 4;
    fDoc->SetShape(640, 480);
    fDoc->SetAllow3D(true);
    fDoc->SetStereoMode(static_cast<QuroStereoMode>(1));
    fDoc->SetStereoSeparation(0.1f);
    fDoc->SetDepthOfField(true, 5, 5, 0.1f);
    fDoc->SetExtraSWFFrame(true);
    fDoc->SetDepthSorted(true);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->SendMessage(ProjDlog::kRestoreDefaults);
        EXPECT_EQ(dialog->WidthField()->IntValue(), 872);
        EXPECT_EQ(dialog->HeightField()->IntValue(), 486);
        EXPECT_FLOAT_EQ(dialog->FpsField()->FloatValue(), 24.0f);
        EXPECT_EQ(dialog->StartField()->IntValue(), 1);
        EXPECT_EQ(dialog->EndField()->IntValue(), 240);
        EXPECT_EQ(dialog->BlurField()->IntValue(), 12);
        // The factory settings have depth of field off, which disables the blur field although it
        // still shows its 12 pixels.
        EXPECT_FALSE(dialog->BlurField()->IsEnabled());
        EXPECT_FALSE(dialog->DofBox()->Value());
        EXPECT_FALSE(dialog->DistanceSortBox()->IsEnabled());
        EXPECT_FALSE(dialog->ExtraSwfBox()->Value());
        EXPECT_EQ(CheckedCode(dialog->StereoPopup()), 4360);
        EXPECT_FALSE(dialog->SeparationField()->IsEnabled());
        EXPECT_EQ(CheckedCode(dialog->PresetPopup()), 4303);
        EXPECT_EQ(CheckedCode(dialog->StylePopup(0)), ProjDlog::kStyleBase);
        const rgb_color swatch = dialog->BackgroundSwatch()->Value();
        EXPECT_EQ(swatch.r, 234);
        EXPECT_EQ(swatch.g, 234);
        EXPECT_EQ(swatch.b, 234);
        EXPECT_FLOAT_EQ(dialog->AspectRatio(), 872.0f / 486.0f);
        dialog->SendMessage(MSG_CANCEL);
    });
    using G = QuroGlobals;
    // The dialog has been cancelled by now: the restored defaults remain, while the document keeps
    // its own width of 640.
    EXPECT_EQ(G::ProjWidth, 872);
    EXPECT_EQ(G::ProjHeight, 486);
    EXPECT_FLOAT_EQ(G::ProjFPS, 24.0f);
    EXPECT_EQ(G::ProjStart, 1);
    EXPECT_EQ(G::ProjEnd, 240);
    EXPECT_EQ(G::ProjBackCol.r, 234);
    EXPECT_EQ(G::ProjBackCol.a, 255);
    EXPECT_FLOAT_EQ(G::ProjDofBlur, 12.0f / 486.0f);
    EXPECT_TRUE(G::ProjEnable3D);
    EXPECT_EQ(G::ProjRenderStyleFill, 0);
    EXPECT_EQ(fDoc->Width(), 640);
}

// Touches the size, a style, the background and the stereo mode before cancelling. The saved text
// must match afterwards, so none of these may reach the document before OK.
TEST_F(ProjDlogTest, CancelLeavesTheDocumentTextUnchanged)
{
    const std::string before = DocText(fDoc.get());
    const int result = Run([](ProjDlog* dialog, RV_Wnd*) {
        dialog->PresetPopup()->SendMessage(4308);
        dialog->StylePopup(0)->SendMessage(ProjDlog::kStyleBase + 5);
        dialog->BackgroundSwatch()->SetValue({1, 2, 3, 255});
        // Setting the swatch's value is followed by the message a user's choice would send, so the
        // dialog's handling of a new background runs too.
        dialog->SendMessage(ProjDlog::kBackground);
        dialog->StereoPopup()->SendMessage(4361);
        dialog->SendMessage(MSG_CANCEL);
    });
    EXPECT_EQ(result, MSG_CANCEL);
    EXPECT_EQ(DocText(fDoc.get()), before);
}

TEST_F(ProjDlogTest, OkStoresEveryControlAndMarksTheDocumentChanged)
{
    fDoc->SetAllow3D(true);
    // Cleared after the set-up, which may itself mark the document, so that the flag checked at
    // the end comes from OK.
    fDoc->SetDirty(false);
    Run([](ProjDlog* dialog, RV_Wnd*) {
        // The preset comes first and sets the height to 720. OK divides the blur by this new
        // height, so 36 pixels are stored as 36 / 720 = 0.05 and not as a fraction of the old 486.
        dialog->PresetPopup()->SendMessage(4306);
        dialog->FpsField()->SetValue("30");
        dialog->StartField()->SetValue(2);
        dialog->EndField()->SetValue(50);
        dialog->DofBox()->SetValue(true);
        dialog->BlurField()->SetValue(36);
        dialog->NoiseField()->SetValue(9);
        dialog->DepthSortBox()->SetValue(true);
        dialog->DistanceSortBox()->SetValue(true);
        dialog->ExtraSwfBox()->SetValue(true);
        dialog->RandomnessBox()->SetValue(false);
        // Popups 0, 1 and 2 are the fill, line and layer styles, and the offset from kStyleBase is
        // the style number stored. A different number in each would show up popups that were
        // swapped.
        dialog->StylePopup(0)->SendMessage(ProjDlog::kStyleBase + 1);
        dialog->StylePopup(1)->SendMessage(ProjDlog::kStyleBase + 6);
        dialog->StylePopup(2)->SendMessage(ProjDlog::kStyleBase + 2);
        dialog->BackgroundSwatch()->SetValue({9, 8, 7, 255});
        // No separation is typed: picking the mode fills in 0.02, which OK then stores.
        dialog->StereoPopup()->SendMessage(4363);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(fDoc->Width(), 1280);
    EXPECT_EQ(fDoc->Height(), 720);
    EXPECT_FLOAT_EQ(fDoc->Fps(), 30.0f);
    EXPECT_EQ(fDoc->StartFrame(), 2);
    EXPECT_EQ(fDoc->EndFrameValue(), 50);
    float blur = 0;
    EXPECT_TRUE(fDoc->GetDepthOfField(nullptr, nullptr, &blur));
    EXPECT_FLOAT_EQ(blur, 36.0f / 720.0f);
    EXPECT_EQ(fDoc->NoiseGrain(), 9);
    EXPECT_TRUE(fDoc->IsDepthSorted());
    EXPECT_TRUE(fDoc->IsDistanceSorted());
    EXPECT_TRUE(fDoc->ExtraSWFFrame());
    const QuroRenderStyle* style = fDoc->GlobalRenderStyle();
    EXPECT_EQ(style->fFillStyle, 1);
    EXPECT_EQ(style->fLineStyle, 6);
    EXPECT_EQ(style->fLayerStyle, 2);
    EXPECT_FALSE(style->fMinimizeRandomness);
    EXPECT_EQ(fDoc->BackCol().r, 9);
    EXPECT_EQ(fDoc->StereoMode(), 3);
    EXPECT_FLOAT_EQ(fDoc->StereoSeparation(), 0.02f);
    EXPECT_TRUE(fDoc->IsDirty());
}

// The test's folder holds no preview file, so there is no preview document. Style and background
// messages must cope with that null, and the chosen style must still reach the document on OK.
TEST_F(ProjDlogTest, AMissingPreviewResourceIsSilent)
{
    Run([](ProjDlog* dialog, RV_Wnd*) {
        EXPECT_EQ(dialog->PreviewDoc(), nullptr);
        dialog->StylePopup(0)->SendMessage(ProjDlog::kStyleBase + 2);
        dialog->SendMessage(ProjDlog::kBackground);
        dialog->SendMessage(MSG_OK);
    });
    EXPECT_EQ(fDoc->GlobalRenderStyle()->fFillStyle, 2);
}

TEST_F(ProjDlogTest, ThePreviewTakesStylesAndBackgroundButNotTheRandomnessFlag)
{
    // The file has to be there before the dialog opens. Its place follows from the executable path
    // given in SetUp: app/bin/velmora looks in app/share/velmora.
    fFolder.Write("app/share/velmora/StylePreview.vlmr", velmoratest::SceneText(150, 150, 1, 2));
    fDoc->GlobalRenderStyle()->fLineStyle = 4;
    fDoc->SetBackCol({50, 60, 70, 255});
    Run([](ProjDlog* dialog, RV_Wnd*) {
        QuroDoc* preview = dialog->PreviewDoc();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GlobalRenderStyle()->fLineStyle, 4);
        EXPECT_EQ(preview->BackCol().r, 50);
        const bool flag = preview->GlobalRenderStyle()->fMinimizeRandomness;
        // The box is set to the opposite of the preview's flag, so the flag would visibly change
        // if the style choice below copied it along with the styles.
        dialog->RandomnessBox()->SetValue(!flag);
        dialog->StylePopup(2)->SendMessage(ProjDlog::kStyleBase + 2);
        EXPECT_EQ(preview->GlobalRenderStyle()->fLayerStyle, 2);
        EXPECT_EQ(preview->GlobalRenderStyle()->fMinimizeRandomness, flag);
        dialog->BackgroundSwatch()->SetValue({1, 2, 3, 255});
        dialog->SendMessage(ProjDlog::kBackground);
        EXPECT_EQ(preview->BackCol().b, 3);
        dialog->SendMessage(MSG_CANCEL);
    });
    // The changes reached the preview alone; after Cancel the document has the layer style and
    // background it had before.
    EXPECT_EQ(fDoc->GlobalRenderStyle()->fLayerStyle, 0);
    EXPECT_EQ(fDoc->BackCol().r, 50);
}

// Copies the preview file from the source tree to where the dialog looks for it, and so checks
// that the real file can be read and holds one layer.
TEST_F(ProjDlogTest, TheShippedPreviewDocumentLoads)
{
    std::ifstream in(std::string(treepaths::SourceDir()) + "/share/velmora/StylePreview.vlmr");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    fFolder.Write("app/share/velmora/StylePreview.vlmr", text.str());
    Run([](ProjDlog* dialog, RV_Wnd*) {
        QuroDoc* preview = dialog->PreviewDoc();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->CountLayers(), 1);
        dialog->SendMessage(MSG_CANCEL);
    });
}

TEST_F(ProjDlogTest, RoundingIsHalfAwayFromZero)
{
    const std::pair<float, int> rows[] = {{0.0f, 0},   {0.49f, 0},  {0.5f, 1},  {2.5f, 3},
                                          {-0.5f, -1}, {-2.5f, -3}, {-2.4f, -2}};
    for (const auto& row : rows)
        EXPECT_EQ(ProjDlog::Round(row.first), row.second) << row.first;
}

}  // namespace
