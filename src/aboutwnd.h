// AboutWnd, AboutLayer and AboutBox: the about box, a window showing the splash picture; opened
// interactively it adds the version line and credits that scroll upwards until a key or a click,
// opened as the start-up splash it closes by itself after a number of seconds. The window owns its
// layer; the layer owns its credit lines and credits image and borrows the splash picture (a
// resource image cached by the application).
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_eventstopwatch.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

#include <vector>

struct RV_image;

// Layer pixels, rectangles inclusive. The credits image covers the credits rectangle (20, 78) to
// (380, 450); its lines start h pixels below its bottom edge minus the scroll offset, h the
// regular small font's line height, and rise one pixel every 0.04 seconds (timer message -1004).
// Its top and bottom 8 rows fade out through a blurred alpha.
class AboutLayer : public RV_Layer {
public:
    static constexpr int kTimerCode = -1004;
    static constexpr float kTimerSeconds = 0.04f;

    // seconds 0 or less: the interactive about box; else the splash's life in seconds.
    explicit AboutLayer(int seconds);

    void HandleMessage(RV_Message* message) override;
    // The base, then the 0.04-second timer, and the stopwatch starts.
    void AttachedToWindow() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                            RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    // The splash picture; the version line and the credits for the interactive box.
    void InitBackground() override;

    // Appends one credit line; a leading "." marks a heading (drawn bold, without the stop).
    void Add(const char* line);
    // Draws the credits at the scroll offset onto the layer (interactive box only).
    void UpdateCredits();

    int Seconds() const { return fSeconds; }
    int ScrollOffset() const { return fScroll; }
    void SetScrollOffset(int offset) { fScroll = offset; }
    int CountLines() const { return static_cast<int>(fLines.size()); }
    const RV_String& Line(int index) const { return fLines[index]; }
    RV_Rect CreditsRect() const { return fCreditsRect; }
    bool TimerRunning() const { return fTimer != 0; }
    // The version line drawn on the interactive box.
    static RV_String VersionLine();

private:
    // Stops the timer and ends the window's modal loop with -1006.
    void Close();
    void FillCredits();

    unsigned int fTimer;  // 0 while no timer runs
    int fSeconds;
    RVi_EventStopwatch fStopwatch;  // on the backend's clock, so tests run it on theirs
    RV_BaseImage fCreditsImage;     // owns; 32-bit, the credits rectangle's size
    RV_Rect fCreditsRect;
    rgb_color fTextColor;
    rgb_color fShadowColor;
    int fScroll;  // pixels
    std::vector<RV_String> fLines;
    const RV_image* fSplash;  // borrows; null without an application
};

// Titled with the application's name, not resizable, style 4, sized to the splash picture and
// centred on the screen.
class AboutWnd : public RV_Wnd {
public:
    AboutWnd(RV_Wnd* parent, int seconds);
    AboutLayer* Layer() const { return fLayer; }

private:
    AboutLayer* fLayer;  // borrows: owned by the layer stack
};

// Runs an AboutWnd modally (faded in and out) and returns the modal result.
int AboutBox(RV_Wnd* parent, int seconds);

// The splash picture's resource name: "velmora_pro_splash." and the locale code.
RV_String AboutSplashName();
