// RV_PadView: a fixed-size empty view, the spacer of layouts. Owns nothing beyond the view base.
#pragma once

#include "rv_platform/rv_view.h"

class RV_PadView : public RV_View {
public:
    // Resized to width x height at once (with the resizing notice).
    RV_PadView(int width, int height, unsigned int flags);

    // All three answer the fixed size.
    RV_Point MinSize() override { return fSize; }
    RV_Point PreferredSize() override { return fSize; }
    RV_Point MaxSize() override { return fSize; }

private:
    RV_Point fSize;  // width, height in pixels
};
