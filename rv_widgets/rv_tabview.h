// RV_TabView: a row of up to 12 tabs over a panel that shows one page view per tab; only the active
// page is a child at any time. Owns its pages (child or not); borrows nothing.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"

class RV_TabView : public RV_View {
public:
    static constexpr int kMaxTabs = 12;

    explicit RV_TabView(unsigned int flags);
    // Takes the active page out, then deletes every page.
    ~RV_TabView() override;

    void InitBackground() override;
    // Pages' largest preferred width + 16 (at least the tabs' width + 16) by their largest height +
    // the tab height + 16.
    RV_Point PreferredSize() override;
    // Activates the tab under the point; sends nothing.
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void DoLayout() override;

    // Takes ownership of page; a 13th tab is ignored and its page deleted.
    void AddTab(const char* label, RV_View* page);
    int ActiveTab() const { return fActiveTab; }
    // Clamped; the page goes into the page area (the bounds inset by 8, below the tabs), centred
    // horizontally when narrower, as the only child.
    void ActivateTab(int index);
    int CountTabs() const { return fTabCount; }
    RV_View* Page(int index) const { return index >= 0 && index < fTabCount ? fPages[index] : nullptr; }
    int TabHeight() const { return fTabHeight; }

private:
    int fActiveTab;
    int fTabCount;
    RV_String fLabels[kMaxTabs];
    RV_View* fPages[kMaxTabs];  // owns
    int fTabWidths[kMaxTabs];
    int fTabHeight;
};
