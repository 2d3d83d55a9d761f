// CPB_LightMap in least form: the size the render context sets and a DrawTrackBall that paints
// nothing. The light-map work replaces it, keeping the field.
#pragma once

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"

class CPB_LightMap {
public:
    virtual ~CPB_LightMap() = default;
    void SetSize(int size) { mSize = size; }
    int GetSize() const { return mSize; }
    virtual void DrawTrackBall(CPB_PixelBucket*, int, int) {}

    int mSize{0};
};
