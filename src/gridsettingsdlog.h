// GridSettingsDlog: the modal Grid Settings dialog: the editing views' grid spacing, which turns the
// grid on. Changes application-wide settings only (no undo step); owns its widgets through the
// dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class GridSettingsDlog : public RV_Dialog {
public:
    explicit GridSettingsDlog(RV_Wnd* owner);
    ~GridSettingsDlog() override;

    // Loading shows QuroGlobals::GridSize; storing sets it (whole pixels) and QuroGlobals::GridOn.
    void UpdateData(bool store) override;
    // The spacing 1 to 1024; outside it the field takes the nearest bound.
    bool ValidateData() override;

    RV_TextControl* SpacingField() const { return fSpacing; }

private:
    RV_TextControl* fSpacing;  // borrows: in the view tree
};
