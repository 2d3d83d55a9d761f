// RV_ToolBar: a grid of up to 32 image buttons drawn from four strip images of the same layout
// (normal, pressed, disabled, roll-over), as push, radio or toggle buttons with tooltips and an
// optional roll-over handler. Owns its tooltip and tip texts; borrows the four images (which must
// outlive it) and the roll-over handler.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tooltip.h"

// Cells are numbered row by row (cell = column + row x columns). A cell's rectangle is both its
// place in the bar and its source in each strip; when the columns do not divide the image width,
// cells are one pixel wider (overlapping by one), the last one kept inside the image; rows alike.
//
// A press: down over an enabled button (not a radio button that is on) shows it pressed, or, with
// ActivateOnMouseDown, acts at once for radio and toggle buttons; up over the pressed cell acts.
// Acting: a radio button turns on (and the others off), a toggle flips; then its code is sent.
class RV_ToolBar : public RV_BaseWidget {
public:
    static constexpr int kMaxButtons = 32;
    enum Kind : unsigned { kPush = 0, kRadio = 1, kToggle = 2 };
    enum Look : unsigned { kNormalLook = 0, kPressedLook = 1, kRolloverLook = 2 };

    // The bar's shape and preferred size are the normal image's.
    RV_ToolBar(const RV_image* normal, const RV_image* pressed, const RV_image* disabled,
               const RV_image* rollover, unsigned int layoutFlags);

    // Counts below 1 count as 1.
    void SetButtonRange(int cols, int rows);
    // A cell index above 31 is ignored.
    void SetButtonInfo(int col, int row, int msg, const char* tip, unsigned kind);
    void ActivateOnMouseDown(bool on) { fActivateOnMouseDown = on; }
    void SetRolloverHandler(RV_Handler* handler, int msg);
    void EnableButton(int msg, bool enable);
    void SetButton(int msg, bool on);
    void DisableAllButtons();
    // Every radio cell is on exactly when its code is msg.
    void UnsetAllButtons(int msg);
    // The first enabled radio cell turns on and sends its code; false when there is none.
    bool ActivateFirstButton();
    bool IsButtonEnabled(int msg) const;
    bool HasButton(int msg) const;
    bool IsActiveEnabled() const;
    bool IsButtonOn(int msg) const;
    // The tooltip text of the button with the code; empty when there is none.
    const char* ButtonTip(int msg) const;

    void GetButtonRect(int cell, RV_Rect* rect) const;
    // The cell of a button under the point, or -1.
    int SelectButton(RV_Point where) const;
    void DrawButton(RV_Graphics* graphics, int cell, unsigned look);
    int RolloverButton() const { return fRolloverButton; }
    RV_ToolTip* ToolTip() { return &fToolTip; }

    RV_Point PreferredSize() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    int Cells() const;
    void Act(int cell);
    void NotifyRollover(int cell);

    const RV_image* fNormalImage;    // borrows
    const RV_image* fPressedImage;   // borrows
    const RV_image* fDisabledImage;  // borrows
    const RV_image* fRolloverImage;  // borrows; null: no roll-over look or notices
    RV_ToolTip fToolTip;
    int fCols;
    int fRows;
    int fButtonWidth;
    int fButtonHeight;
    int fMessages[kMaxButtons];  // 0: no button in the cell
    RV_String fTips[kMaxButtons];
    unsigned fKinds[kMaxButtons];
    bool fOn[kMaxButtons];  // latched state of radio and toggle buttons
    bool fEnabled[kMaxButtons];
    int fPressedButton;            // -1 none
    int fTrackButton;              // -1 none
    int fRolloverButton;           // -1 none
    RV_Handler* fRolloverHandler;  // borrows
    int fRolloverMessage;
    bool fActivateOnMouseDown;
};
