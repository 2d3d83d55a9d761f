// The framework's own message codes (all negative), sent by the window event routing; the
// application's codes are in src/quro_messagecodes.h. Values only.
#pragma once

constexpr int kQuitMsg = -1008;             // the application menu's Quit
constexpr int kAboutMsg = -1009;            // the application menu's About box
constexpr int kPreferencesMsg = -1010;      // the application menu's Preferences
// -10000 .. -9000: the controls of script widgets.
constexpr int kFirstScriptWidgetMsg = -10000;
constexpr int kLastScriptWidgetMsg = -9000;
