/*
 * Checks colour conversion between RGB and HSV and the packing of RGB into an integer. Channels,
 * saturation and value run from 0 to 1 and hue in degrees, with -1 standing for no hue. Failed or
 * ignored calls are recognised by outputs that keep their starting values.
 */
#include "Base/BColorModel.h"

#include <gtest/gtest.h>

namespace {

TEST(BColorModel, RgbToHsv)
{
    // Greys and black have no hue and report -1. Magenta shows the wrap: its raw hue of -60
    // becomes 300.
    const struct {
        float r, g, b, h, s, v;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},
        {1, 0.5f, 0, 30, 1, 1},
        {0.5f, 0.25f, 0, 30, 1, 0.5f},
        {0, 0, 1, 240, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {1, 0, 1, 300, 1, 1},
        {0.5f, 0.5f, 0.5f, -1, 0, 0.5f},
        {0, 0, 0, -1, 0, 0},
        {1, 0.5f, 0.5f, 0, 0.5f, 1},
    };
    for (const auto& c : cases) {
        float h, s, v;
        rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_FLOAT_EQ(h, c.h) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(s, c.s) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(v, c.v) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(BColorModel, HsvToRgbBySectorAndGreys)
{
    const struct {
        float h, s, v, r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},   {360, 1, 1, 1, 0, 0},          {60, 1, 1, 1, 1, 0},
        {120, 1, 1, 0, 1, 0}, {180, 1, 1, 0, 1, 1},          {240, 1, 1, 0, 0, 1},
        {300, 1, 1, 1, 0, 1}, {30, 1, 0.5f, 0.5f, 0.25f, 0}, {-1, 0, 0.3f, 0.3f, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        // No channel can be -5, so an output that was not written stands out.
        float r = -5, g = -5, b = -5;
        EXPECT_EQ(hsvToRgb(c.h, c.s, c.v, &r, &g, &b), 0) << c.h;
        EXPECT_FLOAT_EQ(r, c.r) << c.h;
        EXPECT_FLOAT_EQ(g, c.g) << c.h;
        EXPECT_FLOAT_EQ(b, c.b) << c.h;
    }
    float r = -5, g = -5, b = -5;
    // With saturation 0 the hue must be -1; a real hue is an error and leaves the outputs alone.
    EXPECT_EQ(hsvToRgb(120, 0, 0.3f, &r, &g, &b), -1);
    EXPECT_EQ(r, -5.0f);
    EXPECT_EQ(hsvToRgb(400, 1, 1, &r, &g, &b), 0);  // outside every sector: nothing written
    EXPECT_EQ(g, -5.0f);
}

TEST(BColorModel, PackingTruncatesAndIgnoresTheTopByte)
{
    unsigned int c = 0;
    rgbToUint32(1, 0.5f, 0, &c);
    // 0.5 * 255 is 127.5, cut to 127 or 0x7F; below, 0.999 becomes 0xFE.
    EXPECT_EQ(c, 0xFF7F00u);
    rgbToUint32(0.999f, 0, 1, &c);
    EXPECT_EQ(c, 0xFE00FFu);
    float r = -1, g = -1, b = -1;
    uint32ToRgb(0xFF00FF00u, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 0.0f);
    uint32ToRgb(0x336699u, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0x99 / 255.0f);
    r = -1;
    // One null output cancels the call, so r keeps its -1.
    uint32ToRgb(0x336699u, &r, nullptr, &b);
    EXPECT_EQ(r, -1.0f);
}

}  // namespace
