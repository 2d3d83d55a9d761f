/*
 * Exercises the requests that set up the camera, the pixel filter and the displays. Most of them
 * check or clamp their arguments and store them in the world, where the tests read them back. The
 * projection request builds cameraToScreen from the clipping planes and the field of view and
 * multiplies it with worldToCamera, so both must be set beforehand; the screen window is then
 * scaled onto that result, and the inverse matrices are kept in step. The filter weights are
 * checked apart from any world, against values worked out by hand.
 */
#include "raytrace/QR_RiCamera.h"

#include "raytrace/QR_Filters.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace qr_ricamera_test {

namespace {

std::unique_ptr<QR_World> CameraWorld()
{
    auto world = qrtest::NewWorld();
    QR_RiInitOptions(world.get(), 0);
    QR_RiInitAttributes(world.get());
    // The projection request multiplies with worldToCamera, so the matrices need defined contents,
    // here identity in a single motion sample.
    for (QR_Transform* t : {&world->worldToCamera, &world->cameraToScreen, &world->worldToScreen}) {
        t->samples = 1;
        QR_matrix_build4x4IdentityMatrix(t->matrices[0]);
    }
    return world;
}

// Takes the point by value, because the multiplication overwrites the point it is given.
QR_point3 Apply(const float* m, QR_point3 p)
{
    QR_matrix_multPoint3x3(&p, m);
    return p;
}

TEST(QR_RiCamera, StoredOptions)
{
    auto world = CameraWorld();
    QR_World* w = world.get();
    QR_RiFormat(w, 320, 240, 1.5f);
    EXPECT_EQ(w->rasterResolution.x, 320);
    EXPECT_EQ(w->pixelAspectRatio, 1.5f);
    w->settingsLocked = true;
    // While the settings are locked the request is dropped, so the 320 x 240 set before stays.
    QR_RiFormat(w, 800, 600, 1);
    EXPECT_EQ(w->rasterResolution.x, 320);
    EXPECT_EQ(w->rasterResolution.y, 240);
    w->settingsLocked = false;

    // Both times are clamped to 0..1: -0.5 becomes 0 and 2 becomes 1.
    QR_RiShutter(w, -0.5f, 2);
    EXPECT_EQ(w->shutterOpen, 0);
    EXPECT_EQ(w->shutterClose, 1);
    QR_RiShutter(w, 0.25f, 0.75f);
    EXPECT_EQ(w->shutterOpen, 0.25f);
    // Gain and gamma must be above zero; 0 and -2 are both replaced by 1.
    QR_RiExposure(w, 0, -2);
    EXPECT_EQ(w->exposure.gain, 1);
    EXPECT_EQ(w->exposure.gamma, 1);
    QR_RiExposure(w, 2, 2.2f);
    EXPECT_EQ(w->exposure.gamma, 2.2f);

    // A first value of 0 for "rgba" asks for float output.
    QR_RiQuantize(w, "rgba", 0, 0, 0, 0);
    EXPECT_TRUE(w->floatOutput);
    // The new quantizer is stored, but float output stays on: a later nonzero value does not
    // switch it off.
    QR_RiQuantize(w, "rgba", 255, 0, 255, 0.5f);
    EXPECT_TRUE(w->floatOutput);
    EXPECT_EQ(w->colorQuantizer.one, 255);
    EXPECT_EQ(w->colorQuantizer.ditherAmplitude, 0.5f);
    QR_RiQuantize(w, "z", 1, 2, 3, 0);
    EXPECT_EQ(w->depthQuantizer.maximum, 3);
    // An unknown type changes neither quantizer, so the colour one still holds 255.
    QR_RiQuantize(w, "other", 7, 7, 7, 7);
    EXPECT_EQ(w->colorQuantizer.one, 255);

    // The arguments come as an x pair and then a y pair, so the second value, 0.9, is xmax and not
    // ymin.
    QR_RiCropWindow(w, 0.1f, 0.9f, 0.2f, 0.8f);
    EXPECT_EQ(w->cropWindow.xmin, 0.1f);
    EXPECT_EQ(w->cropWindow.ymin, 0.2f);
    EXPECT_EQ(w->cropWindow.xmax, 0.9f);
    QR_RiClipping(w, 0.5f, 500);
    QR_RiDepthOfField(w, 4, 0.05f, 3);
    QR_RiPixelSamples(w, 4, 2);
    EXPECT_EQ(w->farClipping, 500);
    EXPECT_EQ(w->focalDistance, 3);
    EXPECT_EQ(w->samplingRate.y, 2);

    // Two samples of three components make six floats for each matrix. The lists mirror each
    // other, so the swapped second call changes both stored matrices visibly.
    const float toRgb[6] = {1, 2, 3, 4, 5, 6}, fromRgb[6] = {6, 5, 4, 3, 2, 1};
    QR_RiColorSamples(w, 2, toRgb, fromRgb);
    QR_RiColorSamples(w, 2, fromRgb, toRgb);  // the first copies are released
    EXPECT_EQ(w->colorSampleCount, 2);
    EXPECT_EQ(w->colorSampleToRGB[0], 6);
    EXPECT_EQ(w->rgbToColorSample[5], 6);
}

TEST(QR_RiCamera, PixelFilterWidthsAndFunctions)
{
    auto world = CameraWorld();
    QR_World* w = world.get();
    // Widths are rounded up to whole pixels: 1.5 gives 2, 1.2 gives 2 and -1.5 gives -1. The rows
    // share one world and their order counts: the unknown id 7 is stored but keeps the triangle
    // function of the row before it.
    const struct {
        int id;
        float xwidth, ywidth;
        float expectedX, expectedY;
        QR_FilterFunction expectedFunction;
    } cases[] = {{2, 1.5f, 0, 2, 0, QR_RiTriangleFilter},
                 {7, 3, 3, 3, 3, QR_RiTriangleFilter},  // keeps the function before it
                 {1, -1.5f, 2, -1, 2, QR_RiBoxFilter},
                 {5, 1.2f, 2, 2, 2, QR_RiSincFilter},
                 {3, 2, 2, 2, 2, QR_RiCatmullRomFilter},
                 {4, 2, 2, 2, 2, QR_RiGaussianFilter}};
    for (const auto& c : cases) {
        QR_RiPixelFilter(w, c.id, c.xwidth, c.ywidth);
        EXPECT_EQ(w->filter, c.id);
        EXPECT_EQ(w->filterWidth.x, c.expectedX) << c.id;
        EXPECT_EQ(w->filterWidth.y, c.expectedY) << c.id;
        EXPECT_EQ(w->filterFunction, c.expectedFunction) << c.id;
    }
}

TEST(QR_RiCamera, FilterWeights)
{
    // The centre weight is pi here, where the Catmull-Rom, Gaussian and sinc filters below give 1.
    EXPECT_FLOAT_EQ(QR_RiBesselFilter(0, 0, 2, 2), 3.1415927f);
    EXPECT_NEAR(QR_RiBesselFilter(0.5f, 0, 2, 2), std::sqrt(2.0), 1e-6);
    EXPECT_EQ(QR_RiBesselFilter(1, 0, 2, 2), 0);
    // The box reaches half its width to each side and includes its edge: (1, 0.5) is the very
    // corner for widths 2 and 1.
    EXPECT_EQ(QR_RiBoxFilter(1, 0.5f, 2, 1), 1);
    EXPECT_EQ(QR_RiBoxFilter(1.1f, 0, 2, 1), 0);
    // The product of two ramps: (1 - 0.5 / 1) * (1 - 0.25 / 0.5) = 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(QR_RiTriangleFilter(0.5f, 0.25f, 2, 1), 0.25f);
    // Catmull-Rom: 1 at the centre, 0 at radius 1 and 2, negative lobe between.
    EXPECT_FLOAT_EQ(QR_RiCatmullRomFilter(0, 0, 9, 9), 1);
    // sqrt(0.36 + 0.64) = 1, so the filter works on the distance from the centre. The width of 9
    // does not move its zeros.
    EXPECT_NEAR(QR_RiCatmullRomFilter(0.6f, 0.8f, 9, 9), 0, 1e-6);
    EXPECT_LT(QR_RiCatmullRomFilter(1.5f, 0, 9, 9), 0);
    EXPECT_EQ(QR_RiCatmullRomFilter(2, 0, 9, 9), 0);
    EXPECT_FLOAT_EQ(QR_RiGaussianFilter(0, 0, 2, 2), 1);
    // One half width from the centre the weight is still exp(-2), about 0.135; it does not fall to
    // 0 at the rim.
    EXPECT_NEAR(QR_RiGaussianFilter(1, 0, 2, 2), std::exp(-2.0), 1e-6);
    EXPECT_EQ(QR_RiDiscFilter(0.4f, 0.4f, 2, 2), 1);
    EXPECT_EQ(QR_RiDiscFilter(0.3f, 0.3f, 1, 1), 0);
    // Sinc: 1 at the centre; its first window zero where u w pi = pi; even in each offset.
    EXPECT_FLOAT_EQ(QR_RiSincFilter(0, 0, 2, 2), 1);
    EXPECT_NEAR(QR_RiSincFilter(0.5f, 0, 2, 2), 0, 1e-6);
    // Here u w pi = pi / 2, so the window factor is about 0.637. The other factor takes u without
    // pi and is about 0.990, giving about 0.630.
    EXPECT_NEAR(QR_RiSincFilter(0.25f, 0, 2, 2), std::sin(0.25) / 0.25 * std::sin(M_PI / 2) / (M_PI / 2),
                1e-6);
    EXPECT_FLOAT_EQ(QR_RiSincFilter(-0.3f, 0.1f, 2, 2), QR_RiSincFilter(0.3f, 0.1f, 2, 2));
}

TEST(QR_RiCamera, ProjectionAndScreenWindow)
{
    auto world = CameraWorld();
    QR_World* w = world.get();
    // Has to come before the projection request, which reads worldToCamera when it builds
    // worldToScreen.
    QR_matrix_build4x4TranslationMatrix(0, 0, 5, w->worldToCamera.matrices[0]);
    QR_RiClipping(w, 1, 101);
    float fov = 90;
    QR_RiProjection(w, "perspective", "fov", &fov, nullptr);
    EXPECT_EQ(w->projection, 1);
    EXPECT_EQ(w->fov, 90);
    const float* p = w->cameraToScreen.matrices[0];
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[5], 1, 1e-6);
    // With near 1 and far 101, far / (far - near) = 1.01 and -far * near / (far - near) = -1.01.
    // The scales above are 1 / tan(45 degrees) = 1.
    EXPECT_NEAR(p[10], 1.01, 1e-6);
    EXPECT_NEAR(p[14], -1.01, 1e-6);
    EXPECT_EQ(p[15], 0);
    // worldToScreen = P x worldToCamera.
    float expected[16];
    QR_matrix_mult4x4(p, w->worldToCamera.matrices[0], expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(w->worldToScreen.matrices[0][i], expected[i]) << i;
    }
    // An empty list keeps the field of view.
    QR_RiProjectionV(w, "perspective", 0, nullptr, nullptr);
    EXPECT_EQ(w->fov, 90);
    // An unknown name is ignored and the perspective projection stays.
    QR_RiProjection(w, "fisheye", nullptr);
    EXPECT_EQ(w->projection, 1);

