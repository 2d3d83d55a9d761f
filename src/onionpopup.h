// OnionPopup: the pop-up under the Timeline palette's Onionskins button: switches onion skins on and
// off, makes them follow the current frame or the selected layer only, and clears their frames.
// Edits the palette's onion globals; borrows the palette, which forwards codes it does not handle.
#pragma once

#include "rv_widgets/rv_dialog.h"

class RV_Button;
class RV_CheckBox;
class TimelineWnd;

class OnionPopup : public RV_Dialog {
public:
    static constexpr int kEnableCode = 7002;
    static constexpr int kRelativeCode = 7003;
    static constexpr int kSelLayerCode = 7004;
    static constexpr int kClearAllCode = 7005;

    explicit OnionPopup(TimelineWnd* timeline);
    ~OnionPopup() override;

    // Switching on or off clears every onion frame first.
    void HandleMessage(RV_Message* message) override;
    // Loading shows the globals; the two options and Clear All are live only while onions are on
    // (Clear All also needs a frame in use). Storing does nothing: the boxes act at once.
    void UpdateData(bool store) override;

    RV_CheckBox* EnableBox() const { return fEnable; }
    RV_CheckBox* RelativeBox() const { return fRelative; }
    RV_CheckBox* SelLayerBox() const { return fSelLayer; }
    RV_Button* ClearAllButton() const { return fClearAll; }

private:
    TimelineWnd* fTimeline;  // borrows
    RV_CheckBox* fEnable;    // borrows: in the view tree
    RV_CheckBox* fRelative;  // borrows
    RV_CheckBox* fSelLayer;  // borrows
    RV_Button* fClearAll;    // borrows
};
