#include "rv_platform/rv_cursor.h"

#include "rv_base/rv_baseimage.h"

#include <gtest/gtest.h>

namespace {

void SetPixel(RV_BaseImage& image, int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t* p = image.PixelPtr(x, y);
    p[0] = a;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

}  // namespace

TEST(RV_Cursor, MaskFromAlphaBlackFromZeroColour)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(20, 18, 32), 0);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x)
            SetPixel(image, x, y, 0, 0, 0, 0);
    SetPixel(image, 0, 0, 255, 255, 0, 0);    // opaque red: white
    SetPixel(image, 15, 0, 255, 0, 0, 0);     // opaque black
    SetPixel(image, 3, 7, 0, 255, 255, 255);  // transparent whatever its colour
    SetPixel(image, 5, 15, 1, 0, 0, 0);       // any alpha counts
    SetPixel(image, 16, 0, 255, 0, 0, 0);     // beyond the 16th column: unused
    RV_Cursor cursor(image.Image(), 3, 9);
    ASSERT_NE(cursor.PlatformCursor(), nullptr);
    EXPECT_TRUE(cursor.IsMasked(0, 0));
    EXPECT_FALSE(cursor.IsBlack(0, 0));
    EXPECT_TRUE(cursor.IsMasked(15, 0));
    EXPECT_TRUE(cursor.IsBlack(15, 0));
    EXPECT_FALSE(cursor.IsMasked(3, 7));
    EXPECT_TRUE(cursor.IsBlack(5, 15));
    EXPECT_EQ(cursor.HotSpot(), RV_Point(3, 9));

    // The record: big-endian rows, most significant bit leftmost; the hot spot y first.
    const uint8_t* record = cursor.PlatformCursor();
    EXPECT_EQ(record[0], 0x00);  // image row 0: only x = 15
    EXPECT_EQ(record[1], 0x01);
    EXPECT_EQ(record[32], 0x80);  // mask row 0: x = 0 and x = 15
    EXPECT_EQ(record[33], 0x01);
    EXPECT_EQ(record[64], 0);
    EXPECT_EQ(record[65], 9);
    EXPECT_EQ(record[67], 3);
}

TEST(RV_Cursor, ASmallImageGivesAnEmptyCursor)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(15, 16, 32), 0);
    RV_Cursor cursor(image.Image(), 0, 0);
    EXPECT_EQ(cursor.PlatformCursor(), nullptr);
    EXPECT_FALSE(cursor.IsMasked(0, 0));
    RV_Cursor none(nullptr, 0, 0);
    EXPECT_EQ(none.PlatformCursor(), nullptr);
}

TEST(RV_Cursor, TheStandardCursorsFollowTheirMaps)
{
    RV_Cursor::InitStandardCursors();
    ASSERT_NE(RV_Cursor::waitCursor, nullptr);
    ASSERT_NE(RV_Cursor::iBeamCursor, nullptr);
    EXPECT_EQ(RV_Cursor::waitCursor->HotSpot(), RV_Point(7, 7));
    // Wait row 5 "...#oooo#ooo#...": black at 3, 8 and 12, white between.
    EXPECT_TRUE(RV_Cursor::waitCursor->IsBlack(3, 5));
    EXPECT_TRUE(RV_Cursor::waitCursor->IsBlack(8, 5));
    EXPECT_TRUE(RV_Cursor::waitCursor->IsMasked(4, 5));
    EXPECT_FALSE(RV_Cursor::waitCursor->IsBlack(4, 5));
    EXPECT_FALSE(RV_Cursor::waitCursor->IsMasked(2, 5));
    // I-beam: a stem at column 7, nothing beside it.
    for (int y = 2; y <= 13; ++y) {
        EXPECT_TRUE(RV_Cursor::iBeamCursor->IsBlack(7, y));
        EXPECT_FALSE(RV_Cursor::iBeamCursor->IsMasked(6, y));
    }
    RV_Cursor::FreeStandardCursors();
    EXPECT_EQ(RV_Cursor::waitCursor, nullptr);
    EXPECT_EQ(RV_Cursor::iBeamCursor, nullptr);
}
