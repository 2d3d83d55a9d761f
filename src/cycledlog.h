// CycleDlog: the modal Cycle Interpolation dialog: the selected keys cycle back to an exact frame
// (Absolute) or by a number of frames (Relative). Borrows the caller's two integers; on OK the one
// not chosen becomes -1.
#pragma once

#include "rv_widgets/rv_dialog.h"

class RV_RadioButton;
class RV_TextControl;

class CycleDlog : public RV_Dialog {
public:
    static constexpr int kMaxFramesBack = 1000000;

    CycleDlog(RV_Wnd* parent, int* framesBack, int* targetFrame);
    ~CycleDlog() override;

    // Loading selects Absolute and shows the target frame.
    void UpdateData(bool store) override;
    // Relative needs 1 .. kMaxFramesBack (the field takes the nearest bound otherwise); Absolute
    // takes any value.
    bool ValidateData() override;

    RV_RadioButton* AbsoluteButton() const { return fAbsolute; }
    RV_RadioButton* RelativeButton() const { return fRelative; }
    RV_TextControl* ValueField() const { return fValueField; }

private:
    int* fFramesBack;             // borrows
    int* fTargetFrame;            // borrows
    RV_RadioButton* fAbsolute;    // borrows: in the view tree
    RV_RadioButton* fRelative;    // borrows
    RV_TextControl* fValueField;  // borrows
};
