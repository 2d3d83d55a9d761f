/*
 * Lets a long operation report progress through a plain function that carries no object pointer.
 * The constructor records the new box in the static This, GenericProgressProc looks it up there,
 * and UpdateProgress moves the bar and pushes the window to the screen now and then. The last
 * report ends the box's life, after which the destructor clears This and further reports find
 * nothing.
 */
#include "src/genericprogress.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_progressbar.h"
#include "rv_widgets/rv_statictext.h"

GenericProgress* GenericProgress::This = nullptr;

GenericProgress::GenericProgress(const char* title, RV_Wnd* wnd) : RV_Layer(3), fBar(nullptr), fLastFlushed(0)
{
    This = this;
    const RV_Rect bounds = wnd ? wnd->Bounds() : RV_Rect(0, 0, 399, 71);
    SetShape(400, 72);
    // Half the window less half the box: an 800 x 600 window puts the corner at 200, 264.
    SetLocation(bounds.Width() / 2 - 200, bounds.Height() / 2 - 36);
    RV_StaticText* text = new RV_StaticText(title ? title : "", 0, 3);
    text->SetLocation(16, 16);
    AddChild(text);
    fBar = new RV_ProgressBar(368, 3);
    fBar->SetLocation(16, 32);
    AddChild(fBar);
}

GenericProgress::~GenericProgress()
{
    if (This == this)
        This = nullptr;
}

void GenericProgress::UpdateProgress(bool done, float value)
{
    fBar->SetValue(value);
    fBar->Redraw(true);
    RV_Wnd* wnd = Window();
    // Limits the number of pushes: after a push at 0.50 a value of 0.505 only redraws the bar,
    // while 0.52 reaches the screen.
    if (wnd && value > fLastFlushed + 0.01f) {
        if (RVi_PlatformWindow* platform = wnd->PlatformWindow())
            platform->PresentNow();
        fLastFlushed = value;
    }
    if (done) {
        // The window must let go of the layer before the memory is freed.
        if (wnd)
            wnd->RemoveLayer(this);
        // No member may be touched after this.
        delete this;
    }
}

void GenericProgress::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics()) {
        const RV_Rect b = Bounds();
        g->RoundedGradientFill(b, 0, true, RV_ColorOps::BoxGradient1, RV_ColorOps::BoxGradient2);
        RV_Rect inner = b;
        inner.InsetBy(1, 1);
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->HLine(inner.left, inner.right, inner.bottom);
        g->VLine(inner.top, inner.bottom, inner.right);
        g->SetColor(RV_ColorOps::WidgetHighlight);
        g->HLine(inner.left, inner.right, inner.top);
        g->VLine(inner.top, inner.bottom, inner.left);
        g->SetSmoothing(true);
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRoundedRect(b, RV_BaseWidget::TinyCornerRadius());
        g->SetSmoothing(false);
        g->EndDraw();
    }
    RV_Layer::InitBackground();
}

void GenericProgressProc(bool done, float value)
{
    // A box that was constructed but not yet added to a window ignores reports, so an early done
    // does not delete it.
    GenericProgress* box = GenericProgress::This;
    if (box && box->Window())
        box->UpdateProgress(done, value);
}
