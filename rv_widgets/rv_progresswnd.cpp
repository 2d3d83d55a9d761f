/*
 * Builds a window around a single progress bar and passes values through to it.
 */
#include "rv_widgets/rv_progresswnd.h"

#include "rv_platform/rv_layer.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_progressbar.h"

RV_ProgressWnd::RV_ProgressWnd(const char* title, RV_Wnd* parent)
    : RV_Wnd(title, RV_Rect(0, 0, 32, 32), false, 2, parent), fBar(nullptr)
{
    RV_Layer* layer = new RV_Layer(3);
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    fBar = new RV_ProgressBar(512, 3);
    layout->AddChild(fBar, ALIGN_LEFT, 0);
    layer->AddChild(layout);
    layer->DoLayout();
    // The frame is read after DoLayout, because the window takes its final size from it and the 32
    // x 32 is only provisional.
    const RV_Rect frame = layer->Frame();
    SetShape(frame.Width(), frame.Height());
    AddLayer(layer);
}

void RV_ProgressWnd::Go()
{
    CenterOnScreen();
    Show();
}

void RV_ProgressWnd::SetValue(float value)
{
    fBar->SetValue(value);
    // The bar's SetValue only stores, so this shows the value without a timer tick.
    fBar->Redraw(true);
}

float RV_ProgressWnd::Value() const
{
    return fBar->Value();
}
