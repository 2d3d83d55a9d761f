// TextDlog: the modal Insert Text dialog. It edits the application-wide Insert Text settings (text,
// font index and name, fill, stroke, one shape, centred) and shows the text in the chosen font.
// Owns its widgets through the dialog's layer; borrows the document.
#pragma once

#include "rv_widgets/rv_dialog.h"

class QuroDoc;
class RV_CheckBox;
class RV_FontPreview;
class RV_TextControl;
class RV_TextList;

class TextDlog : public RV_Dialog {
public:
    // The codes of its widgets: the text was edited or a font chosen, Fill and Stroke toggled.
    static constexpr int kTextChanged = 4703;
    static constexpr int kFillToggled = 4701;
    static constexpr int kStrokeToggled = 4702;

    // The widgets, and the fonts of the text builder's table listed alphabetically.
    TextDlog(QuroDoc* doc, RV_Wnd* owner);

    // Loading fills the widgets from the settings, selects the remembered font (clamped to the
    // list), selects the whole text and focuses it; storing puts all seven settings back.
    void UpdateData(bool save) override;
    bool ValidateData() override { return true; }
    void HandleMessage(RV_Message* message) override;

    RV_TextControl* TextField() const { return fText; }
    RV_CheckBox* FillBox() const { return fFill; }
    RV_CheckBox* StrokeBox() const { return fStroke; }
    RV_CheckBox* OneShapeBox() const { return fOneShape; }
    RV_CheckBox* CenterBox() const { return fCenterH; }
    RV_TextList* FontList() const { return fFontList; }
    RV_FontPreview* Preview() const { return fPreview; }

private:
    // The preview takes the field's text and the selected font's name, and is drawn again.
    void UpdatePreview();

    QuroDoc* fDoc;          // borrows
    RV_TextControl* fText;  // borrows: in the view tree (so do the rest)
    RV_CheckBox* fFill;
    RV_CheckBox* fStroke;
    RV_CheckBox* fOneShape;
    RV_CheckBox* fCenterH;
    RV_TextList* fFontList;
    RV_FontPreview* fPreview;
};
