// RV_Box: a titled group box in the bold font that frames exactly one child view (normally a layout
// view). Owns its title; the child is owned through the view tree.
#pragma once

#include "rv_widgets/rv_basewidget.h"

// With one child: preferred size = the child's + (16, F + 16), at least title width + 32 wide; the
// child sits at (8, F + 8). F is the height of the box's font.
class RV_Box : public RV_BaseWidget {
public:
    RV_Box(const char* title, unsigned int flags);

    RV_Point PreferredSize() override;
    void DoLayout() override;
    void DoReLayout() override;
    void RedrawMe(RV_Graphics* graphics) override;
    const RV_String& Title() const { return fTitle; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

private:
    int FontHeight() const;
    int TitleWidth() const;

    RV_String fTitle;
};
