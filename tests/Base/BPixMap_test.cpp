/*
 * Checks an offscreen image that holds nothing until IPixMap succeeds and then has 32-bit pixels
 * whatever depth was asked for. Pixels are reached through BeginReading and EndReading, and
 * drawing is bracketed by BeginDrawing and EndDrawing, which nest. A depth of -1 also gives the
 * image a 3D context, and that context is the current one in gVrelDContext while drawing is open.
 * The last test draws through it and reads the result back from the image and its depth buffer.
 */
#include "Base/BPixMap.h"

#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "QEngine/QEGlobals.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Writes through the view that BeginReading returns, which is the image's own memory and not a
// copy. The word holds alpha, red, green and blue from the top byte down. The stride is in bytes,
// and memcpy spares any demand on alignment. A failed ASSERT leaves only this function, not the
// calling test.
void Fill(BPixMap& map, uint32_t word)
{
    CPB_PixelBucket* view = map.BeginReading();
    ASSERT_NE(view, nullptr);
    for (int y = 0; y < view->height; ++y)
        for (int x = 0; x < view->width; ++x)
            std::memcpy(view->row0 + y * view->rowStride + x * 4, &word, 4);
    map.EndReading();
}

TEST(BPixMap, EmptyUntilMade)
{
    BPixMap map;
    EXPECT_FALSE(map.Valid());
    EXPECT_EQ(map.Bits(), nullptr);
    EXPECT_EQ(map.RowBytes(), 0);
    EXPECT_EQ(map.BeginReading(), nullptr);
    PB_Pixel32 p{};
    EXPECT_FALSE(map.GetPixel(0, 0, &p));
    EXPECT_EQ(map.ChangeSize(4, 4), -1);
    // The odd values show that GetBounds leaves the rectangle untouched when there is no image.
    CPB_Rect r{9, 9, 9, 9};
    map.GetBounds(&r);
    EXPECT_EQ(r.left, 9);
}

TEST(BPixMap, MakesA32BitImageWhateverTheDepth)
{
    const short depths[] = {32, 16, -1};
    for (short depth : depths) {
        SCOPED_TRACE(depth);
        BPixMap map;
        EXPECT_EQ(map.IPixMap(64, 32, true, depth), 0);
        EXPECT_TRUE(map.Valid());
        EXPECT_EQ(map.GetDepth(), 32);
        EXPECT_EQ(map.CheckDepth(), 0);
        // 64 pixels of 4 bytes make 256 bytes a row.
        EXPECT_EQ(map.RowBytes(), 256);
        EXPECT_NE(map.Bits(), nullptr);
        EXPECT_EQ(map.GetContext() != nullptr, depth == -1);
        EXPECT_FALSE(map.UseHardware());
        CPB_Rect r{};
        map.GetBounds(&r);
        EXPECT_EQ(r.right, 64);
        EXPECT_EQ(r.bottom, 32);
    }
}

TEST(BPixMap, ZeroSizeLeavesNoImage)
{
    BPixMap map;
    EXPECT_EQ(map.IPixMap(0, 10, true, 32), -1);
    EXPECT_FALSE(map.Valid());
    EXPECT_EQ(map.Bits(), nullptr);
    EXPECT_EQ(map.IPixMap(-3, 10, true, 32), -1);
    EXPECT_FALSE(map.Valid());
}

TEST(BPixMap, ChangeSizeReallocates)
{
    BPixMap map;
    map.IPixMap(4, 4, true, 32);
    EXPECT_EQ(map.ChangeSize(8, 2), 0);
    CPB_Rect r{};
    map.GetBounds(&r);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(map.RowBytes(), 32);
    // A refused size does not bring the old image back: the map is empty afterwards.
    EXPECT_EQ(map.ChangeSize(0, 2), -1);
    EXPECT_FALSE(map.Valid());
}

TEST(BPixMap, DrawingNestsAndEndWithoutBeginDoesNothing)
{
    BPixMap map;
    map.IPixMap(4, 4, true, -1);
    // An end without a begin must not push the nesting below zero, or the next BeginDrawing would
    // be miscounted.
    map.EndDrawing();
    EXPECT_EQ(map.GetDrawNesting(), 0);
    map.BeginDrawing();
    map.BeginDrawing();
    EXPECT_EQ(map.GetDrawNesting(), 2);
    // The two BeginDrawing calls each opened platform drawing once, and this call is the third.
    // The EndPlatformDrawing on the next line balances it.
    EXPECT_EQ(map.GetOffscreen()->BeginPlatformDrawing()->saveCount, 3);
    map.GetOffscreen()->EndPlatformDrawing();
    map.EndDrawing();
    map.EndDrawing();
    EXPECT_EQ(map.GetDrawNesting(), 0);
    EXPECT_EQ(gVrelDContext, nullptr);
}

