// DisplayPopup: the display quality pop-up of the control bar: five presets and ten check boxes,
// one per bit of the quality flag word of the current editing view (or of the application without
// one). Borrows the main layer; owns its widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class MainLayer;
class RV_CheckBox;

class DisplayPopup : public RV_Dialog {
public:
    static constexpr int kBoxes = 10;
    // The bit each check box stands for, top to bottom.
    static const int kQualityBits[kBoxes];
    // The flag words of the presets 4001 (Wireframe) to 4005 (Preview).
    static const int kQualityPresets[5];
    static constexpr int kFirstPreset = 4001;
    static constexpr int kBoxToggled = 4006;

    explicit DisplayPopup(MainLayer* mainLayer);

    // Loading (false) reads the main layer's flags into the boxes; storing does nothing, since every
    // change is applied at once.
    void UpdateData(bool store) override;
    // 4001 to 4005 apply a preset, 4006 the boxes as they stand; both clear bit 0x001 of the
    // application's flags and send 1003 on (background repainted, views redrawn).
    void HandleMessage(RV_Message* message) override;

    static void UpdateCheckbox(RV_CheckBox* box, int value);
    RV_CheckBox* Box(int index) const { return index >= 0 && index < kBoxes ? fBoxes[index] : nullptr; }
    int WorkingFlags() const { return fFlags; }

private:
    void Apply(int flags);

    MainLayer* fMainLayer;        // borrows
    int fFlags;                   // working copy of the flag word
    RV_CheckBox* fBoxes[kBoxes];  // borrows: in the view tree
};
