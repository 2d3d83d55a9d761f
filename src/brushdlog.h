// BrushDlog: the modal Brush Settings dialog of one style: picks the brush its strokes are stamped
// with from the loaded brushes and tunes the brush settings, with a live preview stroke. Only OK
// writes the style. Borrows the style and the brushes; owns its widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class BrushPicker;
class BrushPreview;
class M_Brush;
class M_Style;
class RV_CheckBox;
class RV_TextControl;

class BrushDlog : public RV_Dialog {
public:
    static constexpr int kRedrawPreview = 8701;

    BrushDlog(M_Style* style, RV_Wnd* owner);
    ~BrushDlog() override;

    void HandleMessage(RV_Message* message) override;
    // Loading shows the style's settings (angles in degrees, spacing in percent); storing writes the
    // brush name, its colour flag and every setting back, with or without a brush.
    void UpdateData(bool store) override;
    // Jitter 0..360 degrees, spacing 0..1000 percent; an outside value is put at its bound.
    bool ValidateData() override;

    // The picker's choice: null for none. Sets the controls to the brush's suggestions.
    void SelectBrush(M_Brush* brush);

    M_Brush* SelectedBrush() const { return fBrush; }
    BrushPicker* Picker() const { return fPicker; }
    BrushPreview* Preview() const { return fPreview; }
    RV_CheckBox* AlignBox() const { return fAlignBox; }
    RV_TextControl* JitterField() const { return fJitterField; }
    RV_TextControl* SpacingField() const { return fSpacingField; }
    RV_CheckBox* MinimizeRandomBox() const { return fMinimizeRandomBox; }
    RV_CheckBox* TintBox() const { return fTintBox; }

private:
    void RedrawPreview();

    M_Style* fStyle;                  // borrows
    M_Brush* fBrush;                  // borrows: an entry of QuroGlobals::BrushList, or null
    BrushPicker* fPicker;             // borrows: in the view tree
    RV_CheckBox* fAlignBox;           // borrows
    RV_TextControl* fJitterField;     // borrows; degrees
    RV_TextControl* fSpacingField;    // borrows; percent
    RV_CheckBox* fMinimizeRandomBox;  // borrows
    RV_CheckBox* fTintBox;            // borrows
    BrushPreview* fPreview;           // borrows
};
