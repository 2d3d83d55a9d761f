#include "rv_platform/rv_dc.h"

#include "rv_base/rv_baseimage.h"
#include "tests/rv_platform/rv_window_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The surface word of a pixel (bytes A, R, G, B) as the headless window reports it.
uint32_t Word(uint8_t r, uint8_t g, uint8_t b)
{
    return 0xFFu | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
}

// A 2 x 2 image: red, green on top; blue, white below.
const uint32_t kSource[4] = {Word(255, 0, 0), Word(0, 255, 0), Word(0, 0, 255), Word(255, 255, 255)};

class DCTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_EQ(fImage.Initialize(2, 2, 32), 0);
        for (int i = 0; i < 4; ++i)
            memcpy(fImage.PixelPtr(i % 2, i / 2), &kSource[i], 4);
    }

    RV_BaseImage fImage;
};

}  // namespace

// Plain and scaled copies, clipped by the clip rectangles and by the surface's edges: each row is a
// window point and the source pixel (0 .. 3) it must show, or -1 where the surface stays as it was.
TEST_F(DCTest, BlitsCopyInsideTheClipAndTheSurface)
{
    struct Probe {
        int x, y;
        int source;
    };
    struct Case {
        const char* name;
        bool stretch;
        RV_Point at;
        RV_Point size;     // the stretched size
        RV_Rect excluded;  // cut out of the clip (none: outside the window)
        std::vector<Probe> probes;
    };
    const RV_Rect none(-9, -9, -9, -9);
    const Case cases[] = {
        {"plain",
         false,
         {3, 4},
         {0, 0},
         none,
         {{3, 4, 0}, {4, 4, 1}, {3, 5, 2}, {4, 5, 3}, {5, 4, -1}, {3, 6, -1}}},
        {"plain, cut by the left edge", false, {-1, 0}, {0, 0}, none, {{0, 0, 1}, {0, 1, 3}, {1, 0, -1}}},
        {"plain, cut by the clip",
         false,
         {3, 4},
         {0, 0},
         RV_Rect(4, 0, 19, 19),
         {{3, 4, 0}, {3, 5, 2}, {4, 4, -1}, {4, 5, -1}}},
        {"stretched 4 x 6",
         true,
         {10, 10},
         {4, 6},
         none,
         {{10, 10, 0},
          {11, 12, 0},
          {12, 10, 1},
          {13, 12, 1},
          {10, 13, 2},
          {11, 15, 2},
          {13, 15, 3},
          {14, 10, -1},
          {10, 16, -1}}},
        {"stretched, cut by the right and bottom edges",
         true,
         {16, 16},
         {8, 8},
         none,
         {{16, 16, 0}, {19, 19, 0}}},
        {"stretched, cut by the clip",
         true,
         {10, 10},
         {4, 6},
         RV_Rect(12, 0, 19, 12),
         {{10, 10, 0}, {12, 13, 3}, {12, 12, -1}, {13, 10, -1}}},
    };
    for (const Case& c : cases) {
        // A fresh 20 x 20 surface in the window background.
        RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 19, 19));
        RVi_HeadlessWindow* platform = Headless(wnd);
        const uint32_t background = platform->Pixel(0, 0);
        RV_DC* dc = wnd->DC(nullptr);
        dc->ExcludeClipRect(c.excluded);
        if (c.stretch)
            dc->StretchBlit(fImage.Image(), c.at.x, c.at.y, c.size.x, c.size.y);
        else
            dc->Blit(fImage.Image(), c.at.x, c.at.y);
        wnd->ReleaseDC(dc);
        for (const Probe& p : c.probes) {
            const uint32_t expected = p.source < 0 ? background : kSource[p.source];
            EXPECT_EQ(platform->Pixel(p.x, p.y), expected) << c.name << " at " << p.x << ", " << p.y;
        }
    }
}

// Drawing shows once, when the context ends; a copy that lands outside the clip shows nothing.
TEST_F(DCTest, OnlyWhatReachedTheSurfaceIsPresented)
{
    RV_Wnd* wnd = NewWindow(RV_Rect(0, 0, 19, 19));
    RVi_HeadlessWindow* platform = Headless(wnd);
    const int before = platform->Presents();
    RV_DC* dc = wnd->DC(nullptr);
    dc->SetClipRect(RV_Rect(0, 0, 4, 4));
    dc->Blit(fImage.Image(), 10, 10);
    dc->StretchBlit(fImage.Image(), 8, 8, 5, 5);
    dc->Blit(fImage.Image(), 30, 30);  // beyond the surface
    wnd->ReleaseDC(dc);
    EXPECT_EQ(platform->Presents(), before);

    dc = wnd->DC(nullptr);
    dc->Blit(fImage.Image(), 1, 1);
    dc->StretchBlit(fImage.Image(), 5, 5, 4, 4);
    EXPECT_EQ(platform->Presents(), before);
    wnd->ReleaseDC(dc);
    EXPECT_EQ(platform->Presents(), before + 1);
}
