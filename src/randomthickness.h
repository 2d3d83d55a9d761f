// RandomThickness: the modal Random Line Width dialog: gives each selected point of the selected
// vector layer a random width between a minimum and a maximum (pixels), keyed at the current
// frame and applied live while the fields change; OK keeps it, Cancel undoes the one step recorded
// when the dialog was built. Borrows the document; owns its widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class QuroDoc;

class RandomThickness : public RV_Dialog {
public:
    static constexpr int kApply = 6601;

    // The last applied range in pixels, for the next opening; 2 and 8 at start-up.
    static float gMin;
    static float gMax;

    // Records the undo step for the selected layer and marks the document changed.
    RandomThickness(QuroDoc* doc, RV_Wnd* owner);
    ~RandomThickness() override;

    void HandleMessage(RV_Message* message) override;
    // Loading shows gMin and gMax and applies them at once; storing applies the fields' range.
    void UpdateData(bool store) override;
    // Minimum 0..255, then maximum from the minimum to 256.
    bool ValidateData() override;
    // Cancel undoes the step recorded at construction.
    void OnEndDialog(int code) override;

    RV_TextControl* MinField() const { return fMinField; }
    RV_TextControl* MaxField() const { return fMaxField; }
    int Seed() const { return fSeed; }
    void SetSeed(int seed) { fSeed = seed; }

private:
    QuroDoc* fDoc;              // borrows
    RV_TextControl* fMinField;  // borrows: in the view tree
    RV_TextControl* fMaxField;  // borrows
    int fSeed;                  // drawn once per dialog; every application restarts from it
};
