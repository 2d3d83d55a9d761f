// RV_Divider: a sunken line between groups of widgets, vertical or horizontal. Owns nothing else.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_Divider : public RV_BaseWidget {
public:
    // 2 x 32 when vertical, 32 x 2 when horizontal; layout stretches it along its length.
    RV_Divider(bool vertical, unsigned int flags);
    // A WidgetShadow line beside a WidgetFill line through the centre, 8 pixels short of each end.
    void RedrawMe(RV_Graphics* graphics) override;
    bool IsVertical() const { return fVertical; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

private:
    bool fVertical;
};