TEST(BPixMap, ReadViewIsTheImagesOwn)
{
    BPixMap* map = new BPixMap;
    map->IPixMap(3, 3, true, 32);
    Fill(*map, 0xFF112233u);
    CPB_PixelBucket* view = map->BeginReading();
    // The same address shows that no copy is made, and a second BeginReading hands out the same
    // view again.
    EXPECT_EQ(view, &map->GetOffscreen()->mBucket);
    EXPECT_EQ(map->BeginReading(), view);
    PB_Pixel32 p{};
    ASSERT_TRUE(map->GetPixel(2, 2, &p));
    EXPECT_EQ(p.red, 0x11);
    EXPECT_EQ(p.blue, 0x33);
    EXPECT_FALSE(map->GetPixel(2, 2, nullptr));
    // Destroyed with the view open: the image is freed once.
    delete map;
}

TEST(BPixMap, CopyToScalesIntoTheDestination)
{
    BPixMap src, dest;
    src.IPixMap(2, 2, true, 32);
    dest.IPixMap(4, 4, true, 32);
    Fill(src, 0xFF00FF00u);
    // Right and bottom are exclusive. Row 1 is the last one filled, and row 2 keeps the zero of
    // the new image.
    CPB_Rect to{0, 0, 4, 2};
    src.CopyTo(&dest, nullptr, &to, 0);
    PB_Pixel32 p{};
    dest.GetPixel(3, 1, &p);
    EXPECT_EQ(p.green, 0xFF);
    dest.GetPixel(3, 2, &p);
    EXPECT_EQ(p.green, 0);

    BPixMap empty;
    empty.CopyTo(&dest, nullptr, nullptr, 0);
    src.CopyTo(&empty, nullptr, nullptr, 0);

    // An 8-bit target turns colour into grey. Full green gives (151 * 255) >> 8 = 150, read back
    // here as red.
    CPB_Offscreen grey(2, 2, 8, 1, 0);
    src.BlitToDC(grey.BeginPlatformDrawing(), nullptr, nullptr, 0, 0);
    grey.EndPlatformDrawing();
    grey.GetPixel(1, 1, p);
    EXPECT_EQ(p.red, (151 * 255) >> 8);
}

}  // namespace

TEST(BPixMap, ItsContextDrawsIntoTheImage)
{
    BPixMap map;
    ASSERT_EQ(map.IPixMap(32, 16, true, -1), 0);
    CPB_Context3d* context = map.GetContext();
    ASSERT_NE(context, nullptr);
    // The map holds the one reference. GetContext does not add another, so the caller has none to
    // give back.
    EXPECT_EQ(context->CountRef(), 1);
    EXPECT_EQ(context->GetRenderHint(16), 1u);
    EXPECT_EQ(context->GetRenderHint(14), 12u);
    // A black background makes the pixels outside the rectangle predictable.
    Fill(map, 0xFF000000u);
    map.BeginDrawing();
    EXPECT_EQ(gVrelDContext, context);
    EXPECT_EQ(context->GetBucket()->pixels, map.Bits());
    ASSERT_NE(context->GetZBuffer(), nullptr);
    EXPECT_EQ(context->GetInternalZBuffer(), reinterpret_cast<int32_t*>(context->GetZBuffer()->pixels));
    const CPB_Rect clip = context->GetClipRect();
    EXPECT_EQ(clip.right, 32);
    EXPECT_EQ(clip.bottom, 16);
    // The context's Gouraud scanner has the image, the depth buffer and its clip: a grey
    // rectangle over the left half reaches the image's pixels.
    CPB_Point3d quad[4] = {{0, 0, 0.5f}, {16, 0, 0.5f}, {16, 16, 0.5f}, {0, 16, 0.5f}};
    CPB_Point3d grey[4] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    context->mScannerG.ScanPlane(quad, grey, nullptr, nullptr, 4);
    map.EndDrawing();
    EXPECT_EQ(gVrelDContext, nullptr);
    PB_Pixel32 inside{}, outside{};
    ASSERT_TRUE(map.GetPixel(3, 8, &inside));
    ASSERT_TRUE(map.GetPixel(24, 8, &outside));
    EXPECT_EQ(inside.red, 128);
    EXPECT_EQ(inside.green, 128);
    EXPECT_EQ(inside.blue, 128);
    EXPECT_EQ(outside.red, 0);
    // The depth buffer has 32 values a row, so row 8, column 3 is entry 259. Drawing sets it,
    // while column 24, outside the rectangle, stays 0.
    EXPECT_NE(context->GetInternalZBuffer()[8 * 32 + 3], 0);
    EXPECT_EQ(context->GetInternalZBuffer()[8 * 32 + 24], 0);
}
