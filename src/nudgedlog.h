// NudgeDlog: the modal Physics Nudge dialog: keys one push vector, (amount, 0) turned by the
// direction, on every selected layer at the current frame, with one undo step for all of them. The
// last direction and amount are kept for the rest of the process. Borrows the document; owns its
// widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class QuroDoc;
class RV_AngleWidget;

class NudgeDlog : public RV_Dialog {
public:
    // The values the dialog shows next: radians, 0 at start; the amount, 2 at start. Not saved.
    static float fSavedDirection;
    static float fSavedMagnitude;

    NudgeDlog(QuroDoc* doc, RV_Wnd* owner);
    ~NudgeDlog() override;

    // Loading shows the saved direction and amount; storing saves them and keys the layers.
    void UpdateData(bool store) override;
    // The amount 0.01 to 1000; outside it the field takes the nearest bound.
    bool ValidateData() override;

    RV_AngleWidget* DirectionWidget() const { return fDirection; }
    RV_TextControl* AmountField() const { return fAmount; }

private:
    QuroDoc* fDoc;               // borrows
    RV_AngleWidget* fDirection;  // borrows: in the view tree
    RV_TextControl* fAmount;     // borrows
};
