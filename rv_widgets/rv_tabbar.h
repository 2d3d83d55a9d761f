// RV_TabBar: a row of up to 12 labelled tabs that sends its code when the user clicks a tab. Also
// holds the tab geometry and the tab drawing that the tab view shares. Owns its labels; borrows
// nothing.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class RV_Graphics;

// Tab geometry (view coordinates, inclusive): tab i spans x = left_i .. left_i + w_i - 1 and
// y = 0 .. tab height - 1, with left_0 = x0 (1 for the bar, 8 for the tab view) and
// left_(i+1) = left_i + w_i - 2 (neighbours overlap by 2 pixels); w_i = label width + 16 in the bold
// font; the tab height is h + h/2 + 2, h the bold font's height. A click activates the first tab with
// left_i + 1 < x < left_i + w_i - 1, so the two shared border pixels activate nothing.
class RV_TabBar : public RV_View {
public:
    static constexpr int kMaxTabs = 12;

    RV_TabBar(int message, unsigned int flags);

    void InitBackground() override;
    RV_Point PreferredSize() override;
    // Activates the tab under the point and sends the code once.
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void DoLayout() override;

    // A 13th tab is ignored.
    void AddTab(const char* label);
    int ActiveTab() const { return fActiveTab; }
    // Clamped into the tabs; the bar redraws, and a bar in a layer clears the layer's focus and
    // repaints the whole layer.
    void ActivateTab(int index);
    int CountTabs() const { return fTabCount; }
    int TabWidth(int index) const { return index >= 0 && index < fTabCount ? fTabWidths[index] : 0; }
    int TabHeight() const { return fTabHeight; }

    // ---- Shared with the tab view ----

    static int BoldTabWidth(const char* label);
    static int BoldTabHeight();
    static int TabLeft(const int* widths, int index, int x0);
    // The tab a click at x activates, or -1.
    static int TabAt(const int* widths, int count, int x0, int x);
    // 2 + w_0 + sum (w_i - 2), 2 with no tabs.
    static int TabsWidth(const int* widths, int count);
    // The tabs from the last to the first, the active one last (on top), each filled (gradient g1 to
    // g2, or the active colour), framed and labelled.
    static void DrawTabs(RV_Graphics* graphics, const RV_String* labels, const int* widths, int count,
                         int active, int x0, int tabHeight, const rgb_color& g1, const rgb_color& g2,
                         const rgb_color& activeColor);
    // The image redrawn, the layer's focus cleared and the layer repainted, else the view refreshed.
    static void RepaintAfterActivation(RV_View* view);
    // index clamped into 0 .. count - 1 (0 when negative or without tabs).
    static int ClampTab(int index, int count);

private:
    int fMessage;
    int fActiveTab;
    int fTabCount;
    RV_String fLabels[kMaxTabs];
    int fTabWidths[kMaxTabs];
    int fTabHeight;
};
