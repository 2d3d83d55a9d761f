/*
 * Links a floating window to its palette, which hears of a close unless SetView(nullptr) cut the
 * link first.
 */
#include "rv_platform/rv_dockingwnd.h"

#include "rv_platform/rv_dockingview.h"

RV_DockingWnd::RV_DockingWnd(const char* title, RV_Rect rect, bool resizable, unsigned int type,
                             RV_Wnd* owner, RV_DockingView* view)
    : RV_Wnd(title, rect, resizable, type, owner), fView(view)
{}

void RV_DockingWnd::OnClose()
{
    Hide();
    if (fView)
        fView->OnClose();
    RV_Wnd::OnClose();
}
