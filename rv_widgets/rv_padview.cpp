/*
 * Sizes the spacer once; its three size answers share one point.
 */
#include "rv_widgets/rv_padview.h"

RV_PadView::RV_PadView(int width, int height, unsigned int flags) : RV_View(flags), fSize(width, height)
{
    RV_View::SetShape(width, height);
}
