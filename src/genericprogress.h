// GenericProgress: the panel with a title and a progress bar that a window shows on top of its
// layers while a long operation runs on the main thread; it removes and deletes itself on the
// report that ends the operation. Owns its title and bar through its view tree; borrows its window.
#pragma once

#include "rv_platform/rv_layer.h"

class RV_ProgressBar;
class RV_Wnd;

// The caller constructs the box, adds it to the window (RV_Wnd::AddLayer) and hands the operation
// GenericProgressProc; the first report with done set removes and deletes the box.
class GenericProgress : public RV_Layer {
public:
    // The one box reports reach: the most recently constructed one still alive, or null.
    static GenericProgress* This;

    // 400 x 72 pixels centred in wnd's bounds (the halves rounded towards zero, so a small window
    // gives a negative corner); not added to the window.
    GenericProgress(const char* title, RV_Wnd* wnd);
    // Clears This only when it points at this box: a newer box keeps its place.
    ~GenericProgress() override;

    // value 0 .. 1. The bar shows every value; the window reaches the screen at once only when the
    // value has risen by more than 0.01 since the last push. done: the box leaves its window and is
    // deleted, so the caller must not touch it afterwards.
    void UpdateProgress(bool done, float value);
    // Box gradient, bevel and rounded outline, then the children.
    void InitBackground() override;

    RV_ProgressBar* Bar() const { return fBar; }
    float LastFlushed() const { return fLastFlushed; }

private:
    RV_ProgressBar* fBar;  // borrows: in the view tree
    float fLastFlushed;    // the value last pushed to the screen
};

// The progress callback of long operations: reaches GenericProgress::This while it is on a window,
// else does nothing.
void GenericProgressProc(bool done, float value);
