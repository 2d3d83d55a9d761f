// CPB_CacheBuffer: one saved set of the render context's vertex-array bindings with the per-vertex
// work arrays derived from them. It owns the work-array objects its pointers name (freed by Free
// and the destructor); the caller's vertex arrays and the texture pixels are borrowed.
//
// Hand-over: CopyCache makes two buffers name the same work arrays; exactly one of them must then
// Release (forget without freeing) before either is freed or destroyed.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_CacheBuffer {
public:
    CPB_CacheBuffer();
    CPB_CacheBuffer(const CPB_CacheBuffer&) = delete;
    CPB_CacheBuffer& operator=(const CPB_CacheBuffer&) = delete;

    // Creates the missing work arrays (all but X4) and sets their counts: X1, X2 to v; Y2, X3, Z
    // to max(v, n); Y1 to t. Counts only grow the storage. False at the first failure (what was
    // made or grown stays, owned).
    virtual bool Alloc(unsigned int v, unsigned int n, unsigned int t);
    // Trims every work array's storage to its count; false at the first failure.
    virtual bool Compress();
    // Destroys the work arrays, then Release.
    virtual void Free();
    // Forgets the counts, the bound arrays and the work arrays without freeing anything.
    virtual void Release();
    // A new empty buffer, owned by the caller; null out of memory.
    virtual CPB_CacheBuffer* NewCache();
    // Copies every field of `source`, the work-array pointers included.
    virtual void CopyCache(CPB_CacheBuffer* source);
    virtual ~CPB_CacheBuffer();

    uint32_t mVertexCount{}, mNormalCount{}, mColorCount{}, mTextureCount{};
    CPB_Point3d* mVertices{};  // borrows the caller's arrays
    CPB_Point3d* mNormals{};
    CPB_Point3d* mColors{};
    CPB_Point2d* mTextureCoords{};
    CPB_PixelBucket mTexture{};  // the context's texture descriptor, as it stood
    uint8_t mTextureValid{};
    CPB_Point3d mViewDirection{};
    CPB_Point3d mProjectOffset{};  // what the context hands its decoders when re-bound
    uint8_t mZClipped{};
    uint8_t mRenderMode{};
    int32_t mVertexStride{}, mNormalStride{}, mColorStride{}, mTextureStride{};
    CPB_Point2d mTextureScale{};
    CPB_Point2d mTextureTranslate{};
    // Work arrays (owned): transformed, projected, lit colours, unused; texture coordinates,
    // environment coordinates; intensities.
    CPB_Array<CPB_Point3d>* mX1{};
    CPB_Array<CPB_Point3d>* mX2{};
    CPB_Array<CPB_Point3d>* mX3{};
    CPB_Array<CPB_Point3d>* mX4{};
    CPB_Array<CPB_Point2d>* mY1{};
    CPB_Array<CPB_Point2d>* mY2{};
    CPB_Array<float>* mZ{};

private:
    void DestroyArrays();
};
