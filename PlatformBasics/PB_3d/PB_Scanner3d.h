// CPB_Scanner3d: a free-standing Gouraud polygon scanner with its own clip rectangle, target,
// depth buffer, texture and edge table (no CPB_Scanner base). The process keeps one, scan3d,
// whose construction builds the shared reciprocal table before any render context exists.
// Borrows the pixels of its bucket, texture and depth buffer.
//
// It fills 32-bit pixels 0x00RRGGBB with Gouraud colour (channels 25 fraction bits, below 1.0:
// the word is packed without masking) under the half-open column rule: a row covers the pixel
// centres in (xLeft, xRight]. Edge k of its table runs from vertex k to vertex k + 1 (the last
// back to vertex 0), and an edge's start x is stepped in integers from the top vertex.
#pragma once

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_Scanner3d {
public:
    enum : uint32_t { kMaxEdges = 512 };

    // No bucket, texture or depth buffer; texture scales 1.0; draw flags 14; the reciprocal table
    // built when _scandivptr is still null.
    CPB_Scanner3d();
    virtual ~CPB_Scanner3d();
    CPB_Scanner3d(const CPB_Scanner3d&) = delete;
    CPB_Scanner3d& operator=(const CPB_Scanner3d&) = delete;

    // One Gouraud polygon of n (3..512) vertices points[indices[i]] (indices null: points[i]) with
    // colours colors[indices[i]] (red, green, blue in x, y, z, each below 1.0). Returns the last
    // span call's result, 0 when nothing was drawn.
    virtual int ScanPlane(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                          unsigned int n);
    // Builds and walks the edge table as ScanPlane does but sets no plane: its spans use the plane
    // the last ScanPlane left (the colours and texture coordinates are not read).
    virtual int ScanPlaneUV(CPB_Point3d* points, CPB_Point3d* colors, CPB_Point2d* uv,
                            const unsigned int* indices, const unsigned int* uvIndices, unsigned int n);
    // Fills rows firstRow..endRow-1 between two edges: with draw flags 14 where the stored depth is
    // smaller (depth and colour), with 2 everywhere (colour), else nothing. Returns endRow.
    int ScanTwoEdges(unsigned int edgeA, unsigned int edgeB, int firstRow, int endRow);
    // The edge walk over the stored table, calling ScanTwoEdges; 0 for fewer than two edges.
    int ConvexScanEdges(unsigned int edgeCount);

    // Copies the bucket (not null) and narrows the clip rectangle to it.
    void SetBucket(CPB_PixelBucket* bucket);
    void SetZBuffer(int* zbuffer) { mZBuffer = zbuffer; }
    // Null clears the texture; a valid one sets the masks and scales.
    void SetTexture(CPB_PixelBucket* texture);
    void UpdateTextureScale();

    uint32_t mTopEdge{};
    CPB_Rect mClip{};
    CPB_PixelBucket mBucket{};
    int32_t* mZBuffer{};
    int32_t mZOffset{};
    uint32_t mDrawFlags{14};
    CPB_PixelBucket mTextureBucket{};
    uint32_t mUMask{}, mVMask{};
    float mTexScaleU{1.0f}, mTexScaleV{1.0f};
    int32_t mEdgeX[kMaxEdges]{}, mEdgeStep[kMaxEdges]{}, mEdgeTop[kMaxEdges]{}, mEdgeBottom[kMaxEdges]{};
    int32_t mRefX{}, mRefY{}, mRefZ{}, mRefR{}, mRefG{}, mRefB{};
    int32_t mZStepX{}, mRStepX{}, mGStepX{}, mBStepX{}, mZStepY{}, mRStepY{}, mGStepY{}, mBStepY{};
    float mDZDX{}, mDZDY{}, mDRDX{}, mDRDY{}, mDGDX{}, mDGDY{}, mDBDX{}, mDBDY{};
    float mUTexScale{1.0f}, mVTexScale{1.0f};

private:
    // The edge table of the polygon; 0 when all vertices lie strictly left (or right) of the clip.
    unsigned SetupEdges(const CPB_Point3d* points, const unsigned int* indices, unsigned int n);
};

// The process's one free-standing scanner.
extern CPB_Scanner3d scan3d;
