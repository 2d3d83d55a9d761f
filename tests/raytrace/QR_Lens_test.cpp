#include "raytrace/QR_Lens.h"

#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>

namespace {

// A 640 x 480 image: half width 320 pixels, screen centre at (320, 240).
std::unique_ptr<QR_World> Image640x480()
{
    auto world = qrtest::NewWorld();
    world->rasterScale = 320;
    world->xOffset = 320;
    world->yOffset = 240;
    world->fStop = 2;
    world->focalLength = 0.05f;
    world->focalDistance = 5;
    world->displayMode = 1;
    return world;
}

TEST(QR_Lens, CircleOfConfusion)
{
    auto world = Image640x480();
    EXPECT_NEAR(QR_render_calculateCoC(world.get(), 5), 0, 1e-6);
    // The thin-lens blur circle A |zi - zf| / zi with aperture A = f / N: 1.2626e-4 of the
    // half-width 1, so 0.0808 pixels across 640.
    EXPECT_NEAR(QR_render_calculateCoC(world.get(), 10), 0.080808f, 1e-5);
    EXPECT_GT(QR_render_calculateCoC(world.get(), 1), QR_render_calculateCoC(world.get(), 10));
    world->fStop = 100000;
    EXPECT_EQ(QR_render_calculateCoC(world.get(), 10), 0);
    world->fStop = 2;
    world->displayMode = 2;
    EXPECT_EQ(QR_render_calculateCoC(world.get(), 10), 0);
}

TEST(QR_Lens, ScreenAndRaster)
{
    auto world = Image640x480();
    const struct {
        QR_point3 screen, raster;
    } cases[] = {
        {{0, 0, 7}, {320, 240.5f, 7}}, {{1, 0.75f, 2}, {0, 480.5f, 2}}, {{-1, -0.75f, 1}, {640, 0.5f, 1}}};
    for (const auto& c : cases) {
        const QR_point3 r = QR_render_screenToFrame(world.get(), c.screen);
        EXPECT_FLOAT_EQ(r.x, c.raster.x);
        EXPECT_FLOAT_EQ(r.y, c.raster.y);
        EXPECT_FLOAT_EQ(r.z, c.raster.z);
    }
    // The way back takes the half-pixel offset off again but leaves x unmirrored.
    for (const auto& c : cases) {
        const QR_point3 s = QR_render_frameToScreen(world.get(), c.raster);
        EXPECT_FLOAT_EQ(s.x, -c.screen.x);
        EXPECT_FLOAT_EQ(s.y, c.screen.y);
        EXPECT_FLOAT_EQ(s.z, c.screen.z);
    }
    const QR_point3 centre = QR_render_frameToScreen(world.get(), {320, 240, 3});
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(centre.y, -0.5f / 320);
}

}  // namespace
