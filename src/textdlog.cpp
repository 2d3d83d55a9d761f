/*
 * Builds the widgets of the Insert Text dialog and moves values between them and the InsertText
 * settings in QuroGlobals. UpdateData(false) fills the widgets and draws the preview. Later edits
 * reach HandleMessage as widget codes, which refresh the preview or keep Fill and Stroke
 * consistent. Here the settings are written in UpdateData(true) alone, so edits live in the
 * widgets until then.
 */
#include "src/textdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/dialog_buttons.h"
#include "src/scripting/rv_fontpreview.h"
#include "src/textobj.h"

#include <algorithm>

namespace {

constexpr unsigned kTextdlogFlags = 3;
constexpr unsigned kStretch = 3;
constexpr unsigned kTextdlogFarSide = 2;

}  // namespace

TextDlog::TextDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/InsertText/Title=Insert Text"), owner, kTextdlogFlags), fDoc(doc)
{
    RestoreLocation("TextDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kTextdlogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kTextdlogFlags);

    layout->PushV(0, 8, RV_Point(0, 0), kTextdlogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kTextdlogFlags);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/InsertText/Text=Text"), 0, kTextdlogFlags), 0,
                     0);
    // The field and the font list below share kTextChanged, so one case in HandleMessage refreshes
    // the preview for both.
    fText = new RV_TextControl(400, "", kTextChanged, FIELD_TEXT, kTextdlogFlags);
    fText->SetConstantMessages(true);
    layout->AddChild(fText, 0, 0);
    layout->Pop();
    fFill = new RV_CheckBox(QuroAppString("/Dialogs/InsertText/Fill=Fill"), kFillToggled, kTextdlogFlags);
    layout->AddChild(fFill, 0, 0);
    fStroke =
        new RV_CheckBox(QuroAppString("/Dialogs/InsertText/Stroke=Stroke"), kStrokeToggled, kTextdlogFlags);
    layout->AddChild(fStroke, 0, 0);
    // This box and the centring box carry code 0, which no case in HandleMessage names; they take
    // no part in the preview or the Fill and Stroke rule.
    fOneShape = new RV_CheckBox(QuroAppString("/Dialogs/InsertText/CreateOneShape=Create one shape"), 0,
                                kTextdlogFlags);
    layout->AddChild(fOneShape, 0, 0);
    fCenterH = new RV_CheckBox(QuroAppString("/Dialogs/InsertText/CenterText=Center text horizontally"), 0,
                               kTextdlogFlags);
    layout->AddChild(fCenterH, 0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/InsertText/CurrentFillColor=Text will be created in "
                                        "the current fill color/style."),
                          0, kTextdlogFlags),
        0, 0);
    fPreview = WF_FontPreview(64, 64);
    layout->AddChild(fPreview, kStretch, 0);
    // Closes the left column, so the padding and the font list land beside it in the outer row.
    // Each Push here needs its Pop, or the OK and Cancel row would end up inside a nested box.
    layout->Pop();

    layout->AddPadding(16);
    fFontList = new RV_TextList(kTextChanged, kTextdlogFlags);
    fFontList->SetShape(200, 256);
    layout->AddChild(fFontList, 0, 0);
    layout->Pop();

    AddOkCancelRow(this, layout, kTextdlogFarSide);
    SetPreFocusView(fText);

    // Must run before the loop, which reads the count and names it prepares.
    TextObj::BuildFontTables();
    for (int i = 0; i < TextObj::gNumFonts; ++i)
        fFontList->AddItemAlphabetically(static_cast<const char*>(TextObj::gFontNames[i]), false);
}

void TextDlog::UpdateData(bool save)
{
    if (save) {
        QuroGlobals::InsertText_Text = fText->Value();
        QuroGlobals::InsertText_Fill = fFill->Value();
        QuroGlobals::InsertText_Stroke = fStroke->Value();
        QuroGlobals::InsertText_OneFill = fOneShape->Value();
        QuroGlobals::InsertText_CenterH = fCenterH->Value();
        // This is a position in the alphabetical list, not an index into gFontNames, so the font's
        // name is stored along with it.
        QuroGlobals::InsertText_Font = fFontList->SelItem();
        const char* label = fFontList->SelItemLabel();
        QuroGlobals::InsertText_FontName = label ? label : "";
        return;
    }
    fText->SetValue(QuroGlobals::InsertText_Text.Buffer());
    fFill->SetValue(QuroGlobals::InsertText_Fill);
    fStroke->SetValue(QuroGlobals::InsertText_Stroke);
    fOneShape->SetValue(QuroGlobals::InsertText_OneFill);
    fCenterH->SetValue(QuroGlobals::InsertText_CenterH);
    // With an empty list the upper bound would be -1, below the lower bound 0, which std::clamp
    // does not allow. With 40 fonts, a remembered 57 selects 39 and a -1 selects 0.
    if (fFontList->CountItems() > 0)
        fFontList->SetSelItem(std::clamp(QuroGlobals::InsertText_Font, 0, fFontList->CountItems() - 1), true);
    UpdatePreview();
    // Focusing moves the caret, so the whole text is selected afterwards.
    fText->Focus(true);
    fText->SelectAll();
}

void TextDlog::UpdatePreview()
{
    fPreview->SetPreviewText(fText->Value());
    const char* label = fFontList->SelItemLabel();
    fPreview->SetFontName(label ? label : "");
    fPreview->Refresh();
}

void TextDlog::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kTextChanged:
            UpdatePreview();
            return;
        case kFillToggled:
            // At least one of the two stays on: clearing Fill while Stroke is off turns Stroke on.
            // The next case mirrors this.
            if (!fFill->Value() && !fStroke->Value())
                fStroke->SetValue(true);
            return;
        case kStrokeToggled:
            if (!fFill->Value() && !fStroke->Value())
                fFill->SetValue(true);
            return;
        default:
            RV_Dialog::HandleMessage(message);
    }
}