    QR_RiProjection(w, "orthographic", nullptr);
    EXPECT_EQ(w->projection, 2);
    EXPECT_EQ(w->cameraToScreen.matrices[0][0], -1);
    // The window is 4 wide and 2 high, so the scales are 2 / 4 = 0.5 in x and 2 / 2 = 1 in y. On
    // top of the projection's -1, x becomes -0.5.
    QR_RiScreenWindow(w, -2, 2, -1, 1);
    EXPECT_EQ(w->screenWindow.xmin, -2);
    EXPECT_EQ(w->screenWindow.ymin, -1);
    EXPECT_EQ(w->screenWindow.xmax, 2);
    // Camera (2, 1) lands at screen (-1, -1): x mirrored by the projection, y by the window.
    const QR_point3 s = Apply(w->cameraToScreen.matrices[0], {2, 1, 3});
    EXPECT_FLOAT_EQ(s.x, -1);
    EXPECT_FLOAT_EQ(s.y, -1);
    // Coming back to x = 2 shows that the window request also renewed the inverse.
    const QR_point3 back = Apply(w->screenToCamera.matrices[0], s);
    EXPECT_FLOAT_EQ(back.x, 2);
    const QR_point3 world0 =
        Apply(w->screenToWorld.matrices[0], Apply(w->worldToScreen.matrices[0], {1, 2, 3}));
    EXPECT_FLOAT_EQ(world0.y, 2);
    // A zero-width window leaves that scale alone.
    QR_RiScreenWindow(w, 1, 1, -1, 1);
    // Still -1 * 0.5 from the window before; dividing by the zero width would have ruined the
    // matrix.
    EXPECT_EQ(w->cameraToScreen.matrices[0][0], -0.5f);
}

