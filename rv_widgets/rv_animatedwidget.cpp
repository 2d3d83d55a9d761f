/*
 * A window timer drives the animation: Start sets it, each tick comes back through HandleMessage,
 * which draws one frame and redraws the widget, and Stop kills it. Frames go into the frame image
 * when there is one, and RedrawMe then copies that image to the view. OnResize creates the image,
 * so an offscreen widget must have received a non-empty size before Start can succeed.
 */
#include "rv_widgets/rv_animatedwidget.h"

#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"

RV_AnimatedWidget::RV_AnimatedWidget(float rate, bool autoStart, bool offscreen, bool alpha,
                                     unsigned int flags)
    : RV_BaseWidget(alpha, flags),
      fRate(rate),
      fAutoStart(autoStart),
      fRunning(false),
      fTimer(0),
      fOffscreen(offscreen),
      fAlpha(alpha),
      fFrame(0),
      fMeasuredRate(rate)
{}

// StopAnimation is not called from here: the derived part is already destroyed, so the call would
// reach only the empty base version.
RV_AnimatedWidget::~RV_AnimatedWidget()
{
    // The window's timer must not outlive its handler.
    if (fRunning) {
        if (RV_Wnd* wnd = Window())
            wnd->KillTimer(fTimer);
    }
}

RV_Graphics* RV_AnimatedWidget::AnimationGraphics()
{
    if (!fFrameImage.IsValid())
        return ViewGraphics();
    if (!fFrameGraphics)
        fFrameGraphics = std::make_unique<RV_Graphics>();
    // Attached anew at every call, since Initialize may have replaced the image's pixels in
    // between. A failure gives null, which is passed on to the drawing hooks.
    if (fFrameGraphics->AttachToImage(fFrameImage.Image()) != 0)
        return nullptr;
    fFrameGraphics->ResetState();
    fFrameGraphics->SetViewOffset(0, 0);
    fFrameGraphics->SetViewMode(RV_viewMode::kPixels);
    fFrameGraphics->BeginDraw();
    return fFrameGraphics.get();
}

void RV_AnimatedWidget::Start()
{
    if (fRunning || (fOffscreen && !fFrameImage.IsValid()))
        return;
    RV_Wnd* wnd = Window();
    // The negated test refuses a NaN rate along with zero and negative ones. A rate of 25 gives an
    // interval of 0.04 s.
    if (!wnd || !(fRate > 0))
        return;
    const unsigned id = wnd->SetTimer(1.0f / fRate, this, kTickCode);
    if (id == 0)
        return;
    fTimer = id;
    fRunning = true;
    fFrame = 0;
    fStopwatch.Start();
    fMeasuredRate = fRate;
    BeginAnimation(AnimationGraphics());
    fStopwatch.Start();
}

void RV_AnimatedWidget::Stop()
{
    if (!fRunning)
        return;
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    wnd->KillTimer(fTimer);
    fTimer = 0;
    // fRunning is cleared only afterwards, so IsRunning() is still true inside StopAnimation.
    StopAnimation(AnimationGraphics());
    fRunning = false;
}

void RV_AnimatedWidget::BeginAnimation(RV_Graphics*) {}

void RV_AnimatedWidget::DrawFrame(RV_Graphics*, int, float, float) {}

void RV_AnimatedWidget::StopAnimation(RV_Graphics*) {}

void RV_AnimatedWidget::HandleMessage(RV_Message* message)
{
    if (message->what != kTickCode) {
        RV_BaseWidget::HandleMessage(message);
        return;
    }
    const float t = fStopwatch.ElapsedTime();
    const RV_Point size = Shape();
    if (fFrameImage.IsValid() && (fFrameImage.Width() != size.x || fFrameImage.Height() != size.y))
        fFrameImage.Initialize(size.x, size.y, 32);
    DrawFrame(AnimationGraphics(), fFrame, t, fMeasuredRate);
    Redraw(true);
    ++fFrame;
    // Read again after drawing, so the time DrawFrame takes counts in the rate: 10 frames in 0.4 s
    // give 25.
    const float elapsed = fStopwatch.ElapsedTime();
    if (elapsed > 0)
        fMeasuredRate = static_cast<float>(fFrame) / elapsed;
}

void RV_AnimatedWidget::AttachedToWindow()
{
    RV_BaseWidget::AttachedToWindow();
    if (fAutoStart)
        Start();
}

void RV_AnimatedWidget::DetachedFromWindow()
{
    // Stop reaches the timer through Window(), so it runs before the base handles the detachment.
    Stop();
    RV_BaseWidget::DetachedFromWindow();
}

void RV_AnimatedWidget::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_BaseWidget::OnResize(oldSize, newSize);
    if (fOffscreen && newSize.x > 0 && newSize.y > 0)
        fFrameImage.Initialize(newSize.x, newSize.y, 32);
}

void RV_AnimatedWidget::RedrawMe(RV_Graphics* g)
{
    if (!fFrameImage.IsValid())
        return;
    if (fAlpha)
        g->BlitAlpha(fFrameImage.Image(), 0, 0, false);
    else
        g->Blit(fFrameImage.Image(), 0, 0);
}
