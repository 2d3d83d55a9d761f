// RV_ToolTip: the help-text box a widget owns and lays on top of its window after the mouse has
// rested: a layer that sizes and places itself beside the mouse, shows after a delay and hides after
// 3 s or when the mouse moves away. Owns its texts; borrows the window of the last Go.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"

#include <cstdint>
#include <vector>

class RV_Wnd;

// Life: hidden --Go--> waiting (show timer, fShowDelay s, code -1004; every Go restarts it)
//   --timer, mouse within 10 px of the anchor, tooltips enabled--> shown (hide timer 3 s, -1005)
//   --hide timer, mouse more than 10 px away, click, key, another tooltip shown, disabling,
//     RemoveMe, destruction--> hidden.
// Only one tooltip is current (gCurrentToolTip); with tooltips disabled the show timer still makes
// the tooltip current but never adds it to the window.
class RV_ToolTip : public RV_Layer {
public:
    static constexpr int kShowCode = -1004;
    static constexpr int kHideCode = -1005;
    static constexpr float kHideSeconds = 3.0f;
    static constexpr int kNearPixels = 10;   // the mouse may move this far from the anchor
    static constexpr int kBelowPixels = 20;  // the box's top lies this far below the mouse

    RV_ToolTip();
    ~RV_ToolTip() override;

    // Asks for text at point (window coordinates of wnd).
    void Go(RV_Wnd* wnd, RV_Point point, const char* text);
    void SetShowDelay(float seconds) { fShowDelay = seconds; }
    float ShowDelay() const { return fShowDelay; }
    // Kills both timers, takes the layer off its window, clears gCurrentToolTip when it is this.
    void RemoveMe();
    static void DisableAllTooltips(bool disable);

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                            RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    void InitBackground() override;
    bool IsModal() override { return false; }
    bool HasOwner() override { return true; }

    bool IsShown() const { return fShown; }
    const RV_String& Text() const { return fText; }
    // The lines the text shows in: the text whole when it fits the window, else wrapped to it.
    const std::vector<RV_String>& Lines() const { return fLines; }
    RV_Point Anchor() const { return fAnchor; }

    static RV_ToolTip* gCurrentToolTip;
    static bool gToolTipsDisabled;

private:
    // The window of the last Go when it still exists, else null.
    RV_Wnd* LiveWindow() const;
    // Size from the text and the regular font, place beside the anchor inside the window.
    void SizeAndPlace(RV_Wnd* wnd);
    void KillTimer(unsigned& id);
    bool NearAnchor(RV_Point windowPoint) const;

    RV_Wnd* fWnd;  // borrows; checked against fWndSerial before use
    uint64_t fWndSerial;
    RV_Point fAnchor;  // window coordinates
    RV_String fText;
    std::vector<RV_String> fLines;
    bool fShown;
    float fShowDelay;       // seconds
    unsigned fShowTimerID;  // 0 none
    unsigned fHideTimerID;
};
