// RV_AnimatedWidget: the base of widgets that change by themselves: a window timer ticks at a fixed
// rate and every tick draws a new frame (into the view, or into a frame image of its own) and redraws.
// Owns its frame image and that image's drawing surface; borrows the window timer's window.
#pragma once

#include "rv_base/rv_stopwatch.h"
#include "rv_widgets/rv_basewidget.h"

#include <memory>

// Start: nothing when running, when offscreen without a frame image, or outside a window; a window
// timer every 1 / rate s with code -1004 (none: stays stopped); frame 0, measured rate = rate;
// BeginAnimation; the stopwatch restarts, so time 0 is the end of BeginAnimation.
// Tick (-1004 in HandleMessage): DrawFrame(context, frame, seconds since Start, measured rate),
// Redraw(true), frame + 1, measured rate = frames / seconds since Start. Contexts are on the frame
// image when it holds one, else the view's (null outside a layer: DrawFrame must accept that).
class RV_AnimatedWidget : public RV_BaseWidget {
public:
    static constexpr int kTickCode = -1004;

    // alpha: the frame image is shown blended; also the base's keep-background flag.
    RV_AnimatedWidget(float rate, bool autoStart, bool offscreen, bool alpha, unsigned int flags);
    // Kills a running timer.
    ~RV_AnimatedWidget() override;

    void Start();
    void Stop();
    bool IsRunning() const { return fRunning; }
    int FrameCount() const { return fFrame; }
    float MeasuredRate() const { return fMeasuredRate; }
    float Rate() const { return fRate; }
    const RV_BaseImage& FrameImage() const { return fFrameImage; }

    virtual void BeginAnimation(RV_Graphics* graphics);
    virtual void DrawFrame(RV_Graphics* graphics, int frame, float time, float rate);
    virtual void StopAnimation(RV_Graphics* graphics);

    void HandleMessage(RV_Message* message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    // The frame image at (0, 0), blended when fAlpha; nothing while it is empty.
    void RedrawMe(RV_Graphics* graphics) override;

private:
    // A context on the frame image when it holds one, else the view's.
    RV_Graphics* AnimationGraphics();

    float fRate;  // ticks per second
    bool fAutoStart;
    bool fRunning;
    unsigned int fTimer;  // the window timer while running
    bool fOffscreen;
    bool fAlpha;
    RV_BaseImage fFrameImage;                     // owns; 32 bits, the widget's size
    std::unique_ptr<RV_Graphics> fFrameGraphics;  // owns; bound to fFrameImage when used
    int fFrame;
    float fMeasuredRate;  // frames per second since Start
    RV_Stopwatch fStopwatch;
};
