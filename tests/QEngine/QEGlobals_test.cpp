/*
 * Compares a set of engine globals with their expected starting values and reports those that
 * differ. Departures gathers the differences as text, and the single test runs it in a child
 * process that turns an empty report into exit status 0. The check is only meaningful before
 * anything has changed the globals, which is why it doesn't run in the test process itself.
 */
#include "QEngine/QEGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Flags, numbers, sizes and null tests of pointers all widen to long, so one loop can compare and
// print them.
struct IntDefault {
    const char* name;
    long value;
    long expected;
};

// Both sides are doubles widened from their stored type. The expected value needs its f suffix for
// a float global: 8.6f widened isn't equal to 8.6, and the exact comparison would report a
// difference that isn't there.
struct FloatDefault {
    const char* name;
    double value;
    double expected;
};

// The names of the state that is not at its default, one per line.
std::string Departures()
{
    // The tables are local and not static, so the globals are read anew on each call.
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
        {"gDoingDepthRender", gDoingDepthRender, 0},
        {"gAreaRenderOn", gAreaRenderOn, 0},
        {"gForegroundColor.red", gForegroundColor.red, 0},
        {"gForegroundColor.green", gForegroundColor.green, 65535},
        {"gForegroundColor.blue", gForegroundColor.blue, 0},
        {"gShadowColor.red", gShadowColor.red, 256},
        {"gShadowColor.blue", gShadowColor.blue, 256},
        {"gBackgroundColor.green", gBackgroundColor.green, 0},
        {"gKorvuPrefs.contentRoot[0]", gKorvuPrefs.contentRoot[0], 0},
        {"sizeof gKorvuPrefs.contentRoot", long(sizeof gKorvuPrefs.contentRoot), 1024},
        {"gCurrentScenePath[0]", gCurrentScenePath[0], 0},
        {"gSelectedActor", gSelectedActor != nullptr, 0},
        {"gVrelDContext", gVrelDContext != nullptr, 0},
    };
    // Stored as float, compared as float.
    const FloatDefault floats[] = {
        {"gFileVersion", gFileVersion, 0.0f},
        {"gZMin", gZMin, 100000.0f},
        {"gZMax", gZMax, -100000.0f},
        {"gKorvuToFeetScale", gKorvuToFeetScale, 8.6f},
        {"gRotateToolTracking", gRotateToolTracking, 1.0f},
        {"moveShadowDown", moveShadowDown, -0.0001f},
        {"gBgHRes", gBgHRes, 0.0},
        {"gKorvuPrefs.unitFactor", gKorvuPrefs.unitFactor, 0.0f},
    };
    // An empty result means that everything listed is at its default. All differences are
    // collected rather than stopping at the first, so one run shows the full list.
    std::string out;
    char line[160];
    for (const IntDefault& d : ints) {
        if (d.value != d.expected) {
            std::snprintf(line, sizeof line, "%s is %ld, not %ld\n", d.name, d.value, d.expected);
            out += line;
        }
    }
    for (const FloatDefault& d : floats) {
        if (d.value != d.expected) {
            std::snprintf(line, sizeof line, "%s is %g, not %g\n", d.name, d.value, d.expected);
            out += line;
        }
    }
    return out;
}

// Other tests of this program parse scenes, which set the engine's state: the defaults are checked
// in a process started afresh for this test alone, whatever ran before it.
TEST(QEGlobals, EngineStateStartsAtItsDefaults)
{
    // In this style googletest starts the test binary again for the child. The fast style only
    // forks, and the child would inherit whatever earlier tests did to the globals.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The list goes to stderr, which googletest captures and shows if the exit status is wrong.
    // _Exit ends the child at once, without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            const std::string departures = Departures();
            std::fputs(departures.c_str(), stderr);
            std::_Exit(departures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
