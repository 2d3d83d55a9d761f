// The render context's buffers: the colour and depth buckets it draws into, its own offscreen
// and depth buffer, render and platform-drawing nesting, the clip rectangle, the bound vertex
// arrays with their work arrays, and the hand-over of work arrays through cache buffers.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_Core/PB_Initialize.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <new>

// Loads one shared set of 16-bit shifts with the layout of this bucket. The setting is not kept
// per bucket, so code that packs or unpacks 16-bit pixels calls this first, as Accum and
// AccumToColorBuffer do before they read the shift globals.
void PB_Set16BitLayoutOf(const CPB_PixelBucket& bucket)
{
    switch (bucket.pixelFormat) {
        case kPB_Format556:
            PB_Set16BitShifts(5, 5, 6);
            break;
        case kPB_Format565:
            PB_Set16BitShifts(5, 6, 5);
            break;
        case kPB_Format655:
            PB_Set16BitShifts(6, 5, 5);
            break;
        // A format not named above is handled as five bits a channel.
        default:
            PB_Set16BitShifts(5, 5, 5);
            break;
    }
}

namespace {
// Room past each count for the vertices near-plane clipping and line clipping make.
constexpr unsigned kSpareVertices = 4;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Buckets

bool CPB_Context3d::AttachBucket(CPB_PixelBucket& bucket)
{
    if (bucket.valid) {
        mBucket = bucket;
        // A clip set earlier does not survive an attach: the new clip is the whole bucket. mBucket
        // has to be assigned first, since SetClipRect looks at mBucket.valid.
        SetClipRect(CPB_Rect{0, 0, bucket.width, bucket.height});
    } else {
        mBucket.Clear();
        SetClipRect(CPB_Rect{0, 0, 0, 0});
    }
    // This also runs for an invalid bucket, where SetClipRect skips its own refresh, so the
    // scanners learn that the old bucket is gone.
    for (unsigned level = 0; level < 4; ++level)
        UpdateScanners(level);
    if (mBucket.valid && mBucket.depth == 16)
        PB_Set16BitLayoutOf(mBucket);
    // AllocInternalZBuffer compares its count with this area. SetClipRect does not touch it, so a
    // clip narrowed later does not shrink the depth buffer.
    mClipArea = (mClip.right - mClip.left) * (mClip.bottom - mClip.top);
    // Grows the context's own depth buffer, and that just while depth is in use. With 640 x 480
    // allocated (307200 values), attaching 800 x 600 (480000) reallocates; a smaller bucket leaves
    // the buffer as it is.
    if (mInternalZBuffer && mInternalZCount < uint32_t(mClipArea) && mZPixels)
        return AllocInternalZBuffer();
    return true;
}

// Takes size, direction and pixels from the given bucket but works out the row layout anew,
// ignoring its row bytes and stride. The depth memory must therefore be packed, width x 4 bytes a
// row.
bool CPB_Context3d::AttachZBuffer(CPB_PixelBucket& bucket)
{
    // Whatever was attached, the depth bucket describes 32-bit values.
    mZBucket = bucket;
    mZBucket.rowBytes = bucket.width * 4;
    if (mZBucket.valid) {
        mZBucket.depth = mZBucket.pixelBits = 32;
        mZBucket.components = 4;
        mZBucket.rowDataBytes = bucket.width * 4;
        mZBucket.rowSkip = 0;
        // Bottom-up rows run backwards from row0. At 100 x 50 the stride is -400 and row0 lies 49
        // x 100 x 4 = 19600 bytes past the start.
        mZBucket.rowStride = mZBucket.topDown ? bucket.width * 4 : -bucket.width * 4;
        mZBucket.rowStrideSkip = mZBucket.rowStride - mZBucket.rowDataBytes;
        mZBucket.row0 = mZBucket.topDown || bucket.height <= 0
                            ? mZBucket.pixels
                            : mZBucket.pixels + size_t(bucket.height - 1) * size_t(bucket.width) * 4;
    }
    // A null mZPixels is how GetZBuffer, ClearZBuffer and ZVisible recognise that no depth buffer
    // is attached.
    mZPixels = reinterpret_cast<int32_t*>(mZBucket.pixels);
    UpdateScanners(1);
    return true;
}

// Null detaches the current depth buffer without freeing its memory.
bool CPB_Context3d::AttachZBuffer(CPB_PixelBucket* bucket)
{
    if (bucket)
        return AttachZBuffer(*bucket);
    mZBucket.Clear();
    mZPixels = nullptr;
    UpdateScanners(1);
    return true;
}

CPB_PixelBucket* CPB_Context3d::GetBucket()
{
    // This is the context's own record, not a copy; a change made through it skips the scanner
    // refresh that AttachBucket does.
    return &mBucket;
}

CPB_PixelBucket* CPB_Context3d::GetZBuffer()
{
    return mZPixels ? &mZBucket : nullptr;
}

int CPB_Context3d::Width()
{
    return mBucket.width;
}

int CPB_Context3d::Height()
{
    return mBucket.height;
}

int CPB_Context3d::Depth()
{
    return mBucket.depth;
}

CPB_Rect CPB_Context3d::Rect()
{
    return CPB_Rect{0, 0, mBucket.width, mBucket.height};
}

// ---------------------------------------------------------------------------------------------
// The internal offscreen and depth buffer

bool CPB_Context3d::AllocInternalZBuffer()
{
    // A buffer of the right count is attached again with its contents; any other count means a new
    // allocation. mClipArea must be current, so the bucket is attached before this is called.
    if (!mInternalZBuffer || mInternalZCount != uint32_t(mClipArea)) {
        FreeInternalZBuffer();
        // Negative sizes count as 0 and fail below. The product is formed in 64 bits, and the
        // limit of 0x7FFFFFFF / 4 values keeps the byte count under 2^31.
        const int64_t count =
            int64_t(mBucket.width > 0 ? mBucket.width : 0) * (mBucket.height > 0 ? mBucket.height : 0);
        if (count <= 0 || count > int64_t(0x7FFFFFFF) / 4)
            return false;
        mInternalZBuffer = static_cast<int32_t*>(PB_PtrAlloc(static_cast<unsigned long>(count) * 4, 1));
        if (!mInternalZBuffer)
            return false;
        mInternalZCount = uint32_t(count);
    }
    CPB_PixelBucket depth;
    // The internal buffer is described as top-down, whatever the direction of the colour bucket.
    depth.Set(mInternalZBuffer, mBucket.width * 4, mBucket.width, mBucket.height, 32, true);
    return AttachZBuffer(depth);
}

void CPB_Context3d::FreeInternalZBuffer()
{
    if (!mInternalZBuffer)
        return;
    // Detach before freeing, or the scanners would go on with a pointer to released memory. A
    // depth buffer supplied by a caller differs from mInternalZBuffer and stays attached.
    if (mZPixels == mInternalZBuffer)
        AttachZBuffer(static_cast<CPB_PixelBucket*>(nullptr));
    PB_PtrFree(mInternalZBuffer);
    mInternalZBuffer = nullptr;
    mInternalZCount = 0;
}

bool CPB_Context3d::AllocInternalOffscreen(unsigned int width, unsigned int height, unsigned int depth, void*,
                                           int)
{
    // Depth 0 asks for the depth of the screen.
    if (depth == 0)
        depth = unsigned(PB_GetScreenDepth());
    width = width < 2 ? 2 : width;
    height = height < 2 ? 2 : height;
    const int wantDepth = depth == 16 ? 16 : 32;
    // An offscreen that already fits is kept, with its picture and the current clip, because
    // AttachBucket is not run again.
    if (mInternalOffscreen && unsigned(mBucket.width) == width && unsigned(mBucket.height) == height &&
        mBucket.depth == wantDepth && !HWAccelerated())
        return true;
    delete mInternalOffscreen;
    mInternalOffscreen = nullptr;
    // A 16-bit request gets the offscreen's default depth, which is 32-bit as well.
    mInternalOffscreen = new (std::nothrow) CPB_Offscreen(width, height, 32, 0, 0);
    // Creation can fail in two ways: new returns null, or the object exists but mAllocated is not
    // set.
    if (!mInternalOffscreen || !mInternalOffscreen->mAllocated)
        return false;
    // Attaching resets the clip and may enlarge the depth buffer, so false here can also mean that
    // the depth allocation failed.
    return AttachBucket(mInternalOffscreen->mBucket);
}

void CPB_Context3d::FreeInternalOffscreen()
{
    while (mPlatformNesting > 0)
        EndPlatformDrawing();  // the drawing context belongs to the offscreen
    delete mInternalOffscreen;
    mInternalOffscreen = nullptr;
    mBucket.Clear();
}

// ---------------------------------------------------------------------------------------------
// Nesting

bool CPB_Context3d::BeginRender()
{
    // Just a counter: nothing is locked and the call cannot fail. A caller that gives up early
    // still owes the matching EndRender.
    ++mRenderNesting;
    return true;
}

void CPB_Context3d::EndRender()
{
    --mRenderNesting;
}

bool CPB_Context3d::BeginBucket()
{
    return BeginRender();
}

void CPB_Context3d::EndBucket()
{
    EndRender();
}

CPB_PlatformContext* CPB_Context3d::BeginPlatformDrawing()
{
    // The outermost call alone fetches the context; nested calls get the same pointer back.
    if (mPlatformNesting == 0)
        mPlatformContext = mInternalOffscreen ? mInternalOffscreen->BeginPlatformDrawing() : nullptr;
    // A failed begin is not counted, so a caller that receives null must not call
    // EndPlatformDrawing, or it would close the level of an outer caller.
    if (mPlatformContext)
        ++mPlatformNesting;
    return mPlatformContext;
}

void CPB_Context3d::EndPlatformDrawing()
{
    if (mPlatformNesting <= 0)
        return;
    // The offscreen is told once, when the outermost level closes.
    if (--mPlatformNesting == 0 && mPlatformContext) {
        if (mInternalOffscreen)
            mInternalOffscreen->EndPlatformDrawing();
        mPlatformContext = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Clipping: left and right are kept in port-scaled pixels

CPB_Rect CPB_Context3d::PortScaled(CPB_Rect rect) const
{
    // Scales left and right but not top and bottom, truncating toward zero. At a scale of 3,
    // columns 10 to 20 become 30 to 60.
    if (mPortScale != 1.0f) {
        rect.left = int32_t(float(rect.left) * mPortScale);
        rect.right = int32_t(float(rect.right) * mPortScale);
    }
    return rect;
}

void CPB_Context3d::SetClipRect(CPB_Rect rect)
{
    mClip = PortScaled(rect);
    // Without a valid bucket the clip is just stored; AttachBucket refreshes the scanners later.
    if (mBucket.valid)
        UpdateScanners(2);
}

void CPB_Context3d::SetClipRect(CPB_Rect* rect)
{
    // Null resets the clip to the whole bucket.
    SetClipRect(rect ? *rect : CPB_Rect{0, 0, mBucket.width, mBucket.height});
}

CPB_Rect CPB_Context3d::GetClipRect()
{
    // Undoes PortScaled, but truncation in both directions can lose a pixel: at a scale of 1.5,
    // left 5 is stored as 7 and comes back as 4.
    CPB_Rect r = mClip;
    if (mPortScale != 1.0f) {
        r.left = int32_t(float(r.left) / mPortScale);
        r.right = int32_t(float(r.right) / mPortScale);
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Vertex arrays and work arrays

void CPB_Context3d::SetVerticesArray(CPB_Point3d* points, unsigned int stride, unsigned int count)
{
    // The pointer is kept and the points are not copied, so the caller's array must outlive the
    // draws that use it.
    mVertices = points;
    mVertexStride = stride;
    mVertexCount = count;
}

void CPB_Context3d::SetNormalsArray(CPB_Point3d* normals, unsigned int stride, unsigned int count)
{
    mNormals = normals;
    mNormalStride = stride;
    mNormalCount = count;
}

void CPB_Context3d::SetColorsArray(CPB_Point3d* colours, unsigned int, unsigned int count)
{
    mColors = colours;
    mColorStride = 3;  // colours are always packed three floats apart
    mColorCount = count;
    // Unlike the vertex, normal and texture setters, a change of colours refreshes the decoders at
    // once.
    UpdateDecoders(CPB_Point3d{}, 0);
}

void CPB_Context3d::SetTextureCoordsArray(CPB_Point2d* coords, unsigned int stride, unsigned int count)
{
    mTextureCoords = coords;
    mTextureStride = stride;
    mTextureCount = count;
}

void CPB_Context3d::SetPolyNormals(CPB_Point3d* normals)
{
    mPolyNormals = normals;
    // The pointer goes straight into the decoder in use, chosen by mZClipped as in the draw calls.
    Decoder_Base* d = mZClipped ? mDecoderClipped : mDecoder;
    if (d)
        d->mPolyNormals = d->mPolyNormal = normals;
}

// Copies the data pointers of the cache's arrays into the context's plain pointers, null for a
// missing array. It has to run after anything that may reallocate or give away those arrays. The
// result tells whether a pointer moved.
bool CPB_Context3d::MirrorWorkArrays()
{
    CPB_CacheBuffer& c = *mCache;
    CPB_Point3d* transformed = c.mX1 ? c.mX1->Data() : nullptr;
    CPB_Point3d* projected = c.mX2 ? c.mX2->Data() : nullptr;
    CPB_Point3d* lit = c.mX3 ? c.mX3->Data() : nullptr;
    CPB_Point2d* uv = c.mY1 ? c.mY1->Data() : nullptr;
    CPB_Point2d* env = c.mY2 ? c.mY2->Data() : nullptr;
    float* intensities = c.mZ ? c.mZ->Data() : nullptr;
    const bool changed = transformed != mTransformed || projected != mProjected || lit != mLitColors ||
                         uv != mTexCoordsOut || env != mEnvCoords || intensities != mIntensities;
    mTransformed = transformed;
    mProjected = projected;
    mLitColors = lit;
    mTexCoordsOut = uv;
    mEnvCoords = env;
    mIntensities = intensities;
    return changed;
}

bool CPB_Context3d::SetArraySpace(unsigned int vertices, unsigned int normals, unsigned int,
                                  unsigned int textureCoords)
{
    // Leaves headroom so that adding the spare vertices cannot pass 0x7FFFFFFF; 100 vertices get
    // room for 104.
    const unsigned kLimit = 0x7FFFFFFFu - kSpareVertices;
    if (vertices > kLimit || normals > kLimit || textureCoords > kLimit)
        return false;
    if (!mCache->Alloc(vertices + kSpareVertices, normals + kSpareVertices, textureCoords + kSpareVertices))
        return false;
    // The decoders are refreshed just when an array moved, which makes repeated calls with a
    // sufficient size cheap.
    if (MirrorWorkArrays())
        UpdateDecoders(CPB_Point3d{}, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cached arrays: the work arrays move between the context and a caller's cache buffer

void CPB_Context3d::GetInternalCacheBuffer(CPB_CacheBuffer& buffer)
{
    // Copies the work arrays' cache plus the state needed to draw from it again. The caller's
    // vertex, normal, colour and texture arrays go in as pointers and must stay alive as long as
    // the buffer is used.
    buffer.CopyCache(mCache);
    buffer.mVertexCount = mVertexCount;
    buffer.mNormalCount = mNormalCount;
    buffer.mColorCount = mColorCount;
    buffer.mTextureCount = mTextureCount;
    buffer.mVertices = mVertices;
    buffer.mNormals = mNormals;
    buffer.mColors = mColors;
    buffer.mTextureCoords = mTextureCoords;
    buffer.mVertexStride = int32_t(mVertexStride);
    buffer.mNormalStride = int32_t(mNormalStride);
    buffer.mColorStride = int32_t(mColorStride);
    buffer.mTextureStride = int32_t(mTextureStride);
    buffer.mTexture = mTexture;
    buffer.mTextureValid = mTexturePtr != nullptr;
    buffer.mTextureScale = mTextureScale;
    buffer.mTextureTranslate = mTextureTranslate;
    buffer.mViewDirection = mViewDirection;
    buffer.mProjectOffset = mProjectOffset;
    buffer.mZClipped = mZClipped;
    buffer.mRenderMode = uint8_t(mRenderMode);
}

void CPB_Context3d::GetCachedArray(CPB_CacheBuffer** slot)
{
    if (!slot)
        return;
    if (*slot) {
        (*slot)->Free();
    } else {
        *slot = mCache->NewCache();
        // The context still holds its work arrays at this point, so a failed allocation loses
        // nothing.
        if (!*slot)
            return;
    }
    GetInternalCacheBuffer(**slot);
    // CopyCache followed by Release on the source is how the arrays change hands; SetCachedArray
    // does the same in the other direction. The mirrored pointers must follow, as they still name
    // arrays given away.
    mCache->Release();
    MirrorWorkArrays();
}

void CPB_Context3d::SetCachedArray(CPB_CacheBuffer* buffer)
{
    // Passing the context's own cache must stop here, since the Free below would destroy the
    // arrays that are to be restored.
    if (!buffer || buffer == mCache)
        return;
    mCache->Free();
    mCache->CopyCache(buffer);
    // Makes sure of the spare room and mirrors the restored pointers before the caller's arrays
    // are bound again.
    SetArraySpace(buffer->mVertexCount, buffer->mNormalCount, buffer->mColorCount, buffer->mTextureCount);
    SetVerticesArray(buffer->mVertices, uint32_t(buffer->mVertexStride), buffer->mVertexCount);
    SetNormalsArray(buffer->mNormals, uint32_t(buffer->mNormalStride), buffer->mNormalCount);
    SetColorsArray(buffer->mColors, uint32_t(buffer->mColorStride), buffer->mColorCount);
    SetTextureCoordsArray(buffer->mTextureCoords, uint32_t(buffer->mTextureStride), buffer->mTextureCount);
    SetTextureScale(buffer->mTextureScale.x, buffer->mTextureScale.y);
    SetTextureTranslate(buffer->mTextureTranslate.x, buffer->mTextureTranslate.y);
    SetViewDirection(buffer->mViewDirection);
    // Set ahead of UpdateDecoders, so that the refresh sees the restored clipping state.
    mZClipped = buffer->mZClipped;
    UpdateDecoders(buffer->mProjectOffset, 2);
    SetRenderMode(ERender(buffer->mRenderMode));
    // Comes last because the lines above still read the buffer.
    buffer->Release();
}

void CPB_Context3d::FreeCachedArray(CPB_CacheBuffer** slot)
{
    if (!slot)
        return;
    delete *slot;
    *slot = nullptr;
}
