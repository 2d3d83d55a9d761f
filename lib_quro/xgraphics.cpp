#include "lib_quro/xgraphics.h"

#include "rv_base/rv_raster3d.h"

#include <utility>

namespace {

constexpr float kJoinDistance2 = 1e-6f;

float Distance2(const RV_Vector2& a, const RV_Vector2& b)
{
    return (a - b).SquaredMag();
}

void SwapPoints(RV_queuedSegment& a, RV_queuedSegment& b)
{
    for (int k = 0; k < 4; k++)
        std::swap(a.points[k], b.points[k]);
}

void Reverse(RV_queuedSegment& s)
{
    std::swap(s.points[0], s.points[3]);
    std::swap(s.points[1], s.points[2]);
}

}  // namespace

XGraphics::XGraphics() : fHalfWidth(0), fHalfHeight(0)
{
}

XGraphics::~XGraphics()
{
}

int XGraphics::AttachToImage(const RV_image* image)
{
    const int result = RV_Graphics::AttachToImage(image);
    fHalfWidth = fTarget.width / 2;
    fHalfHeight = fTarget.height / 2;
    return result;
}

void XGraphics::BeginDraw()
{
    RV_Graphics::BeginDraw();
    if (f3DRaster && fTarget.pixels) {
        f3DRaster->SetDest(&fTarget, false, nullptr);
        f3DRaster->ClearZ();
    }
}

// For record i, the first later record j that joins its end: one that starts there trades control
// points with record i + 1; one that ends there is reversed and trades places with record i + 1.
void XGraphics::ChainQueue()
{
    RV_queuedSegment* queue = fQueue.get();
    const int count = fQueueCount;
    for (int i = 0; i < count; i++) {
        const RV_Vector2 end = queue[i].points[3];
        for (int j = i + 1; j < count; j++) {
            if (Distance2(queue[j].points[0], end) < kJoinDistance2) {
                if (j != i + 1)
                    SwapPoints(queue[j], queue[i + 1]);
                break;
            }
            if (Distance2(queue[j].points[3], end) < kJoinDistance2) {
                Reverse(queue[j]);
                if (j != i + 1)
                    std::swap(queue[j], queue[i + 1]);
                break;
            }
        }
    }
}

bool XGraphics::EndShape()
{
    if (fExternalRaster && fQueueCount > 0 && fQueue) {
        ChainQueue();
        fQueueing = false;
        const int count = fQueueCount;
        for (int i = 0; i < count; i++)
            AddBezier(fQueue[i].points);
        fQueueCount = 0;
    }
    return RV_Graphics::EndShape();
}
