/*
 * Checks the life of a CPB_Context3d: its initial state, reference counting, attached colour and
 * depth buckets, clipping, the internal offscreen and the handing over of vertex arrays. Attaching
 * a bucket is the central step, since size, clip rectangle, scanner targets and pixel layout all
 * follow from it. Other tests look at ownership: what the context allocates, keeps, reuses or
 * frees, and what stays with the caller. Begin and end calls are nested and have to balance.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_3d/PB_TextureManager.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Tells when the context deletes itself.
struct Probe : CPB_Context3d {
    // The flag lives outside the object because it is read after the object is gone.
    bool* gone;
    explicit Probe(bool* g) : gone(g) {}
    // Overrides a virtual destructor, so a deletion made by the base class gets here too.
    ~Probe() override { *gone = true; }
};

// The bucket refers to the vector's memory, so the image must stay alive while a context uses it.
// Memory is sized in whole bytes per pixel.
struct BucketImage {
    std::vector<uint8_t> pixels;
    CPB_PixelBucket bucket{};
    BucketImage(int width, int height, int depth, int format = 0)
        : pixels(size_t(width) * height * (depth / 8))
    {
        bucket.Set(pixels.data(), width * (depth / 8), width, height, depth, true);
        // Set() takes no format, so it is written separately, before the bucket is attached.
        bucket.pixelFormat = format;
    }
};

}  // namespace

TEST(PB_Context3d, NewContextState)
{
    CPB_Context3d c;
    EXPECT_EQ(c.CountRef(), 1);
    EXPECT_EQ(c.Type(), 0x736F6674u);
    EXPECT_TRUE(c.IsValid());
    EXPECT_FALSE(c.HWAccelerated());
    EXPECT_EQ(c.GetRenderMode(), IPB_Context3d::kRenderGouraud);
    // 14 is 8 + 4 + 2, three flags on from the start.
    EXPECT_EQ(c.GetDrawFlags(), 14u);
    const CPB_Point3d clear = c.GetClearColor();
    EXPECT_EQ(clear.x, 0.75f);
    EXPECT_EQ(clear.y, 0.75f);
    EXPECT_EQ(clear.z, 0.75f);
    EXPECT_EQ(c.GetNearPlane(), 0.125f);
    EXPECT_EQ(c.GetFarPlane(), 16.0f);
    // This depth is in scaled units: the near plane 0.125 times its reciprocal 8 is 1.
    EXPECT_EQ(c.GetClipZ(), 1.0f);
    EXPECT_EQ(c.GetRenderHint(12), 1u);
    EXPECT_EQ(c.GetRenderHint(14), 12u);
    EXPECT_EQ(c.GetRenderHint(15), 1u);
    EXPECT_EQ(c.GetRenderHint(16), 0u);
    EXPECT_EQ(c.GetPortScale(), 1.0f);
    EXPECT_EQ(c.GetAlpha(), 1.0f);
    EXPECT_TRUE(c.GetAntiAlias());
    EXPECT_TRUE(c.GetZBufferActive());
    EXPECT_TRUE(c.GetBackFaceCulling());
    EXPECT_EQ(c.GetBackFaceDirection(), 1);
    EXPECT_FALSE(c.ZClipped());
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.GetZBuffer(), nullptr);
    EXPECT_EQ(c.GetTexture(), nullptr);
    // One default light, the base colour 0.1 grey, a texture manager of its own.
    ASSERT_EQ(c.mLights.Count(), 1);
    EXPECT_EQ(c.mLights[0].diffuse.x, 0.9f);
    EXPECT_EQ(c.mLights[0].coneEnd, 0.8f);
    EXPECT_FLOAT_EQ(c.mBaseColor.y, 0.1f);
    ASSERT_NE(c.GetTextureManager(), nullptr);
    EXPECT_EQ(c.GetTextureManager()->mOwnerCount, 1);
    // Hint 12 inverts every polygon scanner's alpha table.
    EXPECT_EQ(c.mScannerG.mAlphaTable, c.mScannerPick.mAlphaTable);
    EXPECT_EQ(c.mScannerT.mPerspectiveCorrect, 1);
    EXPECT_EQ(c.mLineScanner.mOwner, &c);
    float exponent = 0, strength = 0;
    c.GetSpecularParams(exponent, strength);
    EXPECT_EQ(exponent, 10.0f);
    EXPECT_EQ(strength, 1.0f);
}

TEST(PB_Context3d, ReferenceCounting)
{
    bool gone = false;
    // Must come from new, since the last Release deletes the object. It starts with one reference,
    // so after AddRef two releases are needed.
    Probe* p = new Probe(&gone);
    EXPECT_EQ(p->AddRef(), p);
    EXPECT_EQ(p->CountRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(p->Release(), 0);
    // p is dangling by now; only the outside flag may be read.
    EXPECT_TRUE(gone);

    bool stackGone = false;
    {
        Probe s(&stackGone);
        // The count is forced to 0 on a stack object. Were RemoveRef to delete at this point, it
        // would free memory that new never gave out; the destructor has to run only at the closing
        // brace.
        s.mRefCount = 0;
        EXPECT_EQ(s.RemoveRef(), 0);  // at 0: nothing, not even a deletion
        EXPECT_FALSE(stackGone);
    }
    EXPECT_TRUE(stackGone);
}

TEST(PB_Context3d, AttachBucketReachesTheScanners)
{
    CPB_Context3d c;
    BucketImage colour(40, 30, 32);
    ASSERT_TRUE(c.AttachBucket(colour.bucket));
    EXPECT_EQ(c.Width(), 40);
    EXPECT_EQ(c.Height(), 30);
    EXPECT_EQ(c.Depth(), 32);
    // 40 * 30 pixels, the whole bucket, as no clip rectangle has been set.
    EXPECT_EQ(c.mClipArea, 1200);
    const CPB_Rect rect = c.Rect();
    EXPECT_EQ(rect.right, 40);
    EXPECT_EQ(c.mScannerG.mBucket.pixels, colour.pixels.data());
    EXPECT_EQ(c.mScannerPick.mClip.bottom, 30);
    // The line scanner points at the context's own bucket, while the polygon scanners hold a
    // bucket structure each. Both kinds must be updated when the bucket changes.
    EXPECT_EQ(c.mLineScanner.mBucket, c.GetBucket());
    EXPECT_EQ(c.mLineScannerEnv.mClip.right, 40);
    // With no blend source set, the back bucket is the colour bucket.
    EXPECT_EQ(c.mScannerT.mBackBucket.pixels, colour.pixels.data());
    EXPECT_NE(c.mScannerG.mScanProc, nullptr);

    ASSERT_TRUE(c.AllocInternalZBuffer());
    ASSERT_NE(c.GetZBuffer(), nullptr);
    // Depth entries take 4 bytes, so a row is 40 * 4 = 160 bytes; the count below is in entries,
    // 40 * 30.
    EXPECT_EQ(c.GetZBuffer()->rowBytes, 160);
    EXPECT_EQ(c.mInternalZCount, 1200u);
    EXPECT_EQ(c.mScannerG.mZBuffer, c.GetInternalZBuffer());
    c.SetZBufferActive(0);
    EXPECT_EQ(c.mScannerG.mZBuffer, nullptr);
    EXPECT_EQ(c.mScannerPick.mZBuffer, c.GetInternalZBuffer());  // the pick scanner keeps it
    c.SetZBufferActive(1);
    int32_t* first = c.GetInternalZBuffer();
    ASSERT_TRUE(c.AllocInternalZBuffer());
    EXPECT_EQ(c.GetInternalZBuffer(), first);  // the same size is reused

    // A larger bucket grows the internal depth buffer.
    BucketImage larger(50, 30, 32);
    // 50 * 30 = 1500 entries exceed the 1200 there are, and attaching alone makes the buffer grow,
    // with no further call to AllocInternalZBuffer. Pointers to the old buffer, such as first,
    // must not be used from here on.
    ASSERT_TRUE(c.AttachBucket(larger.bucket));
    EXPECT_EQ(c.mInternalZCount, 1500u);
    c.FreeInternalZBuffer();
    EXPECT_EQ(c.GetZBuffer(), nullptr);
    EXPECT_EQ(c.GetInternalZBuffer(), nullptr);

    CPB_PixelBucket invalid;
    invalid.Clear();
    // Attaching an invalid bucket succeeds and acts as a detach, leaving all sizes at 0.
    ASSERT_TRUE(c.AttachBucket(invalid));
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_EQ(c.Depth(), 0);
    const CPB_Rect none = c.GetClipRect();
    // The OR of the four edges is 0 only if each of them is 0.
    EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
}

TEST(PB_Context3d, SixteenBitFormatsSetTheLayout)
{
    // Widths in bits for red, green and blue, with blue lowest. Format 11 is 5, 5, 6: the blue
    // mask is 0x3F, green is 31 << 6 = 0x7C0 and red is 31 << 11 = 0xF800. Formats 0 and 3 both
    // give 5, 5, 5.
    const struct {
        int format, r, g, b;  // field widths
    } cases[] = {{11, 5, 5, 6}, {12, 5, 6, 5}, {10, 6, 5, 5}, {0, 5, 5, 5}, {3, 5, 5, 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.format);
        CPB_Context3d c;
        BucketImage colour(8, 8, 16, k.format);
        // The masks are process-wide, so a different layout goes in first; otherwise a case could
        // pass on leftovers. Format 10 itself uses 6, 5, 5 and therefore starts from 5, 5, 5.
        PB_Set16BitShifts(6, 5, 5);  // something else first
        if (k.format == 10)
            PB_Set16BitShifts(5, 5, 5);
        ASSERT_TRUE(c.AttachBucket(colour.bucket));
        EXPECT_EQ(_gbmask16, (1u << k.b) - 1);
        EXPECT_EQ(_ggmask16, ((1u << k.g) - 1) << k.b);
        EXPECT_EQ(_grmask16, ((1u << k.r) - 1) << (k.g + k.b));
    }
    // Restores one known layout for tests that run later in the process.
    PB_Set16BitShifts(5, 5, 5);
}

TEST(PB_Context3d, DepthBucketIsAlways32Bit)
{
    CPB_Context3d c;
    std::vector<int32_t> depth(16 * 8);
    CPB_PixelBucket d;
    // The context ignores the described depth and row size and uses 4 bytes per entry, so the
    // memory must be that large: 16 * 8 * 4 = 512 bytes. Rows become 64 bytes. Bottom-up order
    // makes the stride -64 and puts row 0 at 7 * 64 = 448, the last row in memory.
    d.Set(depth.data(), 16 * 2, 16, 8, 16, false);  // described as 16-bit, bottom-up
    ASSERT_TRUE(c.AttachZBuffer(d));
    CPB_PixelBucket* z = c.GetZBuffer();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->rowBytes, 64);
    EXPECT_EQ(z->rowStride, -64);
    EXPECT_EQ(z->row0, reinterpret_cast<uint8_t*>(depth.data()) + 7 * 64);
    // The cast picks the pointer overload; null detaches the depth bucket.
    ASSERT_TRUE(c.AttachZBuffer(static_cast<CPB_PixelBucket*>(nullptr)));
    EXPECT_EQ(c.GetZBuffer(), nullptr);
}

TEST(PB_Context3d, ClipRectAtPortScale)
{
    CPB_Context3d c;
    c.SetPortScale(2.0f);
    EXPECT_EQ(c.GetPortScale(), 1.0f);  // nothing attached: kept
    BucketImage colour(100, 50, 32);
    c.AttachBucket(colour.bucket);
    c.SetPortScale(2.0f);
    // Callers give unscaled units and the context stores pixels: 10 * 2 = 20 and 20 * 2 = 40.
    // GetClipRect divides again and returns what was set.
    c.SetClipRect(CPB_Rect{10, 5, 20, 25});
    EXPECT_EQ(c.mClip.left, 20);
    EXPECT_EQ(c.mClip.right, 40);
    EXPECT_EQ(c.mScannerG.mClip.right, 40);
    const CPB_Rect back = c.GetClipRect();
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.right, 20);
    EXPECT_EQ(back.top, 5);
    EXPECT_EQ(back.bottom, 25);
    c.SetPortScale(1.0f);
    // A null rectangle removes the clipping, so the full width of 100 comes back.
    c.SetClipRect(static_cast<CPB_Rect*>(nullptr));
    EXPECT_EQ(c.GetClipRect().right, 100);
}

TEST(PB_Context3d, InternalOffscreenAndPlatformDrawing)
{
    CPB_Context3d c;
    // A begin that fails does not raise the nesting count, so it needs no matching end.
    EXPECT_EQ(c.BeginPlatformDrawing(), nullptr);  // no offscreen
    EXPECT_EQ(c.mPlatformNesting, 0);
    ASSERT_TRUE(c.AllocInternalOffscreen(1, 1, 32, nullptr, 0));
    CPB_Offscreen* off = c.GetInternalOffscreen();
    ASSERT_NE(off, nullptr);
    // A 1 x 1 request is raised to 2 x 2, and repeating it keeps the same offscreen.
    EXPECT_EQ(c.Width(), 2);
    EXPECT_EQ(c.Height(), 2);
    ASSERT_TRUE(c.AllocInternalOffscreen(1, 1, 32, nullptr, 0));
    EXPECT_EQ(c.GetInternalOffscreen(), off);  // kept
    ASSERT_TRUE(c.AllocInternalOffscreen(4, 3, 16, nullptr, 0));
    EXPECT_EQ(c.Depth(), 32);  // 16 asks for the default depth, 32
    off = c.GetInternalOffscreen();

    CPB_PlatformContext* first = c.BeginPlatformDrawing();
    ASSERT_NE(first, nullptr);
    // Nested begins return the same platform context and only raise the count. The drawing is
    // closed by the outermost end, so saveCount is still 1 after the first one.
    EXPECT_EQ(c.BeginPlatformDrawing(), first);
    EXPECT_EQ(first->saveCount, 1);  // the offscreen's drawing opened once
    c.EndPlatformDrawing();
    EXPECT_EQ(first->saveCount, 1);
    c.EndPlatformDrawing();
    EXPECT_EQ(first->saveCount, 0);
    EXPECT_EQ(c.mPlatformNesting, 0);
    c.EndPlatformDrawing();  // unbalanced: nothing
    EXPECT_EQ(c.mPlatformNesting, 0);

    EXPECT_TRUE(c.BeginRender());
    EXPECT_TRUE(c.BeginBucket());
    // BeginRender and BeginBucket share one counter, so both kinds of end lower it.
    EXPECT_EQ(c.mRenderNesting, 2);
    c.EndBucket();
    c.EndRender();
    EXPECT_EQ(c.mRenderNesting, 0);

    c.BeginPlatformDrawing();  // still open when the offscreen goes
    // Freeing the offscreen also resets the nesting, so the begin above needs no end.
    c.FreeInternalOffscreen();
    EXPECT_EQ(c.GetInternalOffscreen(), nullptr);
    EXPECT_EQ(c.mPlatformNesting, 0);
    EXPECT_EQ(c.Width(), 0);
}

TEST(PB_Context3d, ArraysAndCachedArrays)
{
    CPB_Context3d c;
    CPB_Point3d vertices[5]{}, normals[5]{}, colours[5]{};
    CPB_Point2d uv[5]{};
    c.SetVerticesArray(vertices, 3, 5);
    c.SetNormalsArray(normals, 3, 5);
    c.SetColorsArray(colours, 6, 5);
    EXPECT_EQ(c.mColorStride, 3u);  // the stride given is not used
    c.SetTextureCoordsArray(uv, 2, 5);
    EXPECT_EQ(c.OriginalVertices(), vertices);
    EXPECT_EQ(c.GetVertexCount(), 5u);

    ASSERT_TRUE(c.SetArraySpace(5, 5, 5, 5));
    ASSERT_NE(c.TransformedVertices(), nullptr);
    EXPECT_EQ(c.mCache->mX1->Count(), 9);  // four spare past the count
    EXPECT_EQ(c.mCache->mY1->Count(), 9);
    CPB_Point3d* transformed = c.TransformedVertices();
    // Marks one entry, so that the same memory can be recognised when it comes back from the slot.
    transformed[2] = {7, 8, 9};

    CPB_CacheBuffer* slot = nullptr;
    // A null slot is created by the call. The transformed arrays move into it without being
    // copied, while the caller's arrays are only pointed to and must outlive the slot's use.
    c.GetCachedArray(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->mX1->Data(), transformed);
    EXPECT_EQ(slot->mVertices, vertices);
    EXPECT_EQ(slot->mTextureStride, 2);
    EXPECT_EQ(c.mCache->mX1, nullptr);  // the arrays belong to the slot now
    EXPECT_EQ(c.TransformedVertices(), nullptr);

    // Other bindings, then the saved ones come back.
    CPB_Point3d others[3]{};
    c.SetVerticesArray(others, 3, 3);
    c.SetTextureCoordsArray(nullptr, 2, 0);
    // Gives the context new arrays of its own, which the saved ones must replace in the next call.
    ASSERT_TRUE(c.SetArraySpace(3, 3, 3, 0));
    // Hands the same memory back: the pointer is unchanged and entry 2 still holds the 8 written
    // earlier. Bindings, counts and strides return with it.
    c.SetCachedArray(slot);
    EXPECT_EQ(c.OriginalVertices(), vertices);
    EXPECT_EQ(c.GetVertexCount(), 5u);
    EXPECT_EQ(c.mTextureCoords, uv);
    EXPECT_EQ(c.mTextureStride, 2u);
    EXPECT_EQ(c.TransformedVertices(), transformed);
    EXPECT_EQ(c.TransformedVertices()[2].y, 8.0f);
    EXPECT_EQ(slot->mX1, nullptr);  // emptied: freeing it frees only the object
    // Deletes the slot and sets the caller's pointer to null, so the next GetCachedArray makes a
    // new one.
    c.FreeCachedArray(&slot);
    EXPECT_EQ(slot, nullptr);

    // A slot that still holds arrays frees them before it is refilled.
    c.GetCachedArray(&slot);
    // New arrays are needed here, because the call before moved the old ones into the slot and the
    // next one has to find something to move.
    ASSERT_TRUE(c.SetArraySpace(5, 5, 5, 5));
    c.GetCachedArray(&slot);
    ASSERT_NE(slot->mX1, nullptr);
    c.FreeCachedArray(&slot);
}
