// IPB_EdgeListContext: what an edge list needs of the 3D context that draws its strokes: the clip
// z and projection, the target depth, the transformed vertices, and the flat polygon scanner and
// plain line scanner already set up for the current target. The context owns all of them.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

class CPB_LineScanner;
class CPB_Scanner;

class IPB_EdgeListContext {
public:
    // Segments are drawn only where their z is at or above this value.
    virtual float GetClipZ() = 0;
    // Projects in (camera space) to out (pixels, z = 1 / depth) shifted by (dx, dy); in and out may
    // be the same point.
    virtual void ProjectTranslate(CPB_Point3d* in, float dx, float dy, CPB_Point3d* out) = 0;
    // Bits per pixel of the target: 8, 16 or 32.
    virtual int Depth() = 0;
    // One transformed vertex per vertex index.
    virtual CPB_Point3d* TransformedVertices() = 0;
    virtual CPB_Scanner* EdgeListScanner() = 0;
    virtual CPB_LineScanner* EdgeListLineScanner() = 0;

protected:
    ~IPB_EdgeListContext() = default;
};
