// NoisePreview: the Layer Settings dialog's animated sample of the vector noise settings: a rounded
// outline drawn with the dialog's offset, scale and line count at the document's frame rate, while
// the Vectors page is in a window. Borrows the dialog; owns its frame image through the base.
#pragma once

#include "rv_widgets/rv_animatedwidget.h"

class LayerDlog;

class NoisePreview : public RV_AnimatedWidget {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 32;
    // The phase runs 0 to kPhaseEnd, then starts again at 0.
    static constexpr int kPhaseEnd = 1024;

    NoisePreview(LayerDlog* dialog, float fps);

    // One tick: skipped when the dialog's window stays locked for 10 ms; else the phase steps (or
    // rests at 0 without animated noise) and the whole 160 x 32 area is drawn.
    void DrawFrame(RV_Graphics* graphics, int frame, float time, float rate) override;

    int Phase() const { return fCounter; }
    // Outlines the last drawn frame stroked.
    int LastLineCount() const { return fLastLines; }

private:
    LayerDlog* fDialog;  // borrows
    int fCounter = 0;
    int fLastLines = 0;
};
