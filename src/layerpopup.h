// LayerPopup: the quick-settings pop-up of the Layers palette's selected row: the layer's name, its
// eye-independent visibility, hidden-in-editing and don't-render states and its own display quality
// bits, applied as one undo step when the pop-up closes. Borrows the document; owns its widgets
// through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class QuroDoc;
class RV_CheckBox;
class RV_TextControl;

class LayerPopup : public RV_Dialog {
public:
    static constexpr int kQualityBoxes = 10;
    // The quality bit of each Details box, first column then second.
    static const int kQualityBits[kQualityBoxes];

    LayerPopup();

    void SetDoc(QuroDoc* doc) { fDoc = doc; }
    // Loading reads the selected layer; storing writes it back only when something differs, after
    // recording an undo step; both end with 1001 and 1006 when storing.
    void UpdateData(bool store) override;
    static void UpdateCheckbox(RV_CheckBox* box, int value);

    RV_TextControl* NameField() const { return fName; }
    RV_CheckBox* VisibleBox() const { return fVisible; }
    RV_CheckBox* HiddenBox() const { return fHidden; }
    RV_CheckBox* DontRenderBox() const { return fDontRender; }
    RV_CheckBox* QualityBox(int i) const { return i >= 0 && i < kQualityBoxes ? fQuality[i] : nullptr; }

private:
    QuroDoc* fDoc;          // borrows; may be null
    RV_TextControl* fName;  // borrows: in the view tree
    RV_CheckBox* fVisible;
    RV_CheckBox* fHidden;
    RV_CheckBox* fDontRender;
    RV_CheckBox* fQuality[kQualityBoxes];
};
