// BrushPreview: the 160 x 120 sample stroke of the Brush Settings dialog, an S curve drawn with the
// brush and settings the dialog's controls show at the moment. Borrows the dialog.
#pragma once

#include "rv_platform/rv_view.h"

class BrushDlog;

class BrushPreview : public RV_View {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    explicit BrushPreview(BrushDlog* dialog);
    ~BrushPreview() override;

    void InitBackground() override;

private:
    BrushDlog* fDialog;  // borrows: the dialog holding the preview
};
