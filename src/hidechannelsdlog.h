// HideChannelsDlog: the modal Timeline Settings dialog: the interpolation new keys get and which
// channels (by id, for every layer) the timeline shows, offered from the selected layer's list.
// Borrows the document and the layer; writes the timeline's shown-channel table on OK.
#pragma once

#include "rv_widgets/rv_dialog.h"

class QuroDoc;
class QuroLayer;
class RV_CheckBox;
class RV_PopupMenu;

class HideChannelsDlog : public RV_Dialog {
public:
    static constexpr int kAll = 6901;
    static constexpr int kNone = 6902;
    static constexpr int kRows = 150;  // the shown-channel table's size: ids 10000 to 10149
    static constexpr int kFirstID = 10000;

    HideChannelsDlog(QuroDoc* doc, RV_Wnd* owner);
    ~HideChannelsDlog() override;

    void HandleMessage(RV_Message* message) override;
    // Loading ticks the default interpolation's item and each row from the table; storing writes
    // both back (rows of ids outside the table are not stored).
    void UpdateData(bool store) override;

    // Interpolation item code (6903 to 6909) of a mode and back; other modes show Smooth.
    static int ItemOfMode(int mode);
    static int ModeOfItem(int code);

    RV_PopupMenu* InterpolationPopup() const { return fInterp; }
    RV_CheckBox* ChannelBox(int row) const { return row >= 0 && row < kRows ? fBoxes[row] : nullptr; }
    int ChannelID(int row) const { return row >= 0 && row < kRows ? fIDs[row] : 0; }

private:
    QuroDoc* fDoc;                    // borrows
    QuroLayer* fLayer;                // borrows: selected at opening
    RV_PopupMenu* fInterp;            // borrows: in the view tree
    RV_CheckBox* fBoxes[kRows] = {};  // borrows; null past the layer's channel count
    int fIDs[kRows] = {};
};
