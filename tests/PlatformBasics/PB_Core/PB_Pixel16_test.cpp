/*
 * Checks that three field widths set the global shifts and masks for 16-bit pixels, and that
 * impossible widths leave them alone. The layout outlives the call that set it, so both tests end
 * with zero widths, which bring back 5-5-5 for whatever runs next.
 */
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <gtest/gtest.h>

namespace {

struct Layout {
    const char* name;
    int r, g, b;
    int32_t rs, gs, bs;
    uint32_t rm, gm, bm, rbm;
};

TEST(PB_Pixel16, ShiftsAndMasksFollowTheFieldWidths)
{
    const Layout cases[] = {
        {"default 5-5-5", 0, 0, 0, 10, 5, 0, 0x7C00, 0x03E0, 0x001F, 0x7C1F},
        {"5-6-5", 5, 6, 5, 11, 6, 0, 0xF800, 0x07E0, 0x001F, 0xF81F},
        {"6-5-5", 6, 5, 5, 11, 5, 0, 0xFC00, 0x03E0, 0x001F, 0xFC1F},
        {"explicit 5-5-5", 5, 5, 5, 10, 5, 0, 0x7C00, 0x03E0, 0x001F, 0x7C1F},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.name);
        PB_Set16BitShifts(c.r, c.g, c.b);
        EXPECT_EQ(_grshift16, c.rs);
        EXPECT_EQ(_ggshift16, c.gs);
        EXPECT_EQ(_gbshift16, c.bs);
        EXPECT_EQ(_grmask16, c.rm);
        EXPECT_EQ(_ggmask16, c.gm);
        EXPECT_EQ(_gbmask16, c.bm);
        EXPECT_EQ(_grbmask16, c.rbm);
        EXPECT_EQ(_ghmask16, ~((1u << c.rs) | (1u << c.gs) | (1u << c.bs)));
    }
    PB_Set16BitShifts(0, 0, 0);
}

TEST(PB_Pixel16, ImpossibleWidthsKeepTheLayout)
{
    PB_Set16BitShifts(5, 6, 5);
    PB_Set16BitShifts(-1, 6, 5);
    // Neither this call nor the negative width may take effect: the mask must still be 0xF81F, red
    // 0xF800 plus blue 0x001F.
    PB_Set16BitShifts(20, 20, 5);
    EXPECT_EQ(_grbmask16, 0xF81Fu);
    PB_Set16BitShifts(0, 0, 0);
    EXPECT_EQ(_grbmask16, 0x7C1Fu);
}

}  // namespace
