/*
 * Paints a bar's background in two stages: its own gradient and edge lines while a graphics object
 * is available, then the base class drawing, which runs in either case.
 */
#include "src/ctrlview.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_menu.h"

CtrlView::CtrlView(bool edgeAtBottom, unsigned int flags, bool resetMenu)
    : RV_View(flags), fEdgeAtBottom(edgeAtBottom), fResetMenu(resetMenu)
{}

CtrlView::~CtrlView() = default;

void CtrlView::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        const RV_Rect b = Bounds();
        // The gradient blends over what is there: controls of an earlier tool must go first.
        g->Clear(RV_ColorOps::BoxGradient1);
        g->RoundedGradientFill(b, 0, true, RV_ColorOps::BoxGradient1, RV_ColorOps::BoxGradient2);
        // Both rows lie inside the bar, the shadow one pixel further in: with bottom at 39 the
        // outline takes row 39 and the shadow row 38.
        const int outlineRow = fEdgeAtBottom ? b.bottom : b.top;
        const int shadowRow = fEdgeAtBottom ? b.bottom - 1 : b.top + 1;
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->HLine(b.left, b.right, outlineRow);
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->HLine(b.left, b.right, shadowRow);
        g->EndDraw();
    }
    RV_View::InitBackground();
}
