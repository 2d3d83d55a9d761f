// RV_ProgressWnd: a small window with one progress bar that a long operation fills. Owns its layer
// and bar through the window's layer stack.
#pragma once

#include "rv_platform/rv_wnd.h"

class RV_ProgressBar;

class RV_ProgressWnd : public RV_Wnd {
public:
    // A movable modal frame owned by parent, holding a 512-pixel bar in a padded column; not shown.
    RV_ProgressWnd(const char* title, RV_Wnd* parent);

    // Centred on the screen and shown.
    void Go();
    // Sets the bar's value and redraws it at once.
    void SetValue(float value);
    float Value() const;
    RV_ProgressBar* Bar() const { return fBar; }

private:
    RV_ProgressBar* fBar;  // borrows: owned by the window's layer
};