TEST(QR_RiCamera, Displays)
{
    auto world = CameraWorld();
    QR_World* w = world.get();
    const int type = w->displayType, mode = w->displayMode;
    const std::string name = w->displayName;
    // A leading "+" adds an extra output: the name without the sign goes to a slot fixed by that
    // name, and the main display's fields stay as they were.
    QR_RiDisplay(w, "+N", "file", "rgb", nullptr);
    EXPECT_STREQ(w->extraOutputs[1].name, "N");
    EXPECT_EQ(w->displayName, name);
    EXPECT_EQ(w->displayType, type);
    EXPECT_EQ(w->displayMode, mode);
    QR_RiDisplay(w, "+custom3", "file", "rgb", nullptr);
    EXPECT_STREQ(w->extraOutputs[7].name, "custom3");
    // Neither name belongs to an extra output, so no slot is filled.
    QR_RiDisplay(w, "+Q", "file", "rgb", nullptr);
    QR_RiDisplay(w, "+Zed", "file", "rgb", nullptr);
    for (int slot : {0, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(w->extraOutputs[slot].name[0], '\0') << slot;
    }

    // Only "TIFF" gives format 2, and only "framebuffer" gives type 1. In the modes, colour alone
    // is 1, depth alone 2 and both together 4; depth alone also forces two sides.
    const struct {
        const char* type;
        const char* mode;
        int format, displayType, displayMode, sides;
    } cases[] = {{"TIFF", "rgba", 2, 2, 1, 1},       {"TIFF", "z", 2, 2, 2, 2},
                 {"file", "rgbz", 1, 2, 4, 1},       {"OpenEXR", "rgbaz", 1, 2, 4, 1},
                 {"framebuffer", "rgb", 1, 1, 1, 1}, {"file", "other", 1, 2, 1, 1}};
    for (const auto& c : cases) {
        // Each row starts afresh, since the "z" row leaves two sides behind. The unknown mode also
        // starts from 1, so its row does not tell a kept mode from a default.
        w->sides = 1;
        w->displayMode = 1;
        QR_RiDisplay(w, "out.tif", c.type, c.mode, nullptr);
        EXPECT_STREQ(w->displayName, "out.tif");
        EXPECT_EQ(w->displayFormat, c.format) << c.type << " " << c.mode;
        EXPECT_EQ(w->displayType, c.displayType) << c.type << " " << c.mode;
        EXPECT_EQ(w->displayMode, c.displayMode) << c.type << " " << c.mode;
        EXPECT_EQ(w->sides, c.sides) << c.type << " " << c.mode;
    }
    // A name longer than the field is cut, never overrun.
    std::string longName(3000, 'a');
    QR_RiDisplay(w, longName.c_str(), "file", "rgb", nullptr);
    // One place of the field is left for the terminating zero.
    EXPECT_EQ(std::strlen(w->displayName), static_cast<size_t>(QR_PATH_FIELD_SIZE - 1));
    // Checks only that a null name is survived; no result is expected of it.
    QR_RiDisplay(w, nullptr, "file", "rgb", nullptr);
}

}  // namespace

}  // namespace qr_ricamera_test
