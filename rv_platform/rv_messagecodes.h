// The framework's own message codes (all negative), sent by the window event routing; the
// application's codes are in src/quro_messagecodes.h. Values only.
#pragma once

constexpr int kQuitMsg = -1008;         // the application menu's Quit
constexpr int kAboutMsg = -1009;        // the application menu's About box
constexpr int kPreferencesMsg = -1010;  // the application menu's Preferences
// The library window's preview timer (src/ContentLibrary).
constexpr int kMsgPreviewTick = -1004;
// -10000 .. -9000: the codes scripts give their own widgets; they reach the script's
// HandleMessage only.
constexpr int kFirstScriptWidgetMsg = -10000;
constexpr int kLastScriptWidgetMsg = -9000;
// The one application code the framework sends: the document the desktop asked to open goes to the
// front window as this message with its "path" (src/quro_messagecodes.h names the others).
constexpr int kFileOpenMsg = 3111;
