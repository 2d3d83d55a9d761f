// RV_App's interface colours: the 28 RV_ColorOps statics, their reset values and their keys in the
// user preferences.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_colorops.h"

namespace {

// One table drives resetting, loading and saving the interface colours, so a row added to it takes
// part in all three. Each row points at a live RV_ColorOps static, and the RV_App methods below
// read or write the colour in place through that pointer. Resetting touches the statics alone;
// loading and saving pass each row's key and static to LoadColor and SaveColor, which work on
// fPrefs.
struct InterfaceColor {
    // Used for both reading and writing, so changing a key cuts the colour off from a value stored
    // under the old one.
    const char* key;    // the preference key: the variable's name
    rgb_color* colour;  // the RV_ColorOps static
    rgb_color reset;    // the value ResetGUIColors assigns
};

// In the order the colours are loaded and saved.
const InterfaceColor kInterfaceColors[] = {
    {"WindowBackground", &RV_ColorOps::WindowBackground, {122, 122, 130, 255}},
    {"Text", &RV_ColorOps::Text, {0, 0, 0, 255}},
    {"DisabledText", &RV_ColorOps::DisabledText, {160, 160, 160, 255}},
    {"SelectedText", &RV_ColorOps::SelectedText, {245, 248, 250, 255}},
    {"WarningText", &RV_ColorOps::WarningText, {255, 0, 0, 255}},
    {"WidgetOutline", &RV_ColorOps::WidgetOutline, {63, 63, 87, 255}},
    {"WidgetFill", &RV_ColorOps::WidgetFill, {192, 192, 192, 255}},
    {"WidgetHighlight", &RV_ColorOps::WidgetHighlight, {224, 226, 232, 255}},
    {"WidgetShadow", &RV_ColorOps::WidgetShadow, {144, 148, 180, 255}},
    {"WidgetMark", &RV_ColorOps::WidgetMark, {5, 10, 109, 255}},
    {"ButtonGradient1", &RV_ColorOps::ButtonGradient1, {255, 255, 255, 255}},
    {"ButtonGradient2", &RV_ColorOps::ButtonGradient2, {178, 178, 178, 255}},
    {"TextBackground", &RV_ColorOps::TextBackground, {245, 248, 250, 255}},
    {"DisabledTextBackground", &RV_ColorOps::DisabledTextBackground, {225, 230, 235, 255}},
    {"Selection", &RV_ColorOps::Selection, {114, 121, 184, 255}},
    {"BoxOutline", &RV_ColorOps::BoxOutline, {77, 77, 99, 255}},
    {"BoxGradient1", &RV_ColorOps::BoxGradient1, {156, 156, 164, 255}},
    {"BoxGradient2", &RV_ColorOps::BoxGradient2, {122, 122, 130, 255}},
    {"TabBackground", &RV_ColorOps::TabBackground, {145, 145, 157, 255}},
    {"TabGradient1", &RV_ColorOps::TabGradient1, {219, 221, 227, 255}},
    {"TabGradient2", &RV_ColorOps::TabGradient2, {122, 122, 130, 255}},
    {"ToolTipBackground", &RV_ColorOps::ToolTipBackground, {238, 238, 186, 255}},
    {"ProgressBackground1", &RV_ColorOps::ProgressBackground1, {241, 245, 247, 255}},
    {"ProgressBackground2", &RV_ColorOps::ProgressBackground2, {234, 204, 204, 255}},
    {"ProgressGradient1", &RV_ColorOps::ProgressGradient1, {239, 243, 245, 255}},
    {"ProgressGradient2", &RV_ColorOps::ProgressGradient2, {161, 184, 201, 255}},
    {"ThumbGradient1", &RV_ColorOps::ThumbGradient1, {203, 205, 225, 255}},
    {"ThumbGradient2", &RV_ColorOps::ThumbGradient2, {101, 126, 145, 255}},
};

}  // namespace

// Leaves fPrefs as it is: stored colours stay until SaveCustomColors overwrites them.
void RV_App::ResetGUIColors()
{
    for (const InterfaceColor& c : kInterfaceColors)
        *c.colour = c.reset;
}

void RV_App::LoadCustomColors()
{
    // The result is not checked, so a missing key does not stop the remaining colours from
    // loading.
    for (const InterfaceColor& c : kInterfaceColors)
        LoadColor(c.key, *c.colour);
}

void RV_App::SaveCustomColors()
{
    // Empty preferences stay empty; with even one key present, whatever it is, all 28 colours are
    // written, including those still at their reset values.
    if (fPrefs.CountKeys() == 0)
        return;
    for (const InterfaceColor& c : kInterfaceColors)
        SaveColor(c.key, *c.colour);
}

void RV_App::SaveColor(const char* key, rgb_color& colour)
{
    fPrefs.Set(key, colour);
}

bool RV_App::LoadColor(const char* key, rgb_color& colour)
{
    const bool found = fPrefs.Get(key, &colour);
    // Runs whether or not the key was found, so the colour ends up opaque either way: a stored
    // {10, 20, 30, 0} loads as {10, 20, 30, 255}.
    colour.a = 255;
    return found;
}
