// CPB_Scanner3d: a free-standing Gouraud polygon scanner with its own clip rectangle, target,
// depth buffer, texture and edge table (no CPB_Scanner base). The process keeps one, scan3d,
// whose construction builds the shared reciprocal table before any render context exists.
// Borrows the pixels of its bucket, texture and depth buffer.
//
// This is the scanner's least form: the fields, the constructor and the setters. Its two plane
// operations draw nothing yet and only log to mLog; the standalone-scanner work fills them in.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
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

    virtual int ScanPlane(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                          unsigned int n);
    virtual int ScanPlaneUV(CPB_Point3d* points, CPB_Point3d* colors, CPB_Point2d* uv,
                            const unsigned int* indices, const unsigned int* uvIndices, unsigned int n);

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
    CPB_ScanLog* mLog{};  // borrows
};

// The process's one free-standing scanner.
extern CPB_Scanner3d scan3d;
