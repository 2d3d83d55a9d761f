// BrushPicker: the grid of the loaded brushes in the Brush Settings dialog, a "None" cell first,
// then one 32-pixel cell per brush of QuroGlobals::BrushList, 10 cells a row. Borrows the dialog.
#pragma once

#include "rv_platform/rv_view.h"

class BrushDlog;

class BrushPicker : public RV_View {
public:
    static constexpr int kCell = 32;
    static constexpr int kPerRow = 10;

    explicit BrushPicker(BrushDlog* dialog);
    ~BrushPicker() override;

    // Rows for `brushes` brushes and the "None" cell: at least one.
    static int Rows(int brushes);
    // The cell under a view point: 0 "None", k + 1 brush k; -1 outside the grid's columns.
    static int CellAt(RV_Point where);

    void InitBackground() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;

private:
    BrushDlog* fDialog;  // borrows: the dialog holding the picker
};
