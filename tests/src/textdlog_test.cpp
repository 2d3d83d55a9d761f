// The Insert Text dialog on the headless backend: what it shows on opening, Fill and Stroke never
// both off, the preview following the field and the font list, and the main layer's 3150 storing
// the settings and building the text on OK, changing nothing on Cancel.
#include "src/textdlog.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/genericprogress.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/rv_fontpreview.h"
#include "src/textobj.h"
#include "tests/src/tool_window_fixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace textdlog_test {

namespace {

// The face name as it stands in the dialog's font list, not a file name. SetUp skips the tests
// when the file of this font is absent, so they may choose it by name.
constexpr const char* kDejaVu = "DejaVu Sans Book";

// Runs the dialog against state shared by the whole program: the text settings, the FreeType
// handle and the font table. SetUp prepares the last two and TearDown puts the settings back, so
// no test depends on which one ran before it.
class TextDlogTest : public ToolWindowTest {
protected:
    void SetUp() override
    {
        // A skip or fatal assertion in the base only leaves the base's own function. Its outcome
        // is therefore tested before the lines below go on to use the document.
        ToolWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            GTEST_SKIP() << "fonts-dejavu-core is not installed (tools/install-deps)";
        // The application opens FreeType at start-up; the test world has no start-up.
        fOwnLibrary = gFTLibrary == nullptr;
        if (fOwnLibrary) {
            ASSERT_EQ(FT_Init_FreeType(&gFTLibrary), 0);
        }
        // An earlier test of this program may have built the table without FreeType: it lists
        // nothing then, and is built again.
        if (TextObj::gFontTablesReady && TextObj::gNumFonts == 0)
            TextObj::gFontTablesReady = false;
        // The cast gives null when the selected layer is of another kind. The assertion then keeps
        // the test body from running, so the tests use fLayer unchecked.
        fLayer = dynamic_cast<MeshLayer*>(Doc()->SelLayer());
        ASSERT_NE(fLayer, nullptr);
    }
    // GoogleTest calls this after a skipped SetUp too. fOwnLibrary is still false when the skip
    // came first, and the FreeType handle is then left alone.
    void TearDown() override
    {
        Quro::SetDefaultSettings();
        QuroGlobals::InsertText_FontName = "";
        ToolWindowTest::TearDown();
        // A library that was already open when SetUp ran belongs to someone else and stays open.
        if (fOwnLibrary) {
            FT_Done_FreeType(gFTLibrary);
            // The next SetUp opens a library only when it finds null here. A stale pointer would
            // be taken for a live library.
            gFTLibrary = nullptr;
        }
    }
    // The dialog of the modal window the work runs in.
    static TextDlog* DialogOf(RV_Wnd* wnd)
    {
        // Searches from the highest index down and gives null when no layer is a TextDlog, so
        // callers assert the result first.
        for (int i = wnd->CountLayers() - 1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<TextDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    // A snapshot of the seven settings. The strings are copies, so a later change to the globals
    // cannot alter a snapshot taken before it.
    struct Settings {
        std::string text, fontName;
        int font;
        bool fill, stroke, oneFill, centerH;
    };
    static Settings Current()
    {
        // Aggregate initialisation goes by position, so this order must match the members of
        // Settings. Swapping two of the bools would still compile.
        return {QuroGlobals::InsertText_Text.Buffer(), QuroGlobals::InsertText_FontName.Buffer(),
                QuroGlobals::InsertText_Font,          QuroGlobals::InsertText_Fill,
                QuroGlobals::InsertText_Stroke,        QuroGlobals::InsertText_OneFill,
                QuroGlobals::InsertText_CenterH};
    }

    MeshLayer* fLayer = nullptr;
    bool fOwnLibrary = false;
};

TEST_F(TextDlogTest, OpeningShowsTheSettingsWithTheTextSelected)
{
    QuroGlobals::InsertText_Text = "Hello";
    QuroGlobals::InsertText_Fill = false;
    QuroGlobals::InsertText_Stroke = true;
    QuroGlobals::InsertText_OneFill = false;
    QuroGlobals::InsertText_CenterH = true;
    QuroGlobals::InsertText_Font = 1 << 20;  // beyond the list: the last font
    bool seen = false;
    // The dialog is modal, so its checks are handed over before the message is sent and run inside
    // SendMessage. A failed ASSERT in here leaves only the lambda; seen tells the test body that
    // the dialog was really reached.
    During([&](RV_Wnd* wnd) {
        TextDlog* dialog = DialogOf(wnd);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        // The selection first: reading the value back from a native field places the caret anew.
        const int anchor = dialog->TextField()->Anchor();
        const int caret = dialog->TextField()->Caret();
        // Either end of a selection may be the anchor, so the two are ordered first. All five
        // letters of "Hello" selected gives 0 and 5.
        EXPECT_EQ(std::min(anchor, caret), 0);
        EXPECT_EQ(std::max(anchor, caret), 5);
        EXPECT_STREQ(dialog->TextField()->Value(), "Hello");
        EXPECT_TRUE(dialog->TextField()->IsFocused());
        EXPECT_FALSE(dialog->FillBox()->Value());
        EXPECT_TRUE(dialog->StrokeBox()->Value());
        EXPECT_FALSE(dialog->OneShapeBox()->Value());
        EXPECT_TRUE(dialog->CenterBox()->Value());
        RV_TextList* list = dialog->FontList();
        ASSERT_EQ(list->CountItems(), TextObj::gNumFonts);
        EXPECT_EQ(list->SelItem(), list->CountItems() - 1);
        for (int i = 1; i < list->CountItems(); ++i)
            EXPECT_LE(std::string(list->GetItem(i - 1)), std::string(list->GetItem(i)));
        EXPECT_EQ(dialog->Preview()->PreviewText(), "Hello");
        EXPECT_EQ(dialog->Preview()->FontName(), list->SelItemLabel());
        EXPECT_EQ(dialog->Preview()->Shape().y, 64);
        // Typing and choosing a font reach the preview.
        dialog->TextField()->SetValue("Ag");
        // The test hands the dialog the change message itself, so the check covers the handler and
        // not whether the field sends it.
        RV_Message edited(TextDlog::kTextChanged);
        dialog->HandleMessage(&edited);
        EXPECT_EQ(dialog->Preview()->PreviewText(), "Ag");
        ASSERT_TRUE(list->SetSelItem(kDejaVu, true));
        dialog->HandleMessage(&edited);
        EXPECT_EQ(dialog->Preview()->FontName(), kDejaVu);
        fBackend.KeyDown(wnd, kEscape);
    });
    fMain->SendMessage(kInsertTextMsg);
    EXPECT_TRUE(seen);
}

// One click on one box. The test sets both boxes to the state right after the click, then sends
// the clicked box's message.
struct ToggleRow {
    const char* name;
    bool fill, stroke;  // after the click
    int code;           // the box clicked
    bool fillAfter, strokeAfter;
};

TEST_F(TextDlogTest, FillAndStrokeAreNeverBothOff)
{
    // When a click leaves both off, the box that was not clicked comes on: fill switched off with
    // stroke off ends as fill off, stroke on. The other three rows must pass through unchanged.
    const ToggleRow rows[] = {
        {"fill off while stroke is off", false, false, TextDlog::kFillToggled, false, true},
        {"stroke off while fill is off", false, false, TextDlog::kStrokeToggled, true, false},
        {"fill off, stroke on", false, true, TextDlog::kFillToggled, false, true},
        {"stroke off, fill on", true, false, TextDlog::kStrokeToggled, true, false},
        {"both on", true, true, TextDlog::kFillToggled, true, true},
    };
    // Built directly, without the modal loop. One dialog serves all rows because each row sets
    // both boxes anew.
    auto dialog = std::make_unique<TextDlog>(Doc(), fWnd);
    for (const ToggleRow& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->FillBox()->SetValue(row.fill);
        dialog->StrokeBox()->SetValue(row.stroke);
        RV_Message toggled(row.code);
        dialog->HandleMessage(&toggled);
        EXPECT_EQ(dialog->FillBox()->Value(), row.fillAfter);
        EXPECT_EQ(dialog->StrokeBox()->Value(), row.strokeAfter);
    }
}

TEST_F(TextDlogTest, CancelKeepsAllSevenSettingsAndTheLayer)
{
    // A name that differs from the font chosen below, so a font name stored despite Escape would
    // show.
    QuroGlobals::InsertText_FontName = "Before";
    const Settings before = Current();
    const int shapes = fLayer->Mesh()->GetNumShapes();
    During([&](RV_Wnd* wnd) {
        TextDlog* dialog = DialogOf(wnd);
        ASSERT_NE(dialog, nullptr);
        dialog->TextField()->SetValue("Changed");
        dialog->FillBox()->SetValue(false);
        dialog->StrokeBox()->SetValue(true);
        dialog->OneShapeBox()->SetValue(false);
        dialog->CenterBox()->SetValue(false);
        dialog->FontList()->SetSelItem(kDejaVu, true);
        fBackend.KeyDown(wnd, kEscape);
    });
    fMain->SendMessage(kInsertTextMsg);
    const Settings after = Current();
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.fontName, before.fontName);
    EXPECT_EQ(after.font, before.font);
    EXPECT_EQ(after.fill, before.fill);
    EXPECT_EQ(after.stroke, before.stroke);
    EXPECT_EQ(after.oneFill, before.oneFill);
    EXPECT_EQ(after.centerH, before.centerH);
    EXPECT_EQ(fLayer->Mesh()->GetNumShapes(), shapes);
}

TEST_F(TextDlogTest, OkStoresTheSettingsAndBuildsTheTextIntoTheLayer)
{
    const int shapes = fLayer->Mesh()->GetNumShapes();
    int row = -1;
    During([&](RV_Wnd* wnd) {
        TextDlog* dialog = DialogOf(wnd);
        ASSERT_NE(dialog, nullptr);
        dialog->TextField()->SetValue("Hi");
        // With this off, "Hi" must add two shapes: a layer of 3 goes to 5. The dot and stem of the
        // i count as one.
        dialog->OneShapeBox()->SetValue(false);
        ASSERT_TRUE(dialog->FontList()->SetSelItem(kDejaVu, true));
        // The row depends on the fonts installed, so it is read from the list and compared with
        // the stored index after the dialog has closed.
        row = dialog->FontList()->SelItem();
        fBackend.KeyDown(wnd, kReturn);
    });
    fMain->SendMessage(kInsertTextMsg);
    EXPECT_EQ(QuroGlobals::InsertText_Text, "Hi");
    EXPECT_EQ(QuroGlobals::InsertText_FontName, kDejaVu);
    EXPECT_EQ(QuroGlobals::InsertText_Font, row);
    EXPECT_FALSE(QuroGlobals::InsertText_OneFill);
    // One filled shape per letter, undoable; the progress box has left the window.
    EXPECT_EQ(fLayer->Mesh()->GetNumShapes(), shapes + 2);
    EXPECT_TRUE(Doc()->IsUndoable());
    EXPECT_EQ(GenericProgress::This, nullptr);
}

TEST_F(TextDlogTest, InsertTextIsOfferedForVectorLayersOnly)
{
    fMain->UpdateMenus();
    EXPECT_TRUE(fMain->GetMenuBar()->Menu(2)->IsEnabled(3150));
    // The same menu item must now be off. UpdateMenus runs again before the second look, and
    // fLayer is not used past this point.
    fWnd->OnFileClose();
    fMain->UpdateMenus();
    EXPECT_FALSE(fMain->GetMenuBar()->Menu(2)->IsEnabled(3150));
}

}  // namespace

}  // namespace textdlog_test
