// WelcomeWnd, WelcomeLayer and WelcomeScreen: the modal welcome screen, one localised picture with
// click areas: the quick-start manual, two web pages, and the box that turns the screen off for
// later start-ups; any other click, a click outside or a key closes it. The window owns its layer;
// the layer borrows the picture (a resource image cached by the application).
#pragma once

#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

struct RV_image;

// Click areas in picture pixels, inclusive, tested in this order:
//   kManualArea   (33, 120)-(346, 168)   opens the quick-start manual; the screen stays open
//   kInfoArea     (33, 210)-(346, 260)   a web page: no address is set, so nothing happens
//   kNewsArea     (33, 392)-(346, 440)   a web page: as above
//   kTurnOffArea  (33, 454)-(172, 482)   WelcomeScreen = false, and the screen closes
//   elsewhere                            the screen closes
class WelcomeLayer : public RV_Layer {
public:
    static const RV_Rect kManualArea;
    static const RV_Rect kInfoArea;
    static const RV_Rect kNewsArea;
    static const RV_Rect kTurnOffArea;

    WelcomeLayer();

    void InitBackground() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                            RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;

    // The quick-start manual: <application folder>/Manuals/<locale's English name>/<file name>.
    static RV_Path ManualPath();

private:
    // EndModal(-1006, true) on the window: faded out and closed.
    void Close();

    const RV_image* fPicture;  // borrows; null without an application
};

// Titled with the application's name, not resizable, style 4, sized to the picture and centred on
// the main screen.
class WelcomeWnd : public RV_Wnd {
public:
    explicit WelcomeWnd(RV_Wnd* owner);
    WelcomeLayer* Layer() const { return fLayer; }

private:
    WelcomeLayer* fLayer;  // borrows: owned by the layer stack
};

// Runs a WelcomeWnd modally (faded in and out) and returns the end code.
int WelcomeScreen(RV_Wnd* owner);

// The picture's resource name: "velmora_pro_welcome." and the locale code.
RV_String WelcomePictureName();
