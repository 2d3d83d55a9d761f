#include "QEngine/QEGlobals.h"

#include <gtest/gtest.h>

namespace {

struct IntDefault {
    const char* name;
    long value;
    long expected;
};

TEST(QEGlobals, EngineStateStartsAtItsDefaults)
{
    const IntDefault ints[] = {
        {"gCustomRendered", gCustomRendered, 0},
        {"reDrawOff", reDrawOff, 0},
        {"gBoxesAlways", gBoxesAlways, 0},
        {"gTrackingOn", gTrackingOn, 0},
        {"gFastTracking", gFastTracking, 1},
        {"gGroundShadows", gGroundShadows, 1},
        {"gAlwaysChiclet", gAlwaysChiclet, 1},
        {"gDepthCue", gDepthCue, 0},
        {"gBendParts", gBendParts, 1},
        {"gUseInky", gUseInky, 1},
        {"gUseLimits", gUseLimits, 0},
        {"gCurMode", gCurMode, 14},
        {"gCurMovement", gCurMovement, 1},
        {"gQuaternionOn", gQuaternionOn, 0},
        {"gDynamicsOn", gDynamicsOn, 0},
        {"gLightDisplayOn", gLightDisplayOn, 0},
        {"gMapMode", gMapMode, 0},
        {"gSketchStyle", gSketchStyle, 4},
        {"gDrawingOffscreen", gDrawingOffscreen, 1},
        {"gLockOffscreen", gLockOffscreen, 0},
        {"gPrinterXres", gPrinterXres, 300},
        {"gPrinterYres", gPrinterYres, 300},
        {"gPrinting", gPrinting, 0},
        {"gHiliteActor", gHiliteActor, 0},
        {"gDatabaseType", gDatabaseType, 0},
        {"gAdjustGammaForVue", gAdjustGammaForVue, 0},
    };
    for (const IntDefault& d : ints)
        EXPECT_EQ(d.value, d.expected) << d.name;

    EXPECT_FLOAT_EQ(gFileVersion, 0.0f);
    EXPECT_FLOAT_EQ(gZMin, 100000.0f);
    EXPECT_FLOAT_EQ(gZMax, -100000.0f);
    EXPECT_FLOAT_EQ(gKorvuToFeetScale, 8.6f);
    EXPECT_FLOAT_EQ(gRotateToolTracking, 1.0f);
    EXPECT_FLOAT_EQ(moveShadowDown, -0.0001f);
    EXPECT_EQ(gBgHRes, 0.0);
    EXPECT_FALSE(gDoingDepthRender);
    EXPECT_FALSE(gAreaRenderOn);
    EXPECT_EQ(gSelectedActor, nullptr);
    EXPECT_EQ(gVrelDContext, nullptr);

    EXPECT_EQ(gForegroundColor.red, 0);
    EXPECT_EQ(gForegroundColor.green, 65535);
    EXPECT_EQ(gForegroundColor.blue, 0);
    EXPECT_EQ(gShadowColor.red, 256);
    EXPECT_EQ(gShadowColor.blue, 256);
    EXPECT_EQ(gBackgroundColor.green, 0);
    EXPECT_EQ(gKorvuPrefs.contentRoot[0], '\0');
    EXPECT_EQ(gKorvuPrefs.unitFactor, 0.0f);
    EXPECT_EQ(sizeof gKorvuPrefs.contentRoot, 1024u);
    EXPECT_EQ(gCurrentScenePath[0], '\0');
}

}  // namespace
